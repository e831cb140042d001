// What the kitchen display, the cash screen and the day end ask of the sandbox hub: kitchen
// tickets per station, shifts, the day summary, closed days and the prints, against the real
// sandbox program.

#include "paired_device_fixture.h"
#include "sandbox_process.h"

#include <gtest/gtest.h>

#include <set>

using namespace sandbox_tests;

namespace {

constexpr const char* kDeviceId = "0190f1a2-0000-7000-8000-00000000d228";
constexpr const char* kKofte = "c0a80001-0000-4000-8000-000000000201";
constexpr const char* kAyran = "c0a80001-0000-4000-8000-000000000207";

// SetUp of the base runs anew for each test, so each one talks to its own sandbox process and
// pairing, and fixed ids such as bo-check cannot meet rows from another test. The counter is
// raised before use, so the command ids run bo-1, bo-2 and so on.
class SandboxBackOffice : public PairedDeviceTest {
protected:
    SandboxBackOffice()
        : PairedDeviceTest(kDeviceId, "MUTFAK-1", "bo-")
    {
    }
};

TEST_F(SandboxBackOffice, FiredLinesBecomeTicketsPerStationUntilServed)
{
    // The table id comes from the bootstrap the hub has just served, so the check is opened on a
    // table the hub knows.
    const std::string table = m_bootstrap["config"]["tables"][0]["id"];
    command("CHECK_OPENED", {{"checkId", "bo-check"}, {"orderType", "DINE_IN"}, {"tableId", table}, {"guestCount", 2}});
    const auto line = [](const char* id, const char* product, int quantity) {
        return Json {{"lineId", id}, {"productId", product}, {"quantity", quantity}, {"optionIds", Json::array()}, {"course", 1}, {"hold", false}};
    };
    // Adding lines does not send them to the kitchen, even with hold false: the ticket list stays
    // empty until CHECK_LINES_FIRED.
    const Json added = command("CHECK_LINES_ADDED",
                               {{"checkId", "bo-check"}, {"lines", Json::array({line("l1", kKofte, 2), line("l2", kAyran, 1)})}});
    EXPECT_EQ(get(*m_hub, "/hub/v1/kitchen", device()).body.size(), 0u) << "nothing fired yet";
    command("CHECK_LINES_FIRED", {{"checkId", "bo-check"}});

    const Answer all = get(*m_hub, "/hub/v1/kitchen", device());
    ASSERT_EQ(all.status, 200) << all.body.dump();
    std::set<std::string> stations;
    for (const Json& ticket : all.body) {
        stations.insert(ticket["stationId"].get<std::string>());
        EXPECT_EQ(ticket["checkId"], "bo-check");
        EXPECT_TRUE(ticket["firedAt"].is_string());
        for (const Json& kitchenLine : ticket["lines"])
            EXPECT_EQ(kitchenLine["kitchenStatus"], "QUEUED");
    }
    // An empty list would pass the loop above without checking anything, and the next line reads
    // element 0.
    ASSERT_FALSE(stations.empty());
    const std::string station = all.body[0]["stationId"];
    const Answer one = get(*m_hub, "/hub/v1/kitchen?stationId=" + station, device());
    for (const Json& ticket : one.body)
        EXPECT_EQ(ticket["stationId"], station);

    // Ready tickets stay for a while; served ones leave the kitchen.
    command("KITCHEN_STATUS_SET", {{"checkId", "bo-check"}, {"lineIds", {"l1", "l2"}}, {"status", "READY"}});
    EXPECT_EQ(get(*m_hub, "/hub/v1/kitchen", device()).body.size(), all.body.size());
    command("KITCHEN_STATUS_SET", {{"checkId", "bo-check"}, {"lineIds", {"l1", "l2"}}, {"status", "SERVED"}});
    EXPECT_EQ(get(*m_hub, "/hub/v1/kitchen", device()).body.size(), 0u);
    // Without the device's headers the hub answers 401, so the empty list just above was a real
    // answer to a paired device.
    EXPECT_EQ(get(*m_hub, "/hub/v1/kitchen").status, 401);
    (void)added;
}

TEST_F(SandboxBackOffice, ShiftsSummaryClosedDaysAndPrints)
{
    // The day comes from the hub's bootstrap and not from the local clock, so the queries below
    // ask about the day the hub itself holds open.
    const std::string day = m_bootstrap["openBusinessDate"];
    command("SHIFT_OPENED", {{"shiftId", "bo-shift"}, {"openingCashKurus", 10000}});
    const Answer shifts = get(*m_hub, "/hub/v1/shifts?businessDate=" + day, device());
    ASSERT_EQ(shifts.status, 200);
    ASSERT_EQ(shifts.body.size(), 1u);
    EXPECT_EQ(shifts.body[0]["status"], "OPEN");
    EXPECT_EQ(get(*m_hub, "/hub/v1/shifts?businessDate=2000-01-01", device()).body.size(), 0u);
    // A well-formed day without shifts gives an empty list, while text that is not a date is
    // refused with 400.
    EXPECT_EQ(get(*m_hub, "/hub/v1/shifts?businessDate=bugün", device()).status, 400);

    const Answer summary = get(*m_hub, "/hub/v1/day-summary?businessDate=" + day, device());
    ASSERT_EQ(summary.status, 200);
    EXPECT_EQ(summary.body["cash"]["openingKurus"], 10000);
    EXPECT_EQ(get(*m_hub, "/hub/v1/day-summary", device()).status, 400);

    // The restaurant has no printer yet: a print nothing could take is refused, not taken.
    EXPECT_EQ(post(*m_hub, "/hub/v1/print/shift", Json {{"shiftId", "bo-shift"}}, device()).code(), "PRINTER_NOT_SET");
    // The answer is 404 although no printer is set either: an unknown shift is reported ahead of
    // the missing printer.
    EXPECT_EQ(post(*m_hub, "/hub/v1/print/shift", Json {{"shiftId", "yok"}}, device()).status, 404);
    EXPECT_EQ(post(*m_hub, "/hub/v1/print/drawer", Json::object(), device()).code(), "CASH_DRAWER_NOT_SET");
    EXPECT_EQ(post(*m_hub, "/hub/v1/print/day", Json {{"businessDate", day}}, device()).status, 404) << "the day is still open";

    // The drawer is counted 1000 kuruş below the opening 10000, and the close is still accepted,
    // since command() expects status 200.
    command("SHIFT_CLOSED", {{"shiftId", "bo-shift"}, {"countedCashKurus", 9000}});
    command("DAY_CLOSED", {{"dayClosureId", "bo-day"}, {"businessDate", day}, {"fiscalZTotalKurus", 123456}});
    const Answer closed = get(*m_hub, "/hub/v1/day-closures", device());
    ASSERT_EQ(closed.status, 200);
    ASSERT_EQ(closed.body.size(), 1u);
    EXPECT_EQ(closed.body[0]["businessDate"], day);
    EXPECT_EQ(closed.body[0]["fiscalZTotalKurus"], 123456);
    // The same request got 404 while the day was open. Now the closed day is found, so the missing
    // printer is what stops it, with 409.
    const Answer print = post(*m_hub, "/hub/v1/print/day", Json {{"businessDate", day}}, device());
    EXPECT_EQ(print.status, 409);
    EXPECT_EQ(print.code(), "PRINTER_NOT_SET");
}

} // namespace
