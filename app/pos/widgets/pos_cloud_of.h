#pragma once

// The cloud point-of-sale client a back-office screen uses: the one held by the connection in
// scope, else a new client over the signed-in workspace.

#include "pos/client/pos_cloud_api.h"

class QWidget;

namespace cloud {
class Workspace;
}

namespace pos::kit {

[[nodiscard]] client::PosCloudApi posCloudApiOf(const QWidget* context, cloud::Workspace& workspace);

} // namespace pos::kit
