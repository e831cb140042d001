/*
 * Keeps one shared list of the widgets that alert cards must respect and signals when it may need
 * reading again. Marking a widget also installs an event filter on it, so its own show, hide, move
 * and resize events reach listeners without the widget's help.
 */
#include "ui/alert_yield.h"

#include <QEvent>
#include <QLayout>

#include <algorithm>

namespace ui {

AlertObstacles& AlertObstacles::instance()
{
    static AlertObstacles* obstacles = new AlertObstacles();
    return *obstacles;
}

void AlertObstacles::add(QWidget* widget, AlertYield how)
{
    if (!widget)
        return;
    // Marking a widget again replaces its old mark and moves it to the end; marks of deleted
    // widgets go too.
    std::erase_if(m_marks, [widget](const AlertObstacle& mark) { return !mark.widget || mark.widget == widget; });
    m_marks.push_back({widget, how});
    widget->installEventFilter(this);
    // Qt clears the mark's QPointer before this signal, so a listener calling obstacles() no
    // longer gets the widget.
    connect(widget, &QObject::destroyed, this, &AlertObstacles::changed, Qt::UniqueConnection);
    Q_EMIT changed();
}

std::vector<AlertObstacle> AlertObstacles::obstacles()
{
    std::erase_if(m_marks, [](const AlertObstacle& mark) { return !mark.widget; });
    return m_marks;
}

bool AlertObstacles::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        Q_EMIT changed();
        break;
    default:
        break;
    }
    return false;
}

void yieldAlertsTo(QWidget* widget, AlertYield how)
{
    AlertObstacles::instance().add(widget, how);
}

QMargins alertRoomOf(const QWidget* widget)
{
    QLayout* layout = widget ? widget->layout() : nullptr;
    return layout ? layout->contentsMargins() : QMargins();
}

void setAlertRoom(QWidget* widget, QMargins room)
{
    QLayout* layout = widget ? widget->layout() : nullptr;
    if (layout && layout->contentsMargins() != room)
        layout->setContentsMargins(room);
}

} // namespace ui
