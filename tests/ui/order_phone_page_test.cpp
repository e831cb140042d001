// An order's detail at phone width, reached from the real shell: the phone page with its title
// bar, the order in its list and the bottom bar of what can be done with it.

#include "shell/desktop_shell.h"

#include "base/preferences.h"
#include "cloud/workspace.h"
#include "domain/shell_destinations.h"
#include "features/orders/order_dialog.h"
#include "ui/buttons.h"
#include "ui/navigator.h"
#include "ui/phone.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"

#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "support/utf8.h"
#include "destination_alias.h"
#include "shell_fixture.h"
#include "ui_fixture.h"

#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;

namespace {

// An accepted marketplace order being prepared, with `fields` laid over it. The id also makes the
// display code: "9" becomes "T-9", the number the titles show. An empty object leaves the defaults
// as they are.
Json order(const std::string& id, Json fields)
{
    Json o = {{"id", id},
              {"displayCode", "T-" + id},
              {"restaurantId", "rest-1"},
              {"status", "PREPARING"},
              {"source", "YEMEKSEPETI"},
              {"marketplaceStoreName", "Moda"},
              {"marketplaceDecision", "ACCEPTED"},
              {"createdAt", "2025-03-05T08:55:00Z"},
              {"version", 1},
              {"items", Json::array({{{"name", "Köfte"}, {"quantity", 1}, {"unitPriceKurus", 25000}}})},
              {"orderAmountKurus", 25000}};
    // Replaces a default of the same name and adds what has none, such as preparedAt.
    for (const auto& [key, value] : fields.items())
        o[key] = value;
    return o;
}

// Tests call serve() first and then openOrder(), which builds the shell, so the answers are in
// place before the first request. Each test deletes the shell itself while the cloud, the
// preferences and the window still exist.
class OrderPhonePageTest : public testing::Test {
protected:
    void SetUp() override
    {
        Json session = FakeCloud::session();
        session["user"]["restaurantStaffRole"] = "OWNER";
        cloud.signIn(session);
        cloud.serveQuietRestaurant();
        cloud.onJson("GET", "/auth/me", wrap(session["user"]));
        events = cloud.server.stream("/v1/realtime/events");
    }

    // Gives each order its place in the list, its detail and its customer summary. Another call
    // with the same id replaces all three answers, which the test that loops over cases relies on.
    void serve(const Json& list)
    {
        cloud.onJson("GET", "/orders", wrap(list));
        for (const Json& o : list) {
            const std::string id = o["id"].get<std::string>();
            cloud.onJson("GET", "/orders/" + id, wrap(o));
            cloud.onJson("GET", "/orders/" + id + "/customer-summary", wrap({{"orderId", id}, {"fullName", "Ayşe Yılmaz"}}));
        }
    }

    /// The shell at phone width on its orders page, with the order's card tapped.
    QWidget* openOrder(const QString& id)
    {
        // The host is a desktop one, so the phone layout expected below comes from the window's
        // width of 420 pixels and not from the kind of host.
        shell::DesktopShell::Options options = uitest::quietShellOptions();
        options.desktopHost = true;
        shell = uitest::openShell(*cloud.api, prefs, window, options);
        runTask(shell->go(D::orders));
        window.settle();
        // EXPECT and not ASSERT in this helper: gtest's fatal checks need a function that returns
        // void.
        EXPECT_NE(window.find<QWidget>(q("orders-phone")), nullptr) << "the orders page is in its phone layout";
        QWidget* card = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            // The card is looked up again in each round, as it may not exist yet or may not be
            // shown yet.
            window.settle(1);
            card = window.find<QWidget>(q("order-") + id);
            return card && card->isVisible();
        }));
        // The caller's own check for null then ends the test.
        if (!card)
            return nullptr;
        uitest::click(card);
        window.settle();
        EXPECT_EQ(window.navigator->top()->name(), q("order-detail"));
        return window.find<features::orders::OrderDialog>(q("order-detail-page"));
    }

    /// The controls on the page's bottom bar, left to right.
    static QStringList barKeys(QWidget* page)
    {
        // A bar that is absent or hidden gives an empty list, which matches none of the expected
        // lists.
        auto* bar = page->findChild<ui::PhoneActionBar*>(q("phone-action-bar"));
        if (!bar || !bar->isVisible())
            return {};
        std::vector<QWidget*> shown;
        for (QWidget* child : bar->findChildren<QWidget*>()) {
            // Keeps the named, visible widgets exactly two levels below the bar. That leaves out
            // the container between them and the inner parts of a control.
            if (!child->objectName().isEmpty() && child->isVisible() && child->parentWidget() && child->parentWidget()->parentWidget() == bar)
                shown.push_back(child);
        }
        // findChildren() gives the order of the widget tree, not of the screen. Positions are
        // mapped to the bar because x() alone is relative to each widget's own parent.
        std::sort(shown.begin(), shown.end(), [bar](QWidget* a, QWidget* b) { return a->mapTo(bar, QPoint()).x() < b->mapTo(bar, QPoint()).x(); });
        QStringList keys;
        for (QWidget* w : shown)
            keys << w->objectName();
        return keys;
    }

    // An absent label reads as "missing", so the comparison fails with a readable text instead of
    // following a null pointer.
    static QString textOf(QWidget* page, const char* key)
    {
        auto* label = page->findChild<ui::ElidedLabel*>(q(key));
        return label ? label->text() : q("missing");
    }

    TestClock clock;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<SseChannel> events;
    core::MemoryPreferences prefs;
    uitest::Window window {QSize(420, 860)};
    // Becomes null when the shell is deleted, so a test can delete it and open another.
    QPointer<shell::DesktopShell> shell;
};

} // namespace

// The title bar names the order, its source and its state; the bottom bar holds the decision,
// the conversation and the rest of what can be done with it.
TEST_F(OrderPhonePageTest, APendingOrderOpensOnItsPhonePageWithItsDecisionOnTheBottomBar)
{
    // With the decision still pending the bar must offer reject and approve; the defaults of
    // order() describe an order already accepted.
    serve(Json::array({order("9", {{"status", "CREATED"}, {"marketplaceDecision", "PENDING"}})}));
    QWidget* page = openOrder(q("9"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(textOf(page, "phone-page-title"), q("Sipariş #T-9"));
    EXPECT_EQ(textOf(page, "phone-page-subtitle"), q("Yemeksepeti · Moda"));
    // The state pill and the refresh button are searched for from the title bar, not from the
    // page, which proves that they sit on it.
    auto* titleBar = page->findChild<QWidget*>(q("phone-page-bar"));
    ASSERT_NE(titleBar, nullptr);
    EXPECT_NE(titleBar->findChild<ui::StatusPill*>(), nullptr);
    EXPECT_NE(titleBar->findChild<QWidget*>(q("order-detail-refresh")), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(q("order-detail-close")), nullptr) << "the page goes back, it does not close";
    EXPECT_NE(page->findChild<QWidget*>(q("order-detail-list")), nullptr);

    EXPECT_EQ(barKeys(page), (QStringList {q("order-detail-reject"), q("order-detail-approve"), q("order-detail-messages"), q("order-detail-more")}));
    // Found by type as well as by name: a button with a caption under the same name would not
    // match.
    auto* chat = page->findChild<ui::AppIconButton*>(q("order-detail-messages"));
    ASSERT_NE(chat, nullptr) << "beside the decision, the conversation is an icon";
    EXPECT_EQ(chat->toolTip(), q("Mesajlar"));

    // "Diğer işlemler" lists what else can be done: here, the receipt.
    auto* more = page->findChild<ui::RowMenuButton*>(q("order-detail-more"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->button()->toolTip(), q("Diğer işlemler"));
    QMenu* menu = more->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->findChild<QWidget*>(q("order-print-receipt")), nullptr);
    // Closed before the next click, so that no popup is open when the conversation button is
    // pressed.
    menu->close();
    window.settle();

    // The conversation opens on a page of its own, titled with the order.
    uitest::click(chat);
    window.settle();
    ASSERT_EQ(window.navigator->top()->name(), q("order-messages"));
    EXPECT_EQ(textOf(window.navigator->top()->view(), "phone-page-title"), q("Mesajlar"));
    EXPECT_EQ(textOf(window.navigator->top()->view(), "phone-page-subtitle"), q("Sipariş #T-9"));
    // Takes only the conversation off the navigator; the order's page is still below it.
    window.navigator->top()->close();
    window.settle();
    delete shell;
}

// What the bar holds follows the order: the next step alone or with the conversation, and the
// menu at the far end when nothing else is there.
TEST_F(OrderPhonePageTest, TheBottomBarFollowsWhatTheOrderAllows)
{
    // `fields` goes over the defaults of order(), and `keys` is the whole bar from left to right,
    // so an extra control fails the case as much as an absent one.
    struct Case {
        const char* name;
        Json fields;
        QStringList keys;
    };
    const Case cases[] = {
        {"being prepared", Json::object(), {q("order-detail-ready"), q("order-detail-messages"), q("order-detail-more")}},
        {"ready for the marketplace's courier",
         {{"preparedAt", "2025-03-05T08:58:00Z"}, {"marketplaceFulfillment", "MARKETPLACE_COURIER"}},
         {q("order-detail-more")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(Json::array({order("5", c.fields)}));
        QWidget* page = openOrder(q("5"));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(barKeys(page), c.keys);
        // Checks the place only when the menu is alone: on a bar 420 pixels wide its left edge
        // must lie beyond 210.
        if (c.keys.size() == 1) {
            auto* bar = page->findChild<ui::PhoneActionBar*>(q("phone-action-bar"));
            auto* more = page->findChild<QWidget*>(q("order-detail-more"));
            EXPECT_GT(more->mapTo(bar, QPoint()).x(), bar->width() / 2) << "alone, the menu sits at the far end";
        }
        window.navigator->top()->close();
        window.settle();
        // Each case opens a shell of its own. The old one goes first, since openOrder() overwrites
        // the only pointer to it.
        delete shell;
        window.settle();
    }
}

// Going back is refused while an action runs: the page stays until the order is read again.
TEST_F(OrderPhonePageTest, GoingBackWaitsForARunningAction)
{
    serve(Json::array({order("7", Json::object())}));
    // Holds back the server's answer, so the action stays in progress for as long as the test
    // needs to look at it.
    auto gate = cloud.server.gate();
    cloud.on("POST", "/orders/7/prepared", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(wrap(order("7", {{"preparedAt", "2025-03-05T09:00:00Z"}, {"version", 2}})));
    });
    auto* page = qobject_cast<features::orders::OrderDialog*>(openOrder(q("7")));
    ASSERT_NE(page, nullptr);
    uitest::click(page->findChild<QWidget*>(q("order-detail-ready")));
    // One waiter means that the request has reached the server and is held there, so the page
    // cannot turn idle during the checks that follow.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    window.settle();
    ASSERT_TRUE(page->busy());
    uitest::click(page->findChild<QWidget*>(q("phone-page-back")));
    window.settle();
    EXPECT_EQ(window.navigator->top()->name(), q("order-detail"));
    // The second way back: popping through the navigator is refused just like the page's own
    // button, and returns false.
    EXPECT_FALSE(window.navigator->maybePop());

    // Nothing ends the action before this; waiting for the page to turn idle with the gate shut
    // would time out.
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    window.settle();
    // The page leaves the navigator first and may be deleted a little later, so its end is waited
    // for through a guarded pointer.
    const QPointer<QWidget> guard(page);
    uitest::click(page->findChild<QWidget*>(q("phone-page-back")));
    window.settle();
    EXPECT_NE(window.navigator->top()->name(), q("order-detail"));
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));
    delete shell;
}
