#pragma once

#include "base/async.h"
#include "map_tiles/logger.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace maps {

/// A cache of byte entries by key. No operation reports an error to its caller: reads answer
/// none, writes and upkeep log warnings.
class ByteCache {
public:
    virtual ~ByteCache() = default;
    virtual QCoro::Task<> initialize() = 0;
    /// The entry when it is still fresh; none when missing, stale or unreadable.
    virtual QCoro::Task<std::optional<QByteArray>> get(QString key) = 0;
    /// The entry whatever its age; none when missing or unreadable.
    virtual QCoro::Task<std::optional<QByteArray>> getStale(QString key) = 0;
    /// Stores the entry (an empty one too: it says the source has nothing there).
    virtual QCoro::Task<> put(QString key, QByteArray bytes) = 0;
    /// Forgets the entry, so that the next read misses.
    virtual QCoro::Task<> remove(QString key) = 0;
};

using ByteCachePtr = std::shared_ptr<ByteCache>;
/// The pending cache of a layer: it gives the cache, or none when it could not be opened.
using PendingByteCache = core::SharedResult<ByteCachePtr>;

/// A folder of files, one per key, named by the key's FNV-1a hash. An entry is fresh for
/// `lifetimeSeconds` after its last write; a background sweep deletes the oldest entry files
/// while the folder holds more than `maxBytes`. The cache owns its logger: its sweeps and writes
/// run on after the call that opened it has ended, and may log then.
class DiskCache final : public ByteCache, public std::enable_shared_from_this<DiskCache> {
public:
    static constexpr qint64 kTileLifetimeSeconds = 1209600; // 14 days
    static constexpr qint64 kTileMaxBytes = 52428800; // 50 MiB
    static constexpr qint64 kStyleLifetimeSeconds = 43200; // 12 hours
    static constexpr qint64 kStyleMaxBytes = 8388608; // 8 MiB

    DiskCache(QString folder, qint64 lifetimeSeconds, qint64 maxBytes, LoggerPtr logger = nullptr);

    QCoro::Task<> initialize() override;
    QCoro::Task<std::optional<QByteArray>> get(QString key) override;
    QCoro::Task<std::optional<QByteArray>> getStale(QString key) override;
    QCoro::Task<> put(QString key, QByteArray bytes) override;
    QCoro::Task<> remove(QString key) override;

    /// Starts a sweep, or joins the one running; the task ends with it.
    QCoro::Task<> sweep();

    [[nodiscard]] const QString& folder() const { return m_folder; }
    [[nodiscard]] qint64 lifetimeSeconds() const { return m_lifetimeSeconds; }
    [[nodiscard]] qint64 maxBytes() const { return m_maxBytes; }
    [[nodiscard]] QString pathFor(const QString& key) const;
    [[nodiscard]] int sweepsStarted() const { return m_sweepsStarted; }
    [[nodiscard]] bool isSweeping() const { return m_sweep.has_value(); }

    /// The entry file name of a key: FNV-1a 64 over its UTF-16 code units, 16 hex digits, ".bin".
    [[nodiscard]] static QString fileNameFor(const QString& key);

private:
    static QCoro::Task<> runSweep(std::shared_ptr<DiskCache> self);

    QString m_folder;
    qint64 m_lifetimeSeconds;
    qint64 m_maxBytes;
    LoggerPtr m_logger;
    qint64 m_writtenSinceSweep = 0;
    std::optional<core::SharedResult<void>> m_sweep;
    int m_sweepsStarted = 0;
};

/// The process's one tile cache, in the folder "map_tiles" of the application support folder.
class DiskCacheRegistry final {
public:
    /// The shared tile cache, or none when it cannot be had (logged as "disk cache unavailable").
    /// The cache is made once per process, with the limit and lifetime of the first caller that
    /// makes it; later callers share that cache whatever they ask for.
    static QCoro::Task<std::shared_ptr<DiskCache>> obtain(LoggerPtr logger = nullptr, qint64 maxBytes = DiskCache::kTileMaxBytes,
                                                          qint64 lifetimeSeconds = DiskCache::kTileLifetimeSeconds);
    /// Forgets the registered caches; for tests that move the support folder.
    static void resetForTests();
};

/// A fresh style cache in the "style" folder inside the tile cache's folder, or none; its entries
/// stay fresh for `lifetimeSeconds`.
QCoro::Task<std::shared_ptr<DiskCache>> openStyleCache(LoggerPtr logger = nullptr, qint64 lifetimeSeconds = DiskCache::kStyleLifetimeSeconds);

/// The tile cache's folder: the application support folder and "map_tiles"; empty when there is
/// no support folder.
[[nodiscard]] QString defaultTileCacheFolder();

} // namespace maps
