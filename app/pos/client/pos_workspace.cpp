/*
 * Builds the live connection for a signed-in session and ties it to two signals: workspace changes
 * become network changes, and a lost sign-in ends the session. Without a usable session it returns
 * a fixed view instead. The lambdas hold guarded pointers, because workspace, api and connection
 * may be destroyed in any order.
 */
#include "pos/client/pos_workspace.h"

#include "base/preferences.h"
#include "cloud/api.h"

namespace pos::client {

PosConnectionView* createPosConnection(core::Preferences& preferences, PosWorkspace* workspace, PosConnection::Environment environment,
                                       QObject* parent)
{
    cloud::Api* api = workspace ? workspace->api() : nullptr;
    const QString restaurantId = workspace ? workspace->restaurantId() : QString();
    const QString userId = api ? core::textAt(api->user(), "id") : QString();
    if (!api || !api->signedIn() || userId.isEmpty() || restaurantId.isEmpty())
        return new FixedPosConnectionView(parent);

    QPointer<PosWorkspace> guard(workspace);
    // Asked anew on each call, so later access changes count; once the workspace is gone it
    // answers with the least privilege.
    auto access = [guard] { return guard ? guard->access() : core::leastPrivilege(); };
    auto* connection = new PosConnection(access, PosCloudApi(api, restaurantId), preferences, userId, std::move(environment), parent);

    struct Noted {
        bool online = false;
        bool pos = false;
    };
    // Starts from the current values, so a first signal that changes neither flag does nothing.
    auto noted = std::make_shared<Noted>(Noted {workspace->online(), workspace->access().hasPos()});
    QPointer<PosConnection> target(connection);
    const auto workspaceLink = QObject::connect(workspace, &PosWorkspace::changed, connection, [guard, noted, target] {
        if (!guard || !target)
            return;
        const Noted now {guard->online(), guard->access().hasPos()};
        if (now.online != noted->online || now.pos != noted->pos) {
            *noted = now;
            // The noted values are updated first, so a nested signal raised from here compares
            // against the new state.
            target->networkChanged();
        }
    });
    QPointer<cloud::Api> apiGuard(api);
    const auto sessionLink = QObject::connect(api, &cloud::Api::sessionChanged, connection, [apiGuard, target] {
        if (apiGuard && target && !apiGuard->signedIn())
            target->sessionEnded();
    });
    connection->addDisposer([workspaceLink, sessionLink] {
        QObject::disconnect(workspaceLink);
        QObject::disconnect(sessionLink);
    });

    // Started last, when both signals are already wired.
    connection->start();
    return connection;
}

} // namespace pos::client
