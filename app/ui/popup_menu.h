#pragma once

// Opening a pop-up menu from a control so that it stays inside the window: below the control and
// starting at its left edge where there is room, else flush with its right edge, else above it.
// And keeping it where a screen reader finds it: a pop-up is a window of its own, which the
// toolkit leaves out of the application's accessible tree and out of every widget's children,
// so the window's root lists the menus opened from its controls.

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

/// Opens `menu` (with popup(), never exec()) below `anchor` inside the anchor's window, as a
/// child of the root that lists it (`adoptPopupMenu`).
void popupMenuBelow(QMenu* menu, const QWidget* anchor);

/// Makes `root` (the application's root view, a window of its own such as a dialog) list, to
/// assistive tools, the pop-up menus made its children, after its own children. Idempotent.
void exposePopupMenus(QWidget* root);
/// Makes `menu`, opened from `anchor`, a child of the nearest root above `anchor` within its
/// window that lists its pop-ups (nothing without one). The menu still goes when the object that
/// owned it goes.
void adoptPopupMenu(QMenu* menu, const QWidget* anchor);
/// The same for a menu that the toolkit opens by itself (a tool button's, the calendar's month
/// menu): adopted each time it is about to show, from where `anchor` is then.
void adoptPopupMenuWhenShown(QMenu* menu, const QWidget* anchor);

} // namespace ui
