// The shell's statement destination shows the account summary page; its sales tab reads the
// cloud and opens an order's detail over the page, which its close button takes away again.

#include "shell/desktop_shell.h"

#include "base/preferences.h"
#include "cloud/workspace.h"
#include "domain/shell_destinations.h"
#include "features/statements/statement_view.h"
#include "net/http_client.h"
#include "platform/secure_store.h"
#include "pos/client/pos_connection.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "ui/buttons.h"
#include "ui/navigator.h"
#include "shell_fixture.h"
#include "ui_fixture.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

using namespace testing_support;
using D = core::ShellDestination;

namespace {


QString q(const char* text)
{
    return QString::fromUtf8(text);
}

Json salesAnswer()
{
    Json row = {{"id", "o-77"}, {"displayCode", "TGO-77"}, {"status", "DELIVERED"}, {"source", "UBER_EATS"}, {"storeName", nullptr},
                {"createdAt", "2025-03-05T08:00:00Z"}, {"amountKurus", 45000}, {"paymentKind", "ONLINE"}, {"fulfillment", "COURIER"},
                {"outcome", "DELIVERED"}};
    return {{"range", {{"fromDate", "2025-03-05"}, {"toDate", "2025-03-05"}}},
            {"totals", {{"grossKurus", 45000}, {"orderCount", 1}}},
            {"orders", {{"items", {row}}, {"total", 1}}}};
}

class ShellStatementPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        Json session = FakeCloud::session();
        session["user"]["restaurantStaffRole"] = "OWNER";
        cloud.signIn(session);
        cloud.serveQuietRestaurant();
        cloud.onJson("GET", "/auth/me", wrap(session["user"]));
        cloud.onJson("GET", "/statements/sales", wrap(salesAnswer()));
        cloud.onJson("GET", "/orders/o-77", wrap({{"id", "o-77"}, {"restaurantId", "rest-1"}, {"displayCode", "TGO-77"},
                                                  {"status", "DELIVERED"}, {"source", "UBER_EATS"}, {"createdAt", "2025-03-05T08:00:00Z"},
                                                  {"orderAmountKurus", 45000}, {"version", 3}}));
        events = cloud.server.stream("/v1/realtime/events");
    }

    ui::DesktopShell* open() { return uitest::openShell(*cloud.api, prefs, window, uitest::quietShellOptions()); }

    TestClock clock;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<SseChannel> events;
    core::MemoryPreferences prefs;
    uitest::Window window {QSize(1400, 900)};
};

} // namespace

TEST_F(ShellStatementPageTest, TheStatementDestinationShowsTheAccountSummaryWithItsSalesTab)
{
    ui::DesktopShell* shell = open();
    runTask(shell->go(D::statement));
    window.settle();
    auto* page = window.root->findChild<features::StatementView*>(q("statement-page"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisibleTo(window.root.get()));
    EXPECT_EQ(page->shown(), core::StatementTab::sales);
    // No placeholder is left for the page.
    EXPECT_EQ(window.root->findChild<QWidget*>(q("page-unavailable")), nullptr);
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/statements/sales", 1));
    ASSERT_TRUE(waitUntil([&] { return window.root->findChild<QWidget*>(q("sales-order-o-77")) != nullptr; }));

    auto* row = window.root->findChild<QAbstractButton*>(q("sales-order-o-77"));
    uitest::click(row);
    ASSERT_TRUE(waitUntil([&] { return window.root->findChild<QWidget*>(q("sales-order-dialog")) != nullptr; }));
    ui::Route* route = ui::enclosingRoute(window.root->findChild<QWidget*>(q("sales-order-dialog")));
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->kind(), ui::RouteKind::dialog);
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/orders/o-77", 1));
    ASSERT_TRUE(waitUntil([&] { return window.root->findChild<QAbstractButton*>(q("order-detail-close")) != nullptr; }));
    uitest::click(window.root->findChild<QAbstractButton*>(q("order-detail-close")));
    ASSERT_TRUE(waitUntil([&] {
        window.settle(1);
        return window.root->findChild<QWidget*>(q("sales-order-dialog")) == nullptr;
    }));
    delete shell;
}
