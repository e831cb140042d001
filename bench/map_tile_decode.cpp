// Decoding and preparing vector tiles, beside a reference reader built on protozero that walks the
// same tiles in the same run (layers, keys, values, features, tags and geometry into float parts).
// Tiles: the real-world tiles of the public vector tile suite (unpacked by scripts/setup) and a few
// large tiles made here. The last lines print our time over the reference's: the target is 1.0 or less.

#include "map_tiles/core/gzip.h"
#include "map_tiles/mvt/mvt_tile.h"
#include "map_tiles/pipeline/prepared_tile.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <protozero/pbf_reader.hpp>
#include <protozero/pbf_writer.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace {

std::vector<QByteArray> g_tiles;
std::size_t g_bytes = 0;

std::string makeLargeTile(int features, int points, int seed)
{
    std::string data;
    protozero::pbf_writer tile(data);
    {
        protozero::pbf_writer layer(tile, 3);
        layer.add_uint32(15, 2);
        layer.add_string(1, "roads");
        for (int f = 0; f < features; ++f) {
            protozero::pbf_writer feature(layer, 2);
            feature.add_uint64(1, std::uint64_t(f + 1));
            const std::vector<std::uint32_t> tags = {0, std::uint32_t(f % 50), 1, std::uint32_t(50 + f % 7)};
            feature.add_packed_uint32(2, tags.begin(), tags.end());
            feature.add_uint32(3, 2);
            std::vector<std::uint32_t> geometry = {9, std::uint32_t(((seed + f) % 4000) << 1), std::uint32_t((f % 4000) << 1), std::uint32_t(2 | ((points - 1) << 3))};
            for (int p = 1; p < points; ++p) {
                geometry.push_back(protozero::encode_zigzag32(p % 9 - 4));
                geometry.push_back(protozero::encode_zigzag32((p * 7) % 11 - 5));
            }
            feature.add_packed_uint32(4, geometry.begin(), geometry.end());
        }
        layer.add_string(3, "name");
        layer.add_string(3, "class");
        for (int v = 0; v < 50; ++v) {
            protozero::pbf_writer value(layer, 4);
            value.add_string(1, "Sokak " + std::to_string(v));
        }
        for (int v = 0; v < 7; ++v) {
            protozero::pbf_writer value(layer, 4);
            value.add_sint64(6, v - 3);
        }
        layer.add_uint32(5, 4096);
    }
    return data;
}

void loadTiles()
{
    const QString root = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../.cache/mvt-fixtures/real-world");
    QDirIterator it(root, {QStringLiteral("*.mvt"), QStringLiteral("*.mvt.gz")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            g_tiles.push_back(maps::maybeGunzip(file.readAll()));
    }
    if (g_tiles.empty())
        std::fprintf(stderr, "no real-world tiles under %s (run scripts/setup); only generated tiles are used\n", qPrintable(root));
    for (int i = 0; i < 4; ++i) {
        const std::string large = makeLargeTile(4000, 40, i * 97);
        g_tiles.push_back(QByteArray(large.data(), qsizetype(large.size())));
    }
    for (const auto& t : g_tiles)
        g_bytes += std::size_t(t.size());
}

// ---- the reference reader ----

struct RefValue {
    std::variant<std::monostate, std::string, double, std::int64_t, bool> value;
};
struct RefFeature {
    std::uint64_t id = 0;
    std::uint32_t type = 0;
    std::vector<std::uint32_t> tags;
    std::vector<std::vector<float>> parts;
};
struct RefLayer {
    std::string name;
    std::uint32_t extent = 4096;
    std::vector<std::string> keys;
    std::vector<RefValue> values;
    std::vector<RefFeature> features;
};

void refGeometry(RefFeature& feature, protozero::pbf_reader::const_uint32_iterator begin, protozero::pbf_reader::const_uint32_iterator end)
{
    // Scratch space reused across features, parts copied out at their exact length: the same
    // allocation pattern as the decoder under test.
    static std::vector<std::uint32_t> commands;
    static std::vector<float> part;
    commands.assign(begin, end);
    part.clear();
    std::int64_t x = 0, y = 0;
    std::size_t i = 0;
    while (i < commands.size()) {
        const std::uint32_t id = commands[i] & 7;
        std::size_t count = commands[i] >> 3;
        ++i;
        if (id == 7)
            continue;
        count = std::min(count, (commands.size() - i) / 2);
        for (std::size_t k = 0; k < count; ++k) {
            x += protozero::decode_zigzag32(commands[i++]);
            y += protozero::decode_zigzag32(commands[i++]);
            if (id == 1 && !(feature.type == 1 && !part.empty())) {
                if (!part.empty())
                    feature.parts.emplace_back(part.begin(), part.end());
                part.clear();
            }
            part.push_back(float(x));
            part.push_back(float(y));
        }
    }
    if (!part.empty())
        feature.parts.emplace_back(part.begin(), part.end());
}

std::vector<RefLayer> referenceDecode(const QByteArray& bytes)
{
    std::vector<RefLayer> layers;
    protozero::pbf_reader tile(bytes.constData(), std::size_t(bytes.size()));
    while (tile.next(3)) {
        protozero::pbf_reader layerReader = tile.get_message();
        RefLayer layer;
        std::vector<protozero::data_view> features;
        while (layerReader.next()) {
            switch (layerReader.tag()) {
            case 1:
                layer.name = layerReader.get_string();
                break;
            case 2:
                features.push_back(layerReader.get_view());
                break;
            case 3:
                layer.keys.push_back(layerReader.get_string());
                break;
            case 4: {
                protozero::pbf_reader valueReader = layerReader.get_message();
                RefValue value;
                while (valueReader.next()) {
                    switch (valueReader.tag()) {
                    case 1: value.value = valueReader.get_string(); break;
                    case 2: value.value = double(valueReader.get_float()); break;
                    case 3: value.value = valueReader.get_double(); break;
                    case 4: value.value = valueReader.get_int64(); break;
                    case 5: value.value = std::int64_t(valueReader.get_uint64()); break;
                    case 6: value.value = valueReader.get_sint64(); break;
                    case 7: value.value = valueReader.get_bool(); break;
                    default: valueReader.skip();
                    }
                }
                layer.values.push_back(std::move(value));
                break;
            }
            case 5:
                layer.extent = layerReader.get_uint32();
                break;
            default:
                layerReader.skip();
            }
        }
        for (const auto& view : features) {
            protozero::pbf_reader featureReader(view);
            RefFeature feature;
            protozero::pbf_reader::const_uint32_iterator gBegin, gEnd;
            bool hasGeometry = false;
            while (featureReader.next()) {
                switch (featureReader.tag()) {
                case 1: feature.id = featureReader.get_uint64(); break;
                case 2: {
                    auto range = featureReader.get_packed_uint32();
                    feature.tags.assign(range.begin(), range.end());
                    break;
                }
                case 3: feature.type = featureReader.get_enum(); break;
                case 4: {
                    auto range = featureReader.get_packed_uint32();
                    gBegin = range.begin();
                    gEnd = range.end();
                    hasGeometry = true;
                    break;
                }
                default: featureReader.skip();
                }
            }
            if (feature.type >= 1 && feature.type <= 3 && hasGeometry) {
                refGeometry(feature, gBegin, gEnd);
                layer.features.push_back(std::move(feature));
            }
        }
        layers.push_back(std::move(layer));
    }
    return layers;
}

void BM_ReferenceProtozero(benchmark::State& state)
{
    for (auto _ : state) {
        for (const auto& t : g_tiles)
            benchmark::DoNotOptimize(referenceDecode(t));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_bytes));
}

void BM_DecodeMvt(benchmark::State& state)
{
    for (auto _ : state) {
        for (const auto& t : g_tiles)
            benchmark::DoNotOptimize(maps::decodeMvt(t));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_bytes));
}

void BM_PrepareTile(benchmark::State& state)
{
    // A style that reads every layer but only a few properties of each.
    maps::UsedLayers used;
    for (const auto& t : g_tiles)
        for (const auto& layer : maps::decodeMvt(t).layers)
            used.insert(layer.name, QSet<QString> {QStringLiteral("class"), QStringLiteral("name"), QStringLiteral("type")});
    for (auto _ : state) {
        for (const auto& t : g_tiles)
            benchmark::DoNotOptimize(maps::prepareTileSync(maps::PrepareInput {14, 0, 0, t, used}));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_bytes));
}

BENCHMARK(BM_ReferenceProtozero)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMvt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareTile)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    loadTiles();
    std::printf("%zu tiles, %zu bytes\n", g_tiles.size(), g_bytes);
    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    bench::reportRatio(*reporter, "decoding tiles / the protozero reference", "BM_DecodeMvt", "BM_ReferenceProtozero", 1.0);
    bench::reportRatio(*reporter, "preparing tiles / the protozero reference", "BM_PrepareTile", "BM_ReferenceProtozero", 1.0);
    return 0;
}
