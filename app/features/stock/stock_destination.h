#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

namespace features {

[[nodiscard]] widgets::ShellDestinationEntry stockDestination();

} // namespace features
