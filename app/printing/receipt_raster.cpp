/*
 * Turns RGBA pixels into a one-bit bitmap, and such a bitmap into the byte stream a receipt
 * printer takes. The second function reads the rows the first one writes, so both take the row
 * length from dibStride and must keep agreeing on it. In the bitmap a set bit is white, while in
 * the raster blocks a set bit is a printed dot, so the bits are inverted on the way. No state is
 * kept between calls.
 */
#include "printing/receipt_raster.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace printing {

namespace {
// GS v 0 carries the row length in two bytes.
constexpr qint64 kMaxRasterRowBytes = 0xFFFF;
constexpr int kBlockRows = 256;
} // namespace

qint64 dibStride(int width)
{
    // Rounds up to whole 32-bit words: 576 pixels give 607 / 32 = 18 words or 72 bytes, and 33
    // pixels give 2 words or 8 bytes.
    return (qint64(std::max(width, 0)) + 31) / 32 * 4;
}

QByteArray monochromeDib(const QByteArray& rgba, int width, int height, int threshold)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("rgba has a negative size");
    const qint64 stride = dibStride(width);
    // Never read past the pixels we were given: a short buffer is a caller's mistake, not a
    // picture to print.
    if (height > 0 && qint64(rgba.size()) / 4 / height < width)
        throw std::invalid_argument("rgba is shorter than " + std::to_string(height) + " rows");

    // The bitmap starts all white, padding included, so the loop has to clear just the bits of
    // dark pixels.
    QByteArray bits(stride * height, char(0xFF));
    const auto* src = reinterpret_cast<const uchar*>(rgba.constData());
    auto* dst = reinterpret_cast<uchar*>(bits.data());
    // floor(luma / 1000) < threshold exactly when luma < threshold × 1000: no division per pixel.
    const int limit = threshold * 1000;
    for (int y = 0; y < height; ++y) {
        const uchar* pixel = src + qint64(y) * width * 4;
        uchar* row = dst + qint64(y) * stride;
        for (int x = 0; x < width; ++x, pixel += 4) {
            const int a = pixel[3];
            int r = pixel[0], g = pixel[1], b = pixel[2];
            if (a != 255) { // put the pixel on white paper; rendered receipts are opaque
                r = 255 - ((255 - r) * a) / 255;
                g = 255 - ((255 - g) * a) / 255;
                b = 255 - ((255 - b) * a) / 255;
            }
            // The weights add up to 1000, so at threshold 160 a grey of 159 gives 159000 and turns
            // black, while a grey of 160 stays white.
            if (299 * r + 587 * g + 114 * b < limit)
                row[x >> 3] &= uchar(~(0x80u >> (x & 7)));
        }
    }
    return bits;
}

QByteArray escPosRaster(const QByteArray& dibBits, int width, int rows, int copies)
{
    if (width < 0 || rows < 0)
        throw std::invalid_argument("raster has a negative size");
    const qint64 stride = dibStride(width);
    if (qint64(dibBits.size()) < stride * rows)
        throw std::invalid_argument("dibBits is shorter than " + std::to_string(rows) + " rows");
    const qint64 n = (qint64(width) + 7) / 8;
    if (n > kMaxRasterRowBytes)
        throw std::invalid_argument("raster is wider than the command can carry");
    copies = std::clamp(copies, 1, 5);

    const int rest = width % 8;
    // Clears the bits beyond the width after inversion, so padding that was 0 in the bitmap does
    // not print as dots. A width of 12 leaves 4 pixels in the last byte and the mask 0xF0.
    const uchar lastMask = rest == 0 ? 0xFF : uchar(0xFF << (8 - rest));

    // The blocks are built once; every copy repeats the same bytes.
    const qint64 blockCount = (qint64(rows) + kBlockRows - 1) / kBlockRows;
    QByteArray raster;
    raster.reserve(blockCount * 8 + n * rows);
    const auto* src = reinterpret_cast<const uchar*>(dibBits.constData());
    for (int r = 0; r < rows; r += kBlockRows) {
        const int d = std::min(rows - r, kBlockRows);
        // Both sizes go low byte first: 72 bytes by 256 rows is sent as 72, 0, 0, 1.
        const char header[] = {0x1D, 0x76, 0x30, 0x00, char(n % 256), char(n / 256), char(d % 256), char(d / 256)};
        raster.append(header, sizeof header);
        const qint64 start = raster.size();
        raster.resize(start + n * d);
        // Taken after the resize, which may move the buffer.
        auto* out = reinterpret_cast<uchar*>(raster.data()) + start;
        for (int y = r; y < r + d; ++y) {
            const uchar* in = src + qint64(y) * stride;
            for (qint64 i = 0; i < n; ++i)
                *out++ = uchar(~in[i]);
            if (n > 0)
                out[-1] &= lastMask;
        }
    }

    static const char kInit[] = {0x1B, 0x40};
    static const char kTrailer[] = {0x1B, 0x64, 0x08, 0x1D, 0x56, 0x42, 0x00};
    QByteArray out;
    out.reserve(sizeof kInit + copies * (raster.size() + qint64(sizeof kTrailer)));
    out.append(kInit, sizeof kInit);
    for (int c = 0; c < copies; ++c) {
        out.append(raster);
        out.append(kTrailer, sizeof kTrailer);
    }
    return out;
}

} // namespace printing
