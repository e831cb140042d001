// The service-fee statement against the fake cloud: the query, tiles and lines, the delivery
// rows shown 200 at a time, period changes, failures and the export body.

#include "board_fixture.h"

#include "features/service_fees/service_fees_view.h"
#include "platform/desktop_launcher.h"
#include "ui/buttons.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"

#include "ui/ui_fixture.h"

#include "support/fake_platform.h"
#include "support/utf8.h"

#include <QDir>
#include <QLabel>

using namespace board_testing;

namespace {

// Builds an answer with rows o0, o1 and so on. Two rows differ: o0 has a route of 1234 m while the
// others have 0, and o1 has a return fee, so its total is 4000 + 2500 = 6500.
Json statement(int orders)
{
    Json rows = Json::array();
    for (int i = 0; i < orders; ++i) {
        rows.push_back({{"orderId", "o" + std::to_string(i)},
                        {"displayCode", "K-" + std::to_string(1000 + i)},
                        {"sourceLabel", "Yemeksepeti"},
                        {"finishedAt", "2025-03-05T09:07:00Z"},
                        {"routeMeters", i == 0 ? 1234 : 0},
                        {"bandLabel", "3–5 km"},
                        {"serviceFeeKurus", 4000},
                        {"returnFeeKurus", i == 1 ? 2500 : 0},
                        {"totalKurus", i == 1 ? 6500 : 4000}});
    }
    // Only deliveryCount and the rows follow the argument. The other totals are fixed and are not
    // sums of the rows, though they agree among themselves: 123456 + 2500 = 125956. The single
    // byDay entry matters too, as the first test expects no day card for it.
    return {{"totals",
             {{"deliveryCount", orders},
              {"serviceFeeKurus", 123456},
              {"returnFeeKurus", 2500},
              {"returnCount", 1},
              {"totalKurus", 125956},
              {"correctionKurus", 0}}},
            {"tariff", {{"distanceBands", {{{"upToMeters", 3000}, {"feeKurus", 4000}}, {{"upToMeters", 2500}, {"feeKurus", 3500}}}}}},
            {"account", {{"paymentDueAt", "2025-04-07"}, {"balanceKurus", 0}}},
            {"notBilled", {{"count", 3}}},
            {"byBand", {{{"key", "B1"}, {"label", "0–3 km"}, {"count", 2}, {"unitFeeKurus", 4000}, {"serviceFeeKurus", 8000}}}},
            {"byChannel", Json::array()},
            {"byDay", {{{"day", "2025-03-05"}, {"deliveryCount", 2}, {"totalKurus", 8000}, {"returnFeeKurus", 0}}}},
            {"orders", rows}};
}

class ServiceFeesViewTest : public BoardFixture {
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        cloud.on("GET", "/statements/restaurants/rest-1/service-fees", [this](const RecordedRequest&) {
            // The failed-load test flips failing while the fake cloud is running, so both sides
            // take this mutex. The fields are read on each request, so a change takes effect at
            // the next load.
            std::lock_guard lock(mutex);
            if (failing)
                return FakeResponse::json({{"statusCode", 503}, {"code", "UNAVAILABLE"}, {"message", "Hesap özeti şu an okunamıyor."}}, 503);
            return FakeResponse::json(wrap(answer));
        });
    }

    void TearDown() override
    {
        // The window owns the view, so the pointer is dropped before the window deletes it, and
        // both go before the base fixture is taken down.
        view = nullptr;
        window.reset();
        BoardFixture::TearDown();
    }

    // The width picks the layout: at 1200 the tests expect the table header, at 700 they expect
    // none. A test that wants another answer sets it before calling this.
    void open(QSize size = {1200, 900})
    {
        makeWorkspace();
        window = std::make_unique<uitest::Window>(size);
        view = new features::service_fees::ServiceFeesView(*workspace);
        window->page->layout()->addWidget(view);
        window->settle();
    }

    bool shows()
    {
        return waitUntil([&] {
            // Replaced content goes with deferred deletion: look for the shown one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Goes through all matches, as old and new content can exist under one name for a
            // while and findChild might return the hidden one.
            for (QWidget* content : window->root->findChildren<QWidget*>(QStringLiteral("fees-content"))) {
                if (content->isVisible())
                    return true;
            }
            return false;
        });
    }

    // Returns null when nothing has that name, which the tests use to check absence. It does not
    // look at visibility.
    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        return window->root->findChild<T*>(key);
    }

    int orderRows() const
    {
        int count = 0;
        for (QWidget* w : window->root->findChildren<QWidget*>()) {
            // The prefix runs up to the o of the order ids, so fees-orders-header is not counted
            // as a row.
            if (w->objectName().startsWith(QStringLiteral("fees-order-o")))
                ++count;
        }
        return count;
    }

    QString valueOf(const QString& tile) const
    {
        auto* frame = find(tile);
        auto* value = frame ? frame->findChild<ui::ElidedLabel*>(QStringLiteral("value")) : nullptr;
        // A missing tile gives a readable text in the failed comparison instead of a null
        // dereference.
        return value ? value->text() : QStringLiteral("missing");
    }

    // 450 rows make two full steps of 200 and a last one of 50.
    Json answer = statement(450);
    bool failing = false;
    std::unique_ptr<uitest::Window> window;
    features::service_fees::ServiceFeesView* view = nullptr;
};

} // namespace

TEST_F(ServiceFeesViewTest, LoadsThisMonthAndShowsTilesLinesAndCards)
{
    open();
    ASSERT_TRUE(shows());
    const auto request = cloud.requests("GET", "/statements/restaurants/rest-1/service-fees").back();
    EXPECT_EQ(request.queryValue("period"), "THIS_MONTH");
    EXPECT_EQ(request.queryValue("payment"), "ALL");
    EXPECT_EQ(valueOf(QStringLiteral("fees-tile-deliveries")), q("450"));
    // Amounts are in kuruş, a hundredth of a lira: 123456 is shown as 1.234,56 with Turkish
    // separators.
    EXPECT_EQ(valueOf(QStringLiteral("fees-tile-service")), q("1.234,56 ₺"));
    EXPECT_EQ(find(QStringLiteral("fees-tile-total"))->findChild<QWidget*>(QStringLiteral("caption")), nullptr)
        << "a zero correction leaves the total without a caption";
    // The bands cover a whole and a fractional distance: 3000 m reads as 3 km and 2500 m as 2,5
    // km.
    EXPECT_EQ(find<QLabel>(QStringLiteral("fees-tariff"))->text(),
              q("Tarifeniz: 3 km'ye kadar 40,00 ₺ · 2,5 km'ye kadar 35,00 ₺ · Ödeme süresi 7 gün"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("fees-not-billed"))->text(),
              q("Pazaryeri kuryesi, gel-al ve kendi götürdüğünüz siparişler ücretlendirilmez (3 sipariş)."));
    EXPECT_NE(find(QStringLiteral("fees-band-B1")), nullptr);
    EXPECT_EQ(find(QStringLiteral("fees-days")), nullptr) << "one day row hides the card";
    EXPECT_NE(find(QStringLiteral("fees-orders-header")), nullptr) << "a wide view shows the table";
}

TEST_F(ServiceFeesViewTest, DeliveriesShowTwoHundredAtATimeAndAPeriodChangeStartsAgain)
{
    open();
    ASSERT_TRUE(shows());
    EXPECT_EQ(orderRows(), 200);
    auto* more = find<ui::AppButton>(QStringLiteral("fees-more"));
    ASSERT_NE(more, nullptr);
    // The label counts the rows still hidden: 450 - 200 = 250, then 450 - 400 = 50 after one
    // click. With none left the button is gone.
    EXPECT_EQ(more->label(), q("Daha fazla (250)"));
    uitest::click(more);
    window->settle();
    EXPECT_EQ(orderRows(), 400);
    // Looked up again instead of reusing more, since the click may have replaced the button.
    EXPECT_EQ(find<ui::AppButton>(QStringLiteral("fees-more"))->label(), q("Daha fazla (50)"));
    uitest::click(find(QStringLiteral("fees-more")));
    window->settle();
    EXPECT_EQ(orderRows(), 450);
    EXPECT_EQ(find(QStringLiteral("fees-more")), nullptr);

    uitest::click(find(QStringLiteral("fees-period-TODAY")));
    // Waiting for the second request comes first, because shows() alone could be satisfied by the
    // content of the first load.
    ASSERT_TRUE(cloud.server.waitForRequests("GET", FakeCloud::full("/statements/restaurants/rest-1/service-fees"), 2));
    ASSERT_TRUE(shows());
    window->settle();
    EXPECT_EQ(cloud.requests("GET", "/statements/restaurants/rest-1/service-fees").back().queryValue("period"), "TODAY");
    EXPECT_EQ(orderRows(), 200);
    // orderRows counts the widgets and rowsShown is the view's own number; after a period change
    // both have to be back at the first step.
    EXPECT_EQ(view->rowsShown(), 200);
}

TEST_F(ServiceFeesViewTest, NarrowRowsCarryDistanceAndReturns)
{
    answer = statement(3);
    open({700, 900});
    ASSERT_TRUE(shows());
    EXPECT_EQ(find(QStringLiteral("fees-orders-header")), nullptr);
    auto* first = find(QStringLiteral("fees-order-o0"));
    ASSERT_NE(first, nullptr);
    // 1234 m is rounded to 1,2 km, and 09:07 UTC is shown as 12:07, three hours ahead.
    EXPECT_EQ(first->findChild<ui::ElidedLabel*>(QStringLiteral("subtitle"))->text(), q("05 Mar 2025 · 12:07 · 1,2 km"));
    // This row has a route of 0 m, so the band label takes the place of the distance, and its
    // return fee of 2500 is added at the end.
    EXPECT_EQ(find(QStringLiteral("fees-order-o1"))->findChild<ui::ElidedLabel*>(QStringLiteral("subtitle"))->text(),
              q("05 Mar 2025 · 12:07 · 3–5 km · İade 25,00 ₺"));
    EXPECT_EQ(find(QStringLiteral("fees-order-o1"))->findChild<QLabel*>(QStringLiteral("amount"))->text(), q("65,00 ₺"));
}

TEST_F(ServiceFeesViewTest, AFailedLoadShowsItsMessageAndNothingOlder)
{
    open();
    ASSERT_TRUE(shows());
    {
        // The block releases the lock before reload, since the handler needs the same mutex to
        // answer.
        std::lock_guard lock(mutex);
        failing = true;
    }
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return find<ui::ErrorLine>(QStringLiteral("fees-error")) != nullptr; }));
    window->settle();
    EXPECT_EQ(find<ui::ErrorLine>(QStringLiteral("fees-error"))->message(), q("Hesap özeti şu an okunamıyor."));
    // The statement from the first load must be gone, so that old figures do not stand beside the
    // error.
    EXPECT_EQ(find(QStringLiteral("fees-content")), nullptr);
    {
        std::lock_guard lock(mutex);
        failing = false;
    }
    // The cloud answers normally again by now, so the line's own retry button has to bring the
    // content back without a call to reload.
    uitest::click(find<ui::ErrorLine>(QStringLiteral("fees-error"))->retryButton());
    ASSERT_TRUE(shows());
}

TEST_F(ServiceFeesViewTest, ExcelPostsTheStatementKindAndOpensTheLinkOnTheApiHost)
{
    // It is not passed to the view; the test only reads which links were opened while it exists.
    testing_support::FakeDesktopLauncher launcher;
    cloud.on("POST", "/statements/exports", [](const RecordedRequest&) {
        return FakeResponse::json(wrap({{"path", "/statement-exports/abc.xlsx"}}));
    });
    open();
    ASSERT_TRUE(shows());
    // The same control as on the sales and balance tabs: the table icon beside its label.
    ASSERT_NE(find<ui::AppButton>(QStringLiteral("fees-excel")), nullptr);
    EXPECT_EQ(find<ui::AppButton>(QStringLiteral("fees-excel"))->leadingIcon(), ui::Icon::table);
    uitest::click(find(QStringLiteral("fees-excel")));
    ASSERT_TRUE(waitUntil([&] { return !launcher.opened.empty(); }));
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(cloud.requests("POST", "/statements/exports").back().json().dump(),
              R"({"kind":"RESTAURANT_FEES","id":"rest-1","period":"THIS_MONTH"})");
    // The cloud returns only a path, and the view has to put the API base in front of it.
    EXPECT_EQ(launcher.opened[0].toString(), cloud.apiBase() + q("/statement-exports/abc.xlsx"));
    // The link can open before the export is marked as finished, so the test waits for that before
    // the view is torn down.
    ASSERT_TRUE(waitUntil([&] { return !view->exporting(); }));
}

TEST_F(ServiceFeesViewTest, ReviewImages)
{
    answer = statement(12);
    // Two days are needed for the day card to appear. The figures fit the 12 rows: 5 + 7
    // deliveries, and 20000 + 28000 + 2500 = 50500, the channel's total.
    answer["byDay"] = {{{"day", "2025-03-04"}, {"deliveryCount", 5}, {"totalKurus", 20000}, {"returnFeeKurus", 2500}},
                       {{"day", "2025-03-05"}, {"deliveryCount", 7}, {"totalKurus", 28000}, {"returnFeeKurus", 0}}};
    answer["byChannel"] = {{{"source", "YEMEKSEPETI"}, {"label", "Yemeksepeti"}, {"deliveryCount", 12}, {"totalKurus", 50500}}};
    open({1200, 1100});
    ASSERT_TRUE(shows());
    window->settle();
    EXPECT_NE(find(QStringLiteral("fees-days")), nullptr);
    // Only the saving is checked, not the pixels; the image lands beside the test executable.
    EXPECT_TRUE(window->root->grab().toImage().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ui-service-fees.png"))));
    // The same window is made narrower instead of opening a new one, so this also covers the
    // change of layout in a loaded view.
    window->root->resize(420, 900);
    window->settle();
    ASSERT_TRUE(shows());
    EXPECT_NE(find(QStringLiteral("statement-more")), nullptr) << "a narrow view folds its actions into the menu";
    EXPECT_TRUE(
        window->root->grab().toImage().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ui-service-fees-phone.png"))));
}
