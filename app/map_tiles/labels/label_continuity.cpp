/*
 * Carries label state across frames by matching a key and the nearest earlier position. The
 * placement memory and the fade tracker each count frames, so their beginFrame must run before
 * that frame's lookups. For fades, showAt then marks the labels that are present, and sweep comes
 * last, because it treats every unmarked fade as gone. The throttle stands apart and compares
 * revision, time and viewport with those of the last placing frame.
 */
#include "map_tiles/labels/label_continuity.h"

#include <algorithm>
#include <cmath>

namespace maps {

namespace {

constexpr double kMatchSquared = kLabelMatchRadius * kLabelMatchRadius;

double squaredDistance(const QPointF& a, const QPointF& b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

/// The entry nearest `anchor` with a squared distance below 1024; the earlier one on ties.
template <typename Range, typename AnchorOf>
auto nearestIn(Range& range, const QPointF& anchor, AnchorOf anchorOf) -> decltype(&*range.begin())
{
    decltype(&*range.begin()) best = nullptr;
    double bestDistance = kMatchSquared;
    for (auto& entry : range) {
        const double d = squaredDistance(anchorOf(entry), anchor);
        if (d < bestDistance) {
            bestDistance = d;
            best = &entry;
        }
    }
    return best;
}

} // namespace

// ---- memory ----

void PlacementMemory::beginFrame(bool placing)
{
    ++m_frame;
    if (!placing)
        return;
    // The frame count also advances on frames that do not place, but entries unseen for more than
    // 90 frames are removed only here, which keeps references handed out by sitting() valid in
    // between.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        it->second.remove_if([this](const SittingPlacement& p) { return m_frame - p.lastFrame > kMaxAgeFrames; });
        it = it->second.empty() ? m_entries.erase(it) : std::next(it);
    }
}

SittingPlacement& PlacementMemory::sitting(const ContinuityKey& key, const QPointF& anchor)
{
    std::list<SittingPlacement>& list = m_entries[key];
    if (SittingPlacement* found = nearestIn(list, anchor, [](const SittingPlacement& p) { return p.anchor; })) {
        // The remembered position follows the label, so it can travel any distance as long as each
        // step stays below 32 pixels.
        found->anchor = anchor;
        found->lastFrame = m_frame;
        return *found;
    }
    SittingPlacement placement;
    placement.anchor = anchor;
    placement.lastFrame = m_frame;
    // A list keeps its elements in place, so adding one does not invalidate references given out
    // earlier.
    list.push_back(placement);
    return list.back();
}

std::size_t PlacementMemory::entryCount() const
{
    std::size_t n = 0;
    for (const auto& [key, list] : m_entries)
        n += list.size();
    return n;
}

// ---- throttle ----

bool PlacementThrottle::shouldPlace(qint64 revision, qint64 intervalUs, qint64 nowUs, const QSizeF& viewport)
{
    const bool changed = !m_revision || *m_revision != revision;
    bool placing;
    // A new viewport or an interval below 1 places at once, even with an unchanged revision.
    // Otherwise a change waits: with the last placing at 0 and an interval of 300000, a change at
    // 100000 stays pending until a call at 300000 or later.
    if (!m_lastUs || intervalUs < 1 || viewport != m_size)
        placing = true;
    else if (changed && nowUs >= *m_lastUs + intervalUs)
        placing = true;
    else
        placing = nowUs < *m_lastUs; // the clock went back
    m_pending = changed && !placing;
    if (placing) {
        m_lastUs = nowUs;
        m_revision = revision;
        m_size = viewport;
    }
    return placing;
}

void PlacementThrottle::reset()
{
    // The size can stay, as a missing time alone forces the next frame to place.
    m_lastUs.reset();
    m_revision.reset();
    m_pending = false;
}

// ---- fades ----

void LabelFadeTracker::beginFrame(qint64 nowUs)
{
    ++m_frame;
    // The step is the share of the fade that passed since the last frame: 15000 of 150000 µs give
    // 0.1. Without an earlier frame it is 1, so running fades finish at once; a clock that went
    // back gives 0.
    if (m_lastUs && m_durationUs > 0)
        m_step = std::clamp(double(nowUs - *m_lastUs) / double(m_durationUs), 0.0, 1.0);
    else
        m_step = 1;
    m_lastUs = nowUs;
    m_active = false;
}

void LabelFadeTracker::clear()
{
    m_fades.clear();
    m_lastUs.reset();
    m_active = false;
}

const LabelFadeTracker::Fade* LabelFadeTracker::nearest(const ContinuityKey& key, const QPointF& anchor) const
{
    const auto it = m_fades.find(key);
    if (it == m_fades.end())
        return nullptr;
    return nearestIn(it->second, anchor, [](const Fade& f) { return f.anchor; });
}

double LabelFadeTracker::showAt(const ContinuityKey& key, const QPointF& anchor)
{
    std::vector<Fade>& list = m_fades[key];
    Fade* fade = nearestIn(list, anchor, [](const Fade& f) { return f.anchor; });
    if (!fade) {
        // A new label starts invisible, even when the step is 1, and gains opacity from the next
        // frame that shows it.
        list.push_back({anchor, 0, m_frame, false});
        m_active = true;
        return 0;
    }
    // A second label matching the same fade in one frame shares its opacity and does not advance
    // it again.
    if (fade->lastShown == m_frame)
        return fade->opacity;
    fade->lastShown = m_frame;
    fade->anchor = anchor;
    fade->fadingOut = false;
    if (fade->opacity >= 1)
        return fade->opacity;
    fade->opacity = std::min(1.0, fade->opacity + m_step);
    if (fade->opacity < 1)
        m_active = true;
    return fade->opacity;
}

void LabelFadeTracker::sweep(const Draw& draw, bool placing)
{
    // Drawing may look fades up, but never adds or removes any: collect first, then draw.
    struct Visible {
        ContinuityKey key;
        std::size_t index;
    };
    std::vector<Visible> visible;
    for (auto it = m_fades.begin(); it != m_fades.end();) {
        std::vector<Fade>& list = it->second;
        for (std::size_t i = 0; i < list.size();) {
            Fade& fade = list[i];
            if (fade.lastShown == m_frame) {
                ++i;
                continue;
            }
            // A missing label counts as gone only when this frame placed. On other frames it keeps
            // its opacity, unless it was already fading out, and is still drawn.
            if (placing)
                fade.fadingOut = true;
            if (fade.fadingOut)
                fade.opacity -= m_step;
            if (fade.opacity <= 0) {
                // The next fade moves into this index, so i stays. Indices collected earlier are
                // smaller and remain right.
                list.erase(list.begin() + std::ptrdiff_t(i));
                continue;
            }
            m_active = true;
            visible.push_back({it->first, i});
            ++i;
        }
        it = list.empty() ? m_fades.erase(it) : std::next(it);
    }
    if (!draw)
        return;
    for (const Visible& v : visible) {
        auto it = m_fades.find(v.key);
        if (it == m_fades.end() || v.index >= it->second.size())
            continue;
        Fade& fade = it->second[v.index];
        if (const std::optional<QPointF> moved = draw(v.key, fade.anchor, fade.opacity))
            fade.anchor = *moved;
    }
}

std::size_t LabelFadeTracker::fadeCount() const
{
    std::size_t n = 0;
    for (const auto& [key, list] : m_fades)
        n += list.size();
    return n;
}

double zoomRangeOpacity(const ThemeLayer& layer, double zoom)
{
    if (layer.maxzoom >= 24)
        return 1;
    // A layer spanning less than a quarter level fades over its whole range. With maximum 16 and
    // zoom 15.9, t is 0.4, and 3.2 eighths round down to 0.375.
    const double band = std::min(layer.maxzoom - layer.minzoom, 0.25);
    if (!(band > 0))
        return 1;
    const double t = (layer.maxzoom - zoom) / band;
    if (t >= 1)
        return 1;
    return std::floor(std::clamp(t, 0.0, 1.0) * 8) / 8;
}

} // namespace maps
