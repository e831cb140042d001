/*
 * Filters the program's own graphics switches out of an argument list, and searches a command line
 * for a switch text.
 */
#include "runner/runner_args.h"

namespace runner {

QStringList entryArguments(const QStringList& arguments)
{
    const QString prefix = QString::fromLatin1(kGraphicsSwitchPrefix);
    QStringList kept;
    for (const QString& argument : arguments) {
        if (!argument.startsWith(prefix, Qt::CaseSensitive))
            kept.append(argument);
    }
    return kept;
}

bool commandLineContains(const QStringList& arguments, const QString& switchText)
{
    // Joining with spaces lets a text match across two neighbouring arguments.
    return arguments.join(u' ').contains(switchText, Qt::CaseSensitive);
}

} // namespace runner
