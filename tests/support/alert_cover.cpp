/*
 * Measures, in one common coordinate system, where alert cards and a page's controls are drawn.
 * One part finds the areas the cards take up and names the controls beneath them. Another records
 * the places of the controls, so that a later call can tell which have moved, and excuses those
 * pushed by a control that has since appeared. Call controlPlaces() before the change and pass its
 * result to movedControls() afterwards, with the same window, or the positions do not compare.
 */
#include "support/alert_cover.h"

#include "shell/alert_host.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>

#include <algorithm>

namespace testing_support {

namespace {

// Sliders and tab bars are not counted here, so the check for covered controls leaves them out;
// isOwnControl() adds them.
bool isControl(QWidget* widget)
{
    return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)
           || qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
}

/// A control of its own, not a part of another one (a spin box's editor, a scroll area's bar).
bool isOwnControl(QWidget* widget)
{
    // A scroll bar is a QAbstractSlider too, so it has to be ruled out before the last test
    // accepts it.
    if (qobject_cast<QScrollBar*>(widget))
        return false;
    if (QWidget* parent = widget->parentWidget()) {
        // Without this a spin box would be listed twice, once for itself and once for the line
        // edit inside it.
        if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QTabBar*>(parent))
            return false;
    }
    return isControl(widget) || qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QTabBar*>(widget);
}

QString nameOf(const QWidget* widget)
{
    return widget->objectName() + QLatin1Char('/') + widget->accessibleName();
}

bool inAlertStack(const QWidget* widget)
{
    // Starts with the widget itself. The object name alone is not enough: its parent must also be
    // an AlertHost.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("alert-host") && qobject_cast<const shell::AlertHost*>(w->parentWidget()))
            return true;
    }
    return false;
}

} // namespace

QRect drawnArea(const QWidget* widget, const QWidget* host)
{
    // The visible region is in the widget's own coordinates, so its corner is mapped to the host,
    // which must be an ancestor. A widget at 10,20 with its top 30 pixels clipped away yields an
    // area that starts at 10,50.
    const QRect drawn = widget->visibleRegion().boundingRect();
    return drawn.isEmpty() ? QRect() : QRect(widget->mapTo(host, drawn.topLeft()), drawn.size());
}

std::vector<QRect> cardAreas(const shell::AlertHost& host)
{
    std::vector<QRect> areas;
    if (!host.column()->isVisible())
        return areas;
    // A card with no drawn part adds no area.
    for (shell::Entrance* slot : host.cardSlots()) {
        if (const QRect area = drawnArea(slot, &host); !area.isEmpty())
            areas.push_back(area);
    }
    // The chip is measured by its full size, not by its drawn part, and is null when there is
    // none.
    if (shell::MoreChip* chip = host.moreChip())
        areas.emplace_back(chip->mapTo(&host, QPoint(0, 0)), chip->size());
    return areas;
}

QStringList controlsUnderTheCards(const shell::AlertHost& host, const QWidget* page)
{
    const std::vector<QRect> cards = cardAreas(host);
    QStringList covered;
    if (cards.empty())
        return covered;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        // The cards have buttons of their own, which would otherwise count as covered by the card
        // they sit on.
        if (!isControl(widget) || !widget->isVisibleTo(&host) || !widget->isEnabled() || host.column()->isAncestorOf(widget))
            continue;
        const QRect area = drawnArea(widget, &host);
        // An empty area intersects nothing, so a control scrolled out of view is not reported. Nor
        // is one that only adjoins a card: an area ending at x 99 is clear of a card starting at
        // 100.
        if (std::any_of(cards.begin(), cards.end(), [&](const QRect& card) { return area.intersects(card); }))
            covered << nameOf(widget);
    }
    return covered;
}

bool stackInItsCorner(const shell::AlertHost& host)
{
    const QRect corner = shell::AlertHost::cornerOf(host.size());
    const QRect column = host.column()->geometry();
    // The column must start at the corner's top left and have its full width, but may be shorter.
    // In a corner of 360 × 600, a column of 360 × 200 passes and one of 360 × 640 does not.
    return column.topLeft() == corner.topLeft() && column.width() == corner.width() && corner.contains(column);
}

std::vector<ControlPlace> controlPlaces(const QWidget* page, const QWidget* window)
{
    std::vector<ControlPlace> places;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        // Controls in another top-level window are left out, as mapTo() needs `window` to be an
        // ancestor.
        if (!isOwnControl(widget) || !widget->isVisible() || !widget->isVisibleTo(window) || widget->window() != window->window()
            || inAlertStack(widget))
            continue;
        // Takes the full size and not the drawn part, so being clipped differently does not look
        // like a move.
        places.push_back({widget, nameOf(widget), QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())});
    }
    return places;
}

QStringList movedControls(const std::vector<ControlPlace>& before, const QWidget* window, const std::vector<ControlPlace>* since)
{
    std::vector<QRect> newcomers;
    if (since) {
        for (const ControlPlace& place : *since) {
            // Newcomers are told by the control itself, not by its name, which several controls
            // may share.
            const bool had = std::any_of(before.begin(), before.end(), [&](const ControlPlace& old) { return old.control == place.control; });
            if (!had)
                newcomers.push_back(place.area);
        }
    }
    const auto pushedByNewcomer = [&](const QRect& area) {
        return std::any_of(newcomers.begin(), newcomers.end(), [&](const QRect& added) {
            // A newcomer excuses a control that is now level with it or below it and shares some
            // of its width. One at y 40 spanning x 0 to 199 excuses a control now at 100,90 but
            // not one at 300,90.
            return added.top() <= area.top() && added.left() < area.right() && area.left() < added.right();
        });
    };
    QStringList moved;
    for (const ControlPlace& place : before) {
        QWidget* control = place.control.data();
        // A control that is gone or hidden has no place to compare, so it does not count as moved.
        if (!control || !control->isVisible() || !control->isVisibleTo(window))
            continue;
        const QPoint now = control->mapTo(window, QPoint(0, 0));
        // Only the top left corner is compared, so a control that merely changed size is not
        // reported. The excuse is judged at the new position with the old size.
        if (now != place.area.topLeft() && !pushedByNewcomer(QRect(now, place.area.size())))
            moved << QStringLiteral("%1: %2,%3 → %4,%5").arg(place.name).arg(place.area.x()).arg(place.area.y()).arg(now.x()).arg(now.y());
    }
    return moved;
}

} // namespace testing_support
