#pragma once

// The pure geometry of a floor plan, shared by the table plan and the floor layout editor: the
// box of a table or floor item, its rotation and bounds, clamping into the canvas, hit tests,
// fitting a plan into a viewport, the chairs around a table and the fitting of chairs between
// neighbouring tables. Every function is a side-effect-free function of its arguments.
//
// Conventions (they hold for every function here):
// - Canvas units: the integer space of one floor area; x grows to the right, y downwards. A table
//   or item stores the top-left corner of its unrotated box, its size and a rotation in whole
//   degrees that turns it clockwise on screen about the box centre. Rotations are never
//   normalised: 370 behaves as 10 and -90 as 270 through sine and cosine.
// - A point (dx, dy) relative to the centre turns by θ into (dx·cos θ − dy·sin θ, dx·sin θ + dy·cos θ).
//   At multiples of 45° sine and cosine are exact (0, ±1, ±√½), so boxes turned by 90° keep
//   integral bounds.
// - Pixel space: canvas point p is drawn at origin + p · scale (see `floorContainScale` and
//   `floorCentredOrigin`).
// - Polygons are lists of points around their outline; every polygon made here is convex.

#include "pos/models/config.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <utility>

namespace pos {

/// Most chairs a table gets (seat counts are clamped to 0..16).
inline constexpr int kFloorMostChairs = 16;
/// Gap between a table's edge and its chairs, canvas units.
inline constexpr double kFloorChairGap = 3;
/// Depth of a squeezed chair, canvas units.
inline constexpr double kFloorSqueezedDepth = 4;
/// The largest scale `floorContainScale` gives (pixels per canvas unit).
inline constexpr double kFloorLargestFitScale = 1.5;

/// The geometric view of a table or a floor item (canvas units, whole degrees).
struct FloorBox {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    qint64 rotation = 0;

    static FloorBox table(const PosTable& table);
    static FloorBox item(const PosFloorItem& item);
    [[nodiscard]] QPointF center() const { return {x + w / 2, y + h / 2}; }
    friend bool operator==(const FloorBox&, const FloorBox&) = default;
};

/// One chair of one table, relative to the table's centre in its unrotated frame.
struct FloorChair {
    QPointF center;
    double width = 0; // along the table's edge
    double depth = 0; // away from the table
    /// Radians: 0 above the table, π below, −π/2 left, π/2 right; on round tables the turn that
    /// faces the chair away from the centre.
    double angle = 0;
    /// 0 top, 1 bottom, 2 left, 3 right; on round tables the chair's own index.
    int side = 0;

    /// The unit vector from the table out through the chair: (sin angle, −cos angle).
    [[nodiscard]] QPointF outward() const;
    /// A copy of depth 4 moved towards the table so its inner edge stays where it was.
    [[nodiscard]] FloorChair squeezed() const;
    friend bool operator==(const FloorChair&, const FloorChair&) = default;
};

using FloorPolygon = QList<QPointF>;

// ----- boxes, bounds and the canvas

/// `offset` turned by `degrees` about (0, 0).
[[nodiscard]] QPointF floorRotateVector(QPointF offset, qint64 degrees);
/// The axis-aligned bounds of the turned box, canvas units.
[[nodiscard]] QRectF floorRotatedBounds(const FloorBox& box);
/// The union of the boxes' rotated bounds; none for an empty list.
[[nodiscard]] std::optional<QRectF> floorContentBounds(const QList<FloorBox>& boxes);
/// The rotated bounds scaled and moved into pixel space.
[[nodiscard]] QRectF floorPixelRect(const FloorBox& box, QPointF origin, double scale);
/// Whether the rotated bounds lie inside a canvas of `width` × `height` (tolerance 1e-6).
[[nodiscard]] bool floorInsideCanvas(const FloorBox& box, qint64 width, qint64 height);
/// The box's new integral top-left corner that keeps its rotated bounds inside the canvas as far
/// as it fits, never below 0 (a box wider than the canvas ends at x = 0 and sticks out right).
[[nodiscard]] std::pair<qint64, qint64> floorClampPosition(const FloorBox& box, qint64 width, qint64 height);
/// `point` turned by −rotation about the box centre (comparable with the unrotated box).
[[nodiscard]] QPointF floorToLocal(const FloorBox& box, QPointF point);
/// Whether `point` falls on the box grown by `tolerance` (left/top inclusive, right/bottom
/// exclusive); with `ellipse` only inside the oval of the grown box.
[[nodiscard]] bool floorHits(const FloorBox& box, QPointF point, double tolerance, bool ellipse = false);

// ----- fitting a plan into a viewport

/// Pixels per canvas unit that fit `rect` into `viewport`, at most 1.5; 0 for an empty rect or viewport.
[[nodiscard]] double floorContainScale(QSizeF viewport, const QRectF& rect);
/// The pixel origin that centres `rect` at `scale` in `viewport`.
[[nodiscard]] QPointF floorCentredOrigin(QSizeF viewport, const QRectF& rect, double scale);
/// The union of the tables' rotated bounds, their chairs' bounds (one list per table, same order)
/// and the items' rotated bounds; none when there are no tables and no items.
[[nodiscard]] std::optional<QRectF> floorPlanBounds(const QList<PosTable>& tables, const QList<QList<FloorChair>>& chairs,
                                                    const QList<PosFloorItem>& items);

// ----- outlines and polygons

/// The four corners of a `w` × `h` rectangle turned by `radians` about `center`, in the order
/// (−w/2, −h/2), (w/2, −h/2), (w/2, h/2), (−w/2, h/2) of its own frame.
[[nodiscard]] FloorPolygon floorCorners(QPointF center, double w, double h, double radians);
/// The smallest axis-aligned rectangle holding the points (at least one).
[[nodiscard]] QRectF floorBoundsOf(const FloorPolygon& points);
/// The table's body in canvas units: its corners, or for a round table a 24-gon whose edges touch
/// the drawn oval from outside (it holds the whole oval).
[[nodiscard]] FloorPolygon floorBodyPolygon(const FloorBox& box, PosTableShape shape);
/// The chair's four corners in canvas units.
[[nodiscard]] FloorPolygon floorChairPolygon(const FloorBox& box, const FloorChair& chair);
/// Whether two convex polygons' interiors overlap (touching ones do not).
[[nodiscard]] bool floorPolygonsOverlap(const FloorPolygon& a, const FloorPolygon& b);

// ----- chairs

/// The table's chairs at full size: round tables at equal angles from the top, clockwise; other
/// shapes dealt one by one to the side with the most room (ties to top, bottom, left, right),
/// listed top, bottom (left to right), left, right (top to bottom).
[[nodiscard]] QList<FloorChair> floorChairs(PosTableShape shape, qint64 seats, double w, double h);
/// One chair list per table of one area, in table order: each side keeps full chairs where they
/// clear the neighbouring tables and their chairs, is squeezed to depth 4 where only that clears,
/// or loses its chairs. A round table's chairs are each their own side.
[[nodiscard]] QList<QList<FloorChair>> floorFittedChairs(const QList<PosTable>& tables);

/// The default size of a new item of `kind` (canvas units); text and unknown give 160 × 30.
[[nodiscard]] std::pair<qint64, qint64> floorItemDefaultSize(PosFloorItemKind kind);

} // namespace pos
