/*
 * Works out what a signed-in restaurant staff member may do. A user object gives a role, the role
 * selects a fixed list of permissions, and the restaurant's options can add to it; the result is
 * held as a bit set that the access checks read. The wire and label tables are indexed by enum
 * value, so the enums and tables must change together. Unrecognised or malformed role data leads
 * to a role without rights.
 */
#include "base/staff_access.h"

#include "base/json.h"

#include <algorithm>
#include <array>
#include <bit>

namespace core {

namespace {

// Ties a role to its wire text and its label; `role` is what the search by wire text returns.
struct RoleRow {
    RestaurantStaffRole role;
    const char* wire;
    const char* label;
};

// Rows must stand in enum order, because rowOf() indexes by the role's number and does not compare
// `role`.
constexpr std::array<RoleRow, 8> kRoles {{
    {RestaurantStaffRole::owner, "OWNER", "Sahip"},
    {RestaurantStaffRole::manager, "MANAGER", "Müdür"},
    {RestaurantStaffRole::cashier, "CASHIER", "Kasiyer"},
    {RestaurantStaffRole::waiter, "WAITER", "Garson"},
    {RestaurantStaffRole::kitchen, "KITCHEN", "Mutfak"},
    {RestaurantStaffRole::deliveryDesk, "DELIVERY_DESK", "Paket sorumlusu"},
    {RestaurantStaffRole::viewer, "VIEWER", "İzleyici"},
    {RestaurantStaffRole::unknown, "", "Bilinmeyen rol"},
}};

// Indexed by the permission's number, so the order must match the enum. Too many texts fail to
// compile, but a missing one would leave a null pointer at the end.
constexpr std::array<const char*, kRestaurantPermissionCount> kPermissionWire {
    "STAFF_MANAGE", "SETTINGS",   "POS_SETTINGS", "HUB_MANAGE",      "MENU_EDIT",        "MARKETPLACE",     "DELIVERY_ORDERS", "COURIER_CALL",
    "CUSTOMERS",    "MESSAGES",   "FINANCE_VIEW", "REPORTS_VIEW",    "POS_VIEW",         "POS_ORDER_ENTRY", "POS_PAYMENT",     "POS_DISCOUNT",
    "POS_VOID",     "CASH_SHIFT", "DAY_END",      "KITCHEN_DISPLAY", "PRODUCT_SOLD_OUT", "STOCK_MANAGE",
};

const RoleRow& rowOf(RestaurantStaffRole role)
{
    return kRoles[static_cast<std::size_t>(role)];
}

} // namespace

RestaurantStaffRole restaurantStaffRoleFromWire(const QString& wire)
{
    for (const auto& row : kRoles) {
        if (row.role != RestaurantStaffRole::unknown && wire == QLatin1String(row.wire))
            return row.role;
    }
    return RestaurantStaffRole::unknown;
}

QString wireText(RestaurantStaffRole role)
{
    return QString::fromLatin1(rowOf(role).wire);
}

QString roleLabel(RestaurantStaffRole role)
{
    // The labels need UTF-8: the "İ" of "İzleyici" does not exist in Latin-1, which is enough for
    // the wire texts.
    return QString::fromUtf8(rowOf(role).label);
}

const std::vector<RestaurantStaffRole>& knownRestaurantStaffRoles()
{
    static const std::vector<RestaurantStaffRole> roles {
        RestaurantStaffRole::owner,   RestaurantStaffRole::manager,      RestaurantStaffRole::cashier, RestaurantStaffRole::waiter,
        RestaurantStaffRole::kitchen, RestaurantStaffRole::deliveryDesk, RestaurantStaffRole::viewer,
    };
    return roles;
}

QString wireText(RestaurantPermission permission)
{
    return QString::fromLatin1(kPermissionWire[static_cast<std::size_t>(permission)]);
}

const std::vector<RestaurantPermission>& allRestaurantPermissions()
{
    static const std::vector<RestaurantPermission> all = [] {
        std::vector<RestaurantPermission> list;
        // Counts through the enum values, which works because they run from 0 without gaps. A
        // permission added to the enum appears here only once kRestaurantPermissionCount is raised
        // too.
        for (int i = 0; i < kRestaurantPermissionCount; ++i)
            list.push_back(static_cast<RestaurantPermission>(i));
        return list;
    }();
    return all;
}

RestaurantPermissions::RestaurantPermissions(std::initializer_list<RestaurantPermission> permissions)
{
    // Each permission is one bit, so repeats and order make no difference. The 22 values fit the
    // 32-bit word; a value of 32 or more would make the shift undefined.
    for (auto p : permissions)
        m_bits |= 1u << bit(p);
}

RestaurantPermissions::RestaurantPermissions(const std::vector<RestaurantPermission>& permissions)
{
    for (auto p : permissions)
        m_bits |= 1u << bit(p);
}

int RestaurantPermissions::size() const
{
    return std::popcount(m_bits);
}

std::vector<RestaurantPermission> RestaurantPermissions::toList() const
{
    std::vector<RestaurantPermission> list;
    // Walking the full list, not the input, is what gives the result its fixed order.
    for (auto p : allRestaurantPermissions()) {
        if (contains(p))
            list.push_back(p);
    }
    return list;
}

RestaurantPermissions RestaurantPermissions::with(RestaurantPermission permission) const
{
    RestaurantPermissions copy = *this;
    copy.m_bits |= 1u << bit(permission);
    return copy;
}

// The lists are function-local statics, so the returned references stay valid for the rest of the
// program. Owner and manager are derived from the full permission list and pick up a new
// permission by themselves; the other roles name theirs one by one and need an edit.
const std::vector<RestaurantPermission>& restaurantStaffPermissions(RestaurantStaffRole role)
{
    using P = RestaurantPermission;
    static const std::vector<P> owner = allRestaurantPermissions();
    static const std::vector<P> manager = [] {
        std::vector<P> list = allRestaurantPermissions();
        list.erase(std::remove(list.begin(), list.end(), P::settings), list.end());
        return list;
    }();
    static const std::vector<P> cashier {P::deliveryOrders, P::courierCall, P::customers, P::messages,      P::posView,
                                         P::posOrderEntry,  P::posPayment,  P::cashShift, P::productSoldOut};
    static const std::vector<P> waiter {P::posView, P::posOrderEntry};
    static const std::vector<P> kitchen {P::kitchenDisplay, P::productSoldOut};
    static const std::vector<P> deliveryDesk {P::deliveryOrders, P::courierCall, P::customers, P::messages, P::marketplace};
    static const std::vector<P> viewer {P::posView, P::reportsView, P::financeView};
    static const std::vector<P> none;
    switch (role) {
    case RestaurantStaffRole::owner:
        return owner;
    case RestaurantStaffRole::manager:
        return manager;
    case RestaurantStaffRole::cashier:
        return cashier;
    case RestaurantStaffRole::waiter:
        return waiter;
    case RestaurantStaffRole::kitchen:
        return kitchen;
    case RestaurantStaffRole::deliveryDesk:
        return deliveryDesk;
    case RestaurantStaffRole::viewer:
        return viewer;
    case RestaurantStaffRole::unknown:
        // Leaves the switch for the empty list. With no default label, the compiler can warn when
        // a new role has no case.
        break;
    }
    return none;
}

RestaurantPermissionOptions RestaurantPermissionOptions::fromJson(const Json& value)
{
    const Json settings = obj(value);
    const auto exactlyTrue = [&](std::string_view key) {
        const Json& flag = field(settings, key);
        // The type is tested first because get<bool>() throws on a value that is not a boolean.
        return flag.is_boolean() && flag.get<bool>();
    };
    return {exactlyTrue("waitersCanTakePayment"), exactlyTrue("cashiersCanDiscount")};
}

RestaurantPermissions restaurantPermissionsOf(RestaurantStaffRole role, const RestaurantPermissionOptions& options)
{
    // A waiter starts with bits 12 and 13 (4096 + 8192 = 12288); with payment allowed, bit 14 adds
    // 16384 and makes 28672. An option has no effect on other roles.
    RestaurantPermissions permissions(restaurantStaffPermissions(role));
    if (role == RestaurantStaffRole::waiter && options.waitersCanTakePayment)
        permissions = permissions.with(RestaurantPermission::posPayment);
    if (role == RestaurantStaffRole::cashier && options.cashiersCanDiscount)
        permissions = permissions.with(RestaurantPermission::posDiscount);
    return permissions;
}

std::optional<RestaurantStaffRole> restaurantStaffRoleOf(const Json& user)
{
    const Json& role = field(user, "role");
    if (!role.is_string() || role.get_ref<const std::string&>() != "RESTAURANT_STAFF")
        return std::nullopt;
    const Json& staffRole = field(user, "restaurantStaffRole");
    // Only null leads to owner. A value of another type, or a text not in the table, must end as
    // `unknown`, or damaged data would grant full rights.
    if (staffRole.is_null())
        return RestaurantStaffRole::owner;
    if (!staffRole.is_string())
        return RestaurantStaffRole::unknown;
    return restaurantStaffRoleFromWire(textOf(staffRole));
}

// The permissions are computed once here and not updated afterwards, so a change of options needs
// a new object. They follow entirely from role and options, which is why the comparison operator
// can leave them out.
StaffAccess::StaffAccess(RestaurantStaffRole role, QStringList kitchenStationIds, RestaurantPermissionOptions options)
    : m_role(role)
    , m_kitchenStationIds(std::move(kitchenStationIds))
    , m_options(options)
    , m_permissions(restaurantPermissionsOf(role, options))
{
}

const StaffAccess& StaffAccess::owner()
{
    static const StaffAccess access(RestaurantStaffRole::owner);
    return access;
}

StaffAccess StaffAccess::fromUser(const Json& user)
{
    QStringList stations;
    const Json& ids = field(user, "kitchenStationIds");
    if (ids.is_array()) {
        // Entries that are not strings, and empty strings, are skipped without rejecting the rest.
        for (const auto& id : ids) {
            if (id.is_string() && !id.get_ref<const std::string&>().empty())
                stations.append(textOf(id));
        }
    }
    // Options stay at their defaults here, since the user object is not read for them;
    // withOptions() applies the restaurant's own. The value_or turns a user who is not restaurant
    // staff into the role without rights.
    return StaffAccess(restaurantStaffRoleOf(user).value_or(RestaurantStaffRole::unknown), stations);
}

bool StaffAccess::canAny(std::initializer_list<RestaurantPermission> permissions) const
{
    return std::any_of(permissions.begin(), permissions.end(), [this](auto p) { return can(p); });
}

bool StaffAccess::canAny(const std::vector<RestaurantPermission>& permissions) const
{
    return std::any_of(permissions.begin(), permissions.end(), [this](auto p) { return can(p); });
}

bool StaffAccess::hasPos() const
{
    using P = RestaurantPermission;
    // With the fixed table this holds for each known role except the delivery desk: the kitchen
    // qualifies through its display, the waiter and viewer through posView. Neither restaurant
    // option changes the answer.
    return canAny({P::posView, P::kitchenDisplay, P::cashShift, P::dayEnd, P::posSettings, P::hubManage});
}

StaffAccess StaffAccess::withOptions(const RestaurantPermissionOptions& options) const
{
    return StaffAccess(m_role, m_kitchenStationIds, options);
}

std::vector<RestaurantStaffRole> StaffAccess::manageableRoles() const
{
    using R = RestaurantStaffRole;
    // In the fixed table only owner and manager hold this permission, and no option adds it.
    if (!can(RestaurantPermission::staffManage))
        return {};
    // Each list holds only roles below the member's own: a manager cannot appoint another manager,
    // and nobody can hand out owner.
    switch (m_role) {
    case R::owner:
        return {R::manager, R::cashier, R::waiter, R::kitchen, R::deliveryDesk, R::viewer};
    case R::manager:
        return {R::cashier, R::waiter, R::kitchen, R::deliveryDesk, R::viewer};
    default:
        return {};
    }
}

const StaffAccess& leastPrivilege()
{
    // One shared object, so the returned reference can be kept.
    static const StaffAccess none(RestaurantStaffRole::unknown);
    return none;
}

} // namespace core
