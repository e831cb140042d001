/*
 * Pins which pages a staff role sees, on which side of the shell they sit and which one opens
 * first. A role becomes a StaffAccess, from which the visible pages, the sides and the landing
 * page follow; the rail and the compact bars then arrange those pages for one side. The side a
 * user chose is kept separately, in a JSON text that rememberSide rewrites and storedSideOf reads.
 * The set of pages is shared by the whole process and can grow at run time, so a test that adds a
 * page must remove it again.
 */
#include "base/json.h"
#include "domain/shell_destinations.h"

#include <gtest/gtest.h>

using namespace core;
using namespace domain;
using D = ShellDestination;
using R = RestaurantStaffRole;
using S = ShellSide;

namespace {

StaffAccess as(R role)
{
    return StaffAccess(role);
}

// Compares pages by name, so a failure prints readable words, and the order is checked together
// with the content.
QStringList names(const Destinations& list)
{
    QStringList out;
    for (D d : list)
        out << destinationName(d);
    return out;
}

QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out << QString::fromLatin1(item);
    return out;
}

} // namespace

TEST(ShellDestinations, RoleTableGivesPagesSidesAndLanding)
{
    // pages is the complete ordered list. landing and side are the answers without active tables
    // and without a stored side.
    struct Case {
        R role;
        QStringList pages;
        std::vector<S> sides;
        D landing;
        S side;
    };
    // Fifteen of the sixteen built-in pages; ready is absent because even an owner does not see
    // it.
    const QStringList allButReady = list({"tables", "kitchen", "cash", "reports", "stock", "accounts", "orders", "courier", "menu", "customers",
                                          "messages", "statement", "integrations", "staff", "settings"});
    // Without a stored side, the landing page settles the side: an owner lands on orders and so
    // starts on paket, although salon is listed first. Shared pages open no side of their own,
    // which is why a viewer who sees statement has salon only. The unknown role has just settings
    // and no side at all, yet currentSide still answers with salon.
    const Case cases[] = {
        {R::owner, allButReady, {S::salon, S::paket}, D::orders, S::paket},
        {R::manager, allButReady, {S::salon, S::paket}, D::orders, S::paket},
        {R::cashier,
         list({"tables", "cash", "accounts", "orders", "courier", "customers", "messages", "settings"}),
         {S::salon, S::paket},
         D::tables,
         S::salon},
        {R::waiter, list({"tables", "ready", "settings"}), {S::salon}, D::tables, S::salon},
        {R::kitchen, list({"kitchen", "settings"}), {S::salon}, D::kitchen, S::salon},
        {R::deliveryDesk, list({"orders", "courier", "customers", "messages", "integrations", "settings"}), {S::paket}, D::orders, S::paket},
        {R::viewer, list({"tables", "cash", "reports", "stock", "accounts", "statement", "settings"}), {S::salon}, D::tables, S::salon},
        {R::unknown, list({"settings"}), {}, D::settings, S::salon},
    };
    for (const Case& c : cases) {
        const StaffAccess access = as(c.role);
        SCOPED_TRACE(roleLabel(c.role).toStdString());
        EXPECT_EQ(names(visibleDestinations(access)), c.pages);
        EXPECT_EQ(shellSidesOf(access), c.sides);
        EXPECT_EQ(landingDestination(access, false), c.landing);
        EXPECT_EQ(currentSide(access, std::nullopt, false), c.side);
    }
}

TEST(ShellDestinations, OwnersLandOnTablesOnlyWithActiveTables)
{
    // The flag says that there are active tables. It moves the side along with the landing page:
    // tables brings salon, while without the flag orders brings paket, as in the role table.
    for (R role : {R::owner, R::manager}) {
        EXPECT_EQ(landingDestination(as(role), true), D::tables);
        EXPECT_EQ(currentSide(as(role), std::nullopt, true), S::salon);
        EXPECT_EQ(landingDestination(as(role), false), D::orders);
    }
    // Roles other than owner and manager ignore the flag.
    EXPECT_EQ(landingDestination(as(R::cashier), false), D::tables);
}

TEST(ShellDestinations, ColumnsOfThePageTable)
{
    EXPECT_EQ(navKey(D::orders), QStringLiteral("nav-0"));
    EXPECT_EQ(navKey(D::settings), QStringLiteral("nav-7"));
    EXPECT_EQ(navKey(D::tables), QStringLiteral("nav-tables"));
    EXPECT_EQ(navKey(D::staff), QStringLiteral("nav-staff"));
    // Goes from index to page and back. As each index must return to itself, no two of the eight
    // can share a page; 8 and -1 are the nearest values outside the range.
    for (int i = 0; i <= 7; ++i) {
        ASSERT_TRUE(fromLegacyIndex(i).has_value()) << i;
        EXPECT_EQ(legacyIndex(*fromLegacyIndex(i)), i);
    }
    EXPECT_FALSE(fromLegacyIndex(8).has_value());
    EXPECT_FALSE(fromLegacyIndex(-1).has_value());
    EXPECT_EQ(fromLegacyIndex(6), D::integrations);

    // These columns are independent of each other: accounts sits on the salon side and needs the
    // cloud but is not a pos page, while stock is one.
    EXPECT_TRUE(isPos(D::stock));
    EXPECT_FALSE(isPos(D::accounts));
    EXPECT_EQ(destinationSide(D::accounts), S::salon);
    EXPECT_TRUE(needsCloud(D::accounts));
    EXPECT_FALSE(needsCloud(D::settings));
    EXPECT_FALSE(needsCloud(D::kitchen));
    for (D shared : {D::menu, D::statement, D::staff, D::settings})
        EXPECT_TRUE(isShared(shared));
    EXPECT_EQ(destinationLabel(D::courier), QStringLiteral("Kurye Çağır"));
}

TEST(ShellDestinations, ReadyIsForWaitersOnly)
{
    // An owner sees the other fifteen pages and is still refused, so wider rights do not bring
    // this page.
    EXPECT_FALSE(visibleFor(D::ready, StaffAccess::owner()));
    EXPECT_TRUE(visibleFor(D::ready, as(R::waiter)));
}

TEST(ShellDestinations, RailIsSidePagesThenSharedPages)
{
    // The side's own pages come first and the shared ones, menu, statement, staff and settings,
    // close the list, so the end of the rail is the same on both sides.
    EXPECT_EQ(names(railDestinations(as(R::owner), S::paket)),
              list({"orders", "courier", "customers", "messages", "integrations", "menu", "statement", "staff", "settings"}));
    EXPECT_EQ(names(railDestinations(as(R::owner), S::salon)),
              list({"tables", "kitchen", "cash", "reports", "stock", "accounts", "menu", "statement", "staff", "settings"}));
    const Destinations salon = railDestinations(as(R::owner), S::salon);
    // The owner's salon rail has ten pages but only nine get a shortcut; the waiter's three all
    // get one.
    EXPECT_EQ(shortcutDestinations(salon).size(), 9u);
    EXPECT_EQ(shortcutDestinations(railDestinations(as(R::waiter), S::salon)).size(), 3u);
}

TEST(ShellDestinations, SideLandingAndSelection)
{
    const StaffAccess owner = as(R::owner);
    // Landing on paket; salon lands on its own first page.
    EXPECT_EQ(sideLandingDestination(owner, S::salon, false), D::tables);
    EXPECT_EQ(sideLandingDestination(owner, S::paket, false), D::orders);
    // A shared landing page stays on every side.
    const StaffAccess unknown = as(R::unknown);
    EXPECT_EQ(sideLandingDestination(unknown, S::paket, false), D::settings);

    // A stored page of another side, or one the user may no longer see, falls back.
    EXPECT_EQ(selectedOn(owner, S::paket, D::courier, false), D::courier);
    EXPECT_EQ(selectedOn(owner, S::paket, D::tables, false), D::orders);
    // statement is shared, so it counts as a page of whichever side is open and is kept.
    EXPECT_EQ(selectedOn(owner, S::salon, D::statement, false), D::statement);
    const StaffAccess desk = as(R::viewer);
    // A viewer has neither the paket side nor the courier page. The expected value is asked from
    // sideLandingDestination, which ties the fallback to that function rather than to a fixed
    // page.
    EXPECT_EQ(selectedOn(desk, S::paket, D::courier, false), sideLandingDestination(desk, S::paket, false));
}

TEST(ShellDestinations, StoredSideOnlyWhenTheUserHasIt)
{
    // A waiter has only salon and the delivery desk only paket, so the opposite stored side is
    // ignored. An owner has both, and there the stored salon wins over the paket that the landing
    // page would give.
    EXPECT_EQ(currentSide(as(R::waiter), S::paket, false), S::salon);
    EXPECT_EQ(currentSide(as(R::owner), S::salon, false), S::salon);
    EXPECT_EQ(currentSide(as(R::deliveryDesk), S::salon, false), S::paket);
}

TEST(ShellSides, RememberKeepsTwentyNewestFirstOut)
{
    QString pref;
    // Fills the store exactly to its limit. rememberSide returns the new text, so the result must
    // be assigned back each time. Odd numbers get salon, so u1 starts with salon and in the oldest
    // place.
    for (int i = 1; i <= 20; ++i)
        pref = rememberSide(pref, QStringLiteral("u%1").arg(i), i % 2 ? S::salon : S::paket);
    EXPECT_EQ(readSides(pref).size(), 20u);
    // u1 chooses again: moves to the newest place, nobody drops out.
    pref = rememberSide(pref, QStringLiteral("u1"), S::paket);
    auto sides = readSides(pref);
    ASSERT_EQ(sides.size(), 20u);
    // The back is the newest place and the front is the next to go. The value changed from salon
    // to paket as well, so the old entry was replaced and not doubled.
    EXPECT_EQ(sides.back(), std::make_pair(QStringLiteral("u1"), QStringLiteral("paket")));
    EXPECT_EQ(sides.front().first, QStringLiteral("u2"));
    // The 21st user pushes out the one who chose longest ago (u2).
    pref = rememberSide(pref, QStringLiteral("u21"), S::salon);
    sides = readSides(pref);
    ASSERT_EQ(sides.size(), 20u);
    EXPECT_EQ(sides.front().first, QStringLiteral("u3"));
    EXPECT_FALSE(storedSideOf(pref, QStringLiteral("u2")).has_value());
    // u1 is still here because it chose again; counted from its first choice it would have been
    // the oldest and the one to drop.
    EXPECT_EQ(storedSideOf(pref, QStringLiteral("u1")), S::paket);
}

TEST(ShellSides, DamagedOrForeignValuesReadAsNothing)
{
    // Only a JSON object is read, and in it only string values: of a, b and c just "salon"
    // remains, hence 1. Broken text, an array or a bare string gives an empty result rather than
    // an exception.
    const std::pair<const char*, std::size_t> cases[] = {
        {"", 0}, {"not json", 0}, {"[1,2]", 0}, {"\"salon\"", 0}, {"{\"a\":\"salon\",\"b\":3,\"c\":null}", 1},
    };
    for (const auto& [text, count] : cases)
        EXPECT_EQ(readSides(QString::fromLatin1(text)).size(), count) << text;
    // "mutfak" is a string but names no side, so the lookup finds nothing.
    EXPECT_FALSE(storedSideOf(QStringLiteral("{\"u\":\"mutfak\"}"), QStringLiteral("u")).has_value());
    // A damaged value is overwritten by the next choice.
    EXPECT_EQ(storedSideOf(rememberSide(QStringLiteral("{oops"), QStringLiteral("u"), S::paket), QStringLiteral("u")), S::paket);
}

TEST(ShellPosConfig, ActiveTablesNeedExplicitTrueInAnActiveArea)
{
    // The defaults differ: an area without the active field counts as active, a table without it
    // does not. Ids are compared as text, so the number 7 matches "7", and an id missing on both
    // sides matches too. A missing or wrongly typed list gives false.
    const std::pair<const char*, bool> cases[] = {
        {R"({"areas":[{"id":"a"}],"tables":[{"areaId":"a","active":true}]})", true},
        {R"({"areas":[{"id":"a"}],"tables":[{"areaId":"a"}]})", false},
        {R"({"areas":[{"id":"a","active":false}],"tables":[{"areaId":"a","active":true}]})", false},
        {R"({"areas":[{"id":"a"}],"tables":[{"areaId":"b","active":true}]})", false},
        {R"({"areas":[{"id":7}],"tables":[{"areaId":"7","active":true}]})", true},
        {R"({"areas":[{}],"tables":[{"active":true}]})", true},
        {R"({"tables":[{"areaId":"a","active":true}]})", false},
        {R"({"areas":"x","tables":{}})", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(posConfigHasActiveTables(parseJson(text)), expected) << text;
}

TEST(ShellCompactNavigation, BarsAndMoreSheetByRole)
{
    struct Case {
        R role;
        S side;
        QStringList primary;
        QStringList more;
    };
    // Together both lists hold the pages of the role's rail on that side, with at most four in
    // primary. The order is not that of the rail: menu moves up for the owner and statement comes
    // first for the viewer. With three pages or fewer, more stays empty.
    const Case cases[] = {
        {R::owner, S::paket, list({"orders", "courier", "menu", "messages"}), list({"statement", "customers", "integrations", "staff", "settings"})},
        {R::deliveryDesk, S::paket, list({"orders", "courier", "messages", "customers"}), list({"integrations", "settings"})},
        {R::waiter, S::salon, list({"tables", "ready", "settings"}), {}},
        {R::kitchen, S::salon, list({"kitchen", "settings"}), {}},
        {R::unknown, S::salon, list({"settings"}), {}},
        {R::viewer, S::salon, list({"statement", "tables", "cash", "reports"}), list({"stock", "accounts", "settings"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(roleLabel(c.role).toStdString());
        const auto nav = CompactNavigation::of(as(c.role), c.side);
        EXPECT_EQ(names(nav.primary), c.primary);
        EXPECT_EQ(names(nav.more), c.more);
    }
}

// A page added at run time follows the rules of the sixteen: it comes after them on its side's rail
// for those it admits, leaves the landing alone, and is gone for good once removed (its id is not
// given to the next page).
TEST(ShellDestinations, AnAddedPageJoinsItsSideAfterTheBuiltInOnes)
{
    // Nothing is set here about a legacy index or the cloud, and the page then has no index and
    // needs no cloud.
    DestinationFacts facts;
    facts.name = QStringLiteral("waste");
    facts.label = QStringLiteral("Fire");
    facts.side = S::salon;
    // The page brings its own rule for who sees it. It asks for a permission, not a role: the
    // owner has stockManage, the kitchen does not.
    facts.visible = [](const StaffAccess& access) { return access.can(RestaurantPermission::stockManage); };
    facts.pos = true;
    const D waste = addDestination(facts);
    EXPECT_TRUE(knownDestination(waste));
    EXPECT_EQ(destinationName(waste), QStringLiteral("waste"));
    EXPECT_EQ(destinationLabel(waste), QStringLiteral("Fire"));
    EXPECT_EQ(navKey(waste), QStringLiteral("nav-waste"));
    EXPECT_FALSE(legacyIndex(waste).has_value());
    EXPECT_TRUE(isPos(waste));
    EXPECT_FALSE(needsCloud(waste));

    // Taken while the page is present and used again after the removal, when a fresh list must be
    // exactly one shorter. The check for empty comes before back(), which is undefined on an empty
    // list.
    const Destinations ownerSalon = sideDestinations(as(R::owner), S::salon);
    ASSERT_FALSE(ownerSalon.empty());
    EXPECT_EQ(ownerSalon.back(), waste);
    EXPECT_EQ(allDestinations().back(), waste);
    EXPECT_FALSE(visibleFor(waste, as(R::kitchen)));
    EXPECT_EQ(landingDestination(as(R::owner), false), D::orders);
    EXPECT_EQ(selectedOn(as(R::owner), S::salon, waste, false), waste);
    EXPECT_EQ(selectedOn(as(R::owner), S::paket, waste, false), D::orders) << "a salon page is not shown on the paket side";

    // The page outlives the test unless it is removed; left in, it would turn up in the owner's
    // page lists of tests that run later.
    removeDestination(waste);
    EXPECT_FALSE(knownDestination(waste));
    EXPECT_FALSE(visibleFor(waste, as(R::owner)));
    EXPECT_EQ(sideDestinations(as(R::owner), S::salon).size(), ownerSalon.size() - 1);
    EXPECT_EQ(allDestinations().size(), 16u);
    // Uses the same facts, so only the id can differ. If the old id were handed out again, a
    // reference kept to the removed page would open the new one.
    const D next = addDestination(facts);
    EXPECT_NE(next, waste);
    removeDestination(next);
    // The sixteen cannot be removed.
    removeDestination(D::settings);
    EXPECT_TRUE(knownDestination(D::settings));
    EXPECT_EQ(allDestinations().size(), 16u);
}
