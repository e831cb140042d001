/*
 * Stores byte arrays as one file per key, with an age limit on reads and a size limit kept by
 * sweeps. The file's modification time serves both: get() works out the age from it, and a sweep
 * deletes the oldest files first. initialize() comes first, as it creates the folder. put() counts
 * what it writes and starts a sweep now and then; the deleting runs on a pool thread. A cache must
 * be owned by a shared_ptr, because a sweep keeps it alive. The registry shares one tile cache per
 * folder, while each openStyleCache() call makes its own.
 */
#include "map_tiles/cache/disk_cache.h"

#include "base/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace maps {

namespace {

struct SweepFile {
    QString path;
    qint64 modifiedMs;
    qint64 size;
};

// Trims the folder to `maxBytes` by deleting the oldest entry files. Runs on a pool thread; the
// answer is the error text, empty on success.
QString sweepFolder(const QString& folder, qint64 maxBytes)
{
    QDir dir(folder);
    if (!dir.exists())
        return QStringLiteral("folder %1 is missing").arg(folder);
    std::vector<SweepFile> files;
    qint64 total = 0;
    // Takes neither temporary files nor subfolders, so the style cache below the tile folder is
    // left alone.
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.bin")}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        // The name filter ignores case by default; this keeps the exact suffix only.
        if (!info.fileName().endsWith(QLatin1String(".bin")))
            continue;
        files.push_back({info.absoluteFilePath(), info.lastModified().toMSecsSinceEpoch(), info.size()});
        total += info.size();
    }
    if (total <= maxBytes)
        return {};
    std::sort(files.begin(), files.end(), [](const SweepFile& a, const SweepFile& b) { return a.modifiedMs < b.modifiedMs; });
    // With a limit of 100 and files of 40, 50 and 30 from oldest to newest, the total is 120;
    // deleting the 40 leaves 80 and the loop stops.
    for (const SweepFile& file : files) {
        if (total <= maxBytes)
            break;
        QFile::remove(file.path); // a failed delete is ignored; the next sweep tries again
        total -= file.size;
    }
    return {};
}

std::atomic<quint64> g_tempCounter {0};

} // namespace

DiskCache::DiskCache(QString folder, qint64 lifetimeSeconds, qint64 maxBytes, LoggerPtr logger)
    : m_folder(std::move(folder))
    , m_lifetimeSeconds(lifetimeSeconds)
    , m_maxBytes(maxBytes)
    , m_logger(loggerOrConsole(std::move(logger)))
{
}

// Mixes each UTF-16 unit into a 64-bit value that wraps on overflow, then pads it to 16 hex
// digits: 0xab becomes 00000000000000ab.bin. Any key thus gives a valid file name. Changing a step
// or constant would make existing entries unreachable.
QString DiskCache::fileNameFor(const QString& key)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const QChar unit : key) {
        hash ^= unit.unicode();
        hash *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1.bin").arg(hash, 16, 16, QLatin1Char('0'));
}

QString DiskCache::pathFor(const QString& key) const
{
    return m_folder + QLatin1Char('/') + fileNameFor(key);
}

QCoro::Task<> DiskCache::initialize()
{
    // A failure is only logged: the cache stays usable, with reads that miss and writes that log a
    // warning.
    if (!QDir().mkpath(m_folder)) {
        m_logger->warn(QStringLiteral("disk cache unavailable: cannot create %1").arg(m_folder));
        co_return;
    }
    // Not awaited, so opening the cache does not wait for the folder scan.
    core::fireAndForget(sweep(), QStringLiteral("disk cache sweep"));
}

QCoro::Task<std::optional<QByteArray>> DiskCache::get(QString key)
{
    const QFileInfo info(pathFor(key));
    if (!info.exists())
        co_return std::nullopt;
    const qint64 ageMs = core::Clock::current().nowMs() - info.lastModified().toMSecsSinceEpoch();
    // A lifetime of 60 s allows 60000 ms: that age is still served, 60001 is not. The expired file
    // stays on disk for getStale().
    if (ageMs > m_lifetimeSeconds * 1000)
        co_return std::nullopt;
    co_return co_await getStale(std::move(key));
}

QCoro::Task<std::optional<QByteArray>> DiskCache::getStale(QString key)
{
    QFile file(pathFor(key));
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    QByteArray bytes = file.readAll();
    // A read that breaks off counts as a miss, so cut-off bytes are not returned.
    if (file.error() != QFileDevice::NoError)
        co_return std::nullopt;
    co_return bytes;
}

QCoro::Task<> DiskCache::put(QString key, QByteArray bytes)
{
    const QString path = pathFor(key);
    // Each write has its own temporary file, so two writes of one key never mix their bytes; the
    // rename then replaces the entry at once and a reader sees the old or the new one.
    const QString temporary = QStringLiteral("%1.%2-%3.tmp").arg(path).arg(QCoreApplication::applicationPid()).arg(++g_tempCounter);
    QString error;
    {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            error = file.errorString();
        else if (file.write(bytes) != bytes.size())
            error = file.errorString();
        else if (!file.flush()) // before the time is set: a later flush would move it again
            error = file.errorString();
        else if (!file.setFileTime(core::Clock::current().now(), QFileDevice::FileModificationTime))
            error = file.errorString();
        // Closing can itself fail to write, so the error is checked once more before the rename.
        if (file.isOpen()) {
            file.close();
            if (error.isEmpty() && file.error() != QFileDevice::NoError)
                error = file.errorString();
        }
    }
    // On POSIX systems this replaces an existing target in one step, whereas QFile::rename refuses
    // to overwrite.
    if (error.isEmpty() && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        error = QStringLiteral("cannot replace %1").arg(path);
    if (!error.isEmpty()) {
        // Sweeps skip .tmp files, so a failed write has to clear its own.
        QFile::remove(temporary);
        m_logger->warn(QStringLiteral("disk cache write failed: %1").arg(error));
        co_return;
    }
    m_writtenSinceSweep += bytes.size();
    // With a limit of 1000 bytes, a sweep starts once more than 100 have been written since the
    // last reset.
    if (m_writtenSinceSweep > m_maxBytes / 10) {
        m_writtenSinceSweep = 0;
        core::fireAndForget(sweep(), QStringLiteral("disk cache sweep"));
    }
}

QCoro::Task<> DiskCache::remove(QString key)
{
    QFile::remove(pathFor(key));
    co_return;
}

QCoro::Task<> DiskCache::sweep()
{
    if (!m_sweep) {
        ++m_sweepsStarted;
        auto running = core::SharedResult<void>::start(runSweep(shared_from_this()));
        // A run that has already finished has also reset m_sweep; storing it now would make every
        // later call join a finished sweep.
        if (!running.isDone())
            m_sweep = running;
        co_await running;
        co_return;
    }
    auto joined = *m_sweep;
    co_await joined;
}

QCoro::Task<> DiskCache::runSweep(std::shared_ptr<DiskCache> self)
{
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    // Copied out so that the pool thread does not touch the cache object.
    const QString folder = self->m_folder;
    const qint64 maxBytes = self->m_maxBytes;
    QThreadPool::globalInstance()->start([promise, folder, maxBytes] {
        promise->addResult(sweepFolder(folder, maxBytes));
        promise->finish();
    });
    const QString error = co_await future;
    // Cleared before logging, so the next call starts a new sweep after success and failure alike.
    self->m_sweep.reset();
    if (!error.isEmpty())
        self->m_logger->warn(QStringLiteral("disk cache sweep failed: %1").arg(error));
}

QString defaultTileCacheFolder()
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (support.isEmpty())
        return {};
    return support + QStringLiteral("/map_tiles");
}

namespace {

struct Registry {
    QHash<QString, std::shared_ptr<DiskCache>> made;
    QHash<QString, core::SharedResult<std::shared_ptr<DiskCache>>> making;
};

Registry& registry()
{
    static Registry r;
    return r;
}

QCoro::Task<std::shared_ptr<DiskCache>> makeTileCache(QString folder, LoggerPtr logger, qint64 maxBytes, qint64 lifetimeSeconds)
{
    auto cache = std::make_shared<DiskCache>(folder, lifetimeSeconds, maxBytes, logger);
    co_await cache->initialize();
    co_return cache;
}

} // namespace

QCoro::Task<std::shared_ptr<DiskCache>> DiskCacheRegistry::obtain(LoggerPtr logger, qint64 maxBytes, qint64 lifetimeSeconds)
{
    const LoggerPtr log = loggerOrConsole(std::move(logger));
    const QString folder = defaultTileCacheFolder();
    if (folder.isEmpty()) {
        log->warn(QStringLiteral("disk cache unavailable: no application support folder"));
        co_return std::shared_ptr<DiskCache> {};
    }
    Registry& r = registry();
    // The first caller's limits stay in force: later calls get the same cache whatever sizes they
    // pass.
    if (auto made = r.made.value(folder))
        co_return made;
    // Callers that arrive during the opening wait for the same result instead of making a second
    // cache for the folder.
    if (!r.making.contains(folder))
        r.making.insert(folder, core::SharedResult<std::shared_ptr<DiskCache>>::start(makeTileCache(folder, log, maxBytes, lifetimeSeconds)));
    auto pending = r.making.value(folder);
    try {
        auto cache = co_await pending;
        r.making.remove(folder);
        r.made.insert(folder, cache);
        co_return cache;
    } catch (const std::exception& e) {
        // Forgets the failed attempt, so the next call tries again.
        r.making.remove(folder);
        log->warn(QStringLiteral("disk cache unavailable: %1").arg(QString::fromUtf8(e.what())));
        co_return std::shared_ptr<DiskCache> {};
    }
}

void DiskCacheRegistry::resetForTests()
{
    // Only the registry's references go; a cache held elsewhere lives on.
    registry().made.clear();
    registry().making.clear();
}

QCoro::Task<std::shared_ptr<DiskCache>> openStyleCache(LoggerPtr logger, qint64 lifetimeSeconds)
{
    logger = loggerOrConsole(std::move(logger));
    const QString tiles = defaultTileCacheFolder();
    if (tiles.isEmpty()) {
        logger->warn(QStringLiteral("style cache unavailable: no application support folder"));
        co_return std::shared_ptr<DiskCache> {};
    }
    auto cache = std::make_shared<DiskCache>(tiles + QStringLiteral("/style"), lifetimeSeconds, DiskCache::kStyleMaxBytes, std::move(logger));
    co_await cache->initialize();
    co_return cache;
}

} // namespace maps
