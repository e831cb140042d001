/*
 * Builds one-shot and repeating signals from single delayed clock calls: both start methods set
 * mode and interval, then share schedule().
 */
#include "base/timer.h"

namespace core {

Timer::Timer(QObject* parent, Clock* clock)
    : QObject(parent)
    , m_clock(clock)
{
}

Timer::~Timer() = default;

void Timer::startOnce(qint64 ms)
{
    m_periodic = false;
    m_intervalMs = ms;
    schedule();
}

void Timer::startPeriodic(qint64 ms)
{
    m_periodic = true;
    m_intervalMs = ms;
    schedule();
}

void Timer::stop()
{
    m_pending.reset();
}

void Timer::schedule()
{
    Clock& clock = m_clock ? *m_clock : Clock::current();
    QPointer<Timer> self(this);
    // Assigning here replaces the handle of a call still pending from an earlier start.
    m_pending = clock.callAfter(m_intervalMs, [self] {
        if (!self)
            return;
        // Settled before the signal, so a slot that calls stop() or restarts the timer has the
        // last word.
        if (self->m_periodic)
            self->schedule();
        else
            self->m_pending.reset();
        Q_EMIT self->timeout();
    });
}

void Timer::singleShot(qint64 ms, QObject* context, std::function<void()> fn)
{
    auto* timer = new Timer(context);
    QObject::connect(timer, &Timer::timeout, timer, [timer, fn = std::move(fn)] {
        // Deferred, because the timer is still emitting its own signal here.
        timer->deleteLater();
        fn();
    });
    timer->startOnce(ms);
}

} // namespace core
