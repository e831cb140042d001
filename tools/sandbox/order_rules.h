#pragma once

// What the cloud lets the restaurant do with an order in its present state. The sandbox's own
// reading of the order's fields, so a test of the program's buttons against the sandbox's
// refusals compares two separate implementations.

#include "sandbox_support.h"

namespace sandbox {

/// Neither delivered nor cancelled.
[[nodiscard]] bool activeOrder(const Json& order);
/// A marketplace order still waiting for the restaurant's accept or reject.
[[nodiscard]] bool pendingMarketplace(const Json& order);
/// May be marked packed and ready: active, decided, not yet prepared nor picked up.
[[nodiscard]] bool canPrepare(const Json& order);
/// Its preparation time may be set or extended.
[[nodiscard]] bool canAdjustPreparation(const Json& order);
/// May be split into packages: a new order, decided, not yet given to a courier or a pool.
[[nodiscard]] bool canSplit(const Json& order);
/// The letters before the number of an order's display code ("YS-5685"), by its source.
[[nodiscard]] std::string orderCodePrefix(const std::string& source);
/// Its courier may be rated: delivered by the center's courier and not rated yet.
[[nodiscard]] bool canRateCourier(const Json& order);

} // namespace sandbox
