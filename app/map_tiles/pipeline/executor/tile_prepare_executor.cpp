/*
 * Keeps tile preparation jobs in a priority queue, gives each idle worker one, and resumes the
 * awaiting caller with the prepared tile or null. A job goes from prepare into m_jobs, through
 * dispatch to a worker, and back through workerResult, which dispatches again to refill that
 * worker. If a start fails while no worker is ready, drainInline takes over the queue for good.
 * Nothing here is locked, so calls and worker events must all arrive on one thread.
 */
#include "map_tiles/pipeline/executor/tile_prepare_executor.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/timer.h"

#include <QCoreApplication>

#include <algorithm>

namespace maps {

// The one-shot result of a job: completed exactly once, awaited by the job's caller.
struct PlatformExecutor::Slot {
    bool done = false;
    PreparedTilePtr value;
    std::coroutine_handle<> waiter;
};

struct PlatformExecutor::Job {
    PrepareInput input;
    int priority = 0;
    quint64 sequence = 0;
    core::CancellationTokenPtr token;
    std::shared_ptr<Slot> slot = std::make_shared<Slot>();
};

// A null job means idle. The worker sits in m_starting until its ready event, then in m_workers.
struct PlatformExecutor::Worker {
    std::unique_ptr<PrepareWorker> handle;
    std::shared_ptr<Job> job;
    bool ready = false;
    bool disposed = false;
};

class PlatformExecutor::SlotAwaiter {
public:
    explicit SlotAwaiter(std::shared_ptr<Slot> slot)
        : m_slot(std::move(slot))
    {
    }
    // A job can complete before its caller awaits it, for example when its token is already
    // cancelled as dispatch reaches it; the caller then goes on without suspending.
    bool await_ready() const noexcept { return m_slot->done; }
    void await_suspend(std::coroutine_handle<> handle) { m_slot->waiter = handle; }
    PreparedTilePtr await_resume() { return m_slot->value; }

private:
    std::shared_ptr<Slot> m_slot;
};

PlatformExecutor::PlatformExecutor(int workerLimit, PrepareWorkerStarter starter)
    : m_workerLimit(std::max(0, workerLimit))
    , m_starter(std::move(starter))
{
}

PlatformExecutor::~PlatformExecutor()
{
    dispose();
}

void PlatformExecutor::complete(Job& job, PreparedTilePtr value)
{
    Slot& slot = *job.slot;
    // The first completion wins; later ones change nothing.
    if (slot.done)
        return;
    slot.done = true;
    slot.value = std::move(value);
    if (auto waiter = std::exchange(slot.waiter, {})) {
        // Resumed on a later turn, so that a caller reacting to its result never re-enters the
        // executor while it walks its queue.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<PreparedTilePtr> PlatformExecutor::prepare(PrepareInput input, core::CancellationTokenPtr token, int priority)
{
    if (m_disposed)
        co_return PreparedTilePtr {};
    auto job = std::make_shared<Job>();
    job->input = std::move(input);
    job->priority = priority;
    job->sequence = ++m_sequence;
    job->token = std::move(token);
    // The first position with a greater priority keeps equal priorities in arrival order: a new 2
    // in a queue of 1, 2, 2, 5 goes in just before the 5.
    const auto position = std::upper_bound(m_jobs.begin(), m_jobs.end(), job,
                                           [](const std::shared_ptr<Job>& a, const std::shared_ptr<Job>& b) { return a->priority < b->priority; });
    m_jobs.insert(position, job);
    auto slot = job->slot;
    dispatch();
    // From here on only the slot is used, not the executor, so a caller resumed after the executor
    // is destroyed still gets its null.
    SlotAwaiter awaiter(std::move(slot));
    co_return co_await awaiter;
}

std::shared_ptr<PlatformExecutor::Job> PlatformExecutor::takeLiveJob()
{
    // A cancelled job stays queued until it reaches the front, and is completed with null here.
    while (!m_jobs.empty()) {
        auto job = m_jobs.front();
        m_jobs.erase(m_jobs.begin());
        if (core::isCancelled(job->token)) {
            complete(*job, nullptr);
            continue;
        }
        return job;
    }
    return nullptr;
}

void PlatformExecutor::dispatch()
{
    if (m_disposed)
        return;
    if (m_inline) {
        core::fireAndForget(drainInline(this, m_alive), QStringLiteral("inline tile preparation"));
        return;
    }
    // Starts at most one worker per call; the job waits in the queue until some worker is ready.
    if (m_started < m_workerLimit && !m_jobs.empty())
        startWorker();
    // A failed start may just have switched to inline mode, where drainInline owns the queue.
    if (m_disposed || m_inline)
        return;
    for (const auto& worker : m_workers) {
        if (worker->job || worker->disposed)
            continue;
        auto job = takeLiveJob();
        if (!job)
            return;
        // Set before sending, so that the worker counts as busy and workerResult finds the job its
        // result belongs to.
        worker->job = job;
        worker->handle->send(job->input);
    }
}

void PlatformExecutor::startWorker()
{
    ++m_started;
    auto worker = std::make_shared<Worker>();
    // The handle keeps these events and the worker owns the handle, so a strong pointer would form
    // a cycle. The alive pointer guards `this` against events that arrive after destruction.
    std::weak_ptr<Worker> weak = worker;
    std::weak_ptr<char> alive = m_alive;
    PrepareWorker::Events events;
    events.ready = [this, alive, weak] {
        auto w = weak.lock();
        if (!alive.expired() && w)
            workerReady(w);
    };
    events.result = [this, alive, weak](std::shared_ptr<PreparedTile> result) {
        auto w = weak.lock();
        if (!alive.expired() && w)
            workerResult(w, std::move(result));
    };
    events.exited = [this, alive, weak] {
        auto w = weak.lock();
        if (!alive.expired() && w)
            workerExited(w);
    };
    try {
        worker->handle = m_starter ? m_starter(std::move(events)) : nullptr;
    } catch (...) {
        core::logDroppedFailure(u"starting a tile worker");
        worker->handle.reset();
    }
    if (!worker->handle) {
        startFailed();
        return;
    }
    // Until it is ready, this list alone keeps the worker alive, as its events hold it weakly.
    m_starting.push_back(worker);
}

void PlatformExecutor::startFailed()
{
    --m_started;
    // With a ready worker left, the queue stays with the workers.
    if (m_workers.empty() && !m_disposed) {
        m_inline = true;
        core::fireAndForget(drainInline(this, m_alive), QStringLiteral("inline tile preparation"));
    }
}

void PlatformExecutor::workerReady(const std::shared_ptr<Worker>& worker)
{
    std::erase(m_starting, worker);
    // A worker can become ready after another start failed and turned inline mode on; it is
    // stopped and its place given back.
    if (m_disposed || m_inline) {
        if (!m_disposed)
            --m_started;
        disposeWorker(*worker);
        return;
    }
    worker->ready = true;
    m_workers.push_back(worker);
    dispatch();
}

void PlatformExecutor::workerResult(const std::shared_ptr<Worker>& worker, std::shared_ptr<PreparedTile> result)
{
    auto job = std::exchange(worker->job, nullptr);
    if (job && !job->slot->done) {
        // A job cancelled while it was being prepared yields null even though its tile is
        // finished.
        const bool usable = !worker->disposed && result && !core::isCancelled(job->token);
        complete(*job, usable ? PreparedTilePtr(std::move(result)) : nullptr);
    }
    if (!worker->disposed)
        dispatch();
}

void PlatformExecutor::workerExited(const std::shared_ptr<Worker>& worker)
{
    if (worker->disposed)
        return;
    if (!worker->ready) {
        // It died before it took any job: its place among the started workers is given back,
        // as for a start that failed.
        std::erase(m_starting, worker);
        disposeWorker(*worker);
        if (!m_disposed)
            startFailed();
        return;
    }
    // The lost job is not retried: its caller gets null, and the dispatch below may start a
    // replacement for the jobs still queued.
    if (auto job = std::exchange(worker->job, nullptr))
        complete(*job, nullptr);
    if (m_disposed)
        return;
    std::erase(m_workers, worker);
    --m_started;
    disposeWorker(*worker);
    dispatch();
}

void PlatformExecutor::disposeWorker(Worker& worker)
{
    // Marked first, so that a late result or exit event neither dispatches nor gives the worker's
    // place back a second time.
    worker.disposed = true;
    if (auto job = std::exchange(worker.job, nullptr))
        complete(*job, nullptr);
    if (worker.handle)
        worker.handle->stop();
}

QCoro::Task<> PlatformExecutor::drainInline(PlatformExecutor* self, std::weak_ptr<char> alive)
{
    // One drain at a time: it stays suspended between tiles, and its loop also picks up jobs
    // queued meanwhile.
    if (self->m_draining)
        co_return;
    self->m_draining = true;
    try {
        while (!self->m_disposed && !self->m_jobs.empty()) {
            auto job = self->takeLiveJob();
            if (!job)
                break;
            // One tile per turn, so the user-interface thread keeps drawing between tiles.
            co_await core::delay(0);
            // The executor may have been destroyed during the delay, so `self` must not be touched
            // before this check. The job had already left the queue, where dispose could not reach
            // it, so it is completed here or its caller would wait forever.
            if (alive.expired()) {
                complete(*job, nullptr);
                co_return;
            }
            if (self->m_disposed || core::isCancelled(job->token)) {
                complete(*job, nullptr);
                continue;
            }
            PreparedTilePtr prepared;
            try {
                prepared = std::make_shared<const PreparedTile>(prepareTileSync(job->input));
            } catch (...) {
                core::logDroppedFailure(u"tile preparation");
                prepared.reset();
            }
            complete(*job, std::move(prepared));
        }
    } catch (...) {
        if (!alive.expired())
            self->m_draining = false;
        throw;
    }
    self->m_draining = false;
}

void PlatformExecutor::dispose()
{
    if (m_disposed)
        return;
    // Set before any job is completed, so that prepare answers null at once and dispatch does
    // nothing from now on.
    m_disposed = true;
    auto jobs = std::move(m_jobs);
    m_jobs.clear();
    for (const auto& job : jobs)
        complete(*job, nullptr);
    for (const auto& worker : m_workers)
        disposeWorker(*worker);
    for (const auto& worker : m_starting)
        disposeWorker(*worker);
    m_workers.clear();
    m_starting.clear();
}

} // namespace maps
