#pragma once

// Qt warnings that always mean a fault of the program under test. The test main installs the
// check; a test in which Qt gives one of them fails, with the warning and why it is a fault.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testing_support {

/// Installs the check in front of the handler that was there (which still gets every message).
void installQtFaultCheck();

/// Notes `message` when it is one of the faults; every handler a test installs for a while
/// (`LogCapture`) passes its messages here too, so none escapes the check.
void noteQtMessage(QtMsgType type, const QString& message);

/// The faults noted since the last call, each with why it is a fault; forgets them.
[[nodiscard]] QStringList takeQtFaults();

} // namespace testing_support
