#include "render_fixture.h"

#include "map_tiles/render/pattern_resolver.h"
#include "map_tiles/render/raster_painter.h"
#include "map_tiles/render/tile_rasterizer.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace map_testing;
using maps::DataTileTransform;
using maps::DisplayTileData;
using maps::TileKey;
using maps::TileRasterizer;

namespace {

const QColor kRed(200, 50, 50);
const QColor kBlue(30, 100, 200);

std::shared_ptr<maps::SpriteAtlas> atlasWith(const QString& name, QSize size, QColor color)
{
    auto atlas = std::make_shared<maps::SpriteAtlas>();
    atlas->image = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
    atlas->image.fill(color);
    atlas->sprites.insert(name, maps::Sprite {0, 0, double(size.width()), double(size.height()), 1, false});
    atlas->pixelRatio = 1;
    atlas->address = QStringLiteral("http://sprites.test/sprite.png");
    return atlas;
}

DisplayTileData dataWith(const TileKey& key, const QString& source, maps::PreparedTilePtr tile)
{
    DisplayTileData data;
    data.key = key;
    data.sources.insert(source, std::move(tile));
    return data;
}

TEST(TileRasterizer, NothingDrawnGivesNoImage)
{
    const TileKey key(14, 9000, 6000);
    const auto tile = prepared(key, {namedLayer("roads", {lineFeature({{{0, 2048}, {4096, 2048}}})})});
    const auto data = dataWith(key, QStringLiteral("city"), tile);
    // Every layer outside its zoom band, or symbols only: no image.
    const auto outside = themeOf(R"([{"id": "r", "type": "line", "source": "city", "source-layer": "roads", "minzoom": 15}])");
    EXPECT_TRUE(TileRasterizer::rasterize(data, nullptr, *outside, 1, 13).isNull());
    const auto symbols = themeOf(R"([{"id": "s", "type": "symbol", "source": "city", "source-layer": "roads", "layout": {"text-field": "x"}}])");
    EXPECT_TRUE(TileRasterizer::rasterize(data, nullptr, *symbols, 1, 13).isNull());
    const auto clear = themeOf(R"([{"id": "b", "type": "background", "paint": {"background-opacity": 0}}])");
    EXPECT_TRUE(TileRasterizer::rasterize(data, nullptr, *clear, 1, 13).isNull());
}

TEST(TileRasterizer, ImageSizeFollowsThePixelRatio)
{
    const auto background = themeOf(R"([{"id": "b", "type": "background", "paint": {"background-color": "#1e64c8"}}])");
    const DisplayTileData data {TileKey(3, 1, 1), {}, {}, {}, {}};
    const struct {
        double ratio;
        int size;
    } cases[] = {{1, 256}, {1.5, 384}, {1.3, 333}, {2, 512}};
    for (const auto& c : cases) {
        const QImage image = TileRasterizer::rasterize(data, nullptr, *background, c.ratio, 3);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.size, c.size)) << c.ratio;
        // A background alone fills the whole image.
        EXPECT_TRUE(near(pixel(image, 0, 0), kBlue));
        EXPECT_TRUE(near(pixel(image, c.size - 1, c.size - 1), kBlue));
    }
}

TEST(TileRasterizer, TransformsPlaceCoarserAndFinerData)
{
    // A zoom-14 data tile of extent 4096 drawn for a zoom-16 display tile: one of its 16 squares.
    const DataTileTransform coarse = DataTileTransform::forDisplay(TileKey(16, 4 * 100 + 3, 4 * 50 + 1), TileKey(14, 100, 50), 4096);
    EXPECT_DOUBLE_EQ(coarse.scale, 0.25);
    EXPECT_DOUBLE_EQ(coarse.dx, -256.0 * 3);
    EXPECT_DOUBLE_EQ(coarse.dy, -256.0 * 1);
    // A finer tile lands in its quadrant.
    const DataTileTransform fine = DataTileTransform::forDisplay(TileKey(5, 3, 4), TileKey(6, 7, 8), 4096);
    EXPECT_DOUBLE_EQ(fine.scale, 0.5 * 256 / 4096);
    EXPECT_DOUBLE_EQ(fine.dx, 128);
    EXPECT_DOUBLE_EQ(fine.dy, 0);
    // Columns wrap around the world: the display copy at column -1 of zoom 2 is column 3.
    const DataTileTransform wrapped = DataTileTransform::forDisplay(TileKey(2, -1, 0), TileKey(2, 3, 0), 4096);
    EXPECT_DOUBLE_EQ(wrapped.dx, 0);
}

TEST(TileRasterizer, FourFinerTilesFillTheirQuadrantsEachCutToItsOwnSquare)
{
    const TileKey display(10, 20, 30);
    const auto fill = themeOf(
        R"([{"id": "f", "type": "fill", "source": "s", "source-layer": "a", "paint": {"fill-color": "#c83232", "fill-antialias": false}}])");
    DisplayTileData data;
    data.key = display;
    // Only the bottom-right child has data; its square reaches 200 units into its buffer on every
    // side, which must not spill into the other quadrants.
    const TileKey child(11, 41, 61);
    data.descendantSources.insert(QStringLiteral("s"),
                                  {prepared(child, {namedLayer("a", {polygonFeature({{{-800, -800}, {4896, -800}, {4896, 4896}, {-800, 4896}}})})})});
    const QImage image = TileRasterizer::rasterize(data, nullptr, *fill, 1, 10);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(near(pixel(image, 200, 200), kRed));
    EXPECT_EQ(pixel(image, 60, 60).alpha(), 0);
    EXPECT_EQ(pixel(image, 200, 60).alpha(), 0);
    EXPECT_EQ(pixel(image, 60, 200).alpha(), 0);
    EXPECT_EQ(pixel(image, 126, 200).alpha(), 0);
}

TEST(TileRasterizer, OverZoomedFeaturesAreClippedYetFill)
{
    // Two levels deeper than the data: the square polygon covering the data tile is clipped to the
    // widened window and still fills the display tile.
    const TileKey data(12, 100, 100);
    const TileKey display(14, 401, 402);
    const auto fill = themeOf(R"([{"id": "f", "type": "fill", "source": "s", "source-layer": "a", "paint": {"fill-color": "#c83232"}}])");
    const auto tile = prepared(data, {namedLayer("a", {polygonFeature({{{-64, -64}, {4160, -64}, {4160, 4160}, {-64, 4160}}})})});
    const QImage image = TileRasterizer::rasterize(dataWith(display, QStringLiteral("s"), tile), nullptr, *fill, 1, 13);
    ASSERT_FALSE(image.isNull());
    for (QPoint p : {QPoint(0, 0), QPoint(128, 128), QPoint(255, 255)})
        EXPECT_TRUE(near(image.pixelColor(p), kRed)) << p.x() << "," << p.y();
}

TEST(TileRasterizer, MissingFillPatternFallsBackToTheColourWithoutOutline)
{
    const TileKey key(14, 10, 10);
    const auto theme = themeOf(R"([{"id": "park", "type": "fill", "source": "s", "source-layer": "parks",
        "paint": {"fill-color": "#1e64c8", "fill-pattern": "grass", "fill-outline-color": "#ff00ff", "fill-antialias": false}}])");
    const auto tile = prepared(key, {namedLayer("parks", {polygonFeature({{{1024, 1024}, {3072, 1024}, {3072, 3072}, {1024, 3072}}})})});
    const auto data = dataWith(key, QStringLiteral("s"), tile);

    maps::PatternResolver without(atlasWith(QStringLiteral("sand"), {8, 8}, kRed));
    const QImage plain = TileRasterizer::rasterize(data, &without, *theme, 1, 13);
    ASSERT_FALSE(plain.isNull());
    EXPECT_TRUE(near(pixel(plain, 128, 128), kBlue));
    EXPECT_TRUE(near(pixel(plain, 64, 100), kBlue)); // the polygon's edge: no magenta outline
    EXPECT_TRUE(near(pixel(plain, 64, 64), kBlue));

    maps::PatternResolver with(atlasWith(QStringLiteral("grass"), {8, 8}, kRed));
    const QImage patterned = TileRasterizer::rasterize(data, &with, *theme, 1, 13);
    EXPECT_TRUE(near(pixel(patterned, 128, 128), kRed));
    EXPECT_TRUE(near(pixel(patterned, 64, 100), kRed));
}

TEST(PatternResolver, MissesAreRememberedAndDisposeEndsLookups)
{
    auto atlas = atlasWith(QStringLiteral("grass"), {6, 4}, kRed);
    atlas->sprites.insert(QStringLiteral("flat"), maps::Sprite {0, 0, 5, 0, 1, false});
    maps::PatternResolver resolver(atlas);
    EXPECT_EQ(resolver.imageFor(QStringLiteral("grass")).size(), QSize(6, 4));
    EXPECT_TRUE(resolver.imageFor(QStringLiteral("nothing")).isNull());
    EXPECT_TRUE(resolver.imageFor(QStringLiteral("nothing")).isNull());
    EXPECT_TRUE(resolver.imageFor(QStringLiteral("flat")).isNull());
    EXPECT_EQ(resolver.lookups(), 3);
    resolver.dispose();
    EXPECT_TRUE(resolver.imageFor(QStringLiteral("grass")).isNull());
}

// Rasterises the tile at (z, x, y) of a road running across zoom-14 data tiles at row 2048.
QImage roadTile(qint64 x, const std::string& paint)
{
    const auto theme = themeOf(R"([{"id": "r", "type": "line", "source": "s", "source-layer": "roads", "paint": )" + paint + "}]");
    const TileKey key(14, x, 100);
    // The road as a neighbouring tile holds it: it runs on into the tile buffer on both sides.
    const auto tile = prepared(key, {namedLayer("roads", {lineFeature({{{-256, 2048}, {4352, 2048}}})})});
    return TileRasterizer::rasterize(dataWith(key, QStringLiteral("s"), tile), nullptr, *theme, 1, 13);
}

TEST(TileRasterizer, ALineAtATileEdgeRunsOnWithoutAGap)
{
    const QImage left = roadTile(10, R"({"line-color": "#c83232", "line-width": 6})");
    const QImage right = roadTile(11, R"({"line-color": "#c83232", "line-width": 6})");
    ASSERT_FALSE(left.isNull());
    ASSERT_FALSE(right.isNull());
    // The last column of one tile and the first of the next both carry the full stroke.
    EXPECT_TRUE(near(pixel(left, 255, 128), kRed));
    EXPECT_TRUE(near(pixel(right, 0, 128), kRed));
    EXPECT_EQ(pixel(left, 255, 120).alpha(), 0);
}

TEST(TileRasterizer, DashesGapsAndCasings)
{
    // Dash array [2, 1] at width 3: 6 units on, 3 off, from the line's start (x = -16 units).
    const QImage dashed = roadTile(10, R"({"line-color": "#c83232", "line-width": 3, "line-dasharray": [2, 1]})");
    ASSERT_FALSE(dashed.isNull());
    int on = 0;
    for (int x = 0; x < 256; ++x)
        on += pixel(dashed, x + 0.5, 128).alpha() > 128 ? 1 : 0;
    EXPECT_NEAR(on, 256 * 2 / 3, 12);
    // Gap width 4 at width 2: two lines of 2 units around a transparent middle, 8 units in all.
    const QImage cased = roadTile(10, R"({"line-color": "#c83232", "line-width": 2, "line-gap-width": 4})");
    ASSERT_FALSE(cased.isNull());
    EXPECT_EQ(pixel(cased, 100, 128.5).alpha(), 0);
    EXPECT_TRUE(near(pixel(cased, 100, 124.5), kRed, 20));
    EXPECT_TRUE(near(pixel(cased, 100, 131.5), kRed, 20));
    EXPECT_EQ(pixel(cased, 100, 134.5).alpha(), 0);
    // Width 0 or opacity 0: nothing.
    EXPECT_TRUE(roadTile(10, R"({"line-width": 0})").isNull());
    EXPECT_TRUE(roadTile(10, R"({"line-opacity": 0})").isNull());
}

TEST(TileRasterizer, DashesContinueAcrossClippedRuns)
{
    // Over-zoomed three levels: the line is clipped to the display tile's window; its dashes must
    // be those of the uncut line, which starts 2 units in (x = 4 data units at scale 0.5).
    const auto theme = themeOf(R"([{"id": "r", "type": "line", "source": "s", "source-layer": "roads",
        "paint": {"line-color": "#c83232", "line-width": 2, "line-dasharray": [5, 3]}}])");
    const TileKey data(11, 10, 10);
    const auto tile = prepared(data, {namedLayer("roads", {lineFeature({{{4, 2056}, {4096, 2056}}})})});
    auto rasterAt = [&](qint64 x) {
        return TileRasterizer::rasterize(dataWith(TileKey(14, 80 + x, 84), QStringLiteral("s"), tile), nullptr, *theme, 1, 13);
    };
    // Dashes of 10 units, gaps of 6: the period is 16. Tile column 2 starts 510 units after the
    // line's start (510 mod 16 = 14: inside a gap), so x 0..2 is off and x 2..12 on.
    for (qint64 column : {2, 3}) {
        const QImage image = rasterAt(column);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(pixel(image, 0.5, 4).alpha(), 0) << column;
        EXPECT_GT(pixel(image, 6.5, 4).alpha(), 200) << column;
        EXPECT_EQ(pixel(image, 13.5, 4).alpha(), 0) << column;
    }
}

TEST(TileRasterizer, CirclesNearTheEdgeAreDrawnOrSkipped)
{
    const TileKey key(14, 10, 10);
    // A point 10 units left of the tile (160 data units at extent 4096).
    const auto tile = prepared(key, {namedLayer("pois", {pointsFeature({{-160, 2048}})})});
    const auto data = dataWith(key, QStringLiteral("s"), tile);
    const auto big = themeOf(
        R"([{"id": "c", "type": "circle", "source": "s", "source-layer": "pois", "paint": {"circle-radius": 12, "circle-color": "#c83232"}}])");
    const QImage drawn = TileRasterizer::rasterize(data, nullptr, *big, 1, 13);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_TRUE(near(pixel(drawn, 0.5, 128), kRed));
    const auto small = themeOf(
        R"([{"id": "c", "type": "circle", "source": "s", "source-layer": "pois", "paint": {"circle-radius": 8, "circle-color": "#c83232"}}])");
    EXPECT_TRUE(TileRasterizer::rasterize(data, nullptr, *small, 1, 13).isNull());
}

TEST(RasterPainter, ColourMatrixSteps)
{
    const auto theme = [](const std::string& paint) {
        return themeOf(R"([{"id": "r", "type": "raster", "source": "sat", "paint": )" + paint + "}]");
    };
    auto matrixOf = [&](const std::string& paint) {
        const auto t = theme(paint);
        return maps::rasterColorMatrix(static_cast<const maps::RasterThemeLayer&>(*t->layers.front()), maps::EvalContext(10));
    };
    EXPECT_FALSE(matrixOf("{}"));
    EXPECT_FALSE(matrixOf(R"({"raster-hue-rotate": 360})"));
    const auto grey = matrixOf(R"({"raster-saturation": -1})");
    ASSERT_TRUE(grey);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR((*grey)[row][column], 1.0 / 3, 1e-9);
    }
    const auto contrast = matrixOf(R"({"raster-contrast": 1})");
    ASSERT_TRUE(contrast);
    EXPECT_DOUBLE_EQ((*contrast)[0][0], 1000);
    const auto bright = matrixOf(R"({"raster-brightness-min": 0.2, "raster-brightness-max": 0.8})");
    ASSERT_TRUE(bright);
    EXPECT_NEAR((*bright)[0][0], 0.6, 1e-9);
    EXPECT_NEAR((*bright)[0][4], 0.2 * 255, 1e-9);
    const auto minus90 = matrixOf(R"({"raster-hue-rotate": -90})");
    const auto plus270 = matrixOf(R"({"raster-hue-rotate": 270})");
    ASSERT_TRUE(minus90 && plus270);
    EXPECT_EQ(*minus90, *plus270);
}

TEST(RasterPainter, RasterTilesFillTheirPlaces)
{
    const auto theme = themeOf(R"([{"id": "r", "type": "raster", "source": "sat"}])");
    // A 512-pixel tile one level up: one quarter of the image fills the display tile.
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBlue);
    {
        QPainter p(&image);
        p.fillRect(QRect(256, 0, 256, 256), kRed); // the top-right quarter
    }
    DisplayTileData data;
    data.key = TileKey(5, 7, 4); // top-right child of (4, 3, 2)
    data.rasters.insert(QStringLiteral("sat"), maps::RasterTile {TileKey(4, 3, 2), image});
    const QImage drawn = TileRasterizer::rasterize(data, nullptr, *theme, 1, 4);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_TRUE(near(pixel(drawn, 10, 10), kRed));
    EXPECT_TRUE(near(pixel(drawn, 245, 245), kRed));
    // Four finer tiles fill the four quadrants.
    DisplayTileData finer;
    finer.key = TileKey(4, 3, 2);
    QImage blue(256, 256, QImage::Format_ARGB32_Premultiplied);
    blue.fill(kBlue);
    QImage red(256, 256, QImage::Format_ARGB32_Premultiplied);
    red.fill(kRed);
    finer.descendantRasters.insert(QStringLiteral("sat"),
                                   {{TileKey(5, 6, 4), blue}, {TileKey(5, 7, 4), red}, {TileKey(5, 6, 5), red}, {TileKey(5, 7, 5), blue}});
    const QImage quads = TileRasterizer::rasterize(finer, nullptr, *theme, 1, 4);
    EXPECT_TRUE(near(pixel(quads, 60, 60), kBlue));
    EXPECT_TRUE(near(pixel(quads, 200, 60), kRed));
    EXPECT_TRUE(near(pixel(quads, 60, 200), kRed));
    EXPECT_TRUE(near(pixel(quads, 200, 200), kBlue));
}

} // namespace
