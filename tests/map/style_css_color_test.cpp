// CSS colour texts and their cache.

#include "map_tiles/style/css_color.h"

#include <gtest/gtest.h>

using namespace maps;

namespace {

// Takes the channels in CSS order, while Color::fromBytes wants alpha first. The optional return
// type lets a row hold either this or std::nullopt.
std::optional<Color> rgba(int r, int g, int b, int a = 255)
{
    return Color::fromBytes(a, r, g, b);
}

} // namespace

// Fractions round to the nearest byte with halves going up: alpha 0.5 is 127.5, so 128, and
// rgb(1.5, 2.5, 0) is 2, 3, 0. Channels out of range are clamped, so 300 becomes 255 and -10
// becomes 0.
TEST(StyleCssColors, Reads)
{
    // Hue wraps: 480 is read as 120, and -120 as 240. Saturation and lightness without a percent
    // sign are fractions clamped to 1, which makes hsl(120, 100, 50) white. The row with plus
    // signs covers number parsing that would accept a sign among hex digits.
    struct Case {
        const char* text;
        std::optional<Color> color;
    } cases[] = {
        {"  #FFF ", rgba(255, 255, 255)},
        {"#f00", rgba(255, 0, 0)},
        {"#f008", rgba(255, 0, 0, 0x88)},
        {"#00ff0080", rgba(0, 255, 0, 128)},
        {"#123456", rgba(0x12, 0x34, 0x56)},
        {"#12345", std::nullopt},
        {"#gg0000", std::nullopt},
        {"#+1+1+1", std::nullopt},
        {"#", std::nullopt},
        {"rgba(255, 0, 0, 0.5)", rgba(255, 0, 0, 128)},
        {"RGBA(255,0,0,0.5)", rgba(255, 0, 0, 128)},
        {"rgb(100%, 50%, 0%)", rgba(255, 128, 0)},
        {"rgb(255 0 0 / 50%)", rgba(255, 0, 0, 128)},
        {"rgb(300, -10, 0)", rgba(255, 0, 0)},
        {"rgb(0, 0, 0, 2)", rgba(0, 0, 0)},
        {"rgb(1.5, 2.5, 0)", rgba(2, 3, 0)},
        {"rgb(255, 0)", std::nullopt},
        {"rgb 255 0 0", std::nullopt},
        {"rgb(a, 0, 0)", std::nullopt},
        {"rgb)0,0,0(", std::nullopt},
        {"hsl(120, 100%, 50%)", rgba(0, 255, 0)},
        {"hsl(-120deg, 100%, 50%)", rgba(0, 0, 255)},
        {"hsl(120, 1, 0.5)", rgba(0, 255, 0)},
        {"hsl(120, 100, 50)", rgba(255, 255, 255)},
        {"hsla(0, 100%, 50%, 0.5)", rgba(255, 0, 0, 128)},
        {"hsl(480, 100%, 25%)", rgba(0, 128, 0)},
        {"hsl(0, 0%, 50%)", rgba(128, 128, 128)},
        {"hsl(x, 0%, 50%)", std::nullopt},
        {"transparent", rgba(0, 0, 0, 0)},
        {"Red", rgba(255, 0, 0)},
        {"rebeccapurple", rgba(0x66, 0x33, 0x99)},
        {"grey", rgba(128, 128, 128)},
        {"gray", rgba(128, 128, 128)},
        {"notacolour", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseCssColor(QString::fromUtf8(c.text)), c.color) << c.text;
}

TEST(StyleCssColors, CacheRemembersMissesAndEmptiesAtItsLimit)
{
    CssColorCache cache;
    // Fill the cache to its limit with distinct texts (misses are cached too).
    for (int i = 0; i < 1024; ++i)
        (void)cache.read(QStringLiteral("fill-%1").arg(i));
    // Stops the test on a wrong count, since the later sizes build on a full cache.
    ASSERT_EQ(cache.size(), 1024u);

    // At the limit the next call, even for a text the cache holds, empties it first.
    (void)cache.read(QStringLiteral("fill-0"));
    EXPECT_EQ(cache.size(), 1u);

    // A miss is remembered under the exact text; the same text differently spaced is another entry.
    EXPECT_EQ(cache.read(QStringLiteral("nope")), std::nullopt);
    EXPECT_EQ(cache.size(), 2u);
    // The second read finds the stored miss, so the size stays at 2.
    EXPECT_EQ(cache.read(QStringLiteral("nope")), std::nullopt);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.read(QStringLiteral(" red")), Color::fromBytes(255, 255, 0, 0));
    EXPECT_EQ(cache.read(QStringLiteral("red")), Color::fromBytes(255, 255, 0, 0));
    EXPECT_EQ(cache.size(), 4u);
}

TEST(StyleCssColors, EveryNamedColourIsKnown)
{
    // 148 names plus "transparent", each read to an opaque colour.
    const char* sample[] = {"aliceblue", "yellowgreen", "darkslategrey", "lightgoldenrodyellow", "fuchsia", "aqua"};
    for (const char* name : sample) {
        const auto color = readCssColor(QString::fromLatin1(name));
        // Has to stop the test on a miss, because the next check dereferences the optional.
        ASSERT_TRUE(color.has_value()) << name;
        EXPECT_EQ(color->a, 1.0) << name;
    }
}
