// Decoding and preparing vector tiles, each beside a reference built on protozero that does the
// same work on the same tiles in the same run. Decoding: layers, keys, values, features, tags and
// geometry into float parts. Preparing: the same decoding, with keys read as texts and values as
// style values (the forms a prepared tile holds), then each kept feature's list of the properties
// the style reads. Two sets of tiles: the fixtures (the real-world tiles of the public vector tile
// suite, unpacked by scripts/setup, and a few large tiles made here) and every tile of the
// sandbox's own map (the PMTiles archive scripts/setup makes). The last lines print our time over
// the reference's: the target is 1.0 or less.

#include "map_tiles/core/gzip.h"
#include "map_tiles/mvt/mvt_tile.h"
#include "map_tiles/pipeline/prepared_tile.h"
#include "map_tiles/provider/pmtiles/pmtiles_format.h"

#include "map_tile_reference/reference.h"
#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <protozero/pbf_writer.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Loads two sets of unpacked vector tiles into memory and times decoding and preparing each whole
// set, once with the map code and once with the protozero reference. A TileSet holds the tiles,
// their total size for the throughput figure, and the layers and properties that preparation
// should keep. The benchmarks are registered with pointers to the two global sets before main()
// runs, so main() has to fill the sets and then call useEveryLayer on each before it starts the
// measurements. The ratios printed at the end look up medians by benchmark name.
struct TileSet {
    std::vector<QByteArray> tiles; // unpacked
    std::size_t bytes = 0;
    // A style that reads every layer but only a few properties of each.
    maps::UsedLayers used;

    void add(QByteArray tile)
    {
        bytes += std::size_t(tile.size());
        tiles.push_back(std::move(tile));
    }
};

TileSet g_fixtures;
TileSet g_sandboxMap;

QString cacheFolder()
{
    return QStringLiteral(VELMORA_SOURCE_DIR "/.cache");
}

// Writes one layer of line features that share a small table of keys and values. The field numbers
// are those of the Mapbox vector tile format.
std::string makeLargeTile(int features, int points, int seed)
{
    std::string data;
    protozero::pbf_writer tile(data);
    {
        // A nested protozero writer fills in its message length when it is destroyed. The block
        // therefore ends the layer before data is returned, and each loop body ends its feature or
        // value before the layer is written to again.
        protozero::pbf_writer layer(tile, 3);
        layer.add_uint32(15, 2);
        layer.add_string(1, "roads");
        for (int f = 0; f < features; ++f) {
            protozero::pbf_writer feature(layer, 2);
            feature.add_uint64(1, std::uint64_t(f + 1));
            // Tags are pairs of a key index and a value index. Feature 53 gets 0, 3, 1, 54: name
            // is value 3, "Sokak 3", and class is value 54, the number 1.
            const std::vector<std::uint32_t> tags = {0, std::uint32_t(f % 50), 1, std::uint32_t(50 + f % 7)};
            feature.add_packed_uint32(2, tags.begin(), tags.end());
            feature.add_uint32(3, 2);
            // 9 is a MoveTo with a count of 1, and shifting a coordinate left by one is its zigzag
            // form, as it is not negative. The last word is a LineTo for the other points: with 40
            // points it is 2 | (39 << 3) = 314.
            std::vector<std::uint32_t> geometry = {9, std::uint32_t(((seed + f) % 4000) << 1), std::uint32_t((f % 4000) << 1),
                                                   std::uint32_t(2 | ((points - 1) << 3))};
            for (int p = 1; p < points; ++p) {
                // Offsets from the previous point, x from -4 to 4 and y from -5 to 5. For p = 1
                // they are -3 and 2, written as 5 and 4.
                geometry.push_back(protozero::encode_zigzag32(p % 9 - 4));
                geometry.push_back(protozero::encode_zigzag32((p * 7) % 11 - 5));
            }
            feature.add_packed_uint32(4, geometry.begin(), geometry.end());
        }
        layer.add_string(3, "name");
        layer.add_string(3, "class");
        // The 50 texts have to come before the 7 numbers, because the tags count on indices 0 to
        // 49 for texts and 50 to 56 for numbers.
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

void loadFixtures()
{
    const QString root = cacheFolder() + QStringLiteral("/mvt-fixtures/real-world");
    QDirIterator it(root, {QStringLiteral("*.mvt"), QStringLiteral("*.mvt.gz")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            g_fixtures.add(maps::maybeGunzip(file.readAll()));
    }
    // Missing fixtures do not stop the run, since the generated tiles below are added in either
    // case.
    if (g_fixtures.tiles.empty())
        std::fprintf(stderr, "no real-world tiles under %s (run scripts/setup); only generated tiles are used\n", qPrintable(root));
    // The seeds 0, 97, 194 and 291 shift where the lines start, so the four tiles differ in
    // content.
    for (int i = 0; i < 4; ++i) {
        const std::string large = makeLargeTile(4000, 40, i * 97);
        g_fixtures.add(QByteArray(large.data(), qsizetype(large.size())));
    }
}

// Every tile of the archive once (a run of equal tiles counts once), leaf directories followed.
void addArchiveTiles(const QByteArray& archive, const maps::PmTilesHeader& header, const QByteArray& directory, int depth)
{
    // Directories and tiles each have their own compression setting in the header, so the two are
    // checked separately.
    const QByteArray entries = header.internalCompression == maps::PmTilesHeader::kCompressionGzip ? maps::gunzip(directory) : directory;
    for (const maps::PmTilesEntry& entry : maps::PmTilesDirectory::decode(entries).entries) {
        // In a PMTiles directory a run length of 0 marks an entry that points to a leaf directory,
        // not to a tile. Tile offsets count from the tile data section, leaf offsets from the leaf
        // directory section.
        if (entry.runLength > 0) {
            const QByteArray bytes = archive.mid(qsizetype(header.tileDataOffset) + entry.offset, entry.length);
            g_sandboxMap.add(header.tileCompression == maps::PmTilesHeader::kCompressionGzip ? maps::gunzip(bytes) : bytes);
        } else if (depth < 4) {
            // The root is depth 0, so leaves are followed down to depth 4 at most, which bounds
            // the recursion even if directories point back at each other.
            addArchiveTiles(archive, header, archive.mid(qsizetype(header.leafDirectoryOffset) + entry.offset, entry.length), depth + 1);
        }
    }
}

void loadSandboxMap()
{
    const QString path = cacheFolder() + QStringLiteral("/sandbox-map/kadikoy.pmtiles");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no sandbox map at %s (run scripts/setup)\n", qPrintable(path));
        return;
    }
    const QByteArray archive = file.readAll();
    const auto header = maps::PmTilesHeader::parse(archive);
    addArchiveTiles(archive, header, archive.mid(qsizetype(header.rootDirectoryOffset), qsizetype(header.rootDirectoryLength)), 0);
}

// Decodes each tile once, outside the timing, to collect the layer names. A name found in several
// tiles gets the same three properties each time, so repeats change nothing.
void useEveryLayer(TileSet& set)
{
    for (const auto& t : set.tiles)
        for (const auto& layer : maps::decodeMvt(t).layers)
            set.used.insert(layer.name, QSet<QString> {QStringLiteral("class"), QStringLiteral("name"), QStringLiteral("type")});
}

// ---- the benchmarks ----

void BM_ReferenceDecode(benchmark::State& state, const TileSet* set)
{
    // One iteration covers the whole set, which is why the bytes processed are iterations times
    // the set's total size.
    for (auto _ : state) {
        for (const auto& t : set->tiles)
            benchmark::DoNotOptimize(tile_reference::referenceDecode(t));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(set->bytes));
}

void BM_DecodeMvt(benchmark::State& state, const TileSet* set)
{
    for (auto _ : state) {
        for (const auto& t : set->tiles)
            benchmark::DoNotOptimize(maps::decodeMvt(t));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(set->bytes));
}

void BM_ReferencePrepare(benchmark::State& state, const TileSet* set)
{
    for (auto _ : state) {
        for (const auto& t : set->tiles)
            benchmark::DoNotOptimize(tile_reference::referencePrepare(t, set->used));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(set->bytes));
}

void BM_PrepareTile(benchmark::State& state, const TileSet* set)
{
    for (auto _ : state) {
        // All tiles get the same three leading numbers, so the inputs differ only in their bytes.
        for (const auto& t : set->tiles)
            benchmark::DoNotOptimize(maps::prepareTileSync(maps::PrepareInput {14, 0, 0, t, set->used}));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(set->bytes));
}

// The second argument becomes part of the name, as in BM_ReferenceDecode/fixtures, and main() asks
// for the medians by exactly these names.
BENCHMARK_CAPTURE(BM_ReferenceDecode, fixtures, &g_fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeMvt, fixtures, &g_fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReferencePrepare, fixtures, &g_fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PrepareTile, fixtures, &g_fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReferenceDecode, sandbox_map, &g_sandboxMap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeMvt, sandbox_map, &g_sandboxMap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReferencePrepare, sandbox_map, &g_sandboxMap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PrepareTile, sandbox_map, &g_sandboxMap)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    loadFixtures();
    loadSandboxMap();
    // This has to follow the loading, as it reads the tiles already in the set.
    useEveryLayer(g_fixtures);
    useEveryLayer(g_sandboxMap);
    std::printf("fixtures: %zu tiles, %zu bytes; sandbox map: %zu tiles, %zu bytes\n", g_fixtures.tiles.size(), g_fixtures.bytes,
                g_sandboxMap.tiles.size(), g_sandboxMap.bytes);
    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    // Our time is divided by the reference's: 90 ms against 100 ms gives 0.9, within the target of
    // 1.0.
    bench::reportRatio(*reporter, "decoding the fixture tiles / the protozero reference", "BM_DecodeMvt/fixtures", "BM_ReferenceDecode/fixtures",
                       1.0);
    bench::reportRatio(*reporter, "preparing the fixture tiles / the protozero reference with property lists", "BM_PrepareTile/fixtures",
                       "BM_ReferencePrepare/fixtures", 1.0);
    bench::reportRatio(*reporter, "decoding the sandbox map's tiles / the protozero reference", "BM_DecodeMvt/sandbox_map",
                       "BM_ReferenceDecode/sandbox_map", 1.0);
    bench::reportRatio(*reporter, "preparing the sandbox map's tiles / the protozero reference with property lists", "BM_PrepareTile/sandbox_map",
                       "BM_ReferencePrepare/sandbox_map", 1.0);
    return 0;
}
