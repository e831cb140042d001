#pragma once

// Names for the parts of Qt's month calendar that a screen reader would otherwise read as bare
// buttons: the month arrows, the month menu and the year; and the month menu kept in the tree.

#include <QString>

class QCalendarWidget;

namespace ui {

/// Gives the calendar's navigation controls Turkish accessible names ("Önceki ay", "Sonraki ay",
/// "Ay seç", "Yıl seç") and the calendar itself `name` when not empty; the month menu, once open,
/// is listed by the root of the calendar's window that lists pop-ups (`exposePopupMenus`).
void nameCalendarControls(QCalendarWidget* calendar, const QString& name = {});

} // namespace ui
