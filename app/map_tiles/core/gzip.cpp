/*
 * Unpacks gzip data with zlib into a growing buffer of capped size. Each pass of the loop offers
 * inflate the remaining input and the free output, then advances both offsets by what was used.
 * Bad input ends in a GzipError, and the zlib state is released on every way out.
 */
#include "map_tiles/core/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace maps {

namespace {

// `ready` keeps the destructor from calling inflateEnd on a stream that was never initialised.
struct Inflater {
    z_stream stream {};
    bool ready = false;
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
};

} // namespace

bool looksGzipped(const QByteArray& bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F && static_cast<unsigned char>(bytes[1]) == 0x8B;
}

QByteArray gunzip(const QByteArray& bytes, qsizetype maxOutput)
{
    if (!looksGzipped(bytes))
        throw GzipError("not a gzip stream");
    Inflater inflater;
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
    if (inflateInit2(&inflater.stream, 16 + MAX_WBITS) != Z_OK)
        throw GzipError("gzip decoder unavailable");
    inflater.ready = true;

    QByteArray out;
    // The cap is one byte above maxOutput, so output of exactly that size fits and one byte more
    // is noticed. An input of 1000 bytes starts with 4096, then 8192.
    out.resize(std::min<qsizetype>(std::max<qsizetype>(bytes.size() * 4, 4096), maxOutput + 1));
    qsizetype produced = 0;
    const auto* input = reinterpret_cast<const Bytef*>(bytes.constData());
    qsizetype consumed = 0;
    z_stream& z = inflater.stream;

    while (true) {
        // zlib counts in uInt, so longer buffers are fed in pieces.
        const qsizetype inChunk = std::min<qsizetype>(bytes.size() - consumed, std::numeric_limits<uInt>::max());
        z.next_in = const_cast<Bytef*>(input + consumed);
        z.avail_in = uInt(inChunk);
        if (produced == out.size()) {
            if (out.size() > maxOutput)
                throw GzipError("gzip output exceeds the size limit");
            out.resize(std::min<qsizetype>(out.size() * 2, maxOutput + 1));
        }
        const qsizetype outChunk = std::min<qsizetype>(out.size() - produced, std::numeric_limits<uInt>::max());
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = uInt(outChunk);
        const int rc = inflate(&z, Z_NO_FLUSH);
        consumed += inChunk - z.avail_in;
        produced += outChunk - z.avail_out;
        if (produced > maxOutput)
            throw GzipError("gzip output exceeds the size limit");
        if (rc == Z_STREAM_END) {
            // Another member may follow (RFC 1952 allows concatenation); anything else ends it.
            const QByteArray rest = QByteArray::fromRawData(bytes.constData() + consumed, bytes.size() - consumed);
            if (!looksGzipped(rest))
                break;
            if (inflateReset(&z) != Z_OK)
                throw GzipError("gzip decoder failed");
            // `produced` is kept, so the next member's output follows directly.
            continue;
        }
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && consumed == bytes.size() && produced < out.size())
            throw GzipError("truncated gzip stream");
        // Z_BUF_ERROR only means no progress was possible; a full output buffer grows on the next
        // pass.
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw GzipError(z.msg ? z.msg : "damaged gzip stream");
        if (consumed == bytes.size() && z.avail_out != 0)
            throw GzipError("truncated gzip stream");
    }
    out.resize(produced);
    return out;
}

QByteArray maybeGunzip(const QByteArray& bytes, qsizetype maxOutput)
{
    // Bytes without the magic come back whatever their length; maxOutput bounds only
    // decompression.
    return looksGzipped(bytes) ? gunzip(bytes, maxOutput) : bytes;
}

} // namespace maps
