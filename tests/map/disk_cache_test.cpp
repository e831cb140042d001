/*
 * Checks a disk cache that keeps one file per key: how files are named, when an entry counts as
 * fresh, which files a sweep removes, and what happens when the disk refuses. The cache's calls
 * are tasks, which the tests run to completion one by one, except where two must overlap. Ages
 * come from a test clock that is moved by hand, and most files live in a temporary folder. Sweeps
 * run in the background, so tests wait for them to end before they list or remove files. The last
 * test covers the registry that shares one tile cache.
 */
#include "map_test_support.h"
#include "map_tiles/cache/disk_cache.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace map_testing;
using maps::DiskCache;
using testing_support::runTask;
using testing_support::TestClock;
using testing_support::waitUntil;

namespace {

void writeFile(const QString& path, qsizetype size, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// Subfolders are left out and the names come sorted, so the result can be compared directly with a
// written list.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(DiskCache, FileNamesAreFnv1aOverUtf16Units)
{
    // The 64-bit hash is written as 16 hexadecimal digits, and ".bin" brings every name to 20
    // characters. That keeps characters such as ':' and '/' in a key out of the file name.
    EXPECT_EQ(DiskCache::fileNameFor(QStringLiteral("abc")), QStringLiteral("e71fa2190541574b.bin"));
    EXPECT_EQ(DiskCache::fileNameFor(QStringLiteral("ş")), QStringLiteral("af63124c8600954e.bin")); // one unit, not two bytes
    EXPECT_EQ(DiskCache::fileNameFor(QString()), QStringLiteral("cbf29ce484222325.bin"));
    EXPECT_EQ(DiskCache::fileNameFor(QStringLiteral("pmtiles:x/1/2/3")).size(), 20);
}

TEST(DiskCache, FreshStaleAndEmptyEntries)
{
    TestClock clock;
    QTemporaryDir dir;
    auto cache = std::make_shared<DiskCache>(dir.path() + QStringLiteral("/tiles"), DiskCache::kTileLifetimeSeconds, DiskCache::kTileMaxBytes);
    runTask(cache->initialize());
    EXPECT_EQ(runTask(cache->get(QStringLiteral("missing"))), std::nullopt);

    runTask(cache->put(QStringLiteral("empty"), QByteArray()));
    EXPECT_EQ(runTask(cache->get(QStringLiteral("empty"))), QByteArray()); // an empty entry, not a miss
    runTask(cache->put(QStringLiteral("tile"), QByteArray("bytes")));

    clock.advance(DiskCache::kTileLifetimeSeconds * 1000); // exactly the lifetime: still fresh
    EXPECT_EQ(runTask(cache->get(QStringLiteral("tile"))), QByteArray("bytes"));
    // One second past the lifetime, get reports a miss while getStale still returns the bytes, so
    // expiry alone does not delete an entry. Only the remove below makes getStale miss too.
    clock.advance(1000);
    EXPECT_EQ(runTask(cache->get(QStringLiteral("tile"))), std::nullopt);
    EXPECT_EQ(runTask(cache->getStale(QStringLiteral("tile"))), QByteArray("bytes"));

    runTask(cache->remove(QStringLiteral("tile")));
    EXPECT_EQ(runTask(cache->getStale(QStringLiteral("tile"))), std::nullopt);
    // A sweep may still be running in the background, so the folder is listed only after it has
    // ended.
    EXPECT_TRUE(waitUntil([&] { return !cache->isSweeping(); }));
    for (const QString& name : filesIn(cache->folder()))
        EXPECT_TRUE(name.endsWith(QLatin1String(".bin"))) << name.toStdString(); // no temporary left behind
}

TEST(DiskCache, SweepDeletesOldestEntriesOnlyWhileOverTheLimit)
{
    TestClock clock;
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/tiles");
    QDir().mkpath(folder + QStringLiteral("/style"));
    const QDateTime t0 = clock.now().addDays(-1);
    // The three entries total 60000 bytes against a limit of 50000. Removing a.bin, the oldest,
    // leaves 30000, so the sweep stops there and b.bin survives.
    writeFile(folder + QStringLiteral("/a.bin"), 30000, t0);
    writeFile(folder + QStringLiteral("/b.bin"), 20000, t0.addSecs(1));
    writeFile(folder + QStringLiteral("/c.bin"), 10000, t0.addSecs(2));
    // These three are larger and far older than the entries, so a sweep that counted or deleted
    // them would show at once. A temporary file, a foreign file and anything in a subfolder must
    // neither be removed nor use up the limit.
    writeFile(folder + QStringLiteral("/old.bin.1-1.tmp"), 90000, t0.addDays(-30));
    writeFile(folder + QStringLiteral("/notes.txt"), 90000, t0.addDays(-30));
    writeFile(folder + QStringLiteral("/style/s.bin"), 90000, t0.addDays(-30));
    auto cache = std::make_shared<DiskCache>(folder, DiskCache::kTileLifetimeSeconds, 50000);
    runTask(cache->sweep());
    EXPECT_EQ(filesIn(folder), (QStringList {"b.bin", "c.bin", "notes.txt", "old.bin.1-1.tmp"}));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/style/s.bin")));
    runTask(cache->sweep()); // at the limit: nothing more goes
    EXPECT_EQ(filesIn(folder).size(), 4);
}

TEST(DiskCache, WritesStartASweepAfterATenthOfTheLimit)
{
    TestClock clock;
    QTemporaryDir dir;
    auto cache = std::make_shared<DiskCache>(dir.path(), DiskCache::kTileLifetimeSeconds, 50000);
    // A tenth of the limit is 5000 bytes, so this single write of 6000 is enough to start the
    // first sweep.
    runTask(cache->put(QStringLiteral("big"), QByteArray(6000, 'b')));
    EXPECT_EQ(cache->sweepsStarted(), 1);
    EXPECT_TRUE(waitUntil([&] { return !cache->isSweeping(); }));
    // The count has begun again: two writes make 4000 bytes, still under 5000, and the third makes
    // 6000 and starts sweep number two. The wait above matters, because a sweep asked for while
    // one runs would join it and not be counted.
    runTask(cache->put(QStringLiteral("1"), QByteArray(2000, 'b')));
    runTask(cache->put(QStringLiteral("2"), QByteArray(2000, 'b')));
    EXPECT_EQ(cache->sweepsStarted(), 1);
    runTask(cache->put(QStringLiteral("3"), QByteArray(2000, 'b')));
    EXPECT_EQ(cache->sweepsStarted(), 2);
    // A sweep asked for while one runs joins it (the pool thread may already be done; its end is
    // only noticed on the event loop, so the running sweep is still the one to join).
    if (cache->isSweeping()) {
        auto joined = cache->sweep();
        EXPECT_EQ(cache->sweepsStarted(), 2);
        runTask(std::move(joined));
    }
    EXPECT_FALSE(cache->isSweeping());
    // With nothing running there is no sweep to join, so this call starts the third.
    runTask(cache->sweep());
    EXPECT_EQ(cache->sweepsStarted(), 3);
}

TEST(DiskCache, FailuresAreLoggedNeverRaised)
{
    TestClock clock;
    QTemporaryDir dir;
    // A regular file stands where the cache's parent folder should be, so the folder cannot be
    // created whatever rights the test runs with.
    const QString blocker = dir.path() + QStringLiteral("/file");
    writeFile(blocker, 1, clock.now());
    const auto logger = std::make_shared<RecordingLogger>();
    auto cache = std::make_shared<DiskCache>(blocker + QStringLiteral("/tiles"), 1000, 1000, logger);
    runTask(cache->initialize());
    runTask(cache->put(QStringLiteral("k"), QByteArray("v")));
    EXPECT_EQ(runTask(cache->get(QStringLiteral("k"))), std::nullopt);
    // One warning comes from initialize and one from put. The get adds none: an entry that cannot
    // be read is simply a miss.
    ASSERT_EQ(logger->warnings.size(), 2);
    EXPECT_TRUE(logger->warnings[0].startsWith(QStringLiteral("disk cache unavailable: ")));
    EXPECT_TRUE(logger->warnings[1].startsWith(QStringLiteral("disk cache write failed: ")));
}

TEST(DiskCache, InterleavedWritesOfOneKeyNeverMixTheirBytes)
{
    TestClock clock;
    QTemporaryDir dir;
    auto cache = std::make_shared<DiskCache>(dir.path(), DiskCache::kTileLifetimeSeconds, DiskCache::kTileMaxBytes);
    const QByteArray a(200000, 'a');
    const QByteArray b(100000, 'b');
    // Both writes are started before either is awaited, so they can overlap. Either may win, but
    // the lengths and letters differ, so a file mixed from both would equal neither.
    auto first = cache->put(QStringLiteral("same"), a);
    auto second = cache->put(QStringLiteral("same"), b);
    runTask(std::move(first));
    runTask(std::move(second));
    const auto stored = runTask(cache->get(QStringLiteral("same")));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(*stored == a || *stored == b);
}

TEST(DiskCacheRegistry, OneSharedTileCacheAndFreshStyleCaches)
{
    const map_testing::OwnSupportFolder support;
    const QString folder = maps::defaultTileCacheFolder();
    ASSERT_FALSE(folder.isEmpty());
    // Files and a shared cache left by an earlier test would hide whether obtain creates the
    // folder itself, so both are cleared first.
    QDir(folder).removeRecursively();
    maps::DiskCacheRegistry::resetForTests();
    // The second request is made before the first is awaited, and both must still end with the
    // same cache object.
    auto first = maps::DiskCacheRegistry::obtain();
    auto second = maps::DiskCacheRegistry::obtain();
    auto a = runTask(std::move(first));
    auto b = runTask(std::move(second));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(folder.endsWith(QLatin1String("/map_tiles")));
    EXPECT_TRUE(QDir(folder).exists());
    auto style = runTask(maps::openStyleCache());
    ASSERT_TRUE(style);
    EXPECT_EQ(style->folder(), folder + QStringLiteral("/style"));
    EXPECT_NE(style, runTask(maps::openStyleCache()));
    // The folder is removed only once neither cache is sweeping in it. The registry is then reset
    // so that later tests do not receive a cache whose folder is gone.
    EXPECT_TRUE(waitUntil([&] { return !a->isSweeping() && !style->isSweeping(); }));
    QDir(folder).removeRecursively();
    maps::DiskCacheRegistry::resetForTests();
}
