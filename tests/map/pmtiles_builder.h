/*
 * Turns a map of tile ids and bytes into a complete archive in memory. buildArchive lays the tile
 * bytes end to end, notes an entry for each, encodes the entries with encodeDirectory and passes
 * root, leaves and data to assemble, which works out the section offsets. Tests that need a
 * damaged or unusual archive fill PmArchiveParts themselves, as assemble checks nothing.
 */
#pragma once

// Builds PMTiles version 3 archives by hand after the public format: a 127-byte header, the root
// directory, optional leaf directories and the tile data, all offsets and lengths little-endian.

#include "mvt_builder.h"

#include <QByteArray>

#include <map>
#include <vector>

namespace map_testing {

QByteArray gzipOf(const QByteArray& bytes); // preparation_test.cpp

// A run length of 0 marks a pointer to a leaf directory, with its offset counted from the start of
// the leaf section. Otherwise the entry covers that many ids from tileId on, and its offset counts
// from the start of the tile data.
struct PmEntry {
    quint64 tileId;
    quint64 offset;
    quint64 length;
    quint64 runLength;
};

// Writes column by column: count, id steps, run lengths, lengths, offsets. Entries must be sorted
// by id, since the unsigned step would wrap; ids 5, 6, 100 are written as 5, 1, 94.
inline QByteArray encodeDirectory(const std::vector<PmEntry>& entries, bool contiguousZeros = true)
{
    Pb pb;
    pb.varint(entries.size());
    quint64 last = 0;
    for (const auto& e : entries) {
        pb.varint(e.tileId - last);
        last = e.tileId;
    }
    for (const auto& e : entries)
        pb.varint(e.runLength);
    for (const auto& e : entries)
        pb.varint(e.length);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool follows = i > 0 && entries[i].offset == entries[i - 1].offset + entries[i - 1].length;
        // Offsets are stored one higher, which frees 0 to mean "right after the previous entry".
        // Offset 10 with length 4 is written as 11, and a following offset 14 as 0.
        pb.varint(contiguousZeros && follows ? 0 : entries[i].offset + 1);
    }
    return pb.bytes();
}

// Overwrites eight bytes in place, so the array must already reach at + 8.
inline void putU64(QByteArray& out, int at, quint64 value)
{
    for (int i = 0; i < 8; ++i)
        out[at + i] = char((value >> (8 * i)) & 0xFF);
}

// The compression codes are only written to the header; the caller must supply bytes already
// packed to match.
struct PmArchiveParts {
    QByteArray root;
    QByteArray leaves;
    QByteArray data;
    int internalCompression = 1;
    int tileCompression = 1;
    int minZoom = 0;
    int maxZoom = 14;
    int version = 3;
};

inline QByteArray assemble(const PmArchiveParts& p)
{
    QByteArray header(127, '\0');
    header.replace(0, 7, "PMTiles");
    header[7] = char(p.version);
    const quint64 rootOffset = 127;
    const quint64 metadataOffset = rootOffset + quint64(p.root.size());
    // The metadata section is empty, so the leaves begin where it would.
    const quint64 leafOffset = metadataOffset;
    const quint64 dataOffset = leafOffset + quint64(p.leaves.size());
    putU64(header, 8, rootOffset);
    putU64(header, 16, quint64(p.root.size()));
    putU64(header, 24, metadataOffset);
    putU64(header, 32, 0);
    putU64(header, 40, leafOffset);
    putU64(header, 48, quint64(p.leaves.size()));
    putU64(header, 56, dataOffset);
    putU64(header, 64, quint64(p.data.size()));
    header[96] = 1; // clustered
    header[97] = char(p.internalCompression);
    header[98] = char(p.tileCompression);
    header[99] = 1; // vector tiles
    header[100] = char(p.minZoom);
    header[101] = char(p.maxZoom);
    return header + p.root + p.leaves + p.data;
}

/// An archive of the given tiles (by tile id). With `leafSize` > 0 the entries go into leaf
/// directories of that many entries each, which the root points to.
inline QByteArray buildArchive(const std::map<quint64, QByteArray>& tiles, std::size_t leafSize = 0, bool gzipDirectories = false, int minZoom = 0,
                               int maxZoom = 14)
{
    PmArchiveParts parts;
    parts.internalCompression = gzipDirectories ? 2 : 1;
    parts.minZoom = minZoom;
    parts.maxZoom = maxZoom;
    std::vector<PmEntry> entries;
    for (const auto& [id, bytes] : tiles) {
        // The offset is the size of the data before this tile is appended.
        entries.push_back({id, quint64(parts.data.size()), quint64(bytes.size()), 1});
        parts.data += bytes;
    }
    auto pack = [&](const QByteArray& dir) { return gzipDirectories ? gzipOf(dir) : dir; };
    if (leafSize == 0) {
        parts.root = pack(encodeDirectory(entries));
        return assemble(parts);
    }
    std::vector<PmEntry> root;
    for (std::size_t i = 0; i < entries.size(); i += leafSize) {
        const std::vector<PmEntry> chunk(entries.begin() + qsizetype(i), entries.begin() + qsizetype(std::min(entries.size(), i + leafSize)));
        const QByteArray leaf = pack(encodeDirectory(chunk));
        // The pointer carries the first id of its chunk and the length of the leaf as packed, not
        // as encoded.
        root.push_back({chunk.front().tileId, quint64(parts.leaves.size()), quint64(leaf.size()), 0});
        parts.leaves += leaf;
    }
    parts.root = pack(encodeDirectory(root));
    return assemble(parts);
}

} // namespace map_testing
