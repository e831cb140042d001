// The table plan: the per-table view model against the store's hub clock, and the screen over a
// fake hub (opening checks, quick sale, read-only mode, the plan's drawing).

#include "features/table_plan/table_plan_canvas.h"
#include "features/table_plan/table_plan_screen.h"
#include "features/table_plan/table_view.h"
#include "base/preferences.h"
#include "platform/host_os.h"
#include "platform/secure_store.h"
#include "pos/client/pos_connection.h"
#include "pos/client/pos_workspace.h"
#include "pos/models/check_lists.h"
#include "pos/models/default_layout.h"
#include "pos/widgets/money_widgets.h"
#include "pos/widgets/pos_banners.h"
#include "pos/widgets/pos_routes.h"
#include "pos_widgets/kit_support.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/table.h"
#include "widgets/pos_scopes.h"

#include "support/fake_cloud.h"
#include "support/fake_hub.h"
#include "support/fake_pos_connection.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QDir>
#include <QPointer>
#include <QTest>

#include <QAccessible>

#include <gtest/gtest.h>

using kit_test::q;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::TestClock;
using testing_support::waitUntil;
using namespace features::table_plan;
using namespace pos;
using namespace pos::client;
using namespace pos::kit;

namespace {

// Feeds the table plan with bootstraps built from small JSON helpers and checks it at two levels:
// TableView computed straight from a store and a test clock, and TablePlanScreen in a window over
// a fake hub. PlanFixture's open() connects the store, hangs the scopes on the page and then adds
// the screen; tests with a floor of their own repeat those steps. Taps end as commands recorded by
// the hub or as ids in opened and openedNew. LivePlanFixture uses a real connection instead, so a
// hub event has to travel through it to the canvas.
Json tableJson(const char* id, const char* area, const char* name, int seats, int x, int y, const char* shape = "SQUARE", bool active = true)
{
    return Json {{"id", id}, {"areaId", area}, {"name", name}, {"seats", seats}, {"shape", shape},  {"x", x},
                 {"y", y},   {"w", 80},        {"h", 80},      {"rotation", 0},  {"active", active}};
}

// The expected figures rest on this floor. Four tables are active, three in the salon and one in
// the garden; t-old is inactive, so a check on it has no tile. Table 10 is listed before 2 and 5,
// so an ordered result must come from sorting, and the garden gives no width or height.
Json configJson()
{
    return Json {
        {"restaurantId", "rest-1"},
        {"centerId", "c-1"},
        {"revision", 1},
        {"areas", Json::array({Json {{"id", "salon"}, {"name", "Salon"}, {"sortOrder", 0}, {"active", true}, {"width", 1000}, {"height", 625}},
                               Json {{"id", "bahce"}, {"name", "Bahçe"}, {"sortOrder", 1}, {"active", true}}})},
        {"tables", Json::array({tableJson("t-10", "salon", "10", 4, 400, 100), tableJson("t-2", "salon", "2", 4, 100, 100),
                                tableJson("t-5", "salon", "5", 2, 250, 300, "ROUND"), tableJson("t-b1", "bahce", "B1", 6, 100, 100),
                                tableJson("t-old", "salon", "Eski", 4, 600, 300, "SQUARE", false)})},
        {"floorItems",
         Json::array({Json {{"id", "w1"}, {"areaId", "salon"}, {"kind", "WALL"}, {"x", 0}, {"y", 0}, {"w", 1000}, {"h", 10}, {"rotation", 0}}})},
        {"settings", Json::object()}};
}

// A null tableId makes a check without a table. Otherwise the table's id also serves as its name,
// so a test that looks at the name in a text sets tableName itself. The two guests are what the
// sums of guests below count on, and total is in kuruş: 9000 reads as 90,00 TL.
Json checkJson(const char* id, qint64 number, const char* tableId, const char* openedAt, Json lines = Json::array(), qint64 total = 0)
{
    Json check {{"id", id},
                {"hubEpoch", 1},
                {"version", 1},
                {"status", "OPEN"},
                {"number", number},
                {"orderType", "DINE_IN"},
                {"businessDate", "2025-03-05"},
                {"openedAt", openedAt},
                {"guestCount", 2},
                {"lines", std::move(lines)},
                {"totals", Json {{"totalKurus", total}}}};
    if (tableId) {
        check["tableId"] = tableId;
        check["tableName"] = tableId;
    }
    return check;
}

// A null firedAt is a line that was never sent to the kitchen, and a null kitchen leaves the
// status out. voided takes back the line's whole quantity of 1 but leaves the kitchen status
// standing, so a line can be READY and void at once.
Json lineJson(const char* id, const char* firedAt, const char* kitchen = nullptr, bool voided = false)
{
    Json line {{"id", id}, {"productId", "p-ayran"}, {"name", "Ayran"}, {"quantity", 1}, {"unitPriceKurus", 2500}};
    if (firedAt)
        line["firedAt"] = firedAt;
    if (kitchen)
        line["kitchenStatus"] = kitchen;
    if (voided)
        line["void"] = Json {{"reason", "Yanlış giriş"}, {"at", "2025-03-05T08:59:00.000Z"}, {"byUserId", "u"}, {"quantity", 1}};
    return line;
}

/// The hub reports this device's user: a waiter who takes orders, or a viewer who does not.
Json me(bool orders)
{
    return Json {{"userId", "user-1"},
                 {"fullName", "Ayşe"},
                 {"restaurantStaffRole", orders ? "WAITER" : "VIEWER"},
                 {"permissions", orders ? Json::array({"POS_VIEW", "POS_ORDER_ENTRY"}) : Json::array({"POS_VIEW"})}};
}

// The default server time equals the test clock's start at 09:00, which makes the hub's offset
// zero. A test that wants the two clocks apart passes another time. orders decides the permissions
// the hub reports for the user.
Json bootstrapWith(Json checks, const char* serverTime = "2025-03-05T09:00:00.000Z", bool orders = true)
{
    Json b = kit_test::bootstrapJson(kit_test::menu(), configJson(), std::move(checks), me(orders));
    b["serverTime"] = serverTime;
    return b;
}

// Only for a store that already has its configuration and for an id found in it, because the
// result of the lookup is dereferenced.
PosTable tableOf(const PosStore& store, const char* id)
{
    return *store.config()->table(q(id));
}

} // namespace

// ----- the view model

TEST(TableViewTest, FlipsToIdleAtExactlyThirtyMinutesOnAnOffsetHubClock)
{
    TestClock clock; // this device: 09:00:00
    kit_test::HubStore hub;
    // The hub's clock runs 7 minutes ahead; the last line went to the kitchen at 08:37 hub time.
    hub.connect(
        bootstrapWith(Json::array({checkJson("c1", 1, "t-2", "2025-03-05T08:20:00.000Z", Json::array({lineJson("l1", "2025-03-05T08:37:00.000Z")}))}),
                      "2025-03-05T09:07:00.000Z"));
    const PosTable table = tableOf(*hub.store, "t-2");
    // 29:59.999 after the last activity: not idle yet.
    clock.setNow(QDateTime::fromString(q("2025-03-05T08:59:59.999Z"), Qt::ISODateWithMs));
    TableView view = TableView::of(*hub.store, table, q("Salon"));
    // Idleness runs from the last line sent to the kitchen, not from the opening. The device's
    // 08:59:59.999 is 09:06:59.999 on the hub, 29:59.999 after 08:37; counted from the opening at
    // 08:20 the table would be idle long since.
    EXPECT_FALSE(view.idle);
    // Counted from the opening: 09:06:59.999 less 08:20 is 46:59.999, and the unfinished minute is
    // dropped. On the device's own clock it would be 39.
    EXPECT_EQ(view.minutes, 46);
    EXPECT_EQ(view.style().borderWidth, 1.5);
    clock.setNow(QDateTime::fromString(q("2025-03-05T09:00:00.000Z"), Qt::ISODateWithMs));
    // A view is a snapshot of the moment of() was called, so it has to be made again after the
    // clock moves. One millisecond later the gap is exactly 30:00, and the limit itself already
    // counts as idle.
    view = TableView::of(*hub.store, table, q("Salon"));
    EXPECT_TRUE(view.idle);
    EXPECT_EQ(view.style().border, tableColours::idle);
    EXPECT_EQ(view.style().borderWidth, 2.5);
    EXPECT_TRUE(view.semanticsLabel().endsWith(q("30 dakikadır yeni sipariş yok")));
}

TEST(TableViewTest, StatesColoursAndLabels)
{
    TestClock clock;
    kit_test::HubStore hub;
    // Table t-10 gets three entries: this check with its bill requested, c3 with a ready line, and
    // o1, which is known only from the occupancy list. Status, guests, minutes and total each have
    // to be gathered across them.
    Json billed = checkJson("c2", 2, "t-10", "2025-03-05T08:50:00.000Z", Json::array(), 12000);
    billed["billRequestedAt"] = "2025-03-05T08:58:00.000Z";
    Json ready = checkJson("c3", 3, "t-10", "2025-03-05T08:55:00.000Z", Json::array({lineJson("l1", "2025-03-05T08:56:00.000Z", "READY")}), 5000);
    ready["waiterName"] = "Mehmet";
    // The line still carries READY from the kitchen, but its void has to win. It was never fired
    // either, so it does not count as activity.
    Json voidedReady = checkJson("c4", 4, "t-5", "2025-03-05T08:15:00.000Z", Json::array({lineJson("l2", nullptr, "READY", true)}), 0);
    Json future = checkJson("c5", 5, "t-b1", "2025-03-05T09:30:00.000Z");
    Json b = bootstrapWith(Json::array({billed, ready, voidedReady, future}));
    b["occupancy"] = Json::array(
        {Json {{"id", "o1"}, {"tableId", "t-10"}, {"number", 9}, {"status", "OPEN"}, {"guestCount", 3}, {"openedAt", "2025-03-05T08:40:00.000Z"}},
         // The occupancy entry of a check held in full is the same check.
         Json {{"id", "c5"}, {"tableId", "t-b1"}, {"number", 5}, {"status", "OPEN"}, {"guestCount", 2}, {"openedAt", "2025-03-05T09:30:00.000Z"}}});
    hub.connect(b);

    const TableView free = TableView::of(*hub.store, tableOf(*hub.store, "t-2"), q("Salon"));
    EXPECT_TRUE(free.free());
    EXPECT_EQ(free.status().label, q("Boş"));
    EXPECT_TRUE(free.facts().isEmpty());
    EXPECT_EQ(free.style(), (FloorTableStyle {QColor(Qt::white), QColor(0xCB, 0xD5, 0xD0), QColor(0xE3, 0xE8, 0xE5), 1.0}));
    EXPECT_EQ(free.semanticsLabel(), q("Masa 2, Boş"));

    // Bill on one check, a ready line on another: the bill wins; the first named waiter is the second check's.
    const TableView busy = TableView::of(*hub.store, tableOf(*hub.store, "t-10"), q("Salon"));
    EXPECT_EQ(busy.status().label, q("Hesap istendi"));
    EXPECT_EQ(busy.colours(), std::make_pair(QColor(0xA3, 0x5F, 0x00), QColor(0xFF, 0xF3, 0xDD)));
    EXPECT_TRUE(busy.hasReady());
    EXPECT_EQ(busy.waiterName(), q("Mehmet"));
    // 2 and 2 from the full checks plus 3 from the occupancy entry o1.
    EXPECT_EQ(busy.guests(), 7);
    // The oldest entry decides: o1 was opened at 08:40, before c2 at 08:50 and c3 at 08:55, and
    // the hub clock stands at 09:00.
    EXPECT_EQ(busy.minutes, 20);
    EXPECT_EQ(busy.facts(), q("7 kişi · 20 dk"));
    // 12000 and 5000 kuruş make 170,00 TL. The occupancy entry brings no amount but still counts
    // as the third check.
    EXPECT_EQ(busy.semanticsLabel(), q("Masa 10, Hesap istendi, 7 kişi, 170,00 TL, 20 dakika, 3 adisyon"));

    // A ready line that was voided later is not ready; 45 minutes without a fired line is idle.
    const TableView voided = TableView::of(*hub.store, tableOf(*hub.store, "t-5"), q("Salon"));
    EXPECT_FALSE(voided.hasReady());
    EXPECT_EQ(voided.status().label, q("Dolu"));
    EXPECT_TRUE(voided.idle);

    // Opened ahead of the hub clock: 0 minutes, not idle, and its occupancy entry is not a second check.
    const TableView ahead = TableView::of(*hub.store, tableOf(*hub.store, "t-b1"), q("Bahçe"));
    EXPECT_EQ(ahead.minutes, 0);
    EXPECT_FALSE(ahead.idle);
    EXPECT_EQ(ahead.entryCount(), 1);
    EXPECT_EQ(ahead.guests(), 2);
}

TEST(TableViewTest, TableNamesSortNumbersFirst)
{
    // Sorted as plain text these would give 1, 10, 2. Numeric names have to go by value and stand
    // before the worded ones.
    QStringList names {q("10"), q("2"), q("Bar"), q("1"), q("bar")};
    QList<PosTable> tables;
    for (const QString& n : names) {
        PosTable t;
        t.name = n;
        tables.append(t);
    }
    // compareTableNames answers with a sign, and the sort needs a strict "comes before", so only a
    // negative result counts. The stable sort keeps the input order of names that compare as
    // equal.
    std::stable_sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return compareTableNames(a, b) < 0; });
    QStringList sorted;
    for (const PosTable& t : tables)
        sorted.append(t.name);
    EXPECT_EQ(sorted, (QStringList {q("1"), q("2"), q("10"), q("Bar"), q("bar")}));
}

// ----- the screen

namespace {

// clock comes first among the members so that the test time holds before the store and window are
// made and until both are gone.
struct PlanFixture : testing::Test {
    TestClock clock;
    kit_test::HubStore hub;
    kit_test::Window window {QSize(1280, 860)};
    testing_support::FakePosConnection connection;
    // Filled by the two routes set in open(): opened gets the id of a check that already existed,
    // openedNew that of a check just created. A test can thus tell which way a tap went.
    QStringList opened;
    QStringList openedNew;
    TablePlanScreen* screen = nullptr;

    // One role feeds both sides. A viewer gets no order permission in the hub's bootstrap and a
    // viewer's StaffAccess on the page, so the two cannot contradict each other.
    void open(Json checks = Json::array(), core::RestaurantStaffRole role = core::RestaurantStaffRole::waiter)
    {
        hub.connect(bootstrapWith(std::move(checks), "2025-03-05T09:00:00.000Z", role != core::RestaurantStaffRole::viewer));
        // The scopes are children of the page and the screen is made without arguments, so it has
        // to find its connection, store and rights through its ancestors.
        new widgets::PosConnectionScope(window.page, &connection);
        new widgets::PosStoreScope(window.page, hub.store.get());
        new ui::StaffAccessScope(window.page, core::StaffAccess(role));
        PosRouteTable routes;
        // The routes only note the id and open nothing, so the plan stays in front and a test can
        // go on tapping.
        routes.openCheck = [this](QWidget*, const QString& id) { opened.append(id); };
        routes.openNewCheck = [this](QWidget*, const QString& id) { openedNew.append(id); };
        new PosRoutes(window.page, routes);
        screen = new TablePlanScreen();
        window.page->layout()->addWidget(screen);
        window.settle(6);
    }

    // Null when the canvas has no tile for the id, as for a table added later or one that is not
    // on the plan.
    TableTile* tile(const char* id) { return screen->canvas()->tile(q(id)); }

    // Has to be set before the tap that sends the command. The reply echoes the id, order type and
    // table of the command, because the device picks the check's id itself and must find the same
    // check in the answer.
    void answerCommands()
    {
        hub.hub.on("POST", "/hub/v1/commands", [](const RecordedRequest& request) {
            const Json body = request.json();
            const Json payload = body["payload"];
            Json check = checkJson("x", 21, nullptr, "2025-03-05T09:00:00.000Z");
            check["id"] = payload["checkId"];
            check["orderType"] = payload["orderType"];
            // A counter sale may send no table, or null for it. The check then stays without one
            // instead of carrying a null tableId.
            if (payload.contains("tableId") && payload["tableId"].is_string())
                check["tableId"] = payload["tableId"];
            return FakeResponse::json(Json {{"seq", 11}, {"checks", Json::array({check})}});
        });
    }
};

} // namespace

TEST_F(PlanFixture, TappingAFreeTableOpensOneCheckAndShowsItsScreenWithThePicker)
{
    answerCommands();
    open();
    ASSERT_NE(tile("t-2"), nullptr);
    kit_test::click(tile("t-2"));
    // The route is called only after the hub has accepted the command, so the id has to be waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return !openedNew.isEmpty(); }));
    const auto sent = hub.hub.requests("POST", "/hub/v1/commands");
    ASSERT_EQ(sent.size(), 1u);
    const Json body = sent[0].json();
    EXPECT_EQ(body["type"], "CHECK_OPENED");
    EXPECT_EQ(body["payload"]["tableId"], "t-2");
    EXPECT_EQ(body["payload"]["orderType"], "DINE_IN");
    EXPECT_EQ(body["payload"]["guestCount"], 0);
    // The first check of a table needs no name of its own; a label such as "Müşteri 2" comes only
    // with a further check.
    EXPECT_FALSE(body["payload"].contains("label"));
    // The id that the new-check route receives must be the one the device put into its command.
    EXPECT_EQ(openedNew, QStringList {QString::fromStdString(body["payload"]["checkId"].get<std::string>())});
    EXPECT_FALSE(screen->opening());
}

TEST_F(PlanFixture, ADoublePressOfQuickSaleSendsOneCommand)
{
    // Holds back the hub's answer, so the second click and the direct call fall in the time when
    // the first command is still under way. The handler shares ownership of the gate through its
    // capture.
    auto gate = hub.hub.gate();
    hub.hub.on("POST", "/hub/v1/commands", [gate](const RecordedRequest& request) {
        gate->wait();
        Json check = checkJson("x", 22, nullptr, "2025-03-05T09:00:00.000Z");
        check["id"] = request.json()["payload"]["checkId"];
        check["orderType"] = "TAKEAWAY";
        return FakeResponse::json(Json {{"seq", 11}, {"checks", Json::array({check})}});
    });
    open();
    auto* quick = window.find<ui::AppButton>(q("tables-quick-sale"));
    ASSERT_NE(quick, nullptr);
    ASSERT_TRUE(quick->isVisibleTo(window.root.get()));
    kit_test::click(quick);
    kit_test::click(quick);
    // Goes past the button, so the button being disabled is not enough: the screen itself has to
    // refuse a second opening while one is running.
    screen->openNew();
    // Once a request is waiting at the gate, the command has certainly been sent and not yet
    // answered, which is the only moment when opening() can be checked as true.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_TRUE(screen->opening());
    EXPECT_FALSE(quick->isEnabled());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !openedNew.isEmpty(); }));
    // A surplus command would come late, so events are run through before the requests are
    // counted.
    window.settle();
    EXPECT_EQ(hub.hub.count("POST", "/hub/v1/commands"), 1);
    EXPECT_EQ(hub.hub.requests("POST", "/hub/v1/commands")[0].json()["payload"]["orderType"], "TAKEAWAY");
    EXPECT_TRUE(quick->isEnabled());
}

TEST_F(PlanFixture, TheHubRefusingTheCheckShowsItsTextAndOpensNothing)
{
    // The refusal comes with status 422 and a text. The screen shows that text word for word and
    // must leave the opening state again, or no further table could be opened.
    hub.hub.on("POST", "/hub/v1/commands", [](const RecordedRequest&) {
        return FakeResponse::json(Json {{"code", "TABLE_NOT_FOUND"}, {"message", "Masa bulunamadı."}}, 422);
    });
    open();
    kit_test::click(tile("t-2"));
    ASSERT_TRUE(waitUntil([&] { return !window.toastTexts().isEmpty(); }));
    EXPECT_EQ(window.toastTexts(), QStringList {q("Masa bulunamadı.")});
    EXPECT_TRUE(openedNew.isEmpty());
    EXPECT_FALSE(screen->opening());
}

TEST_F(PlanFixture, ATableWithOneCheckOpensItAndLooseChecksShow)
{
    // The check sits on t-old, which is inactive and has no tile. It can be reached only through
    // the row of loose checks.
    Json loose = checkJson("c-old", 3, "t-old", "2025-03-05T08:30:00.000Z", Json::array(), 4500);
    // Replaces the id that checkJson uses as the name, since the chip is expected to say "Masa
    // Eski".
    loose["tableName"] = "Eski";
    open(Json::array({checkJson("c-1", 1, "t-10", "2025-03-05T08:50:00.000Z", Json::array(), 9000), loose}), core::RestaurantStaffRole::viewer);
    // A user without order rights: a free table does nothing, a table with one check opens it.
    kit_test::click(tile("t-2"));
    // A command travels asynchronously, so a count of zero straight after the tap would prove
    // nothing. The marker goes through first.
    hub.passMarker();
    EXPECT_EQ(hub.hub.count("POST", "/hub/v1/commands"), 0);
    // The button still exists for a viewer and is only hidden, which is why it can be looked up
    // and asked for its visibility.
    EXPECT_EQ(window.find<ui::AppButton>(q("tables-quick-sale"))->isVisibleTo(window.root.get()), false);
    kit_test::click(tile("t-10"));
    EXPECT_EQ(opened, QStringList {q("c-1")});
    // The check of an inactive table is loose.
    auto* chip = window.find<QWidget>(q("loose-check-c-old"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->accessibleName(), q("Masa Eski · Adisyon 3 · 45,00 TL"));
    // The wide row of loose checks is one chip high and shows the chip whole.
    auto* strip = window.find<QWidget>(q("tables-loose"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->height(), features::table_plan::TablePlanScreen::kLooseStripHeight);
    // The number is checked beside the constant, so changing the constant alone does not go
    // unnoticed.
    EXPECT_EQ(strip->height(), 48);
    EXPECT_EQ(chip->height(), 48);
    kit_test::click(chip);
    EXPECT_EQ(opened, (QStringList {q("c-1"), q("c-old")}));
}

// The loose chips (wide) and the rows of loose checks and tables (compact) are kept by key: a
// new state of the store that keeps the checks and tables keeps every widget with the new
// figures in place, and a loose check that goes takes its chip or row with it.
TEST_F(PlanFixture, LooseChipsAndCompactRowsAreKeptByKey)
{
    // total changes only c-1 on table 10, and withLoose decides whether c-old exists. Two calls
    // that differ in one argument therefore change exactly one thing on the screen.
    const auto checksWith = [](qint64 total, bool withLoose) {
        Json loose = checkJson("c-old", 3, "t-old", "2025-03-05T08:30:00.000Z", Json::array(), 4500);
        loose["tableName"] = "Eski";
        Json checks = Json::array({checkJson("c-1", 1, "t-10", "2025-03-05T08:50:00.000Z", Json::array(), total)});
        if (withLoose)
            checks.push_back(loose);
        return checks;
    };
    // Applies a whole new bootstrap to the same store without a request to the hub. The screen
    // sees a complete new state and has to match it to its widgets by key.
    const auto serve = [&](Json checks) {
        hub.store->applyBootstrap(PosBootstrap::fromJson(bootstrapWith(std::move(checks))));
        window.settle(6);
    };
    open(checksWith(9000, true));
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "wide");
        if (compact) {
            // The wide round ended without the loose check, so it is brought back before the
            // window is narrowed; otherwise the first key would have no widget.
            serve(checksWith(9000, true));
            window.root->resize(420, 800);
            window.settle(6);
        }
        // The order matters below: entry 0 is the loose check that goes away later, and entry 3 is
        // table 10, whose amount changes.
        const QStringList keys = compact ? QStringList {q("loose-check-c-old"), q("table-t-2"), q("table-t-5"), q("table-t-10")}
                                         : QStringList {q("loose-check-c-old")};
        // QPointer turns null when its widget is deleted. That tells a deleted widget from a
        // hidden one, and a new widget that happened to get the old address could not pass for the
        // kept one.
        std::vector<QPointer<QWidget>> kept;
        for (const QString& key : keys) {
            kept.emplace_back(window.shown(key));
            ASSERT_FALSE(kept.back().isNull()) << key.toStdString();
            EXPECT_TRUE(window.find(compact ? q("tables-rows") : q("tables-loose"))->isAncestorOf(kept.back())) << key.toStdString();
        }

        serve(checksWith(12000, true));
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(window.shown(keys[qsizetype(i)]), kept[i].data()) << keys[qsizetype(i)].toStdString() << " was made again";
        // Keeping the widget is only half of the rule: the kept row must also show the new sum,
        // 12000 instead of 9000.
        if (compact) {
            auto* total = kept[3]->findChild<pos::kit::MoneyText*>();
            ASSERT_NE(total, nullptr);
            EXPECT_EQ(total->amount(), 12000);
        }

        serve(checksWith(12000, false));
        EXPECT_TRUE(kept[0].isNull()) << "the loose check's widget is deleted";
        // Starts at 1 because entry 0 has just gone. In the wide layout nothing is left to check;
        // in the compact one the three table rows must have outlived the removal.
        for (size_t i = 1; i < kept.size(); ++i)
            EXPECT_EQ(window.shown(keys[qsizetype(i)]), kept[i].data()) << keys[qsizetype(i)].toStdString();
    }
}

// The area tabs are made once per set of areas and layout: a check opened or closed changes an
// area's busy count on the same tab, and choosing another area moves the selection there, while
// the tab in focus keeps it.
TEST_F(PlanFixture, AreaTabsKeepTheirWidgetsWhileCountsAndTheChosenAreaChange)
{
    const auto serve = [&](Json checks) {
        hub.store->applyBootstrap(PosBootstrap::fromJson(bootstrapWith(std::move(checks))));
        window.settle(6);
    };
    // The two states differ only by c-2 in the garden, so the salon's count must stay at 1 while
    // the garden's becomes 1.
    const Json salonOnly = Json::array({checkJson("c-1", 1, "t-10", "2025-03-05T08:50:00.000Z")});
    const Json both = Json::array({checkJson("c-1", 1, "t-10", "2025-03-05T08:50:00.000Z"), checkJson("c-2", 2, "t-b1", "2025-03-05T08:55:00.000Z")});
    open(salonOnly);
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "wide");
        if (compact) {
            window.root->resize(420, 800);
            window.settle(6);
        }
        // The wide round ends with the garden chosen and the salon empty. This state and the click
        // on the salon give the compact round the same start.
        serve(salonOnly);
        kit_test::click(window.shown<QWidget>(q("area-salon")));
        window.settle(6);
        const QPointer<ui::FilterTabs> tabs = window.shown<ui::FilterTabs>(q("tables-areas"));
        ASSERT_FALSE(tabs.isNull());
        const QPointer<ui::ChoiceChip> salon = tabs->tab(q("salon"));
        const QPointer<ui::ChoiceChip> bahce = tabs->tab(q("bahce"));
        ASSERT_TRUE(salon && bahce);
        EXPECT_EQ(salon->countText(), std::optional<QString>(q("1")));
        // The focus goes to the garden while the salon is still the chosen area, which shows that
        // focus and selection are kept apart.
        bahce->setFocus();
        ASSERT_TRUE(waitUntil([&] { return bahce->hasFocus(); }));

        // A check opens in the garden: the same tabs, the garden's count on its own tab.
        serve(both);
        EXPECT_EQ(window.shown<ui::FilterTabs>(q("tables-areas")), tabs.data()) << "the tabs were made again";
        ASSERT_TRUE(salon && bahce);
        EXPECT_EQ(tabs->tab(q("bahce")), bahce.data());
        EXPECT_EQ(bahce->countText(), std::optional<QString>(q("1")));
        EXPECT_EQ(salon->countText(), std::optional<QString>(q("1")));
        EXPECT_TRUE(bahce->hasFocus());

        // Choosing the garden selects its tab on the same row of tabs.
        kit_test::click(bahce);
        window.settle(6);
        EXPECT_EQ(screen->selectedArea(), q("bahce"));
        EXPECT_EQ(window.shown<ui::FilterTabs>(q("tables-areas")), tabs.data());
        ASSERT_TRUE(salon && bahce);
        // The selection has to move between the two existing tabs: one gains it and the other
        // loses it, with no new row of tabs.
        EXPECT_TRUE(bahce->isSelected());
        EXPECT_FALSE(salon->isSelected());

        // The salon's check closes: its count goes, on the same tab.
        serve(Json::array({checkJson("c-2", 2, "t-b1", "2025-03-05T08:55:00.000Z")}));
        EXPECT_EQ(window.shown<ui::FilterTabs>(q("tables-areas")), tabs.data());
        ASSERT_TRUE(salon);
        // An area without open checks shows a 0; the count text is still there and not left out.
        EXPECT_EQ(salon->countText(), std::optional<QString>(q("0")));
    }
}

TEST_F(PlanFixture, ARenamedOrNewAreaChangesOnlyItsOwnTabAndTheModeToggleStays)
{
    open(Json::array());
    const QPointer<ui::FilterTabs> tabs = window.shown<ui::FilterTabs>(q("tables-areas"));
    ASSERT_FALSE(tabs.isNull());
    const QPointer<ui::ChoiceChip> salon = tabs->tab(q("salon"));
    const QPointer<ui::ChoiceChip> bahce = tabs->tab(q("bahce"));
    ASSERT_TRUE(salon && bahce);
    // The focus is put on the tab that the change does not touch. If the row were rebuilt, the
    // focus would be lost even though the salon itself is unchanged.
    salon->setFocus();
    ASSERT_TRUE(waitUntil([&] { return salon->hasFocus(); }));

    // The hub renames the garden and adds a floor: the same row, the same two tabs, one new tab.
    Json b = bootstrapWith(Json::array());
    // Index 1 is the garden in configJson. Its id stays "bahce", and tabs are looked up by id, so
    // the new name has to appear on the old tab.
    b["config"]["areas"][1]["name"] = "Teras";
    b["config"]["areas"].push_back(Json {{"id", "kat2"}, {"name", "Kat 2"}, {"sortOrder", 2}, {"active", true}});
    hub.store->applyBootstrap(PosBootstrap::fromJson(b));
    window.settle(6);
    EXPECT_EQ(window.shown<ui::FilterTabs>(q("tables-areas")), tabs.data()) << "the tabs were made again";
    ASSERT_TRUE(salon && bahce);
    EXPECT_EQ(tabs->tab(q("bahce")), bahce.data());
    EXPECT_EQ(bahce->label(), q("Teras"));
    ASSERT_NE(tabs->tab(q("kat2")), nullptr);
    EXPECT_TRUE(salon->hasFocus());
    EXPECT_TRUE(salon->isSelected());

    // Plan to list and back: one toggle throughout, its chosen segment moving.
    const QPointer<QWidget> toggle = window.find<QWidget>(q("tables-mode-list"))->parentWidget();
    kit_test::click(window.find<QWidget>(q("tables-mode-list")));
    window.settle(6);
    EXPECT_EQ(screen->mode(), TablePlanScreen::Mode::list);
    ASSERT_FALSE(toggle.isNull()) << "the toggle was made again";
    EXPECT_TRUE(window.find<ui::ChoiceChip>(q("tables-mode-list"))->isSelected());
    EXPECT_FALSE(window.find<ui::ChoiceChip>(q("tables-mode-plan"))->isSelected());
    kit_test::click(window.find<QWidget>(q("tables-mode-plan")));
    window.settle(6);
    EXPECT_EQ(screen->mode(), TablePlanScreen::Mode::plan);
    EXPECT_TRUE(window.find<ui::ChoiceChip>(q("tables-mode-plan"))->isSelected());
    EXPECT_FALSE(toggle.isNull());
}

TEST_F(PlanFixture, LongPressOffersTheChecksSheetAndASeparateCheck)
{
    answerCommands();
    open(Json::array({checkJson("c-1", 1, "t-10", "2025-03-05T08:50:00.000Z")}));
    // The optional is engaged but names no check, which the screen takes as the wish for a
    // separate one. It is a different answer from an empty optional.
    std::optional<QString> answer = QString();
    QStringList titles;
    // A copy of the page's table with one entry replaced, so that the routes filling opened and
    // openedNew go on working.
    PosRouteTable routes = PosRoutes::of(window.page);
    routes.chooseTableCheck = [&](QWidget*, bool canWrite, QList<PosCheck> checks, QString subtitle,
                                  QString title) -> QCoro::Task<std::optional<QString>> {
        // Packs everything the sheet was given into one text, so a single comparison covers title,
        // area, number of checks and the right to write.
        titles.append(title + q("|") + subtitle + q("|") + QString::number(checks.size()) + (canWrite ? q("|w") : q("|r")));
        co_return answer;
    };
    // Hung on the screen itself, so it is nearer than the routes on the page and is found first.
    new PosRoutes(screen, routes);
    tile("t-10")->longPress();
    ASSERT_TRUE(waitUntil([&] { return !openedNew.isEmpty(); }));
    EXPECT_EQ(titles, QStringList {q("Masa 10|Salon|1|w")});
    const Json payload = hub.hub.requests("POST", "/hub/v1/commands")[0].json()["payload"];
    // The table already has one check, so the separate one is numbered 2.
    EXPECT_EQ(payload["label"], "Müşteri 2");
    EXPECT_EQ(payload["tableId"], "t-10");
}

TEST_F(PlanFixture, InCloudReadOnlyModeNoWriteControlShowsAndTheBannerSaysWhy)
{
    open(Json::array({checkJson("c-1", 1, "t-10", "2025-03-05T08:50:00.000Z")}));
    // Stands for what the cloud knows when the hub is out of reach: the same floor and check, with
    // the time of the last update that the heading has to show.
    PosCloudSnapshot snapshot;
    snapshot.config = PosRestaurantConfig::fromJson(configJson());
    snapshot.updatedAt = q("2025-03-05T08:58:00.000Z");
    snapshot.checks = QList<PosCheck> {PosCheck::fromJson(checkJson("c-1", 1, "t-10", "2025-03-05T08:50:00.000Z"))};
    hub.store->applyCloudSnapshot(snapshot);
    auto* banners = new PosBanners();
    window.page->layout()->addWidget(banners);
    // The store already holds the cloud's data at this point. The change of the connection's state
    // is what brings up the banner.
    connection.setState(PosConnectionState::cloudReadOnly);
    window.settle(6);

    EXPECT_EQ(banners->shownKeys(), QStringList {q("pos-banner-cloud-read-only")});
    EXPECT_FALSE(window.find<ui::AppButton>(q("tables-quick-sale"))->isVisibleTo(window.root.get()));
    auto* heading = screen->findChild<ui::PageHeading*>(q("tables-heading"));
    ASSERT_NE(heading, nullptr);
    // 08:58 UTC on the Istanbul clock, whatever the machine's zone.
    const QString freshness = q("Son güncelleme: 11:58");
    EXPECT_EQ(heading->subtitleLabel()->text(), q("Dolu 1 · Boş 3 · ") + freshness);
    // Tapping a free table sends nothing; the table with its check still opens it for reading.
    kit_test::click(tile("t-2"));
    // Calls the action directly, since the button is hidden. Read-only mode has to hold in the
    // screen too and not just in what it displays.
    screen->openNew();
    hub.passMarker();
    EXPECT_EQ(hub.hub.count("POST", "/hub/v1/commands"), 0);
    kit_test::click(tile("t-10"));
    EXPECT_EQ(opened, QStringList {q("c-1")});
}

TEST_F(PlanFixture, AreasTabsListModeAndTheCounter)
{
    open(Json::array({checkJson("c-1", 1, "t-10", "2025-03-05T08:50:00.000Z", Json::array(), 9000)}));
    EXPECT_EQ(screen->selectedArea(), q("salon"));
    auto* heading = screen->findChild<ui::PageHeading*>(q("tables-heading"));
    // Counted over both areas although only the salon is shown: of the four active tables t-10 is
    // busy, while t-2, t-5 and t-b1 are free.
    EXPECT_EQ(heading->subtitleLabel()->text(), q("Dolu 1 · Boş 3"));
    // Tables 2, 5, 10 of the salon, the inactive one left out.
    QStringList ids;
    for (TableTile* t : screen->canvas()->tiles())
        ids.append(t->view().table.id);
    EXPECT_EQ(ids, (QStringList {q("t-2"), q("t-5"), q("t-10")}));

    kit_test::click(window.find<QWidget>(q("tables-mode-list")));
    window.settle(6);
    EXPECT_EQ(screen->mode(), TablePlanScreen::Mode::list);
    auto* list = window.find<ui::DataTableLite>(q("tables-list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 3);
    // Rows follow the same order as the tiles, so table 10 is the last of three even though the
    // configuration lists it first.
    EXPECT_EQ(list->rowKey(2), q("table-row-t-10"));
    const auto cells = list->cellsOf(2);
    EXPECT_EQ(cells[0].text, q("Masa 10"));
    // Opened at 08:50 with the hub clock at 09:00.
    EXPECT_EQ(cells[4].text, q("10 dk"));
    EXPECT_EQ(cells[5].text, q("90,00 TL"));
    EXPECT_EQ(cells[6].text, q("Dolu"));

    kit_test::click(window.find<QWidget>(q("area-bahce")));
    window.settle(6);
    EXPECT_EQ(screen->selectedArea(), q("bahce"));
    // Read from the list found before the area was changed, so the same list widget is filled
    // again, now with B1 alone.
    EXPECT_EQ(list->rowCount(), 1);
}

TEST_F(PlanFixture, ZoomStepsAndTapArea)
{
    open();
    TablePlanCanvas* canvas = screen->canvas();
    // A small floor in a large window is enlarged to fit, but by no more than one and a half
    // times.
    EXPECT_LE(canvas->fitScale(), 1.5);
    // Steps multiply: two of 1.25 give 1.5625, not 1.5. The zoom is counted on top of the fitted
    // scale, which is why it starts at 1.
    canvas->scaleBy(1.25);
    EXPECT_NEAR(canvas->zoom(), 1.25, 1e-9);
    canvas->scaleBy(1.25);
    EXPECT_NEAR(canvas->zoom(), 1.5625, 1e-9);
    canvas->resetZoom();
    canvas->scaleBy(1.25);
    canvas->scaleBy(0.8);
    EXPECT_NEAR(canvas->zoom(), 1, 1e-12);
    // Going in by 1.25 and out by 0.8 has to end at an exact identity and not merely near it, so
    // no trace of rounding stays in the transform.
    EXPECT_TRUE(canvas->zoomTransform().isIdentity());
    // The fitted plan is the lower limit: from 1, a step of 0.8 changes nothing.
    canvas->scaleBy(0.8);
    EXPECT_TRUE(canvas->zoomTransform().isIdentity());
    // Ten steps would come to about 9.3, so the zoom has to stop at its upper limit of 4.
    for (int i = 0; i < 10; ++i)
        canvas->scaleBy(1.25);
    EXPECT_NEAR(canvas->zoom(), 4, 1e-9);
    canvas->resetZoom();
    window.settle();

    // A click on a chair (outside the body) reaches no table; on the body it does.
    answerCommands();
    TableTile* t = tile("t-2");
    // placedInCanvas gives the table's body in canvas coordinates, while mouse events need the
    // tile's own. Taking off the tile's top left corner turns one into the other.
    const QRectF placed = t->placedInCanvas().translated(-QPointF(t->geometry().topLeft()));
    // Eight pixels above the body is still on the tile, which is larger than the table because the
    // chairs stand around it.
    QTest::mouseClick(t, Qt::LeftButton, Qt::NoModifier, QPoint(int(placed.center().x()), int(placed.top() - 8)));
    hub.passMarker();
    EXPECT_EQ(hub.hub.count("POST", "/hub/v1/commands"), 0);
    QTest::mouseClick(t, Qt::LeftButton, Qt::NoModifier, placed.center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return !openedNew.isEmpty(); }));
}

// A tap shows the touch ink inside the table's own outline: over a round table's body, never in
// the corners of its box.
TEST_F(PlanFixture, ATapShowsItsInkWithinTheTablesOutline)
{
    open();
    answerCommands();
    TableTile* t = tile("t-5");
    ASSERT_NE(t, nullptr);
    // The check below needs a round table: only there does the box around the body have corners
    // that lie outside the outline.
    ASSERT_EQ(t->view().table.shape, PosTableShape::round);
    const QRectF placed = t->placedInCanvas().translated(-QPointF(t->geometry().topLeft()));
    // On the middle axis just below the top edge, which is inside the circle.
    const QPoint inside(int(placed.center().x()), int(placed.top() + placed.height() * 0.06) + 1);
    // Three pixels in from the box's corner lies within the box but outside the circle, so a
    // rectangular ink would show up here.
    const QPoint corner = (placed.topLeft() + QPointF(3, 3)).toPoint();
    const QImage before = t->grab().toImage();
    // Pressed without a release, so the ink is still at full strength when the picture is taken.
    QTest::mousePress(t, Qt::LeftButton, Qt::NoModifier, placed.center().toPoint());
    window.settle();
    EXPECT_EQ(t->inkStrength(), 1);
    const QImage pressed = t->grab().toImage();
    // The grabbed image is measured in device pixels and the points in logical ones, so the points
    // are scaled before a pixel is read.
    const qreal dpr = pressed.devicePixelRatio();
    EXPECT_NE(pressed.pixelColor(inside * dpr), before.pixelColor(inside * dpr)) << "the ink shows on the body";
    EXPECT_EQ(pressed.pixelColor(corner * dpr), before.pixelColor(corner * dpr)) << "and not outside its outline";
    QTest::mouseRelease(t, Qt::LeftButton, Qt::NoModifier, placed.center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return !openedNew.isEmpty(); }));
}

// Each floor item is named for assistive tools by its kind and its text, over its place.
TEST_F(PlanFixture, FloorItemsAreNamedByTheirKindAndText)
{
    Json config = configJson();
    const auto item = [](const char* id, const char* kind, std::optional<const char*> label, int x) {
        Json i {{"id", id}, {"areaId", "salon"}, {"kind", kind}, {"x", x}, {"y", 500}, {"w", 60}, {"h", 60}, {"rotation", 0}};
        // A missing label leaves the key out, so the item has no text at all instead of an empty
        // one.
        if (label)
            i["label"] = *label;
        return i;
    };
    // Each entry stands for one naming case. Wall and bar have no text and go by their kind; the
    // plant's text is trimmed and put after its kind; the kitchen's text equals the name of its
    // kind and is not said twice.
    config["floorItems"] = Json::array({item("w", "WALL", std::nullopt, 0), item("b", "BAR", std::nullopt, 100), item("p", "PLANT", "  Saksı ", 200),
                                        item("k", "KITCHEN", "Mutfak", 300), item("x", "LABEL", "Giriş", 400)});
    // open() always serves configJson(), so a test with its own floor connects the store and hangs
    // up the scopes by itself. No routes are set because nothing gets opened here.
    hub.connect(kit_test::bootstrapJson(kit_test::menu(), config, Json::array(), me(true)));
    new widgets::PosConnectionScope(window.page, &connection);
    new widgets::PosStoreScope(window.page, hub.store.get());
    new ui::StaffAccessScope(window.page, core::StaffAccess(core::RestaurantStaffRole::waiter));
    screen = new TablePlanScreen();
    window.page->layout()->addWidget(screen);
    window.settle(6);
    const std::pair<const char*, const char*> names[] = {{"w", "Duvar"}, {"b", "Bar"}, {"p", "Bitki: Saksı"}, {"k", "Mutfak"}, {"x", "Yazı: Giriş"}};
    for (const auto& [id, name] : names) {
        QWidget* mark = screen->findChild<QWidget*>(q("floor-item-") + q(id));
        ASSERT_NE(mark, nullptr) << id;
        EXPECT_EQ(mark->accessibleName(), q(name));
        EXPECT_TRUE(mark->isVisibleTo(window.root.get())) << id;
        EXPECT_TRUE(mark->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a tap goes to the plan under it";
        // Assistive tools read this interface and not the widget's property, so the name is
        // checked in both places along with the role.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(mark);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), QAccessible::Graphic);
        EXPECT_EQ(read->text(QAccessible::Name), q(name));
    }
}

TEST_F(PlanFixture, TheSeededFloorIsDrawnForReview)
{
    // The sandbox's floor: the default layout of its restaurant, with a few open checks.
    const PosDefaultLayout layout = posDefaultLayout(q("c0a80001-0000-4000-8000-000000000001"));
    // configJson() only lends the outer frame. Its areas, tables and floor items are emptied and
    // filled from the default layout, so no table of the small test floor is mixed in.
    Json config = configJson();
    config["areas"] = Json::array();
    config["tables"] = Json::array();
    config["floorItems"] = Json::array();
    for (const PosArea& a : layout.areas)
        config["areas"].push_back(a.toJson());
    for (const PosTable& t : layout.tables)
        config["tables"].push_back(t.toJson());
    for (const PosFloorItem& i : layout.floorItems)
        config["floorItems"].push_back(i.toJson());
    // Taken by position, because the ids come from the layout and are not written out in the test.
    const QString t1 = layout.tables[0].id;
    const QString t6 = layout.tables[5].id;
    const QString t8 = layout.tables[7].id;
    // Made without a table because checkJson takes a plain C string; the id from the layout is set
    // on the next line. This check has a ready line and c3 a requested bill, so the picture shows
    // different states.
    Json c1 = checkJson("c1", 1, nullptr, "2025-03-05T08:40:00.000Z", Json::array({lineJson("l1", "2025-03-05T08:42:00.000Z", "READY")}), 48500);
    c1["tableId"] = t1.toStdString();
    Json c2 = checkJson("c2", 2, nullptr, "2025-03-05T08:10:00.000Z", Json::array(), 23000);
    c2["tableId"] = t6.toStdString();
    Json c3 = checkJson("c3", 3, nullptr, "2025-03-05T08:45:00.000Z", Json::array(), 61000);
    c3["tableId"] = t8.toStdString();
    c3["billRequestedAt"] = "2025-03-05T08:58:00.000Z";
    Json b = kit_test::bootstrapJson(kit_test::menu(), config, Json::array({c1, c2, c3}), me(true));
    hub.connect(b);
    new widgets::PosConnectionScope(window.page, &connection);
    new widgets::PosStoreScope(window.page, hub.store.get());
    new ui::StaffAccessScope(window.page, core::StaffAccess(core::RestaurantStaffRole::waiter));
    screen = new TablePlanScreen();
    window.page->layout()->addWidget(screen);
    window.settle(8);
    ASSERT_EQ(screen->canvas()->tiles().size(), 12);
    EXPECT_TRUE(screen->canvas()->tile(t1)->findChild<QWidget*>(q("table-ready-") + t1)->isVisibleTo(window.root.get()));
    // The picture is written beside the test program, so the test also fails when that directory
    // cannot be written to.
    ASSERT_TRUE(window.root->grab().toImage().save(QDir(QCoreApplication::applicationDirPath()).filePath(q("table-plan.png"))));
}

// The zoom bar floats over the frame's bottom right corner; the fitted plan keeps clear of it at
// the plan's widths of a 1024 and a 1366 px window and at phone width, so a tap meant for the
// corner table (12 on the seeded floor) never lands on "Yakınlaştır".
TEST_F(PlanFixture, TheZoomBarCoversNoTableOfTheFittedPlan)
{
    const PosDefaultLayout layout = posDefaultLayout(q("c0a80001-0000-4000-8000-000000000001"));
    Json config = configJson();
    config["areas"] = Json::array();
    config["tables"] = Json::array();
    config["floorItems"] = Json::array();
    for (const PosArea& a : layout.areas)
        config["areas"].push_back(a.toJson());
    for (const PosTable& t : layout.tables)
        config["tables"].push_back(t.toJson());
    for (const PosFloorItem& i : layout.floorItems)
        config["floorItems"].push_back(i.toJson());
    hub.connect(kit_test::bootstrapJson(kit_test::menu(), config, Json::array(), me(true)));
    new widgets::PosConnectionScope(window.page, &connection);
    new widgets::PosStoreScope(window.page, hub.store.get());
    new ui::StaffAccessScope(window.page, core::StaffAccess(core::RestaurantStaffRole::waiter));
    screen = new TablePlanScreen();
    window.page->layout()->addWidget(screen);
    window.settle(8);
    for (const QSize size : {QSize(952, 700), QSize(1294, 740), QSize(420, 860)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        window.root->resize(size);
        window.settle(8);
        TablePlanCanvas* canvas = screen->canvas();
        if (!canvas->isVisibleTo(window.root.get()))
            continue; // the phone layout may show the list
        // The bar is reached through one of its buttons, as the button's parent.
        auto* bar = canvas->findChild<QWidget*>(q("tables-zoom-in"))->parentWidget();
        const QRect barPlace(bar->mapTo(canvas, QPoint(0, 0)), bar->size());
        ASSERT_EQ(canvas->tiles().size(), 12);
        for (TableTile* t : canvas->tiles()) {
            const QRectF body = t->placedInCanvas().translated(-QPointF(t->geometry().topLeft()));
            // The body is mapped through its tile to the canvas, so that it and the bar are
            // measured from the same corner. Only the body counts here, without the chairs, and a
            // mere touch of the edges is no overlap.
            const QRectF inCanvas(QPointF(t->mapTo(canvas, QPoint(0, 0))) + body.topLeft(), body.size());
            EXPECT_FALSE(inCanvas.intersects(QRectF(barPlace))) << "table " << t->view().table.name.toStdString() << " lies under the zoom bar";
        }
    }
}

// ----- the plan follows the hub's configuration

namespace {

/// A real connection signed in against the fake cloud, paired with a fake hub that serves the
/// plan's configuration; the plan reads the connection's own store.
struct LivePlanFixture : testing::Test {
    testing_support::FakeCloud cloud;
    testing_support::FakeHub fakeHub;
    core::MemoryPreferences prefs;
    std::shared_ptr<platform::MemorySecureStore> secrets = std::make_shared<platform::MemorySecureStore>();
    // Declared after the cloud, the hub and the preferences it is given, so it is destroyed before
    // them. The window comes later still and goes first.
    std::unique_ptr<PosConnection> connection;
    kit_test::Window window {QSize(1280, 860)};
    TablePlanScreen* screen = nullptr;

    void SetUp() override
    {
        cloud.signIn();
        // The fake hub's port is known only at run time, so the cloud's list of hubs is built with
        // it. This entry leads the connection to the fake hub.
        cloud.onJson(
            "GET", "/pos/restaurants/rest-1/hubs",
            Json::array({Json {
                {"id", "hub-1"}, {"status", "ACTIVE"}, {"lanAddresses", Json::array({Json {{"ip", "127.0.0.1"}, {"port", fakeHub.http.port()}}})}}}));
        cloud.onJson("POST", "/pos/restaurants/rest-1/hubs/hub-1/pair-tickets", Json {{"ticket", "ticket-1"}, {"expiresAt", "2030-03-05T09:05:00Z"}});
        cloud.onJson("GET", "/pos/restaurants/rest-1/sync-status", Json::object());
        // Has to be in place before start(), or the first load would not bring the plan's tables.
        fakeHub.setBootstrap(bootstrapOf(configJson()));
        PosConnection::Environment environment;
        environment.timings = testing_support::loopbackHubTimings();
        environment.secureStore = secrets;
        environment.hostOs = platform::HostOs::android;
        // The fake hub serves requests and events through separate parts, http and ws, so the
        // address for the events has to be rewritten to reach the second one.
        environment.eventsUriRewrite = fakeHub.eventsRewrite();
        environment.hostName = q("KASA-1");
        connection = std::make_unique<PosConnection>([] { return core::StaffAccess(core::RestaurantStaffRole::waiter); },
                                                     PosCloudApi(cloud.api.get(), q("rest-1")), prefs, q("user-1"), std::move(environment));
        connection->start();
    }

    void TearDown() override
    {
        // The screen reads the store that the connection owns, so it goes while the store still
        // exists. If the test stopped before making a screen, the pointer is null and the delete
        // does nothing.
        delete screen;
        if (connection)
            connection->dispose();
    }

    // Starts from the fake hub's own bootstrap and lays the plan's data over it. Cursor, hub and
    // server time are left as the fake hub gives them, so that its identity, event position and
    // clock stay consistent with the hub the connection has paired with.
    Json bootstrapOf(Json config) const
    {
        Json b = fakeHub.defaultBootstrap();
        const Json made = kit_test::bootstrapJson(kit_test::menu(), std::move(config), Json::array(), me(true));
        for (const auto& [key, value] : made.items()) {
            if (key != "cursor" && key != "hub" && key != "serverTime")
                b[key] = value;
        }
        return b;
    }
};

} // namespace

TEST_F(LivePlanFixture, ATableAddedOnTheHubAppearsWhenItAnnouncesNewMasterData)
{
    // Both conditions count: the state can only be trusted for the plan once the configuration has
    // arrived. The limit is 8 seconds because sign-in, pairing and the first load all run for
    // real.
    ASSERT_TRUE(waitUntil([&] { return connection->state() == PosConnectionState::hub && connection->store()->config(); }, 8000));
    new widgets::PosConnectionScope(window.page, connection.get());
    // The store comes from the connection and is not fed by hand, so nothing but the connection
    // can bring a new table onto the plan.
    new widgets::PosStoreScope(window.page, connection->store());
    new ui::StaffAccessScope(window.page, core::StaffAccess(core::RestaurantStaffRole::waiter));
    screen = new TablePlanScreen();
    window.page->layout()->addWidget(screen);
    window.settle(6);
    ASSERT_NE(screen->canvas()->tile(q("t-2")), nullptr);
    EXPECT_EQ(screen->canvas()->tile(q("t-new")), nullptr);
    // An event sent before the connection listens would reach nobody, and the plan would never
    // change.
    ASSERT_TRUE(fakeHub.ws.waitForClients(1));

    // The layout editor saved a new table; the hub took the new configuration and says so.
    Json config = configJson();
    config["revision"] = 2;
    // Placed in the salon, which is the area on show, so its tile can appear without a change of
    // tab.
    config["tables"].push_back(tableJson("t-new", "salon", "11", 4, 700, 100));
    // Set before the event goes out. The event carries only a version and no table, so the
    // connection has to load the bootstrap again and must find the new one there.
    fakeHub.setBootstrap(bootstrapOf(config));
    fakeHub.sendEvent(Json {{"type", "master-updated"}, {"masterVersion", "m2"}});
    ASSERT_TRUE(waitUntil([&] { return screen->canvas()->tile(q("t-new")) != nullptr; }, 8000));
    EXPECT_NE(screen->canvas()->tile(q("t-2")), nullptr);
    // Revision 2 shows that the store took the whole new configuration and that the tile did not
    // come from anywhere else.
    EXPECT_EQ(connection->store()->config()->revision, 2);
}
