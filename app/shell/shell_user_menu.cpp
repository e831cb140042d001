/*
 * Builds a popup menu from a user name and a list of entries and returns while it is still open; a
 * choice arrives later through its action's signal.
 */
#include "shell/shell_user_menu.h"

#include "ui/popup_menu.h"

#include <QAction>
#include <QMenu>

namespace shell {

QMenu* openUserMenu(QWidget* anchor, const QString& userName, const std::vector<UserMenuEntry>& entries)
{
    auto* menu = new QMenu(anchor);
    menu->setObjectName(QStringLiteral("user-menu-popup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* name = menu->addAction(userName);
    name->setEnabled(false);
    menu->addSeparator();
    for (const UserMenuEntry& entry : entries) {
        // An entry without a label becomes a separator; its key and callback are ignored.
        if (entry.label.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.label);
        action->setObjectName(entry.key);
        // The callback is copied, so the caller's list may be gone when the user picks.
        QObject::connect(action, &QAction::triggered, menu, [run = entry.run] {
            if (run)
                run();
        });
    }
    ui::adoptPopupMenu(menu, anchor);
    menu->popup(anchor->mapToGlobal(QPoint(anchor->width(), 0)));
    return menu;
}

} // namespace shell
