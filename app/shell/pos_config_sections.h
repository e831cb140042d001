#pragma once

// The point-of-sale configuration pages that the settings hub opens. Each entry is the control
// key of the hub's row, the page's title and how to make the page for the signed-in workspace. Adding a page built on `pos::kit::PosConfigPage` to the hub is one entry here.

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace cloud {
class Workspace;
}

namespace features::settings {
class SettingsView;
} // namespace features::settings

namespace shell {

struct PosConfigSection {
    QString rowKey;
    QString title;
    std::function<QWidget*(cloud::Workspace& workspace)> make;
};

/// The pages, in no particular order (the hub decides where their rows stand).
[[nodiscard]] const std::vector<PosConfigSection>& posConfigSections();

/// Lets every row of `settings` named in `posConfigSections` open its page over the workspace.
void installPosConfigSections(features::settings::SettingsView* settings, cloud::Workspace& workspace);

} // namespace shell
