/*
 * Starts a sandbox without generated orders, signs the owner in and marks the one unread
 * announcement as read through the cloud. The refused posts come first and the accepted one after
 * them, so the unread count falling from 1 to 0 belongs to the accepted mark.
 */
#include "sandbox_process.h"

#include <gtest/gtest.h>

using namespace sandbox_tests;

TEST(SandboxBroadcasts, ReadMarkClearsTheUnreadAnnouncementOnce)
{
    SandboxProcess sandbox({"--order-every", "0"});
    auto cloud = sandbox.cloud();
    const std::string token = signIn(*cloud, kOwner)["tokens"]["accessToken"];

    EXPECT_EQ(get(*cloud, "/v1/broadcast-notifications/unread-summary", bearer(token)).data()["unreadCount"], 1);
    const Answer list = get(*cloud, "/v1/broadcast-notifications", bearer(token));
    ASSERT_EQ(list.data().size(), 1u);
    const std::string id = list.data()[0]["id"];
    const std::string path = "/v1/broadcast-notifications/" + id + "/read";

    auto withKey = [&](const std::string& key) {
        auto headers = bearer(token);
        headers.emplace("Idempotency-Key", key);
        return headers;
    };
    EXPECT_EQ(post(*cloud, path, Json::object(), bearer(token)).code(), "IDEMPOTENCY_KEY_REQUIRED");
    EXPECT_EQ(post(*cloud, path, Json::object()).status, 401);
    // This request carries a token and a key, so the 404 can come from the unknown id alone.
    const Answer unknown = post(*cloud, "/v1/broadcast-notifications/none/read", Json::object(), withKey("k-0"));
    EXPECT_EQ(unknown.status, 404);

    const Answer read = post(*cloud, path, Json::object(), withKey("k-1"));
    ASSERT_EQ(read.status, 200) << read.body.dump();
    EXPECT_EQ(read.data()["id"], id);
    EXPECT_TRUE(read.data()["readAt"].is_string());
    EXPECT_EQ(get(*cloud, "/v1/broadcast-notifications/unread-summary", bearer(token)).data()["unreadCount"], 0);
    // The list must show the same readAt as the answer to the mark, which proves the time was
    // stored.
    EXPECT_EQ(get(*cloud, "/v1/broadcast-notifications", bearer(token)).data()[0]["readAt"], read.data()["readAt"]);

    // A second mark (another key) keeps the first read time.
    const Answer again = post(*cloud, path, Json::object(), withKey("k-2"));
    EXPECT_EQ(again.status, 200);
    // k-2 is a new key, so this is handled as a fresh request and not as a replay of k-1.
    EXPECT_EQ(again.data()["readAt"], read.data()["readAt"]);
}
