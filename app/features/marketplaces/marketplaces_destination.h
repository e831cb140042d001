#pragma once

// The shell's page of this feature, and the panel it lends the menu page.

#include "widgets/shell_destination.h"

#include <QString>

namespace features::marketplaces {

[[nodiscard]] widgets::ShellDestinationEntry integrationsDestination();
/// A marketplace's own menu panel, for the menu page.
[[nodiscard]] QWidget* marketplaceMenuPanel(cloud::Workspace& workspace, QString connectionId, QString label);

} // namespace features::marketplaces
