/*
 * Checks how a signed-in user's JSON turns into a staff role and how that role, together with two
 * restaurant settings, turns into a set of permissions. The StaffRoles tests go through free
 * functions one step at a time: wire text to role, role and options to permissions, user record to
 * an optional role. The StaffAccessValue tests then check the value that joins these steps and
 * carries kitchen station ids as well. That value is not changed in place; other options give a
 * new one. Permission lists are compared element by element, so their order is part of the
 * contract.
 */
#include "base/json.h"
#include "base/staff_access.h"

#include <gtest/gtest.h>

using namespace core;
using P = RestaurantPermission;
using R = RestaurantStaffRole;

TEST(StaffRoles, WireTextsAndLabels)
{
    const std::tuple<R, const char*, const char*> cases[] = {
        {R::owner, "OWNER", "Sahip"},      {R::manager, "MANAGER", "Müdür"},  {R::cashier, "CASHIER", "Kasiyer"},
        {R::waiter, "WAITER", "Garson"},   {R::kitchen, "KITCHEN", "Mutfak"}, {R::deliveryDesk, "DELIVERY_DESK", "Paket sorumlusu"},
        {R::viewer, "VIEWER", "İzleyici"},
    };
    // Each row is checked in both directions, so a word spelt differently in the reading and the
    // writing function shows up here. Labels go through fromUtf8 because they hold Turkish
    // letters; the wire words are plain ASCII.
    for (const auto& [role, wire, text] : cases) {
        EXPECT_EQ(restaurantStaffRoleFromWire(QString::fromLatin1(wire)), role) << wire;
        EXPECT_EQ(wireText(role), QString::fromLatin1(wire));
        EXPECT_EQ(roleLabel(role), QString::fromUtf8(text));
    }
    // Matching is exact. Lower case, a space in place of the underscore, an empty text and an
    // unlisted word each read as unknown and do not fall back to a real role.
    for (const char* other : {"", "owner", "ADMIN", "DELIVERY DESK"})
        EXPECT_EQ(restaurantStaffRoleFromWire(QString::fromLatin1(other)), R::unknown) << other;
    EXPECT_EQ(roleLabel(R::unknown), QStringLiteral("Bilinmeyen rol"));
    // The unknown role has a label for the screen but no wire text. The comparison holds for a
    // null QString and an empty one alike.
    EXPECT_EQ(wireText(R::unknown), QString());
}

TEST(StaffRoles, PermissionWireTexts)
{
    // Adding or removing a permission fails here first. The role table in the next test builds the
    // owner's and the manager's rows from this list, so both need a look when the count moves.
    ASSERT_EQ(allRestaurantPermissions().size(), 22u);
    EXPECT_EQ(wireText(P::staffManage), QStringLiteral("STAFF_MANAGE"));
    EXPECT_EQ(wireText(P::posOrderEntry), QStringLiteral("POS_ORDER_ENTRY"));
    EXPECT_EQ(wireText(P::productSoldOut), QStringLiteral("PRODUCT_SOLD_OUT"));
    EXPECT_EQ(wireText(P::stockManage), QStringLiteral("STOCK_MANAGE"));
}

TEST(StaffRoles, PermissionTable)
{
    struct Case {
        R role;
        RestaurantPermissionOptions options;
        std::vector<P> expected; // in permission order
    };
    // The manager's list is the full list without its second entry. This relies on settings
    // standing at index 1: if the order changes, the erase takes out another permission and the
    // manager row fails.
    std::vector<P> allButSettings = allRestaurantPermissions();
    allButSettings.erase(allButSettings.begin() + 1);
    const RestaurantPermissionOptions both {true, true};
    // Options are written as {waitersCanTakePayment, cashiersCanDiscount}. Each flag adds one
    // permission to one role: the first gives a waiter posPayment, the second gives a cashier
    // posDiscount. The rows with the opposite flag show that it has no effect on that role, and
    // the rows with both set show the same for the kitchen, the delivery desk and the viewer.
    const Case cases[] = {
        {R::owner, {}, allRestaurantPermissions()},
        {R::owner, both, allRestaurantPermissions()},
        {R::manager, both, allButSettings},
        {R::cashier,
         {},
         {P::deliveryOrders, P::courierCall, P::customers, P::messages, P::posView, P::posOrderEntry, P::posPayment, P::cashShift,
          P::productSoldOut}},
        {R::cashier,
         {true, false},
         {P::deliveryOrders, P::courierCall, P::customers, P::messages, P::posView, P::posOrderEntry, P::posPayment, P::cashShift,
          P::productSoldOut}},
        {R::cashier,
         {false, true},
         {P::deliveryOrders, P::courierCall, P::customers, P::messages, P::posView, P::posOrderEntry, P::posPayment, P::posDiscount, P::cashShift,
          P::productSoldOut}},
        {R::waiter, {}, {P::posView, P::posOrderEntry}},
        {R::waiter, {true, false}, {P::posView, P::posOrderEntry, P::posPayment}},
        {R::waiter, {false, true}, {P::posView, P::posOrderEntry}},
        {R::kitchen, both, {P::kitchenDisplay, P::productSoldOut}},
        {R::deliveryDesk, both, {P::marketplace, P::deliveryOrders, P::courierCall, P::customers, P::messages}},
        {R::viewer, both, {P::financeView, P::reportsView, P::posView}},
        {R::unknown, both, {}},
    };
    for (const auto& c : cases) {
        // The expected lists have to follow permission order, because toList returns that order
        // whatever the role. A list with the right members in another order fails.
        EXPECT_EQ(restaurantPermissionsOf(c.role, c.options).toList(), c.expected)
            << wireText(c.role).toStdString() << ' ' << c.options.waitersCanTakePayment << c.options.cashiersCanDiscount;
    }
    // Called with the role alone, the function uses default options. 21 is the full 22 less
    // settings.
    EXPECT_EQ(restaurantPermissionsOf(R::manager).size(), 21);
    EXPECT_FALSE(restaurantPermissionsOf(R::manager).contains(P::settings));
}

TEST(StaffRoles, RoleOfUserTable)
{
    struct Case {
        const char* user;
        std::optional<R> expected;
    };
    // A staff member whose staff role is missing or null counts as the owner. A value that is
    // present but unreadable, such as CHEF, 3 or an empty text, gives unknown instead, so a bad
    // value does not widen rights. nullopt is the answer for users who are not restaurant staff,
    // even when they carry a staff role.
    const Case cases[] = {
        {R"({"role":"RESTAURANT_STAFF"})", R::owner},
        {R"({"role":"RESTAURANT_STAFF","restaurantStaffRole":null})", R::owner},
        {R"({"role":"RESTAURANT_STAFF","restaurantStaffRole":"WAITER"})", R::waiter},
        {R"({"role":"RESTAURANT_STAFF","restaurantStaffRole":"CHEF"})", R::unknown},
        {R"({"role":"RESTAURANT_STAFF","restaurantStaffRole":3})", R::unknown},
        {R"({"role":"RESTAURANT_STAFF","restaurantStaffRole":""})", R::unknown},
        {R"({"role":"COURIER","restaurantStaffRole":"OWNER"})", std::nullopt},
        {R"({"restaurantStaffRole":"OWNER"})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(restaurantStaffRoleOf(Json::parse(c.user)), c.expected) << c.user;
}

TEST(StaffAccessValue, FromUser)
{
    const StaffAccess owner = StaffAccess::fromUser(Json::parse(R"({"role":"RESTAURANT_STAFF"})"));
    EXPECT_EQ(owner.role(), R::owner);
    EXPECT_EQ(owner.permissions().size(), 22);

    const StaffAccess kitchen = StaffAccess::fromUser(
        Json::parse(R"({"role":"RESTAURANT_STAFF","restaurantStaffRole":"KITCHEN","kitchenStationIds":["grill","",7,null,"bar"]})"));
    // Of the five station entries the empty text, the number and the null are dropped. The two
    // usable ids keep their order.
    EXPECT_EQ(kitchen.kitchenStationIds(), (QStringList {QStringLiteral("grill"), QStringLiteral("bar")}));
    EXPECT_TRUE(kitchen.can(P::kitchenDisplay));
    EXPECT_FALSE(kitchen.can(P::posView));

    // Not restaurant staff at all: no rights, never the owner's.
    const StaffAccess stranger = StaffAccess::fromUser(Json::parse(R"({"role":"COURIER"})"));
    EXPECT_EQ(stranger.role(), R::unknown);
    EXPECT_TRUE(stranger.permissions().isEmpty());
    EXPECT_FALSE(stranger.hasPos());

    const StaffAccess unknownRole = StaffAccess::fromUser(Json::parse(R"({"role":"RESTAURANT_STAFF","restaurantStaffRole":"CHEF"})"));
    EXPECT_TRUE(unknownRole.permissions().isEmpty());
    EXPECT_TRUE(StaffAccess::fromUser(Json()).kitchenStationIds().isEmpty());
}

TEST(StaffAccessValue, OptionsFromSettings)
{
    struct Case {
        const char* settings;
        RestaurantPermissionOptions expected;
    };
    // A flag is on for a JSON true alone. The text "true", the number 1 and a missing key read as
    // off, and a value that is not an object turns both off.
    const Case cases[] = {
        {R"({"waitersCanTakePayment":true,"cashiersCanDiscount":true})", {true, true}},
        {R"({"waitersCanTakePayment":"true","cashiersCanDiscount":1})", {false, false}},
        {R"({"cashiersCanDiscount":true})", {false, true}},
        {R"({"waitersCanTakePayment":false})", {false, false}},
        {R"(null)", {false, false}},
        {R"([true])", {false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RestaurantPermissionOptions::fromJson(Json::parse(c.settings)), c.expected) << c.settings;
}

TEST(StaffAccessValue, WithOptionsRecomputes)
{
    const StaffAccess waiter(R::waiter, {QStringLiteral("s1")});
    EXPECT_FALSE(waiter.can(P::posPayment));
    // withOptions works the permissions out again for the same role and carries the station ids
    // over.
    const StaffAccess paying = waiter.withOptions({true, false});
    EXPECT_TRUE(paying.can(P::posPayment));
    EXPECT_EQ(paying.kitchenStationIds(), QStringList {QStringLiteral("s1")});
    EXPECT_EQ(paying.role(), R::waiter);
    EXPECT_FALSE(waiter.can(P::posPayment)); // the original is unchanged
    EXPECT_FALSE(paying == waiter);
    // Going back to default options makes the copy equal to the first value again, so equality
    // does not depend on how a value was reached.
    EXPECT_TRUE(paying.withOptions({}) == waiter);
}

TEST(StaffAccessValue, PosSideAndAny)
{
    // The kitchen has a POS side although it lacks posView, so hasPos cannot be replaced by a
    // check for that permission.
    const std::pair<R, bool> cases[] = {
        {R::owner, true},   {R::manager, true},       {R::cashier, true}, {R::waiter, true},
        {R::kitchen, true}, {R::deliveryDesk, false}, {R::viewer, true},  {R::unknown, false},
    };
    for (const auto& [role, expected] : cases)
        EXPECT_EQ(StaffAccess(role).hasPos(), expected) << wireText(role).toStdString();

    const StaffAccess desk(R::deliveryDesk);
    // One match is enough: the desk lacks posView but has marketplace. An empty list matches
    // nothing.
    EXPECT_TRUE(desk.canAny({P::posView, P::marketplace}));
    EXPECT_FALSE(desk.canAny({P::posView, P::settings}));
    EXPECT_FALSE(desk.canAny(std::vector<P> {}));
    EXPECT_EQ(StaffAccess::owner().role(), R::owner);
    EXPECT_TRUE(StaffAccess::owner().can(P::settings));
}

TEST(StaffAccessValue, ManageableRoles)
{
    // The owner may manage the other known roles, a manager the same ones except manager. In the
    // remaining rows the list is empty.
    const std::pair<R, std::vector<R>> cases[] = {
        {R::owner, {R::manager, R::cashier, R::waiter, R::kitchen, R::deliveryDesk, R::viewer}},
        {R::manager, {R::cashier, R::waiter, R::kitchen, R::deliveryDesk, R::viewer}},
        {R::cashier, {}},
        {R::waiter, {}},
        {R::viewer, {}},
        {R::unknown, {}},
    };
    for (const auto& [role, expected] : cases)
        EXPECT_EQ(StaffAccess(role).manageableRoles(), expected) << wireText(role).toStdString();
}
