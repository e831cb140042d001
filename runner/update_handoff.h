#pragma once

#include <QString>

namespace runner {

/// Set by an update installer when it reopens the program: the version it installed. A real
/// package replaces the program, whose build then names that version itself; the sandbox's
/// stand-in package replaces nothing and reopens the same build with this variable instead.
inline constexpr char kInstalledVersionVariable[] = "VELMORA_INSTALLED_VERSION";

/// The version the program reports (and compares with the update feed): `builtVersion`, unless
/// `installedVersion` is a plain version (one to four dot-separated numbers), which then wins.
[[nodiscard]] QString programVersion(const QString& builtVersion, const QString& installedVersion);

/// `programVersion` with the installer's variable from this process's environment.
[[nodiscard]] QString programVersion(const QString& builtVersion);

} // namespace runner
