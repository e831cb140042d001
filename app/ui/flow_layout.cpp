/*
 * Wraps items into lines with a single routine, arrange(), which either measures or places them.
 * Both heightForWidth() and setGeometry() go through it, so the height promised for a width is the
 * height used. The layout owns its items until takeAt() hands one over.
 */
#include "ui/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace ui {

FlowLayout::FlowLayout(QWidget* parent, int itemGap, int lineGap, SizeHint sizeHint)
    : QLayout(parent)
    , m_itemGap(itemGap)
    , m_lineGap(lineGap)
    , m_sizeHint(sizeHint)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt() answers null once the list is empty, which ends the loop; only the layout items are
    // deleted here, not their widgets.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

void FlowLayout::insertWidget(int index, QWidget* widget)
{
    addChildWidget(widget);
    if (index < 0 || index > m_items.size())
        index = int(m_items.size());
    m_items.insert(index, new QWidgetItem(widget));
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    if (m_sizeHint == SizeHint::widestItem)
        return minimumSize();
    // One line of everything: the width a caller would like to give.
    int width = 0;
    int height = 0;
    bool first = true;
    for (QLayoutItem* item : m_items) {
        // Empty items, such as hidden widgets, take neither width nor a gap.
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (first ? 0 : m_itemGap) + hint.width();
        height = std::max(height, hint.height());
        first = false;
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const
{
    // The widest and the tallest minimum, since each item may stand on a line of its own.
    QSize size;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    bool lineEmpty = true;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // An item wider than the area is cut to a full line, but its minimum size wins over that.
        QSize size = item->sizeHint().boundedTo(QSize(std::max(1, area.width()), QWIDGETSIZE_MAX));
        size = size.expandedTo(item->minimumSize());
        // right() is the last pixel inside, hence the + 1. In an area 100 wide with a gap of 8, a
        // 40 wide item leaves x at 48: a 52 wide item still fits, a 53 wide one wraps. The first
        // item of a line never wraps.
        if (!lineEmpty && x + size.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_lineGap;
            lineHeight = 0;
            lineEmpty = true;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_itemGap;
        lineHeight = std::max(lineHeight, size.height());
        lineEmpty = false;
    }
    const QMargins m = contentsMargins();
    return (lineEmpty ? y : y + lineHeight) - rect.y() + m.bottom();
}

} // namespace ui
