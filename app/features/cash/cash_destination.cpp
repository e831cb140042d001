#include "features/cash/cash_destination.h"

#include "features/cash/cash_screen.h"

namespace features {

ui::ShellDestinationEntry cashDestination()
{
    ui::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::cash;
    entry.icon = ui::ShellGlyph::cash;
    entry.page = [](const ui::DestinationContext&) -> QWidget* { return new CashScreen(); };
    return entry;
}

} // namespace features
