// The sandbox's day of traffic at any pace (/sandbox/orders/advance): orders arrive on the board
// and the oldest leave it, delivered, into the history.
#include "signed_in_sandbox.h"

#include <set>

using namespace sandbox_tests;

namespace {

// Moves the board forward with explicit advance requests and compares the active and history lists
// before and after. The orders on the board at the start are remembered by id, which later tells
// them apart from the new arrivals. The steps build on each other: the growth by six fixes the
// numbers that the shrinking to three is checked against.
class SandboxOrderTraffic : public SignedInSandboxTest {
protected:
    // The limit of 200 lets the loops below see the whole active list in one page, as long as the
    // board stays under that size.
    [[nodiscard]] Json orders(const std::string& scope) const
    {
        return get(*m_cloud, "/orders?scope=" + scope + "&limit=200&offset=0", bearer(m_token)).data();
    }
};

TEST_F(SandboxOrderTraffic, OrdersArriveAndTheOldestLeaveDeliveredIntoTheHistory)
{
    const Json activeBefore = orders("ACTIVE");
    const int historyBefore = orders("HISTORY")["total"].get<int>();
    std::set<std::string> oldest;
    for (const Json& order : activeBefore["items"])
        oldest.insert(order["id"].get<std::string>());

    // Keeping up to 200 leaves room for the six arrivals, so nothing has to be delivered in this
    // step.
    const Answer grown = post(*m_cloud, "/sandbox/orders/advance", {{"arrive", 6}, {"keepActive", 200}});
    ASSERT_EQ(grown.status, 200) << grown.body.dump();
    EXPECT_EQ(grown.data()["arrived"], 6);
    EXPECT_EQ(grown.data()["delivered"], 0);
    const Json activeGrown = orders("ACTIVE");
    EXPECT_EQ(activeGrown["total"].get<std::size_t>(), oldest.size() + 6);
    EXPECT_EQ(grown.data()["active"], activeGrown["total"]);
    int pending = 0;
    for (const Json& order : activeGrown["items"]) {
        // Only ids that were not there before are counted, so orders already pending at the start
        // do not blur the result.
        if (!oldest.contains(order["id"].get<std::string>()))
            pending += order["marketplaceDecision"] == "PENDING" ? 1 : 0;
    }
    EXPECT_EQ(pending, 6);

    // Keeping three: every order that was on the board before leaves, and the first three of the six.
    const Answer shrunk = post(*m_cloud, "/sandbox/orders/advance", {{"arrive", 0}, {"keepActive", 3}});
    ASSERT_EQ(shrunk.status, 200) << shrunk.body.dump();
    // With 8 orders at the start, the board holds 14; keeping 3 delivers 11, which is 8 + 3.
    EXPECT_EQ(shrunk.data()["delivered"].get<std::size_t>(), oldest.size() + 3);
    EXPECT_EQ(shrunk.data()["active"], 3);
    const Json activeAfter = orders("ACTIVE");
    ASSERT_EQ(activeAfter["total"], 3);
    for (const Json& order : activeAfter["items"])
        EXPECT_FALSE(oldest.contains(order["id"].get<std::string>()));
    const Json history = orders("HISTORY");
    EXPECT_EQ(history["total"].get<std::size_t>(), std::size_t(historyBefore) + oldest.size() + 3);
    for (const Json& order : history["items"]) {
        // History also holds earlier orders and three of the arrivals; only those from the
        // starting board are checked here.
        if (!oldest.contains(order["id"].get<std::string>()))
            continue;
        EXPECT_EQ(order["status"], "DELIVERED");
        EXPECT_FALSE(order["deliveredAt"].is_null());
        EXPECT_NE(order["marketplaceDecision"], "PENDING");
    }

    // Too many arrivals at once and a missing keepActive are both refused with 400.
    EXPECT_EQ(post(*m_cloud, "/sandbox/orders/advance", {{"arrive", 501}, {"keepActive", 3}}).status, 400);
    EXPECT_EQ(post(*m_cloud, "/sandbox/orders/advance", {{"arrive", 1}}).status, 400);
}

} // namespace
