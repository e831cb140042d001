/*
 * Hands a table of screen-opening callbacks down the widget tree; lookups outside a scope get a
 * shared empty table, and linking copies the table to another host.
 */
#include "pos/widgets/pos_routes.h"

namespace pos::kit {

PosRoutes::PosRoutes(QWidget* host, PosRouteTable routes)
    : CarriedScope(host)
    , m_routes(std::move(routes))
{
}

const PosRouteTable& PosRoutes::of(const QWidget* context)
{
    static const PosRouteTable none;
    const auto* scope = ui::nearestScope<PosRoutes>(context);
    return scope ? scope->routes() : none;
}

ui::CarriedScope* PosRoutes::linkTo(QWidget* host) const
{
    return new PosRoutes(host, m_routes);
}

} // namespace pos::kit
