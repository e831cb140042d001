#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

namespace features::table_plan {

[[nodiscard]] widgets::ShellDestinationEntry tablePlanDestination();

} // namespace features::table_plan
