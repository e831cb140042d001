#include "map_tiles/render/geometry_clipper.h"

#include <gtest/gtest.h>

using maps::ClipRect;
using maps::clipPolyline;
using maps::clipRing;
using maps::PointList;

namespace {

const ClipRect kSquare {0, 0, 10, 10};

TEST(GeometryClipper, LineInsideIsOneRunFromZero)
{
    const PointList line {1, 1, 5, 5, 9, 2};
    const auto clipped = clipPolyline(line, kSquare, false);
    ASSERT_EQ(clipped.runs.size(), 1u);
    EXPECT_EQ(clipped.runs[0], line);
    EXPECT_EQ(clipped.starts[0], 0);
    EXPECT_FALSE(clipped.closed[0]);
}

TEST(GeometryClipper, LineCrossingTwiceGivesTwoRunsWithTheirDistances)
{
    // In at x 0..10, out to x 20, back in at x 10 going left: the second run starts after
    // 5 (outside, before the square) + 10 (inside) + 10 + 10 (the detour) = 35 units.
    const PointList line {-5, 5, 20, 5, 20, 7, 5, 7};
    const auto clipped = clipPolyline(line, kSquare, false);
    ASSERT_EQ(clipped.runs.size(), 2u);
    EXPECT_EQ(clipped.runs[0], (PointList {0, 5, 10, 5}));
    EXPECT_DOUBLE_EQ(clipped.starts[0], 5);
    EXPECT_EQ(clipped.runs[1], (PointList {10, 7, 5, 7}));
    EXPECT_DOUBLE_EQ(clipped.starts[1], 25 + 2 + 10);
}

TEST(GeometryClipper, ClosedRingInsideIsOneClosedRunBackToItsStart)
{
    const PointList ring {1, 1, 9, 1, 9, 9, 1, 9};
    const auto clipped = clipPolyline(ring, kSquare, true);
    ASSERT_EQ(clipped.runs.size(), 1u);
    EXPECT_EQ(clipped.runs[0], (PointList {1, 1, 9, 1, 9, 9, 1, 9, 1, 1}));
    EXPECT_TRUE(clipped.closed[0]);
}

TEST(GeometryClipper, ClosedRingLeavingAndReenteringJoinsAcrossItsStart)
{
    // Starts inside at (5, 5), runs out to the right and comes back to the start.
    const PointList ring {5, 5, 15, 5, 15, 8, 5, 8};
    const auto clipped = clipPolyline(ring, kSquare, true);
    ASSERT_EQ(clipped.runs.size(), 1u);
    EXPECT_FALSE(clipped.closed[0]);
    // The run that ended at the start point, then the run that began there.
    EXPECT_EQ(clipped.runs[0], (PointList {10, 8, 5, 8, 5, 5, 10, 5}));
    const double total = 10 + 3 + 10 + 3;
    EXPECT_DOUBLE_EQ(clipped.starts[0], 10 + 3 + 5 - total);
}

TEST(GeometryClipper, RepeatedPointsNeitherSplitNorAddDistance)
{
    const PointList line {-2, 5, 3, 5, 3, 5, 8, 5};
    const auto clipped = clipPolyline(line, kSquare, false);
    ASSERT_EQ(clipped.runs.size(), 1u);
    EXPECT_DOUBLE_EQ(clipped.starts[0], 2);
    EXPECT_EQ(clipped.runs[0], (PointList {0, 5, 3, 5, 8, 5}));
}

TEST(GeometryClipper, EdgeLinesCountAndCornerTouchesDoNot)
{
    EXPECT_EQ(clipPolyline({0, 0, 0, 10}, kSquare, false).runs.size(), 1u);
    EXPECT_TRUE(clipPolyline({-5, 5, 5, -5}, kSquare, false).runs.empty()); // touches (0, 0) only
    EXPECT_TRUE(clipPolyline({1, 1}, kSquare, false).runs.empty());
}

TEST(GeometryClipper, RingsAreCutToTheRectangle)
{
    EXPECT_TRUE(clipRing({20, 20, 30, 20, 30, 30}, kSquare).empty());
    EXPECT_TRUE(clipRing({1, 1, 2, 2}, kSquare).empty());
    // A triangle cut by the right edge becomes a quadrilateral.
    const PointList cut = clipRing({2, 2, 14, 2, 2, 8}, kSquare);
    EXPECT_EQ(cut.size(), 8u);
    for (std::size_t i = 0; i < cut.size(); i += 2)
        EXPECT_LE(cut[i], 10.0f);
    // A big square around the rectangle becomes the rectangle.
    const PointList all = clipRing({-5, -5, 15, -5, 15, 15, -5, 15}, kSquare);
    EXPECT_EQ(all.size(), 8u);
}

TEST(GeometryClipper, NotANumberCountsAsOutside)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(clipRing({nan, 1, nan, 2, nan, 3}, kSquare).empty());
}

} // namespace
