#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

namespace features::cash {

[[nodiscard]] widgets::ShellDestinationEntry cashDestination();

} // namespace features::cash
