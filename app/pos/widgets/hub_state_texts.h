#pragma once

// What a point-of-sale screen says while it cannot work against the hub: one title per connection
// state (the ready page, the day end, the kitchen display, checks and payment share the table).

#include "pos/client/pos_connection.h"

#include <QString>

namespace pos::kit {

/// "Salon ekranları bu hesapta kapalı." … ; the empty text for `hub`.
[[nodiscard]] QString posHubStateTitle(client::PosConnectionState state);

} // namespace pos::kit
