/*
 * Turns tables, chairs and room fittings into painter shapes, multiplying plan sizes by a scale
 * and rotating in whole degrees about a centre. Table outlines and chairs are built once around
 * the origin and kept in FloorTableShape, so painting only shifts them to the centre of the target
 * rectangle. Fittings are drawn directly in two passes: the body in rotated coordinates, then icon
 * and caption upright. In both cases the rectangle supplies the position, while the size comes
 * from the record and the scale.
 */
#include "pos/widgets/floor_drawing.h"

#include "pos/models/wire_enum.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace pos::kit {

namespace {

/// The exact turn of whole degrees as a transform (x' = x·cos − y·sin + dx, y' = x·sin + y·cos + dy).
QTransform turnAbout(QPointF centre, qint64 degrees)
{
    // Rotating the unit x vector yields (cos, sin), which fills the whole matrix. As y grows
    // downwards, positive degrees turn clockwise on screen: at 90 the point (10, 0) lands at (0,
    // 10), below the centre.
    const QPointF cs = floorRotateVector(QPointF(1, 0), degrees);
    return QTransform(cs.x(), cs.y(), -cs.y(), cs.x(), centre.x(), centre.y());
}

qint64 normalised(qint64 degrees)
{
    // The remainder keeps the sign of a negative operand, hence the second step: −90 gives −90,
    // then 270.
    return ((degrees % 360) + 360) % 360;
}

} // namespace

double floorDefaultRadius(double width, double height)
{
    // A table of 50 by 80 gets 7; from a shorter side of about 86 the cap of 12 applies.
    return std::min(std::min(width, height) * 0.14, 12.0);
}

QPainterPath floorShapePath(const QRectF& rect, PosTableShape shape, qint64 degrees, double width, double height, std::optional<double> radius)
{
    QPainterPath path;
    // Width and height are the size before turning, and only the centre of `rect` is used, so the
    // rectangle may be larger than the shape.
    const QRectF box(-width / 2, -height / 2, width, height);
    if (shape == PosTableShape::round) {
        path.addEllipse(box);
    } else {
        const double r = radius.value_or(floorDefaultRadius(width, height));
        path.addRoundedRect(box, r, r);
    }
    return turnAbout(rect.center(), degrees).map(path);
}

QSizeF floorTableContentSize(PosTableShape shape, double w, double h, qint64 rotation, double scale)
{
    const double W = w * scale;
    const double H = h * scale;
    const qint64 r = normalised(rotation);
    const bool round = shape == PosTableShape::round;
    if (r % 90 != 0) {
        // At an oblique angle the content gets a square whose diagonal equals the shorter side,
        // which fits at whatever angle the table stands. For 100 by 60 at 45 degrees that is 60 /
        // √2, about 42.4, or about 40.3 for a round table.
        const double side = std::max(0.0, std::min(W, H) / std::sqrt(2.0) * (round ? 0.95 : 1.0));
        return {side, side};
    }
    // A quarter turn exchanges the sides as seen on screen: a rectangular table of 100 by 60 at 90
    // degrees offers 56 by 96, after 2 pixels are taken off each edge.
    const bool swapped = r == 90 || r == 270;
    const double a = swapped ? H : W;
    const double b = swapped ? W : H;
    if (round)
        return {std::max(0.0, 0.74 * a), std::max(0.0, 0.74 * b)};
    return {std::max(0.0, a - 4), std::max(0.0, b - 4)};
}

// ----- tables

FloorTableShape::FloorTableShape(const PosTable& table, QList<FloorChair> chairs, double scale)
    : m_shape(table.shape)
    , m_rotation(table.rotation)
    , m_seats(table.seats)
    , m_scale(scale)
    , m_width(double(table.w) * scale)
    , m_height(double(table.h) * scale)
    , m_tableW(double(table.w))
    , m_tableH(double(table.h))
    , m_chairs(std::move(chairs))
{
    // An empty rectangle has its centre at the origin, where the stored paths must lie because
    // paint() translates to the target centre. The body is made before the early return, so a
    // table without seats still has one.
    m_body = floorShapePath(QRectF(), m_shape, m_rotation, m_width, m_height);
    if (m_seats <= 0 || m_scale <= 0)
        return;
    const QTransform table0 = turnAbout(QPointF(), m_rotation);
    for (const FloorChair& chair : m_chairs) {
        const double cw = chair.width * m_scale;
        const double cd = chair.depth * m_scale;
        const double radius = 0.35 * std::min(cw, cd);
        QPainterPath path;
        path.addRoundedRect(QRectF(-cw / 2, -cd / 2, cw, cd), radius, radius);
        QTransform own;
        own.rotateRadians(chair.angle);
        // Qt applies these factors from left to right: the chair turns about its own middle, moves
        // to its place at the unturned table, then swings round with the table. At scale 1 and 90
        // degrees, a chair centred at (0, −50) ends at (50, 0). Another order would put it
        // elsewhere.
        const QTransform moved = own * QTransform::fromTranslate(chair.center.x() * m_scale, chair.center.y() * m_scale) * table0;
        m_chairPaths.append(moved.map(path));
    }
}

bool FloorTableShape::sameAs(const PosTable& table, const QList<FloorChair>& chairs, double scale) const
{
    // Covers the constructor's inputs that shape the paths, so a match means the stored paths can
    // be reused. The scale is compared exactly, so the slightest zoom counts as a change; a field
    // that starts to affect the paths has to be added here.
    return m_shape == table.shape && m_rotation == table.rotation && m_seats == table.seats && m_scale == scale && m_tableW == double(table.w)
           && m_tableH == double(table.h) && m_chairs == chairs;
}

void FloorTableShape::paint(QPainter& painter, const QRectF& rect, const FloorTableStyle& style) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.chair);
    // Chairs come first so that the body covers whatever part of them reaches under the table.
    for (const QPainterPath& chair : m_chairPaths)
        painter.drawPath(chair);
    painter.setBrush(style.fill);
    QPen pen(style.border, style.borderWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawPath(m_body);
    painter.restore();
}

QPainterPath FloorTableShape::outline(const QRectF& rect, double margin) const
{
    // The margin is added on both sides, so a width of 60 with a margin of 5 becomes 70. The
    // corner radius is worked out anew from the enlarged size.
    return floorShapePath(rect, m_shape, m_rotation, m_width + 2 * margin, m_height + 2 * margin);
}

bool FloorTableShape::hits(const QRectF& rect, QPointF point, double margin) const
{
    // The margin cannot extend the hit area past `rect`, and chairs do not count as part of the
    // table.
    return rect.contains(point) && outline(rect, margin).contains(point);
}

void paintFloorTable(QPainter& painter, const QRectF& rect, const PosTable& table, const QList<FloorChair>& chairs, double scale,
                     const FloorTableStyle& style)
{
    // Builds the paths anew on every call; a FloorTableShape that is kept avoids this when the
    // same table is painted repeatedly.
    FloorTableShape(table, chairs, scale).paint(painter, rect, style);
}

// ----- floor items

std::optional<QString> floorItemText(const PosFloorItem& item)
{
    // A label of nothing but spaces counts as missing and falls back to the kind's fixed word, if
    // it has one.
    const QString label = item.label.value_or(QString()).trimmed();
    if (!label.isEmpty())
        return label;
    switch (item.kind) {
    case PosFloorItemKind::bar:
        return QStringLiteral("Bar");
    case PosFloorItemKind::cashier:
        return QStringLiteral("Kasa");
    case PosFloorItemKind::kitchen:
        return QStringLiteral("Mutfak");
    case PosFloorItemKind::wc:
        return QStringLiteral("WC");
    default:
        return std::nullopt;
    }
}

QString floorItemAccessibleName(const PosFloorItem& item)
{
    const QString kindLabel = labelOf(item.kind);
    const std::optional<QString> text = floorItemText(item);
    // A text that equals the kind's label is left out, so the same word is not spoken twice.
    if (!text || *text == kindLabel)
        return kindLabel;
    return kindLabel + QStringLiteral(": ") + *text;
}

ui::Icon floorItemIcon(PosFloorItemKind kind)
{
    switch (kind) {
    case PosFloorItemKind::bar:
        return ui::Icon::localBar;
    case PosFloorItemKind::cashier:
        return ui::Icon::pointOfSale;
    case PosFloorItemKind::kitchen:
        return ui::Icon::cookingPot;
    case PosFloorItemKind::wc:
        return ui::Icon::wc;
    case PosFloorItemKind::plant:
        return ui::Icon::leaf;
    case PosFloorItemKind::unknown:
        return ui::Icon::help;
    default:
        return ui::Icon::none;
    }
}

namespace {

void paintBody(QPainter& p, PosFloorItemKind kind, double width, double height)
{
    // Centred on the origin: the caller must already have moved and turned the painter to the
    // item's centre.
    const QRectF body(-width / 2, -height / 2, width, height);
    const double d = std::min(width, height);
    const double radius = std::min(d * 0.12, 6.0);
    const auto rounded = [&](const QColor& fill, const QColor& line) {
        p.setBrush(fill);
        p.setPen(QPen(line, 1));
        p.drawRoundedRect(body, radius, radius);
    };
    switch (kind) {
    case PosFloorItemKind::wall:
        p.setPen(Qt::NoPen);
        p.setBrush(floorColours::wall);
        p.drawRect(body);
        break;
    case PosFloorItemKind::bar:
    case PosFloorItemKind::kitchen:
    case PosFloorItemKind::wc:
        rounded(floorColours::counterFill, floorColours::counterLine);
        break;
    case PosFloorItemKind::cashier:
        rounded(floorColours::cashierFill, floorColours::counterLine);
        break;
    case PosFloorItemKind::door: {
        // The leaf stands on the bottom-left corner and is as long as the shorter side, so the
        // swing stays inside the box. For 80 by 60 it rises 60, is 3 thick, and its arc meets the
        // bottom edge 60 from the hinge.
        const QPointF hinge = body.bottomLeft();
        QPen leaf(floorColours::wall, std::max(0.05 * d, 1.5));
        leaf.setCapStyle(Qt::RoundCap);
        p.setPen(leaf);
        p.drawLine(hinge, hinge - QPointF(0, d));
        p.setPen(QPen(floorColours::glassLine, 1));
        p.setBrush(Qt::NoBrush);
        // A quarter circle about the hinge from straight up, clockwise on screen, to straight right.
        p.drawArc(QRectF(hinge.x() - d, hinge.y() - d, 2 * d, 2 * d), 90 * 16, -90 * 16);
        p.setPen(QPen(floorColours::faintLine, 1));
        p.drawLine(body.bottomLeft(), body.bottomRight());
        break;
    }
    case PosFloorItemKind::window:
        p.setBrush(floorColours::glass);
        p.setPen(QPen(floorColours::glassLine, 1));
        p.drawRect(body);
        // The middle line of the pane runs along the longer side; a square window gets a
        // horizontal one.
        if (width >= height)
            p.drawLine(QPointF(body.left(), 0), QPointF(body.right(), 0));
        else
            p.drawLine(QPointF(0, body.top()), QPointF(0, body.bottom()));
        break;
    case PosFloorItemKind::plant:
        p.setBrush(floorColours::plantFill);
        p.setPen(QPen(floorColours::plantLine, 1));
        p.drawEllipse(body);
        break;
    case PosFloorItemKind::pillar:
        p.setBrush(floorColours::pillar);
        p.setPen(QPen(floorColours::pillarLine, 1));
        p.drawRect(body);
        break;
    // Has no body; its caption, drawn in the upright pass, is all that shows.
    case PosFloorItemKind::text:
        break;
    case PosFloorItemKind::unknown:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(floorColours::faintLine, 1));
        p.drawRoundedRect(body, radius, radius);
        break;
    }
}

void paintUpright(QPainter& p, const QRectF& rect, PosFloorItemKind kind, double width, double height, qint64 rotation,
                  const std::optional<QString>& caption, bool showIcon)
{
    if (kind == PosFloorItemKind::pillar || kind == PosFloorItemKind::window || kind == PosFloorItemKind::door)
        return;
    // U and V are the horizontal and vertical room on screen. An item of 200 by 40 turned by 90 or
    // 270 has U = 40 and V = 200; at other angles the unturned sides are used as they are.
    const bool quarter = normalised(rotation) % 180 == 90;
    const double U = quarter ? height : width;
    const double V = quarter ? width : height;
    const ui::Icon icon = showIcon && kind != PosFloorItemKind::wall ? floorItemIcon(kind) : ui::Icon::none;
    if (icon == ui::Icon::none && !caption)
        return;
    const double g = std::min(U, V);
    const double iconSize = std::clamp(0.42 * g, 0.0, 22.0);
    // With a shorter side of 40 the icon is 16.8 and the caption 8.8; free text goes by the height
    // alone.
    const double fontSize = kind == PosFloorItemKind::text ? std::clamp(0.6 * V, 8.0, 18.0) : std::clamp(0.22 * g, 8.0, 13.0);

    struct Part {
        QSizeF size;
        bool isIcon;
        QString text;
    };
    QList<Part> parts;
    // An icon under 10 pixels is left out, which happens when the shorter side is below about 24.
    // It is appended before the caption, and the fallback further down relies on that order.
    if (icon != ui::Icon::none && iconSize >= 10)
        parts.append({QSizeF(iconSize, iconSize), true, {}});
    QFont font = ui::appFont(fontSize, kind == PosFloorItemKind::text ? QFont::Bold : QFont::DemiBold);
    if (caption && kind != PosFloorItemKind::plant && V >= 1.1 * fontSize) {
        const QFontMetricsF metrics(font);
        // Elided to the full width less 2 pixels a side, without deducting an icon; a row that
        // gets too wide through this is caught by the fit check below.
        const QString shown = metrics.elidedText(*caption, Qt::ElideRight, std::max(U - 4, 0.0));
        if (!shown.isEmpty())
            parts.append({QSizeF(metrics.horizontalAdvance(shown), fontSize * 1.35), false, shown});
    }
    if (parts.isEmpty())
        return;
    // A box of 100 by 40 puts icon and caption in a row, one of 80 by 40 stacks them.
    const bool sideBySide = U > 2.2 * V;
    constexpr double gap = 4;
    double blockW = 0;
    double blockH = 0;
    for (const Part& part : parts) {
        if (sideBySide) {
            blockW += part.size.width();
            blockH = std::max(blockH, part.size.height());
        } else {
            blockH += part.size.height();
            blockW = std::max(blockW, part.size.width());
        }
    }
    if (sideBySide)
        blockW += gap * double(parts.size() - 1);
    else
        blockH += gap * double(parts.size() - 1);
    const QPointF centre = rect.center();
    const QColor iconColour = kind == PosFloorItemKind::plant ? floorColours::plantLine : floorColours::decorMuted;
    // Up to 2 pixels of overhang is accepted. Beyond that a pair is reduced to its icon: at 100 by
    // 40, an icon of 16.8, the gap of 4 and a caption of 90 need 110.8, over the 102 allowed. A
    // single part that does not fit is not drawn at all.
    if (blockH > V + 2 || blockW > U + 2) {
        if (parts.size() == 2 && parts[0].size.height() <= V) {
            const QSizeF s = parts[0].size;
            ui::paintIcon(p, icon, QRectF(centre - QPointF(s.width() / 2, s.height() / 2), s), iconColour);
        }
        return;
    }
    p.setFont(font);
    // Holds the left edge of the next part in a row, or its top edge in a stack, starting so that
    // the whole block is centred.
    double cursor = sideBySide ? centre.x() - blockW / 2 : centre.y() - blockH / 2;
    for (const Part& part : parts) {
        QRectF box;
        if (sideBySide) {
            box = QRectF(QPointF(cursor, centre.y() - part.size.height() / 2), part.size);
            cursor += part.size.width() + gap;
        } else {
            box = QRectF(QPointF(centre.x() - part.size.width() / 2, cursor), part.size);
            cursor += part.size.height() + gap;
        }
        if (part.isIcon) {
            ui::paintIcon(p, icon, box, iconColour);
        } else {
            p.setPen(kind == PosFloorItemKind::text ? floorColours::decorMuted : floorColours::decorInk);
            p.drawText(box, Qt::AlignCenter, part.text);
        }
    }
}

} // namespace

void paintFloorDecor(QPainter& painter, const QRectF& rect, const PosFloorItem& item, double scale)
{
    const double width = double(item.w) * scale;
    const double height = double(item.h) * scale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Combined with the painter's existing transform, so a zoom or scroll set by the caller is
    // kept. It also moves the origin to the item's centre, as paintBody expects.
    painter.setTransform(turnAbout(rect.center(), item.rotation), true);
    paintBody(painter, item.kind, width, height);
    // Undoes the turn before the second pass; without it the caption would be rotated along with
    // the body.
    painter.restore();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintUpright(painter, rect, item.kind, width, height, item.rotation, floorItemText(item), item.kind != PosFloorItemKind::text);
    painter.restore();
}

} // namespace pos::kit
