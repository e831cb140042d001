/*
 * Describes the customers page to the shell: its id, its icon and a factory that makes the view
 * from the context's workspace and preferences, which must both be set.
 */
#include "features/customers/customers_destination.h"

#include "features/customers/customers_view.h"

namespace features::customers {

widgets::ShellDestinationEntry customersDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::customers;
    entry.icon = widgets::ShellGlyph::customers;
    entry.page = [](const widgets::DestinationContext& context) -> QWidget* { return new CustomersView(*context.workspace, *context.preferences); };
    return entry;
}

} // namespace features::customers
