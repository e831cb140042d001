/*
 * Registers an accessibility factory with Qt and marks chosen stacks by a property, which the
 * factory looks for before it answers. The interface it makes builds its child list afresh on each
 * query, so a page change or a newly shown floated widget needs no bookkeeping here.
 */
#include "ui/floating_children.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStackedWidget>

namespace ui {

namespace {

const char* const kExposeProperty = "velmoraExposesFloatingChildren";

class FloatingChildrenAccessible final : public QAccessibleWidget {
public:
    explicit FloatingChildrenAccessible(QStackedWidget* stack)
        : QAccessibleWidget(stack, QAccessible::LayeredPane)
    {
    }

    [[nodiscard]] int childCount() const override { return static_cast<int>(shown().size()); }

    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> widgets = shown();
        return index >= 0 && index < widgets.size() ? QAccessible::queryAccessibleInterface(widgets[index]) : nullptr;
    }

    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return static_cast<int>(shown().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    [[nodiscard]] QList<QWidget*> shown() const
    {
        // Count, child and index all read this one list, so they agree: the current page comes
        // first, when there is one, and with it the first floated widget has index 1.
        auto* stack = static_cast<QStackedWidget*>(widget());
        QList<QWidget*> widgets;
        if (QWidget* page = stack->currentWidget())
            widgets << page;
        for (QObject* object : stack->children()) {
            auto* floating = qobject_cast<QWidget*>(object);
            // Pages are skipped because the current one is already listed.
            if (floating && !floating->isWindow() && stack->indexOf(floating) < 0 && !floating->isHidden())
                widgets << floating;
        }
        return widgets;
    }
};

QAccessibleInterface* floatingChildrenFactory(const QString& className, QObject* object)
{
    auto* stack = qobject_cast<QStackedWidget*>(object);
    // Qt asks once per class name up the inheritance chain; this accepts only the round for the
    // object's own class.
    if (stack && className == QLatin1String(stack->metaObject()->className()) && stack->property(kExposeProperty).toBool())
        return new FloatingChildrenAccessible(stack);
    return nullptr;
}

} // namespace

void exposeFloatingChildren(QStackedWidget* stack)
{
    // The static initialiser runs once, so further stacks do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(floatingChildrenFactory);
        return true;
    }();
    Q_UNUSED(installed);
    stack->setProperty(kExposeProperty, true);
}

} // namespace ui
