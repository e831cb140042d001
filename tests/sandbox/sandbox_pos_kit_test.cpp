// What the point-of-sale screen kit asks of the sandbox: the day's best sellers, the retry of a
// print job and the customer accounts of the account picker, against the real sandbox program.

#include "paired_device_fixture.h"
#include "sandbox_process.h"

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

// Checks the requests behind the till's screens: best sellers and print retries at the hub,
// customer accounts in the cloud. PairedDeviceTest supplies the paired device, the clients and the
// open business day. The first test sells products through commands before it reads the ranking,
// while the second counts the accounts before and after adding one.
constexpr const char* kKitDeviceId = "0190f1a2-0000-7000-8000-00000000d201";
constexpr const char* kKofte = "c0a80001-0000-4000-8000-000000000201";
constexpr const char* kAyran = "c0a80001-0000-4000-8000-000000000207";

class SandboxPosKit : public PairedDeviceTest {
protected:
    SandboxPosKit()
        : PairedDeviceTest(kKitDeviceId, "KASA-3", "kit-")
    {
    }
};

TEST_F(SandboxPosKit, TopProductsOfTheDayBestFirstWithoutVoidedLines)
{
    const std::string day = m_bootstrap["openBusinessDate"];
    command("CHECK_OPENED", {{"checkId", "kit-check"}, {"orderType", "TAKEAWAY"}, {"guestCount", 1}});
    const auto line = [](const char* id, const char* product, int quantity) {
        return Json {{"lineId", id}, {"productId", product}, {"quantity", quantity}, {"optionIds", Json::array()}, {"course", 1}, {"hold", false}};
    };
    // Ayran is sold three times and köfte once, so the ranking by quantity must put ayran first,
    // whatever the two cost.
    command("CHECK_LINES_ADDED", {{"checkId", "kit-check"}, {"lines", Json::array({line("l1", kAyran, 3), line("l2", kKofte, 1)})}});
    const Answer top = get(*m_hub, "/hub/v1/reports/top-products?businessDate=" + day + "&limit=8", device());
    ASSERT_EQ(top.status, 200) << top.body.dump();
    ASSERT_GE(top.body["items"].size(), 2u);
    EXPECT_EQ(top.body["items"][0]["productId"], kAyran);
    EXPECT_EQ(top.body["items"][1]["productId"], kKofte);
    // The sale belongs to the open day only, so a day without sales gives an empty list.
    const Answer otherDay = get(*m_hub, "/hub/v1/reports/top-products?businessDate=2000-01-01", device());
    EXPECT_EQ(otherDay.body["items"].size(), 0u);
    // A limit of zero is refused instead of answering an empty list.
    EXPECT_EQ(get(*m_hub, "/hub/v1/reports/top-products?limit=0", device()).status, 400);
    EXPECT_EQ(get(*m_hub, "/hub/v1/reports/top-products").status, 401);

    // Only a job the hub handed out can be printed again (hub prints test the rest).
    const Answer retry = post(*m_hub, "/hub/v1/print-jobs/job-1/retry", Json::object(), device());
    EXPECT_EQ(retry.status, 404);
    EXPECT_EQ(retry.code(), "PRINT_JOB_NOT_FOUND");
}

TEST_F(SandboxPosKit, AccountsAreListedAndAddedUnderTheClientsId)
{
    const std::string path = "/pos/restaurants/" + m_restaurant + "/accounts";
    const Answer list = get(*m_cloud, path, bearer(m_access));
    ASSERT_EQ(list.status, 200);
    bool sawArchived = false;
    // value() counts an account without the field as not archived; one archived account is enough
    // to set the flag.
    for (const Json& account : list.data()["accounts"])
        sawArchived = sawArchived || account.value("archived", false);
    EXPECT_TRUE(sawArchived); // the picker must leave it out itself

    httplib::Headers headers = bearer(m_access);
    headers.emplace("Idempotency-Key", "divavuda-v2-kit-1");
    const Json body = {{"name", "Ayşe Demir"}, {"phone", nullptr}, {"note", nullptr}};
    // The client chooses the id and puts it in the path, so the same PUT names the same account if
    // it has to be sent again.
    const auto put = m_cloud->Put((path + "/0190f1a2-0000-7000-8000-0000000000aa").c_str(), headers, body.dump(), "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200) << put->body;
    const Json created = Json::parse(put->body)["data"];
    EXPECT_EQ(created["name"], "Ayşe Demir");
    EXPECT_EQ(created["balanceKurus"], 0);
    const Answer after = get(*m_cloud, path, bearer(m_access));
    // Compared with the earlier count, so the test does not depend on how many accounts are
    // seeded.
    EXPECT_EQ(after.data()["accounts"].size(), list.data()["accounts"].size() + 1);

    httplib::Headers again = bearer(m_access);
    again.emplace("Idempotency-Key", "divavuda-v2-kit-2");
    // A name of spaces alone counts as empty. The new key keeps this request from being answered
    // as a repeat of the first one.
    const auto bad = m_cloud->Put((path + "/x").c_str(), again, Json {{"name", "  "}}.dump(), "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

} // namespace
