#pragma once

// The shared conversions of style expressions and their rules of equality, lookup keys and
// ordering. None of them fails: a value that does not fit gives null or a defined text or truth.

#include "map_tiles/style/value.h"

#include <cmath>
#include <optional>
#include <string_view>

namespace maps {

namespace conversions_detail {
[[nodiscard]] std::optional<double> toNumberSlow(const Value& value);
[[nodiscard]] bool toBooleanSlow(const Value& value);
} // namespace conversions_detail

/// A computed number as `toNumber` reads a double: itself when finite, else none.
[[nodiscard]] inline std::optional<double> finiteNumber(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

/// A number as a double (null for NaN and infinities), a numeric text, a boolean as 1 or 0.
[[nodiscard]] inline std::optional<double> toNumber(const Value& value)
{
    // Numbers are by far the commonest input while drawing: keep them out of a call.
    if (value.isInteger())
        return static_cast<double>(value.integer());
    if (value.isDouble() && value.real() - value.real() == 0) // finite
        return value.real();
    return conversions_detail::toNumberSlow(value);
}

[[nodiscard]] inline bool toBoolean(const Value& value)
{
    if (value.isBoolean())
        return value.boolean();
    return conversions_detail::toBooleanSlow(value);
}
[[nodiscard]] QString toStringValue(const Value& value);
[[nodiscard]] std::optional<Color> toColor(const Value& value);

/// Numbers by value (an integer equals the double of the same value), everything else strictly.
[[nodiscard]] bool looseEquals(const Value& a, const Value& b);
/// A number becomes a double and, when integral, the integer of the same value, so that 2 and
/// 2.0 meet as lookup keys while the text 2 stays apart.
[[nodiscard]] Value matchKey(const Value& value);

enum class CompareOp { Less, LessOrEqual, Greater, GreaterOrEqual };
/// The operator name as written in a style ("<", "<=", ">", ">="), or empty.
[[nodiscard]] std::optional<CompareOp> compareOpOf(std::string_view name);
/// Texts against texts by UTF-16 code units, everything else as numbers; false when either
/// side does not convert.
[[nodiscard]] bool compareValues(CompareOp op, const Value& a, const Value& b);

/// Reads a decimal number: optional sign, digits with optional fraction and exponent, blanks
/// around allowed. With `allowWords`, NaN and [+-]Infinity are read too.
[[nodiscard]] std::optional<double> readDecimal(QStringView text, bool allowWords);

/// The text form ECMAScript gives a double: the shortest decimal that reads back as the same
/// double, plain between 1e-7 and 1e21, with an exponent outside.
[[nodiscard]] QString numberText(double value);

/// The colour from a list of channel values (red, green, blue 0..255, optional alpha 0..1).
[[nodiscard]] std::optional<Color> colorFromList(const ValueArray& items);

/// The 8-bit step nearest to a channel value, halves away from zero, clamped to 0..255.
[[nodiscard]] int channelByte(double value);

} // namespace maps
