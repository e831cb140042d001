/*
 * Computes new geometry, names and checks for floor tables and items, holding no state between
 * calls. Elements pass through layoutBoxOf to become plain boxes, the arithmetic runs on those
 * boxes and their rotated bounds, and layoutWithBox writes the result back into a copy of the same
 * kind. Single-element edits first test whether the turned bounds can fit the canvas, then finish
 * with layoutClamp, while a group move limits the shared travel before it clamps each element.
 * Free-spot searches and layoutMinimumCanvas read the same rotated bounds. Numbering and
 * layoutProblem work on the table, item and area lists directly.
 */
#include "pos/models/layout_model.h"

#include "base/text.h"
#include "pos/models/wire.h"
#include "pos/models/wire_enum.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>
#include <numeric>
#include <vector>

namespace pos {

namespace {

// Slack for rotated bounds, whose sines and cosines can leave an edge a hair past the whole number
// it should be.
constexpr double kTolerance = 1e-6;
// Both the spacing of the free-spot scans and the margin they keep from the top and left edges,
// since the first position tried is (20, 20).
constexpr qint64 kScanStep = 20;
// Lower limit of the row tolerance in layoutReadingOrder, so rows of very low tables still gather
// tables that are slightly out of line.
constexpr qint64 kRowFloor = 20;

// Takes the element first so the lambda can come last at the call. The plain auto return type
// yields a copy, not a reference into the element, and std::visit needs the lambda to return the
// same type for both kinds.
template <typename F>
auto visit(const LayoutElement& element, F&& f)
{
    return std::visit(std::forward<F>(f), element);
}

// Drops the fraction towards zero: 7.9 gives 7 and -7.9 gives -7. layoutMoveGroup relies on this
// so that a travel cut off at a canvas edge is not rounded up past it.
qint64 truncated(double value)
{
    return static_cast<qint64>(std::trunc(value));
}

/// The whole-number value of a table name (trimmed), or none.
std::optional<qint64> numberOf(const QString& name)
{
    const QString trimmed = jsTrim(name);
    if (trimmed.isEmpty())
        return std::nullopt;
    for (QChar c : trimmed) {
        // QChar::isDigit also accepts digits of other scripts, so the second test narrows it to
        // 0–9. Signs and decimal points fail too: "007" counts as 7, while "-5" and "A1" are no
        // numbers.
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    // A digit string too long for 64 bits fails the conversion and counts as an unnumbered name.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Starts from 0 and skips names that are not numbers, so a list without numbered tables yields 0
// and the callers, which add one, begin at 1.
qint64 highestNumber(const QList<PosTable>& tables, const std::function<bool(const PosTable&)>& counts)
{
    qint64 highest = 0;
    for (const PosTable& table : tables) {
        if (!counts(table))
            continue;
        if (const auto n = numberOf(table.name))
            highest = std::max(highest, *n);
    }
    return highest;
}

// The shared length must be positive on both axes. A box ending at x = 20 and one starting there
// share 20 - 20 = 0, so neighbours may touch, and a rectangle without width or height overlaps
// nothing.
bool overlapsStrictly(const QRectF& a, double left, double top, double right, double bottom)
{
    return std::min(a.right(), right) - std::max(a.left(), left) > 0 && std::min(a.bottom(), bottom) - std::max(a.top(), top) > 0;
}

// Worked out once per search, so the trigonometry is not repeated for each position tried.
QList<QRectF> boundsOf(const QList<LayoutElement>& elements)
{
    QList<QRectF> rects;
    rects.reserve(elements.size());
    for (const LayoutElement& element : elements)
        rects.append(floorRotatedBounds(layoutBoxOf(element)));
    return rects;
}

// Turning a box leaves its centre in place, so the unrotated box gives the centre of the turned
// one as well.
QPointF centreOf(const LayoutElement& element)
{
    return layoutBoxOf(element).center();
}

} // namespace

// A factor says which way a drag along that axis makes the box grow: with -1, dragging in the
// negative direction enlarges it, and 0 leaves that axis out. As y grows downwards, the top
// handles carry -1 vertically.
QPoint layoutHandleFactors(LayoutHandle handle)
{
    switch (handle) {
    case LayoutHandle::topLeft:
        return {-1, -1};
    case LayoutHandle::top:
        return {0, -1};
    case LayoutHandle::topRight:
        return {1, -1};
    case LayoutHandle::right:
        return {1, 0};
    case LayoutHandle::bottomRight:
        return {1, 1};
    case LayoutHandle::bottom:
        return {0, 1};
    case LayoutHandle::bottomLeft:
        return {-1, 1};
    case LayoutHandle::left:
        return {-1, 0};
    }
    // Reached just for a value outside the enumerators; zero factors then leave both axes out.
    return {0, 0};
}

// The switch has no default branch, so a compiler can warn when an added handle lacks a name. A
// value outside the enumerators gives an empty string.
QString layoutHandleName(LayoutHandle handle)
{
    switch (handle) {
    case LayoutHandle::topLeft:
        return QStringLiteral("topLeft");
    case LayoutHandle::top:
        return QStringLiteral("top");
    case LayoutHandle::topRight:
        return QStringLiteral("topRight");
    case LayoutHandle::right:
        return QStringLiteral("right");
    case LayoutHandle::bottomRight:
        return QStringLiteral("bottomRight");
    case LayoutHandle::bottom:
        return QStringLiteral("bottom");
    case LayoutHandle::bottomLeft:
        return QStringLiteral("bottomLeft");
    case LayoutHandle::left:
        return QStringLiteral("left");
    }
    return {};
}

QString layoutAlignName(LayoutAlign align)
{
    switch (align) {
    case LayoutAlign::left:
        return QStringLiteral("left");
    case LayoutAlign::centerX:
        return QStringLiteral("centerX");
    case LayoutAlign::right:
        return QStringLiteral("right");
    case LayoutAlign::top:
        return QStringLiteral("top");
    case LayoutAlign::centerY:
        return QStringLiteral("centerY");
    case LayoutAlign::bottom:
        return QStringLiteral("bottom");
    }
    return {};
}

qint64 layoutRound(double value)
{
    return static_cast<qint64>(std::round(value)); // std::round takes halves away from zero
}

// Each side falls back by itself: an area with just a width of 800 gets 800 × 625.
QSize layoutCanvasOf(const PosArea& area)
{
    return {int(area.width.value_or(kLayoutDefaultWidth)), int(area.height.value_or(kLayoutDefaultHeight))};
}

QString layoutIdOf(const LayoutElement& element)
{
    return visit(element, [](const auto& e) { return e.id; });
}

QString layoutAreaOf(const LayoutElement& element)
{
    return visit(element, [](const auto& e) { return e.areaId; });
}

// With two alternatives in the variant, whatever is not a table must be a floor item. A third
// alternative would make std::get throw here and in layoutWithBox.
FloorBox layoutBoxOf(const LayoutElement& element)
{
    if (const auto* table = std::get_if<PosTable>(&element))
        return FloorBox::table(*table);
    return FloorBox::item(std::get<PosFloorItem>(element));
}

// Fields left unset in the change keep their old value, and so does everything that is not
// geometry, such as id, area and name. Tables are copied and patched here; floor items go through
// their own copyWith.
LayoutElement layoutWithBox(const LayoutElement& element, const LayoutBoxChange& change)
{
    if (const auto* table = std::get_if<PosTable>(&element)) {
        PosTable copy = *table;
        copy.x = change.x.value_or(copy.x);
        copy.y = change.y.value_or(copy.y);
        copy.w = change.w.value_or(copy.w);
        copy.h = change.h.value_or(copy.h);
        copy.rotation = change.rotation.value_or(copy.rotation);
        return copy;
    }
    PosFloorItem::Changes changes;
    changes.x = change.x;
    changes.y = change.y;
    changes.w = change.w;
    changes.h = change.h;
    changes.rotation = change.rotation;
    return std::get<PosFloorItem>(element).copyWith(changes);
}

// On a grid of 10, 24 becomes 20 and 25 becomes 30; halves go away from zero, so -25 becomes -30.
// The grid must not be 0.
qint64 snapToGrid(double value, qint64 grid)
{
    return layoutRound(value / double(grid)) * grid;
}

// The unrotated corner has to be non-negative as well as the turned bounds being inside. A 200 ×
// 40 box turned by 90° at x = -80 has bounds starting at -80 + 100 - 20 = 0, yet it is refused
// because x itself is negative.
bool layoutPlaceable(const FloorBox& box, qint64 width, qint64 height)
{
    if (std::isnan(box.x) || std::isnan(box.y))
        return false;
    return box.x >= 0 && box.y >= 0 && floorInsideCanvas(box, width, height);
}

LayoutElement layoutClamp(const LayoutElement& element, qint64 width, qint64 height)
{
    const FloorBox box = layoutBoxOf(element);
    if (layoutPlaceable(box, width, height))
        return element;
    const auto [x, y] = floorClampPosition(box, width, height);
    return layoutWithBox(element, {.x = x, .y = y});
}

// Fallback (0, 0) cannot be confused with a hit, because scanned positions start at 20 on both
// axes. The right and bottom edges get no margin: a box may end exactly on them.
QPoint layoutFreeSpotByCells(const QList<LayoutElement>& elements, qint64 w, qint64 h, qint64 width, qint64 height)
{
    const QList<QRectF> taken = boundsOf(elements);
    for (qint64 y = kScanStep; y + h <= height; y += kScanStep) {
        for (qint64 x = kScanStep; x + w <= width; x += kScanStep) {
            bool free = true;
            for (const QRectF& rect : taken) {
                if (overlapsStrictly(rect, double(x), double(y), double(x + w), double(y + h))) {
                    free = false;
                    break;
                }
            }
            if (free)
                return {int(x), int(y)};
        }
    }
    return {0, 0};
}

// The drop point is tested against the elements alone and returned as given; the canvas size
// limits just the grid positions tried after it. When the whole grid is blocked, the returned drop
// point therefore still overlaps something.
QPoint layoutFreeSpotNear(const QList<LayoutElement>& elements, qint64 x, qint64 y, qint64 w, qint64 h, qint64 width, qint64 height)
{
    const QList<QRectF> taken = boundsOf(elements);
    const auto free = [&taken, w, h](qint64 left, qint64 top) {
        return std::none_of(taken.cbegin(), taken.cend(),
                            [=](const QRectF& rect) { return overlapsStrictly(rect, double(left), double(top), double(left + w), double(top + h)); });
    };
    if (free(x, y))
        return {int(x), int(y)};
    // Grid positions by distance from the drop, nearest first (ties in reading order).
    struct Candidate {
        qint64 distance;
        qint64 top;
        qint64 left;
    };
    std::vector<Candidate> candidates;
    for (qint64 top = 0; top + h <= height; top += kLayoutMoveGrid) {
        // Squared distances order the positions just as real ones would, without a root or
        // rounding.
        for (qint64 left = 0; left + w <= width; left += kLayoutMoveGrid)
            candidates.push_back({(left - x) * (left - x) + (top - y) * (top - y), top, left});
    }
    // Has to be a stable sort, as the comparison ignores position and ties keep the order of
    // insertion. For a drop at (105, 100), both (100, 100) and (110, 100) are 25 away, and the
    // left one wins because it was added first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    for (const Candidate& candidate : candidates) {
        if (free(candidate.left, candidate.top))
            return {int(candidate.left), int(candidate.top)};
    }
    return {int(x), int(y)};
}

QPoint layoutFreeSpot(const QList<LayoutElement>& elements, qint64 w, qint64 h, qint64 width, qint64 height)
{
    // Leaves when not even the first position (20, 20) fits, which also guarantees that rowCount
    // below is at least 1.
    if (kScanStep + w > width || kScanStep + h > height)
        return {0, 0};
    const qint64 rowCount = (height - h) / kScanStep; // rows y = 20, 40, … with y + h ≤ height
    // Rectangles with no area block nothing; the rest sorted by their left edge. Boxes turned by a
    // multiple of 90° have exact bounds without trigonometry.
    std::vector<QRectF> taken;
    taken.reserve(std::size_t(elements.size()));
    for (const LayoutElement& element : elements) {
        const FloorBox box = layoutBoxOf(element);
        QRectF rect;
        // The remainder of a negative number is negative in C++, so a full turn is added before
        // the second remainder: -90 becomes 270.
        const qint64 turn = ((box.rotation % 360) + 360) % 360;
        if (turn == 0 || turn == 180)
            rect = QRectF(box.x, box.y, box.w, box.h);
        else if (turn == 90 || turn == 270)
            rect = QRectF(box.x + box.w / 2 - box.h / 2, box.y + box.h / 2 - box.w / 2, box.h, box.w);
        else
            rect = floorRotatedBounds(box);
        if (rect.width() > 0 && rect.height() > 0)
            taken.push_back(rect);
    }
    // The sweep below reads each row by rising left edge. From here on the vector must not grow or
    // be reordered, because the rows store pointers into it.
    std::stable_sort(taken.begin(), taken.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    // Each rectangle joins the rows whose candidates it overlaps vertically, keeping the order.
    std::vector<std::vector<const QRectF*>> rows(std::size_t(rowCount + 1));
    for (const QRectF& rect : taken) {
        // A generous range of rows, cut to the ones that exist; the exact test below drops those
        // that merely touch. For a rectangle from y = 100 to 160 and h = 40 the range is 3 to 8,
        // but rows 3 (y = 60) and 8 (y = 160) share a height of 0, leaving 4 to 7.
        const qint64 first = std::max<qint64>(1, qint64(std::floor((rect.top() - double(h)) / double(kScanStep))));
        const qint64 last = std::min<qint64>(rowCount, qint64(std::ceil(rect.bottom() / double(kScanStep))));
        for (qint64 k = first; k <= last; ++k) {
            const double top = double(k * kScanStep);
            if (std::min(rect.bottom(), top + double(h)) - std::max(rect.top(), top) > 0)
                rows[std::size_t(k)].push_back(&rect);
        }
    }
    for (qint64 k = 1; k <= rowCount; ++k) {
        const std::vector<const QRectF*>& row = rows[std::size_t(k)];
        // Sweep left to right: every rectangle that starts before the candidate's right edge has
        // been seen; the candidate is blocked exactly when one of them ends after its left edge,
        // and every candidate before the farthest such end is blocked by that rectangle too.
        std::size_t next = 0;
        double farthest = -std::numeric_limits<double>::infinity();
        qint64 x = kScanStep;
        while (x + w <= width) {
            // The index never moves back within a row, since x only rises, so each rectangle is
            // taken up at most once per row.
            while (next < row.size() && row[next]->left() < double(x + w)) {
                farthest = std::max(farthest, row[next]->right());
                ++next;
            }
            // Touching is allowed, as in overlapsStrictly. With nothing seen yet, farthest is
            // minus infinity and this returns, so that value does not reach the integer cast
            // below.
            if (farthest <= double(x))
                return {int(x), int(k * kScanStep)};
            // Jumps to the first scan step at or beyond the blocking edge. With w = 60 and a
            // rectangle from 50 to 130, the candidate at 20 is blocked, and ceil(130 / 20) × 20
            // makes 140 the next one tried.
            const qint64 past = qint64(std::ceil(farthest / double(kScanStep))) * kScanStep;
            x = std::max(x + kScanStep, past);
        }
    }
    return {0, 0};
}

// Rotated bounds are measured from the canvas origin, so just the right and bottom edges decide
// the size; empty space to the left or above is not trimmed.
QSize layoutMinimumCanvas(const QString& areaId, const QList<PosTable>& tables, const QList<PosFloorItem>& items)
{
    QList<FloorBox> boxes;
    for (const PosTable& table : tables) {
        if (table.areaId == areaId)
            boxes.append(FloorBox::table(table));
    }
    for (const PosFloorItem& item : items) {
        if (item.areaId == areaId)
            boxes.append(FloorBox::item(item));
    }
    const auto bounds = floorContentBounds(boxes);
    if (!bounds)
        return {int(kLayoutSmallestCanvas), int(kLayoutSmallestCanvas)};
    // Taking the tolerance off before rounding up keeps 640.0000001 at 640 instead of 641, while
    // 512.3 still becomes 513. The result agrees with the slack that the canvas check allows.
    const auto side = [](double edge) { return std::max<qint64>(kLayoutSmallestCanvas, qint64(std::ceil(edge - kTolerance))); };
    return {int(side(bounds->right())), int(side(bounds->bottom()))};
}

// One whole-number travel is worked out for the group and applied to each element, which keeps
// their distances to each other. Elements come back in the order they were given.
QList<LayoutElement> layoutMoveGroup(const QList<LayoutElement>& elements, const LayoutElement& anchor, double dx, double dy, qint64 width,
                                     qint64 height, bool snap)
{
    // Snaps where the anchor lands, not the travel: an anchor at 13 moved by 10 aims for 23, snaps
    // to 20 and turns dx into 7. The others move by the same 7 and may lie off the grid, and the
    // limits below can still shorten the travel.
    if (snap) {
        const FloorBox a = layoutBoxOf(anchor);
        dx = double(snapToGrid(a.x + dx)) - a.x;
        dy = double(snapToGrid(a.y + dy)) - a.y;
    }
    // The bounds below are dereferenced unchecked, so an empty group has to leave first.
    if (elements.isEmpty())
        return elements;
    QList<FloorBox> boxes;
    boxes.reserve(elements.size());
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    for (const LayoutElement& element : elements) {
        const FloorBox box = layoutBoxOf(element);
        minX = std::min(minX, box.x);
        minY = std::min(minY, box.y);
        boxes.append(box);
    }
    const QRectF b = *floorContentBounds(boxes);
    // Two things must stay at or above 0: the turned left edge of the group and the smallest
    // unrotated x, as layoutPlaceable demands. The stricter of the two sets the limit.
    const double loX = std::max(-b.left(), -minX);
    const double loY = std::max(-b.top(), -minY);
    // std::clamp is undefined when its lower limit exceeds the upper one, which would happen for a
    // group wider than the canvas; such a group is held at its lower limit. A group spanning 100
    // to 300 on a canvas of 1000 may travel from -100 to 700.
    const double hiX = std::max(loX, double(width) - b.right());
    const double hiY = std::max(loY, double(height) - b.bottom());
    const qint64 sx = truncated(std::clamp(dx, loX, hiX));
    const qint64 sy = truncated(std::clamp(dy, loY, hiY));
    QList<LayoutElement> moved;
    moved.reserve(elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const FloorBox& box = boxes[i];
        FloorBox shifted = box;
        shifted.x += double(sx);
        shifted.y += double(sy);
        qint64 x = qint64(shifted.x);
        qint64 y = qint64(shifted.y);
        // Catches elements the shared travel could not bring inside, as in a group larger than the
        // canvas. Those are moved one by one, so here the spacing of the group can change.
        if (!layoutPlaceable(shifted, width, height))
            std::tie(x, y) = floorClampPosition(shifted, width, height);
        moved.append(layoutWithBox(elements[i], {.x = x, .y = y}));
    }
    return moved;
}

// Turns the drag into the box's own axes, derives the new size there, then moves the centre so
// that the side or corner opposite the handle stays in place, apart from rounding to whole units.
std::optional<LayoutElement> layoutResize(const LayoutElement& element, LayoutHandle handle, QPointF displacement, qint64 width, qint64 height,
                                          bool snap)
{
    const FloorBox box = layoutBoxOf(element);
    const QPoint f = layoutHandleFactors(handle);
    // The pointer moves along canvas axes while width and height follow the turned box, so the
    // travel is rotated back by the box's angle.
    const QPointF local = floorRotateVector(displacement, -box.rotation);
    const auto* table = std::get_if<PosTable>(&element);
    const double lo = table ? 20 : 5;
    const double hi = table ? 400 : 2000;
    // Limits are applied after snapping. They are multiples of the resize grid of 5, so a snapped
    // size remains on the grid at either limit.
    const auto limit = [&](double candidate) {
        const double whole = snap ? double(snapToGrid(candidate, kLayoutResizeGrid)) : double(layoutRound(candidate));
        return std::clamp(whole, lo, hi);
    };
    const double wCandidate = limit(box.w + f.x() * local.x());
    const double hCandidate = limit(box.h + f.y() * local.y());
    double nw = box.w;
    double nh = box.h;
    // A square table has one size for both sides. An edge handle takes it from the axis it drags,
    // a corner handle from the larger candidate, so a corner drag shrinks the table only when both
    // axes shrink.
    if (table && table->shape == PosTableShape::square) {
        if (f.x() == 0) {
            nw = nh = hCandidate;
        } else if (f.y() == 0) {
            nw = nh = wCandidate;
        } else {
            nw = nh = std::max(wCandidate, hCandidate);
        }
    } else {
        // An axis the handle does not drag keeps its exact size, even when that size is off the
        // grid or outside the limits.
        nw = f.x() == 0 ? box.w : wCandidate;
        nh = f.y() == 0 ? box.h : hCandidate;
    }
    // Half the growth, in the handle's direction and turned back to canvas axes. A box at x = 100
    // with w = 80, pulled 33 to the left by its left handle with snapping, grows to 115; its
    // centre moves from 140 to 122.5 and x becomes 65, so the right edge stays at 180.
    const QPointF shift = floorRotateVector(QPointF(f.x() * (nw - box.w) / 2, f.y() * (nh - box.h) / 2), box.rotation);
    const QPointF centre = box.center() + shift;
    const qint64 x = layoutRound(centre.x() - nw / 2);
    const qint64 y = layoutRound(centre.y() - nh / 2);
    const LayoutElement resized = layoutWithBox(element, {.x = x, .y = y, .w = qint64(nw), .h = qint64(nh)});
    const QRectF bounds = floorRotatedBounds(layoutBoxOf(resized));
    // Bounds larger than the canvas cannot be cured by moving the box, so this is settled before
    // clamping.
    if (bounds.width() > double(width) + kTolerance || bounds.height() > double(height) + kTolerance)
        return std::nullopt;
    return layoutClamp(resized, width, height);
}

// Only the rotation field changes before the clamp, so the element turns about its centre and
// moves just when the turned bounds stick out.
std::optional<LayoutElement> layoutRotateTo(const LayoutElement& element, double angle, qint64 width, qint64 height)
{
    qint64 degrees = layoutRound(angle / double(kLayoutRotationStep)) * kLayoutRotationStep;
    // Brings the angle into 0 to 359: -30 rounds to -45 and becomes 315, while 350 rounds to 360
    // and becomes 0.
    degrees = ((degrees % 360) + 360) % 360;
    const LayoutElement turned = layoutWithBox(element, {.rotation = degrees});
    const QRectF bounds = floorRotatedBounds(layoutBoxOf(turned));
    if (bounds.width() > double(width) + kTolerance || bounds.height() > double(height) + kTolerance)
        return std::nullopt;
    return layoutClamp(turned, width, height);
}

// Lines up the turned bounds with the bounds of the whole group, not with the canvas or the first
// element. No canvas size is passed, so the positions are not clamped here. A single element has
// nothing to line up with and is returned as it is.
QList<LayoutElement> layoutAlign(const QList<LayoutElement>& elements, LayoutAlign align)
{
    if (elements.size() < 2)
        return elements;
    QList<FloorBox> boxes;
    for (const LayoutElement& element : elements)
        boxes.append(layoutBoxOf(element));
    const QRectF b = *floorContentBounds(boxes);
    QList<LayoutElement> aligned;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const FloorBox& box = boxes[i];
        const QRectF r = floorRotatedBounds(box);
        switch (align) {
        case LayoutAlign::left:
            // The stored x belongs to the unrotated box, so the gap between the bounds is added to
            // it. A 200 × 40 box turned by 90° at x = 100 has its visible left edge at 180; to
            // bring that to 120, x becomes 100 + 120 - 180 = 40. The other cases work the same
            // way.
            aligned.append(layoutWithBox(elements[i], {.x = layoutRound(box.x + b.left() - r.left())}));
            break;
        case LayoutAlign::centerX:
            aligned.append(layoutWithBox(elements[i], {.x = layoutRound(box.x + b.center().x() - r.center().x())}));
            break;
        case LayoutAlign::right:
            aligned.append(layoutWithBox(elements[i], {.x = layoutRound(box.x + b.right() - r.right())}));
            break;
        case LayoutAlign::top:
            aligned.append(layoutWithBox(elements[i], {.y = layoutRound(box.y + b.top() - r.top())}));
            break;
        case LayoutAlign::centerY:
            aligned.append(layoutWithBox(elements[i], {.y = layoutRound(box.y + b.center().y() - r.center().y())}));
            break;
        case LayoutAlign::bottom:
            aligned.append(layoutWithBox(elements[i], {.y = layoutRound(box.y + b.bottom() - r.bottom())}));
            break;
        }
    }
    return aligned;
}

// Spaces the centres evenly, not the gaps between the edges. The outermost two stay where they
// are: centres at 100, 130 and 400 give a step of 150, so the middle one moves to 250. With fewer
// than three elements there is nothing between the ends to move.
QList<LayoutElement> layoutDistribute(const QList<LayoutElement>& elements, bool horizontal)
{
    if (elements.size() < 3)
        return elements;
    const auto centre = [horizontal](const LayoutElement& e) { return horizontal ? centreOf(e).x() : centreOf(e).y(); };
    // Sorts indexes instead of elements, so that each moved element can be written back to its own
    // place and the caller's order survives.
    QList<qsizetype> order(elements.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return centre(elements[a]) < centre(elements[b]); });
    const double c0 = centre(elements[order.first()]);
    const double cN = centre(elements[order.last()]);
    const double step = (cN - c0) / double(elements.size() - 1);
    QList<LayoutElement> result = elements;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const LayoutElement& element = elements[order[i]];
        const FloorBox box = layoutBoxOf(element);
        const double target = c0 + step * double(i);
        if (horizontal)
            result[order[i]] = layoutWithBox(element, {.x = layoutRound(box.x + target - centre(element))});
        else
            result[order[i]] = layoutWithBox(element, {.y = layoutRound(box.y + target - centre(element))});
    }
    return result;
}

QString layoutNextTableName(const QList<PosTable>& tables)
{
    const qint64 highest = highestNumber(tables, [](const PosTable&) { return true; });
    const QString next = QString::number(highest + 1);
    // Twelve characters is also the longest table name layoutProblem accepts; 999999999999 is the
    // last number after which this falls back to the fixed word.
    return next.size() > 12 ? QStringLiteral("Masa") : next;
}

// The area's own names are left out because layoutAutoNumber replaces them. If the other areas go
// up to 12, numbering starts at 13.
qint64 layoutAutoNumberStart(const QList<PosTable>& tables, const QString& areaId)
{
    return highestNumber(tables, [&areaId](const PosTable& table) { return table.areaId != areaId; }) + 1;
}

// Sorts by centre height, cuts the sequence into rows, then sorts each row by horizontal centre.
// The stable sorts keep the given order for tables with equal centres.
QList<PosTable> layoutReadingOrder(const QList<PosTable>& tables)
{
    QList<PosTable> sorted = tables;
    const auto cy = [](const PosTable& t) { return double(t.y) + double(t.h) / 2; };
    const auto cx = [](const PosTable& t) { return double(t.x) + double(t.w) / 2; };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const PosTable& a, const PosTable& b) { return cy(a) < cy(b); });
    QList<QList<PosTable>> rows;
    for (const PosTable& table : sorted) {
        if (!rows.isEmpty()) {
            const PosTable& first = rows.last().first();
            // Compares with the row's first table, not the previous one, so a slanting line of
            // tables cannot stretch a row without end. With a first table 80 high the tolerance is
            // 40: of centres at 100, 130 and 150, the second joins the row and the third opens a
            // new one.
            if (std::abs(cy(table) - cy(first)) <= std::max(double(kRowFloor), double(first.h) / 2)) {
                rows.last().append(table);
                continue;
            }
        }
        rows.append({table});
    }
    QList<PosTable> ordered;
    for (QList<PosTable>& row : rows) {
        std::stable_sort(row.begin(), row.end(), [&](const PosTable& a, const PosTable& b) { return cx(a) < cx(b); });
        ordered.append(row);
    }
    return ordered;
}

QList<PosTable> layoutAutoNumber(const QList<PosTable>& tables, const QString& areaId, qint64 start)
{
    QList<PosTable> active;
    QList<PosTable> inactive;
    for (const PosTable& table : tables) {
        if (table.areaId == areaId)
            (table.active ? active : inactive).append(table);
    }
    // Active tables take the lower numbers: from start 5, three active tables get 5 to 7 and two
    // inactive ones 8 and 9.
    QList<PosTable> sequence = layoutReadingOrder(active);
    sequence.append(layoutReadingOrder(inactive));
    QHash<QString, QString> names;
    for (qsizetype k = 0; k < sequence.size(); ++k)
        names.insert(sequence[k].id, QString::number(start + k));
    // Names are written into a copy of the full list, so its order and the tables of other areas
    // stay unchanged.
    QList<PosTable> result = tables;
    for (PosTable& table : result) {
        if (table.areaId == areaId && names.contains(table.id))
            table.name = names.value(table.id);
    }
    return result;
}

// Checks run from the list sizes to areas, tables and items, and the first failure ends them.
// Areas come before the rest because tables and items are looked up among them. The numbers in the
// messages are plain text, so they have to be changed along with the limits.
std::optional<QString> layoutProblem(const QList<PosArea>& areas, const QList<PosFloorItem>& items, const QList<PosTable>& tables)
{
    if (areas.size() > kLayoutMostAreas)
        return QStringLiteral("En fazla 20 bölüm olabilir.");
    if (tables.size() > kLayoutMostTables)
        return QStringLiteral("En fazla 300 masa olabilir.");
    if (items.size() > kLayoutMostItems)
        return QStringLiteral("En fazla 500 plan öğesi olabilir.");
    QHash<QString, PosArea> known;
    for (const PosArea& area : areas) {
        // QString::size counts UTF-16 units, so a character outside the basic plane, such as most
        // emoji, uses two of the allowed length. The same holds for table names and labels.
        const qsizetype length = jsTrim(area.name).size();
        if (length < 1 || length > 40)
            return QStringLiteral("Bölüm adları 1–40 karakter olmalı.");
        for (const auto& side : {area.width, area.height}) {
            // A side that is not set passes, as layoutCanvasOf supplies its default.
            if (side && (*side < kLayoutSmallestCanvas || *side > kLayoutLargestCanvas))
                return QStringLiteral("%1: alan 400–3000 birim olmalı.").arg(area.name);
        }
        known.insert(area.id, area);
    }
    QHash<QString, QSet<QString>> namesByArea;
    for (const PosTable& table : tables) {
        const QString trimmed = jsTrim(table.name);
        if (trimmed.size() < 1 || trimmed.size() > 12)
            return QStringLiteral("Masa adları 1–12 karakter olmalı.");
        const auto area = known.constFind(table.areaId);
        if (area == known.constEnd())
            return QStringLiteral("%1 masasının bölümü yok.").arg(table.name);
        QSet<QString>& names = namesByArea[table.areaId];
        // Names are compared after trimming and folding, so "5" and " 5 " clash within an area,
        // while the same name in another area is accepted.
        const QString folded = core::trFold(trimmed);
        if (names.contains(folded)) {
            // Both values go into a single arg call, which fills the places in one pass; with
            // chained calls, an area name containing "%2" would be treated as a place to fill.
            return QStringLiteral("%1 bölümünde iki masanın adı %2. Masa adları bölüm içinde farklı olmalı.").arg(area->name, trimmed);
        }
        names.insert(folded);
        const QSize canvas = layoutCanvasOf(*area);
        const FloorBox box = FloorBox::table(table);
        if (box.x < 0 || box.y < 0 || !floorInsideCanvas(box, canvas.width(), canvas.height()))
            return QStringLiteral("Masa %1 bölümün alanı dışında kalıyor.").arg(table.name);
    }
    for (const PosFloorItem& item : items) {
        const auto area = known.constFind(item.areaId);
        if (area == known.constEnd())
            return QStringLiteral("Bir plan öğesinin bölümü yok.");
        // A text item must have a label: a missing one counts as empty and gets its own message.
        // Other kinds may go without, but a label that is present has to meet the same length rule
        // below.
        if (item.kind == PosFloorItemKind::text) {
            const qsizetype length = jsTrim(item.label.value_or(QString())).size();
            if (length < 1 || length > 24)
                return QStringLiteral("Yazı öğesine 1–24 karakterlik bir metin yazın.");
        }
        if (item.label) {
            const qsizetype length = jsTrim(*item.label).size();
            if (length < 1 || length > 24)
                return QStringLiteral("Plan öğesi yazıları 1–24 karakter olmalı.");
        }
        const QSize canvas = layoutCanvasOf(*area);
        const FloorBox box = FloorBox::item(item);
        // Applies the rule of layoutPlaceable, with the corner non-negative and the turned bounds
        // inside, to the area's own or default canvas.
        if (box.x < 0 || box.y < 0 || !floorInsideCanvas(box, canvas.width(), canvas.height()))
            return QStringLiteral("%1 öğesi bölümün alanı dışında kalıyor.").arg(labelOf(item.kind));
    }
    return std::nullopt;
}

} // namespace pos
