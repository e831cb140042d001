#pragma once

// The label painter: the map layer's label engine. Every frame it takes the candidates of all
// shown, retained and parked tiles in screen coordinates, decides in placing frames (at most one
// per 150 ms while the camera or the candidates change) which labels show against a collision
// index — higher style layers first, labels shown before ahead of new ones, then by sort key and
// screen height — replays those decisions in the frames between, fades labels in and out (a label
// that lost its place fades out where a candidate of the same label still stands), bends street
// names along their lines, and draws icons and text.

#include "map_tiles/labels/collision_index.h"
#include "map_tiles/labels/drawable_symbol.h"
#include "map_tiles/labels/label_continuity.h"
#include "map_tiles/labels/label_text.h"
#include "map_tiles/render/label_engine.h"

#include <QHash>

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace maps {

class LabelPainter final : public LabelEngine {
public:
    /// Placement is recomputed at most this often while things change, microseconds.
    static constexpr qint64 kPlacementIntervalUs = 150000;
    /// Candidates this far outside the viewport are not considered, pixels.
    static constexpr double kViewportMargin = 150;

    explicit LabelPainter(qint64 fadeDurationMs = 150);
    ~LabelPainter() override;

    [[nodiscard]] SymbolList layout(const DisplayTileData& data, const Theme& theme, double zoom) override;
    int prewarm(const SymbolList& symbols, int start, const std::function<bool()>& overBudget, double zoom) override;
    std::vector<PlacedSymbol> paint(QPainter& painter, qint64 nowUs, qint64 revision, const QSizeF& viewport, const SpriteAtlas* sprites,
                                    double devicePixelRatio, double zoom, const std::vector<PlacedSymbol>& candidates) override;
    [[nodiscard]] bool placementPending() const override { return m_throttle.pending(); }
    [[nodiscard]] bool hasActiveFades() const override { return m_fades.active(); }
    void reset() override;
    void dispose() override;

    /// The decisions drawn in the last frame, in drawing order; for tests and review.
    [[nodiscard]] const std::vector<DrawableSymbol>& lastFrame() const { return m_lastFrame; }
    /// Whether the last frame placed labels anew.
    [[nodiscard]] bool lastFramePlaced() const { return m_lastPlaced; }
    [[nodiscard]] LabelTextShaper& shaper() { return m_shaper; }
    [[nodiscard]] const LabelFadeTracker& fades() const { return m_fades; }
    [[nodiscard]] const PlacementMemory& memory() const { return m_memory; }

    /// An angle in (−π, π].
    [[nodiscard]] static double foldAngle(double angle);
    /// Whether a line label whose direction has cosine `c` reads backwards, with hysteresis
    /// around the last verdict, which is stored in the placement.
    [[nodiscard]] static bool readsBackwards(SittingPlacement& placement, double c);
    [[nodiscard]] static double orientAngle(bool backwards, double angle);
    /// The shift of a label's box for a variable anchor name at radial distance r.
    [[nodiscard]] static QPointF radialShift(const QString& name, double r);

private:
    struct Frame {
        QSizeF viewport;
        const SpriteAtlas* sprites = nullptr;
        double zoomQ = 0;
        double zoom = 0;
    };
    struct RepeatAnchor {
        QPointF anchor;
        double cos = 1;
        double sin = 0;
        std::shared_ptr<const SymbolPath> path;
    };

    std::optional<DrawableSymbol> prepare(const PlacedSymbol& placed, CollisionIndex& index, const Frame& frame, bool gateZoom);
    std::optional<DrawableSymbol> prepareVariableAnchor(const PlacedSymbol& placed, const SymbolThemeLayer& layer, const EvalContext& context,
                                                        const LaidOutTextPtr& text, const std::optional<DrawableIcon>& icon, double size,
                                                        double scale, CollisionIndex& index, SittingPlacement& placement, const QStringList& anchors);
    std::optional<DrawableSymbol> prepareCurved(const PlacedSymbol& placed, const SymbolThemeLayer& layer, const EvalContext& context,
                                                const LaidOutTextPtr& text, const std::optional<DrawableIcon>& icon, double size, double scale,
                                                CollisionIndex& index, SittingPlacement& placement);
    std::optional<DrawableSymbol> iconFallback(const PlacedSymbol& placed, const SymbolThemeLayer& layer, const EvalContext& context,
                                               const std::optional<DrawableIcon>& icon, bool hasText, CollisionIndex& index,
                                               SittingPlacement& placement);
    [[nodiscard]] std::optional<DrawableIcon> buildIcon(const PlacedSymbol& placed, const SymbolThemeLayer& layer, const EvalContext& context,
                                                        const SpriteAtlas* sprites) const;
    [[nodiscard]] bool repeatSuppressed(const QString& key, const PlacedSymbol& placed, double minDistance, double height) const;
    [[nodiscard]] static double uprightAngle(SittingPlacement& placement, double angle);
    [[nodiscard]] bool isIncumbent(const SymbolInstance* instance) const { return m_incumbents.count(instance) != 0; }

    qint64 m_fadeDurationUs;
    LabelTextShaper m_shaper;
    LabelFadeTracker m_fades;
    std::unordered_map<ContinuityKey, std::vector<PlacedSymbol>, ContinuityKeyHash> m_fallbacks;
    PlacementThrottle m_throttle;
    /// The instances shown by the last placing frame (held, so that no other takes their address).
    std::unordered_map<const SymbolInstance*, SymbolInstancePtr> m_incumbents;
    PlacementMemory m_memory;
    QHash<QString, std::vector<RepeatAnchor>> m_repeatAnchors;
    SdfTints m_tints;
    std::vector<DrawableSymbol> m_lastFrame;
    bool m_lastPlaced = false;
};

/// Makes the layer's label painter.
[[nodiscard]] LabelEngineFactory labelPainterFactory(qint64 fadeDurationMs = 150);

} // namespace maps
