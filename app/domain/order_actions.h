#pragma once

// The changes the restaurant makes to one cloud order from the board, the card and the order
// dialog: their paths, their bodies in wire order, the answer check of a marketplace decision and
// the predicates that decide when self delivery is offered. The writes themselves go through the
// workspace; this file only knows the wire.

#include "base/json.h"

#include <QString>

#include <optional>

namespace domain {

/// "/orders/" + the order's id as one path segment.
[[nodiscard]] QString orderPath(const Json& order);
/// "/integrations" + restaurant root + "/orders/{id}/decision".
[[nodiscard]] QString decisionPath(const QString& restaurantRoot, const Json& order);
/// "/restaurants/{id}" with the id as one path segment.
[[nodiscard]] QString restaurantRoot(const QString& restaurantId);

/// 10, 15, 20 or 25 minutes by the order's amount (below 500, 1000, 2000 lira, or more).
[[nodiscard]] int defaultPreparationMinutes(const Json& order);

[[nodiscard]] bool isSelfDeliveryOrder(const Json& order);
/// "PICKED_UP" or "DELIVERED" for a self-delivery order that can take that step; none otherwise.
[[nodiscard]] std::optional<QString> selfDeliveryNextStep(const Json& order);
/// "Yola çıktı" or "Teslim edildi".
[[nodiscard]] QString selfDeliveryStepLabel(const QString& step);
[[nodiscard]] bool canStartSelfDelivery(const Json& order);
/// `offered` is the workspace's self-delivery offer (enabled, or package credits exhausted).
[[nodiscard]] bool offersSelfDelivery(bool offered, const Json& order);

/// {"decision": "ACCEPT", "preparationMinutes": n}
[[nodiscard]] Json acceptBody(qint64 preparationMinutes);
/// {"decision": "REJECT", ...} from the reject editor's values: with a marketplace reason list
/// `tgoReasonId` becomes the chosen id as an integer and `reason` the typed explanation, else the
/// chosen reason's label.
[[nodiscard]] Json rejectBody(const Json& order, const Json& editorValues);
/// The decision answer carries the marketplace's confirmation of `accept`; throws `ApiException`
/// with the marketplace's message (or a fixed text) when it does not.
void requireConfirmedDecision(const Json& answer, bool accept);

[[nodiscard]] Json versionBody(const Json& order);
[[nodiscard]] Json selfDeliveryStepBody(const Json& order, const QString& step);
[[nodiscard]] Json preparationTimeBody(const Json& order, qint64 minutes);
[[nodiscard]] Json preparationExtensionBody(const Json& order, qint64 minutes);
[[nodiscard]] Json splitBody(const Json& order, qint64 courierCount);
[[nodiscard]] Json ratingBody(const Json& order, qint64 rating);
/// The cancellation request to the order's fulfilling center, else its center.
[[nodiscard]] Json cancellationBody(const Json& order, const QString& reason);
/// The conversation with that center, where a cancellation request of the order stands.
[[nodiscard]] QString cancellationThreadPath(const Json& order);
/// A message of the restaurant's staff that asks the center to cancel (`cancellationBody`'s text).
[[nodiscard]] bool isCancellationRequest(const Json& message);

inline const QString kSelfDeliveryDisabled = QStringLiteral("SELF_DELIVERY_DISABLED");

} // namespace domain
