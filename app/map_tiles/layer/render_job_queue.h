#pragma once

// Render jobs of display tiles wait here in two phases: raster jobs, then symbols jobs. While any
// raster job waits, no symbols job is taken. Within a phase the lowest priority goes first, and
// among equal priorities the one queued first. A tile has at most one job of each phase queued.

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace maps {

enum class RenderPhase { raster, symbols };

template <typename Tile, typename Job>
class RenderJobQueue final {
public:
    using JobPtr = std::shared_ptr<Job>;
    using Drop = std::function<void(const JobPtr&)>;

    struct Popped {
        JobPtr job;
        Tile tile;
        RenderPhase phase;
    };

    explicit RenderJobQueue(Drop drop = {})
        : m_drop(std::move(drop))
    {
    }

    /// Drops the tile's queued raster and symbols jobs, then queues `job` as its raster job.
    void enqueueRaster(const Tile& tile, int priority, JobPtr job)
    {
        drop(m_raster, tile);
        drop(m_symbols, tile);
        m_raster.push_back({tile, priority, std::move(job), m_sequence++});
    }

    /// Drops the tile's queued symbols job, then queues `job` as its symbols job; a queued raster
    /// job of the tile stays.
    void enqueueSymbols(const Tile& tile, int priority, JobPtr job)
    {
        drop(m_symbols, tile);
        m_symbols.push_back({tile, priority, std::move(job), m_sequence++});
    }

    [[nodiscard]] JobPtr pendingRaster(const Tile& tile) const { return find(m_raster, tile); }
    [[nodiscard]] JobPtr pendingSymbols(const Tile& tile) const { return find(m_symbols, tile); }

    std::optional<Popped> pop()
    {
        auto& entries = !m_raster.empty() ? m_raster : m_symbols;
        if (entries.empty())
            return std::nullopt;
        const RenderPhase phase = &entries == &m_raster ? RenderPhase::raster : RenderPhase::symbols;
        auto best = std::min_element(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.priority != b.priority ? a.priority < b.priority : a.sequence < b.sequence;
        });
        Popped popped {std::move(best->job), best->tile, phase};
        entries.erase(best);
        return popped;
    }

    void remove(const Tile& tile)
    {
        drop(m_raster, tile);
        drop(m_symbols, tile);
    }

    /// Empties both phases, then drops every job that was queued (raster jobs first).
    void clear()
    {
        std::vector<JobPtr> jobs;
        for (auto& entry : m_raster)
            jobs.push_back(std::move(entry.job));
        for (auto& entry : m_symbols)
            jobs.push_back(std::move(entry.job));
        m_raster.clear();
        m_symbols.clear();
        if (m_drop) {
            for (const JobPtr& job : jobs)
                m_drop(job);
        }
    }

    [[nodiscard]] bool isEmpty() const { return m_raster.empty() && m_symbols.empty(); }
    [[nodiscard]] std::size_t size() const { return m_raster.size() + m_symbols.size(); }

private:
    struct Entry {
        Tile tile;
        int priority;
        JobPtr job;
        std::uint64_t sequence;
    };

    static JobPtr find(const std::vector<Entry>& entries, const Tile& tile)
    {
        for (const Entry& entry : entries) {
            if (entry.tile == tile)
                return entry.job;
        }
        return nullptr;
    }

    void drop(std::vector<Entry>& entries, const Tile& tile)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->tile == tile) {
                JobPtr job = std::move(it->job);
                entries.erase(it);
                if (m_drop)
                    m_drop(job);
                return;
            }
        }
    }

    std::vector<Entry> m_raster;
    std::vector<Entry> m_symbols;
    std::uint64_t m_sequence = 0;
    Drop m_drop;
};

/// The per-frame time budget of rendering work: about 4 ms, but at least one job.
inline constexpr qint64 kRenderBudgetMicros = 4000;

/// How a pump runs one popped job.
template <typename Tile, typename Job>
struct RenderPumpSteps {
    using JobPtr = std::shared_ptr<Job>;
    /// False for a job whose tile was cancelled or refreshed since it was queued (skipped, uncounted).
    std::function<bool(const Tile&, const JobPtr&)> isCurrent;
    std::function<void(const Tile&, const JobPtr&)> raster;
    /// True when the symbols job finished; false re-queues it for a later frame.
    std::function<bool(const Tile&, const JobPtr&)> symbols;
    /// Called with a job that raised; the pump goes on with the next one.
    std::function<void(const Tile&, const JobPtr&, RenderPhase, std::exception_ptr)> failed;
    /// Releases a job that leaves the queue for good.
    std::function<void(const JobPtr&)> dispose;
};

/// Runs queued jobs until the queue is empty or, once at least one job ran, `elapsedMicros` shows
/// the frame's budget spent. A job that raises is caught, reported and dropped, so one bad tile
/// never stops the jobs after it. Answers how many jobs ran.
template <typename Tile, typename Job>
int pumpRenderQueue(RenderJobQueue<Tile, Job>& queue, const std::function<qint64()>& elapsedMicros, const RenderPumpSteps<Tile, Job>& steps,
                    qint64 budgetMicros = kRenderBudgetMicros)
{
    int ran = 0;
    while (!queue.isEmpty()) {
        if (ran > 0 && elapsedMicros() >= budgetMicros)
            break;
        auto popped = queue.pop();
        if (!popped)
            break;
        if (steps.isCurrent(popped->tile, popped->job)) {
            ++ran;
            try {
                if (popped->phase == RenderPhase::symbols) {
                    if (!steps.symbols(popped->tile, popped->job)) {
                        queue.enqueueSymbols(popped->tile, popped->job->priority, popped->job);
                        continue;
                    }
                } else {
                    steps.raster(popped->tile, popped->job);
                }
            } catch (...) {
                if (steps.failed)
                    steps.failed(popped->tile, popped->job, popped->phase, std::current_exception());
            }
        }
        if (steps.dispose)
            steps.dispose(popped->job);
    }
    return ran;
}

} // namespace maps
