// Evaluating a realistic style's filters and paint properties over 100,000 features, beside the
// same logic written directly in C++ in the same run. Target: within 2x of the hand-written code.

#include "base/json.h"
#include "map_tiles/style/style_property.h"
#include "map_tiles/style/theme_reader.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace maps;

namespace {

constexpr int kFeatures = 100000;

const char* kStyle = R"({
  "version": 8,
  "layers": [
    {"id": "landuse", "type": "fill", "source": "s", "source-layer": "landuse",
     "filter": ["in", ["get", "class"], ["literal", ["park", "cemetery", "hospital", "school"]]],
     "paint": {"fill-color": ["match", ["get", "class"], "park", "#d8e8c8", "cemetery", "#e0e4dd", ["hospital", "school"], "#ffe6e6", "#eeeeee"],
               "fill-opacity": ["interpolate", ["linear"], ["zoom"], 10, 0.3, 16, 1]}},
    {"id": "road", "type": "line", "source": "s", "source-layer": "transportation",
     "filter": ["all", ["==", "$type", "LineString"], ["!=", "brunnel", "tunnel"]],
     "paint": {"line-color": ["match", ["get", "class"], "motorway", "#ffcc88", ["trunk", "primary"], "#ffeeaa", "#ffffff"],
               "line-width": ["interpolate", ["exponential", 1.2], ["zoom"], 10, ["match", ["get", "class"], ["motorway", "trunk"], 2, 0.5], 18, ["match", ["get", "class"], ["motorway", "trunk"], 18, 8]]}},
    {"id": "poi", "type": "circle", "source": "s", "source-layer": "poi",
     "filter": ["<=", ["get", "rank"], 20],
     "paint": {"circle-radius": ["+", 2, ["/", ["get", "rank"], 10]], "circle-color": "#a5634b"}}
  ]
})";

const char* kClasses[] = {"park", "motorway", "primary", "minor", "school", "residential", "trunk", "cemetery"};

struct Feature {
    ValueMap properties;
    QString geometryType;
    // The same data, typed, for the hand-written version.
    QString cls;
    QString brunnel;
    qint64 rank;
};

std::vector<Feature> makeFeatures()
{
    std::vector<Feature> features;
    features.reserve(kFeatures);
    for (int i = 0; i < kFeatures; ++i) {
        Feature f;
        f.cls = QString::fromLatin1(kClasses[i % 8]);
        f.brunnel = i % 13 == 0 ? QStringLiteral("tunnel") : QStringLiteral("bridge");
        f.rank = i % 40;
        f.geometryType = i % 3 == 0 ? QStringLiteral("Polygon") : QStringLiteral("LineString");
        f.properties.insert(QStringLiteral("class"), Value(f.cls));
        f.properties.insert(QStringLiteral("brunnel"), Value(f.brunnel));
        f.properties.insert(QStringLiteral("rank"), Value(f.rank));
        f.properties.insert(QStringLiteral("name"), Value(QStringLiteral("Bağdat Caddesi")));
        features.push_back(std::move(f));
    }
    return features;
}

const std::vector<Feature>& features()
{
    static const std::vector<Feature> all = makeFeatures();
    return all;
}

class NullLogger final : public Logger {
public:
    void warn(const QString&) override { }
};

void styleEngine(benchmark::State& state)
{
    NullLogger logger;
    const Theme theme = ThemeReader(logger).read(Json::parse(kStyle));
    const auto& landuse = static_cast<const FillThemeLayer&>(*theme.layers[0]);
    const auto& road = static_cast<const LineThemeLayer&>(*theme.layers[1]);
    const auto& poi = static_cast<const CircleThemeLayer&>(*theme.layers[2]);
    const double zoom = 14.5;
    for (auto _ : state) {
        double sum = 0;
        for (const Feature& f : features()) {
            const EvalContext context(zoom, f.properties, f.geometryType);
            if (toBoolean(landuse.filter(context))) {
                sum += landuse.color.eval(context).g + landuse.opacity.eval(context);
            }
            if (toBoolean(road.filter(context))) {
                sum += road.color.eval(context).b + road.width.eval(context);
            }
            if (toBoolean(poi.filter(context))) {
                sum += poi.radius.eval(context) + poi.color.eval(context).r;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
}

// The same decisions hand-written: string compares, the same interpolation formulas.
Color hex(quint32 rgb)
{
    return Color::fromBytes(255, (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

void handWritten(benchmark::State& state)
{
    const double zoom = 14.5;
    const Color park = hex(0xd8e8c8), cemetery = hex(0xe0e4dd), care = hex(0xffe6e6), other = hex(0xeeeeee);
    const Color motorway = hex(0xffcc88), major = hex(0xffeeaa), white = hex(0xffffff), poiColor = hex(0xa5634b);
    for (auto _ : state) {
        double sum = 0;
        for (const Feature& f : features()) {
            const QString& c = f.cls;
            if (c == QLatin1String("park") || c == QLatin1String("cemetery") || c == QLatin1String("hospital") || c == QLatin1String("school")) {
                const Color& color = c == QLatin1String("park")                                         ? park
                                     : c == QLatin1String("cemetery")                                   ? cemetery
                                     : (c == QLatin1String("hospital") || c == QLatin1String("school")) ? care
                                                                                                        : other;
                const double t = std::clamp((zoom - 10) / 6, 0.0, 1.0);
                sum += color.g + (0.3 + (1 - 0.3) * t);
            }
            if (f.geometryType == QLatin1String("LineString") && f.brunnel != QLatin1String("tunnel")) {
                const Color& color = c == QLatin1String("motorway")                                   ? motorway
                                     : (c == QLatin1String("trunk") || c == QLatin1String("primary")) ? major
                                                                                                      : white;
                const bool big = c == QLatin1String("motorway") || c == QLatin1String("trunk");
                const double low = big ? 2 : 0.5;
                const double high = big ? 18 : 8;
                const double t = (std::pow(1.2, zoom - 10) - 1) / (std::pow(1.2, 8) - 1);
                sum += color.b + (low + (high - low) * t);
            }
            if (f.rank <= 20) {
                sum += 2 + f.rank / 10.0 + poiColor.r;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
}

} // namespace

BENCHMARK(handWritten)->Unit(benchmark::kMillisecond);
BENCHMARK(styleEngine)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runAndReportRatio(argc, argv,
                                    "evaluating a style's filters and paint properties over 100,000 features / the same logic hand-written",
                                    "styleEngine", "handWritten", 2.0);
}
