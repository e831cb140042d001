/*
 * Pins the two byte formats on the way to the printer: the one-bit bitmap made from RGBA pixels
 * and the ESC/POS stream made from that bitmap. They differ in polarity and padding. In the bitmap
 * a set bit is white and rows are padded to 4 bytes; in the stream a set bit is black and a row
 * ends with its last pixel byte. Streams are checked both through a decoder and byte by byte.
 */
#include "printing/receipt_raster.h"

#include "support/escpos_decoder.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace printing;
using testing_support::decodeEscPos;

namespace {

// The buffer may start uninitialised because the loop writes each of its bytes. Widening to
// qsizetype before multiplying keeps the size from overflowing int.
QByteArray solid(int width, int height, uchar grey, uchar alpha = 255)
{
    QByteArray rgba(qsizetype(width) * height * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < rgba.size(); i += 4) {
        rgba[i] = char(grey);
        rgba[i + 1] = char(grey);
        rgba[i + 2] = char(grey);
        rgba[i + 3] = char(alpha);
    }
    return rgba;
}

// The leftmost pixel is the highest bit: x = 9 is byte 1 with mask 0x80 >> 1 = 0x40. Rows are
// found by the padded stride, not by width / 8.
bool dibWhite(const QByteArray& bits, int width, int x, int y)
{
    return uchar(bits[dibStride(width) * y + x / 8]) & (0x80 >> (x % 8));
}

} // namespace

TEST(MonochromeDib, StrideAndPadding)
{
    // 360 pixels fill 45 bytes and are padded to 48. 572 pixels need 71.5 bytes, so 72, which is
    // already a multiple of 4.
    EXPECT_EQ(dibStride(576), 72);
    EXPECT_EQ(dibStride(572), 72);
    EXPECT_EQ(dibStride(360), 48);
    EXPECT_EQ(dibStride(1), 4);
    EXPECT_EQ(dibStride(0), 0);

    // A black 360-pixel row clears its 45 pixel bytes and leaves the padding white.
    const QByteArray bits = monochromeDib(solid(360, 2, 0), 360, 2, 160);
    ASSERT_EQ(bits.size(), 96);
    for (int y = 0; y < 2; ++y) {
        for (int b = 0; b < 45; ++b)
            EXPECT_EQ(uchar(bits[y * 48 + b]), 0x00);
        for (int b = 45; b < 48; ++b)
            EXPECT_EQ(uchar(bits[y * 48 + b]), 0xFF);
    }
}

// A pixel is black only if its luma, once composited on white, is strictly below the threshold.
// Equality means white, which the cases at 160, 76 and 149 pin.
TEST(MonochromeDib, ThresholdAlphaAndLuma)
{
    struct Case {
        const char* name;
        uchar r, g, b, a;
        int threshold;
        bool white;
    };
    const Case cases[] = {
        {"grey 170 is black in dark print", 170, 170, 170, 255, 200, false},
        {"grey 170 is white in normal print", 170, 170, 170, 255, 160, true},
        {"fully transparent black is white paper", 0, 0, 0, 0, 255, true},
        {"half transparent black composites to grey 128", 0, 0, 0, 128, 160, false},
        {"half transparent black is white below its grey", 0, 0, 0, 128, 127, true},
        {"luma 159 is below 160", 159, 159, 159, 255, 160, false},
        {"luma 160 is not below 160", 160, 160, 160, 255, 160, true},
        // pure red: 299 × 255 / 1000 = 76
        {"red is dark", 255, 0, 0, 255, 160, false},
        {"red at threshold 76 is white", 255, 0, 0, 255, 76, true},
        // pure green: 587 × 255 / 1000 = 149
        {"green is dark under 160", 0, 255, 0, 255, 160, false},
        {"green at 149 is white", 0, 255, 0, 255, 149, true},
    };
    for (const Case& c : cases) {
        const char pixel[] = {char(c.r), char(c.g), char(c.b), char(c.a)};
        // The length is given because a pixel may contain zero bytes, which would end a C string
        // early.
        const QByteArray rgba(pixel, 4);
        const QByteArray bits = monochromeDib(rgba, 1, 1, c.threshold);
        EXPECT_EQ(dibWhite(bits, 1, 0, 0), c.white) << c.name;
        // the 31 padding bits stay white
        EXPECT_EQ(uchar(bits[0]) & 0x7F, 0x7F) << c.name;
    }
}

// 40 pixels are 5 bytes in a stride of 8, so the diagonal meets each bit position in several
// bytes. A mistake in bit order, stride or row direction would move a black pixel.
TEST(MonochromeDib, PixelsLandWhereTheyBelong)
{
    // One black pixel per row on a diagonal of a 40 × 40 image.
    const int width = 40;
    QByteArray rgba = solid(width, width, 255);
    for (int i = 0; i < width; ++i) {
        const qsizetype at = (qsizetype(i) * width + i) * 4;
        rgba[at] = rgba[at + 1] = rgba[at + 2] = 0;
    }
    const QByteArray bits = monochromeDib(rgba, width, width, 160);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(dibWhite(bits, width, x, y), x != y) << x << "," << y;
    }
}

TEST(MonochromeDib, RefusesShortBuffersInsteadOfReadingPastThem)
{
    // 10 × 3 pixels need 120 bytes. One byte less is refused, and so is a width of 11, which would
    // need 132.
    const QByteArray rgba = solid(10, 3, 0);
    try {
        (void)monochromeDib(rgba.left(rgba.size() - 1), 10, 3, 160);
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "rgba is shorter than 3 rows");
    }
    EXPECT_THROW((void)monochromeDib(rgba, 11, 3, 160), std::invalid_argument);
    EXPECT_THROW((void)monochromeDib(rgba, -1, 3, 160), std::invalid_argument);
    // Sizes whose product overflows 64 bits are refused too.
    EXPECT_THROW((void)monochromeDib(rgba, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 160), std::invalid_argument);
    EXPECT_TRUE(monochromeDib(QByteArray(), 0, 0, 160).isEmpty());
    // A longer buffer is fine: only the declared pixels are read.
    EXPECT_EQ(monochromeDib(rgba + QByteArray(8, 0), 10, 3, 160).size(), 12);
}

// A picture goes out in blocks of at most 256 rows, so 600 rows become 256 + 256 + 88. Copies are
// held between 1 and 5 and each repeats the blocks, while the printer is initialised once per
// stream.
TEST(EscPosRaster, BlocksCopiesAndTrailer)
{
    struct Case {
        int width;
        int rows;
        int copies;
        int expectedCopies;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {576, 600, 1, 1, {256, 256, 88}}, {576, 256, 2, 2, {256}}, {576, 10, 0, 1, {10}}, {576, 10, 9, 5, {10}}, {576, 0, 2, 2, {}},
    };
    for (const Case& c : cases) {
        const QByteArray white(dibStride(c.width) * c.rows, char(0xFF));
        const QByteArray stream = escPosRaster(white, c.width, c.rows, c.copies);
        const auto decoded = decodeEscPos(stream);
        ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
        EXPECT_EQ(decoded.initialiseCount, 1);
        EXPECT_TRUE(stream.startsWith(QByteArray("\x1B\x40", 2)));
        ASSERT_EQ(int(decoded.copies.size()), c.expectedCopies) << c.rows << " rows, " << c.copies << " copies";
        for (const auto& copy : decoded.copies) {
            EXPECT_EQ(copy.blockRows, c.blocks);
            EXPECT_EQ(copy.rows, c.rows);
        }
    }
    // 256 rows: yL 0x00, yH 0x01.
    const QByteArray one = escPosRaster(QByteArray(72 * 256, char(0xFF)), 576, 256, 1);
    // Skips the two initialise bytes. The header ends with the row width in bytes, 0x48 = 72, and
    // the row count, both low byte first.
    EXPECT_EQ(one.mid(2, 8), QByteArray::fromHex("1d76300048000001"));
    // No rows: initialise, then the feed and cut of each copy.
    EXPECT_EQ(escPosRaster(QByteArray(), 576, 0, 2), QByteArray::fromHex("1b40"
                                                                         "1b6408"
                                                                         "1d564200"
                                                                         "1b6408"
                                                                         "1d564200"));
}

// At 572 pixels the last byte holds only 4 pixels, so a black row ends in 0xF0: the bits beyond
// the edge must stay 0, or they would print as black dots.
TEST(EscPosRaster, RowBytesInvertAndMaskThePadding)
{
    struct Case {
        int width;
        int n;
        uchar lastWhite; // last raster byte of a white row
        uchar lastBlack; // last raster byte of a black row
    };
    const Case cases[] = {
        {576, 72, 0x00, 0xFF},
        {572, 72, 0x00, 0xF0},
        {360, 45, 0x00, 0xFF},
        {1, 1, 0x00, 0x80},
    };
    for (const Case& c : cases) {
        for (const bool black : {false, true}) {
            const QByteArray bits = monochromeDib(solid(c.width, 3, black ? 0 : 255), c.width, 3, 160);
            const QByteArray stream = escPosRaster(bits, c.width, 3, 1);
            // 2 bytes initialise, 8 are the block header, 7 feed and cut. For 360 pixels a row is
            // 45 bytes and not the stride of 48, so the bitmap's padding bytes are not sent.
            ASSERT_EQ(stream.size(), 2 + 8 + c.n * 3 + 7) << c.width;
            EXPECT_EQ(uchar(stream[6]), c.n % 256);
            EXPECT_EQ(uchar(stream[7]), c.n / 256);
            for (int y = 0; y < 3; ++y) {
                const QByteArray row = stream.mid(10 + y * c.n, c.n);
                // Stops before the last byte, which may be only partly used and is checked on its
                // own. With one byte per row the loop does not run.
                for (int b = 0; b + 1 < c.n; ++b)
                    EXPECT_EQ(uchar(row[b]), black ? 0xFF : 0x00);
                EXPECT_EQ(uchar(row[c.n - 1]), black ? c.lastBlack : c.lastWhite) << c.width;
            }
        }
    }
}

TEST(EscPosRaster, RefusesAShortBitmap)
{
    // Nine rows of 72 bytes are offered where ten are declared. The encoder has to refuse them
    // before reading past the end.
    try {
        (void)escPosRaster(QByteArray(72 * 9, char(0xFF)), 576, 10, 1);
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "dibBits is shorter than 10 rows");
    }
    // Zero rows are valid with an empty bitmap, but a negative count is refused.
    EXPECT_THROW((void)escPosRaster(QByteArray(), 576, -1, 1), std::invalid_argument);
}
