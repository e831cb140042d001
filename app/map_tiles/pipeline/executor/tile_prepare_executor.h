#pragma once

#include "base/cancellation.h"
#include "map_tiles/pipeline/executor/prepare_worker.h"
#include "map_tiles/pipeline/prepared_tile.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <memory>
#include <vector>

namespace maps {

/// Runs tile preparation away from the user-interface thread.
class TilePrepareExecutor {
public:
    virtual ~TilePrepareExecutor() = default;
    /// The prepared tile, or null when the job was cancelled, failed, lost its worker or the
    /// executor was disposed. Lower priorities run first.
    virtual QCoro::Task<PreparedTilePtr> prepare(PrepareInput input, core::CancellationTokenPtr token, int priority) = 0;
    virtual void dispose() = 0;
};

/// A priority queue of preparation jobs served by up to `workerLimit` workers, started on
/// demand and replaced when they die. When no worker can be started at all it prepares on the
/// user-interface thread, one tile per turn of the event loop, for good.
class PlatformExecutor final : public TilePrepareExecutor {
public:
    explicit PlatformExecutor(int workerLimit = 2, PrepareWorkerStarter starter = startThreadPrepareWorker);
    ~PlatformExecutor() override;
    PlatformExecutor(const PlatformExecutor&) = delete;
    PlatformExecutor& operator=(const PlatformExecutor&) = delete;

    QCoro::Task<PreparedTilePtr> prepare(PrepareInput input, core::CancellationTokenPtr token, int priority) override;
    void dispose() override;

    [[nodiscard]] int startedWorkers() const { return m_started; }
    [[nodiscard]] std::size_t readyWorkers() const { return m_workers.size(); }
    [[nodiscard]] std::size_t queuedJobs() const { return m_jobs.size(); }
    [[nodiscard]] bool isInline() const { return m_inline; }
    [[nodiscard]] bool isDisposed() const { return m_disposed; }

private:
    struct Slot;
    struct Job;
    struct Worker;
    class SlotAwaiter;

    void dispatch();
    void startWorker();
    void workerReady(const std::shared_ptr<Worker>& worker);
    void workerResult(const std::shared_ptr<Worker>& worker, std::shared_ptr<PreparedTile> result);
    void workerExited(const std::shared_ptr<Worker>& worker);
    void startFailed();
    void disposeWorker(Worker& worker);
    std::shared_ptr<Job> takeLiveJob();
    static QCoro::Task<> drainInline(PlatformExecutor* self, std::weak_ptr<char> alive);
    static void complete(Job& job, PreparedTilePtr value);

    int m_workerLimit;
    PrepareWorkerStarter m_starter;
    int m_started = 0;
    std::vector<std::shared_ptr<Job>> m_jobs; // sorted by priority
    std::vector<std::shared_ptr<Worker>> m_workers; // ready, in the order they became ready
    std::vector<std::shared_ptr<Worker>> m_starting;
    quint64 m_sequence = 0;
    bool m_disposed = false;
    bool m_inline = false;
    bool m_draining = false;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace maps
