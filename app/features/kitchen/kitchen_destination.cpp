/*
 * Builds the shell's entry for the kitchen page, whose page function creates a new screen with the
 * context's preferences each time it is called.
 */
#include "features/kitchen/kitchen_destination.h"

#include "features/kitchen/kitchen_display_screen.h"

namespace features::kitchen {

widgets::ShellDestinationEntry kitchenDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::kitchen;
    entry.icon = widgets::ShellGlyph::kitchen;
    entry.page = [](const widgets::DestinationContext& context) -> QWidget* { return new KitchenDisplayScreen(context.preferences); };
    return entry;
}

} // namespace features::kitchen
