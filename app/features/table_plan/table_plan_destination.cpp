/*
 * Builds the shell's entry for the tables page: its id, its icon and a factory that creates the
 * screen from the context's workspace.
 */
#include "features/table_plan/table_plan_destination.h"

#include "features/table_plan/table_plan_screen.h"

namespace features::table_plan {

widgets::ShellDestinationEntry tablePlanDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::tables;
    entry.icon = widgets::ShellGlyph::tables;
    entry.page = [](const widgets::DestinationContext& context) -> QWidget* { return new TablePlanScreen(context.workspace); };
    return entry;
}

} // namespace features::table_plan
