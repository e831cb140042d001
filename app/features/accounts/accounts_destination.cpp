/*
 * Builds the shell's entry for the accounts page: its id, its glyph and a factory that makes a new
 * screen for the given workspace on each call.
 */
#include "features/accounts/accounts_destination.h"

#include "features/accounts/accounts_screen.h"

namespace features::accounts {

widgets::ShellDestinationEntry accountsDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::accounts;
    entry.icon = widgets::ShellGlyph::accounts;
    entry.page = [](const widgets::DestinationContext& context) -> QWidget* { return new AccountsScreen(context.workspace); };
    return entry;
}

} // namespace features::accounts
