#pragma once

#include "base/clock.h"

#include <QDateTime>

#include <map>
#include <memory>

namespace testing_support {

/// A clock that stands still until the test advances it. It installs itself as the current clock
/// for its lifetime. Advancing runs every call that falls due, in order, with "now" set to each
/// call's due time, and lets the event loop run posted work between calls.
class TestClock final : public core::Clock {
public:
    explicit TestClock(QDateTime start = QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00Z"), Qt::ISODate));
    ~TestClock() override;

    [[nodiscard]] QDateTime now() const override;
    [[nodiscard]] qint64 monotonicMs() const override { return m_monotonicMs; }
    [[nodiscard]] std::unique_ptr<core::ScheduledCall> callAfter(qint64 delayMs, std::function<void()> fn) override;

    void advance(qint64 ms);
    void setNow(const QDateTime& utc); // jumps the wall clock only; timers do not fire
    [[nodiscard]] std::size_t pendingCalls() const;

private:
    class Call;

    qint64 m_wallStartMs;
    qint64 m_monotonicMs = 0;
    quint64 m_sequence = 0;
    std::shared_ptr<std::map<std::pair<qint64, quint64>, std::function<void()>>> m_queue;
    core::Clock* m_previous;
};

} // namespace testing_support
