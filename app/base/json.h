#pragma once

// Tolerant readers for the cloud's plain JSON objects. None of them throws on any input: a
// missing field, a number sent as text or a text sent as a number yields a defined value.

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <vector>

using Json = nlohmann::ordered_json;

namespace core {

/// The value as a string-keyed map (a copy) when it is one; an empty map otherwise.
[[nodiscard]] Json obj(const Json& value);
/// The maps of a list, in order and copied; other elements are skipped; not a list: empty.
[[nodiscard]] std::vector<Json> rows(const Json& value);
/// The value's ordinary text form; `fallback` only for null (an empty text stays empty).
[[nodiscard]] QString textOf(const Json& value, const QString& fallback = {});
/// A number truncated toward zero, or the value's text read as a whole number; `fallback` when
/// neither works, also for numbers beyond the 64-bit range.
[[nodiscard]] qint64 integer(const Json& value, qint64 fallback = 0);
/// A number as a real, or the value's text read as a real; `fallback` when it cannot be read.
[[nodiscard]] double number(const Json& value, double fallback);

/// `object[key]` without inserting or throwing: null when `object` is no map or lacks the key.
[[nodiscard]] const Json& field(const Json& object, std::string_view key);

/// Shorthands for the common reads of one field of an object.
[[nodiscard]] inline QString textAt(const Json& object, std::string_view key, const QString& fallback = {})
{
    return textOf(field(object, key), fallback);
}
[[nodiscard]] inline qint64 integerAt(const Json& object, std::string_view key, qint64 fallback = 0)
{
    return integer(field(object, key), fallback);
}
[[nodiscard]] inline Json objAt(const Json& object, std::string_view key)
{
    return obj(field(object, key));
}
[[nodiscard]] inline std::vector<Json> rowsAt(const Json& object, std::string_view key)
{
    return rows(field(object, key));
}

/// Reads a whole number from text: optional sign, digits, nothing else (surrounding blanks
/// allowed); empty when it is not one or does not fit in 64 bits.
[[nodiscard]] std::optional<qint64> parseWholeNumber(const QString& text);

/// A real truncated toward zero, or empty when it is not finite or lies beyond the 64-bit range
/// (where a plain cast is undefined).
[[nodiscard]] std::optional<qint64> truncateToInt64(double value);

/// The deepest nesting of arrays and objects read from outside.
constexpr int kMaxJsonDepth = 256;

/// Whether arrays and objects in `text` nest deeper than `limit` (strings are skipped).
[[nodiscard]] bool nestedDeeperThan(std::string_view text, int limit);

/// Parses outside text as JSON without throwing; null for malformed or oversized input and for
/// input nested deeper than `kMaxJsonDepth`.
[[nodiscard]] Json parseJson(std::string_view text, std::size_t maxBytes = 64u << 20);

[[nodiscard]] inline std::string toStd(const QString& text)
{
    return text.toStdString();
}
[[nodiscard]] inline QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

/// The value is the text `code` (a code compared as it is written on the wire).
[[nodiscard]] inline bool codeIs(const Json& value, std::string_view code)
{
    return value.is_string() && value.get_ref<const std::string&>() == code;
}

/// The field is the boolean `expected` (a text "true" is no boolean).
[[nodiscard]] inline bool flagIs(const Json& object, std::string_view key, bool expected)
{
    const Json& value = field(object, key);
    return value.is_boolean() && value.get<bool>() == expected;
}

} // namespace core

// Json crosses signals and QVariants (field editors, workspace events): one declaration for all.
// It is what Q_DECLARE_METATYPE(Json) declares, with the registration defined once in json.cpp:
// the macro's inline definition instantiated Qt's meta-type operations for Json (comparisons,
// streaming) in every source that includes this header, about 2 s of compile time each.
#include <QMetaType>
QT_BEGIN_NAMESPACE
template <>
struct QMetaTypeId<Json> {
    enum { Defined = 1 };
    static int qt_metatype_id();
};
QT_END_NAMESPACE
