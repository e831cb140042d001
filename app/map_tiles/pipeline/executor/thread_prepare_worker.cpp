#include "map_tiles/pipeline/executor/prepare_worker.h"

#include "base/dropped_failure.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace maps {

namespace {

// What both sides of one worker hold: the job queue (the worker's port), the stop flag and the
// executor's event handlers. The handlers are only ever called on the user-interface thread.
struct Link {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<PrepareInput> inbox;
    std::atomic<bool> stopped {false};
    PrepareWorker::Events events;
};

// Delivers an event on the user-interface thread (the application object's thread), unless the
// worker was stopped meanwhile: a stopped worker never delivers anything.
template <typename Fn>
void deliver(const std::shared_ptr<Link>& link, Fn fn)
{
    QObject* home = QCoreApplication::instance();
    if (!home)
        return;
    QMetaObject::invokeMethod(
        home,
        [link, fn = std::move(fn)]() mutable {
            if (!link->stopped.load())
                fn(*link);
        },
        Qt::QueuedConnection);
}

class WorkerThread final : public QThread {
public:
    explicit WorkerThread(std::shared_ptr<Link> link)
        : m_link(std::move(link))
    {
        setObjectName(QStringLiteral("vector-tile-prepare"));
    }

protected:
    void run() override
    {
        deliver(m_link, [](Link& l) {
            if (l.events.ready)
                l.events.ready();
        });
        while (true) {
            PrepareInput input;
            {
                std::unique_lock lock(m_link->mutex);
                m_link->wake.wait(lock, [this] { return m_link->stopped.load() || !m_link->inbox.empty(); });
                if (m_link->stopped.load())
                    return;
                input = std::move(m_link->inbox.front());
                m_link->inbox.pop_front();
            }
            std::shared_ptr<PreparedTile> prepared;
            try {
                prepared = std::make_shared<PreparedTile>(prepareTileSync(input));
            } catch (...) {
                core::logDroppedFailure(u"tile preparation");
                prepared.reset(); // any failure is a none result
            }
            deliver(m_link, [prepared](Link& l) {
                if (l.events.result)
                    l.events.result(prepared);
            });
        }
    }

private:
    std::shared_ptr<Link> m_link;
};

class ThreadPrepareWorker final : public PrepareWorker {
public:
    explicit ThreadPrepareWorker(PrepareWorker::Events events)
        : m_link(std::make_shared<Link>())
    {
        m_link->events = std::move(events);
        auto* thread = new WorkerThread(m_link);
        auto link = m_link;
        QObject::connect(thread, &QThread::finished, QCoreApplication::instance(), [link] {
            if (!link->stopped.load() && link->events.exited)
                link->events.exited();
        });
        // A thread stopped in the middle of a job finishes it on its own and then cleans up.
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
    }

    ~ThreadPrepareWorker() override { stop(); }

    void send(const PrepareInput& input) override
    {
        // A deep copy of the bytes: the worker shares no memory with the executor's side.
        PrepareInput copy = input;
        copy.bytes = QByteArray(input.bytes.constData(), input.bytes.size());
        {
            std::lock_guard lock(m_link->mutex);
            if (m_link->stopped.load())
                return;
            m_link->inbox.push_back(std::move(copy));
        }
        m_link->wake.notify_one();
    }

    void stop() override
    {
        {
            std::lock_guard lock(m_link->mutex);
            if (m_link->stopped.exchange(true))
                return;
            m_link->inbox.clear();
        }
        m_link->wake.notify_one();
    }

private:
    std::shared_ptr<Link> m_link;
};

} // namespace

std::unique_ptr<PrepareWorker> startThreadPrepareWorker(PrepareWorker::Events events)
{
    return std::make_unique<ThreadPrepareWorker>(std::move(events));
}

} // namespace maps
