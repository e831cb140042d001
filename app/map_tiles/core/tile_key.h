#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace maps {

/// One square of the web-Mercator tile pyramid: zoom z has 2^z by 2^z tiles, row 0 at the top.
/// Display tiles and data tiles use the same key type.
class TileKey final {
public:
    constexpr TileKey() = default;
    constexpr TileKey(qint64 z, qint64 x, qint64 y)
        : m_z(z)
        , m_x(x)
        , m_y(y)
    {
    }

    /// A key whose column is reduced into 0 .. 2^z - 1 (a negative column wraps from the right);
    /// the row is kept as it is.
    [[nodiscard]] static TileKey wrapped(qint64 z, qint64 x, qint64 y);

    [[nodiscard]] constexpr qint64 z() const { return m_z; }
    [[nodiscard]] constexpr qint64 x() const { return m_x; }
    [[nodiscard]] constexpr qint64 y() const { return m_y; }

    /// The covering key at the coarser zoom `zoom` (which must not exceed z).
    [[nodiscard]] TileKey ancestorAt(qint64 zoom) const;

    /// Where this tile lies inside a coarser `ancestor`, in units of the ancestor's side:
    /// x fraction (wrapping around the world), y fraction, size.
    [[nodiscard]] std::array<double, 3> fractionOf(const TileKey& ancestor) const;

    /// "TileKey(z/x/y)", as log lines show it.
    [[nodiscard]] QString toString() const;

    friend constexpr bool operator==(const TileKey&, const TileKey&) = default;

private:
    qint64 m_z = 0;
    qint64 m_x = 0;
    qint64 m_y = 0;
};

/// The data key of a source for a display tile: the display zoom shifted by `zoomOffset`, capped at
/// the display zoom when asked, and clamped into the source's range. None when the source has
/// nothing coarse enough for this display tile.
[[nodiscard]] std::optional<TileKey> dataKeyForDisplay(const TileKey& display, int zoomOffset, int minZoom, int maxZoom,
                                                       bool capAtDisplayZoom = false);

/// Answers a cached value for a key, or none.
template <typename V>
using TileLookup = std::function<std::optional<V>(const TileKey&)>;

/// The cached values found up to two levels below `root`, children before their own children,
/// a cached child hiding its children.
template <typename V>
std::vector<V> findDescendants(const TileKey& root, qint64 maxZoom, const TileLookup<V>& lookup)
{
    std::vector<V> found;
    std::function<void(const TileKey&, int)> visit = [&](const TileKey& key, int depth) {
        if (depth == 0 || key.z() >= maxZoom)
            return;
        const qint64 z = key.z() + 1;
        const TileKey children[] = {
            {z, 2 * key.x(), 2 * key.y()},
            {z, 2 * key.x() + 1, 2 * key.y()},
            {z, 2 * key.x(), 2 * key.y() + 1},
            {z, 2 * key.x() + 1, 2 * key.y() + 1},
        };
        for (const TileKey& child : children) {
            if (auto value = lookup(child))
                found.push_back(std::move(*value));
            else
                visit(child, depth - 1);
        }
    };
    visit(root, 2);
    return found;
}

/// The first value found for `key` or one of its ancestors, down to `minZoom`, with at most six
/// lookups in all.
template <typename V>
std::optional<V> findWithAncestors(const TileKey& key, qint64 minZoom, const TileLookup<V>& lookup)
{
    TileKey current = key;
    for (int lookups = 0; lookups < 6; ++lookups) {
        if (auto value = lookup(current))
            return value;
        if (current.z() == 0 || current.z() <= minZoom)
            return std::nullopt;
        current = current.ancestorAt(current.z() - 1);
    }
    return std::nullopt;
}

} // namespace maps

template <>
struct std::hash<maps::TileKey> {
    std::size_t operator()(const maps::TileKey& key) const noexcept
    {
        std::size_t h = std::hash<qint64> {}(key.z());
        h = h * 1000003u ^ std::hash<qint64> {}(key.x());
        h = h * 1000003u ^ std::hash<qint64> {}(key.y());
        return h;
    }
};

inline std::size_t qHash(const maps::TileKey& key, std::size_t seed = 0) noexcept
{
    return std::hash<maps::TileKey> {}(key) ^ seed;
}
