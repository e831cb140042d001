/*
 * Cuts polylines and rings to an axis-aligned rectangle. A polyline is walked segment by segment:
 * the parametric clip gives the visible part, and its points gather in a thread-local array until
 * the line leaves the rectangle and the run is copied out. A ring goes through four passes, one
 * per edge, that swap two buffers. Scratch state is set anew at entry, so calls on one thread must
 * follow one another and not nest.
 */
#include "map_tiles/render/geometry_clipper.h"

#include <cmath>
#include <cstddef>

namespace maps {

namespace {

// The points of the run being built; grown by doubling, never shrunk, copied out once per run.
thread_local std::vector<float> t_runScratch;
thread_local std::size_t t_runLength = 0;
thread_local SegmentClip t_segmentClip;

void growRunScratch(std::size_t needed)
{
    std::size_t capacity = t_runScratch.size() & ~std::size_t(1);
    if (capacity == 0)
        capacity = 64;
    while (capacity < needed)
        capacity *= 2;
    t_runScratch.resize(capacity);
}

void appendPoint(double x, double y)
{
    if (t_runLength + 2 > t_runScratch.size())
        growRunScratch(t_runLength + 2);
    t_runScratch[t_runLength++] = float(x);
    t_runScratch[t_runLength++] = float(y);
}

} // namespace

// Keeps the part of the segment where p·t ≤ q: p is its speed towards the outside of one edge, q
// the room to that edge at t = 0. Negative p enters and raises t0, positive p leaves and lowers
// t1. With left = 0, x0 = −5 and dx = 10, p = −10 and q = −5, so t0 becomes 0.5.
bool SegmentClip::edge(double p, double q)
{
    // Parallel to the edge, where dividing would fail: the segment passes if it starts inside or
    // on the edge.
    if (p == 0)
        return q >= 0;
    const double r = q / p;
    if (p < 0) {
        if (r > t1)
            return false;
        if (r > t0)
            t0 = r;
    } else {
        if (r < t0)
            return false;
        if (r < t1)
            t1 = r;
    }
    return true;
}

bool SegmentClip::clip(const ClipRect& rect, double x0, double y0, double dx, double dy)
{
    // The object is reused from segment to segment, so the range starts afresh. After a false
    // answer t0 and t1 may be half narrowed and mean nothing.
    t0 = 0;
    t1 = 1;
    return edge(-dx, x0 - rect.left) && edge(dx, rect.right - x0) && edge(-dy, y0 - rect.top) && edge(dy, rect.bottom - y0);
}

ClippedRuns clipPolyline(const PointList& points, const ClipRect& rect, bool closed)
{
    ClippedRuns result;
    const std::size_t n = points.size() / 2;
    if (n < 2)
        return result;
    t_runLength = 0;
    bool inRun = false;
    double runStart = 0;
    double travelled = 0;
    bool endsAtStart = false;
    SegmentClip& clip = t_segmentClip;

    auto flush = [&] {
        // More than three floats means two whole points, the least a run may hold.
        if (inRun && t_runLength > 3) {
            result.runs.emplace_back(t_runScratch.begin(), t_runScratch.begin() + std::ptrdiff_t(t_runLength));
            result.starts.push_back(runStart);
        }
        inRun = false;
        t_runLength = 0;
    };

    const std::size_t segments = closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const std::size_t j = (i + 1) % n;
        const double x0 = points[2 * i];
        const double y0 = points[2 * i + 1];
        const double dx = double(points[2 * j]) - x0;
        const double dy = double(points[2 * j + 1]) - y0;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length == 0)
            continue;
        // The strict comparison drops a segment that merely touches the rectangle in one point.
        if (clip.clip(rect, x0, y0, dx, dy) && clip.t1 > clip.t0) {
            // A t0 above 0 means the segment begins outside, so a new run starts at the entry
            // point. Otherwise its first point is already there as the end of the segment before.
            if (!inRun || clip.t0 > 0) {
                flush();
                inRun = true;
                runStart = travelled + clip.t0 * length;
                appendPoint(x0 + clip.t0 * dx, y0 + clip.t0 * dy);
            }
            appendPoint(x0 + clip.t1 * dx, y0 + clip.t1 * dy);
            if (clip.t1 < 1)
                flush();
            else if (closed && i == n - 1)
                endsAtStart = true;
        } else {
            flush();
        }
        travelled += length;
    }
    flush();

    result.closed.assign(result.runs.size(), false);
    // The ring's first point lies inside and was cut in two by the walk, so the last run and the
    // first are one visible piece.
    if (closed && endsAtStart && !result.runs.empty() && result.starts.front() == 0) {
        // A single run from 0 back to the start was never interrupted, so the whole ring is
        // inside; its last point comes back to its first.
        if (result.runs.size() == 1) {
            result.closed[0] = true;
        } else {
            PointList joined = std::move(result.runs.back());
            const PointList& first = result.runs.front();
            // Skips the first point, which the last run already ends with.
            joined.insert(joined.end(), first.begin() + 2, first.end());
            result.runs.front() = std::move(joined);
            // By now `travelled` is the full perimeter: with 40 units around and a last run
            // starting at 35, the joined run starts at −5.
            result.starts.front() = result.starts.back() - travelled;
            result.runs.pop_back();
            result.starts.pop_back();
            result.closed.pop_back();
        }
    }
    return result;
}

PointList clipRing(const PointList& ring, const ClipRect& rect)
{
    const std::size_t n = ring.size() / 2;
    if (n < 3)
        return {};
    thread_local std::vector<float> input;
    thread_local std::vector<float> output;
    input.assign(ring.begin(), ring.begin() + std::ptrdiff_t(2 * n));
    input.reserve(2 * n + 16);
    std::size_t length = 2 * n;

    // One pass per edge: 0 left, 1 right, 2 top, 3 bottom. A comparison with a non-number fails,
    // so such a point counts as outside.
    for (int pass = 0; pass < 4; ++pass) {
        if (output.size() < length + 8)
            output.resize(2 * length + 8);
        std::size_t out = 0;
        auto inside = [&](float x, float y) {
            switch (pass) {
            case 0:
                return double(x) >= rect.left;
            case 1:
                return double(x) <= rect.right;
            case 2:
                return double(y) >= rect.top;
            default:
                return double(y) <= rect.bottom;
            }
        };
        auto push = [&](double x, double y) {
            if (out + 2 > output.size())
                output.resize(2 * output.size() + 8);
            output[out++] = float(x);
            output[out++] = float(y);
        };
        // Starting from the last point makes the first step handle the ring's closing edge.
        float px = input[length - 2];
        float py = input[length - 1];
        bool previousInside = inside(px, py);
        for (std::size_t i = 0; i < length; i += 2) {
            const float cx = input[i];
            const float cy = input[i + 1];
            const bool currentInside = inside(cx, cy);
            // The crossing goes in before the current point to keep the ring's order. At left = 0,
            // going from (−4, 0) to (4, 8) adds (0, 4), then (4, 8).
            if (currentInside != previousInside) {
                if (pass < 2) {
                    const double edge = pass == 0 ? rect.left : rect.right;
                    const double y = py + (double(cy) - py) * (edge - px) / (double(cx) - px);
                    push(edge, y);
                } else {
                    const double edge = pass == 2 ? rect.top : rect.bottom;
                    const double x = px + (double(cx) - px) * (edge - py) / (double(cy) - py);
                    push(x, edge);
                }
            }
            if (currentInside)
                push(cx, cy);
            px = cx;
            py = cy;
            previousInside = currentInside;
        }
        if (out < 6)
            return {};
        std::swap(input, output);
        if (input.size() < out)
            input.resize(out);
        length = out;
    }
    // The buffers keep their size between calls and may hold old values past `length`.
    return PointList(input.begin(), input.begin() + std::ptrdiff_t(length));
}

} // namespace maps
