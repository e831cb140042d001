#include "map_tiles/core/tile_key.h"

#include <gtest/gtest.h>

using maps::TileKey;

// Zoom 3 has 8 columns, so -17 becomes -17 + 24 = 7, while row -2 stays as it is.
TEST(TileKey, WrappedReducesOnlyTheColumn)
{
    struct Case {
        qint64 z, x, y;
        TileKey expected;
    } cases[] = {
        {0, 5, 0, {0, 0, 0}},
        {3, -1, 5, {3, 7, 5}},
        {3, 9, -2, {3, 1, -2}},
        {3, -17, 0, {3, 7, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TileKey::wrapped(c.z, c.x, c.y), c.expected) << c.z << "/" << c.x << "/" << c.y;
    EXPECT_EQ(TileKey(14, 9386, 6125).toString(), QStringLiteral("TileKey(14/9386/6125)"));
}

TEST(TileKey, DataKeyForDisplayClampsOverzoomsAndRefuses)
{
    // The data zoom is the display zoom plus offset, held to the range: 16 - 1 = 15 is cut to 14,
    // two levels up, so 40000 / 4 = 10000. Below minZoom there is no tile, and cap decides whether
    // a zoom deeper than the display's is lowered or refused.
    struct Case {
        TileKey display;
        int offset, minZoom, maxZoom;
        bool cap;
        std::optional<TileKey> expected;
    } cases[] = {
        {{16, 40000, 30000}, -1, 0, 14, false, TileKey(14, 10000, 7500)},
        {{3, 5, 2}, -1, 0, 14, false, TileKey(2, 2, 1)},
        {{3, 5, 2}, -1, 4, 14, false, std::nullopt},
        {{0, 0, 0}, -1, 0, 14, false, TileKey(0, 0, 0)},
        {{3, -1, 2}, 0, 0, 14, false, TileKey(3, 7, 2)},
        {{5, 9, 11}, 1, 0, 14, true, TileKey(5, 9, 11)},
        {{5, 9, 11}, 1, 0, 14, false, std::nullopt},
        {{12, 100, 200}, -1, 0, 22, true, TileKey(11, 50, 100)},
        {{-1, 0, 0}, 0, 3, 2, false, std::nullopt}, // inverted range and a bad zoom do not crash
    };
    for (const auto& c : cases)
        EXPECT_EQ(maps::dataKeyForDisplay(c.display, c.offset, c.minZoom, c.maxZoom, c.cap), c.expected) << c.display.toString().toStdString();
}

TEST(TileKey, AncestorsAndFractions)
{
    EXPECT_EQ(TileKey(3, -1, -3).ancestorAt(1), TileKey(1, -1, -1)); // rounds down
    // The order is x, y, size, in units of the ancestor's side.
    EXPECT_EQ(TileKey(2, 3, 1).fractionOf(TileKey(1, 1, 0)), (std::array<double, 3> {0.5, 0.5, 0.5}));
    EXPECT_EQ(TileKey(4, 5, 6).fractionOf(TileKey(4, 5, 6)), (std::array<double, 3> {0, 0, 1}));
    // The column wraps around the world; the row does not.
    EXPECT_EQ(TileKey(2, 0, 1).fractionOf(TileKey(1, 1, 0)), (std::array<double, 3> {1.0, 0.5, 0.5}));
}

TEST(TileKey, DescendantSearchVisitsChildrenThenGrandchildren)
{
    const TileKey root(5, 3, 4);
    std::vector<TileKey> asked;
    std::set<std::tuple<qint64, qint64, qint64>> cached = {{6, 7, 8}, {7, 13, 16}, {7, 12, 19}};
    const maps::TileLookup<TileKey> lookup = [&](const TileKey& k) -> std::optional<TileKey> {
        asked.push_back(k);
        if (cached.count({k.z(), k.x(), k.y()}))
            return k;
        return std::nullopt;
    };
    // Child (6,6,8) misses: its children come before the next child (6,7,8), which is cached and hides its own.
    const auto found = maps::findDescendants(root, 20, lookup);
    // Sixteen lookups in all: four children, plus four grandchildren for each of the three that
    // miss.
    EXPECT_EQ(found, (std::vector<TileKey> {{7, 13, 16}, {6, 7, 8}, {7, 12, 19}}));
    EXPECT_EQ(asked.size(), 4u + 4 + 4 + 4);

    // A root already at the maximum zoom has nothing to search, so the lookup is never called.
    asked.clear();
    EXPECT_TRUE(maps::findDescendants(TileKey(20, 0, 0), 20, lookup).empty());
    EXPECT_TRUE(asked.empty());

    // Only the grandchild (z + 2, 4x + 1, 4y) is cached.
    cached = {{7, 13, 16}};
    EXPECT_EQ(maps::findDescendants(TileKey(5, 3, 4), 7, lookup), (std::vector<TileKey> {{7, 13, 16}}));
}

TEST(TileKey, AncestorSearchStopsAtMinimumZoomOrSixLookups)
{
    // The starting key counts as one of the six lookups, and it is asked for even when it lies
    // below the minimum zoom.
    struct Case {
        TileKey key;
        qint64 minZoom;
        std::vector<qint64> zooms;
    } cases[] = {
        {{10, 500, 300}, 8, {10, 9, 8}},
        {{20, 1, 1}, 0, {20, 19, 18, 17, 16, 15}},
        {{1, 1, 1}, 0, {1, 0}},
        {{3, 1, 1}, 5, {3}},
    };
    for (const auto& c : cases) {
        std::vector<qint64> zooms;
        const maps::TileLookup<int> lookup = [&](const TileKey& k) -> std::optional<int> {
            zooms.push_back(k.z());
            return std::nullopt;
        };
        EXPECT_FALSE(maps::findWithAncestors(c.key, c.minZoom, lookup));
        EXPECT_EQ(zooms, c.zooms);
    }
    const maps::TileLookup<TileKey> found = [](const TileKey& k) -> std::optional<TileKey> { return k.z() == 14 ? std::optional(k) : std::nullopt; };
    EXPECT_EQ(maps::findWithAncestors(TileKey(16, 41, 83), 14, found), TileKey(14, 10, 20));
}
