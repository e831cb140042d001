/*
 * Exercises the path of a tile from source to memory: TileByteLoader takes bytes from disk or the
 * provider, TileStore prepares and remembers vector tiles, and RasterTileStore does the same for
 * images. Fakes stand in for the network and the preparation step, and count their calls so that a
 * test can prove a request was shared or avoided. Time is driven by TestClock, so delays, the disk
 * lifetime and the 15 second throttle pass only when a test advances it. Each test therefore
 * creates the clock first, then starts work, then advances.
 */
#include "base/async.h"
#include "map_test_support.h"
#include "map_tiles/grid/tile_byte_loader.h"
#include "map_tiles/core/bounded_image.h"
#include "map_tiles/grid/tile_store.h"
#include "mvt_builder.h"
#include "pmtiles_builder.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

using namespace map_testing;
using core::CancellationToken;
using maps::DiskCache;
using maps::PreparedTilePtr;
using maps::TileBytesResult;
using maps::TileKey;
using maps::TileResponse;
using testing_support::runTask;
using testing_support::TestClock;

namespace {

// A source whose answers the test sets per key; every load is counted.
class FakeProvider final : public maps::VectorTileProvider {
public:
    explicit FakeProvider(QString key, int minzoom = 0, int maxzoom = 14)
        : m_key(std::move(key))
        , m_min(minzoom)
        , m_max(maxzoom)
    {
    }
    int minzoom() const override { return m_min; }
    int maxzoom() const override { return m_max; }
    QString cacheKey() const override { return m_key; }
    // The load is counted before the delay and the token is read after it, so a caller can cancel
    // while the request is under way and the request still counts. A key without an answer is
    // reported as not found, not as a failure.
    QCoro::Task<TileResponse> load(TileKey key, core::CancellationTokenPtr token) override
    {
        ++loads;
        if (latencyMs > 0)
            co_await core::delay(latencyMs);
        if (token && token->isCancelled())
            co_return TileResponse::cancelled();
        auto it = answers.find(key);
        co_return it == answers.end() ? TileResponse::notFound() : it->second;
    }
    void dispose() override { }

    std::unordered_map<TileKey, TileResponse> answers;
    int loads = 0;
    qint64 latencyMs = 0;

private:
    QString m_key;
    int m_min;
    int m_max;
};

// Prepares on the calling thread, counting jobs; can hold results until released.
class CountingExecutor final : public maps::TilePrepareExecutor {
public:
    // As in the provider, the job is counted first and the token read after the hold. Undecodable
    // bytes and cancellation both give a null tile, so the store has to look at the token to tell
    // them apart.
    QCoro::Task<PreparedTilePtr> prepare(maps::PrepareInput input, core::CancellationTokenPtr token, int) override
    {
        ++jobs;
        if (holdMs > 0)
            co_await core::delay(holdMs);
        if (token && token->isCancelled())
            co_return PreparedTilePtr {};
        try {
            co_return std::make_shared<const maps::PreparedTile>(maps::prepareTileSync(input));
        } catch (...) {
            co_return PreparedTilePtr {};
        }
    }
    void dispose() override { }
    int jobs = 0;
    qint64 holdMs = 0;
};

// The point's coordinate doubles as a version mark: reading it back from a prepared tile shows
// which bytes the tile was made from.
QByteArray roadTile(int x)
{
    return tile({layer({QStringLiteral("roads"), {pointFeature(x, x)}, {}, {}, 4096})});
}

// The pending cache resolves to a null pointer, which is how a loader is told to work without a
// disk.
maps::PendingByteCache noCache()
{
    return maps::PendingByteCache::start([]() -> QCoro::Task<maps::ByteCachePtr> { co_return maps::ByteCachePtr {}; }());
}

maps::PendingByteCache cacheIn(const QString& folder)
{
    auto cache = std::make_shared<DiskCache>(folder, DiskCache::kTileLifetimeSeconds, DiskCache::kTileMaxBytes);
    // The cache goes in as a parameter because a coroutine copies its parameters into its own
    // frame, whereas a capture would live in the temporary lambda and die with it.
    return maps::PendingByteCache::start([](maps::ByteCachePtr c) -> QCoro::Task<maps::ByteCachePtr> { co_return c; }(cache));
}

// Stores with equal signatures share their memory cache, and the signature contains the source's
// key. A fresh address for each test keeps tiles from leaking between tests.
QString uniqueSource()
{
    static int n = 0;
    return QStringLiteral("https://tiles.test/%1/{z}/{x}/{y}").arg(++n);
}

// No attribute set means that all attributes are kept; an empty set would keep none.
const maps::UsedLayers kRoads {{QStringLiteral("roads"), std::nullopt}};

} // namespace

TEST(TileByteLoader, DiskCopiesComeFirstAndFailuresThrottle)
{
    TestClock clock;
    QTemporaryDir dir;
    auto provider = std::make_shared<FakeProvider>(uniqueSource());
    auto disk = cacheIn(dir.path());
    auto loader = std::make_shared<maps::TileByteLoader>(provider, disk);
    auto cache = runTask(disk.task());
    const TileKey fresh(5, 1, 1), gone(5, 1, 2), expired(5, 1, 3), failing(5, 1, 4), fetched(5, 1, 5);
    EXPECT_EQ(loader->cacheKeyOf(fresh), provider->cacheKey() + QStringLiteral("/5/1/1"));
    // An empty entry stands for a tile the source does not have.
    runTask(cache->put(loader->cacheKeyOf(gone), QByteArray()));
    runTask(cache->put(loader->cacheKeyOf(expired), QByteArray("old")));
    // The order matters: the two entries written before this step pass their lifetime, while the
    // one written after it stays fresh.
    clock.advance(DiskCache::kTileLifetimeSeconds * 1000 + 1000);
    runTask(cache->put(loader->cacheKeyOf(fresh), QByteArray("disk")));
    provider->answers[failing] = TileResponse::failure("HTTP 500");
    provider->answers[fetched] = TileResponse::data("net");

    struct Case {
        TileKey key;
        TileBytesResult::Kind kind;
        QByteArray bytes;
        bool stale;
        int loads;
    } cases[] = {
        {fresh, TileBytesResult::Kind::loaded, "disk", false, 0},  {gone, TileBytesResult::Kind::absent, {}, true, 0},
        {expired, TileBytesResult::Kind::loaded, "old", true, 0},  {failing, TileBytesResult::Kind::unavailable, {}, false, 1},
        {fetched, TileBytesResult::Kind::loaded, "net", false, 1},
    };
    // Expired entries are still answered from disk without a request, an absent one included; only
    // the stale flag tells the caller to refresh. The provider is asked just for the two keys with
    // no entry.
    for (const auto& c : cases) {
        const int before = provider->loads;
        const auto result = runTask(loader->load(c.key, nullptr, nullptr));
        EXPECT_EQ(result.kind, c.kind) << c.key.toString().toStdString();
        EXPECT_EQ(result.bytes, c.bytes) << c.key.toString().toStdString();
        EXPECT_EQ(result.stale, c.stale) << c.key.toString().toStdString();
        EXPECT_EQ(provider->loads - before, c.loads) << c.key.toString().toStdString();
    }
    EXPECT_TRUE(loader->throttled(failing));
    // The boundary is exact: still throttled at 14999 ms, free again at 15000 ms.
    clock.advance(14999);
    EXPECT_TRUE(loader->throttled(failing));
    clock.advance(1);
    EXPECT_FALSE(loader->throttled(failing));
    // The test polls because load may answer before the bytes have reached the disk.
    EXPECT_TRUE(testing_support::waitUntil([&] { return runTask(cache->get(loader->cacheKeyOf(fetched))) == QByteArray("net"); }));

    // Not found is remembered on disk as an empty entry.
    (void)runTask(loader->load(TileKey(5, 9, 9), nullptr, nullptr));
    EXPECT_EQ(runTask(cache->get(loader->cacheKeyOf(TileKey(5, 9, 9)))), QByteArray());

    // A cancelled or disposed caller gets nothing, even with a copy on disk.
    auto token = core::CancellationToken::create();
    token->cancel();
    EXPECT_EQ(runTask(loader->load(fresh, token, nullptr)).kind, TileBytesResult::Kind::unavailable);
    EXPECT_EQ(runTask(loader->load(fresh, nullptr, [] { return true; })).kind, TileBytesResult::Kind::unavailable);
}

TEST(TileByteLoader, WithoutADiskCacheEveryLoadAsksTheProvider)
{
    TestClock clock;
    auto provider = std::make_shared<FakeProvider>(uniqueSource());
    provider->answers[TileKey(1, 0, 0)] = TileResponse::data("x");
    auto loader = std::make_shared<maps::TileByteLoader>(provider, noCache());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(runTask(loader->load(TileKey(1, 0, 0), nullptr, nullptr)).bytes, QByteArray("x"));
    // The loader keeps no bytes of its own in memory; remembering tiles is left to the stores.
    EXPECT_EQ(provider->loads, 3);
    EXPECT_EQ(runTask(loader->expiredBytes(TileKey(1, 0, 0))), std::nullopt);
}

TEST(TileByteLoader, RefreshReportsOnlyChangesAndRunsOncePerKey)
{
    TestClock clock;
    auto provider = std::make_shared<FakeProvider>(uniqueSource());
    auto loader = std::make_shared<maps::TileByteLoader>(provider, noCache());
    const TileKey key(3, 1, 1);
    provider->answers[key] = TileResponse::data("same");
    // Nullopt means there is nothing to do: the source still holds what the caller already has.
    EXPECT_EQ(runTask(loader->refresh(key, "same", nullptr, nullptr)), std::nullopt);
    provider->answers[key] = TileResponse::notFound();
    EXPECT_EQ(runTask(loader->refresh(key, "had bytes", nullptr, nullptr))->kind, TileBytesResult::Kind::absent);
    // Empty old bytes mean the tile was already known as absent, so a second not found is no
    // change.
    EXPECT_EQ(runTask(loader->refresh(key, QByteArray(), nullptr, nullptr)), std::nullopt);

    // The latency keeps the first refresh open while the second is asked for. Without it the first
    // would have finished already and the second would start a request of its own.
    provider->latencyMs = 100;
    provider->answers[key] = TileResponse::data("new");
    std::optional<TileBytesResult> first;
    // The task and the output pointer are parameters so that they live in the coroutine frame
    // until the refresh ends; the lambda itself is gone after this statement.
    core::fireAndForget([](QCoro::Task<std::optional<TileBytesResult>> t, std::optional<TileBytesResult>* out) -> QCoro::Task<> {
        *out = co_await std::move(t);
    }(loader->refresh(key, "old", nullptr, nullptr), &first));
    EXPECT_EQ(runTask(loader->refresh(key, "old", nullptr, nullptr)), std::nullopt); // one already runs
    clock.advance(100);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, QByteArray("new"));

    provider->latencyMs = 0;
    provider->answers[key] = TileResponse::failure("down");
    // A failure is reported as unavailable rather than as nullopt, and it starts the throttle that
    // silences the next call.
    EXPECT_EQ(runTask(loader->refresh(key, "old", nullptr, nullptr))->kind, TileBytesResult::Kind::unavailable);
    const int loads = provider->loads;
    EXPECT_EQ(runTask(loader->refresh(key, "old", nullptr, nullptr)), std::nullopt);
    EXPECT_EQ(provider->loads, loads); // suppressed for 15 s without a request
    clock.advance(15000);
    provider->answers[key] = TileResponse::data("back");
    EXPECT_EQ(runTask(loader->refresh(key, "old", nullptr, nullptr))->bytes, QByteArray("back"));
}

// The latency holds the load open long enough for both callers to join it. Cancelling one of them
// must not reach the provider, since the fake checks its token after the delay and would then
// answer cancelled for both.
TEST(TileStore, ConcurrentObtainsShareOneLoadAndOnePreparation)
{
    TestClock clock;
    auto provider = std::make_shared<FakeProvider>(uniqueSource());
    provider->latencyMs = 50;
    const TileKey key(10, 5, 5);
    provider->answers[key] = TileResponse::data(roadTile(3));
    auto executor = std::make_shared<CountingExecutor>();
    auto store = maps::TileStore::create(noCache(), executor, kRoads, provider);
    std::vector<PreparedTilePtr> got;
    auto collect = [](QCoro::Task<PreparedTilePtr> t, std::vector<PreparedTilePtr>* out) -> QCoro::Task<> { out->push_back(co_await std::move(t)); };
    auto first = core::CancellationToken::create();
    core::fireAndForget(collect(store->obtain(key, first, 1), &got));
    core::fireAndForget(collect(store->obtain(key, core::CancellationToken::create(), 2), &got));
    first->cancel(); // the other caller still wants it
    clock.advance(50);
    // Both callers are answered, the cancelled one included, and with the same shared tile.
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(provider->loads, 1);
    EXPECT_EQ(executor->jobs, 1);
    EXPECT_EQ(store->peek(key), got[0]);
    EXPECT_EQ(runTask(store->obtain(key, nullptr, 0)), got[0]); // from memory
    EXPECT_EQ(provider->loads, 1);
}

TEST(TileStore, AbsentTilesFailuresAndTheThrottle)
{
    TestClock clock;
    auto provider = std::make_shared<FakeProvider>(uniqueSource());
    auto executor = std::make_shared<CountingExecutor>();
    auto store = maps::TileStore::create(noCache(), executor, kRoads, provider);
    const TileKey missing(8, 1, 1), broken(8, 1, 2);
    const auto absent = runTask(store->obtain(missing, nullptr, 0));
    ASSERT_TRUE(absent);
    // An absent tile is a real, remembered value with a small fixed cost, whereas a null pointer
    // means failure or cancellation. Callers must keep the two apart.
    EXPECT_TRUE(absent->isAbsent());
    EXPECT_EQ(absent->memoryCost, 64);
    EXPECT_EQ(store->peek(missing), absent);

    // These bytes arrive without error and fail only in preparation, which has to throttle the key
    // just as a failed request does.
    provider->answers[broken] = TileResponse::data("\x08\xff not a tile");
    EXPECT_FALSE(runTask(store->obtain(broken, nullptr, 0)));
    const int loads = provider->loads;
    EXPECT_FALSE(runTask(store->obtain(broken, nullptr, 0)));
    EXPECT_EQ(provider->loads, loads); // answered at once for 15 s
    clock.advance(15000);
    provider->answers[broken] = TileResponse::data(roadTile(1));
    EXPECT_TRUE(runTask(store->obtain(broken, nullptr, 0)));

    // A cancelled preparation is no failure.
    const TileKey slow(8, 1, 3);
    provider->answers[slow] = TileResponse::data(roadTile(2));
    executor->holdMs = 10;
    auto token = core::CancellationToken::create();
    // Starts as non-null so that the null seen later proves the task has finished and written its
    // answer.
    PreparedTilePtr result = std::make_shared<const maps::PreparedTile>();
    core::fireAndForget([](QCoro::Task<PreparedTilePtr> t, PreparedTilePtr* out) -> QCoro::Task<> {
        *out = co_await std::move(t);
    }(store->obtain(slow, token, 0), &result));
    // The cancel falls within the 10 ms hold, so the executor sees it on waking and returns null.
    // Had the store counted that as a failure, the key would be blocked for 15 seconds.
    token->cancel();
    clock.advance(10);
    EXPECT_FALSE(result);
    EXPECT_FALSE(store->byteLoader().throttled(slow));
}

TEST(TileStore, StaleDiskCopiesAreServedThenRefreshed)
{
    TestClock clock;
    QTemporaryDir dir;
    auto provider = std::make_shared<FakeProvider>(uniqueSource());
    auto disk = cacheIn(dir.path());
    const TileKey key(12, 7, 7);
    // The key is spelled out by hand and must match the loader's form, the source key followed by
    // /z/x/y, or the store would not find the entry.
    runTask(runTask(disk.task())->put(provider->cacheKey() + QStringLiteral("/12/7/7"), roadTile(1)));
    clock.advance(DiskCache::kTileLifetimeSeconds * 1000 + 1);
    provider->answers[key] = TileResponse::data(roadTile(2));
    auto store = maps::TileStore::create(disk, std::make_shared<CountingExecutor>(), kRoads, provider);
    std::vector<TileKey> refreshed;
    // Set before obtain, because serving the stale copy is what starts the refresh.
    store->onRefreshed = [&](const TileKey& k) { refreshed.push_back(k); };
    const auto first = runTask(store->obtain(key, nullptr, 0));
    ASSERT_TRUE(first);
    // Coordinate 1 is the old disk copy, handed out without waiting for the source.
    EXPECT_EQ(first->layer(QStringLiteral("roads"))->features[0].geometry[0][0], 1.f);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !refreshed.empty(); }));
    EXPECT_EQ(refreshed, std::vector<TileKey> {key});
    // When the callback runs, memory already holds the new tile, so a listener can simply peek
    // again. The single load is the refresh itself.
    EXPECT_EQ(store->peek(key)->layer(QStringLiteral("roads"))->features[0].geometry[0][0], 2.f);
    EXPECT_EQ(provider->loads, 1);
}

TEST(TileStore, FreshDiskCopyThatDoesNotPrepareIsFetchedAgainOnce)
{
    TestClock clock;
    QTemporaryDir dir;
    auto provider = std::make_shared<FakeProvider>(uniqueSource());
    auto disk = cacheIn(dir.path());
    const TileKey key(12, 8, 8);
    const QString cacheKey = provider->cacheKey() + QStringLiteral("/12/8/8");
    // The entry is within its lifetime, so only the failed preparation can show that it is
    // damaged. The store then goes past the disk to the source and replaces the bad entry.
    runTask(runTask(disk.task())->put(cacheKey, QByteArray("\x1f\x8b damaged")));
    provider->answers[key] = TileResponse::data(roadTile(4));
    auto store = maps::TileStore::create(disk, std::make_shared<CountingExecutor>(), kRoads, provider);
    const auto tile = runTask(store->obtain(key, nullptr, 0));
    ASSERT_TRUE(tile);
    EXPECT_EQ(provider->loads, 1);
    EXPECT_TRUE(testing_support::waitUntil([&] { return runTask(runTask(disk.task())->get(cacheKey)) == roadTile(4); }));

    // When the source's copy is broken too, it gives up after that one try.
    const TileKey bad(12, 8, 9);
    runTask(runTask(disk.task())->put(provider->cacheKey() + QStringLiteral("/12/8/9"), QByteArray("\x1f\x8b damaged")));
    provider->answers[bad] = TileResponse::data("\x1f\x8b also damaged");
    EXPECT_FALSE(runTask(store->obtain(bad, nullptr, 0)));
    // The count runs over both keys: one request for the first and one for this one, so the second
    // failure did not lead to another try.
    EXPECT_EQ(provider->loads, 2);
    EXPECT_TRUE(store->byteLoader().throttled(bad));
}

TEST(TileStore, DisposalDropsWaitingResults)
{
    TestClock clock;
    auto provider = std::make_shared<FakeProvider>(uniqueSource());
    const TileKey key(9, 3, 3);
    provider->answers[key] = TileResponse::data(roadTile(1));
    auto executor = std::make_shared<CountingExecutor>();
    executor->holdMs = 20;
    auto store = maps::TileStore::create(noCache(), executor, kRoads, provider);
    // Preset to non-null, so a null afterwards shows that the waiting caller was answered and not
    // left hanging.
    PreparedTilePtr result = std::make_shared<const maps::PreparedTile>();
    core::fireAndForget([](QCoro::Task<PreparedTilePtr> t, PreparedTilePtr* out) -> QCoro::Task<> {
        *out = co_await std::move(t);
    }(store->obtain(key, nullptr, 0), &result));
    // Disposal comes while the preparation is held. When it completes 20 ms later, its tile must
    // reach neither the caller nor the memory cache.
    store->dispose();
    clock.advance(20);
    EXPECT_FALSE(result);
    EXPECT_FALSE(store->peek(key));
}

TEST(TileStore, KeysSignaturesAndAncestors)
{
    TestClock clock;
    // A fixed source key is used here because the expected signature spells it out.
    auto provider = std::make_shared<FakeProvider>(QStringLiteral("sig-src"), 14, 16);
    const maps::UsedLayers used {{QStringLiteral("water"), std::nullopt},
                                 {QStringLiteral("roads"), QSet<QString> {QStringLiteral("name"), QStringLiteral("class")}},
                                 {QStringLiteral("poi"), QSet<QString> {}}};
    auto store = maps::TileStore::create(noCache(), std::make_shared<CountingExecutor>(), used, provider);
    // Layers and attributes are sorted, since QSet has no stable order and equal requests must
    // give equal signatures. A star marks all attributes, and nothing after the colon marks none.
    EXPECT_EQ(store->memorySignature(), QStringLiteral("sig-src|poi:|roads:class,name|water:*"));
    // Zoom 18 is beyond the source's maximum of 16, so the key moves up two levels: 1000 / 4 = 250
    // and 2000 / 4 = 500.
    EXPECT_EQ(store->dataKeyFor(TileKey(18, 1000, 2000)), TileKey(16, 250, 500));
    auto ancestor = std::make_shared<const maps::PreparedTile>(maps::PreparedTile::absent(TileKey(14, 62, 125)));
    store->memoryCache().put(TileKey(14, 62, 125), ancestor);
    // Two levels up from (16, 250, 500) is (14, 62, 125), as 250 / 4 rounds down to 62.
    EXPECT_EQ(store->peekWithAncestors(TileKey(16, 250, 500)), ancestor);
    // A second store of the same signature shares the memory.
    auto twin = maps::TileStore::create(noCache(), std::make_shared<CountingExecutor>(), used, provider);
    EXPECT_EQ(twin->peek(TileKey(14, 62, 125)), ancestor);
}

namespace {
QByteArray pngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A large picture in a small file: one bit a pixel, compressed to almost nothing.
QByteArray largePngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_Mono);
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// A tile that declares more pixels than a map tile can have is not decoded: it is a broken tile.
TEST(RasterTileStore, RefusesATileThatDeclaresTooManyPixels)
{
    TestClock clock;
    auto provider = std::make_shared<FakeProvider>(uniqueSource());
    const TileKey huge(6, 2, 1), largest(6, 2, 2);
    const QByteArray hugePng = largePngOf(2049, 2049);
    // The small file size shows that the refusal rests on the declared dimensions and not on the
    // number of bytes.
    ASSERT_LT(hugePng.size(), 64 * 1024);
    provider->answers[huge] = TileResponse::data(hugePng);
    // The limit is inclusive: 2048 × 2048 = 4,194,304 pixels still decode, while one more row and
    // column do not.
    provider->answers[largest] = TileResponse::data(largePngOf(2048, 2048));
    auto store = maps::RasterTileStore::create(noCache(), maps::RasterTileSource {provider, 512});
    EXPECT_FALSE(runTask(store->obtain(huge, nullptr)));
    auto tile = runTask(store->obtain(largest, nullptr));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->image.size(), QSize(2048, 2048));
    QString why;
    // The pixel limit is an argument, so sprite sheets have their own. Here 4097 × 4096 =
    // 16,781,312 pixels exceed it, and the message names the size for whoever reads the log.
    EXPECT_TRUE(maps::decodeBoundedImage(largePngOf(4097, 4096), maps::kMaxSpriteSheetPixels, &why).isNull());
    EXPECT_TRUE(why.contains(QStringLiteral("4097×4096"))) << why.toStdString();
}

TEST(RasterTileStore, DecodesRemembersAbsenceAndHandsOutCopies)
{
    TestClock clock;
    auto provider = std::make_shared<FakeProvider>(uniqueSource());
    const TileKey key(6, 1, 1), missing(6, 1, 2), broken(6, 1, 3);
    // The image is gzipped on top of its own compression, so the store has to unpack it before
    // decoding.
    provider->answers[key] = TileResponse::data(gzipOf(pngOf(4, 2)));
    provider->answers[broken] = TileResponse::data("not an image");
    auto store = maps::RasterTileStore::create(noCache(), maps::RasterTileSource {provider, 512});
    // A 512 pixel tile covers the area of four 256 pixel ones, so its data comes from one zoom
    // level up: 12 becomes 11 and 100 / 2 = 50. A 256 pixel source needs no shift.
    EXPECT_EQ(store->dataKeyFor(TileKey(12, 100, 200)), TileKey(11, 50, 100));
    auto small = maps::RasterTileStore::create(noCache(), maps::RasterTileSource {provider, 256});
    EXPECT_EQ(small->dataKeyFor(TileKey(12, 100, 200)), TileKey(12, 100, 200));

    auto tile = runTask(store->obtain(key, nullptr));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->image.size(), QSize(4, 2));
    // Painting the received image must leave the stored one red, or one receiver could change what
    // others see.
    tile->image.fill(Qt::blue); // the receiver's own copy
    EXPECT_EQ(store->peek(key)->image.pixelColor(0, 0), QColor(Qt::red));

    EXPECT_FALSE(runTask(store->obtain(missing, nullptr)));
    // Unlike the vector store, this one returns nothing for an absent tile, so knownAbsent is the
    // way to tell absence from failure.
    EXPECT_TRUE(store->knownAbsent(missing));
    const int loads = provider->loads;
    EXPECT_FALSE(runTask(store->obtain(missing, nullptr)));
    EXPECT_FALSE(runTask(store->obtain(broken, nullptr)));
    EXPECT_FALSE(runTask(store->obtain(broken, nullptr)));
    // The count was taken after the first miss. Asking for the absent key again costs nothing, the
    // broken key costs one request, and its second call falls under the throttle.
    EXPECT_EQ(provider->loads, loads + 1); // absent and throttled keys ask nothing
}
