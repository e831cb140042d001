// The sandbox's order conversations, announcement archive, notification preferences and push
// tokens, as the messages screens use them.

#include "sandbox_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

// Builds the headers for a write. The callers give each write its own key, so that a later one is
// not taken for a repeat of an earlier one.
httplib::Headers keyed(const std::string& token, const std::string& key)
{
    auto headers = bearer(token);
    headers.emplace("Idempotency-Key", key);
    return headers;
}

} // namespace

// Follows one conversation from the list to its thread, marks it read, sends a message, waits for
// the answer and reports a message. The later steps reuse the order, channel and participant of
// the first row.
TEST(SandboxMessages, ConversationsThreadsSendReadAndReply)
{
    SandboxProcess sandbox({"--order-every", "0"});
    auto cloud = sandbox.cloud();
    const std::string token = signIn(*cloud, kOwner)["tokens"]["accessToken"];

    const Answer list = get(*cloud, "/v1/orders/conversations", bearer(token));
    ASSERT_EQ(list.status, 200) << list.body.dump();
    ASSERT_FALSE(list.data().empty());
    // Unread first.
    const Json first = list.data()[0];
    // The first row must have unread messages; if the list were not sorted with unread ones first,
    // a read conversation could stand here.
    EXPECT_GT(first["unreadMessageCount"].get<int>(), 0);
    const std::string orderId = first["orderId"];
    // A thread is addressed by order, channel and participant together, since one order can have
    // conversations with different parties.
    const std::string thread = "/v1/orders/" + orderId + "/messages?channel=" + first["channel"].get<std::string>()
                               + "&participantId=" + first["participantId"].get<std::string>();
    const Answer messages = get(*cloud, thread, bearer(token));
    ASSERT_EQ(messages.status, 200);
    ASSERT_FALSE(messages.data().empty());
    for (const Json& message : messages.data()) {
        EXPECT_EQ(message["orderId"], orderId);
        EXPECT_EQ(message["channel"], first["channel"]);
        // Messages have no common participant field: the courier's id is in courierId, and on any
        // other channel the other side is in centerId.
        const char* side = first["channel"] == "RESTAURANT_COURIER" ? "courierId" : "centerId";
        EXPECT_EQ(message[side], first["participantId"]);
    }
    // The total over all conversations, taken before the read mark as the value to compare with.
    const int unreadBefore = get(*cloud, "/v1/orders/conversations/unread-summary", bearer(token)).data()["unreadMessageCount"];
    EXPECT_GT(unreadBefore, 0);

    // The read mark up to the newest message.
    const Json last = messages.data().back();
    const Answer read = post(*cloud, "/v1/orders/" + orderId + "/messages/read",
                             {{"channel", first["channel"]}, {"participantId", first["participantId"]}, {"throughMessageId", last["id"]}},
                             keyed(token, "read-1"));
    ASSERT_EQ(read.status, 200) << read.body.dump();
    // Only a drop is required, not zero, because other conversations may still have unread
    // messages.
    EXPECT_LT(get(*cloud, "/v1/orders/conversations/unread-summary", bearer(token)).data()["unreadMessageCount"].get<int>(), unreadBefore);

    // A message, then the other side's answer a few seconds later.
    const Answer sent = post(*cloud, "/v1/orders/" + orderId + "/messages",
                             {{"body", "Paket 5 dakikaya hazır."}, {"channel", first["channel"]}, {"expectedParticipantId", first["participantId"]}},
                             keyed(token, "send-1"));
    ASSERT_EQ(sent.status, 200) << sent.body.dump();
    // The answer arrives by itself after a delay, so the thread is read every 200 ms for up to 15
    // seconds.
    QDeadlineTimer deadline(15000);
    std::size_t count = 0;
    while (!deadline.hasExpired()) {
        count = get(*cloud, thread, bearer(token)).data().size();
        // Two more than before: the message sent here and the reply. A thread of 3 must grow to 5.
        // The loop leaves at 5 or more, but the check after it accepts exactly 5.
        if (count >= messages.data().size() + 2)
            break;
        QThread::msleep(200);
    }
    EXPECT_EQ(count, messages.data().size() + 2);

    // A report of an incoming message.
    const Answer report = post(*cloud, "/v1/communication-safety/reports",
                               {{"contentType", "ORDER_MESSAGE"}, {"contentId", last["id"]}, {"reason", "SPAM_OR_FRAUD"}, {"blockSender", false}},
                               keyed(token, "report-1"));
    EXPECT_EQ(report.status, 200) << report.body.dump();
}

TEST(SandboxMessages, ArchivePagesPreferencesAndPushTokens)
{
    SandboxProcess sandbox({"--order-every", "0"});
    auto cloud = sandbox.cloud();
    const std::string token = signIn(*cloud, kOwner)["tokens"]["accessToken"];

    const Answer page1 = get(*cloud, "/v1/broadcast-notifications/archive?limit=30&offset=0", bearer(token));
    ASSERT_EQ(page1.status, 200);
    // A full first page with more to come and a second page that is the last one put the archive
    // between 31 and 60 entries.
    EXPECT_EQ(page1.data()["notifications"].size(), 30u);
    EXPECT_EQ(page1.data()["hasMore"], true);
    const Answer page2 = get(*cloud, "/v1/broadcast-notifications/archive?limit=30&offset=30", bearer(token));
    EXPECT_EQ(page2.data()["hasMore"], false);
    // Different first entries show that the offset moved the window, rather than the same page
    // being sent twice.
    EXPECT_NE(page2.data()["notifications"][0]["id"], page1.data()["notifications"][0]["id"]);

    const Answer prefs = get(*cloud, "/v1/notification-preferences", bearer(token));
    ASSERT_EQ(prefs.status, 200);
    EXPECT_EQ(prefs.data()["app"], "RESTAURANT");
    // The whole document is copied, changed in one place and sent back, then read again to show
    // that the change was stored and not just accepted.
    Json changed = prefs.data();
    changed["preferences"]["finance"] = false;
    const Answer saved = put(*cloud, "/v1/notification-preferences", changed, bearer(token));
    ASSERT_EQ(saved.status, 200) << saved.body.dump();
    EXPECT_EQ(get(*cloud, "/v1/notification-preferences", bearer(token)).data()["preferences"]["finance"], false);

    const Json token1 = {{"token", std::string(64, 'a')}, {"platform", "ios"}, {"provider", "apns"}};
    EXPECT_EQ(put(*cloud, "/v1/broadcast-notifications/push-token", token1, bearer(token)).status, 200);
    // Unregistering takes the same body as registering, so it names exactly the token stored just
    // before.
    EXPECT_EQ(post(*cloud, "/v1/broadcast-notifications/push-token/unregister", token1, bearer(token)).status, 200);
}
