#pragma once

// Runs one print job on the printer it names: a network printer over raw TCP or a printer of
// this computer through the spooler. Always ends in a result, never in a failure.

#include "pos/print_bridge/print_bridge_job.h"
#include "pos/print_bridge/print_bridge_transport.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace pos::print_bridge {

class PrintBridgeExecutor final {
public:
    static constexpr qint64 kJobTimeoutMs = 60000;

    explicit PrintBridgeExecutor(std::shared_ptr<PrintBridgeTransports> transports, qint64 jobTimeoutMs = kJobTimeoutMs);

    /// Runs the job. When the printer has not answered within the job time-out the result says
    /// so; the operation itself runs on, but the caller may start the printer's next job.
    QCoro::Task<PrintBridgeResult> execute(PrintBridgeJob job) const;

    [[nodiscard]] const std::shared_ptr<PrintBridgeTransports>& transports() const { return m_transports; }

private:
    std::shared_ptr<PrintBridgeTransports> m_transports;
    qint64 m_jobTimeoutMs;
};

} // namespace pos::print_bridge
