#pragma once

// Prints a rendered receipt on a named printer: the strips become one 1-bit raster on the
// event loop, then a background worker hands it to the spooler either through the printer's
// driver (page by page, on paper sized to the receipt where the caller allows it) or as a raw
// ESC/POS stream.

#include "printing/receipt_layout.h"
#include "printing/receipt_renderer.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>

#include <optional>

namespace printing {

/// The receipt as one 1-bit raster: `rows` rows of `dibStride(width)` bytes, top row first.
struct ReceiptRaster {
    QByteArray dibBits;
    int width = 0;
    int rows = 0;
    /// The last row that carries content (the rest is feed), never beyond `rows`.
    int contentEnd = 0;
};

/// Thresholds every strip of `receipt` (darker with `dark`) and joins them. Throws
/// ReceiptPrintException when a strip has no pixels, another width, or is fully transparent.
[[nodiscard]] ReceiptRaster receiptRaster(const RenderedReceipt& receipt, bool dark);

/// The custom paper asked of a driver for a receipt of `rows` rows at `dpi`: 5 mm longer than the
/// receipt, in tenths of a millimetre, within what the paper fields can hold.
[[nodiscard]] int receiptPaperLengthTenths(int rows, double dpi);
/// The roll width asked for with custom paper, in tenths of a millimetre.
[[nodiscard]] int receiptRollWidthTenths(ReceiptPaper paper);

/// Prints `receipt` as the job `jobName`. `copies` is used within 1..5. The raw method sends
/// ESC/POS; any other goes through the driver, with custom paper only when `customPaper` is set
/// and `pageMode` is `receipt`. Completes when the job is spooled (at once for a receipt
/// without strips); throws ReceiptPrintException on every print failure. The caller keeps the
/// receipt and disposes of it.
QCoro::Task<void> printReceiptImages(QString printerName, RenderedReceipt receipt, int copies, bool dark, QString jobName, ReceiptMethod method,
                                     double dpi, ReceiptPageMode pageMode, ReceiptPaper paper, bool customPaper);

} // namespace printing
