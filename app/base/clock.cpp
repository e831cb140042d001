#include "base/clock.h"

#include "base/current.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

#include <algorithm>
#include <limits>

namespace core {

namespace {

CurrentSlot<Clock> g_current;

class QtScheduledCall final : public ScheduledCall {
public:
    QtScheduledCall(qint64 delayMs, std::function<void()> fn)
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(delayMs < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [fn = std::move(fn), firing = m_firing] {
            *firing = true;
            fn();
            *firing = false;
        });
        m_timer->start(static_cast<int>(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    }
    ~QtScheduledCall() override
    {
        // The handle may be dropped from inside the timer's own timeout: then stop now and delete
        // later; otherwise at once (most calls, like request deadlines, never fire, and a
        // deferred deletion would cost the event loop a turn each).
        m_timer->stop();
        if (*m_firing)
            m_timer->deleteLater();
        else
            delete m_timer;
    }

private:
    QTimer* m_timer;
    std::shared_ptr<bool> m_firing = std::make_shared<bool>(false);
};

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

Clock& Clock::current()
{
    return g_current.get(system());
}

Clock* Clock::setCurrent(Clock* clock)
{
    Clock* previous = g_current.install(clock);
    return previous ? previous : &system();
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMs() const
{
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

std::unique_ptr<ScheduledCall> SystemClock::callAfter(qint64 delayMs, std::function<void()> fn)
{
    return std::make_unique<QtScheduledCall>(delayMs, std::move(fn));
}

} // namespace core
