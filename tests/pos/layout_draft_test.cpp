// The floor layout working copy: what counts as a change, the undo history with its depth and its
// joined runs of typing and nudging, tables brought inside their area on load, the room limits,
// and the area operations' effect on the current area and selection.

#include "pos/models/layout_draft.h"

#include <gtest/gtest.h>

using namespace pos;

namespace {

PosTable table(const QString& id, const QString& area, qint64 x, qint64 y, const QString& name = {})
{
    PosTable t;
    t.id = id;
    t.areaId = area;
    t.name = name.isEmpty() ? id : name;
    t.seats = 4;
    t.shape = PosTableShape::rect;
    t.x = x;
    t.y = y;
    t.w = 140;
    t.h = 80;
    t.active = true;
    return t;
}

PosRestaurantConfig config()
{
    PosRestaurantConfig c;
    c.restaurantId = QStringLiteral("rest-1");
    c.revision = 3;
    // Stored out of order: the working copy follows sortOrder.
    c.areas = {{QStringLiteral("b"), QStringLiteral("Bahçe"), 5, true, std::nullopt, std::nullopt},
               {QStringLiteral("a"), QStringLiteral("Salon"), 2, true, std::nullopt, std::nullopt},
               {QStringLiteral("c"), QStringLiteral("Teras"), 9, true, std::nullopt, std::nullopt}};
    c.tables = {table("1", "a", 20, 20), table("2", "a", 300, 20), table("3", "b", 20, 20)};
    return c;
}

} // namespace

TEST(LayoutDraft, TakingInSortsAreasAndBringsStrayTablesInsideAsAnUnsavedChange)
{
    PosRestaurantConfig c = config();
    c.tables.append(table("4", "a", 950, 100)); // sticks out right
    c.tables.append(table("5", "b", 100, 600)); // sticks out below
    c.tables.append(table("6", "zz", 5000, 0)); // no such area: left alone
    LayoutDraft draft;
    draft.takeIn(c);
    EXPECT_EQ(draft.areas()[0].id, QStringLiteral("a"));
    EXPECT_EQ(draft.currentAreaId(), QStringLiteral("a"));
    EXPECT_EQ(draft.table("4")->x, 860);
    EXPECT_EQ(draft.table("5")->y, 545);
    EXPECT_EQ(draft.table("6")->x, 5000);
    EXPECT_EQ(draft.saveBarNotice(), QStringLiteral("Alanın dışında kalan 2 masa içeri alındı. Kaydedin."));
    EXPECT_TRUE(draft.dirty());
    // Taking the same configuration in again gives the same state and notice.
    draft.takeIn(c);
    EXPECT_EQ(draft.saveBarNotice(), QStringLiteral("Alanın dışında kalan 2 masa içeri alındı. Kaydedin."));
    EXPECT_EQ(draft.undoDepth(), 0);
}

TEST(LayoutDraft, HistoryKeepsOneHundredStepsAndJoinsRunsOfTheSameKey)
{
    LayoutDraft draft;
    draft.takeIn(config());
    EXPECT_FALSE(draft.dirty());
    for (int i = 0; i < 101; ++i) {
        PosTable t = *draft.table("2");
        t.seats = 1 + i % 40;
        draft.changeTable(t, std::nullopt);
    }
    EXPECT_EQ(draft.undoDepth(), 100);
    draft.undo();
    EXPECT_EQ(draft.redoDepth(), 1);
    draft.nudge(1, 0); // nothing selected: nothing happens
    EXPECT_EQ(draft.redoDepth(), 1);

    draft.takeIn(config()); // a fresh history
    draft.select({QStringLiteral("2")});
    const qint64 x = draft.table("2")->x;
    const int before = draft.undoDepth();
    for (int i = 0; i < 20; ++i)
        draft.nudge(1, 0);
    EXPECT_EQ(draft.table("2")->x, x + 20);
    EXPECT_EQ(draft.undoDepth(), before + 1) << "twenty arrow presses are one step";
    draft.undo();
    draft.redo();
    draft.nudge(1, 0); // an undo or redo ends the run
    EXPECT_EQ(draft.undoDepth(), before + 2);
    draft.undo();
    EXPECT_EQ(draft.redoDepth(), 1);
    draft.nudge(1, 0);
    EXPECT_EQ(draft.redoDepth(), 0) << "a new change empties redo";
    draft.beginGesture(); // a canvas drag starts a new step
    draft.nudge(1, 0);
    EXPECT_EQ(draft.undoDepth(), before + 4);

    // Typing a name then a seat count gives two steps.
    PosTable typed = *draft.table("2");
    typed.name = QStringLiteral("Cam");
    draft.changeTable(typed, QStringLiteral("name:2"));
    typed.name = QStringLiteral("Cam 2");
    draft.changeTable(typed, QStringLiteral("name:2"));
    typed.seats = 8;
    draft.changeTable(typed, QStringLiteral("seats:2"));
    EXPECT_EQ(draft.undoDepth(), before + 6);
    draft.undo();
    draft.undo();
    EXPECT_EQ(draft.table("2")->name, QStringLiteral("2"));
}

TEST(LayoutDraft, UndoBackToTheLoadedLayoutIsUnchangedAndSeatErrorsBlockSaving)
{
    LayoutDraft draft;
    draft.takeIn(config());
    ASSERT_FALSE(draft.addEntry(LayoutPaletteEntry::table(PosTableShape::square)));
    EXPECT_TRUE(draft.dirty());
    draft.undo();
    EXPECT_FALSE(draft.dirty());
    draft.setSeatValid(QStringLiteral("1"), false);
    EXPECT_TRUE(draft.dirty());
    EXPECT_EQ(draft.validate(), QStringLiteral("Kişi sayısı 1–40 olmalı."));
    draft.setSeatValid(QStringLiteral("1"), true);
    EXPECT_EQ(draft.validate(), std::nullopt);
    // Names are trimmed for the check and the request, not in the working copy.
    PosTable spaced = *draft.table("1");
    spaced.name = QStringLiteral("  2 ");
    draft.changeTable(spaced, std::nullopt);
    EXPECT_EQ(draft.validate(), QStringLiteral("Salon bölümünde iki masanın adı 2. Masa adları bölüm içinde farklı olmalı."));
    const LayoutDraft::Entry lists = draft.requestLists();
    EXPECT_EQ(lists.tables[0].name, QStringLiteral("2"));
    EXPECT_EQ(lists.areas[2].sortOrder, 2);
}

TEST(LayoutDraft, RoomLimitsRefuseWithoutRecordingAStep)
{
    PosRestaurantConfig c = config();
    c.tables.clear();
    for (int i = 0; i < 297; ++i)
        c.tables.append(table(QString::number(i), "b", 0, 0));
    c.tables.append(table("x", "a", 20, 20));
    c.tables.append(table("y", "a", 200, 20));
    LayoutDraft draft;
    draft.takeIn(c);
    draft.select({QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_EQ(draft.duplicate(), QStringLiteral("En fazla 300 masa olabilir."));
    EXPECT_EQ(draft.tables().size(), 299);
    EXPECT_EQ(draft.undoDepth(), 0);
    EXPECT_EQ(draft.addEntry(LayoutPaletteEntry::table(PosTableShape::round)), std::nullopt);
    EXPECT_EQ(draft.tables().size(), 300);
    EXPECT_EQ(draft.addEntry(LayoutPaletteEntry::table(PosTableShape::round)), QStringLiteral("En fazla 300 masa olabilir."));
    EXPECT_EQ(draft.undoDepth(), 1);
    EXPECT_EQ(draft.addEntry(LayoutPaletteEntry::item(PosFloorItemKind::plant)), std::nullopt) << "items have their own limit";
}

TEST(LayoutDraft, RemovingAnAreaPicksTheNextAndUndoBringsItsTablesBack)
{
    LayoutDraft draft;
    draft.takeIn(config()); // areas in order: Salon (a), Bahçe (b), Teras (c)
    draft.setCurrentArea(QStringLiteral("b"));
    draft.removeArea(QStringLiteral("b"));
    EXPECT_EQ(draft.currentAreaId(), QStringLiteral("c")) << "the area that was third becomes current";
    EXPECT_FALSE(draft.table("3"));
    draft.removeArea(QStringLiteral("c"));
    EXPECT_EQ(draft.currentAreaId(), QStringLiteral("a")) << "removing the last makes the new last current";
    draft.undo();
    draft.undo();
    EXPECT_TRUE(draft.table("3"));
    EXPECT_EQ(draft.areas().size(), 3);

    // Moving the middle area right makes it last in the saved order.
    draft.setCurrentArea(QStringLiteral("b"));
    draft.moveArea(1);
    EXPECT_EQ(draft.sortedAreas()[2].id, QStringLiteral("b"));
    EXPECT_EQ(draft.sortedAreas()[2].sortOrder, 2);
    // A size equal to the present one records nothing.
    const int depth = draft.undoDepth();
    EXPECT_FALSE(draft.resizeArea(QStringLiteral("b"), 1000, 625));
    EXPECT_EQ(draft.undoDepth(), depth);
    EXPECT_TRUE(draft.resizeArea(QStringLiteral("b"), 1200, 625));
    EXPECT_EQ(draft.areas()[2].width, 1200);
}
