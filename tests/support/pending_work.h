#pragma once

// The one wait of the tests that is timed: for a test that asserts that nothing more happens.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace testing_support {

/// Lets the event loop run for `ms` of real time, for a test that asserts that nothing more
/// happens (no request, no reload, no change): whatever was already on its way (answers over
/// loopback, queued hand-overs, timers that fell due) has that long to show itself. Anything a
/// test expects to happen is waited for with `waitUntil` on it instead.
inline void letPendingWorkRun(int ms = 150)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace testing_support
