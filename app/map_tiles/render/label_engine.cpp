/*
 * Stateless helpers for labels: a test for symbol layers at a zoom, the fade curve, and a filter
 * for the symbols that were drawn.
 */
#include "map_tiles/render/label_engine.h"

#include <algorithm>

namespace maps {

bool anySymbolLayerCovers(const Theme& theme, double zoom)
{
    return std::any_of(theme.layers.begin(), theme.layers.end(), [zoom](const std::shared_ptr<const ThemeLayer>& layer) {
        return layer->kind() == ThemeLayerKind::Symbol && layer->coversZoomBand(zoom);
    });
}

double fadeProgressOf(std::optional<qint64> sinceUs, qint64 nowUs, qint64 durationUs)
{
    // Checked before the division, so a zero duration counts as a finished fade.
    if (!sinceUs || durationUs <= 0)
        return 1;
    // 75000 of 150000 µs gives 0.5; a clock set back before the start gives 0.
    return std::clamp(double(nowUs - *sinceUs) / double(durationUs), 0.0, 1.0);
}

SymbolList drawnLabels(const SymbolList& symbols, const std::unordered_set<const SymbolInstance*>& drawn)
{
    if (symbols.empty())
        return symbols;
    if (drawn.empty())
        return {};
    SymbolList kept;
    kept.reserve(symbols.size());
    for (const SymbolInstancePtr& symbol : symbols) {
        // Matched by address, not by content.
        if (drawn.count(symbol.get()))
            kept.push_back(symbol);
    }
    return kept.size() == symbols.size() ? symbols : kept;
}

} // namespace maps
