// Each point-of-sale screen's empty states, rows, chips and buttons carry the icon that says what
// they are: one table of (screen set-up, control key, icon), read by the icon's id, not by pixels.

#include "back_office_support.h"

#include "base/async.h"
#include "features/cash/day_end_view.h"
#include "features/cash/shift_view.h"
#include "features/kitchen/kitchen_display_screen.h"
#include "features/ready/ready_list_screen.h"
#include "pos/models/check.h"
#include "pos/widgets/check_pickers.h"
#include "pos/widgets/payment_view.h"
#include "pos/widgets/pos_banners.h"
#include "pos/widgets/pos_connection_chip.h"
#include "pos/widgets/pos_routes.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/status.h"

#include <gtest/gtest.h>

#include <functional>

#include <QLineEdit>

using namespace features::cash;
using namespace features::kitchen;
using namespace features::ready;
using back_office::q;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::waitUntil;

namespace {

/// The icon a control shows, by what kind of control it is; a row or chip that is none of the
/// kit's own kinds shows the first icon view inside it.
ui::Icon iconOf(QWidget* widget)
{
    // The kit's own kinds are asked first, so a control of a known kind answers through its
    // accessor even when it also has icon views among its children.
    if (auto* empty = qobject_cast<ui::EmptyState*>(widget))
        return empty->icon();
    if (auto* row = qobject_cast<ui::SettingRow*>(widget))
        return row->icon();
    if (auto* button = qobject_cast<ui::AppButton*>(widget))
        return button->leadingIcon();
    if (auto* button = qobject_cast<ui::AppIconButton*>(widget))
        return button->kitIcon();
    if (auto* banner = qobject_cast<ui::InlineBanner*>(widget))
        return banner->shownIcon();
    if (auto* chip = qobject_cast<pos::kit::StatusChip*>(widget))
        return chip->icon();
    if (auto* view = qobject_cast<ui::IconView*>(widget))
        return view->icon();
    // findChild looks only at descendants, never at the widget itself, which is why a bare icon
    // view needs the cast just above.
    if (auto* view = widget->findChild<ui::IconView*>())
        return view->icon();
    // No row of the table expects none, so a control without an icon fails the comparison instead
    // of passing unnoticed.
    return ui::Icon::none;
}

// Only the status varies. shiftOpen uses the same shift for the bootstrap and for the shift list,
// so the two sources cannot disagree. The opening cash of 10000 kuruş matches the opening figure
// in daySummary.
Json shiftJson(const char* status)
{
    return Json {{"id", "shift-1"},
                 {"hubEpoch", 1},
                 {"businessDate", "2025-03-05"},
                 {"status", status},
                 {"openedAt", "2025-03-05T08:00:00.000Z"},
                 {"openedByUserId", "user-1"},
                 {"openingCashKurus", 10000},
                 {"movements", Json::array()},
                 {"version", 3}};
}

// The figures add up: 0 fiscal plus 4500 not fiscal gives the total of 4500, and 10000 opening
// cash plus 0 cash sales gives the expected 10000. Keep these sums consistent when changing one of
// them.
Json daySummary()
{
    return Json {{"businessDate", "2025-03-05"},
                 {"checkCount", 1},
                 {"guestCount", 2},
                 {"totalKurus", 4500},
                 {"fiscalIssuedKurus", 0},
                 {"notFiscalKurus", 4500},
                 {"byPayment", Json::array()},
                 {"cash", Json {{"openingKurus", 10000}, {"cashSalesKurus", 0}, {"expectedKurus", 10000}}}};
}

// The id comes back in the control keys the table looks for: "c-1" gives both
// "day-end-open-check-c-1" and "table-check-c-1". The lines are taken by value and moved into the
// check, and a call without them makes an open check with an empty line list.
Json tableCheck(const char* id, Json lines = Json::array())
{
    return Json {{"id", id},
                 {"hubEpoch", 1},
                 {"version", 1},
                 {"status", "OPEN"},
                 {"number", 12},
                 {"orderType", "DINE_IN"},
                 {"tableId", "t-5"},
                 {"tableName", "5"},
                 {"businessDate", "2025-03-05"},
                 {"lines", std::move(lines)},
                 {"totals", Json {{"balanceKurus", 4500}}}};
}

// The course number and the held state belong together: a held line in course 2 is what gives the
// course sheet its "course-fire-2" row.
Json heldLine()
{
    return Json {{"id", "l-1"}, {"productId", "p-1"}, {"name", "Künefe"}, {"quantity", 1}, {"course", 2}, {"sendState", "HELD"}};
}

// The ticket's id ends up in the keys "kds-start-t-1" and "kds-all-ready-t-1". Its single line is
// still queued and not voided, and both buttons are looked up on a ticket in that state.
Json kitchenTicket()
{
    return Json {{"id", "t-1"},
                 {"checkId", "check-1"},
                 {"checkNumber", 7},
                 {"tableName", "5"},
                 {"areaName", "Salon"},
                 {"orderType", "DINE_IN"},
                 {"waiterName", "Ayşe"},
                 {"stationId", "st-hot"},
                 {"firedAt", "2025-03-05T09:00:00.000Z"},
                 {"course", 1},
                 {"lines", Json::array({Json {{"lineId", "t-1-l0"},
                                              {"name", "Ayran"},
                                              {"quantity", 1},
                                              {"options", Json::array()},
                                              {"note", nullptr},
                                              {"kitchenStatus", "QUEUED"},
                                              {"voided", false}}})}};
}

/// Opens a sheet on the bench's page and leaves it open; the window takes it down at the end.
template <typename T>
void openSheet(QCoro::Task<std::optional<T>> task)
{
    // The task is a parameter and not a capture because a coroutine keeps its parameters in its
    // own frame, while the lambda object dies as soon as openSheet returns. The sheet's result is
    // dropped, since the cases look only at what it shows.
    auto run = [](QCoro::Task<std::optional<T>> sheet) -> QCoro::Task<void> { co_await std::move(sheet); };
    core::fireAndForget(run(std::move(task)), QStringLiteral("icon table sheet"));
}

using Bench = back_office::Bench;

// The bench connects with an empty array of checks, so the list has nothing to show but its empty
// state. The callback names the same user-1 who is signed in as the waiter.
void readyList(Bench& bench)
{
    bench.connect(Json::array(), back_office::config(), back_office::me("user-1", "WAITER"));
    bench.show(new ReadyListScreen([] { return std::optional<QString>(q("user-1")); }));
}

void readyListWithAReadyLine(Bench& bench)
{
    // The line is both fired and marked READY in the kitchen, with the time it became so. Its id
    // "l-1" is the tail of the key "ready-serve-l-1".
    Json ready = tableCheck("c-1", Json::array({Json {{"id", "l-1"},
                                                      {"productId", "p-1"},
                                                      {"name", "Ayran"},
                                                      {"quantity", 1},
                                                      {"sendState", "FIRED"},
                                                      {"kitchenStatus", "READY"},
                                                      {"readyAt", "2025-03-05T09:01:00.000Z"}}}));
    // The check's waiter is the user who is signed in and whom the screen's callback returns, so
    // the line is one of that waiter's own.
    ready["waiterUserId"] = "user-1";
    ready["waiterName"] = "Ayşe";
    bench.connect(Json::array({ready}), back_office::config(), back_office::me("user-1", "WAITER"));
    bench.show(new ReadyListScreen([] { return std::optional<QString>(q("user-1")); }));
}

void dayEndWithAnOpenCheck(Bench& bench)
{
    // The answer is registered before the view exists, so a summary request made while the view is
    // being built already finds it.
    bench.hub.hub.onJson("GET", "/hub/v1/day-summary", daySummary());
    bench.connect(Json::array({tableCheck("c-1")}));
    bench.show(new DayEndView(bench.hub.store.get()));
}

void dayEndReadOnly(Bench& bench)
{
    bench.connect();
    // The state is forced after connecting and before the view is built, so the view starts out
    // read-only over a store that has been connected.
    bench.connection.setState(pos::client::PosConnectionState::cloudReadOnly);
    bench.show(new DayEndView(bench.hub.store.get()));
}

// Unlike shiftOpen, this adds no open shift to the bootstrap, so the view offers to open one: the
// placeholder and the "cash-open" button both come from here.
void shiftClosed(Bench& bench)
{
    bench.connect();
    bench.show(new ShiftView(bench.hub.store.get()));
}

void shiftOpen(Bench& bench)
{
    // The bootstrap is built by hand because the open shift has to be in it when the hub connects.
    // That is also why this goes through bench.hub.connect, which takes the whole bootstrap.
    Json bootstrap = kit_test::bootstrapJson(kit_test::menu(), back_office::config());
    bootstrap["openShift"] = shiftJson("OPEN");
    bench.hub.hub.onJson("GET", "/hub/v1/day-summary", daySummary());
    bench.hub.hub.onJson("GET", "/hub/v1/shifts", Json::array({shiftJson("OPEN")}));
    bench.hub.connect(bootstrap);
    bench.show(new ShiftView(bench.hub.store.get()));
}

// The tickets reach the screen by two routes, the hub's answer and the store, and both carry the
// same list. A fetch that lands later therefore cannot replace the board with something else. The
// handler copies the tickets because it outlives this call.
void kitchen(Bench& bench, Json tickets)
{
    bench.hub.hub.on("GET", "/hub/v1/kitchen", [tickets](const RecordedRequest&) { return FakeResponse::json(tickets); });
    bench.connect();
    QList<pos::PosKitchenTicket> list;
    for (const Json& ticket : tickets)
        list.append(pos::PosKitchenTicket::fromJson(ticket));
    // Filling the store before the screen is built means the cards do not depend on a fetch having
    // finished.
    bench.hub.store->setKitchenTickets(list);
    bench.show(new KitchenDisplayScreen(nullptr));
}

/// The kitchen with the shell's sold-out route, which the "Stokta yok" button opens.
void kitchenWithSoldOutRoute(Bench& bench)
{
    // The route does nothing when called, as the case reads the button's icon and never presses
    // it. It is installed before kitchen() builds the screen, so the screen finds it from the
    // start.
    pos::kit::PosRouteTable routes;
    routes.openSoldOut = [](QWidget*, std::optional<QStringList>) {};
    new pos::kit::PosRoutes(bench.window.root.get(), routes);
    kitchen(bench, Json::array());
}

// The bench is never connected here. The offline state is set before the gate is built, and the
// gate wraps a blank widget because only its own message is looked at.
void hubRequiredOffline(Bench& bench)
{
    bench.connection.setState(pos::client::PosConnectionState::offline);
    bench.show(new pos::kit::HubRequired(new QWidget()));
}

// One check is enough for two cases: it gives the row "table-check-c-1", and the sheet also
// carries the "table-check-new" button.
void tableChecks(Bench& bench)
{
    bench.connect();
    openSheet(pos::kit::showTableChecksSheet(bench.window.page, true, {pos::PosCheck::fromJson(tableCheck("c-1"))}, q("Masa 5"), q("Adisyonlar")));
}

void tablePicker(Bench& bench)
{
    bench.connect();
    openSheet(pos::kit::showTablePickerSheet(bench.window.page, q("t-5"), bench.hub.store.get(), q("Adisyon 12")));
}

void courseFire(Bench& bench)
{
    bench.connect();
    openSheet(pos::kit::showCourseFireSheet(bench.window.page, pos::PosCheck::fromJson(tableCheck("c-1", Json::array({heldLine()})))));
}

/// Presses the control once it shows.
void pressWhenShown(Bench& bench, const char* key)
{
    // A fatal assertion in a helper returns from that helper only, so a control that never shows
    // skips the press but does not stop the caller. The test body checks for this afterwards. Each
    // poll settles the window first, so controls built by a previous press get their chance to
    // appear.
    ASSERT_TRUE(waitUntil([&] {
        bench.window.settle(1);
        return bench.window.shown(q(key)) != nullptr;
    })) << key
        << " never showed";
    bench.window.press(q(key));
}

/// A check being paid on a new customer's account, added in the account picker on the spot.
void paymentOnANewAccount(Bench& bench)
{
    // The account method has to be in the settings before the bootstrap is made, or the view would
    // have no "payment-method-ON_ACCOUNT" button to press.
    Json config = back_office::config();
    config["settings"]["paymentMethods"] = Json::array({"CASH", "ON_ACCOUNT"});
    Json bootstrap = kit_test::bootstrapJson(kit_test::menu(), config, Json::array({tableCheck("c-1")}));
    bootstrap["hub"]["version"] = "0.2.0"; // customer accounts need this hub
    bench.hub.connect(bootstrap);
    core::fireAndForget(pos::kit::showPaymentView(bench.window.page, q("c-1")), QStringLiteral("icon table payment"));
    // Each press brings up what the next step needs: the method leads to the picker, the picker to
    // the new-account form, and saving the form to the account line the case looks for. The steps
    // cannot be reordered.
    pressWhenShown(bench, "payment-method-ON_ACCOUNT");
    pressWhenShown(bench, "account-new");
    // The field is looked up without waiting, so it must already be there when the press on
    // "account-new" returns.
    auto* name = bench.window.shown<QLineEdit>(q("account-new-name"));
    ASSERT_NE(name, nullptr);
    name->setText(q("Kaya İnşaat"));
    pressWhenShown(bench, "account-new-save");
}

// One row of the table. The set-up leaves the bench with the screen showing, and the key is then
// looked up in its window. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct IconCase {
    const char* name;
    std::function<void(Bench&)> setUp;
    const char* key;
    ui::Icon icon;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// IconCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const IconCase& c, std::ostream* os)
{
    *os << c.name << " / " << c.key;
}

const std::vector<IconCase>& iconCases()
{
    // Rows may share a set-up, yet each still runs it again on a bench of its own. The kitchen
    // rows need lambdas because kitchen() also takes the tickets, while a set-up receives only the
    // bench.
    static const std::vector<IconCase> cases {
        {"ReadyListEmpty", readyList, "ready-empty", ui::Icon::inbox},
        {"ReadyListServe", readyListWithAReadyLine, "ready-serve-l-1", ui::Icon::check},
        {"DayEndOpenCheckChip", dayEndWithAnOpenCheck, "day-end-open-check-c-1", ui::Icon::receipt},
        {"DayEndCloseButton", dayEndWithAnOpenCheck, "day-end-close", ui::Icon::nightlight},
        {"DayEndRefresh", dayEndWithAnOpenCheck, "day-end-refresh", ui::Icon::refresh},
        {"DayEndReadOnlyState", dayEndReadOnly, "day-end-hub-required", ui::Icon::inbox},
        {"ShiftClosedPanel", shiftClosed, "cash-placeholder", ui::Icon::inbox},
        {"ShiftOpenButton", shiftClosed, "cash-open", ui::Icon::pointOfSale},
        {"ShiftPayIn", shiftOpen, "cash-pay-in", ui::Icon::add},
        {"ShiftPayOut", shiftOpen, "cash-pay-out", ui::Icon::remove},
        {"ShiftInterimReport", shiftOpen, "cash-print-interim", ui::Icon::print},
        {"ShiftClose", shiftOpen, "cash-close", ui::Icon::lock},
        {"KitchenEmpty", [](Bench& b) { kitchen(b, Json::array()); }, "kds-empty", ui::Icon::cookingPot},
        {"KitchenSoldOut", kitchenWithSoldOutRoute, "kds-sold-out", ui::Icon::removeShoppingCart},
        {"KitchenStart", [](Bench& b) { kitchen(b, Json::array({kitchenTicket()})); }, "kds-start-t-1", ui::Icon::flame},
        {"KitchenAllReady", [](Bench& b) { kitchen(b, Json::array({kitchenTicket()})); }, "kds-all-ready-t-1", ui::Icon::doneAll},
        {"HubRequiredGate", hubRequiredOffline, "hub-required", ui::Icon::localNetwork},
        {"TableChecksNewCheck", tableChecks, "table-check-new", ui::Icon::personAdd},
        {"TableChecksCheckRow", tableChecks, "table-check-c-1", ui::Icon::receipt},
        {"TablePickerNoTable", tablePicker, "move-table-none", ui::Icon::shoppingBag},
        {"CourseFireRow", courseFire, "course-fire-2", ui::Icon::send},
        {"PaymentAccountLine", paymentOnANewAccount, "payment-account", ui::Icon::person},
    };
    return cases;
}

// GoogleTest builds a new fixture for each parameter, so no state set on one case's bench reaches
// the next.
class ScreenIconTest : public ::testing::TestWithParam<IconCase> {
protected:
    Bench bench;
};

TEST_P(ScreenIconTest, CarriesItsIcon)
{
    const IconCase& c = GetParam();
    c.setUp(bench);
    // A fatal failure inside the set-up has only left the set-up function. Without this check the
    // test would go on to wait for a control on a half-prepared screen.
    ASSERT_FALSE(HasFatalFailure());
    // Declared outside the lambda so that the widget found by the last poll can still be read once
    // the wait is over.
    QWidget* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        bench.window.settle(1);
        shown = bench.window.shown(q(c.key));
        return shown != nullptr;
    })) << c.key
        << " never showed";
    EXPECT_EQ(iconOf(shown), c.icon) << c.key;
}

// The last argument names each case after its row, as in
// PosScreens/ScreenIconTest.CarriesItsIcon/ReadyListEmpty, so one row can be run with a filter.
INSTANTIATE_TEST_SUITE_P(PosScreens, ScreenIconTest, ::testing::ValuesIn(iconCases()),
                         [](const ::testing::TestParamInfo<IconCase>& shown) { return std::string(shown.param.name); });

} // namespace
