#pragma once

// The texts of a list row: a title over a muted second line, both cut with an ellipsis.

class QVBoxLayout;

namespace ui {

class ElidedLabel;

struct RowTexts {
    QVBoxLayout* layout;
    ElidedLabel* title;
    ElidedLabel* subtitle;
};

/// Makes the two lines, empty, in a new column for the caller to place (and fill on update).
[[nodiscard]] RowTexts rowTexts();

} // namespace ui
