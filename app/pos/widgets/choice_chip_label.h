#pragma once

// What a choice chip shows of its label at its current width.

#include <QString>

namespace pos {

class PosChoiceChip;

/// The chip's label as drawn at its current width (cut with an ellipsis when it lacks room).
[[nodiscard]] QString shownChipLabel(const PosChoiceChip& chip);

} // namespace pos
