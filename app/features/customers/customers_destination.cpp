#include "features/customers/customers_destination.h"

#include "features/customers/customers_view.h"

namespace features {

ui::ShellDestinationEntry customersDestination()
{
    ui::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::customers;
    entry.icon = ui::ShellGlyph::customers;
    entry.page = [](const ui::DestinationContext& context) -> QWidget* { return new CustomersView(*context.workspace, *context.preferences); };
    return entry;
}

} // namespace features
