#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

namespace features::customers {

[[nodiscard]] widgets::ShellDestinationEntry customersDestination();

} // namespace features::customers
