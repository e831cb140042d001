/*
 * Runs one check's commands as a chain of coroutines. `run()` starts a step that first awaits the
 * tail left by the step before it, and then makes a `settle()` of the new step the next tail.
 * `runStep()` does the work of a step: it reads the check, builds the command, sends it and
 * reports the outcome. Everything a step touches lives in the shared `State`, so a step can finish
 * after its `CheckCommands` is gone.
 */
#include "pos/widgets/check_commands.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "pos/client/pos_store.h"

namespace pos::kit {

bool isCheckVersioned(PosOpType type)
{
    // An operation left out of this list is sent without an expected version.
    switch (type) {
    case PosOpType::checkLineUpdated:
    case PosOpType::checkLinesRemoved:
    case PosOpType::checkLineVoided:
    case PosOpType::checkLineComplimentarySet:
    case PosOpType::checkLineDiscountSet:
    case PosOpType::checkDiscountSet:
    case PosOpType::checkLinesMoved:
    case PosOpType::checkMerged:
    case PosOpType::checkEqualSplitSet:
    case PosOpType::checkPaymentAdded:
    case PosOpType::checkPaymentVoided:
    case PosOpType::checkClosed:
    case PosOpType::checkReopened:
    case PosOpType::checkVoided:
        return true;
    default:
        return false;
    }
}

// `store` turns null when the store is destroyed. `tail` completes when the step queued last has
// ended.
struct CheckCommands::State {
    QPointer<client::PosStore> store;
    QString checkId;
    PosFeedback feedback;
    core::SharedResult<void> tail;
    int pending = 0;
};

namespace {

QCoro::Task<void> done()
{
    co_return;
}

using Outcome = std::optional<PosCommandResult>;

// Turns a step into a link of the chain that cannot fail, so the next step's `co_await previous`
// does not throw.
QCoro::Task<void> settle(core::SharedResult<Outcome> step, std::shared_ptr<CheckCommands::State> state)
{
    try {
        co_await step;
    } catch (...) {
        // A step never fails; its outcome stays with its own awaiter.
        core::logDroppedFailure(u"check command step");
    }
    --state->pending;
}

QCoro::Task<Outcome> runStep(core::SharedResult<void> previous, std::shared_ptr<CheckCommands::State> state, CheckCommands::Build build,
                             std::optional<QString> success, CheckCommands::TargetVersion targetVersion)
{
    // The check is read only after this wait: if it had version 4 when queued and the store holds
    // 5 by now, 5 is sent.
    co_await previous;
    client::PosStore* store = state->store;
    if (!store)
        co_return std::nullopt;
    const std::optional<PosCheck> check = store->check(state->checkId);
    if (!check || check->status != PosCheckStatus::open)
        co_return std::nullopt;
    std::optional<PosCommand> command;
    std::optional<qint64> target;
    try {
        command = build ? build(*check) : std::nullopt;
        if (command && targetVersion)
            target = targetVersion(*check);
    } catch (...) {
        state->feedback.error(u"building a check command", std::current_exception());
        co_return std::nullopt;
    }
    if (!command)
        co_return std::nullopt;
    // The version comes from the same snapshot that `build` saw.
    const std::optional<qint64> expected = isCheckVersioned(command->type) ? std::optional<qint64>(check->version) : std::nullopt;
    std::exception_ptr failure;
    std::optional<PosCommandResult> result;
    try {
        auto sending = store->sendCommand(*command, expected, target);
        result = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        state->feedback.error(u"check command", failure);
        co_return std::nullopt;
    }
    if (success)
        state->feedback.show(*success, ui::StatusTone::success);
    co_return result;
}

} // namespace

CheckCommands::CheckCommands(client::PosStore* store, QString checkId, PosFeedback feedback)
    : m_state(std::make_shared<State>())
{
    m_state->store = store;
    m_state->checkId = std::move(checkId);
    m_state->feedback = std::move(feedback);
    // A finished task as first tail lets the first step run without a special case.
    m_state->tail = core::SharedResult<void>::start(done());
}

std::optional<PosCheck> CheckCommands::check() const
{
    return m_state->store ? m_state->store->check(m_state->checkId) : std::nullopt;
}

QString CheckCommands::checkId() const
{
    return m_state->checkId;
}

void CheckCommands::setCheckId(const QString& checkId)
{
    // `runStep()` reads the id when its turn comes, so steps still waiting use the new id too.
    m_state->checkId = checkId;
}

client::PosStore* CheckCommands::store() const
{
    return m_state->store;
}

int CheckCommands::pending() const
{
    return m_state->pending;
}

QCoro::Task<std::optional<PosCommandResult>> CheckCommands::run(Build build, std::optional<QString> success, TargetVersion targetVersion)
{
    ++m_state->pending;
    // The step must take the old tail before the next line replaces it, or it would wait for
    // itself.
    auto step = core::SharedResult<Outcome>::start(runStep(m_state->tail, m_state, std::move(build), std::move(success), std::move(targetVersion)));
    m_state->tail = core::SharedResult<void>::start(settle(step, m_state));
    return step.task();
}

} // namespace pos::kit
