/*
 * Reads the binary parts of a PMTiles version 3 archive: the fixed header and the varint-coded
 * directories. It also computes the tile ids by which directories are searched. The input is raw
 * bytes from a host, so sizes, counts and offsets are checked before they are used, and a
 * violation throws PmTilesException. A lookup goes from zxyToTileId() to find() on a decoded
 * directory, which relies on the ascending ids that decode() builds.
 */
#include "map_tiles/provider/pmtiles/pmtiles_format.h"

#include <algorithm>
#include <limits>

namespace maps {

namespace {

// Reads eight little-endian bytes as two 32-bit halves, highest byte first; bytes 01 02 followed
// by six zeros give 513. There is no bounds check here: the caller must make sure that at + 8 lies
// within the buffer, as parse() does with its size test.
quint64 readU64(const QByteArray& bytes, int at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    quint32 low = 0;
    quint32 high = 0;
    for (int i = 3; i >= 0; --i) {
        low = (low << 8) | p[i];
        high = (high << 8) | p[4 + i];
    }
    return quint64(low) + (quint64(high) << 32);
}

// Offsets and lengths above these are no real archive's: they would not fit a range request.
constexpr quint64 kMaxOffset = quint64(1) << 52;
// Together with the offset limit this keeps offset + length far below the qint64 maximum.
constexpr quint64 kMaxLength = quint64(std::numeric_limits<qint32>::max());

// Walks a byte buffer by pointer without owning it, so the buffer must outlive the reader.
class VarintReader {
public:
    explicit VarintReader(const QByteArray& bytes)
        : m_pos(reinterpret_cast<const unsigned char*>(bytes.constData()))
        , m_end(m_pos + bytes.size())
    {
    }

    // Takes seven bits per byte, lowest group first, until a byte has its high bit clear. For
    // example AC 02 gives 44 + (2 << 7) = 300. Nine bytes hold at most 63 bits, so no shift can
    // lose bits and the result fits a qint64.
    quint64 next()
    {
        quint64 value = 0;
        for (int i = 0; i < 9; ++i) {
            if (m_pos >= m_end)
                throw PmTilesException(QStringLiteral("truncated directory (varint overrun)"));
            const unsigned char byte = *m_pos++;
            value |= quint64(byte & 0x7F) << (7 * i);
            if (!(byte & 0x80))
                return value;
        }
        throw PmTilesException(QStringLiteral("malformed directory (varint too long)"));
    }

    [[nodiscard]] qint64 left() const { return m_end - m_pos; }

private:
    const unsigned char* m_pos;
    const unsigned char* m_end;
};

[[noreturn]] void malformed(const char* what)
{
    throw PmTilesException(QStringLiteral("malformed directory (%1)").arg(QLatin1String(what)));
}

} // namespace

PmTilesHeader PmTilesHeader::parse(const QByteArray& bytes)
{
    if (bytes.size() < kSize)
        throw PmTilesException(QStringLiteral("archive shorter than the 127-byte header"));
    if (!bytes.startsWith("PMTiles"))
        throw PmTilesException(QStringLiteral("not a PMTiles archive (bad magic)"));
    // The cast to unsigned keeps byte values above 127 from turning negative where char is signed;
    // the single-byte fields below need it too.
    const int version = static_cast<unsigned char>(bytes[7]);
    if (version != 3)
        throw PmTilesException(QStringLiteral("unsupported PMTiles version %1").arg(version));
    PmTilesHeader header;
    header.rootDirectoryOffset = readU64(bytes, 8);
    header.rootDirectoryLength = readU64(bytes, 16);
    header.leafDirectoryOffset = readU64(bytes, 40);
    header.tileDataOffset = readU64(bytes, 56);
    header.internalCompression = static_cast<unsigned char>(bytes[97]);
    header.tileCompression = static_cast<unsigned char>(bytes[98]);
    header.minZoom = static_cast<unsigned char>(bytes[100]);
    header.maxZoom = static_cast<unsigned char>(bytes[101]);
    return header;
}

// The directory is stored by column: the count, then all id deltas, all run lengths, all lengths
// and all offsets. The loops must therefore stay separate and in this order.
PmTilesDirectory PmTilesDirectory::decode(const QByteArray& bytes)
{
    VarintReader reader(bytes);
    const quint64 count = reader.next();
    // Every entry takes at least four bytes (one per varint): a larger count cannot be real, and
    // must not size an allocation.
    if (count > quint64(reader.left()) / 4)
        malformed("entry count exceeds its bytes");
    PmTilesDirectory directory;
    directory.entries.resize(count);
    quint64 tileId = 0;
    for (auto& entry : directory.entries) {
        const quint64 delta = reader.next();
        // Tested before the addition so that the sum cannot wrap. Ids thus never decrease, which
        // the binary search in find() depends on.
        if (delta > std::numeric_limits<quint64>::max() - tileId)
            malformed("tile id overflow");
        tileId += delta;
        entry.tileId = tileId;
    }
    for (auto& entry : directory.entries)
        entry.runLength = reader.next();
    for (auto& entry : directory.entries) {
        const quint64 length = reader.next();
        if (length > kMaxLength)
            malformed("absurd length");
        entry.length = qint64(length);
    }
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        const quint64 value = reader.next();
        PmTilesEntry& entry = directory.entries[i];
        // Other values are stored plus one, which leaves 0 free to mean "right after the previous
        // entry". Stored values 1 and 0 with a first length of 500 give offsets 0 and 500.
        if (value == 0 && i > 0) {
            const PmTilesEntry& previous = directory.entries[i - 1];
            entry.offset = previous.offset + previous.length;
        } else {
            // A first entry of 0 has nothing to continue from and reads as offset -1, one byte
            // before its section; the range read refuses it should it reach before the archive.
            entry.offset = qint64(std::min<quint64>(value, kMaxOffset + 2)) - 1;
        }
        // Also catches the clamped values above: they become 2^52 + 1, just over the limit.
        if (entry.offset > qint64(kMaxOffset))
            malformed("absurd offset");
    }
    return directory;
}

std::optional<PmTilesEntry> PmTilesDirectory::find(quint64 tileId) const
{
    // The first entry whose id is above tileId; the one before it is the candidate.
    auto after = std::upper_bound(entries.begin(), entries.end(), tileId, [](quint64 id, const PmTilesEntry& entry) { return id < entry.tileId; });
    if (after == entries.begin())
        return std::nullopt;
    const PmTilesEntry& candidate = *std::prev(after);
    if (candidate.tileId == tileId)
        return candidate;
    // A run length of 0 marks a leaf pointer, which covers ids up to the next entry. Otherwise the
    // run must reach the id: an entry at 10 with run length 3 holds 10 to 12, so 12 matches (2 <
    // 3) and 13 does not.
    if (candidate.runLength == 0 || tileId - candidate.tileId < candidate.runLength)
        return candidate;
    return std::nullopt;
}

quint64 zxyToTileId(int z, quint64 x, quint64 y)
{
    if (z < 0 || z > kPmTilesMaxZoom)
        throw PmTilesException(QStringLiteral("zoom %1 outside the addressable range").arg(z));
    // Zoom n has 4^n tiles, so all lower zooms sum to (4^z - 1) / 3; for z = 2 that is 5.
    const quint64 lowerZooms = ((quint64(1) << (2 * z)) - 1) / 3;
    quint64 d = 0;
    // Goes from the top coordinate bit down, adding the quadrant's rank on the curve times its s *
    // s tiles. Tile 2/3/0 adds 4 * 3, then 1 * 3, so d is 15 and the id 20.
    for (quint64 s = (quint64(1) << z) / 2; s > 0; s /= 2) {
        const quint64 rx = (x & s) ? 1 : 0;
        const quint64 ry = (y & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                // The subtraction may wrap below zero, which is harmless: later rounds test only
                // bits lower than s, and those come out correctly mirrored.
                x = s - 1 - x;
                y = s - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return lowerZooms + d;
}

} // namespace maps
