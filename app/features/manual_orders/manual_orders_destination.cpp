/*
 * Registers the courier page with the shell. The entry's page factory builds a ManualOrderView
 * from the shell's current values, and later changes to those values reach the same view through
 * prefill. Leaving goes the other way: the shell hands back the page widget, the view is looked up
 * inside it, and its canLeave decides.
 */
#include "features/manual_orders/manual_orders_destination.h"

#include "features/manual_orders/manual_order_view.h"
#include "widgets/shell_pages.h"

#include <QPointer>

namespace features::manual_orders {

namespace {

QCoro::Task<bool> askCourierPage(QPointer<ManualOrderView> view)
{
    // With no view there is no typed order to lose, so leaving is allowed.
    if (!view)
        co_return true;
    auto ask = view->canLeave();
    co_return co_await std::move(ask);
}

} // namespace

widgets::ShellDestinationEntry courierDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::courier;
    entry.icon = widgets::ShellGlyph::courier;
    entry.page = [](const widgets::DestinationContext& context) -> QWidget* {
        const QPointer<widgets::ShellPages> pages(context.pages);
        const widgets::ShellPages::Values& values = context.pages->values();
        // The submit callback reads afterManualOrder when it runs, so a handler replaced after the
        // page was built is still the one called.
        auto* view = new ManualOrderView(*context.workspace, values.courierCustomerId, values.courierRequests, [pages] {
            if (pages && pages->values().afterManualOrder)
                pages->values().afterManualOrder();
        });
        // Another customer handed to the shown page prefills it in place.
        const QPointer<ManualOrderView> guard(view);
        QObject::connect(pages, &ui::CarriedScope::changed, view, [guard, pages] {
            if (guard && pages)
                guard->prefill(pages->values().courierCustomerId, pages->values().courierRequests);
        });
        return view;
    };
    // A phone order being typed is lost with its page: the page is asked first.
    entry.canLeave = [](QWidget* page) { return askCourierPage(page ? page->findChild<ManualOrderView*>() : nullptr); };
    return entry;
}

} // namespace features::manual_orders
