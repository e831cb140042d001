#include "features/pos_reports/pos_reports_destination.h"

#include "features/pos_reports/reports_screen.h"

namespace features {

ui::ShellDestinationEntry reportsDestination()
{
    ui::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::reports;
    entry.icon = ui::ShellGlyph::reports;
    entry.page = [](const ui::DestinationContext& context) -> QWidget* { return new ReportsScreen(context.workspace); };
    return entry;
}

} // namespace features
