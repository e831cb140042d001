#pragma once

// Tolerant reading and ordered writing of point-of-sale JSON. Like core/json.h, no reader ever
// throws: a missing key, a null or a value of another type gives the field's default, so a hub
// that adds or changes a field never breaks this client. Unlike core/json.h these readers are
// strict about types: a number sent as text is not a number here (the hub never does that, and
// reading it would hide a fault on the hub's side).

#include "base/json.h"
#include "pos/models/wire_enum_json.h"
#include "pos/models/wire_types.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <compare>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace pos {

// ---------------------------------------------------------------------------------------------
// Value readers

/// The integer part of a number (reals truncate toward zero); `fallback` for anything else,
/// numeric texts included, and for numbers outside the 64-bit range.
[[nodiscard]] qint64 wireInt(const Json& value, qint64 fallback = 0);
/// The integer part of a number, else nothing.
[[nodiscard]] std::optional<qint64> wireIntOrNull(const Json& value);
/// A copy of the value when it is an object; an empty object otherwise.
[[nodiscard]] Json wireObject(const Json& value);
[[nodiscard]] std::optional<Json> wireObjectOrNull(const Json& value);
/// Copies of the object elements of an array, in order; anything else gives an empty list.
[[nodiscard]] std::vector<Json> wireObjects(const Json& value);
/// The text elements of an array, in order; anything else gives an empty list.
[[nodiscard]] QStringList wireStrings(const Json& value);

/// `reader` applied to every object element of an array, in order (no copies are made).
template <typename T, typename Reader>
[[nodiscard]] QList<T> wireList(Reader&& reader, const Json& value)
{
    QList<T> result;
    if (!value.is_array())
        return result;
    result.reserve(qsizetype(value.size()));
    for (const auto& element : value) {
        if (element.is_object())
            result.push_back(reader(element));
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Field readers: one key of an object by the field kinds of the records.

/// The value under `key`, or null when `object` is no object or lacks the key.
[[nodiscard]] inline const Json& at(const Json& object, std::string_view key)
{
    return core::field(object, key);
}
[[nodiscard]] inline bool has(const Json& object, std::string_view key)
{
    return object.is_object() && object.find(key) != object.end();
}

[[nodiscard]] QString textOf(const Json& value); // the text, "" for anything else
[[nodiscard]] std::optional<QString> textOrNull(const Json& value);

[[nodiscard]] inline QString readText(const Json& object, std::string_view key)
{
    return textOf(at(object, key));
}
[[nodiscard]] inline std::optional<QString> readTextOrNull(const Json& object, std::string_view key)
{
    return textOrNull(at(object, key));
}
[[nodiscard]] inline qint64 readInt(const Json& object, std::string_view key, qint64 fallback = 0)
{
    return wireInt(at(object, key), fallback);
}
[[nodiscard]] inline std::optional<qint64> readIntOrNull(const Json& object, std::string_view key)
{
    return wireIntOrNull(at(object, key));
}
[[nodiscard]] inline bool readBool(const Json& object, std::string_view key, bool fallback = false)
{
    const Json& value = at(object, key);
    return value.is_boolean() ? value.get<bool>() : fallback;
}
[[nodiscard]] inline std::optional<bool> readBoolOrNull(const Json& object, std::string_view key)
{
    const Json& value = at(object, key);
    return value.is_boolean() ? std::optional<bool>(value.get<bool>()) : std::nullopt;
}
template <WireEnum E>
[[nodiscard]] E readEnum(const Json& object, std::string_view key)
{
    return fromWire<E>(at(object, key));
}
[[nodiscard]] inline QStringList readStrings(const Json& object, std::string_view key)
{
    return wireStrings(at(object, key));
}
/// A list of records read with `T::fromJson`.
template <typename T>
[[nodiscard]] QList<T> readList(const Json& object, std::string_view key)
{
    return wireList<T>([](const Json& element) { return T::fromJson(element); }, at(object, key));
}
/// A nested record: read from the value when it is an object, else from an empty object.
template <typename T>
[[nodiscard]] T readRecord(const Json& object, std::string_view key)
{
    const Json& value = at(object, key);
    return value.is_object() ? T::fromJson(value) : T::fromJson(Json::object());
}
/// An optional nested record: present only when the value is an object.
template <typename T>
[[nodiscard]] std::optional<T> readRecordOrNull(const Json& object, std::string_view key)
{
    const Json& value = at(object, key);
    return value.is_object() ? std::optional<T>(T::fromJson(value)) : std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Writers. Records write their keys in the order of their field tables, so a writer appends;
// `put` must not be used for a key the object already has.

/// An empty object with room for `keys` entries: records know how many keys they write, and an
/// entry of an ordered object cannot be moved (its key is const), so growing would copy them.
[[nodiscard]] inline Json newObject(std::size_t keys)
{
    Json object = Json::object();
    static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>()).reserve(keys);
    return object;
}

[[nodiscard]] inline Json toJsonText(const QString& text)
{
    return Json(text.toStdString());
}

inline void putJson(Json& object, std::string_view key, Json value)
{
    if (!object.is_object())
        object = Json::object();
    auto& entries = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    entries.emplace_back(std::string(key), std::move(value));
}

inline void put(Json& object, std::string_view key, const QString& value)
{
    putJson(object, key, toJsonText(value));
}
inline void put(Json& object, std::string_view key, const char* value) = delete; // say QString or Json
inline void put(Json& object, std::string_view key, qint64 value)
{
    putJson(object, key, Json(value));
}
inline void put(Json& object, std::string_view key, int value)
{
    putJson(object, key, Json(qint64(value)));
}
inline void put(Json& object, std::string_view key, bool value)
{
    putJson(object, key, Json(value));
}
template <WireEnum E>
void put(Json& object, std::string_view key, E value)
{
    putJson(object, key, wireJson(value));
}
inline void put(Json& object, std::string_view key, const QStringList& values)
{
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(toJsonText(value));
    putJson(object, key, std::move(list));
}
/// Written with its value, null when absent.
inline void put(Json& object, std::string_view key, const std::optional<QString>& value)
{
    putJson(object, key, value ? toJsonText(*value) : Json());
}
inline void put(Json& object, std::string_view key, const std::optional<qint64>& value)
{
    putJson(object, key, value ? Json(*value) : Json());
}
inline void put(Json& object, std::string_view key, const std::optional<bool>& value)
{
    putJson(object, key, value ? Json(*value) : Json());
}
/// A list of records written with their `toJson`.
template <typename T>
void putList(Json& object, std::string_view key, const QList<T>& values)
{
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(std::size_t(values.size()));
    for (const T& value : values)
        list.push_back(value.toJson());
    putJson(object, key, std::move(list));
}
/// A nested record written with its `toJson`, null when absent.
template <typename T>
void putRecord(Json& object, std::string_view key, const std::optional<T>& value)
{
    putJson(object, key, value ? value->toJson() : Json());
}

/// Stores the value under `key` only when it is not null (replacing what the key held).
void putOptional(Json& map, std::string_view key, const Json& value);
inline void putOptional(Json& map, std::string_view key, const std::optional<QString>& value)
{
    if (value)
        putOptional(map, key, toJsonText(*value));
}
inline void putOptional(Json& map, std::string_view key, const std::optional<qint64>& value)
{
    if (value)
        putOptional(map, key, Json(*value));
}
inline void putOptional(Json& map, std::string_view key, const std::optional<bool>& value)
{
    if (value)
        putOptional(map, key, Json(*value));
}
inline void putOptional(Json& map, std::string_view key, const std::optional<QStringList>& value)
{
    if (!value)
        return;
    Json list = Json::array();
    for (const QString& text : *value)
        list.push_back(toJsonText(text));
    putOptional(map, key, list);
}

// ---------------------------------------------------------------------------------------------
// Opt: a field that may be absent (not sent: keep what the hub holds), present with a value, or
// present with null (sent as null: clear it on the hub).

namespace detail {
template <typename T>
std::optional<T> optRead(const Json& value);
template <>
inline std::optional<QString> optRead<QString>(const Json& value)
{
    return textOrNull(value);
}
template <>
inline std::optional<qint64> optRead<qint64>(const Json& value)
{
    return wireIntOrNull(value);
}
template <>
inline std::optional<bool> optRead<bool>(const Json& value)
{
    return value.is_boolean() ? std::optional<bool>(value.get<bool>()) : std::nullopt;
}
inline Json optJson(const QString& value)
{
    return toJsonText(value);
}
inline Json optJson(qint64 value)
{
    return Json(value);
}
inline Json optJson(bool value)
{
    return Json(value);
}
inline QString optText(const QString& value)
{
    return value;
}
inline QString optText(qint64 value)
{
    return QString::number(value);
}
inline QString optText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace detail

template <typename T>
class Opt {
public:
    /// Absent.
    Opt() = default;
    /// Present with a value.
    Opt(T value) // NOLINT(google-explicit-constructor): a value is a present Opt
        : m_present(true)
        , m_value(std::move(value))
    {
    }
    /// Present with the optional's value or with null.
    static Opt ofNullable(std::optional<T> value)
    {
        Opt result;
        result.m_present = true;
        result.m_value = std::move(value);
        return result;
    }
    static Opt null() { return ofNullable(std::nullopt); }
    static const Opt& absent()
    {
        static const Opt kAbsent;
        return kAbsent;
    }

    [[nodiscard]] bool present() const { return m_present; }
    /// Meaningful only when present; nothing stands for null.
    [[nodiscard]] const std::optional<T>& value() const { return m_value; }

    /// Present when `map` has the key, whatever its value; the value is null when it is not of type T.
    static Opt read(const Json& map, std::string_view key)
    {
        if (!has(map, key))
            return Opt();
        return ofNullable(detail::optRead<T>(at(map, key)));
    }
    /// Stores the value (null included) when present; leaves `map` alone when absent.
    void writeTo(Json& map, std::string_view key) const
    {
        if (!m_present)
            return;
        if (!map.is_object())
            map = Json::object();
        map[std::string(key)] = m_value ? detail::optJson(*m_value) : Json();
    }

    [[nodiscard]] QString toString() const
    {
        if (!m_present)
            return QStringLiteral("Opt.absent()");
        return QStringLiteral("Opt(") + (m_value ? detail::optText(*m_value) : QStringLiteral("null")) + QLatin1Char(')');
    }

    friend bool operator==(const Opt& a, const Opt& b)
    {
        if (a.m_present != b.m_present)
            return false;
        return !a.m_present || a.m_value == b.m_value;
    }

private:
    bool m_present = false;
    std::optional<T> m_value;
};

} // namespace pos
