// The floor layout geometry: rotation steps and their refusal, resizing from each kind of
// handle, group moves against the edges, the free-spot scan (also against the cell-by-cell
// reference on crowded floors), table numbering, reading order and the layout check.

#include "pos/models/layout_model.h"

#include <gtest/gtest.h>

#include <random>

using namespace pos;

namespace {

// The name repeats the id, so tables with different ids do not clash by name unless a test renames
// them.
PosTable table(const QString& id, qint64 x, qint64 y, qint64 w, qint64 h, PosTableShape shape = PosTableShape::rect, qint64 rotation = 0,
               const QString& area = QStringLiteral("a"))
{
    PosTable t;
    t.id = id;
    t.areaId = area;
    t.name = id;
    t.seats = 4;
    t.shape = shape;
    t.x = x;
    t.y = y;
    t.w = w;
    t.h = h;
    t.rotation = rotation;
    t.active = true;
    return t;
}

// These tables lie on one spot, which is fine for the naming tests: layoutProblem does not count
// overlap as a fault. The spot is well inside an area of default size, so position raises no fault
// either.
PosTable named(const QString& id, const QString& name, const QString& area = QStringLiteral("a"))
{
    PosTable t = table(id, 20, 20, 80, 80, PosTableShape::square, 0, area);
    t.name = name;
    return t;
}

// The nullopt leaves the item without a text, which the "text item without text" case relies on.
PosFloorItem item(const QString& id, PosFloorItemKind kind, qint64 x, qint64 y, qint64 w, qint64 h, qint64 rotation = 0)
{
    return PosFloorItem::make(id, QStringLiteral("a"), kind, std::nullopt, x, y, w, h, rotation);
}

// An area without its own size is checked as 1000 by 625.
PosArea area(const QString& id, const QString& name, std::optional<qint64> width = std::nullopt, std::optional<qint64> height = std::nullopt)
{
    return {id, name, 0, true, width, height};
}

// Takes both the optional results and plain elements, which convert to an optional. It does not
// check for a value, and reading an empty optional is undefined, so a test that may get a refusal
// has to assert has_value() first.
FloorBox boxOf(const std::optional<LayoutElement>& element)
{
    return layoutBoxOf(*element);
}

} // namespace

TEST(LayoutModel, RotationSnapsToEighthsAndIsRefusedWhenTheTurnedBoxCannotFit)
{
    // The angle goes to the nearest multiple of 45, with halves away from zero, and is then
    // brought into 0 to 359. 22.5 is half a step and gives 45, -22.5 gives -45 and so 315, and 380
    // rounds to 360, which is written as 0.
    const PosTable t = table("t", 100, 100, 80, 40);
    const struct {
        double angle;
        qint64 expected;
    } cases[] = {{22.5, 45}, {-22.5, 315}, {-30, 315}, {380, 0}, {360, 0}, {-45, 315}, {134, 135}};
    for (const auto& c : cases)
        EXPECT_EQ(boxOf(layoutRotateTo(t, c.angle, 1000, 625)).rotation, c.expected) << c.angle;

    // A long table fits its narrow canvas on its side; a long wall at 45° does not fit 625 deep.
    EXPECT_TRUE(layoutRotateTo(table("long", 10, 0, 400, 40), 90, 420, 400).has_value());
    // At 45° the bounds are (900 + 10) × 0.707, about 643 deep, which is more than 625 wherever
    // the wall is put.
    EXPECT_FALSE(layoutRotateTo(item("wall", PosFloorItemKind::wall, 0, 300, 900, 10), 45, 1000, 625).has_value());
}

TEST(LayoutModel, RotatingNearTheEdgeKeepsTheTurnedBoundsInsideTheCanvas)
{
    for (qint64 degrees = 0; degrees < 360; degrees += 45) {
        // The table starts in the bottom right corner, so turning it about its centre pushes it
        // out: at 90° the centre y 585 with half of 140 reaches 655, and the box has to move up by
        // 30.
        const auto turned = layoutRotateTo(table("t", 1000 - 140, 625 - 80, 140, 80), double(degrees), 1000, 625);
        ASSERT_TRUE(turned.has_value());
        const QRectF bounds = floorRotatedBounds(boxOf(turned));
        // The small tolerance allows for rounding in the sines and cosines of the diagonal turns.
        EXPECT_GE(bounds.left(), -1e-6) << degrees;
        EXPECT_GE(bounds.top(), -1e-6) << degrees;
        EXPECT_LE(bounds.right(), 1000 + 1e-6) << degrees;
        EXPECT_LE(bounds.bottom(), 625 + 1e-6) << degrees;
    }
}

TEST(LayoutModel, ResizeFollowsHandleShapeGridAndLimits)
{
    // Snapped to 5 from the right edge; only the width changes.
    const auto right = layoutResize(table("t", 100, 100, 140, 80), LayoutHandle::right, {33.4, 0}, 1000, 625, true);
    // 140 + 33.4 is 173.4, and the nearest multiple of 5 is 175.
    EXPECT_EQ(boxOf(right), (FloorBox {100, 100, 175, 80, 0}));
    // Far beyond: a table stops at 400, an item at 2000 unless the canvas refuses it first.
    EXPECT_EQ(boxOf(layoutResize(table("t", 0, 0, 140, 80), LayoutHandle::right, {5000, 0}, 3000, 3000, false)).w, 400);
    EXPECT_EQ(boxOf(layoutResize(item("i", PosFloorItemKind::wall, 0, 0, 300, 10), LayoutHandle::right, {5000, 0}, 3000, 3000, false)).w, 2000);
    // The width stops at the item limit of 2000 and is then refused as a whole; it is not trimmed
    // to the 1000 of the canvas.
    EXPECT_FALSE(layoutResize(item("i", PosFloorItemKind::wall, 0, 0, 300, 10), LayoutHandle::right, {5000, 0}, 1000, 625, false));
    // Dragging the left edge to the right shrinks to 20 and keeps the right edge.
    const auto left = layoutResize(table("t", 100, 100, 140, 80), LayoutHandle::left, {500, 0}, 1000, 625, false);
    // The right edge is at 100 + 140 = 240, so the smallest width of 20 puts x at 220.
    EXPECT_EQ(boxOf(left), (FloorBox {220, 100, 20, 80, 0}));
    // A square takes the larger corner candidate; from a side it grows evenly along the other axis.
    const auto corner = layoutResize(table("s", 100, 100, 80, 80, PosTableShape::square), LayoutHandle::bottomRight, {30, 10}, 1000, 625, false);
    // The corner offers 80 + 30 = 110 and 80 + 10 = 90, and the larger becomes both sides.
    EXPECT_EQ(boxOf(corner), (FloorBox {100, 100, 110, 110, 0}));
    const auto side = layoutResize(table("s", 100, 100, 80, 80, PosTableShape::square), LayoutHandle::right, {20, 0}, 1000, 625, false);
    // The height grows by 20 along with the width, half of it upwards, so y goes from 100 to 90
    // and the centre line stays at 140.
    EXPECT_EQ(boxOf(side), (FloorBox {100, 90, 100, 100, 0}));
    // A table turned by 90°: dragging the screen's x moves along its own height.
    const auto turned = layoutResize(table("r", 100, 100, 140, 80, PosTableShape::rect, 90), LayoutHandle::bottom, {-30, 0}, 1000, 625, false);
    // After a turn of 90° the table's own downward axis points to the left of the screen, so
    // dragging by -30 in x adds 30 to the height of 80.
    EXPECT_EQ(boxOf(turned).h, 110);
}

TEST(LayoutModel, GroupMovesStopAtTheEdgesAndSnapTheAnchor)
{
    const QList<LayoutElement> group {table("a", 800, 100, 100, 50), table("b", 700, 300, 50, 50)};
    // The group has one shared limit so that its spacing survives: the rightmost edge is at 900,
    // so the 500 asked for becomes 100 for both tables.
    const QList<LayoutElement> pushed = layoutMoveGroup(group, group[0], 500, 0, 1000, 625);
    EXPECT_EQ(boxOf(pushed[0]).x, 900); // the group's right edge touches 1000
    EXPECT_EQ(boxOf(pushed[1]).x, 800);

    const QList<LayoutElement> outside {table("c", -30, 40, 50, 50)};
    // A table that starts outside is brought in even when the drag points further out.
    EXPECT_EQ(boxOf(layoutMoveGroup(outside, outside[0], -10, 0, 1000, 625)[0]).x, 0);

    const QList<LayoutElement> one {table("d", 103, 47, 50, 50)};
    const FloorBox snapped = boxOf(layoutMoveGroup(one, one[0], 31.7, 18.2, 1000, 625, true)[0]);
    EXPECT_EQ(qint64(snapped.x) % 10, 0);
    EXPECT_EQ(qint64(snapped.y) % 10, 0);
    // The anchor's new position is snapped, not the distance: 103 + 31.7 = 134.7 goes to 130,
    // whereas a snapped distance of 30 would give 133. Likewise 47 + 18.2 = 65.2 goes to 70.
    EXPECT_EQ(snapped.x, 130);
    EXPECT_EQ(snapped.y, 70);
}

TEST(LayoutModel, FreeSpotTakesTheFirstScanPositionThatOverlapsNothing)
{
    EXPECT_EQ(layoutFreeSpot({}, 80, 80, 1000, 625), QPoint(20, 20));
    // The table ends at x 160 and the box may start right there, since touching edges do not
    // overlap.
    EXPECT_EQ(layoutFreeSpot({table("t", 20, 20, 140, 80)}, 80, 80, 1000, 625), QPoint(160, 20));
    // The scan starts at x 20, and 20 + 981 is one more than 1000, so no position fits and the
    // answer falls back to the origin.
    EXPECT_EQ(layoutFreeSpot({}, 981, 80, 1000, 625), QPoint(0, 0));
    // A full first row sends the box to the next row that has room.
    EXPECT_EQ(layoutFreeSpot({table("wide", 0, 0, 1000, 90)}, 80, 80, 1000, 625), QPoint(20, 100));
}

TEST(LayoutModel, ADropOnAnElementGoesToTheNearestFreeGridSpot)
{
    const QList<LayoutElement> floor = {item("plant", PosFloorItemKind::plant, 300, 200, 60, 60), table("t", 400, 300, 140, 80)};
    struct Case {
        const char* what;
        qint64 x;
        qint64 y;
        QPoint expected;
    };
    // The box is 80 by 80, and the shortest way out wins. At x 340 the plant's right edge at 360
    // is 20 away, against 70 upwards. At y 340 the table's bottom edge at 380 is 40 away, nearer
    // than its other sides.
    const std::vector<Case> cases = {
        {"free floor: where it was dropped", 100, 100, {100, 100}},
        {"touching the plant's left edge is no overlap", 220, 190, {220, 190}},
        // Up, left, right and down are all 70 away; the scan's first (the row above) wins.
        {"on the plant", 290, 190, {290, 120}},
        {"mostly right of the plant: the nearest way out is right", 340, 190, {360, 190}},
        {"on the table, near its bottom edge", 420, 340, {420, 380}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layoutFreeSpotNear(floor, c.x, c.y, 80, 80, 1000, 625), c.expected) << c.what;
    // A turned element blocks with its turned bounds.
    const QList<LayoutElement> turned = {table("long", 460, 0, 80, 400, PosTableShape::rect, 90)};
    // The 80 by 400 table turns about its centre (500, 200) and covers x 300 to 700 and y 160 to
    // 240. The way out above or below is much shorter than sideways, so checking y is enough; with
    // the unturned box the answer would differ.
    const QPoint spot = layoutFreeSpotNear(turned, 460, 150, 80, 80, 1000, 625);
    EXPECT_TRUE(spot.y() >= 240 || spot.y() + 80 <= 160) << spot.x() << "," << spot.y();
    // A floor with no room keeps the drop position.
    EXPECT_EQ(layoutFreeSpotNear({table("all", 0, 0, 1000, 625)}, 100, 100, 80, 80, 1000, 625), QPoint(100, 100));
}

TEST(LayoutModel, FreeSpotAgreesWithTheCellByCellScanOnCrowdedFloors)
{
    // The fixed seed makes a failure repeatable with the same compiler and library. The order in
    // which the random arguments below are evaluated is not fixed by the language, but both scans
    // get the same list, so the comparison holds either way.
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        QList<LayoutElement> elements;
        // Grows from 5 elements to 477, so both open and crowded floors are compared.
        const int count = 5 + round * 8;
        // With sides of up to 140, an element at 960 can stick out of the canvas, so the scans
        // must also agree on elements that are partly outside.
        std::uniform_int_distribution<int> x(0, 960);
        std::uniform_int_distribution<int> y(0, 600);
        std::uniform_int_distribution<int> side(10, 140);
        std::uniform_int_distribution<int> turn(0, 7);
        for (int i = 0; i < count; ++i) {
            const qint64 rotation = turn(random) * 45;
            if (i % 3 == 0)
                elements.append(item(QString::number(i), PosFloorItemKind::plant, x(random), y(random), side(random), side(random), rotation));
            else
                elements.append(table(QString::number(i), x(random), y(random), side(random), side(random), PosTableShape::rect, rotation));
        }
        for (const auto& [w, h] : {std::pair {80, 80}, std::pair {140, 80}, std::pair {30, 30}, std::pair {300, 10}}) {
            // Stops at the first difference, whose round and size are enough to rebuild the floor.
            ASSERT_EQ(layoutFreeSpot(elements, w, h, 1000, 625), layoutFreeSpotByCells(elements, w, h, 1000, 625))
                << "round " << round << " size " << w << "x" << h;
        }
    }
}

TEST(LayoutModel, MinimumCanvasRoundsTheContentUpWithATolerance)
{
    PosFloorItem reach = item("i", PosFloorItemKind::wall, 0, 0, 612, 10);
    EXPECT_EQ(layoutMinimumCanvas("a", {}, {reach}), QSize(612, 400));
    // The far edges decide: 500 + 112 = 612 and 400 + 80 = 480. A side that needs less than 400 is
    // raised to 400, the smallest side that layoutProblem accepts.
    EXPECT_EQ(layoutMinimumCanvas("a", {table("t", 500, 400, 112, 80)}, {}), QSize(612, 480));
    EXPECT_EQ(layoutMinimumCanvas("a", {}, {}), QSize(400, 400));
    // Tables of another area do not count, so this area is as good as empty.
    EXPECT_EQ(layoutMinimumCanvas("other", {table("t", 500, 400, 112, 80)}, {}), QSize(400, 400));
}

TEST(LayoutModel, AlignAndDistributeMoveOnlyTheirAxis)
{
    const QList<LayoutElement> three {table("a", 100, 100, 40, 40), table("b", 300, 150, 40, 40), table("c", 220, 400, 40, 40)};
    const QList<LayoutElement> left = layoutAlign(three, LayoutAlign::left);
    for (const LayoutElement& e : left)
        EXPECT_EQ(layoutBoxOf(e).x, 100);
    EXPECT_EQ(layoutBoxOf(left[2]).y, 400);
    // A single element has nothing to line up with and comes back unchanged.
    EXPECT_EQ(layoutAlign({three[0]}, LayoutAlign::left), QList<LayoutElement>({three[0]}));

    // The outer two are found by position, while the result keeps the order of the input. By x, c
    // lies between a and b; its centre goes halfway between 120 and 320, to 220, so its x becomes
    // 200.
    const QList<LayoutElement> spread = layoutDistribute(three, true);
    EXPECT_EQ(layoutBoxOf(spread[0]).x, 100); // ends stay
    EXPECT_EQ(layoutBoxOf(spread[1]).x, 300);
    EXPECT_EQ(layoutBoxOf(spread[2]).x, 200); // centre halfway
    EXPECT_EQ(layoutDistribute({three[0], three[1]}, true).size(), 2);
}

TEST(LayoutModel, TableNamesCountFromTheHighestWholeNumber)
{
    // Names that are not numbers are passed over, and the highest number counts, not the number of
    // tables: 12 gives 13.
    EXPECT_EQ(layoutNextTableName({named("1", "1"), named("2", "A"), named("3", " 7 "), named("4", "12")}), QStringLiteral("13"));
    EXPECT_EQ(layoutNextTableName({}), QStringLiteral("1"));
    EXPECT_EQ(layoutNextTableName({named("1", "-5"), named("2", "0")}), QStringLiteral("1"));
    // One more would have 13 digits, and a table name may have at most 12 characters, so a plain
    // word is used instead.
    EXPECT_EQ(layoutNextTableName({named("1", "999999999999")}), QStringLiteral("Masa"));
    // The area to be numbered is left out of the search because its own names get replaced: the 40
    // in a is ignored and the 12 in b gives 13.
    EXPECT_EQ(layoutAutoNumberStart({named("1", "12", "b"), named("2", "40", "a")}, "a"), 13);
}

TEST(LayoutModel, ReadingOrderGroupsRowsByCentreAndPutsInactiveTablesLast)
{
    // Centres at y 100 and 118 share a row (tolerance 20); 100 and 125 do not.
    PosTable a = table("a", 300, 85, 30, 30);
    PosTable b = table("b", 100, 103, 30, 30);
    // b lies further left, so it comes first once the two count as one row.
    EXPECT_EQ(layoutReadingOrder({a, b}).first().id, QStringLiteral("b"));
    PosTable c = table("c", 100, 110, 30, 30);
    EXPECT_EQ(layoutReadingOrder({a, c}).first().id, QStringLiteral("a"));
    // A tall first table widens the tolerance to half its height.
    PosTable tall = table("tall", 300, 60, 30, 80);
    PosTable near = table("near", 100, 120, 30, 30);
    // Half of 80 gives a tolerance of 40, and the centres at 100 and 135 are 35 apart, so the
    // table further left comes first.
    EXPECT_EQ(layoutReadingOrder({tall, near}).first().id, QStringLiteral("near"));

    PosTable off = table("off", 0, 0, 30, 30);
    off.active = false;
    // Numbers follow the reading order, but the list comes back in its input order. b and a get 13
    // and 14, and the inactive table gets 15 although it stands top left. The table in area b
    // keeps its name.
    const QList<PosTable> numbered = layoutAutoNumber({off, a, b, named("x", "9", "b")}, "a", 13);
    EXPECT_EQ(numbered[0].name, QStringLiteral("15"));
    EXPECT_EQ(numbered[1].name, QStringLiteral("14"));
    EXPECT_EQ(numbered[2].name, QStringLiteral("13"));
    EXPECT_EQ(numbered[3].name, QStringLiteral("9"));
}

TEST(LayoutModel, LayoutProblemNamesTheFirstFault)
{
    const QList<PosArea> areas {area("a", "Salon"), area("b", "Bahçe")};
    const struct {
        const char* what;
        QList<PosArea> areas;
        QList<PosTable> tables;
        QList<PosFloorItem> items;
        std::optional<QString> expected;
    } cases[] = {
        {"dotted and dotless i clash",
         areas,
         {named("1", "i"), named("2", "İ")},
         {},
         QStringLiteral("Salon bölümünde iki masanın adı İ. Masa adları bölüm içinde farklı olmalı.")},
        {"I and ı clash",
         areas,
         {named("1", "I"), named("2", "ı")},
         {},
         QStringLiteral("Salon bölümünde iki masanın adı ı. Masa adları bölüm içinde farklı olmalı.")},
        {"i and I differ", areas, {named("1", "i"), named("2", "I")}, {}, std::nullopt},
        {"same name in two areas", areas, {named("1", "5", "a"), named("2", "5", "b")}, {}, std::nullopt},
        {"narrow area", {area("a", "Salon", 399)}, {}, {}, QStringLiteral("Salon: alan 400–3000 birim olmalı.")},
        {"wide area", {area("a", "Salon", std::nullopt, 3001)}, {}, {}, QStringLiteral("Salon: alan 400–3000 birim olmalı.")},
        {"empty area name", {area("a", "  ")}, {}, {}, QStringLiteral("Bölüm adları 1–40 karakter olmalı.")},
        {"long table name", areas, {named("1", "1234567890123")}, {}, QStringLiteral("Masa adları 1–12 karakter olmalı.")},
        {"table without area", areas, {named("1", "7", "zz")}, {}, QStringLiteral("7 masasının bölümü yok.")},
        {"table outside", areas, {table("9", 950, 0, 80, 80)}, {}, QStringLiteral("Masa 9 bölümün alanı dışında kalıyor.")},
        {"text item without text",
         areas,
         {},
         {item("i", PosFloorItemKind::text, 0, 0, 160, 30)},
         QStringLiteral("Yazı öğesine 1–24 karakterlik bir metin yazın.")},
        {"item outside", areas, {}, {item("i", PosFloorItemKind::door, 0, 600, 80, 80)}, QStringLiteral("Kapı öğesi bölümün alanı dışında kalıyor.")},
    };
    // layoutProblem takes the items before the tables, the reverse of the fields above.
    for (const auto& c : cases)
        EXPECT_EQ(layoutProblem(c.areas, c.items, c.tables), c.expected) << c.what;

    // The 21 areas also have empty names, which is a fault of its own, so the expected message
    // shows that the count is checked before the names.
    QList<PosArea> many;
    for (int i = 0; i < 21; ++i)
        many.append(area(QString::number(i), QString()));
    EXPECT_EQ(layoutProblem(many, {}, {}), QStringLiteral("En fazla 20 bölüm olabilir."));
}
