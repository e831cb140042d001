#pragma once

// Thermal printers print dots, not grey levels: rendered RGBA pixels become a 1-bit bitmap
// (rows top first, padded to 4 bytes, most significant bit leftmost, a set bit white), and a
// whole bitmap becomes an ESC/POS raster stream with initialise, feed and cut.

#include <QByteArray>

namespace printing {

/// Bytes of one bitmap row: the width rounded up to a multiple of 32 bits.
[[nodiscard]] qint64 dibStride(int width);

/// Thresholds RGBA pixels (straight alpha, composited on white paper) into a 1-bit bitmap of
/// height × stride bytes. Throws std::invalid_argument when `rgba` holds fewer than
/// width × height × 4 bytes or a dimension is negative.
[[nodiscard]] QByteArray monochromeDib(const QByteArray& rgba, int width, int height, int threshold);

/// The whole receipt as ESC/POS: ESC @ once, then per copy (limited to 1..5) the raster blocks
/// (GS v 0, at most 256 rows each), ESC d 8 and a partial cut. Throws std::invalid_argument when
/// the bitmap is shorter than `rows` rows.
[[nodiscard]] QByteArray escPosRaster(const QByteArray& dibBits, int width, int rows, int copies);

/// The threshold of the printing path: darker print blackens lighter greys.
[[nodiscard]] constexpr int receiptThreshold(bool dark)
{
    return dark ? 200 : 160;
}

} // namespace printing
