#pragma once

// Staff as the point of sale and the cloud's staff endpoints carry them: the bootstrap's staff
// names, the members of the staff screen and the bodies that create and change them.

#include "base/json_fwd.h"
#include "base/staff_access.h"
#include "pos/models/wire_enum.h"
#include "pos/models/wire_types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace pos {

using core::RestaurantPermission;
using core::RestaurantStaffRole;

/// A role read from a wire value: the role whose wire text equals it exactly, `unknown` for any
/// other text or any other type.
[[nodiscard]] RestaurantStaffRole staffRoleFromWire(const Json& value);
[[nodiscard]] Json staffRoleJson(RestaurantStaffRole role);
/// The permission whose wire text equals the text exactly.
[[nodiscard]] std::optional<RestaurantPermission> permissionFromWire(const QString& text);

enum class RestaurantStaffStatus { active, pending, suspended, archived, unknown };

template <>
struct WireEnumTable<RestaurantStaffStatus> {
    static constexpr std::string_view typeName = "RestaurantStaffStatus";
    static constexpr RestaurantStaffStatus fallback = RestaurantStaffStatus::unknown;
    static constexpr std::array<WireEnumEntry<RestaurantStaffStatus>, 5> entries {{
        {RestaurantStaffStatus::active, "active", "ACTIVE", "Etkin"},
        {RestaurantStaffStatus::pending, "pending", "PENDING", "Davet bekleniyor"},
        {RestaurantStaffStatus::suspended, "suspended", "SUSPENDED", "Askıda"},
        {RestaurantStaffStatus::archived, "archived", "ARCHIVED", "Kaldırıldı"},
        {RestaurantStaffStatus::unknown, "unknown", "", "Bilinmeyen"},
    }};
};

/// A staff entry of the bootstrap.
struct PosStaffName {
    QString userId;
    QString fullName;
    RestaurantStaffRole restaurantStaffRole = RestaurantStaffRole::unknown;

    static PosStaffName fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosStaffName&, const PosStaffName&) = default;
};

struct RestaurantStaffInvitation {
    QString sentAt;
    QString expiresAt;

    static RestaurantStaffInvitation fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const RestaurantStaffInvitation&, const RestaurantStaffInvitation&) = default;
};

struct RestaurantStaffMember {
    QString id;
    QString email;
    QString fullName;
    /// `owner` when the key is missing or null: members made before roles existed are owners.
    RestaurantStaffRole restaurantStaffRole = RestaurantStaffRole::owner;
    QStringList kitchenStationIds;
    RestaurantStaffStatus status = RestaurantStaffStatus::unknown;
    QString updatedAt; // sent back unchanged as expectedUpdatedAt

    static RestaurantStaffMember fromJson(const Json& json);
    friend bool operator==(const RestaurantStaffMember&, const RestaurantStaffMember&) = default;
};

struct CreateRestaurantStaffInput {
    QString fullName;
    QString email;
    RestaurantStaffRole restaurantStaffRole = RestaurantStaffRole::unknown;
    std::optional<QStringList> kitchenStationIds; // sent for the kitchen role only
    std::optional<QString> password;

    /// The name trimmed, the e-mail trimmed and lower-cased, the role's wire text, the stations
    /// for a kitchen member, the password when given.
    [[nodiscard]] Json toJson() const;
};

struct UpdateRestaurantStaffInput {
    QString fullName;
    QString email;
    RestaurantStaffRole restaurantStaffRole = RestaurantStaffRole::unknown;
    std::optional<QStringList> kitchenStationIds;
    std::optional<QString> password;
    RestaurantStaffStatus status = RestaurantStaffStatus::unknown;
    QString expectedUpdatedAt;

    [[nodiscard]] Json toJson() const;
};

} // namespace pos
