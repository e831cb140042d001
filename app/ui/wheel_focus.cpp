#include "ui/wheel_focus.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace ui {

namespace {

/// The scrolling view around `widget` that the wheel belongs to, or null.
QAbstractScrollArea* scrollingViewAround(QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w); area && area->viewport()->isAncestorOf(widget))
            return area;
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

class WheelNeedsFocus final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Polish && event->type() != QEvent::Wheel)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !takesWheelOnlyWithFocus(widget))
            return false;
        if (event->type() == QEvent::Polish) {
            // The toolkit gives these the focus when the wheel turns over them: then the rule
            // below would let the wheel through.
            if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (widget->hasFocus())
            return false;
        // The page scrolls instead: the wheel goes to the scrolling view the control lies in.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (QAbstractScrollArea* area = scrollingViewAround(widget)) {
            QWidget* viewport = area->viewport();
            const QPointF at = widget->mapTo(viewport, wheel->position());
            QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                               wheel->phase(), wheel->inverted(), Qt::MouseEventSynthesizedByApplication, wheel->pointingDevice());
            QCoreApplication::sendEvent(viewport, &passed);
        }
        event->accept();
        return true;
    }
};

} // namespace

bool takesWheelOnlyWithFocus(const QWidget* widget)
{
    if (!widget || qobject_cast<const QScrollBar*>(widget))
        return false;
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget);
}

void installWheelNeedsFocus(QApplication& application)
{
    static QPointer<WheelNeedsFocus> installed;
    if (installed)
        return;
    installed = new WheelNeedsFocus(&application);
    application.installEventFilter(installed);
    // Controls polished before this call keep no wheel focus either.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (takesWheelOnlyWithFocus(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
    }
}

} // namespace ui
