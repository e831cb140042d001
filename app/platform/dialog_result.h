#pragma once

// Awaiting a dialog without a nested event loop: open it with `open()` and co_await its result.

#include <QDialog>
#include <QStandardPaths>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QFileDialog;

namespace platform {

/// Completes with the dialog's result code once it finishes, or with `QDialog::Rejected` when the
/// dialog is destroyed first (for example with the window it belongs to). The dialog must have
/// been opened already; it is not deleted here.
QCoro::Task<int> dialogResult(QDialog* dialog);

/// Opens a file dialog set up by the caller (window-modal on its parent, or application-modal
/// without one) and completes with the first chosen path, or none when it is cancelled, closed
/// or destroyed. The dialog is deleted afterwards.
QCoro::Task<std::optional<QString>> chosenFile(QFileDialog* dialog);

/// Where a file dialog first opens: the user's folder of that kind (Documents, Pictures), or the
/// home folder when the system has none. Never the program's working folder, which is wherever it
/// happened to be started from.
QString startFolder(QStandardPaths::StandardLocation kind);

} // namespace platform
