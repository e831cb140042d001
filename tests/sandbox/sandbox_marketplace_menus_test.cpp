// The sandbox's marketplace menus, common settings and closures, over HTTP as the program meets
// them: a connection's menu and its writes, the products matched across the menus with a result
// per connection, the common hours, and closures scheduled, checked and removed.

#include "signed_in_sandbox.h"

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

// Adds the two path prefixes to the signed-in fixture, which supplies the cloud client, the token
// and the restaurant id.
class SandboxMarketplaceMenus : public SignedInSandboxTest {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp() only returns from that function. This macro ends
        // this SetUp() too, so no paths are built from a missing restaurant id.
        ASSERT_NO_FATAL_FAILURE(SignedInSandboxTest::SetUp());
        m_restaurant = "/restaurants/" + m_restaurantId;
        m_settings = "/integrations" + m_restaurant + "/marketplace-settings";
    }

    // Any method other than "PUT" goes out as DELETE. The name is turned into a std::string
    // because comparing the pointers with == would compare addresses, not text.
    Answer send(const char* method, const std::string& path, const Json& body) const
    {
        return std::string(method) == "PUT" ? put(*m_cloud, path, body, withNewKey()) : httpDelete(*m_cloud, path, body, withNewKey());
    }

    // Returns the id of the first connection of the provider, or an empty string when there is
    // none.
    std::string connectionOf(const std::string& provider) const
    {
        // The answer is kept in a variable because data() refers into it, and the loop would
        // otherwise walk a destroyed temporary.
        const Answer settings = get(*m_cloud, m_settings, bearer(m_token));
        for (const Json& row : settings.data()["connections"]) {
            if (row["provider"] == provider)
                return row["connectionId"];
        }
        return {};
    }

    std::string m_restaurant;
    std::string m_settings;
};

// Reads one menu, writes to it and reads it again, then shows that a second provider refuses the
// kinds of write it does not support.
TEST_F(SandboxMarketplaceMenus, AMenuIsReadAndItsSaleStatesAndPricesWritten)
{
    const std::string tgo = connectionOf("UBER_EATS");
    const Answer menu = get(*m_cloud, m_settings + "/" + tgo + "/menu", bearer(m_token));
    ASSERT_EQ(menu.status, 200);
    EXPECT_TRUE(menu.data()["capabilities"]["options"].get<bool>());
    ASSERT_FALSE(menu.data()["sections"].empty());
    // A reference into the first answer, so it keeps showing the values from before the writes;
    // the changed ones are read into a separate document.
    const Json& kofte = menu.data()["sections"][0]["products"][0];
    EXPECT_EQ(kofte["name"], "Izgara Köfte");
    ASSERT_FALSE(kofte["velmoraProductId"].get<std::string>().empty());

    // The linked own product is one of the restaurant's products that came from marketplaces.
    const Answer copies = get(*m_cloud, m_restaurant + "/products?source=MARKETPLACE", bearer(m_token));
    ASSERT_EQ(copies.status, 200);
    // Accepts both shapes of the list: an object with "items" or a bare array.
    const Json& items = copies.data().contains("items") ? copies.data()["items"] : copies.data();
    // Exactly one product has a marketplace source, and it has to be the one the menu's köfte is
    // linked to.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["id"], kofte["velmoraProductId"]);

    const std::string product = kofte["id"];
    EXPECT_EQ(post(*m_cloud, m_settings + "/" + tgo + "/products/" + product + "/status", {{"active", false}}, withNewKey()).status, 200);
    EXPECT_EQ(post(*m_cloud, m_settings + "/" + tgo + "/products/" + product + "/price", {{"priceKurus", 29900}}, withNewKey()).status, 200);
    // Zero is refused as a bad value. The later read still shows 29900, so the refused write did
    // not replace the price stored just before it.
    EXPECT_EQ(post(*m_cloud, m_settings + "/" + tgo + "/products/" + product + "/price", {{"priceKurus", 0}}, withNewKey()).status, 400);
    EXPECT_EQ(post(*m_cloud, m_settings + "/" + tgo + "/options/opt-pide/status", {{"active", true}}, withNewKey()).status, 200);
    const Json after = get(*m_cloud, m_settings + "/" + tgo + "/menu", bearer(m_token)).data();
    EXPECT_EQ(after["sections"][0]["products"][0]["active"], false);
    EXPECT_EQ(after["sections"][0]["products"][0]["priceKurus"], 29900);

    // Yemeksepeti takes no prices and no section switches here.
    const std::string ys = connectionOf("YEMEKSEPETI");
    const Json ysMenu = get(*m_cloud, m_settings + "/" + ys + "/menu", bearer(m_token)).data();
    const std::string ysProduct = ysMenu["sections"][0]["products"][1]["id"];
    // The price of 100 is a valid amount, so the answer is 409 for something this marketplace does
    // not take, not the 400 given above for a bad value.
    EXPECT_EQ(post(*m_cloud, m_settings + "/" + ys + "/products/" + ysProduct + "/price", {{"priceKurus", 100}}, withNewKey()).status, 409);
    EXPECT_EQ(post(*m_cloud, m_settings + "/" + ys + "/sections/ys-izgara/status", {{"active", false}}, withNewKey()).status, 409);
}

// Each write goes to several connections at once, and the answer lists one result per connection,
// so a single refusal does not fail the whole request.
TEST_F(SandboxMarketplaceMenus, CommonProductsAndHoursAnswerPerConnection)
{
    const Json common = get(*m_cloud, m_settings + "/common", bearer(m_token)).data();
    ASSERT_TRUE(common["products"].is_array());
    // Stays null if the product is not found, which the is_object() check below turns into a
    // failure. It is a copy, so its entries still describe the state before the writes.
    Json tavuk;
    for (const Json& product : common["products"]) {
        if (product["name"] == "Tavuk Şiş")
            tavuk = product;
    }
    ASSERT_TRUE(tavuk.is_object());
    EXPECT_TRUE(tavuk["matched"].get<bool>());
    // At least two entries are needed, otherwise nothing would have been matched across menus.
    EXPECT_GE(tavuk["entries"].size(), 2u);
    const std::string key = tavuk["key"];

    // One request takes the product off sale in all its connections; the number of results must
    // equal the number of entries read earlier.
    const Answer closed = post(*m_cloud, m_settings + "/common/products/" + key + "/status", {{"active", false}, {"until", "UNTIL_DAY_END"}},
                               withNewKey());
    ASSERT_EQ(closed.status, 200);
    EXPECT_EQ(closed.data()["results"].size(), tavuk["entries"].size());
    const Answer reread = get(*m_cloud, m_settings + "/common", bearer(m_token));
    for (const Json& product : reread.data()["products"]) {
        if (product["key"] == key) {
            // Zero means that no connection still sells the product, not just that the first one
            // stopped.
            EXPECT_EQ(product["onSaleCount"], 0);
            EXPECT_EQ(product["entries"][0]["holdUntil"], "UNTIL_DAY_END");
        }
    }

    // Every entry gets a price, including Yemeksepeti's, so that the answer has a refusal to
    // report.
    Json prices = Json::array();
    for (const Json& entry : tavuk["entries"])
        prices.push_back({{"connectionId", entry["connectionId"]}, {"priceKurus", 25000}});
    const Answer priced = post(*m_cloud, m_settings + "/common/products/" + key + "/price", {{"prices", prices}}, withNewKey());
    // The request succeeds as a whole even though one connection turns the price down; the refusal
    // shows only as "ok": false in that connection's result.
    ASSERT_EQ(priced.status, 200);
    bool refused = false;
    for (const Json& result : priced.data()["results"])
        refused = refused || (result["provider"] == "YEMEKSEPETI" && result["ok"] == false);
    EXPECT_TRUE(refused) << "Yemeksepeti takes no price from here";

    // The hours are written as a full week, so the test changes one day in a copy of the seven and
    // sends them all back.
    Json week = common["workingHours"];
    ASSERT_EQ(week.size(), 7u);
    week[6]["open"] = false;
    const Answer saved = send("PUT", m_settings + "/common/working-hours", {{"days", week}});
    ASSERT_EQ(saved.status, 200);
    for (const Json& result : saved.data()["results"])
        EXPECT_TRUE(result["ok"].get<bool>());
    // After the same week has been written to the connections, their hours must no longer be
    // reported as different.
    EXPECT_FALSE(get(*m_cloud, m_settings + "/common", bearer(m_token)).data()["workingHoursDiffer"].get<bool>());
}

// Goes through the refused inputs first, then adds one closure and removes it, measuring against
// the number of closures that were seeded.
TEST_F(SandboxMarketplaceMenus, ClosuresAreCheckedScheduledAndRemoved)
{
    const Json before = get(*m_cloud, m_settings + "/closures", bearer(m_token)).data();
    ASSERT_TRUE(before["closures"].is_array());
    const std::size_t seeded = before["closures"].size();
    EXPECT_GE(seeded, 1u);

    // January 1 to March 1, 2099 is 59 days, longer than a closure may last. The dates are in the
    // right order, so only the length can be at fault.
    const Answer tooLong = post(*m_cloud, m_settings + "/closures",
                                {{"startsAt", "2099-01-01T06:00:00.000Z"}, {"endsAt", "2099-03-01T06:00:00.000Z"}}, withNewKey());
    EXPECT_EQ(tooLong.status, 400);
    const Answer backwards = post(*m_cloud, m_settings + "/closures",
                                  {{"startsAt", "2099-01-02T06:00:00.000Z"}, {"endsAt", "2099-01-01T06:00:00.000Z"}}, withNewKey());
    EXPECT_EQ(backwards.status, 400);

    const std::string ys = connectionOf("YEMEKSEPETI");
    // Naming one connection limits the closure to it, hence the single result. The dates lie far
    // ahead, so the closure is stored but not yet active.
    const Answer added = post(
        *m_cloud, m_settings + "/closures",
        {{"startsAt", "2099-01-01T06:00:00.000Z"}, {"endsAt", "2099-01-02T06:00:00.000Z"}, {"connectionIds", Json::array({ys})}, {"note", "Bayram"}},
        withNewKey());
    ASSERT_EQ(added.status, 200);
    ASSERT_EQ(added.data()["results"].size(), 1u);
    const Json after = get(*m_cloud, m_settings + "/closures", bearer(m_token)).data();
    ASSERT_EQ(after["closures"].size(), seeded + 1);
    // The new closure is expected last: with one seeded closure it is at index 1. The reference
    // points into the local copy, so its id can still be read after the closure is removed.
    const Json& closure = after["closures"][seeded];
    EXPECT_EQ(closure["note"], "Bayram");
    ASSERT_EQ(closure["connections"].size(), 1u);
    EXPECT_EQ(closure["connections"][0]["provider"], "YEMEKSEPETI");
    EXPECT_FALSE(closure["active"].get<bool>());

    const Answer removed = send("DELETE", m_settings + "/closures/" + closure["id"].get<std::string>(), Json::object());
    ASSERT_EQ(removed.status, 200);
    EXPECT_EQ(get(*m_cloud, m_settings + "/closures", bearer(m_token)).data()["closures"].size(), seeded);
    // A second removal of the same id finds nothing and answers 404, rather than repeating the
    // success.
    EXPECT_EQ(send("DELETE", m_settings + "/closures/" + closure["id"].get<std::string>(), Json::object()).status, 404);
}

} // namespace
