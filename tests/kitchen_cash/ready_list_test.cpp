// The waiters' side of the kitchen: ready lines, the badge, the watch's batches, the toasts with
// their one sound, and serving from the ready page.

#include "back_office_support.h"

#include "features/ready/ready_lines.h"
#include "features/ready/ready_list_screen.h"

#include "base/preferences.h"
#include "ui/buttons.h"
#include "ui/status.h"

#include <QPointer>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace features::ready;
using back_office::q;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::waitUntil;

namespace {

// A null readyAt is written as an explicit JSON null, not left out. The product id is the same for
// every line, so "Ayran" and "Lahmacun" differ only by name here, and any text that tells them
// apart must go by name.
Json line(const char* id, const char* name, const char* status, const char* readyAt = nullptr)
{
    return Json {{"id", id},
                 {"productId", "p-ayran"},
                 {"name", name},
                 {"quantity", 1},
                 {"sendState", "FIRED"},
                 {"kitchenStatus", status},
                 {"readyAt", readyAt ? Json(readyAt) : Json(nullptr)}};
}

// Tests that change a check pass a higher version than the one they loaded, such as 1 then 2 then
// 3. The number defaults to 7, and tests with two checks give the second its own, 8 or 9.
Json check(const char* id, qint64 version, const char* table, const char* waiter, Json lines, qint64 number = 7)
{
    return Json {{"id", id},
                 {"hubEpoch", 1},
                 {"version", version},
                 {"status", "OPEN"},
                 {"number", number},
                 {"orderType", "DINE_IN"},
                 {"tableName", table},
                 {"businessDate", "2025-03-05"},
                 {"waiterUserId", waiter},
                 {"waiterName", "Ayşe"},
                 {"lines", std::move(lines)}};
}

// Every test shares one connected bench, whose staff access is that of a waiter, and a sound
// player that only counts. The player is shared beyond the fixture, so it has to be put back after
// each test.
class ReadyListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The accessor gives a reference to the stored player, so the old one is copied before the
        // next line overwrites it.
        previousPlayer = ReadyToasts::readySoundPlayer();
        ReadyToasts::readySoundPlayer() = [this] { ++sounds; };
    }
    // Runs while the members are still alive. Without it the shared player would keep a lambda
    // holding the this pointer of a destroyed fixture.
    void TearDown() override { ReadyToasts::readySoundPlayer() = previousPlayer; }

    // Puts a new version of a check straight into the store, with no request to the hub. The lines
    // are the whole new list, and they may carry any status: one test uses it to mark a line
    // SERVED.
    void makeReady(const char* checkId, qint64 version, Json lines, const char* table = "5", const char* waiter = "user-1")
    {
        bench.hub.store->applyCheck(pos::PosCheck::fromJson(check(checkId, version, table, waiter, std::move(lines))));
        // Applying the check and telling the listeners are separate calls, and the notification
        // must come second so that they read the new version.
        bench.hub.store->notify();
    }

    // The fake hub's handlers write these from its threads: they outlive the hub.
    std::mutex mutex;
    // Filled by the command handler and read by the test, both under the mutex.
    std::vector<Json> commands;
    std::function<void()> previousPlayer;
    // A plain int with no lock, so the player has to be called on the test's own thread.
    int sounds = 0;
    // Declared last and so destroyed first. A member added below it would be gone before the hub's
    // threads are, and must not be used by a handler.
    back_office::Bench bench {core::StaffAccess(core::RestaurantStaffRole::waiter)};
};

// Follows one batch from the store to the toast, the sound and the badge, then serves the whole
// check with one click and checks the command the hub received.
TEST_F(ReadyListTest, ThreeLinesOfTableFiveBecomeReadyTogether)
{
    // The lines start as QUEUED so that the later READY is a real change. Lines that are READY at
    // the first load are not announced.
    bench.connect(Json::array({check("check-1", 1, "5", "user-1",
                                     Json::array({line("l1", "Ayran", "QUEUED"), line("l2", "Ayran", "QUEUED"), line("l3", "Lahmacun", "QUEUED")}))}),
                  back_office::config(), back_office::me("user-1", "WAITER"));
    new ReadyToasts(bench.window.page, bench.hub.store.get(), nullptr);
    auto* page = bench.show(new ReadyListScreen([] { return std::optional<QString>(q("user-1")); }));
    EXPECT_TRUE(bench.window.find<QWidget>(q("ready-empty"))->isVisible());

    // All three lines change in a single version, which is what makes them one batch with one
    // toast and one sound.
    makeReady("check-1", 2,
              Json::array({line("l1", "Ayran", "READY", "2025-03-05T09:01:00.000Z"), line("l2", "Ayran", "READY", "2025-03-05T09:01:00.000Z"),
                           line("l3", "Lahmacun", "READY", "2025-03-05T09:01:00.000Z")}));
    ASSERT_TRUE(waitUntil([&] { return !bench.window.toastTexts().isEmpty(); }));
    // Waiting stops at the first toast. Settling afterwards gives a second toast or sound the
    // chance to appear before the exact counts below.
    bench.window.settle();
    // Equal names are merged: l1 and l2 are both "Ayran" and give one word, l3 adds "Lahmacun".
    EXPECT_EQ(bench.window.toastTexts(), QStringList {q("Masa 5: Ayran, Lahmacun hazır")});
    EXPECT_EQ(sounds, 1);
    // The badge counts lines, not names or checks, so the two Ayran lines count separately and the
    // result is 3.
    EXPECT_EQ(readyBadgeCount(bench.hub.store.get(), q("user-1")), 3);

    bench.hub.hub.on("POST", "/hub/v1/commands", [&](const RecordedRequest& request) {
        std::lock_guard lock(mutex);
        commands.push_back(request.json());
        return FakeResponse::json(Json {{"seq", 12}});
    });
    auto* serveAll = bench.window.find<QWidget>(q("ready-serve-all-check-1"));
    ASSERT_NE(serveAll, nullptr);
    ASSERT_TRUE(serveAll->isVisible());
    kit_test::click(serveAll);
    // The server records a request before its handler runs: wait for the handler's copy.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return !commands.empty();
    }));
    bench.window.settle();
    // Taken only after settling, since a handler for a further command would block on this lock.
    // The size check then shows that one command covered all the lines.
    std::lock_guard lock(mutex);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]["type"], "KITCHEN_STATUS_SET");
    EXPECT_EQ(commands[0]["payload"]["status"], "SERVED");
    EXPECT_EQ(commands[0]["payload"]["checkId"], "check-1");
    // Both Ayran lines are sent by id, although the toast named them once.
    EXPECT_EQ(commands[0]["payload"]["lineIds"], Json::array({"l1", "l2", "l3"}));
    (void)page;
}

// A check's ready lines are kept by line: a change that keeps them keeps every row, and a line
// served elsewhere takes only its own row.
TEST_F(ReadyListTest, ReadyRowsAreKeptByLine)
{
    const auto ready = [](const char* id, const char* name, const char* status = "READY") {
        return line(id, name, status, "2025-03-05T09:01:00.000Z");
    };
    bench.connect(
        Json::array({check("check-1", 1, "5", "user-1", Json::array({ready("l1", "Ayran"), ready("l2", "Ayran"), ready("l3", "Lahmacun")}))}),
        back_office::config(), back_office::me("user-1", "WAITER"));
    bench.show(new ReadyListScreen([] { return std::optional<QString>(q("user-1")); }));
    bench.window.settle();
    const QStringList keys {q("ready-line-l1"), q("ready-line-l2"), q("ready-line-l3")};
    // A QPointer turns null when its widget is deleted, so the list can tell a kept row from a
    // deleted one without touching freed memory.
    std::vector<QPointer<QWidget>> rows;
    for (const QString& key : keys) {
        rows.emplace_back(bench.window.shown(key));
        ASSERT_FALSE(rows.back().isNull()) << key.toStdString();
    }

    // Only the version changes here, from 1 to 2. The rows must be the same widgets afterwards,
    // not equal looking new ones.
    makeReady("check-1", 2, Json::array({ready("l1", "Ayran"), ready("l2", "Ayran"), ready("l3", "Lahmacun")}));
    bench.window.settle();
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(bench.window.shown(keys[qsizetype(i)]), rows[i].data()) << keys[qsizetype(i)].toStdString() << " was made again";

    // Here l2 moves to SERVED while its neighbours stay READY, so only the middle row may go.
    makeReady("check-1", 3, Json::array({ready("l1", "Ayran"), ready("l2", "Ayran", "SERVED"), ready("l3", "Lahmacun")}));
    bench.window.settle();
    EXPECT_TRUE(rows[1].isNull()) << "the served line's row is deleted";
    EXPECT_EQ(bench.window.shown(keys[0]), rows[0].data());
    EXPECT_EQ(bench.window.shown(keys[2]), rows[2].data());
}

TEST_F(ReadyListTest, LinesReadyAtFirstAreNotAnnouncedAndOthersWaitersChecksAreNot)
{
    // Two reasons for silence are set up: l1 is READY from the start, and m1 will become ready
    // later but on a check of user-2.
    bench.connect(Json::array({check("check-1", 1, "5", "user-1", Json::array({line("l1", "Ayran", "READY", "2025-03-05T09:00:00.000Z")})),
                               check("check-2", 1, "8", "user-2", Json::array({line("m1", "Çay", "QUEUED")}), 8)}),
                  back_office::config(), back_office::me("user-1", "WAITER"));
    new ReadyToasts(bench.window.page, bench.hub.store.get(), nullptr);
    makeReady("check-2", 2, Json::array({line("m1", "Çay", "READY", "2025-03-05T09:02:00.000Z")}), "8", "user-2");
    // The watch hands what became ready over in a posted call: past a marker posted behind it.
    testing_support::passPostedMarker();
    EXPECT_TRUE(bench.window.toastTexts().isEmpty());
    EXPECT_EQ(sounds, 0);
    // The page lists every waiter's ready lines (waiterSeesAllTables), the badge only the own ones.
    EXPECT_EQ(readyListLines(bench.hub.store.get(), q("user-1")).size(), 2);
    // Only l1 counts, because m1 belongs to user-2. The list above has both.
    EXPECT_EQ(readyBadgeCount(bench.hub.store.get(), q("user-1")), 1);
}

TEST_F(ReadyListTest, TheRuleKeepsUnvoidedReadyLinesSortedByReadyTime)
{
    // Its ready time is the earliest of all, so it would be near the top of the list if voided
    // lines were kept.
    Json voided = line("v", "Su", "READY", "2025-03-05T08:00:00.000Z");
    voided["void"] = Json {{"reason", "Yanlış giriş"}, {"quantity", 1}};
    // Line n is READY without a ready time, and line s is SERVED, which the rule must drop.
    bench.connect(Json::array({check("c1", 1, "5", "user-1",
                                     Json::array({line("a", "Ayran", "READY", "2025-03-05T09:05:00.000Z"), voided, line("s", "Çay", "SERVED"),
                                                  line("n", "Pilav", "READY")})),
                               check("c2", 1, "", "user-2", Json::array({line("b", "Künefe", "READY", "2025-03-05T09:01:00.000Z")}), 9)}),
                  back_office::config(10, 20, false), back_office::me("user-1", "WAITER"));
    // No user is given, so the lines of both waiters' checks come back.
    const QList<ReadyLine> all = readyLines(bench.hub.store.get(), false, std::nullopt);
    QStringList ids;
    for (const ReadyLine& ready : all)
        ids.append(ready.line.id);
    // A missing ready time sorts first: n has none, then b at 09:01, then a at 09:05. The voided v
    // and the served s are left out.
    EXPECT_EQ(ids, (QStringList {q("n"), q("b"), q("a")}));
    // Lines of one check are gathered even when they are not neighbours. The order n, b, a gives
    // the groups n with a for c1, and b alone for c2.
    const QList<QList<ReadyLine>> groups = groupReadyLines(all);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).size(), 2);
    // With waiterSeesAllTables off the page keeps only the device user's checks.
    EXPECT_EQ(readyListLines(bench.hub.store.get(), q("someone-else")).size(), 2);
}

// A refused serve: the hub's text in the warning tone for a version conflict and the danger tone
// otherwise; the line stays listed and can be served again.
TEST_F(ReadyListTest, AFailedServeTellsWhyInItsToneAndFreesTheLine)
{
    // No ReadyToasts is made in this test, so a new toast can only come from the refused serve.
    bench.connect(Json::array({check("check-1", 2, "5", "user-1",
                                     Json::array({line("l1", "Ayran", "READY", "2025-03-05T09:01:00.000Z"),
                                                  line("l2", "Çay", "READY", "2025-03-05T09:02:00.000Z")}))}),
                  back_office::config(), back_office::me("user-1", "WAITER"));
    auto* page = bench.show(new ReadyListScreen([] { return std::optional<QString>(q("user-1")); }));
    struct Case {
        int status;
        const char* code;
        ui::StatusTone tone;
    };
    // Both cases run on the same page and the same line, so the second round also proves that the
    // line could be served again after the first refusal.
    const Case cases[] = {
        {409, "CHECK_VERSION_CONFLICT", ui::StatusTone::warning},
        {422, "LINE_NOT_READY", ui::StatusTone::danger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Holds the hub's answer back, which makes the state in between last long enough to be
        // checked.
        auto gate = bench.hub.hub.gate();
        // A failed assertion still lets the held answer go.
        const auto release = qScopeGuard([gate] { gate->open(); });
        // Registered anew in each round so that the answer carries that round's code. The captures
        // are copies because the handler runs on a hub thread.
        bench.hub.hub.on("POST", "/hub/v1/commands", [gate, c](const RecordedRequest&) {
            gate->wait();
            return FakeResponse::json(Json {{"code", c.code}, {"message", "Hub refused"}}, c.status);
        });
        // The toast of the first round may still be showing, so a new one is recognised by growth
        // and not by a fixed count.
        const std::size_t before = bench.window.toasts->visibleIds().size();
        auto* serve = bench.window.find<ui::AppButton>(q("ready-serve-l1"));
        ASSERT_NE(serve, nullptr);
        ASSERT_TRUE(serve->isEnabled());
        kit_test::click(serve);
        // While the command is out the line is marked serving and its button waits.
        ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
        bench.window.settle();
        EXPECT_TRUE(page->serving(q("l1")));
        EXPECT_FALSE(serve->isEnabled());
        // Serving everything is blocked too, although l2 itself is not being served.
        EXPECT_FALSE(bench.window.find<ui::AppButton>(q("ready-serve-all-check-1"))->isEnabled());
        gate->open();
        ASSERT_TRUE(waitUntil([&] { return bench.window.toasts->visibleIds().size() > before; }));
        bench.window.settle();
        ui::ToastCard* toast = bench.window.toasts->cardOf(bench.window.toasts->visibleIds().back());
        ASSERT_NE(toast, nullptr);
        // The tone is read through the icon: 409 must give the warning icon and 422 the danger
        // one.
        EXPECT_EQ(toast->icon(), ui::toneIcon(c.tone));
        EXPECT_FALSE(page->serving(q("l1")));
        // This is the button found before the click, so the test also relies on the row not being
        // rebuilt while the command is out.
        EXPECT_TRUE(serve->isEnabled());
        EXPECT_TRUE(bench.window.find<ui::AppButton>(q("ready-serve-all-check-1"))->isEnabled());
        EXPECT_NE(bench.window.shown(q("ready-line-l1")), nullptr) << "the line stays until the hub says it was served";
    }
}

TEST_F(ReadyListTest, OnlyWaitersHearOfReadyLines)
{
    // The check belongs to the signed in user, so the CASHIER role is the only thing left that can
    // keep the toast away.
    bench.connect(Json::array({check("check-1", 1, "5", "user-1", Json::array({line("l1", "Ayran", "QUEUED")}))}), back_office::config(),
                  back_office::me("user-1", "CASHIER"));
    new ReadyToasts(bench.window.page, bench.hub.store.get(), nullptr);
    int batches = 0;
    // Listening to the watch directly gives the test something to wait for. Without it, silence
    // could simply mean that the batch had not arrived yet.
    QObject::connect(ReadyWatch::of(bench.hub.store.get()), &ReadyWatch::newlyReady, bench.window.root.get(), [&] { ++batches; });
    makeReady("check-1", 2, Json::array({line("l1", "Ayran", "READY", "2025-03-05T09:01:00.000Z")}));
    ASSERT_TRUE(waitUntil([&] { return batches == 1; })) << "the line did become ready on the member's own check";
    bench.window.settle(10);
    EXPECT_TRUE(bench.window.toastTexts().isEmpty());
    EXPECT_EQ(sounds, 0);
}

TEST_F(ReadyListTest, WithTheSoundOffTheToastComesAlone)
{
    core::MemoryPreferences preferences;
    // The two settings are given opposite values to show which one counts: the ready sound follows
    // notification.sound and stays off even with order.sound on.
    preferences.setValue(q("notification.sound"), false);
    preferences.setValue(q("order.sound"), true);
    bench.connect(Json::array({check("check-1", 1, "5", "user-1", Json::array({line("l1", "Ayran", "QUEUED")}))}), back_office::config(),
                  back_office::me("user-1", "WAITER"));
    new ReadyToasts(bench.window.page, bench.hub.store.get(), &preferences);
    makeReady("check-1", 2, Json::array({line("l1", "Ayran", "READY", "2025-03-05T09:01:00.000Z")}));
    ASSERT_TRUE(waitUntil([&] { return !bench.window.toastTexts().isEmpty(); }));
    bench.window.settle();
    EXPECT_EQ(bench.window.toastTexts(), QStringList {q("Masa 5: Ayran hazır")});
    EXPECT_EQ(sounds, 0);
}

TEST_F(ReadyListTest, EmptyAndUnconnectedPagesCarryTheInboxIcon)
{
    // Connected with no checks at all, so the page has a store to read but nothing to list.
    bench.connect(Json::array(), back_office::config(), back_office::me("user-1", "WAITER"));
    bench.show(new ReadyListScreen([] { return std::optional<QString>(q("user-1")); }));
    auto* empty = qobject_cast<ui::EmptyState*>(bench.window.shown(q("ready-empty")));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), q("Hazır ürün yok."));
    EXPECT_EQ(empty->icon(), ui::Icon::inbox);

    // Without a store the page names the connection state, under the same icon.
    kit_test::Window bare;
    testing_support::FakePosConnection connection(pos::client::PosConnectionState::cloudReadOnly);
    // The scope is put on the window's root before the page is added below it, so this page meets
    // the fake connection and not the bench's hub.
    new widgets::PosConnectionScope(bare.root.get(), &connection);
    auto* page = new ReadyListScreen([] { return std::optional<QString>(); });
    bare.page->layout()->addWidget(page);
    page->show();
    bare.settle();
    auto* state = qobject_cast<ui::EmptyState*>(bare.shown(q("ready-state")));
    ASSERT_NE(state, nullptr);
    // The title explains the connection state, so a page without a store is not mistaken for one
    // with nothing ready.
    EXPECT_EQ(state->title(), q("Ana bilgisayara bağlanılamıyor. Bu ekran ana bilgisayar bağlantısı gelince açılır."));
    EXPECT_EQ(state->icon(), ui::Icon::inbox);
}

} // namespace
