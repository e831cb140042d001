/*
 * Supplies the shell with the reports entry; its page callback makes a new ReportsScreen from the
 * context's workspace on each call and returns it as a plain QWidget.
 */
#include "features/pos_reports/pos_reports_destination.h"

#include "features/pos_reports/reports_screen.h"

namespace features::pos_reports {

widgets::ShellDestinationEntry reportsDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::reports;
    entry.icon = widgets::ShellGlyph::reports;
    entry.page = [](const widgets::DestinationContext& context) -> QWidget* { return new ReportsScreen(context.workspace); };
    return entry;
}

} // namespace features::pos_reports
