// The map view end to end: a style and a PMTiles archive (or tile addresses) served by a real
// server on loopback, read by the style reader through the application's HTTP client, loaded,
// prepared on workers, rendered by the pump and painted by the view.

#include "map_fixture_world.h"

#include "map_tiles/layer/render_job.h"
#include "map_tiles/provider/core_tile_http_client.h"
#include "map_tiles/style/style_reader.h"
#include "map_tiles/view/map_view.h"
#include "net/http_client.h"

#include "support/fake_http_server.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace map_testing;
using maps::GeoPoint;
using maps::MapView;
using maps::TileKey;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// These three repeat the hex colours in probeStyle; change both together.
const QColor kWater(0x1e, 0x64, 0xc8);
const QColor kLand(0xf0, 0xe6, 0xc8);
const QColor kRoad(0xc8, 0x32, 0x32);

// Builds a style of water, land and a half-transparent road over one source. The source is
// inserted as JSON, and extraLayers is pasted straight after the road layer, so it has to begin
// with a comma. The opacity of 0.6 makes a road drawn twice come out darker than one drawn once.
QByteArray probeStyle(const QString& source, const std::string& extraLayers = {})
{
    const std::string text = R"({"version": 8, "name": "Probe", "sources": {"city": )" + source.toStdString() + R"(},
        "layers": [
          {"id": "water", "type": "fill", "source": "city", "source-layer": "water", "paint": {"fill-color": "#1e64c8"}},
          {"id": "land", "type": "fill", "source": "city", "source-layer": "land", "paint": {"fill-color": "#f0e6c8"}},
          {"id": "road", "type": "line", "source": "city", "source-layer": "roads",
           "paint": {"line-color": "#c83232", "line-width": 10, "line-opacity": 0.6}})"
                             + extraLayers + "]}";
    return QByteArray::fromStdString(text);
}

QString reviewPath(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

/// Serves a style, a PMTiles archive and tile addresses of the fixture world; one tile address can
/// be held back until released.
struct MapServer {
    // Must stay above archive, whose initialiser reads it.
    FixtureWorld world;
    QByteArray style;
    QByteArray archive = world.archive();
    // Atomic because the request handler polls these two while the test changes them.
    std::atomic<bool> holding {false};
    std::atomic<bool> released {false};
    // A plain string, so it has to be set before holding becomes true. The handler reads holding
    // first and looks at this path only when that is set.
    QString heldPath;
    // Declared last, so it is destroyed first, while the members its handler reads through this
    // still exist.
    std::unique_ptr<testing_support::FakeHttpServer> server;

    explicit MapServer(QByteArray styleJson)
        : style(std::move(styleJson))
    {
        server = std::make_unique<testing_support::FakeHttpServer>();
        server->on("GET", "/*", [this](const testing_support::RecordedRequest& request) {
            const QString path = QString::fromStdString(request.path);
            static const QRegularExpression tilePath(QStringLiteral("^/tiles/(\\d+)/(\\d+)/(\\d+)\\.pbf$"));
            if (path == QLatin1String("/style.json"))
                return testing_support::FakeResponse::file(style.toStdString(), "application/json");
            if (path == QLatin1String("/city.pmtiles"))
                return testing_support::FakeResponse::file(archive.toStdString());
            if (const auto match = tilePath.match(path); match.hasMatch()) {
                if (holding && path == heldPath) {
                    // Waits in steps of 10 ms for at most 800 rounds, about 8 seconds, then
                    // answers anyway, so a test that fails before releasing the tile does not
                    // block the server for good.
                    for (int i = 0; i < 800 && !released; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                // The fixture gives empty bytes where it has no tile, and those are answered with
                // 404 and not with an empty body.
                const QByteArray tile = world.tileBytes(match.captured(1).toInt(), match.captured(2).toLongLong(), match.captured(3).toLongLong());
                if (tile.isEmpty())
                    return testing_support::FakeResponse::empty(404);
                return testing_support::FakeResponse::file(tile.toStdString());
            }
            return testing_support::FakeResponse::empty(404);
        });
    }
    // Lets a held request leave its wait before the server member is destroyed.
    ~MapServer() { released = true; }

    [[nodiscard]] QString base() const { return server->baseUrl(); }
};

// Reads the style through the real HTTP client, turns it into layer options and shows an 800 by
// 600 view with them. The MapServer has to be declared before it, so that it still answers while
// this view is alive.
struct ViewHarness {
    std::shared_ptr<SilentLogger> logger = std::make_shared<SilentLogger>();
    std::shared_ptr<maps::Style> style;
    MapView view;

    explicit ViewHarness(const QString& styleAddress, std::function<void(maps::VectorTileLayerOptions&)> adjust = {})
    {
        maps::installCoreTileHttpClient();
        auto client = std::make_shared<maps::CoreTileHttpClient>(std::make_shared<net::HttpClient>());
        maps::StyleReader reader(styleAddress, std::nullopt, {}, logger, client, false);
        // Blocks until the style has been read, because the options below are built from it.
        style = runTask(reader.read());
        auto options = maps::VectorTileLayerOptions::forStyle(*style);
        options.logger = logger;
        options.diskCacheOpener = [](maps::LoggerPtr) -> QCoro::Task<maps::ByteCachePtr> { co_return maps::ByteCachePtr(); };
        options.rasterCacheBytes = 0; // every test renders afresh
        // Runs after the defaults are set and before the options become const, so a test can
        // replace any of them.
        if (adjust)
            adjust(options);
        view.resize(800, 600);
        view.setBackgroundColor(QColor(0xdd, 0xdd, 0xdd));
        view.setZoomLimits(4, 20);
        view.setLayerOptions(std::make_shared<const maps::VectorTileLayerOptions>(std::move(options)));
        view.show();
    }
    ~ViewHarness()
    {
        // The layer goes before the style is disposed of, because it was built from that style's
        // options.
        view.clearLayer();
        if (style)
            style->dispose();
    }

    maps::VectorTileLayer& layer() { return *view.layer(); }

    // Gives false after 15 seconds without settling, and leaves it to the caller to fail the test.
    bool settle()
    {
        return waitUntil([this] { return layer().isSettled(); }, 15000);
    }

    QImage showAt(const GeoPoint& centre, double zoom)
    {
        view.moveTo(centre, zoom);
        // ASSERT cannot be used in a function that returns a value, so after a timeout the failure
        // is noted and the unfinished view is still returned as an image.
        EXPECT_TRUE(settle()) << "zoom " << zoom;
        return view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    // Uses the camera as it is now, so positions taken before a move do not fit the picture after
    // it.
    QPointF at(const GeoPoint& point) const { return view.camera().positionOf(point); }
};

// The colour of one layer of paint over an opaque ground, channel by channel. The road at 0.6 over
// land gives red 200 * 0.6 + 240 * 0.4 = 216, green 122 and blue 110.
QColor blended(QColor over, double alpha, QColor under)
{
    auto mix = [alpha](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

TEST(MapView, RendersTheFixtureAtThreeZoomsWithKnownColours)
{
    MapServer server(probeStyle(QStringLiteral(R"({"type": "vector", "url": "pmtiles://city.pmtiles"})")));
    ViewHarness h(server.base() + QStringLiteral("/style.json"));
    const FixtureWorld& w = server.world;
    const QColor roadOnLand = blended(kRoad, 0.6, kLand);
    const QColor background(0xdd, 0xdd, 0xdd);

    // Places are given in world pixels of zoom 13, so one set of coordinates serves the three
    // zooms. A step of 1 is half a view pixel at zoom 12, 2 at zoom 14 and 8 at zoom 16.
    struct Probe {
        const char* what;
        double x13;
        double y13;
        QColor expected;
    };
    struct View {
        double zoom;
        double centreX13;
        std::vector<Probe> probes;
    };
    // The road lies 20 zoom-13 pixels below the centre row: 10 view pixels at zoom 12, 40 at zoom
    // 14 and 160 at zoom 16. That keeps it on screen in the three views and clear of the land
    // probes.
    const double y0 = w.roadY() - 20; // the view's centre row
    const std::vector<View> views {
        {12,
         w.boundary + 400,
         {{"water", w.shore() - 50, y0 - 80, kWater},
          {"land", w.boundary + 200, y0 - 80, kLand},
          {"road centre", w.boundary + 200, w.roadY(), roadOnLand},
          {"no tile", w.cut() + 80, y0 - 80, background}}},
        {14,
         w.boundary - 250,
         {{"water", w.shore() - 20, y0 - 40, kWater},
          {"land", w.boundary - 150, y0 - 40, kLand},
          {"road centre", w.boundary - 100, w.roadY(), roadOnLand}}},
        {16, w.boundary - 250, {{"land", w.boundary - 240, y0 + 5, kLand}, {"road centre", w.boundary - 230, w.roadY(), roadOnLand}}},
    };
    for (const View& v : views) {
        const QImage image = h.showAt(w.geo(v.centreX13, y0), v.zoom);
        ASSERT_TRUE(image.save(reviewPath(QStringLiteral("map-view-z%1.png").arg(int(v.zoom)))));
        for (const Probe& p : v.probes) {
            const QPointF position = h.at(w.geo(p.x13, p.y13));
            // Stops here if a probe has left the view, since there would be no pixel to compare.
            ASSERT_TRUE(QRectF(0, 0, 800, 600).contains(position)) << p.what;
            EXPECT_TRUE(near(pixel(image, position.x(), position.y()), p.expected, 4))
                << "zoom " << v.zoom << " " << p.what << ": " << describe(pixel(image, position.x(), position.y())) << " expected "
                << describe(p.expected);
        }
    }
    EXPECT_EQ(h.layer().failedJobs(), 0);
}

// Walks along the middle of the road pixel by pixel. A gap would show land, (240, 230, 200), and a
// second stroke over the first about (206, 79, 74); both are far outside the tolerance of 4 around
// the expected (216, 122, 110).
TEST(MapView, ARoadAcrossTileEdgesHasNoGapAndNoDoubleStroke)
{
    MapServer server(probeStyle(QStringLiteral(R"({"type": "vector", "url": "pmtiles://city.pmtiles"})")));
    ViewHarness h(server.base() + QStringLiteral("/style.json"));
    const FixtureWorld& w = server.world;
    const QColor roadOnLand = blended(kRoad, 0.6, kLand);
    for (double zoom : {14.0, 15.5, 17.0}) {
        const QImage image = h.showAt(w.geo(w.boundary, w.roadY()), zoom);
        const double y = h.at(w.geo(w.boundary, w.roadY())).y();
        // At zoom 14 the point 240 pixels before the boundary lies at 400 - 480 = -80, outside the
        // image, so the walk starts at 2. The higher zooms push it further left still.
        const double fromX = std::max(2.0, h.at(w.geo(w.boundary - 240, w.roadY())).x() + 8);
        // Display tile edges in view pixels: whole multiples of the tile width at this zoom.
        const double tileWidth = 256 * std::exp2(zoom - std::floor(zoom));
        const double centreX = maps::MapCamera::project(h.view.camera().center, zoom).x();
        int crossed = 0;
        // Turns the start of the walk into a world position, rounds it up to the next tile edge
        // and steps on while the edge is inside the walked part. At zoom 15.5 tiles are about 362
        // pixels wide, so the 796 pixels hold at least two edges.
        for (double edge = std::ceil((centreX - 400 + fromX) / tileWidth) * tileWidth; edge - centreX + 400 < 798; edge += tileWidth)
            ++crossed;
        for (double x = fromX; x < 798; x += 1) {
            const QColor seen = pixel(image, x, y);
            EXPECT_TRUE(near(seen, roadOnLand, 4)) << "zoom " << zoom << " x " << x << ": " << describe(seen);
        }
        // Without an edge in the walked part, the colour checks above would prove nothing about
        // tile edges.
        EXPECT_GE(crossed, 1) << zoom;
    }
}

TEST(MapView, AMissingTileShowsItsParentScaledUpUntilItArrives)
{
    MapServer server(probeStyle(QStringLiteral(R"({"type": "vector", "tiles": ["/tiles/{z}/{x}/{y}.pbf"], "minzoom": 11, "maxzoom": 13})")));
    // Relative tile addresses resolve against the style's address.
    ViewHarness h(server.base() + QStringLiteral("/style.json"));
    const FixtureWorld& w = server.world;
    const GeoPoint centre = w.geo(w.boundary - 100, w.roadY());
    h.showAt(centre, 13.5); // data of zoom 12 is now in memory

    // The zoom-13 data tile under the centre is held back.
    const QPointF data13 = maps::MapCamera::project(centre, 13);
    // Dividing by 256 and dropping the fraction gives the tile that contains the point.
    const TileKey held(13, qint64(data13.x() / 256), qint64(data13.y() / 256));
    // Set before holding, which is what makes the handler look at it.
    server.heldPath = QStringLiteral("/tiles/%1/%2/%3.pbf").arg(held.z()).arg(held.x()).arg(held.y());
    server.holding = true;
    // Moves without settling, since the view cannot settle while the tile is held.
    h.view.moveTo(centre, 14.5);
    const QPointF data14 = maps::MapCamera::project(centre, 14);
    const TileKey shown(14, qint64(data14.x() / 256), qint64(data14.y() / 256));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The queue has to be empty as well, so that the picture taken next is the finished
            // placeholder and not one about to be replaced.
            const auto tile = h.layer().currentTile(shown);
            return tile && !tile->image.isNull() && tile->placeholder && h.layer().renderQueue().isEmpty();
        },
        10000));
    const QImage waiting = h.view.grab().toImage();
    const QPointF road = h.at(w.geo(w.boundary - 100, w.roadY()));
    EXPECT_TRUE(near(pixel(waiting, road.x(), road.y()), blended(kRoad, 0.6, kLand), 4)) << describe(pixel(waiting, road.x(), road.y()));
    // The tile still waits for its own data although it already has an image to show.
    EXPECT_EQ(h.layer().currentTile(shown)->state, maps::DisplayTileState::loading);

    server.released = true;
    ASSERT_TRUE(h.settle());
    const auto tile = h.layer().currentTile(shown);
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->placeholder);
    EXPECT_EQ(tile->state, maps::DisplayTileState::ready);
}

/// Lays out one candidate per tile at its centre; throws for the tiles it is told to.
class ProbeLabels final : public maps::LabelEngine {
public:
    // May be left empty, in which case no tile fails.
    std::function<bool(const TileKey&)> failsFor;
    int laidOut = 0;
    std::size_t lastCandidates = 0;

    // Throws before counting, so laidOut holds the successful layouts alone. The anchor (128, 128)
    // is the middle of a 256 pixel tile.
    maps::SymbolList layout(const maps::DisplayTileData& data, const maps::Theme&, double) override
    {
        if (failsFor && failsFor(data.key))
            throw std::runtime_error("text-field cannot be evaluated");
        ++laidOut;
        auto symbol = std::make_shared<maps::SymbolInstance>();
        symbol->anchor = {128, 128};
        symbol->text = QStringLiteral("Moda");
        return {symbol};
    }
    // Takes one symbol before it asks about the budget, so a call moves on even when the time is
    // already spent. With three symbols, a start of 0 and no time left it returns 1, the place to
    // resume from.
    int prewarm(const maps::SymbolList& symbols, int start, const std::function<bool()>& overBudget, double) override
    {
        int i = start;
        do {
            ++i;
        } while (i < int(symbols.size()) && !overBudget());
        return i;
    }
    // Draws nothing and accepts all candidates as placed. The count is overwritten by each paint,
    // so it describes the latest one.
    std::vector<maps::PlacedSymbol> paint(QPainter&, qint64, qint64, const QSizeF&, const maps::SpriteAtlas*, double, double,
                                          const std::vector<maps::PlacedSymbol>& candidates) override
    {
        lastCandidates = candidates.size();
        return candidates;
    }
    bool placementPending() const override { return false; }
    bool hasActiveFades() const override { return false; }
    void reset() override { }
    void dispose() override { }
};

// Makes the labels of one tile fail and checks that the failure is counted and logged once, that
// the tile keeps its image and that the other tiles get their labels.
TEST(MapView, ARenderErrorInOneJobNeverStopsThePump)
{
    MapServer server(
        probeStyle(QStringLiteral(R"({"type": "vector", "url": "pmtiles://city.pmtiles"})"),
                   R"(, {"id": "names", "type": "symbol", "source": "city", "source-layer": "roads", "layout": {"text-field": "{name}"}})"));
    const FixtureWorld& w = server.world;
    const GeoPoint centre = w.geo(w.boundary - 100, w.row);
    const QPointF centre14 = maps::MapCamera::project(centre, 14);
    // The tile under the view's centre at zoom 14.2, where level 14 is displayed, so it is sure to
    // be among the tiles laid out.
    const TileKey failing(14, qint64(centre14.x() / 256), qint64(centre14.y() / 256));
    ProbeLabels* labels = nullptr;
    ViewHarness h(server.base() + QStringLiteral("/style.json"), [&](maps::VectorTileLayerOptions& options) {
        options.labels = [&labels, failing] {
            auto engine = std::make_unique<ProbeLabels>();
            engine->failsFor = [failing](const TileKey& key) { return key == failing; };
            // Taken before the engine is handed over. The layer owns it from then on, so the
            // pointer is good only until the harness clears the layer.
            labels = engine.get();
            return engine;
        };
    });
    h.showAt(centre, 14.2);
    ASSERT_TRUE(labels);
    EXPECT_EQ(h.layer().failedJobs(), 1);
    ASSERT_EQ(h.logger->warnings.size(), 1);
    EXPECT_TRUE(h.logger->warnings.front().startsWith(QStringLiteral("render job of TileKey(14/")));
    EXPECT_TRUE(h.logger->warnings.front().endsWith(QStringLiteral("text-field cannot be evaluated")));
    // Every other tile got its labels, and the failing one still shows its image.
    const auto keys = h.layer().currentKeys();
    // One layout for each current tile but the failing one, which also shows that no tile was laid
    // out twice.
    EXPECT_EQ(labels->laidOut, int(keys.size()) - 1);
    const auto tile = h.layer().currentTile(failing);
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->image.isNull());
    EXPECT_TRUE(tile->symbols.empty());
    // Paints at once, so the count read next comes from a frame with all jobs finished. A laid-out
    // tile gives one candidate, hence one fewer than there are tiles.
    h.view.repaint();
    EXPECT_EQ(labels->lastCandidates, keys.size() - 1);
}

TEST(MapView, ZoomingKeepsTheOldLevelUntilTheNewOneIsReady)
{
    MapServer server(probeStyle(QStringLiteral(R"({"type": "vector", "url": "pmtiles://city.pmtiles"})")));
    ViewHarness h(server.base() + QStringLiteral("/style.json"));
    const FixtureWorld& w = server.world;
    const GeoPoint centre = w.geo(w.boundary - 100, w.row);
    // Zoom 13.7 displays tiles of level 13 and 14.2 those of level 14, so the small move below
    // changes the level.
    h.showAt(centre, 13.7);
    const auto before = h.layer().currentKeys();
    // The retained tiles are read straight after the move, before waiting lets the new level
    // finish and the old one go.
    h.view.moveTo(centre, 14.2);
    // The whole previous level is kept (those still in view), none of it loading anew.
    const auto retained = h.layer().retainedKeys();
    EXPECT_FALSE(retained.empty());
    for (const TileKey& key : retained) {
        EXPECT_EQ(key.z(), 13);
        EXPECT_NE(std::find(before.begin(), before.end(), key), before.end());
    }
    ASSERT_TRUE(h.settle());
    EXPECT_TRUE(h.layer().retainedKeys().empty());
    for (const TileKey& key : h.layer().currentKeys())
        EXPECT_EQ(key.z(), 14);
}

} // namespace
