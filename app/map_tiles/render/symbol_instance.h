#pragma once

// Label candidates of a display tile: what the symbol layout finds once per tile and the label
// painter places, fades and draws every frame. The layer only carries them: it keeps them with
// its tiles and result cache, retains the drawn ones across zoom changes and hands them to the
// label engine as screen candidates.

#include "map_tiles/pipeline/prepared_tile.h"
#include "map_tiles/style/theme.h"
#include "map_tiles/style/value.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace maps {

/// One line piece in display-tile pixels: x, y pairs and the cumulative length at each vertex.
struct SymbolPath {
    std::vector<float> points;
    std::vector<float> distances;
};

/// One label candidate of a display tile. Immutable after layout, except what the label engine
/// caches on it (`engineMemo`).
struct SymbolInstance {
    std::shared_ptr<const SymbolThemeLayer> layer;
    int layerIndex = 0;
    /// In display-tile pixels, y down.
    QPointF anchor;
    /// Radians: the direction of the line at the anchor (0 off lines).
    double angle = 0;
    bool alongLine = false;
    std::shared_ptr<const SymbolPath> path;
    double pathDistance = 0;
    QString text;
    std::optional<QString> icon;
    double sortKey = 0;
    /// The feature's properties; `tile` keeps them alive.
    const ValueMap* properties = &ValueMap::emptyMap();
    PreparedTilePtr tile;
    QString geometryType;
    Value featureId;
    /// Whatever the label engine remembers of this candidate between frames.
    mutable std::shared_ptr<void> engineMemo;
};

using SymbolInstancePtr = std::shared_ptr<const SymbolInstance>;
using SymbolList = std::vector<SymbolInstancePtr>;

} // namespace maps
