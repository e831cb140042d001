#include "features/staff/staff_destination.h"

#include "features/staff/staff_screen.h"

namespace features {

ui::ShellDestinationEntry staffDestination()
{
    ui::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::staff;
    entry.icon = ui::ShellGlyph::staff;
    entry.page = [](const ui::DestinationContext& context) -> QWidget* { return new StaffScreen(*context.workspace); };
    return entry;
}

} // namespace features
