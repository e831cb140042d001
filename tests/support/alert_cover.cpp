#include "support/alert_cover.h"

#include "shell/alert_host.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace testing_support {

namespace {

bool isControl(QWidget* widget)
{
    return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)
           || qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
}

} // namespace

QRect drawnArea(const QWidget* widget, const QWidget* host)
{
    const QRect drawn = widget->visibleRegion().boundingRect();
    return drawn.isEmpty() ? QRect() : QRect(widget->mapTo(host, drawn.topLeft()), drawn.size());
}

std::vector<QRect> cardAreas(const shell::AlertHost& host)
{
    std::vector<QRect> areas;
    if (!host.column()->isVisible())
        return areas;
    for (shell::Entrance* slot : host.cardSlots()) {
        if (const QRect area = drawnArea(slot, &host); !area.isEmpty())
            areas.push_back(area);
    }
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
        if (!isControl(widget) || !widget->isVisibleTo(&host) || !widget->isEnabled() || host.column()->isAncestorOf(widget))
            continue;
        const QRect area = drawnArea(widget, &host);
        if (std::any_of(cards.begin(), cards.end(), [&](const QRect& card) { return area.intersects(card); }))
            covered << widget->objectName() + QLatin1Char('/') + widget->accessibleName();
    }
    return covered;
}

} // namespace testing_support
