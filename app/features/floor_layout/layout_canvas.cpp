#include "features/floor_layout/layout_canvas.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace features {

namespace {

constexpr double kZoomLow = 0.5;
constexpr double kZoomHigh = 4.0;
constexpr double kHandleSize = 10;
constexpr double kRotateLever = 26;
constexpr double kHandleRadius = 8;
constexpr double kHitTolerance = 2;
constexpr double kDragSlop = 4;

namespace colours {
const QColor& background() { return ui::palette::hover; }
const QColor& highlight() { return ui::palette::brandTint; }
const QColor& floorBorder() { return ui::palette::strongLine; }
const QColor& grid() { return ui::palette::hairline; }
const QColor& accent() { return ui::palette::brand; }
} // namespace colours

pos::FloorTableStyle styleOf(const pos::PosTable& table)
{
    if (table.active)
        return {ui::palette::brandTint, ui::palette::brand, ui::palette::strongLine, 1};
    return {ui::palette::hover, ui::palette::faint, ui::palette::hairline, 1};
}

bool hasModifier(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier);
}

} // namespace

// ----- view controller

void LayoutViewController::fit()
{
    m_zoom = 1;
    m_pan = {};
    Q_EMIT changed();
}

void LayoutViewController::set(QPointF pan, double zoom)
{
    m_zoom = std::clamp(zoom, kZoomLow, kZoomHigh);
    m_pan = pan;
    Q_EMIT changed();
}

// ----- canvas

LayoutCanvas::LayoutCanvas(LayoutViewController* view, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("layout-canvas"));
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 120);
    connect(m_view, &LayoutViewController::changed, this, qOverload<>(&QWidget::update));
    refreshAccessibleName();
}

void LayoutCanvas::setContent(const pos::PosArea& area, const QList<pos::PosTable>& tables, const QList<pos::PosFloorItem>& items,
                              const QSet<QString>& selection, bool snap)
{
    const bool areaChanged = area != m_area;
    // Only the changed elements' old and new places are repainted when nothing else changed.
    bool whole = areaChanged || selection != m_selection || tables.size() != m_tables.size() || items.size() != m_items.size();
    QRectF dirty;
    const double k = scale();
    const QPointF o = origin();
    const auto mark = [&](const pos::FloorBox& box) { dirty |= pos::floorPixelRect(box, o, k); };
    bool tablesChanged = areaChanged || tables.size() != m_tables.size();
    if (!whole) {
        for (qsizetype i = 0; i < tables.size(); ++i) {
            if (tables[i] == m_tables[i])
                continue;
            tablesChanged = true;
            if (tables[i].id != m_tables[i].id || tables[i].seats != m_tables[i].seats || tables[i].shape != m_tables[i].shape) {
                whole = true;
                break;
            }
            mark(pos::FloorBox::table(m_tables[i]));
            mark(pos::FloorBox::table(tables[i]));
        }
        for (qsizetype i = 0; !whole && i < items.size(); ++i) {
            if (items[i] == m_items[i])
                continue;
            mark(pos::FloorBox::item(m_items[i]));
            mark(pos::FloorBox::item(items[i]));
        }
    } else {
        tablesChanged = tablesChanged || tables != m_tables;
    }
    m_area = area;
    const QSize canvas = pos::layoutCanvasOf(area);
    m_width = canvas.width();
    m_height = canvas.height();
    m_items = items;
    m_selection = selection;
    m_snap = snap;
    if (tablesChanged) {
        if (!areaChanged && (m_mode == Mode::move || m_mode == Mode::resize || m_mode == Mode::rotate)) {
            // While a gesture runs only the moved tables get new chairs (at full size); the
            // chairs of the whole area are fitted again when it ends.
            QHash<QString, qsizetype> before;
            for (qsizetype i = 0; i < m_tables.size(); ++i)
                before.insert(m_tables[i].id, i);
            QList<QList<pos::FloorChair>> chairs;
            chairs.reserve(tables.size());
            for (const pos::PosTable& table : tables) {
                const qsizetype i = before.value(table.id, -1);
                if (i >= 0 && i < m_chairs.size() && m_tables[i] == table)
                    chairs.append(m_chairs[i]);
                else
                    chairs.append(pos::floorChairs(table.shape, table.seats, double(table.w), double(table.h)));
            }
            m_tables = tables;
            m_chairs = chairs;
        } else {
            m_tables = tables;
            refreshChairs();
            whole = true; // fitted chairs of neighbours may change
        }
    }
    refreshAccessibleName();
    if (whole || k <= 0) {
        update();
    } else if (!dirty.isNull()) {
        // Chairs, the selection outline and the handles reach beyond the box.
        const double margin = 30 * k + 48;
        update(dirty.adjusted(-margin, -margin, margin, margin).toAlignedRect());
    }
}

void LayoutCanvas::refreshChairs()
{
    m_chairs = pos::floorFittedChairs(m_tables);
}

void LayoutCanvas::refreshAccessibleName()
{
    setAccessibleName(QStringLiteral("Masa planı: %1, %2 masa").arg(m_area.name).arg(m_tables.size()));
}

double LayoutCanvas::fitScale() const
{
    const double w = width();
    const double h = height();
    if (!(w > 0) || !(h > 0))
        return 0;
    return std::max(0.01, std::min((w - 32) / (double(m_width) + 38), (h - 32) / (double(m_height) + 38)));
}

double LayoutCanvas::scale() const
{
    return fitScale() * m_view->zoom();
}

QPointF LayoutCanvas::origin() const
{
    const double k = scale();
    return QPointF((width() - double(m_width) * k) / 2, (height() - double(m_height) * k) / 2) + m_view->pan();
}

QPointF LayoutCanvas::toUnit(QPointF pixel) const
{
    const double k = scale();
    return k > 0 ? (pixel - origin()) / k : QPointF();
}

QPointF LayoutCanvas::toPixel(QPointF unit) const
{
    return origin() + unit * scale();
}

QList<pos::LayoutElement> LayoutCanvas::elements() const
{
    QList<pos::LayoutElement> all;
    all.reserve(m_items.size() + m_tables.size());
    for (const pos::PosFloorItem& item : m_items)
        all.append(item);
    for (const pos::PosTable& table : m_tables)
        all.append(table);
    return all;
}

std::optional<pos::LayoutElement> LayoutCanvas::single() const
{
    if (m_selection.size() != 1)
        return std::nullopt;
    const QString id = *m_selection.begin();
    for (const pos::PosTable& table : m_tables) {
        if (table.id == id)
            return table;
    }
    for (const pos::PosFloorItem& item : m_items) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

std::optional<pos::LayoutElement> LayoutCanvas::elementAt(QPointF unit) const
{
    const double k = scale();
    if (k <= 0)
        return std::nullopt;
    const double t = kHitTolerance / k;
    for (qsizetype i = m_tables.size() - 1; i >= 0; --i) {
        const pos::PosTable& table = m_tables[i];
        if (pos::floorHits(pos::FloorBox::table(table), unit, t, table.shape == pos::PosTableShape::round))
            return table;
    }
    const double grow = std::max(t, 4 / k);
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        const pos::FloorBox box = pos::FloorBox::item(m_items[i]);
        const QPointF local = pos::floorToLocal(box, unit);
        if (local.x() >= box.x - grow && local.y() >= box.y - grow && local.x() < box.x + box.w + grow && local.y() < box.y + box.h + grow)
            return m_items[i];
    }
    return std::nullopt;
}

LayoutCanvas::Handles LayoutCanvas::handlesOf(const pos::LayoutElement& element) const
{
    Handles handles;
    const pos::FloorBox box = pos::layoutBoxOf(element);
    const double k = scale();
    const QPointF centre = box.center();
    for (pos::LayoutHandle handle : {pos::LayoutHandle::topLeft, pos::LayoutHandle::top, pos::LayoutHandle::topRight, pos::LayoutHandle::right,
                                     pos::LayoutHandle::bottomRight, pos::LayoutHandle::bottom, pos::LayoutHandle::bottomLeft,
                                     pos::LayoutHandle::left}) {
        const QPoint f = pos::layoutHandleFactors(handle);
        if (f.x() == 0 && box.w * k < 4 * kHandleSize)
            continue;
        if (f.y() == 0 && box.h * k < 4 * kHandleSize)
            continue;
        const QPointF unit = centre + pos::floorRotateVector(QPointF(f.x() * box.w / 2, f.y() * box.h / 2), box.rotation);
        handles.resize.append({handle, toPixel(unit)});
    }
    const QPointF top = toPixel(centre + pos::floorRotateVector(QPointF(0, -box.h / 2), box.rotation));
    handles.rotate = top + pos::floorRotateVector(QPointF(0, -1), box.rotation) * kRotateLever;
    return handles;
}

std::optional<LayoutCanvas::HandleHit> LayoutCanvas::handleAt(QPointF pixel) const
{
    const auto element = single();
    if (!element)
        return std::nullopt;
    const Handles handles = handlesOf(*element);
    const auto distance = [pixel](QPointF p) { return std::hypot(p.x() - pixel.x(), p.y() - pixel.y()); };
    if (distance(handles.rotate) <= kHandleRadius)
        return HandleHit {true, pos::LayoutHandle::topLeft};
    std::optional<HandleHit> best;
    double bestDistance = kHandleRadius;
    for (const auto& [handle, point] : handles.resize) {
        const double d = distance(point);
        if (d <= bestDistance) {
            bestDistance = d;
            best = HandleHit {false, handle};
        }
    }
    return best;
}

void LayoutCanvas::zoomAt(QPointF pixel, double zoom)
{
    const double fit = fitScale();
    if (fit <= 0)
        return;
    const QPointF unit = toUnit(pixel);
    const double z = std::clamp(zoom, kZoomLow, kZoomHigh);
    const double k = fit * z;
    const QPointF centred((width() - double(m_width) * k) / 2, (height() - double(m_height) * k) / 2);
    m_view->set(pixel - unit * k - centred, z);
}

// ----- gestures

void LayoutCanvas::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPointF point = event->position();
    if (event->button() == Qt::MiddleButton) {
        m_middlePan = true;
        m_startPixel = point;
        m_startPan = m_view->pan();
        event->accept();
        return;
    }
    m_middlePan = false;
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragging = false;
    m_pressPoint = point;
    event->accept();
}

void LayoutCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (m_middlePan) {
        m_view->set(m_startPan + (point - m_startPixel), m_view->zoom());
        return;
    }
    if (!m_pressed)
        return;
    if (!m_dragging) {
        if (QLineF(point, m_pressPoint).length() < kDragSlop)
            return;
        m_dragging = true;
        startGesture(m_pressPoint, event->modifiers());
    }
    updateGesture(point);
}

void LayoutCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_middlePan) {
        m_middlePan = false;
        return;
    }
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        endGesture(event->modifiers());
    } else {
        tap(event->position(), event->modifiers());
    }
}

void LayoutCanvas::startGesture(QPointF start, Qt::KeyboardModifiers modifiers)
{
    m_startPixel = start;
    m_startUnit = toUnit(start);
    m_startPan = m_view->pan();
    m_group.clear();
    m_anchor.reset();
    if (const auto hit = handleAt(start)) {
        m_mode = hit->rotate ? Mode::rotate : Mode::resize;
        m_handle = hit->handle;
        m_anchor = single();
        m_group = {*m_anchor};
    } else if (const auto element = elementAt(m_startUnit)) {
        const QString id = pos::layoutIdOf(*element);
        QSet<QString> selection = m_selection;
        if (!selection.contains(id)) {
            if (hasModifier(modifiers))
                selection.insert(id);
            else
                selection = {id};
            m_selection = selection;
            if (m_callbacks.onSelect)
                m_callbacks.onSelect(selection);
        }
        m_anchor = element;
        for (const pos::LayoutElement& e : elements()) {
            if (m_selection.contains(pos::layoutIdOf(e)))
                m_group.append(e);
        }
        m_mode = Mode::move;
    } else {
        m_mode = Mode::band;
        m_marquee = QRectF(m_startUnit, QSizeF(0, 0));
        update();
        return;
    }
    if (m_callbacks.onBeginChange)
        m_callbacks.onBeginChange();
}

void LayoutCanvas::updateGesture(QPointF point)
{
    const QPointF d = toUnit(point) - m_startUnit;
    switch (m_mode) {
    case Mode::move: {
        const auto moved = pos::layoutMoveGroup(m_group, *m_anchor, d.x(), d.y(), m_width, m_height, m_snap);
        if (m_callbacks.onReplace)
            m_callbacks.onReplace(moved);
        break;
    }
    case Mode::resize: {
        if (const auto resized = pos::layoutResize(*m_anchor, m_handle, d, m_width, m_height, m_snap); resized && m_callbacks.onReplace)
            m_callbacks.onReplace({*resized});
        break;
    }
    case Mode::rotate: {
        const QPointF v = toUnit(point) - pos::layoutBoxOf(*m_anchor).center();
        if (std::hypot(v.x(), v.y()) < 1)
            break;
        const double angle = std::atan2(v.y(), v.x()) * 180 / M_PI + 90;
        if (const auto turned = pos::layoutRotateTo(*m_anchor, angle, m_width, m_height); turned && m_callbacks.onReplace)
            m_callbacks.onReplace({*turned});
        break;
    }
    case Mode::band:
        m_marquee = QRectF(m_startUnit, toUnit(point)).normalized();
        update();
        break;
    case Mode::pan:
        m_view->set(m_startPan + (point - m_startPixel), m_view->zoom());
        break;
    case Mode::none: break;
    }
}

void LayoutCanvas::endGesture(Qt::KeyboardModifiers modifiers)
{
    const Mode ended = m_mode;
    if (ended == Mode::band && m_marquee) {
        const QRectF band = *m_marquee;
        QSet<QString> chosen = hasModifier(modifiers) ? m_selection : QSet<QString>();
        for (const pos::LayoutElement& e : elements()) {
            const QRectF r = pos::floorRotatedBounds(pos::layoutBoxOf(e));
            if (std::min(r.right(), band.right()) - std::max(r.left(), band.left()) > 0
                && std::min(r.bottom(), band.bottom()) - std::max(r.top(), band.top()) > 0)
                chosen.insert(pos::layoutIdOf(e));
        }
        m_marquee.reset();
        if (m_callbacks.onSelect)
            m_callbacks.onSelect(chosen);
    }
    m_mode = Mode::none;
    m_anchor.reset();
    m_group.clear();
    if (ended == Mode::move || ended == Mode::resize || ended == Mode::rotate)
        refreshChairs();
    update();
}

void LayoutCanvas::tap(QPointF point, Qt::KeyboardModifiers modifiers)
{
    const auto element = elementAt(toUnit(point));
    QSet<QString> selection = m_selection;
    if (element) {
        const QString id = pos::layoutIdOf(*element);
        if (hasModifier(modifiers)) {
            if (!selection.remove(id))
                selection.insert(id);
        } else {
            selection = {id};
        }
    } else {
        if (hasModifier(modifiers))
            return;
        selection.clear();
    }
    if (m_callbacks.onSelect)
        m_callbacks.onSelect(selection);
}

void LayoutCanvas::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPoint pixels = event->pixelDelta();
    QPointF delta = pixels.isNull() ? QPointF(event->angleDelta()) : QPointF(pixels);
    // Qt reports a forward (upward) wheel as positive; scrolling down is a positive travel.
    delta = -delta;
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        zoomAt(event->position(), m_view->zoom() * std::exp(-delta.y() / 300));
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier)
        delta = QPointF(delta.y(), delta.x());
    m_view->set(m_view->pan() - delta, m_view->zoom());
}

void LayoutCanvas::keyPressEvent(QKeyEvent* event)
{
    if (m_callbacks.onKey && m_callbacks.onKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LayoutCanvas::focusNextPrevChild(bool)
{
    return false; // Tab and arrows stay with the canvas
}

void LayoutCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kLayoutEntryMime)))
        return;
    event->acceptProposedAction();
    m_dropHover = true;
    update();
}

void LayoutCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kLayoutEntryMime)))
        event->acceptProposedAction();
}

void LayoutCanvas::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropHover = false;
    update();
}

void LayoutCanvas::dropEvent(QDropEvent* event)
{
    m_dropHover = false;
    update();
    const QString wire = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kLayoutEntryMime)));
    const auto entry = pos::LayoutPaletteEntry::fromWire(wire);
    if (!entry)
        return;
    event->acceptProposedAction();
    if (m_callbacks.onDropEntry)
        m_callbacks.onDropEntry(*entry, toUnit(event->position()));
}

void LayoutCanvas::setDropHover(bool hover)
{
    if (m_dropHover == hover)
        return;
    m_dropHover = hover;
    update();
}

void LayoutCanvas::dropEntryAt(const pos::LayoutPaletteEntry& entry, QPointF pixel)
{
    setDropHover(false);
    if (m_callbacks.onDropEntry)
        m_callbacks.onDropEntry(entry, toUnit(pixel));
}

// ----- painting

void LayoutCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintCanvas(painter, event->rect());
}

void LayoutCanvas::paintCanvas(QPainter& painter, const QRect& dirty)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_dropHover ? colours::highlight() : colours::background());
    const double k = scale();
    if (!(k > 0))
        return;
    painter.setClipRect(dirty.isNull() ? rect() : dirty);
    const QRectF visible = QRectF(dirty.isNull() ? rect() : dirty);
    const double reach = 30 * k + 4; // chairs beyond a table's box
    const QPointF o = origin();
    const QRectF floor(o, QSizeF(double(m_width) * k, double(m_height) * k));
    painter.fillRect(floor, pos::floorColours::floor);
    // Grid
    const double step = 50 * k < 12 ? 200 : 50;
    painter.save();
    QPen gridPen(colours::grid());
    gridPen.setWidthF(1);
    painter.setPen(gridPen);
    painter.setOpacity(0.7);
    for (double x = step; x < double(m_width); x += step)
        painter.drawLine(QPointF(o.x() + x * k, floor.top()), QPointF(o.x() + x * k, floor.bottom()));
    for (double y = step; y < double(m_height); y += step)
        painter.drawLine(QPointF(floor.left(), o.y() + y * k), QPointF(floor.right(), o.y() + y * k));
    painter.restore();
    QPen border(colours::floorBorder());
    border.setWidthF(1);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(floor);

    for (const pos::PosFloorItem& item : m_items) {
        const QRectF placed = pos::floorPixelRect(pos::FloorBox::item(item), o, k);
        if (placed.intersects(visible))
            pos::paintFloorDecor(painter, placed, item, k);
    }

    const QFont nameFont = ui::appFont(std::clamp(18 * k, 7.0, 18.0), QFont::Bold);
    const QFont smallFont = ui::appFont(std::clamp(11.5 * k, 6.0, 11.5), QFont::Normal);
    for (qsizetype i = 0; i < m_tables.size(); ++i) {
        const pos::PosTable& table = m_tables[i];
        if (!pos::floorPixelRect(pos::FloorBox::table(table), o, k).adjusted(-reach, -reach, reach, reach).intersects(visible))
            continue;
        const QList<pos::FloorChair>& chairs = i < m_chairs.size() ? m_chairs[i] : QList<pos::FloorChair>();
        auto shape = m_shapes.find(table.id);
        if (shape == m_shapes.end() || !shape->sameAs(table, chairs, k))
            shape = m_shapes.insert(table.id, pos::FloorTableShape(table, chairs, k));
        const QRectF placed = pos::floorPixelRect(pos::FloorBox::table(table), o, k);
        shape->paint(painter, placed, styleOf(table));
        if (placed.width() < 24 || placed.height() < 18)
            continue;
        const QString second = table.active ? QStringLiteral("%1 kişi").arg(table.seats) : QStringLiteral("Pasif");
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF smallMetrics(smallFont);
        const double blockH = nameMetrics.height() + smallMetrics.height();
        const QPointF c = placed.center();
        painter.setFont(nameFont);
        painter.setPen(table.active ? ui::palette::ink : ui::palette::faint);
        painter.drawText(QRectF(c.x() - placed.width() / 2, c.y() - blockH / 2, placed.width(), nameMetrics.height()), Qt::AlignCenter,
                         table.name);
        painter.setFont(smallFont);
        painter.setPen(ui::palette::muted);
        painter.drawText(QRectF(c.x() - placed.width() / 2, c.y() - blockH / 2 + nameMetrics.height(), placed.width(), smallMetrics.height()),
                         Qt::AlignCenter, second);
    }

    // Selection outlines
    QPen outline(colours::accent());
    outline.setWidthF(2);
    painter.setBrush(Qt::NoBrush);
    for (const pos::LayoutElement& e : elements()) {
        if (!m_selection.contains(pos::layoutIdOf(e)))
            continue;
        const pos::FloorBox box = pos::layoutBoxOf(e);
        const QPointF c = toPixel(box.center());
        painter.save();
        painter.translate(c);
        painter.rotate(double(box.rotation));
        painter.setPen(outline);
        const QRectF r(-(box.w * k + 6) / 2, -(box.h * k + 6) / 2, box.w * k + 6, box.h * k + 6);
        const auto* table = std::get_if<pos::PosTable>(&e);
        if (table && table->shape == pos::PosTableShape::round)
            painter.drawEllipse(r);
        else
            painter.drawRect(r);
        painter.restore();
    }
    if (m_marquee) {
        const QRectF band(toPixel(m_marquee->topLeft()), toPixel(m_marquee->bottomRight()));
        painter.fillRect(band, ui::palette::withAlpha(colours::accent(), 0.08));
        QPen bandPen(colours::accent());
        bandPen.setWidthF(1);
        painter.setPen(bandPen);
        painter.drawRect(band);
    }

    // Handles
    if (const auto element = single()) {
        const Handles handles = handlesOf(*element);
        const pos::FloorBox box = pos::layoutBoxOf(*element);
        const QPointF top = toPixel(box.center() + pos::floorRotateVector(QPointF(0, -box.h / 2), box.rotation));
        QPen stem(colours::accent());
        stem.setWidthF(1.5);
        painter.setPen(stem);
        painter.drawLine(top, handles.rotate);
        painter.setBrush(pos::floorColours::floor);
        for (const auto& [handle, point] : handles.resize)
            painter.drawRoundedRect(QRectF(point.x() - kHandleSize / 2, point.y() - kHandleSize / 2, kHandleSize, kHandleSize), 2, 2);
        const double d = 1.3 * kHandleSize;
        painter.drawEllipse(QRectF(handles.rotate.x() - d / 2, handles.rotate.y() - d / 2, d, d));
        ui::paintIcon(painter, ui::Icon::refresh, QRectF(handles.rotate.x() - kHandleSize / 2, handles.rotate.y() - kHandleSize / 2,
                                                             kHandleSize, kHandleSize),
                      colours::accent());
    }
}

} // namespace features
