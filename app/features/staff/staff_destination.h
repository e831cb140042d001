#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

namespace features::staff {

[[nodiscard]] widgets::ShellDestinationEntry staffDestination();

} // namespace features::staff
