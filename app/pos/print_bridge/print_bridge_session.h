#pragma once

// The frame handler of one open print-agent socket: answers the hub's hello, runs each job once
// per attempt (jobs of one printer one after another, other printers side by side) and
// acknowledges every run. Once closed it sends nothing more; runs under way still finish.

#include "pos/print_bridge/print_bridge_executor.h"
#include "pos/print_bridge/print_bridge_job.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace pos::print_bridge {

class PrintBridgeSession final {
public:
    using Send = std::function<void(const QString&)>;
    using OnHello = std::function<void()>;
    using OnJobDone = std::function<void(const PrintBridgeJobDone&)>;

    PrintBridgeSession(std::shared_ptr<const PrintBridgeExecutor> executor, OnHello onHello, OnJobDone onJobDone, Send send);
    ~PrintBridgeSession();
    PrintBridgeSession(const PrintBridgeSession&) = delete;
    PrintBridgeSession& operator=(const PrintBridgeSession&) = delete;

    /// Handles one received frame; completes when the job it carried (if any) has run.
    QCoro::Task<> handle(QString text);
    QCoro::Task<> handle(QByteArray bytes);
    /// Stops the acknowledgements.
    void close();

    [[nodiscard]] bool isClosed() const;
    /// Job attempts queued or running ("jobId#attempt").
    [[nodiscard]] int runningCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace pos::print_bridge
