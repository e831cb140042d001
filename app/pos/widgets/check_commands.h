#pragma once

// The runner of one check's commands on one page. Steps run one at a time in the order they were
// queued; a step is built only when every earlier step has ended (whatever its outcome), from
// the check as the store holds it then, and is stamped with the check's version when its
// operation needs one. Results and failures become messages; the runner never retries and never
// completes with an error.

#include "pos/models/check.h"
#include "pos/models/commands.h"
#include "pos/widgets/pos_feedback.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace pos::kit {

/// Whether an operation on an existing check is sent with the check's version as expected
/// version (line updates, removals, voids, discounts, moves, merges, splits, payments, close,
/// reopen and void of the check).
[[nodiscard]] bool isCheckVersioned(PosOpType type);

class CheckCommands final {
public:
    /// Builds the command from the current check; none sends nothing and shows nothing.
    using Build = std::function<std::optional<PosCommand>(const PosCheck&)>;
    /// The target check's expected version (moves and merges).
    using TargetVersion = std::function<std::optional<qint64>(const PosCheck&)>;

    CheckCommands(client::PosStore* store, QString checkId, PosFeedback feedback);

    /// The store's check with the runner's check id, or none.
    [[nodiscard]] std::optional<PosCheck> check() const;
    [[nodiscard]] QString checkId() const;
    /// Later steps act on another check (the page switched checks).
    void setCheckId(const QString& checkId);
    [[nodiscard]] client::PosStore* store() const;

    /// Queues one step and answers at once with its outcome: the hub's result when the command
    /// was accepted; none when nothing was built (no such open check, or `build` gave none) or
    /// the command failed (the failure is shown). On success `success`, when given, is shown in
    /// the success tone.
    QCoro::Task<std::optional<PosCommandResult>> run(Build build, std::optional<QString> success = std::nullopt, TargetVersion targetVersion = {});

    /// How many queued steps have not ended yet.
    [[nodiscard]] int pending() const;

    /// The runner's shared state (kept alive by its queued steps); internal.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace pos::kit
