// The sandbox's stock: lines sent to the kitchen draw their recipes down as the hub's own
// movements, an entry starts a level that sales opened, the history reads back newest first on
// the hub and page by page on the cloud, and recipes saved in the cloud reach the hub.

#include "paired_device_fixture.h"
#include "sandbox_process.h"

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

constexpr const char* kStockDeviceId = "0190f1a2-0000-7000-8000-00000000d233";
// The tests name products by the sandbox seed's ids; the sums below depend on the recipes the seed
// gives the first two.
constexpr const char* kKofte = "c0a80001-0000-4000-8000-000000000201";
constexpr const char* kDurum = "c0a80001-0000-4000-8000-000000000203";
constexpr const char* kSalata = "c0a80001-0000-4000-8000-000000000206";

// The fixture supplies a paired device, the hub and the cloud, so each test can send commands to
// the hub and ask either side what became of them.
class SandboxStock : public PairedDeviceTest {
protected:
    SandboxStock()
        : PairedDeviceTest(kStockDeviceId, "KASA-1", "st-")
    {
    }

    // Every line is in course 1 and not on hold, so firing a check by its id alone sends all of
    // them.
    static Json line(const char* id, const char* product, int quantity)
    {
        return Json {{"lineId", id}, {"productId", product}, {"quantity", quantity}, {"optionIds", Json::array()}, {"course", 1}, {"hold", false}};
    }

    // Gives a null Json when the answer carries no level for the item. is_object() therefore tells
    // an item the command left alone from one whose level is zero.
    [[nodiscard]] Json levelOf(const Json& answer, const std::string& item) const
    {
        for (const Json& level : answer.value("stockLevels", Json::array())) {
            if (level["stockItemId"] == item)
                return level;
        }
        return Json();
    }
};

TEST_F(SandboxStock, SentLinesDrawTheirRecipesDownAndTheHistoryReadsBack)
{
    // The figures below come from the seed's recipes, so the test stops here if their number has
    // changed.
    ASSERT_EQ(m_bootstrap["config"]["recipes"].size(), 4u);
    // Quantities are in thousandths of the item's unit: 2500 of kıyma is 2.5 kg, and 180 g in a
    // recipe is 180.
    command("STOCK_MOVEMENT_RECORDED", {{"movementId", "count-1"}, {"stockItemId", "stock-kiyma"}, {"kind", "COUNT"}, {"quantityMilli", 2500}});
    const std::string table = m_bootstrap["config"]["tables"][0]["id"];
    command("CHECK_OPENED", {{"checkId", "st-check"}, {"orderType", "DINE_IN"}, {"tableId", table}, {"guestCount", 2}});
    command("CHECK_LINES_ADDED",
            {{"checkId", "st-check"}, {"lines", Json::array({line("l1", kKofte, 2), line("l2", kDurum, 2), line("l3", kSalata, 1)})}});
    const Json fired = command("CHECK_LINES_FIRED", {{"checkId", "st-check"}});

    // Köfte 2 × 180 g and dürüm 2 × 150 g of kıyma; the dürüm's lavaş opens a level not started.
    const Json kiyma = levelOf(fired, "stock-kiyma");
    // Stops with the whole answer printed, since indexing a const null Json by a key throws.
    ASSERT_TRUE(kiyma.is_object()) << fired.dump();
    EXPECT_EQ(kiyma["levelMilli"], 2500 - 360 - 300);
    EXPECT_TRUE(kiyma["startedAt"].is_string());
    const Json lavas = levelOf(fired, "stock-lavas");
    // A sale is not refused for lack of stock: two dürüm take 1000 each from nothing, which leaves
    // −2000. The level stays unstarted until a movement such as the entry below.
    EXPECT_EQ(lavas["levelMilli"], -2000);
    EXPECT_TRUE(lavas["startedAt"].is_null());
    // One movement for each line and ingredient: köfte's kıyma, dürüm's kıyma and dürüm's lavaş.
    // The two kıyma draws are not summed into one, and the salad adds none.
    ASSERT_EQ(fired["stockMovements"].size(), 3u);
    for (const Json& movement : fired["stockMovements"]) {
        EXPECT_EQ(movement["kind"], "CONSUMPTION");
        EXPECT_EQ(movement["byUserId"], "hub");
        EXPECT_EQ(movement["checkId"], "st-check");
    }

    // An entry starts the lavaş level from where the sales left it.
    const Json entry = command("STOCK_MOVEMENT_RECORDED",
                               {{"movementId", "in-1"}, {"stockItemId", "stock-lavas"}, {"kind", "IN"}, {"quantityMilli", 50000}});
    // The entry adds to the negative level and does not start again from zero: −2000 + 50000 =
    // 48000.
    EXPECT_EQ(levelOf(entry, "stock-lavas")["levelMilli"], 48000);
    EXPECT_TRUE(levelOf(entry, "stock-lavas")["startedAt"].is_string());

    const Answer history = get(*m_hub, "/hub/v1/stock/movements?stockItemId=stock-kiyma&limit=100", device());
    ASSERT_EQ(history.status, 200) << history.body.dump();
    // The count and the two kıyma draws; the lavaş movements are filtered out. The limit of 100 is
    // not reached, hence no cursor for a further page.
    ASSERT_EQ(history.body["movements"].size(), 3u);
    EXPECT_EQ(history.body["movements"][2]["id"], "count-1"); // oldest last
    EXPECT_TRUE(history.body["nextBefore"].is_null());
    // The same request without the device's headers is turned away.
    EXPECT_EQ(get(*m_hub, "/hub/v1/stock/movements?stockItemId=stock-kiyma").status, 401);

    // The cloud pages the same movements; "before" is the last id of the previous page.
    const std::string base = "/pos/restaurants/" + m_restaurant + "/stock/movements?stockItemId=stock-kiyma";
    // A page of two out of three movements forces a second page.
    const Answer first = get(*m_cloud, base + "&limit=2", bearer(m_access));
    ASSERT_EQ(first.status, 200) << first.body.dump();
    // The movements are taken from data() when it holds them, otherwise from the body itself.
    const Json page = first.data().is_object() && first.data().contains("movements") ? first.data() : first.body;
    ASSERT_EQ(page["movements"].size(), 2u);
    const std::string cursor = page["nextBefore"];
    EXPECT_EQ(cursor, page["movements"][1]["id"]);
    const Answer second = get(*m_cloud, base + "&limit=2&before=" + cursor, bearer(m_access));
    const Json rest = second.data().is_object() && second.data().contains("movements") ? second.data() : second.body;
    // The cursor is exclusive: the movement it names closed the first page and is not repeated, so
    // 3 − 2 = 1 remains.
    ASSERT_EQ(rest["movements"].size(), 1u);
    EXPECT_EQ(rest["movements"][0]["id"], "count-1");
    EXPECT_TRUE(rest["nextBefore"].is_null());
}

TEST_F(SandboxStock, RecipesSavedInTheCloudReachTheHub)
{
    const std::string base = "/pos/restaurants/" + m_restaurant + "/config";
    const Answer loaded = get(*m_cloud, base, bearer(m_access));
    // Read before the save and sent back as expectedRevision, which ties the save to the
    // configuration it was made from.
    const qint64 revision = loaded.data()["revision"];
    // The save carries the full list of cards, so the new one is appended to those already there.
    Json cards = loaded.data()["stockItems"];
    cards.push_back({{"id", "stock-marul"}, {"name", "Marul"}, {"unit", "PIECE"}, {"autoSoldOut", false}, {"active", true}, {"sortOrder", 4}});
    // This list holds the salad's recipe alone, at half a piece of marul a portion, and it takes
    // the place of the seed's recipes.
    const Json recipes = Json::array(
        {{{"productId", kSalata}, {"components", Json::array({{{"stockItemId", "stock-marul"}, {"quantityMilli", 500}}})}}});
    httplib::Headers headers = bearer(m_access);
    headers.emplace("Idempotency-Key", "stock-1");
    const Answer saved = put(*m_cloud, base + "/stock", {{"expectedRevision", revision}, {"stockItems", cards}, {"recipes", recipes}}, headers);
    ASSERT_EQ(saved.status, 200) << saved.body.dump();

    // Fetched anew because m_bootstrap still holds the configuration from before the save. There
    // is no waiting here, so the hub must have the change by the time it answers.
    const Json config = get(*m_hub, "/hub/v1/bootstrap", device()).body["config"];
    // Compares the whole array, so a seed recipe left behind would fail it as surely as a missing
    // new one.
    EXPECT_EQ(config["recipes"], recipes);
    const std::string table = config["tables"][0]["id"];
    command("CHECK_OPENED", {{"checkId", "st-salad"}, {"orderType", "DINE_IN"}, {"tableId", table}, {"guestCount", 1}});
    // The köfte line is there to draw nothing: its old recipe would have brought a kıyma level
    // into the answer.
    command("CHECK_LINES_ADDED", {{"checkId", "st-salad"}, {"lines", Json::array({line("s1", kSalata, 3), line("s2", kKofte, 1)})}});
    const Json fired = command("CHECK_LINES_FIRED", {{"checkId", "st-salad"}});
    // Three portions at 500 each, from a card that has had no movement yet: 0 − 1500.
    EXPECT_EQ(levelOf(fired, "stock-marul")["levelMilli"], -1500);
    EXPECT_FALSE(levelOf(fired, "stock-kiyma").is_object()) << "the köfte's recipe was replaced";
    // A card of the new configuration takes movements.
    command("STOCK_MOVEMENT_RECORDED", {{"movementId", "m-1"}, {"stockItemId", "stock-marul"}, {"kind", "COUNT"}, {"quantityMilli", 10000}});
}

} // namespace
