#pragma once

#include "map_tiles/style/value.h"

#include <QHash>

#include <cstddef>
#include <optional>

namespace maps {

/// Reads a CSS colour text (hex, rgb[a], hsl[a], named colours, "transparent").
[[nodiscard]] std::optional<Color> readCssColor(const QString& text);

/// Colours read per exact text, misses included. A style names few colours but data-driven ones
/// can name any text, so the memory is emptied whole once it holds `limit` texts.
class CssColorCache {
public:
    explicit CssColorCache(std::size_t limit = 1024)
        : m_limit(limit)
    {
    }
    [[nodiscard]] std::optional<Color> read(const QString& text);
    [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(m_entries.size()); }

private:
    std::size_t m_limit;
    QHash<QString, std::optional<Color>> m_entries;
};

/// `readCssColor` through the cache of the thread that reads styles and renders the map: use from
/// that thread only.
[[nodiscard]] std::optional<Color> parseCssColor(const QString& text);

} // namespace maps
