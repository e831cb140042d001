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
#include "support/text_fits.h"
#include "support/utf8.h"
#include "ui/buttons.h"
#include "ui/navigator.h"
#include "destination_alias.h"
#include "shell_fixture.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Builds the answer for a day with one order, its figures in step with each other: the row's 45000
// is also the gross total, and both counts are 1. The phone-width test takes this answer and
// overwrites single fields of it.
Json salesAnswer()
{
    Json row = {{"id", "o-77"},          {"displayCode", "TGO-77"}, {"status", "DELIVERED"},
                {"source", "UBER_EATS"}, {"storeName", nullptr},    {"createdAt", "2025-03-05T08:00:00Z"},
                {"amountKurus", 45000},  {"paymentKind", "ONLINE"}, {"fulfillment", "COURIER"},
                {"outcome", "DELIVERED"}};
    return {{"range", {{"fromDate", "2025-03-05"}, {"toDate", "2025-03-05"}}},
            {"totals", {{"grossKurus", 45000}, {"orderCount", 1}}},
            {"orders", {{"items", {row}}, {"total", 1}}}};
}

class ShellStatementPageTest : public testing::Test {
protected:
    // Signs in first and then registers the answers, so that they are in place before a test opens
    // the shell. The answers are given without the /v1 prefix, while calls on cloud.server use the
    // full path.
    void SetUp() override
    {
        Json session = FakeCloud::session();
        session["user"]["restaurantStaffRole"] = "OWNER";
        cloud.signIn(session);
        cloud.serveQuietRestaurant();
        // The profile answer reuses the changed user, so the session and /auth/me agree on the
        // role OWNER.
        cloud.onJson("GET", "/auth/me", wrap(session["user"]));
        cloud.onJson("GET", "/statements/sales", wrap(salesAnswer()));
        // The detail carries the id of the sales row, so a click on row o-77 finds its order here.
        cloud.onJson("GET", "/orders/o-77",
                     wrap({{"id", "o-77"},
                           {"restaurantId", "rest-1"},
                           {"displayCode", "TGO-77"},
                           {"status", "DELIVERED"},
                           {"source", "UBER_EATS"},
                           {"createdAt", "2025-03-05T08:00:00Z"},
                           {"orderAmountKurus", 45000},
                           {"version", 3}}));
        events = cloud.server.stream("/v1/realtime/events");
    }

    // Builds a shell in the fixture's window. The tests delete the returned shell themselves,
    // while the window and the cloud still exist.
    shell::DesktopShell* open() { return uitest::openShell(*cloud.api, prefs, window, uitest::quietShellOptions()); }

    TestClock clock;
    // Members are destroyed in reverse order: the window goes before the preferences and the cloud
    // that its shell was given. Keep the window last.
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<SseChannel> events;
    core::MemoryPreferences prefs;
    uitest::Window window {QSize(1400, 900)};
};

} // namespace

TEST_F(ShellStatementPageTest, TheStatementDestinationShowsTheAccountSummaryWithItsSalesTab)
{
    shell::DesktopShell* shell = open();
    runTask(shell->go(D::statement));
    window.settle();
    auto* page = window.root->findChild<features::statements::StatementView*>(q("statement-page"));
    ASSERT_NE(page, nullptr);
    // isVisibleTo asks whether the page would show if the root did, so hidden parents in between
    // count, but the window need not be on screen.
    EXPECT_TRUE(page->isVisibleTo(window.root.get()));
    EXPECT_EQ(page->shown(), domain::StatementTab::sales);
    // No placeholder is left for the page.
    EXPECT_EQ(window.root->findChild<QWidget*>(q("page-unavailable")), nullptr);
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/statements/sales", 1));
    // The request above only proves that the server was asked. The row exists once the answer has
    // been read and laid out, so it needs its own wait.
    ASSERT_TRUE(waitUntil([&] { return window.root->findChild<QWidget*>(q("sales-order-o-77")) != nullptr; }));

    auto* row = window.root->findChild<QAbstractButton*>(q("sales-order-o-77"));
    uitest::click(row);
    ASSERT_TRUE(waitUntil([&] { return window.root->findChild<QWidget*>(q("sales-order-dialog")) != nullptr; }));
    ui::Route* route = ui::enclosingRoute(window.root->findChild<QWidget*>(q("sales-order-dialog")));
    ASSERT_NE(route, nullptr);
    // A route of the dialog kind means that the detail lies over the statement page and does not
    // replace it.
    EXPECT_EQ(route->kind(), ui::RouteKind::dialog);
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/orders/o-77", 1));
    ASSERT_TRUE(waitUntil([&] { return window.root->findChild<QAbstractButton*>(q("order-detail-close")) != nullptr; }));
    uitest::click(window.root->findChild<QAbstractButton*>(q("order-detail-close")));
    // findChild still finds a closed dialog until it is really gone, so each poll lets the window
    // settle before looking again.
    ASSERT_TRUE(waitUntil([&] {
        window.settle(1);
        return window.root->findChild<QWidget*>(q("sales-order-dialog")) == nullptr;
    }));
    delete shell;
}

TEST_F(ShellStatementPageTest, AtPhoneWidthsThePageNeitherScrollsSidewaysNorCutsText)
{
    // A busy single day: four-figure amounts, a long shop name, the day-end print.
    Json answer = salesAnswer();
    answer["range"] = {{"fromDate", "2025-03-05"}, {"toDate", "2025-03-05"}, {"from", "2025-03-05T01:00:00Z"}, {"to", "2025-03-05T21:00:00Z"}};
    // These totals no longer match the single row below. That does no harm here, since the test
    // checks widths and cut text, not sums.
    answer["totals"] = {{"grossKurus", 1254240000}, {"orderCount", 1234}, {"cancelledCount", 12}, {"cancelledKurus", 542400}};
    answer["orders"]["items"][0]["amountKurus"] = 542400;
    answer["orders"]["items"][0]["storeName"] = "Trendyol Go Kadıköy Moda Şubesi";
    cloud.onJson("GET", "/statements/sales", wrap(answer));
    for (const QSize size : {QSize(400, 860), QSize(420, 860), QSize(480, 860)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " px");
        // The size is set before the shell is built, so the first layout already has the narrow
        // width.
        window.root->resize(size);
        shell::DesktopShell* shell = open();
        runTask(shell->go(D::statement));
        auto* page = window.root->findChild<features::statements::StatementView*>(q("statement-page"));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(waitUntil([&] {
            window.settle(1);
            return window.root->findChild<QWidget*>(q("sales-tiles")) != nullptr;
        }));
        window.settle(6);
        EXPECT_TRUE(page->isVisibleTo(window.root.get()));
        // A layout that needs more room can push its window wider than asked, which would hide an
        // overflow from the checks below.
        EXPECT_EQ(window.root->width(), size.width());
        // Nothing around the page scrolls sideways, and the page asks for no more than its room.
        for (QWidget* up = page->parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
                // A maximum of 0 means that the scroll bar has no distance to travel, so the
                // content fits its width.
                EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << area->objectName().toStdString();
            }
        }
        EXPECT_LE(page->minimumSizeHint().width(), page->width());
        // Maps the page's right edge into window coordinates: in the 400 px window it may lie at
        // 400 at most.
        EXPECT_LE(page->mapTo(window.root.get(), QPoint(page->width(), 0)).x(), size.width());
        EXPECT_EQ(testing_support::cutTexts(page), QStringList());
        const QString image = QStringLiteral("ui-shell-statement-%1.png").arg(size.width());
        // Saves one picture per width beside the test program, such as ui-shell-statement-400.png.
        // A picture that cannot be written fails the test.
        EXPECT_TRUE(window.root->grab().toImage().save(QDir(QCoreApplication::applicationDirPath()).filePath(image)));
        // The old shell must be gone before the next width, or the search for statement-page could
        // find the previous page.
        delete shell;
        window.settle();
    }
}
