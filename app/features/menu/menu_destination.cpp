#include "features/menu/menu_destination.h"

#include "features/menu/menu_view.h"

namespace features {

ui::ShellDestinationEntry menuDestination(std::function<QWidget*(cloud::Workspace& workspace, QString connectionId, QString label)> marketplacePanel)
{
    ui::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::menu;
    entry.icon = ui::ShellGlyph::menu;
    entry.page = [marketplacePanel = std::move(marketplacePanel)](const ui::DestinationContext& context) -> QWidget* {
        return new MenuView(*context.workspace, marketplacePanel);
    };
    return entry;
}

} // namespace features
