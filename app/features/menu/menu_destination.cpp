/*
 * Builds the shell's menu entry, whose page callback creates a new MenuView on the context's
 * workspace and copies the panel factory into it, so that it can run more than once.
 */
#include "features/menu/menu_destination.h"

#include "features/menu/menu_view.h"

namespace features::menu {

widgets::ShellDestinationEntry
menuDestination(std::function<QWidget*(cloud::Workspace& workspace, QString connectionId, QString label)> marketplacePanel)
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::menu;
    entry.icon = widgets::ShellGlyph::menu;
    entry.page = [marketplacePanel = std::move(marketplacePanel)](const widgets::DestinationContext& context) -> QWidget* {
        return new MenuView(*context.workspace, marketplacePanel);
    };
    return entry;
}

} // namespace features::menu
