#pragma once

// The user menu of the rail and of the compact top bar: the user's name over a few entries,
// shown as a popup so no nested event loop runs.

#include <QString>

#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace shell {

/// A user menu entry list shown over its button (no nested event loop).
struct UserMenuEntry {
    QString label;
    QString key;
    std::function<void()> run;
    bool danger = false;
};
/// Opens the user menu beside `anchor`; the menu deletes itself when closed.
QMenu* openUserMenu(QWidget* anchor, const QString& userName, const std::vector<UserMenuEntry>& entries);

} // namespace shell
