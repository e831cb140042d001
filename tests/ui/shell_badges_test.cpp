/*
 * Checks the numbers and colours that ShellBadges gives to destinations. Each table row fills a
 * fake cloud with orders and unread counts, loads them into a workspace, and hands ShellBadges
 * callbacks for the context, the user's rights and the unseen alerts. The colour test needs no
 * cloud: registered destinations and an empty context are enough.
 */
#include "shell/shell_badges.h"

#include "cloud/workspace.h"
#include "shell/shell_destinations.h"
#include "ui/status.h"
#include "widgets/shell_destination.h"

#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/test_workspace.h"
#include "destination_alias.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The fields up to canMessage are inputs, the last two are expected results. The rows fill them by
// position, so a new field must keep this order.
struct BadgeCase {
    const char* name;
    int pendingOrders;
    int unseenOrders;
    qint64 unreadMessages;
    qint64 unreadAnnouncements;
    bool canMessage;
    int ordersBadge;
    int paketCount;
};

Json pendingOrder(int n)
{
    const std::string id = "o" + std::to_string(n);
    return {{"id", id},
            {"restaurantId", "rest-1"},
            {"source", "TRENDYOL"},
            {"status", "CREATED"},
            {"marketplaceDecision", "PENDING"},
            {"createdAt", "2025-03-05T08:59:00Z"}};
}

} // namespace

class ShellBadgesTest : public testing::TestWithParam<BadgeCase> {
protected:
    void SetUp() override
    {
        Json session = FakeCloud::session();
        session["user"]["restaurantStaffRole"] = "OWNER";
        cloud.signIn(session);
        cloud.serveQuietRestaurant();
        // The profile read answers with the same edited user as the session, so both name the
        // owner role.
        cloud.onJson("GET", "/auth/me", wrap(session["user"]));
        shell::registerShellDestinations();
    }

    FakeCloud cloud {FakeHttpServer::Mode::Http};
};

// The delivery side's count adds the pending marketplace orders, the alerts not yet seen and,
// where the user may message, the unread messages and announcements.
TEST_P(ShellBadgesTest, CountsTheDeliverySideFromTheWorkspaceAndTheAlerts)
{
    const BadgeCase& c = GetParam();
    Json orders = Json::array();
    for (int n = 0; n < c.pendingOrders; ++n)
        orders.push_back(pendingOrder(n));
    cloud.onJson("GET", "/orders", wrap(orders));
    cloud.onJson("GET", "/orders/conversations/unread-summary", wrap({{"unreadMessageCount", c.unreadMessages}}));
    cloud.onJson("GET", "/broadcast-notifications/unread-summary", wrap({{"unreadCount", c.unreadAnnouncements}}));
    const std::unique_ptr<cloud::Workspace> workspace = refreshedWorkspace(*cloud.api);
    // The unread counts are a read of their own beside the refresh.
    runTask(workspace->refreshUnread());
    // Asserted first, so that a wrong total below points at the sum and not at counts that never
    // loaded.
    ASSERT_EQ(workspace->unreadMessages(), c.unreadMessages);
    ASSERT_EQ(workspace->unreadAnnouncements(), c.unreadAnnouncements);

    shell::ShellBadges::Inputs inputs;
    // The callbacks hold this raw pointer and a reference to the row. Both outlive badges, which
    // is declared last and destroyed first.
    cloud::Workspace* shown = workspace.get();
    inputs.context = [shown] {
        widgets::DestinationContext context;
        context.workspace = shown;
        return context;
    };
    // Only the messages right varies between rows; every other destination is allowed.
    inputs.can = [&c](D d) { return d != D::messages || c.canMessage; };
    inputs.unseenOrders = [&c] { return c.unseenOrders; };
    const shell::ShellBadges badges(std::move(inputs));
    EXPECT_EQ(badges.badgeOf(D::orders), c.ordersBadge);
    EXPECT_EQ(badges.paketCount(), c.paketCount);
}

// In "unseenAlerts" the orders badge stays 1 while the total is 1 + 2 = 3. "unreadWithoutMessages"
// has the same counts as "unread", but without the right its total falls from 4 to 0. The names
// become test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ShellBadgesTest,
                         testing::Values(BadgeCase {"nothing", 0, 0, 0, 0, true, 0, 0}, BadgeCase {"pendingOrders", 2, 0, 0, 0, true, 2, 2},
                                         BadgeCase {"unseenAlerts", 1, 2, 0, 0, true, 1, 3}, BadgeCase {"unread", 0, 0, 3, 1, true, 0, 4},
                                         BadgeCase {"unreadWithoutMessages", 0, 0, 3, 1, false, 0, 0},
                                         BadgeCase {"everything", 1, 2, 3, 1, true, 1, 7}),
                         [](const testing::TestParamInfo<BadgeCase>& param) { return std::string(param.param.name); });

// Each destination's badge takes the colour of the tone its feature registered.
TEST(ShellBadgesColours, FollowTheToneEachFeatureRegistered)
{
    shell::registerShellDestinations();
    shell::ShellBadges::Inputs inputs;
    inputs.context = [] { return widgets::DestinationContext(); };
    const shell::ShellBadges badges(std::move(inputs));
    EXPECT_EQ(badges.badgeColour(D::orders), ui::toneColours(ui::StatusTone::warning).foreground);
    EXPECT_EQ(badges.badgeColour(D::messages), ui::toneColours(ui::StatusTone::danger).foreground);
    // Without a store nothing is low or out: the stock badge would be amber.
    EXPECT_EQ(badges.badgeColour(D::stock), ui::toneColours(ui::StatusTone::warning).foreground);
}
