// The delivery side's buttons, badges and cards carry the icon that says what they are: one table
// of (screen set-up, control key, icon), read by the icon's id, not by pixels.

#include "board_fixture.h"

#include "domain/order_board.h"
#include "features/manual_orders/manual_order_view.h"
#include "features/orders/order_cells.h"
#include "features/orders/orders_view.h"
#include "ui/buttons.h"
#include "ui/icons.h"

#include "ui/ui_fixture.h"

#include <QLineEdit>

#include <functional>

using namespace board_testing;

namespace {

/// The icon a control shows: a button's leading icon, an icon button's icon, a badge's icon, or
/// else the first icon view inside it.
ui::Icon iconOf(QWidget* widget)
{
    if (auto* button = qobject_cast<ui::AppButton*>(widget))
        return button->leadingIcon();
    if (auto* button = qobject_cast<ui::AppIconButton*>(widget))
        return button->kitIcon();
    if (auto* badge = qobject_cast<features::orders::MarketplaceIssueBadge*>(widget))
        return badge->icon();
    // The typed casts above come first because this fallback is recursive and would take an icon
    // view from anywhere inside a control. findChild looks at descendants only, so a widget that
    // is itself an IconView is not matched by it.
    if (auto* view = widget->findChild<ui::IconView*>())
        return view->icon();
    // none also means that no icon was found, so a row that expected none could not tell the two
    // apart; no row in the table does.
    return ui::Icon::none;
}

/// A marketplace order that the restaurant delivers itself, not yet on the road.
Json selfDelivered()
{
    return order("s1", 1, {{"source", "YEMEKSEPETI"}, {"marketplaceFulfillment", "RESTAURANT_SELF"}});
}

// Both issue rows use this order, so the badge key ends in p1 in each and only the state decides
// which icon is expected.
Json withIssue(const char* state)
{
    return order("p1", 1, {{"source", "YEMEKSEPETI"}, {"marketplaceOutboundIssue", {{"state", state}}}});
}

// The id ends up in the key customer-match-c1, and the name has to contain the text that
// manualOrderWithCustomer types.
Json savedCustomer()
{
    return {{"id", "c1"},
            {"restaurantId", "rest-1"},
            {"fullName", "Ayşe Yılmaz"},
            {"phone", "+90 532 111 22 33"},
            {"updatedAt", "2025-03-01T10:00:00.000Z"},
            {"addresses", Json::array()}};
}

// Declared ahead because the two types need each other: IconCase names the fixture in its set-up
// signature, and the fixture's base class takes IconCase as its parameter type.
class ScreenIconTest;

struct IconCase {
    const char* name;
    std::function<void(ScreenIconTest&)> setUp;
    const char* key;
    ui::Icon icon;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IconCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const IconCase& c, std::ostream* os)
{
    *os << c.name << " / " << c.key;
}

// The set-ups are static members that take the fixture as an argument: the table outside the class
// can name them, and they can still reach the protected window and ordersView.
class ScreenIconTest : public BoardFixture, public testing::WithParamInterface<IconCase> {
public:
    static constexpr QSize kPhone {390, 800};
    static constexpr QSize kDesk {1400, 900};

    /// The orders page in a window of `size`, over the workspace's first refresh of `active`.
    static void orders(ScreenIconTest& t, QSize size, Json active = Json::array())
    {
        // Has to precede makeWorkspace, or the first refresh would not find these orders.
        t.setActive(std::move(active));
        t.makeWorkspace();
        t.window = std::make_unique<uitest::Window>(size);
        t.ordersView = new features::orders::OrdersView(*t.workspace, t.preferences, nullptr);
        // The layout hands the view to the page, so the window owns it and ordersView is only a
        // borrowed pointer.
        t.window->page->layout()->addWidget(t.ordersView);
        t.window->settle();
    }

    static void phoneSearchOpen(ScreenIconTest& t)
    {
        orders(t, kPhone);
        // The row then reads the same key again: the toggle itself is expected to change its icon
        // once the search is open.
        t.pressWhenShown(QStringLiteral("orders-search-toggle"));
    }

    static void phoneHistoryTab(ScreenIconTest& t)
    {
        orders(t, kPhone);
        t.pressWhenShown(QStringLiteral("orders-tab-HISTORY"));
    }

    static void phoneFilterSheet(ScreenIconTest& t)
    {
        orders(t, kPhone);
        t.pressWhenShown(QStringLiteral("orders-tab-HISTORY"));
        t.pressWhenShown(QStringLiteral("orders-filters"));
    }

    static void historyList(ScreenIconTest& t)
    {
        orders(t, kDesk);
        t.ordersView->state().setView(false);
    }

    static void selfDeliveryOnTheBoard(ScreenIconTest& t) { orders(t, kDesk, Json::array({selfDelivered()})); }

    static void selfDeliveryInTheDetail(ScreenIconTest& t)
    {
        // Both answers are registered before the order is opened, so that requests for s1 already
        // have a reply.
        t.cloud.onJson("GET", "/orders/s1", wrap(selfDelivered()));
        t.cloud.onJson("GET", "/orders/s1/customer-summary", wrap({{"orderId", "s1"}}));
        orders(t, kDesk, Json::array({selfDelivered()}));
        t.ordersView->open(selfDelivered());
    }

    static void manualOrder(ScreenIconTest& t)
    {
        t.cloud.onJson("GET", "/restaurants/rest-1/customers", wrap(Json::array({savedCustomer()})));
        t.makeWorkspace();
        t.window = std::make_unique<uitest::Window>(QSize(1280, 900));
        // This page is not kept in ordersView, which stays null for the manual order rows.
        t.window->page->layout()->addWidget(new features::manual_orders::ManualOrderView(*t.workspace, std::nullopt, 0, [] {}));
        t.window->settle();
    }

    /// The manual order page with a saved customer found by typing a part of the name.
    static void manualOrderWithCustomer(ScreenIconTest& t)
    {
        manualOrder(t);
        auto* search = t.window->find<QLineEdit>(QStringLiteral("customer-search"));
        ASSERT_NE(search, nullptr);
        search->setFocus();
        // The lower-case part has to match the capitalised name in savedCustomer before the row
        // for c1 can appear.
        search->insert(QStringLiteral("ayş"));
        t.pressWhenShown(QStringLiteral("customer-match-c1"));
    }

    void pressWhenShown(const QString& key)
    {
        // A timeout leaves this function before the click, so a null widget is never pressed. It
        // does not stop the calling set-up, which runs on to its next step; the test body checks
        // for that afterwards.
        ASSERT_TRUE(waitUntil([&] {
            window->settle(1);
            return window->shown(key) != nullptr;
        })) << key.toStdString()
            << " never showed";
        uitest::click(window->shown(key));
        window->settle();
    }

protected:
    void TearDown() override
    {
        // The views were built on the workspace, so they go before the base fixture takes down its
        // own state.
        window.reset();
        BoardFixture::TearDown();
    }

    std::unique_ptr<uitest::Window> window;
    features::orders::OrdersView* ordersView = nullptr;
};

const std::vector<IconCase>& iconCases()
{
    // Built on the first call, so the table does not depend on the order in which globals are
    // initialised.
    static const std::vector<IconCase> cases {
        {"PhoneSearchOpen", ScreenIconTest::phoneSearchOpen, "orders-search-toggle", ui::Icon::searchOff},
        {"PhoneHistoryFilters", ScreenIconTest::phoneHistoryTab, "orders-filters", ui::Icon::filter},
        {"PhoneFilterDates", ScreenIconTest::phoneFilterSheet, "orders-filter-dates", ui::Icon::dateRange},
        {"HistoryDates", ScreenIconTest::historyList, "history-dates", ui::Icon::dateRange},
        {"CardSelfDeliveryStep", ScreenIconTest::selfDeliveryOnTheBoard, "self-delivery-step-s1", ui::Icon::bike},
        {"DetailSelfDeliveryStep", ScreenIconTest::selfDeliveryInTheDetail, "detail-self-delivery-step", ui::Icon::bike},
        {"CardIssueFailed", [](ScreenIconTest& t) { ScreenIconTest::orders(t, ScreenIconTest::kDesk, Json::array({withIssue("FAILED")})); },
         "marketplace-issue-badge-p1", ui::Icon::error},
        {"CardIssueRetrying", [](ScreenIconTest& t) { ScreenIconTest::orders(t, ScreenIconTest::kDesk, Json::array({withIssue("RETRYING")})); },
         "marketplace-issue-badge-p1", ui::Icon::syncProblem},
        {"ManualSavedCustomers", ScreenIconTest::manualOrder, "saved-customers-open", ui::Icon::people},
        {"ManualSelectedCustomer", ScreenIconTest::manualOrderWithCustomer, "selected-customer", ui::Icon::person},
    };
    return cases;
}

TEST_P(ScreenIconTest, CarriesItsIcon)
{
    const IconCase& c = GetParam();
    c.setUp(*this);
    // A fatal assertion inside a set-up only returns from that helper. This check ends the test
    // there, before it waits for a control that cannot appear.
    ASSERT_FALSE(HasFatalFailure());
    QWidget* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        window->settle(1);
        shown = window->shown(QString::fromLatin1(c.key));
        return shown != nullptr;
    })) << c.key
        << " never showed";
    EXPECT_EQ(iconOf(shown), c.icon) << c.key;
}

// The row name becomes the end of the test name, as in CarriesItsIcon/CardIssueFailed, so names
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(DeliveryScreens, ScreenIconTest, ::testing::ValuesIn(iconCases()),
                         [](const ::testing::TestParamInfo<IconCase>& shown) { return std::string(shown.param.name); });

} // namespace
