// The label painter frame by frame: placement order and incumbents, fading in and out, the
// throttle between placing frames, overlap, optional text, variable anchors, the viewport margin
// and zoom gates, icons from the sprite sheet, repeats of road names, and street names bent along
// their lines, read left to right.

#include "label_fixture.h"

#include <gtest/gtest.h>

using namespace map_testing;
using maps::DrawableSymbol;
using maps::LabelPainter;

namespace {

// Opacities move in steps of an eighth, and a label that has just been placed starts at one step,
// not at zero, so it is visible in its first frame.
constexpr double kEighth = 1.0 / 8;

/// Two symbol layers with the given layouts (index 0 lower, index 1 higher).
SymbolLayers twoLayers(const std::string& lower = R"({"text-field": "x"})", const std::string& upper = R"({"text-field": "x"})")
{
    // Each argument is spliced in unquoted as the value of "layout", so it must be a complete JSON
    // object, braces included. The "x" in "text-field" is a filler: the text that is shown comes
    // from the symbol instance a test builds.
    return SymbolLayers(R"([{"id": "lower", "type": "symbol", "source": "city", "source-layer": "roads", "layout": )" + lower
                        + R"(}, {"id": "upper", "type": "symbol", "source": "city", "source-layer": "roads", "layout": )" + upper + "}]");
}

// Follows two colliding labels through placing frames and the frames between them. A placing frame
// decides anew which labels fit; the others replay the last decision and only advance the fades. A
// placing frame needs both a changed revision and 150 ms since the previous one, which is why the
// test steps time and revision separately.
TEST(LabelPainter, TheFirstInPlacementOrderShowsAndTheOtherFadesInWhenSpaceFrees)
{
    LabelStage stage;
    const SymbolLayers layers = twoLayers();
    const auto upper = pointSymbol(layers, 1, QStringLiteral("Kadıköy"));
    const auto lower = pointSymbol(layers, 0, QStringLiteral("Moda Sahili"));
    // The lower layer's label comes first in the list, but higher layers are placed first.
    const auto both = ordered({placedAt(lower, {200, 150}), placedAt(upper, {205, 152})});
    stage.frame(both);
    // An assertion that stops the test, since the next line dereferences the pointer and shown()
    // returns null for a label that is not in the frame.
    ASSERT_TRUE(stage.shown(QStringLiteral("Kadıköy")));
    EXPECT_DOUBLE_EQ(stage.shown(QStringLiteral("Kadıköy"))->opacity, kEighth) << "a new label starts at 1/8";
    EXPECT_FALSE(stage.shown(QStringLiteral("Moda Sahili")));
    // The revision stays the same, so these frames replay the first decision. A fade lasts 150 ms
    // and a frame 16 ms, so about nine or ten frames finish it; the lower bound also catches the
    // -1 that framesUntil returns when its limit runs out.
    const int fadeIn = stage.framesUntil(both, [&] { return !stage.painter.hasActiveFades(); });
    EXPECT_GE(fadeIn, 8);
    EXPECT_LE(fadeIn, 10);
    EXPECT_EQ(stage.shown(QStringLiteral("Kadıköy"))->opacity, 1);
    EXPECT_FALSE(stage.shown(QStringLiteral("Moda Sahili")));
    const QRect around(150, 130, 110, 40);
    // The decision alone does not prove that something was painted, so the pixels around both
    // anchors are counted too.
    EXPECT_GT(inkIn(stage.image, around), 60);
    // The camera moves: a placing frame keeps the same decision.
    ++stage.revision;
    // The fade-in has used up the 150 ms since the first frame, so the new revision is enough to
    // make this frame a placing one. It becomes the start of the next 150 ms.
    stage.after(16, both);
    EXPECT_TRUE(stage.painter.lastFramePlaced());
    EXPECT_FALSE(stage.shown(QStringLiteral("Moda Sahili")));

    // The upper label goes: until the next placing frame, 150 ms after the last, nothing new shows.
    const auto alone = ordered({placedAt(lower, {200, 150})});
    ++stage.revision;
    stage.after(16, alone);
    EXPECT_FALSE(stage.painter.lastFramePlaced());
    EXPECT_FALSE(stage.shown(QStringLiteral("Moda Sahili")));
    EXPECT_TRUE(stage.painter.placementPending());
    // 16 + 118 = 134 ms since the last placing frame, still too early although a change is
    // waiting. The next 16 ms bring it to exactly 150, which is enough.
    stage.after(118, alone);
    EXPECT_FALSE(stage.painter.lastFramePlaced());
    stage.after(16, alone);
    EXPECT_TRUE(stage.painter.lastFramePlaced());
    ASSERT_TRUE(stage.shown(QStringLiteral("Moda Sahili")));
    EXPECT_DOUBLE_EQ(stage.shown(QStringLiteral("Moda Sahili"))->opacity, kEighth);
    EXPECT_TRUE(stage.painter.hasActiveFades());
    std::vector<double> seen;
    // The callback records the opacity of each frame and ends the loop at 1. The sorted check
    // afterwards then proves that the fade-in did not dip on the way.
    stage.framesUntil(alone, [&] {
        seen.push_back(stage.shown(QStringLiteral("Moda Sahili"))->opacity);
        return seen.back() == 1;
    });
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1);
    EXPECT_GT(inkIn(stage.image, around), 60);
}

// The two labels lie one pixel apart horizontally, so just one of them fits and the single entry
// in the frame names the winner. The cases go from the strongest rule to the weakest: in the
// first, B wins by its key although A is higher on screen; in the second the keys are equal and
// height decides; in the third only the list order is left.
TEST(LabelPainter, SortKeyThenScreenHeightThenListOrderDecideWithinALayer)
{
    struct Case {
        const char* name;
        double keyA, keyB;
        double yA, yB;
        const char* winner;
    };
    const std::vector<Case> cases {
        {"smaller sort key", 2, 1, 150, 152, "B"},
        {"higher on screen", 1, 1, 152, 150, "B"},
        {"first in the list", 1, 1, 150, 150, "A"},
        {"negative zero first", 0.0, -0.0, 150, 150, "B"},
    };
    for (const Case& c : cases) {
        // A new stage for each case, because a label shown by an earlier case would be remembered
        // and keep its place over the sort order.
        LabelStage stage;
        const SymbolLayers layers = twoLayers();
        const auto a = pointSymbol(layers, 0, QStringLiteral("A"), std::nullopt, c.keyA);
        const auto b = pointSymbol(layers, 0, QStringLiteral("B"), std::nullopt, c.keyB);
        stage.frame(ordered({placedAt(a, {200, c.yA}), placedAt(b, {201, c.yB})}));
        ASSERT_EQ(stage.painter.lastFrame().size(), 1u) << c.name;
        EXPECT_EQ(stage.painter.lastFrame().front().placed.symbol->text, QString::fromLatin1(c.winner)) << c.name;
    }
}

// Covers two separate rules about labels that are already on screen. The first keeps the place of
// a shown label against one that sorts earlier. The second applies when two candidates are the
// same label by text and position: the instance shown before is tried first, so the drawn object
// does not swap when a neighbouring tile brings a copy.
TEST(LabelPainter, ALabelShownBeforeKeepsItsPlaceAndTheSameInstanceIsTriedFirst)
{
    LabelStage stage;
    const SymbolLayers layers = twoLayers();
    const auto old = pointSymbol(layers, 0, QStringLiteral("Fenerbahçe"), std::nullopt, 5);
    stage.frame(ordered({placedAt(old, {200, 150})}));
    ASSERT_TRUE(stage.shown(QStringLiteral("Fenerbahçe")));
    // A newcomer with a smaller sort key over it does not take its place.
    const auto newcomer = pointSymbol(layers, 0, QStringLiteral("Kalamış"), std::nullopt, 1);
    ++stage.revision;
    // Both the sort key, 1 against 5, and the height, 148 against 150, favour the newcomer, so
    // only its having been shown before lets the old label win. The step of 150 ms with a new
    // revision makes this a placing frame; otherwise the old decision would simply be replayed.
    stage.after(150, ordered({placedAt(newcomer, {200, 148}), placedAt(old, {200, 150})}));
    EXPECT_TRUE(stage.shown(QStringLiteral("Fenerbahçe")));
    EXPECT_FALSE(stage.shown(QStringLiteral("Kalamış")));

    // The same label from a neighbouring tile sorts earlier (higher on screen), yet the instance
    // shown before is the one tried.
    const auto lookAlike = pointSymbol(layers, 0, QStringLiteral("Fenerbahçe"), std::nullopt, 5);
    ++stage.revision;
    stage.after(150, ordered({placedAt(lookAlike, {200, 149}), placedAt(old, {200, 150})}));
    ASSERT_EQ(stage.countShown(QStringLiteral("Fenerbahçe")), 1);
    // Compares instances by pointer, as the text cannot tell the two candidates apart.
    EXPECT_EQ(stage.shown(QStringLiteral("Fenerbahçe"))->placed.symbol, old);
    EXPECT_EQ(stage.shown(QStringLiteral("Fenerbahçe"))->opacity, 1) << "no fade for the same label";
}

// A label that may overlap does not reserve its area: the upper label is placed first, and a lower
// one at the very same point still shows. The third label is refused because of the second, which
// sorts before it by height, 150 against 151, and does reserve its area.
TEST(LabelPainter, OverlapAllowedShowsOverOthersAndLetsOthersOver)
{
    LabelStage stage;
    const SymbolLayers layers = twoLayers(R"({"text-field": "x"})", R"({"text-field": "x", "text-allow-overlap": true})");
    const auto upper = pointSymbol(layers, 1, QStringLiteral("Üst"));
    const auto lower = pointSymbol(layers, 0, QStringLiteral("Alt"));
    const auto lower2 = pointSymbol(layers, 0, QStringLiteral("Alt iki"));
    stage.frame(ordered({placedAt(lower, {200, 150}), placedAt(upper, {200, 150}), placedAt(lower2, {202, 151})}));
    EXPECT_TRUE(stage.shown(QStringLiteral("Üst")));
    EXPECT_TRUE(stage.shown(QStringLiteral("Alt")));
    EXPECT_FALSE(stage.shown(QStringLiteral("Alt iki"))) << "the lower layer's own labels still collide";
}

TEST(LabelPainter, OptionalTextFallsBackToTheIconAndStaysThatWayWhileReplaying)
{
    LabelStage stage;
    const auto sprites = spriteSheet(20);
    // The stage keeps just a raw pointer, so the shared pointer has to stay alive here for as long
    // as frames are painted with the sheet.
    stage.sprites = sprites.get();
    const SymbolLayers layers = twoLayers(R"({"text-field": "x", "icon-image": "restaurant", "text-optional": true,
        "text-anchor": "top", "text-offset": [0, 1]})",
                                          R"({"text-field": "x"})");
    const auto poi = pointSymbol(layers, 0, QStringLiteral("Sandbox Köfte Evi"), QStringLiteral("restaurant"));
    // A label of the upper layer covers the text below the icon, not the icon.
    const auto blocker = pointSymbol(layers, 1, QStringLiteral("Caferağa Mahallesi"));
    // The icon covers y from 140 to 160, and the text starts one text size below the anchor, at
    // 150 + 16 = 166. The blocker, centred at 180 and placed first as part of the higher layer,
    // therefore meets the text and leaves the icon free.
    const auto list = ordered({placedAt(poi, {200, 150}), placedAt(blocker, {200, 180})});
    stage.frame(list);
    const DrawableSymbol* shown = stage.shown(QStringLiteral("Sandbox Köfte Evi"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->icon);
    EXPECT_FALSE(shown->text) << "only the icon";
    for (int i = 0; i < 3; ++i) {
        // The label is looked up again after each frame because shown() returns a pointer into the
        // painter's last frame, which the next frame replaces.
        stage.after(16, list);
        ASSERT_TRUE(stage.shown(QStringLiteral("Sandbox Köfte Evi")));
        EXPECT_FALSE(stage.shown(QStringLiteral("Sandbox Köfte Evi"))->text) << "replayed frames keep the icon alone";
    }
    // Without the blocker the next placing frame shows the text again.
    ++stage.revision;
    stage.after(150, ordered({placedAt(poi, {200, 150})}));
    ASSERT_TRUE(stage.shown(QStringLiteral("Sandbox Köfte Evi")));
    EXPECT_TRUE(stage.shown(QStringLiteral("Sandbox Köfte Evi"))->text);
}

TEST(LabelPainter, AnIconMissingFromTheSpriteDrawsTheTextAlone)
{
    LabelStage stage;
    const auto sprites = spriteSheet(20);
    stage.sprites = sprites.get();
    const SymbolLayers layers = twoLayers(R"({"text-field": "x", "icon-image": "x"})");
    const auto present = pointSymbol(layers, 0, QStringLiteral("Var"), QStringLiteral("restaurant"));
    const auto missing = pointSymbol(layers, 0, QStringLiteral("Yok"), QStringLiteral("lokanta"));
    // The two labels are 200 pixels apart, so a collision cannot be the reason for the missing
    // icon.
    stage.frame(ordered({placedAt(present, {100, 100}), placedAt(missing, {300, 100})}));
    const DrawableSymbol* withIcon = stage.shown(QStringLiteral("Var"));
    const DrawableSymbol* alone = stage.shown(QStringLiteral("Yok"));
    ASSERT_TRUE(withIcon && alone);
    EXPECT_TRUE(withIcon->icon);
    EXPECT_FALSE(alone->icon);
    ASSERT_TRUE(alone->text);
    // Without a sprite sheet at all, the same.
    stage.sprites = nullptr;
    // Changing the sheet does not by itself count as a change in the revision, so the test raises
    // it to have the label placed again without its icon.
    ++stage.revision;
    stage.after(150, ordered({placedAt(present, {100, 100})}));
    ASSERT_TRUE(stage.shown(QStringLiteral("Var")));
    EXPECT_FALSE(stage.shown(QStringLiteral("Var"))->icon);
    // An icon-only symbol whose sprite is missing shows nothing.
    const auto iconOnly = pointSymbol(layers, 0, QString(), QStringLiteral("lokanta"));
    stage.sprites = sprites.get();
    ++stage.revision;
    stage.after(150, ordered({placedAt(iconOnly, {100, 100})}));
    EXPECT_TRUE(stage.painter.lastFrame().empty());
}

TEST(LabelPainter, IconsTakeTheirSizeOffsetAnchorRotationAndColour)
{
    LabelStage stage;
    const auto sprites = spriteSheet(20, 2); // 40 × 40 pixels at ratio 2
    stage.sprites = sprites.get();
    const SymbolLayers layers(R"([
        {"id": "a", "type": "symbol", "layout": {"icon-image": "restaurant", "icon-size": 2, "icon-offset": [10, 0], "icon-allow-overlap": true},
         "paint": {"icon-color": "#0000ff"}},
        {"id": "b", "type": "symbol", "layout": {"icon-image": "restaurant", "icon-rotate": 90, "icon-anchor": "bottom", "icon-allow-overlap": true}},
        {"id": "c", "type": "symbol", "layout": {"icon-image": "pin", "icon-size": 2, "icon-allow-overlap": true},
         "paint": {"icon-color": "#0000ff"}}])");
    const auto icons = ordered({placedAt(pointSymbol(layers, 0, {}, QStringLiteral("restaurant")), {100, 100}),
                                placedAt(pointSymbol(layers, 1, {}, QStringLiteral("restaurant")), {250, 100}),
                                placedAt(pointSymbol(layers, 2, {}, QStringLiteral("pin")), {100, 220})});
    stage.frame(icons);
    // The pixel checks below need full opacity, so the fades run to their end first. A result of
    // -1 would mean that they had not finished within the frame limit.
    ASSERT_GT(stage.framesUntil(icons, [&] { return !stage.painter.hasActiveFades(); }), 0);
    ASSERT_EQ(stage.painter.lastFrame().size(), 3u);
    // The indexes rely on the frame listing the icons in the order a, b, c, although placement
    // starts with the highest layer.
    const maps::DrawableIcon& big = *stage.painter.lastFrame()[0].icon;
    // The sheet's 40 pixels at ratio 2 are 20 logical pixels, doubled by "icon-size" to 40. The
    // offset is scaled as well, 10 × 2 = 20, so the centre moves from x = 100 to 120 and the
    // rectangle starts at 100.
    EXPECT_EQ(big.rect, QRectF(100, 80, 40, 40)) << "40 × 40 screen pixels, 20 to the right";
    // A plain sprite ignores "icon-color": the disc stays orange.
    const QColor centre = stage.image.pixelColor(120, 100);
    EXPECT_TRUE(near(centre, QColor(0xe0, 0x6a, 0x1b), 8)) << describe(centre);
    // Turned by 90 degrees about the anchor: the bottom centre stays on the anchor.
    const maps::DrawableIcon& turned = *stage.painter.lastFrame()[1].icon;
    // The rectangle is the one before the turn; bounds() gives the area after it. The centre is 10
    // pixels above the anchor at (250, 100), and a quarter turn clockwise takes it 10 pixels to
    // the right, to (260, 100).
    EXPECT_EQ(turned.rect, QRectF(240, 80, 20, 20));
    EXPECT_NEAR(turned.bounds().center().x(), 260, 1e-9);
    EXPECT_NEAR(turned.bounds().center().y(), 100, 1e-9);
    EXPECT_TRUE(near(stage.image.pixelColor(262, 100), QColor(0xe0, 0x6a, 0x1b), 8));
    // Before the turn this point would lie inside the disc, 2 pixels from its centre at (250, 90).
    // So a rotation that was left out would show orange here.
    EXPECT_TRUE(near(stage.image.pixelColor(250, 92), Qt::white, 8)) << "nothing above the anchor after the turn";
    // A distance-field sprite takes the icon colour.
    const QColor tinted = stage.image.pixelColor(100, 220);
    EXPECT_TRUE(near(tinted, QColor(0, 0, 255), 12)) << describe(tinted);
}

// The anchor names the side of the text that faces the point: "top" puts the text below it and
// "bottom" above it. The radial offset of 1 is one text size, 16 pixels. Three placing frames show
// the listed order, the fallback and then the memory.
TEST(LabelPainter, VariableAnchorsTryTheRememberedAnchorFirst)
{
    LabelStage stage;
    const SymbolLayers layers = twoLayers(R"({"text-field": "x", "text-variable-anchor": ["top", "bottom"], "text-radial-offset": 1})",
                                          R"({"text-field": "x"})");
    const auto label = pointSymbol(layers, 0, QStringLiteral("Yoğurtçu"));
    stage.frame(ordered({placedAt(label, {200, 150})}));
    ASSERT_TRUE(stage.shown(QStringLiteral("Yoğurtçu")));
    EXPECT_DOUBLE_EQ(stage.shown(QStringLiteral("Yoğurtçu"))->rect.top(), 166) << "its top 16 pixels below the anchor";
    // Something below: "bottom" is used, the text above the anchor.
    const auto below = pointSymbol(layers, 1, QStringLiteral("Altında"));
    ++stage.revision;
    stage.after(150, ordered({placedAt(label, {200, 150}), placedAt(below, {200, 176})}));
    ASSERT_TRUE(stage.shown(QStringLiteral("Yoğurtçu")));
    // 150 - 16 = 134: the lower edge of the text now ends one text size above the anchor.
    EXPECT_DOUBLE_EQ(stage.shown(QStringLiteral("Yoğurtçu"))->rect.bottom(), 134);
    // Free again: the remembered "bottom" is tried first and fits.
    ++stage.revision;
    stage.after(150, ordered({placedAt(label, {200, 150})}));
    // With nothing in the way, the listed order alone would choose "top" again and the label would
    // jump back below its point. The remembered anchor keeps it still.
    EXPECT_DOUBLE_EQ(stage.shown(QStringLiteral("Yoğurtçu"))->rect.bottom(), 134);
}

TEST(LabelPainter, TheViewportMarginAndTheZoomRangeGateCandidates)
{
    LabelStage stage;
    const SymbolLayers layers(
        R"([{"id": "a", "type": "symbol", "minzoom": 10, "maxzoom": 14, "layout": {"text-field": "x", "text-allow-overlap": true}}])");
    const auto left = pointSymbol(layers, 0, QStringLiteral("İçeride"));
    const auto further = pointSymbol(layers, 0, QStringLiteral("Dışarıda"));
    stage.zoom = 13.5;
    // The margin is 150 pixels and includes its edge, so -150 passes and -151 does not. Overlap is
    // allowed in this layer because the two labels are one pixel apart and would otherwise
    // collide. Zoom 13.5 is outside the last quarter level, so the range does not dim anything
    // yet.
    stage.frame(ordered({placedAt(left, {-150, 100}), placedAt(further, {-151, 100})}));
    EXPECT_TRUE(stage.shown(QStringLiteral("İçeride")));
    EXPECT_FALSE(stage.shown(QStringLiteral("Dışarıda")));
    // Near the maximum zoom a new label shows at the zoom range's opacity, never below 1/8.
    stage.zoom = 13.95;
    ++stage.revision;
    // The label is now 250 pixels from where it was, too far to be matched with its earlier self,
    // so it starts a new fade. The zoom range is at (14 - 13.95) / 0.25 = 0.2 of its band, and the
    // lower limit keeps the combined opacity at one step.
    stage.after(150, ordered({placedAt(left, {100, 100})}));
    ASSERT_TRUE(stage.shown(QStringLiteral("İçeride")));
    EXPECT_DOUBLE_EQ(stage.shown(QStringLiteral("İçeride"))->opacity, kEighth);
    // At the maximum zoom the layer's labels are gone.
    stage.zoom = 14;
    ++stage.revision;
    // The maximum zoom itself is outside the range: 14 is already too far for a layer with
    // "maxzoom" 14.
    stage.after(150, ordered({placedAt(left, {100, 100})}));
    EXPECT_FALSE(stage.shown(QStringLiteral("İçeride")));
}

TEST(LabelPainter, StraightLineLabelsReadLeftToRightWithHysteresis)
{
    // The current reading direction is kept in this object from call to call, so the order of the
    // checks below matters. Between the two thresholds the last answer stands: -0.05 keeps it
    // forwards, -0.09 flips it, 0.07 keeps it flipped and 0.08 turns it back. Without that gap, a
    // street close to vertical could flip back and forth as the map turns.
    maps::SittingPlacement placement;
    EXPECT_FALSE(LabelPainter::readsBackwards(placement, 1));
    EXPECT_FALSE(LabelPainter::readsBackwards(placement, -0.05)) << "slightly left: no flip yet";
    EXPECT_TRUE(LabelPainter::readsBackwards(placement, -0.09));
    EXPECT_TRUE(LabelPainter::readsBackwards(placement, 0.07)) << "flips back only at 0.08";
    EXPECT_FALSE(LabelPainter::readsBackwards(placement, 0.08));
    // A backwards label gets half a turn more: 3π/4 + π folds to -π/4. Folding keeps angles above
    // -π and up to π, so -π itself becomes π.
    EXPECT_NEAR(LabelPainter::orientAngle(true, 3 * M_PI / 4), -M_PI / 4, 1e-12);
    EXPECT_NEAR(LabelPainter::foldAngle(-M_PI), M_PI, 1e-12);
    EXPECT_NEAR(LabelPainter::foldAngle(5 * M_PI), M_PI, 1e-12);

    // A street drawn right to left, straight: one rotated text, turned upright.
    LabelStage stage;
    const SymbolLayers layers = twoLayers(R"({"symbol-placement": "line", "text-field": "x"})");
    // The line runs by (-260, -60), an angle of about -167 degrees. Half a turn more gives about
    // 13 degrees, the atan2(60, 260) expected below. The distance of 130 is close to the middle of
    // the 267 units of its length, which leaves room for the text on both sides.
    const auto street = lineSymbol(layers, 0, QStringLiteral("Bağdat Caddesi"), pathThrough({{300, 160}, {40, 100}}), 130);
    stage.frame({placed(street, tileAt({0, 0}))});
    const DrawableSymbol* shown = stage.shown(QStringLiteral("Bağdat Caddesi"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->glyphs.empty());
    ASSERT_TRUE(shown->text);
    EXPECT_GT(std::cos(shown->angle), 0);
    EXPECT_NEAR(shown->angle, std::atan2(60.0, 260.0), 1e-6);
}

/// The points of an arc (y down) around `centre` from `fromDeg` to `toDeg`.
std::vector<QPointF> arc(QPointF centre, double radius, double fromDeg, double toDeg, int steps = 48)
{
    // The loop includes both ends, so 48 steps give 49 points. Over 120 degrees a step is 2.5
    // degrees, and at radius 200 the chords stay within 0.05 units of the true arc, far below the
    // tolerance of the test that uses it.
    std::vector<QPointF> out;
    for (int i = 0; i <= steps; ++i) {
        const double t = (fromDeg + (toDeg - fromDeg) * i / steps) * M_PI / 180;
        out.emplace_back(centre.x() + radius * std::cos(t), centre.y() + radius * std::sin(t));
    }
    return out;
}

// Runs four combinations: the line in either direction, with "text-keep-upright" on (layer 0) and
// off (layer 1). The arc goes over the top of a circle, from -150 to -30 degrees with y pointing
// down, so its unreversed points run from left to right.
TEST(LabelPainter, AStreetNameFollowsItsCurvedLineAndIsNeverUpsideDown)
{
    const SymbolLayers layers = twoLayers(R"({"symbol-placement": "line", "text-field": "x", "text-size": 14})",
                                          R"({"symbol-placement": "line", "text-field": "x", "text-size": 14, "text-keep-upright": false})");
    const QPointF centre(200, 330);
    const double radius = 200;
    for (const bool reversed : {false, true}) {
        for (const int layer : {0, 1}) {
            LabelStage stage;
            std::vector<QPointF> points = arc(centre, radius, -150, -30);
            if (reversed)
                std::reverse(points.begin(), points.end());
            const auto path = pathThrough(points);
            const auto street = lineSymbol(layers, layer, QStringLiteral("Bağdat Caddesi"), path, maps::pathLength(*path) / 2);
            // The tile is drawn at twice its size, shifted.
            const auto tile = tileAt({0, -100}, 2);
            // Replaced before the first frame, because the view size given to the painter is taken
            // from the image. At twice its size the arc is wider than the default 400 pixels.
            stage.image = QImage(800, 600, QImage::Format_ARGB32_Premultiplied);
            stage.frame({placed(street, tile)});
            const DrawableSymbol* shown = stage.shown(QStringLiteral("Bağdat Caddesi"));
            ASSERT_TRUE(shown) << reversed << layer;
            ASSERT_EQ(shown->glyphs.size(), 13u) << "one per letter, the space left out";
            const QPointF screenCentre = tile.apply(centre);
            // The glyphs may stand on their heads in just one of the four combinations: the
            // reversed line in the layer that does not keep its text upright.
            const bool upright = layer == 0 || !reversed;
            double lastX = -1e9;
            for (const maps::CurvedGlyph& glyph : shown->glyphs) {
                // On the line: at the arc's radius, turned along its tangent.
                const QPointF d = glyph.center - screenCentre;
                // The tile's scale of 2 applies to the radius too, so the glyph centres lie about
                // 400 pixels from the circle's centre on screen.
                EXPECT_NEAR(std::hypot(d.x(), d.y()), radius * 2, 0.75);
                const double tangent = std::atan2(d.y(), d.x()) + M_PI / 2;
                // The sine is also zero when the glyph is turned by exactly half a turn, so this
                // checks the alignment with the line for both reading directions. The sign of the
                // cosine below tells them apart.
                EXPECT_NEAR(std::sin(glyph.angle - tangent), 0, 0.02);
                if (upright) {
                    EXPECT_GT(std::cos(glyph.angle), 0) << "never upside down";
                    EXPECT_GT(glyph.center.x(), lastX) << "read left to right";
                } else {
                    EXPECT_LT(std::cos(glyph.angle), 0) << "keep-upright off on a right-to-left street";
                }
                lastX = glyph.center.x();
            }
            // The glyphs were drawn: ink along the arc's top.
            EXPECT_GT(inkIn(stage.image, QRect(int(screenCentre.x()) - 80, int(screenCentre.y() - 2 * radius) - 20, 160, 40)), 100);
        }
    }
}

// The maximum angle limits how sharply the line may turn under the text. The 50-degree bend is
// over the limit of 45 and under that of 60, so the same street loses its label in one run and
// gets single glyphs in the other. With no icon to fall back on, dropping the text drops the whole
// label.
TEST(LabelPainter, BendsBeyondTheMaximumAngleDropTheTextAndOffsetsForceGlyphs)
{
    // A bend of 50 degrees in the middle of the label.
    const double turn = 50 * M_PI / 180;
    const std::vector<QPointF> bent {{20, 150}, {200, 150}, {200 + 180 * std::cos(turn), 150 + 180 * std::sin(turn)}};
    for (const int maxAngle : {45, 60}) {
        LabelStage stage;
        const SymbolLayers layers = twoLayers(
            "{\"symbol-placement\": \"line\", \"text-field\": \"x\", \"text-max-angle\": " + std::to_string(maxAngle) + "}");
        // Distance 180 is exactly the corner at (200, 150), as the line starts at x = 20. The
        // label is centred there and has letters on both sides of the bend.
        const auto street = lineSymbol(layers, 0, QStringLiteral("Mühürdar Caddesi"), pathThrough(bent), 180);
        stage.frame({placed(street, tileAt({0, 0}))});
        const DrawableSymbol* shown = stage.shown(QStringLiteral("Mühürdar Caddesi"));
        if (maxAngle == 45) {
            EXPECT_FALSE(shown);
        } else {
            ASSERT_TRUE(shown);
            EXPECT_FALSE(shown->glyphs.empty());
        }
    }
    // On a straight street a text offset across the line still bends it into glyphs, each moved
    // one text size across the line.
    LabelStage stage;
    const SymbolLayers layers = twoLayers(R"({"symbol-placement": "line", "text-field": "x", "text-offset": [0, 1]})");
    // A straight street would normally get one rotated text; the offset alone causes the glyphs
    // here. One text size is 16 pixels, which moves their centres from y = 100 to 116.
    const auto street = lineSymbol(layers, 0, QStringLiteral("Moda"), pathThrough({{20, 100}, {300, 100}}), 140);
    stage.frame({placed(street, tileAt({0, 0}))});
    const DrawableSymbol* shown = stage.shown(QStringLiteral("Moda"));
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->glyphs.size(), 4u);
    for (const maps::CurvedGlyph& glyph : shown->glyphs)
        EXPECT_NEAR(glyph.center.y(), 116, 1e-6);
}

// The line is 30 units long and drawn at scale 1, much shorter than the name but longer than the
// 16-pixel icon. If the text is optional, the icon remains; if it is required, the label is
// dropped as a whole.
TEST(LabelPainter, ALabelWiderThanItsLinePieceShowsOnlyItsOptionalIcon)
{
    const auto sprites = spriteSheet(16);
    for (const bool optional : {true, false}) {
        LabelStage stage;
        stage.sprites = sprites.get();
        const SymbolLayers layers = twoLayers(
            std::string(R"({"symbol-placement": "line", "text-field": "x", "icon-image": "restaurant", "text-optional": )")
            + (optional ? "true" : "false") + "}");
        // lineSymbol takes no icon and returns a pointer to a constant instance. The object was
        // created as non-constant, so the cast may be used to set the icon, and this happens
        // before the painter first sees it.
        auto street = std::const_pointer_cast<maps::SymbolInstance>(
            lineSymbol(layers, 0, QStringLiteral("Kuşdili Caddesi"), pathThrough({{100, 100}, {130, 100}}), 15));
        street->icon = QStringLiteral("restaurant");
        stage.frame({placed(street, tileAt({0, 0}))});
        const DrawableSymbol* shown = stage.shown(QStringLiteral("Kuşdili Caddesi"));
        if (optional) {
            ASSERT_TRUE(shown);
            EXPECT_TRUE(shown->icon);
            EXPECT_FALSE(shown->hasText());
        } else {
            EXPECT_FALSE(shown);
        }
    }
}

// A repeat is judged along and across the line, not by plain distance. The second label sits at
// (210, 100), 60 pixels along the same road from the first at (150, 100) and well within the
// spacing of 250, so it is left out. The third, at (170, 140), is nearer at about 45 pixels, yet
// 40 of them are across the line, which marks it as another road.
TEST(LabelPainter, RepeatsOfARoadNameOnOtherPiecesAreSuppressedButParallelRoadsKeepTheirs)
{
    LabelStage stage({600, 300});
    // Overlap allowed: only the repeat rule keeps a label away.
    const SymbolLayers layers(R"([{"id": "road", "type": "symbol", "source": "city", "source-layer": "roads",
        "layout": {"symbol-placement": "line", "symbol-spacing": 250, "text-field": "x", "text-allow-overlap": true, "text-size": 16}}])");
    const auto first = lineSymbol(layers, 0, QStringLiteral("Moda Caddesi"), pathThrough({{0, 100}, {300, 100}}), 150);
    const auto repeat = lineSymbol(layers, 0, QStringLiteral("Moda Caddesi"), pathThrough({{150, 100}, {450, 100}}), 60);
    const auto parallel = lineSymbol(layers, 0, QStringLiteral("Moda Caddesi"), pathThrough({{0, 140}, {400, 140}}), 170);
    stage.frame(ordered({placed(first, tileAt({0, 0})), placed(repeat, tileAt({0, 0})), placed(parallel, tileAt({0, 0}))}));
    EXPECT_EQ(stage.countShown(QStringLiteral("Moda Caddesi")), 2);
    bool parallelShown = false;
    for (const DrawableSymbol& d : stage.painter.lastFrame()) {
        // The three labels share one text, so the count of two does not say which ones were kept;
        // the instances do.
        EXPECT_NE(d.placed.symbol, repeat);
        parallelShown = parallelShown || d.placed.symbol == parallel;
    }
    EXPECT_TRUE(parallelShown);
}

TEST(LabelPainter, AFadingLabelIsDrawnAtTheNearestStandInWithin64PixelsAndFollowsIt)
{
    LabelStage stage;
    const SymbolLayers layers = twoLayers();
    const auto shownBefore = pointSymbol(layers, 0, QStringLiteral("Moda"));
    stage.frame({placedAt(shownBefore, {200, 150})});
    ASSERT_GT(stage.framesUntil({placedAt(shownBefore, {200, 150})}, [&] { return !stage.painter.hasActiveFades(); }), 0);
    ASSERT_EQ(stage.shown(QStringLiteral("Moda"))->opacity, 1);

    // Its tile went; the new tile's copy of the label may only stand in for the fading one.
    const auto standIn = [&](QPointF at) {
        // Each call makes a new instance, so the match with the fading label cannot depend on the
        // pointer.
        maps::PlacedSymbol p = placedAt(pointSymbol(layers, 0, QStringLiteral("Moda")), at);
        p.ghostOnly = true;
        return p;
    };
    const auto ghostAt = [&]() -> std::optional<QPointF> {
        const DrawableSymbol* d = stage.shown(QStringLiteral("Moda"));
        return d ? std::optional<QPointF>(d->placed.anchor) : std::nullopt;
    };
    // The frame after the label's last one places (the last placing frame is 150 ms back).
    stage.after(150, {placedAt(shownBefore, {200, 150})});
    ++stage.revision;
    const auto drawn = stage.after(16, {standIn({240, 150})});
    ASSERT_TRUE(stage.painter.lastFramePlaced());
    ASSERT_EQ(ghostAt(), std::optional<QPointF>(QPointF(240, 150))) << "40 pixels away: drawn there";
    const double first = stage.shown(QStringLiteral("Moda"))->opacity;
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 1);
    EXPECT_DOUBLE_EQ(first * 8, std::floor(first * 8)) << "in steps of 1/8";
    ASSERT_EQ(drawn.size(), 1u) << "the ghost is among the drawn labels";
    EXPECT_GT(inkIn(stage.image, QRect(200, 130, 90, 40)), 20);

    // The fade took the stand-in's place: 50 pixels on from there is still near (90 from the start).
    ++stage.revision;
    stage.after(16, {standIn({290, 150})});
    EXPECT_EQ(ghostAt(), std::optional<QPointF>(QPointF(290, 150)));
    EXPECT_LT(stage.shown(QStringLiteral("Moda"))->opacity, first) << "still fading out";

    // Exactly 64 pixels away is too far: nothing is drawn and the fade stays where it was.
    ++stage.revision;
    // 354 - 290 = 64, and the limit itself does not count as near. The fade goes on without being
    // drawn.
    stage.after(16, {standIn({354, 150})});
    EXPECT_EQ(ghostAt(), std::nullopt);
    EXPECT_EQ(inkIn(stage.image, stage.image.rect()), 0);
    EXPECT_TRUE(stage.painter.hasActiveFades());

    // Of two stand-ins the nearer one is taken.
    ++stage.revision;
    // Measured from (290, 150), where the fade stayed, the candidates are 50 and about 14 pixels
    // away, and the nearer wins although it is listed second. Had the fade moved to 354, the first
    // would be nearer.
    stage.after(16, {standIn({340, 150}), standIn({300, 160})});
    EXPECT_EQ(ghostAt(), std::optional<QPointF>(QPointF(300, 160)));
    EXPECT_EQ(stage.countShown(QStringLiteral("Moda")), 1);

    // Once the fade is over no stand-in brings the label back.
    stage.framesUntil({standIn({300, 160})}, [&] { return !stage.painter.hasActiveFades(); });
    // One more frame after the end: with no fade left to stand in for, a ghostOnly candidate shows
    // nothing.
    stage.after(16, {standIn({300, 160})});
    EXPECT_EQ(ghostAt(), std::nullopt);
}

// Checks the blend by colour. The full-block characters give a solid area at the anchor, so a
// pixel there shows just red under black.
TEST(LabelPainter, FadingLabelsAreDrawnAboveOpaqueOnesAsOneLayer)
{
    LabelStage stage;
    // Black text of the upper layer, fading in over red text of the lower layer (overlap allowed).
    const SymbolLayers layers(R"([
        {"id": "a", "type": "symbol", "layout": {"text-field": "x", "text-allow-overlap": true, "text-size": 32}, "paint": {"text-color": "#ff0000"}},
        {"id": "b", "type": "symbol", "layout": {"text-field": "x", "text-allow-overlap": true, "text-size": 32}, "paint": {"text-color": "#000000"}}])");
    const auto red = pointSymbol(layers, 0, QStringLiteral("██"));
    stage.frame({placedAt(red, {200, 150})});
    // The red label must be opaque first, or the white background would shine through and spoil
    // the expected colour.
    stage.framesUntil({placedAt(red, {200, 150})}, [&] { return stage.painter.lastFrame().front().opacity == 1; });
    const auto black = pointSymbol(layers, 1, QStringLiteral("██"));
    ++stage.revision;
    const auto both = ordered({placedAt(red, {200, 150}), placedAt(black, {200, 150})});
    stage.after(150, both);
    // Four frames in: the black label is at about half opacity, over the opaque red one.
    for (int i = 0; i < 4; ++i)
        stage.after(16, both);
    // Both labels have the same text, so the search goes by instance instead of using shown().
    const DrawableSymbol* fading = nullptr;
    for (const DrawableSymbol& d : stage.painter.lastFrame()) {
        if (d.placed.symbol == black)
            fading = &d;
    }
    ASSERT_TRUE(fading);
    ASSERT_GT(fading->opacity, 0);
    ASSERT_LT(fading->opacity, 1);
    const QColor mixed = stage.image.pixelColor(200, 150);
    // Black at opacity o over opaque red leaves 255 × (1 - o) of the red channel: 128 at one half,
    // for example. Drawn in the other order, the opaque red would hide the black and the pixel
    // would stay at 255.
    EXPECT_TRUE(near(mixed, QColor(int(std::lround(255 * (1 - fading->opacity))), 0, 0), 10)) << describe(mixed);
}

} // namespace
