// The sandbox's cloud and hub describe one restaurant: the cloud's own menu is the menu the hub
// sells, the settings name products of that menu, and the reports of the cloud and the hub and the
// hub's day end count the same checks for the same business day.

#include "paired_device_fixture.h"
#include "sandbox_process.h"

#include <QDate>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace sandbox_tests;

namespace {

constexpr const char* kDeviceId = "0190f1a2-0000-7000-8000-00000000d207";

// Runs on a device already paired with the hub. The base fixture supplies both clients, the access
// token, the hub's bootstrap document and the command() helper that the tests send till actions
// with.
class SandboxOneStory : public PairedDeviceTest {
protected:
    SandboxOneStory()
        : PairedDeviceTest(kDeviceId, "KASA-7", "story-")
    {
    }

    /// The cloud's own menu as the settings pages read it (every page, "MANUAL" rows).
    std::vector<Json> ownMenu() const
    {
        std::vector<Json> rows;
        // The step must equal the page limit, or rows would be skipped or read twice. With a total
        // of 120 the offsets are 0, 50 and 100; the loop then stops, as 150 is past the end.
        for (int offset = 0;; offset += 50) {
            const Answer page = get(*m_cloud, "/v1/restaurants/" + m_restaurant + "/products?limit=50&offset=" + std::to_string(offset),
                                    bearer(m_access));
            EXPECT_EQ(page.status, 200) << page.body.dump();
            for (const Json& row : page.data()["items"]) {
                // A row without a source counts as the restaurant's own.
                if (row.value("source", std::string("MANUAL")) == "MANUAL")
                    rows.push_back(row);
            }
            // The status is tested first, so a failed page ends the loop without its total being
            // read.
            if (page.status != 200 || offset + 50 >= page.data()["total"].get<qint64>())
                break;
        }
        return rows;
    }
};

// Compares the two menus product by product, then checks that the settings held by the cloud and
// those sent by the hub refer only to that menu.
TEST_F(SandboxOneStory, TheCloudsOwnMenuIsTheMenuTheHubSells)
{
    // Indexed by id, because the two lists need not come in the same order.
    std::map<std::string, Json> hubProducts;
    for (const Json& product : m_bootstrap["products"])
        hubProducts[product["id"]] = product;
    const std::vector<Json> menu = ownMenu();
    ASSERT_GE(menu.size(), 10u);
    // With equal sizes, finding each menu row at the hub below also shows that the hub sells
    // nothing extra.
    ASSERT_EQ(menu.size(), hubProducts.size());
    std::set<std::string> menuIds;
    std::set<std::string> categories;
    for (const Json& row : menu) {
        const std::string id = row["id"];
        menuIds.insert(id);
        categories.insert(row["category"].get<std::string>());
        // Checked before the lookup, because operator[] on a map would quietly insert an empty
        // product for an unknown id.
        ASSERT_TRUE(hubProducts.contains(id)) << row["name"] << " is not on the till";
        const Json& sold = hubProducts[id];
        EXPECT_EQ(sold["name"], row["name"]);
        EXPECT_EQ(sold["category"], row["category"]);
        EXPECT_EQ(sold["priceKurus"], row["priceKurus"]);
        EXPECT_EQ(sold["active"], row["active"]);
    }

    // What the settings name is on that menu: the quick products (on sale), the per-product
    // settings, the recipes, and the categories of the stations page.
    const Answer config = get(*m_cloud, "/v1/pos/restaurants/" + m_restaurant + "/config", bearer(m_access));
    ASSERT_EQ(config.status, 200);
    // The same checks run on the cloud's configuration and on the copy in the hub's bootstrap. The
    // pointers avoid copying the documents, which both outlive the loop.
    const Json* sources[] = {&config.data(), &m_bootstrap["config"]};
    for (const Json* source : sources) {
        const Json& quick = (*source)["settings"]["quickProductIds"];
        ASSERT_FALSE(quick.empty());
        for (const Json& id : quick) {
            ASSERT_TRUE(menuIds.contains(id.get<std::string>())) << id;
            EXPECT_EQ(hubProducts[id.get<std::string>()]["active"], true) << id;
        }
        for (const Json& setting : (*source)["productSettings"])
            EXPECT_TRUE(menuIds.contains(setting["productId"].get<std::string>()));
        for (const Json& recipe : (*source)["recipes"])
            EXPECT_TRUE(menuIds.contains(recipe["productId"].get<std::string>()));
        std::set<std::string> routed;
        for (const Json& setting : (*source)["categorySettings"])
            routed.insert(setting["category"].get<std::string>());
        // Equality of the sets works both ways: each category on the menu has a setting, and no
        // setting names a category that is missing from it.
        EXPECT_EQ(routed, categories);
    }
    // Arrays compare element by element, so the quick products must also be in the same order.
    EXPECT_EQ(config.data()["settings"]["quickProductIds"], m_bootstrap["config"]["settings"]["quickProductIds"]);
}

// Starts from an empty day, closes one paid check and voids another, then compares three accounts
// of that day: the hub's report, the cloud's report and the hub's day summary.
TEST_F(SandboxOneStory, TheHubsDayAndTheCloudsCopyCountTheSameChecks)
{
    // The date comes from the hub's open business day, not from the machine's clock, because the
    // sales are booked on that day.
    const std::string today = m_bootstrap["openBusinessDate"];
    const std::string reportPath = "/v1/pos/restaurants/" + m_restaurant + "/reports/sales?from=" + today + "&to=" + today;
    // The day the hub opened with starts empty everywhere.
    EXPECT_EQ(get(*m_hub, "/hub/v1/reports/sales?businessDate=" + today, device()).body["totals"]["checks"], 0);
    EXPECT_EQ(get(*m_cloud, reportPath, bearer(m_access)).data()["totals"]["checks"], 0);

    // One table's köfte and ayran, paid in cash and closed; another check voided.
    const std::string table = m_bootstrap["config"]["tables"][0]["id"];
    command("SHIFT_OPENED", {{"shiftId", "story-shift"}, {"openingCashKurus", 10000}});
    command("CHECK_OPENED", {{"checkId", "story-1"}, {"orderType", "DINE_IN"}, {"tableId", table}, {"guestCount", 2}});
    // Builds one order line of quantity one with no options; the second argument is the product's
    // id, not the whole product.
    const auto line = [](const char* id, const Json& product) {
        return Json {{"lineId", id}, {"productId", product}, {"quantity", 1}, {"optionIds", Json::array()}, {"course", 1}, {"hold", false}};
    };
    const Json& products = m_bootstrap["products"];
    const Json added = command("CHECK_LINES_ADDED",
                               {{"checkId", "story-1"}, {"lines", Json::array({line("l1", products[0]["id"]), line("l2", products[6]["id"])})}});
    // The total is taken from the hub's own answer instead of being added up from menu prices. It
    // pays the check in full and is the amount that both reports and the summary must show.
    const qint64 total = added["checks"][0]["totals"]["totalKurus"];
    command("CHECK_PAYMENT_ADDED",
            {{"checkId", "story-1"}, {"paymentId", "story-pay"}, {"method", "CASH"}, {"amountKurus", total}, {"allocation", {{"kind", "FULL"}}}});
    command("CHECK_CLOSED", {{"checkId", "story-1"}, {"printReceipt", false}});
    // This check has no table and no lines. Once voided it must appear only in the voided count,
    // leaving the number of checks at one.
    command("CHECK_OPENED", {{"checkId", "story-2"}, {"orderType", "TAKEAWAY"}, {"tableId", nullptr}, {"guestCount", 1}});
    command("CHECK_VOIDED", {{"checkId", "story-2"}, {"reason", "Yanlış giriş"}});

    const Answer hub = get(*m_hub, "/hub/v1/reports/sales?businessDate=" + today, device());
    const Answer cloud = get(*m_cloud, reportPath, bearer(m_access));
    const Answer summary = get(*m_hub, "/hub/v1/day-summary?businessDate=" + today, device());
    ASSERT_EQ(hub.status, 200);
    ASSERT_EQ(cloud.status, 200) << cloud.body.dump();
    ASSERT_EQ(summary.status, 200);
    // Compares the whole totals objects, so a difference in any field fails, not only in those
    // checked by name below.
    EXPECT_EQ(hub.body["totals"], cloud.data()["totals"]);
    EXPECT_EQ(cloud.data()["totals"]["checks"], 1);
    EXPECT_EQ(cloud.data()["totals"]["netKurus"], total);
    EXPECT_EQ(summary.body["checkCount"], 1);
    EXPECT_EQ(summary.body["voidedCheckCount"], 1);
    EXPECT_EQ(summary.body["totalKurus"], total);

    // Earlier days keep their seeded history, the same from both.
    const std::string yesterday = QDate::fromString(QString::fromStdString(today), QStringLiteral("yyyy-MM-dd"))
                                      .addDays(-1)
                                      .toString(QStringLiteral("yyyy-MM-dd"))
                                      .toStdString();
    const Answer before = get(*m_cloud, "/v1/pos/restaurants/" + m_restaurant + "/reports/sales?from=" + yesterday + "&to=" + today,
                              bearer(m_access));
    ASSERT_EQ(before.status, 200);
    // The range includes today, which has one closed check, so at least nine of the ten must come
    // from the day before.
    EXPECT_GE(before.data()["totals"]["checks"].get<qint64>(), 10);
}

} // namespace
