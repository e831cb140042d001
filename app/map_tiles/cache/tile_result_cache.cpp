/*
 * Keeps rendered tiles in one LRU cache per style signature and lists those caches process-wide.
 * Obtaining a signature moves its entry to the back of the list, so the front is the one to trim.
 * Storing a tile checks only its own cache's limits; the total over all signatures is checked when
 * a signature is obtained.
 */
#include "map_tiles/cache/tile_result_cache.h"

#include <list>

namespace maps {

namespace {

struct Registered {
    QString signature;
    std::shared_ptr<TileResultCache> cache;
};

// Least recently obtained first.
std::list<Registered>& registry()
{
    static std::list<Registered> r;
    return r;
}

} // namespace

qint64 TileResultCache::costOf(const TileResult& result)
{
    // Widened before multiplying, so large pictures do not overflow int. A 256×256 picture costs
    // 262144 + 64 = 262208; a null one costs 64.
    const qint64 pixels = result.image.isNull() ? 0 : qint64(result.image.width()) * result.image.height() * 4;
    return pixels + kBookkeepingCost;
}

TileResultCache::TileResultCache(qint64 budget)
    : m_cache(kMaxEntries, &TileResultCache::costOf, budget)
{
}

std::shared_ptr<TileResultCache> TileResultCache::forSignature(const QString& signature, qint64 budget)
{
    auto& r = registry();
    std::shared_ptr<TileResultCache> cache;
    for (auto it = r.begin(); it != r.end(); ++it) {
        if (it->signature == signature) {
            cache = it->cache;
            r.erase(it);
            break;
        }
    }
    if (!cache)
        cache = std::make_shared<TileResultCache>(budget);
    // Done before the sum below, since a smaller budget evicts at once and lowers this cache's
    // total.
    cache->m_cache.setMaxCost(budget);
    r.push_back({signature, cache});

    qint64 sum = 0;
    for (const auto& entry : r)
        sum += entry.cache->totalCost();
    // With budget 100 and totals 60, 30 and 40, the sum 130 drops to 70 once the front is cleared.
    // Two entries remain even when they exceed the budget.
    while (sum > budget && r.size() >= 3) {
        Registered oldest = r.front();
        r.pop_front();
        // Read before clear(), which resets the total to 0.
        const qint64 former = oldest.cache->totalCost();
        oldest.cache->clear();
        sum -= former;
    }
    return cache;
}

void TileResultCache::releaseSignature(const QString& signature)
{
    for (const auto& entry : registry()) {
        if (entry.signature == signature)
            entry.cache->clear();
    }
}

void TileResultCache::clearAll()
{
    for (const auto& entry : registry())
        entry.cache->clear();
}

std::vector<QString> TileResultCache::registeredSignatures()
{
    std::vector<QString> out;
    for (const auto& entry : registry())
        out.push_back(entry.signature);
    return out;
}

std::optional<TileResult> TileResultCache::get(const TileKey& key)
{
    return m_cache.get(key);
}

void TileResultCache::put(const TileKey& key, QImage image, QSet<QString> sourceSet, std::vector<std::shared_ptr<const SymbolInstance>> symbols)
{
    m_cache.put(key, TileResult {std::move(image), std::move(symbols), std::move(sourceSet)});
}

void TileResultCache::removeWhere(const std::function<bool(const TileKey&)>& test)
{
    m_cache.removeWhere([&test](const TileKey& key, const TileResult&) { return test(key); });
}

void TileResultCache::clear()
{
    m_cache.clear();
}

} // namespace maps
