#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

namespace features::manual_orders {

[[nodiscard]] widgets::ShellDestinationEntry courierDestination();

} // namespace features::manual_orders
