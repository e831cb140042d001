#include "shell/shell_session.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/preferences.h"
#include "cloud/api.h"
#include "domain/notification_audio.h"
#include "domain/order_facts.h"
#include "platform/host_os.h"
#include "pos/client/pos_connection.h"
#include "pos/client/pos_workspace.h"
#include "pos/print_bridge/print_bridge_controller.h"
#include "printing/receipt_printing.h"
#include "shell/shell_pos_workspace.h"

namespace shell {

using D = domain::ShellDestination;
using P = core::RestaurantPermission;

ShellSession::ShellSession(cloud::Api& api, core::Preferences& preferences, Options options, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_preferences(preferences)
    , m_options(std::move(options))
{
    // Start-up, in this order (3 and 9 are the shell's: the side chosen last time, the keys).
    // 1. The workspace.
    m_workspace = std::make_unique<cloud::Workspace>(api, m_options.workspace);
    // What the shell draws of the workspace: the restaurant, center and member (the rights and
    // pages), the load state (the cloud light, the loading and failed pages), the unread counts
    // and the orders (the rail's badges). Pages follow the other parts themselves.
    cloud::connectParts(*m_workspace,
                        {&cloud::Workspace::restaurantChanged, &cloud::Workspace::loadStateChanged, &cloud::Workspace::unreadChanged,
                         &cloud::Workspace::ordersChanged},
                        this, [this] {
                            if (!m_disposed)
                                Q_EMIT changed();
                        });

    // 2. The point-of-sale connection of this session.
    m_posWorkspace = new ShellPosWorkspace(*m_workspace, this);
    if (m_options.posConnection)
        m_pos = m_options.posConnection(m_preferences, m_posWorkspace, this);
    else
        m_pos = pos::client::createPosConnection(m_preferences, m_posWorkspace, {}, this);
    if (!m_pos)
        m_pos = new pos::client::FixedPosConnectionView(this);
    // The print bridge runs the hub's print jobs on this computer for as long as the connection lives.
    if (auto* connection = qobject_cast<pos::client::PosConnection*>(m_pos))
        m_printBridge = pos::print_bridge::attachPrintBridge(*connection, m_preferences, connection->eventsUriRewrite());
    connect(m_pos, &pos::client::PosConnectionView::changed, this, [this] {
        if (!m_disposed)
            Q_EMIT changed();
    });
}

void ShellSession::startServices(Context context)
{
    // 4.-5. The delivery alerts with their navigation, published as the live instance.
    const QPointer<ShellSession> self(this);
    domain::DeliveryAlerts::Inputs inputs;
    inputs.ordersAllowed = [self] { return self && self->can(D::orders) && !self->m_workspace->accessState(); };
    inputs.messagesAllowed = [self] { return self && self->can(D::messages) && !self->m_workspace->accessState(); };
    inputs.notesAllowed = [self] { return self && (self->can(D::orders) || self->can(D::messages)) && !self->m_workspace->accessState(); };
    inputs.messagesVisible = [visible = std::move(context.messagesVisible)] { return visible && visible(); };
    inputs.soundOn = [self] { return self && self->soundOn(); };
    inputs.currentUserId = [self] { return self ? self->userId().value_or(QString()) : QString(); };
    m_alerts = new domain::DeliveryAlerts(*m_workspace, m_preferences, std::move(inputs), {}, this);
    m_alerts->setActions(std::move(context.alertActions));
    connect(m_alerts, &domain::DeliveryAlerts::changed, this, [this] {
        if (!m_disposed)
            Q_EMIT alertsChanged();
    });
    domain::DeliveryAlerts::current().set(m_alerts);

    // 6. The notification sound of realtime events; the alerts sound new orders themselves.
    domain::DeliveryAlerts* alerts = m_alerts;
    m_audio = new domain::NotificationAudio([self] { return self && self->soundOn(); },
                                            [alerts](const Json& event) { return alerts->suppressesSound(event); },
                                            [self] { return self ? self->userId().value_or(QString()) : QString(); }, this);
    m_audioSubscription = connect(m_workspace.get(), &cloud::Workspace::realtimeEvent, m_audio, &domain::NotificationAudio::onEvent);

    // 7. The alerts start before the workspace loads, so its first orders are only recorded.
    m_alerts->start();

    // 8. Receipts are printed on desktop hosts.
    if (m_options.desktopHost.value_or(platform::isDesktopHost())) {
        m_receiptPrinting = new printing::ReceiptPrinting(
            *m_workspace, m_preferences,
            [self, show = std::move(context.showPrintFailure)](const QString& text) {
                if (self && !self->m_disposed && show)
                    show(text);
            },
            this);
        m_receiptPrinting->start();
    }
}

void ShellSession::startLoading()
{
    // 10. The workspace's first refresh, poll and stream; 11. the point-of-sale configuration.
    if (m_options.startWorkspace) {
        auto start = m_workspace->start();
        core::fireAndForget(std::move(start), QStringLiteral("workspace start"));
    }
    auto config = readPosConfig();
    core::fireAndForget(std::move(config), QStringLiteral("point-of-sale configuration"));
}

void ShellSession::dispose()
{
    if (m_disposed)
        return;
    // Close-down, in this order.
    m_disposed = true;
    // The workspace first stops telling anyone of changes: what follows (letting go of the
    // point-of-sale connection) changes it, and a page redrawn now may sit in a window that is
    // itself being destroyed around the shell.
    m_workspace->dispose();
    // The sound of realtime events.
    disconnect(m_audioSubscription);
    if (m_audio)
        m_audio->dispose();
    // The alerts (which let go of the live instance).
    if (m_alerts) {
        disconnect(m_alerts, nullptr, this, nullptr);
        m_alerts->dispose();
    }
    // Receipt printing.
    if (m_receiptPrinting)
        m_receiptPrinting->dispose();
    // The point-of-sale connection (with its print bridge).
    disconnect(m_workspace.get(), nullptr, this, nullptr);
    disconnect(m_pos, nullptr, this, nullptr);
    m_pos->dispose();
}

ShellSession::~ShellSession()
{
    dispose();
    // The pages that read the services are gone before this (the shell deletes them first); the
    // services go now, while the workspace they hold on to still exists, and the workspace last.
    // Receipt printing stays until the orders it queued have printed (it no longer reads the
    // workspace).
    printing::ReceiptPrinting::release(m_receiptPrinting);
    m_receiptPrinting = nullptr;
    delete m_audio;
    delete m_alerts;
    delete m_pos;
    delete m_posWorkspace;
    m_workspace.reset();
}

pos::client::PosStore* ShellSession::posStore() const
{
    if (auto* connection = qobject_cast<pos::client::PosConnection*>(m_pos))
        return connection->store();
    return nullptr;
}

core::StaffAccess ShellSession::access() const
{
    return m_workspace->access().withOptions(m_permissionOptions);
}

bool ShellSession::can(domain::ShellDestination d) const
{
    return domain::visibleFor(d, access());
}

std::optional<QString> ShellSession::userId() const
{
    const auto session = m_api.session();
    if (!session)
        return std::nullopt;
    const QString id = core::textAt(core::objAt(*session, "user"), "id");
    if (id.isEmpty() || !core::field(core::objAt(*session, "user"), "id").is_string())
        return std::nullopt;
    return id;
}

bool ShellSession::soundOn() const
{
    if (m_preferences.contains(QStringLiteral("notification.sound")))
        return m_preferences.value(QStringLiteral("notification.sound")).toBool();
    return m_preferences.value(QStringLiteral("order.sound"), true).toBool();
}

QCoro::Task<> ShellSession::logout()
{
    return m_api.logout();
}

QCoro::Task<> ShellSession::readPosConfig()
{
    return runPosConfig(QPointer<ShellSession>(this));
}

QCoro::Task<> ShellSession::runPosConfig(QPointer<ShellSession> self)
{
    if (!self)
        co_return;
    const core::StaffAccess plain = self->m_workspace->access();
    const QString restaurantId = self->m_workspace->restaurantId();
    if (!plain.canAny({P::posView, P::kitchenDisplay, P::posSettings, P::hubManage}) || restaurantId.isEmpty())
        co_return;
    Json config;
    try {
        QString path = QStringLiteral("/pos/restaurants/") + domain::encodeUriComponent(restaurantId) + QStringLiteral("/config");
        auto task = self->m_api.request(path);
        config = co_await std::move(task);
    } catch (...) {
        core::logDroppedFailure(u"point-of-sale configuration read");
        co_return; // no configuration: plain rights, no table plan landing
    }
    if (!self || self->m_disposed)
        co_return;
    self->m_hasActiveTables = domain::posConfigHasActiveTables(config);
    self->m_permissionOptions = core::RestaurantPermissionOptions::fromJson(core::objAt(config, "settings"));
    Q_EMIT self->changed();
}

} // namespace shell
