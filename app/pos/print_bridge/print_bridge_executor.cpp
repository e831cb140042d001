/*
 * Runs a job as a race between the print operation and a deadline, both of which write to one
 * shared outcome. The connection kind is checked first, then the timer starts, the operation is
 * launched detached, and the caller waits for whichever finishes first. The network and spooler
 * paths each check their target before they call the transport, so a job without one is refused
 * with nothing sent.
 */
#include "pos/print_bridge/print_bridge_executor.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/dropped_failure.h"
#include "pos/print_bridge/print_bridge_outcome.h"

namespace pos::print_bridge {

namespace {

QCoro::Task<PrintBridgeResult> networkJob(std::shared_ptr<PrintBridgeTransports> transports, PrintBridgeJob job)
{
    const QString host = job.host.value_or(QString()).trimmed();
    if (host.isEmpty())
        co_return PrintBridgeResult::failure(false, printBridgeText::noHost);
    // A missing, zero or negative port falls back to kRawPrinterPort; 9101 is used as given.
    const qint64 port = job.port && *job.port >= 1 ? *job.port : kRawPrinterPort;
    auto task = transports->network(host, port, job.data);
    co_return co_await std::move(task);
}

QCoro::Task<PrintBridgeResult> spoolerJob(std::shared_ptr<PrintBridgeTransports> transports, PrintBridgeJob job)
{
    const QString name = job.windowsName.value_or(QString()).trimmed();
    if (name.isEmpty())
        co_return PrintBridgeResult::failure(false, printBridgeText::noWindowsName);
    auto task = transports->spooler(name, job.data, printBridgeJobName(job.kind));
    co_return co_await std::move(task);
}

// Runs the job's operation and gives its outcome to the race; a failure becomes the fixed text.
QCoro::Task<> runOperation(std::shared_ptr<PrintBridgeTransports> transports, PrintBridgeJob job, std::shared_ptr<PrintBridgeOutcome> outcome)
{
    const QString printerName = job.printerName;
    try {
        PrintBridgeResult result;
        if (job.connectionKind == QLatin1String("NETWORK")) {
            auto task = networkJob(transports, job);
            result = co_await std::move(task);
        } else {
            auto task = spoolerJob(transports, job);
            result = co_await std::move(task);
        }
        outcome->finish(std::move(result));
    } catch (...) {
        // The exception does not tell how far the transport got, so started is reported as true:
        // some data may have reached the printer.
        core::logDroppedFailure(u"print bridge job");
        outcome->finish(
            PrintBridgeResult::failure(true, QStringLiteral("Fiş bu bilgisayardan yazdırılamadı (") + printerName + QStringLiteral(").")));
    }
}

} // namespace

PrintBridgeExecutor::PrintBridgeExecutor(std::shared_ptr<PrintBridgeTransports> transports, qint64 jobTimeoutMs)
    : m_transports(std::move(transports))
    , m_jobTimeoutMs(jobTimeoutMs)
{
}

QCoro::Task<PrintBridgeResult> PrintBridgeExecutor::execute(PrintBridgeJob job) const
{
    // The match is exact, so "network" is refused too. runOperation relies on this check, because
    // it sends everything but NETWORK to the spooler.
    if (job.connectionKind != QLatin1String("NETWORK") && job.connectionKind != QLatin1String("WINDOWS"))
        co_return PrintBridgeResult::failure(false, printBridgeText::unsupportedKind + job.connectionKind);

    // Copies: nothing of the executor is touched after the first suspension.
    const std::shared_ptr<PrintBridgeTransports> transports = m_transports;
    // Taken before the job is moved into runOperation, since the deadline message needs it later.
    const QString printerName = job.printerName;
    auto outcome = std::make_shared<PrintBridgeOutcome>();
    const std::unique_ptr<core::ScheduledCall> deadline = core::Clock::current().callAfter(m_jobTimeoutMs, [outcome, printerName] {
        outcome->finish(PrintBridgeResult::failure(true, QStringLiteral("Yazıcı zamanında yanıt vermedi (") + printerName + QStringLiteral(").")));
    });
    // Detached, so the deadline can answer while the operation is still going. With a limit of
    // 60000 ms, a printer that answers after 61000 ms finds the outcome already set and its result
    // is dropped.
    core::fireAndForget(runOperation(transports, std::move(job), outcome), QStringLiteral("print bridge job"));
    PrintBridgeOutcomeAwaiter awaiter(outcome);
    co_return co_await awaiter;
}

} // namespace pos::print_bridge
