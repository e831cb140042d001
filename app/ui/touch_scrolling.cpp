#include "ui/touch_scrolling.h"

#include "ui/keyboard_scroll.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollPrepareEvent>
#include <QScroller>
#include <QScrollerProperties>

namespace ui {
namespace {

constexpr const char* kTouchViewport = "velmoraTouchViewport";

// A finger on these belongs to them, not to the scroll area around them.
bool ownsTouch(QWidget* widget, const QWidget* viewport)
{
    for (QWidget* w = widget; w && w != viewport; w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_AcceptTouchEvents) || qobject_cast<PageZoomExclusion*>(w))
            return true;
    }
    return false;
}

void enable(QAbstractScrollArea& area)
{
    QWidget* viewport = area.viewport();
    if (!viewport || viewport->property(kTouchViewport).toBool())
        return;
    viewport->setProperty(kTouchViewport, true);
    // Whole items would make the list jump under the finger.
    if (auto* view = qobject_cast<QAbstractItemView*>(&area)) {
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    QScroller::grabGesture(viewport, QScroller::TouchGesture);
    QScrollerProperties properties = QScroller::scroller(viewport)->scrollerProperties();
    // Lists stop at their ends; a rubber band past them reads as a fault on a till.
    // A list that refreshes when pulled down keeps its pull past the top (it shows a spinner).
    const bool pulls = viewport->property("velmoraPullToRefresh").toBool();
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(pulls ? QScrollerProperties::OvershootAlwaysOn : QScrollerProperties::OvershootAlwaysOff));
    QScroller::scroller(viewport)->setScrollerProperties(properties);
}

class TouchScrolling final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            if (auto* area = qobject_cast<QAbstractScrollArea*>(watched))
                enable(*area);
            break;
        case QEvent::ScrollPrepare: {
            auto* viewport = qobject_cast<QWidget*>(watched);
            if (!viewport || !viewport->property(kTouchViewport).toBool())
                break;
            const auto* prepare = static_cast<QScrollPrepareEvent*>(event);
            if (ownsTouch(viewport->childAt(prepare->startPos().toPoint()), viewport)) {
                event->ignore();
                return true; // no scrolling starts
            }
            break;
        }
        default:
            break;
        }
        return false;
    }
};

} // namespace

void installTouchScrolling(QApplication& application)
{
    static QPointer<TouchScrolling> installed;
    if (installed)
        return;
    installed = new TouchScrolling(&application);
    application.installEventFilter(installed);
    // Scroll areas made before this call have been polished already.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            enable(*area);
    }
}

} // namespace ui
