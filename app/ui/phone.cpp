/*
 * Builds the widgets of the compact layout and opens them as routes. The two opening functions are
 * coroutines: each assembles or wraps a widget, hands it to the navigation layer and suspends
 * until that route closes, so the caller gets the closing value in line with its own code. The
 * views are composed once in their constructors from the widgets passed in, which then belong to
 * the Qt parent tree. The card and the row paint their own surface and hairlines, and set a mask
 * on resize so that children cannot cover the rounded corners. Both read the corner radius from
 * the current theme whenever they paint or resize.
 */
#include "ui/phone.h"

#include "ui/buttons.h"
#include "ui/keyboard_scroll.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

bool phoneLayout(const QWidget* context)
{
    return layoutClassOf(context) == LayoutClass::compact;
}

// Takes over the page in either case: it is pushed, or deleted at once when the context has no
// navigator. That second case completes with no value, which a caller cannot tell from a page
// closed without a result.
QCoro::Task<std::optional<QVariant>> pushPhonePage(QWidget* context, QWidget* page, QString routeName)
{
    Navigator* navigator = Navigator::of(context);
    if (!navigator) {
        delete page;
        co_return std::nullopt;
    }
    // A pushed page lies beside the shell's route: it reaches the shell only through the
    // scopes carried from the pushing context.
    QWidget* carried = carryShellScopes(context, page);
    RouteOptions options;
    options.kind = RouteKind::page;
    options.name = routeName;
    // The widget pushed is the one carryShellScopes returned, so the route's content need not be
    // the page itself.
    Route* route = navigator->push(carried, std::move(options));
    // The awaiter shares ownership of the outcome, so the value can still be read after the route
    // is gone, and a route already closed answers without suspending.
    co_return co_await route->result();
}

// Runs the builder at once and has the sheet open before it first suspends, since a QCoro task
// starts eagerly. An empty builder, or one that returns null, leaves a sheet with only its
// heading. The route options keep their defaults, so a tap on the barrier completes this with no
// value.
QCoro::Task<std::optional<QVariant>> showPhoneSheet(QWidget* context, std::function<QWidget*()> builder)
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("phone-sheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(plainLabel(QStringLiteral("Filtreler"), appFont(18, QFont::Bold), palette::ink, content));
    if (builder) {
        if (QWidget* body = builder())
            column->addWidget(body);
    }
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    // Must come after setWidget, which turns the content's background filling on; set earlier,
    // this would be undone and the content would paint its own background over what lies behind
    // it.
    content->setAutoFillBackground(false);
    // Asks for the content's full height up to 600 px: a hint of 420 gives 420, while a hint of
    // 900 gives 600 and the rest is reached by scrolling. Measured once, after the body has been
    // added.
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), 600));
    RouteOptions options;
    options.kind = RouteKind::sheet;
    options.name = QStringLiteral("phone-sheet");
    Route* route = openModal(context, scroll, std::move(options));
    co_return co_await route->result();
}

// --- PhoneActionBar ------------------------------------------------------------------------

PhoneActionBar::PhoneActionBar(QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("phone-action-bar"));
    auto* row = new QHBoxLayout(this);
    // The bottom inset is added to the bar's own 8 px, so an inset of 34 gives a margin of 42 and
    // the actions stay above it while the surface colour runs down to the edge.
    row->setContentsMargins(12, 8, 12, 8 + viewPaddingBottom(this));
    row->setSpacing(8);
    // Equal stretch shares the width evenly among the actions, as far as their minimum widths
    // allow.
    for (QWidget* action : actions)
        row->addWidget(action, 1);
}

void PhoneActionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette::surface);
    // Drawn after the surface fill, which would otherwise cover this top line.
    painter.fillRect(QRect(0, 0, width(), 1), palette::hairline);
}

// --- PhonePage -----------------------------------------------------------------------------

PhonePage::PhonePage(Options options, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("phone-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("phone-page-bar"));
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, palette::surface);
    bar->setPalette(barPalette);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 6, 4, 6);
    barRow->setSpacing(0);
    // The tap handler goes through a guarded pointer, which turns null if the page is destroyed
    // first.
    QPointer<PhonePage> self(this);
    auto* back = new AppIconButton(
        Icon::arrowBack, QStringLiteral("Geri"),
        [self] {
            // Asks to close: a page that refuses stays.
            if (!self)
                return;
            // Looked up at the tap and not in the constructor, because the page is built before it
            // is put into a route. Without a route the button does nothing.
            if (Route* route = enclosingRoute(self))
                route->maybeClose();
        },
        bar);
    back->setObjectName(QStringLiteral("phone-page-back"));
    barRow->addWidget(back);
    barRow->addSpacing(4);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(0);
    m_title = new ElidedLabel(options.title, bar);
    m_title->setObjectName(QStringLiteral("phone-page-title"));
    m_title->setFont(appFont(15, QFont::Bold));
    titles->addWidget(m_title);
    // Made even when empty, so that new titles can show one without making the bar again.
    m_subtitle = new ElidedLabel(options.subtitle, bar);
    m_subtitle->setObjectName(QStringLiteral("phone-page-subtitle"));
    m_subtitle->setFont(appFont(11.5, QFont::Medium));
    m_subtitle->setColour(palette::muted);
    titles->addWidget(m_subtitle);
    m_showsSubtitle = !options.subtitle.isEmpty();
    // A hidden widget takes no room in the layout, so the title is centred alone when there is no
    // subtitle.
    m_subtitle->setVisible(m_showsSubtitle);
    barRow->addLayout(titles, 1);
    if (options.status) {
        barRow->addSpacing(8);
        options.status->setParent(bar);
        barRow->addWidget(options.status, 0, Qt::AlignVCenter);
    }
    for (QWidget* action : options.actions) {
        action->setParent(bar);
        barRow->addWidget(action);
    }
    barRow->addSpacing(4);
    column->addWidget(bar);
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, palette::hairline);
    line->setPalette(linePalette);
    column->addWidget(line);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("phone-page-body"));
    body->setAutoFillBackground(true);
    QPalette bodyPalette = body->palette();
    bodyPalette.setColor(QPalette::Window, palette::page);
    body->setPalette(bodyPalette);
    auto* bodyLayout = new QVBoxLayout(body);
    // The bottom inset is applied once: the action bar adds it to its own margin, and only a page
    // without that bar pads its body instead.
    bodyLayout->setContentsMargins(0, 0, 0, options.actionBar ? 0 : viewPaddingBottom(this));
    if (options.body)
        bodyLayout->addWidget(options.body);
    column->addWidget(body, 1);
    if (options.actionBar)
        column->addWidget(options.actionBar);
}

void PhonePage::setTitles(const QString& title, const QString& subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    // Kept as a flag because isVisible() would also answer false whenever the page itself is not
    // shown.
    m_showsSubtitle = !subtitle.isEmpty();
    m_subtitle->setVisible(m_showsSubtitle);
}

// --- PhoneListTile -------------------------------------------------------------------------

PhoneListTile::PhoneListTile(const QString& title, const QString& subtitle, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setMinimumHeight(56);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the tile when the pointer enters or leaves; paintEvent picks its colour
    // from underMouse() and would otherwise keep a stale one.
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 4, 8);
    row->setSpacing(0);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new ElidedLabel(title, this);
    m_title->setFont(appFont(13, QFont::Bold));
    texts->addWidget(m_title);
    m_subtitle = new ElidedLabel(subtitle, this);
    m_subtitle->setFont(appFont(11.5, QFont::Medium));
    m_subtitle->setColour(palette::muted);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(new IconView(Icon::chevronRight, 20, palette::faint, this));
}

void PhoneListTile::setTexts(const QString& title, const QString& subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

QString PhoneListTile::title() const
{
    return m_title->text();
}

QString PhoneListTile::subtitle() const
{
    return m_subtitle->text();
}

// Qt delivers the release to the widget that was pressed even if the pointer has moved off it, so
// the bounds test lets a user cancel a tap by dragging out.
void PhoneListTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void PhoneListTile::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), underMouse() ? palette::hover : palette::surface);
}

// --- PhoneListCard -------------------------------------------------------------------------

PhoneListCard::PhoneListCard(QList<QWidget*> children, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("phone-list-card"));
    auto* column = new QVBoxLayout(this);
    // Leaves 1 px on each side for the border from paintEvent, which children would otherwise
    // cover.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    for (int i = 0; i < children.size(); ++i) {
        // Only later children get a divider before them, so three children make two dividers and a
        // single child none.
        if (i > 0) {
            auto* divider = new QWidget(this);
            divider->setObjectName(QStringLiteral("phone-list-divider"));
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            QPalette pal = divider->palette();
            pal.setColor(QPalette::Window, palette::hairline);
            divider->setPalette(pal);
            column->addWidget(divider);
        }
        column->addWidget(children[i]);
    }
}

void PhoneListCard::resizeEvent(QResizeEvent*)
{
    // The rows are clipped to the card's rounded shape.
    QPainterPath path;
    const double r = currentTheme().radiusCard;
    path.addRoundedRect(QRectF(rect()), r, r);
    // A mask clips child widgets as well as the card's own painting. It is made of whole pixels,
    // so the smooth edge comes from the antialiased border.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void PhoneListCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette::hairline, 1));
    painter.setBrush(palette::surface);
    const double r = currentTheme().radiusCard;
    // The half-pixel inset centres the 1 px pen on pixel centres: at a width of 100 the sides run
    // at 0.5 and 99.5 and fill exactly the first and last columns.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

// --- PhoneListCardRow ----------------------------------------------------------------------

PhoneListCardRow::PhoneListCardRow(bool first, bool last, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_first(first)
    , m_last(last)
{
    auto* layout = new QVBoxLayout(this);
    // Room is left only for lines this row draws: a first row is 2 px taller than its child, any
    // other row 1 px, as its top line is the bottom line of the row above.
    layout->setContentsMargins(1, first ? 1 : 0, 1, 1);
    if (child)
        layout->addWidget(child);
}

// Traces the shape clockwise from the left side. For a first but not last row of 100 by 50 with
// radius 12, it starts at (0.5, 12.5), curves to (12.5, 0.5), runs to (87.5, 0.5), curves to
// (99.5, 12.5), then goes square through (99.5, 49.5) and (0.5, 49.5) and closes. The mask and the
// painting both use it, so they must stay in step.
QPainterPath PhoneListCardRow::outline() const
{
    const double r = currentTheme().radiusCard;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double top = m_first ? r : 0;
    const double bottom = m_last ? r : 0;
    QPainterPath path;
    path.moveTo(box.left(), box.top() + top);
    // Qt measures arc angles counter-clockwise from three o'clock, so 180 starts at the left and a
    // sweep of -90 turns clockwise to the top.
    if (top > 0)
        path.arcTo(QRectF(box.left(), box.top(), 2 * top, 2 * top), 180, -90);
    path.lineTo(box.right() - top, box.top());
    if (top > 0)
        path.arcTo(QRectF(box.right() - 2 * top, box.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(box.right(), box.bottom() - bottom);
    if (bottom > 0)
        path.arcTo(QRectF(box.right() - 2 * bottom, box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(box.left() + bottom, box.bottom());
    if (bottom > 0)
        path.arcTo(QRectF(box.left(), box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.closeSubpath();
    return path;
}

void PhoneListCardRow::resizeEvent(QResizeEvent*)
{
    // Children are clipped to the row's shape.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

void PhoneListCardRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = outline();
    // Fills without a stroke, so that the lines can be chosen separately below.
    painter.fillPath(shape, palette::surface);
    painter.setPen(QPen(palette::hairline, 1));
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Side and bottom lines always; the top line only on the first row, so neighbours share one.
    if (!m_first) {
        // On a last row the sides stop one radius short of the bottom, where the corner arcs take
        // over: with height 50 and radius 12 they end at 37.5, the height at which bottomPart
        // begins.
        painter.drawLine(QPointF(box.left(), box.top()), QPointF(box.left(), box.bottom() - (m_last ? currentTheme().radiusCard : 0)));
        painter.drawLine(QPointF(box.right(), box.top()), QPointF(box.right(), box.bottom() - (m_last ? currentTheme().radiusCard : 0)));
        if (m_last) {
            QPainterPath bottomPart;
            const double r = currentTheme().radiusCard;
            // This path is left open, from the right side round to the left, so no line is drawn
            // across the row between the tops of the two corners.
            bottomPart.moveTo(box.right(), box.bottom() - r);
            bottomPart.arcTo(QRectF(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
            bottomPart.lineTo(box.left() + r, box.bottom());
            bottomPart.arcTo(QRectF(box.left(), box.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
            painter.drawPath(bottomPart);
        } else {
            painter.drawLine(QPointF(box.left(), box.bottom()), QPointF(box.right(), box.bottom()));
        }
        return;
    }
    // A first row strokes its whole outline, bottom line included; the painter has no brush by
    // default, so the fill is left as it is.
    painter.drawPath(shape);
}

} // namespace ui
