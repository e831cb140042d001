#pragma once

// Turns receipt lines into pixels at the printer's resolution: black text and rules on white,
// laid out once for one paper width and replayed into strips of at most 2048 rows.

#include "printing/receipt_layout.h"
#include "printing/receipt_line.h"

#include <QByteArray>
#include <QImage>

#include <stdexcept>
#include <vector>

namespace printing {

/// The tallest strip the renderer ever makes, whatever the receipt's length.
inline constexpr int kReceiptStripRows = 2048;

/// A receipt rendered for printing.
struct RenderedReceipt {
    /// `widthPx` wide, top first, each at most kReceiptStripRows high; their heights add up to
    /// the full height.
    std::vector<QImage> strips;
    /// Ascending rows (each at least 1) where a page may be cut; the last one is the full height.
    std::vector<int> breaks;
    /// The row just below the last line, before the bottom feed.
    int contentHeight = 0;

    [[nodiscard]] int height() const;
    /// Releases every strip image; the holder calls it once printing is over.
    void dispose();
};

/// One page of a page-by-page print: its first row and its number of rows.
struct ReceiptPage {
    int start = 0;
    int rows = 0;
    bool operator==(const ReceiptPage&) const = default;
};

/// The toolkit could not produce an image (for example no memory, or a width below 1 pixel).
struct ReceiptRenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The receipt in strips with a top and a bottom feed (millimetres), for printing.
[[nodiscard]] RenderedReceipt renderReceiptBands(const ReceiptLines& lines, bool dark, int marginPx, ReceiptPaper paper, int widthPx, double dpi,
                                                 double bottomFeedMm, double topFeedMm);
/// The whole receipt as one image without feeds, for the settings preview.
[[nodiscard]] QImage renderReceipt(const ReceiptLines& lines, bool dark, int marginPx, ReceiptPaper paper, int widthPx, double dpi);
/// Splits a rendered height into pages of at most `pageHeight` rows, cutting at `breaks` where
/// it can; a last page that would hold only feed is folded into the page before it.
[[nodiscard]] std::vector<ReceiptPage> receiptPages(int height, const std::vector<int>& breaks, int pageHeight, int contentHeight);

/// One strip's pixels as RGBA bytes (red, green, blue, alpha), rows back to back.
[[nodiscard]] QByteArray receiptStripRgba(const QImage& strip);
/// The 1-bit bitmap of all strips in order, thresholded with `threshold`.
[[nodiscard]] QByteArray receiptBitmap(const RenderedReceipt& receipt, int threshold);

/// The receipt font's family. Registers the packaged Noto Sans faces with the toolkit on first
/// use, so receipts look the same on every computer.
[[nodiscard]] QString receiptFontFamily();

} // namespace printing
