#pragma once

// Small readers shared by the order logic files; not for screens.

#include "base/json.h"

#include <string_view>

namespace domain::order_detail {

using core::codeIs;
using core::flagIs;

/// The marketplace's courier or the customer collects the order, so no restaurant courier comes.
[[nodiscard]] bool marketplaceFulfilled(const Json& order);

[[nodiscard]] bool automaticallyReadyAt(const Json& order, qint64 nowMs);
[[nodiscard]] bool readyForPickupAt(const Json& order, qint64 nowMs);

} // namespace domain::order_detail
