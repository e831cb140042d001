/*
 * Builds the connection for a signed-in session, or a fixed stand-by view when there is none, and
 * carries the view and the store down the widget tree. The factory ties the connection to its
 * surroundings: a change of the online flag or of the point-of-sale permission becomes
 * networkChanged(), a sign-out becomes sessionEnded(). These links and the print bridge are undone
 * through the connection's disposers. The scopes hold guarded pointers, so a lookup gives null
 * once the view or store is destroyed.
 */
#include "pos/client/pos_connection_scope.h"

#include "core/api.h"
#include "core/preferences.h"
#include "pos/print_bridge/print_bridge_controller.h"

namespace pos {

PosConnectionView* createPosConnection(core::Preferences& preferences, PosWorkspace* workspace, PosConnection::Environment environment,
                                       QObject* parent)
{
    core::Api* api = workspace ? workspace->api() : nullptr;
    const QString restaurantId = workspace ? workspace->restaurantId() : QString();
    const QString userId = api ? core::textAt(api->user(), "id") : QString();
    if (!api || !api->signedIn() || userId.isEmpty() || restaurantId.isEmpty())
        return new FixedPosConnectionView(parent);

    // The print bridge's socket goes where the event sockets go (tests point both at their hub).
    const std::function<QUrl(const QUrl&)> socketRewrite = environment.eventsUriRewrite;
    QPointer<PosWorkspace> guard(workspace);
    // Asked anew at every use, so a changed role counts at once; with the workspace gone the
    // answer drops to the least privilege instead of the last known one.
    auto access = [guard] { return guard ? guard->access() : ui::leastPrivilege(); };
    auto* connection = new PosConnection(access, PosCloudApi(api, restaurantId), preferences, userId, std::move(environment), parent);

    struct Noted {
        bool online = false;
        bool pos = false;
    };
    // The baseline is taken before the link below exists, so the first `changed` counts only if
    // one of the two flags really differs from now.
    auto noted = std::make_shared<Noted>(Noted{workspace->online(), workspace->access().hasPos()});
    QPointer<PosConnection> target(connection);
    const auto workspaceLink = QObject::connect(workspace, &PosWorkspace::changed, connection, [guard, noted, target] {
        if (!guard || !target)
            return;
        const Noted now{guard->online(), guard->access().hasPos()};
        // `changed` also fires for other access changes; only these two flags matter here. The new
        // values are noted before networkChanged() runs, so a nested `changed` does not report the
        // same step twice.
        if (now.online != noted->online || now.pos != noted->pos) {
            *noted = now;
            target->networkChanged();
        }
    });
    QPointer<core::Api> apiGuard(api);
    const auto sessionLink = QObject::connect(api, &core::Api::sessionChanged, connection, [apiGuard, target] {
        if (apiGuard && target && !apiGuard->signedIn())
            target->sessionEnded();
    });
    connection->addDisposer([workspaceLink, sessionLink] {
        QObject::disconnect(workspaceLink);
        QObject::disconnect(sessionLink);
    });

    // One print bridge per connection: it follows the connection's hub client and goes with it.
    PrintBridgeController::Environment bridgeEnvironment;
    bridgeEnvironment.uriRewrite = socketRewrite;
    // Reads the client at each call rather than once, because the connection may replace it.
    auto hubApi = [target] { return target ? std::shared_ptr<const HubApi>(target->hubApi()) : std::shared_ptr<const HubApi>(); };
    auto* bridge = new PrintBridgeController(hubApi, connection, preferences, std::move(bridgeEnvironment), connection);
    PrintBridgeController::registerFor(connection, bridge);
    QPointer<PrintBridgeController> bridgeGuard(bridge);
    connection->addDisposer([bridgeGuard] {
        if (bridgeGuard)
            bridgeGuard->dispose();
    });

    // Started last, so the links and the bridge are in place before the connection does anything.
    connection->start();
    return connection;
}

PosConnectionScope::PosConnectionScope(QWidget* host, PosConnectionView* view)
    : CarriedScope(host)
    , m_view(view)
{
    if (view)
        connect(view, &PosConnectionView::changed, this, &CarriedScope::changed);
}

PosConnectionView* PosConnectionScope::maybeOf(const QWidget* context)
{
    auto* scope = ui::nearestScope<PosConnectionScope>(context);
    return scope ? scope->view() : nullptr;
}

ui::CarriedScope* PosConnectionScope::linkTo(QWidget* host) const
{
    return new PosConnectionScope(host, m_view);
}

PosConnection* PosConnection::maybeOf(const QWidget* widget)
{
    // The cast gives null for the fixed stand-by view as well as for a missing scope.
    return qobject_cast<PosConnection*>(PosConnectionScope::maybeOf(widget));
}

PosStoreScope::PosStoreScope(QWidget* host, PosStore* store)
    : CarriedScope(host)
    , m_store(store)
{
    if (store)
        connect(store, &PosStore::changed, this, &CarriedScope::changed);
}

PosStore* PosStoreScope::maybeOf(const QWidget* context)
{
    auto* scope = ui::nearestScope<PosStoreScope>(context);
    return scope ? scope->store() : nullptr;
}

ui::CarriedScope* PosStoreScope::linkTo(QWidget* host) const
{
    return new PosStoreScope(host, m_store);
}

} // namespace pos
