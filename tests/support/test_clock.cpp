/*
 * Keeps scheduled calls in a map sorted by due time and runs them only from `advance()`. Timers
 * follow the monotonic time; `now()` adds the wall start to it.
 */
#include "support/test_clock.h"

#include <QCoreApplication>

namespace testing_support {

using Queue = std::map<std::pair<qint64, quint64>, std::function<void()>>;

class TestClock::Call final : public core::ScheduledCall {
public:
    Call(std::weak_ptr<Queue> queue, std::pair<qint64, quint64> key)
        : m_queue(std::move(queue))
        , m_key(key)
    {
    }
    // Dropping the handle cancels the call. After the call has run, the erase finds nothing, and
    // the weak pointer lets a handle outlive the clock.
    ~Call() override
    {
        if (auto queue = m_queue.lock())
            queue->erase(m_key);
    }

private:
    std::weak_ptr<Queue> m_queue;
    std::pair<qint64, quint64> m_key;
};

TestClock::TestClock(QDateTime start)
    : m_wallStartMs(start.toMSecsSinceEpoch())
    , m_queue(std::make_shared<Queue>())
    , m_previous(core::Clock::setCurrent(this))
{
}

// Clocks that are nested must end in reverse order, or an ended one becomes current again.
TestClock::~TestClock()
{
    core::Clock::setCurrent(m_previous == &core::Clock::system() ? nullptr : m_previous);
}

QDateTime TestClock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_wallStartMs + m_monotonicMs, Qt::UTC);
}

std::unique_ptr<core::ScheduledCall> TestClock::callAfter(qint64 delayMs, std::function<void()> fn)
{
    // The sequence number keeps calls due at the same moment in the order they were made.
    const auto key = std::make_pair(m_monotonicMs + std::max<qint64>(0, delayMs), ++m_sequence);
    m_queue->emplace(key, std::move(fn));
    return std::make_unique<Call>(m_queue, key);
}

void TestClock::advance(qint64 ms)
{
    const qint64 target = m_monotonicMs + ms;
    QCoreApplication::processEvents();
    while (!m_queue->empty() && m_queue->begin()->first.first <= target) {
        auto it = m_queue->begin();
        m_monotonicMs = it->first.first;
        auto fn = std::move(it->second);
        // Removed before it runs, since `fn` may schedule or cancel calls. One that repeats every
        // 300 ms runs at 300, 600 and 900 within `advance(1000)`.
        m_queue->erase(it);
        fn();
        QCoreApplication::processEvents();
    }
    m_monotonicMs = target;
    QCoreApplication::processEvents();
}

void TestClock::setNow(const QDateTime& utc)
{
    m_wallStartMs = utc.toMSecsSinceEpoch() - m_monotonicMs;
}

std::size_t TestClock::pendingCalls() const
{
    return m_queue->size();
}

} // namespace testing_support
