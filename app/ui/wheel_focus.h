#pragma once

// The mouse wheel scrolls the page it is over. A drop-down, spin box or slider under the pointer
// takes the wheel only while it has the keyboard focus (the user chose it by clicking it or
// tabbing to it); otherwise the wheel scrolls the page around it, so reading down a settings page
// never changes a value on the way. Nor does the wheel give such a control the focus.

class QApplication;
class QWidget;

namespace ui {

/// Applies the rule to every drop-down, spin box and slider of the application, including the
/// ones made later. Idempotent.
void installWheelNeedsFocus(QApplication& application);

/// Whether `widget` is a control the rule applies to (a drop-down, spin box or slider; scroll
/// bars keep the wheel).
[[nodiscard]] bool takesWheelOnlyWithFocus(const QWidget* widget);

} // namespace ui
