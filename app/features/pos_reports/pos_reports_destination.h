#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

namespace features::pos_reports {

[[nodiscard]] widgets::ShellDestinationEntry reportsDestination();

} // namespace features::pos_reports
