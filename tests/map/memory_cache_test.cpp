/*
 * Checks which entries an LRU cache drops, in what order, and what its eviction callback is told,
 * then checks the registry that hands out one tile cache per signature. The LruCache tests collect
 * callback calls in a vector and compare it with the keys and the running cost after a few steps,
 * so each expectation depends on the calls before it. The registry is shared through static
 * functions, so its test empties it at both ends.
 */
#include "map_tiles/cache/lru_cache.h"
#include "map_tiles/cache/tile_result_cache.h"

#include <gtest/gtest.h>

using maps::LruCache;

namespace {
using Evictions = std::vector<std::pair<QString, int>>;

struct Costly {
    int id;
    qint64 cost;
};
} // namespace

TEST(LruCache, CountLimitDropsLeastRecentAndReportsIt)
{
    Evictions evicted;
    // The arguments are the entry limit, the cost function, the cost budget and the eviction
    // callback; here the count alone sets the limit.
    LruCache<QString, int> cache(2, {}, std::nullopt, [&](const QString& k, const int& v) { evicted.emplace_back(k, v); });
    cache.put("a", 1);
    cache.put("b", 2);
    // Reading a makes it the most recent entry, so the third put drops b although a was stored
    // earlier.
    EXPECT_EQ(cache.get("a"), 1);
    cache.put("c", 3);
    EXPECT_EQ(evicted, (Evictions {{"b", 2}}));
    EXPECT_FALSE(cache.get("b"));
    EXPECT_EQ(cache.keys(), (std::vector<QString> {"a", "c"}));

    Evictions none;
    LruCache<QString, int> zero(0, {}, std::nullopt, [&](const QString& k, const int& v) { none.emplace_back(k, v); });
    // With a limit of 0 the new entry itself goes out at once, and the callback still hears of it.
    zero.put("x", 9);
    EXPECT_EQ(zero.size(), 0);
    EXPECT_EQ(none, (Evictions {{"x", 9}}));
}

TEST(LruCache, CostBudgetNeverDropsTheLastEntry)
{
    LruCache<int, Costly> cache(
        10, [](const Costly& c) { return c.cost; }, 100);
    cache.put(1, {1, 60});
    // 60 + 60 = 120 is over 100, so entry 1 goes and 60 remains.
    cache.put(2, {2, 60});
    EXPECT_EQ(cache.keys(), (std::vector<int> {2}));
    EXPECT_EQ(cache.totalCost(), 60);
    // 60 + 150 = 210 drops entry 2; 150 alone is still over 100, but the last entry stays.
    cache.put(3, {3, 150});
    EXPECT_EQ(cache.keys(), (std::vector<int> {3}));
    EXPECT_EQ(cache.totalCost(), 150);
    cache.setMaxCost(10);
    EXPECT_EQ(cache.size(), 1);
}

TEST(LruCache, ReplacingRemovingAndClearing)
{
    Evictions evicted;
    LruCache<QString, std::shared_ptr<int>> cache(
        8, [](const std::shared_ptr<int>&) { return qint64(5); }, std::nullopt,
        [&](const QString& k, const std::shared_ptr<int>& v) { evicted.emplace_back(k, *v); });
    auto value = std::make_shared<int>(1);
    cache.put("a", value);
    cache.put("a", value); // the very same object: no eviction
    EXPECT_TRUE(evicted.empty());
    cache.put("a", std::make_shared<int>(2));
    EXPECT_EQ(evicted, (Evictions {{"a", 1}}));
    EXPECT_EQ(cache.totalCost(), 5);

    evicted.clear();
    cache.put("b", std::make_shared<int>(3));
    // The caller receives the removed value, so it is not reported as an eviction.
    EXPECT_EQ(*cache.remove("b").value(), 3);
    EXPECT_TRUE(evicted.empty());
    EXPECT_EQ(cache.totalCost(), 5);

    cache.put("c", std::make_shared<int>(4));
    cache.put("d", std::make_shared<int>(5));
    cache.removeWhere([](const QString& k, const std::shared_ptr<int>&) { return k != "c"; });
    EXPECT_EQ(evicted, (Evictions {{"a", 2}, {"d", 5}}));
    EXPECT_EQ(cache.totalCost(), 5);
}

TEST(LruCache, ClearEvictsLeastRecentFirstAfterZeroingTheTotal)
{
    LruCache<int, int>* self = nullptr;
    std::vector<std::pair<int, qint64>> seen;
    LruCache<int, int> cache(
        8, [](const int&) { return qint64(7); }, std::nullopt, [&](const int& k, const int&) { seen.emplace_back(k, self->totalCost()); });
    // The callback reads the total through this pointer, so it must be set before anything can be
    // evicted.
    self = &cache;
    cache.put(1, 0);
    cache.put(2, 0);
    cache.put(3, 0);
    (void)cache.get(1);
    cache.clear();
    EXPECT_EQ(seen, (std::vector<std::pair<int, qint64>> {{2, 0}, {3, 0}, {1, 0}}));
    EXPECT_EQ(cache.size(), 0);
}

namespace {
// For 40 MiB this gives 10,485,760 pixels, so 10240 by 1024. Below 4096 bytes the width would
// round down to 0 and the image would be null.
QImage imageOfBytes(qint64 bytes)
{
    // A square-ish ARGB image of about the given size (4 bytes per pixel).
    const int pixels = int(bytes / 4);
    return QImage(pixels / 1024, 1024, QImage::Format_ARGB32);
}
} // namespace

TEST(TileResultCache, RegistryTrimsOldSignaturesButSparesTheNewestTwo)
{
    constexpr qint64 MiB = 1024 * 1024;
    maps::TileResultCache::clearAll();
    auto a = maps::TileResultCache::forSignature("trim-A", 100 * MiB);
    a->put({1, 0, 0}, imageOfBytes(40 * MiB), {}, {});
    auto b = maps::TileResultCache::forSignature("trim-B", 100 * MiB);
    b->put({1, 0, 0}, imageOfBytes(40 * MiB), {}, {});
    auto c = maps::TileResultCache::forSignature("trim-C", 100 * MiB);
    // Each cache stays within its own 100 MiB, so only the sum of 120 MiB can cause trimming. This
    // image arrives after trim-C was registered, hence the second request for trim-C below.
    c->put({1, 0, 0}, imageOfBytes(40 * MiB), {}, {});
    (void)maps::TileResultCache::forSignature("trim-C", 100 * MiB);
    const auto registered = maps::TileResultCache::registeredSignatures();
    EXPECT_EQ(std::count(registered.begin(), registered.end(), QStringLiteral("trim-A")), 0);
    EXPECT_EQ(a->size(), 0); // cleared when it was dropped
    EXPECT_EQ(b->size(), 1);
    EXPECT_EQ(c->size(), 1);
    EXPECT_EQ(c->totalCost(), 40 * MiB + 64);

    // Two caches far over the budget: nothing is trimmed.
    auto d = maps::TileResultCache::forSignature("trim-D", 1);
    d->put({2, 0, 0}, imageOfBytes(4 * MiB), {}, {});
    d->put({2, 1, 0}, imageOfBytes(4 * MiB), {}, {});
    EXPECT_EQ(d->size(), 1); // its own budget keeps one entry
    maps::TileResultCache::releaseSignature("trim-unknown");
    maps::TileResultCache::releaseSignature("trim-D");
    // The handle d keeps the cache object alive after the release, but its entries are gone.
    EXPECT_EQ(d->size(), 0);
    maps::TileResultCache::clearAll();
}
