// The sales tab against the fake cloud: the exact first request, the tiles of the answer, paging
// with "Daha fazla" under one reload key, refreshes, order events, ranges, filters, the Excel
// request and opening days and orders.

#include "board_fixture.h"
#include "support/app_window.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/text_fits.h"
#include "support/utf8.h"

#include "cloud/answer_limits.h"
#include "domain/statements/sales_model.h"
#include "features/sales/sales_content.h"
#include "features/sales/sales_view.h"
#include "platform/desktop_launcher.h"
#include "printing/receipt_printing.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/ui_fixture.h"
#include "widgets/statement_kit.h"
#include "widgets/statement_period.h"

#include <QCheckBox>
#include <QDir>

#include <algorithm>
#include <atomic>
#include <set>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace board_testing;

namespace {

// The full path as the server records it, version prefix included. Handlers registered with
// cloud.on leave the prefix out.
constexpr const char* kSales = "/v1/statements/sales";

/// Where a review image of the screen is kept: beside the test program in the build folder.
QString reviewImage(const char* name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromUtf8(name));
}

// One order whose number shows in its id, code and amount, so a test can tell from any of them
// which row it got. Order 0 is the cancelled one. A negative number is allowed and gives ids such
// as "o-2", used for orders that arrive later.
Json orderRow(int i, const std::string& prefix = "o")
{
    return {{"id", prefix + std::to_string(i)},
            {"displayCode", "K-" + std::to_string(i)},
            {"status", "DELIVERED"},
            {"source", "UBER_EATS"},
            {"storeName", "Trendyol Go Kadıköy"},
            {"createdAt", "2025-03-05T08:00:00Z"},
            {"amountKurus", 1000 + i},
            {"paymentDetail", {{"method", "ONLINE"}, {"where", "ONLINE"}}},
            {"fulfillment", "COURIER"},
            {"outcome", i == 0 ? "CANCELLED" : "DELIVERED"}};
}

/// A summary of one day with `total` orders, of which the requested page is listed.
Json summary(const RecordedRequest& request, int total, qint64 gross = 150000, int shift = 0)
{
    // std::stoi throws on text without a number, so this answer only suits requests that carry
    // both offset and limit.
    const int offset = std::stoi(request.queryValue("offset"));
    const int limit = std::stoi(request.queryValue("limit"));
    Json items = Json::array();
    // The shift moves older orders down the list as new ones arrive: with shift 3 the row at
    // position 100 is o97. The last page is cut at the total, so 250 orders give pages of 100, 100
    // and 50.
    for (int i = offset; i < std::min(total, offset + limit); ++i)
        items.push_back(orderRow(i - shift));
    // The figures are fixed and do not follow the number of rows: 12 sales of which 4 are table
    // checks, and payment groups of 60000 and 90000 that add up to the default gross. A test that
    // wants other figures changes the returned Json before wrapping it.
    return {
        {"range", {{"fromDate", "2025-03-05"}, {"toDate", "2025-03-05"}, {"from", "2025-03-05T01:00:00Z"}, {"to", "2025-03-05T09:00:00Z"}}},
        {"totals",
         {{"grossKurus", gross},
          {"orderCount", 12},
          {"cancelledCount", 1},
          {"cancelledKurus", 2500},
          {"rejectedCount", 0},
          {"returnedCount", 1},
          {"pendingCount", 0},
          {"discountKurus", 0}}},
        {"paymentDetail",
         {{"groups",
           {{{"group", "CASH"}, {"count", 4}, {"amountKurus", 60000}, {"byBrand", Json::array()}},
            {{"group", "ONLINE"}, {"count", 8}, {"amountKurus", 90000}, {"byBrand", Json::array()}}}},
          {"byChannel",
           {{{"source", "UBER_EATS"}, {"count", 8}, {"amountKurus", 90000}, {"byGroup", {{{"group", "ONLINE"}, {"amountKurus", 90000}}}}},
            {{"source", "TABLE"}, {"count", 4}, {"amountKurus", 60000}, {"byGroup", {{{"group", "CASH"}, {"amountKurus", 60000}}}}}}}}},
        {"byDay", Json::array()},
        {"orders", {{"items", items}, {"total", total}}},
        {"table",
         {{"checkCount", 4},
          {"voidedCheckCount", 0},
          {"totalKurus", 60000},
          {"guestCount", 9},
          {"byPayment", {{{"method", "CASH"}, {"mealVoucherBrand", ""}, {"count", 4}, {"amountKurus", 60000}}}},
          {"fiscalIssuedKurus", 60000}}},
        {"restaurantName", "Köfte Evi"},
    };
}

// Runs the real sales view in a test window against the fake cloud. A test sets its answer with
// setSales, calls open, and waits for conditions, because the answers arrive while the event loop
// runs. Whatever the view opens through its callback ends up in opened.
class SalesViewTest : public BoardFixture {
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        // This one handler answers both kinds of read, the page requests and the comparison with
        // the previous period, and keeps them apart by the limit.
        cloud.on("GET", "/statements/sales", [this](const RecordedRequest& request) {
            std::function<FakeResponse(const RecordedRequest&)> handler;
            {
                // The handler is copied under the lock and called after it is released. Some
                // handlers block on a Gate, and holding the lock through that would stall setSales
                // and other sales requests.
                std::lock_guard lock(mutex);
                handler = salesHandler;
            }
            // A limit of 1 marks the comparison read, so a handler given to setSales never sees
            // those requests and need not provide for them.
            if (request.queryValue("limit") == "1") { // the previous period
                if (previousFails)
                    return FakeResponse::json({{"statusCode", 400}, {"code", "VALIDATION_ERROR"}, {"message", "Dönem okunamadı."}}, 400);
                return FakeResponse::json(wrap({{"totals", {{"grossKurus", previousGross}}}}));
            }
            // With no handler set, a request gets a day of 12 orders, which fit on one page.
            return handler ? handler(request) : FakeResponse::json(wrap(summary(request, 12)));
        });
    }

    // Taken down in reverse order of making: the view inside the window holds the receipts pointer
    // and uses the workspace, and the receipts are built on the workspace.
    void TearDown() override
    {
        window.reset();
        receipts.reset();
        BoardFixture::TearDown();
    }

    // Can be called before open or while the view is running; the next request uses the new
    // handler. An empty function brings back the default answer.
    void setSales(std::function<FakeResponse(const RecordedRequest&)> handler)
    {
        std::lock_guard lock(mutex);
        salesHandler = std::move(handler);
    }

    // Makes workspace, optional receipt printing, window and view in the order they depend on each
    // other. A test that opens a second time resets the window first, so the old view is gone
    // before a new workspace is made.
    void open(QSize size = {1200, 800}, bool live = false, bool printing = false)
    {
        makeWorkspace(live);
        // Without this the receipts pointer stays null, and the view then offers no day-end print.
        if (printing) {
            receipts = std::make_unique<printing::ReceiptPrinting>(*workspace, preferences, [](const QString&) {});
        }
        window = std::make_unique<uitest::Window>(size);
        // The view gets a callback for opening orders; recording the Json here lets a test check
        // exactly what would be handed to the order's detail.
        view = new features::sales::SalesView(*workspace, receipts.get(), [this](QWidget*, const Json& order) { opened.push_back(order); });
        // Adding the view to the layout gives it to the page, which deletes it with the window.
        // The raw pointer is therefore stale between window.reset() and the next open.
        window->page->layout()->addWidget(view);
        window->settle();
    }

    /// The page requests of the summary, previous-period reads left out.
    std::vector<RecordedRequest> pages() const
    {
        // Returns a copy of the requests recorded so far, so a test has to wait for the count it
        // expects before it reads back().
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& r : cloud.server.requests("GET", kSales)) {
            if (r.queryValue("limit") != "1")
                out.push_back(r);
        }
        return out;
    }

    bool loaded() const { return view->content() != nullptr; }

    // Gives -1 while there is no content, so waiting for a row count cannot be satisfied by a view
    // that has not loaded yet.
    int rows() const { return view->content() ? view->content()->orderRowCount() : -1; }

    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        // Looks up by object name and type below the window's root and gives null when either does
        // not match, which tests also use to check that something is not shown.
        return window->root->findChild<T*>(key);
    }

    widgets::StatementTile* tile(const char* key) const { return find<widgets::StatementTile>(q(key)); }

    // Against the default gross of 150000 this makes the comparison +50%.
    qint64 previousGross = 100000;
    // Atomic because the test writes it while the server's handler reads it on another thread.
    std::atomic<bool> previousFails = false;
    // Read and written under the mutex; tests go through setSales rather than assigning it.
    std::function<FakeResponse(const RecordedRequest&)> salesHandler;
    std::unique_ptr<printing::ReceiptPrinting> receipts;
    std::unique_ptr<uitest::Window> window;
    features::sales::SalesView* view = nullptr;
    std::vector<Json> opened;
};

} // namespace

TEST_F(SalesViewTest, FirstRequestIsTheDefaultSelectionAndTheTilesShowTheAnswer)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    const auto requests = cloud.server.requests("GET", kSales);
    // At least one and not exactly one, because the comparison request may already have been sent
    // by now.
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/v1/statements/sales?period=TODAY&channels=DELIVERY,TABLE&paymentDetail=1&limit=100&offset=0");

    ASSERT_NE(tile("sales-tile-gross"), nullptr);
    EXPECT_EQ(tile("sales-tile-gross")->value(), q("1.500,00 ₺"));
    EXPECT_EQ(tile("sales-tile-count")->value(), q("12"));
    // 12 sales less 4 table checks leave 8 orders.
    EXPECT_EQ(tile("sales-tile-count")->caption(), q("8 sipariş · 4 adisyon"));
    // 150000 kuruş over 12 sales is 12500.
    EXPECT_EQ(tile("sales-tile-average")->value(), q("125,00 ₺"));
    EXPECT_EQ(tile("sales-tile-cancelled")->value(), q("1"));
    EXPECT_EQ(tile("sales-tile-cancelled")->caption(), q("25,00 ₺"));
    // Rejected, pending and discount are 0 in this answer, so the returns stand alone on the line.
    EXPECT_EQ(find<ui::WrappedText>(q("sales-extras"))->text(), q("İade: 1"));
    // The answer's 01:00Z and 09:00Z are shown three hours later. Both ends carry their date,
    // though here it is the same day.
    EXPECT_EQ(find<ui::ElidedLabel>(q("sales-range"))->text(), q("05.03.2025 Çarşamba 04:00 – 05.03.2025 12:00"));

    // The previous day is asked for with the same filters and one order row; its gross becomes
    // the comparison under "Ciro".
    ASSERT_TRUE(waitUntil([&] { return tile("sales-tile-gross") && !tile("sales-tile-gross")->caption().isEmpty(); }));
    EXPECT_EQ(tile("sales-tile-gross")->caption(), q("Önceki döneme göre +50%"));
    const auto all = cloud.server.requests("GET", kSales);
    // Exactly two requests: the page and one comparison, not a comparison per redraw.
    ASSERT_EQ(all.size(), 2u);
    // The day before the answer's 2025-03-05, sent as a CUSTOM range with equal ends.
    EXPECT_EQ(all[1].target, "/v1/statements/sales?period=CUSTOM&from=2025-03-04&to=2025-03-04&channels=DELIVERY,TABLE&paymentDetail=1"
                             "&limit=1&offset=0");

    // Wide: the channel table, the salon card and the order table with its heading.
    EXPECT_NE(find(q("sales-matrix")), nullptr);
    EXPECT_NE(find(q("sales-table-total")), nullptr);
    EXPECT_NE(find(q("sales-orders-heading")), nullptr);
    EXPECT_EQ(rows(), 12);
    // The button exists but is hidden, since all 12 orders are listed. isVisibleTo asks about
    // visibility within the root and so does not depend on the window being on screen.
    EXPECT_EQ(find(q("sales-more"))->isVisibleTo(window->root.get()), false);
    EXPECT_EQ(find(q("sales-day-end")), nullptr); // no receipt printing service here
    window->settle();
    EXPECT_TRUE(window->root->grab().toImage().save(reviewImage("ui-sales.png")));
}

TEST_F(SalesViewTest, MoreAppendsTheNextPageUnderTheSameKeyAndARefreshStartsAgain)
{
    // 250 orders make three pages, the last one half full.
    setSales([](const RecordedRequest& r) { return FakeResponse::json(wrap(summary(r, 250))); });
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 100; }));
    // Remembered to show that loading further pages leaves the key alone, while a refresh changes
    // it.
    const QString key = view->model().reloadKey();
    auto* more = find<ui::AppButton>(q("sales-more"));
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->isVisibleTo(window->root.get()));

    uitest::click(more);
    ASSERT_TRUE(waitUntil([&] { return rows() == 200; }));
    auto requested = pages();
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_EQ(requested[1].queryValue("offset"), "100");
    EXPECT_EQ(requested[1].queryValue("period"), "TODAY");
    // Further pages belong to the same key as the first; a new key here would mean that the list
    // had started over.
    EXPECT_EQ(view->model().reloadKey(), key);
    EXPECT_NE(find(q("sales-order-o199")), nullptr);

    uitest::click(find<ui::AppButton>(q("sales-more")));
    // The last page brings only 50 rows, which reaches the total and hides the button.
    ASSERT_TRUE(waitUntil([&] { return rows() == 250; }));
    EXPECT_EQ(pages().back().queryValue("offset"), "200");
    window->settle();
    EXPECT_FALSE(find(q("sales-more"))->isVisibleTo(window->root.get()));

    // A refresh raises the counter: a new key, the first page again, no extra rows.
    uitest::click(find(q("sales-refresh")));
    // Waits for both, because the key changes as soon as the refresh is pressed while the fresh
    // first page comes later.
    ASSERT_TRUE(waitUntil([&] { return view->model().reloadKey() != key && rows() == 100; }));
    window->settle();
    EXPECT_EQ(pages().back().queryValue("offset"), "0");
    // Order 150 came with a further page, so its absence shows that the refresh dropped those
    // pages and did not just redraw the first.
    EXPECT_EQ(find(q("sales-order-o150")), nullptr);
    uitest::click(find<ui::AppButton>(q("sales-more")));
    ASSERT_TRUE(waitUntil([&] { return rows() == 200; }));
    // The offset starts again after the first page instead of continuing from the 250 rows fetched
    // under the old key.
    EXPECT_EQ(pages().back().queryValue("offset"), "100");
}

TEST_F(SalesViewTest, AnAnswerOfAnOlderKeyIsDropped)
{
    // The gate holds the second page's answer back until the refresh has overtaken it, which makes
    // the order of the two answers certain.
    Gate gate;
    setSales([&gate](const RecordedRequest& r) {
        // Only the request at offset 100 is held; the refresh asks for offset 0 and passes.
        if (r.queryValue("offset") == "100")
            gate.wait();
        return FakeResponse::json(wrap(summary(r, 250)));
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 100; }));
    uitest::click(find<ui::AppButton>(q("sales-more")));
    // Once a handler is waiting, the request is known to have been sent under the old key, before
    // the refresh is pressed.
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
    EXPECT_TRUE(view->model().loadingMore());
    EXPECT_TRUE(find<ui::AppButton>(q("sales-more"))->isLoading());

    uitest::click(find(q("sales-refresh")));
    // The three page requests are the first page, the one held back, and the refreshed first page.
    ASSERT_TRUE(waitUntil([&] { return pages().size() == 3 && rows() == 100; }));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !view->model().loadingMore(); }));
    window->settle();
    // The late answer held 100 orders that the fresh list does not show. Appending them would give
    // 200 rows under a key they were not asked for.
    EXPECT_EQ(rows(), 100);
    EXPECT_TRUE(view->model().shownOrders().size() == 100u);
}

TEST_F(SalesViewTest, APageThatRepeatsShownOrdersAddsEachOrderOnce)
{
    // Three new orders arrived after the first page: the second page starts with three shown rows.
    setSales([](const RecordedRequest& r) {
        // With shift 3 the second page runs from o97 to o196. The orders o97, o98 and o99 are
        // already on the first page, so 97 of its 100 rows are new and the list grows to 197.
        const bool second = r.queryValue("offset") == "100";
        return FakeResponse::json(wrap(summary(r, second ? 253 : 250, 150000, second ? 3 : 0)));
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 100; }));
    uitest::click(find<ui::AppButton>(q("sales-more")));
    // The row count alone could be seen while the request is still being finished, so the wait
    // also asks that loading has ended.
    ASSERT_TRUE(waitUntil([&] { return !view->model().loadingMore() && rows() > 100; }));
    EXPECT_EQ(rows(), 197);
    std::set<std::string> ids;
    // insert reports false in its second value when the id is already there, so a repeated order
    // fails with its id.
    for (const Json& row : view->model().shownOrders())
        EXPECT_TRUE(ids.insert(row["id"].get<std::string>()).second) << row["id"];
    // The next page continues where the server's rows ended, not at the shown count.
    EXPECT_EQ(view->model().nextOffset(), 200);
    uitest::click(find<ui::AppButton>(q("sales-more")));
    ASSERT_TRUE(waitUntil([&] { return pages().size() == 3; }));
    // 200 rows were received although 197 are shown. Asking from 197 would fetch three rows a
    // second time.
    EXPECT_EQ(pages().back().queryValue("offset"), "200");
}

TEST_F(SalesViewTest, AFailedPageShowsItsMessageAndKeepsTheRows)
{
    // The first page succeeds and only the further one fails, so rows are on screen that the
    // failure could wrongly clear.
    setSales([](const RecordedRequest& r) {
        if (r.queryValue("offset") == "100")
            return FakeResponse::json({{"statusCode", 503}, {"code", "UNAVAILABLE"}, {"message", "Rapor şu an hazırlanamıyor."}}, 503);
        return FakeResponse::json(wrap(summary(r, 250)));
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 100; }));
    uitest::click(find<ui::AppButton>(q("sales-more")));
    ASSERT_TRUE(waitUntil([&] { return !window->toasts->visibleIds().empty(); }, 15000));
    // The user reads the cloud's own message, not a general one.
    EXPECT_EQ(window->toasts->cardOf(window->toasts->visibleIds().front())->text(), q("Rapor şu an hazırlanamıyor."));
    EXPECT_EQ(rows(), 100);
    // Loading has ended and the button is still shown, so the same page can be asked for again.
    EXPECT_FALSE(view->model().loadingMore());
    EXPECT_TRUE(find(q("sales-more"))->isVisibleTo(window->root.get()));
}

TEST_F(SalesViewTest, AFailedPreviousPeriodShowsNoComparisonAndIsLogged)
{
    // Set before the view opens, because the comparison is requested as soon as the first answer
    // is in.
    previousFails = true;
    // Has to exist before open, or a failure logged early would be missed.
    const testing_support::LogCapture log;
    open();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    // The logged failure is the marker that the previous period's answer has come and gone.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList logged = log.messagesOf(q("velmora.async"));
        return std::any_of(logged.begin(), logged.end(), [](const QString& line) { return line.startsWith(q("previous sales period failed")); });
    }));
    window->settle();
    ASSERT_NE(tile("sales-tile-gross"), nullptr);
    EXPECT_EQ(tile("sales-tile-gross")->caption(), QString());
    EXPECT_TRUE(window->toasts->visibleIds().empty()) << "the comparison is optional: no message";
}

// When the very first read fails there is no content to keep, so the resource shows an error line
// in its place, unlike a failed further page, which only raises a toast.
TEST_F(SalesViewTest, AFailedSummaryShowsTheErrorLineWithARetry)
{
    setSales([](const RecordedRequest&) {
        return FakeResponse::json({{"statusCode", 403}, {"code", "FORBIDDEN"}, {"message", "Bu işlem için yetkiniz yok."}}, 403);
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return view->resource()->phase() == ui::ResourceView::Phase::failed; }));
    auto* error = qobject_cast<ui::ErrorLine*>(view->resource()->content());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), q("Bu işlem için yetkiniz yok."));
    // An empty handler restores the default answer, so the retry succeeds.
    setSales({});
    uitest::click(error->retryButton());
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    // The top bar stayed usable all along.
    EXPECT_NE(find(q("sales-period-YESTERDAY")), nullptr);
}

TEST_F(SalesViewTest, ASummaryTooLargeToReadSaysSoAndIsNotAskedForAgain)
{
    // A period whose answer never ends: the read stops at its limit instead of taking it all in.
    const FakeResponse endless = FakeResponse::chunked([](std::size_t offset) -> std::string {
        // The body is capped at 2^30 bytes, so even a client that read everything would come to an
        // end.
        if (offset >= (std::size_t(1) << 30))
            return {};
        // A valid beginning followed by 64 KiB blocks of spaces. JSON allows white space there, so
        // it is the size that stops the read and not a syntax error.
        return offset == 0 ? std::string(R"({"data":{"orders":{"items":[)") : std::string(64 << 10, ' ');
    });
    // The counter of bytes handed out is shared between copies of the response, so this handle
    // still sees what the handler's copy has sent.
    const auto taken = endless.taken;
    setSales([endless](const RecordedRequest&) { return endless; });
    open();
    ASSERT_TRUE(waitUntil([&] { return view->resource()->phase() == ui::ResourceView::Phase::failed; }, 20000));
    auto* error = qobject_cast<ui::ErrorLine*>(view->resource()->content());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), q("Sunucunun yanıtı çok büyük."));
    // Asking again would bring the same oversized answer, so the failure must not lead to an
    // automatic second request.
    EXPECT_EQ(pages().size(), 1u);
    // The server can have handed out more than the client read, by as much as the connection's
    // buffers hold, so that amount is added to the limit.
    EXPECT_LT(taken->load(), cloud::answerLimitFor(u"/statements/sales") + testing_support::loopbackBufferedBytes());
}

TEST_F(SalesViewTest, ABurstOfOrderEventsReloadsOnceFiveSecondsAfterTheFirst)
{
    // Live, so that the realtime events sent below reach the workspace.
    open({1200, 800}, true);
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    // Waits for the comparison too, so the first load is completely over before the recorded
    // requests are cleared.
    ASSERT_TRUE(waitUntil([&] { return !tile("sales-tile-gross")->caption().isEmpty(); }));
    cloud.server.clearRequests();
    int heard = 0;
    // Counting the events as the workspace reports them tells when one has arrived, which an event
    // without visible effect would not show.
    QObject::connect(workspace.get(), &cloud::Workspace::realtimeEvent, view, [&heard](const Json&) { ++heard; });
    // The events come 600 ms apart on the test's clock, at 0, 600 and 1200 ms. If each one
    // restarted the wait, the reload would come at 6200 ms instead of 5000.
    for (int i = 1; i <= 3; ++i) {
        events->send(Json({{"id", "evt-" + std::to_string(i)}, {"payload", {{"restaurantId", "rest-1"}}}}).dump(), "order.status.updated");
        ASSERT_TRUE(waitUntil([&] { return heard == i; }));
        EXPECT_TRUE(view->model().reloadPending());
        clock.advance(600);
    }
    // 1800 ms have passed since the first event, and 3199 more bring it to 4999, one short of the
    // reload.
    clock.advance(5000 - 3 * 600 - 1);
    // The reload would go out from what its timer posts: past that, a marker follows it.
    passPostedMarker();
    // A request sent before the marker would be recorded by now, so an empty list proves that
    // nothing went out and not merely that nothing has arrived yet.
    cloud.passMarker();
    EXPECT_EQ(view->model().reloadCounter(), 0);
    EXPECT_TRUE(pages().empty());
    // The last millisecond completes 5000 since the first event.
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return pages().size() == 1; }));
    EXPECT_EQ(view->model().reloadCounter(), 1);
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    // Twice the waiting time, in which the second and third events would have caused a reload of
    // their own had they not been folded into the first.
    clock.advance(10000);
    passPostedMarker();
    cloud.passMarker();
    EXPECT_EQ(view->model().reloadCounter(), 1);
    EXPECT_EQ(pages().size(), 1u);

    // Events of other kinds do not reload the sales.
    events->send(Json({{"id", "evt-9"}, {"payload", {{"restaurantId", "rest-1"}}}}).dump(), "restaurant.integration.updated");
    // The event is seen to arrive, so the unchanged counter below means it was ignored and not
    // lost.
    ASSERT_TRUE(waitUntil([&] { return heard == 4; }));
    // Longer than the 5 seconds an order event would have waited.
    clock.advance(6000);
    passPostedMarker();
    cloud.passMarker();
    EXPECT_EQ(view->model().reloadCounter(), 1);
    EXPECT_EQ(pages().size(), 1u);
    EXPECT_FALSE(view->model().reloadPending());
}

TEST_F(SalesViewTest, CustomRangesAreLimitedAndAFixedPeriodClearsThem)
{
    // The picker is a hook shared by the whole program, so it is kept here and put back at the
    // end.
    const widgets::StatementRangePicker saved = widgets::statementRangePicker();
    // 367 days with both ends counted, one more than allowed.
    std::optional<domain::DayRange> answer = domain::DayRange {QDate(2024, 1, 1), QDate(2025, 1, 1)};
    // The answer is captured by reference, so assigning it later changes what the next press of
    // the chip returns.
    widgets::statementRangePicker() = [&answer](QWidget*, widgets::StatementRangeRequest) {
        // The inner coroutine takes the answer as a parameter and captures nothing. A parameter is
        // copied into the coroutine's frame, whereas captures would belong to the temporary lambda
        // and be gone once the expression ends.
        return [](std::optional<domain::DayRange> a) -> QCoro::Task<std::optional<domain::DayRange>> { co_return a; }(answer);
    };
    open();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    const std::size_t before = pages().size();

    uitest::click(find(q("sales-period-CUSTOM")));
    ASSERT_TRUE(waitUntil([&] { return !window->toasts->visibleIds().empty(); }));
    EXPECT_EQ(window->toasts->cardOf(window->toasts->visibleIds().front())->text(), q("En fazla 1 yıl seçebilirsiniz."));
    // The refused range changes nothing: the period is still TODAY.
    EXPECT_EQ(view->model().period(), q("TODAY"));

    answer = domain::DayRange {QDate(2024, 3, 1), QDate(2024, 3, 31)};
    uitest::click(find(q("sales-period-CUSTOM")));
    // One more request than before also shows that the refused range sent none.
    ASSERT_TRUE(waitUntil([&] { return pages().size() == before + 1; }));
    EXPECT_EQ(pages().back().target.substr(0, 72), "/v1/statements/sales?period=CUSTOM&from=2024-03-01&to=2024-03-31&channel");
    // The chip may be missing while the bar is rebuilt, so it is looked up again on each try and
    // checked for null.
    ASSERT_TRUE(waitUntil([&] {
        return find<ui::ChoiceChip>(q("sales-period-CUSTOM")) != nullptr
               && find<ui::ChoiceChip>(q("sales-period-CUSTOM"))->label() == q("01.03 – 31.03");
    }));

    uitest::click(find(q("sales-period-THIS_MONTH")));
    ASSERT_TRUE(waitUntil([&] { return pages().size() == before + 2; }));
    EXPECT_EQ(pages().back().target, "/v1/statements/sales?period=THIS_MONTH&channels=DELIVERY,TABLE&paymentDetail=1&limit=100&offset=0");
    // The days are really cleared from the model, not just left out of the request.
    EXPECT_EQ(view->model().customRange(), std::nullopt);
    widgets::statementRangePicker() = saved;
}

TEST_F(SalesViewTest, ChannelFilterDialogAppliesOnlyWhenAskedAndKeepsTheOrderOfChoosing)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    auto* channelButton = find<ui::AppButton>(q("sales-filter-platform"));
    ASSERT_NE(channelButton, nullptr);
    EXPECT_EQ(channelButton->label(), q("Kanal: Tümü"));
    EXPECT_EQ(find<ui::AppButton>(q("sales-filter-payment"))->label(), q("Ödeme tipi: Tümü"));
    const std::size_t before = pages().size();

    // Ticked and then dismissed with "Vazgeç": nothing changes.
    uitest::click(channelButton);
    // The dialog opens asynchronously, so one of its boxes is awaited before it is used.
    ASSERT_TRUE(waitUntil([&] { return find<QCheckBox>(q("sales-filter-UBER_EATS")) != nullptr; }));
    // "Tümü" stands for the empty set: it is ticked while no channel is, and ticking a channel
    // unticks it.
    EXPECT_TRUE(find<QCheckBox>(q("sales-filter-all"))->isChecked());
    uitest::click(find(q("sales-filter-UBER_EATS")));
    EXPECT_FALSE(find<QCheckBox>(q("sales-filter-all"))->isChecked());
    uitest::click(find(q("sales-filter-cancel")));
    // The settle inside the wait lets the event loop run, so the closing dialog can actually be
    // removed.
    ASSERT_TRUE(waitUntil([&] {
        window->settle(1);
        return find(q("sales-filter-UBER_EATS")) == nullptr;
    }));
    window->settle();
    // Ticking boxes works on the dialog's own copy of the selection; neither the model nor the
    // cloud hears of it before "apply".
    EXPECT_EQ(pages().size(), before);
    EXPECT_TRUE(view->model().sources().isEmpty());

    uitest::click(find(q("sales-filter-platform")));
    ASSERT_TRUE(waitUntil([&] { return find<QCheckBox>(q("sales-filter-UBER_EATS")) != nullptr; }));
    // Two channels are ticked before applying, and they lead to one request that lists them in the
    // order they were ticked.
    uitest::click(find(q("sales-filter-UBER_EATS")));
    uitest::click(find(q("sales-filter-TABLE")));
    uitest::click(find(q("sales-filter-apply")));
    ASSERT_TRUE(waitUntil([&] { return pages().size() == before + 1; }));
    EXPECT_EQ(pages().back().target,
              "/v1/statements/sales?period=TODAY&sources=UBER_EATS,TABLE&channels=DELIVERY,TABLE&paymentDetail=1&limit=100&offset=0");
    ASSERT_TRUE(waitUntil([&] { return find<ui::AppButton>(q("sales-filter-platform"))->label() == q("Kanal: 2 seçili"); }));
    window->settle();
    ASSERT_EQ(find(q("sales-filter-dialog")), nullptr);

    // "Tümü" empties the set again.
    uitest::click(find(q("sales-filter-platform")));
    ASSERT_TRUE(waitUntil([&] { return find<QCheckBox>(q("sales-filter-all")) != nullptr; }));
    // A dialog opened again starts from the applied selection.
    EXPECT_TRUE(find<QCheckBox>(q("sales-filter-TABLE"))->isChecked());
    uitest::click(find(q("sales-filter-all")));
    EXPECT_FALSE(find<QCheckBox>(q("sales-filter-TABLE"))->isChecked());
    EXPECT_TRUE(find<QCheckBox>(q("sales-filter-all"))->isChecked());
    uitest::click(find(q("sales-filter-apply")));
    // Clearing the filter also sends one request; the model's empty list is checked as well, since
    // the count alone would not show which selection was sent.
    ASSERT_TRUE(waitUntil([&] { return view->model().sources().isEmpty() && pages().size() == before + 2; }));

    // A payment group's share row narrows the payment filter to it.
    ASSERT_TRUE(waitUntil([&] { return find(q("sales-payment-CASH")) != nullptr; }));
    // A press on the share row sets the filter at once, without the dialog and its "apply".
    uitest::click(find(q("sales-payment-CASH")));
    ASSERT_TRUE(waitUntil([&] { return pages().size() == before + 3; }));
    EXPECT_EQ(pages().back().queryValue("paymentGroups"), "CASH");
    ASSERT_TRUE(waitUntil([&] { return find<ui::AppButton>(q("sales-filter-payment"))->label() == q("Ödeme tipi: Nakit"); }));
}

TEST_F(SalesViewTest, ExcelAsksTheCloudOnceAndOpensTheReturnedAddress)
{
    // Takes the place of the desktop for as long as it lives, so the address is recorded instead
    // of being opened in a browser.
    testing_support::FakeDesktopLauncher launcher;
    // Keeps the export running long enough to check the loading state and to press a second time.
    Gate gate;
    cloud.on("POST", "/statements/exports", [&gate](const RecordedRequest&) {
        gate.wait();
        return FakeResponse::json(wrap({{"path", "/statements/exports/abc/satislar.xlsx"}}));
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    // Set directly on the model, to show that the export follows the filters on screen.
    view->model().setPaymentGroups({q("CASH")});
    auto* excel = find<ui::AppButton>(q("sales-excel"));
    uitest::click(excel);
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
    EXPECT_TRUE(excel->isLoading());
    view->excel(); // a second press while the first runs does nothing
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !launcher.opened.empty() && !view->model().exporting(); }));
    window->settle();
    const auto posts = cloud.server.requests("POST", "/v1/statements/exports");
    // The second call to excel came while the first was held at the gate and must not have sent a
    // request of its own.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].json().dump(), R"({"kind":"SALES","id":"rest-1","period":"TODAY","channels":["DELIVERY","TABLE"],)"
                                      R"("paymentDetail":true,"paymentGroups":["CASH"]})");
    // The key lets the cloud recognise a repeated request as the same export.
    EXPECT_FALSE(posts[0].header("Idempotency-Key").empty());
    ASSERT_EQ(launcher.opened.size(), 1u);
    // The cloud returns a path; it is opened as an address below the API base.
    EXPECT_EQ(launcher.opened[0].toString(), cloud.apiBase() + q("/statements/exports/abc/satislar.xlsx"));
    EXPECT_FALSE(excel->isLoading());
}

TEST_F(SalesViewTest, DaysOpenAsOneDayRangesAndOrdersOpenTheirDetail)
{
    // The end of the range is moved to the next day and both days are listed, so the summary
    // covers several days and has day rows to press.
    setSales([](const RecordedRequest& r) {
        Json s = summary(r, 3);
        s["range"]["toDate"] = "2025-03-06";
        s["byDay"] = {{{"day", "2025-03-06"}, {"count", 5}, {"amountKurus", 70000}, {"byGroup", {{{"group", "CASH"}, {"amountKurus", 70000}}}}},
                      {{"day", "2025-03-05"}, {"count", 7}, {"amountKurus", 80000}, {"byGroup", Json::array()}}};
        return FakeResponse::json(wrap(s));
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return find(q("sales-day-2025-03-06")) != nullptr; }));
    uitest::click(find(q("sales-order-o2")));
    ASSERT_EQ(opened.size(), 1u);
    // The order handed on is not the row itself but a smaller one: the restaurant's id is added,
    // amountKurus (1000 + 2) is renamed to orderAmountKurus, and store, payment and outcome are
    // left out.
    EXPECT_EQ(opened[0].dump(), R"({"id":"o2","restaurantId":"rest-1","displayCode":"K-2","status":"DELIVERED","source":"UBER_EATS",)"
                                R"("createdAt":"2025-03-05T08:00:00Z","orderAmountKurus":1002})");

    const std::size_t before = pages().size();
    uitest::click(find(q("sales-day-2025-03-06")));
    // A pressed day becomes a CUSTOM range whose two ends are that day, and is loaded as an
    // ordinary selection.
    ASSERT_TRUE(waitUntil([&] { return pages().size() == before + 1; }));
    EXPECT_EQ(pages().back().queryValue("period"), "CUSTOM");
    EXPECT_EQ(pages().back().queryValue("from"), "2025-03-06");
    EXPECT_EQ(pages().back().queryValue("to"), "2025-03-06");
}

TEST_F(SalesViewTest, CompactScreensGetTheFilterButtonTheMenuAndTwoLineRows)
{
    // 480 pixels is narrow enough for the compact layout, which replaces the filter buttons and
    // the Excel button instead of squeezing them.
    open({480, 800});
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    EXPECT_TRUE(view->compact());
    EXPECT_EQ(find(q("sales-filter-platform")), nullptr);
    EXPECT_EQ(find(q("sales-excel")), nullptr);
    auto* filter = find<ui::AppButton>(q("sales-filter"));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->label(), q("Filtre"));
    ASSERT_NE(find(q("sales-more-actions")), nullptr);
    auto* list = find<widgets::StatementRowList>(q("sales-order-list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(find(q("sales-orders-heading")), nullptr);
    // The list draws its rows itself, so a row is found by its key and not as a widget.
    const auto o3 = list->rowOfKey(q("sales-order-o3"));
    ASSERT_TRUE(o3);
    const widgets::StatementRowData row = list->row(*o3);
    EXPECT_EQ(row.title, q("#K-3 · Trendyol Go · Trendyol Go Kadıköy"));
    // 08:00Z is shown as 11:00; time, payment and outcome share the second line.
    EXPECT_EQ(row.subtitle, q("05.03 11:00 · Online · Teslim edildi"));
    EXPECT_FALSE(row.trailing);
    window->settle();
    EXPECT_TRUE(window->root->grab().toImage().save(reviewImage("ui-sales-compact.png")));

    // The sheet applies both filters at once; "Temizle" then dismissing keeps them.
    const std::size_t before = pages().size();
    uitest::click(filter);
    ASSERT_TRUE(waitUntil([&] { return find(q("sales-sheet-source-MANUAL")) != nullptr; }));
    // One channel and two payment groups are ticked before applying, and a single request carries
    // them all.
    uitest::click(find(q("sales-sheet-source-MANUAL")));
    uitest::click(find(q("sales-sheet-group-CASH")));
    uitest::click(find(q("sales-sheet-group-CARD")));
    uitest::click(find(q("sales-sheet-apply")));
    ASSERT_TRUE(waitUntil([&] { return pages().size() == before + 1; }));
    EXPECT_EQ(pages().back().queryValue("sources"), "MANUAL");
    EXPECT_EQ(pages().back().queryValue("paymentGroups"), "CASH,CARD");
    // The label counts the single choices of both filters: 1 channel and 2 groups make 3.
    ASSERT_TRUE(
        waitUntil([&] { return find<ui::AppButton>(q("sales-filter")) && find<ui::AppButton>(q("sales-filter"))->label() == q("Filtre (3)"); }));

    uitest::click(find(q("sales-filter")));
    ASSERT_TRUE(waitUntil([&] { return find(q("sales-sheet-clear")) != nullptr; }));
    uitest::click(find(q("sales-sheet-clear")));
    EXPECT_FALSE(find<QAbstractButton>(q("sales-sheet-group-CASH"))->isChecked());
    // Closing the top route stands for dismissing the sheet without "apply", so the cleared boxes
    // are thrown away.
    ui::Route* sheet = window->navigator->top();
    ASSERT_NE(sheet, nullptr);
    sheet->maybeClose();
    window->settle();
    EXPECT_EQ(view->model().filterCount(), 3);
    EXPECT_EQ(pages().size(), before + 1);
}

TEST_F(SalesViewTest, DayEndPrintIsOfferedForOneDayAndReportsAMissingPrinter)
{
    // The last argument brings in the receipt printing service, which the day-end button needs.
    open({1200, 800}, false, true);
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    auto* dayEnd = find<ui::AppButton>(q("sales-day-end"));
    ASSERT_NE(dayEnd, nullptr);
    EXPECT_EQ(dayEnd->label(), q("Gün sonu raporu"));
    uitest::click(dayEnd);
    ASSERT_TRUE(waitUntil([&] { return !window->toasts->visibleIds().empty(); }));
    EXPECT_EQ(window->toasts->cardOf(window->toasts->visibleIds().front())->text(), q("Önce Ayarlar › Fiş Ayarları bölümünden yazıcı seçin."));
    // The failed attempt must release its busy state, or the button would keep spinning and could
    // not be pressed again.
    EXPECT_FALSE(view->model().printingDayEnd());
    EXPECT_FALSE(find<ui::AppButton>(q("sales-day-end"))->isLoading());

    // A summary of several days offers no day-end print.
    setSales([](const RecordedRequest& r) {
        Json s = summary(r, 3);
        // Only the end day changes, so it is the length of the range that takes the button away
        // and not a lack of sales.
        s["range"]["toDate"] = "2025-03-06";
        return FakeResponse::json(wrap(s));
    });
    uitest::click(find(q("sales-refresh")));
    // The old button may linger until the new content is in place, so the wait asks for the
    // finished reload and the missing button together.
    ASSERT_TRUE(waitUntil([&] {
        window->settle(1);
        return view->model().reloadCounter() == 1 && loaded() && find(q("sales-day-end")) == nullptr;
    }));
}

TEST_F(SalesViewTest, AnEmptyPeriodShowsOnlyTheRangeAndTheEmptyMessage)
{
    // Totals and table figures are both zeroed, because sales or checks left in either would keep
    // the period from counting as empty.
    setSales([](const RecordedRequest& r) {
        Json s = summary(r, 0);
        s["totals"] = {{"grossKurus", 0}, {"orderCount", 0}};
        s["table"] = {{"checkCount", 0}, {"voidedCheckCount", 0}};
        return FakeResponse::json(wrap(s));
    });
    // Printing is available here, so the missing day-end button comes from the empty period and
    // not from a missing service.
    open({1200, 800}, false, true);
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    EXPECT_NE(find(q("sales-empty")), nullptr);
    EXPECT_NE(find(q("sales-range")), nullptr);
    EXPECT_EQ(find(q("sales-tiles")), nullptr);
    EXPECT_EQ(find(q("sales-orders")), nullptr);
    EXPECT_EQ(find(q("sales-day-end")), nullptr); // nothing sold: nothing to print
}

TEST_F(SalesViewTest, BackAtASelectionItsFurtherPagesFollowTheFreshFirstPageOnce)
{
    // Changed by the test while the server's thread reads it.
    std::atomic<int> arrived {0};
    setSales([&arrived](const RecordedRequest& r) {
        // Two orders arrive while the user looks at yesterday.
        const int shift = r.queryValue("period") == "TODAY" && r.queryValue("offset") == "0" ? arrived.load() : 0;
        return FakeResponse::json(wrap(summary(r, 250 + shift, 150000, shift)));
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 100; }));
    uitest::click(find<ui::AppButton>(q("sales-more")));
    ASSERT_TRUE(waitUntil([&] { return rows() == 200; }));
    // The key depends on the selection and the refresh counter, so coming back to TODAY without a
    // refresh gives the same key, and the pages kept under it are used again.
    const QString key = view->model().reloadKey();

    uitest::click(find(q("sales-period-YESTERDAY")));
    ASSERT_TRUE(waitUntil([&] { return view->model().period() == q("YESTERDAY") && rows() == 100; }));
    arrived = 2;
    window->settle();
    uitest::click(find(q("sales-period-TODAY")));
    ASSERT_TRUE(waitUntil([&] {
        window->settle(1);
        // The threshold allows for rows that drop out as repeats; the exact count is checked after
        // the wait.
        return view->model().reloadKey() == key && loaded() && rows() >= 198;
    }));
    // The fresh first page (o-2 … o97) and the kept rows o100 … o199 without o98 and o99 twice.
    EXPECT_EQ(rows(), 200);
    std::set<std::string> ids;
    for (const Json& row : view->model().shownOrders())
        EXPECT_TRUE(ids.insert(row["id"].get<std::string>()).second) << row["id"];
    // Two pages of 100 were received for this key, and the next request continues from there.
    EXPECT_EQ(view->model().nextOffset(), 200);
}

namespace {

// The texts of the narrow order rows: key, title, subtitle, amount, announced name.
std::vector<QStringList> narrowOrderRows(const widgets::StatementRowList& list)
{
    std::vector<QStringList> rows;
    const auto* model = list.rows();
    for (int i = 0; i < list.rowCount(); ++i) {
        const QModelIndex index = model->index(i);
        rows.push_back({model->data(index, widgets::StatementRowModel::KeyRole).toString(), model->data(index, Qt::DisplayRole).toString(),
                        model->data(index, widgets::StatementRowModel::SubtitleRole).toString(),
                        model->data(index, widgets::StatementRowModel::AmountTextRole).toString(),
                        model->data(index, Qt::AccessibleTextRole).toString()});
    }
    return rows;
}

} // namespace

// Opens the same orders first wide and then narrow and compares the texts, so a change to the
// wording of one layout that forgets the other is noticed.
TEST_F(SalesViewTest, NarrowOrderRowsReadAsTheWideRowsOpenTheirOrderAndPageOn)
{
    setSales([](const RecordedRequest& r) { return FakeResponse::json(wrap(summary(r, 250))); });
    open({1200, 800});
    ASSERT_TRUE(waitUntil([&] { return rows() == 100; }));
    // The wide row's cells: Saat, Sipariş, Kanal, Tutar, Ödeme tipi, Teslimat, Durum.
    std::vector<std::pair<QString, QStringList>> wide;
    for (const Json& order : view->model().shownOrders()) {
        const QString key = q("sales-order-") + core::textAt(order, "id");
        QWidget* row = find(key);
        ASSERT_NE(row, nullptr);
        QStringList cells;
        // Only direct children are taken, so labels nested deeper in a cell cannot shift the
        // column numbers used below.
        for (auto* cell : row->findChildren<ui::ElidedLabel*>(QString(), Qt::FindDirectChildrenOnly))
            cells << cell->text();
        ASSERT_EQ(cells.size(), 7);
        // The texts are copied out because the wide row widgets go away with their window.
        wide.emplace_back(key, cells);
    }
    // The first window and its view are closed before open makes a new workspace.
    window.reset();

    open({480, 800});
    ASSERT_TRUE(waitUntil([&] { return rows() == 100; }));
    auto* list = find<widgets::StatementRowList>(q("sales-order-list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(find(q("sales-order-o3")), nullptr); // drawn by the list, no widget per row
    const auto narrow = narrowOrderRows(*list);
    // The sizes have to match before the loop, which indexes both lists together.
    ASSERT_EQ(narrow.size(), wide.size());
    for (std::size_t i = 0; i < narrow.size(); ++i) {
        const auto& [key, cells] = wide[i];
        EXPECT_EQ(narrow[i][0], key);
        // The title joins order code and channel, and the second line joins time, payment and
        // outcome. The delivery, cells[5], has no place in a narrow row.
        EXPECT_EQ(narrow[i][1], cells[1] + q(" · ") + cells[2]);
        EXPECT_EQ(narrow[i][2], cells[0] + q(" · ") + cells[4] + q(" · ") + cells[6]);
        EXPECT_EQ(narrow[i][3], cells[3]);
        // The announced name is the order code alone.
        EXPECT_EQ(narrow[i][4], cells[1]);
    }

    // Pressing a row opens its order; so does Enter on the current row.
    window->settle();
    // The press goes to the viewport because that is where a Qt item view receives the mouse.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(2).center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["id"], "o2");
    // The press made row 2 current, so Down moves to row 3 and Enter opens o3.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1]["id"], "o3");
    // A press that leaves its row before letting go opens nothing.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->rowRect(5).center());
    // Released two rows further down, so press and release do not belong to the same row and the
    // count stays at 2.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->rowRect(7).center());
    EXPECT_EQ(opened.size(), 2u);

    // "Daha fazla" appends the next page to the same list; the last page hides it.
    uitest::click(find<ui::AppButton>(q("sales-more")));
    ASSERT_TRUE(waitUntil([&] { return rows() == 200; }));
    // The same list object is still there: the page was appended to it, and a list built anew
    // would fail here.
    EXPECT_EQ(find<widgets::StatementRowList>(q("sales-order-list")), list);
    EXPECT_EQ(list->rowCount(), 200);
    EXPECT_EQ(list->row(199).key, q("sales-order-o199"));
    // The list is as tall as all its rows, so it does not scroll by itself but moves with the page
    // around it.
    EXPECT_EQ(list->height(), 200 * list->rowHeight());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(150).center());
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2]["id"], "o150");
    uitest::click(find<ui::AppButton>(q("sales-more")));
    ASSERT_TRUE(waitUntil([&] { return rows() == 250; }));
    window->settle();
    EXPECT_EQ(list->rowCount(), 250);
    EXPECT_FALSE(find(q("sales-more"))->isVisibleTo(window->root.get()));
}

// The wide order table of a full-width window: its seven columns stand side by side, in order,
// each within the table, in the heading and in every row, also after the window is resized.
TEST_F(SalesViewTest, TheWideOrderTableLaysItsColumnsSideBySide)
{
    // Six orders are plenty, since each row is laid out and checked on its own.
    setSales([](const RecordedRequest& r) { return FakeResponse::json(wrap(summary(r, 6))); });
    for (const QSize size : {QSize(1366, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        open(size);
        ASSERT_TRUE(waitUntil([&] { return rows() == 6; }));
        // Narrower by 100 pixels and back again, so the columns are laid out anew and must return
        // to a proper layout, not just start in one.
        window->root->resize(size.width() - 100, size.height());
        window->settle();
        window->root->resize(size);
        window->settle();
        auto* table = find(q("sales-orders"));
        ASSERT_NE(table, nullptr);
        const QRect within = table->contentsRect();
        // The heading is measured with the same loop as the rows, as its columns have to hold to
        // the same rules.
        std::vector<QWidget*> lines {find(q("sales-orders-heading"))};
        for (const Json& order : view->model().shownOrders())
            lines.push_back(find(q("sales-order-") + core::textAt(order, "id")));
        for (QWidget* line : lines) {
            ASSERT_NE(line, nullptr);
            SCOPED_TRACE(line->objectName().toStdString());
            const auto cells = line->findChildren<ui::ElidedLabel*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_EQ(cells.size(), 7);
            // Holds the first pixel the next cell may use, starting at the table's left edge.
            int right = within.left();
            for (ui::ElidedLabel* cell : cells) {
                // Cells are placed relative to their row, so they are mapped to the table before
                // being compared with its area.
                const QRect box(cell->mapTo(table, QPoint()), cell->size());
                EXPECT_TRUE(within.contains(box)) << cell->text().toStdString() << " at " << box.x() << "+" << box.width();
                EXPECT_GE(box.left(), right) << cell->text().toStdString() << " overlaps the cell before it";
                EXPECT_GT(box.width(), 0) << cell->text().toStdString();
                // An elided label shows something other than its text, so equality means that
                // nothing was cut.
                EXPECT_EQ(cell->shownText(), cell->text()) << "room for the whole text";
                // QRect::right() is the last pixel inside the box: a cell at 10 with width 50 ends
                // at 59, and the next may begin at 60.
                right = box.right() + 1;
            }
        }
        // Closes this window before the loop opens the next size.
        window.reset();
    }
}

// Where the wide table has the least room, the channel is the column that gives way: cut with an
// ellipsis, it offers its whole text to the pointer and a screen reader, and a press on it still
// opens the row's order.
TEST_F(SalesViewTest, ACutChannelOffersItsWholeTextAndItsPressOpensTheOrder)
{
    setSales([](const RecordedRequest& r) {
        Json answer = summary(r, 3);
        // A long store name in each row makes the channel text too wide for its column.
        for (Json& order : answer["orders"]["items"])
            order["storeName"] = "Kadıköy Moda Caddesi şubesi, arka kapı";
        return FakeResponse::json(wrap(answer));
    });
    open({1000, 800});
    ASSERT_TRUE(waitUntil([&] { return rows() == 3; }));
    const Json first = view->model().shownOrders().front();
    auto* row = find(q("sales-order-") + core::textAt(first, "id"));
    ASSERT_NE(row, nullptr);
    const auto cells = row->findChildren<ui::ElidedLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(cells.size(), 7);
    ui::ElidedLabel* channel = cells[2];
    // Checks the condition the test relies on: if the text ever fits at this width, the checks
    // below would prove nothing.
    ASSERT_NE(channel->shownText(), channel->text()) << "the fixture wants a cut channel";
    EXPECT_EQ(channel->toolTip(), channel->text());
    EXPECT_EQ(channel->accessibleDescription(), channel->text());
    EXPECT_TRUE(testing_support::textFits(channel)) << "a cut channel is offered whole";
    // The label must let the press through to its row, even though it offers a tooltip of its own.
    QTest::mouseClick(channel, Qt::LeftButton, {}, channel->rect().center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["id"], first["id"]);
}

TEST_F(SalesViewTest, ANarrowPeriodWithoutOrdersSaysSo)
{
    setSales([](const RecordedRequest& r) {
        // Only the order list is empty; the totals still speak of 12 sales. The period therefore
        // does not count as empty, and the message appears in the place of the orders rather than
        // of the whole summary.
        Json s = summary(r, 0);
        return FakeResponse::json(wrap(s));
    });
    open({480, 800});
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    window->settle();
    auto* empty = find(q("sales-orders-empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisibleTo(window->root.get()));
    auto* list = find<widgets::StatementRowList>(q("sales-order-list"));
    // The list itself stays in place with no rows and no height, so it leaves no gap beside the
    // message.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(list->height(), 0);
    EXPECT_FALSE(find(q("sales-more"))->isVisibleTo(window->root.get()));
}
