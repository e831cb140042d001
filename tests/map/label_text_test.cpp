// Label text shaping: Turkish and Arabic-script names shaped with the label font's own glyphs,
// the style memo and its quantised colours, halos, wrapping and line limits, grapheme clusters,
// font weights from "text-font", and the caches with their delayed release.

#include "label_fixture.h"

#include <QFontDatabase>
#include <QRawFont>

#include <gtest/gtest.h>

#include <set>

using namespace map_testing;
using maps::LabelTextPainter;
using maps::LabelTextShaper;

namespace {

// The width is infinite, so no line breaks for lack of room. The label font is set up before the
// style is built and the text laid out.
std::shared_ptr<const LabelTextPainter> shaped(const QString& text, const QStringList& fonts = {QStringLiteral("Noto Sans Regular")})
{
    useLabelFont();
    return LabelTextPainter::layOut(text, maps::labelTextStyle(fonts, Qt::black, 0), std::numeric_limits<double>::infinity(), 1);
}

// Joins the glyph indexes of the painter's runs in run order. Glyphs for spaces stay in, so
// callers that compare letters must take them out themselves.
std::vector<quint32> glyphsOf(const LabelTextPainter& painter)
{
    std::vector<quint32> out;
    for (const QGlyphRun& run : painter.glyphRuns()) {
        for (quint32 g : run.glyphIndexes())
            out.push_back(g);
    }
    return out;
}

// The image is four pixels larger than the text and painting starts at (2, 2), which leaves a
// margin of about two pixels on each side. QImage comparison covers size as well as pixels, so
// texts of different widths also compare as different.
QImage drawn(const LabelTextPainter& painter)
{
    QImage image(painter.size().toSize() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    painter.paint(p, QPointF(2, 2));
    return image;
}

// Dereferences the symbol's properties, so they must be set. The zoom matters only to tests that
// evaluate one symbol at several zooms; the others take 14.
maps::EvalContext contextOf(const maps::SymbolInstance& s, double zoom = 14)
{
    return maps::EvalContext(zoom, *s.properties, s.geometryType, s.featureId);
}

TEST(LabelText, TurkishNamesShapeWithTheLabelFontsOwnGlyphs)
{
    // Qt quietly substitutes another family when one is missing, so the test stops here instead of
    // comparing glyphs of a foreign font.
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Sans"))) << "fonts-noto-core is needed";
    for (const QString& text : {QStringLiteral("İstanbul Caddesi"), QStringLiteral("Iğdır")}) {
        const auto painter = shaped(text);
        ASSERT_FALSE(painter->glyphRuns().empty());
        const QRawFont font = painter->glyphRuns().front().rawFont();
        EXPECT_EQ(font.familyName(), QStringLiteral("Noto Sans")) << text.toStdString();
        // Every letter has its own glyph in the font: no missing glyph, no stand-in from another font.
        QString letters = text;
        letters.remove(u' ');
        // This is a plain character-to-glyph lookup without shaping. It can serve as the expected
        // result because these names use precomposed letters that need no joining.
        const QList<quint32> expected = font.glyphIndexesForString(letters);
        const std::vector<quint32> glyphs = glyphsOf(*painter);
        std::vector<quint32> withoutSpaces;
        // Shaped text may carry a glyph for the space, while the expected list was built without
        // spaces, so that glyph is filtered out below.
        const quint32 space = font.glyphIndexesForString(QStringLiteral(" ")).value(0);
        for (quint32 g : glyphs) {
            if (g != space)
                withoutSpaces.push_back(g);
        }
        EXPECT_EQ(withoutSpaces, std::vector<quint32>(expected.begin(), expected.end())) << text.toStdString();
        // Glyph index 0 is the font's "missing glyph" box, so a count of zero means that every
        // character was found.
        EXPECT_EQ(std::count(glyphs.begin(), glyphs.end(), 0u), 0) << text.toStdString();
        EXPECT_EQ(painter->glyphRuns().size(), 1u) << "one font for the whole name";
    }
    // Dotted and dotless letters are different glyphs, and they show differently.
    const QRawFont font = shaped(QStringLiteral("I"))->glyphRuns().front().rawFont();
    const QList<quint32> pairs = font.glyphIndexesForString(QStringLiteral("İIıi"));
    // A set drops duplicates, so four entries mean that no two of the four letters share a glyph.
    EXPECT_EQ(std::set<quint32>(pairs.begin(), pairs.end()).size(), 4u);
    EXPECT_NE(drawn(*shaped(QStringLiteral("İstanbul"))), drawn(*shaped(QStringLiteral("Istanbul"))));
    EXPECT_NE(drawn(*shaped(QStringLiteral("Iğdır"))), drawn(*shaped(QStringLiteral("Igdir"))));
}

TEST(LabelText, ArabicScriptNamesShapeJoinedAndRightToLeft)
{
    const QString name = QStringLiteral("بيروت");
    const auto painter = shaped(name);
    // The test must stop on any other count, because the checks below look at the first run alone
    // and take it for the whole name.
    ASSERT_EQ(painter->glyphRuns().size(), 1u);
    const QGlyphRun& run = painter->glyphRuns().front();
    EXPECT_TRUE(run.isRightToLeft());
    const QRawFont font = run.rawFont();
    EXPECT_TRUE(font.supportsCharacter(name.at(0)));
    const std::vector<quint32> glyphs = glyphsOf(*painter);
    EXPECT_EQ(std::count(glyphs.begin(), glyphs.end(), 0u), 0);
    // Joined letters take their initial, medial and final forms: not the isolated forms of the
    // character map.
    const QList<quint32> isolated = font.glyphIndexesForString(name);
    // Five letters must give five glyphs. With the counts equal, the inequality on the next line
    // can only come from different letter forms, not from a different length.
    ASSERT_EQ(glyphs.size(), std::size_t(isolated.size()));
    EXPECT_NE(glyphs, std::vector<quint32>(isolated.begin(), isolated.end()));
    // The first letter (ب, initial form) stands at the right, the last at the left.
    const QList<QPointF> positions = run.positions();
    EXPECT_GT(positions.front().x(), positions.back().x());
    EXPECT_FALSE(maps::isCurveSafe(name));
}

TEST(LabelText, QuantisedOpacityAndEqualStylesShareOneLaidOutText)
{
    useLabelFont();
    SymbolLayers layers(R"([
        {"id": "a", "type": "symbol", "paint": {"text-opacity": 0.5}},
        {"id": "b", "type": "symbol", "paint": {"text-opacity": 0.51}},
        {"id": "c", "type": "symbol", "paint": {"text-opacity": 0.6}}])");
    LabelTextShaper shaper;
    auto a = pointSymbol(layers, 0, QStringLiteral("Moda"));
    auto b = pointSymbol(layers, 1, QStringLiteral("Moda"));
    auto c = pointSymbol(layers, 2, QStringLiteral("Moda"));
    const auto ta = shaper.layoutText(*a, *layers[0], contextOf(*a), 16);
    const auto tb = shaper.layoutText(*b, *layers[1], contextOf(*b), 16);
    const auto tc = shaper.layoutText(*c, *layers[2], contextOf(*c), 16);
    // These are shared pointers, so equality means the very same laid-out object, not merely equal
    // content.
    EXPECT_EQ(ta, tb);
    EXPECT_NE(ta, tc);
    EXPECT_EQ(maps::memoOf(*a).style->colorArgb, maps::memoOf(*b).style->colorArgb);
    // 0.5 × 255 is 127.5, which rounds to 128. Unquantised, 0.51 would give 130, so the equal
    // colours above show that both opacities fall on the same step, while 0.6 falls on another.
    EXPECT_EQ(qAlpha(maps::memoOf(*a).style->colorArgb), 128);
    // Three layouts leave two entries: one shared by a and b, one for c.
    EXPECT_EQ(shaper.textCacheSize(), 2);

    // The same text along a line is another entry.
    auto along = lineSymbol(layers, 0, QStringLiteral("Moda"), pathThrough({{0, 0}, {200, 0}}), 100);
    EXPECT_NE(shaper.layoutText(*along, *layers[0], contextOf(*along), 16), ta);
    EXPECT_EQ(shaper.textCacheSize(), 3);

    // A new text size alone reuses the shaping (base size 16, scaled when drawn).
    EXPECT_EQ(shaper.layoutText(*a, *layers[0], contextOf(*a, 14.125), 24), ta);
}

TEST(LabelText, HalosFollowColourAndWidth)
{
    useLabelFont();
    struct Case {
        const char* paint;
        int steps;
    };
    // A halo needs both a visible colour and a width above zero; the first two cases lack one
    // each. Steps do not grow in proportion without end: width 2 gives 16, so width 10 would give
    // 80, but 64 is expected. The first literal needs its own delimiter because the rgba value
    // contains a parenthesis followed by a quote, which would end a plain raw string.
    const std::vector<Case> cases {
        {R"j({"text-halo-color": "rgba(255,255,255,0)", "text-halo-width": 2})j", 0},
        {R"({"text-halo-color": "#ffffff", "text-halo-width": 0})", 0},
        {R"({"text-halo-color": "#ffffff", "text-halo-width": 2})", 16},
        {R"({"text-halo-color": "#ffffff", "text-halo-width": 10})", 64},
    };
    for (const Case& c : cases) {
        SymbolLayers layers(std::string(R"([{"id": "a", "type": "symbol", "paint": )") + c.paint + "}]");
        LabelTextShaper shaper;
        auto s = pointSymbol(layers, 0, QStringLiteral("Kadıköy"));
        const auto text = shaper.layoutText(*s, *layers[0], contextOf(*s), 16);
        const maps::TextStyleMemo& memo = *maps::memoOf(*s).style;
        EXPECT_EQ(memo.haloSteps, c.steps) << c.paint;
        // Zero steps, a zero colour and a null halo must go together, so code may test any one of
        // them to learn whether there is a halo.
        EXPECT_EQ(memo.haloArgb == 0, c.steps == 0) << c.paint;
        EXPECT_EQ(bool(text->halo), c.steps > 0) << c.paint;
    }
}

TEST(LabelText, AHaloSurroundsTheGlyphsByHalfItsStrokeWidth)
{
    const auto fill = LabelTextPainter::layOut(QStringLiteral("Moda"), maps::labelTextStyle({QStringLiteral("Noto Sans Bold")}, Qt::red, 0),
                                               std::numeric_limits<double>::infinity(), 1);
    const auto halo = fill->stroked(Qt::white, 4); // two base pixels outside every outline
    // Returns the smallest rectangle around the pixels that match. The box starts null, and
    // uniting a null rectangle with another gives the other, so the first match sets it. Without a
    // match it stays empty, which the assertions below catch.
    auto inkBox = [](const QImage& image, auto isInk) {
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (isInk(image.pixelColor(x, y)))
                    box = box.united(QRect(x, y, 1, 1));
            }
        }
        return box;
    };
    QImage image(120, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The halo goes first: its stroke also reaches inwards over the outlines, and drawn last
        // it would cover the edges of the red glyphs.
        halo->paint(p, QPointF(20, 15));
        fill->paint(p, QPointF(20, 15));
    }
    // White halo pixels are red too, so the low green value is what singles out the fill. The
    // second test uses green alone, which both the black background and the red fill lack.
    const QRect glyphs = inkBox(image, [](QColor c) { return c.red() > 128 && c.green() < 100; });
    const QRect around = inkBox(image, [](QColor c) { return c.green() > 60; });
    ASSERT_FALSE(glyphs.isEmpty());
    ASSERT_FALSE(around.isEmpty());
    // A stroke of 4 is centred on the outline, so 2 pixels show on each side. The tolerance of 1
    // allows for antialiased edges and the colour thresholds.
    for (const int grown :
         {glyphs.left() - around.left(), around.right() - glyphs.right(), glyphs.top() - around.top(), around.bottom() - glyphs.bottom()})
        EXPECT_NEAR(grown, 2, 1);
    EXPECT_TRUE(halo->isStroke());
    // The halo reports the fill's size although its ink reaches further, so both can be painted at
    // the same point and still line up.
    EXPECT_EQ(halo->size(), fill->size());
}

TEST(LabelText, WidthLimitsLineLimitsAndLetterSpacing)
{
    useLabelFont();
    SymbolLayers layers(R"([{"id": "a", "type": "symbol", "layout": {"text-max-width": 1, "text-letter-spacing": 0.1}}])");
    LabelTextShaper shaper;
    // "text-max-width" 1 lays point labels out to 32 pixels, not 16.
    auto words = pointSymbol(layers, 0, QStringLiteral("Ab Cd Ef"));
    const auto wrapped = shaper.layoutText(*words, *layers[0], contextOf(*words), 16);
    // Each of the three words takes a line of its own. The height below follows from that: 18.4
    // per line is 1.15 × 16, and three lines make 55.2.
    EXPECT_EQ(wrapped->fill->lineCount(), 3);
    EXPECT_LE(wrapped->size.width(), 32);
    EXPECT_GT(wrapped->size.width(), 16);
    EXPECT_DOUBLE_EQ(wrapped->size.height(), 3 * 18.4);
    // The spacing is given in ems: 0.1 × 16 pixels is 1.6.
    EXPECT_NEAR(wrapped->fillStyle.font.letterSpacing(), 1.6, 1.0 / 64); // the toolkit keeps 1/64 pixel
    EXPECT_EQ(wrapped->fillStyle.font.letterSpacingType(), QFont::AbsoluteSpacing);
    // Five lines show four; a line label never wraps.
    auto five = pointSymbol(layers, 0, QStringLiteral("a\nb\nc\nd\ne"));
    // The line breaks are in the text itself, so the limit of four applies to explicit breaks as
    // well as to wrapping.
    EXPECT_EQ(shaper.layoutText(*five, *layers[0], contextOf(*five), 16)->fill->lineCount(), 4);
    auto along = lineSymbol(layers, 0, QStringLiteral("Ab Cd Ef"), pathThrough({{0, 0}, {200, 0}}), 100);
    const auto line = shaper.layoutText(*along, *layers[0], contextOf(*along), 16);
    EXPECT_EQ(line->fill->lineCount(), 1);
    EXPECT_GT(line->size.width(), 32);
}

TEST(LabelText, FontListsGiveWeightAndSlant)
{
    useLabelFont();
    struct Case {
        QStringList fonts;
        int weight;
        bool italic;
    };
    // Weight and slant come from the words in the font name. "Extra Light" gives 300, the same as
    // "Light", and "Thin" gives 200. In the list of two names the result is 700 from the first,
    // not 400 from the second.
    const std::vector<Case> cases {
        {{QStringLiteral("Open Sans Semibold Italic")}, 600, true},
        {{QStringLiteral("Noto Sans Extra Bold")}, 800, false},
        {{QStringLiteral("Roboto Light")}, 300, false},
        {{QStringLiteral("Open Sans Regular")}, 400, false},
        {{QStringLiteral("Noto Sans Extra Light")}, 300, false},
        {{QStringLiteral("Noto Sans Bold"), QStringLiteral("Arial Unicode MS Regular")}, 700, false},
        {{QStringLiteral("Roboto Medium")}, 500, false},
        {{QStringLiteral("Roboto Thin")}, 200, false},
    };
    for (const Case& c : cases) {
        const maps::LabelTextStyle style = maps::labelTextStyle(c.fonts, Qt::black, 0);
        EXPECT_EQ(int(style.font.weight()), c.weight) << c.fonts.join(u',').toStdString();
        EXPECT_EQ(style.font.italic(), c.italic) << c.fonts.join(u',').toStdString();
        // Whatever family was asked for, the label font comes first; only the weight and slant of
        // the request survive.
        EXPECT_EQ(style.font.families().value(0), QStringLiteral("Noto Sans"));
        EXPECT_EQ(style.font.pixelSize(), 16);
    }
}

TEST(LabelText, GraphemeClustersLeaveSpacesOutAndKeepFlagsWhole)
{
    useLabelFont();
    auto clustersOf = [](const QString& text) {
        // Built by hand with just the text and its layout. Both must come from the same string,
        // since the clusters tie pieces of the text to positions in the layout.
        maps::LaidOutText laid;
        laid.text = text;
        laid.fill = shaped(text);
        return laid.clusters();
    };
    const auto two = clustersOf(QStringLiteral("a b"));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].grapheme, QStringLiteral("a"));
    EXPECT_EQ(two[1].grapheme, QStringLiteral("b"));
    // The centre of "b" must lie beyond the right edge of "a". The space has no cluster of its
    // own, but it still takes up room.
    EXPECT_GT(two[1].centerX, two[0].centerX + two[0].width / 2);
    // A flag is two regional indicator characters, four UTF-16 units in all, and must not be cut
    // between them.
    EXPECT_EQ(clustersOf(QStringLiteral("🇹🇷")).size(), 1u);
    const auto turkish = clustersOf(QStringLiteral("İğdır"));
    ASSERT_EQ(turkish.size(), 5u);
    // Holds the right edge of the previous cluster. Each cluster must start at or after it, with
    // 0.01 allowed for rounding, so clusters run left to right without overlapping.
    double right = 0;
    for (const auto& c : turkish) {
        EXPECT_GT(c.width, 0);
        EXPECT_GE(c.centerX - c.width / 2, right - 0.01);
        right = c.centerX + c.width / 2;
    }
    // A decomposed letter (i and a combining dot) is one cluster.
    EXPECT_EQ(clustersOf(QStringLiteral("i\u0307a")).size(), 2u);
}

TEST(LabelText, EvictedTextsAreReleasedAtTheStartOfTheNextFrame)
{
    LabelStage stage;
    SymbolLayers layers(R"([{"id": "a", "type": "symbol"}])");
    LabelTextShaper& shaper = stage.painter.shaper();
    auto first = pointSymbol(layers, 0, QStringLiteral("ad 0"));
    // A weak pointer does not keep the text alive, so it can show when the shaper lets go of it.
    std::weak_ptr<const maps::LaidOutText> firstText = shaper.layoutText(*first, *layers[0], contextOf(*first), 16);
    // Starts at 1 because "ad 0" is already cached. The loop fills the cache exactly to its limit,
    // so nothing has been evicted yet.
    for (int i = 1; i < LabelTextShaper::kTextCacheEntries; ++i) {
        auto s = pointSymbol(layers, 0, QStringLiteral("ad %1").arg(i));
        (void)shaper.layoutText(*s, *layers[0], contextOf(*s), 16);
    }
    EXPECT_EQ(shaper.retiredCount(), 0u);
    auto last = pointSymbol(layers, 0, QStringLiteral("one more"));
    (void)shaper.layoutText(*last, *layers[0], contextOf(*last), 16);
    EXPECT_EQ(shaper.textCacheSize(), LabelTextShaper::kTextCacheEntries);
    // The extra text pushed out "ad 0", which moved to the retired list instead of being destroyed
    // at once.
    EXPECT_EQ(shaper.retiredCount(), 1u);
    EXPECT_FALSE(firstText.expired()) << "kept until the next frame starts";
    // Even a frame without symbols releases the retired texts.
    stage.frame({});
    EXPECT_TRUE(firstText.expired());
    EXPECT_EQ(shaper.retiredCount(), 0u);
}

TEST(LabelText, PrewarmShapesWithinItsBudgetAndResumes)
{
    useLabelFont();
    SymbolLayers layers(R"([{"id": "a", "type": "symbol"}, {"id": "b", "type": "symbol", "paint": {"text-opacity": 0}}])");
    LabelTextShaper shaper;
    maps::SymbolList list;
    for (int i = 0; i < 5; ++i)
        list.push_back(pointSymbol(layers, 0, QStringLiteral("yer %1").arg(i)));
    list.push_back(pointSymbol(layers, 1, QStringLiteral("görünmez")));
    list.push_back(lineSymbol(layers, 0, QStringLiteral("Bağdat Caddesi"), pathThrough({{0, 0}, {250, 0}}), 125));
    // The callback reports the budget as spent on its second call. The returned 2 is the index to
    // resume from, with "yer 0" and "yer 1" already cached.
    int asked = 0;
    // Stops before the third candidate, then resumes there.
    EXPECT_EQ(shaper.prewarm(
                  list, 0, [&] { return ++asked == 2; }, 14),
              2);
    EXPECT_EQ(shaper.textCacheSize(), 2);
    // Resuming at 2 runs to the end, and the result equals the list's size: five points, one
    // invisible label and one street. The cache then holds six texts, since the invisible one adds
    // none.
    EXPECT_EQ(shaper.prewarm(
                  list, 2, [] { return false; }, 14),
              7);
    // Invisible text is not shaped; the street's glyphs are ready for bending.
    EXPECT_EQ(shaper.textCacheSize(), 6);
    // Only the street adds to this cache. Had the point labels counted, letters such as "y" and
    // "r" and the digits would raise the number.
    EXPECT_EQ(shaper.glyphCacheSize(), 9); // B a ğ d t C e s i: each distinct grapheme once
}

} // namespace
