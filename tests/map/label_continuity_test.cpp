// Label continuity: the placement throttle, the placement memory and the fade tracker keyed by
// label and position, the zoom-range fade of a layer's labels, the collision index, and the
// list of drawn labels the layer keeps when tiles are retained.

#include "label_fixture.h"

#include "map_tiles/labels/collision_index.h"
#include "map_tiles/labels/label_continuity.h"

#include <gtest/gtest.h>

using namespace map_testing;
using maps::CollisionIndex;
using maps::LabelFadeTracker;
using maps::PlacementMemory;
using maps::PlacementThrottle;

namespace {

const maps::ContinuityKey kKey = maps::continuityKeyOf(3, QStringLiteral("Moda"), std::nullopt);

TEST(PlacementThrottle, PlacesFirstOnResizeAndOnChangesAtMostEvery150Ms)
{
    PlacementThrottle throttle;
    const QSizeF view(800, 600);
    const qint64 interval = 150000;
    EXPECT_TRUE(throttle.shouldPlace(7, interval, 1'000'000, view));
    // Nothing changed: no placing frame, however long.
    EXPECT_FALSE(throttle.shouldPlace(7, interval, 9'000'000, view));
    EXPECT_FALSE(throttle.pending());
    // A change 100 ms after the last placing frame waits; at 150 ms it places.
    EXPECT_FALSE(throttle.shouldPlace(8, interval, 1'100'000, view));
    EXPECT_TRUE(throttle.pending());
    EXPECT_TRUE(throttle.shouldPlace(8, interval, 1'150'000, view));
    EXPECT_FALSE(throttle.pending());
    EXPECT_TRUE(throttle.shouldPlace(8, interval, 1'000'000, view)) << "the clock went back";
    // A resize places at once.
    EXPECT_TRUE(throttle.shouldPlace(9, interval, 1'160'000, QSizeF(801, 600)));
    // An interval below a microsecond places every frame; a reset places the next frame.
    EXPECT_TRUE(throttle.shouldPlace(9, 0, 1'170'000, QSizeF(801, 600)));
    throttle.reset();
    EXPECT_TRUE(throttle.shouldPlace(9, interval, 1'171'000, QSizeF(801, 600)));
}

TEST(PlacementMemory, MatchesALabelWithin32PixelsAndForgetsOldEntries)
{
    PlacementMemory memory;
    memory.beginFrame(true);
    memory.sitting(kKey, {100, 100}).variableAnchor = QStringLiteral("bottom");
    memory.beginFrame(true);
    EXPECT_EQ(memory.sitting(kKey, {120, 100}).variableAnchor, QStringLiteral("bottom"));
    EXPECT_EQ(memory.entryCount(), 1u);
    memory.beginFrame(true);
    EXPECT_FALSE(memory.sitting(kKey, {160, 100}).variableAnchor) << "40 pixels away: another label";
    EXPECT_EQ(memory.entryCount(), 2u);
    // Another text is another label.
    EXPECT_FALSE(memory.sitting(maps::continuityKeyOf(3, QStringLiteral("Moda "), std::nullopt), {120, 100}).variableAnchor);
    // An entry not looked up for more than 90 frames goes at the next placing frame.
    for (int i = 0; i < 90; ++i) {
        memory.beginFrame(false);
        memory.sitting(kKey, {160, 100});
    }
    memory.beginFrame(false);
    EXPECT_EQ(memory.entryCount(), 3u);
    memory.beginFrame(true);
    EXPECT_EQ(memory.entryCount(), 1u);
}

TEST(LabelFadeTracker, NewLabelsFadeInAndDroppedOnesFadeOutInAboutTenFrames)
{
    LabelFadeTracker fades;
    qint64 now = 5'000'000;
    fades.beginFrame(now);
    EXPECT_EQ(fades.showAt(kKey, {50, 50}), 0) << "shown at the minimum, 1/8";
    EXPECT_TRUE(fades.active());
    int frames = 0;
    double opacity = 0;
    while (opacity < 1 && frames < 30) {
        now += 16000;
        fades.beginFrame(now);
        opacity = fades.showAt(kKey, {50 + frames * 0.5, 50});
        fades.sweep({}, false);
        ++frames;
    }
    EXPECT_GE(frames, 9);
    EXPECT_LE(frames, 10);
    // Twice in one frame: the same answer.
    EXPECT_EQ(fades.showAt(kKey, {55, 50}), 1);
    EXPECT_EQ(fades.fadeCount(), 1u);

    // Not shown in a placing frame: it fades out, drawn through the callback, then it is gone.
    int drawnFrames = 0;
    frames = 0;
    while (fades.fadeCount() > 0 && frames < 30) {
        now += 16000;
        fades.beginFrame(now);
        fades.sweep(
            [&](const maps::ContinuityKey& key, const QPointF&, double o) -> std::optional<QPointF> {
                EXPECT_EQ(key, kKey);
                EXPECT_GT(o, 0);
                ++drawnFrames;
                return QPointF(70, 50);
            },
            frames == 0);
        ++frames;
    }
    EXPECT_GE(frames, 9);
    EXPECT_LE(frames, 10);
    EXPECT_EQ(drawnFrames, frames - 1);
    EXPECT_FALSE(fades.active());
}

TEST(LabelFadeTracker, LabelsLeftOutBetweenPlacingFramesKeepTheirOpacity)
{
    LabelFadeTracker fades;
    fades.beginFrame(0);
    fades.showAt(kKey, {10, 10});
    fades.beginFrame(16000);
    const double shown = fades.showAt(kKey, {10, 10});
    ASSERT_GT(shown, 0);
    fades.beginFrame(32000);
    double seen = -1;
    fades.sweep(
        [&](const maps::ContinuityKey&, const QPointF&, double o) -> std::optional<QPointF> {
            seen = o;
            return std::nullopt;
        },
        false);
    EXPECT_EQ(seen, shown) << "not fading out until a placing frame decides";
    EXPECT_EQ(fades.fadeCount(), 1u);
    EXPECT_TRUE(fades.active());
    // Two labels 20 pixels apart are one fade; 40 pixels apart, two.
    fades.beginFrame(48000);
    fades.showAt(kKey, {30, 10});
    EXPECT_EQ(fades.fadeCount(), 1u);
    fades.beginFrame(64000);
    fades.showAt(kKey, {70, 10});
    EXPECT_EQ(fades.fadeCount(), 2u);
}

TEST(LabelFading, ZoomRangeOpacityFadesTheLastQuarterLevel)
{
    SymbolLayers layers(R"([{"id": "a", "type": "symbol", "minzoom": 10, "maxzoom": 14},
        {"id": "b", "type": "symbol", "minzoom": 2, "maxzoom": 24},
        {"id": "c", "type": "symbol", "minzoom": 13.9, "maxzoom": 14}])");
    EXPECT_DOUBLE_EQ(maps::zoomRangeOpacity(*layers[0], 13.9), 3.0 / 8);
    EXPECT_DOUBLE_EQ(maps::zoomRangeOpacity(*layers[0], 13.74), 1);
    EXPECT_DOUBLE_EQ(maps::zoomRangeOpacity(*layers[0], 14), 0);
    EXPECT_DOUBLE_EQ(maps::zoomRangeOpacity(*layers[1], 23.99), 1);
    // A band narrower than a quarter level: the layer's own range.
    EXPECT_DOUBLE_EQ(maps::zoomRangeOpacity(*layers[2], 13.95), 4.0 / 8);
    EXPECT_DOUBLE_EQ(maps::fadeProgressOf(std::nullopt, 5), 1);
    EXPECT_DOUBLE_EQ(maps::fadeProgressOf(0, 75000), 0.5);
    EXPECT_DOUBLE_EQ(maps::fadeProgressOf(0, 900000), 1);
}

TEST(CollisionIndex, TouchingBoxesDoNotCollideAndPlacementIsAllOrNothing)
{
    CollisionIndex index(QSizeF(800, 600));
    EXPECT_TRUE(index.tryPlaceAll({QRectF(100, 100, 50, 20)}));
    EXPECT_TRUE(index.tryPlaceAll({QRectF(150, 100, 50, 20)})) << "touching at an edge";
    EXPECT_TRUE(index.tryPlaceAll({QRectF(100, 120, 50, 20)}));
    EXPECT_FALSE(index.tryPlaceAll({QRectF(700, 500, 10, 10), QRectF(149, 119, 2, 2)}));
    EXPECT_EQ(index.storedCount(), 3u) << "a refused set stores nothing";
    EXPECT_TRUE(index.tryPlaceAll({QRectF(700, 500, 10, 10)}));
    // Boxes far outside the view and across many cells still meet.
    EXPECT_TRUE(index.tryPlaceAll({QRectF(-5000, -40, 10000, 20)}));
    EXPECT_FALSE(index.tryPlaceAll({QRectF(4000, -35, 5, 5)}));
    EXPECT_FALSE(index.tryPlaceAll({QRectF(-3000, -30, 5, 5)}));
    // The replaying index accepts everything and keeps nothing.
    CollisionIndex all = CollisionIndex::acceptAll();
    EXPECT_TRUE(all.tryPlaceAll({QRectF(0, 0, 10, 10)}));
    EXPECT_TRUE(all.tryPlaceAll({QRectF(0, 0, 10, 10)}));
    EXPECT_EQ(all.storedCount(), 0u);
}

TEST(LabelFading, DrawnLabelsKeepTheirOrderAndTheListWhenAllWereDrawn)
{
    SymbolLayers layers(R"([{"id": "a", "type": "symbol"}])");
    const maps::SymbolList list {pointSymbol(layers, 0, QStringLiteral("a")), pointSymbol(layers, 0, QStringLiteral("b")),
                                 pointSymbol(layers, 0, QStringLiteral("c"))};
    const auto kept = maps::drawnLabels(list, {list[0].get(), list[2].get()});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], list[0]);
    EXPECT_EQ(kept[1], list[2]);
    const auto all = maps::drawnLabels(list, {list[0].get(), list[1].get(), list[2].get()});
    EXPECT_EQ(all, list);
    EXPECT_TRUE(maps::drawnLabels(list, {}).empty());
}

} // namespace
