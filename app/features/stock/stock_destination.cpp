#include "features/stock/stock_destination.h"

#include "features/stock/stock_alerts.h"
#include "features/stock/stock_screen.h"

namespace features {

using D = domain::ShellDestination;

ui::ShellDestinationEntry stockDestination()
{
    ui::ShellDestinationEntry entry;
    entry.id = D::stock;
    entry.icon = ui::ShellGlyph::stock;
    entry.page = [](const ui::DestinationContext& context) -> QWidget* { return new StockScreen(context.workspace); };
    entry.badge = [](const ui::DestinationContext& context) { return stockAlertSummary(context.posStore).total(); };
    // Cards newly critical or out become toasts while the salon side shows and stock may be opened.
    entry.attach = [](QWidget* shell, const ui::DestinationContext& context) {
        new StockAlertToasts(
            shell, context.posStore, [salonShown = context.salonShown, can = context.can] { return salonShown() && can(D::stock); },
            [go = context.go] { go(D::stock); });
    };
    return entry;
}

} // namespace features
