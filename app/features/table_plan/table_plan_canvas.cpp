/*
 * Shows one area's floor plan with a button per table, and turns taps, held presses, drags and
 * Ctrl with the wheel into table actions or a new zoom. New data enters through setContent, which
 * updates the tiles in place when the table ids are unchanged and rebuilds them otherwise.
 * relayout works out the fitted scale and origin, then sends fitted rectangles through m_zoom to
 * place tiles and item marks and to draw the floor image, so a change to m_zoom needs a relayout
 * to be seen. m_tiles, m_views and m_chairs are matched by index and must keep one order.
 */
#include "features/table_plan/table_plan_canvas.h"

#include "base/money.h"
#include "base/timer.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/figures.h"
#include "ui/status.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <mutex>

#include <algorithm>
#include <cmath>

namespace features::table_plan {

namespace {

constexpr double kHitMargin = 4; // logical pixels around a table's body that still take taps
constexpr double kFloorGrowth = 24; // floor units around the plan's content
constexpr double kLargestZoom = 4;
constexpr int kZoomBarInset = 8; // the zoom bar's distance from the frame's bottom right corner
// Stands in, in floor units, for an area without a stored size when the plan has no content to
// measure. With kFloorGrowth on both sides, 1000 by 625 becomes bounds of 1048 by 673.
constexpr qint64 kDefaultAreaWidth = 1000;
constexpr qint64 kDefaultAreaHeight = 625;
constexpr int kSplashMs = 300; // the touch ink's splash grows from the press over this time
constexpr int kInkFadeMs = 200; // and fades after the press ends
constexpr double kInkHighlight = 0.08; // the ink over the whole table while pressed
constexpr double kInkSplash = 0.10; // the splash over it

/// The amber of a requested bill's line inside a table.
const QColor kBillInk {0xA3, 0x5F, 0x00};

/// A green dot with a white ring: the kitchen has something ready for the table.
class ReadyDot final : public QWidget {
public:
    explicit ReadyDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
        // The dot is a child lying over the tile, so without this it would take presses meant for
        // the table.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(tableColours::ready);
        // The 2 px pen is centred on the circle's edge, so the ring runs from 1 to 15 and stays
        // inside the 16 px widget.
        p.drawEllipse(QRectF(2, 2, 12, 12));
    }
};

QAccessibleInterface* floorItemMarkAccessible(const QString& className, QObject* object)
{
    // Qt offers the factory objects of other classes too; returning null for those leaves them to
    // the other factories.
    if (className == QLatin1String(FloorItemMark::staticMetaObject.className()) && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

// One line of a tile's label, measured first and drawn afterwards in the same font. With an icon,
// room for it is added to the line's width.
struct Line {
    QString text;
    QFont font;
    QColor colour;
    ui::Icon icon = ui::Icon::none;
};

} // namespace

// ----- TableTile

TableTile::TableTile(TableView view, Action action, QWidget* parent)
    : QAbstractButton(parent)
    , m_view(std::move(view))
    , m_action(std::move(action))
    , m_longPress(new core::Timer(this))
    , m_readyDot(new ReadyDot(this))
    , m_badge(new ui::CountBadge(0, tableColours::badge, this))
    , m_splash(new QVariantAnimation(this))
    , m_inkFade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("table-") + m_view.table.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_readyDot->setObjectName(QStringLiteral("table-ready-") + m_view.table.id);
    m_badge->setObjectName(QStringLiteral("table-badge-") + m_view.table.id);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_splash->setStartValue(0.0);
    m_splash->setEndValue(1.0);
    m_splash->setDuration(kSplashMs);
    m_splash->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_splash, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_inkFade->setStartValue(1.0);
    m_inkFade->setEndValue(0.0);
    m_inkFade->setDuration(kInkFadeMs);
    connect(m_inkFade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The timer keeps running when the pointer slides off the table, so isDown decides whether the
    // press still counts. Releasing the button state here emits no click, and m_longFired makes
    // the later mouse release end quietly. The action runs last, once the tile's own state is
    // settled.
    connect(m_longPress, &core::Timer::timeout, this, [this] {
        if (!isDown())
            return;
        m_longFired = true;
        setDown(false);
        endInk();
        longPress();
    });
    // Clicks arrive here from the mouse and the keyboard alike. A table that is only known to be
    // occupied ignores a tap, but longPress has no such test and still reports it.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action && !m_view.occupancyOnly())
            m_action(m_view, false);
    });
    refreshMarks();
}

void TableTile::setView(const TableView& view)
{
    // Compared before m_view is overwritten, or the old state would be gone. refreshMarks runs
    // whatever the result, since the tooltip and the accessible name need no repaint of the tile.
    const bool drawnChanged = view.style() != m_view.style() || view.status() != m_view.status() || view.facts() != m_view.facts()
                              || view.totalKurus() != m_view.totalKurus() || view.table != m_view.table || view.entryCount() != m_view.entryCount()
                              || view.occupancyOnly() != m_view.occupancyOnly() || view.hasReady() != m_view.hasReady();
    m_view = view;
    refreshMarks();
    if (drawnChanged)
        update();
}

void TableTile::refreshMarks()
{
    setAccessibleName(m_view.semanticsLabel());
    setToolTip(m_view.idle ? QStringLiteral("30 dakikadır yeni sipariş yok") : QString());
    m_readyDot->setVisible(m_view.hasReady());
    const qint64 entries = m_view.entryCount();
    m_badge->setCount(int(entries));
    // A single entry shows no badge; the count appears from two on.
    m_badge->setVisible(entries > 1);
    const QRectF placed = placedLocal();
    m_readyDot->move(int(std::round(placed.left() + 4 - 2)), int(std::round(placed.top() + 4 - 2)));
    // The size must follow the new count before width is read, because the badge is aligned by its
    // right edge. For a table at 14, 14 that is 80 px wide and a badge 18 px wide, x is 94 + 6 -
    // 18 = 82 and y is 8.
    m_badge->adjustSize();
    m_badge->move(int(std::round(placed.right() + 6 - m_badge->width())), int(std::round(placed.top() - 6)));
}

// Expects a rectangle and a scale that already include the zoom, as relayout passes them. The
// geometry has to be set before placedLocal or refreshMarks is used, since both work from the
// widget's position.
void TableTile::place(const QRectF& placed, double scale, const QList<pos::FloorChair>& chairs)
{
    m_placed = placed;
    m_scale = scale;
    // The shape depends on the table, its chairs and the scale but not on the position, so panning
    // reuses it.
    if (!m_shape.sameAs(m_view.table, chairs, scale))
        m_shape = pos::kit::FloorTableShape(m_view.table, chairs, scale);
    // The widget reaches past the table's box to hold its chairs and the count badge.
    const pos::FloorBox box = pos::FloorBox::table(m_view.table);
    const QRectF bounds = pos::floorRotatedBounds(box);
    double reach = 0;
    for (const pos::FloorChair& chair : chairs) {
        const QRectF c = pos::floorBoundsOf(pos::floorChairPolygon(box, chair));
        // Finds in floor units how far the chairs stick out past the turned table's bounds, on
        // whichever side is worst. Starting from 0 keeps chairs that lie inside from shrinking the
        // margin.
        reach = std::max({reach, bounds.left() - c.left(), c.right() - bounds.right(), bounds.top() - c.top(), c.bottom() - bounds.bottom()});
    }
    // The extra 14 px leave room for what is drawn in pixels whatever the scale, such as the badge
    // 6 px outside the corner. A reach of 12 units at scale 1.5 gives 18 + 14 = 32 px.
    m_margin = std::ceil(reach * scale) + 14;
    const QRectF outer = placed.adjusted(-m_margin, -m_margin, m_margin, m_margin);
    setGeometry(outer.toAlignedRect());
    // While the button is down the ink stays where the press began, even if the layout changes
    // meanwhile.
    if (!isDown())
        m_inkAt = placedLocal().center(); // a press by key spreads from the middle
    refreshMarks();
    update();
}

// The table's rectangle in the tile's own coordinates. Widget geometry is whole pixels, so the
// fraction survives here: a table at 100.4 with a margin of 14 gives a tile at 86 and a local left
// of 14.4.
QRectF TableTile::placedLocal() const
{
    return m_placed.translated(-QPointF(geometry().topLeft()));
}

// The tile's rectangle is larger than the table, so the shape decides what counts as a press.
// QAbstractButton ignores a press refused here, and it goes on to the viewer, where it can start a
// pan.
bool TableTile::hitButton(const QPoint& pos) const
{
    return m_shape.hits(placedLocal(), QPointF(pos), kHitMargin);
}

void TableTile::longPress()
{
    if (m_action)
        m_action(m_view, true);
}

void TableTile::mousePressEvent(QMouseEvent* event)
{
    // QAbstractButton reacts to the left button alone, so a right click is handled here and runs
    // the long-press action at once, without the timer.
    if (event->button() == Qt::RightButton) {
        if (hitButton(event->position().toPoint())) {
            event->accept();
            longPress();
        } else {
            event->ignore();
        }
        return;
    }
    m_longFired = false;
    QAbstractButton::mousePressEvent(event);
    // The base class has applied hitButton by now; a press beside the table leaves the button up
    // and starts neither timer nor ink.
    if (isDown()) {
        m_longPress->startOnce(kLongPressMs);
        startInk(event->position());
    }
}

void TableTile::mouseReleaseEvent(QMouseEvent* event)
{
    m_longPress->stop();
    // Must come before the base class lets the button up: once the splash has finished, isDown is
    // what tells endInk that there is ink to fade.
    endInk();
    // The held press has already run its action, so its release is taken here and does not reach
    // the base class.
    if (m_longFired) {
        m_longFired = false;
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

// Layers go from the bottom up: table, ink, focus line, label. The label comes last so that
// nothing tints or crosses the text.
void TableTile::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter painter(this);
    const QRectF placed = placedLocal();
    m_shape.paint(painter, placed, m_view.style());
    paintInk(painter, placed);
    if (hasFocus()) {
        QPen focus(ui::palette::brand, 2, Qt::DashLine);
        painter.setPen(focus);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(m_shape.outline(placed, 3));
    }
    paintLabel(painter, placed);
}

double TableTile::inkStrength() const
{
    if (isDown())
        return 1;
    // A stopped fade counts as no ink, whatever value the animation still holds.
    return m_inkFade->state() == QAbstractAnimation::Running ? m_inkFade->currentValue().toDouble() : 0;
}

void TableTile::startInk(QPointF at)
{
    m_inkAt = at;
    // A quick second press can arrive during the fade of the first; both animations are stopped so
    // that the splash grows from the start again.
    m_inkFade->stop();
    m_splash->stop();
    m_splash->start();
    update();
}

void TableTile::endInk()
{
    // Without a press or a running animation there is no ink, and starting the fade would flash
    // some at full strength.
    if (m_splash->state() == QAbstractAnimation::Stopped && m_inkFade->state() == QAbstractAnimation::Stopped && !isDown())
        return;
    m_inkFade->stop();
    m_inkFade->start();
    update();
}

void TableTile::paintInk(QPainter& painter, const QRectF& placed) const
{
    const double strength = inkStrength();
    if (strength <= 0)
        return;
    const QPainterPath outline = m_shape.outline(placed);
    const QRectF bounds = outline.boundingRect();
    // The splash reaches the farthest corner of the table from where it was pressed.
    double reach = 0;
    for (const QPointF corner : {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()})
        reach = std::max(reach, QLineF(m_inkAt, corner).length());
    // A stopped splash counts as fully grown. This covers a press held past kSplashMs and a press
    // by key, which does not start the animation.
    const double grown = m_splash->state() == QAbstractAnimation::Running ? m_splash->currentValue().toDouble() : 1.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The splash circle reaches past the table, so the clip keeps it within a round or turned
    // outline.
    painter.setClipPath(outline);
    painter.fillPath(outline, ui::palette::withAlpha(ui::palette::ink, kInkHighlight * strength));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::palette::withAlpha(ui::palette::ink, kInkSplash * strength));
    // The splash starts at 30 percent of its reach to be visible at once: with a reach of 100 px
    // it is 30 px at first, 65 px at half growth and 100 px at the end.
    const double radius = reach * (0.3 + 0.7 * grown);
    painter.drawEllipse(m_inkAt, radius, radius);
    painter.restore();
}

// Collects the lines, measures them as one block, then shrinks the block to fit the table's
// content box and centres it. A box with nothing left after 2 px on each side gets no label.
void TableTile::paintLabel(QPainter& painter, const QRectF& placed) const
{
    const QSizeF box = pos::kit::floorTableContentSize(m_view.table.shape, double(m_view.table.w), double(m_view.table.h), m_view.table.rotation,
                                                       m_scale);
    const QSizeF inner(std::max(0.0, box.width() - 4), std::max(0.0, box.height() - 4));
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    QList<Line> lines;
    lines.append(
        {m_view.table.name, ui::appFont(24, QFont::ExtraBold), m_view.free() ? tableColours::nameFree : tableColours::nameBusy, ui::Icon::none});
    const QFont small = ui::appFont(12, QFont::Medium);
    // The second line follows the table's state: occupied without details, the total of its open
    // checks, or the number of seats when there are none.
    if (m_view.occupancyOnly()) {
        lines.append({QStringLiteral("Dolu"), small, ui::palette::muted, ui::Icon::none});
    } else if (!m_view.checks.isEmpty()) {
        lines.append(
            {core::formatKurus(m_view.totalKurus()), ui::tabularFigures(ui::appFont(13, QFont::Bold)), tableColours::nameBusy, ui::Icon::none});
        // A requested bill takes the place of the facts line, so a label has at most three lines.
        // Round tables get the shorter wording.
        if (m_view.billRequested()) {
            lines.append({m_view.table.shape == pos::PosTableShape::round ? QStringLiteral("Hesap") : QStringLiteral("Hesap istendi"),
                          ui::appFont(12, QFont::Bold), kBillInk, ui::Icon::receipt});
        } else if (!m_view.facts().isEmpty()) {
            lines.append({m_view.facts(), m_view.idle ? ui::appFont(12, QFont::Bold) : small, m_view.idle ? tableColours::idle : ui::palette::muted,
                          ui::Icon::none});
        }
    } else {
        lines.append({QString::number(m_view.table.seats) + QStringLiteral(" kişilik"), small, ui::palette::muted, ui::Icon::none});
    }
    double blockW = 0;
    double blockH = 0;
    QList<QSizeF> sizes;
    for (const Line& line : lines) {
        const QFontMetricsF metrics(line.font);
        // The icon is a square 2 px smaller than the line's height, and this width leaves a gap of
        // 4 px before the text.
        const double iconW = line.icon == ui::Icon::none ? 0 : metrics.height() + 2;
        const QSizeF size(metrics.horizontalAdvance(line.text) + iconW, metrics.height());
        sizes.append(size);
        blockW = std::max(blockW, size.width());
        blockH += size.height();
    }
    // The cap of 1 lets a label shrink but not grow. A block of 120 by 50 in a box of 80 by 60
    // gives the smallest of 1, 0.67 and 1.2, so it is drawn at 0.67.
    const double fit = std::min({1.0, inner.width() / blockW, inner.height() / blockH});
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(placed.center());
    painter.scale(fit, fit);
    // The painter's origin is now the table's centre, so the block starts half its height above it
    // and the lines are centred one by one.
    double y = -blockH / 2;
    for (int i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const QSizeF size = sizes[i];
        double x = -size.width() / 2;
        if (line.icon != ui::Icon::none) {
            ui::paintIcon(painter, line.icon, QRectF(x, y + 1, size.height() - 2, size.height() - 2), line.colour);
            x += size.height() + 2;
        }
        painter.setFont(line.font);
        painter.setPen(line.colour);
        painter.drawText(QRectF(x, y, size.width(), size.height()), Qt::AlignLeft | Qt::AlignVCenter, line.text);
        y += size.height();
    }
    painter.restore();
}

// ----- FloorItemMark

FloorItemMark::FloorItemMark(QWidget* parent)
    : QWidget(parent)
{
    // An accessibility factory serves the whole process, so the first mark installs it for those
    // that follow.
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(floorItemMarkAccessible); });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

// ----- TablePlanCanvas

TablePlanCanvas::TablePlanCanvas(TableTile::Action action, QWidget* parent)
    : QWidget(parent)
    , m_action(std::move(action))
    , m_viewer(new QWidget(this))
    , m_floor(new QWidget(m_viewer))
    , m_zoomBar(new QWidget(this))
{
    setObjectName(QStringLiteral("tables-canvas"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(200, 160);
    m_floor->setObjectName(QStringLiteral("tables-floor"));
    // Lets presses on the bare floor fall through to the viewer, which handles panning and
    // zooming.
    m_floor->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Both children are plain widgets without a class of their own; eventFilter paints the floor
    // and handles the viewer's mouse and wheel.
    m_floor->installEventFilter(this);
    m_viewer->installEventFilter(this);
    m_viewer->setCursor(Qt::OpenHandCursor);

    auto* row = new QHBoxLayout(m_zoomBar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    // The button callbacks hold a guarded pointer, so one that runs after the canvas is destroyed
    // does nothing.
    const QPointer<TablePlanCanvas> self(this);
    const auto button = [&](ui::Icon icon, const QString& tip, const QString& key, std::function<void()> press) {
        auto* b = new ui::AppIconButton(icon, tip, std::move(press), m_zoomBar);
        b->setIconSize(18);
        b->setObjectName(key);
        b->setAccessibleName(tip);
        row->addWidget(b);
    };
    button(ui::Icon::zoomOut, QStringLiteral("Uzaklaştır"), QStringLiteral("tables-zoom-out"), [self] {
        // 0.8 is the inverse of the 1.25 used for zooming in, so one step out undoes one step in,
        // as long as neither hits a limit.
        if (self)
            self->scaleBy(0.8);
    });
    button(ui::Icon::fitScreen, QStringLiteral("Sığdır"), QStringLiteral("tables-zoom-fit"), [self] {
        if (self)
            self->resetZoom();
    });
    button(ui::Icon::zoomIn, QStringLiteral("Yakınlaştır"), QStringLiteral("tables-zoom-in"), [self] {
        if (self)
            self->scaleBy(1.25);
    });
    m_zoomBar->setStyleSheet(QStringLiteral("background:white;border-radius:8px;"));
    m_zoomBar->adjustSize();
}

TableTile* TablePlanCanvas::tile(const QString& tableId) const
{
    for (TableTile* t : m_tiles) {
        if (t->view().table.id == tableId)
            return t;
    }
    return nullptr;
}

// The old tables are compared with the new ones before the members are overwritten. Chairs are
// refitted and the plan laid out again only if the area, a table, an item or the set of tiles
// changed; other news reaches the tiles through setView alone.
void TablePlanCanvas::setContent(std::optional<pos::PosArea> area, const QList<TableView>& views, const QList<pos::PosFloorItem>& items)
{
    m_viewer->setObjectName(QStringLiteral("tables-zoom-") + (area ? area->id : QString()));
    QList<pos::PosTable> tables;
    for (const TableView& view : views)
        tables.append(view.table);
    QList<pos::PosTable> previousTables;
    for (const TableView& view : m_views)
        previousTables.append(view.table);
    const bool geometryChanged = area != m_area || tables != previousTables || items != m_items;
    m_area = std::move(area);
    m_views = views;
    m_items = items;
    if (geometryChanged)
        m_chairs = pos::floorFittedChairs(tables);

    // Tiles follow the tables by id; only a table that came or went builds or drops a tile.
    QStringList ids;
    for (const TableView& view : views)
        ids.append(view.table.id);
    QStringList shown;
    for (TableTile* t : m_tiles)
        shown.append(t->view().table.id);
    // The lists are compared in order, so a changed order also replaces the whole set. That keeps
    // the index of a tile equal to that of its view and chairs.
    if (ids != shown) {
        // Deletion waits for the event loop, so a tile whose own action led here can finish its
        // event first.
        for (TableTile* t : m_tiles)
            t->deleteLater();
        m_tiles.clear();
        for (const TableView& view : views) {
            auto* t = new TableTile(view, m_action, m_viewer);
            t->show();
            m_tiles.append(t);
        }
        relayout();
        return;
    }
    // Ids and order match at this point, so pairing by index is right. The views go in before
    // relayout because place builds the shape from the tile's stored table.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setView(views[i]);
    if (geometryChanged)
        relayout();
}

void TablePlanCanvas::resetZoom()
{
    m_zoom = QTransform();
    relayout();
}

void TablePlanCanvas::scaleBy(double factor)
{
    const double current = std::max(std::abs(m_zoom.m11()), std::abs(m_zoom.m22()));
    // At a zoom of 3.5 a factor of 1.25 asks for 4.375 and gets 4; the step below then uses the
    // ratio really reached, not the factor.
    const double target = std::clamp(factor * current, 1.0, kLargestZoom);
    // The small tolerance lets a result that is 1 but for rounding count as fitted, which also
    // drops the pan.
    if (target > 1.000000001) {
        const QPointF centre(m_viewer->width() / 2.0, m_viewer->height() / 2.0);
        // The point now shown at the viewport's centre, in fitted pixels. In a 400 by 300 viewer,
        // going from 1 to 1.25 keeps 200, 150 in place and gives an offset of -50, -37.5.
        const QPointF under = m_zoom.inverted().map(centre);
        const double k = target / current;
        // The current transform followed by a scale about the floor point under the centre.
        m_zoom = QTransform::fromTranslate(-under.x(), -under.y()) * QTransform::fromScale(k, k) * QTransform::fromTranslate(under.x(), under.y())
                 * m_zoom;
        clampPan();
    } else {
        m_zoom = QTransform();
    }
    relayout();
}

// Keeps the zoomed viewport covering the viewer so the plan can't be dragged out of sight: at
// width 400 and zoom 2 the offset stays between -400 and 0. The zoom must be at least 1, or the
// lower limit would exceed the upper one.
void TablePlanCanvas::clampPan()
{
    const double k = m_zoom.m11();
    const double w = m_viewer->width();
    const double h = m_viewer->height();
    const double dx = std::clamp(m_zoom.dx(), w * (1 - k), 0.0);
    const double dy = std::clamp(m_zoom.dy(), h * (1 - k), 0.0);
    m_zoom = QTransform(k, 0, 0, k, dx, dy);
}

void TablePlanCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Lays out the children, finds the fitted scale and origin, then places tiles and marks and
// redraws the floor. The last two read m_scale, m_origin and m_bounds, so they must come after
// these are set.
void TablePlanCanvas::relayout()
{
    // One pixel is left free on each side so the children do not cover the frame drawn in
    // paintEvent.
    m_viewer->setGeometry(rect().adjusted(1, 1, -1, -1));
    m_floor->setGeometry(m_viewer->rect());
    m_zoomBar->adjustSize();
    m_zoomBar->move(width() - m_zoomBar->width() - kZoomBarInset, height() - m_zoomBar->height() - kZoomBarInset);
    m_zoomBar->raise();

    const QSizeF viewport = m_viewer->size();
    // Zero means that nothing can be drawn. If a branch below returns early, placeItemMarks hides
    // the marks and paintFloor leaves a clear image.
    m_scale = 0;
    if (!m_area || viewport.width() <= 0 || viewport.height() <= 0) {
        for (TableTile* t : m_tiles)
            t->hide();
        placeItemMarks();
        paintFloor();
        return;
    }
    QList<pos::PosTable> tables;
    for (const TableView& view : m_views)
        tables.append(view.table);
    std::optional<QRectF> content = pos::floorPlanBounds(tables, m_chairs, m_items);
    if (!content)
        content = QRectF(0, 0, double(m_area->width.value_or(kDefaultAreaWidth)), double(m_area->height.value_or(kDefaultAreaHeight)));
    m_bounds = content->adjusted(-kFloorGrowth, -kFloorGrowth, kFloorGrowth, kFloorGrowth);
    // The zoom bar floats over the bottom right corner: the fitted plan keeps clear of it, above
    // it or beside it, whichever leaves the plan larger, so no table lies under its buttons.
    const QSizeF above(viewport.width(), std::max(1.0, viewport.height() - (m_zoomBar->height() + 2 * kZoomBarInset)));
    // Each choice gives up the bar's size plus the inset on both sides. With a viewport of 800 by
    // 600 and a bar of 100 by 36, above is 800 by 548 and beside is 684 by 600. The floor of 1
    // keeps a tiny window from giving a negative size.
    const QSizeF beside(std::max(1.0, viewport.width() - (m_zoomBar->width() + 2 * kZoomBarInset)), viewport.height());
    const double scaleAbove = pos::floorContainScale(above, m_bounds);
    const double scaleBeside = pos::floorContainScale(beside, m_bounds);
    const QSizeF fitted = scaleAbove >= scaleBeside ? above : beside;
    const double scale = std::max(scaleAbove, scaleBeside);
    if (!std::isfinite(scale) || scale <= 0) {
        for (TableTile* t : m_tiles)
            t->hide();
        placeItemMarks();
        paintFloor();
        return;
    }
    m_scale = scale;
    m_origin = pos::floorCentredOrigin(fitted, m_bounds, scale);
    const double k = m_zoom.m11();
    for (int i = 0; i < m_tiles.size() && i < m_views.size(); ++i) {
        // The fit maps floor units to pixels and the zoom is applied to the result, so the tile's
        // scale is the product: a fit of 0.8 at zoom 2 gives 1.6 pixels per unit.
        const QRectF placed = m_zoom.mapRect(pos::floorPixelRect(pos::FloorBox::table(m_views[i].table), m_origin, scale));
        m_tiles[i]->place(placed, scale * k, i < m_chairs.size() ? m_chairs[i] : QList<pos::FloorChair>());
        m_tiles[i]->show();
    }
    placeItemMarks();
    paintFloor();
}

void TablePlanCanvas::placeItemMarks()
{
    // Kept by item: a renamed or moved item keeps its mark, one that goes takes its mark along.
    QSet<QString> present;
    for (const pos::PosFloorItem& item : std::as_const(m_items)) {
        present.insert(item.id);
        // A reference into the hash: a new id inserts a null entry, which the branch below fills
        // in place.
        QWidget*& mark = m_decorMarks[item.id];
        if (!mark) {
            mark = new FloorItemMark(m_viewer);
            mark->setObjectName(QStringLiteral("floor-item-") + item.id);
            mark->lower(); // under the tables, over the floor
            // Lowering the mark has put it beneath the floor too, so the floor is sent to the
            // bottom again.
            m_floor->lower();
        }
        const QString name = pos::kit::floorItemAccessibleName(item);
        // relayout runs on every step of a pan; the check avoids setting the same name over and
        // over.
        if (mark->accessibleName() != name)
            mark->setAccessibleName(name);
        if (m_scale > 0) {
            mark->setGeometry(m_zoom.mapRect(pos::floorPixelRect(pos::FloorBox::item(item), m_origin, m_scale)).toAlignedRect());
            mark->show();
        } else {
            mark->hide();
        }
    }
    for (auto it = m_decorMarks.begin(); it != m_decorMarks.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        // The widget has to be dropped while the iterator still points at it; erase then returns
        // the next entry.
        ui::dropWidget(it.value());
        it = m_decorMarks.erase(it);
    }
}

// Draws floor and decor into an image, so a repaint of the floor widget merely copies it. It has
// to run again after a change of size, zoom or items.
void TablePlanCanvas::paintFloor()
{
    const qreal dpr = devicePixelRatioF();
    // The image is in device pixels, so 400 by 300 at a ratio of 2 becomes 800 by 600 and stays
    // sharp. At least 1 by 1 is kept because a painter can't work on an empty image.
    QImage image((QSizeF(m_viewer->size()) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    if (m_scale > 0) {
        QPainter p(&image);
        p.setTransform(m_zoom);
        const QRectF floor(m_origin + m_bounds.topLeft() * m_scale, m_bounds.size() * m_scale);
        // The zoom multiplies the pen as well, so dividing by it keeps the border 1 px wide: at
        // zoom 4 the pen is 0.25.
        p.setPen(QPen(pos::kit::floorColours::floorBorder, 1.0 / m_zoom.m11()));
        p.setBrush(pos::kit::floorColours::floor);
        p.drawRect(floor);
        // Decor is drawn without the transform, from rectangles already zoomed and with the full
        // scale, so the zoom must not be applied a second time.
        p.resetTransform();
        const double k = m_zoom.m11();
        for (const pos::PosFloorItem& item : m_items) {
            const QRectF placed = m_zoom.mapRect(pos::floorPixelRect(pos::FloorBox::item(item), m_origin, m_scale));
            pos::kit::paintFloorDecor(p, placed, item, m_scale * k);
        }
    }
    m_floorImage = image;
    m_floor->update();
}

void TablePlanCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pos::kit::floorColours::floorBorder, 1));
    p.setBrush(pos::kit::floorColours::floorFrame);
    const double radius = ui::currentTheme().radiusCard;
    // The half pixel inset centres the 1 px line on whole pixels and keeps it inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

bool TablePlanCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_floor && event->type() == QEvent::Paint) {
        QPainter p(m_floor);
        p.drawImage(QPointF(0, 0), m_floorImage);
        // Returning true ends the paint event here, as the floor widget has nothing of its own to
        // draw.
        return true;
    }
    if (watched != m_viewer)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The fitted plan has nowhere to move, so a pan starts only when zoomed in; otherwise the
        // press is passed on.
        if (mouse->button() == Qt::LeftButton && m_zoom.m11() > 1.000000001) {
            m_panFrom = mouse->position();
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_panFrom) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPointF delta = mouse->position() - *m_panFrom;
            // The start point moves along with the pointer, so each event adds just the last step:
            // from 100 to 110 and on to 115 adds 10, then 5.
            m_panFrom = mouse->position();
            m_zoom = QTransform(m_zoom.m11(), 0, 0, m_zoom.m22(), m_zoom.dx() + delta.x(), m_zoom.dy() + delta.y());
            // The offset is limited before relayout, so tiles, marks and floor image are placed
            // with the same corrected transform.
            clampPan();
            relayout();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_panFrom) {
            m_panFrom.reset();
            return true;
        }
        break;
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Without Ctrl the wheel is left alone and goes through the normal handling. The zoom is
        // about the viewport's centre, not the pointer.
        if (wheel->modifiers() & Qt::ControlModifier) {
            scaleBy(wheel->angleDelta().y() > 0 ? 1.25 : 0.8);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace features::table_plan
