/*
 * Launches a detached copy of the program with one more switch; ending the current process is left
 * to the caller.
 */
#include "runner/restart.h"

#include <QCoreApplication>
#include <QProcess>

namespace runner {

bool restartWithSwitch(const QStringList& arguments, const QString& switchText)
{
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, QStringList(arguments) << switchText);
}

} // namespace runner
