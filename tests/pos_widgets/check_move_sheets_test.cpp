// The check menu's sheets driven as a user drives them, against a hub that carries out the
// commands: moving chosen units of lines to a new check or to another open check (with that
// check's version at the command's turn), moving the check to another table or off its table,
// and sending one held course, which sends nothing once its lines went out meanwhile.

#include "base/async.h"
#include "check_support.h"
#include "features/check/check_screen.h"
#include "pos/client/pos_store.h"
#include "pos/widgets/pos_sheet.h"
#include "ui/buttons.h"
#include "ui/text.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <set>

using kit_test::CheckHub;
using kit_test::q;
using testing_support::waitUntil;
using namespace pos;
using features::check::CheckScreen;

namespace {

// Each test gets its own world with a window, a store and a hub. The usual order is to add checks,
// start the world, open the check screen, pick a menu entry, work the sheet, and then look at the
// commands the hub recorded.
class CheckMoveSheets : public ::testing::Test {
protected:
    CheckScreen* open(const char* id)
    {
        // Opening is started without waiting for its result; settling gives the screen time to
        // appear. If it did not, the result is null, so tests assert on it before going on.
        core::fireAndForget(features::check::openCheckScreen(world.window.page, q(id)));
        world.window.settle();
        return world.window.find<CheckScreen>(QStringLiteral("check-screen-page"));
    }

    /// Opens "Diğer işlemler" and picks the entry with that name.
    void menu(const char* entry)
    {
        world.window.press(q("check-menu"));
        // The entries may show up a little after the press, hence the polling. A failed assertion
        // here leaves just this helper, and the calling test runs on, so tests check afterwards
        // that the sheet is there.
        ASSERT_TRUE(waitUntil([&] {
            world.window.settle(1);
            return world.window.shown(q("check-menu-") + q(entry)) != nullptr;
        })) << entry;
        world.window.press(q("check-menu-") + q(entry));
        world.window.settle();
    }

    [[nodiscard]] QString label(const char* key) const
    {
        // Reads a button's label or a plain label's text. A control that is not shown gives a
        // marker text, so a comparison fails with a readable message instead of a crash.
        world.window.settle(1);
        if (auto* button = qobject_cast<ui::AppButton*>(world.window.shown(q(key))))
            return button->label();
        if (auto* text = qobject_cast<QLabel*>(world.window.shown(q(key))))
            return text->text();
        return QStringLiteral("<none>");
    }

    /// The texts shown inside the control with that key (plain, wrapped and elided labels).
    [[nodiscard]] QStringList textsIn(const QString& key) const
    {
        QStringList texts;
        QWidget* root = world.window.shown(key);
        if (!root)
            return texts;
        // The search goes down through all levels below the root. Hidden widgets are skipped, so a
        // text counts only when it is on screen.
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            if (!widget->isVisible())
                continue;
            if (auto* plain = qobject_cast<QLabel*>(widget))
                texts.append(plain->text());
            else if (auto* wrapped = qobject_cast<ui::WrappedText*>(widget))
                texts.append(wrapped->text());
            else if (auto* elided = qobject_cast<ui::ElidedLabel*>(widget))
                texts.append(elided->text());
        }
        return texts;
    }

    bool toastShown(const QString& text)
    {
        // Polls until the toast appears and returns false if it does not come in time, so tests
        // wrap it in an assertion. It also serves as the wait for the hub's answer before commands
        // are read.
        return waitUntil([&] {
            world.window.settle(1);
            return world.window.toastTexts().contains(text);
        });
    }

    /// Hands the store the hub's current copy of a check, as the hub's event stream would.
    void deliver(const std::string& id)
    {
        PosHubOpEvent event;
        // Each delivery takes the next sequence number, so two deliveries in one test never share
        // a cursor.
        event.cursor = PosCursor::fromJson(Json {{"hubEpoch", 1}, {"seq", ++seq}});
        event.after = PosHubOpAfter::fromJson(Json {{"checks", Json::array({world.checkHub.check(id)})}});
        world.hub.store->applyEvent(event);
        world.window.settle();
    }

    kit_test::CheckWorld world;
    // The first delivered event carries 31, ahead of the hub's own replies, which start at 21 and
    // rise by one per accepted command.
    qint64 seq = 30;
};

// One unit ordered and one unit paid, so nothing of the line is left to move.
Json paidLine(const char* id, const char* product, const char* name, qint64 unit)
{
    Json line = CheckHub::line(id, product, name, unit, 1, "FIRED");
    line["paidQuantity"] = 1;
    return line;
}

TEST_F(CheckMoveSheets, ChosenUnitsMoveToANewCheckOnTheSameTableWithFreshLineIds)
{
    world.addCheck("c-1", 12,
                   Json::array({CheckHub::line("l-1", "p-cay", "Çay", 1500, 3, "FIRED"), CheckHub::line("l-2", "p-ayran", "Ayran", 2500, 1),
                                paidLine("l-3", "p-kofte", "Izgara Köfte", 24000)}));
    world.addCheck("c-2", 14, Json::array(), "t-9");
    world.start();
    ASSERT_NE(open("c-1"), nullptr);
    menu("moveLines");
    ASSERT_NE(world.window.shown(q("move-lines-sheet")), nullptr);
    EXPECT_EQ(world.window.shown(q("move-line-l-3")), nullptr) << "a paid line cannot move";
    EXPECT_EQ(label("move-lines-submit"), q("Taşı"));
    // Nothing is ticked yet, so there is nothing to move and the button carries no count.
    EXPECT_FALSE(world.window.shown(q("move-lines-submit"))->isEnabled());

    // The single ayran is ticked first and has no stepper; three çay start whole and one goes back.
    world.window.press(q("move-line-l-2-tick"));
    EXPECT_EQ(world.window.shown(q("move-qty-l-2")), nullptr);
    world.window.press(q("move-line-l-1-tick"));
    EXPECT_EQ(label("move-qty-l-1-value"), q("3"));
    world.window.press(q("move-qty-l-1-minus"));
    EXPECT_EQ(label("move-qty-l-1-value"), q("2"));
    // One ayran and two of the three çay make 3 units; the count is of units, not of lines.
    EXPECT_EQ(label("move-lines-submit"), q("Taşı (3 adet)"));
    ASSERT_NE(world.window.shown(q("move-target-new")), nullptr);
    EXPECT_NE(world.window.shown(q("move-target-c-2")), nullptr);
    world.window.press(q("move-lines-submit"));

    ASSERT_TRUE(toastShown(q("Ürünler yeni adisyona taşındı.")));
    // Stepping and ticking stay inside the sheet; the submit sends the one command.
    ASSERT_EQ(world.checkHub.commands().size(), 1u);
    const Json moved = world.checkHub.commandsOf("CHECK_LINES_MOVED").front();
    const Json& payload = moved["payload"];
    EXPECT_EQ(payload["checkId"], "c-1");
    // The new check takes over the order type, table and guest count of the check the lines come
    // from. The target id is made up by the client, which is why the next lines ask only that it
    // is filled and not that of the other open check.
    EXPECT_EQ(payload["createTarget"], (Json {{"orderType", "DINE_IN"}, {"tableId", "t-5"}, {"guestCount", 0}}));
    ASSERT_TRUE(payload["targetCheckId"].is_string());
    EXPECT_FALSE(payload["targetCheckId"].get<std::string>().empty());
    EXPECT_NE(payload["targetCheckId"], "c-2");
    // In the order the lines were ticked.
    ASSERT_EQ(payload["lines"].size(), 2u);
    EXPECT_EQ(payload["lines"][0]["lineId"], "l-2");
    EXPECT_EQ(payload["lines"][0]["quantity"], 1);
    EXPECT_EQ(payload["lines"][1]["lineId"], "l-1");
    EXPECT_EQ(payload["lines"][1]["quantity"], 2);
    // A set drops duplicates, so four entries prove that the two new ids differ from each other
    // and from both old ones.
    const std::set<std::string> ids {payload["lines"][0]["newLineId"].get<std::string>(), payload["lines"][1]["newLineId"].get<std::string>(), "l-1",
                                     "l-2"};
    EXPECT_EQ(ids.size(), 4u) << "every moved line gets an id of its own";
    EXPECT_EQ(moved["expectedVersion"], 1);
    // A new check has no version to expect; the field may be missing or null.
    EXPECT_FALSE(moved.contains("targetExpectedVersion") && !moved["targetExpectedVersion"].is_null());
    // The hub's copy comes back: one çay and the paid köfte stay.
    const std::optional<PosCheck> source = world.hub.store->check(q("c-1"));
    ASSERT_TRUE(source);
    // The ayran was moved whole and is gone from the source. Of the çay 3 − 2 = 1 is left, still
    // in first place because the hub keeps the order of the lines.
    ASSERT_EQ(source->lines.size(), 2);
    EXPECT_EQ(source->lines[0].quantity, 1);
}

TEST_F(CheckMoveSheets, LinesMovedToAnotherCheckCarryThatChecksVersionAtTheCommandsTurn)
{
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-cay", "Çay", 1500, 2, "FIRED")}));
    world.addCheck("c-2", 14, Json::array(), "t-9");
    world.start();
    ASSERT_NE(open("c-1"), nullptr);
    menu("moveLines");
    world.window.press(q("move-line-l-1-tick"));
    world.window.press(q("move-target-c-2"));
    // Another device changes the target while the sheet is open.
    world.checkHub.touch("c-2", [](Json& c) { c["guestCount"] = 2; });
    // The store has to learn of version 2 before the submit. A command that still carried 1 would
    // be refused by the hub with a conflict.
    deliver("c-2");
    world.window.press(q("move-lines-submit"));

    ASSERT_TRUE(toastShown(q("Ürünler taşındı: Adisyon 14.")));
    const Json moved = world.checkHub.commandsOf("CHECK_LINES_MOVED").front();
    EXPECT_EQ(moved["payload"]["targetCheckId"], "c-2");
    EXPECT_FALSE(moved["payload"].contains("createTarget"));
    // The line was ticked and not stepped down, so its whole quantity of 2 goes.
    EXPECT_EQ(moved["payload"]["lines"][0]["quantity"], 2);
    EXPECT_EQ(moved["expectedVersion"], 1);
    // This is the version after the change. Had the sheet remembered the one from the moment the
    // target was picked, it would be 1.
    EXPECT_EQ(moved["targetExpectedVersion"], 2);
    EXPECT_EQ(world.checkHub.check("c-2")["lines"].size(), 1u);
}

// The sheet's rows and target chips are kept by key: a tick, a step or a target chosen keeps
// every row and chip (and the focus on the box just ticked), and a check closed elsewhere meanwhile
// takes its target chip with it at the next change.
TEST_F(CheckMoveSheets, RowsAndTargetsAreKeptByKeyAndAClosedTargetGoes)
{
    world.addCheck("c-1", 12,
                   Json::array({CheckHub::line("l-1", "p-cay", "Çay", 1500, 3, "FIRED"), CheckHub::line("l-2", "p-ayran", "Ayran", 2500, 1)}));
    world.addCheck("c-2", 14, Json::array(), "t-9");
    world.addCheck("c-3", 15, Json::array(), "t-8");
    world.start();
    ASSERT_NE(open("c-1"), nullptr);
    menu("moveLines");
    const QStringList keys {q("move-line-l-1"), q("move-line-l-2"), q("move-line-l-1-tick"), q("move-target-new"), q("move-target-c-2")};
    // A QPointer turns null when its widget is deleted. Comparing it with the widget now shown
    // under the same key tells a kept row from one that was made again.
    std::vector<QPointer<QWidget>> kept;
    for (const QString& key : keys) {
        kept.emplace_back(world.window.shown(key));
        ASSERT_FALSE(kept.back().isNull()) << key.toStdString();
    }
    const QPointer<QWidget> closing = world.window.shown(q("move-target-c-3"));
    ASSERT_FALSE(closing.isNull());
    // Qt reports a focus widget only for an active window, so the focus checks below need this.
    world.window.root->activateWindow();

    world.window.press(q("move-line-l-1-tick"));
    // The third key is the tick box of the çay line, the one just pressed.
    EXPECT_EQ(QApplication::focusWidget(), kept[2].data()) << "the box just ticked keeps the focus";
    world.window.press(q("move-qty-l-1-minus"));
    world.window.press(q("move-target-c-2"));
    world.window.settle();
    EXPECT_EQ(label("move-qty-l-1-value"), q("2"));
    // Three çay less one step; the ayran is not ticked yet.
    EXPECT_EQ(label("move-lines-submit"), q("Taşı (2 adet)"));
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(world.window.shown(keys[qsizetype(i)]), kept[i].data()) << keys[qsizetype(i)].toStdString() << " was made again";
    EXPECT_EQ(world.window.shown(q("move-target-c-3")), closing.data());

    // The hub's copy is closed first and then delivered, so the store hears of it as of a change
    // made on another device.
    world.checkHub.touch("c-3", [](Json& c) { c["status"] = "CLOSED"; });
    deliver("c-3");
    // Taken before the press, so the focus check compares with the box that was there beforehand
    // and not with a replacement.
    const QPointer<QWidget> ayranBox = world.window.shown(q("move-line-l-2-tick"));
    // This tick is the change at which the sheet drops the closed target; the delivery alone is
    // not expected to do it.
    world.window.press(q("move-line-l-2-tick"));
    EXPECT_EQ(QApplication::focusWidget(), ayranBox.data());
    // A null pointer shows that the chip was destroyed and not merely hidden.
    EXPECT_TRUE(closing.isNull()) << "the closed check's chip is deleted";
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(world.window.shown(keys[qsizetype(i)]), kept[i].data()) << keys[qsizetype(i)].toStdString();
    // Two çay from before plus the ayran: the selection outlived the loss of a target.
    EXPECT_EQ(label("move-lines-submit"), q("Taşı (3 adet)"));
}

// A floor plan with the cases the picker must tell apart: an inactive table in an active area
// (t-7) and an active table in an inactive area (t-t1). The rest are active tables in active
// areas.
Json floorConfig()
{
    auto table = [](const char* id, const char* area, const char* name, bool active = true) {
        return Json {{"id", id}, {"areaId", area}, {"name", name}, {"seats", 4},    {"shape", "SQUARE"}, {"x", 0},
                     {"y", 0},   {"w", 80},        {"h", 80},      {"rotation", 0}, {"active", active}};
    };
    return Json {{"revision", 3},
                 {"areas", Json::array({Json {{"id", "a-salon"}, {"name", "Salon"}, {"sortOrder", 1}, {"active", true}},
                                        Json {{"id", "a-bahce"}, {"name", "Bahçe"}, {"sortOrder", 0}, {"active", true}},
                                        Json {{"id", "a-teras"}, {"name", "Teras"}, {"sortOrder", 2}, {"active", false}}})},
                 {"tables", Json::array({table("t-10", "a-salon", "10"), table("t-5", "a-salon", "5"), table("t-9", "a-salon", "9"),
                                         table("t-7", "a-salon", "7", false), table("t-b1", "a-bahce", "B1"), table("t-t1", "a-teras", "T1")})}};
}

TEST_F(CheckMoveSheets, TheTablePickerMovesTheCheckToAChosenTableOrOffItsTable)
{
    // The hub knows tables 5 and 9 by itself. Without this entry it would answer the move to t-10
    // with a null table name.
    world.checkHub.tableNames["t-10"] = "10";
    world.addCheck("c-1", 12, Json::array({CheckHub::line("l-1", "p-cay", "Çay", 1500, 1, "FIRED")}));
    world.addCheck("c-2", 14, Json::array(), "t-9");
    world.start(floorConfig());
    ASSERT_NE(open("c-1"), nullptr);
    menu("moveTable");
    ASSERT_NE(world.window.shown(q("table-picker-sheet")), nullptr);
    EXPECT_TRUE(textsIn(q("table-picker-sheet")).contains(q("Masa 5 · Adisyon 12")));
    // The current table cannot be chosen, the occupied one can; inactive tables and areas are left out.
    EXPECT_FALSE(world.window.shown(q("move-table-t-5"))->isEnabled());
    EXPECT_TRUE(world.window.shown(q("move-table-t-9"))->isEnabled());
    EXPECT_EQ(world.window.shown(q("move-table-t-7")), nullptr);
    EXPECT_EQ(world.window.shown(q("move-table-t-t1")), nullptr);
    EXPECT_NE(world.window.shown(q("move-table-t-b1")), nullptr);
    EXPECT_NE(world.window.shown(q("move-table-none")), nullptr);
    world.window.press(q("move-table-t-10"));

    ASSERT_TRUE(toastShown(q("Adisyon taşındı: Masa 10.")));
    const Json changed = world.checkHub.commandsOf("CHECK_TABLE_CHANGED").front();
    // Comparing the whole payload also shows that no further fields are sent.
    EXPECT_EQ(changed["payload"], (Json {{"checkId", "c-1"}, {"tableId", "t-10"}}));
    EXPECT_FALSE(changed.contains("expectedVersion")) << "a table change goes without an expected version";

    // Off its table: the command carries the table as null.
    menu("moveTable");
    world.window.press(q("move-table-none"));
    ASSERT_TRUE(toastShown(q("Adisyon masasız oldu.")));
    const Json off = world.checkHub.commandsOf("CHECK_TABLE_CHANGED").back();
    // The key has to be there and hold null; a payload that merely lacks it would not pass.
    ASSERT_TRUE(off["payload"].contains("tableId"));
    EXPECT_TRUE(off["payload"]["tableId"].is_null());
    EXPECT_EQ(off["payload"]["checkId"], "c-1");

    // A counter check is offered the tables only.
    menu("moveTable");
    ASSERT_NE(world.window.shown(q("table-picker-sheet")), nullptr);
    // The check has no table any more, so taking it off one is not offered, and table 5 can be
    // chosen again because it is no longer the current one.
    EXPECT_EQ(world.window.shown(q("move-table-none")), nullptr);
    EXPECT_TRUE(world.window.shown(q("move-table-t-5"))->isEnabled());
    // Opening the picker by itself sends nothing: the two moves above are still the only ones.
    EXPECT_EQ(world.checkHub.commandsOf("CHECK_TABLE_CHANGED").size(), 2u);
}

Json heldLine(const char* id, const char* product, const char* name, qint64 unit, qint64 course)
{
    Json line = CheckHub::line(id, product, name, unit, 1, "HELD");
    line["course"] = course;
    return line;
}

TEST_F(CheckMoveSheets, ACourseSendsItsHeldLinesAndNothingOnceTheyWentOutMeanwhile)
{
    // This is the one line in course 3, so a button for that course could come from nowhere but
    // the voided line.
    Json voided = heldLine("l-4", "p-kofte", "Izgara Köfte", 24000, 3);
    voided["void"] = Json {{"at", "2025-03-05T09:10:00.000Z"}, {"byUserId", "user-1"}, {"reason", "Yanlış"}, {"wasFired", false}};
    world.addCheck(
        "c-1", 12,
        Json::array({heldLine("l-1", "p-ayran", "Ayran", 2500, 2), heldLine("l-2", "p-cay", "Çay", 1500, 1),
                     heldLine("l-3", "p-kofte", "Izgara Köfte", 24000, 2), voided, CheckHub::line("l-5", "p-cay", "Çay", 1500, 1, "FIRED")}));
    world.start();
    ASSERT_NE(open("c-1"), nullptr);
    menu("course");
    ASSERT_NE(world.window.shown(q("course-sheet")), nullptr);
    EXPECT_NE(world.window.shown(q("course-fire-1")), nullptr);
    EXPECT_NE(world.window.shown(q("course-fire-2")), nullptr);
    EXPECT_EQ(world.window.shown(q("course-fire-3")), nullptr) << "a voided held line makes no course";
    // Lines l-1 and l-3 share course 2 with one unit each; l-2 belongs to course 1 and must not be
    // listed.
    EXPECT_TRUE(textsIn(q("course-fire-2")).contains(q("1 × Ayran, 1 × Izgara Köfte"))) << textsIn(q("course-fire-2")).join(q("|")).toStdString();
    world.window.press(q("course-fire-2"));

    ASSERT_TRUE(toastShown(q("2. kurs gönderildi.")));
    const Json fired = world.checkHub.commandsOf("CHECK_LINES_FIRED").front();
    // The ids are named one by one, in the order of the lines. The held line of course 1 is not
    // among them and stays back.
    EXPECT_EQ(fired["payload"], (Json {{"checkId", "c-1"}, {"lineIds", Json::array({"l-1", "l-3"})}}));
    EXPECT_FALSE(fired.contains("expectedVersion")) << "sending to the kitchen goes without an expected version";

    // The first course is sent from another device while the sheet is open: nothing goes out.
    menu("course");
    // The line is marked as sent in the hub without a command, so the count of recorded commands
    // stays at one.
    world.checkHub.touch("c-1", [](Json& c) {
        for (Json& line : c["lines"]) {
            if (line["id"] == "l-2")
                line["sendState"] = "FIRED";
        }
    });
    // The store now knows that l-2 went out, while the sheet still offers the button for course 1.
    deliver("c-1");
    world.window.press(q("course-fire-1"));
    world.window.settle();
    auto* screen = world.window.find<CheckScreen>(QStringLiteral("check-screen-page"));
    // Nothing visible marks a command that was not sent. Waiting until the runner has no work left
    // keeps the checks below from passing merely because they looked too early.
    ASSERT_TRUE(waitUntil([&] { return screen->runner()->pending() == 0; }));
    world.window.settle();
    // The one command is the one for course 2 from above.
    EXPECT_EQ(world.checkHub.commandsOf("CHECK_LINES_FIRED").size(), 1u);
    EXPECT_FALSE(world.window.toastTexts().contains(q("1. kurs gönderildi.")));
}

} // namespace
