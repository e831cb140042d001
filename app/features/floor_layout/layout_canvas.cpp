/*
 * Shows a floor plan of tables and floor items and turns mouse, pen, touch, wheel, key and drop
 * input into callbacks or view changes. The plan is kept in its own units, and scale() and
 * origin() map it to pixels from the widget size and the view controller's zoom and pan. Mouse and
 * touch events both lead into startGesture(), updateGesture(), endGesture() and tap(), which share
 * m_mode, m_anchor and m_group. Moves, resizes and turns are only proposed through callbacks: the
 * canvas shows them once setContent() brings the new elements back. The accessible classes at the
 * top read the same elements and report through the same selection callback.
 */
#include "features/floor_layout/layout_canvas.h"

#include "base/timer.h"
#include "platform/haptics.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace features::floor_layout {

namespace {

// Zoom multiplies the scale that fits the plan into the widget, so 0.5 is half the fitted size and
// 4 is four times it. zoomAt() and updatePinch() clamp to these limits before they work out a pan,
// and LayoutViewController::set() clamps to them again.
constexpr double kZoomLow = 0.5;
constexpr double kZoomHigh = 4.0;
// Hit sizes in pixels by the kind of pointer: a fingertip covers far more than a mouse tip.
constexpr double kHandleRadius = 8;
constexpr double kTouchHandleRadius = 24;
// elementAt() divides these pixel tolerances by the scale, so the reach on screen stays the same
// at each zoom. At 0.5 pixels per unit, 8 pixels become 16 units.
constexpr double kHitTolerance = 2;
constexpr double kTouchHitTolerance = 8;
// Travel before a press becomes a drag: a resting finger wanders more than a mouse.
constexpr double kDragSlop = 4;
constexpr double kTouchSlop = 10;

namespace colours {
const QColor& background()
{
    return ui::palette::hover;
}
const QColor& highlight()
{
    return ui::palette::brandTint;
}
const QColor& floorBorder()
{
    return ui::palette::strongLine;
}
const QColor& grid()
{
    return ui::palette::hairline;
}
const QColor& accent()
{
    return ui::palette::brand;
}
} // namespace colours

// The braces fill FloorTableStyle by position, so the values must stay in the order of its fields.
pos::kit::FloorTableStyle styleOf(const pos::PosTable& table)
{
    if (table.active)
        return {ui::palette::brandTint, ui::palette::brand, ui::palette::strongLine, 1};
    return {ui::palette::hover, ui::palette::faint, ui::palette::hairline, 1};
}

bool hasModifier(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier);
}

// The mean of the points. An empty list gives (0, 0) instead of a division by zero.
QPointF focalOf(const QList<QPointF>& points)
{
    QPointF sum;
    for (const QPointF& p : points)
        sum += p;
    return points.isEmpty() ? sum : sum / double(points.size());
}

/// The mean distance of the points from their focal point (0 for one point).
double spanOf(const QList<QPointF>& points)
{
    // Two fingers 100 pixels apart are each 50 from their middle, so the span is 50. Only the
    // ratio of two spans is used, by updatePinch(), so the unit does not matter there.
    const QPointF focal = focalOf(points);
    double sum = 0;
    for (const QPointF& p : points)
        sum += QLineF(focal, p).length();
    return points.isEmpty() ? 0 : sum / double(points.size());
}

} // namespace

// ----- accessibility

/// One painted table or floor item as an accessible object: its name, its place on screen, and
/// whether it is selected; pressing it selects it alone, toggling adds or removes it.
class LayoutElementAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    LayoutElementAccessible(LayoutCanvas* canvas, QString id)
        : m_canvas(canvas)
        , m_id(std::move(id))
    {
    }

    // Looks the element up by id on each call and stores no copy, so an interface held by a screen
    // reader follows later content. Once the element or the canvas is gone the result is empty and
    // isValid() turns false.
    [[nodiscard]] std::optional<pos::LayoutElement> element() const
    {
        if (!m_canvas)
            return std::nullopt;
        for (const pos::LayoutElement& e : m_canvas->elements()) {
            if (pos::layoutIdOf(e) == m_id)
                return e;
        }
        return std::nullopt;
    }

    bool isValid() const override { return element().has_value(); }
    // The element is only painted and has no QObject of its own. Qt therefore has no object whose
    // end would remove this interface, which is why dropAccessibleChildren() deletes it by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_canvas ? m_canvas->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return m_canvas ? QAccessible::queryAccessibleInterface(m_canvas.data()) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override { }
    QAccessible::Role role() const override { return QAccessible::Graphic; }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name)
            return {};
        const auto e = element();
        if (!e)
            return {};
        if (const auto* table = std::get_if<pos::PosTable>(&*e))
            return QStringLiteral("Masa %1, %2")
                .arg(table->name, table->active ? QStringLiteral("%1 kişi").arg(table->seats) : QStringLiteral("Pasif"));
        // The variant holds a floor item here, since the table case has already returned.
        return pos::kit::floorItemAccessibleName(std::get<pos::PosFloorItem>(*e));
    }

    QRect rect() const override
    {
        const auto e = element();
        if (!e)
            return {};
        // The box goes from plan units to canvas pixels and then to screen coordinates, so the
        // answer follows the current pan and zoom.
        const QRectF local = pos::floorPixelRect(pos::layoutBoxOf(*e), m_canvas->origin(), m_canvas->scale());
        return QRect(m_canvas->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = m_canvas && m_canvas->m_selection.contains(m_id);
        const auto e = element();
        // An element is only found while the canvas exists, so the right-hand side is not reached
        // with a null m_canvas.
        state.invisible = !e || !m_canvas->isVisible();
        if (e && m_canvas) {
            // A zoomed or panned plan can leave an element wholly outside the widget; it is then
            // off screen but still a valid child.
            const QRectF local = pos::floorPixelRect(pos::layoutBoxOf(*e), m_canvas->origin(), m_canvas->scale());
            state.offscreen = !local.intersects(QRectF(m_canvas->rect()));
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt finds the action interface through this cast. Without it the press and toggle actions
        // below would not be offered.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString& name) override
    {
        if (!m_canvas || !isValid() || !m_canvas->m_callbacks.onSelect)
            return;
        // Works on a copy and reports it through onSelect, as tap() does: press acts like a plain
        // tap, toggle like a tap with a modifier key. m_selection itself changes when setContent()
        // brings the new set.
        QSet<QString> selection = m_canvas->m_selection;
        if (name == pressAction()) {
            selection = {m_id};
        } else if (name == toggleAction()) {
            if (!selection.remove(m_id))
                selection.insert(m_id);
        } else {
            return;
        }
        m_canvas->m_callbacks.onSelect(selection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // A guarded pointer, because an accessibility client may still ask after the canvas is
    // destroyed; the methods test it for null.
    QPointer<LayoutCanvas> m_canvas;
    QString m_id;
};

/// The canvas with one accessible child per painted element, in drawing order.
class LayoutCanvasAccessible final : public QAccessibleWidget {
public:
    explicit LayoutCanvasAccessible(LayoutCanvas* canvas)
        : QAccessibleWidget(canvas, QAccessible::Canvas)
    {
    }

    [[nodiscard]] LayoutCanvas* canvas() const { return static_cast<LayoutCanvas*>(widget()); }

    // Must equal the size of elements(), because child() and indexOfChild() count through that
    // list: items first, then tables.
    int childCount() const override { return int(canvas()->m_items.size() + canvas()->m_tables.size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<pos::LayoutElement> all = canvas()->elements();
        if (index < 0 || index >= all.size())
            return nullptr;
        // The interface is made the first time it is asked for and found again by id afterwards,
        // so repeated calls give the same object.
        return QAccessible::accessibleInterface(canvas()->accessibleChildId(pos::layoutIdOf(all[index])));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QList<pos::LayoutElement> all = canvas()->elements();
        for (qsizetype i = 0; i < all.size(); ++i) {
            // Reads the map directly instead of calling accessibleChildId(), so a search does not
            // create interfaces for elements nobody has asked about. The default 0 marks an
            // element without one.
            const unsigned id = canvas()->m_accessibleChildren.value(pos::layoutIdOf(all[i]), 0);
            if (id && QAccessible::accessibleInterface(id) == child)
                return int(i);
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Screen position to canvas pixels to plan units, then the same hit test as a tap. Its
        // tolerance follows the pointer kind last used on the canvas.
        const QPointF local = canvas()->mapFromGlobal(QPointF(x, y));
        const auto element = canvas()->elementAt(canvas()->toUnit(local));
        if (!element)
            return nullptr;
        return QAccessible::accessibleInterface(canvas()->accessibleChildId(pos::layoutIdOf(*element)));
    }
};

namespace {

QAccessibleInterface* canvasAccessibleFactory(const QString& className, QObject* object)
{
    // Qt offers objects of other classes to the factory too, so the name and the widget flag are
    // checked before the cast. A null result lets Qt try other factories.
    if (className == QLatin1String(LayoutCanvas::staticMetaObject.className()) && object && object->isWidgetType())
        return new LayoutCanvasAccessible(static_cast<LayoutCanvas*>(object));
    return nullptr;
}

} // namespace

unsigned LayoutCanvas::accessibleChildId(const QString& id)
{
    if (const auto found = m_accessibleChildren.constFind(id); found != m_accessibleChildren.constEnd())
        return *found;
    // Registering hands the interface to Qt's cache, which owns it until
    // deleteAccessibleInterface() is called with this id. The map remembers the id for that call.
    const unsigned made = QAccessible::registerAccessibleInterface(new LayoutElementAccessible(this, id));
    m_accessibleChildren.insert(id, made);
    return made;
}

// Deletes the interfaces of elements that are no longer in m_tables or m_items, or every one when
// all is true. For a partial drop the two lists must already hold the new content.
void LayoutCanvas::dropAccessibleChildren(bool all)
{
    if (m_accessibleChildren.isEmpty())
        return;
    QSet<QString> present;
    if (!all) {
        for (const pos::PosTable& table : m_tables)
            present.insert(table.id);
        for (const pos::PosFloorItem& item : m_items)
            present.insert(item.id);
    }
    for (auto it = m_accessibleChildren.begin(); it != m_accessibleChildren.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        // erase() returns the next entry, so the loop advances either here or with ++it, but not
        // both.
        it = m_accessibleChildren.erase(it);
    }
}

LayoutCanvas::~LayoutCanvas()
{
    dropAccessibleChildren(true);
}

// ----- view controller

void LayoutViewController::fit()
{
    // Zoom 1 without a pan is the whole plan centred in the widget, because fitScale() fits it and
    // origin() centres it.
    m_zoom = 1;
    m_pan = {};
    Q_EMIT changed();
}

void LayoutViewController::set(QPointF pan, double zoom)
{
    // Only the zoom is limited; the pan is taken as given. A caller that derives the pan from a
    // zoom has to clamp that zoom first, or the two would not match.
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
    // Qt no longer clears the background before a paint, so paintCanvas() has to fill the widget
    // itself before it draws.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without this attribute the widget gets no touch events, and event() could not tell fingers
    // from a mouse.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMinimumSize(120, 120);
    static std::once_flag factory;
    // One factory serves all canvases, so it is installed with the first one and not again.
    std::call_once(factory, [] { QAccessible::installFactory(canvasAccessibleFactory); });
    m_longPress = new core::Timer(this);
    connect(m_longPress, &core::Timer::timeout, this, &LayoutCanvas::longPress);
    // The view must not be null: scale() and origin() read it unchecked. Each change of pan or
    // zoom moves the whole picture, hence the full update.
    connect(m_view, &LayoutViewController::changed, this, qOverload<>(&QWidget::update));
    refreshAccessibleName();
}

void LayoutCanvas::setContent(const pos::PosArea& area, const QList<pos::PosTable>& tables, const QList<pos::PosFloorItem>& items,
                              const QSet<QString>& selection, bool snap)
{
    // The comparisons with the old content have to come before the members are overwritten further
    // down.
    const bool areaChanged = area != m_area;
    const bool countChanged = tables.size() != m_tables.size() || items.size() != m_items.size();
    // Only the changed elements' old and new places are repainted when nothing else changed.
    bool whole = areaChanged || selection != m_selection || tables.size() != m_tables.size() || items.size() != m_items.size();
    QRectF dirty;
    // Scale and origin are taken with the old plan size. They serve the partial repaint, which is
    // only used when the area, and with it the plan size, is unchanged.
    const double k = scale();
    const QPointF o = origin();
    const auto mark = [&](const pos::FloorBox& box) { dirty |= pos::floorPixelRect(box, o, k); };
    bool tablesChanged = areaChanged || tables.size() != m_tables.size();
    if (!whole) {
        for (qsizetype i = 0; i < tables.size(); ++i) {
            if (tables[i] == m_tables[i])
                continue;
            tablesChanged = true;
            // A change of id, seats or shape gives up the partial repaint. A table that only
            // moved, for instance, just marks its old and new box.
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
        // A full repaint is already certain, but the chairs still depend on whether any table
        // differs, for example when a selection change and a move arrive together.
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
                // Chairs are matched by table id and not by index, so a reordered list still finds
                // its old ones. An unchanged table keeps its fitted chairs during the gesture.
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
    // Runs after m_tables and m_items are replaced, because it compares the registered ids with
    // them.
    dropAccessibleChildren(false);
    // Assistive clients are told to read the children again when the number of elements changed,
    // and only if accessibility is in use.
    if (countChanged && QAccessible::isActive()) {
        QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
    // Without a usable scale the marked rectangles mean nothing, so the whole widget is repainted.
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
    // m_chairs is read with the indexes of m_tables, so it has to be rebuilt whenever that list is
    // replaced.
    m_chairs = pos::floorFittedChairs(m_tables);
}

void LayoutCanvas::refreshAccessibleName()
{
    // One pass over the pattern: a "%2" typed into the area name stays text.
    setAccessibleName(QStringLiteral("Masa planı: %1, %2 masa").arg(m_area.name, QString::number(m_tables.size())));
}

double LayoutCanvas::fitScale() const
{
    const double w = width();
    const double h = height();
    // Zero means "no size yet", and callers test for it before they divide or draw.
    if (!(w > 0) || !(h > 0))
        return 0;
    // The tighter direction decides. A plan of 1000 by 600 units in an 800 by 600 widget gives 768
    // / 1038 = 0.74 across and 568 / 638 = 0.89 down, so 0.74 is used. The lower bound keeps the
    // scale positive when the widget is smaller than the 32 pixel margin.
    return std::max(0.01, std::min((w - 32) / (double(m_width) + 38), (h - 32) / (double(m_height) + 38)));
}

double LayoutCanvas::scale() const
{
    return fitScale() * m_view->zoom();
}

QPointF LayoutCanvas::origin() const
{
    // The pixel of the plan's top left corner. The plan is centred at the current scale and then
    // shifted by the pan, so the pan is in pixels and (0, 0) means centred.
    const double k = scale();
    return QPointF((width() - double(m_width) * k) / 2, (height() - double(m_height) * k) / 2) + m_view->pan();
}

QPointF LayoutCanvas::toUnit(QPointF pixel) const
{
    const double k = scale();
    // The inverse of toPixel(). Without a scale it returns (0, 0) instead of dividing by zero.
    return k > 0 ? (pixel - origin()) / k : QPointF();
}

QPointF LayoutCanvas::toPixel(QPointF unit) const
{
    return origin() + unit * scale();
}

// Items before tables is the drawing order, with tables on top. The accessible child indexes
// depend on it too.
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
    // Handles exist for a lone selected element only. A selected id that is no longer in the
    // content also gives no result.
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
    const double t = (m_pointer == PointerKind::touch ? kTouchHitTolerance : kHitTolerance) / k;
    // Tables are tried before items and both lists from the back, so the element drawn on top wins
    // where several overlap.
    for (qsizetype i = m_tables.size() - 1; i >= 0; --i) {
        const pos::PosTable& table = m_tables[i];
        if (pos::floorHits(pos::FloorBox::table(table), unit, t, table.shape == pos::PosTableShape::round))
            return table;
    }
    // Items get a reach of at least 4 pixels, so a mouse has 4 instead of 2 while a finger keeps
    // its 8. This helps with thin items.
    const double grow = std::max(t, 4 / k);
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        const pos::FloorBox box = pos::FloorBox::item(m_items[i]);
        // The point is turned into the item's own unrotated frame, so a plain rectangle test works
        // at any rotation.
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
    for (pos::LayoutHandle handle :
         {pos::LayoutHandle::topLeft, pos::LayoutHandle::top, pos::LayoutHandle::topRight, pos::LayoutHandle::right, pos::LayoutHandle::bottomRight,
          pos::LayoutHandle::bottom, pos::LayoutHandle::bottomLeft, pos::LayoutHandle::left}) {
        const QPoint f = pos::layoutHandleFactors(handle);
        // A zero factor puts the handle in the middle of a side. It is left out when that side is
        // shorter than four handles, which is 40 pixels at a handle size of 10, so it does not
        // crowd the corners.
        if (f.x() == 0 && box.w * k < 4 * handleSize())
            continue;
        if (f.y() == 0 && box.h * k < 4 * handleSize())
            continue;
        const QPointF unit = centre + pos::floorRotateVector(QPointF(f.x() * box.w / 2, f.y() * box.h / 2), box.rotation);
        handles.resize.append({handle, toPixel(unit)});
    }
    const QPointF top = toPixel(centre + pos::floorRotateVector(QPointF(0, -box.h / 2), box.rotation));
    // The lever is added in pixels, after the conversion, so the rotate handle keeps its distance
    // from the element at each zoom. It points along the element's own upward direction.
    handles.rotate = top + pos::floorRotateVector(QPointF(0, -1), box.rotation) * rotateLever();
    return handles;
}

std::optional<LayoutCanvas::HandleHit> LayoutCanvas::handleAt(QPointF pixel) const
{
    const auto element = single();
    if (!element)
        return std::nullopt;
    const Handles handles = handlesOf(*element);
    const auto distance = [pixel](QPointF p) { return std::hypot(p.x() - pixel.x(), p.y() - pixel.y()); };
    const double radius = m_pointer == PointerKind::touch ? kTouchHandleRadius : kHandleRadius;
    // The rotate handle is tested first and wins over a resize handle within reach. The topLeft in
    // the result is only a filler, as the gesture does not use it when rotating.
    if (distance(handles.rotate) <= radius)
        return HandleHit {true, pos::LayoutHandle::topLeft};
    std::optional<HandleHit> best;
    double bestDistance = radius;
    for (const auto& [handle, point] : handles.resize) {
        const double d = distance(point);
        // The nearest handle within the radius wins. This matters for touch, where the 24 pixel
        // radius can cover several handles at once.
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
    // Keeps the plan point under the pixel in place. Since pixel = centred + pan + unit * k, the
    // new pan is pixel - unit * k - centred. The zoom is clamped before that, or the plan would
    // slide once the limit is reached.
    const QPointF unit = toUnit(pixel);
    const double z = std::clamp(zoom, kZoomLow, kZoomHigh);
    const double k = fit * z;
    const QPointF centred((width() - double(m_width) * k) / 2, (height() - double(m_height) * k) / 2);
    m_view->set(pixel - unit * k - centred, z);
}

double LayoutCanvas::handleSize()
{
    // The drawn size follows the interface density, while the reach in handleAt() follows the
    // pointer kind. The two can differ, as with a finger on a dense layout.
    return ui::isTouchDensity() ? 16 : 10;
}

double LayoutCanvas::rotateLever()
{
    return ui::isTouchDensity() ? 40 : 26;
}

// ----- gestures

LayoutCanvas::PointerKind LayoutCanvas::kindOf(const QPointingDevice* device)
{
    // An unknown device counts as a mouse here; touchInput() turns that answer into touch for its
    // own events.
    if (!device)
        return PointerKind::mouse;
    switch (device->type()) {
    case QInputDevice::DeviceType::TouchScreen:
        return PointerKind::touch;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
        return PointerKind::stylus;
    default:
        return PointerKind::mouse;
    }
}

void LayoutCanvas::mousePressEvent(QMouseEvent* event)
{
    if (m_touching)
        return; // the touch sequence in progress has the canvas
    setFocus(Qt::MouseFocusReason);
    // Kept for the whole gesture: it sets the hit tolerances, the drag slop and what a drag on
    // empty floor does.
    m_pointer = kindOf(event->pointingDevice());
    const QPointF point = event->position();
    if (event->button() == Qt::MiddleButton) {
        m_middlePan = true;
        // The pan is later worked out from this start point and start pan, not added up move by
        // move.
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
    m_longPressed = false;
    m_longPressClaimed = false;
    // A pen has no modifier keys at hand, so holding it still toggles the selection as it does for
    // a finger. A mouse does not start the timer.
    if (m_pointer == PointerKind::stylus)
        startLongPress();
    event->accept();
}

void LayoutCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_touching)
        return;
    const QPointF point = event->position();
    if (m_middlePan) {
        m_view->set(m_startPan + (point - m_startPixel), m_view->zoom());
        return;
    }
    // After a long press has toggled an element, the rest of this press does nothing, so a small
    // wobble does not drag what was just chosen.
    if (!m_pressed || m_longPressClaimed)
        return;
    if (!m_dragging) {
        if (QLineF(point, m_pressPoint).length() < (m_pointer == PointerKind::mouse ? kDragSlop : kTouchSlop))
            return;
        m_longPress->stop();
        m_dragging = true;
        // Starts from the press point and not from the current one, so the element or handle first
        // pressed is taken even if the pointer has left it within the slop.
        startGesture(m_pressPoint, event->modifiers());
    }
    updateGesture(point);
}

void LayoutCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_touching)
        return;
    if (m_middlePan) {
        m_middlePan = false;
        return;
    }
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    m_longPress->stop();
    if (m_dragging) {
        m_dragging = false;
        endGesture(event->modifiers());
    } else if (!m_longPressed) {
        tap(event->position(), event->modifiers());
    }
}

bool LayoutCanvas::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touchInput(static_cast<QTouchEvent*>(event));
        // An ignored touch, such as one from a touch pad, reports false and leaves the input to
        // the mouse handlers.
        return event->isAccepted();
    default:
        return QWidget::event(event);
    }
}

void LayoutCanvas::touchInput(QTouchEvent* event)
{
    if (event->type() == QEvent::TouchBegin && event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchPad) {
        // A touch pad's points lie on the pad, not on the screen: it stays a mouse.
        event->ignore();
        return;
    }
    event->accept();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->type() == QEvent::TouchCancel) {
        // The system took the touch: what was accepted so far stays.
        if (m_touching && m_dragging)
            endGesture(modifiers);
        endTouch();
        return;
    }
    // Splits the points into those still on the screen and the one just lifted. The count of the
    // first group drives the rest of the method.
    QList<QPointF> down;
    QPointF released;
    for (const QEventPoint& point : event->points()) {
        if (point.state() == QEventPoint::Released)
            released = point.position();
        else
            down.append(point.position());
    }
    if (event->type() == QEvent::TouchBegin) {
        // Clears what an earlier touch may have left behind. It also sets the finger count to 0,
        // which makes the check further down see this finger as the first.
        endTouch();
        setFocus(Qt::MouseFocusReason);
        m_middlePan = false;
        m_pointer = kindOf(event->pointingDevice());
        if (m_pointer == PointerKind::mouse)
            m_pointer = PointerKind::touch; // a touch event from an unnamed device: fingers
        m_touching = true;
        m_pressed = true;
        m_pressPoint = focalOf(down);
    }
    if (!m_touching)
        return;
    if (down.isEmpty()) {
        // The last finger left.
        const bool wasTap = !m_dragging && !m_longPressed && !m_multiTouch;
        // The tap decision above is taken before endTouch() clears the flags it reads.
        if (m_dragging)
            endGesture(modifiers);
        endTouch();
        if (wasTap)
            tap(released, modifiers);
        return;
    }
    // Comes after the test for the last finger, so that lifting it still ends the touch.
    if (m_longPressClaimed)
        return; // a long press on an element took this touch
    if (down.size() != m_fingers) {
        const qsizetype before = m_fingers;
        m_fingers = down.size();
        if (m_fingers >= 2) {
            // A second finger makes any one-finger edit end where it is and the touch a pinch.
            m_multiTouch = true;
            m_longPress->stop();
            if (m_dragging && m_mode != Mode::pinch)
                endGesture(modifiers);
            // The pinch starts afresh whenever the number of fingers changes. Fingers at x = 100
            // and 200 have their middle at 150, and a third at 300 moves it to 200; with the old
            // start values the plan would jump by those 50 pixels.
            beginPinch(down);
            return;
        }
        // The first finger may still become a tap, a long press or a drag, so only the timer
        // starts here.
        if (before == 0) {
            startLongPress();
            return;
        }
        if (m_mode == Mode::pinch) {
            // Down to one finger: the pinch goes on from here and the finger drags the plan.
            beginPinch(down);
            return;
        }
    }
    if (m_mode == Mode::pinch) {
        updatePinch(down);
        return;
    }
    const QPointF point = down.first();
    if (!m_dragging) {
        if (QLineF(point, m_pressPoint).length() < kTouchSlop)
            return;
        m_longPress->stop();
        m_dragging = true;
        startGesture(m_pressPoint, modifiers);
    }
    updateGesture(point);
}

void LayoutCanvas::beginPinch(const QList<QPointF>& points)
{
    m_mode = Mode::pinch;
    // Counts as a drag, so lifting the last finger ends the gesture and is not taken for a tap.
    m_dragging = true;
    m_anchor.reset();
    m_group.clear();
    if (m_marquee) {
        m_marquee.reset();
        update();
    }
    m_startPixel = focalOf(points);
    // The plan point under the middle of the fingers. updatePinch() keeps it there, which makes
    // one movement both zoom and pan.
    m_startUnit = toUnit(m_startPixel);
    m_startZoom = m_view->zoom();
    m_startPan = m_view->pan();
    m_startSpan = spanOf(points);
}

void LayoutCanvas::updatePinch(const QList<QPointF>& points)
{
    const double fit = fitScale();
    if (fit <= 0)
        return;
    const QPointF p = focalOf(points);
    const double span = spanOf(points);
    // If the fingers spread from a span of 50 to 75 the factor is 1.5, and a start zoom of 1
    // becomes 1.5. A single finger has span 0 and gets factor 1, so it only pans.
    const double factor = m_startSpan > 0 && span > 0 ? span / m_startSpan : 1;
    const double z = std::clamp(m_startZoom * factor, kZoomLow, kZoomHigh);
    const double k = fit * z;
    const QPointF centred((width() - double(m_width) * k) / 2, (height() - double(m_height) * k) / 2);
    m_view->set(p - m_startUnit * k - centred, z);
}

void LayoutCanvas::startLongPress()
{
    m_longPressed = false;
    m_longPressClaimed = false;
    m_longPress->startOnce(kLongPressMs);
}

void LayoutCanvas::longPress()
{
    // The timer is stopped when a drag, a pinch or a release comes, and the state is checked once
    // more before the selection is changed.
    if (!m_pressed || m_dragging || m_multiTouch || m_pointer == PointerKind::mouse)
        return;
    // Set even on empty floor, so that a long hold there does not clear the selection when it is
    // released.
    m_longPressed = true; // the release is no tap now
    const auto element = elementAt(toUnit(m_pressPoint));
    if (!element)
        return; // on empty floor the finger may still pan
    m_longPressClaimed = true;
    platform::Haptics::current().selectionClick();
    const QString id = pos::layoutIdOf(*element);
    QSet<QString> selection = m_selection;
    if (!selection.remove(id))
        selection.insert(id);
    if (m_callbacks.onSelect)
        m_callbacks.onSelect(selection);
}

void LayoutCanvas::endTouch()
{
    // Resets the touch flags only. Mode, anchor and group belong to endGesture(), which the cancel
    // and last-finger paths call first when a drag is running.
    m_longPress->stop();
    m_touching = false;
    m_pressed = false;
    m_dragging = false;
    m_multiTouch = false;
    m_longPressed = false;
    m_longPressClaimed = false;
    m_fingers = 0;
}

void LayoutCanvas::startGesture(QPointF start, Qt::KeyboardModifiers modifiers)
{
    m_startPixel = start;
    m_startUnit = toUnit(start);
    m_startPan = m_view->pan();
    m_group.clear();
    m_anchor.reset();
    // Handles come before elements, because they stick out from the selected element and may lie
    // over a neighbour.
    if (const auto hit = handleAt(start)) {
        m_mode = hit->rotate ? Mode::rotate : Mode::resize;
        m_handle = hit->handle;
        // handleAt() only reports a hit when single() has a value, so the dereference on the next
        // line holds.
        m_anchor = single();
        m_group = {*m_anchor};
    } else if (const auto element = elementAt(m_startUnit)) {
        const QString id = pos::layoutIdOf(*element);
        QSet<QString> selection = m_selection;
        // Dragging an element that is not selected selects it first, alone or, with a modifier
        // key, along with the others. Dragging a selected one keeps the selection and moves the
        // whole group.
        if (!selection.contains(id)) {
            if (hasModifier(modifiers))
                selection.insert(id);
            else
                selection = {id};
            // Set here without waiting for setContent(), because the group below is gathered from
            // m_selection.
            m_selection = selection;
            if (m_callbacks.onSelect)
                m_callbacks.onSelect(selection);
        }
        m_anchor = element;
        // The group is a snapshot from the start of the drag. Each update is worked out from it
        // and the total travel, so snapping and limits do not add up from move to move.
        for (const pos::LayoutElement& e : elements()) {
            if (m_selection.contains(pos::layoutIdOf(e)))
                m_group.append(e);
        }
        m_mode = Mode::move;
    } else if (m_pointer == PointerKind::mouse) {
        m_mode = Mode::band;
        m_marquee = QRectF(m_startUnit, QSizeF(0, 0));
        update();
        // A band or a pan changes no element, so both return before onBeginChange. For a move,
        // resize or turn that callback runs once, ahead of the first onReplace.
        return;
    } else {
        m_mode = Mode::pan; // a finger or a pen on empty floor moves the plan
        return;
    }
    if (m_callbacks.onBeginChange)
        m_callbacks.onBeginChange();
}

void LayoutCanvas::updateGesture(QPointF point)
{
    // The travel since the gesture began, in plan units, not since the last event.
    const QPointF d = toUnit(point) - m_startUnit;
    switch (m_mode) {
    case Mode::move: {
        const auto moved = pos::layoutMoveGroup(m_group, *m_anchor, d.x(), d.y(), m_width, m_height, m_snap);
        if (m_callbacks.onReplace)
            m_callbacks.onReplace(moved);
        break;
    }
    case Mode::resize: {
        // An empty result proposes nothing, so the element stays as it was last shown.
        if (const auto resized = pos::layoutResize(*m_anchor, m_handle, d, m_width, m_height, m_snap); resized && m_callbacks.onReplace)
            m_callbacks.onReplace({*resized});
        break;
    }
    case Mode::rotate: {
        const QPointF v = toUnit(point) - pos::layoutBoxOf(*m_anchor).center();
        // Less than one unit from the centre the direction would jump wildly, so the last angle
        // stays.
        if (std::hypot(v.x(), v.y()) < 1)
            break;
        // The y axis points down and the rotate handle stands above the element, hence the 90
        // degrees: a pointer straight above gives -90 + 90 = 0, one to the right gives 0 + 90 =
        // 90.
        const double angle = std::atan2(v.y(), v.x()) * 180 / M_PI + 90;
        if (const auto turned = pos::layoutRotateTo(*m_anchor, angle, m_width, m_height); turned && m_callbacks.onReplace)
            m_callbacks.onReplace({*turned});
        break;
    }
    case Mode::band:
        // A drag up or to the left would give a negative size, which the overlap test in
        // endGesture() could not use.
        m_marquee = QRectF(m_startUnit, toUnit(point)).normalized();
        update();
        break;
    case Mode::pan:
        m_view->set(m_startPan + (point - m_startPixel), m_view->zoom());
        break;
    case Mode::pinch:
        updatePinch({point});
        break;
    case Mode::none:
        break;
    }
}

void LayoutCanvas::endGesture(Qt::KeyboardModifiers modifiers)
{
    const Mode ended = m_mode;
    if (ended == Mode::band && m_marquee) {
        const QRectF band = *m_marquee;
        // With a modifier key the band adds to the selection, otherwise it replaces it. A band
        // over nothing therefore clears the selection.
        QSet<QString> chosen = hasModifier(modifiers) ? m_selection : QSet<QString>();
        for (const pos::LayoutElement& e : elements()) {
            // Tests the upright bounds of the rotated element and needs a real overlap in both
            // directions. An element from 100 to 180 and a band from 150 to 300 share 30 units and
            // match; a band that starts at 180 shares 0 and does not.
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
    // setContent() gave the changed tables unfitted chairs during the gesture, so all of them are
    // fitted again now. m_mode is already none, so a later setContent() does the full fitting too.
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
        // A plain tap on empty floor clears the selection. With a modifier key it changes nothing,
        // so a near miss does not lose a selection built up piece by piece.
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
    // Touch pads may report exact pixels, which are preferred; a plain wheel reports only angle
    // steps.
    QPointF delta = pixels.isNull() ? QPointF(event->angleDelta()) : QPointF(pixels);
    // Qt reports a forward (upward) wheel as positive; scrolling down is a positive travel.
    delta = -delta;
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        // The exponential makes equal steps forward and back cancel out. A forward step of 120 is
        // -120 after the sign change, so the zoom grows by exp(0.4), about 1.49 times. zoomAt()
        // clamps the result.
        zoomAt(event->position(), m_view->zoom() * std::exp(-delta.y() / 300));
        return;
    }
    // Swaps the axes, so a wheel that only turns up and down moves the plan sideways.
    if (event->modifiers() & Qt::ShiftModifier)
        delta = QPointF(delta.y(), delta.x());
    // Scrolling down by 120 lowers the pan by 120, so the plan moves up.
    m_view->set(m_view->pan() - delta, m_view->zoom());
}

void LayoutCanvas::keyPressEvent(QKeyEvent* event)
{
    // The callback sees each key first and returns true when it has used it. Other keys get the
    // default handling, which passes them on to the parent.
    if (m_callbacks.onKey && m_callbacks.onKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Qt asks this before it moves the focus with Tab. A refusal lets the key go on to
// keyPressEvent(), and so to onKey.
bool LayoutCanvas::focusNextPrevChild(bool)
{
    return false; // Tab and arrows stay with the canvas
}

void LayoutCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    // An enter event that is not accepted keeps Qt from offering the drop here, so foreign data
    // also leaves the highlight off.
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
    // Data that does not parse is not accepted as a drop; the highlight has already been removed
    // by then.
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

// The same result as dropEvent() for a caller that carries the entry itself. The pixel is in
// canvas coordinates, because toUnit() expects those.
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
    // Fills the whole widget before the scale is checked, so there is a background even when no
    // plan can be drawn.
    painter.fillRect(rect(), m_dropHover ? colours::highlight() : colours::background());
    const double k = scale();
    if (!(k > 0))
        return;
    // A null rectangle means paint everything.
    painter.setClipRect(dirty.isNull() ? rect() : dirty);
    const QRectF visible = QRectF(dirty.isNull() ? rect() : dirty);
    const double reach = 30 * k + 4; // chairs beyond a table's box
    const QPointF o = origin();
    const QRectF floor(o, QSizeF(double(m_width) * k, double(m_height) * k));
    painter.fillRect(floor, pos::kit::floorColours::floor);
    // Grid
    const double step = 50 * k < 12 ? 200 : 50;
    painter.save();
    QPen gridPen(colours::grid());
    gridPen.setWidthF(1);
    painter.setPen(gridPen);
    painter.setOpacity(0.7);
    // Lines are 50 units apart, or 200 where 50 would be closer than 12 pixels: at 0.2 pixels per
    // unit, 50 units are only 10 pixels, so the step is 200 units or 40 pixels. The loops start
    // one step in because the border is drawn separately.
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
            pos::kit::paintFloorDecor(painter, placed, item, k);
    }

    // Text shrinks with the plan but stays within limits: 18 at full scale or above, 9 at 0.5, and
    // never below 7.
    const QFont nameFont = ui::appFont(std::clamp(18 * k, 7.0, 18.0), QFont::Bold);
    const QFont smallFont = ui::appFont(std::clamp(11.5 * k, 6.0, 11.5), QFont::Normal);
    for (qsizetype i = 0; i < m_tables.size(); ++i) {
        const pos::PosTable& table = m_tables[i];
        // The box is widened by the reach of the chairs, or a table just outside the repainted
        // part would lose the chairs that stick into it.
        if (!pos::floorPixelRect(pos::FloorBox::table(table), o, k).adjusted(-reach, -reach, reach, reach).intersects(visible))
            continue;
        // A table without an entry in m_chairs is drawn without chairs.
        const QList<pos::FloorChair>& chairs = i < m_chairs.size() ? m_chairs[i] : QList<pos::FloorChair>();
        auto shape = m_shapes.find(table.id);
        // Shapes are kept per table id and built again only when the table, its chairs or the
        // scale no longer match. A change of pan or selection reuses them.
        if (shape == m_shapes.end() || !shape->sameAs(table, chairs, k))
            shape = m_shapes.insert(table.id, pos::kit::FloorTableShape(table, chairs, k));
        const QRectF placed = pos::floorPixelRect(pos::FloorBox::table(table), o, k);
        shape->paint(painter, placed, styleOf(table));
        // On a table smaller than 24 by 18 pixels a label would not be readable, so only the shape
        // is drawn.
        if (placed.width() < 24 || placed.height() < 18)
            continue;
        const QString second = table.active ? QStringLiteral("%1 kişi").arg(table.seats) : QStringLiteral("Pasif");
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF smallMetrics(smallFont);
        const double blockH = nameMetrics.height() + smallMetrics.height();
        const QPointF c = placed.center();
        // The label stays on its table: a name wider than the table is shortened, never drawn
        // across its neighbours or past the floor's edge.
        const double room = std::max(0.0, placed.width() - 6);
        painter.setFont(nameFont);
        painter.setPen(table.active ? ui::palette::ink : ui::palette::faint);
        painter.drawText(QRectF(c.x() - room / 2, c.y() - blockH / 2, room, nameMetrics.height()), Qt::AlignCenter,
                         nameMetrics.elidedText(table.name, Qt::ElideRight, room));
        painter.setFont(smallFont);
        painter.setPen(ui::palette::muted);
        painter.drawText(QRectF(c.x() - room / 2, c.y() - blockH / 2 + nameMetrics.height(), room, smallMetrics.height()), Qt::AlignCenter,
                         smallMetrics.elidedText(second, Qt::ElideRight, room));
    }

    // Selection outlines
    QPen outline(colours::accent());
    outline.setWidthF(2);
    painter.setBrush(Qt::NoBrush);
    // Outlines come after all tables, so no neighbour covers them.
    for (const pos::LayoutElement& e : elements()) {
        if (!m_selection.contains(pos::layoutIdOf(e)))
            continue;
        const pos::FloorBox box = pos::layoutBoxOf(e);
        const QPointF c = toPixel(box.center());
        painter.save();
        // The painter turns about the element's centre, so the outline can be drawn as an upright
        // shape around (0, 0).
        painter.translate(c);
        painter.rotate(double(box.rotation));
        painter.setPen(outline);
        // Three pixels outside the box on each side, whatever the zoom: a box 40 pixels wide gets
        // an outline 46 wide.
        const QRectF r(-(box.w * k + 6) / 2, -(box.h * k + 6) / 2, box.w * k + 6, box.h * k + 6);
        const auto* table = std::get_if<pos::PosTable>(&e);
        if (table && table->shape == pos::PosTableShape::round)
            painter.drawEllipse(r);
        else
            painter.drawRect(r);
        painter.restore();
    }
    if (m_marquee) {
        // The band is kept in plan units and converted on each paint, so it stays on the same part
        // of the floor if the view changes.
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
        // The stem starts at the middle of the top side, even when the box is too narrow to have a
        // handle there.
        const QPointF top = toPixel(box.center() + pos::floorRotateVector(QPointF(0, -box.h / 2), box.rotation));
        QPen stem(colours::accent());
        stem.setWidthF(1.5);
        painter.setPen(stem);
        painter.drawLine(top, handles.rotate);
        painter.setBrush(pos::kit::floorColours::floor);
        const double s = handleSize();
        for (const auto& [handle, point] : handles.resize)
            painter.drawRoundedRect(QRectF(point.x() - s / 2, point.y() - s / 2, s, s), 2, 2);
        // The rotate knob is a little larger than the square handles, 13 pixels for a handle of
        // 10, which leaves room for the icon inside.
        const double d = 1.3 * s;
        painter.drawEllipse(QRectF(handles.rotate.x() - d / 2, handles.rotate.y() - d / 2, d, d));
        ui::paintIcon(painter, ui::Icon::refresh, QRectF(handles.rotate.x() - s / 2, handles.rotate.y() - s / 2, s, s), colours::accent());
    }
}

} // namespace features::floor_layout
