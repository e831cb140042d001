#pragma once

// A small map view: a web-Mercator camera over one vector tile layer, within zoom limits its host
// sets. A mouse drags it and zooms it with the wheel or a double click; fingers drag and fling it,
// pinch it, zoom it with a double tap, and with a double tap held and dragged up or down. A tap
// is reported once it is clear that it is no double tap, so a double click or tap only zooms.
// The map pin picker hosts it; overlays (a pin) are the host's.

#include "map_tiles/layer/map_camera.h"
#include "map_tiles/layer/vector_tile_layer.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>
#include <utility>

class QTouchEvent;

namespace core {
class Timer;
} // namespace core

namespace maps {

class MapView final : public QWidget {
    Q_OBJECT
public:
    explicit MapView(QWidget* parent = nullptr);
    ~MapView() override;

    /// Shows a map with these layer options: the first call makes and attaches the layer, later
    /// calls hand it the new configuration.
    void setLayerOptions(LayerOptionsPtr options);
    /// Takes the layer off the view (detached and released).
    void clearLayer();
    [[nodiscard]] VectorTileLayer* layer() const { return m_layer.get(); }

    [[nodiscard]] const MapCamera& camera() const { return m_camera; }
    /// Moves the camera; the zoom is held within the limits.
    void moveTo(const GeoPoint& center, double zoom);
    void setZoomLimits(double minZoom, double maxZoom);
    [[nodiscard]] double minZoom() const { return m_minZoom; }
    [[nodiscard]] double maxZoom() const { return m_maxZoom; }
    /// Zooms by `delta` levels keeping the point under `anchor` (view position) in place.
    void zoomAround(double delta, const QPointF& anchor);
    /// Whether a fling is still carrying the map.
    [[nodiscard]] bool flinging() const;
    /// Levels of zoom per logical pixel of a double-tap drag (downwards zooms in).
    static constexpr double kDoubleTapDragLevelsPerPixel = 1.0 / 100.0;
    /// Where no tile is drawn.
    void setBackgroundColor(const QColor& color);

    [[nodiscard]] QSize sizeHint() const override { return {480, 320}; }

Q_SIGNALS:
    void cameraChanged();
    /// A click or tap without a drag, at this geographic point; reported once the double-click
    /// time has passed without a second one (a double click or tap zooms and reports nothing).
    void tapped(maps::GeoPoint point);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class TouchMode { none, pressed, panning, pinching, secondTap, doubleTapZooming };

    void cameraMoved();
    void panBy(QPointF delta);
    /// Sets the zoom (held within the limits) keeping `point` under the view position `at`.
    void zoomKeeping(const GeoPoint& point, const QPointF& at, double zoom);
    void touchEvent(QTouchEvent* event);
    void touchBegan(const QPointF& position, qint64 now);
    void touchMoved(const QPointF& position, qint64 now);
    void touchEnded(const QPointF& position, qint64 now);
    void pinchMoved(const QPointF& first, const QPointF& second);
    /// A tap waits out the double-tap time before it is reported.
    void holdTap(const QPointF& position, qint64 now);
    void reportHeldTap();
    void dropHeldTap();
    void startFling(QPointF velocity, qint64 now);
    void flingStep();
    void stopFling();

    MapCamera m_camera;
    double m_minZoom = 0;
    double m_maxZoom = 22;
    QColor m_background;
    std::unique_ptr<VectorTileLayer> m_layer;
    QPointF m_pressPosition;
    QPointF m_lastPosition;
    bool m_pressed = false;
    bool m_dragging = false;

    // Fingers.
    TouchMode m_touchMode = TouchMode::none;
    QPointF m_touchStart;
    QPointF m_touchLast;
    std::deque<std::pair<qint64, QPointF>> m_touchSamples;
    double m_gestureStartZoom = 0;
    GeoPoint m_gestureAnchor;
    double m_pinchStartDistance = 1;

    // A tap held back until no second tap can follow.
    core::Timer* m_tapTimer;
    bool m_tapHeld = false;
    GeoPoint m_heldTap;
    QPointF m_heldTapPosition;
    qint64 m_heldTapAt = 0;

    // A fling: the finger's speed (logical pixels per second), slowing down exponentially.
    core::Timer* m_flingTimer;
    QPointF m_flingVelocity;
    QPointF m_flingTravelled;
    qint64 m_flingStartedAt = 0;
};

} // namespace maps
