/*
 * Reads the frames of one print-agent socket and runs their jobs, one at a time per printer and
 * independently between printers. A job frame is parsed, checked against the attempts already in
 * hand, chained behind the last run of its printer, then executed, acknowledged and reported. The
 * coroutines share ownership of the state, so runs go on after the session is destroyed. Closing
 * only silences acknowledgements: queued jobs are still printed and reported.
 */
#include "pos/print_bridge/print_bridge_session.h"
#include "base/json.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/dropped_failure.h"
#include "pos/client/hub_event_stream.h"

#include <map>
#include <set>

namespace pos::print_bridge {

struct PrintBridgeSession::State {
    std::shared_ptr<const PrintBridgeExecutor> executor;
    OnHello onHello;
    OnJobDone onJobDone;
    Send send;
    // The newest run of each printer id. Earlier runs are not listed here; each run holds the one
    // before it.
    std::map<QString, core::SharedResult<void>> chains;
    // Keys of attempts that are waiting or printing, used to drop repeated frames.
    std::set<QString> running;
    bool closed = false;
};

namespace {

using State = PrintBridgeSession::State;

// Attempt 2 of job j7 gives "j7#2". Attempt 3 has a key of its own, so it is queued as a separate
// run.
QString runKey(const QString& jobId, qint64 attempt)
{
    return jobId + QLatin1Char('#') + QString::number(attempt);
}

void sendAck(const std::shared_ptr<State>& state, const QString& jobId, qint64 attempt, const PrintBridgeResult& result)
{
    if (state->closed || !state->send)
        return;
    try {
        state->send(PrintBridgeFrames::ack(jobId, attempt, result));
    } catch (...) {
        // A failed send is the socket's business; the hub sends the job again if it wants it.
        core::logDroppedFailure(u"print job acknowledgement");
    }
}

// One attempt: waits for the printer's previous run, executes, acknowledges, reports.
QCoro::Task<> execute(std::shared_ptr<State> state, PrintBridgeJob job, std::optional<core::SharedResult<void>> previous)
{
    if (previous) {
        try {
            co_await *previous;
        } catch (...) {
            // A run never fails; an earlier one that did must not stop this printer's queue.
            core::logDroppedFailure(u"earlier print run");
        }
    }
    auto task = state->executor->execute(job);
    const PrintBridgeResult result = co_await std::move(task);
    // Removed before the acknowledgement goes out, so the same attempt arriving after it counts as
    // a new run and not as a repeat.
    state->running.erase(runKey(job.jobId, job.attempt));
    sendAck(state, job.jobId, job.attempt, result);
    if (state->onJobDone) {
        try {
            state->onJobDone(PrintBridgeJobDone {result, core::Clock::current().now()});
        } catch (...) {
            // A listener's failure never stops the queue; the hub has its acknowledgement.
            core::logDroppedFailure(u"print job listener");
        }
    }
}

QCoro::Task<> run(std::shared_ptr<State> state, PrintBridgeJob job)
{
    const QString key = runKey(job.jobId, job.attempt);
    if (state->running.count(key) != 0)
        co_return; // this attempt is already queued or running, and is acknowledged once
    // Must come before execute is started, because execute removes the key; added later, the key
    // of a run that ended at once would stay and block that attempt.
    state->running.insert(key);
    const QString printerId = job.printerId;
    std::optional<core::SharedResult<void>> previous;
    if (auto it = state->chains.find(printerId); it != state->chains.end())
        previous = it->second;
    core::SharedResult<void> current = core::SharedResult<void>::start(execute(state, std::move(job), std::move(previous)));
    // With jobs A, B and C for one printer, B waits for A, C waits for B, and the map holds only
    // C.
    state->chains.insert_or_assign(printerId, current);
    co_await current;
    // Only the newest run clears the entry. If B ends while C is queued, the entry is C's and
    // stays, so a later D still waits for C.
    if (auto it = state->chains.find(printerId); it != state->chains.end() && it->second.sameAs(current))
        state->chains.erase(it);
}

QCoro::Task<> handleText(std::shared_ptr<State> state, QString text)
{
    const std::string bytes = text.toStdString();
    // Parsing is told not to throw, so text nested too deeply and malformed text both end as a
    // discarded value and are dropped by the same test.
    const Json frame = core::nestedDeeperThan(bytes, core::kMaxJsonDepth) ? Json(Json::value_t::discarded) : Json::parse(bytes, nullptr, false);
    if (frame.is_discarded() || !frame.is_object())
        co_return;
    const Json& type = core::field(frame, "type");
    if (!type.is_string())
        co_return;
    const std::string kind = type.get<std::string>();
    if (kind == "hello") {
        if (state->onHello)
            state->onHello();
        co_return;
    }
    if (kind != "job")
        co_return;
    std::optional<PrintBridgeJob> job = PrintBridgeJob::fromJson(frame);
    if (job) {
        auto task = run(state, std::move(*job));
        // The returned task ends only when the job has been printed and reported, or at once for a
        // repeated attempt.
        co_await std::move(task);
        co_return;
    }
    // A job we cannot read but can name is refused at once, so the hub need not wait for it.
    const Json& jobId = core::field(frame, "jobId");
    const Json& attempt = core::field(frame, "attempt");
    if (!jobId.is_string() || !attempt.is_number())
        co_return;
    // The attempt is truncated as in a valid job, so 2.9 is refused as 2. One beyond the 64-bit
    // range gets no answer, since it could not be echoed correctly.
    const std::optional<qint64> whole = printBridgeWholeNumber(attempt);
    if (!whole)
        co_return;
    sendAck(state, QString::fromStdString(jobId.get<std::string>()), *whole, PrintBridgeResult::failure(false, printBridgeText::unreadableJob));
}

// A task that is already finished, for the plain function handle, which must return one even when
// there is nothing to do.
QCoro::Task<> ignored()
{
    co_return;
}

} // namespace

PrintBridgeSession::PrintBridgeSession(std::shared_ptr<const PrintBridgeExecutor> executor, OnHello onHello, OnJobDone onJobDone, Send send)
    : m_state(std::make_shared<State>())
{
    m_state->executor = std::move(executor);
    m_state->onHello = std::move(onHello);
    m_state->onJobDone = std::move(onJobDone);
    m_state->send = std::move(send);
}

PrintBridgeSession::~PrintBridgeSession()
{
    // Runs still in progress keep the state alive; this flag stops them from calling send once the
    // session is gone.
    close();
}

QCoro::Task<> PrintBridgeSession::handle(QString text)
{
    // Passes the shared state and not this, so the session may be destroyed while the task is
    // suspended.
    return handleText(m_state, std::move(text));
}

QCoro::Task<> PrintBridgeSession::handle(QByteArray bytes)
{
    std::optional<QString> text = client::strictUtf8(bytes);
    if (!text)
        return ignored(); // malformed UTF-8 makes the frame unreadable
    return handleText(m_state, std::move(*text));
}

void PrintBridgeSession::close()
{
    m_state->closed = true;
}

bool PrintBridgeSession::isClosed() const
{
    return m_state->closed;
}

int PrintBridgeSession::runningCount() const
{
    // Includes jobs still waiting: one printing and two queued behind it give 3.
    return static_cast<int>(m_state->running.size());
}

} // namespace pos::print_bridge
