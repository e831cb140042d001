#include "map_tiles/view/map_view.h"

#include "map_tiles/labels/label_painter.h"
#include "map_tiles/labels/label_text.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace maps {

namespace {

/// Zoom levels per wheel notch.
constexpr double kWheelZoomStep = 0.5;

} // namespace

MapView::MapView(QWidget* parent)
    : QWidget(parent)
    , m_background(palette().color(QPalette::Window))
{
    setAccessibleName(QStringLiteral("Harita"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    m_camera.viewSize = size();
    useNotoSansForLabels();
}

MapView::~MapView()
{
    clearLayer();
}

void MapView::setLayerOptions(LayerOptionsPtr options)
{
    if (!options)
        return;
    if (!options->labels) {
        // Labels show by default: the view's layer gets the label painter unless told otherwise.
        auto withLabels = std::make_shared<VectorTileLayerOptions>(*options);
        withLabels->labels = labelPainterFactory(withLabels->labelFadeDurationMs);
        options = std::move(withLabels);
    }
    if (m_layer) {
        m_layer->reconfigure(std::move(options));
    } else {
        m_layer = std::make_unique<VectorTileLayer>(std::move(options));
        connect(m_layer.get(), &VectorTileLayer::repaintRequested, this, qOverload<>(&QWidget::update));
        m_layer->attach();
    }
    cameraMoved();
}

void MapView::clearLayer()
{
    if (!m_layer)
        return;
    m_layer->detach();
    m_layer.reset();
    update();
}

void MapView::moveTo(const GeoPoint& center, double zoom)
{
    m_camera.center = {std::clamp(center.latitude, -MapCamera::kMaxLatitude, MapCamera::kMaxLatitude), center.longitude};
    m_camera.zoom = std::clamp(std::isfinite(zoom) ? zoom : m_minZoom, m_minZoom, m_maxZoom);
    cameraMoved();
}

void MapView::setZoomLimits(double minZoom, double maxZoom)
{
    m_minZoom = std::max(0.0, std::min(minZoom, maxZoom));
    m_maxZoom = std::max(m_minZoom, maxZoom);
    moveTo(m_camera.center, m_camera.zoom);
}

void MapView::zoomAround(double delta, const QPointF& anchor)
{
    const double zoom = std::clamp(m_camera.zoom + delta, m_minZoom, m_maxZoom);
    if (zoom == m_camera.zoom)
        return;
    const GeoPoint fixed = m_camera.pointAt(anchor);
    QPointF offset = anchor - QPointF(m_camera.viewSize.width() / 2, m_camera.viewSize.height() / 2);
    if (m_camera.rotation != 0)
        offset = QTransform().rotate(-m_camera.rotation).map(offset);
    const QPointF centre = MapCamera::project(fixed, zoom) - offset;
    moveTo(MapCamera::unproject(centre, zoom), zoom);
}

void MapView::setBackgroundColor(const QColor& color)
{
    m_background = color;
    update();
}

void MapView::cameraMoved()
{
    m_camera.viewSize = size();
    if (m_layer && !m_camera.viewSize.isEmpty())
        m_layer->build(m_camera, devicePixelRatioF());
    update();
    Q_EMIT cameraChanged();
}

void MapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    if (m_layer)
        m_layer->paint(painter, QSizeF(size()), m_camera);
}

void MapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    cameraMoved();
}

void MapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPosition = event->position();
    m_lastPosition = m_pressPosition;
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPointF position = event->position();
    if (!m_dragging && (position - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    QPointF delta = position - m_lastPosition;
    m_lastPosition = position;
    if (m_camera.rotation != 0)
        delta = QTransform().rotate(-m_camera.rotation).map(delta);
    const QPointF centre = MapCamera::project(m_camera.center, m_camera.zoom) - delta;
    moveTo(MapCamera::unproject(centre, m_camera.zoom), m_camera.zoom);
    event->accept();
}

void MapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (!m_dragging)
        Q_EMIT tapped(m_camera.pointAt(event->position()));
    m_dragging = false;
    event->accept();
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    zoomAround(1, event->position());
    event->accept();
}

void MapView::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0)
        zoomAround(notches * kWheelZoomStep, event->position());
    event->accept();
}

} // namespace maps
