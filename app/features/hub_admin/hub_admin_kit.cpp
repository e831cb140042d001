/*
 * Finds the services a page needs from the widget tree and turns hub data into display text. The
 * lookups form a chain: a widget leads to the connection above it, and the connection to its hub
 * client or print bridge. Null is passed along the chain, so callers can nest the lookups without
 * testing between them. The text helpers hold no state and answer from their arguments alone;
 * hubAddressLines takes its last line through hubAddressLabel.
 */
#include "features/hub_admin/hub_admin_kit.h"

#include "base/api_exception.h"
#include "pos/print_bridge/print_bridge_controller.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/pos_scopes.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace features::hub_admin {

pos::client::PosConnection* posConnectionAbove(const QWidget* context)
{
    return qobject_cast<pos::client::PosConnection*>(widgets::PosConnectionScope::maybeOf(context));
}

std::shared_ptr<const pos::client::HubApi> hubClientOf(const pos::client::PosConnection* connection)
{
    return connection ? connection->hubApi() : nullptr;
}

pos::print_bridge::PrintBridgeController* printBridgeOf(const pos::client::PosConnection* connection)
{
    if (!connection)
        return nullptr;
    // The controller is found as a direct child of the connection, so it must be parented there;
    // one placed deeper is not seen.
    return connection->findChild<pos::print_bridge::PrintBridgeController*>(QString(), Qt::FindDirectChildrenOnly);
}

QVBoxLayout* hubColumn(QWidget* widget, int spacing)
{
    // Passing the widget installs the layout and gives the widget ownership. The widget must not
    // have a layout yet, since Qt refuses a second.
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

ui::WrappedText* hubText(const QString& value, int size, QFont::Weight weight, const QColor& colour)
{
    // Made without a parent, so the caller must put it in a layout that owns it.
    auto* label = new ui::WrappedText(value);
    label->setFont(ui::appFont(size, weight));
    label->setColour(colour);
    return label;
}

} // namespace features::hub_admin

#include <QUrl>

namespace features::hub_admin {

bool cloudShownOnline(bool onHub, bool hubSaysOnline, std::optional<bool> ownFinding)
{
    // An own finding of false is an answer too: off the hub, hub true and own false give false.
    if (onHub || !ownFinding)
        return hubSaysOnline;
    return *ownFinding;
}

QString hubAddressLabel(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // Without a scheme, text such as kasa:8080 yields no host and is returned as it came.
    if (!url.isValid() || url.host().isEmpty())
        return address;
    QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = url.port();
    const QString scheme = url.scheme().toLower();
    // Host Kasa over http reads kasa on port 80 and kasa:8080 on port 8080; other schemes have no
    // default here, so a port they name is shown.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    if (port != -1 && port != defaultPort)
        host += QLatin1Char(':') + QString::number(port);
    return host;
}

} // namespace features::hub_admin

namespace features::hub_admin {

QStringList hubAddressLines(const std::optional<pos::PosHubView>& hub, const std::optional<QString>& connectedAddress)
{
    QStringList lines;
    if (hub) {
        if (hub->hostName && !hub->hostName->trimmed().isEmpty())
            lines << hub->hostName->trimmed();
        for (const pos::PosLanAddress& address : hub->lanAddresses) {
            // A hub that reports port 0 (or none it could listen on) is not reachable there.
            if (address.ip.trimmed().isEmpty() || address.port < 1 || address.port > 65535)
                continue;
            const QString line = address.ip.trimmed() + QLatin1Char(':') + QString::number(address.port);
            if (!lines.contains(line))
                lines << line;
        }
    }
    if (connectedAddress && !connectedAddress->trimmed().isEmpty()) {
        const QString line = hubAddressLabel(connectedAddress->trimmed());
        if (!lines.contains(line, Qt::CaseInsensitive))
            lines << line;
    }
    return lines;
}

std::optional<QString> syncAnomalyLabel(const QString& code)
{
    if (code == QLatin1String("STALE_EPOCH_WRITE"))
        return QStringLiteral("Eski ana bilgisayardan gelen işlem");
    if (code == QLatin1String("SUPERSEDED_HUB_OP"))
        return QStringLiteral("Devre dışı ana bilgisayardan gelen işlem");
    if (code == QLatin1String("OP_SCHEMA_INVALID"))
        return QStringLiteral("Okunamayan işlem");
    if (code == QLatin1String("DUPLICATE_DAY_CLOSURE"))
        return QStringLiteral("Aynı gün iki kez kapatıldı");
    return std::nullopt;
}

} // namespace features::hub_admin
