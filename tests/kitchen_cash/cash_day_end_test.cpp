// The cash shift and the day end: shift figures and counting, the close form's toast, the day
// end's blockers and the Z total sent in kuruş.

#include "back_office_support.h"

#include "features/cash/cash_forms.h"
#include "features/cash/cash_screen.h"
#include "features/cash/day_end_view.h"
#include "features/cash/day_history_view.h"
#include "features/cash/shift_view.h"
#include "pos/models/shift_cash.h"
#include "pos/widgets/figure_tiles.h"
#include "pos/widgets/money_widgets.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/status.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <mutex>

using namespace features;
using back_office::q;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::waitUntil;

namespace {

Json shiftJson(const char* id, const char* status, qint64 opening, Json movements = Json::array(), qint64 version = 3)
{
    return Json{{"id", id},         {"hubEpoch", 1},          {"businessDate", "2025-03-05"}, {"status", status},
                {"openedAt", "2025-03-05T08:00:00.000Z"}, {"openedByUserId", "user-1"}, {"openingCashKurus", opening},
                {"movements", std::move(movements)}, {"version", version}};
}

Json openCheckOn(const char* id, qint64 number, Json table)
{
    return Json{{"id", id},       {"hubEpoch", 1},     {"version", 1},   {"status", "OPEN"}, {"number", number},
                {"orderType", table.is_null() ? "TAKEAWAY" : "DINE_IN"}, {"tableName", table}, {"businessDate", "2025-03-05"},
                {"lines", Json::array()}, {"totals", Json{{"balanceKurus", 4500}}}};
}

Json summaryJson(qint64 fiscalIssued = 100000)
{
    return Json{{"businessDate", "2025-03-05"}, {"checkCount", 4}, {"guestCount", 9}, {"totalKurus", 250000},
                {"fiscalIssuedKurus", fiscalIssued}, {"notFiscalKurus", 150000},
                {"byPayment", Json::array({Json{{"method", "CASH"}, {"count", 3}, {"amountKurus", 150000}}})},
                {"cash", Json{{"openingKurus", 10000}, {"cashSalesKurus", 150000}, {"expectedKurus", 160000}}}};
}

class CashTest : public ::testing::Test {
protected:
    void connectWith(Json checks, std::optional<Json> openShift = std::nullopt)
    {
        Json bootstrap = kit_test::bootstrapJson(kit_test::menu(), back_office::config(), std::move(checks));
        if (openShift)
            bootstrap["openShift"] = *openShift;
        bench.hub.connect(bootstrap);
    }
    void recordCommands(Json answer)
    {
        bench.hub.hub.on("POST", "/hub/v1/commands", [this, answer](const RecordedRequest& request) {
            std::lock_guard lock(mutex);
            commands.push_back(request.json());
            return FakeResponse::json(answer);
        });
    }

    // The fake hub's handlers write these from its threads: they outlive the hub.
    std::mutex mutex;
    std::vector<Json> commands;
    back_office::Bench bench;
};

// ----- figures and counting

TEST(ShiftCash, FiguresSalesShareAndCounting)
{
    pos::PosShift shift = pos::PosShift::fromJson(shiftJson("s", "OPEN", 10000,
        Json::array({Json{{"id", "m1"}, {"kind", "PAY_IN"}, {"amountKurus", 2000}}, Json{{"id", "m2"}, {"kind", "PAY_OUT"}, {"amountKurus", 500}},
                     Json{{"id", "m3"}, {"kind", "ODD"}, {"amountKurus", 999}}})));
    const pos::ShiftCashFigures figures = pos::ShiftCashFigures::of(shift);
    EXPECT_EQ(figures.payInKurus, 2000);
    EXPECT_EQ(figures.payOutKurus, 500);
    EXPECT_FALSE(figures.expectedKurus()) << "no expected cash without the cash sales";
    EXPECT_EQ(pos::ShiftCashFigures::of(shift, 7000).expectedKurus(), 10000 + 7000 + 2000 - 500);

    pos::PosDaySummary day;
    day.cash.cashSalesKurus = 10000;
    pos::PosShift closed = pos::PosShift::fromJson(shiftJson("c", "CLOSED", 1000, Json::array({Json{{"id", "o"}, {"kind", "PAY_OUT"}, {"amountKurus", 300}}})));
    closed.expectedCashKurus = 12700; // accounted for 12 000 of cash sales
    pos::PosShift otherOpen = pos::PosShift::fromJson(shiftJson("x", "OPEN", 0));
    otherOpen.expectedCashKurus = 5000;
    pos::PosShift noFigure = pos::PosShift::fromJson(shiftJson("n", "CLOSED", 0));
    pos::PosShift selfClosed = shift;
    selfClosed.status = pos::PosShiftStatus::closed;
    selfClosed.expectedCashKurus = 99999;
    EXPECT_EQ(pos::shiftCashSales(shift, day, {closed, otherOpen, noFigure, selfClosed}), 0) << "never negative";
    day.cash.cashSalesKurus = 20000;
    EXPECT_EQ(pos::shiftCashSales(shift, day, {closed, otherOpen, noFigure, selfClosed}), 8000);

    EXPECT_EQ(pos::cashCountTotal({}), 0);
    EXPECT_EQ(pos::cashCountTotal({{20000, 3}, {5, 4}}), 60020);
    EXPECT_EQ(pos::cashDenominations().size(), 11);
    EXPECT_EQ(pos::cashDenominationLabel(20000), q("200 TL"));
    EXPECT_EQ(pos::cashDenominationLabel(50), q("50 kr"));
    EXPECT_EQ(pos::shiftClosedText(std::nullopt), q("Kasa kapandı."));
    EXPECT_EQ(pos::shiftClosedText(-1250), q("Kasa kapandı. Kasa açığı: -12,50 TL"));
    EXPECT_EQ(pos::shiftClosedText(0), q("Kasa kapandı. Fark yok"));
    EXPECT_EQ(pos::shiftClosedText(250), q("Kasa kapandı. Kasa fazlası: 2,50 TL"));
}

TEST(ShiftCash, OpenChecksBlockerText)
{
    auto checkOf = [](qint64 number, std::optional<QString> table) {
        pos::PosCheck check;
        check.number = number;
        check.tableName = table;
        return check;
    };
    EXPECT_EQ(pos::openChecksBlockerText({checkOf(1, q("4")), checkOf(2, q("7")), checkOf(12, std::nullopt)}),
              q("Açık adisyon: 3 (Masa 4, 7, Adisyon 12)"));
    EXPECT_EQ(pos::openChecksBlockerText({checkOf(3, q("Bahçe 2")), checkOf(15, q(""))}), q("Açık adisyon: 2 (Masa Bahçe 2, Adisyon 15)"));
}

// ----- close form

TEST_F(CashTest, ClosingAShiftShortByTwelveFiftyToastsTheShortage)
{
    connectWith(Json::array(), shiftJson("shift-1", "OPEN", 10000));
    Json closed = shiftJson("shift-1", "CLOSED", 10000, Json::array(), 4);
    closed["differenceKurus"] = -1250;
    closed["countedCashKurus"] = 8750;
    recordCommands(Json{{"seq", 11}, {"shifts", Json::array({closed})}});
    int done = 0;
    auto* form = bench.show(new ShiftCloseForm(bench.hub.store.get(), std::nullopt, [&] { ++done; }));
    EXPECT_FALSE(bench.window.find<QWidget>(q("cash-close-expected"))->isVisible()) << "no expected figure yet";
    form->setExpected(10000);
    bench.window.settle();
    EXPECT_TRUE(bench.window.find<QWidget>(q("cash-close-expected"))->isVisible());

    bench.window.find<QLineEdit>(q("cash-count-5000"))->setText(q(" 1 "));
    bench.window.find<QLineEdit>(q("cash-count-1000"))->setText(q("3"));
    bench.window.find<QLineEdit>(q("cash-count-50"))->setText(q("15"));
    EXPECT_EQ(form->counted(), 8750);
    auto* seven = bench.window.find<QLineEdit>(q("cash-count-20000"));
    seven->setFocus();
    QTest::keyClicks(seven, q("1234567"));
    EXPECT_EQ(seven->text(), q("123456")) << "seven digits cannot be typed";
    seven->clear();

    kit_test::click(bench.window.find<QWidget>(q("cash-close-submit")));
    ASSERT_TRUE(waitUntil([&] { return done == 1; }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]["type"], "SHIFT_CLOSED");
    EXPECT_EQ(commands[0]["expectedVersion"], 3);
    EXPECT_EQ(commands[0]["payload"]["countedCashKurus"], 8750);
    EXPECT_FALSE(commands[0]["payload"].contains("note"));
    EXPECT_TRUE(bench.window.toastTexts().contains(q("Kasa kapandı. Kasa açığı: -12,50 TL")));
}

TEST_F(CashTest, TheShiftViewShowsFiguresAndMovements)
{
    Json shift = shiftJson("shift-1", "OPEN", 10000, Json::array({Json{{"id", "m1"}, {"kind", "PAY_OUT"}, {"amountKurus", 5000}, {"reason", "Tüp"},
                                                                      {"at", "2025-03-05T09:30:00.000Z"}, {"byUserId", "user-1"}}}));
    connectWith(Json::array(), shift);
    bench.hub.hub.onJson("GET", "/hub/v1/day-summary", summaryJson());
    bench.hub.hub.onJson("GET", "/hub/v1/shifts", Json::array({shift}));
    auto* view = bench.show(new ShiftView(bench.hub.store.get()));
    ASSERT_TRUE(waitUntil([&] { return view->cashSales().has_value(); }));
    bench.window.settle();
    EXPECT_EQ(bench.window.find<pos::PosFigure>(q("cash-figure-sales"))->value(), q("1.500,00 TL"));
    EXPECT_EQ(bench.window.find<pos::PosFigure>(q("cash-figure-expected"))->value(), q("1.550,00 TL"));
    auto* movement = bench.window.find<pos::PosAmountRow>(q("cash-movement-m1"));
    ASSERT_NE(movement, nullptr);
    EXPECT_EQ(movement->amount()->text(), q("-50,00 TL"));
    EXPECT_FALSE(bench.window.find<QWidget>(q("cash-drawer"))->isVisible()) << "no receipt printer with a drawer";
    // A store change that keeps the figures key asks nothing more.
    const int requests = view->figureRequests();
    bench.hub.store->notify();
    bench.window.settle();
    EXPECT_EQ(view->figureRequests(), requests);
}

// ----- day end

TEST_F(CashTest, DayEndWithTwoOpenChecksIsRefused)
{
    connectWith(Json::array({openCheckOn("c-1", 3, "Bahçe 2"), openCheckOn("c-2", 15, nullptr)}));
    bench.hub.hub.onJson("GET", "/hub/v1/day-summary", summaryJson());
    auto* view = bench.show(new DayEndView(bench.hub.store.get()));
    ASSERT_TRUE(waitUntil([&] { return view->summary().has_value(); }));
    bench.window.settle();
    auto* banner = bench.window.find<ui::InlineBanner>(q("day-end-blocker-checks"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text(), q("Açık adisyon: 2 (Masa Bahçe 2, Adisyon 15)"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_NE(bench.window.find<QWidget>(q("day-end-open-check-c-1")), nullptr);
    auto* close = bench.window.find<QWidget>(q("day-end-close"));
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isEnabled());
    EXPECT_EQ(bench.window.find<QLabel>(q("day-end-date"))->text(), q("İş günü: 05.03.2025"));
}

TEST_F(CashTest, AZTotalTypedWithGroupingIsSentInKurus)
{
    connectWith(Json::array());
    bench.hub.hub.onJson("GET", "/hub/v1/day-summary", summaryJson(100000));
    recordCommands(Json{{"seq", 11}});
    back_office::AnsweringDialogs dialogs(true);
    auto* view = bench.show(new DayEndView(bench.hub.store.get()));
    ASSERT_TRUE(waitUntil([&] { return view->summary().has_value(); }));
    auto* z = bench.window.find<QLineEdit>(q("day-end-z-total"));
    ASSERT_NE(z, nullptr);

    z->setText(q("12,345"));
    kit_test::click(bench.window.find<QWidget>(q("day-end-close")));
    bench.window.settle();
    EXPECT_TRUE(bench.window.toastTexts().contains(q("Yazarkasa Z toplamını tutar olarak yazın.")));
    EXPECT_TRUE(dialogs.asked.empty());

    z->setText(q("1.234,56"));
    bench.window.settle();
    auto* difference = bench.window.find<pos::PosAmountRow>(q("day-end-z-difference"));
    EXPECT_TRUE(difference->isVisible());
    EXPECT_EQ(difference->amount()->text(), q("234,56 TL"));
    kit_test::click(bench.window.find<QWidget>(q("day-end-close")));
    ASSERT_TRUE(bench.hub.hub.waitForRequests("POST", "/hub/v1/commands", 1));
    ASSERT_TRUE(waitUntil([&] { return z->text().isEmpty(); }));
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked.back().title, q("05.03.2025 günü kapatılsın mı?"));
    std::lock_guard lock(mutex);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]["type"], "DAY_CLOSED");
    EXPECT_EQ(commands[0]["payload"]["businessDate"], "2025-03-05");
    EXPECT_EQ(commands[0]["payload"]["fiscalZTotalKurus"], 123456);
    EXPECT_FALSE(commands[0].contains("expectedVersion") && !commands[0]["expectedVersion"].is_null());
    EXPECT_TRUE(bench.window.toastTexts().contains(q("Gün sonu alındı.")));
}

TEST_F(CashTest, DayEndInReadOnlyModeShowsOnlyTheStatePanel)
{
    connectWith(Json::array());
    bench.connection.setState(pos::PosConnectionState::cloudReadOnly);
    bench.show(new DayEndView(bench.hub.store.get()));
    bench.window.settle();
    auto* state = bench.window.find<ui::EmptyState>(q("day-end-hub-required"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->title(), q("Ana bilgisayara bağlanılamıyor. Bu ekran ana bilgisayar bağlantısı gelince açılır."));
    EXPECT_FALSE(bench.window.find<QWidget>(q("day-end-close"))->isVisible());
}

TEST_F(CashTest, TheCashScreenOffersHistoryOnlyWithDayEndOrReports)
{
    connectWith(Json::array());
    bench.hub.hub.onJson("GET", "/hub/v1/day-closures", Json::array());
    bench.accessScope->setAccess(core::StaffAccess(core::RestaurantStaffRole::waiter));
    auto* screen = bench.show(new CashScreen());
    EXPECT_EQ(bench.window.find<QWidget>(q("cash-tab-history")), nullptr);
    EXPECT_NE(bench.window.find<QWidget>(q("cash-shift")), nullptr);
    auto* placeholder = bench.window.find<ui::EmptyState>(q("cash-placeholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->title(), q("Kasa kapalı"));
    EXPECT_EQ(bench.window.find<QWidget>(q("cash-open")), nullptr);

    bench.accessScope->setAccess(core::StaffAccess::owner());
    bench.window.settle();
    ASSERT_NE(bench.window.find<QWidget>(q("cash-tab-history")), nullptr);
    screen->selectTab(q("history"));
    bench.window.settle();
    EXPECT_NE(bench.window.find<QWidget>(q("cash-history")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return bench.window.find<QWidget>(q("day-history-empty")) != nullptr; }));
}

TEST_F(CashTest, DayEndChipsAndTheCloseButtonCarryTheirIcons)
{
    connectWith(Json::array({openCheckOn("c-1", 3, "Bahçe 2")}));
    bench.hub.hub.onJson("GET", "/hub/v1/day-summary", summaryJson());
    auto* view = bench.show(new DayEndView(bench.hub.store.get()));
    ASSERT_TRUE(waitUntil([&] { return view->summary().has_value(); }));
    bench.window.settle();
    const struct {
        const char* key;
        ui::Icon icon;
    } expected[] = {{"day-end-open-check-c-1", ui::Icon::receipt}, {"day-end-close", ui::Icon::nightlight}};
    for (const auto& entry : expected) {
        auto* button = bench.window.find<ui::AppButton>(q(entry.key));
        ASSERT_NE(button, nullptr) << entry.key;
        EXPECT_EQ(button->leadingIcon(), entry.icon) << entry.key;
    }
}

} // namespace
