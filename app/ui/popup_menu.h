#pragma once

// Opening a pop-up menu from a control so that it stays inside the window: below the control and
// starting at its left edge where there is room, else flush with its right edge, else above it.

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

namespace ui {

/// Where a menu of `menuSize` opens for a control occupying `anchor`, both in global coordinates,
/// inside `bounds` (the window): below the control at its left edge; flush with its right edge
/// when that runs past the right of `bounds` (pushed inside when still wider); above the control
/// when there is room there and none below.
[[nodiscard]] QPoint popupMenuPosition(const QRect& anchor, const QSize& menuSize, const QRect& bounds);

/// Opens `menu` (with popup(), never exec()) below `anchor` inside the anchor's window.
void popupMenuBelow(QMenu* menu, const QWidget* anchor);

} // namespace ui
