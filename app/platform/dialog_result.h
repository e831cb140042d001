#pragma once

// Awaiting a dialog without a nested event loop: open it with `open()` and co_await its result.

#include <QDialog>

#include <QCoro/QCoroTask>

namespace platform {

/// Completes with the dialog's result code once it finishes, or with `QDialog::Rejected` when the
/// dialog is destroyed first (for example with the window it belongs to). The dialog must have
/// been opened already; it is not deleted here.
QCoro::Task<int> dialogResult(QDialog* dialog);

} // namespace platform
