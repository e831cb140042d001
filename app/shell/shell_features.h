#pragma once

// What the shell wires between features besides their pages: the point-of-sale screens' routes
// to one another, the order dialog's way to the messages, the hub administration the set-up
// banner opens and the update banner above every page.

#include "base/json.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {
class DesktopUpdates;
} // namespace domain

namespace pos::kit {
struct PosRouteTable;
} // namespace pos::kit

namespace shell {

/// The point-of-sale screens' routes to one another; every one is set.
[[nodiscard]] pos::kit::PosRouteTable posRouteTable();

/// The order dialog's "Mesajlar" while `shell` lives: the shell's panel, a phone page, or a
/// dialog outside the shell. `drafts` are the session's unsent texts.
void installOrderMessagesOpener(QPointer<QWidget> shell, cloud::Workspace* workspace, std::shared_ptr<std::map<QString, QString>> drafts);
void clearOrderMessagesOpener();

/// The hub administration as a settings page; completes with the page's result.
QCoro::Task<std::optional<QVariant>> openHubAdminPage(QWidget* context, cloud::Workspace& workspace);

/// The banner of an available update, above every page.
[[nodiscard]] QWidget* updateBanner(domain::DesktopUpdates& updates, QWidget* parent);

} // namespace shell
