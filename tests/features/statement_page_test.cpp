// The account summary page and its balance tab against the fake cloud: the tabs by the member's
// rights, the remembered tab per user, the narrow tab bar, the settlement card, the movement and
// order lists, periods and the Excel request.

#include "board_fixture.h"

#include "features/sales/sales_view.h"
#include "features/statements/statement_balance_view.h"
#include "features/statements/statement_view.h"
#include "platform/desktop_launcher.h"
#include "printing/receipt_printing.h"
#include "support/fake_platform.h"
#include "support/text_fits.h"
#include "support/utf8.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/ui_fixture.h"
#include "widgets/statement_kit.h"
#include "widgets/statement_period.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace board_testing;

namespace {

// Opens the page in a window on top of the fake server and reads it back by object names, texts,
// colours and the requests the server recorded. A test usually stores a statement and a remembered
// tab first, then calls open, waits for a widget or a request to appear and settles the window
// before it measures. The order matters, since the page picks its tab and starts reading as it
// opens. The statement handler answers from a fixture member that is guarded by a mutex. Helpers
// further down flatten wide tables and narrow lists into plain texts for comparison, and search a
// window for content that reaches past its room.
constexpr const char* kStatement = "/v1/statements/restaurants/rest-1";

// Amounts are in kuruş and times in UTC. The data mixes plain and awkward cases: the account owes
// 2.500,00 ₺ while the period closes at +100,00 ₺, the second movement has an unreadable time and
// no note, and the second order has an outcome and a collection method that the page has no text
// for. Tests copy it and change single fields, so a new value here can shift the expectations of
// several of them.
Json fullStatement()
{
    return {
        {"generatedAt", "2025-03-05T09:00:00Z"},
        {"range", {{"from", "2025-03-01T01:00:00Z"}, {"to", "2025-03-05T09:00:00Z"}}},
        {"account", {{"balanceKurus", -250000}, {"paymentDueAt", "2025-03-10T09:00:00Z"}, {"overdue", true}}},
        {"totals",
         {{"openingBalanceKurus", -5000},
          {"cashCollectedKurus", 20000},
          {"posCollectedKurus", 0},
          {"cashFromCourierKurus", 0},
          {"serviceFeeKurus", 1500},
          {"returnFeeKurus", 0},
          {"receivedKurus", 0},
          {"sentKurus", 0},
          {"closingBalanceKurus", 10000},
          {"deliveredCount", 4},
          {"cancelledCount", 1},
          {"returnedCount", 2}}},
        {"movements",
         {{{"id", "m1"},
           {"occurredAt", "2025-03-04T07:30:00Z"},
           {"label", "Para Alındı"},
           {"note", "Havale"},
           {"balanceDeltaKurus", 30000},
           {"balanceAfterKurus", 10000}},
          {{"id", "m2"},
           {"occurredAt", "bozuk"},
           {"label", "Para Verildi"},
           {"note", ""},
           {"balanceDeltaKurus", -20000},
           {"balanceAfterKurus", -20000}}}},
        {"orders",
         {{{"orderId", "o1"},
           {"displayCode", "TGO-5"},
           {"finishedAt", "2025-03-04T18:00:00Z"},
           {"dropoffArea", "Moda"},
           {"outcome", "RETURNED"},
           {"collectionMethod", "POS"},
           {"collectedKurus", 0},
           {"serviceFeeKurus", 4500},
           {"returnFeeKurus", 2500},
           {"balanceDeltaKurus", -7000}},
          {{"orderId", "o2"},
           {"displayCode", "YS-6"},
           {"finishedAt", "2025-03-04T19:00:00Z"},
           {"dropoffArea", "Göztepe"},
           {"outcome", "LOST"},
           {"collectionMethod", "CHEQUE"},
           {"collectedKurus", 12000},
           {"serviceFeeKurus", 4500},
           {"returnFeeKurus", 0},
           {"balanceDeltaKurus", 7500}}}},
    };
}

// Holds the window, the optional receipt printing and the answer of the statement route. The page
// uses the workspace and the printing service without owning them, so the window has to go before
// either of them.
class StatementPageTest : public BoardFixture {
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        // The answer is built at request time, so a later setStatement shows in the next read. The
        // lock pairs with the one in setStatement, as requests may be answered while the test is
        // running.
        cloud.on("GET", "/statements/restaurants/rest-1", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::json(wrap(statement));
        });
        // The sales tab opens first by default, so its route needs an answer even in tests that
        // never look at sales.
        cloud.on("GET", "/statements/sales", [](const RecordedRequest&) {
            return FakeResponse::json(wrap({{"totals", {{"grossKurus", 0}}}, {"orders", {{"items", Json::array()}, {"total", 0}}}}));
        });
    }

    void TearDown() override
    {
        // The sales view was handed a raw pointer to the printing service, so the window is
        // destroyed first, then the service, and the base fixture comes last.
        window.reset();
        receipts.reset();
        BoardFixture::TearDown();
    }

    void setStatement(Json value)
    {
        std::lock_guard lock(mutex);
        statement = std::move(value);
    }

    /// The page inside a host that publishes `access` (none: no access scope at all).
    void open(std::optional<core::StaffAccess> access, QSize size = {1400, 900}, bool printing = false)
    {
        window.reset(); // the pages go before the service they were handed
        receipts.reset();
        // Each open starts from a new workspace, made only after the earlier page and printing
        // service are gone. The preferences stay, which lets a test store a tab and open again.
        makeWorkspace();
        if (printing) {
            // This computer prints receipts: the sales tab offers the day-end print.
            receipts = std::make_unique<printing::ReceiptPrinting>(*workspace, preferences, [](const QString&) {});
        }
        window = std::make_unique<uitest::Window>(size);
        auto* host = new QWidget;
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        // The scope is a child of the host and therefore dies with it. With no access given none
        // is made, which is a case of its own: the page then has to treat the member as one
        // without finance rights.
        if (access)
            new ui::StaffAccessScope(host, *access);
        // The view functions run when a tab is opened, possibly long after this method has
        // returned, so they capture copies of plain pointers and not these locals by reference.
        // The printer pointer is null unless printing was asked for.
        cloud::Workspace* ws = workspace.get();
        printing::ReceiptPrinting* printer = receipts.get();
        features::statements::StatementTabViews views;
        views.sales = [ws, printer]() -> QWidget* { return new features::sales::SalesView(*ws, printer); };
        // A plain label sends no requests. It gets no object name here, so the name
        // "statement-fees" that the tests look for comes from the page.
        views.fees = []() -> QWidget* { return new QLabel(QStringLiteral("fees")); };
        page = new features::statements::StatementView(*workspace, preferences, views);
        layout->addWidget(page);
        window->page->layout()->addWidget(host);
        window->settle();
    }

    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        // Finds hidden widgets too, and gives null when the name is missing or the widget is of
        // another type. A null result therefore means not made, not merely not visible.
        return window->root->findChild<T*>(key);
    }

    bool shown(const char* key) const
    {
        // A missing widget counts as not shown. Visibility is asked relative to the root, so a
        // widget on a hidden tab gives false although it exists.
        QWidget* w = find(q(key));
        return w && w->isVisibleTo(window->root.get());
    }

    // The list grows with every read since the test began, so its size serves as a counter and its
    // last entry is the latest request.
    std::vector<RecordedRequest> statements() const { return cloud.server.requests("GET", kStatement); }

    // Starts as an empty object, which the page must read as a statement of zeros.
    Json statement = Json::object();
    std::unique_ptr<printing::ReceiptPrinting> receipts;
    std::unique_ptr<uitest::Window> window;
    // Owned by the window through its layout; it points nowhere valid after window.reset() until
    // the next open.
    features::statements::StatementView* page = nullptr;
};

} // namespace

TEST_F(StatementPageTest, OwnersGetThreeTabsInTheHeadingAndTheSalesTabFirst)
{
    open(core::StaffAccess::owner());
    // Owners have the finance right, so balance and fees join the sales tab.
    EXPECT_EQ(page->visibleTabs().size(), 3u);
    EXPECT_FALSE(page->phoneTabs());
    ASSERT_NE(find<ui::ChoiceChip>(q("statement-tab-balance")), nullptr);
    EXPECT_EQ(find<ui::ChoiceChip>(q("statement-tab-sales"))->label(), q("Satışlar ve ciro"));
    EXPECT_TRUE(find<ui::ChoiceChip>(q("statement-tab-sales"))->isSelected());
    EXPECT_TRUE(shown("statement-sales"));
    EXPECT_FALSE(shown("statement-balance"));

    uitest::click(find(q("statement-tab-fees")));
    window->settle();
    EXPECT_TRUE(shown("statement-fees"));
    // The choice is stored by name under a key that ends in the user's id, at the moment of the
    // click.
    EXPECT_EQ(preferences.value(q("statement.tab.user-1")).toString(), q("fees"));
    uitest::click(find(q("statement-tab-balance")));
    window->settle();
    EXPECT_TRUE(shown("statement-balance"));
    EXPECT_EQ(find(q("statement-sales")), nullptr); // the earlier view is gone with its state
    EXPECT_EQ(preferences.value(q("statement.tab.user-1")).toString(), q("balance"));
}

TEST_F(StatementPageTest, TheRememberedTabOpensAgainForItsUser)
{
    preferences.setValue(q("statement.tab.user-1"), q("balance"));
    // Another user's choice lies beside it, so a page that read the wrong key would open on fees.
    preferences.setValue(q("statement.tab.user-2"), q("fees"));
    open(core::StaffAccess::owner());
    EXPECT_EQ(page->shown(), domain::StatementTab::balance);
    EXPECT_TRUE(shown("statement-balance"));
    // The sales tab was never made for a page that opens on another tab.
    cloud.passMarker();
    EXPECT_EQ(cloud.server.count("GET", "/v1/statements/sales"), 0);

    window.reset();
    // A stored name that matches no tab falls back to the first one, sales, instead of leaving the
    // page empty.
    preferences.setValue(q("statement.tab.user-1"), q("nonsense"));
    open(core::StaffAccess::owner());
    EXPECT_EQ(page->shown(), domain::StatementTab::sales);
}

TEST_F(StatementPageTest, MembersWithoutFinanceSeeOnlySalesAndTheStoredTabStays)
{
    preferences.setValue(q("statement.tab.user-1"), q("balance"));
    // Two roles without the finance right, and a page with no access scope around it at all. All
    // three must end up the same.
    for (const auto& access :
         {std::optional<core::StaffAccess>(core::StaffAccess(core::RestaurantStaffRole::viewer)),
          std::optional<core::StaffAccess>(core::StaffAccess(core::RestaurantStaffRole::waiter)), std::optional<core::StaffAccess>()}) {
        open(access);
        EXPECT_EQ(page->visibleTabs(), std::vector<domain::StatementTab> {domain::StatementTab::sales});
        EXPECT_TRUE(shown("statement-sales"));
        // With a single tab there is nothing to choose, so neither form of the tab bar is made.
        EXPECT_EQ(find(q("statement-tab-sales")), nullptr);
        EXPECT_EQ(find(q("statement-phone-tabs")), nullptr);
        // The remembered tab is balance, yet its view must not be made even for a moment, because
        // making it would ask for a statement this member may not see.
        EXPECT_EQ(statements().size(), 0u);
        // Falling back to sales is not a choice by the user, so it must not overwrite the stored
        // one; a member who gets the right back finds the old tab again.
        EXPECT_EQ(preferences.value(q("statement.tab.user-1")).toString(), q("balance"));
        window.reset();
    }
}

TEST_F(StatementPageTest, NarrowPagesUseThePhoneTabBar)
{
    open(core::StaffAccess::owner(), {900, 800});
    EXPECT_TRUE(page->phoneTabs());
    ASSERT_NE(find(q("statement-phone-tabs")), nullptr);
    // The heading's chips and the phone bar's buttons share these object names. The button is
    // looked up afresh after the click and again after the resize, since the bar may have been
    // rebuilt by then.
    auto* balance = find<QAbstractButton>(q("statement-tab-balance"));
    ASSERT_NE(balance, nullptr);
    EXPECT_FALSE(balance->isChecked());
    uitest::click(balance);
    window->settle();
    EXPECT_TRUE(shown("statement-balance"));
    EXPECT_TRUE(find<QAbstractButton>(q("statement-tab-balance"))->isChecked());

    // The open window is resized, not opened again, so the page has to swap its tab bar while it
    // runs.
    window->root->resize(1300, 800);
    window->settle();
    EXPECT_FALSE(page->phoneTabs());
    EXPECT_EQ(find(q("statement-phone-tabs")), nullptr);
    EXPECT_NE(find<ui::ChoiceChip>(q("statement-tab-balance")), nullptr);
    EXPECT_TRUE(shown("statement-balance")); // the tab view survives the change of layout
}

TEST_F(StatementPageTest, AnEmptyStatementShowsZerosAndTheClosedAccount)
{
    preferences.setValue(q("statement.tab.user-1"), q("balance"));
    // No statement was set, so the answer holds no field at all; every missing number has to count
    // as zero and the missing lists as empty.
    open(core::StaffAccess::owner());
    ASSERT_TRUE(waitUntil([&] { return find(q("settlement-card")) != nullptr; }));
    ASSERT_EQ(statements().size(), 1u);
    // The first read asks for this month and all payments, with no dates in the address.
    EXPECT_EQ(statements()[0].target, "/v1/statements/restaurants/rest-1?period=THIS_MONTH&payment=ALL");
    EXPECT_EQ(find<ui::WrappedText>(q("settlement-sentence"))->text(), q("Hesap kapalı."));
    // All lines of the card are present even when zero. They keep the ink colour, as zero is owed
    // by nobody.
    for (const char* key : {"OPENING", "COLLECTED", "CASH_FROM_COURIER", "SERVICE_FEE", "CORRECTION", "PAYMENTS", "CLOSING"}) {
        auto* line = find<widgets::StatementAmountLine>(q("settlement-line-") + q(key));
        ASSERT_NE(line, nullptr) << key;
        EXPECT_EQ(line->amountText(), q("0,00 ₺")) << key;
        EXPECT_EQ(line->amountColour(), ui::palette::ink) << key;
    }
    // The collected line always splits cash and card, even at zero, while the payments line below
    // drops its detail when nothing was paid either way.
    EXPECT_EQ(find<widgets::StatementAmountLine>(q("settlement-line-COLLECTED"))->detailText(), q("Nakit 0,00 ₺ · Kart 0,00 ₺"));
    EXPECT_EQ(find<widgets::StatementAmountLine>(q("settlement-line-PAYMENTS"))->detailText(), QString());
    EXPECT_EQ(find<ui::WrappedText>(q("settlement-counts"))->text(), q("0 teslim · 0 iptal · 0 iade"));
    EXPECT_EQ(find(q("settlement-due")), nullptr);
    auto* movements = find<ui::DataTableLite>(q("statement-movements"));
    ASSERT_NE(movements, nullptr);
    // The movements table is still made for an empty statement, only without rows.
    EXPECT_EQ(movements->rowCount(), 0);
}

TEST_F(StatementPageTest, SettlementMovementsAndOrdersOfAStatement)
{
    setStatement(fullStatement());
    preferences.setValue(q("statement.tab.user-1"), q("balance"));
    open(core::StaffAccess::owner());
    ASSERT_TRUE(waitUntil([&] { return find(q("settlement-card")) != nullptr; }));

    // The period is over: the account's balance of today speaks, in red as it is owed.
    auto* sentence = find<ui::WrappedText>(q("settlement-sentence"));
    // The account's −250000 kuruş becomes words and a positive amount: the sentence says who pays,
    // so no minus sign appears. The period's own closing balance of +100,00 ₺ must not be used
    // here.
    EXPECT_EQ(sentence->text(), q("Bugün: Merkeze 2.500,00 ₺ ödeyeceksiniz."));
    EXPECT_EQ(sentence->colour(), ui::toneColours(ui::StatusTone::danger).foreground);
    EXPECT_EQ(find<QLabel>(q("settlement-due"))->text(), q("Son ödeme: 10.03.2025"));
    EXPECT_NE(find(q("settlement-overdue")), nullptr);
    auto* correction = find<widgets::StatementAmountLine>(q("settlement-line-CORRECTION"));
    // The correction is not a field of the answer but what the other totals leave unexplained:
    // −50,00 + 200,00 − 15,00 gives 135,00, the period closes at 100,00, so −35,00 remains.
    EXPECT_EQ(correction->amountText(), q("−35,00 ₺"));
    EXPECT_EQ(correction->amountColour(), ui::palette::ink); // movements are not toned
    auto* closing = find<widgets::StatementAmountLine>(q("settlement-line-CLOSING"));
    EXPECT_EQ(closing->amountColour(), ui::toneColours(ui::StatusTone::success).foreground);
    EXPECT_TRUE(closing->amountBold());
    EXPECT_EQ(find<ui::WrappedText>(q("settlement-counts"))->text(), q("4 teslim · 1 iptal · 2 iade"));

    auto* movements = find<ui::DataTableLite>(q("statement-movements"));
    ASSERT_EQ(movements->rowCount(), 2);
    EXPECT_EQ(movements->rowKey(0), q("statement-movement-m1"));
    // The server's label is worded from the other side. "Para Alındı" with a positive change means
    // the restaurant paid, and the page says so from the restaurant's view.
    EXPECT_EQ(movements->cellsOf(0)[1].text, q("Merkeze ödediğiniz"));
    // 07:30 UTC is shown as 10:30, three hours ahead, in Turkish local time.
    EXPECT_EQ(movements->cellsOf(0)[0].text, q("04 Mar 2025 · 10:30"));
    EXPECT_EQ(movements->cellsOf(1)[1].text, q("Merkezin size ödediği"));
    // A time that cannot be read becomes a dash; the row itself stays, since its amount still
    // counts.
    EXPECT_EQ(movements->cellsOf(1)[0].text, q("—"));
    // Column 3 is the change and takes the tone of its sign. Column 4, the balance after it, has
    // no colour of its own even though it is negative here.
    EXPECT_EQ(movements->cellsOf(1)[3].colour, ui::toneColours(ui::StatusTone::danger).foreground);
    EXPECT_EQ(movements->cellsOf(1)[4].colour, std::nullopt);

    // The lists' tabs carry their counts; the orders table follows a switch of section.
    EXPECT_EQ(find<ui::ChoiceChip>(q("statement-list-orders"))->countText(), q("2"));
    uitest::click(find(q("statement-list-orders")));
    window->settle();
    auto* orders = find<ui::DataTableLite>(q("statement-orders"));
    ASSERT_TRUE(orders->isVisibleTo(window->root.get()));
    // The movements table is hidden, not deleted, which is why the pointer taken before the switch
    // can still be asked.
    EXPECT_FALSE(movements->isVisibleTo(window->root.get()));
    EXPECT_EQ(orders->rowKey(0), q("statement-order-o1"));
    EXPECT_EQ(orders->cellsOf(0)[3].text, q("İade"));
    EXPECT_EQ(orders->cellsOf(0)[4].text, q("Kart (POS)"));
    // The service column adds the return fee: 45,00 + 25,00 = 70,00 ₺.
    EXPECT_EQ(orders->cellsOf(0)[6].text, q("70,00 ₺"));
    // An unknown outcome leaves its cell empty instead of showing the raw code. The next line does
    // the same for an unknown collection method, which reads as not collected even though the
    // order carries an amount.
    EXPECT_EQ(orders->cellsOf(1)[3].text, QString());
    EXPECT_EQ(orders->cellsOf(1)[4].text, q("Tahsilatsız"));
    // Switching sections only redraws.
    EXPECT_EQ(statements().size(), 1u);
    window->settle();
    // The picture is written beside the test program, so the result can be looked at by eye; the
    // test fails only when it cannot be saved.
    EXPECT_TRUE(window->root->grab().toImage().save(QDir(QCoreApplication::applicationDirPath()).filePath(q("ui-statement-balance.png"))));
}

TEST_F(StatementPageTest, TheSettlementLinesDetailsReadWholeUpToTheirAmounts)
{
    Json s = fullStatement();
    s["totals"]["receivedKurus"] = 0;
    // One direction is zero and the other is large. A single non-zero side is enough to bring back
    // the detail with both amounts, and this makes the longest text on the card.
    s["totals"]["sentKurus"] = 1234500;
    setStatement(s);
    preferences.setValue(q("statement.tab.user-1"), q("balance"));
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768), QSize(400, 800)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " px");
        open(core::StaffAccess::owner(), size);
        ASSERT_TRUE(waitUntil([&] { return find(q("settlement-card")) != nullptr; }));
        window->settle(6);
        auto* payments = find<widgets::StatementAmountLine>(q("settlement-line-PAYMENTS"));
        ASSERT_NE(payments, nullptr);
        // The received total is what the restaurant paid and the sent total is what it was paid,
        // so the two swap their point of view on the way to the text.
        EXPECT_EQ(payments->detailText(), q("Merkeze ödediğiniz 0,00 ₺ · Merkezin size ödediği 12.345,00 ₺"));
        for (ui::WrappedText* text : payments->findChildren<ui::WrappedText*>()) {
            // Two ways to lose text are checked: here a label lower than its wrapped lines need,
            // and below a line that was shortened. Spaces are simplified first because the
            // wrapping decides where they fall.
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line of \"" << text->text().toStdString() << "\" shows";
            EXPECT_EQ(text->linesAt(text->width()).join(QLatin1Char(' ')).simplified(), text->text().simplified());
        }
        // The window goes before the workspace its page reads from; the next size then starts from
        // nothing.
        window.reset();
        workspace.reset();
    }
}

TEST_F(StatementPageTest, ABalanceOfZeroShowsNoDueDateAndTablesScrollSidewaysWhenNarrow)
{
    Json s = fullStatement();
    // Only the balance changes. The due date and the overdue mark are still in the answer, so it
    // is the zero balance that has to suppress the due line.
    s["account"]["balanceKurus"] = 0;
    setStatement(s);
    preferences.setValue(q("statement.tab.user-1"), q("balance"));
    open(core::StaffAccess::owner(), {1300, 800});
    ASSERT_TRUE(waitUntil([&] { return find(q("settlement-card")) != nullptr; }));
    window->settle();
    EXPECT_EQ(find(q("settlement-due")), nullptr);
    EXPECT_EQ(find<ui::WrappedText>(q("settlement-sentence"))->text(), q("Bugün: Hesap kapalı."));
    // 1300 − margins − 380 − 12 leaves under 900 for the orders table, above 760 for movements.
    auto frames = window->root->findChildren<widgets::StatementTableFrame*>();
    ASSERT_EQ(frames.size(), 2);
    for (auto* frame : frames) {
        const bool orders = frame->table()->objectName() == q("statement-orders");
        // The orders frame is still on the hidden section at this point and may not have its final
        // width yet, so only the movements frame is judged here and the orders wait until after
        // the click.
        if (!orders) {
            EXPECT_FALSE(frame->scrollsSideways());
        }
    }
    uitest::click(find(q("statement-list-orders")));
    window->settle();
    for (auto* frame : frames) {
        if (frame->table()->objectName() == q("statement-orders")) {
            EXPECT_LT(frame->width(), 900);
            EXPECT_TRUE(frame->scrollsSideways());
            // The table keeps its minimum of 900 inside the narrower frame; the frame scrolls and
            // the columns are not squeezed.
            EXPECT_EQ(frame->table()->width(), 900);
        }
    }
}

TEST_F(StatementPageTest, PeriodsRangesAndOneExportAtATime)
{
    testing_support::FakeDesktopLauncher launcher;
    // Opening the finished file is made to fail, which leads to the message checked at the end.
    launcher.succeed = false;
    Gate gate;
    // The gate holds the server's answer back, so the export stays under way for as long as the
    // test needs it to.
    cloud.on("POST", "/statements/exports", [&gate](const RecordedRequest&) {
        gate.wait();
        return FakeResponse::json(wrap({{"path", "/statements/exports/x/hesap.xlsx"}}));
    });
    // The range picker is a function shared by the whole program. It is replaced so that no dialog
    // opens, and put back at the end for the tests that follow.
    const widgets::StatementRangePicker saved = widgets::statementRangePicker();
    widgets::statementRangePicker() = [](QWidget*, widgets::StatementRangeRequest) {
        // The inner lambda is a coroutine and captures nothing, so the task does not depend on the
        // lambda object, which is gone once the task has been returned.
        return []() -> QCoro::Task<std::optional<domain::DayRange>> { co_return domain::DayRange {QDate(2025, 2, 3), QDate(2025, 2, 9)}; }();
    };
    preferences.setValue(q("statement.tab.user-1"), q("balance"));
    open(core::StaffAccess::owner());
    // Each step waits until the count of reads has grown by one before the next click, so every
    // request can be tied to the click that caused it.
    ASSERT_TRUE(waitUntil([&] { return statements().size() == 1; }));

    uitest::click(find(q("statement-period-CUSTOM")));
    ASSERT_TRUE(waitUntil([&] { return statements().size() == 2; }));
    EXPECT_EQ(statements()[1].target, "/v1/statements/restaurants/rest-1?period=CUSTOM&payment=ALL&from=2025-02-03&to=2025-02-09");
    window->settle();
    uitest::click(find(q("statement-period-THIS_MONTH")));
    ASSERT_TRUE(waitUntil([&] { return statements().size() == 3; }));
    // Back on a fixed period, the days of the custom range must be gone from the address.
    EXPECT_EQ(statements()[2].target, "/v1/statements/restaurants/rest-1?period=THIS_MONTH&payment=ALL");
    window->settle();
    uitest::click(find(q("statement-refresh")));
    ASSERT_TRUE(waitUntil([&] { return statements().size() == 4; }));
    window->settle();
    uitest::click(find(q("statement-period-ALL")));
    ASSERT_TRUE(waitUntil([&] { return statements().size() == 5; }));
    EXPECT_EQ(statements()[4].target, "/v1/statements/restaurants/rest-1?period=ALL&payment=ALL");
    window->settle();

    auto* excel = find<ui::AppButton>(q("statement-excel"));
    uitest::click(excel);
    // Only when the server is holding the request is the export surely running, so the loading
    // state is checked after this wait.
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
    EXPECT_TRUE(find<ui::AppButton>(q("statement-excel"))->isLoading());
    auto* balance = find<features::statements::StatementBalanceView>(q("statement-balance"));
    // Calls the view directly, past the loading button, to show that the view itself refuses a
    // second export while the first one runs.
    balance->excel();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !balance->exporting(); }));
    window->settle();
    const auto posts = cloud.server.requests("POST", "/v1/statements/exports");
    // Counted after the first export has ended, so a second one that was merely queued would show
    // up too.
    ASSERT_EQ(posts.size(), 1u);
    // The body is compared as text, so the order of its keys counts as well. The period is the one
    // chosen last, ALL.
    EXPECT_EQ(posts[0].json().dump(), R"({"kind":"RESTAURANT","id":"rest-1","period":"ALL","payment":"ALL"})");
    // The address could not be opened: said so.
    ASSERT_TRUE(waitUntil([&] { return !window->toasts->visibleIds().empty(); }));
    EXPECT_EQ(window->toasts->cardOf(window->toasts->visibleIds().back())->text(), q("Excel bağlantısı açılamadı."));
    widgets::statementRangePicker() = saved;
}

TEST_F(StatementPageTest, CompactBalanceIsOneScrollingListWithTheMenu)
{
    setStatement(fullStatement());
    preferences.setValue(q("statement.tab.user-1"), q("balance"));
    // 480 px is narrow enough for both changes at once: the phone tab bar and the balance as lists
    // in place of tables.
    open(core::StaffAccess::owner(), {480, 800});
    ASSERT_TRUE(waitUntil([&] { return find(q("settlement-content")) != nullptr; }));
    EXPECT_TRUE(page->phoneTabs());
    EXPECT_NE(find(q("statement-more")), nullptr);
    // The Excel button gives way to an entry in the overflow menu, so there is a single way to
    // start the export.
    EXPECT_EQ(find(q("statement-excel")), nullptr);
    auto* movements = find<widgets::StatementRowList>(q("statement-movement-list"));
    ASSERT_NE(movements, nullptr);
    const auto m1 = movements->rowOfKey(q("statement-movement-m1"));
    ASSERT_TRUE(m1);
    const widgets::StatementRowData movement = movements->row(*m1);
    EXPECT_EQ(movement.title, q("Merkeze ödediğiniz"));
    EXPECT_EQ(movement.subtitle, q("04 Mar 2025 · 10:30 · Havale"));
    // The balance after the movement, 10000 kuruş, moves from a column of its own to the trailing
    // text.
    EXPECT_EQ(movement.trailing, q("Bakiye 100,00 ₺"));
    // A drawn row has no label to ask for its colour, so the colour is read from the model, where
    // the painting finds it as well.
    EXPECT_EQ(movements->rows()->data(movements->rows()->index(*m1), widgets::StatementRowModel::AmountColourRole).value<QColor>(),
              ui::toneColours(ui::StatusTone::success).foreground);
    EXPECT_FALSE(shown("statement-order-list"));
    uitest::click(find(q("statement-list-orders")));
    window->settle();
    auto* orders = find<widgets::StatementRowList>(q("statement-order-list"));
    ASSERT_TRUE(orders && orders->isVisibleTo(window->root.get()));
    EXPECT_FALSE(movements->isVisibleTo(window->root.get()));
    const widgets::StatementRowData order = orders->row(*orders->rowOfKey(q("statement-order-o1")));
    EXPECT_EQ(order.title, q("#TGO-5 · İade"));
    // 18:00 UTC reads 21:00, and the service amount again includes the return fee, as in the wide
    // table.
    EXPECT_EQ(order.subtitle, q("04 Mar 2025 · 21:00 · Kart (POS) · Hizmet 70,00 ₺"));
    EXPECT_FALSE(order.trailing);
    // Rows are drawn, not made as widgets.
    EXPECT_TRUE(window->root->findChildren<widgets::StatementTwoLineRow*>().isEmpty());

    // The menu's refresh reads again; its Excel entry is there while no export runs.
    auto* menu = window->root->findChild<widgets::StatementOverflowMenu*>();
    ASSERT_NE(menu, nullptr);
    QMenu* opened = menu->openMenu();
    auto* excelEntry = opened->findChild<QAction*>(q("statement-more-excel"));
    ASSERT_NE(excelEntry, nullptr);
    EXPECT_TRUE(excelEntry->isEnabled());
    // The count is taken just before the trigger, so the check does not depend on how many reads
    // opening the page needed.
    const std::size_t before = statements().size();
    opened->findChild<QAction*>(q("statement-more-refresh"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return statements().size() == before + 1; }));
    opened->close();
}

namespace {

// What a user reads in one row: its key, then its texts in reading order.
using RowTexts = std::vector<QStringList>;

// The key sits at index 0, so the table's column n is found at index n + 1 of the result.
RowTexts wideRows(const ui::DataTableLite& table)
{
    RowTexts rows;
    for (int i = 0; i < table.rowCount(); ++i) {
        QStringList texts {table.rowKey(i)};
        for (const ui::TableCell& cell : table.cellsOf(i))
            texts << cell.text;
        rows.push_back(texts);
    }
    return rows;
}

// Index 0 is the key, then follow title, subtitle, amount, trailing text and the text for screen
// readers. Everything comes from the model, because the rows have no widgets to search.
RowTexts narrowRows(const widgets::StatementRowList& list)
{
    RowTexts rows;
    const auto* model = list.rows();
    for (int i = 0; i < list.rowCount(); ++i) {
        const QModelIndex index = model->index(i);
        rows.push_back({model->data(index, widgets::StatementRowModel::KeyRole).toString(), model->data(index, Qt::DisplayRole).toString(),
                        model->data(index, widgets::StatementRowModel::SubtitleRole).toString(),
                        model->data(index, widgets::StatementRowModel::AmountTextRole).toString(),
                        model->data(index, widgets::StatementRowModel::TrailingRole).toString(),
                        model->data(index, Qt::AccessibleTextRole).toString()});
    }
    return rows;
}

} // namespace

TEST_F(StatementPageTest, NarrowRowsReadAsTheWideTablesRowsAndAreDrawnNotBuilt)
{
    Json s = fullStatement();
    // The third movement has a label the other two lack, a note, and a balance of zero after it.
    // Together they cover a row with a note, one without, and one whose balance is zero.
    s["movements"].push_back({{"id", "m3"},
                              {"occurredAt", "2025-03-05T06:00:00Z"},
                              {"label", "Düzeltme"},
                              {"note", "Sayım farkı"},
                              {"balanceDeltaKurus", 542400},
                              {"balanceAfterKurus", 0}});
    setStatement(s);
    preferences.setValue(q("statement.tab.user-1"), q("balance"));
    open(core::StaffAccess::owner(), {1366, 800});
    ASSERT_TRUE(waitUntil([&] { return find(q("statement-movements")) != nullptr; }));
    // The wide rows are copied as texts before the window is destroyed, so the later comparisons
    // touch no widget of it. Whatever the tables show is taken as right here; their content is
    // checked in another test.
    const RowTexts wideMovements = wideRows(*find<ui::DataTableLite>(q("statement-movements")));
    const RowTexts wideOrders = wideRows(*find<ui::DataTableLite>(q("statement-orders")));
    ASSERT_EQ(wideMovements.size(), 3u);
    ASSERT_EQ(wideOrders.size(), 2u);
    window.reset();

    for (const QSize size : {QSize(480, 800), QSize(420, 860), QSize(400, 800)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " px");
        open(core::StaffAccess::owner(), size);
        ASSERT_TRUE(waitUntil([&] { return find(q("statement-movement-list")) != nullptr; }));
        auto* movementList = find<widgets::StatementRowList>(q("statement-movement-list"));
        auto* orderList = find<widgets::StatementRowList>(q("statement-order-list"));
        ASSERT_NE(orderList, nullptr);
        const RowTexts movements = narrowRows(*movementList);
        const RowTexts orders = narrowRows(*orderList);
        ASSERT_EQ(movements.size(), wideMovements.size());
        ASSERT_EQ(orders.size(), wideOrders.size());
        // Saat, İşlem, Not, Tutar, Sonraki bakiye.
        for (std::size_t i = 0; i < movements.size(); ++i) {
            const QStringList& wide = wideMovements[i];
            const QStringList& narrow = movements[i];
            EXPECT_EQ(narrow[0], wide[0]);
            EXPECT_EQ(narrow[1], wide[2]);
            // With a note the subtitle is time, separator, note. The second movement has none, so
            // its subtitle must be the time alone, without a separator hanging at the end.
            EXPECT_EQ(narrow[2], wide[3].isEmpty() ? wide[1] : wide[1] + q(" · ") + wide[3]);
            EXPECT_EQ(narrow[3], wide[4]);
            EXPECT_EQ(narrow[4], q("Bakiye ") + wide[5]);
            EXPECT_EQ(narrow[5], wide[2]); // announced by its title
        }
        // Saat, Sipariş, Bölge, Durum, Kurye tahsilatı, Tahsil, Hizmet bedeli, Bakiye etkisi.
        for (std::size_t i = 0; i < orders.size(); ++i) {
            const QStringList& wide = wideOrders[i];
            const QStringList& narrow = orders[i];
            EXPECT_EQ(narrow[0], wide[0]);
            EXPECT_EQ(narrow[1], q("#") + wide[2] + q(" · ") + wide[4]);
            // The narrow row keeps time, collection method and service fee; the area and the
            // courier's collection have no place in it and are not compared.
            EXPECT_EQ(narrow[2], wide[1] + q(" · ") + wide[5] + q(" · Hizmet ") + wide[7]);
            EXPECT_EQ(narrow[3], wide[8]);
            EXPECT_EQ(narrow[4], QString());
        }
        // The same tones as the table's amounts.
        EXPECT_EQ(movementList->rows()->data(movementList->rows()->index(1), widgets::StatementRowModel::AmountColourRole).value<QColor>(),
                  ui::toneColours(ui::StatusTone::danger).foreground);

        // One widget for the whole list, as tall as its rows, inside the page's own scroll.
        EXPECT_TRUE(window->root->findChildren<widgets::StatementTwoLineRow*>().isEmpty());
        // The height is exactly three rows, so the list never needs a scroll bar of its own inside
        // the page's scrolling.
        EXPECT_EQ(movementList->height(), 3 * movementList->rowHeight());
        EXPECT_GE(movementList->rowHeight(), 48);
        EXPECT_LE(movementList->width(), size.width());
        // The rows do not open anything: pressing one changes nothing and asks for nothing.
        const std::size_t before = statements().size();
        // The click goes to the viewport because rows are only painted there; rowRect gives the
        // place of the first one.
        QTest::mouseClick(movementList->viewport(), Qt::LeftButton, {}, movementList->rowRect(0).center());
        window->settle();
        EXPECT_EQ(statements().size(), before);
        EXPECT_TRUE(find(q("statement-balance-content")) != nullptr);
        window.reset();
    }
}

TEST_F(StatementPageTest, AnEmptyNarrowListSaysSoInPlaceOfTheRows)
{
    Json s = fullStatement();
    // Only the orders are emptied. The movements stay, so the two sections of one page differ in
    // what they show.
    s["orders"] = Json::array();
    setStatement(s);
    preferences.setValue(q("statement.tab.user-1"), q("balance"));
    open(core::StaffAccess::owner(), {480, 800});
    ASSERT_TRUE(waitUntil([&] { return find(q("statement-movement-list")) != nullptr; }));
    // For an empty section the list widget is not made at all; a text takes its place.
    EXPECT_EQ(find(q("statement-order-list")), nullptr);
    uitest::click(find(q("statement-list-orders")));
    window->settle();
    auto* empty = find<ui::WrappedText>(q("statement-list-empty"));
    ASSERT_TRUE(empty && empty->isVisibleTo(window->root.get()));
    EXPECT_EQ(empty->text(), q("Sipariş yok."));
    EXPECT_FALSE(find(q("statement-movement-list"))->isVisibleTo(window->root.get()));
}

namespace {

// A day of sales with four-figure amounts, as a busy restaurant's day reads.
Json busyDay()
{
    // Three rows are enough for the width checks although the totals speak of 1234 orders. Each
    // amount of 542400 kuruş reads 5.424,00 ₺.
    Json orders = Json::array();
    for (int i = 0; i < 3; ++i)
        orders.push_back({{"id", "o" + std::to_string(i)},
                          {"displayCode", "TGO-" + std::to_string(5400 + i)},
                          {"status", "DELIVERED"},
                          {"source", "UBER_EATS"},
                          {"storeName", "Trendyol Go Kadıköy Moda Şubesi"},
                          {"createdAt", "2025-03-05T08:00:00Z"},
                          {"amountKurus", 542400},
                          {"paymentDetail", {{"method", "ONLINE"}, {"where", "ONLINE"}}},
                          {"fulfillment", "COURIER"},
                          {"outcome", "DELIVERED"}});
    // The sums agree with each other. The groups' 5.424.000 + 542.400 + 6.576.000 ₺ and the
    // channels' 6.576.000 + 5.966.400 ₺ both give the gross 12.542.400 ₺, and the counts 400 + 100
    // + 734 give 1234. Change one figure and its partners have to follow.
    return {
        {"range", {{"fromDate", "2025-03-05"}, {"toDate", "2025-03-05"}, {"from", "2025-03-05T01:00:00Z"}, {"to", "2025-03-05T21:00:00Z"}}},
        {"totals",
         {{"grossKurus", 1254240000},
          {"orderCount", 1234},
          {"cancelledCount", 12},
          {"cancelledKurus", 542400},
          {"rejectedCount", 3},
          {"returnedCount", 2},
          {"pendingCount", 1},
          {"discountKurus", 54240}}},
        {"paymentDetail",
         {{"groups",
           {{{"group", "CASH"}, {"count", 400}, {"amountKurus", 542400000}, {"byBrand", Json::array()}},
            {{"group", "MEAL_CARD"},
             {"count", 100},
             {"amountKurus", 54240000},
             {"byBrand", {{{"brand", "Multinet"}, {"count", 60}, {"amountKurus", 32544000}}}}},
            {{"group", "ONLINE"}, {"count", 734}, {"amountKurus", 657600000}, {"byBrand", Json::array()}}}},
          {"byChannel",
           {{{"source", "UBER_EATS"}, {"count", 734}, {"amountKurus", 657600000}, {"byGroup", {{{"group", "ONLINE"}, {"amountKurus", 657600000}}}}},
            {{"source", "TABLE"},
             {"count", 500},
             {"amountKurus", 596640000},
             {"byGroup", {{{"group", "CASH"}, {"amountKurus", 542400000}}, {{"group", "MEAL_CARD"}, {"amountKurus", 54240000}}}}}}}}},
        {"byDay", Json::array()},
        {"orders", {{"items", orders}, {"total", 3}}},
        {"table",
         {{"checkCount", 500},
          {"voidedCheckCount", 2},
          {"totalKurus", 596640000},
          {"guestCount", 1320},
          {"byPayment", {{{"method", "CASH"}, {"mealVoucherBrand", ""}, {"count", 400}, {"amountKurus", 542400000}}}},
          {"fiscalIssuedKurus", 596640000}}},
        {"restaurantName", "Köfte Evi"},
    };
}

// Where the page reaches past its room sideways: a scrolling area whose content is wider than its
// view (the wide tables' and the chip strips' own sideways scroll is meant and left out), or a
// shown widget whose right edge lies past the window's.
QStringList sidewaysOverflow(QWidget* root)
{
    // Collects descriptions instead of a yes or no, so a failed comparison with an empty list
    // prints which widget is too wide and by how much.
    QStringList found;
    for (auto* area : root->findChildren<QScrollArea*>()) {
        // Areas on hidden tabs may not have been laid out, so their sizes say nothing.
        if (!area->isVisibleTo(root) || !area->widget())
            continue;
        bool meant = false;
        // The climb begins at the area itself, so an area is left out when it is one of these
        // widgets or lies anywhere inside one.
        for (QWidget* up = area; up && !meant; up = up->parentWidget())
            meant = qobject_cast<widgets::StatementTableFrame*>(up) || qobject_cast<ui::DataTableLite*>(up) || qobject_cast<ui::FilterTabs*>(up);
        if (meant)
            continue;
        if (area->widget()->width() > area->viewport()->width())
            found << area->objectName() + QStringLiteral(": content ") + QString::number(area->widget()->width()) + QStringLiteral(" in ")
                         + QString::number(area->viewport()->width());
    }
    for (auto* widget : root->findChildren<QWidget*>()) {
        // A separate window, such as a menu or a tooltip, is not bound by the root's width.
        if (!widget->isVisibleTo(root) || widget->isWindow())
            continue;
        // Inside a scrolling area only the area's own view counts.
        QWidget* clip = root;
        // Stops at the nearest scrolling ancestor. What lies inside it may well be wider than the
        // view, and the first loop has already judged that area as a whole.
        for (QWidget* up = widget->parentWidget(); up && up != root; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
                clip = area->viewport();
                break;
            }
        }
        // Both right edges are turned into coordinates of the same window, so widgets nested at
        // different depths can be compared.
        const int right = widget->mapTo(clip->window(), QPoint(widget->width(), 0)).x();
        const int room = clip->mapTo(clip->window(), QPoint(clip->width(), 0)).x();
        // Only widgets without a scrolling ancestor are reported. One pixel is forgiven: in a root
        // 400 wide, an edge at 401 passes and one at 402 is listed.
        if (clip == root && right > room + 1)
            found << widget->objectName() + QStringLiteral(" (") + QString::fromUtf8(widget->metaObject()->className()) + QStringLiteral(") ends at ")
                         + QString::number(right) + QStringLiteral(" of ") + QString::number(room);
    }
    return found;
}

} // namespace

TEST_F(StatementPageTest, EveryTabFitsItsWidthWithoutSidewaysScrollOrCutText)
{
    cloud.on("GET", "/statements/sales", [](const RecordedRequest& request) {
        // A request for a single order gets a gross total and nothing else; the full busy day
        // answers the rest.
        if (request.queryValue("limit") == "1")
            return FakeResponse::json(wrap({{"totals", {{"grossKurus", 1000000000}}}}));
        return FakeResponse::json(wrap(busyDay()));
    });
    Json s = fullStatement();
    // Negative amounts are one sign longer, and both the card's closing line and its sentence have
    // to hold them.
    s["totals"]["closingBalanceKurus"] = -542400;
    s["account"]["balanceKurus"] = -542400;
    setStatement(s);
    // From phones to desktops, so both tab bars and both forms of the lists are measured.
    for (const QSize size : {QSize(400, 860), QSize(420, 860), QSize(480, 860), QSize(1024, 768), QSize(1366, 800)}) {
        for (const char* tab : {"sales", "balance"}) {
            SCOPED_TRACE(std::to_string(size.width()) + " px, " + tab);
            preferences.setValue(q("statement.tab.user-1"), q(tab));
            open(core::StaffAccess::owner(), size, true);
            if (q(tab) == q("sales")) {
                // The tiles and the day-end button are awaited together, since measuring before
                // either is there would judge a half-built page.
                ASSERT_TRUE(waitUntil([&] { return find(q("sales-tiles")) != nullptr && find(q("sales-day-end")) != nullptr; }));
            } else {
                ASSERT_TRUE(waitUntil([&] { return find(q("settlement-card")) != nullptr; }));
            }
            window->settle(6);
            EXPECT_EQ(sidewaysOverflow(window->root.get()), QStringList());
            EXPECT_EQ(testing_support::cutTexts(window->root.get()), QStringList());
            // The window keeps its width: nothing in the page asks for more room than there is.
            EXPECT_EQ(window->root->width(), size.width());
            // A layout that needs more than it has would push the window wider on a real screen,
            // so the smallest size asked for is checked too, for the window and then for the page
            // alone.
            EXPECT_LE(window->root->minimumSizeHint().width(), size.width());
            EXPECT_LE(page->minimumSizeHint().width(), page->width());
            // The balance tab has no such button, so there the check is skipped.
            if (auto* dayEnd = find<ui::AppButton>(q("sales-day-end"))) {
                EXPECT_GE(dayEnd->width(), dayEnd->sizeHint().width()) << "\"Gün sonu raporu\" reads whole";
            }
            for (auto* tile : window->root->findChildren<widgets::StatementTile*>()) {
                auto* value = tile->findChild<widgets::FitText*>();
                ASSERT_NE(value, nullptr);
                // Tile values may shrink to fit, but below three quarters of their size they would
                // be hard to read, so a fit bought that way counts as a failure.
                EXPECT_GE(value->shownScale(), 0.75) << tile->title().toStdString() << " " << tile->value().toStdString();
            }
            // Tab and width are both part of the name, so the ten pictures do not overwrite each
            // other.
            const QString name = QStringLiteral("ui-statement-%1-%2.png").arg(QString::fromUtf8(tab)).arg(size.width());
            EXPECT_TRUE(window->root->grab().toImage().save(QDir(QCoreApplication::applicationDirPath()).filePath(name)));
            window.reset();
        }
    }
}
