/*
 * Builds the shell's entry for the cash page; each call of its page function creates a new
 * parentless CashScreen to place.
 */
#include "features/cash/cash_destination.h"

#include "features/cash/cash_screen.h"

namespace features::cash {

widgets::ShellDestinationEntry cashDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::cash;
    entry.icon = widgets::ShellGlyph::cash;
    entry.page = [](const widgets::DestinationContext&) -> QWidget* { return new CashScreen(); };
    return entry;
}

} // namespace features::cash
