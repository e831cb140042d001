// The messages screens against a fake cloud with its realtime stream: the conversation feed's
// order and reloads, the thread's verified messages, sends with a lost answer, the order checked
// before a send, the announcement archive's pages, and the notification preferences' save.

#include "base/money.h"
#include "base/preferences.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/messages/broadcast_archive.h"
#include "domain/messages/conversation_feed.h"
#include "domain/messages/notification_preferences.h"
#include "domain/messages/thread_model.h"
#include "base/format.h"
#include "base/user_message.h"
#include "domain/order_facts.h"
#include "domain/order_tone.h"
#include "domain/push/restaurant_push.h"
#include "features/messages/conversation_list.h"
#include "features/messages/message_list.h"
#include "features/messages/messages_view.h"
#include "features/messages/thread_view.h"
#include "features/notification_settings/notification_settings_view.h"
#include "net/http_client.h"
#include "platform/native_push.h"
#include "ui/buttons.h"
#include "ui/loader.h"
#include "ui/fields.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/model_switch.h"

#include "workspace_page_fixture.h"

#include "support/answer_fault.h"
#include "support/fake_cloud.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>

using namespace testing_support;

namespace {

// Builds one conversation record as the cloud sends it. The defaults describe a center
// conversation of rest-1 whose participant, center-1, matches the ids in message() and order(), so
// a thread made from the three passes its checks. The center's name holds three spaces in a row,
// which the name assertions expect to see folded into one. For a courier conversation, pass the
// channel and the participant and then fill in "courier", which stays null here.
Json conversation(const std::string& id, const std::string& orderId, int unread, const std::string& restaurant = "rest-1",
                  const std::string& channel = "RESTAURANT_CENTER", const std::string& participant = "center-1")
{
    return {{"id", id},
            {"orderId", orderId},
            {"displayCode", "YS-" + orderId},
            {"channel", channel},
            {"participantId", participant},
            {"restaurant", {{"id", restaurant}}},
            {"center", {{"name", "Kadıköy   Takip"}, {"logoUrl", nullptr}}},
            {"courier", nullptr},
            {"unreadMessageCount", unread},
            {"lastMessage", {{"body", "Merhaba"}}},
            {"canSend", true},
            {"closedAt", nullptr}};
}

// Builds one order message. By default it is an incoming one from the center's staff; the sender
// "user-1" with the role RESTAURANT_STAFF makes it the signed-in user's own. The channel and
// centerId are fixed to the center conversation, so a test that needs a message of another
// participant, or one without a channel, changes the record afterwards.
Json message(const std::string& id, const std::string& orderId, const std::string& createdAt, const std::string& sender = "center-user",
             const std::string& role = "CENTER_STAFF", const std::string& body = "Paket hazır mı?")
{
    return {{"id", id},
            {"orderId", orderId},
            {"restaurantId", "rest-1"},
            {"channel", "RESTAURANT_CENTER"},
            {"centerId", "center-1"},
            {"courierId", nullptr},
            {"senderUserId", sender},
            {"senderRole", role},
            {"body", body},
            {"createdAt", createdAt}};
}

// Builds an order that can still be written about. Its centerId has to equal the conversation's
// participantId, because the thread compares the two before it posts. The amount is in kurus, so
// 12550 stands for 125.50 lira.
Json order(const std::string& id, const std::string& status = "ASSIGNED")
{
    return {{"id", id},
            {"displayCode", "YS-" + id},
            {"restaurantId", "rest-1"},
            {"centerId", "center-1"},
            {"fulfillingCenterId", nullptr},
            {"activeCourierId", "courier-1"},
            {"status", status},
            {"source", "MANUAL"},
            {"orderAmountKurus", 12550},
            {"createdAt", "2025-03-05T08:40:00Z"}};
}

/// The cloud's side of conversations, kept on the server's threads behind a lock.
struct CloudState {
    // The handlers hold this while they read or change the records. A test body takes it too when
    // it changes threads, orders or conversations with a workspace running, and releases it before
    // it waits for a request: a handler blocked on the lock could not answer.
    std::mutex mutex;
    Json conversations = Json::array();
    Json announcements = Json::array();
    std::map<std::string, Json> threads; // order id -> messages
    std::map<std::string, Json> orders;
    // The set's size also numbers the stored sends: it gives each one its id and the second of its
    // creation time.
    std::set<std::string> keys; // idempotency keys of stored messages
    // How many of the next posts get a 502 after their message has been stored. Each such answer
    // takes one off, so with 1 the first post fails and its retry succeeds.
    int failNextSends = 0;
};

// The fixture signs in, serves the default handlers from `state` and gives each test the baseline
// of one conversation c-1 on order o-1 with one message. The handlers read `state` when a request
// arrives, not when they are registered, so a test changes a record and the next load sees it;
// registering the same method and path again replaces a handler. The usual order is: seed `state`,
// start the workspace, set `access` if the page depends on rights, then put the view on screen
// with show() or showMade().
class Messages : public WorkspacePageTest {
protected:
    void SetUp() override
    {
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        // Kept so that a test can push realtime events by hand. They matter to a workspace started
        // live; tests that pass false drive their loads themselves.
        events = cloud.server.stream("/v1/realtime/events");
        // The baseline's three records agree with each other: conversation c-1 has one unread
        // message, m-1 is that message, and order o-1 names the same center. A test that changes
        // one of them alone creates the mismatch it wants to see handled.
        state.conversations = Json::array({conversation("c-1", "o-1", 1)});
        state.threads["o-1"] = Json::array({message("m-1", "o-1", "2025-03-05T08:50:00Z")});
        state.orders["o-1"] = order("o-1");
        cloud.on("GET", "/orders/conversations", [this](const RecordedRequest&) {
            std::lock_guard lock(state.mutex);
            return FakeResponse::json(wrap(state.conversations));
        });
        cloud.on("GET", "/broadcast-notifications", [this](const RecordedRequest&) {
            std::lock_guard lock(state.mutex);
            return FakeResponse::json(wrap(state.announcements));
        });
        cloud.on("GET", "/orders/o-1/messages", [this](const RecordedRequest&) {
            std::lock_guard lock(state.mutex);
            return FakeResponse::json(wrap(state.threads["o-1"]));
        });
        cloud.on("GET", "/orders/o-1", [this](const RecordedRequest&) {
            std::lock_guard lock(state.mutex);
            return FakeResponse::json(wrap(state.orders["o-1"]));
        });
        // Plays a cloud that stores a message once per idempotency key. Storing comes first and
        // the failure second, so a post answered with 502 has still left its message in the
        // thread, and the retry with the same key must not add another.
        cloud.on("POST", "/orders/o-1/messages", [this](const RecordedRequest& request) {
            std::lock_guard lock(state.mutex);
            const std::string key = request.header("Idempotency-Key");
            // A key seen before stores nothing. The retry then falls through to the answer below
            // with the message its first attempt left behind.
            if (!state.keys.count(key)) {
                state.keys.insert(key);
                // The first stored send becomes m-own-1 at 09:00:01Z, later than the baseline's
                // m-1 at 08:50, so it sorts to the end of the thread. The 0 before the count is
                // fixed text, which makes valid times for up to nine sends in a test.
                Json stored = message("m-own-" + std::to_string(state.keys.size()), "o-1",
                                      "2025-03-05T09:00:0" + std::to_string(state.keys.size()) + "Z", "user-1", "RESTAURANT_STAFF",
                                      request.json().value("body", ""));
                state.threads["o-1"].push_back(stored);
            }
            if (state.failNextSends > 0) {
                // Stored, but the answer never reaches the program.
                --state.failNextSends;
                return FakeResponse::json({{"message", "Ağ geçidi yanıt vermedi."}, {"code", "BAD_GATEWAY"}}, 502);
            }
            // The thread's last message is the one just stored or, on a retry, the one its first
            // attempt stored, provided that nothing was appended in between.
            return FakeResponse::json(wrap({{"message", state.threads["o-1"].back()}}));
        });
    }

    /// Here the workspace starts live unless told otherwise.
    void startWorkspace(bool live = true) { WorkspacePageTest::startWorkspace(live); }

    // Puts a view that already exists into a new window and lets the events settle. The view is
    // built by the caller before the window and the access scope exist, so use showMade() for one
    // that looks up the user's rights on its first answer.
    template <typename View>
    View* show(View* view, QSize size = {1200, 800})
    {
        openWindow(size);
        // The scope is installed only for tests that set `access`, and it has to be there before
        // the view joins the page.
        if (access)
            new ui::StaffAccessScope(page, *access);
        // The layout gives the view the page as its parent, so it belongs to the window from here
        // on and the caller must not delete it.
        page->layout()->addWidget(view);
        settle();
        return view;
    }

    /// Like `show`, for a view that reads the user's rights when its first answer arrives: it is
    /// made inside the open window's access scope, so no answer can reach it before it is there.
    template <typename Make>
    auto showMade(Make make, QSize size = {1200, 800})
    {
        openWindow(size);
        if (access)
            new ui::StaffAccessScope(page, *access);
        // `make` runs only now, with the window open and the scope in place. Called any earlier,
        // it would be the same as show().
        auto* view = make();
        page->layout()->addWidget(view);
        settle();
        return view;
    }

    // Replaces the whole draft in one step, with no key presses. The ASSERT inside leaves this
    // helper only, so after a missing field the calling test still runs on and fails at its next
    // expectation.
    void typeDraft(const QString& text) const
    {
        auto* draft = qobject_cast<QPlainTextEdit*>(shown(QStringLiteral("message-draft")));
        ASSERT_NE(draft, nullptr);
        draft->setFocus();
        draft->setPlainText(text);
    }

    // Reads the ids from the bubbles on screen and not from the thread's model, so a comparison
    // covers both the order and what was drawn.
    [[nodiscard]] static std::vector<QString> bubbleIds(features::messages::ThreadView* thread)
    {
        std::vector<QString> ids;
        for (const auto& bubble : thread->list()->messages()->bubbles())
            ids.push_back(bubble.id);
        return ids;
    }

    // Time moves for the feed's poll only when a test advances this clock.
    TestClock clock;
    // What the server's handlers read outlives the server's threads: the fixture stops the
    // server when the test ends.
    CloudState state;
    // Empty means the page gets no access scope. Set it before show() or showMade(), which read it
    // once.
    std::optional<core::StaffAccess> access;
};

} // namespace

// --- the feed ----------------------------------------------------------------------------------

TEST_F(Messages, FeedListsUnreadFirstOnlyForThisRestaurantAndReloadsOnMessageEventsOnly)
{
    // The cloud's order is A, B, X, C, D. The feed is expected to give B, D, A, C: conversations
    // with unread messages first, and inside each half the order the cloud sent. X is left out
    // because it belongs to rest-other.
    state.conversations = Json::array({conversation("A", "o-a", 0), conversation("B", "o-b", 2), conversation("X", "o-x", 5, "rest-other"),
                                       conversation("C", "o-c", 0), conversation("D", "o-d", 1)});
    state.conversations[1]["unreadMessageCount"] = "3"; // a numeric text counts
    state.conversations[0].erase("unreadMessageCount"); // absent counts as 0
    // N carries a count below zero and does not appear in the expected list, whereas A, whose
    // count is missing altogether, is kept and treated as read.
    state.conversations.push_back(conversation("N", "o-n", -1));
    state.announcements = Json::array(
        {{{"id", "b-1"}, {"readAt", nullptr}}, {{"id", "b-2"}, {"readAt", "2025-03-01T10:00:00Z"}}, {{"id", "b-3"}, {"title", "x"}}});
    startWorkspace();
    domain::ConversationFeed feed(*workspace);
    ASSERT_TRUE(waitUntil([&] { return feed.loaded(); }));
    std::vector<QString> ids;
    // The feed keeps the raw records, so the ids are read from the JSON the cloud sent.
    for (const Json& record : feed.conversations())
        ids.push_back(core::textAt(record, "id"));
    EXPECT_EQ(ids, (std::vector<QString> {"B", "D", "A", "C"}));
    EXPECT_EQ(domain::unreadCountOf(feed.conversations()[0]), 3);
    // b-1 has a null readAt and b-3 has none at all, and both count as unread. Only b-2, which has
    // a date, is read.
    EXPECT_EQ(feed.unreadBroadcasts(), 2);
    // B has 3 unread messages and D has 1, but this counts conversations, so the result is 2 and
    // not 4.
    EXPECT_EQ(feed.unreadConversations(), 2);
    EXPECT_EQ(domain::participantName(feed.conversations()[0]), QStringLiteral("Kadıköy Takip"));

    // Taken after the first load, so the comparisons below do not depend on how many requests the
    // start needed.
    const int loads = cloud.count("GET", "/orders/conversations");
    // The status event goes first. If it caused a load as well, the count would pass loads + 1 by
    // the time both events had been handled.
    events->send(R"({"id":"e-1","type":"order.status.updated","payload":{}})", {}, "1");
    events->send(R"({"id":"e-2","type":"order.message.created","payload":{}})", {}, "2");
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/orders/conversations") == loads + 1; }));
    settle();
    cloud.passMarker();
    // Reaching loads + 1 once does not rule out a second request still on its way, so the count is
    // read again after the page has settled and the marker has passed.
    EXPECT_EQ(cloud.count("GET", "/orders/conversations"), loads + 1) << "only the message event reloads";
    // The next part needs an idle feed: a reload asked for while this load still ran would not
    // start the request that the gate is to hold.
    ASSERT_TRUE(waitUntil([&] { return !feed.busy(); }));

    // A tick while a load runs starts no second request. (The fake cloud answers on its own thread,
    // possibly after this body: its handlers own the gates they wait on.)
    auto gate = std::make_shared<Gate>();
    // Holds back the announcements half of the load. The conversations half is answered at once,
    // yet the feed stays busy until both are in.
    cloud.on("GET", "/broadcast-notifications", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(wrap(Json::array()));
    });
    // The load sends both requests at once: the conversations one may reach the server after the
    // held one, so the count is taken once both have arrived.
    const int during = cloud.count("GET", "/orders/conversations") + 1;
    feed.reload();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1 && cloud.count("GET", "/orders/conversations") == during; }));
    // Moves the clock by a whole poll interval, so a tick falls due while the load is held. The
    // explicit reload() after it is dropped in the same way, and the conversations count stays at
    // `during`.
    clock.advance(domain::ConversationFeed::kPollMs);
    feed.reload();
    settle();
    cloud.passMarker();
    EXPECT_EQ(cloud.count("GET", "/orders/conversations"), during);
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !feed.busy(); }));

    // A reload after a write during a running load is not dropped: one more load follows.
    auto second = std::make_shared<Gate>();
    // A new gate is needed because the first one is already open. Once this one opens, the
    // follow-up load passes through it too.
    cloud.on("GET", "/broadcast-notifications", [second](const RecordedRequest&) {
        second->wait();
        return FakeResponse::json(wrap(Json::array()));
    });
    const int before = cloud.count("GET", "/orders/conversations");
    feed.reload();
    ASSERT_TRUE(waitUntil([&] { return second->waiting() == 1; }));
    // Two writes during one running load fold into a single follow-up. The held load makes the
    // count before + 1 and the follow-up before + 2; a load for each write would have made it
    // before + 3.
    feed.reloadAfterWrite();
    feed.reloadAfterWrite();
    second->open();
    // Both conditions are needed: the count rises when the follow-up arrives at the server, which
    // is before the feed has its answer.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/orders/conversations") == before + 2 && !feed.busy(); }));
    settle();
    cloud.passMarker();
    EXPECT_EQ(cloud.count("GET", "/orders/conversations"), before + 2);
}

TEST_F(Messages, FeedKeepsItsListsWhenALaterLoadFailsAndNamesNonApiFailures)
{
    startWorkspace(false);
    domain::ConversationFeed feed(*workspace);
    ASSERT_TRUE(waitUntil([&] { return feed.loaded(); }));
    ASSERT_EQ(feed.conversations().size(), 1u);
    // Replaces the default handler, so the load that follows is refused although the first one
    // succeeded.
    cloud.onJson("GET", "/orders/conversations", {{"message", "Sunucu bakımda."}, {"code", "MAINTENANCE"}}, 400);
    runTask(feed.load());
    // An error and the earlier list stand side by side: a failed load sets the first and does not
    // clear the second.
    EXPECT_EQ(feed.conversations().size(), 1u);
    EXPECT_TRUE(feed.error().has_value());
    // The exception's own text "x" must not reach the user. Anything that is not the server's
    // answer gets the general sentence.
    EXPECT_EQ(core::userMessage(std::make_exception_ptr(std::runtime_error("x"))), QStringLiteral("Bir sorun oluştu."));
    // An id may contain a slash. It is escaped as %2F so that it stays one segment of the path and
    // cannot shift the "/read" after it.
    EXPECT_EQ(domain::announcementReadPath(QStringLiteral("a/b")), QStringLiteral("/broadcast-notifications/a%2Fb/read"));
}

TEST_F(Messages, AFaultInTheFeedsReadIsLoggedOnceAndAServersRefusalIsNot)
{
    startWorkspace(false);
    domain::ConversationFeed feed(*workspace);
    ASSERT_TRUE(waitUntil([&] { return feed.loaded(); }));
    // Capturing starts after the first load, so the entries counted below come from the two loads
    // this test runs itself.
    LogCapture log;

    // The server's refusal is its own words on the page, and no fault of ours.
    cloud.onJson("GET", "/orders/conversations", {{"message", "Sunucu bakımda."}, {"code", "MAINTENANCE"}}, 400);
    runTask(feed.load());
    EXPECT_EQ(feed.error(), std::optional<QString>(QStringLiteral("Sunucu bakımda.")));
    EXPECT_TRUE(log.messagesOf(QStringLiteral("velmora.failure")).isEmpty());

    // A fault while the answer is read (only the conversations are this long): the generic text,
    // and the fault in the log once, naming the read.
    Json padded = conversation("c-1", "o-1", 1);
    // The padding makes the conversations answer longer than 8192 characters, while the
    // announcements answer of the same load stays far below. The length is what singles out the
    // answer the fault will hit.
    padded["note"] = std::string(8192, 'x');
    cloud.onJson("GET", "/orders/conversations", wrap(Json::array({padded})));
    AnswerFault fault;
    // Armed just before the load, with the same 8192 as the padding. If one of the two numbers
    // changes, the other must follow, or struck() below reports that nothing was hit.
    fault.arm(8192);
    runTask(feed.load());
    EXPECT_TRUE(fault.struck());
    EXPECT_EQ(feed.error(), std::optional<QString>(QStringLiteral("Bir sorun oluştu.")));
    const QStringList logged = log.messagesOf(QStringLiteral("velmora.failure"));
    // An ASSERT, because the next line reads the first entry and an empty list has none.
    ASSERT_EQ(logged.size(), 1) << logged.join(u'|').toStdString();
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("conversations read failed: "))) << logged[0].toStdString();
}

// --- the thread --------------------------------------------------------------------------------

TEST_F(Messages, AMessageOverTheStreamAppearsInTheOpenThreadWithoutRaisingItsBadge)
{
    startWorkspace();
    features::messages::MessagesView::Options options;
    options.orderId = QStringLiteral("o-1");
    auto* view = show(new features::messages::MessagesView(*workspace, options), {1200, 800});
    // The view has no thread at first, so the pointer is tested before its model is asked. The
    // same pattern opens the later thread tests.
    ASSERT_TRUE(waitUntil([&] { return view->thread() && view->thread()->model()->loaded(); }));
    settle();
    features::messages::ThreadView* thread = view->thread();
    EXPECT_EQ(bubbleIds(thread), (std::vector<QString> {"m-1"}));
    // The badge is looked up once and kept. The later checks on this pointer therefore speak of
    // the same widget before and after the event.
    auto* badge = shown(QStringLiteral("thread-c-1"))->findChild<ui::CountBadge*>();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("1"));
    EXPECT_NE(shown(QStringLiteral("thread-mark-read")), nullptr);

    const int feedLoads = cloud.count("GET", "/orders/conversations");
    const int threadLoads = cloud.count("GET", "/orders/o-1/messages");
    {
        // The new message and the raised count are stored before the event goes out, because the
        // event only tells the program to load again; its payload carries no text. The lock ends
        // with the block, so the handlers can answer those loads.
        std::lock_guard lock(state.mutex);
        state.threads["o-1"].push_back(message("m-2", "o-1", "2025-03-05T08:55:00Z", "center-user", "CENTER_STAFF", "Kurye geldi."));
        state.conversations[0]["unreadMessageCount"] = 2;
    }
    events->send(R"({"id":"e-9","type":"order.message.created","payload":{"orderId":"o-1","restaurantId":"rest-1"}})", {}, "9");
    ASSERT_TRUE(waitUntil([&] { return bubbleIds(thread).size() == 2; }));
    auto* tile = qobject_cast<features::messages::ThreadTile*>(shown(QStringLiteral("thread-c-1")));
    ASSERT_NE(tile, nullptr);
    // The tile holds the cloud's record with its count of 2, while its badge keeps showing 1. The
    // badge is held back at display and the record is left as it came, so this wait proves the
    // reload has arrived before the badge is read.
    ASSERT_TRUE(waitUntil([&] { return domain::unreadCountOf(tile->conversation()) == 2; })) << "the list has the cloud's count";
    settle();
    // The reply is on screen in the conversation being read: its badge does not rise for it.
    EXPECT_EQ(badge->text(), QStringLiteral("1"));
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(bubbleIds(thread), (std::vector<QString> {"m-1", "m-2"}));
    EXPECT_EQ(cloud.count("GET", "/orders/conversations"), feedLoads + 1) << "one reload of the list per event";
    EXPECT_EQ(cloud.count("GET", "/orders/o-1/messages"), threadLoads + 1) << "one reload of the thread per event";
    EXPECT_EQ(view->thread(), thread) << "the open thread is kept, not rebuilt";
    // The conversations tab counts conversations, not messages.
    auto* tab = qobject_cast<ui::ChoiceChip*>(shown(QStringLiteral("messages-tab-0")));
    ASSERT_NE(tab, nullptr);
    // One conversation has unread messages, so the tab says 1 even though the cloud now counts two
    // unread messages in it.
    EXPECT_EQ(tab->countText().value_or(QString()), QStringLiteral("1"));
    // The sender is the center, named after it.
    EXPECT_TRUE(thread->list()->messages()->bubble(1).caption.startsWith(QStringLiteral("Kadıköy Takip · ")));
    EXPECT_TRUE(thread->list()->messages()->bubble(1).withLogo);
}

TEST_F(Messages, TheWidePageSizesItsListByWidthAndShowsTheOrderBesideTheThreadFrom1080Pixels)
{
    startWorkspace();
    // The thread's order waits until the test lets it through.
    auto gate = cloud.server.gate();
    // Replaces the order's handler with one that waits before it takes the lock. In the other
    // order, a held request would also block the handlers for the list and the thread.
    cloud.on("GET", "/orders/o-1", [this, gate](const RecordedRequest&) {
        gate->wait();
        std::lock_guard lock(state.mutex);
        return FakeResponse::json(wrap(state.orders["o-1"]));
    });
    auto* view = show(new features::messages::MessagesView(*workspace, {}), {1300, 800});
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("thread-c-1")) != nullptr; }));
    ASSERT_NE(shown(QStringLiteral("messages-wide")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("messages-phone")), nullptr);
    auto* heading = qobject_cast<ui::ElidedLabel*>(shown(QStringLiteral("page-heading-title")));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Mesajlar"));

    // The width the page has, not the window's, decides.
    const auto pageWidth = [&](int width) {
        // Resizes the window by the difference between the wanted and the present page width. If
        // the page were 1240 wide in a window of 1300, asking for 900 would make the window 960.
        // It returns false when the page did not end up at exactly that width, so callers assert
        // it before they trust a measurement.
        window->resize(window->width() + width - view->width(), window->height());
        settle();
        return view->width() == width;
    };
    // Measures the column around the list, since that is what the page sizes. A result of -1 means
    // there is no list, which no expected width equals.
    const auto listWidth = [&] {
        auto* list = view->findChild<features::messages::ConversationList*>();
        return list && list->parentWidget() ? list->parentWidget()->width() : -1;
    };
    const auto summaryShown = [&] { return shown(QStringLiteral("messages-summary-column")) != nullptr; };
    // The list column steps from 280 to 320 between 899 and 900 pixels and does not grow again at
    // 1080, where the order's column is allowed to appear.
    ASSERT_TRUE(pageWidth(899));
    EXPECT_EQ(listWidth(), 280);
    ASSERT_TRUE(pageWidth(900));
    EXPECT_EQ(listWidth(), 320);
    ASSERT_TRUE(pageWidth(1080));
    EXPECT_EQ(listWidth(), 320);
    auto* threadColumn = shown(QStringLiteral("messages-thread-column"));
    ASSERT_NE(threadColumn, nullptr);
    // Several empty states may exist under the column, so both the title and the visibility count:
    // a hidden widget with the right text is not what the user sees.
    const auto emptyShown = [&] {
        for (auto* empty : threadColumn->findChildren<ui::EmptyState*>()) {
            if (empty->isVisibleTo(window) && empty->title() == QStringLiteral("Konuşma seçin."))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(emptyShown());
    EXPECT_FALSE(summaryShown()) << "no order beside nothing chosen";

    click(shown(QStringLiteral("thread-c-1")));
    // Waits until the order's request is held at the gate. From here until the gate opens the page
    // has a thread but no order, which makes the loader a steady state to look at and not a brief
    // one.
    ASSERT_TRUE(waitUntil([&] { return view->thread() != nullptr && gate->waiting() == 1; }));
    settle();
    EXPECT_FALSE(emptyShown());
    ASSERT_TRUE(summaryShown());
    auto* summary = qobject_cast<features::messages::OrderSummary*>(shown(QStringLiteral("order-summary")));
    ASSERT_NE(summary, nullptr);
    const auto loadingShown = [&] {
        for (auto* loading : summary->findChildren<ui::VelmoraLoadingView*>()) {
            if (loading->isVisibleTo(window))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(loadingShown()) << "until the thread has the order";
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("order-summary-code")) != nullptr; }));
    settle();
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(qobject_cast<QLabel*>(shown(QStringLiteral("order-summary-code")))->text(), QStringLiteral("#YS-o-1"));
    std::vector<QString> values;
    for (auto* line : summary->findChildren<ui::InfoLine*>())
        values.push_back(line->shownValue());
    // Checked before the amount is read by its position. The amount is the fourth line, and a new
    // line above it would move it.
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[3], core::moneyOf(12550));

    // One pixel below the limit the order's column goes, but the thread beside it stays as it is.
    ASSERT_TRUE(pageWidth(1079));
    EXPECT_FALSE(summaryShown());
    EXPECT_NE(view->thread(), nullptr) << "the thread stays";
    ASSERT_TRUE(pageWidth(1080));
    EXPECT_TRUE(summaryShown());
    EXPECT_NE(shown(QStringLiteral("order-summary-code")), nullptr) << "the loaded order is kept";
    // Narrowing and widening the page causes no new request: the order loaded once for the thread
    // is shown again.
    EXPECT_EQ(cloud.count("GET", "/orders/o-1"), 1);
    // A courier conversation arriving in the list is marked with the round delivery badge, a
    // center one keeps the center's logo.
    {
        Json courier = conversation("c-2", "o-2", 2, "rest-1", "RESTAURANT_COURIER", "courier-1");
        // The courier's name is set here because conversation() leaves "courier" null for either
        // channel.
        courier["courier"] = {{"fullName", "Işıl Şahin"}};
        std::lock_guard lock(state.mutex);
        state.conversations.push_back(courier);
    }
    click(shown(QStringLiteral("messages-refresh")));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("thread-c-2")) != nullptr; }));
    settle();
    // Returns null when the tile is missing, when it has no badge, or when the badge is hidden, so
    // a center tile passes in either of the last two cases.
    const auto badgeOf = [&](const QString& tile) -> QWidget* {
        QWidget* row = shown(tile);
        QWidget* badge = row ? row->findChild<QWidget*>(QStringLiteral("thread-courier-badge")) : nullptr;
        return badge && badge->isVisibleTo(window) ? badge : nullptr;
    };
    ASSERT_NE(badgeOf(QStringLiteral("thread-c-2")), nullptr);
    EXPECT_EQ(badgeOf(QStringLiteral("thread-c-2"))->size(), QSize(32, 32));
    EXPECT_EQ(badgeOf(QStringLiteral("thread-c-1")), nullptr);

    const int feedLoads = cloud.count("GET", "/orders/conversations");
    click(shown(QStringLiteral("messages-refresh")));
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/orders/conversations") > feedLoads; })) << "the heading's button reloads the list";
}

TEST_F(Messages, TheOrderSummaryShowsALaterStateOfItsOrderOnTheSameLines)
{
    startWorkspace();
    // The summary stands alone here, without a thread. The test hands it the records directly, so
    // nothing but setOrder() can change what it shows.
    auto* summary = show(new features::messages::OrderSummary(*workspace), {400, 600});
    summary->setOrder(order("o-1"));
    settle();
    // A QPointer turns null when its widget is destroyed. Had the summary rebuilt itself, the
    // later comparison would set a new widget against null and fail, even if the new one had taken
    // the old address.
    const QPointer<QLabel> code = summary->findChild<QLabel*>(QStringLiteral("order-summary-code"));
    const QPointer<ui::StatusPill> status = summary->findChild<ui::StatusPill*>(QStringLiteral("order-summary-status"));
    const QList<ui::InfoLine*> lines = summary->findChildren<ui::InfoLine*>();
    ASSERT_TRUE(code && status);
    ASSERT_EQ(lines.size(), 4);
    const QString shownStatus = status->label();

    // Same order, later state: the status moves to DELIVERED and the amount from 12550 to 9900, so
    // both the pill and the last line have something to update.
    Json later = order("o-1", "DELIVERED");
    later["orderAmountKurus"] = 9900;
    summary->setOrder(later);
    settle();
    // The widgets are compared before the new values are read through the kept pointers, which are
    // valid only if nothing was rebuilt.
    EXPECT_EQ(summary->findChild<QLabel*>(QStringLiteral("order-summary-code")), code.data());
    EXPECT_EQ(summary->findChild<ui::StatusPill*>(QStringLiteral("order-summary-status")), status.data());
    EXPECT_EQ(summary->findChildren<ui::InfoLine*>(), lines);
    EXPECT_NE(status->label(), shownStatus);
    EXPECT_EQ(lines[3]->shownValue(), core::moneyOf(9900));

    // Another order shows on the same lines too; an empty record shows the loader over them.
    summary->setOrder(order("o-2"));
    settle();
    EXPECT_EQ(code->text(), QStringLiteral("#YS-o-2"));
    EXPECT_EQ(summary->findChildren<ui::InfoLine*>(), lines);
    summary->setOrder(Json::object());
    settle();
    // The label is hidden, not removed. Asking for visibility relative to the summary leaves the
    // state of the window out of it.
    EXPECT_FALSE(code->isVisibleTo(summary));
    EXPECT_EQ(summary->findChildren<ui::InfoLine*>(), lines);
}

TEST_F(Messages, ASendWhoseAnswerIsLostIsRetriedWithTheSameKeyAndShowsOnce)
{
    startWorkspace(false);
    features::messages::MessagesView::Options options;
    options.orderId = QStringLiteral("o-1");
    auto* view = show(new features::messages::MessagesView(*workspace, options));
    ASSERT_TRUE(waitUntil([&] { return view->thread() && view->thread()->model()->loaded(); }));
    settle();
    // The next post is stored and then answered with 502, which is how a lost answer looks from
    // the program's side.
    state.failNextSends = 1;
    // The spaces at both ends show where trimming happens: the posted body goes without them,
    // while the draft keeps the user's text exactly as typed.
    typeDraft(QStringLiteral("  Paket 5 dakikaya hazır.  "));
    press(QStringLiteral("message-send"));
    // Waits for the error and also for the end of the send, so the second press does not fall into
    // the first attempt.
    ASSERT_TRUE(waitUntil([&] { return view->thread()->model()->error().has_value() && !view->thread()->model()->sending(); }));
    settle();
    auto* draft = qobject_cast<QPlainTextEdit*>(shown(QStringLiteral("message-draft")));
    EXPECT_EQ(draft->toPlainText(), QStringLiteral("  Paket 5 dakikaya hazır.  ")) << "the text stays after a failure";

    // Nothing is typed between the two presses. The retry is for the same text, and that is the
    // case in which the key must be used again.
    press(QStringLiteral("message-send"));
    ASSERT_TRUE(waitUntil([&] { return draft->toPlainText().isEmpty() && !view->thread()->model()->sending(); }));
    // The baseline's m-1 and one own message make two. With a new key on the second post the fake
    // cloud would have stored it again and the thread would show three.
    ASSERT_TRUE(waitUntil([&] { return bubbleIds(view->thread()).size() == 2; }));
    const auto posts = cloud.requests("POST", "/orders/o-1/messages");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_FALSE(posts[0].header("Idempotency-Key").empty());
    EXPECT_EQ(posts[0].header("Idempotency-Key"), posts[1].header("Idempotency-Key"));
    // The text is trimmed, and expectedParticipantId names the participant the user believed they
    // were writing to. The comparison is on the dumped text, so the order of the fields counts as
    // well.
    EXPECT_EQ(posts[1].json().dump(), R"({"body":"Paket 5 dakikaya hazır.","channel":"RESTAURANT_CENTER","expectedParticipantId":"center-1"})");
    int own = 0;
    for (const auto& bubble : view->thread()->list()->messages()->bubbles())
        own += bubble.own ? 1 : 0;
    EXPECT_EQ(own, 1) << "the message shows once";
    EXPECT_TRUE(view->thread()->list()->messages()->bubbles().back().caption.startsWith(QStringLiteral("Siz · ")));
}

TEST_F(Messages, TheOrderIsCheckedBeforeEachSend)
{
    startWorkspace(false);
    features::messages::MessagesView::Options options;
    options.orderId = QStringLiteral("o-1");
    auto* view = show(new features::messages::MessagesView(*workspace, options));
    ASSERT_TRUE(waitUntil([&] { return view->thread() && view->thread()->model()->loaded(); }));
    settle();

    // A courier change: nothing is posted.
    {
        // The conversation was opened with center-1 and the order now names center-2. The thread
        // finds this when it fetches the order before the post, so no message reaches the wrong
        // participant.
        std::lock_guard lock(state.mutex);
        state.orders["o-1"]["centerId"] = "center-2";
    }
    typeDraft(QStringLiteral("Merhaba"));
    press(QStringLiteral("message-send"));
    ASSERT_TRUE(waitUntil([&] { return view->thread()->model()->error().has_value(); }));
    EXPECT_EQ(*view->thread()->model()->error(), domain::kThreadParticipantChanged);

    // The order ended between two polls: "Yazışma kapandı", nothing posted, the text kept.
    {
        std::lock_guard lock(state.mutex);
        // Rebuilding the order also sets its centerId back to center-1. The participant matches
        // again, so the refusal that follows can come only from the DELIVERED status.
        state.orders["o-1"] = order("o-1", "DELIVERED");
    }
    // Sends the text left in the field by the first attempt; it is still there because that send
    // was refused.
    view->thread()->send();
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("conversation-closed")) != nullptr; }));
    cloud.passMarker();
    // Covers both attempts, since the count has run from the start of the test.
    EXPECT_EQ(cloud.count("POST", "/orders/o-1/messages"), 0);
    EXPECT_EQ(shown(QStringLiteral("message-draft")), nullptr);
    // Closing changes what the user may do and not which conversation is open, so the record stays
    // in the model.
    EXPECT_EQ(view->thread()->model()->conversation().value("id", ""), "c-1");
}

TEST_F(Messages, AThreadShowsOnlyVerifiedMessagesOldestFirst)
{
    {
        std::lock_guard lock(state.mutex);
        // The later message is listed first. The model has to sort by the full time: a comparison
        // of the clock alone would put 10:00 before 23:00 and leave m-late at the front.
        state.threads["o-1"] = Json::array({message("m-late", "o-1", "2026-01-02T10:00:00Z"), message("m-early", "o-1", "2026-01-01T23:00:00Z")});
    }
    startWorkspace(false);
    // The model starts its first load by itself when it is made, so there is nothing to call
    // before the wait.
    domain::ThreadModel model(*workspace, conversation("c-1", "o-1", 0));
    ASSERT_TRUE(waitUntil([&] { return model.loaded(); }));
    ASSERT_EQ(model.messages().size(), 2u);
    EXPECT_EQ(core::textAt(model.messages()[0], "id"), QStringLiteral("m-early"));

    // A message of another participant fails the load; the verified ones stay.
    Json foreign = message("m-x", "o-1", "2026-01-03T10:00:00Z");
    // The conversation's participant is center-1, so a message that names center-9 cannot belong
    // to it, even though the order and the restaurant match.
    foreign["centerId"] = "center-9";
    {
        std::lock_guard lock(state.mutex);
        state.threads["o-1"].push_back(foreign);
    }
    // One message that fails the check rejects the whole answer. The two from the first load stay,
    // and m-x is not added beside them.
    runTask(model.load());
    EXPECT_EQ(model.messages().size(), 2u);
    EXPECT_FALSE(model.error().has_value()) << "after a first success a failed load changes nothing";

    // The same answer with no earlier success behind it. The new model has nothing to keep, so it
    // reports the error and shows none of the messages, not even the two that would pass.
    domain::ThreadModel fresh(*workspace, conversation("c-1", "o-1", 0));
    ASSERT_TRUE(waitUntil([&] { return !fresh.loading(); }));
    EXPECT_EQ(fresh.error().value_or(QString()), QStringLiteral("Konuşma katılımcıları doğrulanamadı."));
    EXPECT_TRUE(fresh.messages().empty());

    // A message without a channel belongs to a center conversation only.
    Json noChannel = message("m-n", "o-1", "2026-01-01T00:00:00Z");
    noChannel.erase("channel");
    EXPECT_TRUE(domain::messageBelongs(noChannel, conversation("c-1", "o-1", 0)));
    // The same record is refused by a courier conversation: a missing channel is read as the
    // center's.
    EXPECT_FALSE(domain::messageBelongs(noChannel, conversation("c-2", "o-1", 0, "rest-1", "RESTAURANT_COURIER", "courier-1")));
    // The cloud sends UTC and the label is in Turkish time, three hours ahead, so 09:07 becomes
    // 12:07. An empty time gives a dash.
    EXPECT_EQ(domain::clockLabel(Json("2026-03-01T09:07:00Z")), QStringLiteral("12:07"));
    EXPECT_EQ(domain::clockLabel(Json("")), QStringLiteral("—"));
}

TEST_F(Messages, ReadMarkReportAndUnsentTexts)
{
    startWorkspace(false);
    cloud.onJson("POST", "/orders/o-1/messages/read", wrap({{"markedCount", 1}}));
    cloud.onJson("POST", "/communication-safety/reports", wrap({{"report", {{"id", "r-1"}}}}));
    auto drafts = std::make_shared<domain::MessageDrafts>();
    features::messages::ThreadView::Options options;
    // The drafts are shared by pointer because they have to outlive the view: the second half of
    // the test gives the same object to a new one.
    options.drafts = drafts;
    auto* thread = show(new features::messages::ThreadView(*workspace, conversation("c-1", "o-1", 1), options));
    ASSERT_TRUE(waitUntil([&] { return thread->model()->loaded(); }));
    settle();

    press(QStringLiteral("thread-mark-read"));
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", "/orders/o-1/messages/read") == 1; }));
    // The request names the last message the user has loaded. Whatever arrives after m-1 is not
    // marked as read along with it.
    EXPECT_EQ(cloud.requests("POST", "/orders/o-1/messages/read")[0].json().dump(),
              R"({"channel":"RESTAURANT_CENTER","participantId":"center-1","throughMessageId":"m-1"})");
    // No feed runs behind this lone view, so the test plays its part and hands over the record
    // with the count at zero.
    thread->setConversation(conversation("c-1", "o-1", 0));
    settle();
    EXPECT_EQ(shown(QStringLiteral("thread-mark-read")), nullptr) << "the bar goes with a zero count";

    // A report without details leaves that field out, where an empty text might be expected, and
    // blockSender is added as false when the caller does not give it.
    EXPECT_EQ(domain::ThreadModel::reportBody({{"contentId", "m-1"}, {"reason", "OTHER"}}).dump(),
              R"({"contentType":"ORDER_MESSAGE","contentId":"m-1","reason":"OTHER","blockSender":false})");
    runTask(thread->model()->report({{"contentId", "m-1"}, {"reason", "SPAM_OR_FRAUD"}, {"details", "Reklam"}}));
    EXPECT_EQ(cloud.requests("POST", "/communication-safety/reports")[0].json().dump(),
              R"({"contentType":"ORDER_MESSAGE","contentId":"m-1","reason":"SPAM_OR_FRAUD","details":"Reklam","blockSender":false})");

    typeDraft(QStringLiteral("yarım kalan"));
    EXPECT_EQ((*drafts)[QStringLiteral("c-1")], QStringLiteral("yarım kalan"));
    // The first window goes before the second view is made, so the text found there can have come
    // only through the shared drafts.
    closeWindow();
    features::messages::ThreadView::Options again;
    again.drafts = drafts;
    thread = show(new features::messages::ThreadView(*workspace, conversation("c-1", "o-1", 0), again));
    auto* draft = qobject_cast<QPlainTextEdit*>(shown(QStringLiteral("message-draft")));
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(draft->toPlainText(), QStringLiteral("yarım kalan"));
    // Clearing the field removes the entry for c-1; an empty draft is not kept as an empty string.
    draft->clear();
    EXPECT_FALSE(drafts->count(QStringLiteral("c-1")));
    // One character above the limit, set in a single step, so the limit holds for text put in
    // whole and not just for typed keys.
    draft->setPlainText(QString(1001, QLatin1Char('a')));
    EXPECT_EQ(draft->toPlainText().size(), 1000) << "the field takes no 1001st character";
}

TEST_F(Messages, ReportWithoutIncomingMessagesSaysSo)
{
    {
        std::lock_guard lock(state.mutex);
        // Replaces the incoming m-1 with a message of the user's own. The thread is not empty, but
        // it has nothing that could be reported.
        state.threads["o-1"] = Json::array({message("m-own", "o-1", "2025-03-05T08:50:00Z", "user-1", "RESTAURANT_STAFF")});
    }
    startWorkspace(false);
    auto* thread = show(new features::messages::ThreadView(*workspace, conversation("c-1", "o-1", 0), {}));
    ASSERT_TRUE(waitUntil([&] { return thread->model()->loaded(); }));
    press(QStringLiteral("thread-report"));
    // Makes sure there is a toast before back() is called on the list of ids.
    ASSERT_FALSE(toasts->visibleIds().empty());
    EXPECT_EQ(toasts->cardOf(toasts->visibleIds().back())->text(), QStringLiteral("Şikâyet edilecek gelen mesaj yok."));
}

// --- the list and the archive ------------------------------------------------------------------

TEST_F(Messages, SearchFoldsTurkishLettersAndTheOrderFilterBanner)
{
    Json courier = conversation("c-2", "o-2", 0, "rest-1", "RESTAURANT_COURIER", "courier-1");
    courier["courier"] = {{"fullName", "Işıl Şahin"}};
    // Added beside the baseline's c-1, so the search has one tile to keep and one to hide.
    state.conversations.push_back(courier);
    startWorkspace(false);
    auto* view = show(new features::messages::MessagesView(*workspace, {}));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("thread-c-2")) != nullptr; }));
    auto* search = qobject_cast<QLineEdit*>(shown(QStringLiteral("messages-search")));
    ASSERT_NE(search, nullptr);
    search->setFocus();
    // Plain capitals have to find "Işıl Şahin": the search folds the dotless ı and the ş as well
    // as the case. The center's conversation has no such name and drops out.
    QTest::keyClicks(search, QStringLiteral("ISIL SAHIN"));
    settle();
    EXPECT_NE(shown(QStringLiteral("thread-c-2")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("thread-c-1")), nullptr);
    // Selects the old text so that typing replaces it. Without this the field would hold "ISIL
    // SAHINyok".
    search->selectAll();
    QTest::keyClicks(search, QStringLiteral("yok"));
    settle();
    EXPECT_EQ(shown(QStringLiteral("thread-c-2")), nullptr);
    // The search field must outlive an empty result, or the user could not change the text that
    // led to it.
    EXPECT_NE(shown(QStringLiteral("messages-search")), nullptr);
    (void)view;
    EXPECT_EQ(features::messages::ThreadTile(conversation("c-9", "o-9", 0), false, Json::object(), {}).previewText(), QStringLiteral("Merhaba"));
    Json fresh = conversation("c-9", "o-9", 0);
    // A conversation in which nothing has been written has a null last message, and the preview
    // falls back to a fixed text.
    fresh["lastMessage"] = nullptr;
    EXPECT_EQ(features::messages::ThreadTile(fresh, false, Json::object(), {}).previewText(), QStringLiteral("Yeni konuşma"));
}

TEST(ThreadTiles, ACourierConversationIsMarkedWithARoundDeliveryBadgeAndACenterOneWithTheCenterLogo)
{
    features::messages::ThreadTile courier(conversation("c-2", "o-2", 0, "rest-1", "RESTAURANT_COURIER", "courier-1"), false, Json::object(), {});
    auto* badge = courier.findChild<QWidget*>(QStringLiteral("thread-courier-badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->size(), QSize(32, 32));
    // The badge is a 32-pixel square with a circle of radius 16 in it. The point (3, 16) is about
    // 13 pixels from the center and so inside, whereas the corner (0, 0) is over 22 away and lies
    // outside.
    const QImage drawn = badge->grab().toImage();
    // Tinted inside the circle (left of the icon), untouched in the square's corner.
    EXPECT_EQ(drawn.pixelColor(3, 16).rgb(), ui::palette::brandTint.rgb());
    EXPECT_NE(drawn.pixelColor(0, 0).rgb(), ui::palette::brandTint.rgb());

    features::messages::ThreadTile center(conversation("c-1", "o-1", 0), false, Json::object(), {});
    EXPECT_EQ(center.findChild<QWidget*>(QStringLiteral("thread-courier-badge")), nullptr);
}

TEST_F(Messages, TheArchivePagesBackWithoutDuplicates)
{
    // A full first page: 30 records, a-0 to a-29, as many as one request asks for.
    Json first = Json::array();
    for (int i = 0; i < 30; ++i)
        first.push_back({{"id", "a-" + std::to_string(i)},
                         {"title", "Duyuru " + std::to_string(i)},
                         {"body", "Metin"},
                         {"publishedAt", "2025-03-01T10:00:00Z"},
                         {"readAt", "2025-03-01T11:00:00Z"}});
    // The second page overlaps the first by a-29, as happens when the archive shifts between two
    // requests. The record is not added again, so 30 + 2 - 1 gives the 31 expected below. a-30 has
    // no publishedAt, only createdAt.
    Json second = Json::array({{{"id", "a-29"}, {"title", "Tekrar"}}, {{"id", "a-30"}, {"title", "Son"}, {"createdAt", "2025-02-01T10:00:00Z"}}});
    cloud.on("GET", "/broadcast-notifications/archive", [first, second](const RecordedRequest& request) {
        if (request.queryValue("offset") == "0")
            return FakeResponse::json(wrap({{"notifications", first}, {"hasMore", true}}));
        // Sent without hasMore, and a missing flag has to end the paging just as false would.
        return FakeResponse::json(wrap({{"notifications", second}}));
    });
    startWorkspace(false);
    auto* view = show(new features::messages::MessagesView(*workspace, {}));
    ASSERT_TRUE(waitUntil([&] { return view->feed()->loaded(); }));
    settle();
    press(QStringLiteral("messages-tab-2"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("archive-more")) != nullptr; }));
    auto* archive = window->findChild<features::messages::BroadcastArchive*>();
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->model()->records().size(), 30u);
    press(QStringLiteral("archive-more"));
    ASSERT_TRUE(waitUntil([&] { return archive->model()->records().size() == 31; }));
    settle();
    const auto requests = cloud.requests("GET", "/broadcast-notifications/archive");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/v1/broadcast-notifications/archive?limit=30&offset=0");
    // The second offset is 30, the number of records already loaded.
    EXPECT_EQ(requests[1].target, "/v1/broadcast-notifications/archive?limit=30&offset=30");
    EXPECT_EQ(shown(QStringLiteral("archive-more")), nullptr) << "no hasMore: no more pages";
    EXPECT_EQ(shown(QStringLiteral("broadcast-read-a-0")), nullptr) << "archive tiles offer no read mark";
    // Without a publishedAt the date comes from createdAt, and with neither it is a dash.
    EXPECT_EQ(features::messages::announcementDate(archive->model()->records().back()), core::dateLabel(Json("2025-02-01T10:00:00Z")));
    EXPECT_EQ(features::messages::announcementDate(Json::object()), QStringLiteral("—"));
    EXPECT_EQ(features::messages::announcementCenter(cloud::Center {}, Json::object()).name, QStringLiteral("Takip merkezi"));
    // An announcement sent under another name shows that name, on the tile and in the logo, with
    // the center's own logo; without one the center's display name stands.
    const cloud::Center own = cloud::Center::fromJson(Json {{"id", "center-1"}, {"name", "  Kadıköy   Takip "}, {"logoUrl", "/center-logos/k"}})
                                  .record.value();
    // The other name replaces both the center's name and the one in its raw record. The two have
    // to change together, because the tile and the logo take the name from different places.
    const cloud::Center named = features::messages::announcementCenter(own, Json {{"centerName", "Anadolu Takip"}});
    EXPECT_EQ(named.name, QStringLiteral("Anadolu Takip"));
    EXPECT_EQ(core::textAt(named.raw, "name"), QStringLiteral("Anadolu Takip"));
    EXPECT_EQ(core::textAt(named.raw, "logoUrl"), QStringLiteral("/center-logos/k"));
    EXPECT_EQ(named.logoUrl, QStringLiteral("/center-logos/k"));
    EXPECT_EQ(features::messages::announcementCenter(own, Json::object()).name, QStringLiteral("Kadıköy Takip"));
}

TEST_F(Messages, AnnouncementReadMarkGoesThroughTheFeed)
{
    // The id holds a slash, which would split the path in two if it were sent as it stands.
    state.announcements = Json::array({{{"id", "b/1"}, {"title", "Duyuru"}, {"body", "Metin"}, {"readAt", nullptr}}});
    // The fake server sees the path decoded; the target shows it was sent as one segment.
    cloud.on("POST", "/broadcast-notifications/b/1/read", [&](const RecordedRequest&) {
        std::lock_guard lock(state.mutex);
        state.announcements[0]["readAt"] = "2025-03-05T09:00:00Z";
        return FakeResponse::json(wrap(state.announcements[0]));
    });
    startWorkspace(false);
    auto* view = show(new features::messages::MessagesView(*workspace, {}));
    ASSERT_TRUE(waitUntil([&] { return view->feed()->loaded(); }));
    press(QStringLiteral("messages-tab-1"));
    // Widgets are named after the raw id, slash included; the escaping is done only for the
    // request's path.
    press(QStringLiteral("broadcast-read-b/1"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("broadcast-read-b/1")) == nullptr; }));
    const auto posts = cloud.requests("POST", "/broadcast-notifications/b/1/read");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, "{}");
    EXPECT_EQ(posts[0].target, "/v1/broadcast-notifications/b%2F1/read");
}

// The announcement tiles are kept by announcement: marking one read in the middle of a scrolled
// list changes that tile in place (its read mark goes) and keeps the other tiles and the list's
// scroll position.
TEST_F(Messages, MarkingAnAnnouncementReadKeepsTheTilesAndTheScrollPosition)
{
    // Enough tiles to be taller than the window; the ASSERT on the scroll bar further down checks
    // that this is still so.
    for (int i = 0; i < 15; ++i)
        state.announcements.push_back(
            {{"id", "b-" + std::to_string(i)}, {"title", "Duyuru " + std::to_string(i)}, {"body", "Metin"}, {"readAt", nullptr}});
    cloud.on("POST", "/broadcast-notifications/*", [&](const RecordedRequest& request) {
        std::lock_guard lock(state.mutex);
        for (Json& announcement : state.announcements) {
            // The id is searched for with a slash on both sides. Without the closing one, b-1
            // would also match the path of b-10 to b-14.
            if (request.path.find("/" + announcement["id"].get<std::string>() + "/") != std::string::npos) {
                announcement["readAt"] = "2025-03-05T09:00:00Z";
                return FakeResponse::json(wrap(announcement));
            }
        }
        return FakeResponse::json(Json::object(), 404);
    });
    startWorkspace(false);
    auto* view = show(new features::messages::MessagesView(*workspace, {}));
    ASSERT_TRUE(waitUntil([&] { return view->feed()->loaded(); }));
    press(QStringLiteral("messages-tab-1"));
    settle();
    auto* list = qobject_cast<QScrollArea*>(shown(QStringLiteral("messages-announcements")));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0) << "the list is long enough to scroll";
    // The middle of the range leaves room in both directions, so a jump to either end of the list
    // would show as a changed value.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    settle();
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // The user reads a tile they see: its read mark and the next tile's lie in the viewport.
    const auto inView = [&](const QString& key) {
        // The rectangle is mapped into the viewport's coordinates and must lie wholly inside it. A
        // mark that is cut off at the edge does not count.
        QWidget* widget = shown(key);
        return widget && list->viewport()->rect().contains(QRect(widget->mapTo(list->viewport(), QPoint(0, 0)), widget->size()));
    };
    // Takes the first tile whose mark and whose neighbour's mark are both in view. The search
    // stops at 13 because the tile after it, 14, is the last one; -1 means that no pair was found.
    int read = -1;
    for (int i = 0; i + 1 < 15 && read < 0; ++i) {
        if (inView(QStringLiteral("broadcast-read-b-%1").arg(i)) && inView(QStringLiteral("broadcast-read-b-%1").arg(i + 1)))
            read = i;
    }
    ASSERT_GE(read, 0) << "two tiles lie in the viewport";
    const QString readKey = QStringLiteral("b-%1").arg(read);
    const QString nextKey = QStringLiteral("b-%1").arg(read + 1);
    // If the list rebuilt its tiles, these pointers would turn null and the comparisons after the
    // press would fail. The neighbour and its mark are kept too, since a rebuild might spare the
    // pressed tile alone.
    const QPointer<features::messages::BroadcastTile> tile = qobject_cast<features::messages::BroadcastTile*>(
        shown(QStringLiteral("broadcast-") + readKey));
    const QPointer<QWidget> next = shown(QStringLiteral("broadcast-") + nextKey);
    const QPointer<QWidget> nextMark = shown(QStringLiteral("broadcast-read-") + nextKey);
    ASSERT_FALSE(tile.isNull());
    ASSERT_FALSE(next.isNull());
    ASSERT_FALSE(nextMark.isNull());
    EXPECT_TRUE(tile->unread());

    press(QStringLiteral("broadcast-read-") + readKey);
    // Settles on each pass, so the layout has caught up with the change before the scroll position
    // is compared.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return shown(QStringLiteral("broadcast-read-") + readKey) == nullptr;
    }));
    EXPECT_EQ(shown(QStringLiteral("broadcast-") + readKey), tile.data()) << "the tile read is the same tile";
    EXPECT_FALSE(tile->unread());
    EXPECT_EQ(shown(QStringLiteral("broadcast-") + nextKey), next.data());
    EXPECT_EQ(shown(QStringLiteral("broadcast-read-") + nextKey), nextMark.data());
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled) << "the list stays where it was";
}

// --- notification settings ---------------------------------------------------------------------

TEST_F(Messages, NotificationSettingsSaveWithTheExactBody)
{
    // Finance is off and integrations is on, and neither is to change in this test, so the saved
    // body can show that both went back as they came.
    Json stored = {{"app", "RESTAURANT"},
                   {"preferences",
                    {{"newOrders", true},
                     {"orderUpdates", true},
                     {"centerMessages", true},
                     {"courierMessages", true},
                     {"announcements", true},
                     {"finance", false},
                     {"integrations", true}}}};
    cloud.onJson("GET", "/notification-preferences", wrap(stored));
    // Echoes the body. The program sends the complete document, so the echo is accepted as the
    // saved state.
    cloud.on("PUT", "/notification-preferences", [](const RecordedRequest& request) { return FakeResponse::json(wrap(request.json())); });
    startWorkspace(false);
    core::MemoryPreferences prefs;
    testing_support::RecordingNativePush native;
    domain::RestaurantPush::Options pushOptions;
    // The push object is given a plain pointer. `native` is declared before `push` and is
    // therefore destroyed after it.
    pushOptions.native = &native;
    pushOptions.mobileHost = true;
    domain::RestaurantPush push(*cloud.api, prefs, pushOptions);
    // Has to be set before showMade(), which installs the access scope only if there is a value.
    access = core::StaffAccess(core::RestaurantStaffRole::cashier);
    auto* view = showMade([&] { return new features::notification_settings::NotificationSettingsView(*cloud.api, push, Json {{"name", ""}}); });
    ASSERT_TRUE(waitUntil([&] { return view->model()->preferences().has_value(); }));
    settle();
    EXPECT_NE(shown(QStringLiteral("notification-row-centerMessages")), nullptr);
    // The finance row is hidden from a cashier, although the stored document has a value for it.
    EXPECT_EQ(shown(QStringLiteral("notification-row-finance")), nullptr);
    EXPECT_EQ(domain::categoryLabel(domain::PushCategory::centerMessages, Json::object()), QStringLiteral("Merkez mesajları"));

    press(QStringLiteral("notification-switch-all"));
    ASSERT_TRUE(waitUntil([&] { return cloud.count("PUT", "/notification-preferences") == 1 && !view->model()->saving(); }));
    // Integrations stays true while the rows the cashier can change go to false: the switch for
    // all leaves alone what the role does not cover. The body still carries all seven values,
    // because a document with some missing would not be accepted.
    EXPECT_EQ(
        cloud.requests("PUT", "/notification-preferences")[0].body,
        R"({"app":"RESTAURANT","preferences":{"newOrders":false,"orderUpdates":false,"centerMessages":false,"courierMessages":false,"announcements":false,"finance":false,"integrations":true}})");
    EXPECT_FALSE(view->model()->valueOf(domain::PushCategory::newOrders));

    // An answer that is not accepted flips the switch back.
    cloud.onJson("PUT", "/notification-preferences", wrap({{"app", "COURIER"}}));
    // newOrders is off after the save above, so this press tries to turn it on. The answer names
    // another app and has no preferences; it is refused, and the value goes back to false with an
    // error shown.
    press(QStringLiteral("notification-switch-newOrders"));
    ASSERT_TRUE(waitUntil([&] { return cloud.count("PUT", "/notification-preferences") == 2 && !view->model()->saving(); }));
    settle();
    EXPECT_FALSE(view->model()->valueOf(domain::PushCategory::newOrders));
    EXPECT_EQ(view->model()->error(), QStringLiteral("Bildirim tercihleri kaydedilemedi."));
    EXPECT_NE(shown(QStringLiteral("notification-settings-error")), nullptr);
}

TEST_F(Messages, NotificationSettingsRowsCarryTheirIcons)
{
    Json stored = domain::preferencesDocument({});
    cloud.onJson("GET", "/notification-preferences", wrap(stored));
    startWorkspace(false);
    core::MemoryPreferences prefs;
    testing_support::RecordingNativePush native;
    // Prepared before `push` and the view exist, so the first question about the permission
    // already gets this answer. It is what brings up the banner checked at the end.
    native.answer(QStringLiteral("getPermissionState"), {{"status", "denied"}, {"canAskAgain", true}});
    domain::RestaurantPush::Options pushOptions;
    pushOptions.native = &native;
    pushOptions.mobileHost = true;
    domain::RestaurantPush push(*cloud.api, prefs, pushOptions);
    // The owner gets a row for each of the seven categories, which the table below needs in full.
    access = core::StaffAccess(core::RestaurantStaffRole::owner);
    auto* view = showMade([&] {
        return new features::notification_settings::NotificationSettingsView(*cloud.api, push, Json {{"name", "Kadıköy"}});
    });
    ASSERT_TRUE(waitUntil([&] { return view->model()->preferences().has_value(); }));
    settle();
    const std::pair<const char*, ui::Icon> rows[] = {
        {"all", ui::Icon::bell},
        {"newOrders", ui::Icon::box},
        {"orderUpdates", ui::Icon::receipt},
        {"centerMessages", ui::Icon::building},
        {"courierMessages", ui::Icon::rider},
        {"announcements", ui::Icon::loudspeaker},
        {"finance", ui::Icon::wallet},
        {"integrations", ui::Icon::storefront},
    };
    for (const auto& [name, icon] : rows) {
        auto* row = qobject_cast<ui::SettingRow*>(shown(QStringLiteral("notification-row-") + QString::fromLatin1(name)));
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->icon(), icon) << name;
        // The icon is checked twice, as the row reports it and as its child widget draws it,
        // because the first could be right while the second was never updated.
        auto* drawn = row->findChild<ui::IconView*>(QStringLiteral("setting-row-icon"));
        ASSERT_NE(drawn, nullptr) << name;
        EXPECT_EQ(drawn->icon(), icon) << name;
    }
    // The permission is answered apart from the preferences, so the banner may come later than the
    // rows and needs its own wait.
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("notification-permission-off")) != nullptr; }));
    auto* banner = qobject_cast<ui::InlineBanner*>(shown(QStringLiteral("notification-permission-off")));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->shownIcon(), ui::Icon::bellOff);
}

TEST(NotificationPreferences, DocumentsAndRoles)
{
    // One category out of seven is not enough: a document with gaps is refused as a whole, not
    // filled up with defaults.
    EXPECT_FALSE(domain::acceptedPreferences({{"app", "RESTAURANT"}, {"preferences", {{"newOrders", true}}}}));
    // Built from no values at all, the document still names each category, which is why it is
    // accepted.
    Json full = domain::preferencesDocument({});
    EXPECT_TRUE(domain::acceptedPreferences(full));
    // The text "true" is not taken for a boolean, unlike the unread counts of the feed, where a
    // number sent as text is accepted.
    full["preferences"]["finance"] = "true";
    EXPECT_FALSE(domain::acceptedPreferences(full));
    // Waiters and kitchen staff get a single category and the delivery desk gets five; the
    // manager's seven are the full set.
    EXPECT_EQ(domain::categoriesFor(core::RestaurantStaffRole::waiter), std::vector<domain::PushCategory> {domain::PushCategory::announcements});
    EXPECT_EQ(domain::categoriesFor(core::RestaurantStaffRole::kitchen).size(), 1u);
    EXPECT_EQ(domain::categoriesFor(core::RestaurantStaffRole::manager).size(), 7u);
    EXPECT_EQ(domain::categoriesFor(core::RestaurantStaffRole::deliveryDesk).size(), 5u);
}
