#pragma once

#include <QStringList>

namespace runner {

/// Starts this program again with the arguments it came with plus `switchText`; true when the new
/// process was started.
bool restartWithSwitch(const QStringList& arguments, const QString& switchText);

} // namespace runner
