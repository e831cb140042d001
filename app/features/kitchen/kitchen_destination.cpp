#include "features/kitchen/kitchen_destination.h"

#include "features/kitchen/kitchen_display_screen.h"

namespace features {

ui::ShellDestinationEntry kitchenDestination()
{
    ui::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::kitchen;
    entry.icon = ui::ShellGlyph::kitchen;
    entry.page = [](const ui::DestinationContext& context) -> QWidget* { return new KitchenDisplayScreen(context.preferences); };
    return entry;
}

} // namespace features
