#pragma once

// The scope that hands the session's receipt printing service down the widget tree: the views
// below the shell (an order's detail, the sales list) find it here. Absent, or holding none,
// where this host prints no receipts.

#include "ui/shell_scopes.h"

#include <QPointer>

namespace printing {
class ReceiptPrinting;
}

namespace ui {

/// Carries the receipt printing service of the session (or none).
class ReceiptPrintingScope final : public CarriedScope {
    Q_OBJECT
public:
    ReceiptPrintingScope(QWidget* host, printing::ReceiptPrinting* service);

    /// The service of the nearest scope, or none.
    [[nodiscard]] static printing::ReceiptPrinting* maybeOf(const QWidget* context);
    [[nodiscard]] printing::ReceiptPrinting* service() const;
    CarriedScope* linkTo(QWidget* host) const override;

private:
    QPointer<printing::ReceiptPrinting> m_service;
};

} // namespace ui
