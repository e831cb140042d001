#pragma once

// Who is acting on this device at the point of sale and what they may do. The hub's record of
// the paired device's user decides when the store holds it; otherwise the signed-in member's
// access (with the restaurant's point-of-sale options already applied by the shell). Without
// either the actor has no rights at all.

#include "base/staff_access.h"

#include <optional>

namespace pos::client {

class PosStore;

class PosActor final {
public:
    /// An actor with no role and no rights.
    PosActor() = default;
    PosActor(core::RestaurantStaffRole role, core::RestaurantPermissions permissions)
        : m_role(role)
        , m_permissions(permissions)
    {
    }

    /// The store's device user (`PosHubMe`) when known; else `access`; else no rights.
    [[nodiscard]] static PosActor resolve(const PosStore* store, const std::optional<core::StaffAccess>& access);

    [[nodiscard]] core::RestaurantStaffRole role() const { return m_role; }
    [[nodiscard]] const core::RestaurantPermissions& permissions() const { return m_permissions; }
    [[nodiscard]] bool can(core::RestaurantPermission permission) const { return m_permissions.contains(permission); }
    [[nodiscard]] bool canOrder() const { return can(core::RestaurantPermission::posOrderEntry); }
    [[nodiscard]] bool canPay() const { return can(core::RestaurantPermission::posPayment); }
    [[nodiscard]] bool canVoid() const { return can(core::RestaurantPermission::posVoid); }
    [[nodiscard]] bool canDiscount() const { return can(core::RestaurantPermission::posDiscount); }

    friend bool operator==(const PosActor&, const PosActor&) = default;

private:
    core::RestaurantStaffRole m_role = core::RestaurantStaffRole::unknown;
    core::RestaurantPermissions m_permissions;
};

} // namespace pos::client
