#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

namespace features::stock {

[[nodiscard]] widgets::ShellDestinationEntry stockDestination();

} // namespace features::stock
