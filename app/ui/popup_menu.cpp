#include "ui/popup_menu.h"

#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace ui {

QPoint popupMenuPosition(const QRect& anchor, const QSize& menuSize, const QRect& bounds)
{
    int x = anchor.left();
    if (x + menuSize.width() - 1 > bounds.right())
        x = anchor.right() + 1 - menuSize.width();
    x = std::max(bounds.left(), std::min(x, bounds.right() + 1 - menuSize.width()));

    // Below the control; above it when only there it fits; below again when it fits neither
    // way (a window smaller than the menu), where the screen bounds it.
    int y = anchor.bottom() + 1;
    if (y + menuSize.height() - 1 > bounds.bottom() && anchor.top() - menuSize.height() >= bounds.top())
        y = anchor.top() - menuSize.height();
    return {x, y};
}

void popupMenuBelow(QMenu* menu, const QWidget* anchor)
{
    if (!menu || !anchor)
        return;
    const QWidget* window = anchor->window();
    const QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect control(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    menu->ensurePolished();
    menu->adjustSize();
    menu->popup(popupMenuPosition(control, menu->sizeHint(), bounds));
}

} // namespace ui
