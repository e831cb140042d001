#include "features/hub_admin/hub_admin_kit.h"

#include "base/api_exception.h"
#include "pos/print_bridge/print_bridge_controller.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/pos_scopes.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace features {

pos::PosConnection* posConnectionAbove(const QWidget* context)
{
    return qobject_cast<pos::PosConnection*>(pos::PosConnectionScope::maybeOf(context));
}

std::shared_ptr<const pos::HubApi> hubClientOf(const pos::PosConnection* connection)
{
    return connection ? connection->hubApi() : nullptr;
}

pos::PrintBridgeController* printBridgeOf(const pos::PosConnection* connection)
{
    if (!connection)
        return nullptr;
    return connection->findChild<pos::PrintBridgeController*>(QString(), Qt::FindDirectChildrenOnly);
}

QVBoxLayout* hubColumn(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

ui::WrappedText* hubText(const QString& value, int size, QFont::Weight weight, const QColor& colour)
{
    auto* label = new ui::WrappedText(value);
    label->setFont(ui::appFont(size, weight));
    label->setColour(colour);
    return label;
}

} // namespace features

#include <QUrl>

namespace features {

QString hubAddressLabel(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return address;
    QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = url.port();
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    if (port != -1 && port != defaultPort)
        host += QLatin1Char(':') + QString::number(port);
    return host;
}

} // namespace features
