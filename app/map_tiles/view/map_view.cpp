/*
 * Turns mouse, wheel and touch input into camera changes, and has the tile layer build and paint
 * for that camera. Gestures end in `panBy` or `zoomKeeping`, which work out a new centre and pass
 * it to `moveTo`; that applies the limits and calls `cameraMoved`, which rebuilds the layer,
 * repaints and signals the host. Touches run through a small state machine in `m_touchMode`, set
 * when a finger lands and advanced as it moves or lifts. Two timers work beside it: one holds a
 * tap back until it cannot become a double tap, the other drives the fling. A new press or touch
 * stops a running fling first.
 */
#include "map_tiles/view/map_view.h"

#include "map_tiles/labels/label_painter.h"
#include "map_tiles/labels/label_text.h"

#include "base/clock.h"
#include "base/timer.h"

#include <QApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTouchEvent>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace maps {

namespace {

/// Zoom levels per wheel notch.
constexpr double kWheelZoomStep = 0.5;

/// A second tap this close to the first (logical pixels) makes a double tap: fingers land less
/// precisely than a mouse clicks.
constexpr double kDoubleTapSlop = 40;
/// The finger's speed is read over its last moves within this time (ms) before it lifts.
constexpr qint64 kFlingSampleMs = 100;
/// Slower than this (logical pixels per second), a lifted finger just stops the map.
constexpr double kMinFlingSpeed = 250;
// Faster flings are scaled down to this, so one travels at most 8000 * 0.35 = 2800 pixels.
constexpr double kMaxFlingSpeed = 8000;
/// The fling slows down exponentially with this time constant (seconds): it travels the speed
/// times this in all.
constexpr double kFlingTimeConstant = 0.35;
/// A fling ends once it is slower than this (logical pixels per second).
constexpr double kFlingStopSpeed = 15;
// Sets how often the map is redrawn during a fling, not how far it goes: `flingStep` works from
// elapsed time.
constexpr qint64 kFlingFrameMs = 16;

double lengthOf(const QPointF& v)
{
    return std::hypot(v.x(), v.y());
}

int doubleClickMs()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

} // namespace

MapView::MapView(QWidget* parent)
    : QWidget(parent)
    , m_background(palette().color(QPalette::Window))
    , m_tapTimer(new core::Timer(this))
    , m_flingTimer(new core::Timer(this))
{
    setAccessibleName(QStringLiteral("Harita"));
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the widget before painting with this set, so `paintEvent` has to fill the
    // whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Fingers are read as touches (pinch, fling, double tap), not as the mouse Qt makes of them.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(false);
    m_camera.viewSize = size();
    useNotoSansForLabels();
    connect(m_tapTimer, &core::Timer::timeout, this, [this] { reportHeldTap(); });
    connect(m_flingTimer, &core::Timer::timeout, this, [this] { flingStep(); });
}

MapView::~MapView()
{
    // The layer is detached while the view's other members still exist.
    clearLayer();
}

void MapView::setLayerOptions(LayerOptionsPtr options)
{
    if (!options)
        return;
    // The label painter is added to a copy, so the caller's options object stays as it was.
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
        // Connected before `attach`, so a repaint requested while attaching is not lost.
        connect(m_layer.get(), &VectorTileLayer::repaintRequested, this, qOverload<>(&QWidget::update));
        m_layer->attach();
    }
    // A new or reconfigured layer has to be built for the current camera, even though the camera
    // itself has not moved.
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
    // `std::clamp` would let a NaN through, so a zoom that is not finite becomes the lower limit
    // first.
    m_camera.zoom = std::clamp(std::isfinite(zoom) ? zoom : m_minZoom, m_minZoom, m_maxZoom);
    cameraMoved();
}

void MapView::setZoomLimits(double minZoom, double maxZoom)
{
    // The limits cannot end up crossed or negative: (10, 4) gives 4 and 4, and (-2, 5) gives 0 and
    // 5.
    m_minZoom = std::max(0.0, std::min(minZoom, maxZoom));
    m_maxZoom = std::max(m_minZoom, maxZoom);
    // Pulls the current zoom inside the new limits; `cameraChanged` is emitted even if it was
    // inside already.
    moveTo(m_camera.center, m_camera.zoom);
}

void MapView::zoomAround(double delta, const QPointF& anchor)
{
    const double zoom = std::clamp(m_camera.zoom + delta, m_minZoom, m_maxZoom);
    // At a limit there is nothing to do, so further wheel notches cause no rebuild and no signal.
    if (zoom == m_camera.zoom)
        return;
    zoomKeeping(m_camera.pointAt(anchor), anchor, zoom);
}

void MapView::zoomKeeping(const GeoPoint& point, const QPointF& at, double zoom)
{
    // Clamped here although `moveTo` clamps as well: the projection below must use the zoom that
    // will really be set, or the point would slip away from `at`.
    zoom = std::clamp(std::isfinite(zoom) ? zoom : m_camera.zoom, m_minZoom, m_maxZoom);
    // Offset of `at` from the middle of the view. A point to be shown 100 pixels right of the
    // middle needs a centre 100 pixels to its left, hence the subtraction below.
    QPointF offset = at - QPointF(m_camera.viewSize.width() / 2.0, m_camera.viewSize.height() / 2.0);
    // View offsets are turned back by the camera's rotation before they are mixed with projected
    // coordinates, which are not rotated.
    if (m_camera.rotation != 0)
        offset = QTransform().rotate(-m_camera.rotation).map(offset);
    const QPointF centre = MapCamera::project(point, zoom) - offset;
    moveTo(MapCamera::unproject(centre, zoom), zoom);
}

void MapView::panBy(QPointF delta)
{
    if (m_camera.rotation != 0)
        delta = QTransform().rotate(-m_camera.rotation).map(delta);
    // The map follows the pointer, so the centre goes the opposite way: dragging right by 10 moves
    // the centre 10 to the left.
    const QPointF centre = MapCamera::project(m_camera.center, m_camera.zoom) - delta;
    moveTo(MapCamera::unproject(centre, m_camera.zoom), m_camera.zoom);
}

void MapView::setBackgroundColor(const QColor& color)
{
    m_background = color;
    update();
}

// Common last step of camera moves, resizes and layer changes. The view size is refreshed first
// because the layer is built from it; a view with no area yet skips the build and gets it on a
// later resize.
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

bool MapView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        touchEvent(static_cast<QTouchEvent*>(event));
        // Returning true with the event accepted makes Qt go on sending this touch's updates and
        // its end here.
        return true;
    case QEvent::TouchCancel:
        // A cancelled touch ends without a tap or a fling. A tap held from before stays held and
        // is reported by its timer.
        m_touchMode = TouchMode::none;
        m_touchSamples.clear();
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void MapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    stopFling();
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
    // Small jitter during a click is not a drag. `m_lastPosition` stays at the press until the
    // threshold is passed, so the first pan covers the whole distance and the map does not lag
    // behind the pointer.
    if (!m_dragging && (position - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    const QPointF delta = position - m_lastPosition;
    m_lastPosition = position;
    panBy(delta);
    event->accept();
}

void MapView::mouseReleaseEvent(QMouseEvent* event)
{
    // Also swallows the release that ends a double click: `mouseDoubleClickEvent` does not set
    // `m_pressed`, so no second tap is held.
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (!m_dragging)
        holdTap(event->position(), core::Clock::current().monotonicMs());
    m_dragging = false;
    event->accept();
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The first click's tap is not a tap: a double click zooms and leaves the pin alone.
    dropHeldTap();
    stopFling();
    zoomAround(1, event->position());
    event->accept();
}

void MapView::wheelEvent(QWheelEvent* event)
{
    // Qt reports 120 units per wheel notch. A fine-grained wheel sending 60 gives half a notch,
    // which is 0.25 zoom levels.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0) {
        stopFling();
        zoomAround(notches * kWheelZoomStep, event->position());
    }
    event->accept();
}

// ----- fingers -----------------------------------------------------------------------------------

void MapView::touchEvent(QTouchEvent* event)
{
    event->accept();
    const qint64 now = core::Clock::current().monotonicMs();
    QList<QPointF> down;
    QPointF lifted;
    for (const QEventPoint& point : event->points()) {
        if (point.state() == QEventPoint::Released)
            lifted = point.position();
        else
            down.append(point.position());
    }
    if (event->type() == QEvent::TouchBegin && !down.isEmpty())
        touchBegan(down.first(), now);
    // With more than two fingers down, the first two steer the pinch. The start values are taken
    // once on entry, and later events are measured against them.
    if (down.size() >= 2) {
        if (m_touchMode != TouchMode::pinching) {
            // Two fingers: the point under their middle stays under it while they spread or close.
            m_touchMode = TouchMode::pinching;
            m_touchSamples.clear();
            m_gestureStartZoom = m_camera.zoom;
            m_pinchStartDistance = std::max(1.0, QLineF(down[0], down[1]).length());
            m_gestureAnchor = m_camera.pointAt((down[0] + down[1]) / 2);
        }
        pinchMoved(down[0], down[1]);
        return;
    }
    if (down.size() == 1) {
        if (m_touchMode == TouchMode::pinching) {
            // One finger of a pinch lifted: the other goes on dragging from where it is.
            m_touchMode = TouchMode::panning;
            m_touchLast = down.first();
            m_touchSamples.clear();
            return;
        }
        // `touchBegan` has already dealt with the position of a begin event.
        if (event->type() != QEvent::TouchBegin)
            touchMoved(down.first(), now);
        return;
    }
    // No finger is left down. After a pinch whose fingers lift together the mode is still
    // `pinching`, and `touchEnded` then does nothing but reset.
    if (event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchUpdate)
        touchEnded(lifted, now);
}

void MapView::touchBegan(const QPointF& position, qint64 now)
{
    stopFling();
    m_touchStart = position;
    m_touchLast = position;
    m_touchSamples.clear();
    m_touchSamples.emplace_back(now, position);
    // Both time and distance must fit, and the tap must still be held: once its timer has reported
    // it, a new touch starts a fresh tap.
    if (m_tapHeld && now - m_heldTapAt <= doubleClickMs() && lengthOf(position - m_heldTapPosition) <= kDoubleTapSlop) {
        // The second tap of a double tap: the first one sets no pin.
        dropHeldTap();
        m_touchMode = TouchMode::secondTap;
        m_gestureStartZoom = m_camera.zoom;
        m_gestureAnchor = m_camera.pointAt(position);
        return;
    }
    // A tap elsewhere is a tap of its own: the one held back is reported now.
    reportHeldTap();
    m_touchMode = TouchMode::pressed;
}

void MapView::touchMoved(const QPointF& position, qint64 now)
{
    const bool beyondSlop = (position - m_touchStart).manhattanLength() >= QApplication::startDragDistance();
    switch (m_touchMode) {
    case TouchMode::pressed:
        // Returning here leaves `m_touchLast` at the start, so the first pan makes up the distance
        // covered within the slop.
        if (!beyondSlop)
            return;
        m_touchMode = TouchMode::panning;
        [[fallthrough]];
    case TouchMode::panning:
        panBy(position - m_touchLast);
        m_touchSamples.emplace_back(now, position);
        // Drops samples older than the fling window, but keeps two while the finger is moving.
        while (m_touchSamples.size() > 2 && now - m_touchSamples.front().first > kFlingSampleMs)
            m_touchSamples.pop_front();
        break;
    case TouchMode::secondTap:
        if (!beyondSlop)
            return;
        m_touchMode = TouchMode::doubleTapZooming;
        [[fallthrough]];
    // The zoom is computed from the start of the gesture and not added up: 50 pixels down is +0.5
    // levels, and moving back to the start restores the first zoom.
    case TouchMode::doubleTapZooming:
        // Held after a double tap: dragging down zooms in, up zooms out, around the tapped point.
        zoomKeeping(m_gestureAnchor, m_touchStart, m_gestureStartZoom + (position.y() - m_touchStart.y()) * kDoubleTapDragLevelsPerPixel);
        break;
    case TouchMode::none:
    case TouchMode::pinching:
        break;
    }
    m_touchLast = position;
}

void MapView::touchEnded(const QPointF& position, qint64 now)
{
    // Reset before acting, so a slot run by the signals below already finds the touch finished.
    const TouchMode mode = std::exchange(m_touchMode, TouchMode::none);
    switch (mode) {
    case TouchMode::pressed:
        holdTap(position, now);
        break;
    case TouchMode::secondTap:
        zoomAround(1, m_touchStart);
        break;
    case TouchMode::panning: {
        // The finger's speed over its last moves carries the map on.
        while (!m_touchSamples.empty() && now - m_touchSamples.front().first > kFlingSampleMs)
            m_touchSamples.pop_front();
        // A finger that rested for longer than the window before lifting has no recent samples
        // left, so the map stays where it is.
        if (m_touchSamples.size() >= 2) {
            const auto& [firstAt, first] = m_touchSamples.front();
            const auto& [lastAt, last] = m_touchSamples.back();
            // At least 1 ms, to avoid dividing by zero. Moving 60 pixels in 50 ms gives 1200
            // pixels per second.
            const qint64 span = std::max<qint64>(lastAt - firstAt, 1);
            startFling((last - first) * (1000.0 / double(span)), now);
        }
        break;
    }
    case TouchMode::none:
    case TouchMode::pinching:
    case TouchMode::doubleTapZooming:
        break;
    }
    m_touchSamples.clear();
}

void MapView::pinchMoved(const QPointF& first, const QPointF& second)
{
    // Kept at 1 pixel or more, so the logarithm stays finite when the fingers meet. Doubling the
    // start distance adds one level; halving it takes one away.
    const double distance = std::max(1.0, QLineF(first, second).length());
    zoomKeeping(m_gestureAnchor, (first + second) / 2, m_gestureStartZoom + std::log2(distance / m_pinchStartDistance));
}

// ----- taps --------------------------------------------------------------------------------------

void MapView::holdTap(const QPointF& position, qint64 now)
{
    // There is room for one held tap, so an earlier one is reported before it is overwritten.
    reportHeldTap();
    m_tapHeld = true;
    // The geographic point is fixed now; the camera may move before the tap is reported.
    m_heldTap = m_camera.pointAt(position);
    m_heldTapPosition = position;
    m_heldTapAt = now;
    m_tapTimer->startOnce(doubleClickMs());
}

void MapView::reportHeldTap()
{
    if (!m_tapHeld)
        return;
    // Cleared before the signal goes out, so a slot that leads back here cannot report the same
    // tap twice.
    m_tapHeld = false;
    m_tapTimer->stop();
    Q_EMIT tapped(m_heldTap);
}

void MapView::dropHeldTap()
{
    m_tapHeld = false;
    m_tapTimer->stop();
}

// ----- fling -------------------------------------------------------------------------------------

bool MapView::flinging() const
{
    return m_flingTimer->isActive();
}

void MapView::startFling(QPointF velocity, qint64 now)
{
    const double speed = lengthOf(velocity);
    // A slow or non-finite velocity starts nothing.
    if (!std::isfinite(speed) || speed < kMinFlingSpeed)
        return;
    if (speed > kMaxFlingSpeed)
        velocity *= kMaxFlingSpeed / speed;
    m_flingVelocity = velocity;
    m_flingTravelled = {};
    m_flingStartedAt = now;
    m_flingTimer->startPeriodic(kFlingFrameMs);
}

// Distance follows from elapsed time as velocity * 0.35 * (1 - decay), so late or missed ticks do
// not change the path. At 1000 pixels per second the map has moved about 221 pixels after 0.35 s,
// heads for 350 in total, and stops after about 1.5 s, when the speed falls below 15.
void MapView::flingStep()
{
    const double seconds = double(core::Clock::current().monotonicMs() - m_flingStartedAt) / 1000.0;
    const double decay = std::exp(-seconds / kFlingTimeConstant);
    const QPointF travelled = m_flingVelocity * (kFlingTimeConstant * (1.0 - decay));
    // `travelled` counts from the start of the fling, so just the part since the last step is
    // panned.
    panBy(travelled - m_flingTravelled);
    m_flingTravelled = travelled;
    if (lengthOf(m_flingVelocity) * decay < kFlingStopSpeed)
        stopFling();
}

void MapView::stopFling()
{
    m_flingTimer->stop();
}

} // namespace maps
