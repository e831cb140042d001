#pragma once

// The records of push notifications on phone hosts: device tokens, the permission, delivered
// messages, the seven notification categories and the validated payloads with where they lead.

#include "base/json.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace domain {

struct PushToken {
    QString token;
    QString platform;
    QString provider;

    /// "ios" with "apns" and 64 to 200 hexadecimal digits (an even number), or "android" with
    /// "fcm" and 32 to 2048 characters of [A-Za-z0-9_:-].
    [[nodiscard]] bool valid() const;
    /// None when a key is missing, a value is not a text or the token is not valid.
    [[nodiscard]] static std::optional<PushToken> fromJson(const Json& value);
    [[nodiscard]] Json toJson() const;
    bool operator==(const PushToken&) const = default;
};

enum class PushPermissionStatus { undetermined, granted, denied, unavailable };

struct PushPermission {
    PushPermissionStatus status = PushPermissionStatus::unavailable;
    bool canAskAgain = false;

    /// "status" must equal a value's name exactly; anything else reads as unavailable.
    [[nodiscard]] static PushPermission fromAnswer(const Json& answer);
    bool operator==(const PushPermission&) const = default;
};

struct PushMessage {
    QString identifier;
    Json data = Json::object();
    /// None when the identifier is missing or empty.
    [[nodiscard]] static std::optional<PushMessage> fromAnswer(const Json& answer);
};

enum class PushCategory { newOrders, orderUpdates, centerMessages, courierMessages, announcements, finance, integrations };
inline constexpr std::array<PushCategory, 7> kPushCategories = {
    PushCategory::newOrders,     PushCategory::orderUpdates, PushCategory::centerMessages, PushCategory::courierMessages,
    PushCategory::announcements, PushCategory::finance,      PushCategory::integrations};
/// The wire key: the value's name.
[[nodiscard]] QString pushCategoryKey(PushCategory category);

enum class PushDestinationKind { order, messages, announcements, statement, integrations };

struct PushDestination {
    PushDestinationKind kind = PushDestinationKind::order;
    std::optional<QString> orderId;
    bool operator==(const PushDestination&) const = default;
    /// "PushDestination(<kind>, <order id>)".
    [[nodiscard]] QString toString() const;
};

struct RestaurantPushData {
    QString type;
    std::optional<QString> orderId;
    [[nodiscard]] PushDestination destination() const;
};

/// A valid id: trimmed, "^[A-Za-z0-9][A-Za-z0-9._:-]{0,199}$".
[[nodiscard]] bool validPushId(const Json& value);
/// The payload checked strictly against the signed-in user's center and restaurant; none when
/// anything does not fit its type exactly.
[[nodiscard]] std::optional<RestaurantPushData> parseRestaurantPushData(const Json& payload, const QString& centerId, const QString& restaurantId);

} // namespace domain
