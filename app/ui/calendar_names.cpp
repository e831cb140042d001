#include "ui/calendar_names.h"

#include "ui/popup_menu.h"

#include <QCalendarWidget>
#include <QToolButton>
#include <QWidget>

namespace ui {

void nameCalendarControls(QCalendarWidget* calendar, const QString& name)
{
    if (!calendar)
        return;
    // The object names are the calendar's own, stable since Qt 4.
    const struct {
        const char* key;
        const char* label;
    } parts[] = {
        {"qt_calendar_prevmonth", "Önceki ay"}, {"qt_calendar_nextmonth", "Sonraki ay"}, {"qt_calendar_monthbutton", "Ay seç"},
        {"qt_calendar_yearbutton", "Yıl seç"},  {"qt_calendar_yearedit", "Yıl"},         {"qt_calendar_calendarview", "Günler"},
    };
    for (const auto& part : parts) {
        if (auto* widget = calendar->findChild<QWidget*>(QString::fromLatin1(part.key)))
            widget->setAccessibleName(QString::fromUtf8(part.label));
    }
    // The month button opens its menu by itself, as a window of its own: the menu is kept where
    // a screen reader walking the calendar's window finds it.
    if (auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton")))
        adoptPopupMenuWhenShown(month->menu(), month);
    if (!name.isEmpty())
        calendar->setAccessibleName(name);
}

} // namespace ui
