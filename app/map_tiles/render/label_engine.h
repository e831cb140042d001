#pragma once

// The seam between the map layer and its labels. The layer lays out a tile's symbols in its
// symbols jobs, prepares their text within the frame's budget, and every frame hands the
// candidates of all shown, retained and parked tiles to the engine in screen coordinates. The
// layer owns one engine for its life. Without an engine the layer draws no labels and queues no
// symbols jobs.

#include "map_tiles/render/display_tile_data.h"
#include "map_tiles/render/symbol_instance.h"
#include "map_tiles/style/sprite_atlas.h"
#include "map_tiles/style/theme.h"

#include <QPointF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class QPainter;

namespace maps {

/// Maps a point in display-tile pixels (a tile spans 256 units) to the screen.
struct TileTransform {
    QPointF origin;
    double scale = 1;
    double rotation = 0;
    double cos = 1;
    double sin = 0;

    [[nodiscard]] QPointF apply(const QPointF& p) const { return origin + QPointF(p.x() * cos - p.y() * sin, p.x() * sin + p.y() * cos) * scale; }
};

/// One label candidate of one frame, in screen coordinates.
struct PlacedSymbol {
    SymbolInstancePtr symbol;
    QPointF anchor;
    /// The instance's angle plus the map rotation, radians.
    double angle = 0;
    /// The tile's transform, for candidates placed along their line.
    std::optional<TileTransform> transform;
    /// May only fade out, never be placed anew.
    bool ghostOnly = false;
    /// Comes from a retained tile.
    bool retained = false;
    int order = 0;
    bool incumbent = false;
};

class LabelEngine {
public:
    virtual ~LabelEngine() = default;

    /// The tile's symbol candidates, in theme layer order, then feature order, then anchor order.
    /// `zoom` is the tile's style zoom.
    [[nodiscard]] virtual SymbolList layout(const DisplayTileData& data, const Theme& theme, double zoom) = 0;
    /// Prepares the text of `symbols` from `start` on, at least one per call, until `overBudget`
    /// says the frame's time is spent; answers how many are prepared in all.
    virtual int prewarm(const SymbolList& symbols, int start, const std::function<bool()>& overBudget, double zoom) = 0;
    /// Places, fades and draws one frame's labels; answers the candidates whose labels were drawn.
    /// `nowUs` is the frame's wall-clock time in microseconds; `revision` changes whenever the
    /// camera or the candidates change.
    virtual std::vector<PlacedSymbol> paint(QPainter& painter, qint64 nowUs, qint64 revision, const QSizeF& viewport, const SpriteAtlas* sprites,
                                            double devicePixelRatio, double zoom, const std::vector<PlacedSymbol>& candidates) = 0;
    [[nodiscard]] virtual bool placementPending() const = 0;
    [[nodiscard]] virtual bool hasActiveFades() const = 0;
    /// Forgets placements and fades; keeps caches.
    virtual void reset() = 0;
    virtual void dispose() = 0;
};

using LabelEngineFactory = std::function<std::unique_ptr<LabelEngine>()>;

/// Whether some symbol layer of the theme covers the zoom band [zoom, zoom + 1).
[[nodiscard]] bool anySymbolLayerCovers(const Theme& theme, double zoom);

/// The fade curve shared by tile cross-fades and labels: 1 without a start, else the time since
/// `sinceUs` over `durationUs`, clamped to 0..1.
[[nodiscard]] double fadeProgressOf(std::optional<qint64> sinceUs, qint64 nowUs, qint64 durationUs = 150000);

/// The symbols that were drawn, in their order: an empty list stays as it is, an empty drawn set
/// gives no symbols, and when every symbol was drawn the very same list comes back.
[[nodiscard]] SymbolList drawnLabels(const SymbolList& symbols, const std::unordered_set<const SymbolInstance*>& drawn);

} // namespace maps
