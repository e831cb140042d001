/*
 * Checks the arithmetic under the map view: which tiles cover a camera's view and in what order,
 * how tile keys at different levels relate, and how coordinates and view positions convert into
 * each other. Tests that need a camera build it with cameraAt, whose default view is 800 × 600
 * pixels. Two smaller groups cover the cache budget and the helpers for fading and for picking
 * drawn labels. Most expectations are exact numbers, so a change in rounding, margin or limits
 * fails here.
 */
#include "map_tiles/layer/grid_layout.h"
#include "map_tiles/layer/vector_tile_layer.h"
#include "map_tiles/render/label_engine.h"

#include <gtest/gtest.h>

using maps::GeoPoint;
using maps::GridLayout;
using maps::MapCamera;
using maps::TileKey;

namespace {

MapCamera cameraAt(double latitude, double longitude, double zoom, QSizeF size = {800, 600})
{
    MapCamera camera;
    camera.center = {latitude, longitude};
    camera.zoom = zoom;
    camera.viewSize = size;
    return camera;
}

TEST(GridLayout, CoversTheViewWithAMarginOfOneTile)
{
    // At zoom 0 the world is one 256-pixel tile in the middle of the view, which spans x from -272
    // to 528: columns -2 to 2, or -3 to 3 with the margin. Columns may be negative because the
    // world repeats sideways; rows are cut to the existing ones, here just 0.
    const GridLayout world = GridLayout::forCamera(cameraAt(0, 0, 0));
    EXPECT_EQ(world, (GridLayout {0, -3, 3, 0, 0}));

    const GridLayout fine = GridLayout::forCamera(cameraAt(41, 29, 14.6));
    EXPECT_EQ(fine.z, 14);
    const GridLayout whole = GridLayout::forCamera(cameraAt(41, 29, 14.0));
    EXPECT_EQ(whole, (GridLayout {14, 9509, 9514, 6140, 6144}));
    // At 14.6 the tiles of level 14 are drawn 256 × 2^0.6, about 388 pixels wide, so fewer of them
    // cover the same view.
    EXPECT_EQ(fine, (GridLayout {14, 9509, 9513, 6141, 6144}));

    EXPECT_EQ(GridLayout::forCamera(cameraAt(41, 29, 31.5)).z, 30);
    const GridLayout top = GridLayout::forCamera(cameraAt(85, 0, 2));
    EXPECT_EQ(top.minY, 0);
    const GridLayout bottom = GridLayout::forCamera(cameraAt(-85, 0, 2));
    EXPECT_EQ(bottom.maxY, 3);
}

TEST(GridLayout, StaysBoundedBelowZoomZeroAndForHugeViews)
{
    // At zoom -12 a tile is 0.0625 pixels wide, so 800 pixels would need 12800 columns without the
    // limit.
    for (const MapCamera& camera : {cameraAt(0, 0, -12), cameraAt(41, 29, 16, {1e7, 1e7}), cameraAt(41, 29, -1e9),
                                    cameraAt(41, 29, std::numeric_limits<double>::quiet_NaN())}) {
        const GridLayout layout = GridLayout::forCamera(camera);
        EXPECT_LE(layout.maxX - layout.minX + 1, GridLayout::kMaxSpan);
        EXPECT_LE(layout.maxY - layout.minY + 1, GridLayout::kMaxSpan);
        EXPECT_GE(layout.minY, 0);
        EXPECT_LE(layout.tileCount(), GridLayout::kMaxSpan * GridLayout::kMaxSpan);
    }
    // Slightly below zoom 0 the world copies are still all there.
    const GridLayout low = GridLayout::forCamera(cameraAt(0, 0, -1));
    // Tiles are 128 pixels wide here: the view reaches columns -3 to 3, and the margin adds one on
    // either side.
    EXPECT_EQ(low.minX, -4);
    EXPECT_EQ(low.maxX, 4);
}

TEST(GridLayout, KeysNearestTheCentreFirst)
{
    const GridLayout layout {3, 0, 4, 1, 3};
    const auto keys = layout.keysByDistance();
    ASSERT_EQ(keys.size(), 15u);
    EXPECT_EQ(keys.front(), TileKey(3, 2, 2));
    const TileKey last = keys.back();
    EXPECT_TRUE((last.x() == 0 || last.x() == 4) && (last.y() == 1 || last.y() == 3));
}

TEST(GridLayout, TileRectsAndRelatedKeys)
{
    const QRectF rect = maps::displayTileRect(TileKey(3, 2, 5), 4.5);
    EXPECT_DOUBLE_EQ(rect.width(), 256 * std::exp2(1.5));
    EXPECT_DOUBLE_EQ(rect.left(), 2 * rect.width());
    EXPECT_TRUE(maps::keysRelated(TileKey(3, 2, 5), TileKey(3, 2, 5)));
    // Two levels down, 9 >> 2 = 2 and 21 >> 2 = 5 give the ancestor's column and row; 12 >> 2 = 3
    // below does not.
    EXPECT_TRUE(maps::keysRelated(TileKey(3, 2, 5), TileKey(5, 9, 21)));
    EXPECT_TRUE(maps::keysRelated(TileKey(5, 9, 21), TileKey(3, 2, 5)));
    EXPECT_FALSE(maps::keysRelated(TileKey(3, 2, 5), TileKey(5, 12, 21)));
    EXPECT_FALSE(maps::keysRelated(TileKey(3, 2, 5), TileKey(3, 2, 6)));
}

TEST(GridLayout, CameraProjectionRoundTrips)
{
    const MapCamera camera = cameraAt(40.9871, 29.0267, 15.3);
    const QPointF centre = camera.positionOf(camera.center);
    EXPECT_NEAR(centre.x(), 400, 1e-6);
    EXPECT_NEAR(centre.y(), 300, 1e-6);
    const GeoPoint back = camera.pointAt({123, 456});
    const QPointF again = camera.positionOf(back);
    EXPECT_NEAR(again.x(), 123, 1e-6);
    EXPECT_NEAR(again.y(), 456, 1e-6);
}

TEST(VectorTileLayerBudget, AutomaticResultCacheBudget)
{
    using maps::VectorTileLayer;
    EXPECT_EQ(VectorTileLayer::autoRasterCacheBytesFor({0, 0}, 2), 67108864);
    EXPECT_EQ(VectorTileLayer::autoRasterCacheBytesFor({1360, 860}, 2), 165150720);
    EXPECT_EQ(VectorTileLayer::autoRasterCacheBytesFor({1360, 860}, 1), 67108864);
    EXPECT_EQ(VectorTileLayer::autoRasterCacheBytesFor({3000, 2000}, 2), 268435456);
}

TEST(LabelSeams, FadeCurveAndDrawnLabels)
{
    EXPECT_EQ(maps::fadeProgressOf(std::nullopt, 5), 1);
    // 75000 of 150000 microseconds have passed, hence one half.
    EXPECT_DOUBLE_EQ(maps::fadeProgressOf(1000, 76000), 0.5);
    EXPECT_EQ(maps::fadeProgressOf(1000, 999999), 1);
    EXPECT_EQ(maps::fadeProgressOf(1000, 0), 0);

    // The three instances have equal contents, so the filter can tell them apart only by address.
    auto a = std::make_shared<const maps::SymbolInstance>();
    auto b = std::make_shared<const maps::SymbolInstance>();
    auto c = std::make_shared<const maps::SymbolInstance>();
    const maps::SymbolList all {a, b, c};
    EXPECT_TRUE(maps::drawnLabels({}, {a.get()}).empty());
    EXPECT_TRUE(maps::drawnLabels(all, {}).empty());
    EXPECT_EQ(maps::drawnLabels(all, {a.get(), c.get()}), (maps::SymbolList {a, c}));
    EXPECT_EQ(maps::drawnLabels(all, {a.get(), b.get(), c.get()}), all);
}

} // namespace
