/*
 * Assembles the account statement page and connects its sales tab to the order detail dialog. The
 * destination entry's page function builds the page, the page receives its tabs as functions that
 * make them, and the sales tab gets a callback that opens an order in a modal route.
 */
#include "shell/statement_page.h"

#include "cloud/workspace.h"
#include "features/orders/order_dialog.h"
#include "features/sales/sales_view.h"
#include "features/service_fees/service_fees_view.h"
#include "features/statements/statement_view.h"
#include "printing/receipt_printing.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"

#include <QPointer>
#include <QVBoxLayout>

namespace shell {

QWidget* buildStatementPage(cloud::Workspace& workspace, core::Preferences& preferences, printing::ReceiptPrinting* receipts)
{
    // The functions below run after this call has returned. They hold the workspace by plain
    // pointer, so it must outlive the page, while the printer pointer turns null if the printing
    // object is deleted first.
    cloud::Workspace* ws = &workspace;
    const QPointer<printing::ReceiptPrinting> printer(receipts);
    features::statements::StatementTabViews views;
    views.sales = [ws, printer]() -> QWidget* {
        return new features::sales::SalesView(
            *ws, printer, [ws, printer](QWidget* context, const Json& order) { openOrderDetailDialog(context, *ws, printer, order); });
    };
    views.fees = [ws]() -> QWidget* { return new features::service_fees::ServiceFeesView(*ws); };
    return new features::statements::StatementView(workspace, preferences, std::move(views));
}

void openOrderDetailDialog(QWidget* context, cloud::Workspace& workspace, printing::ReceiptPrinting* receipts, const Json& order)
{
    if (!context)
        return;
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("sales-order-dialog"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    // The dialog's close callback finds its route only when it runs, because the holder is not in
    // one yet; the guard makes a late call do nothing.
    const QPointer<QWidget> guard(holder);
    column->addWidget(new features::orders::OrderDialog(workspace, receipts, order, [guard] {
        if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
            route->close();
    }));
    // The fraction is cut off: a window 801 high gives 680.
    if (const QWidget* window = context->window())
        holder->setFixedHeight(int(window->height() * 0.85));
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("sales-order");
    options.maxWidth = 520;
    ui::openModal(context, ui::carryShellScopes(context, holder), std::move(options));
}

widgets::ShellDestinationEntry statementDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::statement;
    entry.icon = widgets::ShellGlyph::statement;
    entry.page = [](const widgets::DestinationContext& context) {
        return buildStatementPage(*context.workspace, *context.preferences, context.receipts);
    };
    return entry;
}

} // namespace shell
