#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

namespace features::accounts {

[[nodiscard]] widgets::ShellDestinationEntry accountsDestination();

} // namespace features::accounts
