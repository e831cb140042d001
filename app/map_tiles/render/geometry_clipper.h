#pragma once

// Cuts lines into visible runs and polygon rings to a rectangle, in a tile's own units, before
// over-zoomed geometry reaches the canvas. Line runs carry the distance at which they begin on the
// uncut line, so dashes and line patterns keep their phase across the cut.
// One thread at a time per thread: the scratch buffers are the calling thread's own.

#include <vector>

namespace maps {

/// x, y pairs in tile units; a line is open, a ring implicitly closed (its first point is not
/// repeated at the end).
using PointList = std::vector<float>;

struct ClipRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct ClippedRuns {
    /// Each run holds at least two points.
    std::vector<PointList> runs;
    /// Where each run begins along the uncut line, in tile units (negative for a run joined across
    /// the start of a closed ring).
    std::vector<double> starts;
    /// True only for the one run of a closed input that lies wholly inside.
    std::vector<bool> closed;
};

/// The parametric part [t0, t1] of the segment (x0, y0) + t (dx, dy) inside the rectangle
/// (Liang–Barsky); false when nothing of it is inside.
struct SegmentClip {
    double t0 = 0;
    double t1 = 1;
    bool clip(const ClipRect& rect, double x0, double y0, double dx, double dy);

private:
    bool edge(double p, double q);
};

[[nodiscard]] ClippedRuns clipPolyline(const PointList& points, const ClipRect& rect, bool closed);

/// The ring cut to the rectangle (Sutherland–Hodgman), or an empty list when fewer than three
/// points remain.
[[nodiscard]] PointList clipRing(const PointList& ring, const ClipRect& rect);

} // namespace maps
