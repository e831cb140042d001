#pragma once

// Small pieces shared by the printers, hub connection and hub administration pages.

#include "pos/client/pos_connection.h"
#include "pos/models/hub.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

class QLayout;
class QVBoxLayout;
class QWidget;

namespace ui {
class WrappedText;
}

namespace pos::print_bridge {
class PrintBridgeController;
} // namespace pos::print_bridge

namespace features::hub_admin {

/// The shell's connection above `context`, or null (no scope, or another kind of view).
[[nodiscard]] pos::client::PosConnection* posConnectionAbove(const QWidget* context);
/// The connection's hub client, or none.
[[nodiscard]] std::shared_ptr<const pos::client::HubApi> hubClientOf(const pos::client::PosConnection* connection);
/// The print bridge controller registered for the connection, or null.
[[nodiscard]] pos::print_bridge::PrintBridgeController* printBridgeOf(const pos::client::PosConnection* connection);

/// A vertical layout without margins on `widget`.
QVBoxLayout* hubColumn(QWidget* widget, int spacing = 12);
/// A wrapped plain text in the given size, weight and colour.
ui::WrappedText* hubText(const QString& value, int size, QFont::Weight weight, const QColor& colour);

} // namespace features::hub_admin

namespace features::hub_admin {

/// How a hub address is shown: the host in lower case (in square brackets when it holds ":"),
/// then ":" and the port when the address names one other than its scheme's default; the text
/// itself when it does not read as an address with a host.
[[nodiscard]] QString hubAddressLabel(const QString& address);

/// Whether the connection page calls the cloud online: while on the hub, what the hub reports;
/// otherwise this device's own finding once it has asked the cloud, else still what the hub
/// last reported.
[[nodiscard]] bool cloudShownOnline(bool onHub, bool hubSaysOnline, std::optional<bool> ownFinding);

/// The addresses the hub answers on, as the status card lists them: the hub's host name, each
/// of its LAN addresses as "<ip>:<port>" (an entry without an address or with a port outside
/// 1–65535 reaches nothing and is left out), then the address this device's connection really
/// uses, through `hubAddressLabel`, unless it is already among them.
[[nodiscard]] QStringList hubAddressLines(const std::optional<pos::PosHubView>& hub, const std::optional<QString>& connectedAddress);

/// The Turkish text of a sync warning's code, or none for a code this program does not know
/// (such a warning is counted but not listed; a raw wire code is never shown).
[[nodiscard]] std::optional<QString> syncAnomalyLabel(const QString& code);

} // namespace features::hub_admin
