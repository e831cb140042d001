#pragma once

#include "map_tiles/cache/lru_cache.h"
#include "map_tiles/core/tile_key.h"

#include <QImage>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace maps {

struct SymbolInstance; // laid out by the symbol layout; the result cache only keeps them

/// A finished display tile as the layer rendered it.
struct TileResult {
    /// The rasterised picture, or a null image when there is none.
    QImage image;
    std::vector<std::shared_ptr<const SymbolInstance>> symbols;
    /// The sources the picture was rendered from.
    QSet<QString> sourceSet;
};

/// Finished tiles of one style signature. Caches of all signatures are registered process-wide
/// and trimmed as a whole against the newest caller's budget.
class TileResultCache final {
public:
    static constexpr int kMaxEntries = 256;
    static constexpr qint64 kBookkeepingCost = 64;

    explicit TileResultCache(qint64 budget);

    /// The registered cache of `signature` (made when absent), with `budget` as its limit; then
    /// trims the registry, sparing the two most recently obtained signatures.
    static std::shared_ptr<TileResultCache> forSignature(const QString& signature, qint64 budget);
    /// Clears the cache of `signature`, which stays registered.
    static void releaseSignature(const QString& signature);
    static void clearAll();
    /// The signatures registered, least recently obtained first.
    [[nodiscard]] static std::vector<QString> registeredSignatures();

    std::optional<TileResult> get(const TileKey& key);
    void put(const TileKey& key, QImage image, QSet<QString> sourceSet, std::vector<std::shared_ptr<const SymbolInstance>> symbols);
    void removeWhere(const std::function<bool(const TileKey&)>& test);
    void clear();

    [[nodiscard]] qint64 totalCost() const { return m_cache.totalCost(); }
    [[nodiscard]] int size() const { return m_cache.size(); }

    [[nodiscard]] static qint64 costOf(const TileResult& result);

private:
    LruCache<TileKey, TileResult> m_cache;
};

} // namespace maps
