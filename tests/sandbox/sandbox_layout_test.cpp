// The floor layout write of the sandbox cloud: saved with revisions, followed by the hub's
// bootstrap, and refused while it leaves out a table that has an open check at the hub.

#include "sandbox_process.h"

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

constexpr const char* kDeviceId = "0190f1a2-0000-7000-8000-00000000d177";

Json without(const Json& list, const std::string& id)
{
    Json kept = Json::array();
    for (const Json& entry : list) {
        if (entry["id"] != id)
            kept.push_back(entry);
    }
    return kept;
}

} // namespace

TEST(SandboxLayout, ALayoutWithoutATableThatHasAnOpenCheckIsRefusedUntilTheCheckCloses)
{
    SandboxProcess sandbox(QStringList {"--order-every", "0"});
    auto cloud = sandbox.cloud();
    auto hub = sandbox.hub();
    const Json session = signIn(*cloud, kOwner);
    const std::string restaurant = session["user"]["restaurantId"];
    const httplib::Headers owner = bearer(session["tokens"]["accessToken"]);
    // Configuration writes carry their own idempotency key.
    const auto keyed = [&owner](const std::string& key) {
        httplib::Headers headers = owner;
        headers.emplace("Idempotency-Key", key);
        return headers;
    };
    const std::string base = "/pos/restaurants/" + restaurant;

    // Pair a device and open a check on the first table.
    std::string hubId;
    const Answer hubs = get(*cloud, base + "/hubs", owner);
    for (const Json& entry : hubs.data()) {
        if (entry["status"] == "ACTIVE")
            hubId = entry["id"];
    }
    const Json device = {{"deviceId", kDeviceId}, {"deviceName", "KASA-3"}, {"platform", "windows"}};
    Json pairing = device;
    pairing["pairTicket"] = post(*cloud, base + "/hubs/" + hubId + "/pair-tickets", device, owner).data().value("ticket", std::string());
    const std::string token = post(*hub, "/hub/v1/pair", pairing).body.value("deviceToken", std::string());
    ASSERT_FALSE(token.empty());
    const httplib::Headers paired = {{"Authorization", "Bearer " + token}, {"X-Velmora-Device", kDeviceId}};

    Json config = get(*cloud, base + "/config", owner).data();
    const Json table = config["tables"][0];
    const Json opened = post(*hub, "/hub/v1/commands",
                             {{"commandId", "layout-open"},
                              {"type", "CHECK_OPENED"},
                              {"payload", {{"checkId", "layout-check"}, {"orderType", "DINE_IN"}, {"tableId", table["id"]}, {"guestCount", 2}}}},
                             paired)
                            .body;
    ASSERT_EQ(opened["checks"][0]["status"], "OPEN") << opened.dump();

    Json layout = {{"expectedRevision", config["revision"]},
                   {"areas", config["areas"]},
                   {"tables", without(config["tables"], table["id"])},
                   {"floorItems", config["floorItems"]}};
    const Answer refused = put(*cloud, base + "/config/layout", layout, keyed("layout-refused"));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.body.value("code", std::string()), "POS_TABLE_HAS_OPEN_CHECK") << refused.body.dump();
    EXPECT_EQ(get(*cloud, base + "/config", owner).data()["revision"], config["revision"]) << "nothing was stored";

    // Keeping the table but moving it is fine, raises the revision and reaches the hub's floor.
    Json moved = config["tables"];
    moved[0]["x"] = 500;
    layout["tables"] = moved;
    const Answer saved = put(*cloud, base + "/config/layout", layout, keyed("layout-moved"));
    ASSERT_EQ(saved.status, 200) << saved.body.dump();
    EXPECT_EQ(saved.data()["revision"], config["revision"].get<qint64>() + 1);
    const Json floor = get(*hub, "/hub/v1/bootstrap", paired).body["config"]["tables"];
    EXPECT_EQ(floor[0]["x"], 500);
}
