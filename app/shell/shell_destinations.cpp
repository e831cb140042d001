/*
 * Fills the program's destination registry with the built-in pages. Most entries come from a
 * factory in the page's own feature; the statement and settings entries come from the shell
 * itself. Registration runs as the initialiser of a function-local static, so the first call does
 * the work, and the sequence of the add calls is the order in which the registry receives the
 * pages.
 */
#include "shell/shell_destinations.h"

#include "features/accounts/accounts_destination.h"
#include "features/cash/cash_destination.h"
#include "features/customers/customers_destination.h"
#include "features/kitchen/kitchen_destination.h"
#include "features/manual_orders/manual_orders_destination.h"
#include "features/marketplaces/marketplaces_destination.h"
#include "features/menu/menu_destination.h"
#include "features/messages/messages_destination.h"
#include "features/orders/orders_destination.h"
#include "features/pos_reports/pos_reports_destination.h"
#include "features/ready/ready_destination.h"
#include "features/staff/staff_destination.h"
#include "features/stock/stock_destination.h"
#include "features/table_plan/table_plan_destination.h"
#include "shell/settings_page.h"
#include "shell/statement_page.h"

namespace shell {

void registerShellDestinations()
{
    // C++ runs the initialiser of a local static once, and a second thread arriving meanwhile
    // waits for it, so a repeated call cannot add a page twice.
    static const bool registered = [] {
        widgets::DestinationRegistry& registry = widgets::DestinationRegistry::instance();
        // In the pages' fixed order: what a feature runs beside its page starts in this order too.
        registry.add(features::table_plan::tablePlanDestination());
        registry.add(features::ready::readyDestination());
        registry.add(features::kitchen::kitchenDestination());
        registry.add(features::cash::cashDestination());
        registry.add(features::pos_reports::reportsDestination());
        registry.add(features::stock::stockDestination());
        registry.add(features::accounts::accountsDestination());
        registry.add(features::orders::ordersDestination());
        registry.add(features::manual_orders::courierDestination());
        // The marketplaces panel is handed to the menu's factory as an argument, so the two
        // features are joined here.
        registry.add(features::menu::menuDestination(features::marketplaces::marketplaceMenuPanel));
        registry.add(features::customers::customersDestination());
        registry.add(features::messages::messagesDestination());
        registry.add(statementDestination());
        registry.add(features::marketplaces::integrationsDestination());
        registry.add(features::staff::staffDestination());
        registry.add(settingsDestination());
        return true;
    }();
    (void)registered;
}

} // namespace shell
