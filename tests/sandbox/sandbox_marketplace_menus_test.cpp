// The sandbox's marketplace menus, common settings and closures, over HTTP as the program meets
// them: a connection's menu and its writes, the products matched across the menus with a result
// per connection, the common hours, and closures scheduled, checked and removed.

#include "sandbox_process.h"

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

class SandboxMarketplaceMenus : public testing::Test {
protected:
    static void SetUpTestSuite() { s_sandbox = new SandboxProcess({"--order-every", "0"}); }
    static void TearDownTestSuite()
    {
        delete s_sandbox;
        s_sandbox = nullptr;
    }
    void SetUp() override
    {
        m_cloud = s_sandbox->cloud();
        const Json session = signIn(*m_cloud, kOwner);
        m_token = session["tokens"]["accessToken"];
        m_restaurant = "/restaurants/" + session["user"]["restaurantId"].get<std::string>();
        m_settings = "/integrations" + m_restaurant + "/marketplace-settings";
    }

    httplib::Headers withKey() const
    {
        auto headers = bearer(m_token);
        static int keys = 0;
        headers.emplace("Idempotency-Key", "menus-key-" + std::to_string(++keys));
        return headers;
    }

    Answer send(const char* method, const std::string& path, const Json& body) const
    {
        const auto result = std::string(method) == "PUT" ? m_cloud->Put(path.c_str(), withKey(), body.dump(), "application/json")
                                                         : m_cloud->Delete(path.c_str(), withKey(), body.dump(), "application/json");
        Answer answer;
        if (result) {
            answer.status = result->status;
            answer.body = Json::parse(result->body, nullptr, false);
        }
        return answer;
    }

    std::string connectionOf(const std::string& provider) const
    {
        const Answer settings = get(*m_cloud, m_settings, bearer(m_token));
        for (const Json& row : settings.data()["connections"]) {
            if (row["provider"] == provider)
                return row["connectionId"];
        }
        return {};
    }

    static SandboxProcess* s_sandbox;
    std::unique_ptr<httplib::Client> m_cloud;
    std::string m_token;
    std::string m_restaurant;
    std::string m_settings;
};

SandboxProcess* SandboxMarketplaceMenus::s_sandbox = nullptr;

TEST_F(SandboxMarketplaceMenus, AMenuIsReadAndItsSaleStatesAndPricesWritten)
{
    const std::string tgo = connectionOf("UBER_EATS");
    const Answer menu = get(*m_cloud, m_settings + "/" + tgo + "/menu", bearer(m_token));
    ASSERT_EQ(menu.status, 200);
    EXPECT_TRUE(menu.data()["capabilities"]["options"].get<bool>());
    ASSERT_FALSE(menu.data()["sections"].empty());
    const Json& kofte = menu.data()["sections"][0]["products"][0];
    EXPECT_EQ(kofte["name"], "Izgara Köfte");
    ASSERT_FALSE(kofte["velmoraProductId"].get<std::string>().empty());

    // The linked own product is one of the restaurant's products that came from marketplaces.
    const Answer copies = get(*m_cloud, m_restaurant + "/products?source=MARKETPLACE", bearer(m_token));
    ASSERT_EQ(copies.status, 200);
    const Json& items = copies.data().contains("items") ? copies.data()["items"] : copies.data();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["id"], kofte["velmoraProductId"]);

    const std::string product = kofte["id"];
    EXPECT_EQ(post(*m_cloud, m_settings + "/" + tgo + "/products/" + product + "/status", {{"active", false}}, withKey()).status, 200);
    EXPECT_EQ(post(*m_cloud, m_settings + "/" + tgo + "/products/" + product + "/price", {{"priceKurus", 29900}}, withKey()).status, 200);
    EXPECT_EQ(post(*m_cloud, m_settings + "/" + tgo + "/products/" + product + "/price", {{"priceKurus", 0}}, withKey()).status, 400);
    EXPECT_EQ(post(*m_cloud, m_settings + "/" + tgo + "/options/opt-pide/status", {{"active", true}}, withKey()).status, 200);
    const Json after = get(*m_cloud, m_settings + "/" + tgo + "/menu", bearer(m_token)).data();
    EXPECT_EQ(after["sections"][0]["products"][0]["active"], false);
    EXPECT_EQ(after["sections"][0]["products"][0]["priceKurus"], 29900);

    // Yemeksepeti takes no prices and no section switches here.
    const std::string ys = connectionOf("YEMEKSEPETI");
    const Json ysMenu = get(*m_cloud, m_settings + "/" + ys + "/menu", bearer(m_token)).data();
    const std::string ysProduct = ysMenu["sections"][0]["products"][1]["id"];
    EXPECT_EQ(post(*m_cloud, m_settings + "/" + ys + "/products/" + ysProduct + "/price", {{"priceKurus", 100}}, withKey()).status, 409);
    EXPECT_EQ(post(*m_cloud, m_settings + "/" + ys + "/sections/ys-izgara/status", {{"active", false}}, withKey()).status, 409);
}

TEST_F(SandboxMarketplaceMenus, CommonProductsAndHoursAnswerPerConnection)
{
    const Json common = get(*m_cloud, m_settings + "/common", bearer(m_token)).data();
    ASSERT_TRUE(common["products"].is_array());
    Json tavuk;
    for (const Json& product : common["products"]) {
        if (product["name"] == "Tavuk Şiş")
            tavuk = product;
    }
    ASSERT_TRUE(tavuk.is_object());
    EXPECT_TRUE(tavuk["matched"].get<bool>());
    EXPECT_GE(tavuk["entries"].size(), 2u);
    const std::string key = tavuk["key"];

    const Answer closed = post(*m_cloud, m_settings + "/common/products/" + key + "/status", {{"active", false}, {"until", "UNTIL_DAY_END"}},
                               withKey());
    ASSERT_EQ(closed.status, 200);
    EXPECT_EQ(closed.data()["results"].size(), tavuk["entries"].size());
    const Answer reread = get(*m_cloud, m_settings + "/common", bearer(m_token));
    for (const Json& product : reread.data()["products"]) {
        if (product["key"] == key) {
            EXPECT_EQ(product["onSaleCount"], 0);
            EXPECT_EQ(product["entries"][0]["holdUntil"], "UNTIL_DAY_END");
        }
    }

    Json prices = Json::array();
    for (const Json& entry : tavuk["entries"])
        prices.push_back({{"connectionId", entry["connectionId"]}, {"priceKurus", 25000}});
    const Answer priced = post(*m_cloud, m_settings + "/common/products/" + key + "/price", {{"prices", prices}}, withKey());
    ASSERT_EQ(priced.status, 200);
    bool refused = false;
    for (const Json& result : priced.data()["results"])
        refused = refused || (result["provider"] == "YEMEKSEPETI" && result["ok"] == false);
    EXPECT_TRUE(refused) << "Yemeksepeti takes no price from here";

    Json week = common["workingHours"];
    ASSERT_EQ(week.size(), 7u);
    week[6]["open"] = false;
    const Answer saved = send("PUT", m_settings + "/common/working-hours", {{"days", week}});
    ASSERT_EQ(saved.status, 200);
    for (const Json& result : saved.data()["results"])
        EXPECT_TRUE(result["ok"].get<bool>());
    EXPECT_FALSE(get(*m_cloud, m_settings + "/common", bearer(m_token)).data()["workingHoursDiffer"].get<bool>());
}

TEST_F(SandboxMarketplaceMenus, ClosuresAreCheckedScheduledAndRemoved)
{
    const Json before = get(*m_cloud, m_settings + "/closures", bearer(m_token)).data();
    ASSERT_TRUE(before["closures"].is_array());
    const std::size_t seeded = before["closures"].size();
    EXPECT_GE(seeded, 1u);

    const Answer tooLong = post(*m_cloud, m_settings + "/closures",
                                {{"startsAt", "2099-01-01T06:00:00.000Z"}, {"endsAt", "2099-03-01T06:00:00.000Z"}}, withKey());
    EXPECT_EQ(tooLong.status, 400);
    const Answer backwards = post(*m_cloud, m_settings + "/closures",
                                  {{"startsAt", "2099-01-02T06:00:00.000Z"}, {"endsAt", "2099-01-01T06:00:00.000Z"}}, withKey());
    EXPECT_EQ(backwards.status, 400);

    const std::string ys = connectionOf("YEMEKSEPETI");
    const Answer added = post(*m_cloud, m_settings + "/closures",
                              {{"startsAt", "2099-01-01T06:00:00.000Z"}, {"endsAt", "2099-01-02T06:00:00.000Z"},
                               {"connectionIds", Json::array({ys})}, {"note", "Bayram"}},
                              withKey());
    ASSERT_EQ(added.status, 200);
    ASSERT_EQ(added.data()["results"].size(), 1u);
    const Json after = get(*m_cloud, m_settings + "/closures", bearer(m_token)).data();
    ASSERT_EQ(after["closures"].size(), seeded + 1);
    const Json& closure = after["closures"][seeded];
    EXPECT_EQ(closure["note"], "Bayram");
    ASSERT_EQ(closure["connections"].size(), 1u);
    EXPECT_EQ(closure["connections"][0]["provider"], "YEMEKSEPETI");
    EXPECT_FALSE(closure["active"].get<bool>());

    const Answer removed = send("DELETE", m_settings + "/closures/" + closure["id"].get<std::string>(), Json::object());
    ASSERT_EQ(removed.status, 200);
    EXPECT_EQ(get(*m_cloud, m_settings + "/closures", bearer(m_token)).data()["closures"].size(), seeded);
    EXPECT_EQ(send("DELETE", m_settings + "/closures/" + closure["id"].get<std::string>(), Json::object()).status, 404);
}

} // namespace
