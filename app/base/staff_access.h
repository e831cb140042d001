#pragma once

#include "base/json_fwd.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace core {

/// A restaurant staff member's role, in display order; `unknown` stands for any wire text the
/// app does not know and grants nothing.
enum class RestaurantStaffRole { owner, manager, cashier, waiter, kitchen, deliveryDesk, viewer, unknown };

/// The role of a wire text ("OWNER", "DELIVERY_DESK"…); `unknown` for any other text.
[[nodiscard]] RestaurantStaffRole restaurantStaffRoleFromWire(const QString& wire);
/// The wire text of a role; empty for `unknown`, which has none.
[[nodiscard]] QString wireText(RestaurantStaffRole role);
/// The Turkish label shown for a role ("Sahip", "Paket sorumlusu", "Bilinmeyen rol").
[[nodiscard]] QString roleLabel(RestaurantStaffRole role);
/// The seven known roles, in display order.
[[nodiscard]] const std::vector<RestaurantStaffRole>& knownRestaurantStaffRoles();

/// What a staff member may see or do, in display order.
enum class RestaurantPermission : std::uint8_t {
    staffManage,
    settings,
    posSettings,
    hubManage,
    menuEdit,
    marketplace,
    deliveryOrders,
    courierCall,
    customers,
    messages,
    financeView,
    reportsView,
    posView,
    posOrderEntry,
    posPayment,
    posDiscount,
    posVoid,
    cashShift,
    dayEnd,
    kitchenDisplay,
    productSoldOut,
    stockManage,
};
inline constexpr int kRestaurantPermissionCount = 22;

/// "STAFF_MANAGE", "POS_ORDER_ENTRY"…
[[nodiscard]] QString wireText(RestaurantPermission permission);
/// All permissions in order.
[[nodiscard]] const std::vector<RestaurantPermission>& allRestaurantPermissions();

/// A read-only set of permissions.
class RestaurantPermissions final {
public:
    RestaurantPermissions() = default;
    RestaurantPermissions(std::initializer_list<RestaurantPermission> permissions);
    explicit RestaurantPermissions(const std::vector<RestaurantPermission>& permissions);

    [[nodiscard]] bool contains(RestaurantPermission permission) const { return (m_bits >> bit(permission)) & 1u; }
    [[nodiscard]] int size() const;
    [[nodiscard]] bool isEmpty() const { return m_bits == 0; }
    /// The members in permission order.
    [[nodiscard]] std::vector<RestaurantPermission> toList() const;
    [[nodiscard]] RestaurantPermissions with(RestaurantPermission permission) const;

    friend bool operator==(const RestaurantPermissions&, const RestaurantPermissions&) = default;

private:
    static constexpr unsigned bit(RestaurantPermission p) { return static_cast<unsigned>(p); }
    std::uint32_t m_bits = 0;
};

/// The fixed table: what each role may do before the restaurant's options widen it.
[[nodiscard]] const std::vector<RestaurantPermission>& restaurantStaffPermissions(RestaurantStaffRole role);

/// Two restaurant options that widen the table.
struct RestaurantPermissionOptions {
    bool waitersCanTakePayment = false;
    bool cashiersCanDiscount = false;

    /// Each flag is set only when its field is exactly `true` (not "true", not 1).
    [[nodiscard]] static RestaurantPermissionOptions fromJson(const Json& value);
    friend bool operator==(const RestaurantPermissionOptions&, const RestaurantPermissionOptions&) = default;
};

/// The table's permissions of a role, plus payment for waiters and discounts for cashiers when
/// the restaurant allows them.
[[nodiscard]] RestaurantPermissions restaurantPermissionsOf(RestaurantStaffRole role, const RestaurantPermissionOptions& options = {});

/// The staff role of a user object: empty unless the user's "role" is "RESTAURANT_STAFF"; `owner`
/// when "restaurantStaffRole" is absent or null (restaurant accounts made before staff roles).
[[nodiscard]] std::optional<RestaurantStaffRole> restaurantStaffRoleOf(const Json& user);

/// The acting staff member's rights, asked by every gated screen and action. Immutable.
class StaffAccess final {
public:
    explicit StaffAccess(RestaurantStaffRole role, QStringList kitchenStationIds = {}, RestaurantPermissionOptions options = {});

    /// Full access with default options.
    [[nodiscard]] static const StaffAccess& owner();
    /// The access of a signed-in user object; a user who is no restaurant staff gets `unknown`
    /// (no rights at all).
    [[nodiscard]] static StaffAccess fromUser(const Json& user);

    [[nodiscard]] RestaurantStaffRole role() const { return m_role; }
    [[nodiscard]] const QStringList& kitchenStationIds() const { return m_kitchenStationIds; }
    [[nodiscard]] const RestaurantPermissionOptions& options() const { return m_options; }
    [[nodiscard]] const RestaurantPermissions& permissions() const { return m_permissions; }

    [[nodiscard]] bool can(RestaurantPermission permission) const { return m_permissions.contains(permission); }
    [[nodiscard]] bool canAny(std::initializer_list<RestaurantPermission> permissions) const;
    [[nodiscard]] bool canAny(const std::vector<RestaurantPermission>& permissions) const;
    /// Whether the point-of-sale side exists for this member.
    [[nodiscard]] bool hasPos() const;
    /// The same member under other restaurant options.
    [[nodiscard]] StaffAccess withOptions(const RestaurantPermissionOptions& options) const;
    /// The roles this member may give to others.
    [[nodiscard]] std::vector<RestaurantStaffRole> manageableRoles() const;

    friend bool operator==(const StaffAccess& a, const StaffAccess& b)
    {
        return a.m_role == b.m_role && a.m_kitchenStationIds == b.m_kitchenStationIds && a.m_options == b.m_options;
    }

private:
    RestaurantStaffRole m_role;
    QStringList m_kitchenStationIds;
    RestaurantPermissionOptions m_options;
    RestaurantPermissions m_permissions;
};

/// The rights given where no access scope is found: none at all. (Owner rights by default would
/// open every gated action to a view that was merely built outside the shell.)
[[nodiscard]] const StaffAccess& leastPrivilege();

} // namespace core
