#pragma once

// What the label painter knows of a label from one frame to the next, keyed by the label's
// continuity key together with its screen position, so that it survives when the label comes
// back as another candidate of another tile or zoom level: the remembered placement (variable
// anchor, reading side of a line label, text dropped for the icon), the throttle that decides
// which frames place labels, and the fades of labels appearing and disappearing.

#include "map_tiles/labels/symbol_memo.h"
#include "map_tiles/style/theme.h"

#include <QPointF>
#include <QSizeF>

#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

namespace maps {

/// Label fade and placement interval, microseconds.
inline constexpr qint64 kLabelFadeMicros = 150000;
/// Labels and fades within this many pixels are the same label.
inline constexpr double kLabelMatchRadius = 32;

enum class ReadingVerdict { none, forwards, backwards };

/// One remembered position of a label.
struct SittingPlacement {
    std::optional<QString> variableAnchor;
    ReadingVerdict verdict = ReadingVerdict::none;
    bool iconOnly = false;
    QPointF anchor;
    qint64 lastFrame = 0;
};

class PlacementMemory final {
public:
    static constexpr qint64 kMaxAgeFrames = 90;

    void beginFrame(bool placing);
    /// The placement of the label under `key` nearest `anchor` (within 32 pixels), moved there;
    /// a new one when there is none. The reference stays valid until the next placing frame.
    SittingPlacement& sitting(const ContinuityKey& key, const QPointF& anchor);
    void clear() { m_entries.clear(); }

    [[nodiscard]] qint64 frame() const { return m_frame; }
    [[nodiscard]] std::size_t entryCount() const;

private:
    std::unordered_map<ContinuityKey, std::list<SittingPlacement>, ContinuityKeyHash> m_entries;
    qint64 m_frame = 0;
};

class PlacementThrottle final {
public:
    /// Whether this frame places labels: the first frame, a changed viewport, or a changed
    /// revision once `intervalUs` has passed since the last placing frame.
    bool shouldPlace(qint64 revision, qint64 intervalUs, qint64 nowUs, const QSizeF& viewport);
    void reset();
    /// A change waits for the interval to pass.
    [[nodiscard]] bool pending() const { return m_pending; }

private:
    std::optional<qint64> m_lastUs;
    std::optional<qint64> m_revision;
    QSizeF m_size;
    bool m_pending = false;
};

class LabelFadeTracker final {
public:
    struct Fade {
        QPointF anchor;
        double opacity = 0;
        qint64 lastShown = 0;
        bool fadingOut = false;
    };
    /// Draws a fading label of `key` at `anchor` with `opacity`; answers where it was drawn, or none.
    using Draw = std::function<std::optional<QPointF>(const ContinuityKey& key, const QPointF& anchor, double opacity)>;

    explicit LabelFadeTracker(qint64 durationUs = kLabelFadeMicros)
        : m_durationUs(durationUs)
    {
    }

    void beginFrame(qint64 nowUs);
    void clear();
    /// The opacity to show a label placed in this frame at.
    double showAt(const ContinuityKey& key, const QPointF& anchor);
    /// Fades every label not shown in this frame: out when this frame placed, and draws those
    /// still visible through `draw`.
    void sweep(const Draw& draw, bool placing);
    /// The fade of `key` nearest `anchor` within 32 pixels, or none.
    [[nodiscard]] const Fade* nearest(const ContinuityKey& key, const QPointF& anchor) const;
    [[nodiscard]] bool holds(const ContinuityKey& key) const { return m_fades.count(key) != 0; }
    [[nodiscard]] bool active() const { return m_active; }
    [[nodiscard]] std::size_t fadeCount() const;

private:
    qint64 m_durationUs;
    std::unordered_map<ContinuityKey, std::vector<Fade>, ContinuityKeyHash> m_fades;
    qint64 m_frame = 0;
    std::optional<qint64> m_lastUs;
    double m_step = 1;
    bool m_active = false;
};

/// The opacity of a layer's labels at `zoom`: they fade out in eighths over the last quarter zoom
/// level below the layer's maximum zoom (none for layers reaching zoom 24).
[[nodiscard]] double zoomRangeOpacity(const ThemeLayer& layer, double zoom);

} // namespace maps
