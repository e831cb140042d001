/*
 * Finds the printing service through the nearest scope of a widget; the answer is null without a
 * scope, without a service, or once the service is destroyed.
 */
#include "widgets/receipt_printing_scope.h"

#include "printing/receipt_printing.h"

namespace ui {

ReceiptPrintingScope::ReceiptPrintingScope(QWidget* host, printing::ReceiptPrinting* service)
    : CarriedScope(host)
    , m_service(service)
{
}

printing::ReceiptPrinting* ReceiptPrintingScope::maybeOf(const QWidget* context)
{
    auto* scope = nearestScope<ReceiptPrintingScope>(context);
    return scope ? scope->service() : nullptr;
}

printing::ReceiptPrinting* ReceiptPrintingScope::service() const
{
    return m_service;
}

CarriedScope* ReceiptPrintingScope::linkTo(QWidget* host) const
{
    // Both scopes point to the same service; neither owns it.
    return new ReceiptPrintingScope(host, m_service);
}

} // namespace ui
