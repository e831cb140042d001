#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace maps {

/// A short, foreign, unsupported or malformed archive. Shown as "PmTilesException: <message>".
class PmTilesException final : public std::runtime_error {
public:
    explicit PmTilesException(const QString& message)
        : std::runtime_error(("PmTilesException: " + message).toStdString())
        , m_message(message)
    {
    }
    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_message;
};

/// The fields of the fixed 127-byte header that this reader uses (little-endian integers).
struct PmTilesHeader {
    static constexpr int kSize = 127;
    static constexpr int kCompressionNone = 1;
    static constexpr int kCompressionGzip = 2;

    quint64 rootDirectoryOffset = 0;
    quint64 rootDirectoryLength = 0;
    quint64 leafDirectoryOffset = 0;
    quint64 tileDataOffset = 0;
    int internalCompression = 0;
    int tileCompression = 0;
    int minZoom = 0;
    int maxZoom = 0;

    /// Throws `PmTilesException` for a short or foreign buffer or another version than 3.
    [[nodiscard]] static PmTilesHeader parse(const QByteArray& bytes);
};

/// One directory entry: a run of `runLength` tile ids whose bytes lie at tile data + `offset`, or
/// (run length 0) a leaf directory at leaf data + `offset`.
struct PmTilesEntry {
    quint64 tileId = 0;
    qint64 offset = 0;
    qint64 length = 0;
    quint64 runLength = 0;

    friend bool operator==(const PmTilesEntry&, const PmTilesEntry&) = default;
};

struct PmTilesDirectory {
    /// Entries of one directory are few enough that an answer of a hostile host cannot exhaust
    /// memory: the count is bounded by the bytes that must hold them.
    std::vector<PmTilesEntry> entries;

    /// Throws `PmTilesException` on a truncated or malformed directory.
    [[nodiscard]] static PmTilesDirectory decode(const QByteArray& bytes);
    /// The entry holding `tileId` (or the leaf pointer covering it), or none.
    [[nodiscard]] std::optional<PmTilesEntry> find(quint64 tileId) const;
};

/// The highest zoom whose tile ids fit the format's addressing.
inline constexpr int kPmTilesMaxZoom = 26;

/// The tile id of (z, x, y): the count of tiles of all lower zooms plus the position along the
/// Hilbert curve at zoom z. Throws `PmTilesException` for z outside 0 to 26.
[[nodiscard]] quint64 zxyToTileId(int z, quint64 x, quint64 y);

} // namespace maps
