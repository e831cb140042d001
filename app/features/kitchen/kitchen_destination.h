#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

namespace features::kitchen {

[[nodiscard]] widgets::ShellDestinationEntry kitchenDestination();

} // namespace features::kitchen
