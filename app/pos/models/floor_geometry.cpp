/*
 * Computes the floor plan's geometry: rotated bounds, hit tests, canvas limits, the fit to a
 * viewport, and where chairs go around tables. Tables and decor items become a FloorBox, which is
 * stored unrotated and turned about its centre, with y growing downwards. floorChairs places
 * chairs in the table's own frame, floorChairPolygon carries them into plan coordinates, and
 * floorFittedChairs compares those polygons between tables to shrink or drop sides that collide.
 * The functions keep no state between calls.
 */
#include "pos/models/floor_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pos {

namespace {

constexpr double kPi = 3.141592653589793;
// Slack in plan units, so that rounding in the rotated bounds does not put a box that touches the
// edge outside the canvas.
constexpr double kCanvasTolerance = 1e-6;
// A later side must beat the best spacing by more than this, so rounding noise cannot decide a tie
// between equal sides.
constexpr double kSideTieMargin = 1e-9;

struct SinCos {
    double sin;
    double cos;
};

/// Sine and cosine, exact at multiples of 45° (so a quarter turn gives 0 and ±1, not 6e-17).
SinCos sinCosOf(double radians)
{
    const double eighths = radians / (kPi / 4);
    const double nearest = std::round(eighths);
    // The second limit keeps the cast to long long below in range.
    if (std::abs(eighths - nearest) < 1e-12 && std::abs(nearest) < 1e15) {
        static constexpr double r = 0.70710678118654752440;
        static constexpr SinCos table[8] = {{0, 1}, {r, r}, {1, 0}, {r, -r}, {0, -1}, {-r, -r}, {-1, 0}, {-r, r}};
        // The remainder keeps the sign of its operand, so -90° gives -2 and is moved to entry 6,
        // the same as 270°.
        const auto index = static_cast<long long>(nearest) % 8;
        return table[index < 0 ? index + 8 : index];
    }
    return {std::sin(radians), std::cos(radians)};
}

double radiansOf(qint64 degrees)
{
    return static_cast<double>(degrees) * kPi / 180;
}

// A positive angle turns clockwise on screen, since y grows downwards: (1, 0) turned by 90°
// becomes (0, 1).
QPointF turned(QPointF p, const SinCos& t)
{
    return {p.x() * t.cos - p.y() * t.sin, p.x() * t.sin + p.y() * t.cos};
}

/// Strict overlap of two rectangles' interiors.
bool boundsOverlap(const QRectF& a, const QRectF& b)
{
    return a.right() > b.left() && b.right() > a.left() && a.bottom() > b.top() && b.bottom() > a.top();
}

// Unlike QRectF::united, this also counts a rectangle of zero width and height, at its position.
QRectF unite(const QRectF& a, const QRectF& b)
{
    return QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                  QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

/// A table prepared for chair fitting.
struct Seated {
    // Members are initialised in declaration order, and chairs and body are computed from box, so
    // box must stay first.
    FloorBox box;
    QList<FloorChair> chairs;
    FloorPolygon body;
    // Runs parallel to chairs: the same index gives the chair and its full-size polygon in plan
    // coordinates.
    QList<FloorPolygon> chairShapes;
    // Bounds of the body and all full-size chairs; used as a cheap first test before polygons are
    // compared.
    QRectF extent;
    QList<QList<int>> sides; // chair indexes grouped by side, groups in order of first appearance

    explicit Seated(const PosTable& table)
        : box(FloorBox::table(table))
        , chairs(floorChairs(table.shape, table.seats, box.w, box.h))
        , body(floorBodyPolygon(box, table.shape))
    {
        extent = floorBoundsOf(body);
        QList<int> sideKeys;
        for (int i = 0; i < chairs.size(); ++i) {
            chairShapes.append(floorChairPolygon(box, chairs[i]));
            extent = unite(extent, floorBoundsOf(chairShapes.last()));
            // sideKeys and sides grow together, so a key's position is also its group's position.
            // At a round table each chair has its own side number and so forms a group of one.
            const int at = int(sideKeys.indexOf(chairs[i].side));
            if (at < 0) {
                sideKeys.append(chairs[i].side);
                sides.append(QList<int> {i});
            } else {
                sides[at].append(i);
            }
        }
    }

    /// Whether `polygon` keeps off this table's body and off every polygon of `others`.
    [[nodiscard]] bool clear(const FloorPolygon& polygon, const QList<FloorPolygon>& others) const
    {
        const QRectF bounds = floorBoundsOf(polygon);
        // The quick exit is valid only while every polygon in `others` lies within extent.
        // Squeezed chairs do, because they stay inside their full-size outline.
        if (!boundsOverlap(bounds, extent))
            return true;
        if (floorPolygonsOverlap(polygon, body))
            return false;
        for (const FloorPolygon& other : others) {
            if (boundsOverlap(floorBoundsOf(other), bounds) && floorPolygonsOverlap(polygon, other))
                return false;
        }
        return true;
    }
};

} // namespace

FloorBox FloorBox::table(const PosTable& table)
{
    return {double(table.x), double(table.y), double(table.w), double(table.h), table.rotation};
}

FloorBox FloorBox::item(const PosFloorItem& item)
{
    return {double(item.x), double(item.y), double(item.w), double(item.h), item.rotation};
}

// The unit vector pointing away from the table in the table's own frame, before its rotation.
// Angle 0 gives (0, -1), which is up, and a quarter turn gives (1, 0), to the right.
QPointF FloorChair::outward() const
{
    const SinCos t = sinCosOf(angle);
    return {t.sin, -t.cos};
}

FloorChair FloorChair::squeezed() const
{
    FloorChair copy = *this;
    // Moves the centre towards the table by half of the lost depth, which leaves the inner edge
    // where it was and pulls in only the outer edge. The chair must be deeper than the squeezed
    // depth, or it would grow outwards.
    copy.center = center - outward() * ((depth - kFloorSqueezedDepth) / 2);
    copy.depth = kFloorSqueezedDepth;
    return copy;
}

QPointF floorRotateVector(QPointF offset, qint64 degrees)
{
    return turned(offset, sinCosOf(radiansOf(degrees)));
}

QRectF floorRotatedBounds(const FloorBox& box)
{
    const SinCos t = sinCosOf(radiansOf(box.rotation));
    const double c = std::abs(t.cos);
    const double s = std::abs(t.sin);
    // Each half extent adds the projections of both sides. A 100 by 40 box turned by 90° gets half
    // extents 20 and 50 around an unchanged centre.
    const double halfW = (box.w * c + box.h * s) / 2;
    const double halfH = (box.w * s + box.h * c) / 2;
    const QPointF centre = box.center();
    return QRectF(QPointF(centre.x() - halfW, centre.y() - halfH), QPointF(centre.x() + halfW, centre.y() + halfH));
}

// None for an empty list, so callers can tell "no content" from a rectangle at the origin.
std::optional<QRectF> floorContentBounds(const QList<FloorBox>& boxes)
{
    std::optional<QRectF> result;
    for (const FloorBox& box : boxes) {
        const QRectF bounds = floorRotatedBounds(box);
        result = result ? unite(*result, bounds) : bounds;
    }
    return result;
}

QRectF floorPixelRect(const FloorBox& box, QPointF origin, double scale)
{
    const QRectF b = floorRotatedBounds(box);
    // The origin is the pixel where plan point (0, 0) lands; it is added after scaling and so is
    // not scaled itself.
    return QRectF(QPointF(b.left() * scale + origin.x(), b.top() * scale + origin.y()),
                  QPointF(b.right() * scale + origin.x(), b.bottom() * scale + origin.y()));
}

bool floorInsideCanvas(const FloorBox& box, qint64 width, qint64 height)
{
    const QRectF b = floorRotatedBounds(box);
    return b.left() >= -kCanvasTolerance && b.top() >= -kCanvasTolerance && b.right() <= double(width) + kCanvasTolerance
           && b.bottom() <= double(height) + kCanvasTolerance;
}

std::pair<qint64, qint64> floorClampPosition(const FloorBox& box, qint64 width, qint64 height)
{
    const double w = double(width);
    const double h = double(height);
    const QRectF b = floorRotatedBounds(box);
    double dx = b.right() > w ? w - b.right() : 0;
    // Checked after the shift from the right edge, so for a box wider than the canvas dx lines up
    // the left edge.
    if (b.left() + dx < 0)
        dx = -b.left();
    double dy = b.bottom() > h ? h - b.bottom() : 0;
    if (b.top() + dy < 0)
        dy = -b.top();
    // Rounds in the direction of the push, so that rounding does not carry the box back over the
    // edge it was moved from: 899.6 pushed left becomes 899, and 20.3 pushed right becomes 21. A
    // coordinate that needed no push goes to the nearest integer.
    const auto place = [](double value, double delta) {
        const double moved = value + delta;
        if (delta > 0)
            return static_cast<qint64>(std::ceil(moved));
        if (delta < 0)
            return static_cast<qint64>(std::floor(moved));
        return static_cast<qint64>(std::round(value));
    };
    qint64 x = place(box.x, dx);
    qint64 y = place(box.y, dy);
    // Rounding to the nearest integer can still cross an edge when a turned box has fractional
    // bounds. A left bound of 0.3 at x = 10.4 becomes -0.1 at x = 10, so x steps to 11.
    for (int pass = 0; pass < 2; ++pass) {
        const QRectF c = floorRotatedBounds(FloorBox {double(x), double(y), box.w, box.h, box.rotation});
        if (c.bottom() > h + kCanvasTolerance)
            --y;
        if (c.top() < -kCanvasTolerance)
            ++y;
        if (c.right() > w + kCanvasTolerance)
            --x;
        if (c.left() < -kCanvasTolerance)
            ++x;
    }
    // The result is the unrotated corner, which can be negative while the turned box is inside. A
    // 300 by 10 box at 90° that touches the left edge has x = 5 - 150 = -145, and is set to 0
    // here.
    return {std::max<qint64>(x, 0), std::max<qint64>(y, 0)};
}

// Undoes the box's rotation about its centre. The result is still in plan coordinates, so it can
// be compared with box.x and box.y directly.
QPointF floorToLocal(const FloorBox& box, QPointF point)
{
    const QPointF centre = box.center();
    return centre + floorRotateVector(point - centre, -box.rotation);
}

bool floorHits(const FloorBox& box, QPointF point, double tolerance, bool ellipse)
{
    const QPointF local = floorToLocal(box, point);
    const double left = box.x - tolerance;
    const double top = box.y - tolerance;
    const double right = box.x + box.w + tolerance;
    const double bottom = box.y + box.h + tolerance;
    // The right and bottom edges are excluded, so with zero tolerance a point on the shared edge
    // of two unrotated neighbours hits only one of them. A NaN coordinate fails the comparisons
    // and counts as a miss.
    if (!(local.x() >= left && local.x() < right && local.y() >= top && local.y() < bottom))
        return false;
    if (!ellipse)
        return true;
    const double a = (right - left) / 2;
    const double b = (bottom - top) / 2;
    if (a <= 0 || b <= 0)
        return false;
    const double dx = local.x() - (left + a);
    const double dy = local.y() - (top + b);
    // Ellipse equation with the half axes scaled to 1. In a 100 by 100 box, a point 45 right and
    // 45 below the centre gives 0.81 + 0.81 = 1.62 and misses, though it is inside the rectangle.
    return dx * dx / (a * a) + dy * dy / (b * b) <= 1;
}

double floorContainScale(QSizeF viewport, const QRectF& rect)
{
    // Zero means that nothing can be fitted; the test also guards the divisions below.
    if (rect.width() <= 0 || rect.height() <= 0 || viewport.width() <= 0 || viewport.height() <= 0)
        return 0;
    // The tighter direction decides, and the cap stops small content from being blown up. An 800
    // by 600 viewport and a 1000 by 500 rectangle give 0.8 and 1.2, so 0.8 unless the cap is
    // lower.
    return std::min({viewport.width() / rect.width(), viewport.height() / rect.height(), kFloorLargestFitScale});
}

QPointF floorCentredOrigin(QSizeF viewport, const QRectF& rect, double scale)
{
    // Half of the free space, less the scaled offset of the rectangle itself. For viewport width
    // 800, left 100, width 1000 and scale 0.5 this is 150 - 50 = 100, which puts the rectangle at
    // pixels 150 to 650.
    return {(viewport.width() - rect.width() * scale) / 2 - rect.left() * scale,
            (viewport.height() - rect.height() * scale) / 2 - rect.top() * scale};
}

std::optional<QRectF> floorPlanBounds(const QList<PosTable>& tables, const QList<QList<FloorChair>>& chairs, const QList<PosFloorItem>& items)
{
    std::optional<QRectF> result;
    const auto add = [&](const QRectF& r) { result = result ? unite(*result, r) : r; };
    for (int i = 0; i < tables.size(); ++i) {
        const FloorBox box = FloorBox::table(tables[i]);
        add(floorRotatedBounds(box));
        // Chair lists are matched to tables by index; a table beyond the end of `chairs` counts
        // with its body only.
        if (i < chairs.size()) {
            for (const FloorChair& chair : chairs[i])
                add(floorBoundsOf(floorChairPolygon(box, chair)));
        }
    }
    for (const PosFloorItem& item : items)
        add(floorRotatedBounds(FloorBox::item(item)));
    return result;
}

FloorPolygon floorCorners(QPointF center, double w, double h, double radians)
{
    const SinCos t = sinCosOf(radians);
    FloorPolygon corners;
    corners.reserve(4);
    // The corners go round the rectangle in order, as floorPolygonsOverlap needs: it takes each
    // pair of neighbouring points as an edge.
    for (const QPointF& p : {QPointF(-w / 2, -h / 2), QPointF(w / 2, -h / 2), QPointF(w / 2, h / 2), QPointF(-w / 2, h / 2)})
        corners.append(center + turned(p, t));
    return corners;
}

QRectF floorBoundsOf(const FloorPolygon& points)
{
    // Starting from infinities lets the first point set all four edges, so the polygon needs at
    // least one point.
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        top = std::min(top, p.y());
        right = std::max(right, p.x());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

FloorPolygon floorBodyPolygon(const FloorBox& box, PosTableShape shape)
{
    if (shape != PosTableShape::round)
        return floorCorners(box.center(), box.w, box.h, radiansOf(box.rotation));
    // Pushes the 24 corners out so that the edges touch the ellipse from outside instead of
    // cutting into it. The factor is about 1.0086: a table 100 wide gets corners 50.43 from its
    // centre, and no part of the round body is left uncovered.
    const double k = 1 / std::cos(kPi / 24);
    const SinCos t = sinCosOf(radiansOf(box.rotation));
    const QPointF centre = box.center();
    FloorPolygon polygon;
    polygon.reserve(24);
    for (int i = 0; i < 24; ++i) {
        const SinCos phi = sinCosOf(i * 2 * kPi / 24);
        polygon.append(centre + turned(QPointF(box.w / 2 * k * phi.cos, box.h / 2 * k * phi.sin), t));
    }
    return polygon;
}

FloorPolygon floorChairPolygon(const FloorBox& box, const FloorChair& chair)
{
    // Both the chair's position and its own angle take the table's rotation. At 90° a chair above
    // the table ends up to its right, facing accordingly.
    const QPointF centre = box.center() + floorRotateVector(chair.center, box.rotation);
    return floorCorners(centre, chair.width, chair.depth, chair.angle + radiansOf(box.rotation));
}

// Separating axis test: two convex polygons are apart exactly when their projections onto the
// normal of some edge do not overlap. Both must be convex, as those from floorCorners and
// floorBodyPolygon are.
bool floorPolygonsOverlap(const FloorPolygon& a, const FloorPolygon& b)
{
    for (const FloorPolygon* polygon : {&a, &b}) {
        const auto n = polygon->size();
        for (qsizetype j = 0; j < n; ++j) {
            const QPointF p1 = (*polygon)[j];
            const QPointF p2 = (*polygon)[(j + 1) % n];
            const double ex = p2.x() - p1.x();
            const double ey = p2.y() - p1.y();
            const double length = std::hypot(ex, ey);
            // Two equal neighbouring points give no direction to project on.
            if (length == 0)
                continue;
            const QPointF axis(-ey, ex);
            const auto project = [&](const FloorPolygon& poly) {
                double lo = std::numeric_limits<double>::infinity();
                double hi = -lo;
                for (const QPointF& p : poly) {
                    const double d = p.x() * axis.x() + p.y() * axis.y();
                    lo = std::min(lo, d);
                    hi = std::max(hi, d);
                }
                return std::pair(lo, hi);
            };
            const auto [minA, maxA] = project(a);
            const auto [minB, maxB] = project(b);
            // The axis is not normalised, so projections are scaled by the edge length and the
            // slack is too. It stands for 1e-6 plan units; polygons that merely touch count as
            // apart.
            const double epsilon = length * 1e-6;
            if (maxA <= minB + epsilon || maxB <= minA + epsilon)
                return false;
        }
    }
    return true;
}

// Centres are relative to the table's centre and ignore its rotation. Seats below zero give no
// chairs, and those above kFloorMostChairs are left out.
QList<FloorChair> floorChairs(PosTableShape shape, qint64 seats, double w, double h)
{
    const int n = int(std::clamp<qint64>(seats, 0, kFloorMostChairs));
    QList<FloorChair> chairs;
    if (n == 0)
        return chairs;
    // 18 % of the shorter side, kept within 6 to 16: 80 gives 14.4, 100 is cut from 18 to 16, and
    // 30 is raised from 5.4 to 6.
    const double depth = std::clamp(std::min(w, h) * 0.18, 6.0, 16.0);
    if (shape == PosTableShape::round) {
        const double rx = w / 2 + kFloorChairGap + depth / 2;
        const double ry = h / 2 + kFloorChairGap + depth / 2;
        // Ramanujan's approximation of the perimeter of the ellipse through the chair centres.
        // Each chair may fill at most 70 % of its share, which leaves gaps between many chairs.
        const double perimeter = kPi * (3 * (rx + ry) - std::sqrt((3 * rx + ry) * (rx + 3 * ry)));
        const double width = std::min(1.8 * depth, perimeter / n * 0.7);
        for (int i = 0; i < n; ++i) {
            // The first chair sits at the top and the rest follow clockwise. Adding a quarter turn
            // to this angle makes outward() point away from the centre, and the chair's index
            // serves as its side.
            const double a = i * 2 * kPi / n - kPi / 2;
            const SinCos t = sinCosOf(a);
            chairs.append(FloorChair {QPointF(rx * t.cos, ry * t.sin), width, depth, a + kPi / 2, i});
        }
        return chairs;
    }
    // Side order is top, bottom, left, right; the counts, the switch below and the chairs' side
    // numbers rely on it.
    const double lengths[4] = {w, w, h, h};
    int counts[4] = {0, 0, 0, 0};
    // Deals out seats one at a time to the side that would still have the most length per chair;
    // the earlier side wins a tie. Four seats at a 200 by 80 table go top, bottom, top, bottom,
    // since 200 / 2 = 100 still beats the short sides' 80.
    for (int c = 0; c < n; ++c) {
        int best = 0;
        double bestSpacing = lengths[0] / (counts[0] + 1);
        for (int side = 1; side < 4; ++side) {
            const double spacing = lengths[side] / (counts[side] + 1);
            if (spacing > bestSpacing + kSideTieMargin) {
                best = side;
                bestSpacing = spacing;
            }
        }
        ++counts[best];
    }
    for (int side = 0; side < 4; ++side) {
        const int k = counts[side];
        if (k == 0)
            continue;
        const double length = lengths[side];
        const double width = std::min(1.8 * depth, length / k * 0.7);
        // Distance from the table's centre to the chair's centre, across the side: half the table,
        // the gap and half the chair.
        const double t = (side < 2 ? h : w) / 2 + kFloorChairGap + depth / 2;
        for (int j = 0; j < k; ++j) {
            // Centres each chair in an equal slot along the side: two chairs on a length of 120
            // sit at -30 and 30.
            const double r = length / k * (j + 0.5) - length / 2;
            switch (side) {
            case 0:
                chairs.append(FloorChair {QPointF(r, -t), width, depth, 0, 0});
                break;
            case 1:
                chairs.append(FloorChair {QPointF(r, t), width, depth, kPi, 1});
                break;
            case 2:
                chairs.append(FloorChair {QPointF(-t, r), width, depth, -kPi / 2, 2});
                break;
            default:
                chairs.append(FloorChair {QPointF(t, r), width, depth, kPi / 2, 3});
                break;
            }
        }
    }
    return chairs;
}

// Works in two rounds, so the order of the tables does not affect which chairs remain. First each
// side is tested at full size against full-size neighbours; then failing sides are squeezed and
// tested against what the neighbours plan to show. A side that still collides is dropped as a
// whole. The result has one list per table, in the order of `tables`.
QList<QList<FloorChair>> floorFittedChairs(const QList<PosTable>& tables)
{
    QList<Seated> seated;
    seated.reserve(tables.size());
    for (const PosTable& table : tables)
        seated.append(Seated(table));
    const auto count = seated.size();

    QList<QList<int>> neighbours(count);
    for (qsizetype i = 0; i < count; ++i) {
        for (qsizetype j = 0; j < count; ++j) {
            // Tables whose extents do not overlap cannot collide, so the later rounds look only at
            // these pairs.
            if (i != j && boundsOverlap(seated[i].extent, seated[j].extent))
                neighbours[i].append(int(j));
        }
    }

    // Full sides: every chair of the side clears every neighbour's body and full chairs.
    QList<QList<bool>> full(count);
    for (qsizetype i = 0; i < count; ++i) {
        // One colliding chair fails its whole side, so the chairs of a side share one treatment.
        for (const QList<int>& side : seated[i].sides) {
            bool fits = true;
            for (int c : side) {
                for (int n : neighbours[i]) {
                    if (!seated[n].clear(seated[i].chairShapes[c], seated[n].chairShapes)) {
                        fits = false;
                        break;
                    }
                }
                if (!fits)
                    break;
            }
            full[i].append(fits);
        }
    }

    // Planned shapes: full sides at full size, the others squeezed.
    QList<QList<FloorPolygon>> planned(count);
    QList<QList<FloorChair>> squeezedChairs(count);
    for (qsizetype i = 0; i < count; ++i) {
        const Seated& s = seated[i];
        // Copies all chairs so that indexes still match s.chairs; only those on failing sides are
        // replaced.
        squeezedChairs[i] = s.chairs;
        for (int sideIndex = 0; sideIndex < s.sides.size(); ++sideIndex) {
            for (int c : s.sides[sideIndex]) {
                if (full[i][sideIndex]) {
                    planned[i].append(s.chairShapes[c]);
                } else {
                    // Chairs that are already this shallow keep their shape, as squeezed() would
                    // deepen them.
                    if (s.chairs[c].depth > kFloorSqueezedDepth)
                        squeezedChairs[i][c] = s.chairs[c].squeezed();
                    planned[i].append(floorChairPolygon(s.box, squeezedChairs[i][c]));
                }
            }
        }
    }

    QList<QList<FloorChair>> result;
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const Seated& s = seated[i];
        QList<FloorChair> kept;
        for (int sideIndex = 0; sideIndex < s.sides.size(); ++sideIndex) {
            const QList<int>& side = s.sides[sideIndex];
            // No second test is needed: these chairs cleared the neighbours' full-size chairs, and
            // planned shapes are the same or lie inside those.
            if (full[i][sideIndex]) {
                for (int c : side)
                    kept.append(s.chairs[c]);
                continue;
            }
            QList<FloorChair> squeezed;
            bool clears = true;
            for (int c : side) {
                const FloorPolygon shape = floorChairPolygon(s.box, squeezedChairs[i][c]);
                for (int n : neighbours[i]) {
                    // Compares with the planned shapes even if the neighbour's side is dropped in
                    // this same round. Two squeezed sides that collide with each other therefore
                    // both go.
                    if (!seated[n].clear(shape, planned[n])) {
                        clears = false;
                        break;
                    }
                }
                if (!clears)
                    break;
                squeezed.append(squeezedChairs[i][c]);
            }
            if (clears)
                kept.append(squeezed);
        }
        result.append(kept);
    }
    return result;
}

// Width and height in plan units for an item of this kind; an unknown kind gets the size of a
// text.
std::pair<qint64, qint64> floorItemDefaultSize(PosFloorItemKind kind)
{
    switch (kind) {
    case PosFloorItemKind::wall:
        return {300, 10};
    case PosFloorItemKind::bar:
        return {300, 60};
    case PosFloorItemKind::cashier:
        return {120, 60};
    case PosFloorItemKind::door:
        return {80, 80};
    case PosFloorItemKind::window:
        return {160, 10};
    case PosFloorItemKind::kitchen:
        return {240, 160};
    case PosFloorItemKind::wc:
        return {100, 100};
    case PosFloorItemKind::plant:
        return {40, 40};
    case PosFloorItemKind::pillar:
        return {30, 30};
    case PosFloorItemKind::text:
    case PosFloorItemKind::unknown:
        return {160, 30};
    }
    // Reached only by a value outside the listed kinds; without it, such a value would run off the
    // end of the function.
    return {160, 30};
}

} // namespace pos
