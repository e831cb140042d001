#pragma once

// The shell's settings destination: the settings page with the pages other features lend it
// (updates, order site, receipt, point-of-sale configuration, notifications).

#include "widgets/shell_destination.h"

namespace shell {

[[nodiscard]] widgets::ShellDestinationEntry settingsDestination();

} // namespace shell
