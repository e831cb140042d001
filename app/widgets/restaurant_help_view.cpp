/*
 * Draws small explanatory pictures from lists of JSON shapes and shows them in a dialog opened by
 * a round question mark button. A click starts showRestaurantHelp, which looks up the entry by its
 * key, wraps a RestaurantHelpDialog in a modal frame and waits for the route to close. The dialog
 * sets the entry's parts side by side, and each part's picture hands its shapes to
 * paintRestaurantHelp. Shape coordinates live in one space of 100 by 64 units, scaled to the
 * widget when painted. An unknown key gives a hidden button and no dialog.
 */
#include "widgets/restaurant_help_view.h"

#include "base/async.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace widgets {

namespace {

// The units of all shape coordinates, sizes and pen widths. The road lines in paintRestaurantHelp
// spell out 100 and 64 themselves and must be changed along with these.
constexpr double kSpaceWidth = 100.0;
constexpr double kSpaceHeight = 64.0;

// The drawing vocabulary of the guide's pictures.
const QColor kPaper = QColor::fromRgba(0xFFFBFAF7);
const QColor kRoad = QColor::fromRgba(0xFFECE8DF);
// The first byte is alpha, so the route is very slightly see-through; fromRgba keeps that byte,
// while the plain QColor constructor from a QRgb ignores it.
const QColor kRoute = QColor::fromRgba(0xFA0047B3);
const QColor kGap = QColor::fromRgba(0xFF9A9DA5);
const QColor kArrow = QColor::fromRgba(0xFF4C5FE0);
const QColor kCourier = QColor::fromRgba(0xFFFF6A2C);
const QColor kMuted = QColor::fromRgba(0xFF9A9DA5);
const QColor kOutline = QColor::fromRgba(0xFF14161A);
const QColor kRestaurant = QColor::fromRgba(0xFF0E8574);
const QColor kDropoff = QColor::fromRgba(0xFF0057B8);
const QColor kPin = QColor::fromRgba(0xFFE5484D);
const QColor kGreen = QColor::fromRgba(0xFF1EA672);
const QColor kYellow = QColor::fromRgba(0xFFF2A93B);
const QColor kLabelBorder = QColor::fromRgba(0xFFE4E1D9);

// Tolerates bad input: a missing or non-numeric coordinate becomes 0, so [12] gives (12, 0), and a
// value that is no array gives (0, 0).
QPointF pointOf(const Json& value)
{
    if (!value.is_array())
        return {0, 0};
    const auto coordinate = [&](std::size_t i) { return i < value.size() && value[i].is_number() ? value[i].get<double>() : 0.0; };
    return {coordinate(0), coordinate(1)};
}

QPen strokePen(const QColor& colour, double width)
{
    QPen pen(colour, width);
    // Round caps add half the pen width at both ends: a dash of 1.4 drawn 0.7 wide looks 2.1 long,
    // and the gap of 1.4 after it shrinks to 0.7.
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Walks every contour from its start: a dash, a gap, repeated; the last dash cut at the end.
QPainterPath dashed(const QPainterPath& path, double dash, double gap)
{
    QPainterPath out;
    // Curves come back as short straight pieces, so the walk below also works for the circle
    // around a new restaurant.
    const QList<QPolygonF> contours = path.toSubpathPolygons();
    for (const QPolygonF& contour : contours) {
        bool drawing = true;
        // What is left of the current dash or gap carries over from one segment to the next, so
        // the pattern runs on around corners; each contour starts again with a full dash.
        double left = dash;
        for (int i = 1; i < contour.size(); ++i) {
            QPointF from = contour[i - 1];
            const QPointF to = contour[i];
            double length = std::hypot(to.x() - from.x(), to.y() - from.y());
            // With dash 2.6 and gap 1.8, a segment of 10 is drawn from 0 to 2.6, 4.4 to 7 and 8.8
            // to 10. A segment of length zero is skipped, which also keeps the division below from
            // dividing by zero. Dash and gap must not both be zero, or the loop would make no
            // progress.
            while (length > 0) {
                const double step = std::min(left, length);
                // from and length move on together, so the fraction is always taken of the
                // remaining stretch.
                const QPointF next = from + (to - from) * (step / length);
                if (drawing) {
                    // Each piece starts its own subpath, which keeps the gaps open.
                    out.moveTo(from);
                    out.lineTo(next);
                }
                length -= step;
                left -= step;
                from = next;
                if (left <= 0) {
                    drawing = !drawing;
                    left = drawing ? dash : gap;
                }
            }
        }
    }
    return out;
}

// The white ring is centred on the edge: radius 5 with a ring of 1.2 reaches out to 5.6 and covers
// the fill down to 4.4.
void disc(QPainter& p, const QPointF& at, double radius, const QColor& fill, double ring)
{
    p.setPen(strokePen(Qt::white, ring));
    p.setBrush(fill);
    p.drawEllipse(at, radius, radius);
}

// Paints one shape according to its kind; an unknown kind draws nothing. The painter state is
// saved and restored around it, so pen, brush and font do not leak into the next shape.
void drawShape(QPainter& p, const Json& shape)
{
    const QString kind = core::textAt(shape, "kind");
    const QPointF at = pointOf(core::field(shape, "at"));
    p.save();
    if (kind == QLatin1String("route")) {
        const Json& points = core::field(shape, "points");
        QPainterPath path;
        if (points.is_array() && !points.empty()) {
            path.moveTo(pointOf(points[0]));
            for (std::size_t i = 1; i < points.size(); ++i)
                path.lineTo(pointOf(points[i]));
        }
        p.setBrush(Qt::NoBrush);
        const Json& dashedFlag = core::field(shape, "dashed");
        // The type is checked first because get<bool> throws on other types; a missing or odd
        // value counts as a solid line.
        if (dashedFlag.is_boolean() && dashedFlag.get<bool>()) {
            p.setPen(strokePen(kRoute, 1.6));
            p.drawPath(dashed(path, 2.6, 1.8));
        } else {
            // A wider white line goes under the route: 3.6 against 2 leaves an edge of 0.8 on each
            // side, which sets the route off from the roads.
            p.setPen(strokePen(ui::palette::withAlpha(Qt::white, 0.94), 3.6));
            p.drawPath(path);
            p.setPen(strokePen(kRoute, 2));
            p.drawPath(path);
        }
    } else if (kind == QLatin1String("gap")) {
        QPainterPath path;
        path.moveTo(pointOf(core::field(shape, "from")));
        path.lineTo(pointOf(core::field(shape, "to")));
        p.setPen(strokePen(kGap, 0.7));
        p.drawPath(dashed(path, 1.4, 1.4));
    } else if (kind == QLatin1String("arrow")) {
        const QPointF from = pointOf(core::field(shape, "from"));
        const QPointF to = pointOf(core::field(shape, "to"));
        const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
        // When both ends coincide the direction is zero, which avoids a division by zero.
        const QPointF u = length > 0 ? (to - from) / length : QPointF(0, 0);
        // The arrow stops 7 units short of both ends to leave room for the symbols there. From
        // (20, 30) to (60, 30) the shaft runs from x = 27 to 49.4 and the head from there to 53,
        // with corners at y = 27.8 and 32.2. The ends must lie more than 17.6 apart for the shaft
        // to point forwards.
        const QPointF start = from + u * 7;
        const QPointF tip = to - u * 7;
        const QPointF base = tip - u * 3.6;
        p.setPen(strokePen(kArrow, 1.4));
        p.drawLine(start, base);
        const QPointF normal(-u.y(), u.x());
        QPolygonF head {tip, base + normal * 2.2, base - normal * 2.2};
        p.setPen(Qt::NoPen);
        p.setBrush(kArrow);
        p.drawPolygon(head);
    } else if (kind == QLatin1String("courier")) {
        const Json& muted = core::field(shape, "muted");
        disc(p, at, 5, muted.is_boolean() && muted.get<bool>() ? kMuted : kCourier, 1.2);
    } else if (kind == QLatin1String("restaurant")) {
        const Json& isNew = core::field(shape, "isNew");
        if (isNew.is_boolean() && isNew.get<bool>()) {
            QPainterPath circle;
            circle.addEllipse(at, 8.6, 8.6);
            p.setBrush(Qt::NoBrush);
            p.setPen(strokePen(kOutline, 0.7));
            p.drawPath(dashed(circle, 1.6, 1.3));
        }
        p.setPen(strokePen(Qt::white, 1.2));
        p.setBrush(kRestaurant);
        p.drawRoundedRect(QRectF(at.x() - 4.5, at.y() - 4.5, 9, 9), 2.4, 2.4);
    } else if (kind == QLatin1String("dropoff")) {
        disc(p, at, 3.4, kDropoff, 1.2);
    } else if (kind == QLatin1String("pin")) {
        // The lower tip of the triangle is the marked point. The head is centred 7.6 above it with
        // radius 4.2, so it overlaps the triangle's top edge at 6.2 and hides the seam.
        QPolygonF body {at, QPointF(at.x() - 3.2, at.y() - 6.2), QPointF(at.x() + 3.2, at.y() - 6.2)};
        p.setPen(Qt::NoPen);
        p.setBrush(kPin);
        p.drawPolygon(body);
        const QPointF head(at.x(), at.y() - 7.6);
        p.setPen(strokePen(Qt::white, 0.9));
        // Still filled with the brush set for the body.
        p.drawEllipse(head, 4.2, 4.2);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(head, 1.5, 1.5);
    } else if (kind == QLatin1String("light")) {
        const QString tone = core::textAt(shape, "tone");
        // A tone other than green or yellow, or none, gives red.
        const QColor colour = tone == QLatin1String("green") ? kGreen : tone == QLatin1String("yellow") ? kYellow : kPin;
        disc(p, at, 3.6, colour, 1);
    } else if (kind == QLatin1String("label")) {
        const QString text = core::textAt(shape, "text");
        // The width is estimated from the number of characters without measuring the font: 10
        // characters give 31.2 + 4.4 = 35.6.
        const double width = 3.12 * text.size() + 4.4;
        const QRectF box(at.x() - width / 2, at.y() - 3.8, width, 7.6);
        p.setPen(strokePen(kLabelBorder, 0.5));
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 3.8, 3.8);
        QFont font = ui::appFont(5.2, QFont::ExtraBold);
        p.setFont(font);
        p.setPen(kOutline);
        // The text gets its own rectangle, wider than the whole picture, so it stays centred on
        // the point even where the estimated box is too narrow.
        p.drawText(QRectF(at.x() - 100, at.y() - 3.8, 200, 7.6), Qt::AlignCenter | Qt::TextDontClip, text);
    } else if (kind == QLatin1String("mark")) {
        const Json& okFlag = core::field(shape, "ok");
        // A missing flag counts as false and draws the cross.
        const bool ok = okFlag.is_boolean() && okFlag.get<bool>();
        disc(p, at, 3.6, ok ? kGreen : kPin, 0.8);
        p.setPen(strokePen(Qt::white, 1));
        p.setBrush(Qt::NoBrush);
        if (ok) {
            QPainterPath check;
            check.moveTo(at + QPointF(-1.8, 0.072));
            check.lineTo(at + QPointF(-0.432, 1.512));
            check.lineTo(at + QPointF(1.872, -1.296));
            p.drawPath(check);
        } else {
            p.drawLine(at + QPointF(-1.44, -1.44), at + QPointF(1.44, 1.44));
            p.drawLine(at + QPointF(1.44, -1.44), at + QPointF(-1.44, 1.44));
        }
    }
    p.restore();
}

} // namespace

void paintRestaurantHelp(QPainter& painter, const QRectF& box, const std::vector<Json>& shapes)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // The two directions are scaled separately so that the drawing fills the box exactly. A box of
    // 300 by 192 gives 3 for both; other proportions stretch the shapes.
    painter.scale(box.width() / kSpaceWidth, box.height() / kSpaceHeight);
    painter.fillRect(QRectF(0, 0, kSpaceWidth, kSpaceHeight), kPaper);
    // The roads are the backdrop and come first; the shapes follow in list order, later ones on
    // top.
    painter.setPen(strokePen(kRoad, 3));
    painter.drawLine(QPointF(0, 15), QPointF(100, 11));
    painter.drawLine(QPointF(0, 47), QPointF(100, 53));
    painter.drawLine(QPointF(26, 0), QPointF(22, 64));
    painter.drawLine(QPointF(74, 0), QPointF(78, 64));
    for (const Json& shape : shapes)
        drawShape(painter, shape);
    painter.restore();
}

RestaurantHelpPicture::RestaurantHelpPicture(std::vector<Json> shapes, QWidget* parent)
    : QWidget(parent)
    , m_shapes(std::move(shapes))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void RestaurantHelpPicture::setShapes(std::vector<Json> shapes)
{
    // Equal shapes cause no repaint.
    if (shapes == m_shapes)
        return;
    m_shapes = std::move(shapes);
    update();
}

int RestaurantHelpPicture::heightForWidth(int width) const
{
    // Keeps the 100 to 64 proportion of the drawing space: 300 wide gives 192 high, 250 gives 160.
    return static_cast<int>(std::round(width * kSpaceHeight / kSpaceWidth));
}

QSize RestaurantHelpPicture::sizeHint() const
{
    return {300, heightForWidth(300)};
}

void RestaurantHelpPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the one-pixel border on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 12, 12);
    painter.save();
    painter.setClipPath(clip);
    paintRestaurantHelp(painter, box, m_shapes);
    // The clip is lifted before the border is drawn; otherwise the outer half of the border would
    // be cut away.
    painter.restore();
    painter.setPen(QPen(ui::palette::hairline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 12, 12);
}

// Used for the content's fixed width and again for the route's maximum width, so the two agree. An
// entry without parts gets the narrowest width, and three or more share 780.
int RestaurantHelpDialog::contentWidth(int parts)
{
    if (parts <= 1)
        return 320;
    if (parts == 2)
        return 540;
    return 780;
}

RestaurantHelpDialog::RestaurantHelpDialog(const QString& key, const domain::RestaurantHelpEntry& entry, const QString& extraLine, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("help-dialog-") + key);
    const int width = contentWidth(static_cast<int>(entry.parts.size()));
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!extraLine.isEmpty()) {
        auto* extra = ui::plainLabel(extraLine, ui::appFont(13, QFont::Bold), ui::palette::brand, this);
        extra->setObjectName(QStringLiteral("help-extra-line"));
        extra->setWordWrap(true);
        column->addWidget(extra);
    }
    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    for (const domain::RestaurantHelpPart& part : entry.parts) {
        auto* cell = new QWidget(this);
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(8);
        if (!part.heading.isEmpty()) {
            auto* headingRow = new QHBoxLayout();
            headingRow->addWidget(ui::plainLabel(part.heading, ui::appFont(13, QFont::Bold), ui::palette::ink, cell));
            // The badge belongs to the heading row, so a value without a heading is not shown.
            if (!part.value.isEmpty()) {
                auto* badge = ui::plainLabel(part.value, ui::appFont(11, QFont::Bold), ui::palette::brand, cell);
                badge->setObjectName(QStringLiteral("help-value"));
                badge->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;padding:1px 6px;").arg(ui::css(ui::palette::brandTint)));
                headingRow->addWidget(badge);
            }
            headingRow->addStretch(1);
            cellColumn->addLayout(headingRow);
        }
        cellColumn->addWidget(new RestaurantHelpPicture(part.shapes, cell));
        auto* text = ui::plainLabel(part.text, ui::appFont(ui::TextStyle::bodyMedium), ui::palette::muted, cell);
        text->setWordWrap(true);
        cellColumn->addWidget(text);
        cellColumn->addStretch(1);
        // Equal stretch gives the parts equal widths: two share 540 less one space of 16, which is
        // 262 each. Top alignment keeps the pictures level when the texts differ in length.
        row->addWidget(cell, 1, Qt::AlignTop);
    }
    column->addLayout(row);
}

// Key and extra line are taken by value so that the coroutine owns them while it waits.
QCoro::Task<> showRestaurantHelp(QWidget* context, QString key, QString extraLine)
{
    const auto entry = domain::RestaurantHelp::of(key);
    if (!entry)
        co_return;
    auto* frame = new ui::DialogFrame(entry->title);
    frame->setContent(new RestaurantHelpDialog(key, *entry, extraLine));
    // The close button's handler goes through this pointer, so it does nothing once the frame is
    // gone.
    QPointer<ui::DialogFrame> guard(frame);
    auto* close = new ui::AppButton(
        QStringLiteral("Kapat"),
        [guard] {
            if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
                route->close(std::nullopt);
        },
        ui::ButtonTone::secondary);
    close->setObjectName(QStringLiteral("help-dialog-close"));
    frame->addAction(close);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("help-dialog-") + key;
    options.maxWidth = RestaurantHelpDialog::contentWidth(static_cast<int>(entry->parts.size())) + 2 * ui::currentTheme().dialogInset;
    ui::Route* route = ui::openModal(context, frame, std::move(options));
    // The result is ignored; the wait makes the task last as long as the dialog is open.
    co_await route->result();
}

RestaurantHelpButton::RestaurantHelpButton(const QString& key, const QString& extraLine, QWidget* parent)
    : QAbstractButton(parent)
    , m_key(key)
    , m_extraLine(extraLine)
{
    setObjectName(QStringLiteral("help-") + key);
    setAccessibleName(QStringLiteral("Açıklama"));
    setCursor(Qt::PointingHandCursor);
    const auto entry = domain::RestaurantHelp::of(key);
    // Returns before the click is connected: hidden and of zero size, the button takes no room in
    // a row and can be created for a key without a help entry.
    if (!entry) {
        setVisible(false);
        setFixedSize(0, 0);
        return;
    }
    setToolTip(entry->title);
    setAccessibleName(entry->title + QStringLiteral(": açıklama"));
    setFixedSize(20, 20);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The button itself is the context the dialog opens from.
        auto task = showRestaurantHelp(this, m_key, m_extraLine);
        core::fireAndForget(std::move(task));
    });
}

QSize RestaurantHelpButton::sizeHint() const
{
    // A button not yet shown is not visible either, so its fixed width tells the cases apart: 20
    // with a help entry, 0 without.
    return isVisible() || size().width() > 0 ? QSize(20, 20) : QSize(0, 0);
}

void RestaurantHelpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ui::palette::strongLine, 1));
    painter.setBrush(underMouse() ? ui::palette::hover : ui::palette::surface);
    // Inset by half the pen width, so the circle's outline is not cut at the widget's edge.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(ui::palette::muted);
    painter.setFont(ui::appFont(12, QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("?"));
}

QWidget* withRestaurantHelp(QWidget* lead, const QString& key, int leadStretch, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Adding the lead to the layout makes it a child of the row, which then owns it.
    layout->addWidget(lead, leadStretch);
    layout->addWidget(new RestaurantHelpButton(key, {}, row), 0, Qt::AlignVCenter);
    // With stretch 0 the free space goes behind the button, so it stays right next to the lead.
    // With a positive stretch the lead takes the space and the button moves to the far end.
    if (leadStretch == 0)
        layout->addStretch(1);
    return row;
}

} // namespace widgets
