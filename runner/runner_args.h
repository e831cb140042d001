#pragma once

#include <QStringList>

namespace runner {

inline constexpr char kGraphicsSwitchPrefix[] = "--velmora-graphics-";
inline constexpr char kGraphicsSetSwitch[] = "--velmora-graphics-set";
inline constexpr char kGraphicsRetrySwitch[] = "--velmora-graphics-retry";

/// The arguments the application receives: every argument whose first 19 characters are the
/// program's own switch prefix (exact case) is removed; the rest keep their order.
[[nodiscard]] QStringList entryArguments(const QStringList& arguments);

/// Whether `switchText` occurs anywhere in the command line, also inside a longer argument.
[[nodiscard]] bool commandLineContains(const QStringList& arguments, const QString& switchText);

} // namespace runner
