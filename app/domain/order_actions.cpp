/*
 * Translates between an order's raw JSON and the wire: it builds request paths and bodies, and
 * reads an order's fields to decide which self-delivery steps apply. The functions keep no state
 * between calls. Changes to preparation time, splitting, rating and self-delivery steps carry the
 * order's version as `expectedVersion`, while the decision and cancellation bodies do not.
 * `requireConfirmedDecision` belongs after a decision request, where it turns an unconfirmed
 * answer into an exception. The cancellation functions share one choice of center and one text
 * prefix, so that a request, its thread and its later recognition agree.
 */
#include "domain/order_actions.h"

#include "base/api_exception.h"
#include "cloud/marketplace.h"
#include "domain/order_facts.h"

#include <QStringList>

namespace domain {

QString orderPath(const Json& order)
{
    return QStringLiteral("/orders/") + encodeUriComponent(core::textAt(order, "id"));
}

QString restaurantRoot(const QString& restaurantId)
{
    return QStringLiteral("/restaurants/") + encodeUriComponent(restaurantId);
}

// `root` must bring its own leading slash, as `restaurantRoot` returns it: root "/restaurants/7"
// and order "42" give "/integrations/restaurants/7/orders/42/decision".
QString decisionPath(const QString& root, const Json& order)
{
    return QStringLiteral("/integrations") + root + QStringLiteral("/orders/") + encodeUriComponent(core::textAt(order, "id"))
           + QStringLiteral("/decision");
}

int defaultPreparationMinutes(const Json& order)
{
    // The amount is in kuruş, 100 to the lira, and each bound belongs to the next step: 49,999
    // gives 10 minutes, 50,000 gives 15.
    const qint64 amount = core::integerAt(order, "orderAmountKurus");
    if (amount < 50'000)
        return 10;
    if (amount < 100'000)
        return 15;
    if (amount < 200'000)
        return 20;
    return 25;
}

bool isSelfDeliveryOrder(const Json& order)
{
    return core::textAt(order, "marketplaceFulfillment") == QLatin1String("RESTAURANT_SELF");
}

// The chain has two steps: CREATED or SCHEDULED leads to PICKED_UP, and PICKED_UP leads to
// DELIVERED. Other statuses, the courier ones included, have no next step here.
std::optional<QString> selfDeliveryNextStep(const Json& order)
{
    if (!isSelfDeliveryOrder(order))
        return std::nullopt;
    const QString status = core::textAt(order, "status");
    if (status == QLatin1String("CREATED") || status == QLatin1String("SCHEDULED"))
        return QStringLiteral("PICKED_UP");
    if (status == QLatin1String("PICKED_UP"))
        return QStringLiteral("DELIVERED");
    return std::nullopt;
}

QString selfDeliveryStepLabel(const QString& step)
{
    // Anything but DELIVERED gets the departure label, so pass a step that came from
    // `selfDeliveryNextStep`.
    return step == QLatin1String("DELIVERED") ? QStringLiteral("Teslim edildi") : QStringLiteral("Yola çıktı");
}

bool canStartSelfDelivery(const Json& order)
{
    static const QStringList startable = {QStringLiteral("CREATED"),  QStringLiteral("SCHEDULED"),          QStringLiteral("OFFERED"),
                                          QStringLiteral("ASSIGNED"), QStringLiteral("EN_ROUTE_TO_PICKUP"), QStringLiteral("AT_PICKUP")};
    // An order that already has a fulfillment mode, was picked up or is in a return flow cannot be
    // switched, whatever its status says.
    if (!core::field(order, "marketplaceFulfillment").is_null() || !core::field(order, "pickedUpAt").is_null()
        || !core::field(order, "returnFlow").is_null())
        return false;
    if (!startable.contains(core::textAt(order, "status")))
        return false;
    // A marketplace order must have its decision behind it first; a manual order passes whatever
    // its decision field holds. An absent decision is not PENDING and passes too.
    return core::textAt(order, "source") == QLatin1String("MANUAL") || core::textAt(order, "marketplaceDecision") != QLatin1String("PENDING");
}

bool offersSelfDelivery(bool offered, const Json& order)
{
    return offered && canStartSelfDelivery(order);
}

Json acceptBody(qint64 preparationMinutes)
{
    Json body = Json::object();
    body["decision"] = "ACCEPT";
    body["preparationMinutes"] = preparationMinutes;
    return body;
}

Json rejectBody(const Json& order, const Json& values)
{
    Json body = Json::object();
    body["decision"] = "REJECT";
    // Trimmed first, so an explanation of blanks alone counts as empty and gives way to the label
    // below.
    const QString reason = core::textAt(values, "reason").trimmed();
    if (cloud::usesTgoRejectionReasons(order)) {
        const QString id = core::textAt(values, "tgoReasonId");
        QString label;
        // The label stays empty when the chosen id is not in this order's list.
        for (const auto& [reasonId, reasonLabel] : cloud::tgoRejectionReasonsFor(order)) {
            if (reasonId == id)
                label = reasonLabel;
        }
        // The editor holds the id as text; text that is not a whole number is sent as 0 instead of
        // raising an error here.
        body["tgoReasonId"] = core::parseWholeNumber(id).value_or(0);
        body["reason"] = core::toStd(reason.isEmpty() ? label : reason);
    } else {
        body["reason"] = core::toStd(reason);
    }
    return body;
}

void requireConfirmedDecision(const Json& answer, bool accept)
{
    const Json body = core::obj(answer);
    const Json feedback = core::objAt(body, "marketplaceFeedback");
    const Json order = core::objAt(body, "order");
    const QString expected = accept ? QStringLiteral("ACCEPTED") : QStringLiteral("REJECTED");
    // Both parts must hold: the feedback is CONFIRMED and the returned order records the decision
    // that was sent. An accept answered with CONFIRMED but an order marked REJECTED still throws.
    if (core::textAt(feedback, "status") == QLatin1String("CONFIRMED") && core::textAt(order, "marketplaceDecision") == expected)
        return;
    const Json& message = core::field(feedback, "message");
    throw core::ApiException(message.is_null() ? QStringLiteral("Pazaryeri işlemi doğrulamadı. Yeniden deneyin.") : core::textOf(message));
}

Json versionBody(const Json& order)
{
    Json body = Json::object();
    // Copied as a JSON value, so it keeps the type the order had, and an absent version goes out
    // as null.
    body["expectedVersion"] = core::field(order, "version");
    return body;
}

Json selfDeliveryStepBody(const Json& order, const QString& step)
{
    Json body = Json::object();
    body["status"] = core::toStd(step);
    body["expectedVersion"] = core::field(order, "version");
    return body;
}

namespace {
// Adds one integer to the version body; the four builders below differ only in its key. None of
// them checks the range of the value, so that is up to the caller.
Json versionedInteger(const Json& order, const char* key, qint64 value)
{
    Json body = versionBody(order);
    body[key] = value;
    return body;
}
} // namespace

Json preparationTimeBody(const Json& order, qint64 minutes)
{
    return versionedInteger(order, "preparationMinutes", minutes);
}

Json preparationExtensionBody(const Json& order, qint64 minutes)
{
    return versionedInteger(order, "additionalMinutes", minutes);
}

Json splitBody(const Json& order, qint64 courierCount)
{
    return versionedInteger(order, "courierCount", courierCount);
}

Json ratingBody(const Json& order, qint64 rating)
{
    return versionedInteger(order, "rating", rating);
}

namespace {

// `cancellationBody` writes this prefix and `isCancellationRequest` looks for it. Changing it
// means that requests already sent with the old text are no longer recognised.
const QString kCancellationPrefix = QStringLiteral("İptal talebi: ");

// The request body and the thread path both take the participant from here; if they chose
// separately, a request could land outside the thread that is opened for it.
QString cancellationCenter(const Json& order)
{
    const QString fulfilling = core::textAt(order, "fulfillingCenterId");
    return fulfilling.isEmpty() ? core::textAt(order, "centerId") : fulfilling;
}

} // namespace

Json cancellationBody(const Json& order, const QString& reason)
{
    Json body = Json::object();
    body["channel"] = "RESTAURANT_CENTER";
    body["expectedParticipantId"] = core::toStd(cancellationCenter(order));
    body["body"] = core::toStd(kCancellationPrefix + reason);
    return body;
}

QString cancellationThreadPath(const Json& order)
{
    Json thread = Json::object();
    thread["orderId"] = core::toStd(core::textAt(order, "id"));
    thread["channel"] = "RESTAURANT_CENTER";
    thread["participantId"] = core::toStd(cancellationCenter(order));
    return threadPath(thread);
}

// Both the role and the prefix count: the same text from another role is no request, nor is a
// staff message that has the prefix further in.
bool isCancellationRequest(const Json& message)
{
    return core::codeIs(core::field(message, "senderRole"), "RESTAURANT_STAFF") && core::textAt(message, "body").startsWith(kCancellationPrefix);
}

} // namespace domain
