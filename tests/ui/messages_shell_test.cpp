// The messages screens inside the shell: the side panel keeps its feed, thread and typed text
// across frame builds, the order dialog's "Mesajlar" opens it on the order, the expand button
// leads to the page; and, with a forced phone host, a tapped push notification routes.

#include "shell/desktop_shell.h"

#include "base/preferences.h"
#include "cloud/session_vault.h"
#include "cloud/workspace.h"
#include "domain/delivery_alerts.h"
#include "domain/order_board.h"
#include "domain/messages/conversation_feed.h"
#include "domain/push/restaurant_push.h"
#include "features/messages/messages_view.h"
#include "features/messages/thread_view.h"
#include "features/orders/order_dialog.h"
#include "features/orders/orders_view.h"
#include "net/http_client.h"
#include "platform/native_push.h"
#include "platform/secure_store.h"
#include "shell/broadcast_popup.h"
#include "shell/shell_messages.h"
#include "ui/buttons.h"

#include "support/fake_cloud.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "support/test_workspace.h"
#include "destination_alias.h"
#include "shell_fixture.h"
#include "ui_fixture.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The order that the conversation, the order dialog's opener and the push payloads below all refer
// to by its id, "o9". The board and the detail request are served the same object.
Json activeOrder()
{
    return {{"id", "o9"},
            {"restaurantId", "rest-1"},
            {"centerId", "center-1"},
            {"fulfillingCenterId", nullptr},
            {"source", "MANUAL"},
            {"status", "ASSIGNED"},
            {"displayCode", "M-9"},
            {"activeCourierId", "courier-1"},
            {"createdAt", "2025-03-05T08:59:00Z"},
            {"version", 1}};
}

// Its id names the widget the first test clicks, "thread-c-9", and its orderId ties it to
// activeOrder(), so it still shows when the panel is filtered to that order. It can be sent to and
// is not closed, as the test goes on to type in it.
Json centerConversation()
{
    return {{"id", "c-9"},
            {"orderId", "o9"},
            {"displayCode", "M-9"},
            {"channel", "RESTAURANT_CENTER"},
            {"participantId", "center-1"},
            {"restaurant", {{"id", "rest-1"}}},
            {"center", {{"name", "Kadıköy Takip"}}},
            {"unreadMessageCount", 0},
            {"lastMessage", {{"body", "Merhaba"}}},
            {"canSend", true},
            {"closedAt", nullptr}};
}

// A signed-in restaurant owner against a fake cloud over HTTP. The shell is handed the cloud's api
// and the preferences by reference, so each test deletes its shell at the end, while the fixture's
// members are still alive.
class MessagesShell : public testing::Test {
protected:
    void SetUp() override
    {
        // The role is set before signing in, and /auth/me serves the same user, so a later read of
        // the account agrees with the session.
        Json session = FakeCloud::session();
        session["user"]["restaurantStaffRole"] = "OWNER";
        cloud.signIn(session);
        // The general answers come first, then the routes these tests depend on. A test may
        // replace an answer later with another onJson for the same path.
        cloud.serveQuietRestaurant();
        cloud.onJson("GET", "/auth/me", wrap(session["user"]));
        cloud.onJson("GET", "/orders", wrap(Json::array({activeOrder()})));
        cloud.onJson("GET", "/orders/o9", wrap(activeOrder()));
        cloud.onJson("GET", "/orders/conversations", wrap(Json::array({centerConversation()})));
        cloud.onJson("GET", "/orders/o9/messages", wrap(Json::array()));
        events = cloud.server.stream("/v1/realtime/events");
    }

    // Opens the shell in the fixture's window with the desktop host off. The caller owns the
    // result and deletes it.
    shell::DesktopShell* open()
    {
        shell::DesktopShell::Options options;
        options.workspace = testing_support::testWorkspaceOptions();
        options.desktopHost = false;
        return uitest::openShell(*cloud.api, prefs, window, options);
    }

    [[nodiscard]] QWidget* shown(const QString& key) const { return window.shown(key); }

    // Declared first, so it is built before the cloud and the window and destroyed after them.
    TestClock clock;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<SseChannel> events;
    core::MemoryPreferences prefs;
    uitest::Window window {QSize(1400, 860)};
};

} // namespace

// Takes pointers to the panel, the thread and the draft before the workspace refresh and compares
// them afterwards: equal text alone would not show that the widgets were kept.
TEST_F(MessagesShell, ThePanelKeepsItsThreadAndTypedTextAcrossFrameBuilds)
{
    auto* shell = open();
    ASSERT_NE(features::orders::orderMessagesOpener(), nullptr);
    // The order dialog's "Mesajlar" opens the panel filtered to the order.
    features::orders::orderMessagesOpener()(shell->pageOf(domain::ShellSide::paket), QStringLiteral("o9"), QStringLiteral("T-9"));
    window.settle();
    ASSERT_TRUE(shell->messages().open());
    EXPECT_EQ(shell->messages().orderId().value_or(QString()), QStringLiteral("o9"));
    features::messages::MessagesPanel* panel = shell->messages().panel();
    ASSERT_NE(panel, nullptr);
    // The conversations come from the server, so the row appears some time after the panel has
    // opened.
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("thread-c-9")) != nullptr; }));
    EXPECT_NE(shown(QStringLiteral("messages-order-filter")), nullptr);
    uitest::click(shown(QStringLiteral("thread-c-9")));
    window.settle();
    ASSERT_TRUE(waitUntil([&] { return panel->thread() != nullptr; }));
    // Guarded, so that a thread rebuilt by the refresh is compared with null below and not with a
    // stale address.
    QPointer<features::messages::ThreadView> thread = panel->thread();
    // The draft field is looked up only once the thread can be written in.
    ASSERT_TRUE(waitUntil([&] { return thread->model()->canCompose(); }));
    window.settle();
    auto* draft = qobject_cast<QPlainTextEdit*>(shown(QStringLiteral("message-draft")));
    ASSERT_NE(draft, nullptr);
    // A widget gets the keyboard focus only in an active window, so the window is activated before
    // setFocus().
    window.root->activateWindow();
    draft->setFocus();
    window.settle();
    ASSERT_TRUE(draft->hasFocus());
    QTest::keyClicks(draft, QStringLiteral("Kurye"));

    // A workspace refresh rebuilds the frame: the same panel, thread and text, and the focus.
    runTask(shell->workspace().refresh());
    window.settle();
    EXPECT_EQ(shell->messages().panel(), panel);
    EXPECT_EQ(panel->thread(), thread.data());
    EXPECT_EQ(draft->toPlainText(), QStringLiteral("Kurye"));
    EXPECT_TRUE(draft->hasFocus());
    // Typing on proves that the caret stayed as well: had it gone back to the start, the draft
    // would read " geldiKurye".
    QTest::keyClicks(draft, QStringLiteral(" geldi"));
    EXPECT_EQ(draft->toPlainText(), QStringLiteral("Kurye geldi"));

    // Back to the list; the expand button leads to the page and closes the panel.
    uitest::click(shown(QStringLiteral("thread-back")));
    window.settle();
    // Going back clears the thread but leaves the panel open, since the expand button is clicked
    // on it next.
    EXPECT_FALSE(shell->messages().threadId().has_value());
    uitest::click(shown(QStringLiteral("messages-expand")));
    ASSERT_TRUE(waitUntil([&] { return shell->selected() == D::messages; }));
    window.settle();
    // The panel is gone, not just hidden: panel() returns null, and the messages view is now found
    // in the page instead.
    EXPECT_FALSE(shell->messages().open());
    EXPECT_EQ(shell->messages().panel(), nullptr);
    EXPECT_NE(shell->pageOf(domain::ShellSide::paket)->findChild<features::messages::MessagesView*>(), nullptr);
    delete shell;
}

// Follows a tapped notification from the native side to the screen, once before the shell exists
// and again while it is open. The push object is not handed to open(); it is reachable through
// RestaurantPush::current().
TEST_F(MessagesShell, WithAForcedPhoneHostATappedOrderPushOpensThatOrder)
{
    testing_support::RecordingNativePush native;
    // Notification permission is refused for good here, so the test also shows that a tap is
    // routed without it.
    native.answer(QStringLiteral("getPermissionState"), {{"status", "denied"}, {"canAskAgain", false}});
    domain::RestaurantPush::Options options;
    // Only the address of `native` is stored, so it is declared before `push` and outlives it.
    options.native = &native;
    options.mobileHost = true;
    options.vault = std::make_shared<cloud::SecureVault>(std::make_shared<platform::MemorySecureStore>(), domain::kPushTokenVaultKey);
    domain::RestaurantPush push(*cloud.api, prefs, options);
    push.start();
    ASSERT_EQ(domain::RestaurantPush::current().value(), &push);

    // Tapped before the shell is open: it waits.
    const Json payload = {{"type", "restaurant-order"}, {"orderId", " o9 "},    {"restaurantId", "rest-1"},
                          {"centerId", "center-1"},     {"status", "ASSIGNED"}, {"event", "UPDATED"}};
    // The order id comes padded, " o9 ", while the board below must select "o9": the spaces are
    // trimmed on the way.
    native.emitEvent({{"event", "opened"}, {"identifier", "n-1"}, {"data", payload}});
    window.settle();
    auto* shell = open();
    // The order waits for the workspace's first refresh, checked on the clock.
    ASSERT_TRUE(shell->workspace().lastRefreshAt().has_value());
    clock.advance(250);
    ASSERT_TRUE(waitUntil([&] { return shell->selected() == D::orders; }));
    auto* board = shell->pageOf(domain::ShellSide::paket)->findChild<features::orders::OrdersView*>();
    ASSERT_NE(board, nullptr);
    // The page changes first and the order is selected later, so each has a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return board->state().selectedOrder.has_value(); }));
    EXPECT_EQ(core::textAt(*board->state().selectedOrder, "id"), QStringLiteral("o9"));
    // The application's own alerts run: the native side is told to suppress in the foreground.
    Json lastSuppression;
    // The last call counts, as earlier ones may carry another value. If there was none,
    // lastSuppression stays null and the comparison with true fails.
    for (const auto& call : native.calls()) {
        if (call.method == QStringLiteral("setForegroundSuppression"))
            lastSuppression = call.argument;
    }
    EXPECT_EQ(lastSuppression, Json(true));

    // The same notification again is not routed twice; a message push opens the panel on it.
    native.emitEvent({{"event", "opened"}, {"identifier", "n-1"}, {"data", payload}});
    // A new identifier, so it is not taken for a repeat. The participant is null, and the panel is
    // still expected to open on the order.
    native.emitEvent({{"event", "opened"},
                      {"identifier", "n-2"},
                      {"data",
                       {{"type", "order-message"},
                        {"orderId", "o9"},
                        {"restaurantId", "rest-1"},
                        {"centerId", "center-1"},
                        {"channel", "RESTAURANT_CENTER"},
                        {"participantId", nullptr}}}});
    ASSERT_TRUE(waitUntil([&] { return shell->messages().open(); }));
    EXPECT_EQ(shell->messages().orderId().value_or(QString()), QStringLiteral("o9"));
    // Three opened events were sent, n-1 twice and n-2 once, and the call is made once for each
    // notification routed: two.
    EXPECT_EQ(native.count(QStringLiteral("clearInitialNotification")), 2);
    // The shell goes before the push object is disposed of, so the push outlives the shell that
    // used it.
    delete shell;
    push.dispose();
}

// The popup gets its announcement while the workspace runs, and the workspace is paused only after
// that. The request must then still reach the server, with an empty JSON object as its body and an
// idempotency key.
TEST_F(MessagesShell, TheAnnouncementPopupMarksReadLikeTheAnnouncementsTab)
{
    const Json announcement = {{"id", "b-1"}, {"title", "Duyuru"}, {"body", "Metin"}, {"publishedAt", "2025-03-05T08:00:00Z"}, {"readAt", nullptr}};
    cloud.onJson("GET", "/broadcast-notifications/unread-summary", wrap({{"unreadCount", 1}}));
    cloud.onJson("GET", "/broadcast-notifications", wrap(Json::array({announcement})));
    cloud.onJson("POST", "/broadcast-notifications/b-1/read", wrap(announcement));
    auto* shell = open();
    auto* popup = shell->findChild<shell::BroadcastPopup*>();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(waitUntil([&] { return popup->shown().has_value(); }));
    // Offline too: the read mark does not go through the workspace's offline guard.
    shell->workspace().pause();
    // Changed before the popup is acknowledged, so a summary read again after the mark no longer
    // reports anything unread.
    cloud.onJson("GET", "/broadcast-notifications/unread-summary", wrap({{"unreadCount", 0}}));
    popup->acknowledge();
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", "/broadcast-notifications/b-1/read") == 1; }));
    const auto post = cloud.requests("POST", "/broadcast-notifications/b-1/read")[0];
    EXPECT_EQ(post.body, "{}");
    EXPECT_FALSE(post.header("Idempotency-Key").empty());
    delete shell;
}

// A 1552 px window with the messages panel open: the board beside it keeps its cards' controls
// whole, none cut off by the column or the page.
TEST_F(MessagesShell, BesideTheOpenPanelAt1552PixelsTheBoardsCardsStayWhole)
{
    // Starts from activeOrder() and overrides what makes it a marketplace order awaiting a
    // decision, so its card carries the decision's buttons. The long store name puts pressure on
    // the card's width.
    Json pending = activeOrder();
    pending.update({{"id", "p1"},
                    {"source", "YEMEKSEPETI"},
                    {"status", "PENDING"},
                    {"displayCode", "YS-1"},
                    {"activeCourierId", nullptr},
                    {"marketplaceDecision", "PENDING"},
                    {"marketplaceStoreName", "Köfte Evi Kadıköy Moda Caddesi Şubesi"},
                    {"marketplaceDecisionDeadlineAt", "2025-03-05T09:04:00Z"},
                    {"customerName", "Ayşe Yılmaz"}});
    // Replaces the fixture's order list, and has to come before open(), which starts the shell
    // that reads it.
    cloud.onJson("GET", "/orders", wrap(Json::array({activeOrder(), pending})));
    window.root->resize(1552, 900);
    auto* shell = open();
    runTask(shell->go(D::orders));
    // Without an order id the panel opens unfiltered.
    shell->openMessages(std::nullopt);
    window.settle();
    ASSERT_TRUE(shell->messages().open());
    ASSERT_NE(shown(QStringLiteral("messages-panel")), nullptr);
    auto* board = shell->pageOf(domain::ShellSide::paket)->findChild<features::orders::OrdersView*>();
    ASSERT_NE(board, nullptr);
    // A panel laid over a board of full width would push this sum past 1552.
    EXPECT_LE(board->width() + shown(QStringLiteral("messages-panel"))->width(), 1552) << "the panel sits beside the board";
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("order-p1")) != nullptr; }));
    window.settle();
    EXPECT_NE(shown(QStringLiteral("approve-p1")), nullptr);
    int checked = 0;
    for (auto* button : board->findChildren<ui::AppButton*>()) {
        // Buttons hidden by themselves or by a parent are passed over. One merely scrolled out of
        // sight still counts as visible here and would fail below, as its visible region is empty.
        if (!button->isVisibleTo(window.root.get()))
            continue;
        ++checked;
        const QString name = button->objectName() + QLatin1Char(' ') + button->accessibleName();
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << name.toStdString() << " is squeezed";
        // The visible region is clipped by the parents: a button 80 pixels wide with 10 of them
        // beyond the column's edge has a region 70 wide, which differs from its rect.
        EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << name.toStdString() << " is cut off";
    }
    // Without a lower bound the test would pass with no button looked at.
    EXPECT_GE(checked, 2) << "the card's buttons were looked at";
    delete shell;
}
