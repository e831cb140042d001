// Map rendering. (1) Rasterising a dense city tile (10,000 features: buildings, land use and roads,
// with filters, matches and zoom interpolations evaluated) beside plain QPainter drawing of the
// same decoded geometry with fixed pens and brushes, in the same run: target 1.5 or less.
// (2) A full 1600 × 1000 repaint of the map layer after a pan, once its tiles are prepared
// (camera update, grid, restored tiles and painting): target under one 16 ms frame.

#include "base/json.h"
#include "map_tiles/layer/vector_tile_layer.h"
#include "map_tiles/render/tile_rasterizer.h"
#include "map_tiles/style/theme_reader.h"

#include "support/ratio_reporter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <random>

namespace {

using namespace maps;

// Times three kinds of map drawing and compares them with their targets. The first two benchmarks
// draw one shared synthetic tile, once through the styled rasteriser and once with bare painter
// calls, so their times can be divided. The third feeds a real tile layer from an in-memory
// provider with hand-encoded tiles, warms it at two camera positions and then jumps between them,
// adding its samples to a global list. The main function runs the benchmarks first and reads the
// ratio and that list afterwards.
constexpr int kBuildings = 6000;
constexpr int kLanduse = 1000;
constexpr int kRoads = 3000;
// Pixels per logical pixel: a 256-unit tile becomes an image 512 pixels wide in both tile
// benchmarks.
constexpr double kRatio = 2;
// Used for the prepared tile and for the display tile alike, so the data covers exactly the area
// drawn.
const TileKey kKey(13, 4760, 3075);

// The source name "city" and the source-layer names must match those used by the benchmarks below.
// Neither filter drops a generated feature, so the filters cost time without reducing the drawing.
// At zoom 13 a primary road is about 2.48 wide: the exponential step is (1.5 - 1) / (1.5^6 - 1),
// about 0.048, of the way from 2 to 12.
const char* kStyle = R"({"version": 8, "name": "bench", "layers": [
  {"id": "background", "type": "background", "paint": {"background-color": "#f2efe9"}},
  {"id": "landuse", "type": "fill", "source": "city", "source-layer": "landuse",
   "paint": {"fill-color": ["match", ["get", "class"], "park", "#c8e2b4", "water", "#aad3df", "#e0dbd0"]}},
  {"id": "building", "type": "fill", "source": "city", "source-layer": "building", "filter": [">", ["get", "height"], 0],
   "paint": {"fill-color": "#d9d0c9", "fill-opacity": ["interpolate", ["linear"], ["zoom"], 13, 0.6, 16, 1]}},
  {"id": "road", "type": "line", "source": "city", "source-layer": "road", "filter": ["!=", ["get", "class"], "path"],
   "layout": {"line-join": "round"},
   "paint": {"line-color": ["match", ["get", "class"], "primary", "#fcd6a4", "secondary", "#f7fabf", "#ffffff"],
             "line-width": ["interpolate", ["exponential", 1.5], ["zoom"], 12, ["match", ["get", "class"], "primary", 2, 1], 18, 12]}}
]})";

Theme& theme()
{
    static Theme t = [] { return ThemeReader().read(Json::parse(kStyle)); }();
    return t;
}

// Built once from a fixed seed and then shared, so both tile benchmarks draw identical geometry.
// Any change in the order of the random draws changes every shape after it.
PreparedTilePtr denseTile()
{
    static PreparedTilePtr dense = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> at(0, 4096);
        std::uniform_real_distribution<float> size(8, 60);
        auto box = [](PreparedFeature& f) {
            // The bounds start inside out, so the first point replaces all four. A feature without
            // points would keep them that way.
            f.minX = f.minY = 1e9f;
            f.maxX = f.maxY = -1e9f;
            for (const auto& part : f.geometry) {
                for (std::size_t i = 0; i + 1 < part.size(); i += 2) {
                    f.minX = std::min(f.minX, part[i]);
                    f.maxX = std::max(f.maxX, part[i]);
                    f.minY = std::min(f.minY, part[i + 1]);
                    f.maxY = std::max(f.maxY, part[i + 1]);
                }
            }
        };
        auto square = [&](float s) {
            // Two statements, not two arguments, fix which draw is x and which is y.
            const float x = at(random);
            const float y = at(random);
            // Four corners without repeating the first; whoever draws the ring has to close it.
            // Squares near the right or bottom edge reach past 4096.
            return std::vector<float> {x, y, x + s, y, x + s, y + s, x, y + s};
        };
        auto tile = std::make_shared<PreparedTile>();
        tile->key = kKey;
        PreparedSourceLayer landuse;
        const QString classes[] = {QStringLiteral("park"), QStringLiteral("water"), QStringLiteral("residential")};
        for (int i = 0; i < kLanduse; ++i) {
            PreparedFeature f;
            f.type = PreparedGeomType::polygon;
            // Sides of 24 to 180 tile units, against 8 to 60 for buildings.
            f.geometry = {square(size(random) * 3)};
            f.properties.insert(QStringLiteral("class"), Value(classes[i % 3]));
            box(f);
            landuse.features.push_back(std::move(f));
        }
        PreparedSourceLayer buildings;
        for (int i = 0; i < kBuildings; ++i) {
            PreparedFeature f;
            f.type = PreparedGeomType::polygon;
            f.geometry = {square(size(random))};
            // Heights run from 3 to 22, so all pass the style's "greater than 0" filter.
            f.properties.insert(QStringLiteral("height"), Value(qint64(3 + i % 20)));
            box(f);
            buildings.features.push_back(std::move(f));
        }
        PreparedSourceLayer roads;
        // "minor" stands twice so that half the roads, 1,500, take the fallback colour and width;
        // primary and secondary get 750 each.
        const QString roadClasses[] = {QStringLiteral("primary"), QStringLiteral("secondary"), QStringLiteral("minor"), QStringLiteral("minor")};
        for (int i = 0; i < kRoads; ++i) {
            PreparedFeature f;
            f.type = PreparedGeomType::line;
            std::vector<float> line;
            float x = at(random);
            float y = at(random);
            for (int p = 0; p < 5; ++p) {
                line.push_back(x);
                line.push_back(y);
                // A step lies between 8 * 2 - 60 = -44 and 60 * 2 - 60 = 60, so roads wander with
                // a slight drift to the right and down.
                x += size(random) * 2 - 60;
                y += size(random) * 2 - 60;
            }
            f.geometry = {std::move(line)};
            f.properties.insert(QStringLiteral("class"), Value(roadClasses[i % 4]));
            // No rule in the style reads the name; it only makes the property set larger.
            f.properties.insert(QStringLiteral("name"), Value(QStringLiteral("Bağdat Caddesi")));
            box(f);
            roads.features.push_back(std::move(f));
        }
        // The plain benchmark paints layers in this order, which is also the order of the style's
        // layers.
        tile->layers.emplace_back(QStringLiteral("landuse"), std::move(landuse));
        tile->layers.emplace_back(QStringLiteral("building"), std::move(buildings));
        tile->layers.emplace_back(QStringLiteral("road"), std::move(roads));
        return PreparedTilePtr(tile);
    }();
    return dense;
}

void rasterizer(benchmark::State& state)
{
    DisplayTileData data;
    data.key = kKey;
    data.sources.insert(QStringLiteral("city"), denseTile());
    const double zoom = 13;
    for (auto _ : state) {
        QImage image = TileRasterizer::rasterize(data, nullptr, theme(), kRatio, zoom);
        benchmark::DoNotOptimize(image);
    }
    state.SetItemsProcessed(state.iterations() * (kBuildings + kLanduse + kRoads));
}

// The same geometry into the same image with fixed pens and brushes: no style, no filter, no culling.
void plainQPainter(benchmark::State& state)
{
    // Fetched before the loop, so that building the tile is not timed.
    const PreparedTilePtr tile = denseTile();
    const int size = int(std::ceil(kRatio * 256));
    // The display tile is the data tile itself: one transform for all.
    const double scale = 256.0 / 4096;
    const QColor background(0xf2, 0xef, 0xe9);
    const QBrush fill(QColor(0xd9, 0xd0, 0xc9));
    // The width is scaled with the painter: 2 units come out as 4 pixels.
    const QPen pen(QBrush(QColor(0xff, 0xff, 0xff)), 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    for (auto _ : state) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it must be filled before painting.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            // Set before the scaling, so the rectangle is in image pixels. It also cuts off the
            // four-unit margin of the background fill.
            painter.setClipRect(QRect(0, 0, size, size));
            // Tile units go through two steps: 2048 * 256 / 4096 gives 128, and the factor 2 gives
            // pixel 256.
            painter.scale(size / 256.0, size / 256.0);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.fillRect(QRectF(-4, -4, 264, 264), background);
            for (const auto& [name, layer] : tile->layers) {
                for (const PreparedFeature& feature : layer.features) {
                    QPainterPath path;
                    path.setFillRule(Qt::WindingFill);
                    for (const auto& part : feature.geometry) {
                        // Needs at least one point in each part; the generated parts have four or
                        // five.
                        path.moveTo(part[0] * scale, part[1] * scale);
                        for (std::size_t i = 2; i + 1 < part.size(); i += 2)
                            path.lineTo(part[i] * scale, part[i + 1] * scale);
                        if (feature.type == PreparedGeomType::polygon)
                            path.closeSubpath();
                    }
                    if (feature.type == PreparedGeomType::polygon)
                        painter.fillPath(path, fill);
                    else
                        painter.strokePath(path, pen);
                }
            }
        }
        benchmark::DoNotOptimize(image);
    }
    state.SetItemsProcessed(state.iterations() * (kBuildings + kLanduse + kRoads));
}

// ---- the layer repaint ----

QByteArray varint(quint64 v)
{
    QByteArray out;
    // Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
    // Zero skips the loop and still gives one byte.
    while (v >= 0x80) {
        out.append(char((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
    return out;
}

QByteArray lengthField(int field, const QByteArray& bytes)
{
    // The low three bits of the tag hold wire type 2, length-delimited: field 4 gives 4 * 8 + 2 =
    // 34. The payload's length must come before its bytes.
    return varint(quint64(field) << 3 | 2) + varint(quint64(bytes.size())) + bytes;
}

// Zigzag coding keeps small negative numbers short: -64 becomes 127 and 4224 becomes 8448.
quint32 zz(qint32 v)
{
    return (quint32(v) << 1) ^ quint32(v >> 31);
}

// One vector tile: a land square over the tile and a road across it.
QByteArray simpleTile()
{
    auto packed = [](const std::vector<quint32>& values) {
        QByteArray inner;
        for (quint32 v : values)
            inner += varint(v);
        return inner;
    };
    // Type 3 is a polygon. Command 9 moves once, 26 draws three lines and 15 closes the ring; the
    // offsets are relative, so the corners run (-64, -64), (4160, -64), (4160, 4160), (-64, 4160).
    // That is 64 units beyond the default extent of 4096 on every side.
    const QByteArray square = varint(3 << 3 | 0) + varint(3)
                              + lengthField(4, packed({9, zz(-64), zz(-64), 26, zz(4224), 0, 0, zz(4224), zz(-4224), 0, 15}));
    // Type 2 is a line, here from (-64, 2048) to (4160, 2348), entering and leaving beyond the
    // tile's edges.
    const QByteArray road = varint(3 << 3 | 0) + varint(2) + lengthField(4, packed({9, zz(-64), zz(2048), 10, zz(4224), zz(300)}));
    // Field 15 is the layer version, 2. The features carry no tags, so the style's class matches
    // take their fallbacks.
    const QByteArray land = varint(15 << 3) + varint(2) + lengthField(1, "landuse") + lengthField(2, square);
    const QByteArray roads = varint(15 << 3) + varint(2) + lengthField(1, "road") + lengthField(2, road);
    return lengthField(3, land) + lengthField(3, roads);
}

class MemoryProvider final : public VectorTileProvider {
public:
    int minzoom() const override { return 0; }
    int maxzoom() const override { return 14; }
    QString cacheKey() const override { return QStringLiteral("bench://memory"); }
    // Every key gets the same bytes, without any waiting on disk or network.
    QCoro::Task<TileResponse> load(TileKey, core::CancellationTokenPtr) override { co_return TileResponse::data(simpleTile()); }
    void dispose() override { }
};

std::vector<double> g_repaintSeconds; // every repetition's samples

void layerRepaintAfterPan(benchmark::State& state)
{
    auto options = std::make_shared<VectorTileLayerOptions>();
    options->theme = std::make_shared<const Theme>(theme());
    options->tileProviders = std::make_shared<const TileProviders>(
        QHash<QString, VectorTileProviderPtr> {{QStringLiteral("city"), std::make_shared<MemoryProvider>()}});
    options->rasterSources = std::make_shared<const RasterSources>();
    // Yields a null cache, so no tiles from an earlier run can be restored from disk.
    options->diskCacheOpener = [](LoggerPtr) -> QCoro::Task<ByteCachePtr> { co_return ByteCachePtr(); };
    VectorTileLayer layer(options);
    layer.attach();
    MapCamera camera;
    camera.center = {40.9871, 29.0267};
    camera.zoom = 15.4;
    camera.viewSize = QSizeF(1600, 1000);
    // In pixels at the camera's zoom, so that adding 300 to x is a pan of 300 pixels.
    const QPointF home = MapCamera::project(camera.center, camera.zoom);
    // Both camera positions once, until every tile is rendered and in the result cache.
    for (double dx : {0.0, 300.0, 0.0}) {
        camera.center = MapCamera::unproject(home + QPointF(dx, 0), camera.zoom);
        layer.build(camera, 1);
        // Each position gets at most 20 seconds. When they run out the benchmark goes on
        // regardless, and the samples then include unfinished tiles.
        QDeadlineTimer deadline(20000);
        // The event loop has to turn here, or results queued for this thread would never reach the
        // layer.
        while (!layer.isSettled() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QImage frame(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> samples;
    bool right = false;
    for (auto _ : state) {
        // The warm-up ends at home, so the first pass already moves, and every later one moves 300
        // pixels the other way.
        right = !right;
        camera.center = MapCamera::unproject(home + QPointF(right ? 300 : 0, 0), camera.zoom);
        // Timed by hand because the median is taken over single repaints. The painter's block
        // closes before the reading, so ending the painter counts too.
        QElapsedTimer timer;
        timer.start();
        layer.build(camera, 1);
        {
            QPainter painter(&frame);
            layer.paint(painter, QSizeF(frame.size()), camera);
        }
        samples.push_back(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(frame);
    }
    // The library may call this function several times while finding its iteration count; each
    // call appends its samples.
    g_repaintSeconds.insert(g_repaintSeconds.end(), samples.begin(), samples.end());
    layer.detach();
}

} // namespace

// The function names become the benchmark names, which the ratio in main looks up as strings;
// rename them together.
BENCHMARK(plainQPainter)->Unit(benchmark::kMillisecond);
BENCHMARK(rasterizer)->Unit(benchmark::kMillisecond);
BENCHMARK(layerRepaintAfterPan)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The last argument, 0, keeps a platform already set in the environment. This must precede the
    // application object, which loads the platform plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    bench::reportRatio(*reporter, "dense tile rasterising over plain QPainter drawing", "rasterizer", "plainQPainter", 1.5);
    // The samples are in seconds, the limit in milliseconds. A missed target does not change the
    // exit code.
    bench::printLimit("1600x1000 layer repaint after a pan", bench::median(g_repaintSeconds) * 1000, "ms", 16.0);
    return 0;
}
