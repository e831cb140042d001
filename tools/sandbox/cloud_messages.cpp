// Order conversations, the announcement archive, notification preferences, push tokens and
// message reports. Conversations follow the orders: one with the delivery center for each
// active order, one with the courier while a courier is assigned; a finished order's
// conversations stay listed (closed) while they hold messages. The center and the courier
// answer a restaurant's message a few seconds later, announced on the realtime stream.

#include "cloud.h"
#include "order_rules.h"

#include <httplib.h>

#include <algorithm>

namespace sandbox {

namespace {

const char* const kCourierRole = "COURIER";
const char* const kCenterRole = "CENTER_STAFF";
// One list serves both the defaults and the check of a saved document, so a key added here is also
// required from every client that saves preferences.
const char* const kCategoryKeys[] = {"newOrders", "orderUpdates", "centerMessages", "courierMessages", "announcements", "finance", "integrations"};

// For order "o1" the ids are "conv-o1-center" and, with courier "c7", "conv-o1-courier-c7". A new
// courier thus opens a separate conversation, while the center's id stays the same even if another
// center takes the order over.
std::string conversationId(const std::string& orderId, const std::string& channel, const std::string& participant)
{
    return "conv-" + orderId + (channel == "RESTAURANT_COURIER" ? "-courier-" + participant : std::string("-center"));
}

// Anything not sent by restaurant staff counts as incoming. Only such messages can be unread, so
// the restaurant's own messages never raise a counter.
bool incoming(const Json& message)
{
    return str(message, "senderRole") != "RESTAURANT_STAFF";
}

// Has the same shape as the document the PUT route stores, so the GET route can answer with either
// one.
Json defaultPreferences()
{
    Json values = Json::object();
    for (const char* key : kCategoryKeys) {
        values[key] = true;
    }
    return {{"app", "RESTAURANT"}, {"preferences", values}};
}

} // namespace

// The list is worked out from m_orders and m_messages on each call and stored nowhere, so it can't
// drift from them. Conversations with unread messages come first, and within both groups the
// newest order leads.
std::vector<Json> Cloud::conversationsOf() const
{
    std::vector<Json> unread;
    std::vector<Json> rest;
    const auto add = [&](const Json& order, const std::string& channel, const std::string& participant) {
        // No participant means that no courier or center is set on the order, so there is nobody
        // to talk to.
        if (participant.empty()) {
            return;
        }
        const std::string id = str(order, "id");
        const bool active = activeOrder(order);
        Json last = nullptr;
        int count = 0;
        for (const Json& message : m_messages) {
            // The participant is compared as well, so what an earlier courier wrote doesn't show
            // up in the present courier's conversation.
            if (str(message, "orderId") != id || str(message, "channel") != channel || str(message, "participantId") != participant) {
                continue;
            }
            // The last match wins, so "last" follows the order in which messages were added and
            // not their createdAt.
            last = message;
            if (incoming(message) && message.value("readAt", Json(nullptr)).is_null()) {
                ++count;
            }
        }
        // An active order is listed even without messages, so that the restaurant can start
        // writing; a finished one needs at least one.
        if (!active && last.is_null()) {
            return;
        }
        // Stays null for the center's channel, and also when the courier's id isn't in m_couriers.
        Json courier = nullptr;
        if (channel == "RESTAURANT_COURIER") {
            for (const Json& candidate : m_couriers) {
                if (str(candidate, "id") == participant) {
                    courier = {{"fullName", candidate["fullName"]}};
                }
            }
        }
        // canSend and closedAt both follow from the order's state. A finished order takes its
        // updatedAt as the closing time, or the present time if it has none.
        Json conversation = {{"id", conversationId(id, channel, participant)},
                             {"orderId", id},
                             {"displayCode", order["displayCode"]},
                             {"channel", channel},
                             {"participantId", participant},
                             {"restaurant", {{"id", kRestaurantId}, {"name", kRestaurantName}}},
                             {"center", {{"id", kCenterId}, {"name", kCenterName}, {"logoUrl", nullptr}}},
                             {"courier", courier},
                             {"unreadMessageCount", count},
                             {"lastMessage", last.is_null() ? Json(nullptr) : Json {{"body", last["body"]}, {"createdAt", last["createdAt"]}}},
                             {"canSend", active},
                             {"closedAt", active ? Json(nullptr) : order.value("updatedAt", Json(nowIso()))}};
        (count > 0 ? unread : rest).push_back(std::move(conversation));
    };
    // Newest orders first.
    for (auto it = m_orders.rbegin(); it != m_orders.rend(); ++it) {
        const Json& order = *it;
        if (str(order, "restaurantId") != kRestaurantId) {
            continue;
        }
        // The fulfilling center goes before the order's own center. seedMessages picks the
        // participant by the same rule and has to keep doing so, otherwise its messages would not
        // match the conversation built here.
        std::string center = str(order, "fulfillingCenterId");
        if (center.empty()) {
            center = str(order, "centerId");
        }
        add(order, "RESTAURANT_CENTER", center);
        add(order, "RESTAURANT_COURIER", str(order, "activeCourierId"));
    }
    // Appending keeps the order inside each group. With orders o1, o2, o3 from old to new and an
    // unread message only in o1, the center conversations come out as o1, o3, o2.
    for (Json& conversation : rest) {
        unread.push_back(std::move(conversation));
    }
    return unread;
}

// Counts the messages directly instead of adding up the conversations, so an unread message is
// included even when its conversation isn't listed.
int Cloud::unreadMessageTotal() const
{
    int total = 0;
    for (const Json& message : m_messages) {
        if (str(message, "restaurantId") == kRestaurantId && incoming(message) && message.value("readAt", Json(nullptr)).is_null()) {
            ++total;
        }
    }
    return total;
}

// Stores the message as unread and returns a copy of it. Of centerId and courierId, the one that
// fits the channel repeats the participant and the other is null. Nothing is announced here;
// answerMessages publishes its own event afterwards.
Json Cloud::addMessage(const Json& order, const std::string& channel, const std::string& participant, const std::string& body,
                       const std::string& senderUserId, const std::string& senderRole, qint64 atMs)
{
    Json message = {{"id", newUuid()},
                    {"orderId", order["id"]},
                    {"restaurantId", kRestaurantId},
                    {"channel", channel},
                    {"participantId", participant},
                    {"centerId", channel == "RESTAURANT_CENTER" ? Json(participant) : Json(nullptr)},
                    {"courierId", channel == "RESTAURANT_COURIER" ? Json(participant) : Json(nullptr)},
                    {"body", body},
                    {"senderUserId", senderUserId},
                    {"senderRole", senderRole},
                    {"createdAt", isoAt(atMs)},
                    {"readAt", nullptr}};
    m_messages.push_back(message);
    return message;
}

// Reads m_orders, so the orders must be in place before this runs. It writes messages for at most
// the first three active orders of the restaurant, then fills m_messaging with the containers the
// routes work on.
void Cloud::seedMessages()
{
    const qint64 now = nowMs();
    int seeded = 0;
    for (const Json& order : m_orders) {
        if (!activeOrder(order) || str(order, "restaurantId") != kRestaurantId) {
            continue;
        }
        std::string center = str(order, "fulfillingCenterId");
        if (center.empty()) {
            center = str(order, "centerId");
        }
        // The first order gets one unread message from the center, the second a short exchange.
        // The third gets none from the center, only the courier's message if it has a courier.
        if (seeded == 0) {
            addMessage(order, "RESTAURANT_CENTER", center, "Merhaba, bu siparişin paketi hazır olunca haber verir misiniz?",
                       "c0a80001-0000-4000-8000-000000000901", kCenterRole, now - 6 * 60 * 1000);
        } else if (seeded == 1) {
            addMessage(order, "RESTAURANT_CENTER", center, "Müşteri zile basmayın dedi, telefonla aranacak.", "c0a80001-0000-4000-8000-000000000901",
                       kCenterRole, now - 4 * 60 * 1000);
            addMessage(order, "RESTAURANT_CENTER", center, "Tamam, not aldık.", "c0a80001-0000-4000-8000-000000000101", "RESTAURANT_STAFF",
                       now - 3 * 60 * 1000)["readAt"] = nowIso();
        }
        const std::string courier = str(order, "activeCourierId");
        if (!courier.empty() && seeded < 3) {
            addMessage(order, "RESTAURANT_COURIER", courier, "5 dakikaya restorandayım.", "courier-user-" + courier, kCourierRole,
                       now - 2 * 60 * 1000);
        }
        if (++seeded >= 3) {
            break;
        }
    }
    // The archive: earlier announcements of the center, newest first, over two pages.
    Json archive = Json::array();
    for (int i = 0; i < 42; ++i) {
        // Entries lie 36 hours apart, from 1.5 days back to 63 days back for the last. The LL
        // keeps the product in 64 bits, since 42 * 36 * 3600 * 1000 is about 5.4 billion and would
        // overflow a 32-bit int.
        const qint64 at = now - (i + 1) * 36LL * 3600 * 1000;
        // Numbers below ten are padded to two digits so that all ids have the same length.
        archive.push_back({{"id", "c0a80001-0000-4000-8000-0000000008" + std::string(i < 10 ? "0" : "") + std::to_string(i)},
                           {"audience", "RESTAURANTS"},
                           {"title", i % 3 == 0   ? "Bayram mesaisi"
                                     : i % 3 == 1 ? "Yağmurlu hava uyarısı"
                                                  : "Kurye sayısı artırıldı"},
                           {"body", i % 3 == 0   ? "Bayram süresince merkez 10:00–02:00 arası açıktır."
                                    : i % 3 == 1 ? "Yoğun yağış nedeniyle teslimatlarda 10–15 dakika gecikme olabilir."
                                                 : "Akşam saatleri için bölgeye yeni kuryeler eklendi."},
                           {"centerName", kCenterName},
                           {"publishedAt", isoAt(at)},
                           {"readAt", isoAt(at + 3600 * 1000)}});
    }
    m_messaging["archive"] = archive;
    // Keyed by staff id, as pushTokens below is keyed by the token itself; reports and
    // pendingReplies are plain lists.
    m_messaging["preferences"] = Json::object();
    m_messaging["pushTokens"] = Json::object();
    m_messaging["reports"] = Json::array();
    m_messaging["pendingReplies"] = Json::array();
}

// Sends the replies that are due at the time of the call, so it has to be called again and again
// for later ones. The lock is held for the whole pass because it reads m_orders, adds to
// m_messages and replaces the pending list.
void Cloud::answerMessages()
{
    std::lock_guard lock(m_mutex);
    Json& pending = m_messaging["pendingReplies"];
    // The list is an array only once seedMessages has run; before that there is nothing to answer.
    if (!pending.is_array()) {
        return;
    }
    const qint64 now = nowMs();
    // Collects the replies that aren't due yet. Whatever isn't put in here is gone after this
    // pass, whether it was sent or dropped.
    Json later = Json::array();
    for (const Json& reply : pending) {
        if (reply.value("dueMs", qint64(0)) > now) {
            later.push_back(reply);
            continue;
        }
        Json* order = nullptr;
        for (Json& candidate : m_orders) {
            if (str(candidate, "id") == str(reply, "orderId")) {
                order = &candidate;
            }
        }
        // The order may have finished or vanished between the question and the reply. The reply is
        // then dropped for good, because a closed conversation takes no new messages.
        if (!order || !activeOrder(*order)) {
            continue;
        }
        const std::string channel = str(reply, "channel");
        const std::string participant = str(reply, "participantId");
        const bool courier = channel == "RESTAURANT_COURIER";
        const Json message = addMessage(*order, channel, participant, courier ? "Tamamdır, yoldayım." : "Bilgi için teşekkürler, takip ediyoruz.",
                                        courier ? "courier-user-" + participant : "c0a80001-0000-4000-8000-000000000901",
                                        courier ? kCourierRole : kCenterRole, now);
        // The event is filled from the stored message, so listeners see the same sender and text
        // as a client that reads the conversation list.
        publish("order.message.created", {{"orderId", message["orderId"]},
                                          {"restaurantId", kRestaurantId},
                                          {"channel", channel},
                                          {"courierId", message["courierId"]},
                                          {"centerId", message["centerId"]},
                                          {"senderUserId", message["senderUserId"]},
                                          {"senderRole", message["senderRole"]},
                                          {"body", message["body"]}});
    }
    // Replaced only after the loop, since the loop walks this very array and "reply" refers into
    // it.
    pending = later;
}

void Cloud::installMessages(httplib::Server& server)
{
    using W = Write;
    // Runs before any route is registered, so no handler meets an m_messaging without its
    // containers.
    seedMessages();

    route(server, "GET", "/orders/conversations", W::none, [this](Call&) {
        Json list = Json::array();
        for (Json& conversation : conversationsOf()) {
            list.push_back(std::move(conversation));
        }
        return list;
    });
    route(server, "POST", R"(/orders/([^/]+)/messages/read)", W::idempotent, [this](Call& call) {
        restaurantOrder(kRestaurantId, call.id());
        const std::string channel = str(call.body, "channel");
        const std::string participant = str(call.body, "participantId");
        const std::string through = str(call.body, "throughMessageId");
        std::string throughAt;
        for (const Json& message : m_messages) {
            // The message must belong to the order in the path; an id from another order leaves
            // throughAt empty and ends in the 404 below.
            if (str(message, "id") == through && str(message, "orderId") == call.id()) {
                throughAt = str(message, "createdAt");
            }
        }
        if (throughAt.empty()) {
            throw HttpError(404, "NOT_FOUND", "Mesaj bulunamadı.");
        }
        int marked = 0;
        for (Json& message : m_messages) {
            // Times are compared as text, which relies on isoAt writing every stamp in one
            // sortable format. Messages with the same stamp as the named one are included. Those
            // already read keep their first readAt, so repeating the call answers markedCount 0.
            if (str(message, "orderId") == call.id() && str(message, "channel") == channel && str(message, "participantId") == participant
                && str(message, "createdAt") <= throughAt && message.value("readAt", Json(nullptr)).is_null() && incoming(message)) {
                message["readAt"] = nowIso();
                ++marked;
            }
        }
        return Json {{"markedCount", marked}};
    });
    route(server, "POST", "/communication-safety/reports", W::idempotent, [this](Call& call) {
        const std::string reason = str(call.body, "reason");
        static const char* const reasons[] = {"HARASSMENT_OR_THREAT", "HATEFUL_OR_ABUSIVE", "SPAM_OR_FRAUD", "PERSONAL_DATA", "OTHER"};
        // The type and the reason must both match exactly; a reason outside the list is refused
        // and not filed under "OTHER".
        if (str(call.body, "contentType") != "ORDER_MESSAGE"
            || std::none_of(std::begin(reasons), std::end(reasons), [&](const char* r) { return reason == r; })) {
            throw HttpError(400, "VALIDATION_ERROR", "Şikâyet bilgisi eksik.");
        }
        const std::string content = str(call.body, "contentId");
        // The message is looked up among all stored ones, so a report can't refer to an id that
        // doesn't exist.
        if (std::none_of(m_messages.begin(), m_messages.end(), [&](const Json& m) { return str(m, "id") == content; })) {
            throw HttpError(404, "NOT_FOUND", "Mesaj bulunamadı.");
        }
        Json report = {{"id", newUuid()},
                       {"contentType", "ORDER_MESSAGE"},
                       {"contentId", content},
                       {"reason", reason},
                       {"details", call.body.value("details", Json(nullptr))},
                       {"reporterUserId", call.caller->staff.id},
                       {"createdAt", nowIso()}};
        m_messaging["reports"].push_back(report);
        return Json {{"report", report}};
    });
    route(server, "GET", "/broadcast-notifications/archive", W::none, [this](Call& call) {
        // An absent, unreadable or negative value gives the fallback and not an error. For the
        // limit, "-5" becomes 30, while "0" is accepted here and raised to 1 by the clamp, and
        // "500" is cut to 100.
        const auto number = [&](const char* name, qint64 fallback) {
            const auto parsed = core::parseWholeNumber(QString::fromStdString(call.request.get_param_value(name)));
            return call.request.has_param(name) && parsed && *parsed >= 0 ? *parsed : fallback;
        };
        const qint64 limit = std::clamp<qint64>(number("limit", 30), 1, 100);
        const qint64 offset = number("offset", 0);
        const Json& archive = m_messaging["archive"];
        Json page = Json::array();
        // With the 42 seeded entries and the default limit, offset 0 gives 30 entries and hasMore
        // true, offset 30 gives the remaining 12 and false. An offset past the end gives an empty
        // page.
        for (qint64 i = offset; i < static_cast<qint64>(archive.size()) && i < offset + limit; ++i) {
            page.push_back(archive[static_cast<std::size_t>(i)]);
        }
        return Json {{"notifications", page}, {"hasMore", offset + limit < static_cast<qint64>(archive.size())}};
    });
    route(server, "GET", "/notification-preferences", W::none, [this](Call& call) {
        const Json& stored = m_messaging["preferences"];
        const auto it = stored.find(call.caller->staff.id);
        // Someone who has saved nothing gets the defaults, and they aren't stored by reading them.
        return it == stored.end() ? defaultPreferences() : *it;
    });
    route(server, "PUT", "/notification-preferences", W::optional, [this](Call& call) {
        if (str(call.body, "app") != "RESTAURANT" || !call.body.contains("preferences") || !call.body["preferences"].is_object()) {
            throw HttpError(400, "VALIDATION_ERROR", "Bildirim tercihleri okunamadı.");
        }
        // The stored document is rebuilt from the known keys, so extra keys in the body are
        // dropped. Each known key must be present as a boolean: this replaces the whole set, and a
        // partial update is refused.
        Json document = defaultPreferences();
        for (const char* key : kCategoryKeys) {
            const Json& value = call.body["preferences"].value(key, Json(nullptr));
            if (!value.is_boolean()) {
                throw HttpError(400, "VALIDATION_ERROR", "Bildirim tercihleri okunamadı.");
            }
            document["preferences"][key] = value;
        }
        // Reached only when all the values have passed, so a refused request leaves the earlier
        // preferences as they were.
        m_messaging["preferences"][call.caller->staff.id] = document;
        return document;
    });
    route(server, "PUT", "/broadcast-notifications/push-token", W::optional, [this](Call& call) {
        const std::string platform = str(call.body, "platform");
        const std::string provider = str(call.body, "provider");
        // Each platform goes with one provider, ios with apns and android with fcm; a crossed pair
        // is refused like an empty token.
        if (str(call.body, "token").empty() || !((platform == "ios" && provider == "apns") || (platform == "android" && provider == "fcm"))) {
            throw HttpError(400, "VALIDATION_ERROR", "Cihaz bildirim anahtarı geçersiz.");
        }
        // The token is the key, so registering it again overwrites its entry. If another staff
        // member signs in on the same device, the token moves to that person and isn't held twice.
        m_messaging["pushTokens"][str(call.body, "token")] = {
            {"userId", call.caller->staff.id}, {"platform", platform}, {"provider", provider}, {"registeredAt", nowIso()}};
        return Json {{"registered", true}};
    });
    route(server, "POST", "/broadcast-notifications/push-token/unregister", W::optional, [this](Call& call) {
        // Erasing a token that isn't registered changes nothing, so a repeated call gets the same
        // answer.
        m_messaging["pushTokens"].erase(str(call.body, "token"));
        return Json {{"unregistered", true}};
    });
}

// Notes that the other side owes an answer to this message; answerMessages sends it on its first
// pass at least 4000 ms later. The list is shared with that method, which replaces it under
// m_mutex, while no lock is taken here, so the caller has to hold it.
void Cloud::queueReply(const Json& message)
{
    m_messaging["pendingReplies"].push_back(
        {{"orderId", message["orderId"]}, {"channel", message["channel"]}, {"participantId", message["participantId"]}, {"dueMs", nowMs() + 4000}});
}

} // namespace sandbox
