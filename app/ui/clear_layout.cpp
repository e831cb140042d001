/*
 * Empties layouts, either disposing of their widgets or deleting the items alone; both ways go
 * into inner layouts first.
 */
#include "ui/clear_layout.h"

#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace ui {

void clearLayout(QLayout* layout, int keepFirst, int keepLast)
{
    if (!layout)
        return;
    keepFirst = std::max(keepFirst, 0);
    keepLast = std::max(keepLast, 0);
    while (layout->count() > keepFirst + keepLast) {
        // Later items shift down, so the index stays the same: with five items and one kept at
        // each end, index 1 is taken three times.
        QLayoutItem* item = layout->takeAt(keepFirst);
        if (!item)
            break;
        if (QWidget* widget = item->widget()) {
            dropWidget(widget);
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item; // for an inner layout, the item is the layout itself
    }
}

void dropWidget(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

void detachItems(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout())
            detachItems(inner);
        delete item;
    }
}

} // namespace ui
