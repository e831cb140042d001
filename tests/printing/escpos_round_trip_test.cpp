/*
 * Sends one long receipt through layout, rendering, thresholding and encoding, then decodes the
 * bytes and compares them dot by dot with the rendered strips. It does so once in normal and once
 * in dark rendering, and the bitmap and the comparison must use the same threshold. The stream's
 * structure is asserted first because the loops afterwards index rows and columns by the expected
 * sizes.
 */
#include "printing/receipt_content.h"
#include "printing/receipt_layout.h"
#include "printing/receipt_raster.h"
#include "printing/receipt_renderer.h"

#include "support/escpos_decoder.h"

#include <gtest/gtest.h>

using namespace printing;

// The long test receipt goes the whole raw printing road: layout for a raw 80 mm printer,
// rendering into strips, thresholding and ESC/POS for two copies. A printer's reading of the
// stream must give back exactly the dots of the rendered strips.
TEST(EscPosRoundTrip, LongTestReceiptPrintsAsRendered)
{
    const ReceiptLayout layout = receiptLayoutFor(ReceiptPaperMode::mm80, std::nullopt, {.method = ReceiptMethod::raw});
    ASSERT_EQ(layout.widthPx, 576);
    ASSERT_EQ(layout.dpi, 203);

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "normal");
        RenderedReceipt receipt = renderReceiptBands(longTestReceiptLines(QStringLiteral("Lezzet Durağı")), dark, layout.marginPx, layout.paper,
                                                     layout.widthPx, layout.dpi, 6, 25);
        const int rows = receipt.height();
        // With a single strip, an offset error where strips join could not show up here.
        ASSERT_GT(receipt.strips.size(), 1u) << "the receipt should cross a strip border";

        const int threshold = receiptThreshold(dark);
        const QByteArray stream = escPosRaster(receiptBitmap(receipt, threshold), layout.widthPx, rows, 2);
        const auto decoded = testing_support::decodeEscPos(stream);
        ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
        EXPECT_EQ(decoded.initialiseCount, 1);
        EXPECT_FALSE(decoded.trailingBytes);
        ASSERT_EQ(decoded.copies.size(), 2u);

        for (const auto& copy : decoded.copies) {
            ASSERT_EQ(copy.width, 576);
            ASSERT_EQ(copy.rows, rows);
            for (int block : copy.blockRows)
                EXPECT_LE(block, 256);
            // top carries the height of the strips already compared, turning a strip's own y into
            // a row of the copy.
            int top = 0;
            int black = 0;
            int mismatches = 0;
            for (const QImage& strip : receipt.strips) {
                for (int y = 0; y < strip.height(); ++y) {
                    for (int x = 0; x < strip.width(); ++x) {
                        const QRgb p = strip.pixel(x, y);
                        // Integer brightness with weights that add up to 1000, so white stays 255;
                        // pure red gives 299 * 255 / 1000 = 76. Only values below the threshold
                        // count as black.
                        const bool expected = (299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p)) / 1000 < threshold;
                        mismatches += copy.black[size_t(top + y)][size_t(x)] != expected;
                        black += expected;
                    }
                }
                top += strip.height();
            }
            EXPECT_EQ(mismatches, 0);
            EXPECT_GT(black, 10000) << "the receipt should carry ink";
        }
        // Nothing is printed in the top feed or the margins.
        const auto& first = decoded.copies.front();
        for (int y = 0; y < 199; ++y) {
            for (int x = 0; x < 576; ++x)
                ASSERT_FALSE(first.black[size_t(y)][size_t(x)]) << x << "," << y;
        }
        // Seven columns on each side: x = 0 to 6 and, mirrored, 575 to 569.
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < 7; ++x)
                ASSERT_FALSE(first.black[size_t(y)][size_t(x)] || first.black[size_t(y)][size_t(575 - x)]) << x << "," << y;
        }
        // The comparison reads the strips, so this comes after it.
        receipt.dispose();
    }
}
