#pragma once

// Every change the restaurant makes to one order from the board, the card and the order dialog,
// written through the workspace (which adds the idempotency key, refuses writes while offline and
// merges a returned order).

#include "base/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace cloud {
class Workspace;
}

namespace features::orders {

/// Opens the accept or reject editor; completes with the confirmed answer, or none when the
/// user cancelled.
QCoro::Task<std::optional<Json>> decideOrder(QWidget* context, cloud::Workspace& workspace, Json order, bool accept);
QCoro::Task<Json> markPrepared(cloud::Workspace& workspace, Json order);
/// Asks first; completes with none when the user declined.
QCoro::Task<std::optional<Json>> startSelfDelivery(QWidget* context, cloud::Workspace& workspace, Json order);
QCoro::Task<Json> advanceSelfDelivery(cloud::Workspace& workspace, Json order, QString status);
/// A refusal because self delivery is off re-reads the restaurant; anything else is ignored.
void selfDeliveryRefused(cloud::Workspace& workspace, std::exception_ptr error);
/// Asks first; true when the phone number of the order-site customer of `orderId` was blocked.
QCoro::Task<bool> blockOrderSitePhone(QWidget* context, cloud::Workspace& workspace, QString orderId);

QCoro::Task<std::optional<Json>> editPreparation(QWidget* context, cloud::Workspace& workspace, Json order);
QCoro::Task<std::optional<Json>> splitOrder(QWidget* context, cloud::Workspace& workspace, Json order);
QCoro::Task<std::optional<Json>> rateCourier(QWidget* context, cloud::Workspace& workspace, Json order);
QCoro::Task<std::optional<Json>> requestCancellation(QWidget* context, cloud::Workspace& workspace, Json order);

} // namespace features::orders
