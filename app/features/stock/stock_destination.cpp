#include "features/stock/stock_destination.h"

#include "features/stock/stock_alerts.h"
#include "features/stock/stock_screen.h"

namespace features::stock {

using D = domain::ShellDestination;

widgets::ShellDestinationEntry stockDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = D::stock;
    entry.icon = widgets::ShellGlyph::stock;
    entry.page = [](const widgets::DestinationContext& context) -> QWidget* { return new StockScreen(context.workspace); };
    entry.badge = [](const widgets::DestinationContext& context) { return stockAlertSummary(context.posStore).total(); };
    // Red once a card has run out; amber while they are only low.
    entry.badgeToneOf = [](const widgets::DestinationContext& context) {
        return stockAlertSummary(context.posStore).out > 0 ? ui::StatusTone::danger : ui::StatusTone::warning;
    };
    // Cards newly critical or out become toasts while the salon side shows and stock may be opened.
    entry.attach = [](QWidget* shell, const widgets::DestinationContext& context) {
        new StockAlertToasts(
            shell, context.posStore, [salonShown = context.salonShown, can = context.can] { return salonShown() && can(D::stock); },
            [go = context.go] { go(D::stock); });
    };
    return entry;
}

} // namespace features::stock
