#pragma once

#include "map_tiles/style/value.h"

#include <optional>

namespace maps {

/// Reads a CSS colour text (hex, rgb[a], hsl[a], named colours, "transparent"). Results, misses
/// included, are remembered per exact text; the memory is emptied whole once it holds 1024
/// texts. Use from the thread that reads styles and renders the map only.
[[nodiscard]] std::optional<Color> parseCssColor(const QString& text);

namespace css_color_detail {
/// The conversion without the cache.
[[nodiscard]] std::optional<Color> parse(const QString& text);
/// How many texts the cache holds now.
[[nodiscard]] std::size_t cacheSize();
} // namespace css_color_detail

} // namespace maps
