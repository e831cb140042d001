#pragma once

// The shell's page of this feature.

#include "widgets/shell_destination.h"

#include <QString>

#include <functional>

namespace features::menu {

/// The menu page; a marketplace chosen on it shows the panel `marketplacePanel` makes.
[[nodiscard]] widgets::ShellDestinationEntry
menuDestination(std::function<QWidget*(cloud::Workspace& workspace, QString connectionId, QString label)> marketplacePanel);

} // namespace features::menu
