#include "features/accounts/accounts_destination.h"

#include "features/accounts/accounts_screen.h"

namespace features {

ui::ShellDestinationEntry accountsDestination()
{
    ui::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::accounts;
    entry.icon = ui::ShellGlyph::accounts;
    entry.page = [](const ui::DestinationContext& context) -> QWidget* { return new AccountsScreen(context.workspace); };
    return entry;
}

} // namespace features
