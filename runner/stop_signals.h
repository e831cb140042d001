#pragma once

// SIGTERM and SIGINT (a session ending, a service manager, Ctrl+C in a terminal) close the
// program the way closing its window does: the window's close runs on the event loop, the loop
// ends, and everything is taken down in order, instead of the process dying where it stands.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace runner {

class StopSignals final : public QObject {
public:
    /// Installs the handlers; `stop` runs on this thread's event loop for each signal that comes.
    explicit StopSignals(std::function<void()> stop, QObject* parent = nullptr);
    ~StopSignals() override;

    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::function<void()> m_stop;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace runner
