#pragma once

// One description per record drives both its reading and its writing: the record's fields, each
// a wire key and the member it holds, listed in the order the keys are written.
//
//     constexpr auto kCursorFields = wireFields<PosCursor>(
//         wireField("hubEpoch", &PosCursor::hubEpoch),
//         wireField("seq", &PosCursor::seq));
//     PosCursor PosCursor::fromJson(const Json& json) { return kCursorFields.read(json); }
//     Json PosCursor::toJson() const { return kCursorFields.write(*this); }
//
// Fields are read and written with the readers and writers of wire.h, so reading never throws.
// A field starts as a new record has it, and a key that is missing or holds a value of another
// type leaves it so: a record's member initialisers are the defaults of its reading. Only these
// differ:
//   - an enumeration reads anything but one of its wire texts, a missing key included, as its
//     fallback (wire_enum.h);
//   - an optional value reads as nothing unless the value has its type; an optional
//     enumeration is nothing only for null, any other value reads as an enumeration;
//   - a nested record is read from the value when it is an object, else from an empty object;
//   - an Opt is present exactly when the key is there (null included).
// Writing appends every key in order: an optional that holds nothing is written as null and an
// empty list as [], unless the field says kOmitWhenEmpty; an absent Opt is always left out.
//
// A field whose value has a wire form of its own names its read and write functions; a key that
// depends on more than one member is a wireCustom field over the whole record.

#include "pos/models/wire.h"
#include "pos/models/wire_enum.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace pos {

/// Marks a field whose key is left out when it holds nothing: an empty optional or an empty list.
struct OmitWhenEmpty { };
inline constexpr OmitWhenEmpty kOmitWhenEmpty {};

namespace wire_field {

template <typename T>
concept ReadableRecord = requires(const Json& json)
{
    {
        T::fromJson(json)
        } -> std::convertible_to<T>;
};
template <typename T>
concept WritableRecord = requires(const T& record)
{
    {
        record.toJson()
        } -> std::same_as<Json>;
};

// Reading the key into its member.

inline void read(const Json& json, std::string_view key, QString& target)
{
    if (auto text = readTextOrNull(json, key))
        target = std::move(*text);
}
inline void read(const Json& json, std::string_view key, qint64& target)
{
    target = readInt(json, key, target);
}
inline void read(const Json& json, std::string_view key, bool& target)
{
    target = readBool(json, key, target);
}
inline void read(const Json& json, std::string_view key, QStringList& target)
{
    if (const Json& value = at(json, key); value.is_array())
        target = wireStrings(value);
}
template <WireEnum E>
void read(const Json& json, std::string_view key, E& target)
{
    target = readEnum<E>(json, key);
}
template <ReadableRecord T>
void read(const Json& json, std::string_view key, T& target)
{
    target = readRecord<T>(json, key);
}
template <ReadableRecord T>
void read(const Json& json, std::string_view key, QList<T>& target)
{
    if (const Json& value = at(json, key); value.is_array())
        target = wireList<T>([](const Json& element) { return T::fromJson(element); }, value);
}
inline void read(const Json& json, std::string_view key, std::optional<QString>& target)
{
    target = readTextOrNull(json, key);
}
inline void read(const Json& json, std::string_view key, std::optional<qint64>& target)
{
    target = readIntOrNull(json, key);
}
inline void read(const Json& json, std::string_view key, std::optional<bool>& target)
{
    target = readBoolOrNull(json, key);
}
inline void read(const Json& json, std::string_view key, std::optional<QStringList>& target)
{
    target.reset();
    if (const Json& value = at(json, key); value.is_array())
        target = wireStrings(value);
}
inline void read(const Json& json, std::string_view key, std::optional<Json>& target)
{
    target = wireObjectOrNull(at(json, key));
}
template <WireEnum E>
void read(const Json& json, std::string_view key, std::optional<E>& target)
{
    target = fromWireOrNull<E>(at(json, key));
}
template <ReadableRecord T>
void read(const Json& json, std::string_view key, std::optional<T>& target)
{
    target = readRecordOrNull<T>(json, key);
}
template <ReadableRecord T>
void read(const Json& json, std::string_view key, std::optional<QList<T>>& target)
{
    target.reset();
    if (const Json& value = at(json, key); value.is_array())
        target = wireList<T>([](const Json& element) { return T::fromJson(element); }, value);
}

// Writing the member under its key: wire.h's `put` for what it takes, and the rest here.

template <typename T>
void write(Json& json, std::string_view key, const T& value)
{
    put(json, key, value);
}
template <std::same_as<Json> T> // a template, so that nothing becomes Json by conversion
void write(Json& json, std::string_view key, const T& value)
{
    putJson(json, key, value);
}
template <WritableRecord T>
void write(Json& json, std::string_view key, const T& record)
{
    putJson(json, key, record.toJson());
}
template <WritableRecord T>
void write(Json& json, std::string_view key, const QList<T>& records)
{
    putList(json, key, records);
}
template <WritableRecord T>
void write(Json& json, std::string_view key, const std::optional<T>& record)
{
    putRecord(json, key, record);
}
template <WireEnum E>
void write(Json& json, std::string_view key, const std::optional<E>& value)
{
    putJson(json, key, value ? wireJson(*value) : Json());
}
template <typename T>
void write(Json& json, std::string_view key, const std::optional<QList<T>>& values)
{
    if (values)
        write(json, key, *values);
    else
        putJson(json, key, Json());
}
inline void write(Json& json, std::string_view key, const std::optional<Json>& value)
{
    putJson(json, key, value.value_or(Json()));
}

template <typename T>
constexpr bool kCanBeEmpty = false;
template <typename T>
constexpr bool kCanBeEmpty<std::optional<T>> = true;
template <typename T>
constexpr bool kCanBeEmpty<QList<T>> = true;

template <typename T>
bool isEmpty(const std::optional<T>& value)
{
    return !value.has_value();
}
template <typename T>
bool isEmpty(const QList<T>& value)
{
    return value.isEmpty();
}

} // namespace wire_field

/// A key and the member it holds, read and written by the member's type.
template <typename Class, typename Member, bool OmitEmpty>
struct WireField {
    std::string_view key;
    Member Class::*member;

    template <typename Record>
    void read(const Json& json, Record& record) const
    {
        wire_field::read(json, key, record.*member);
    }
    template <typename Record>
    void write(const Record& record, Json& json) const
    {
        const Member& value = record.*member;
        if constexpr (OmitEmpty) {
            if (wire_field::isEmpty(value))
                return;
        }
        wire_field::write(json, key, value);
    }
};

/// A key whose presence is part of the value: Opt (wire.h).
template <typename Class, typename T>
struct WireField<Class, Opt<T>, false> {
    std::string_view key;
    Opt<T> Class::*member;

    template <typename Record>
    void read(const Json& json, Record& record) const
    {
        record.*member = Opt<T>::read(json, key);
    }
    template <typename Record>
    void write(const Record& record, Json& json) const
    {
        (record.*member).writeTo(json, key);
    }
};

/// A key and the member it holds, read and written by the field's own functions.
template <typename Class, typename Member, typename ReadValue, typename WriteValue>
struct WireCodecField {
    std::string_view key;
    Member Class::*member;
    ReadValue readValue; // Member (const Json& value)
    WriteValue writeValue; // Json (Member)

    template <typename Record>
    void read(const Json& json, Record& record) const
    {
        record.*member = readValue(at(json, key));
    }
    template <typename Record>
    void write(const Record& record, Json& json) const
    {
        putJson(json, key, writeValue(record.*member));
    }
};

/// A key read into and written from the whole record by the field's own functions.
template <typename Record>
struct WireCustomField {
    std::string_view key;
    void (*readValue)(const Json& value, Record& record);
    Json (*writeValue)(const Record& record);

    void read(const Json& json, Record& record) const { readValue(at(json, key), record); }
    void write(const Record& record, Json& json) const { putJson(json, key, writeValue(record)); }
};

template <typename Class, typename Member>
constexpr WireField<Class, Member, false> wireField(std::string_view key, Member Class::*member)
{
    return {key, member};
}
template <typename Class, typename Member>
constexpr WireField<Class, Member, true> wireField(std::string_view key, Member Class::*member, OmitWhenEmpty)
{
    static_assert(wire_field::kCanBeEmpty<Member>, "only an optional or a list can be left out when empty");
    return {key, member};
}
template <typename Class, typename Member, typename ReadValue, typename WriteValue>
constexpr WireCodecField<Class, Member, ReadValue, WriteValue> wireField(std::string_view key, Member Class::*member, ReadValue readValue,
                                                                         WriteValue writeValue)
{
    return {key, member, readValue, writeValue};
}
template <typename Record>
constexpr WireCustomField<Record> wireCustom(std::string_view key, void (*readValue)(const Json&, Record&), Json (*writeValue)(const Record&))
{
    return {key, readValue, writeValue};
}

/// A record's fields in wire order. A derived record may list its base's members.
template <typename Record, typename... Fields>
class WireFields {
public:
    constexpr explicit WireFields(Fields... fields)
        : m_fields(fields...)
    {
    }

    /// A new record with every field read from `json` (any value; a non-object reads as empty).
    [[nodiscard]] Record read(const Json& json) const
    {
        Record record {};
        readInto(json, record);
        return record;
    }
    /// Reads this description's fields into `record`, leaving its other members alone.
    void readInto(const Json& json, Record& record) const
    {
        std::apply([&](const auto&... field) { (field.read(json, record), ...); }, m_fields);
    }

    [[nodiscard]] Json write(const Record& record) const
    {
        Json json = newObject(sizeof...(Fields));
        writeInto(record, json);
        return json;
    }
    /// Appends this description's keys to `json`, which must not hold them yet.
    void writeInto(const Record& record, Json& json) const
    {
        std::apply([&](const auto&... field) { (field.write(record, json), ...); }, m_fields);
    }

private:
    std::tuple<Fields...> m_fields;
};

template <typename Record, typename... Fields>
constexpr WireFields<Record, Fields...> wireFields(Fields... fields)
{
    return WireFields<Record, Fields...>(fields...);
}

} // namespace pos
