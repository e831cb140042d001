// The cash shift and the day end: shift figures and counting, the close form's toast, the day
// end's blockers and the Z total sent in kuruş, its summary reloaded once a second after a burst
// of store changes and on a new day, and a failed load shown only while there is no summary.

#include "back_office_support.h"

#include "features/cash/cash_forms.h"
#include "features/cash/cash_screen.h"
#include "features/cash/day_end_view.h"
#include "features/cash/day_history_view.h"
#include "features/cash/shift_view.h"
#include "base/async.h"
#include "base/money.h"
#include "pos/models/shift_cash.h"
#include "pos/widgets/figure_tiles.h"
#include "pos/widgets/money_widgets.h"
#include "pos/widgets/payment_view.h"
#include "pos/widgets/pos_connection_chip.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/keyboard_scroll.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace features::cash;
using back_office::q;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::waitUntil;

namespace {

// A shift as the hub sends it, with `opening` and the movement amounts in kuruş. The default
// version 3 is what the tests later expect as `expectedVersion` of the first command on the shift,
// so changing the default breaks those checks. An answer that moves the shift on has to carry a
// higher version, such as 4 after a close.
Json shiftJson(const char* id, const char* status, qint64 opening, Json movements = Json::array(), qint64 version = 3)
{
    return Json {{"id", id},
                 {"hubEpoch", 1},
                 {"businessDate", "2025-03-05"},
                 {"status", status},
                 {"openedAt", "2025-03-05T08:00:00.000Z"},
                 {"openedByUserId", "user-1"},
                 {"openingCashKurus", opening},
                 {"movements", std::move(movements)},
                 {"version", version}};
}

// An open check with no lines and a balance of 45,00 TL. `table` decides two things at once: a
// name makes a dine-in check on that table, while a null makes a takeaway check whose `tableName`
// is null, so texts must fall back to the check number.
Json openCheckOn(const char* id, qint64 number, Json table)
{
    return Json {{"id", id},
                 {"hubEpoch", 1},
                 {"version", 1},
                 {"status", "OPEN"},
                 {"number", number},
                 {"orderType", table.is_null() ? "TAKEAWAY" : "DINE_IN"},
                 {"tableName", table},
                 {"businessDate", "2025-03-05"},
                 {"lines", Json::array()},
                 {"totals", Json {{"balanceKurus", 4500}}}};
}

// The day's figures in kuruş, built to agree with each other: 100000 fiscal plus 150000 not fiscal
// is the total of 250000, and 10000 opening plus 150000 cash sales is the expected 160000. The Z
// total typed at the day end is compared with `fiscalIssued`, which is why that figure can be
// passed in.
Json summaryJson(qint64 fiscalIssued = 100000)
{
    return Json {{"businessDate", "2025-03-05"},
                 {"checkCount", 4},
                 {"guestCount", 9},
                 {"totalKurus", 250000},
                 {"fiscalIssuedKurus", fiscalIssued},
                 {"notFiscalKurus", 150000},
                 {"byPayment", Json::array({Json {{"method", "CASH"}, {"count", 3}, {"amountKurus", 150000}}})},
                 {"cash", Json {{"openingKurus", 10000}, {"cashSalesKurus", 150000}, {"expectedKurus", 160000}}}};
}

// A bench with the owner's rights and a record of the commands the fake hub received. A test
// connects the store first, then registers the hub's answers, then shows a view, because a view
// may ask the hub as soon as it is shown. The hub's threads fill `commands`, so a test takes
// `mutex` before it reads them.
class CashTest : public ::testing::Test {
protected:
    // Connects the store with `checks` open. It builds the bootstrap itself rather than through
    // `Bench::connect`, which has no place for an open shift. Without `openShift` the bootstrap
    // keeps what `bootstrapJson` put there.
    void connectWith(Json checks, std::optional<Json> openShift = std::nullopt)
    {
        Json bootstrap = kit_test::bootstrapJson(kit_test::menu(), back_office::config(), std::move(checks));
        if (openShift)
            bootstrap["openShift"] = *openShift;
        bench.hub.connect(bootstrap);
    }
    // Makes the hub record the body of each posted command and give the same `answer` to all of
    // them. It suits tests that send one command; a test whose answers depend on the command
    // registers its own handler.
    void recordCommands(Json answer)
    {
        // The handler runs on a thread of the hub after this method has returned, so `answer` is
        // captured by copy; a reference to the parameter would dangle. `this` stays valid because
        // the bench, and the hub in it, is destroyed before the members declared above it.
        bench.hub.hub.on("POST", "/hub/v1/commands", [this, answer](const RecordedRequest& request) {
            std::lock_guard lock(mutex);
            commands.push_back(request.json());
            return FakeResponse::json(answer);
        });
    }

    // The fake hub's handlers write these from its threads: they outlive the hub.
    std::mutex mutex;
    std::vector<Json> commands;
    // Has to stay the last member: C++ destroys members in reverse order of declaration, so the
    // hub goes first and its handlers can no longer reach the vector and the mutex.
    back_office::Bench bench;
};

// ----- figures and counting

TEST(ShiftCash, FiguresSalesShareAndCounting)
{
    // The movement of the unknown kind "ODD" must count neither as a pay-in nor as a pay-out: its
    // 999 kuruş appear in no sum below.
    pos::PosShift shift = pos::PosShift::fromJson(shiftJson(
        "s", "OPEN", 10000,
        Json::array({Json {{"id", "m1"}, {"kind", "PAY_IN"}, {"amountKurus", 2000}}, Json {{"id", "m2"}, {"kind", "PAY_OUT"}, {"amountKurus", 500}},
                     Json {{"id", "m3"}, {"kind", "ODD"}, {"amountKurus", 999}}})));
    const pos::ShiftCashFigures figures = pos::ShiftCashFigures::of(shift);
    EXPECT_EQ(figures.payInKurus, 2000);
    EXPECT_EQ(figures.payOutKurus, 500);
    EXPECT_FALSE(figures.expectedKurus()) << "no expected cash without the cash sales";
    // With the cash sales known, the expected cash is opening plus sales plus pay-ins minus
    // pay-outs: 10000 + 7000 + 2000 - 500 = 18500.
    EXPECT_EQ(pos::ShiftCashFigures::of(shift, 7000).expectedKurus(), 10000 + 7000 + 2000 - 500);

    pos::PosDaySummary day;
    day.cash.cashSalesKurus = 10000;
    // A closed shift tells its share of the day's cash sales through its expected cash: 12700 less
    // the opening 1000, plus the 300 paid out, gives 12000. The summary covers the whole day, so
    // this share has to come off before the rest belongs to the open shift.
    pos::PosShift closed = pos::PosShift::fromJson(
        shiftJson("c", "CLOSED", 1000, Json::array({Json {{"id", "o"}, {"kind", "PAY_OUT"}, {"amountKurus", 300}}})));
    closed.expectedCashKurus = 12700; // accounted for 12 000 of cash sales
    // The next three must take nothing off the day's cash sales: another shift still open although
    // it has a figure, a closed shift without a figure, and the shift itself under its own id as
    // closed. Counting the last one would subtract the shift's sales from themselves.
    pos::PosShift otherOpen = pos::PosShift::fromJson(shiftJson("x", "OPEN", 0));
    otherOpen.expectedCashKurus = 5000;
    pos::PosShift noFigure = pos::PosShift::fromJson(shiftJson("n", "CLOSED", 0));
    pos::PosShift selfClosed = shift;
    selfClosed.status = pos::PosShiftStatus::closed;
    selfClosed.expectedCashKurus = 99999;
    // 10000 of sales less the 12000 of the closed shift would be -2000, which is held at 0.
    EXPECT_EQ(pos::shiftCashSales(shift, day, {closed, otherOpen, noFigure, selfClosed}), 0) << "never negative";
    day.cash.cashSalesKurus = 20000;
    // 20000 - 12000 = 8000. Had the other open shift's 5000 been taken off as well, this would be
    // 3000.
    EXPECT_EQ(pos::shiftCashSales(shift, day, {closed, otherOpen, noFigure, selfClosed}), 8000);

    EXPECT_EQ(pos::cashCountTotal({}), 0);
    // Pairs of a denomination in kuruş and its count: 3 × 20000 + 4 × 5 = 60020.
    EXPECT_EQ(pos::cashCountTotal({{20000, 3}, {5, 4}}), 60020);
    EXPECT_EQ(pos::cashDenominations().size(), 11);
    EXPECT_EQ(pos::cashDenominationLabel(20000), q("200 TL"));
    EXPECT_EQ(pos::cashDenominationLabel(50), q("50 kr"));
    // A missing difference and a difference of zero are different cases: without a figure the text
    // claims nothing about the drawer, while zero states that there is no difference. A shortage
    // keeps its minus sign and a surplus is written without a sign.
    EXPECT_EQ(pos::shiftClosedText(std::nullopt), q("Kasa kapandı."));
    EXPECT_EQ(pos::shiftClosedText(-1250), q("Kasa kapandı. Kasa açığı: -12,50 TL"));
    EXPECT_EQ(pos::shiftClosedText(0), q("Kasa kapandı. Fark yok"));
    EXPECT_EQ(pos::shiftClosedText(250), q("Kasa kapandı. Kasa fazlası: 2,50 TL"));
}

// Tables come first, sharing a single "Masa", and checks without a table follow by their number.
// So check 1 on table 4 appears as "4" and not as "1". A blank table name counts as no table, as
// check 15 shows; otherwise the text would hold an empty entry.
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
    // The hub's answer to the close: the shift one version on, from 3 to 4, with 87,50 TL counted
    // against 100,00 TL and so a difference of -1250 kuruş.
    Json closed = shiftJson("shift-1", "CLOSED", 10000, Json::array(), 4);
    closed["differenceKurus"] = -1250;
    closed["countedCashKurus"] = 8750;
    recordCommands(Json {{"seq", 11}, {"shifts", Json::array({closed})}});
    int done = 0;
    // The form stands alone here, without the shift view that otherwise opens it, so the test
    // plays the caller: it starts the form with no expected figure, hands that in later through
    // `setExpected` and counts the calls of the done callback.
    auto* form = bench.show(new ShiftCloseForm(bench.hub.store.get(), std::nullopt, [&] { ++done; }));
    EXPECT_FALSE(bench.window.find<QWidget>(q("cash-close-expected"))->isVisible()) << "no expected figure yet";
    form->setExpected(10000);
    bench.window.settle();
    EXPECT_TRUE(bench.window.find<QWidget>(q("cash-close-expected"))->isVisible());

    // The number in a field's key is its denomination in kuruş: 1 × 5000 + 3 × 1000 + 15 × 50 =
    // 8750. The first count is written with spaces around it, which must not spoil the sum.
    bench.window.find<QLineEdit>(q("cash-count-5000"))->setText(q(" 1 "));
    bench.window.find<QLineEdit>(q("cash-count-1000"))->setText(q("3"));
    bench.window.find<QLineEdit>(q("cash-count-50"))->setText(q("15"));
    EXPECT_EQ(form->counted(), 8750);
    auto* seven = bench.window.find<QLineEdit>(q("cash-count-20000"));
    seven->setFocus();
    // Typed key by key so that the field's own limit on input is what stops the seventh digit. The
    // field is cleared afterwards, since 123456 notes of 200 TL would otherwise be part of the
    // count that is submitted.
    QTest::keyClicks(seven, q("1234567"));
    EXPECT_EQ(seven->text(), q("123456")) << "seven digits cannot be typed";
    seven->clear();

    kit_test::click(bench.window.find<QWidget>(q("cash-close-submit")));
    // The callback runs on the test's thread once the close has gone through, so after this wait
    // the command is recorded and the mutex can be held to the end of the test.
    ASSERT_TRUE(waitUntil([&] { return done == 1; }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]["type"], "SHIFT_CLOSED");
    // The version of the shift the form was looking at, which is the default of `shiftJson`. A
    // note that was not written is left out of the payload rather than sent empty.
    EXPECT_EQ(commands[0]["expectedVersion"], 3);
    EXPECT_EQ(commands[0]["payload"]["countedCashKurus"], 8750);
    EXPECT_FALSE(commands[0]["payload"].contains("note"));
    EXPECT_TRUE(bench.window.toastTexts().contains(q("Kasa kapandı. Kasa açığı: -12,50 TL")));
}

// The view puts its figures together from the day summary and the list of shifts. No other shift
// has a share in the day, so the 150000 of cash sales belong to this one whole, and the expected
// cash is 10000 + 150000 - 5000 = 155000.
TEST_F(CashTest, TheShiftViewShowsFiguresAndMovements)
{
    Json shift = shiftJson("shift-1", "OPEN", 10000,
                           Json::array({Json {{"id", "m1"},
                                              {"kind", "PAY_OUT"},
                                              {"amountKurus", 5000},
                                              {"reason", "Tüp"},
                                              {"at", "2025-03-05T09:30:00.000Z"},
                                              {"byUserId", "user-1"}}}));
    connectWith(Json::array(), shift);
    bench.hub.hub.onJson("GET", "/hub/v1/day-summary", summaryJson());
    bench.hub.hub.onJson("GET", "/hub/v1/shifts", Json::array({shift}));
    auto* view = bench.show(new ShiftView(bench.hub.store.get()));
    ASSERT_TRUE(waitUntil([&] { return view->cashSales().has_value(); }));
    bench.window.settle();
    EXPECT_EQ(bench.window.find<pos::kit::PosFigure>(q("cash-figure-sales"))->value(), q("1.500,00 TL"));
    EXPECT_EQ(bench.window.find<pos::kit::PosFigure>(q("cash-figure-expected"))->value(), q("1.550,00 TL"));
    auto* movement = bench.window.find<pos::kit::PosAmountRow>(q("cash-movement-m1"));
    ASSERT_NE(movement, nullptr);
    // The hub sends the amount of a pay-out as a positive number and its kind carries the
    // direction; the row adds the minus.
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
    // The null table makes the second check a takeaway, so the blocker text has to name one check
    // by its table and the other by its number.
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
    // The button is built but disabled while checks are open, unlike in read-only mode, where no
    // close button is shown at all.
    EXPECT_FALSE(close->isEnabled());
    EXPECT_EQ(bench.window.find<QLabel>(q("day-end-date"))->text(), q("İş günü: 05.03.2025"));
}

// First an amount that cannot be read, then a good one. The dot groups thousands and the comma
// starts the kuruş, so "12,345" with its three decimals is refused instead of being rounded or
// read as 12345, while "1.234,56" is 123456 kuruş.
TEST_F(CashTest, AZTotalTypedWithGroupingIsSentInKurus)
{
    connectWith(Json::array());
    bench.hub.hub.onJson("GET", "/hub/v1/day-summary", summaryJson(100000));
    recordCommands(Json {{"seq", 11}});
    back_office::AnsweringDialogs dialogs(true);
    auto* view = bench.show(new DayEndView(bench.hub.store.get()));
    ASSERT_TRUE(waitUntil([&] { return view->summary().has_value(); }));
    auto* z = bench.window.find<QLineEdit>(q("day-end-z-total"));
    ASSERT_NE(z, nullptr);

    z->setText(q("12,345"));
    kit_test::click(bench.window.find<QWidget>(q("day-end-close")));
    bench.window.settle();
    EXPECT_TRUE(bench.window.toastTexts().contains(q("Yazarkasa Z toplamını tutar olarak yazın.")));
    // A dialog could still open through an event posted by the click, so the list of questions is
    // read only after the marker has passed. Reading it straight after the click would prove
    // nothing.
    testing_support::passPostedMarker();
    EXPECT_TRUE(dialogs.asked.empty());

    z->setText(q("1.234,56"));
    bench.window.settle();
    auto* difference = bench.window.find<pos::kit::PosAmountRow>(q("day-end-z-difference"));
    EXPECT_TRUE(difference->isVisible());
    // The typed Z total less the fiscal figure of the summary: 123456 - 100000 = 23456.
    EXPECT_EQ(difference->amount()->text(), q("234,56 TL"));
    kit_test::click(bench.window.find<QWidget>(q("day-end-close")));
    ASSERT_TRUE(bench.hub.hub.waitForRequests("POST", "/hub/v1/commands", 1));
    // The request having reached the hub does not mean that the view has its answer. The field is
    // emptied when the close has succeeded, so this wait comes before the checks on the commands
    // and the toast.
    ASSERT_TRUE(waitUntil([&] { return z->text().isEmpty(); }));
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked.back().title, q("05.03.2025 günü kapatılsın mı?"));
    std::lock_guard lock(mutex);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]["type"], "DAY_CLOSED");
    EXPECT_EQ(commands[0]["payload"]["businessDate"], "2025-03-05");
    EXPECT_EQ(commands[0]["payload"]["fiscalZTotalKurus"], 123456);
    // Closing a day is not tied to the version of a shift or a check; the field may be missing or
    // null, and both are accepted.
    EXPECT_FALSE(commands[0].contains("expectedVersion") && !commands[0]["expectedVersion"].is_null());
    EXPECT_TRUE(bench.window.toastTexts().contains(q("Gün sonu alındı.")));
}

/// A hub event that brings a takeaway check at `version`, moving the cursor to `seq`.
pos::PosHubOpEvent checkEvent(qint64 seq, qint64 version)
{
    // The id stays "c-9" from call to call, so a later event with a higher version changes that
    // same check instead of adding another. Both `seq` and `version` have to grow for the store to
    // see a newer state.
    Json check = openCheckOn("c-9", 9, nullptr);
    check["version"] = version;
    pos::PosHubOpEvent event;
    event.cursor = pos::PosCursor::fromJson(Json {{"hubEpoch", 1}, {"seq", seq}});
    event.after = pos::PosHubOpAfter::fromJson(Json {{"checks", Json::array({check})}});
    return event;
}

// Changes come at 0, 400 and 800 ms, and each one starts the one-second wait again, so the load is
// due at 1800 ms. A wait counted from the first change would end at 1000 ms and fail the check
// made at 1799 ms.
TEST_F(CashTest, ABurstOfStoreChangesReloadsTheSummaryOnceASecondAfterTheLastAndANewDayReloadsToo)
{
    // Made before the view, so that the view's timers run on it from the start. It governs the
    // timers only; the hub answers in real time, which is why the answers are still waited for.
    testing_support::TestClock clock;
    connectWith(Json::array());
    auto dates = std::make_shared<std::vector<std::string>>();
    // Answers with the date that was asked for and the number of requests so far as `checkCount`.
    // That number marks the answer: a summary with `checkCount` 2 on screen can only come from the
    // second request. A request without a date is recorded as an empty string.
    bench.hub.hub.on("GET", "/hub/v1/day-summary", [this, dates](const RecordedRequest& request) {
        std::lock_guard lock(mutex);
        const auto date = request.query.find("businessDate");
        dates->push_back(date == request.query.end() ? std::string() : date->second);
        Json summary = summaryJson();
        summary["businessDate"] = dates->back();
        summary["checkCount"] = qint64(dates->size());
        return FakeResponse::json(summary);
    });
    auto* view = bench.show(new DayEndView(bench.hub.store.get()));
    ASSERT_TRUE(waitUntil([&] { return view->summary().has_value(); }));
    EXPECT_EQ(view->loads(), 1);

    // Three changes, each moving the cursor, 400 ms apart: one load, 1 s after the third.
    for (qint64 i = 0; i < 3; ++i) {
        if (i > 0)
            clock.advance(400);
        bench.hub.store->applyEvent(checkEvent(11 + i, 1 + i));
        bench.window.settle(1);
    }
    EXPECT_NE(bench.window.shown(q("day-end-open-check-c-9")), nullptr) << "the blockers follow the store at once";
    clock.advance(999);
    // One millisecond short of the second, so that together with the next step the delay is pinned
    // exactly.
    EXPECT_EQ(view->loads(), 1);
    clock.advance(1);
    // `loads` counts a load when it starts, not when its answer arrives, so it can be read right
    // after the clock moves. The request and the answer need the two waits below.
    EXPECT_EQ(view->loads(), 2);
    ASSERT_TRUE(bench.hub.hub.waitForRequests("GET", "/hub/v1/day-summary", 2));
    ASSERT_TRUE(waitUntil([&] { return view->summary() && view->summary()->checkCount == 2; }));

    // A change that moves neither the cursor nor the day loads nothing.
    bench.hub.store->applySync(false, true, 4);
    // Far longer than the one-second delay, so a load that had been scheduled by mistake would
    // have started by now.
    clock.advance(5000);
    EXPECT_EQ(view->loads(), 2);

    // The hub opens the next day without a new cursor: the summary of that day is loaded.
    Json next = kit_test::bootstrapJson(kit_test::menu(), back_office::config());
    // The same sequence number the last event of the burst left behind, so the business date is
    // the one thing that can cause the reload.
    next["cursor"]["seq"] = 13;
    next["openBusinessDate"] = "2025-03-06";
    bench.hub.store->applyBootstrap(pos::PosBootstrap::fromJson(next));
    bench.window.settle(1);
    EXPECT_EQ(bench.window.find<QLabel>(q("day-end-date"))->text(), q("İş günü: 06.03.2025"));
    clock.advance(1000);
    EXPECT_EQ(view->loads(), 3);
    ASSERT_TRUE(bench.hub.hub.waitForRequests("GET", "/hub/v1/day-summary", 3));
    ASSERT_TRUE(waitUntil([&] { return view->summary() && view->summary()->checkCount == 3; }));
    std::lock_guard lock(mutex);
    // The dates asked for, in order: the first load, the one after the burst, and the one for the
    // new day. The last shows that the request takes the day from the store and does not repeat
    // the old one.
    EXPECT_EQ(*dates, (std::vector<std::string> {"2025-03-05", "2025-03-05", "2025-03-06"}));
}

// A hub event that changes one open check's balance keeps both chips of the day end (the
// focused one keeps the focus) and shows the new balance on the changed check's chip.
TEST_F(CashTest, AnOpenCheckChangedOnTheHubKeepsTheDayEndChipsAndShowsItsNewBalance)
{
    // The focus sits on the chip of the check that does not change. Building the list anew would
    // replace both chips and drop the focus, which someone working with the keyboard would notice
    // on every change made at another device.
    connectWith(Json::array({openCheckOn("c-1", 3, "Bahçe 2"), openCheckOn("c-2", 15, nullptr)}));
    bench.hub.hub.onJson("GET", "/hub/v1/day-summary", summaryJson());
    auto* view = bench.show(new DayEndView(bench.hub.store.get()));
    ASSERT_TRUE(waitUntil([&] { return view->summary().has_value(); }));
    bench.window.settle();
    // A `QPointer` turns null when its widget is deleted, so the comparisons after the event fail
    // cleanly if a chip was rebuilt and do not follow a dangling pointer.
    const QPointer<ui::AppButton> first = bench.window.shown<ui::AppButton>(q("day-end-open-check-c-1"));
    const QPointer<ui::AppButton> second = bench.window.shown<ui::AppButton>(q("day-end-open-check-c-2"));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // `QApplication::focusWidget` reports a widget only in the active window, so the window is
    // activated before the chip takes the focus.
    bench.window.root->activateWindow();
    second->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), second.data());

    Json changed = openCheckOn("c-1", 3, "Bahçe 2");
    // Newer than the version 1 the store holds, and the cursor below moves on too, so the event is
    // taken as a real change. The balance goes from 45,00 to 60,00 TL.
    changed["version"] = 2;
    changed["totals"]["balanceKurus"] = 6000;
    pos::PosHubOpEvent event;
    event.cursor = pos::PosCursor::fromJson(Json {{"hubEpoch", 1}, {"seq", 11}});
    event.after = pos::PosHubOpAfter::fromJson(Json {{"checks", Json::array({changed})}});
    bench.hub.store->applyEvent(event);
    bench.window.settle();

    EXPECT_EQ(bench.window.shown<ui::AppButton>(q("day-end-open-check-c-1")), first.data());
    EXPECT_EQ(bench.window.shown<ui::AppButton>(q("day-end-open-check-c-2")), second.data());
    EXPECT_EQ(QApplication::focusWidget(), second.data());
    EXPECT_TRUE(first->label().endsWith(q(" · 60,00 TL"))) << first->label().toStdString();
}

// Rows are matched by payment method: cash stays the same widget although it moves from the first
// place to the second, the card row goes, and the voucher gets a row of its own. Matching by
// position would turn the cash row into the voucher row.
TEST_F(CashTest, ANewSummaryIsShownInPlaceWithItsRowsKeptByMethod)
{
    connectWith(Json::array());
    // The summary the hub serves, with its own lock because the hub's threads read it while the
    // test replaces it. The handler shares ownership, so it stays valid as long as the handler
    // does.
    struct Served {
        std::mutex mutex;
        Json summary;
    };
    auto served = std::make_shared<Served>();
    served->summary = summaryJson();
    served->summary["byPayment"].push_back(Json {{"method", "CARD"}, {"count", 1}, {"amountKurus", 100000}});
    bench.hub.hub.on("GET", "/hub/v1/day-summary", [served](const RecordedRequest&) {
        std::lock_guard lock(served->mutex);
        return FakeResponse::json(served->summary);
    });
    auto* view = bench.show(new DayEndView(bench.hub.store.get()));
    ASSERT_TRUE(waitUntil([&] { return view->summary().has_value(); }));
    bench.window.settle();
    const QPointer<QWidget> summary = bench.window.shown(q("day-end-summary"));
    const QPointer<QWidget> payments = bench.window.shown(q("day-summary-payments"));
    const QPointer<pos::kit::PosFigure> total = bench.window.shown<pos::kit::PosFigure>(q("day-summary-total"));
    ASSERT_TRUE(summary && payments && total);
    // The visible rows from top to bottom. `findChildren` follows the order of the object tree, in
    // which a row added later can come last even when it is laid out first, so the rows are sorted
    // by their place on screen. Hidden rows are left out, since a row no longer needed may just be
    // hidden.
    const auto paymentRows = [&] {
        std::vector<pos::kit::PosAmountRow*> rows;
        for (auto* row : payments->findChildren<pos::kit::PosAmountRow*>()) {
            if (row->isVisibleTo(payments))
                rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return rows;
    };
    ASSERT_EQ(paymentRows().size(), 2u);
    const QPointer<pos::kit::PosAmountRow> cash = paymentRows()[0];
    const QPointer<pos::kit::PosAmountRow> card = paymentRows()[1];

    // The next reading: more cash, no card payment, a meal voucher payment first.
    {
        std::lock_guard lock(served->mutex);
        served->summary = summaryJson();
        served->summary["totalKurus"] = 270000;
        served->summary["byPayment"] = Json::array({Json {{"method", "MEAL_VOUCHER"}, {"count", 1}, {"amountKurus", 20000}},
                                                    Json {{"method", "CASH"}, {"count", 4}, {"amountKurus", 170000}}});
    }
    // Loads at once instead of waiting for the delayed reload. The task is not awaited; the new
    // total of 270000 tells when the answer has been taken in.
    core::fireAndForget(view->load(), QStringLiteral("day summary"));
    ASSERT_TRUE(waitUntil([&] { return view->summary() && view->summary()->totalKurus == 270000; }));
    bench.window.settle();

    EXPECT_EQ(bench.window.shown(q("day-end-summary")), summary.data()) << "the summary is kept";
    EXPECT_EQ(bench.window.shown<pos::kit::PosFigure>(q("day-summary-total")), total.data());
    EXPECT_EQ(total->value(), q("2.700,00 TL"));
    const std::vector<pos::kit::PosAmountRow*> rows = paymentRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], cash.data()) << "the cash row is kept, under the new one";
    ASSERT_TRUE(cash);
    EXPECT_EQ(cash->amount()->text(), q("1.700,00 TL"));
    // Either way of removing the row will do: deleted, which makes the pointer null, or hidden.
    // The check after it makes sure that the card widget was not reused for the voucher.
    EXPECT_TRUE(!card || !card->isVisibleTo(payments)) << "the card row goes with the card payments";
    EXPECT_NE(rows[0], card.data());
}

// The difference is counted less expected: 156950 - 160000 = -3050. Adding the 53500 taken outside
// the shift to the expected cash would make a shortage of 565,50 TL that no one caused, so that
// money has a line of its own.
TEST_F(CashTest, CashTakenWithNoShiftOpenStandsApartAndIsNoShortage)
{
    connectWith(Json::array());
    // The shift counted its drawer 30,50 TL short; 535,00 TL came in cash after it closed.
    Json summary = summaryJson();
    summary["cash"] = Json {{"openingKurus", 10000},   {"cashSalesKurus", 150000}, {"payInKurus", 0},          {"payOutKurus", 0},
                            {"expectedKurus", 160000}, {"countedKurus", 156950},   {"differenceKurus", -3050}, {"outsideShiftKurus", 53500}};
    bench.hub.hub.onJson("GET", "/hub/v1/day-summary", summary);
    auto* view = bench.show(new DayEndView(bench.hub.store.get()));
    ASSERT_TRUE(waitUntil([&] { return view->summary().has_value(); }));
    bench.window.settle();
    auto* outside = bench.window.shown<pos::kit::PosAmountRow>(q("day-summary-outside-shift"));
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->amount()->text(), q("535,00 TL"));
    // The row's texts can sit in either of two label classes, so both are gathered before the
    // texts are looked for.
    const QStringList texts = [&] {
        QStringList shown;
        for (auto* text : outside->findChildren<ui::WrappedText*>())
            shown << text->text();
        for (auto* text : outside->findChildren<ui::ElidedLabel*>())
            shown << text->text();
        return shown;
    }();
    EXPECT_TRUE(texts.contains(q("Kasa kapalıyken alınan nakit"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(q("Beklenen nakde ve farka katılmaz"))) << texts.join(u'|').toStdString();
    // The shortage is the drawer's own.
    auto* difference = bench.window.shown(q("day-summary-cash"))->findChild<CashDifference*>();
    ASSERT_NE(difference, nullptr);
    EXPECT_EQ(difference->chip()->label(), q("Kasa açığı"));
    EXPECT_EQ(difference->amount()->text(), q("-30,50 TL"));

    // A summary without such cash shows no such line.
    auto* shownSummary = view->findChild<PosDaySummaryView*>();
    ASSERT_NE(shownSummary, nullptr);
    // Given straight to the view on screen, with no request to the hub, to show that a line shown
    // earlier goes away when the new summary lacks the figure.
    shownSummary->setSummary(pos::PosDaySummary::fromJson(summaryJson()));
    bench.window.settle();
    EXPECT_EQ(bench.window.shown(q("day-summary-outside-shift")), nullptr);
    // The record keeps the figure only where the hub sent it.
    EXPECT_FALSE(pos::PosDaySummary::fromJson(summaryJson()).toJson()["cash"].contains("outsideShiftKurus"));
    // The figure survives reading and writing, and its absence does too: a missing field is not
    // written back as 0, which would claim that the hub had reported one.
    EXPECT_EQ(pos::PosDaySummary::fromJson(summary).toJson()["cash"]["outsideShiftKurus"], 53500);
}

// What counts is an active printer, not a configured one: the inactive printer has to give the
// same text as none. A report that is promised but cannot be printed would mislead whoever closes
// the day.
TEST(DayEndConfirmation, PromisesAPrintedReportOnlyWhereAPrinterCanTakeIt)
{
    struct Case {
        const char* what;
        Json printers;
        const char* body;
    };
    const Case cases[] = {
        {"no printer", Json::array(), "Gün sonu alınınca bu güne ait adisyon açılamaz. Etkin yazıcı olmadığından gün sonu raporu yazdırılmaz."},
        {"an inactive printer", Json::array({Json {{"id", "pr-1"}, {"name", "Kasa"}, {"active", false}}}),
         "Gün sonu alınınca bu güne ait adisyon açılamaz. Etkin yazıcı olmadığından gün sonu raporu yazdırılmaz."},
        {"an active printer", Json::array({Json {{"id", "pr-1"}, {"name", "Kasa"}, {"active", true}}}),
         "Gün sonu alınınca bu güne ait adisyon açılamaz ve gün sonu raporu yazdırılır."},
    };
    for (const Case& c : cases) {
        // A bench for each case, so that no printer, question or summary of the case before is
        // left over.
        back_office::Bench own;
        Json config = back_office::config();
        config["printers"] = c.printers;
        own.connect(Json::array(), config);
        own.hub.hub.onJson("GET", "/hub/v1/day-summary", summaryJson());
        // Answers no, so the day stays open and the hub needs no handler for the command. The
        // question itself is all that is looked at.
        back_office::AnsweringDialogs dialogs(false);
        auto* view = own.show(new DayEndView(own.hub.store.get()));
        ASSERT_TRUE(waitUntil([&] { return view->summary().has_value(); })) << c.what;
        // The Z total is left empty here, and the question is still asked: the figure is not
        // required for closing.
        kit_test::click(own.window.find<QWidget>(q("day-end-close")));
        ASSERT_TRUE(waitUntil([&] { return !dialogs.asked.empty(); })) << c.what;
        EXPECT_EQ(dialogs.asked.front().body, q(c.body)) << c.what;
    }
}

// The error belongs to a view that has nothing else to show. Once a summary is there, a failed
// reload leaves it in place and shows neither the error line nor a toast.
TEST_F(CashTest, AFailedSummaryShowsItsErrorAndRetryOnlyUntilASummaryArrives)
{
    testing_support::TestClock clock;
    connectWith(Json::array());
    // Atomic because the test switches it while the hub's threads read it, and shared so that the
    // handler holds it too.
    auto failing = std::make_shared<std::atomic<bool>>(true);
    bench.hub.hub.on("GET", "/hub/v1/day-summary", [failing](const RecordedRequest&) {
        if (*failing)
            return FakeResponse::json(Json {{"code", "SUMMARY_UNAVAILABLE"}, {"message", "Gün özeti şu an hazırlanamıyor."}}, 503);
        return FakeResponse::json(summaryJson());
    });
    auto* view = bench.show(new DayEndView(bench.hub.store.get()));
    // An error line may exist without being shown, so the children are searched for a visible one
    // and null means that no error is on screen.
    auto shownError = [&]() -> ui::ErrorLine* {
        for (auto* line : view->findChildren<ui::ErrorLine*>()) {
            if (line->isVisible())
                return line;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] {
        bench.window.settle(1);
        return shownError() != nullptr;
    }));
    ui::ErrorLine* error = shownError();
    // Still one load: a failure is not followed by another try of the view's own.
    EXPECT_EQ(view->loads(), 1);
    EXPECT_EQ(error->message(), q("Gün özeti şu an hazırlanamıyor."));
    EXPECT_EQ(bench.window.shown(q("day-end-summary")), nullptr);

    // "Tekrar dene" loads again; the summary replaces the error.
    *failing = false;
    ASSERT_NE(error->retryButton(), nullptr);
    kit_test::click(error->retryButton());
    // The clock has not been moved, so a retry that waited for the one-second delay would not get
    // here. The button loads at once.
    ASSERT_TRUE(waitUntil([&] {
        bench.window.settle(1);
        return bench.window.shown(q("day-end-summary")) != nullptr;
    }));
    EXPECT_EQ(view->loads(), 2);

    // A later failure keeps the summary on screen and stays silent.
    *failing = true;
    // A change in the store sets off the delayed reload, which this time meets the failing hub.
    bench.hub.store->applyEvent(checkEvent(11, 1));
    clock.advance(1000);
    EXPECT_EQ(view->loads(), 3);
    // The refresh button is disabled from before the request until the answer is taken in.
    ASSERT_TRUE(bench.hub.hub.waitForRequests("GET", "/hub/v1/day-summary", 3));
    ASSERT_TRUE(waitUntil([&] {
        bench.window.settle(1);
        QWidget* refresh = bench.window.shown(q("day-end-refresh"));
        return refresh && refresh->isEnabled();
    }));
    EXPECT_NE(bench.window.shown(q("day-end-summary")), nullptr);
    EXPECT_EQ(shownError(), nullptr);
    EXPECT_TRUE(bench.window.toastTexts().isEmpty());
}

// The state of the connection decides here, not the store: the store stays connected to the fake
// hub, and only the published connection is switched, before the view is built.
TEST_F(CashTest, DayEndInReadOnlyModeShowsOnlyTheStatePanel)
{
    connectWith(Json::array());
    bench.connection.setState(pos::client::PosConnectionState::cloudReadOnly);
    bench.show(new DayEndView(bench.hub.store.get()));
    bench.window.settle();
    auto* state = bench.window.find<ui::EmptyState>(q("day-end-hub-required"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->title(), q("Ana bilgisayara bağlanılamıyor. Bu ekran ana bilgisayar bağlantısı gelince açılır."));
    EXPECT_EQ(state->icon(), ui::Icon::inbox);
    // Behind the write gate of a hidden card: no close button shows (none is even built).
    EXPECT_EQ(bench.window.shown(q("day-end-close")), nullptr);
}

// The same screen is used under two sets of rights. A waiter has no history tab and no button to
// open the shift; when the rights change to the owner's, the tab appears without the screen being
// built again.
TEST_F(CashTest, TheCashScreenOffersHistoryOnlyWithDayEndOrReports)
{
    connectWith(Json::array());
    bench.hub.hub.onJson("GET", "/hub/v1/day-closures", Json::array());
    // Set before the screen is made, so that the screen starts with the waiter's rights. The bench
    // starts with the owner's.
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
    // The list of closed days comes from the hub, so the note for an empty history appears only
    // after the answer. The empty array registered above is what leads to it.
    ASSERT_TRUE(waitUntil([&] { return bench.window.find<QWidget>(q("day-history-empty")) != nullptr; }));
}

// The history keeps a card per closed day: a store change keeps every card, a reload that
// changes a day's figures updates its card in place, and a day the hub no longer reports takes
// its card with it.
TEST_F(CashTest, DayHistoryCardsAreKeptByClosure)
{
    connectWith(Json::array());
    // A closed day as the hub reports it. The date and the total also go into the nested summary,
    // and the id stays "d-4" when that day is sent again with a higher version, which is how a
    // changed day is told from a new one.
    const auto closure = [](const char* id, const char* date, qint64 total, qint64 version) {
        Json summary = summaryJson();
        summary["businessDate"] = date;
        summary["totalKurus"] = total;
        return Json {{"id", id},
                     {"restaurantId", "rest-1"},
                     {"hubId", "hub-1"},
                     {"businessDate", date},
                     {"closedAt", "2025-03-05T21:00:00.000Z"},
                     {"closedByUserId", "user-1"},
                     {"summary", summary},
                     {"version", version}};
    };
    bench.hub.hub.onJson("GET", "/hub/v1/day-closures",
                         Json::array({closure("d-4", "2025-03-04", 250000, 1), closure("d-3", "2025-03-03", 90000, 1)}));
    auto* view = bench.show(new DayHistoryView(bench.hub.store.get()));
    ASSERT_TRUE(waitUntil([&] { return bench.window.shown(q("day-history-2025-03-03")) != nullptr; }));
    const QPointer<QWidget> fourth = bench.window.shown(q("day-history-2025-03-04"));
    const QPointer<QWidget> third = bench.window.shown(q("day-history-2025-03-03"));
    ASSERT_TRUE(fourth && third);
    EXPECT_EQ(bench.window.find<QWidget>(q("day-history-empty")), nullptr);

    // A change of the sync state alone: the store notifies its views, but no closed day is
    // different, so the cards have to be the same widgets.
    bench.hub.store->applySync(false, false, 2);
    bench.window.settle();
    EXPECT_EQ(bench.window.shown(q("day-history-2025-03-04")), fourth.data());
    EXPECT_EQ(bench.window.shown(q("day-history-2025-03-03")), third.data());

    // Replaces the earlier answer. The 4th comes back with 260000 instead of 250000 and version 2,
    // and the 3rd is missing.
    bench.hub.hub.onJson("GET", "/hub/v1/day-closures", Json::array({closure("d-4", "2025-03-04", 260000, 2)}));
    testing_support::runTask(view->load());
    bench.window.settle();
    EXPECT_EQ(bench.window.shown(q("day-history-2025-03-04")), fourth.data());
    QStringList texts;
    for (QLabel* label : fourth->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(core::formatKurus(260000))) << texts.join(q(" | ")).toStdString();
    // Null means that the widget is destroyed, not merely hidden.
    EXPECT_TRUE(third.isNull()) << "the card of the day gone is deleted";
}

// ----- the shift's actions and the forms they open

/// Where the keyboard's keys go now: the window's focused control, else the window.
QWidget* typingTarget(const back_office::Bench& bench)
{
    // Asks the window and not the application: `QWidget::focusWidget` remembers the focused child
    // even when the window is not active, so the tests do not depend on the window manager. Call
    // it again before each group of keys, because opening a form or typing in a field moves the
    // focus.
    QWidget* focused = bench.window.root->focusWidget();
    return focused ? focused : bench.window.root.get();
}

// Two movements in a row, to show that the second is built on the answer to the first. If the view
// kept the old shift, the second command would carry version 3 again and not 4.
TEST_F(CashTest, PayInAndPayOutAreRecordedOnTheHub)
{
    connectWith(Json::array(), shiftJson("shift-1", "OPEN", 10000));
    bench.hub.hub.onJson("GET", "/hub/v1/day-summary", summaryJson());
    bench.hub.hub.onJson("GET", "/hub/v1/shifts", Json::array({shiftJson("shift-1", "OPEN", 10000)}));
    // The hub books each movement on the shift and answers with the shift one version on.
    auto movements = std::make_shared<Json>(Json::array());
    bench.hub.hub.on("POST", "/hub/v1/commands", [this, movements](const RecordedRequest& request) {
        std::lock_guard lock(mutex);
        const Json body = request.json();
        commands.push_back(body);
        const Json& payload = body["payload"];
        // The client chooses the movement's id and the hub sends it back. The list grows from
        // command to command, because each answer replaces the whole shift and has to contain the
        // earlier movements as well.
        movements->push_back(Json {{"id", payload["movementId"]},
                                   {"kind", payload["kind"]},
                                   {"amountKurus", payload["amountKurus"]},
                                   {"reason", payload["reason"]},
                                   {"at", "2025-03-05T10:00:00.000Z"},
                                   {"byUserId", "user-1"}});
        // The command is already in the list at this point, so the first answer has sequence
        // number 11 and version 4, the second 12 and version 5.
        return FakeResponse::json(Json {{"seq", 10 + qint64(commands.size())},
                                        {"shifts", Json::array({shiftJson("shift-1", "OPEN", 10000, *movements, 3 + qint64(commands.size()))})}});
    });
    bench.show(new ShiftView(bench.hub.store.get()));

    // A pay-in by touch.
    bench.window.press(q("cash-pay-in"));
    ASSERT_NE(bench.window.shown(q("cash-in-form")), nullptr);
    auto* submitIn = bench.window.find<QWidget>(q("cash-in-submit"));
    // Without a comma the digits are kuruş: 2, 5 and 00 make 2500, which is 25,00 TL.
    for (const char* key : {"keypad-2", "keypad-5", "keypad-00"})
        bench.window.press(q(key));
    EXPECT_FALSE(submitIn->isEnabled()) << "a reason is required";
    bench.window.type(q("cash-in-reason"), q("   "));
    EXPECT_FALSE(submitIn->isEnabled()) << "spaces are no reason";
    bench.window.type(q("cash-in-reason"), q(" Bozuk para "));
    EXPECT_TRUE(submitIn->isEnabled());
    bench.window.press(q("cash-in-submit"));
    ASSERT_TRUE(waitUntil([&] { return bench.window.toastTexts().contains(q("Para girişi kaydedildi.")); }));

    // A pay-out from the keyboard: the amount typed, the reason written, Enter on the keypad.
    ASSERT_TRUE(waitUntil([&] { return bench.window.shown(q("cash-pay-out")) && bench.window.shown(q("cash-pay-out"))->isEnabled(); }));
    // Pressed only after the wait above finds the button shown and enabled, since a press while
    // the first movement is still being handled could be lost.
    bench.window.press(q("cash-pay-out"));
    ASSERT_NE(bench.window.shown(q("cash-out-form")), nullptr);
    QTest::keyClicks(typingTarget(bench), q("50"));
    QTest::keyClick(typingTarget(bench), Qt::Key_Backspace);
    // Backspace has left "5", so the whole entry is "55,5". The comma makes the digits before it
    // lira, and the single digit after it counts as tens of kuruş: 5550.
    QTest::keyClicks(typingTarget(bench), q("5,5"));
    bench.window.type(q("cash-out-reason"), q("Tüp"));
    QTest::keyClick(typingTarget(bench), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return bench.window.toastTexts().contains(q("Para çıkışı kaydedildi.")); }));

    std::lock_guard lock(mutex);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0]["type"], "SHIFT_CASH_MOVEMENT_ADDED");
    EXPECT_EQ(commands[0]["expectedVersion"], 3);
    EXPECT_EQ(commands[0]["payload"]["shiftId"], "shift-1");
    EXPECT_EQ(commands[0]["payload"]["kind"], "PAY_IN");
    EXPECT_EQ(commands[0]["payload"]["amountKurus"], 2500);
    EXPECT_EQ(commands[0]["payload"]["reason"], "Bozuk para");
    EXPECT_EQ(commands[1]["type"], "SHIFT_CASH_MOVEMENT_ADDED");
    // Version 4 came with the answer to the pay-in.
    EXPECT_EQ(commands[1]["expectedVersion"], 4) << "the shift as the first movement left it";
    EXPECT_EQ(commands[1]["payload"]["kind"], "PAY_OUT");
    EXPECT_EQ(commands[1]["payload"]["amountKurus"], 5550);
    EXPECT_EQ(commands[1]["payload"]["reason"], "Tüp");
}

// Runs the form in both shapes and checks that its buttons are inside it, that there is nothing to
// scroll and that the keyboard works without a click into the form first.
TEST(CashForms, TheOpenShiftFormShowsItsButtonsAndTakesTheKeyboard)
{
    // A desktop window opens a dialog, a narrow one a bottom sheet.
    for (const QSize size : {QSize(1200, 800), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        // The hub's handler writes these from its threads: they outlive the hub.
        std::mutex mutex;
        std::vector<Json> commands;
        // Built for each size, after the mutex and the list, so that it is also destroyed before
        // them at the end of each round.
        back_office::Bench bench(core::StaffAccess::owner(), size);
        bench.connect();
        bench.hub.hub.onJson("GET", "/hub/v1/shifts", Json::array());
        bench.hub.hub.on("POST", "/hub/v1/commands", [&](const RecordedRequest& request) {
            std::lock_guard lock(mutex);
            commands.push_back(request.json());
            return FakeResponse::json(Json {{"seq", 11}, {"shifts", Json::array({shiftJson("shift-9", "OPEN", 50000)})}});
        });
        bench.show(new ShiftView(bench.hub.store.get()));
        bench.window.press(q("cash-open"));
        ASSERT_TRUE(waitUntil([&] { return bench.window.shown(q("cash-amount-form")) != nullptr; }));
        bench.window.settle();

        QWidget* body = bench.window.shown(q("cash-amount-dialog"));
        ASSERT_NE(body, nullptr);
        for (const char* key : {"cash-amount-cancel", "cash-amount-submit"}) {
            QWidget* button = bench.window.shown(q(key));
            ASSERT_NE(button, nullptr) << key;
            // The button's rectangle in the coordinates of the dialog body. Being visible is not
            // enough, since a button partly outside its parent still counts as visible though it
            // is cut off.
            const QRect inBody(button->mapTo(body, QPoint(0, 0)), button->size());
            EXPECT_TRUE(body->rect().contains(inBody)) << key << " is cut at the edge";
        }
        auto* scroll = body->findChild<ui::KeyboardSafeScroll*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "nothing to scroll to";

        // The keys go to whatever has the focus when the form opens. With no comma, 50000 is read
        // as kuruş and shown as 500,00 TL.
        QTest::keyClicks(typingTarget(bench), q("50000"));
        EXPECT_EQ(bench.window.find<pos::kit::MoneyText>(q("keypad-display"))->text(), q("500,00 TL"));
        // The Enter key of the number pad is a different key in Qt from Return, which the pay-out
        // test uses; both have to submit.
        QTest::keyClick(typingTarget(bench), Qt::Key_Enter, Qt::KeypadModifier);
        ASSERT_TRUE(waitUntil([&] { return bench.window.toastTexts().contains(q("Kasa açıldı.")); }));
        std::lock_guard lock(mutex);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0]["type"], "SHIFT_OPENED");
        EXPECT_EQ(commands[0]["payload"]["openingCashKurus"], 50000);
    }
}

// One kuruş on either side of zero is enough to leave "no difference", so there is no tolerance.
// Only a shortage is red; a surplus is a warning in the normal colour.
TEST(CashForms, TheDifferenceShowsItsToneIconAndARedShortage)
{
    testing_support::applyTestTheme();
    struct Case {
        qint64 difference;
        const char* label;
        ui::StatusTone tone;
        ui::Icon icon;
        const char* amount;
        bool red;
    };
    const Case cases[] = {
        {-1, "Kasa açığı", ui::StatusTone::danger, ui::Icon::trendingDown, "-0,01 TL", true},
        {-5000, "Kasa açığı", ui::StatusTone::danger, ui::Icon::trendingDown, "-50,00 TL", true},
        {0, "Fark yok", ui::StatusTone::success, ui::Icon::check, "0,00 TL", false},
        {1, "Kasa fazlası", ui::StatusTone::warning, ui::Icon::trendingUp, "0,01 TL", false},
    };
    // One element redrawn through every case, as the close form redraws it.
    CashDifference difference(12345);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difference);
        difference.setDifference(c.difference);
        EXPECT_EQ(difference.chip()->label(), q(c.label));
        EXPECT_EQ(difference.chip()->tone(), c.tone);
        EXPECT_EQ(difference.chip()->icon(), c.icon);
        EXPECT_EQ(difference.amount()->text(), q(c.amount));
        // Compares two truth values, so it fails both when a shortage is not red and when another
        // amount is.
        EXPECT_EQ(difference.amount()->colour() == ui::palette::danger, c.red);
        // Label and amount together, so that a screen reader tells the direction that is otherwise
        // carried by colour and icon.
        EXPECT_EQ(difference.accessibleName(), q(c.label) + q(" ") + q(c.amount));
    }
    // The trend icons draw something of their own.
    QImage up(48, 48, QImage::Format_ARGB32_Premultiplied);
    QImage down(48, 48, QImage::Format_ARGB32_Premultiplied);
    for (auto [image, icon] : {std::pair {&up, ui::Icon::trendingUp}, std::pair {&down, ui::Icon::trendingDown}}) {
        // A new `QImage` holds undefined pixels. Without the fill the comparisons below could
        // differ by chance, even if an icon drew nothing.
        image->fill(Qt::transparent);
        QPainter painter(image);
        ui::paintIcon(painter, icon, QRectF(0, 0, 48, 48), Qt::black);
    }
    QImage blank(48, 48, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    EXPECT_NE(up, blank);
    EXPECT_NE(down, blank);
    EXPECT_NE(up, down);
}

// ----- a shift closed short while a check is open, and that check paid in cash afterwards

Json tableFourCheck(qint64 version, qint64 paid, const char* status = "OPEN")
{
    // The check of table 4 with one line of 144,00 TL and, when `paid` is above 0, one cash
    // payment of that amount. The balance is what is left: 14400 - 14400 = 0. A payment marks the
    // line as paid in full whatever its size, so pass either 0 or the whole 14400.
    Json payments = Json::array();
    if (paid > 0) {
        payments.push_back(Json {{"id", "pay-1"},
                                 {"method", "CASH"},
                                 {"amountKurus", paid},
                                 {"allocation", Json {{"kind", "FULL"}}},
                                 {"createdAt", "2025-03-05T21:10:00.000Z"},
                                 {"createdByUserId", "user-1"}});
    }
    return Json {{"id", "c-4"},
                 {"hubEpoch", 1},
                 {"version", version},
                 {"status", status},
                 {"number", 12},
                 {"orderType", "DINE_IN"},
                 {"tableId", "t-4"},
                 {"tableName", "4"},
                 {"businessDate", "2025-03-05"},
                 {"lines", Json::array({Json {{"id", "l-1"},
                                              {"productId", "p-kofte"},
                                              {"name", "Izgara Köfte"},
                                              {"unitPriceKurus", 14400},
                                              {"quantity", 1},
                                              {"sendState", "FIRED"},
                                              {"course", 1},
                                              {"paidQuantity", paid > 0 ? 1 : 0},
                                              {"grossKurus", 14400},
                                              {"netKurus", 14400}}})},
                 {"payments", payments},
                 {"totals", Json {{"grossKurus", 14400}, {"totalKurus", 14400}, {"paidKurus", paid}, {"balanceKurus", 14400 - paid}}}};
}

// Follows one evening from end to end: the shift is closed with a shortage while table 4 is still
// open, and the table then pays in cash. The open check must not block the close, and the missing
// shift must not block the payment.
TEST_F(CashTest, AShiftClosesShortWithACheckOpenAndCashAfterwardsIsWarnedButTaken)
{
    // Expected: 100,00 opening + 1.500,00 cash sales = 1.600,00 TL; 1.550,00 TL counted.
    connectWith(Json::array({tableFourCheck(1, 0)}), shiftJson("shift-1", "OPEN", 10000));
    bench.hub.hub.onJson("GET", "/hub/v1/day-summary", summaryJson());
    bench.hub.hub.onJson("GET", "/hub/v1/shifts", Json::array({shiftJson("shift-1", "OPEN", 10000)}));
    // Plays the hub for the three steps by command type: the close gives the shift at version 4,
    // the payment gives the check at version 2 with nothing left to pay, and a command of another
    // type gives the check closed at version 3. The sequence numbers 11, 12 and 13 keep that
    // order.
    bench.hub.hub.on("POST", "/hub/v1/commands", [this](const RecordedRequest& request) {
        std::lock_guard lock(mutex);
        const Json body = request.json();
        commands.push_back(body);
        const std::string type = body["type"];
        if (type == "SHIFT_CLOSED") {
            Json closed = shiftJson("shift-1", "CLOSED", 10000, Json::array(), 4);
            closed["countedCashKurus"] = body["payload"]["countedCashKurus"];
            closed["expectedCashKurus"] = 160000;
            // Worked out from the count that was sent: 155000 - 160000 = -5000. The toast with
            // -50,00 TL therefore also shows that the right count reached the hub.
            closed["differenceKurus"] = body["payload"]["countedCashKurus"].get<qint64>() - 160000;
            closed["closedAt"] = "2025-03-05T21:00:00.000Z";
            return FakeResponse::json(Json {{"seq", 11}, {"shifts", Json::array({closed})}});
        }
        if (type == "CHECK_PAYMENT_ADDED")
            return FakeResponse::json(Json {{"seq", 12}, {"checks", Json::array({tableFourCheck(2, body["payload"]["amountKurus"])})}});
        return FakeResponse::json(Json {{"seq", 13}, {"checks", Json::array({tableFourCheck(3, 14400, "CLOSED")})}});
    });
    auto* view = bench.show(new ShiftView(bench.hub.store.get()));
    ASSERT_TRUE(waitUntil([&] { return view->cashSales().has_value(); }));

    // The open check does not stop the close, and the count asks for no reason.
    bench.window.press(q("cash-close"));
    ASSERT_NE(bench.window.shown(q("cash-close-form")), nullptr);
    // Changes from counting by denomination to typing one amount, which then takes the keys
    // without a click.
    bench.window.press(q("cash-close-mode-amount"));
    QTest::keyClicks(typingTarget(bench), q("1550,00"));
    bench.window.settle();
    EXPECT_EQ(bench.window.find<pos::kit::PosAmountRow>(q("cash-close-counted"))->amount()->text(), q("1.550,00 TL"));
    EXPECT_EQ(bench.window.find<pos::kit::PosAmountRow>(q("cash-close-expected"))->amount()->text(), q("1.600,00 TL"));
    auto* shortage = bench.window.shown(q("cash-close-difference"))->findChild<CashDifference*>();
    ASSERT_NE(shortage, nullptr);
    EXPECT_EQ(shortage->chip()->label(), q("Kasa açığı"));
    EXPECT_EQ(shortage->chip()->tone(), ui::StatusTone::danger);
    EXPECT_EQ(shortage->chip()->icon(), ui::Icon::trendingDown);
    EXPECT_EQ(shortage->amount()->text(), q("-50,00 TL"));
    EXPECT_EQ(shortage->amount()->colour(), ui::palette::danger);
    auto* submit = bench.window.find<QWidget>(q("cash-close-submit"));
    EXPECT_TRUE(submit->isEnabled());
    kit_test::click(submit);
    ASSERT_TRUE(waitUntil([&] { return bench.window.toastTexts().contains(q("Kasa kapandı. Kasa açığı: -50,00 TL")); }));
    ASSERT_TRUE(waitUntil([&] { return bench.window.shown(q("cash-placeholder")) != nullptr; }));
    EXPECT_FALSE(bench.hub.store->openShift());
    {
        // Held in a block of its own: the hub's handler needs the same mutex for the payment that
        // follows, so a lock kept until the end of the test would block the handler and the wait
        // for the second command.
        std::lock_guard lock(mutex);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0]["type"], "SHIFT_CLOSED");
        EXPECT_EQ(commands[0]["payload"]["countedCashKurus"], 155000);
        EXPECT_FALSE(commands[0]["payload"].contains("note"));
    }

    // Cash for the check now, with no shift open: warned, not refused.
    core::fireAndForget(pos::kit::showPaymentView(bench.window.page, q("c-4")));
    bench.window.settle();
    ASSERT_NE(bench.window.shown(q("payment-view")), nullptr);
    EXPECT_EQ(bench.window.shown(q("payment-shift-required")), nullptr) << "no warning before cash is chosen";
    bench.window.press(q("payment-method-CASH"));
    auto* warning = qobject_cast<ui::InlineBanner*>(bench.window.shown(q("payment-shift-required")));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), q("Nakit ödeme için önce kasayı açın."));
    // No amount is typed, so the payment is for the whole balance of 14400.
    bench.window.press(q("payment-save"));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        // At least two and not exactly two, since a command that closes the paid check may follow
        // before the test looks. The payment is at index 1 in either case. The lock is taken anew
        // for each look, which lets the handler in between.
        return commands.size() >= 2;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(commands[1]["type"], "CHECK_PAYMENT_ADDED");
    EXPECT_EQ(commands[1]["payload"]["method"], "CASH");
    EXPECT_EQ(commands[1]["payload"]["amountKurus"], 14400);
}

// The open check provides the chip and at the same time keeps the close button disabled, so the
// button's icon is checked in its disabled state.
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
