// The order board's reads and writes: the order history with its scopes, search and paging, one
// order with its customer summary and messages, marketplace decisions, preparation, self-delivery,
// splits, courier ratings, and blocking an order-site caller's number.

#include "cloud.h"
#include "order_rules.h"

#include "base/text.h"

#include <httplib.h>

#include <QString>

#include <algorithm>

namespace sandbox {

namespace {

// In milliseconds, the unit of nowMs and isoAt. Being 64-bit, it keeps products such as 240 *
// kMinute = 14400000 in that width.
constexpr qint64 kMinute = 60 * 1000;

// An order counts if either field names one of the two providers, so one with another source but a
// matching marketplaceProvider still needs a listed reason when it is rejected.
bool usesReasonList(const Json& order)
{
    for (const char* key : {"source", "marketplaceProvider"}) {
        const std::string value = str(order, key);
        if (value == "UBER_EATS" || value == "GETIR_YEMEK") {
            return true;
        }
    }
    return false;
}

} // namespace

// Returns the stored order itself, so what a caller changes through the reference is changed in
// m_orders. It never returns an empty result: an unknown id ends the request with 404.
Json& Cloud::orderById(const std::string& id)
{
    for (Json& order : m_orders) {
        if (str(order, "id") == id) {
            return order;
        }
    }
    throw HttpError(404, "ORDER_NOT_FOUND", "Aradığınız kayıt bulunamadı.");
}

Json& Cloud::restaurantOrder(const std::string& restaurantId, const std::string& id)
{
    Json& order = orderById(id);
    // Another restaurant's order gets the same answer as an unknown id, so the reply doesn't
    // reveal that it exists.
    if (str(order, "restaurantId") != restaurantId) {
        throw HttpError(404, "ORDER_NOT_FOUND", "Aradığınız kayıt bulunamadı.");
    }
    return order;
}

// Call it once per write, after the fields have changed, so that the returned order shows the new
// version. An order without a version counts as 1 and becomes 2, which matches the default in
// checkVersion.
void Cloud::bump(Json& order)
{
    order["version"] = order.value("version", 1) + 1;
    order["updatedAt"] = nowIso();
}

// Separates a request that can't be judged from one that came too late: a missing, null or
// non-integer version is a 400, while a different number is a 409 that carries the current version
// for the client.
void Cloud::checkVersion(const Json& order, const Json& body)
{
    const auto it = body.find("expectedVersion");
    if (it == body.end() || it->is_null()) {
        throw HttpError(400, "EXPECTED_VERSION_REQUIRED", "Sipariş sürümü eksik; sayfayı yenileyin.");
    }
    if (!(it->is_number_integer() || it->is_number_unsigned())) {
        throw HttpError(400, "VALIDATION_ERROR", "Sipariş sürümü okunamadı.");
    }
    // The default of 1 has to stay the same as in bump, or an order that was never changed would
    // be refused for every client.
    if (it->get<qint64>() != order.value("version", qint64(1))) {
        throw HttpError(409, "ORDER_VERSION_CONFLICT", "Sipariş başka bir yerde değişti. Yenileyin.",
                        {{"currentVersion", order.value("version", qint64(1))}});
    }
}

// Call it after the order has been changed, because the event copies status and decision as they
// are now. The order must hold the keys read here, since indexing a const Json by a missing key is
// undefined. An empty actor is sent as null.
void Cloud::announceOrder(const Json& order, const char* kind, const std::string& actorUserId)
{
    publish("order.status.updated", {{"id", order["id"]},
                                     {"orderId", order["id"]},
                                     {"restaurantId", order["restaurantId"]},
                                     {"status", order["status"]},
                                     {"marketplaceDecision", order["marketplaceDecision"]},
                                     {"notificationKind", kind},
                                     {"actorUserId", actorUserId.empty() ? Json(nullptr) : Json(actorUserId)}});
}

// Reads and checks the parameters first, then keeps the orders that pass every given filter, sorts
// them newest first and hands them to pageOf. A parameter left out filters nothing, and the scope
// defaults to ALL.
Json Cloud::orderHistory(const httplib::Request& request) const
{
    const std::string scope = request.has_param("scope") ? request.get_param_value("scope") : "ALL";
    if (scope != "ACTIVE" && scope != "ALL" && scope != "HISTORY") {
        throw HttpError(400, "VALIDATION_ERROR", "Liste kapsamı tanınmadı.");
    }
    // The query and the searched text both go through core::searchKey, so they are compared in the
    // same form. A query of blanks alone is trimmed to nothing and filters nothing.
    const QString query = request.has_param("q") ? core::searchKey(QString::fromStdString(request.get_param_value("q")).trimmed()) : QString();
    std::optional<qint64> from;
    std::optional<qint64> to;
    // Each name is paired with a pointer to its optional, so one loop fills both. An empty
    // optional means that end of the range is open.
    for (auto [name, slot] : {std::pair {"from", &from}, std::pair {"to", &to}}) {
        if (request.has_param(name)) {
            *slot = parseIso(Json(request.get_param_value(name)));
            // A date that was sent but can't be read is refused; ignoring it would quietly return
            // a wider list than was asked for.
            if (!*slot) {
                throw HttpError(400, "VALIDATION_ERROR", std::string("Tarih okunamadı: ") + name + ".");
            }
        }
    }
    const std::string status = request.has_param("status") ? request.get_param_value("status") : "";
    const std::string source = request.has_param("source") ? request.get_param_value("source") : "";

    std::vector<Json> rows;
    for (const Json& order : m_orders) {
        if (str(order, "restaurantId") != kRestaurantId) {
            continue;
        }
        const bool active = activeOrder(order);
        // ACTIVE and HISTORY split the orders by activeOrder without overlap, and ALL skips this
        // test.
        if ((scope == "ACTIVE" && !active) || (scope == "HISTORY" && active)) {
            continue;
        }
        if (!status.empty() && str(order, "status") != status)
            continue;
        if (!source.empty() && str(order, "source") != source)
            continue;
        const auto created = parseIso(order["createdAt"]);
        // Both ends are inclusive. An order whose createdAt can't be read is dropped as soon as
        // either bound is given, but stays in the list when neither is.
        if (from && (!created || *created < *from))
            continue;
        if (to && (!created || *created > *to))
            continue;
        if (!query.isEmpty()) {
            // Joins everything an order can be found by: its code, address, customer name and
            // phone, and item names. The query has to occur in it as one unbroken run of text, not
            // word by word.
            QString haystack = QString::fromStdString(str(order, "displayCode")) + ' '
                               + QString::fromStdString(str(order.value("dropoff", Json::object()), "fullText"));
            for (const Json& customer : m_customers) {
                if (str(customer, "id") == str(order, "customerId")) {
                    haystack += ' ' + QString::fromStdString(str(customer, "fullName")) + ' ' + QString::fromStdString(str(customer, "phone"));
                }
            }
            for (const Json& item : order.value("items", Json::array())) {
                haystack += ' ' + QString::fromStdString(str(item, "name"));
            }
            if (!core::searchKey(haystack).contains(query))
                continue;
        }
        rows.push_back(order);
    }
    // Compares the stamps as text, which gives time order as long as createdAt is written in one
    // fixed format. The stable sort keeps orders with equal stamps in their stored order from page
    // to page.
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) { return str(a, "createdAt") > str(b, "createdAt"); });
    return pageOf(rows, request, scope == "ACTIVE" ? 200 : 10);
}

// Takes no expectedVersion. What stops a second decision is the pending test: the first one moves
// marketplaceDecision away from pending, and a later request gets a 409.
Json Cloud::decide(Call& call, const std::string& orderId)
{
    Json& order = restaurantOrder(kRestaurantId, orderId);
    const std::string decision = str(call.body, "decision");
    if (decision != "ACCEPT" && decision != "REJECT") {
        throw HttpError(400, "VALIDATION_ERROR", "Karar ACCEPT ya da REJECT olmalı.");
    }
    if (!pendingMarketplace(order)) {
        throw HttpError(409, "ORDER_DECISION_CLOSED", "Bu sipariş için karar zaten verilmiş.");
    }
    if (decision == "ACCEPT") {
        // Read before anything is written, so a missing or out-of-range number leaves the order
        // undecided. With 20 minutes, readyAt becomes now plus 1200000 ms.
        const qint64 minutes = wholeNumber(call.body, "preparationMinutes", 1, 240);
        order["marketplaceDecision"] = "ACCEPTED";
        order["readyAt"] = isoAt(nowMs() + minutes * kMinute);
        order["preparationMinutes"] = minutes;
    } else {
        // Only these providers require a numbered reason, and it must be in the fixed set as well
        // as in the range. The written reason below is required of every rejection.
        if (usesReasonList(order)) {
            const qint64 reasonId = wholeNumber(call.body, "tgoReasonId", 0, 100000);
            static const std::set<qint64> kReasons = {621, 622, 623, 624, 626, 627};
            if (!kReasons.contains(reasonId)) {
                throw HttpError(400, "VALIDATION_ERROR", "Ret nedeni tanınmadı.");
            }
            order["rejectionReasonId"] = reasonId;
        }
        const std::string reason = trimmed(str(call.body, "reason"));
        // Counts characters after trimming, not bytes: "çö" takes four bytes but is two
        // characters, and is refused.
        if (QString::fromStdString(reason).size() < 3) {
            throw HttpError(400, "VALIDATION_ERROR", "Ret açıklaması en az 3 karakter olmalı.");
        }
        // A rejection also closes the order, so the decision and the status change together.
        order["marketplaceDecision"] = "REJECTED";
        order["status"] = "CANCELLED";
        order["cancelledAt"] = nowIso();
        order["rejectionReason"] = reason;
    }
    bump(order);
    announceOrder(order, "UPDATED", call.caller->staff.id);
    return {{"order", order}, {"marketplaceFeedback", {{"status", "CONFIRMED"}, {"message", nullptr}}}};
}

// The version is checked before any action. A branch then either changes the order or throws, so
// the shared end, with bump and the event, runs only for a change that took place.
Json Cloud::orderAction(Call& call, const std::string& orderId, const std::string& action)
{
    Json& order = restaurantOrder(kRestaurantId, orderId);
    checkVersion(order, call.body);
    const qint64 now = nowMs();
    // Returns the error instead of throwing it, so that each use reads as a throw at the place
    // where the flow stops.
    auto refuse = [](const char* code, const char* message) { return HttpError(409, code, message); };

    if (action == "prepared") {
        if (!canPrepare(order))
            throw refuse("ORDER_NOT_PREPARABLE", "Bu sipariş paket hazır yapılamaz.");
        order["preparedAt"] = isoAt(now);
    } else if (action == "preparation-time") {
        const qint64 minutes = wholeNumber(call.body, "preparationMinutes", 1, 240);
        if (!canAdjustPreparation(order))
            throw refuse("PREPARATION_LOCKED", "Bu siparişin hazırlık süresi değiştirilemez.");
        // Counts from now and not from the previous ready time, so it replaces the earlier
        // estimate, whereas preparation-extension adds to it.
        order["readyAt"] = isoAt(now + minutes * kMinute);
        order["preparationMinutes"] = minutes;
    } else if (action == "preparation-extension") {
        const qint64 minutes = wholeNumber(call.body, "additionalMinutes", 1, 120);
        if (!canAdjustPreparation(order))
            throw refuse("PREPARATION_LOCKED", "Bu siparişin hazırlık süresi değiştirilemez.");
        const auto readyAt = parseIso(order["readyAt"]);
        if (!readyAt)
            throw refuse("PREPARATION_NOT_SET", "Önce hazırlık süresi verin.");
        // The flag has to be false to block the extension; an order without it can be extended.
        if (order.value("preparationTimeExtendable", true) == false) {
            throw refuse("PREPARATION_NOT_EXTENDABLE", "Bu siparişin hazırlık süresi uzatılamaz.");
        }
        // Extends from whichever is later. With readyAt 12:00, 15 minutes added at 11:50 give
        // 12:15, but added at 12:10 they give 12:25; counting from the passed time would leave
        // only 5 minutes.
        order["readyAt"] = isoAt(std::max(*readyAt, now) + minutes * kMinute);
    } else if (action == "self-delivery") {
        // A restaurant without the setting counts as having it switched off.
        if (m_restaurants[0].value("selfDeliveryEnabled", false) != true) {
            throw refuse("SELF_DELIVERY_DISABLED", "Restoranınızda kendi teslimatınız kapalı.");
        }
        const std::string status = str(order, "status");
        static const std::set<std::string> kStartable = {"CREATED", "SCHEDULED", "OFFERED", "ASSIGNED", "EN_ROUTE_TO_PICKUP", "AT_PICKUP"};
        // All conditions must hold: no fulfilment chosen, not picked up, no return under way, and
        // a status up to AT_PICKUP. The decision is looked at only for orders that aren't MANUAL.
        // Fields that are missing read as null here, so they pass the null tests.
        const bool startable = order["marketplaceFulfillment"].is_null() && order["pickedUpAt"].is_null() && kStartable.contains(status)
                               && order["returnFlow"].is_null()
                               && (str(order, "source") == "MANUAL" || str(order, "marketplaceDecision") != "PENDING");
        if (!startable)
            throw refuse("SELF_DELIVERY_NOT_ALLOWED", "Bu sipariş için kendi teslimatınız başlatılamaz.");
        order["marketplaceFulfillment"] = "RESTAURANT_SELF";
        order["selfDeliveryStartedAt"] = isoAt(now);
        order["activeCourierId"] = nullptr;
        // An order taken over from a courier goes back to CREATED, because the
        // self-delivery/status action accepts PICKED_UP only from CREATED or SCHEDULED. Left at
        // ASSIGNED, it could never be moved on.
        if (status != "CREATED" && status != "SCHEDULED") {
            order["status"] = "CREATED";
        }
    } else if (action == "self-delivery/status") {
        const std::string next = str(call.body, "status");
        const std::string status = str(order, "status");
        if (str(order, "marketplaceFulfillment") != "RESTAURANT_SELF") {
            throw refuse("SELF_DELIVERY_STEP_INVALID", "Bu sipariş kendi teslimatınızda değil.");
        }
        // The steps run one way, from CREATED or SCHEDULED to PICKED_UP and then to DELIVERED, and
        // each leaves its own time stamp.
        if (next == "PICKED_UP" && (status == "CREATED" || status == "SCHEDULED")) {
            order["status"] = "PICKED_UP";
            order["pickedUpAt"] = isoAt(now);
        } else if (next == "DELIVERED" && status == "PICKED_UP") {
            order["status"] = "DELIVERED";
            order["deliveredAt"] = isoAt(now);
        } else if (next != "PICKED_UP" && next != "DELIVERED") {
            throw HttpError(400, "VALIDATION_ERROR", "Teslimat adımı PICKED_UP ya da DELIVERED olmalı.");
        } else {
            throw refuse("SELF_DELIVERY_STEP_INVALID", "Bu teslimat adımı şu an yapılamaz.");
        }
    } else if (action == "split") {
        const qint64 count = wholeNumber(call.body, "courierCount", 2, 5);
        if (!canSplit(order))
            throw refuse("ORDER_NOT_SPLITTABLE", "Bu sipariş bölünemez.");
        // The order stays a single record; the split is expressed by the new group id and the
        // number of couriers on it.
        order["splitGroupId"] = newUuid();
        order["courierCount"] = count;
    } else if (action == "courier-rating") {
        const qint64 rating = wholeNumber(call.body, "rating", 1, 5);
        if (!canRateCourier(order))
            throw refuse("COURIER_NOT_RATEABLE", "Bu siparişin kuryesi değerlendirilemez.");
        order["courierRating"] = rating;
    } else {
        // The route lets through only the names handled above, so this answers a name added there
        // without a branch here.
        throw HttpError(404, "NOT_FOUND", "Aradığınız kayıt bulunamadı.");
    }
    bump(order);
    announceOrder(order, "UPDATED", call.caller->staff.id);
    return {{"order", order}};
}

// The client names the participant it believes it is writing to, and the message is accepted only
// if that is still the order's counterpart. Nothing is stored or published until all checks have
// passed.
Json Cloud::postMessage(Call& call, const std::string& orderId)
{
    const Json& order = restaurantOrder(kRestaurantId, orderId);
    const std::string channel = str(call.body, "channel");
    const std::string participant = str(call.body, "expectedParticipantId");
    const std::string text = trimmed(str(call.body, "body"));
    if (channel != "RESTAURANT_CENTER" && channel != "RESTAURANT_COURIER") {
        throw HttpError(400, "VALIDATION_ERROR", "Konuşma kanalı tanınmadı.");
    }
    if (!activeOrder(order)) {
        throw HttpError(409, "ORDER_CONVERSATION_CLOSED", "Sipariş kapandığı için yazışma kapandı.");
    }
    if (text.empty() || QString::fromStdString(text).size() > 2000) {
        throw HttpError(400, "VALIDATION_ERROR", "Mesaj 1 ile 2000 karakter arasında olmalı.");
    }
    std::string expected;
    if (channel == "RESTAURANT_COURIER") {
        expected = str(order, "activeCourierId");
    } else {
        // The centre that carries out the order takes precedence; centerId is used only when none
        // is set.
        expected = str(order, "fulfillingCenterId");
        if (expected.empty())
            expected = str(order, "centerId");
    }
    // The empty test is needed as well: with no courier assigned, an empty participant would equal
    // the empty expected value and the message would go to nobody.
    if (expected.empty() || participant != expected) {
        throw HttpError(409, "PARTICIPANT_CHANGED", "Konuşmanın karşı tarafı değişti. Yenileyin.");
    }
    const Json message = addMessage(order, channel, participant, text, call.caller->staff.id, "RESTAURANT_STAFF", nowMs());
    queueReply(message);
    // The event fills either courierId or centerId, depending on the channel, and sends the other
    // as null.
    publish("order.message.created", {{"orderId", orderId},
                                      {"restaurantId", kRestaurantId},
                                      {"channel", channel},
                                      {"courierId", channel == "RESTAURANT_COURIER" ? Json(participant) : Json(nullptr)},
                                      {"centerId", channel == "RESTAURANT_CENTER" ? Json(participant) : Json(nullptr)},
                                      {"senderUserId", call.caller->staff.id},
                                      {"senderRole", "RESTAURANT_STAFF"},
                                      {"body", text}});
    return {{"message", message}};
}

void Cloud::installOrders(httplib::Server& server)
{
    using W = Write;
    // The live board needs the delivery right; finished orders are also open to report readers.
    route(server, "GET", "/orders", W::none, [this](Call& call) { return orderHistory(call.request); });
    route(server, "GET", R"(/orders/([^/]+)/customer-summary)", W::none, [this](Call& call) {
        const Json& order = restaurantOrder(kRestaurantId, call.id());
        // Name and phone start as null and stay so when no customer matches, so the answer has the
        // same keys either way.
        Json summary = {{"orderId", order["id"]}, {"customerId", order["customerId"]}, {"fullName", nullptr}, {"phone", nullptr}, {"orderCount", 0}};
        for (const Json& customer : m_customers) {
            if (str(customer, "id") == str(order, "customerId")) {
                summary["fullName"] = customer["fullName"];
                summary["phone"] = customer["phone"];
            }
        }
        // Counts the customer's orders in every status, this one included, so the result is at
        // least 1.
        int count = 0;
        for (const Json& other : m_orders) {
            count += str(other, "customerId") == str(order, "customerId") ? 1 : 0;
        }
        summary["orderCount"] = count;
        return summary;
    });
    route(server, "GET", R"(/orders/([^/]+)/messages)", W::none, [this](Call& call) {
        // Called only for its 404; the returned order isn't needed.
        restaurantOrder(kRestaurantId, call.id());
        const std::string channel = call.request.get_param_value("channel");
        const std::string participant = call.request.get_param_value("participantId");
        Json list = Json::array();
        for (const Json& message : m_messages) {
            // Both filters are optional: a parameter that wasn't sent reads as empty and matches
            // every message of the order.
            if (str(message, "orderId") == call.id() && (channel.empty() || str(message, "channel") == channel)
                && (participant.empty() || str(message, "participantId") == participant)) {
                list.push_back(message);
            }
        }
        return list;
    });
    // The group can't contain a slash, so this pattern doesn't catch the longer /messages and
    // /customer-summary addresses.
    route(server, "GET", R"(/orders/([^/]+))", W::none, [this](Call& call) { return restaurantOrder(kRestaurantId, call.id()); });
    // The order is the second group here, because the first is the restaurant.
    route(server, "POST", R"(/integrations/restaurants/([^/]+)/orders/([^/]+)/decision)", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        return decide(call, call.id(2));
    });
    route(server, "POST", R"(/orders/([^/]+)/messages)", W::idempotent, [this](Call& call) { return postMessage(call, call.id()); });
    // The second group is handed on as the action's name, slash included, so self-delivery/status
    // arrives as one name. A new action needs an entry in this pattern and a branch in
    // orderAction.
    route(server, "POST",
          R"(/orders/([^/]+)/(prepared|preparation-time|preparation-extension|self-delivery/status|self-delivery|split|courier-rating))",
          W::idempotent, [this](Call& call) { return orderAction(call, call.id(1), call.id(2)); });
    // The number is taken from the order and not from the request, so only a caller who has
    // ordered through the site can be blocked.
    route(server, "POST", R"(/restaurants/([^/]+)/order-site/blocked-phones)", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        const Json& order = restaurantOrder(kRestaurantId, str(call.body, "orderId"));
        if (str(order, "source") != "ORDER_SITE") {
            throw HttpError(409, "NOT_ORDER_SITE_ORDER", "Yalnız Sipariş Sitesi siparişlerinin numarası engellenebilir.");
        }
        // Keeps the same four keys as the seeded entry, since orderSiteRecord reads id, phone and
        // createdAt from each one.
        Json blocked = {{"id", newUuid()}, {"orderId", order["id"]}, {"phone", order.value("customerPhone", Json(nullptr))}, {"createdAt", nowIso()}};
        m_blockedPhones.push_back(blocked);
        // The blocked list is part of the site's record, so adding to it must move that record's
        // version and announce it; the order's own version stays as it is.
        touchOrderSite();
        return Json {{"blockedPhone", blocked}};
    });
}

} // namespace sandbox
