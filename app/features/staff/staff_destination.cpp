/*
 * Builds the shell entry for the staff page; its page callback creates a new StaffScreen on the
 * context's workspace, which must not be null.
 */
#include "features/staff/staff_destination.h"

#include "features/staff/staff_screen.h"

namespace features::staff {

widgets::ShellDestinationEntry staffDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::staff;
    entry.icon = widgets::ShellGlyph::staff;
    entry.page = [](const widgets::DestinationContext& context) -> QWidget* { return new StaffScreen(*context.workspace); };
    return entry;
}

} // namespace features::staff
