// The style reader against a fake map server (at the HTTP client seam), an in-memory style cache
// and recording source factory: addresses, TileJSON, sprites, attributions, the cache served
// stale while it revalidates, packaged styles, and keys kept out of every log line.

#include "map_test_support.h"
#include "style_recording_logger.h"
#include "style_test_support.h"

#include "map_tiles/style/style_address.h"
#include "map_tiles/style/style_reader.h"

#include "map_tiles/cache/disk_cache.h"
#include "map_tiles/provider/core_tile_http_client.h"
#include "net/http_client.h"
#include "support/fake_http_server.h"
#include "support/held_value.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "support/test_data.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace maps;
using style_testing::RecordingLogger;
using testing_support::runTask;

namespace {

// The mixed-case text is unlikely to turn up by chance, so finding it in a log line means that the
// key leaked.
const QString kKey = QStringLiteral("SeCrEtKeY123");

// A file that cannot be opened marks the test as failed but does not stop it; the caller then goes
// on with empty bytes.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Encodes a real PNG because the reader decodes what it is served. The size lets a test recognise
// the sheet it got back.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Serves fixed answers by address; "down" makes every request fail like a dead network.
class FakeMapServer final : public TileHttpClient {
public:
    // The request is recorded before it can wait or fail, so a test can see that it was made while
    // the answer is still held back. The down flag and the routes are looked at after the wait, so
    // they count as they stand when the gate opens.
    QCoro::Task<TileHttpResponse> get(TileHttpRequest request) override
    {
        requests.append(request.url);
        if (m_held.contains(request.url)) {
            // The copy ties this request to the gate it met, even if a later hold puts a new one
            // into m_gate.
            const testing_support::HeldValue<bool> gate = m_gate;
            auto waiting = gate.wait();
            co_await waiting;
        }
        // The error carries the full address with its key, as a real client's might, so the reader
        // has to redact it before it logs or passes it on.
        if (down)
            throw TileHttpError(("could not connect to " + request.url).toStdString());
        TileHttpResponse response;
        const auto it = routes.constFind(request.url);
        if (it == routes.constEnd()) {
            // An address that was not served is an ordinary 404 answer, not an exception; the
            // tests use this for missing files.
            response.status = 404;
        } else {
            response.status = it->first;
            response.body = it->second;
        }
        co_return response;
    }
    void close() override { }

    // Serving an address again replaces its earlier answer.
    void serve(const QString& url, const QByteArray& body, int status = 200) { routes.insert(url, {status, body}); }
    /// Requests for `url` from now on wait for their answer until `letGo`.
    void hold(const QString& url)
    {
        // The first hold after a release takes a new gate, because the old one has already been
        // given its value. Further addresses held before the release share that gate.
        if (m_held.isEmpty())
            m_gate = {};
        m_held.append(url);
    }
    void letGo()
    {
        // The list is emptied before the gate opens, so a request made by whoever wakes up is not
        // held again.
        m_held.clear();
        m_gate.give(true);
    }

    // The key is the whole address, query included, and the value is the status with the body.
    QHash<QString, std::pair<int, QByteArray>> routes;
    // Addresses are kept in the order they were asked for, repeats included, until a test clears
    // them.
    QStringList requests;
    bool down = false;

private:
    QStringList m_held;
    testing_support::HeldValue<bool> m_gate;
};

/// Writes to a list the test keeps, so the test can let the logger go and still read its lines.
class LinesLogger final : public Logger {
public:
    explicit LinesLogger(std::shared_ptr<QStringList> lines)
        : m_lines(std::move(lines))
    {
    }
    // Warnings and debug lines share one list, so a test that searches it does not depend on the
    // level.
    void warn(const QString& message) override { m_lines->append(message); }
    void debug(const QString& message) override { m_lines->append(message); }

private:
    std::shared_ptr<QStringList> m_lines;
};

/// Keeps every thread of the global pool busy until `letGo`, so work queued there meanwhile (the
/// disk cache's sweep) runs only when the test says.
class HeldPool final {
public:
    // Starts one job per pool thread. A job reports through m_started that it has a thread and
    // then blocks on m_gate. The constructor waits up to five seconds for all reports; if the pool
    // was busy with other work, holding() is false and the test cannot rely on it.
    HeldPool()
    {
        for (int i = 0; i < m_threads; ++i) {
            // The jobs own the semaphores jointly with this object, as a job may still be
            // returning from acquire after the object is gone.
            QThreadPool::globalInstance()->start([started = m_started, gate = m_gate] {
                started->release();
                gate->acquire();
            });
        }
        m_holding = m_started->tryAcquire(m_threads, 5000);
    }
    // A test that leaves early through a failed assertion must still free the threads, or later
    // work on the global pool would hang.
    ~HeldPool() { letGo(); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    [[nodiscard]] bool holding() const { return m_holding; }
    void letGo()
    {
        // This runs a second time from the destructor when the test has already called it; the
        // permits are handed out once.
        if (!m_released)
            m_gate->release(m_threads);
        m_released = true;
    }

private:
    // Read once, so the number of jobs started, reports awaited and permits released stay equal
    // even if the pool's limit changes.
    const int m_threads = QThreadPool::globalInstance()->maxThreadCount();
    std::shared_ptr<QSemaphore> m_started = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_holding = false;
    bool m_released = false;
};

// Keeps a freshness flag per entry instead of an age, so a test expires an entry by clearing the
// flag. get passes over expired entries, while getStale returns them too.
class MemoryCache final : public ByteCache {
public:
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<std::optional<QByteArray>> get(QString key) override
    {
        const auto it = entries.constFind(key);
        if (it == entries.constEnd() || !it->second)
            co_return std::nullopt;
        co_return it->first;
    }
    QCoro::Task<std::optional<QByteArray>> getStale(QString key) override
    {
        const auto it = entries.constFind(key);
        if (it == entries.constEnd())
            co_return std::nullopt;
        co_return it->first;
    }
    // A write makes the entry fresh again and records its key, which is how the tests notice a
    // finished revalidation.
    QCoro::Task<> put(QString key, QByteArray bytes) override
    {
        puts.append(key);
        entries.insert(key, {bytes, true});
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        entries.remove(key);
        co_return;
    }

    QHash<QString, std::pair<QByteArray, bool>> entries; // bytes, fresh
    QStringList puts;
};

// Carries the address and zoom range it was made with, so a test can read back what the reader
// asked for. It loads no tiles and notes whether dispose was called.
class FakeProvider final : public VectorTileProvider {
public:
    FakeProvider(QString address, int maxzoom, int minzoom)
        : address(std::move(address))
        , m_maxzoom(maxzoom)
        , m_minzoom(minzoom)
    {
    }
    int minzoom() const override { return m_minzoom; }
    int maxzoom() const override { return m_maxzoom; }
    QString cacheKey() const override { return address; }
    QCoro::Task<TileResponse> load(TileKey, core::CancellationTokenPtr) override { co_return TileResponse::notFound(); }
    void dispose() override { disposed = true; }

    QString address;
    bool disposed = false;

private:
    int m_maxzoom;
    int m_minzoom;
};

// Turns what the reader asks for into providers that can be inspected. No connection is opened, so
// the tile addresses in the tests need no answers.
class RecordingSources final : public StyleSourceFactory {
public:
    VectorTileProviderPtr network(const QString& urlTemplate, int maxzoom, int minzoom) override
    {
        return std::make_shared<FakeProvider>(urlTemplate, maxzoom, minzoom);
    }
    // The "pmtiles:" prefix shows in the address that this way was taken and not network. Where
    // the style sets no limits, the zooms are 0 to 15.
    QCoro::Task<VectorTileProviderPtr> pmtiles(QString address, std::optional<int> maxzoom, std::optional<int> minzoom) override
    {
        pmtilesOpened.append(address);
        co_return std::make_shared<FakeProvider>(QStringLiteral("pmtiles:") + address, maxzoom.value_or(15), minzoom.value_or(0));
    }
    QStringList pmtilesOpened;
};

// The cast holds because the providers in these tests come from RecordingSources. An unknown
// source gives a null provider and so an empty text.
QString addressOf(const VectorTileProviderPtr& provider)
{
    return provider ? static_cast<const FakeProvider&>(*provider).address : QString();
}

// Server, cache and logger outlive a single read, so a second read on the same harness meets the
// cache that the first one filled.
struct Harness {
    std::shared_ptr<FakeMapServer> server = std::make_shared<FakeMapServer>();
    std::shared_ptr<MemoryCache> cache = std::make_shared<MemoryCache>();
    std::shared_ptr<RecordingSources> sources = std::make_shared<RecordingSources>();
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    QHash<QString, QByteArray> assets;
    QStringList assetReads;

    // The asset reader captures this, so the harness has to outlive the reader and stay where it
    // is. Passing no key stands for a style that needs none.
    StyleReader reader(const QString& address, std::optional<QString> key = kKey, bool useCache = true)
    {
        StyleReader made(address, std::move(key), {{QStringLiteral("X-Client"), QStringLiteral("velmora")}}, logger, server, useCache);
        // The opener returns the same cache on each call, which lets entries survive from one
        // reader to the next.
        made.setCacheOpener([cache = cache](LoggerPtr) -> QCoro::Task<ByteCachePtr> { return ready(cache); });
        made.setSourceFactory(sources);
        made.setAssetReader([this](const QString& name) -> std::optional<QByteArray> {
            // Noted before the lookup, so names that are not found are recorded as well.
            assetReads.append(name);
            const auto it = assets.constFind(name);
            return it == assets.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
        });
        return made;
    }

    // The cache is a parameter because a coroutine keeps its parameters in its own frame. The
    // captures of a coroutine lambda would live in the lambda and could be gone when the task
    // resumes.
    static QCoro::Task<ByteCachePtr> ready(ByteCachePtr cache) { co_return cache; }

    // The reader is destroyed when this returns, so a revalidation still running in the background
    // has to manage without it.
    std::shared_ptr<Style> read(const QString& address, std::optional<QString> key = kKey)
    {
        StyleReader made = reader(address, std::move(key));
        return runTask(made.read());
    }
};

const QString kStyleUrl = QStringLiteral("https://maps.test/styles/streets/style.json?key=SeCrEtKeY123");

// The realistic fixture: a TileJSON with a relative template, a raster source with a "//"
// template, a GeoJSON source and a sprite whose @2x variant is missing.
void serveFixture(FakeMapServer& server)
{
    // The query belongs to the document's address only; relative references inside the style
    // resolve against /styles/streets/.
    server.serve(kStyleUrl, fileBytes(testing_support::testDataPath(QStringLiteral("map/style.json"))));
    server.serve(QStringLiteral("https://maps.test/styles/streets/tiles.json?key=SeCrEtKeY123"), R"({
        "tilejson": "3.0.0",
        "tiles": ["../../tiles/{z}/{x}/{y}.pbf?key={key}"],
        "minzoom": 0,
        "maxzoom": 15,
        "attribution": "<a href=\"https://www.openstreetmap.org/copyright\">&copy; OpenStreetMap contributors</a>"
    })");
    // The @2x files are left unserved, so a request for them gets 404 and the reader has to fall
    // back to this sheet.
    server.serve(QStringLiteral("https://maps.test/styles/streets/sprites/streets.json"), R"({
        "cafe-15": {"x": 0, "y": 0, "width": 15, "height": 15},
        "park-15": {"x": 15, "y": 0, "width": 15, "height": 15, "pixelRatio": 1}
    })");
    // The sheet is 30 by 15, just wide enough for the two 15-pixel icons of the index side by
    // side.
    server.serve(QStringLiteral("https://maps.test/styles/streets/sprites/streets.png"), pngOf(30, 15));
}

// Compares with case, so it finds the key as it is written and not a changed spelling of it.
bool anyLineHasKey(const QStringList& lines)
{
    return std::any_of(lines.begin(), lines.end(), [](const QString& line) { return line.contains(kKey); });
}

} // namespace

TEST(StyleReader, ReadsAStyleFromTheMapServer)
{
    Harness h;
    serveFixture(*h.server);
    const auto style = h.read(kStyleUrl);

    ASSERT_TRUE(style);
    EXPECT_EQ(style->name, QStringLiteral("Kadikoy Streets"));
    ASSERT_TRUE(style->center.has_value());
    EXPECT_DOUBLE_EQ(style->center->latitude, 40.9903);
    EXPECT_DOUBLE_EQ(style->center->longitude, 29.0244);
    EXPECT_EQ(style->zoom, 13.5);
    EXPECT_EQ(style->theme.layers.size(), 10u);

    // The TileJSON's relative template resolves against the TileJSON's own address, braces kept.
    const auto streets = style->tileProviders[QStringLiteral("streets")];
    // On failure the whole log is printed, since a source that fails is reported there and not
    // thrown.
    ASSERT_TRUE(streets) << h.logger->all().join(" | ").toStdString();
    EXPECT_EQ(addressOf(streets), QStringLiteral("https://maps.test/tiles/{z}/{x}/{y}.pbf?key=SeCrEtKeY123"));
    EXPECT_EQ(streets->maxzoom(), 15);
    EXPECT_EQ(streets->minzoom(), 0);

    // "//" gets https; the raster keeps its tile size and gets the raster maximum zoom.
    ASSERT_TRUE(style->rasterSources.contains(QStringLiteral("satellite")));
    const RasterTileSource satellite = style->rasterSources.value(QStringLiteral("satellite"));
    EXPECT_EQ(addressOf(satellite.provider), QStringLiteral("https://imagery.example.test/{z}/{x}/{y}.jpg?api_key=SeCrEtKeY123"));
    EXPECT_EQ(satellite.tileSize, 256);
    EXPECT_EQ(satellite.provider->maxzoom(), 22);
    // A source of a type that is not rendered leaves no entry, and asking for it gives a null
    // provider.
    EXPECT_FALSE(style->tileProviders[QStringLiteral("deliveries")]);

    // The @2x sheet is missing: the plain one is used, after one debug line.
    ASSERT_TRUE(style->sprites.has_value());
    EXPECT_EQ(style->sprites->pixelRatio, 1);
    EXPECT_EQ(style->sprites->image.size(), QSize(30, 15));
    EXPECT_EQ(style->sprites->address, QStringLiteral("https://maps.test/styles/streets/sprites/streets.png"));
    EXPECT_EQ(style->sprites->sprites.size(), 2);
    const QStringList spriteLines = h.logger->debugs.filter(QStringLiteral("sprite sheet"));
    // The line names both the sheet and the cause. The reader goes on with the plain sheet, so
    // nothing is raised as a warning.
    EXPECT_EQ(
        spriteLines,
        QStringList {
            "sprite sheet https://maps.test/styles/streets/sprites/streets@2x.json not usable: StyleReaderException: HTTP 404 for https://maps.test/styles/streets/sprites/streets@2x.json"});

    // Attributions: the raster's own, then the TileJSON's, as plain text with links.
    ASSERT_EQ(style->attributions.size(), 2);
    QStringList texts;
    for (const auto& attribution : style->attributions)
        texts.append(attribution.text);
    // Sorting takes the order of the sources out of the comparison.
    texts.sort();
    EXPECT_EQ(texts, (QStringList {"© Imagery Example", "© OpenStreetMap contributors"}));

    EXPECT_TRUE(
        h.logger->debugs.contains(QStringLiteral("source \"deliveries\": type \"geojson\" skipped (only vector and raster sources are rendered)")));
    // Everything fetched went through the cache.
    EXPECT_TRUE(h.cache->puts.contains(kStyleUrl));
    EXPECT_TRUE(h.cache->puts.contains(QStringLiteral("https://maps.test/styles/streets/sprites/streets.png")));
    EXPECT_FALSE(anyLineHasKey(h.logger->all()));

    // Disposing the style releases its providers and drops the sprite image. The test still holds
    // streets and satellite, so their flags can be read afterwards.
    style->dispose();
    EXPECT_TRUE(static_cast<const FakeProvider&>(*streets).disposed);
    EXPECT_TRUE(static_cast<const FakeProvider&>(*satellite.provider).disposed);
    EXPECT_TRUE(style->sprites->image.isNull());
}

TEST(StyleReader, ExpiredCacheWithTheNetworkDown)
{
    Harness h;
    serveFixture(*h.server);
    (void)h.read(kStyleUrl);
    // Guards the test: with an empty cache the second read would have nothing old to serve.
    ASSERT_FALSE(h.cache->entries.isEmpty());

    // Every entry expires and the network goes away: the old copies are still served.
    for (auto& entry : h.cache->entries)
        entry.second = false;
    h.server->down = true;
    // From here the recorded requests and lines belong to the second read alone.
    h.server->requests.clear();
    h.logger->warnings.clear();
    h.logger->debugs.clear();
    // Four documents are cached by now: the style, its TileJSON, the sprite index and the sprite
    // image. That is why four failed revalidations are awaited below.
    const auto style = h.read(kStyleUrl);
    ASSERT_TRUE(style);
    EXPECT_TRUE(style->tileProviders[QStringLiteral("streets")]);
    EXPECT_TRUE(style->sprites.has_value());

    // The background revalidations tried and failed quietly; no line carries the key.
    ASSERT_TRUE(testing_support::waitUntil([&h] { return h.logger->debugs.filter(QStringLiteral("style revalidation failed")).size() >= 4; }))
        << h.logger->all().join(" | ").toStdString();
    EXPECT_TRUE(h.server->requests.contains(kStyleUrl));
    // The address appears twice, once from the reader and once inside the client's error, and the
    // key has to be masked in both places.
    EXPECT_TRUE(h.logger->debugs.contains(QStringLiteral(
        "style revalidation failed for https://maps.test/styles/streets/style.json?key=***: could not connect to https://maps.test/styles/streets/style.json?key=***")));
    // The one warning comes from a layer in the fixture. A failed revalidation is a debug line, as
    // the user still gets a map.
    EXPECT_EQ(h.logger->warnings, QStringList {"skipping layer \"42\": \"id\" must be a text"});
    EXPECT_FALSE(anyLineHasKey(h.logger->all()));

    // Back online, a stale entry is replaced in the background while the old copy is served.
    h.server->down = false;
    for (auto& entry : h.cache->entries)
        entry.second = false;
    // Forgets the writes of the first read, so the wait below can be satisfied by a new write
    // alone.
    h.cache->puts.clear();
    (void)h.read(kStyleUrl);
    // The write may come after the read has returned, so it is waited for and not checked at once.
    ASSERT_TRUE(testing_support::waitUntil([&h] { return h.cache->puts.contains(kStyleUrl); }));
}

TEST(StyleReader, FreshCacheNeedsNoNetwork)
{
    Harness h;
    serveFixture(*h.server);
    (void)h.read(kStyleUrl);
    h.server->requests.clear();
    (void)h.read(kStyleUrl);
    // Only the missing @2x sheet is asked for again: failures are not cached.
    EXPECT_EQ(h.server->requests, QStringList {"https://maps.test/styles/streets/sprites/streets@2x.json"});
}

TEST(StyleReader, TheStyleCacheKeepsADocumentFreshForTheReadersLifetime)
{
    // The style cache the reader opens itself, on disk, its ages on the test clock.
    const map_testing::OwnSupportFolder support;
    // The reader keeps its own cache below this folder, so without one the freshness checks would
    // have nothing to test.
    ASSERT_FALSE(defaultTileCacheFolder().isEmpty());
    testing_support::TestClock clock;
    Harness h;
    serveFixture(*h.server);
    const qint64 lifetimeSeconds = 600;
    // Makes a new reader for each call and sets no cache opener, so what one read knows of an
    // earlier one comes from the disk.
    const auto read = [&] {
        StyleReader made(kStyleUrl, kKey, {}, h.logger, h.server, true, lifetimeSeconds);
        made.setSourceFactory(h.sources);
        return runTask(made.read());
    };

    ASSERT_TRUE(read());
    ASSERT_TRUE(h.server->requests.contains(kStyleUrl));
    // The clock counts milliseconds: 599 seconds are still within the lifetime of 600.
    clock.advance((lifetimeSeconds - 1) * 1000);
    h.server->requests.clear();
    ASSERT_TRUE(read());
    EXPECT_FALSE(h.server->requests.contains(kStyleUrl)) << "fetched again while fresh";
    // Two more seconds bring the age to 601, just past the lifetime.
    clock.advance(2000);
    // The read must succeed with the expired copy; the request to the server serves the next read.
    ASSERT_TRUE(read());
    EXPECT_TRUE(testing_support::waitUntil([&h] { return h.server->requests.contains(kStyleUrl); })) << "a stale copy is not revalidated";

    // The revalidated copy is written in the background: the test ends once a read finds it
    // fresh again, so its folder outlives the write.
    const auto freshAgain = [&] {
        // Cleared on each try, so an address found afterwards was asked for by this very read and
        // means that the copy was still stale.
        h.server->requests.clear();
        return read() && !h.server->requests.contains(kStyleUrl);
    };
    EXPECT_TRUE(testing_support::waitUntil(freshAgain)) << "the revalidated copy never reached the cache";
}

TEST(StyleReader, ACacheFolderRemovedDuringASweepIsLoggedAfterTheReadEnded)
{
    // The style cache a read opens sweeps its folder on the pool; the sweep ends after the read,
    // its reader and the logger they were given have all gone, and logs through what it keeps.
    const map_testing::OwnSupportFolder support;
    Harness h;
    serveFixture(*h.server);
    const auto lines = std::make_shared<QStringList>();
    // The pool is blocked before the read so that the sweep queued by the cache cannot start. It
    // is declared after the harness and the folder, so on an early exit its threads are freed
    // before those go away.
    HeldPool pool;
    // If a thread were still free, the sweep could finish before the folder is removed and the
    // expected line would not come.
    ASSERT_TRUE(pool.holding());
    {
        // The logger is made in the call and the test keeps no pointer to it, so after this block
        // it lives on only if the cache's own work holds it.
        StyleReader made(kStyleUrl, kKey, {}, std::make_shared<LinesLogger>(lines), h.server, true);
        made.setSourceFactory(h.sources);
        ASSERT_TRUE(runTask(made.read()));
    }
    const QString folder = defaultTileCacheFolder() + QStringLiteral("/style");
    // Shows that the read really created the folder, so the removal is what makes it missing.
    ASSERT_TRUE(QDir(folder).exists());
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The sweep can run from here and finds its folder gone.
    pool.letGo();

    const QString missing = QStringLiteral("disk cache sweep failed: folder %1 is missing").arg(folder);
    EXPECT_TRUE(testing_support::waitUntil([&] { return lines->contains(missing); })) << lines->join(QStringLiteral(" | ")).toStdString();
}

TEST(StyleReader, ARevalidationWhoseWriteFailsIsLoggedAfterTheReadEnded)
{
    // A stale copy is served at once and revalidated in the background; the new copy's write
    // fails (a file stands where the cache's folder was) after the read, its reader and the
    // logger they were given have all gone.
    const map_testing::OwnSupportFolder support;
    testing_support::TestClock clock;
    Harness h;
    serveFixture(*h.server);
    const qint64 lifetimeSeconds = 600;
    // Takes the logger by value and moves it on, so a logger made in the call is not kept alive by
    // the test.
    const auto read = [&](LoggerPtr logger) {
        StyleReader made(kStyleUrl, kKey, {}, std::move(logger), h.server, true, lifetimeSeconds);
        made.setSourceFactory(h.sources);
        return runTask(made.read());
    };
    // The first read fills the disk cache and logs to the harness, which keeps its lines out of
    // the list checked at the end.
    ASSERT_TRUE(read(h.logger));
    // An age of 601 seconds against a lifetime of 600 makes the copy stale.
    clock.advance((lifetimeSeconds + 1) * 1000);
    h.server->requests.clear();
    // Holds back the answer to the revalidation, so the folder can be replaced before the new copy
    // is written.
    h.server->hold(kStyleUrl);
    const auto lines = std::make_shared<QStringList>();
    ASSERT_TRUE(read(std::make_shared<LinesLogger>(lines)));
    // Checked without waiting: the request goes out before the read returns, although its answer
    // is still held.
    ASSERT_TRUE(h.server->requests.contains(kStyleUrl)) << "the stale style is not revalidated";

    const QString folder = defaultTileCacheFolder() + QStringLiteral("/style");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // An ordinary file under the folder's name keeps the cache from simply creating the folder
    // again.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The answer arrives now, with the reader gone and the write bound to fail.
    h.server->letGo();

    EXPECT_TRUE(testing_support::waitUntil([&] { return !lines->filter(QStringLiteral("disk cache write failed: ")).isEmpty(); }))
        << lines->join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(anyLineHasKey(*lines));
}

TEST(StyleReader, FailuresAreRedacted)
{
    // Nothing is served, so the first read gets a 404 for the style itself. Without a cached copy
    // that ends the read.
    Harness h;
    try {
        (void)h.read(kStyleUrl);
        FAIL() << "read should fail";
    } catch (const StyleReaderException& error) {
        EXPECT_EQ(error.toString(), QStringLiteral("StyleReaderException: HTTP 404 for https://maps.test/styles/streets/style.json?key=***"));
    }

    h.server->down = true;
    try {
        (void)h.read(kStyleUrl);
        FAIL() << "read should fail";
    } catch (const std::exception& error) {
        // The fake client puts the key into its error text, so a clean message shows that the
        // reader masked it on the way out.
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(kKey)) << error.what();
    }

    h.server->down = false;
    // A list is valid JSON but no style document, and the text served after it is not JSON at all;
    // both end as the reader's own exception.
    h.server->serve(kStyleUrl, "[1, 2]");
    EXPECT_THROW((void)h.read(kStyleUrl), StyleReaderException);
    h.server->serve(kStyleUrl, "{not json");
    EXPECT_THROW((void)h.read(kStyleUrl), StyleReaderException);
}

TEST(StyleReader, SourcesAndTheirFaults)
{
    // The cases with a faulty source also hold a good one, because a style without any usable
    // source makes the whole read fail. Limits given as fractions are cut, 2.9 to 2 and 12.5 to
    // 12; without limits a vector source runs from 0 to 14.
    struct Case {
        const char* name;
        const char* sources;
        QStringList vector; // source id = provider address
        QStringList raster; // source id = provider address, tile size, max zoom
        // The exact warning lines in order. An empty list also states that nothing was logged, as
        // for a source whose template is no text.
        QStringList warnings;
    } cases[] = {
        {"tiles before url",
         R"({"v": {"type": "vector", "tiles": ["https://t.test/{z}/{x}/{y}"], "url": "https://maps.test/never.json"}})",
         {"v=https://t.test/{z}/{x}/{y} 0..14"},
         {},
         {}},
        {"zooms cut to integers",
         R"({"v": {"type": "vector", "tiles": ["https://t.test/{z}/{x}/{y}"], "minzoom": 2.9, "maxzoom": 12.5}})",
         {"v=https://t.test/{z}/{x}/{y} 2..12"},
         {},
         {}},
        {"raster defaults",
         R"({"r": {"type": "raster", "tiles": ["https://r.test/{z}/{x}/{y}.png"]}})",
         {},
         {"r=https://r.test/{z}/{x}/{y}.png 512 22"},
         {}},
        {"no template gives no provider",
         R"({"v": {"type": "vector", "tiles": [5]}, "w": {"type": "vector", "tiles": ["https://w.test/{z}/{x}/{y}"]}})",
         {"w=https://w.test/{z}/{x}/{y} 0..14"},
         {},
         {}},
        {"wrong member kind",
         R"({"v": {"type": "vector", "tiles": "https://t.test"}, "w": {"type": "vector", "tiles": ["https://w.test/{z}/{x}/{y}"]}})",
         {"w=https://w.test/{z}/{x}/{y} 0..14"},
         {},
         {"source \"v\" unavailable: StyleReaderException: source member \"tiles\" must be a list"}},
        {"missing TileJSON",
         R"({"v": {"type": "vector", "url": "gone.json?access_token={key}"}, "w": {"type": "vector", "tiles": ["https://w.test/{z}/{x}/{y}"]}})",
         {"w=https://w.test/{z}/{x}/{y} 0..14"},
         {},
         {"source \"v\" unavailable: StyleReaderException: HTTP 404 for https://maps.test/styles/streets/gone.json?access_token=***"}},
        {"pmtiles",
         R"({"p": {"type": "vector", "url": "pmtiles://archives/city.pmtiles?key={key}", "maxzoom": 13}})",
         {"p=pmtiles:https://maps.test/styles/streets/archives/city.pmtiles?key=SeCrEtKeY123 0..13"},
         {},
         {}},
        {"network style may not name packaged files",
         R"({"v": {"type": "vector", "url": "asset://secret/tiles.json"}, "w": {"type": "vector", "tiles": ["asset://x/{z}/{x}/{y}"]}, "ok": {"type": "vector", "tiles": ["https://w.test/{z}/{x}/{y}"]}})",
         {"ok=https://w.test/{z}/{x}/{y} 0..14"},
         {},
         {"source \"v\" unavailable: StyleReaderException: packaged asset not allowed for a style from the network: asset://secret/tiles.json",
          "source \"w\" unavailable: StyleReaderException: packaged asset not allowed for a style from the network: asset://x/{z}/{x}/{y}"}},
    };
    // A harness per case keeps cached documents and log lines from reaching the next one, as all
    // cases use the same style address.
    for (const auto& c : cases) {
        Harness h;
        const std::string document = std::string(R"({"version": 8, "layers": [], "sources": )") + c.sources + "}";
        h.server->serve(kStyleUrl, QByteArray::fromStdString(document));
        const auto style = h.read(kStyleUrl);
        QStringList vector;
        for (auto it = style->tileProviders.all().begin(); it != style->tileProviders.all().end(); ++it)
            vector.append(QStringLiteral("%1=%2 %3..%4").arg(it.key(), addressOf(it.value())).arg(it.value()->minzoom()).arg(it.value()->maxzoom()));
        QStringList raster;
        for (auto it = style->rasterSources.begin(); it != style->rasterSources.end(); ++it)
            raster.append(QStringLiteral("%1=%2 %3 %4").arg(it.key(), addressOf(it->provider)).arg(it->tileSize).arg(it->provider->maxzoom()));
        // The providers are sorted because the order of the map is not part of the contract. The
        // raster list needs no sorting, as no case expects more than one entry.
        vector.sort();
        EXPECT_EQ(vector, c.vector) << c.name << ": " << vector.join(" | ").toStdString();
        EXPECT_EQ(raster, c.raster) << c.name;
        EXPECT_EQ(h.logger->warnings, c.warnings) << c.name;
        // Inline tiles win over "url", so the TileJSON named beside them must not be fetched.
        EXPECT_FALSE(h.server->requests.contains(QStringLiteral("https://maps.test/never.json"))) << c.name;
        // A style from the network is refused packaged files by their address, before the asset
        // reader is asked.
        EXPECT_TRUE(h.assetReads.isEmpty()) << c.name;
    }
}

// The debug line of a passed-over source names its type as the style gave it; a missing or null
// type reads "null".
TEST(StyleReader, APassedOverSourceNamesItsType)
{
    Harness h;
    h.server->serve(kStyleUrl, R"({"sources": {"untyped": {"tiles": ["https://u.test/{z}"]}, "nulled": {"type": null}, "empty": {"type": ""},
                                               "g": {"type": "geojson"}, "v": {"type": "vector", "tiles": ["https://t/{z}"]}}})");
    const auto style = h.read(kStyleUrl);
    const QString tail = QStringLiteral(" skipped (only vector and raster sources are rendered)");
    // The lines follow the order of the sources in the document, which is not alphabetical here.
    // An empty type stays an empty text and does not read "null".
    EXPECT_EQ(h.logger->debugs.filter(tail),
              (QStringList {QStringLiteral("source \"untyped\": type \"null\"") + tail, QStringLiteral("source \"nulled\": type \"null\"") + tail,
                            QStringLiteral("source \"empty\": type \"\"") + tail, QStringLiteral("source \"g\": type \"geojson\"") + tail}));
    EXPECT_TRUE(style->tileProviders[QStringLiteral("v")]);
}

// A source may name several tilesets of the public map service in one address; its TileJSON
// comes from the service's address for that list.
TEST(StyleReader, ATilesetListOfThePublicMapService)
{
    Harness h;
    h.server->serve(kStyleUrl, R"({"sources": {"v": {"type": "vector", "url": "mapbox://owner.streets,owner.terrain"}}})");
    // The two tilesets stay joined by a comma in a single request. The key is already filled in
    // here, as the server sees the final address.
    h.server->serve(QStringLiteral("https://api.mapbox.com/v4/owner.streets,owner.terrain.json?secure&access_token=") + kKey,
                    R"({"tiles": ["https://tiles.service.test/{z}/{x}/{y}.mvt?access_token={key}"], "maxzoom": 16})");
    const auto style = h.read(kStyleUrl);
    EXPECT_TRUE(h.logger->warnings.isEmpty()) << h.logger->warnings.join(QLatin1Char('\n')).toStdString();
    const auto provider = style->tileProviders[QStringLiteral("v")];
    ASSERT_TRUE(provider);
    EXPECT_EQ(addressOf(provider), QStringLiteral("https://tiles.service.test/{z}/{x}/{y}.mvt?access_token=") + kKey);
    // The value 16 comes from the TileJSON; the default for a vector source would be 14.
    EXPECT_EQ(provider->maxzoom(), 16);
}

TEST(StyleReader, WholeStyleFaults)
{
    // The first two documents have no source that can be drawn. The next three hold a good source,
    // so the wrong member is what fails them. The last two show that an incomplete center or an
    // empty sprite address is passed over.
    struct Case {
        const char* document;
        const char* error; // empty: reads
    } cases[] = {
        {R"({"sources": {"g": {"type": "geojson"}}})", "style contains no usable sources"},
        {R"({})", "style contains no usable sources"},
        {R"({"sources": {"v": {"type": "vector", "tiles": ["https://t/{z}"]}}, "zoom": "12"})", "style member \"zoom\" must be a number"},
        {R"({"sources": {"v": {"type": "vector", "tiles": ["https://t/{z}"]}}, "name": 5})", "style member \"name\" must be a text"},
        {R"({"sources": {"v": {"type": "vector", "tiles": ["https://t/{z}"]}}, "center": ["a", 1]})", "style member \"center\" must hold numbers"},
        {R"({"sources": {"v": {"type": "vector", "tiles": ["https://t/{z}"]}}, "center": [29]})", ""},
        {R"({"sources": {"v": {"type": "vector", "tiles": ["https://t/{z}"]}}, "center": [29, null], "sprite": ""})", ""},
    };
    for (const auto& c : cases) {
        Harness h;
        h.server->serve(kStyleUrl, c.document);
        if (*c.error) {
            try {
                (void)h.read(kStyleUrl);
                // ADD_FAILURE records the miss and lets the remaining cases run, where FAIL would
                // leave the test.
                ADD_FAILURE() << c.document;
            } catch (const StyleReaderException& error) {
                // message() is the bare text, while toString() puts the exception's name in front.
                EXPECT_EQ(error.message(), QString::fromUtf8(c.error)) << c.document;
            }
        } else {
            const auto style = h.read(kStyleUrl);
            // A center needs both numbers: [29] and [29, null] leave it unset instead of failing
            // the style.
            EXPECT_FALSE(style->center.has_value()) << c.document;
            EXPECT_FALSE(style->sprites.has_value()) << c.document;
        }
    }

    // A failure after the sources step releases the providers already made.
    Harness h;
    auto factory = std::make_shared<RecordingSources>();
    h.server->serve(kStyleUrl, R"({"sources": {"v": {"type": "vector", "url": "pmtiles://a.pmtiles"}}, "zoom": "x"})");
    EXPECT_THROW((void)h.read(kStyleUrl), StyleReaderException);
}

TEST(StyleReader, OneAttributionPerPlainText)
{
    Harness h;
    // Sources "a" and "b" differ in markup but both read "OSM", so one entry is left. Blank text
    // and empty markup give no entry, and the entity &amp; is decoded.
    h.server->serve(kStyleUrl, R"({"sources": {
        "a": {"type": "vector", "tiles": ["https://a/{z}"], "attribution": "<a href='https://osm.example'>OSM</a>"},
        "b": {"type": "raster", "tiles": ["https://b/{z}"], "attribution": "<b>OSM</b>"},
        "c": {"type": "vector", "tiles": ["https://c/{z}"], "attribution": "   "},
        "d": {"type": "vector", "tiles": ["https://d/{z}"], "attribution": "<i></i>"},
        "e": {"type": "vector", "tiles": ["https://e/{z}"], "attribution": "Other &amp; Co"}
    }})");
    const auto style = h.read(kStyleUrl);
    QStringList texts;
    for (const auto& attribution : style->attributions)
        texts.append(attribution.text);
    EXPECT_EQ(texts, (QStringList {"OSM", "Other & Co"}));
    // The entry kept is that of the first source, the one with the link.
    EXPECT_EQ(style->attributions.front().spans.front().url, QStringLiteral("https://osm.example"));
}

TEST(StyleReader, PackagedStylesNeverTouchCacheOrNetwork)
{
    Harness h;
    h.assets.insert(QStringLiteral("map/style.json"), R"({
        "sources": {"v": {"type": "vector", "url": "asset://map/tiles.json"}},
        "sprite": "asset://map/sprite",
        "layers": [{"id": "bg", "type": "background"}]
    })");
    h.assets.insert(QStringLiteral("map/tiles.json"), R"({"tiles": ["https://tiles.test/{z}/{x}/{y}.pbf"], "maxzoom": 9})");
    h.assets.insert(QStringLiteral("map/sprite@2x.json"), R"({"pin": {"x": 0, "y": 0, "width": 8, "height": 8, "pixelRatio": 2}})");
    h.assets.insert(QStringLiteral("map/sprite@2x.png"), pngOf(8, 8));
    // The style, the TileJSON and the sprites are all packaged; the TileJSON may still name tiles
    // on the network, which no one loads here.
    const auto style = h.read(QStringLiteral("asset://map/style.json"), std::nullopt);
    EXPECT_EQ(addressOf(style->tileProviders[QStringLiteral("v")]), QStringLiteral("https://tiles.test/{z}/{x}/{y}.pbf"));
    EXPECT_EQ(style->tileProviders[QStringLiteral("v")]->maxzoom(), 9);
    ASSERT_TRUE(style->sprites.has_value());
    EXPECT_EQ(style->sprites->pixelRatio, 2);
    EXPECT_TRUE(h.server->requests.isEmpty());
    EXPECT_TRUE(h.cache->puts.isEmpty());
    // The plain sheet is missing from the list because the @2x pair was usable. The style comes
    // first, then its TileJSON, then the sprite index before its image.
    EXPECT_EQ(h.assetReads, (QStringList {"map/style.json", "map/tiles.json", "map/sprite@2x.json", "map/sprite@2x.png"}));

    // A packaged style that does not exist fails the read like a 404 from the network.
    Harness missing;
    EXPECT_THROW((void)missing.read(QStringLiteral("asset://map/none.json"), std::nullopt), StyleReaderException);
}

TEST(StyleReader, SpriteVariantsAndFaults)
{
    // The ratio tells which sheet was used: 2 for @2x, 1 for the plain one. An index whose
    // pixelRatio is a text is rejected as a whole, so the plain sheet follows. If neither sheet
    // can be used, the style is still read, without sprites.
    struct Case {
        const char* name;
        QHash<QString, QByteArray> files;
        int ratio; // 0: no sprites
    } cases[] = {
        {"both variants: @2x first",
         {{"s@2x.json", R"({"a": {"x": 0, "y": 0, "width": 1, "height": 1}})"}, {"s@2x.png", pngOf(2, 2)}, {"s.json", "{}"}, {"s.png", pngOf(1, 1)}},
         2},
        {"@2x index with a text pixel ratio",
         {{"s@2x.json", R"({"a": {"x": 0, "y": 0, "width": 1, "height": 1, "pixelRatio": "2"}})"},
          {"s@2x.png", pngOf(2, 2)},
          {"s.json", "{}"},
          {"s.png", pngOf(1, 1)}},
         1},
        {"undecodable image", {{"s@2x.json", "{}"}, {"s@2x.png", "not a png"}, {"s.json", "{}"}, {"s.png", "neither"}}, 0},
        {"nothing", {}, 0},
    };
    for (const auto& c : cases) {
        Harness h;
        h.server->serve(
            QStringLiteral("https://maps.test/style.json"),
            R"({"sources": {"v": {"type": "vector", "tiles": ["https://t/{z}"]}}, "sprite": "https://maps.test/sprites/s?v=3&access_token={key}"})");
        for (auto it = c.files.begin(); it != c.files.end(); ++it) {
            const QString name = it.key();
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            h.server->serve(QStringLiteral("https://maps.test/sprites/") + name.left(dot) + name.mid(dot) + QStringLiteral("?v=3&access_token=")
                                + kKey,
                            it.value());
        }
        const auto style = h.read(QStringLiteral("https://maps.test/style.json"));
        EXPECT_EQ(style->sprites.has_value() ? style->sprites->pixelRatio : 0, c.ratio) << c.name;
        // Unusable sheets are not worth a warning, even when both variants fail.
        EXPECT_TRUE(h.logger->warnings.isEmpty()) << c.name;
        EXPECT_FALSE(anyLineHasKey(h.logger->all())) << c.name;
    }
}

TEST(StyleAddresses, Rules)
{
    // Full addresses stay as they are, and "//" becomes https even under an http base. A relative
    // reference replaces the last part of the base path and drops the base's query. With an
    // unusable base the reference comes back unchanged.
    struct Case {
        // Both rules have the same signature, so one table can drive them. resolveTemplate differs
        // in keeping the braces of {z}/{x}/{y} intact.
        QString (*rule)(const QString&, const QString&);
        const char* reference;
        const char* base;
        const char* expected;
    } cases[] = {
        {resolveAddress, "https://a.test/x", "https://b.test/", "https://a.test/x"},
        {resolveAddress, "asset://map/x.json", "https://b.test/", "asset://map/x.json"},
        {resolveAddress, "//cdn.test/x", "http://b.test/", "https://cdn.test/x"},
        {resolveAddress, "tiles.json", "https://b.test/styles/a/style.json?key=1", "https://b.test/styles/a/tiles.json"},
        {resolveAddress, "../t.json", "https://b.test/styles/a/style.json", "https://b.test/styles/t.json"},
        {resolveAddress, "/root.json", "https://b.test/styles/a/style.json", "https://b.test/root.json"},
        {resolveAddress, "tiles.json", "not an address", "tiles.json"},
        {resolveAddress, "mapbox://owner.a,owner.b", "https://b.test/styles/a/style.json", "mapbox://owner.a,owner.b"},
        {resolveTemplate, "{z}/{x}/{y}.pbf", "https://b.test/data/tiles.json", "https://b.test/data/{z}/{x}/{y}.pbf"},
        {resolveTemplate, "//b.test/{z}/{x}/{y}", "https://a.test/", "https://b.test/{z}/{x}/{y}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule(QString::fromUtf8(c.reference), QString::fromUtf8(c.base)), QString::fromUtf8(c.expected))
            << c.reference << " against " << c.base;

    const QString base = QStringLiteral("https://api.service.test");
    struct Mapbox {
        const char* address;
        const char* expected;
    } expansions[] = {
        {"mapbox://styles/owner/streets-v12", "https://api.service.test/styles/v1/owner/streets-v12?access_token={key}"},
        {"mapbox://sprites/owner/streets-v12", "https://api.service.test/styles/v1/owner/streets-v12/sprite?access_token={key}"},
        {"mapbox://owner.tileset-1,owner.tileset-2", "https://api.service.test/v4/owner.tileset-1,owner.tileset-2.json?secure&access_token={key}"},
        {"https://elsewhere.test/style.json", "https://elsewhere.test/style.json"},
    };
    for (const auto& e : expansions)
        EXPECT_EQ(expandMapboxUri(QString::fromUtf8(e.address), base), QString::fromUtf8(e.expected)) << e.address;
    // Without a key each placeholder becomes empty, but the parameter itself stays in the address.
    EXPECT_EQ(substituteKey(QStringLiteral("a?access_token={key}&b={key}"), QString()), QStringLiteral("a?access_token=&b="));

    // Just the value is masked, up to the next "&". Parameter names are matched with case, so
    // "Key" is left alone, and an empty value gets no mask.
    struct Redaction {
        const char* text;
        const char* expected;
    } redactions[] = {
        {"https://a.test/x?access_token=abc&style=2", "https://a.test/x?access_token=***&style=2"},
        {"https://a.test/x?key=abc", "https://a.test/x?key=***"},
        {"https://a.test/x?v=1&api_key=abc&z=2", "https://a.test/x?v=1&api_key=***&z=2"},
        {"https://a.test/x?Key=abc", "https://a.test/x?Key=abc"},
        {"https://a.test/x?access_token=", "https://a.test/x?access_token="},
    };
    for (const auto& r : redactions)
        EXPECT_EQ(redactKey(QString::fromUtf8(r.text)), QString::fromUtf8(r.expected)) << r.text;
    // redactLine also masks the bare key outside an address, here the "(abc)" at the end of the
    // line.
    EXPECT_EQ(redactLine(QStringLiteral("failed for https://a.test/?key=abc: refused (abc)"), QStringLiteral("abc")),
              QStringLiteral("failed for https://a.test/?key=***: refused (***)"));
}

// The same fixture from a real server on loopback, through the application's HTTP client.
TEST(StyleReader, ReadsAStyleFromARealServerOnLoopback)
{
    const QByteArray styleJson = fileBytes(testing_support::testDataPath(QStringLiteral("map/style.json")));
    const QByteArray sprite = pngOf(30, 15);
    // The handler below refers to styleJson and sprite, so the server is declared after them and
    // is destroyed first.
    testing_support::FakeHttpServer server;
    server.on("GET", "/*", [&](const testing_support::RecordedRequest& request) {
        // The path comes without the query, so the key in the requested address does not matter to
        // these comparisons.
        const std::string& path = request.path;
        if (path == "/styles/streets/style.json")
            return testing_support::FakeResponse::file(styleJson.toStdString());
        if (path == "/styles/streets/tiles.json")
            return testing_support::FakeResponse::file(R"({"tilejson": "3.0.0", "tiles": ["../../tiles/{z}/{x}/{y}.pbf?key={key}"], "maxzoom": 15})");
        if (path == "/styles/streets/sprites/streets.json")
            return testing_support::FakeResponse::file(R"({"cafe-15": {"x": 0, "y": 0, "width": 15, "height": 15}})");
        if (path == "/styles/streets/sprites/streets.png")
            return testing_support::FakeResponse::file(sprite.toStdString(), "image/png");
        // The @2x sheet ends up here, which sends the reader on to the plain one, as with the fake
        // server.
        return testing_support::FakeResponse::empty(404);
    });
    Harness h;
    const QString base = server.baseUrl();
    // The cache is switched off, so the documents have to come through the real client and its
    // connection.
    StyleReader reader(base + QStringLiteral("/styles/streets/style.json?key=") + kKey, kKey, {}, h.logger,
                       std::make_shared<CoreTileHttpClient>(std::make_shared<net::HttpClient>()), false);
    reader.setSourceFactory(h.sources);
    const auto style = runTask(reader.read());
    ASSERT_TRUE(style);
    EXPECT_EQ(style->name, QStringLiteral("Kadikoy Streets"));
    // The template resolves against the address the server was given at run time, so the expected
    // text is built from the same base.
    EXPECT_EQ(addressOf(style->tileProviders[QStringLiteral("streets")]), base + QStringLiteral("/tiles/{z}/{x}/{y}.pbf?key=") + kKey);
    ASSERT_TRUE(style->sprites.has_value());
    EXPECT_EQ(style->sprites->image.size(), QSize(30, 15));
    EXPECT_FALSE(anyLineHasKey(h.logger->all()));
    style->dispose();
}
