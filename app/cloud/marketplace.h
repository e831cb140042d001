#pragma once

// Facts about orders that come from a marketplace: the package stage, who collects the order,
// the discount's money lines, the rejection reasons and the state of the outbound update.
// Pure readings of one order record.

#include "base/json.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace cloud {

/// The marketplace's package stage, trimmed and lower-cased ("picking").
[[nodiscard]] std::optional<QString> marketplaceStage(const Json& order);
[[nodiscard]] std::optional<QString> marketplaceStageLabel(const Json& order);
/// "MARKETPLACE_COURIER" or "CUSTOMER_PICKUP"; nothing for any other value.
[[nodiscard]] std::optional<QString> marketplaceFulfillment(const Json& order);
[[nodiscard]] std::optional<QString> marketplaceFulfillmentLabel(const Json& order);
/// Someone other than the restaurant's courier collects the order.
[[nodiscard]] bool marketplaceFulfilled(const Json& order);
/// ("Ara toplam", subtotal) and (discount label, −discount) when the marketplace gave a discount.
[[nodiscard]] std::vector<std::pair<QString, qint64>> marketplaceMoneyLines(const Json& order);
[[nodiscard]] bool usesTgoRejectionReasons(const Json& order);
[[nodiscard]] bool restaurantDeliversMarketplaceOrder(const Json& order);
/// Reason id (decimal text) to label, in the order offered.
[[nodiscard]] std::vector<std::pair<QString, QString>> tgoRejectionReasonsFor(const Json& order);
[[nodiscard]] std::optional<Json> marketplaceOutboundIssue(const Json& order);
[[nodiscard]] std::optional<QString> marketplaceIssueBadge(const Json& order);
[[nodiscard]] bool marketplaceIssueFailed(const Json& order);
[[nodiscard]] std::optional<QString> marketplaceIssueMessage(const Json& order);

} // namespace cloud
