/*
 * Builds a small vector tile with a road layer and a water layer, and compresses bytes with zlib,
 * so that the drivers can start from well-formed input.
 */
#pragma once

// Seeds for the map drivers, built with the tests' tile and archive builders.

#include "map/pmtiles_builder.h"

#include <zlib.h>

namespace map_testing {

inline QByteArray gzipBytes(const QByteArray& bytes)
{
    z_stream stream {};
    // A window value of 31 is 15, the largest window, plus 16, which asks zlib for a gzip wrapper.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst-case size, so the single Z_FINISH call below can complete;
    // total_out then trims the unused tail.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size())) + 32), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

inline QByteArray roadsAndWater()
{
    return tile(
        {layer({QStringLiteral("roads"),
                {pointFeature(10, 20, {0, 0, 1, 1}, 7), squareFeature(100, 100, 50, {0, 2})},
                {QStringLiteral("class"), QStringLiteral("name")},
                {textValue(QStringLiteral("primary")), textValue(QStringLiteral("Bağdat Caddesi")), intValue(-3)},
                4096}),
         layer({QStringLiteral("water"), {squareFeature(0, 0, 4096, {0, 0})}, {QStringLiteral("class")}, {textValue(QStringLiteral("sea"))}, 4096})});
}

} // namespace map_testing
