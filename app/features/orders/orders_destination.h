#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

namespace features::orders {

[[nodiscard]] widgets::ShellDestinationEntry ordersDestination();

} // namespace features::orders
