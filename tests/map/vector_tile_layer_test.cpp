// The layer's life: stores by the sources the style uses, the finished-tile cache across layers,
// reconfiguration, suspension and the render pump's gate, over an in-memory provider.

#include "map_test_support.h"
#include "render_fixture.h"

#include "map_tiles/layer/render_job.h"
#include "map_tiles/layer/vector_tile_layer.h"

#include "support/run_task.h"
#include "support/test_clock.h"

#include <QDir>
#include <QPainter>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace map_testing;
using maps::AppLifecycle;
using maps::TileKey;
using maps::VectorTileLayer;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

/// Serves the same small tile everywhere and counts loads.
class MemoryProvider final : public maps::VectorTileProvider {
public:
    explicit MemoryProvider(QString key)
        : m_key(std::move(key))
    {
    }
    int minzoom() const override { return 0; }
    int maxzoom() const override { return 14; }
    QString cacheKey() const override { return m_key; }
    QCoro::Task<maps::TileResponse> load(TileKey, core::CancellationTokenPtr) override
    {
        ++loads;
        co_return maps::TileResponse::data(
            tile({namedLayer(QStringLiteral("land"), {polygonFeature({{{-64, -64}, {4160, -64}, {4160, 4160}, {-64, 4160}}})})}));
    }
    void dispose() override { disposed = true; }
    int loads = 0;
    bool disposed = false;

private:
    QString m_key;
};

int g_unique = 0;

struct Fixture {
    std::shared_ptr<MemoryProvider> used = std::make_shared<MemoryProvider>(QStringLiteral("memory://used/%1").arg(++g_unique));
    std::shared_ptr<MemoryProvider> unused = std::make_shared<MemoryProvider>(QStringLiteral("memory://unused/%1").arg(g_unique));
    std::shared_ptr<SilentLogger> logger = std::make_shared<SilentLogger>();

    maps::LayerOptionsPtr options(qint64 rasterCacheBytes = 0, std::shared_ptr<const maps::SpriteAtlas> sprites = {},
                                  std::shared_ptr<const maps::Theme> theme = {}) const
    {
        auto o = std::make_shared<maps::VectorTileLayerOptions>();
        o->theme = theme
                       ? theme
                       : themeOf(R"([{"id": "land", "type": "fill", "source": "city", "source-layer": "land", "paint": {"fill-color": "#f0e6c8"}}])");
        o->tileProviders = std::make_shared<const maps::TileProviders>(
            QHash<QString, maps::VectorTileProviderPtr> {{QStringLiteral("city"), used}, {QStringLiteral("elsewhere"), unused}});
        o->rasterSources = std::make_shared<const maps::RasterSources>();
        o->sprites = std::move(sprites);
        o->rasterCacheBytes = rasterCacheBytes;
        o->logger = logger;
        o->diskCacheOpener = [](maps::LoggerPtr) -> QCoro::Task<maps::ByteCachePtr> { co_return maps::ByteCachePtr(); };
        return o;
    }
};

maps::MapCamera camera(double zoom = 14.3)
{
    maps::MapCamera c;
    c.center = {40.9871, 29.0267};
    c.zoom = zoom;
    c.viewSize = {600, 400};
    return c;
}

bool settle(VectorTileLayer& layer)
{
    return waitUntil([&] { return layer.isSettled(); }, 10000);
}

// The layer's disk cache options reach the shared tile cache: the first layer to open it sets its
// size limit and the lifetime of its entries.
TEST(VectorTileLayer, TheSharedDiskCacheTakesTheLayersLimitAndLifetime)
{
    const map_testing::OwnSupportFolder support;
    const QString folder = maps::defaultTileCacheFolder();
    ASSERT_FALSE(folder.isEmpty());
    QDir(folder).removeRecursively();
    maps::DiskCacheRegistry::resetForTests();
    const std::shared_ptr<void> cleanUp(nullptr, [folder](void*) {
        QDir(folder).removeRecursively();
        maps::DiskCacheRegistry::resetForTests();
    });

    Fixture f;
    auto options = std::make_shared<maps::VectorTileLayerOptions>(*f.options());
    options->diskCacheOpener = nullptr; // the shared cache, as the pin picker's layer opens it
    options->diskCacheBytes = 4096;
    options->diskCacheMaxAgeSeconds = 60;
    std::shared_ptr<maps::DiskCache> shared;
    {
        VectorTileLayer layer(options);
        layer.attach();
        layer.build(camera(), 1);
        ASSERT_TRUE(settle(layer));
        // The layer opened the process's one cache; asking again with other values shares it.
        shared = runTask(maps::DiskCacheRegistry::obtain(f.logger));
        layer.detach();
    }
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->maxBytes(), 4096);
    EXPECT_EQ(shared->lifetimeSeconds(), 60);
    EXPECT_TRUE(waitUntil([&] { return !shared->isSweeping(); }));

    // An entry is fresh for the layer's minute, not for the default fortnight. The clock starts
    // now: a tile write of the layer still landing may start a sweep that trims the folder to its
    // 4 KB from the oldest entry on, which must not be this one.
    testing_support::TestClock clock(QDateTime::currentDateTimeUtc());
    runTask(shared->put(QStringLiteral("tile"), QByteArray("bytes")));
    clock.advance(60 * 1000);
    EXPECT_EQ(runTask(shared->get(QStringLiteral("tile"))), QByteArray("bytes"));
    clock.advance(1000);
    EXPECT_EQ(runTask(shared->get(QStringLiteral("tile"))), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !shared->isSweeping(); }));
}

TEST(VectorTileLayer, OnlySourcesTheStyleUsesGetStores)
{
    Fixture f;
    VectorTileLayer layer(f.options());
    layer.attach();
    EXPECT_EQ(layer.vectorStores().size(), 1u);
    EXPECT_TRUE(layer.vectorStores().count(QStringLiteral("city")));
    layer.build(camera(), 1);
    ASSERT_TRUE(settle(layer));
    EXPECT_GT(f.used->loads, 0);
    EXPECT_EQ(f.unused->loads, 0);
    for (const TileKey& key : layer.currentKeys())
        EXPECT_EQ(layer.currentTile(key)->state, maps::DisplayTileState::ready);
    layer.detach();
    EXPECT_TRUE(layer.vectorStores().empty());
}

TEST(VectorTileLayer, ANewLayerForTheSameStyleRestoresFinishedTiles)
{
    Fixture f;
    const auto options = f.options(-1);
    {
        VectorTileLayer first(options);
        first.attach();
        first.build(camera(), 1);
        ASSERT_TRUE(settle(first));
    }
    VectorTileLayer second(options);
    second.attach();
    second.build(camera(), 1);
    // Restored at once, without a render job: the images are there before any frame.
    EXPECT_TRUE(second.renderQueue().isEmpty());
    for (const TileKey& key : second.currentKeys())
        EXPECT_FALSE(second.currentTile(key)->image.isNull()) << key.toString().toStdString();
    // A layer without the cache renders again.
    VectorTileLayer third(f.options(0));
    third.attach();
    third.build(camera(), 1);
    EXPECT_FALSE(third.renderQueue().isEmpty());
}

TEST(VectorTileLayer, SpritesAloneRefreshTilesWhileAnotherThemeRebuildsTheStores)
{
    Fixture f;
    const auto options = f.options();
    VectorTileLayer layer(options);
    layer.attach();
    layer.build(camera(), 1);
    ASSERT_TRUE(settle(layer));
    const int generation = layer.generation();
    const auto tile = layer.currentTile(layer.currentKeys().front());
    const int epoch = tile->epoch;

    auto sprites = std::make_shared<maps::SpriteAtlas>();
    auto withSprites = std::make_shared<maps::VectorTileLayerOptions>(*options);
    withSprites->sprites = sprites;
    layer.reconfigure(withSprites);
    EXPECT_EQ(layer.generation(), generation);
    EXPECT_EQ(tile->epoch, epoch + 1);
    EXPECT_EQ(layer.currentTile(tile->key), tile);

    auto newTheme = std::make_shared<maps::VectorTileLayerOptions>(*withSprites);
    newTheme->theme = std::make_shared<const maps::Theme>(*withSprites->theme); // equal, but a new object
    layer.reconfigure(newTheme);
    EXPECT_EQ(layer.generation(), generation + 1);
    EXPECT_TRUE(layer.currentKeys().empty());
    layer.build(camera(), 1);
    ASSERT_TRUE(settle(layer));
}

// Switching the finished-tile cache off releases what the old configuration kept there, also when
// the new configuration renders at another ratio than the old one did.
TEST(VectorTileLayer, SwitchingTheResultCacheOffReleasesTheOldConfigurationsTiles)
{
    for (const bool deviceResolutionAfter : {true, false}) {
        SCOPED_TRACE(deviceResolutionAfter ? "same ratio" : "ratio 1 after");
        Fixture f;
        const auto options = f.options(-1);
        VectorTileLayer layer(options);
        layer.attach();
        layer.build(camera(), 2);
        ASSERT_TRUE(settle(layer));
        const auto cache = maps::TileResultCache::forSignature(VectorTileLayer::signatureOf(*options, 2),
                                                               VectorTileLayer::autoRasterCacheBytesFor(camera().viewSize, 2));
        ASSERT_GT(cache->size(), 0);

        auto off = std::make_shared<maps::VectorTileLayerOptions>(*options);
        off->rasterCacheBytes = 0;
        off->deviceResolution = deviceResolutionAfter;
        layer.reconfigure(off);
        EXPECT_EQ(cache->size(), 0);
        layer.detach();
    }
}

TEST(VectorTileLayer, ThePumpWaitsWhileTheApplicationIsAwayAndImagesAreRedoneOncePerSuspension)
{
    VectorTileLayer::resetSuspensionForTests();
    Fixture f;
    VectorTileLayer layer(f.options());
    layer.attach();
    layer.applicationLifecycleChanged(AppLifecycle::hidden);
    layer.build(camera(), 1);
    // Loads go on, rendering waits.
    ASSERT_TRUE(waitUntil([&] { return layer.loadsInFlight() == 0 && !layer.renderQueue().isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(layer.renderTickerRunning());
    const std::size_t queued = layer.renderQueue().size();
    EXPECT_GT(queued, 0u);

    layer.applicationLifecycleChanged(AppLifecycle::resumed);
    ASSERT_TRUE(settle(layer));
    const auto tile = layer.currentTile(layer.currentKeys().front());
    const int epoch = tile->epoch;
    // Going inactive and back raises no suspension and redoes nothing.
    layer.applicationLifecycleChanged(AppLifecycle::inactive);
    layer.applicationLifecycleChanged(AppLifecycle::resumed);
    EXPECT_EQ(tile->epoch, epoch);
    // A pause makes the images suspect: redone once on resume, without a fade.
    layer.applicationLifecycleChanged(AppLifecycle::paused);
    layer.applicationLifecycleChanged(AppLifecycle::resumed);
    EXPECT_EQ(tile->epoch, epoch + 1);
    layer.applicationLifecycleChanged(AppLifecycle::resumed);
    EXPECT_EQ(tile->epoch, epoch + 1);
    ASSERT_TRUE(settle(layer));
    EXPECT_FALSE(tile->fadeStartUs.has_value());
    VectorTileLayer::resetSuspensionForTests();
}

TEST(VectorTileLayer, BackgroundOfTheStyleIsPaintedWhenItShows)
{
    Fixture f;
    const QColor paper(0xee, 0xe8, 0xd5);
    auto theme = themeOf(R"([{"id": "b", "type": "background", "paint": {"background-color": "#eee8d5"}},
        {"id": "land", "type": "fill", "source": "city", "source-layer": "land", "paint": {"fill-color": "#f0e6c8", "fill-opacity": 0}}])");
    VectorTileLayer layer(f.options(0, {}, theme));
    layer.attach();
    QImage frame(200, 100, QImage::Format_ARGB32);
    frame.fill(Qt::black);
    {
        QPainter painter(&frame);
        layer.paint(painter, QSizeF(frame.size()), camera());
    }
    EXPECT_EQ(frame.pixelColor(10, 10), paper);
    auto clearTheme = themeOf(R"x([{"id": "b", "type": "background", "paint": {"background-color": "rgba(0,0,0,0)"}}])x");
    VectorTileLayer clear(f.options(0, {}, clearTheme));
    clear.attach();
    frame.fill(Qt::black);
    {
        QPainter painter(&frame);
        clear.paint(painter, QSizeF(frame.size()), camera());
    }
    EXPECT_EQ(frame.pixelColor(10, 10), QColor(Qt::black));
}

} // namespace
