/*
 * Converts push-related JSON into typed records and refuses what does not fit. Tokens, permission
 * answers and delivered messages each have their own reader; a refused token or message gives no
 * value, while an unusable permission answer falls back to the defaults. A notification payload
 * goes through parseRestaurantPushData, which checks its ids, its exact set of keys and its
 * values, and keeps only the type and, for order payloads, the order id.
 * RestaurantPushData::destination then maps that type to the place to open.
 */
#include "domain/push/push_records.h"

#include <QRegularExpression>

#include <set>
#include <string>

namespace domain {

namespace {

// Finds a match anywhere in the text, so each pattern must carry its own anchors to cover the
// whole of it.
bool matches(const QString& text, const QRegularExpression& pattern)
{
    return pattern.match(text).hasMatch();
}

// One leading letter or digit plus up to 199 more characters, so 200 at most. "$" tolerates a
// final line break, which is why validPushId trims the text before matching.
const QRegularExpression& idPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._:-]{0,199}$"));
    return pattern;
}

// The same alphabet as an id but at most 100 characters; the type test must stay first, since the
// conversion needs a string.
bool safeCode(const Json& value)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._:-]{0,99}$"));
    return value.is_string() && matches(core::fromStd(value.get<std::string>()).trimmed(), pattern);
}

// The comparison is exact: unlike ids, these words are neither trimmed nor matched without regard
// to case, so "new" does not pass for "NEW".
bool oneOf(const Json& value, std::initializer_list<const char*> allowed)
{
    if (!value.is_string())
        return false;
    const std::string& text = value.get_ref<const std::string&>();
    for (const char* candidate : allowed) {
        if (text == candidate)
            return true;
    }
    return false;
}

} // namespace

bool PushToken::valid() const
{
    // The whole text must match: "$" would also let a trailing line break through, and the token
    // goes to the cloud as it is, untrimmed.
    static const QRegularExpression apns(QStringLiteral("^[A-Fa-f0-9]{64,200}\\z"));
    static const QRegularExpression fcm(QStringLiteral("^[A-Za-z0-9_:-]{32,2048}\\z"));
    // Platform and provider must belong together; "ios" with "fcm" falls through to false. The
    // even length keeps the hexadecimal digits in whole byte pairs: 64 digits pass, 65 do not.
    if (platform == QLatin1String("ios") && provider == QLatin1String("apns"))
        return matches(token, apns) && token.size() % 2 == 0;
    if (platform == QLatin1String("android") && provider == QLatin1String("fcm"))
        return matches(token, fcm);
    return false;
}

std::optional<PushToken> PushToken::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    // Presence and type are settled for all three keys here, so the conversions below cannot meet
    // a missing or non-text value.
    for (const char* key : {"token", "platform", "provider"}) {
        if (!value.contains(key) || !value[key].is_string())
            return std::nullopt;
    }
    // The values are matched to fields by position, so this sequence must follow the declaration
    // of PushToken.
    PushToken token {core::fromStd(value["token"].get<std::string>()), core::fromStd(value["platform"].get<std::string>()),
                     core::fromStd(value["provider"].get<std::string>())};
    if (!token.valid())
        return std::nullopt;
    return token;
}

// Writes the same three keys that fromJson reads, so a valid token survives the round trip.
// Validity is not checked here.
Json PushToken::toJson() const
{
    Json out = Json::object();
    out["token"] = core::toStd(token);
    out["platform"] = core::toStd(platform);
    out["provider"] = core::toStd(provider);
    return out;
}

PushPermission PushPermission::fromAnswer(const Json& answer)
{
    // Starts as unavailable and not askable. A non-object answer returns just that; an unknown
    // status leaves unavailable in place, yet canAskAgain is still read.
    PushPermission permission;
    if (!answer.is_object())
        return permission;
    const Json& status = core::field(answer, "status");
    if (status.is_string()) {
        const std::string& text = status.get_ref<const std::string&>();
        if (text == "undetermined")
            permission.status = PushPermissionStatus::undetermined;
        else if (text == "granted")
            permission.status = PushPermissionStatus::granted;
        else if (text == "denied")
            permission.status = PushPermissionStatus::denied;
    }
    permission.canAskAgain = core::flagIs(answer, "canAskAgain", true);
    return permission;
}

std::optional<PushMessage> PushMessage::fromAnswer(const Json& answer)
{
    if (!answer.is_object())
        return std::nullopt;
    const Json& identifier = core::field(answer, "identifier");
    const QString text = identifier.is_null() ? QString() : core::textOf(identifier);
    if (text.isEmpty())
        return std::nullopt;
    // The data is handed on without checking its fields; that is the work of
    // parseRestaurantPushData.
    return PushMessage {text, core::obj(core::field(answer, "data"))};
}

QString pushCategoryKey(PushCategory category)
{
    switch (category) {
    case PushCategory::newOrders:
        return QStringLiteral("newOrders");
    case PushCategory::orderUpdates:
        return QStringLiteral("orderUpdates");
    case PushCategory::centerMessages:
        return QStringLiteral("centerMessages");
    case PushCategory::courierMessages:
        return QStringLiteral("courierMessages");
    case PushCategory::announcements:
        return QStringLiteral("announcements");
    case PushCategory::finance:
        return QStringLiteral("finance");
    case PushCategory::integrations:
        return QStringLiteral("integrations");
    }
    // Reached only by a value outside the enumerators, which gets an empty key.
    return {};
}

QString PushDestination::toString() const
{
    // Indexed by the numeric value of kind, so the names must keep the sequence of
    // PushDestinationKind, and a new kind needs its name here or the lookup runs past the end.
    static const char* names[] = {"order", "messages", "announcements", "statement", "integrations"};
    return QStringLiteral("PushDestination(") + QLatin1String(names[static_cast<int>(kind)]) + QStringLiteral(", ")
           + (orderId ? *orderId : QStringLiteral("null")) + QLatin1Char(')');
}

PushDestination RestaurantPushData::destination() const
{
    if (type == QLatin1String("restaurant-order"))
        return {PushDestinationKind::order, orderId};
    if (type == QLatin1String("order-message"))
        return {PushDestinationKind::messages, orderId};
    if (type == QLatin1String("broadcast-notification"))
        return {PushDestinationKind::announcements, std::nullopt};
    if (type == QLatin1String("restaurant-finance"))
        return {PushDestinationKind::statement, std::nullopt};
    // The fallback for every other type; among parsed payloads that is only
    // "restaurant-integration".
    return {PushDestinationKind::integrations, std::nullopt};
}

bool validPushId(const Json& value)
{
    return value.is_string() && matches(core::fromStd(value.get<std::string>()).trimmed(), idPattern());
}

std::optional<RestaurantPushData> parseRestaurantPushData(const Json& payload, const QString& centerId, const QString& restaurantId)
{
    if (!payload.is_object())
        return std::nullopt;
    const Json& restaurant = core::field(payload, "restaurantId");
    const Json& center = core::field(payload, "centerId");
    if (!validPushId(restaurant) || !validPushId(center))
        return std::nullopt;
    // An empty expected id skips its comparison. Otherwise the payload's id is trimmed but the
    // caller's is used as given, so it must come without surrounding spaces.
    if (!restaurantId.isEmpty() && core::fromStd(restaurant.get<std::string>()).trimmed() != restaurantId)
        return std::nullopt;
    if (!centerId.isEmpty() && core::fromStd(center.get<std::string>()).trimmed() != centerId)
        return std::nullopt;
    const Json& type = core::field(payload, "type");
    if (!type.is_string())
        return std::nullopt;
    const std::string kind = type.get<std::string>();

    // Every required key must be present and no key may lie outside the two sets: a finance
    // payload carrying "orderId" is refused. Only presence counts here, so a required key holding
    // null passes and is left to the value checks.
    const auto keysFit = [&](std::set<std::string> required, std::set<std::string> optional) {
        for (const std::string& key : required) {
            if (!payload.contains(key))
                return false;
        }
        for (const auto& [key, value] : payload.items()) {
            if (!required.count(key) && !optional.count(key))
                return false;
        }
        return true;
    };
    // An optional key may be absent or null; any other value has to pass the test.
    const auto optionalOk = [&](const char* key, const std::function<bool(const Json&)>& test) {
        const auto it = payload.find(key);
        return it == payload.end() || it->is_null() || test(*it);
    };
    // Converts without checking, so call it only after validPushId has accepted "orderId".
    const auto trimmedOrder = [&] { return std::optional<QString>(core::fromStd(payload["orderId"].get<std::string>()).trimmed()); };

    if (kind == "broadcast-notification") {
        // keysFit runs first, so the lookup after it finds the key present.
        if (!keysFit({"type", "notificationId", "restaurantId", "centerId"}, {}) || !validPushId(payload["notificationId"]))
            return std::nullopt;
        return RestaurantPushData {QStringLiteral("broadcast-notification"), std::nullopt};
    }
    if (kind == "restaurant-order") {
        if (!keysFit({"type", "orderId", "restaurantId", "centerId", "status", "event"}, {"returnStatus"}))
            return std::nullopt;
        if (!validPushId(payload["orderId"]))
            return std::nullopt;
        // Status, event and return status only decide whether the payload is accepted; the record
        // does not carry them.
        if (!oneOf(payload["status"], {"CREATED", "SCHEDULED", "OFFERED", "ASSIGNED", "EN_ROUTE_TO_PICKUP", "AT_PICKUP", "PICKED_UP",
                                       "EN_ROUTE_TO_DROPOFF", "DELIVERED", "CANCELLED"}))
            return std::nullopt;
        if (!oneOf(payload["event"], {"NEW", "UPDATED", "NOT_READY"}))
            return std::nullopt;
        if (!optionalOk("returnStatus", [](const Json& v) {
                return oneOf(
                    v, {"AWAITING_CENTER_DECISION", "RETURN_REQUESTED", "EN_ROUTE_TO_RESTAURANT", "RETURNED_TO_RESTAURANT", "CLOSED_WITHOUT_RETURN"});
            }))
            return std::nullopt;
        return RestaurantPushData {QStringLiteral("restaurant-order"), trimmedOrder()};
    }
    if (kind == "order-message") {
        if (!keysFit({"type", "orderId", "restaurantId", "centerId", "channel"}, {"participantId"}))
            return std::nullopt;
        if (!validPushId(payload["orderId"]) || !oneOf(payload["channel"], {"RESTAURANT_CENTER", "RESTAURANT_COURIER"}))
            return std::nullopt;
        if (!optionalOk("participantId", validPushId))
            return std::nullopt;
        return RestaurantPushData {QStringLiteral("order-message"), trimmedOrder()};
    }
    if (kind == "restaurant-finance") {
        // The movement id is checked and then dropped, so the destination is the statement as a
        // whole.
        if (!keysFit({"type", "restaurantId", "centerId"}, {"movementId"}) || !optionalOk("movementId", validPushId))
            return std::nullopt;
        return RestaurantPushData {QStringLiteral("restaurant-finance"), std::nullopt};
    }
    if (kind == "restaurant-integration") {
        if (!keysFit({"type", "restaurantId", "centerId"}, {"connectionId", "code"}))
            return std::nullopt;
        if (!optionalOk("connectionId", validPushId) || !optionalOk("code", safeCode))
            return std::nullopt;
        return RestaurantPushData {QStringLiteral("restaurant-integration"), std::nullopt};
    }
    // An unknown type is refused rather than sent to a default destination.
    return std::nullopt;
}

} // namespace domain
