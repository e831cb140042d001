#pragma once

// A small map view: a web-Mercator camera over one vector tile layer, moved by dragging and
// zoomed with the wheel or a double click, within zoom limits its host sets. The map pin picker
// hosts it; overlays (a pin) are the host's.

#include "map_tiles/layer/map_camera.h"
#include "map_tiles/layer/vector_tile_layer.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>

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
    /// Where no tile is drawn.
    void setBackgroundColor(const QColor& color);

    [[nodiscard]] QSize sizeHint() const override { return {480, 320}; }

Q_SIGNALS:
    void cameraChanged();
    /// A click without a drag, at this geographic point.
    void tapped(maps::GeoPoint point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void cameraMoved();

    MapCamera m_camera;
    double m_minZoom = 0;
    double m_maxZoom = 22;
    QColor m_background;
    std::unique_ptr<VectorTileLayer> m_layer;
    QPointF m_pressPosition;
    QPointF m_lastPosition;
    bool m_pressed = false;
    bool m_dragging = false;
};

} // namespace maps
