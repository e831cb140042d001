// The sandbox's point-of-sale configuration as the settings pages use it: one document with a
// revision, parts written with the revision last read, 409 on a stale one.

#include "sandbox_process.h"

#include <gtest/gtest.h>

using namespace sandbox_tests;

// Starts a sandbox of its own, signs in as the owner and writes two parts of the configuration in
// turn. An accepted write raises the revision by one, and the following write has to send the new
// number; a refused one leaves it alone. The test therefore counts from the revision first read:
// the settings make it revision + 1, the stations revision + 2.
TEST(SandboxPosConfig, PartsAreWrittenWithTheRevisionAndAStaleOneIsRefused)
{
    SandboxProcess sandbox({"--order-every", "0"});
    auto cloud = sandbox.cloud();
    const Json session = signIn(*cloud, kOwner);
    const std::string token = session["tokens"]["accessToken"];
    const std::string base = "/v1/pos/restaurants/" + session["user"]["restaurantId"].get<std::string>() + "/config";
    // Builds fresh headers for each call, so that writes under different keys are not taken for
    // repeats of one another.
    auto keyed = [&token](const std::string& key) {
        auto headers = bearer(token);
        headers.emplace("Idempotency-Key", key);
        return headers;
    };

    const Answer first = get(*cloud, base, bearer(token));
    ASSERT_EQ(first.status, 200);
    const qint64 revision = first.data()["revision"];
    EXPECT_EQ(first.data()["optionGroups"].size(), 2u);

    const Answer patched = patch(*cloud, base + "/settings",
                                 {{"expectedRevision", revision}, {"settings", {{"receiptFooter", "Yine bekleriz"}, {"requireGuestCount", true}}}},
                                 keyed("settings-1"));
    ASSERT_EQ(patched.status, 200);
    EXPECT_EQ(patched.data()["revision"], revision + 1);
    EXPECT_EQ(patched.data()["settings"]["receiptFooter"], "Yine bekleriz");
    EXPECT_EQ(patched.data()["settings"]["requireGuestCount"], false) << "the page never changes it";

    // The settings above moved the document to revision + 1, so the number first read is now
    // stale, although a different part is written.
    const Answer stale = put(*cloud, base + "/option-groups", {{"expectedRevision", revision}, {"optionGroups", Json::array()}}, keyed("groups-1"));
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.code(), "POS_CONFIG_REVISION_CONFLICT");

    // The refused option groups did not raise the revision, so revision + 1 is still current.
    const Json stations = {
        {"expectedRevision", revision + 1},
        {"stations", Json::array({{{"id", "station-hot"}, {"name", "Ocak"}, {"sortOrder", 0}, {"active", true}, {"printerId", nullptr}}})},
        {"categorySettings", Json::array()},
        {"productSettings", Json::array({{{"productId", "p-1"}, {"stationId", nullptr}}})}};
    const Answer saved = put(*cloud, base + "/stations", stations, keyed("stations-1"));
    ASSERT_EQ(saved.status, 200);
    EXPECT_EQ(saved.data()["revision"], revision + 2);
    EXPECT_EQ(saved.data()["stations"].size(), 1u);
    // Reads the document again to show that the stations were stored and not merely echoed in the
    // answer.
    EXPECT_EQ(get(*cloud, base, bearer(token)).data()["stations"][0]["name"], "Ocak");

    // A cashier may read but not change the configuration.
    const Json cashier = signIn(*cloud, "kasiyer@sandbox.velmora.test");
    auto cashierHeaders = bearer(cashier["tokens"]["accessToken"]);
    cashierHeaders.emplace("Idempotency-Key", "cashier-1");
    // The revision is current and the key is new, so the 403 comes from the cashier's role and not
    // from a conflict.
    EXPECT_EQ(patch(*cloud, base + "/settings", {{"expectedRevision", revision + 2}, {"settings", Json::object()}}, cashierHeaders).status, 403);
}
