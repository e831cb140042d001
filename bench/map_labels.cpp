// Map labels. Placing, fading and drawing the labels of a dense tile (2,000 candidates: 1,500
// neighbourhood and restaurant names and 500 street names along their lines) in a placing frame,
// beside drawing the same 2,000 texts at the same positions with QPainter::drawText and no
// collision, in the same run: target 2.0 or less.

#include "base/json.h"
#include "map_tiles/labels/label_painter.h"
#include "map_tiles/labels/label_text.h"
#include "map_tiles/style/theme_reader.h"

#include "support/ratio_reporter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <random>

namespace {

using namespace maps;

// Makes one dense tile of random points and bent lines, turns it into label candidates once, and
// draws those same candidates in two ways. scene() does the building on its first call and keeps
// the result, so labelPlacement and plainDrawText share the same texts and anchors. labelPlacement
// runs the whole LabelPainter frame on a simulated clock, while plainDrawText only loops over
// drawText. main() divides the first median by the second.
constexpr int kPoints = 1500;
constexpr int kLines = 500;
constexpr double kTileScale = 4; // the 256-unit tile spans 1024 screen pixels
const QSize kViewport(1024, 1024);
const TileKey kKey(15, 19000, 12200);

class SilentLogger final : public Logger {
public:
    void warn(const QString&) override { }
};

// The source name city and the source layers road and place have to match the names scene() gives
// the tile data, and name, class and rank are the properties it fills in.
const char* kStyle = R"({"version": 8, "name": "bench", "layers": [
  {"id": "road-name", "type": "symbol", "source": "city", "source-layer": "road",
   "layout": {"symbol-placement": "line-center", "text-field": ["get", "name"], "text-size": 12, "text-font": ["Noto Sans Regular"]},
   "paint": {"text-color": "#555555", "text-halo-color": "#ffffff", "text-halo-width": 1.5}},
  {"id": "place", "type": "symbol", "source": "city", "source-layer": "place",
   "layout": {"text-field": ["get", "name"], "text-size": ["match", ["get", "class"], "suburb", 15, 12], "text-font": ["Noto Sans Bold"],
              "symbol-sort-key": ["get", "rank"]},
   "paint": {"text-color": "#333333", "text-halo-color": "#ffffff", "text-halo-width": 2}}
]})";

struct Scene {
    Theme theme;
    SymbolList symbols;
    std::vector<PlacedSymbol> candidates;
    QFont font;
};

// The static is built on the first call and handed out by reference afterwards. It sets up fonts,
// so the first call has to come after main() has made the QGuiApplication.
Scene& scene()
{
    static Scene s = [] {
        setLabelFontFamily(QStringLiteral("Noto Sans"));
        Scene out;
        SilentLogger logger;
        out.theme = ThemeReader(logger).read(Json::parse(kStyle));
        // The fixed seed repeats the same sequence in every run, so timings from different runs
        // compare the same scene.
        std::mt19937 random(11);
        // The range is centred on 2048, which keeps points 200 units away from either edge of a
        // 4096-unit tile.
        std::uniform_real_distribution<float> at(200, 3896);
        std::uniform_real_distribution<float> turn(-1.2f, 1.2f);
        const QString streets[] = {QStringLiteral("Sokak"), QStringLiteral("Caddesi"), QStringLiteral("Bulvarı"), QStringLiteral("Yolu")};
        const QString places[] = {QStringLiteral("Mahallesi"), QStringLiteral("Köfte Evi"), QStringLiteral("Lokantası"), QStringLiteral("Parkı")};
        auto tile = std::make_shared<PreparedTile>();
        tile->key = kKey;
        PreparedSourceLayer placeLayer;
        for (int i = 0; i < kPoints; ++i) {
            PreparedFeature f;
            f.type = PreparedGeomType::point;
            const float x = at(random);
            const float y = at(random);
            f.geometry = {{x, y}};
            f.minX = f.maxX = x;
            f.minY = f.maxY = y;
            f.properties.insert(QStringLiteral("name"), Value(QStringLiteral("Çiçek %1 %2").arg(i).arg(places[i % 4])));
            // One point in ten is a suburb, 150 of the 1,500, and gets text size 15 from the
            // style; the others get 12.
            f.properties.insert(QStringLiteral("class"), Value(i % 10 == 0 ? QStringLiteral("suburb") : QStringLiteral("place")));
            f.properties.insert(QStringLiteral("rank"), Value(qint64(i % 7)));
            placeLayer.features.push_back(std::move(f));
        }
        PreparedSourceLayer roadLayer;
        for (int i = 0; i < kLines; ++i) {
            PreparedFeature f;
            f.type = PreparedGeomType::line;
            // About 190 display pixels long, bending gently, its middle inside the tile.
            const float a = turn(random);
            // The first term picks the middle of the street, between 920 and about 3138. Going
            // back 1500 along the heading gives the start, as the whole line is 3000 units long.
            float x = 800 + at(random) * 0.6f - 1500 * std::cos(a);
            float y = 800 + at(random) * 0.6f - 1500 * std::sin(a);
            std::vector<float> line;
            for (int p = 0; p < 6; ++p) {
                line.push_back(x);
                line.push_back(y);
                // Five steps of 600 join the six points. Their heading goes from a - 0.125 to a +
                // 0.075 radians, which makes the gentle bend; the step after the sixth point is
                // not stored.
                x += 600 * std::cos(a - 0.125f + p * 0.05f);
                y += 600 * std::sin(a - 0.125f + p * 0.05f);
            }
            // The bounds start inside out, so the first point replaces all four of them.
            f.minX = f.minY = 1e9f;
            f.maxX = f.maxY = -1e9f;
            for (std::size_t k = 0; k + 1 < line.size(); k += 2) {
                f.minX = std::min(f.minX, line[k]);
                f.maxX = std::max(f.maxX, line[k]);
                f.minY = std::min(f.minY, line[k + 1]);
                f.maxY = std::max(f.maxY, line[k + 1]);
            }
            // The points are moved away here, so the bounds have to be worked out before this
            // line.
            f.geometry = {std::move(line)};
            f.properties.insert(QStringLiteral("name"), Value(QStringLiteral("Bağdat %1 %2").arg(i).arg(streets[i % 4])));
            roadLayer.features.push_back(std::move(f));
        }
        tile->layers.emplace_back(QStringLiteral("place"), std::move(placeLayer));
        tile->layers.emplace_back(QStringLiteral("road"), std::move(roadLayer));
        DisplayTileData data;
        data.key = kKey;
        data.sources.insert(QStringLiteral("city"), PreparedTilePtr(tile));
        out.symbols = LabelPainter().layout(data, out.theme, 14);
        TileTransform transform;
        transform.scale = kTileScale;
        for (const SymbolInstancePtr& symbol : out.symbols) {
            PlacedSymbol placed;
            placed.symbol = symbol;
            // Anchors are stored already transformed, so both benchmarks can use them as drawing
            // positions.
            placed.anchor = transform.apply(symbol->anchor);
            placed.angle = symbol->angle;
            if (symbol->alongLine)
                placed.transform = transform;
            // The order is the candidate's index in the list: the first gets 0, the last 1,999
            // when all are present.
            placed.order = int(out.candidates.size());
            out.candidates.push_back(std::move(placed));
        }
        // The plain drawing uses one 12-pixel font for all texts, the suburbs included.
        out.font = labelTextStyle({QStringLiteral("Noto Sans Regular")}, Qt::black, 0).font;
        out.font.setPixelSize(12);
        return out;
    }();
    return s;
}

int g_drawn = 0;

void labelPlacement(benchmark::State& state)
{
    Scene& s = scene();
    // Layout may yield fewer symbols than there are features. The run stops with an error then,
    // since the reported figure is meant for 2,000 labels.
    if (s.candidates.size() != std::size_t(kPoints + kLines)) {
        state.SkipWithError("the dense tile does not have 2,000 candidates");
        return;
    }
    // One painter serves all frames, so what it keeps from one frame is there for the next.
    LabelPainter painter;
    // Shaped ahead of the frames, as the layer's symbols job does.
    painter.prewarm(
        s.symbols, 0, [] { return false; }, 14);
    QImage image(kViewport, QImage::Format_ARGB32_Premultiplied);
    // Simulated time in microseconds: the frames are told one interval, two intervals and so on,
    // however fast the loop really runs.
    qint64 now = 0;
    qint64 revision = 0;
    for (auto _ : state) {
        // Every frame places anew: the camera moved since the last one.
        now += LabelPainter::kPlacementIntervalUs;
        ++revision;
        image.fill(Qt::white);
        QPainter p(&image);
        const auto drawn = painter.paint(p, now, revision, QSizeF(kViewport), nullptr, 1, 14, s.candidates);
        // Keeps the count of the latest frame, which is reported as a counter beside the time.
        g_drawn = int(drawn.size());
        benchmark::DoNotOptimize(drawn);
    }
    state.counters["drawn"] = g_drawn;
    state.SetItemsProcessed(state.iterations() * qint64(s.candidates.size()));
}

// The same texts at the same anchors with the toolkit's plain text drawing: no shaping cache,
// no collision, no fading.
void plainDrawText(benchmark::State& state)
{
    Scene& s = scene();
    QImage image(kViewport, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        // Each iteration makes a new painter, so the font and pen have to be set again.
        p.setFont(s.font);
        p.setPen(QColor(0x33, 0x33, 0x33));
        // The stored angle is not used, so street names are drawn level here.
        for (const PlacedSymbol& placed : s.candidates)
            p.drawText(placed.anchor, placed.symbol->text);
        benchmark::DoNotOptimize(image);
    }
    state.SetItemsProcessed(state.iterations() * qint64(s.candidates.size()));
}

} // namespace

BENCHMARK(plainDrawText)->Unit(benchmark::kMillisecond);
BENCHMARK(labelPlacement)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Set before the application object, which reads it when constructed; the 0 leaves a value
    // from the environment in place.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    bench::reportRatio(*reporter, "placing a dense tile's 2,000 labels over plain drawText of the same texts", "labelPlacement", "plainDrawText",
                       2.0);
    return 0;
}
