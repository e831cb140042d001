/*
 * Walks a byte stream from start to end, recognising one command per step, and gathers raster rows
 * into a current copy that the feed-and-cut sequence closes and files. Parsing stops at the first
 * thing it can't read and returns what it has so far, so callers look at error before the copies.
 * A copy still uncut at the end of the stream is left out of the result and shows only as
 * trailingBytes.
 */
#include "escpos_decoder.h"

namespace testing_support {

DecodedStream decodeEscPos(const QByteArray& bytes)
{
    DecodedStream out;
    const auto at = [&](qsizetype i) { return uchar(bytes[i]); };
    qsizetype i = 0;
    DecodedCopy current;
    bool open = false;
    while (i < bytes.size()) {
        const qsizetype left = bytes.size() - i;
        if (left >= 2 && at(i) == 0x1B && at(i + 1) == 0x40) { // ESC @
            ++out.initialiseCount;
            i += 2;
        } else if (left >= 8 && at(i) == 0x1D && at(i + 1) == 0x76 && at(i + 2) == 0x30) { // GS v 0
            if (at(i + 3) != 0) {
                out.error = "unexpected raster mode";
                return out;
            }
            // Both sizes are little-endian 16-bit values: bytes 72 and 0 give n = 72, a row of 576
            // dots.
            const int n = at(i + 4) + 256 * at(i + 5);
            const int d = at(i + 6) + 256 * at(i + 7);
            i += 8;
            // The whole block must be present before the loops below index into it.
            if (bytes.size() - i < qsizetype(n) * d) {
                out.error = "raster block runs past the end";
                return out;
            }
            if (open && current.width != n * 8) {
                out.error = "raster width changes within a copy";
                return out;
            }
            open = true;
            current.width = n * 8;
            current.blockRows.push_back(d);
            for (int y = 0; y < d; ++y) {
                std::vector<bool> row(size_t(n) * 8);
                for (int b = 0; b < n; ++b) {
                    const uchar byte = at(i + qsizetype(y) * n + b);
                    // The highest bit is the leftmost dot, so 0x80 blackens x = b * 8.
                    for (int bit = 0; bit < 8; ++bit)
                        row[size_t(b) * 8 + bit] = byte & (0x80 >> bit);
                }
                current.black.push_back(std::move(row));
            }
            current.rows += d;
            i += qsizetype(n) * d;
        } else if (left >= 7 && at(i) == 0x1B && at(i + 1) == 0x64 && at(i + 2) == 0x08 && at(i + 3) == 0x1D
                   && at(i + 4) == 0x56 && at(i + 5) == 0x42 && at(i + 6) == 0x00) { // ESC d 8, GS V 66 0
            out.copies.push_back(std::move(current));
            current = {};
            open = false;
            i += 7;
        } else {
            out.trailingBytes = true;
            out.error = "unknown command at byte " + QByteArray::number(i);
            return out;
        }
    }
    if (open)
        out.trailingBytes = true;
    return out;
}

} // namespace testing_support
