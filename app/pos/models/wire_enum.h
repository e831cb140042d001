#pragma once

// Point-of-sale enumerations travel as fixed wire texts. Each enumeration declares its values in
// order and specialises WireEnumTable with one row per value (same order): the value's name, its
// wire text and, for enumerations that are shown, its Turkish label. The last value is the
// fallback that anything unrecognised reads as; its wire text is never matched when reading, so a
// newer hub may add values without breaking this client. Reading and writing them as JSON is in
// pos/models/wire_enum_json.h, so the records' headers need only the JSON value's name.

#include <QList>
#include <QString>

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pos {

template <typename E>
struct WireEnumEntry {
    E value;
    std::string_view name;
    std::string_view wire;
    const char* label = ""; // UTF-8; empty for enumerations that are never shown
};

/// Specialised next to every enumeration: `typeName`, `fallback` and `entries`.
template <typename E>
struct WireEnumTable;

template <typename E>
concept WireEnum = std::is_enum_v<E> && requires
{
    {
        WireEnumTable<E>::typeName
        } -> std::convertible_to<std::string_view>;
    {
        WireEnumTable<E>::fallback
        } -> std::convertible_to<E>;
    WireEnumTable<E>::entries.size();
};

template <WireEnum E>
[[nodiscard]] constexpr const WireEnumEntry<E>& wireEntry(E value)
{
    const auto& entries = WireEnumTable<E>::entries;
    const auto index = static_cast<std::size_t>(value);
    if (index < entries.size() && entries[index].value == value)
        return entries[index];
    for (const auto& entry : entries) {
        if (entry.value == value)
            return entry;
    }
    return wireEntry(WireEnumTable<E>::fallback);
}

/// The value's wire text ("DINE_IN"); the fallback's is usually the empty text.
template <WireEnum E>
[[nodiscard]] constexpr std::string_view wireText(E value)
{
    return wireEntry(value).wire;
}

/// The Turkish label that screens show for the value.
template <WireEnum E>
[[nodiscard]] QString labelOf(E value)
{
    return QString::fromUtf8(wireEntry(value).label);
}

/// Diagnostic text form: type name, ".", value name ("PosShiftStatus.open").
template <WireEnum E>
[[nodiscard]] QString enumName(E value)
{
    const auto& entry = wireEntry(value);
    return QString::fromLatin1(WireEnumTable<E>::typeName.data(), qsizetype(WireEnumTable<E>::typeName.size())) + QLatin1Char('.')
           + QString::fromLatin1(entry.name.data(), qsizetype(entry.name.size()));
}

/// Every value but the fallback, in declaration order (the choices an editor offers).
template <WireEnum E>
[[nodiscard]] QList<E> knownValues()
{
    QList<E> result;
    for (const auto& entry : WireEnumTable<E>::entries) {
        if (entry.value != WireEnumTable<E>::fallback)
            result.push_back(entry.value);
    }
    return result;
}

/// Every value in declaration order, the fallback included.
template <WireEnum E>
[[nodiscard]] QList<E> allValues()
{
    QList<E> result;
    for (const auto& entry : WireEnumTable<E>::entries)
        result.push_back(entry.value);
    return result;
}

} // namespace pos
