/*
 * Builds the shell's entry for the orders page: fixed identity fields, a factory that makes the
 * view when the shell calls it, and a badge count worked out from the workspace on each call. The
 * view takes its collaborators from the context; after that the shell reaches it through a request
 * value whose change signal makes the view open an order.
 */
#include "features/orders/orders_destination.h"

#include "cloud/workspace.h"
#include "domain/order_facts.h"
#include "features/orders/orders_view.h"
#include "widgets/shell_pages.h"

#include <QPointer>

#include <algorithm>

namespace features::orders {

widgets::ShellDestinationEntry ordersDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::orders;
    entry.icon = widgets::ShellGlyph::orders;
    entry.page = [](const widgets::DestinationContext& context) -> QWidget* {
        const QPointer<widgets::ShellPages> pages(context.pages);
        auto* view = new OrdersView(*context.workspace, *context.preferences, context.receipts, [pages] {
            if (pages && pages->values().callCourier)
                pages->values().callCourier(std::nullopt);
        });
        // The shell's "open this order" (an alert, the palette, another page).
        const QPointer<OrdersView> guard(view);
        widgets::RequestValue* request = context.pages->values().orderToOpen;
        // The view is the connection's context object, so Qt drops the connection together with
        // the view. An empty request value is passed over.
        QObject::connect(request, &widgets::RequestValue::changed, view, [guard, request] {
            if (guard && request->value())
                guard->openRequested(*request->value());
        });
        return view;
    };
    entry.badge = [](const widgets::DestinationContext& context) {
        const auto& orders = context.workspace->orders();
        return static_cast<int>(
            std::count_if(orders.begin(), orders.end(), [](const cloud::Order& order) { return domain::pendingMarketplace(order.raw); }));
    };
    entry.badgeTone = ui::StatusTone::warning;
    return entry;
}

} // namespace features::orders
