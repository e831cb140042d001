#pragma once

// What the receipt settings form shows, worked out from plain values so it reads the same in
// the dialog and in tests: the names a header choice prints, the paper labels, the printer
// choices and the warnings about the chosen printer.

#include "base/json_fwd.h"
#include "printing/native_print.h"
#include "printing/receipt_layout.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace features::receipt_settings {

/// One line per active marketplace connection: the platform and the store name the receipt
/// header prints for it.
[[nodiscard]] QStringList receiptPlatformNames(const Json& connections);

/// The label of a paper choice; the automatic one tells what the printer reported.
[[nodiscard]] QString receiptPaperLabel(printing::ReceiptPaperMode mode, const std::optional<printing::ReceiptLayout>& previewLayout);

struct ReceiptPrinterChoice {
    QString value;
    QString label;
    bool operator==(const ReceiptPrinterChoice&) const = default;
};
/// The printer select's options: none, the listed printers, and a stored printer that the
/// loaded list no longer holds, marked " (bulunamadı)".
[[nodiscard]] std::vector<ReceiptPrinterChoice> receiptPrinterChoices(const std::optional<QList<printing::ReceiptPrinterInfo>>& printers,
                                                                      const std::optional<QString>& chosen);

/// The driver the warnings judge: the preview layout's, else the listed printer's.
[[nodiscard]] std::optional<QString> receiptDriverOf(const std::optional<printing::ReceiptLayout>& previewLayout,
                                                     const std::optional<QList<printing::ReceiptPrinterInfo>>& printers,
                                                     const std::optional<QString>& chosen);

/// The warning of a raw queue printed through the driver, which prints nothing.
inline const QString kRawQueueWarning = QStringLiteral(
    "Bu yazıcı kuyruğu ham (raw) çalışıyor: sürücüyle gönderilen fiş çıkmaz. Yazdırma yöntemini \"Doğrudan (ESC/POS)\" yapın.");
/// Whether the chosen printer's queue passes bytes on untouched (a CUPS raw queue).
[[nodiscard]] bool receiptQueueIsRaw(const std::optional<QString>& driver);

/// Red lines under the paper choice about a chosen printer that will not print well as set.
[[nodiscard]] QStringList receiptPrinterWarnings(bool local, const std::optional<QString>& chosen,
                                                 const std::optional<printing::ReceiptLayout>& previewLayout, const std::optional<QString>& driver,
                                                 printing::ReceiptMethod method);

} // namespace features::receipt_settings
