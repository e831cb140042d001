/*
 * Exercises the sandbox cloud's marketplace connections over HTTP: what is seeded, how a save is
 * checked and named, how stores are closed, paused and resumed, and how store discovery is
 * limited. The fixture signs in and builds the restaurant's integration path, then the tests find
 * a connection by its provider and use its id or version in later requests. Changes are mostly
 * confirmed by reading the connection or its settings again. The version test depends on order:
 * the version has to be read before the connection is touched, or it would not be stale.
 */
#include "signed_in_sandbox.h"

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

class SandboxMarketplaces : public SignedInSandboxTest {
protected:
    void SetUp() override
    {
        // Stops here if signing in failed, so that the path is not built from a missing restaurant
        // id.
        ASSERT_NO_FATAL_FAILURE(SignedInSandboxTest::SetUp());
        m_root = "/integrations/restaurants/" + m_restaurantId;
    }

    // This member hides the free function of the same name inside the fixture, so the call has to
    // be qualified with the namespace.
    Answer put(const std::string& path, const Json& body) const { return sandbox_tests::put(*m_cloud, path, body, withNewKey()); }

    // Gives the first row of the provider, or a null Json when there is none, which the
    // is_object() check in the first test catches.
    Json connectionOf(const std::string& provider) const
    {
        const Answer answer = get(*m_cloud, m_root + "/connections", bearer(m_token));
        for (const Json& row : answer.data()) {
            if (row["provider"] == provider)
                return row;
        }
        return Json();
    }

    std::string m_root;
};

// The list of connections and the settings pages are separate endpoints; the id taken from the
// first opens the matching document in the second.
TEST_F(SandboxMarketplaces, SeededConnectionsCarryTheirVersionAndSettings)
{
    const Json tgo = connectionOf("UBER_EATS");
    ASSERT_TRUE(tgo.is_object());
    EXPECT_EQ(tgo["testStatus"], "PASSED");
    EXPECT_TRUE(tgo["settingsVersion"].is_number_integer());
    // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
    // inside the braces. Arrays compare in order, so the order of the fields counts too.
    EXPECT_EQ(tgo["credentialFields"], (Json::array({"apiKey", "apiSecretKey"})));
    const Json document = get(*m_cloud, m_root + "/marketplace-settings", bearer(m_token)).data();
    ASSERT_TRUE(document["connections"].is_array());
    EXPECT_EQ(document["connections"].size(), 4u);
    const Json one = get(*m_cloud, m_root + "/marketplace-settings/" + tgo["id"].get<std::string>(), bearer(m_token)).data();
    EXPECT_EQ(one["provider"], "UBER_EATS");
    EXPECT_TRUE(one["capabilities"]["pause"].get<bool>());
    EXPECT_EQ(one["workingHours"].size(), 7u);
    EXPECT_TRUE(get(*m_cloud, "/integrations/providers", bearer(m_token)).data().is_array());
}

TEST_F(SandboxMarketplaces, AStaleVersionMeetsTheConflictAndCredentialsAreNotKept)
{
    const Json tgo = connectionOf("UBER_EATS");
    const std::string id = tgo["id"];
    const qint64 version = tgo["settingsVersion"];
    // Changes the connection behind the client's back, so the version read above is now out of
    // date.
    ASSERT_EQ(post(*m_cloud, "/sandbox/marketplace-connections/" + id + "/touch", Json::object()).status, 200);
    const Answer stale = put(m_root + "/connections", {{"provider", "UBER_EATS"},
                                                       {"providerAccountId", "128734"},
                                                       {"externalStoreId", "12873401"},
                                                       {"preparationMinutes", 15},
                                                       {"connectionId", id},
                                                       {"expectedSettingsVersion", version}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.code(), "MARKETPLACE_CONNECTION_VERSION_CONFLICT");

    // This save adds a connection under another store number. It carries no connection id and no
    // expected version, so the conflict above does not affect it.
    const Answer saved = put(m_root + "/connections", {{"provider", "UBER_EATS"},
                                                       {"providerAccountId", "128734"},
                                                       {"credentials", {{"apiKey", "anahtar"}, {"apiSecretKey", "gizli deger"}}},
                                                       {"externalStoreId", "12873402"},
                                                       {"preparationMinutes", 15},
                                                       {"addNew", true}});
    ASSERT_EQ(saved.status, 200) << saved.body.dump();
    EXPECT_EQ(saved.data()["testStatus"], "PASSED");
    // Searches the text of the whole answer, so the secret would be found in whichever field it
    // appeared.
    EXPECT_EQ(saved.body.dump().find("gizli deger"), std::string::npos) << "the secret is never kept or echoed";
}

TEST_F(SandboxMarketplaces, ANewTrendyolGoStoreKeepsItsName)
{
    // One save and its expected names. The extra fields are merged into the request; a null
    // storeName means that the cloud is expected to have no name for the store.
    struct Case {
        const char* what;
        Json extra;
        std::string storeId;
        Json storeName;
        std::string label;
    };
    // A name sent with the request is kept. Without one, a known number such as 12873401 gets the
    // store's listed name, while 999 has no store name and is labelled by its number.
    const Case cases[] = {
        {"chosen from the list",
         {{"externalStoreName", "Sandbox Köfte Evi Üsküdar"}},
         "12873403",
         "Sandbox Köfte Evi Üsküdar",
         "Sandbox Köfte Evi Üsküdar"},
        {"number of a known store", Json::object(), "12873401", "Sandbox Köfte Evi Kadıköy", "Sandbox Köfte Evi Kadıköy"},
        {"number typed by hand", Json::object(), "999", nullptr, "Trendyol Go Mağaza 999"},
    };
    for (const Case& c : cases) {
        Json body = {{"provider", "UBER_EATS"},      {"providerAccountId", "128734"}, {"credentials", {{"apiKey", "a"}, {"apiSecretKey", "b"}}},
                     {"externalStoreId", c.storeId}, {"preparationMinutes", 15},      {"addNew", true}};
        // Adds the case's own fields to the common body; an empty object leaves it unchanged.
        body.update(c.extra);
        const Answer saved = put(m_root + "/connections", body);
        ASSERT_EQ(saved.status, 200) << c.what << saved.body.dump();
        EXPECT_EQ(saved.data()["externalStoreName"], c.storeName) << c.what;
        EXPECT_EQ(saved.data()["displayName"], c.label) << c.what;
    }
}

// Closes one store by hand, then pauses and resumes all of them, and follows the first store's
// state through the steps.
TEST_F(SandboxMarketplaces, StoreStatusPauseAndRunsOnAllStores)
{
    const Json ys = connectionOf("YEMEKSEPETI");
    const std::string id = ys["id"];
    ASSERT_EQ(post(*m_cloud, m_root + "/connections/" + id + "/store-status", {{"open", false}}, withNewKey()).status, 200);
    EXPECT_EQ(connectionOf("YEMEKSEPETI")["storeOpen"], false);
    const Answer paused = post(*m_cloud, m_root + "/marketplace-settings/common/pause", {{"duration", "ONE_HOUR"}}, withNewKey());
    ASSERT_EQ(paused.status, 200);
    ASSERT_TRUE(paused.data()["results"].is_array());
    // The expected number of results is worked out from the connection list rather than fixed, so
    // it follows what is seeded.
    std::size_t live = 0;
    const Answer all = get(*m_cloud, m_root + "/connections", bearer(m_token));
    for (const Json& row : all.data())
        live += row["status"] == "ACTIVE" && row["provider"] != "GETIR_YEMEK" ? 1 : 0;
    EXPECT_EQ(paused.data()["results"].size(), live) << "every active marketplace but the retired one";
    for (const Json& result : paused.data()["results"])
        EXPECT_TRUE(result["ok"].get<bool>());
    const Json state = get(*m_cloud, m_root + "/marketplace-settings/" + id, bearer(m_token)).data()["state"];
    // The store was already closed by hand, but the pause is what the state reports. Resuming
    // clears this field again.
    EXPECT_EQ(state["closedBy"], "PAUSE");
    ASSERT_EQ(post(*m_cloud, m_root + "/marketplace-settings/common/resume", Json::object(), withNewKey()).status, 200);
    EXPECT_TRUE(get(*m_cloud, m_root + "/marketplace-settings/" + id, bearer(m_token)).data()["state"]["closedBy"].is_null());
}

// Of five requests in a row, three are answered with three stores each and two are refused with a
// waiting time. Only the totals are checked, not which requests were refused.
TEST_F(SandboxMarketplaces, StoreDiscoveryIsRateLimited)
{
    int limited = 0;
    for (int i = 0; i < 5; ++i) {
        const Answer answer = post(*m_cloud, m_root + "/connections/UBER_EATS/stores",
                                   {{"providerAccountId", "9000"}, {"credentials", {{"apiKey", "a"}, {"apiSecretKey", "b"}}}}, bearer(m_token));
        if (answer.status == 429) {
            ++limited;
            EXPECT_EQ(answer.code(), "TGO_STORE_DISCOVERY_RATE_LIMITED");
            EXPECT_GT(answer.body["retryAfterSeconds"].get<double>(), 0);
        } else {
            EXPECT_EQ(answer.data().size(), 3u);
        }
    }
    EXPECT_EQ(limited, 2);
}

} // namespace
