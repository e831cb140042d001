// Attribution snippets to spans, and sprite indexes.

#include "base/json.h"
#include "map_tiles/style/sprite_atlas.h"
#include "map_tiles/style/style_attribution.h"

#include <gtest/gtest.h>

using namespace maps;

namespace {

// Renders a span as quoted text, plus an arrow and the address when it has a link, so a mismatch
// prints readably.
QStringList shown(const StyleAttribution& attribution)
{
    QStringList spans;
    for (const auto& span : attribution.spans)
        spans.append(span.toString());
    return spans;
}

} // namespace

// The text field is not a plain join of the spans: spans lose their outer spaces, as in ", and
// others", while the text keeps the one before "Second".
TEST(StyleAttributions, ParsesSnippetsIntoSpans)
{
    // Entities are decoded in a single pass, so an escaped ampersand followed by "lt;" stays an
    // entity and does not turn into a less-than sign. Runs of spaces, newlines and non-breaking
    // spaces shrink to one space, and a link that holds nothing but a space yields no span.
    struct Case {
        const char* html;
        QStringList spans;
        const char* text;
    } cases[] = {
        {"&copy; <a href=\"https://one.example/\">First</a>, and others <a href='https://two.example/'>Second</a>.",
         {"\"©\"", "\"First\" -> https://one.example/", "\", and others\"", "\"Second\" -> https://two.example/", "\".\""},
         "© First, and others Second."},
        {"Plain text only", {"\"Plain text only\""}, "Plain text only"},
        {"<a href=\"https://x.example\"><b> </b></a> after", {"\"after\""}, "after"},
        {"<A HREF=https://bare.example/?a=1&amp;b=2 target=_blank>Bare</A>", {"\"Bare\" -> https://bare.example/?a=1&b=2"}, "Bare"},
        {"<a href=\"   \">Blank link</a>", {"\"Blank link\" -> "}, "Blank link"},
        {"<a href=\"\">No link</a>", {"\"No link\""}, "No link"},
        {"Fish &amp; Chips", {"\"Fish & Chips\""}, "Fish & Chips"},
        {"a &amp;lt; b", {"\"a &lt; b\""}, "a &lt; b"},
        {"x&nbsp;&nbsp;<span>y</span>\n\tz &quot;q&quot; &#39;s&apos;", {"\"x y z \"q\" 's'\""}, "x y z \"q\" 's'"},
        {"<a\nhref=\"https://m.example\"\n>Multi\nline</a>)", {"\"Multi line\" -> https://m.example", "\")\""}, "Multi line)"},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        const StyleAttribution attribution = StyleAttribution::parse(QString::fromUtf8(c.html));
        EXPECT_EQ(shown(attribution), c.spans) << c.html;
        EXPECT_EQ(attribution.text, QString::fromUtf8(c.text)) << c.html;
        // The raw snippet is kept unchanged, line breaks and tags included.
        EXPECT_EQ(attribution.attribution, QString::fromUtf8(c.html));
    }
}

TEST(StyleAttributions, Equality)
{
    const auto a = StyleAttribution::parse(QStringLiteral("<b>Same</b>"));
    const auto b = StyleAttribution::parse(QStringLiteral("<i>Same</i>"));
    EXPECT_EQ(a.text, b.text);
    // Equality goes beyond the visible text: the raw snippets differ in their tags, so these two
    // count as different.
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == StyleAttribution::parse(QStringLiteral("<b>Same</b>")));

    const AttributionSpan linked {QStringLiteral("x"), QStringLiteral("https://x")};
    const AttributionSpan plain {QStringLiteral("x"), std::nullopt};
    EXPECT_FALSE(linked == plain);
    // The link takes part in the hash, or a linked and a plain span with the same text would
    // collide.
    EXPECT_NE(qHash(linked), qHash(plain));
    EXPECT_EQ(qHash(linked), qHash(AttributionSpan {QStringLiteral("x"), QStringLiteral("https://x")}));
}

TEST(StyleSprites, ReadsTheIndex)
{
    const Json index = core::parseJson(R"({
        "cafe-15": {"x": 0, "y": 0, "width": 30, "height": 30, "pixelRatio": 2},
        "park-15": {"x": 30.5, "y": 0, "width": 30, "height": 30, "sdf": true},
        "no-height": {"x": 0, "y": 30, "width": 30},
        "text-size": {"x": "0", "y": 30, "width": 30, "height": 30},
        "weird-sdf": {"x": 0, "y": 60, "width": 10, "height": 10, "sdf": "true"},
        "not-an-object": 5
    })");
    const auto sprites = readSpriteIndex(index);
    // cafe-15, park-15 and weird-sdf remain. The others are skipped without an error: no height, a
    // text as x, and a value that is no object.
    EXPECT_EQ(sprites.size(), 3);
    EXPECT_EQ(sprites.value("cafe-15").pixelRatio, 2);
    EXPECT_EQ(sprites.value("park-15").sourceRect(), QRectF(30.5, 0, 30, 30));
    EXPECT_TRUE(sprites.value("park-15").sdf);
    EXPECT_EQ(sprites.value("park-15").pixelRatio, 1);
    // A text in place of the boolean falls back to false and does not cost the entry its place.
    EXPECT_FALSE(sprites.value("weird-sdf").sdf);
    EXPECT_FALSE(sprites.contains("no-height"));

    // Unlike a bad x, a pixelRatio of the wrong type fails the whole index.
    EXPECT_THROW((void)readSpriteIndex(core::parseJson(R"({"a": {"x": 0, "y": 0, "width": 1, "height": 1, "pixelRatio": "2"}})")),
                 std::runtime_error);

    SpriteAtlas atlas;
    atlas.sprites = sprites;
    EXPECT_TRUE(atlas["cafe-15"].has_value());
    EXPECT_FALSE(atlas["missing"].has_value());
}
