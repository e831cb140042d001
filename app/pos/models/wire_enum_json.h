#pragma once

// The JSON side of the point-of-sale enumerations (pos/models/wire_enum.h): their values written
// as their wire texts and read back from them.

#include "base/json.h"
#include "pos/models/wire_enum.h"

#include <optional>
#include <span>
#include <string>

namespace pos {

template <WireEnum E>
[[nodiscard]] Json wireJson(E value)
{
    return Json(std::string(wireText(value)));
}

/// The first of `values`, other than `fallback`, whose wire text equals the JSON text exactly
/// (case-sensitive); `fallback` for a non-text or an unmatched text.
template <WireEnum E>
[[nodiscard]] E wireEnum(std::span<const E> values, const Json& value, E fallback)
{
    if (!value.is_string())
        return fallback;
    const std::string& text = value.get_ref<const std::string&>();
    for (E candidate : values) {
        if (candidate != fallback && wireText(candidate) == text)
            return candidate;
    }
    return fallback;
}

/// Reads an enumeration with all its values in declaration order and its fallback.
template <WireEnum E>
[[nodiscard]] E fromWire(const Json& value)
{
    constexpr E fallback = WireEnumTable<E>::fallback;
    if (!value.is_string())
        return fallback;
    const std::string& text = value.get_ref<const std::string&>();
    for (const auto& entry : WireEnumTable<E>::entries) {
        if (entry.value != fallback && entry.wire == text)
            return entry.value;
    }
    return fallback;
}

/// Nothing for null; any other value reads as `fromWire` reads it (an unmatched one as the fallback).
template <WireEnum E>
[[nodiscard]] std::optional<E> fromWireOrNull(const Json& value)
{
    if (value.is_null() || value.is_discarded())
        return std::nullopt;
    return fromWire<E>(value);
}

} // namespace pos
