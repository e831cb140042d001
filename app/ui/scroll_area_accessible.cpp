#include "ui/scroll_area_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace ui {

namespace {

class ScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area)
        : QAccessibleWidget(area, QAccessible::Client)
    {
    }

    [[nodiscard]] bool isValid() const override { return QAccessibleWidget::isValid() && area() && area()->viewport(); }

    [[nodiscard]] int childCount() const override { return static_cast<int>(parts().size()); }

    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        const QWidgetList list = parts();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
    }

    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return static_cast<int>(parts().indexOf(static_cast<QWidget*>(child->object())));
    }

    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!area() || !area()->isVisible())
            return nullptr;
        for (QWidget* part : parts()) {
            if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(part);
        }
        return nullptr;
    }

private:
    [[nodiscard]] QAbstractScrollArea* area() const { return static_cast<QAbstractScrollArea*>(widget()); }

    // What a user can reach inside the area, in reading order.
    [[nodiscard]] QWidgetList parts() const
    {
        QWidgetList list;
        QAbstractScrollArea* scroll = area();
        if (!scroll)
            return list;
        if (QWidget* viewport = scroll->viewport())
            list << viewport;
        for (QScrollBar* bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()}) {
            // A scroll bar sits in a container of its own; the container is the child.
            if (bar && bar->isVisible() && bar->parentWidget())
                list << bar->parentWidget();
        }
        if (QWidget* corner = scroll->cornerWidget(); corner && corner->isVisible())
            list << corner;
        return list;
    }
};

// Called for each class of an object from the most derived up. Only the two plain classes are
// taken: item views, text editors and the rest have interfaces of their own under their names.
QAccessibleInterface* scrollAreaFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea"))
        return nullptr;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(object))
        return new ScrollAreaAccessible(area);
    return nullptr;
}

} // namespace

void installScrollAreaAccessible()
{
    // Factories installed later are asked first, so this one comes before the toolkit's.
    QAccessible::installFactory(scrollAreaFactory);
}

} // namespace ui
