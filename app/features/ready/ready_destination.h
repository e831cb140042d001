#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

namespace features::ready {

[[nodiscard]] widgets::ShellDestinationEntry readyDestination();

} // namespace features::ready
