#include "features/table_plan/table_plan_destination.h"

#include "features/table_plan/table_plan_screen.h"

namespace features {

ui::ShellDestinationEntry tablePlanDestination()
{
    ui::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::tables;
    entry.icon = ui::ShellGlyph::tables;
    entry.page = [](const ui::DestinationContext& context) -> QWidget* { return new TablePlanScreen(context.workspace); };
    return entry;
}

} // namespace features
