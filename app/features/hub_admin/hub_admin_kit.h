#pragma once

// Small pieces shared by the printers, hub connection and hub administration pages.

#include "pos/client/pos_connection.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <exception>
#include <memory>

class QLayout;
class QVBoxLayout;
class QWidget;

namespace ui {
class WrappedText;
}

namespace pos {
class PrintBridgeController;
}

namespace features {

/// The shell's connection above `context`, or null (no scope, or another kind of view).
[[nodiscard]] pos::PosConnection* posConnectionAbove(const QWidget* context);
/// The connection's hub client, or none.
[[nodiscard]] std::shared_ptr<const pos::HubApi> hubClientOf(const pos::PosConnection* connection);
/// The print bridge controller registered for the connection, or null.
[[nodiscard]] pos::PrintBridgeController* printBridgeOf(const pos::PosConnection* connection);

/// A vertical layout without margins on `widget`.
QVBoxLayout* hubColumn(QWidget* widget, int spacing = 12);
/// A wrapped plain text in the given size, weight and colour.
ui::WrappedText* hubText(const QString& value, int size, QFont::Weight weight, const QColor& colour);

} // namespace features

namespace features {

/// How a hub address is shown: the host in lower case (in square brackets when it holds ":"),
/// then ":" and the port when the address names one other than its scheme's default; the text
/// itself when it does not read as an address with a host.
[[nodiscard]] QString hubAddressLabel(const QString& address);

} // namespace features
