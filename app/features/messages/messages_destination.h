#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

namespace features::messages {

[[nodiscard]] widgets::ShellDestinationEntry messagesDestination();

} // namespace features::messages
