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
    static const bool registered = [] {
        widgets::DestinationRegistry& registry = widgets::DestinationRegistry::instance();
        // In the pages' fixed order: what a feature runs beside its page starts in this order too.
        registry.add(features::tablePlanDestination());
        registry.add(features::readyDestination());
        registry.add(features::kitchenDestination());
        registry.add(features::cashDestination());
        registry.add(features::reportsDestination());
        registry.add(features::stockDestination());
        registry.add(features::accountsDestination());
        registry.add(features::ordersDestination());
        registry.add(features::courierDestination());
        registry.add(features::menuDestination(features::marketplaceMenuPanel));
        registry.add(features::customersDestination());
        registry.add(features::messagesDestination());
        registry.add(statementDestination());
        registry.add(features::integrationsDestination());
        registry.add(features::staffDestination());
        registry.add(settingsDestination());
        return true;
    }();
    (void)registered;
}

} // namespace shell
