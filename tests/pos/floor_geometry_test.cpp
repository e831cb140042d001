/*
 * Checks the floor-plan geometry with figures worked out by hand: rotation, chair placement,
 * clamping, hit tests and viewport scaling. Tables built by a small helper go through
 * floorFittedChairs, which returns one chair list per table in input order, and floorPlanBounds
 * takes those lists along with the same tables. Chair centres are measured from the table's
 * centre, while boxes and bounds use canvas coordinates with y growing downwards. Sides are
 * numbered 0 top, 1 bottom, 2 left and 3 right, and several tests index chairs by that order.
 */
#include "pos/models/floor_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>

using namespace pos;

namespace {

// x and y are the top-left corner before rotation, so an 80 × 80 table at (100, 100) has its
// centre at (140, 140). All tables share area "a" and are active, which leaves shape, seats and
// placement as the only differences between cases.
PosTable table(const char* id, PosTableShape shape, qint64 seats, qint64 x, qint64 y, qint64 w, qint64 h, qint64 rotation = 0)
{
    PosTable t;
    t.id = QString::fromLatin1(id);
    t.areaId = QStringLiteral("a");
    t.name = t.id;
    t.shape = shape;
    t.seats = seats;
    t.x = x;
    t.y = y;
    t.w = w;
    t.h = h;
    t.rotation = rotation;
    t.active = true;
    return t;
}

// The default tolerance absorbs floating-point rounding only; pass 0 to demand exact coordinates.
// A failure is reported at the lines in here, not at the caller.
void expectPoint(QPointF actual, double x, double y, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), x, tolerance);
    EXPECT_NEAR(actual.y(), y, tolerance);
}

// Keeps the input order, so index 0 is the first chair along that side: leftmost on top and
// bottom, topmost on left and right.
QList<FloorChair> onSide(const QList<FloorChair>& chairs, int side)
{
    QList<FloorChair> result;
    for (const FloorChair& c : chairs) {
        if (c.side == side)
            result.append(c);
    }
    return result;
}

} // namespace

TEST(FloorGeometryTest, QuarterTurnsAreExact)
{
    // A quarter turn of (1, 0) is exactly (0, 1): no 6e-17 left over that would shift bounds.
    EXPECT_EQ(floorRotateVector(QPointF(1, 0), 90), QPointF(0, 1));
    // 450 wraps to 90, and negative angles turn the other way: (2, 3) by -90 gives (3, -2).
    EXPECT_EQ(floorRotateVector(QPointF(1, 0), 450), QPointF(0, 1));
    EXPECT_EQ(floorRotateVector(QPointF(2, 3), -90), QPointF(3, -2));
    EXPECT_EQ(floorRotateVector(QPointF(2, 3), 180), QPointF(-2, -3));
    // Rotation is about the centre (70, 40). A quarter turn swaps the half extents 70 and 40, so x
    // runs 70 ± 40 and y runs 40 ± 70.
    const QRectF b = floorRotatedBounds(FloorBox {0, 0, 140, 80, 90});
    EXPECT_EQ(b, QRectF(QPointF(30, -30), QPointF(110, 110)));
    // At 45° both half extents become (70 + 40) × 0.7071 = 77.78, giving 70 ± 77.78 and 40 ±
    // 77.78.
    const QRectF d = floorRotatedBounds(FloorBox {0, 0, 140, 80, 45});
    EXPECT_NEAR(d.left(), -7.78, 0.01);
    EXPECT_NEAR(d.right(), 147.78, 0.01);
    EXPECT_NEAR(d.top(), -37.78, 0.01);
    EXPECT_NEAR(d.bottom(), 117.78, 0.01);
}

TEST(FloorGeometryTest, ChairsOfSquaresRectanglesAndRoundTables)
{
    EXPECT_TRUE(floorChairs(PosTableShape::square, 0, 80, 80).isEmpty());
    // Twenty seats still yield 16 chairs; the number drawn is capped while the seat count may be
    // higher.
    EXPECT_EQ(floorChairs(PosTableShape::square, 20, 80, 80).size(), 16);

    const auto square = floorChairs(PosTableShape::square, 4, 80, 80);
    ASSERT_EQ(square.size(), 4);
    // Depth is 0.18 of the 80 side and width 1.8 times the depth. The centre lies at 40 (half the
    // table) + 3 (clearance) + 7.2 (half the depth) = 50.2.
    EXPECT_NEAR(square[0].depth, 14.4, 1e-9);
    EXPECT_NEAR(square[0].width, 25.92, 1e-9);
    expectPoint(square[0].center, 0, -50.2);
    expectPoint(square[1].center, 0, 50.2);
    expectPoint(square[2].center, -50.2, 0);
    expectPoint(square[3].center, 50.2, 0);

    const auto six = floorChairs(PosTableShape::rect, 6, 140, 80);
    ASSERT_EQ(six.size(), 6);
    // The six seats split 2, 2, 1, 1. Two chairs share the 140 edge in slots of 70, so their
    // centres sit at -35 and 35; the end chairs are at 70 + 3 + 7.2 = 80.2.
    expectPoint(six[0].center, -35, -50.2);
    expectPoint(six[1].center, 35, -50.2);
    expectPoint(six[4].center, -80.2, 0);
    EXPECT_EQ(onSide(six, 3).size(), 1);

    // Ties go to the earlier side: three seats leave the right side empty.
    const auto three = floorChairs(PosTableShape::rect, 3, 140, 80);
    EXPECT_EQ(onSide(three, 0).size(), 1);
    EXPECT_EQ(onSide(three, 1).size(), 1);
    EXPECT_EQ(onSide(three, 2).size(), 1);
    EXPECT_EQ(onSide(three, 3).size(), 0);

    const auto sixteen = floorChairs(PosTableShape::rect, 16, 140, 80);
    EXPECT_EQ(onSide(sixteen, 0).size(), 5);
    EXPECT_EQ(onSide(sixteen, 2).size(), 3);
    // On crowded sides the slot limits the width: 140 / 5 × 0.7 = 19.6 on top, below the 25.92
    // that the depth would allow. The short side has slots of 80 / 3, so its first centre is one
    // slot above the middle.
    EXPECT_NEAR(onSide(sixteen, 0)[0].width, 19.6, 1e-9);
    EXPECT_NEAR(onSide(sixteen, 3)[0].width, 80.0 / 3 * 0.7, 1e-9);
    EXPECT_NEAR(onSide(sixteen, 3)[0].center.y(), -26.667, 1e-3);

    // 0.18 × 20 would be 3.6, so the lower limit of 6 applies.
    EXPECT_NEAR(floorChairs(PosTableShape::rect, 2, 300, 20)[0].depth, 6, 1e-12);

    // Round tables are filled clockwise from the top, so index 1 is the right-hand chair here,
    // whereas on a square it is the bottom one.
    const auto round = floorChairs(PosTableShape::round, 4, 80, 80);
    ASSERT_EQ(round.size(), 4);
    expectPoint(round[0].center, 0, -50.2);
    expectPoint(round[1].center, 50.2, 0);
    expectPoint(round[2].center, 0, 50.2);
    expectPoint(round[3].center, -50.2, 0);
    EXPECT_NEAR(round[0].width, 25.92, 1e-9);
    const auto big = floorChairs(PosTableShape::round, 8, 120, 120);
    // 0.18 × 120 would be 21.6, so depth stops at 16; the centre follows as 60 + 3 + 8 = 71.
    EXPECT_NEAR(big[0].depth, 16, 1e-12);
    expectPoint(big[0].center, 0, -71);
    EXPECT_NEAR(big[0].width, 28.8, 1e-9);
}

// Two 80 × 80 tables with four seats side by side: at a gap of 40 every chair stays full; at 20
// the facing chairs are squeezed to depth 4 (centre 45 from the table's centre, inner edge kept);
// at 5 the facing sides lose their chairs. The other three sides always keep full chairs.
struct GapCase {
    qint64 gap;
    enum { full, squeezed, dropped } facing;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of GapCase. Failure output then shows gap_20 rather than raw bytes.
void PrintTo(const GapCase& c, std::ostream* os)
{
    *os << "gap_" << c.gap;
}

class FittedChairsGapTest : public testing::TestWithParam<GapCase> { };

TEST_P(FittedChairsGapTest, FacingSidesByGap)
{
    const GapCase c = GetParam();
    // A full chair reaches 3 + 14.4 = 17.4 past its table, so two facing ones need 34.8: a gap of
    // 40 suffices and 20 does not. Squeezed chairs reach 7 each, 14 together, which fits in 20 but
    // not in 5.
    const QList<PosTable> tables {table("a", PosTableShape::square, 4, 100, 100, 80, 80),
                                  table("b", PosTableShape::square, 4, 180 + c.gap, 100, 80, 80)};
    const auto fitted = floorFittedChairs(tables);
    ASSERT_EQ(fitted.size(), 2);
    for (int t = 0; t < 2; ++t) {
        // The first table stands on the left, so its right side faces the neighbour; for the
        // second it is the left side.
        const int facingSide = t == 0 ? 3 : 2;
        for (int side = 0; side < 4; ++side) {
            const auto chairs = onSide(fitted[t], side);
            if (side != facingSide) {
                ASSERT_EQ(chairs.size(), 1) << "table " << t << " side " << side;
                EXPECT_NEAR(chairs[0].depth, 14.4, 1e-9);
                continue;
            }
            switch (c.facing) {
            case GapCase::full:
                ASSERT_EQ(chairs.size(), 1);
                EXPECT_NEAR(chairs[0].depth, 14.4, 1e-9);
                break;
            case GapCase::squeezed:
                ASSERT_EQ(chairs.size(), 1);
                EXPECT_NEAR(chairs[0].depth, 4, 1e-12);
                // The squeezed chair is at +45 for the left table and -45 for the right one, hence
                // the absolute value.
                EXPECT_NEAR(std::abs(chairs[0].center.x()), 45, 1e-9);
                EXPECT_NEAR(chairs[0].center.y(), 0, 1e-9);
                break;
            case GapCase::dropped:
                EXPECT_TRUE(chairs.isEmpty());
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, FittedChairsGapTest,
                         testing::Values(GapCase {40, GapCase::full}, GapCase {20, GapCase::squeezed}, GapCase {5, GapCase::dropped}));

TEST(FloorGeometryTest, NeighboursWhoseChairsClearKeepThemAndTouchingPolygonsDoNotOverlap)
{
    // Diagonal neighbours: the extents overlap in a corner, but no chair meets the other table.
    const QList<PosTable> tables {table("a", PosTableShape::square, 4, 0, 0, 80, 80), table("b", PosTableShape::round, 4, 100, 100, 80, 80)};
    const auto fitted = floorFittedChairs(tables);
    ASSERT_EQ(fitted[0].size(), 4);
    // Index 3 is the right-hand chair, on the side towards the neighbour; matching the top chair's
    // depth shows it was not squeezed.
    EXPECT_EQ(fitted[0][3].depth, fitted[0][0].depth);
    EXPECT_EQ(fitted[1].size(), 4);
    // Touching polygons do not overlap; crossing ones do.
    const FloorPolygon a = floorCorners(QPointF(0, 0), 10, 10, 0);
    // The squares cover x from -5 to 5 and from 5 to 15, sharing just the edge x = 5.
    EXPECT_FALSE(floorPolygonsOverlap(a, floorCorners(QPointF(10, 0), 10, 10, 0)));
    EXPECT_TRUE(floorPolygonsOverlap(a, floorCorners(QPointF(9, 0), 10, 10, 0.3)));
}

TEST(FloorGeometryTest, ClampingIntoTheCanvas)
{
    EXPECT_EQ(floorClampPosition(FloorBox {950, 0, 100, 10, 0}, 1000, 625), std::make_pair(qint64(900), qint64(0)));
    // Turned by 90° about (50, 5), the box spans y -45 to 55, so y moves down by 45. The returned
    // position is still that of the unrotated box.
    EXPECT_EQ(floorClampPosition(FloorBox {0, 0, 100, 10, 90}, 1000, 625), std::make_pair(qint64(0), qint64(45)));
    // A box wider than the canvas cannot fit, so it is pinned to 0 and overhangs on the right.
    EXPECT_EQ(floorClampPosition(FloorBox {100, 0, 1200, 10, 0}, 1000, 625).first, 0);
    // The half extent at 45° is 70.71 around the centre 60, which leaves -10.71. The smallest
    // valid position is 20.71, and the whole-number result is 21, which stays inside.
    EXPECT_EQ(floorClampPosition(FloorBox {10, 10, 100, 100, 45}, 1000, 625), std::make_pair(qint64(21), qint64(21)));
    EXPECT_TRUE(floorInsideCanvas(FloorBox {900, 0, 100, 10, 0}, 1000, 625));
    EXPECT_FALSE(floorInsideCanvas(FloorBox {901, 0, 100, 10, 0}, 1000, 625));
}

TEST(FloorGeometryTest, HitTests)
{
    const FloorBox box {10, 10, 100, 50, 0};
    EXPECT_TRUE(floorHits(box, QPointF(10, 10), 0)); // left and top edges hit
    EXPECT_FALSE(floorHits(box, QPointF(110, 30), 0)); // right edge misses
    EXPECT_FALSE(floorHits(box, QPointF(50, 60), 0)); // bottom edge misses
    EXPECT_TRUE(floorHits(box, QPointF(112, 30), 4));
    EXPECT_TRUE(floorHits(box, QPointF(11, 11), 0));
    // Relative to the centre (60, 35) the point is (-49, -24); with radii 50 and 25 the ellipse
    // sum is 0.96 + 0.92, above 1.
    EXPECT_FALSE(floorHits(box, QPointF(11, 11), 0, true)); // a corner is outside the oval
    EXPECT_TRUE(floorHits(box, QPointF(60, 35), 0, true));
    // A box turned 90°: a point beyond the unrotated width but inside the turned box hits.
    const FloorBox turned {0, 0, 140, 20, 90};
    // Turned about (70, 10), the box covers x 60 to 80 and y -60 to 80. That takes in (70, 70) and
    // leaves out (5, 10), which the unrotated box would contain.
    EXPECT_TRUE(floorHits(turned, QPointF(70, 70), 0));
    EXPECT_FALSE(floorHits(turned, QPointF(5, 10), 0));
    EXPECT_FALSE(floorHits(FloorBox {5, 5, 0, 0, 0}, QPointF(20, 20), 0));
}

TEST(FloorGeometryTest, FittingAPlanIntoAViewport)
{
    // The raw fit would be 20, but enlargement stops at 1.5. Otherwise the tighter axis decides:
    // 500 / 1000 beats 400 / 625. An empty viewport or plan gives 0 instead of a division by zero.
    EXPECT_EQ(floorContainScale(QSizeF(2000, 2000), QRectF(0, 0, 100, 100)), 1.5);
    EXPECT_EQ(floorContainScale(QSizeF(500, 400), QRectF(0, 0, 1000, 625)), 0.5);
    EXPECT_EQ(floorContainScale(QSizeF(0, 400), QRectF(0, 0, 1000, 625)), 0);
    EXPECT_EQ(floorContainScale(QSizeF(400, 400), QRectF(0, 0, 0, 625)), 0);
    // The scaled plan is 150 wide, leaving 125 on either side; the extra 24 × 1.5 = 36 makes up
    // for the plan starting at -24.
    expectPoint(floorCentredOrigin(QSizeF(400, 300), QRectF(-24, -24, 100, 100), 1.5), (400 - 150) / 2.0 + 36, (300 - 150) / 2.0 + 36);

    EXPECT_FALSE(floorPlanBounds({}, {}, {}).has_value());
    const auto items = floorPlanBounds({}, {},
                                       {PosFloorItem::make("i", "a", PosFloorItemKind::wall, {}, 0, 0, 100, 10),
                                        PosFloorItem::make("j", "a", PosFloorItemKind::plant, {}, 200, 200, 40, 40)});
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(*items, QRectF(QPointF(0, 0), QPointF(240, 240)));
    const QList<PosTable> tables {table("a", PosTableShape::square, 4, 100, 100, 80, 80)};
    const auto withChairs = floorPlanBounds(tables, floorFittedChairs(tables), {});
    ASSERT_TRUE(withChairs.has_value());
    // Chairs count towards the bounds: 40 + 3 + 14.4 = 57.4 from the table's centre at 140.
    EXPECT_NEAR(withChairs->left(), 140 - 57.4, 1e-9);
    EXPECT_NEAR(withChairs->bottom(), 140 + 57.4, 1e-9);
}

TEST(FloorGeometryTest, RoundBodyHoldsTheOvalAndSqueezeKeepsTheInnerEdge)
{
    const FloorPolygon body = floorBodyPolygon(FloorBox {0, 0, 80, 80, 0}, PosTableShape::round);
    ASSERT_EQ(body.size(), 24);
    EXPECT_GT(body[0].x(), 80); // the rightmost point lies beyond the oval
    // The 24 corners sit at radius 40 / cos(π / 24) ≈ 40.35, so the edge midpoints touch the
    // circle of radius 40 and the polygon never cuts into it.
    expectPoint(body[0], 40 + 40 / std::cos(3.141592653589793 / 24), 40);

    const FloorChair chair = floorChairs(PosTableShape::square, 4, 80, 80)[0];
    const FloorChair squeezed = chair.squeezed();
    EXPECT_EQ(squeezed.depth, 4);
    // Inner edge: centre.y + depth/2 stays -43.
    EXPECT_NEAR(squeezed.center.y() + squeezed.depth / 2, chair.center.y() + chair.depth / 2, 1e-9);
    EXPECT_EQ(squeezed.width, chair.width);
    expectPoint(chair.outward(), 0, -1, 0);
}
