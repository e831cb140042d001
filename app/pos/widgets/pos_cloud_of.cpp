/*
 * Looks up the connection scope around the given widget on each call, and falls back to the
 * workspace when the cast yields no PosConnection, null included.
 */
#include "pos/widgets/pos_cloud_of.h"

#include "cloud/workspace.h"
#include "pos/client/pos_connection.h"
#include "widgets/pos_scopes.h"

namespace pos::kit {

client::PosCloudApi posCloudApiOf(const QWidget* context, cloud::Workspace& workspace)
{
    if (auto* connection = qobject_cast<client::PosConnection*>(widgets::PosConnectionScope::maybeOf(context)))
        return connection->cloudApi();
    return client::PosCloudApi(&workspace.api(), workspace.restaurantId());
}

} // namespace pos::kit
