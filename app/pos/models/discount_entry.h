#pragma once

// Reading a percent discount typed by a person, and the chip text of a ready-made discount.

#include "pos/models/settings.h"

#include <QString>

#include <optional>

namespace pos {

/// Basis points of a typed percentage: blanks and "%" dropped, "," read as ".", then one to
/// three digits and at most two decimals; 1 to 10000 (100 %). "12,5" → 1250, "%7.25" → 725,
/// "100,01", "0" and "12,345" → none.
[[nodiscard]] std::optional<qint64> parsePercentBasisPoints(const QString& text);

/// The preset's name alone when it already names its value ("Öğrenci %10", "50 TL indirim"),
/// else the name, " · " and the value ("Öğrenci · %10").
[[nodiscard]] QString discountPresetLabel(const PosDiscountPreset& preset);

} // namespace pos
