// Large hostile inputs on the UI thread must cost time in proportion to their size: one hub
// event holding many closed checks (the store prunes them), one map feature with many property
// keys, and one very long server-sent event line arriving in small chunks. Each is measured at
// n and 4n; the reported ratio is the time per item at 4n over the time per item at n, near 1
// when the work is linear (a quadratic path gives about 4).

#include "cloud/realtime_events.h"
#include "map_tiles/mvt/mvt_tile.h"
#include "pos/client/pos_store.h"

#include "support/ratio_reporter.h"

#include <QCoreApplication>

namespace {

constexpr int kSmall = 10000;
constexpr int kLarge = 40000;

pos::PosHubOpAfter closedChecks(int n)
{
    QList<pos::PosCheck> checks;
    checks.reserve(n);
    for (int i = 0; i < n; ++i) {
        pos::PosCheck c;
        c.id = QStringLiteral("check-%1").arg(i);
        c.hubEpoch = 1;
        c.version = 1;
        c.status = pos::PosCheckStatus::closed;
        c.number = i;
        c.businessDate = QStringLiteral("2025-03-05");
        c.updatedAt = QStringLiteral("2025-03-05T10:00:%1Z").arg(i % 60, 2, 10, QLatin1Char('0'));
        checks.append(c);
    }
    pos::PosHubOpAfter after;
    after.checks = std::move(checks);
    return after;
}

void BM_PruneClosedChecks(benchmark::State& state)
{
    const pos::PosHubOpAfter after = closedChecks(int(state.range(0)));
    for (auto _ : state) {
        pos::client::PosStore store;
        benchmark::DoNotOptimize(store.applyAfter(after, 1));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

std::pair<maps::MvtFeature, maps::MvtLayer> manyKeys(int n)
{
    maps::MvtLayer layer;
    maps::MvtFeature feature;
    for (int i = 0; i < n; ++i) {
        layer.keys.append(QStringLiteral("key-%1").arg(i));
        layer.values.emplace_back(qint64(i));
        feature.tags.push_back(quint32(i));
        feature.tags.push_back(quint32(i));
    }
    return {feature, layer};
}

void BM_DecodeManyProperties(benchmark::State& state)
{
    const auto [feature, layer] = manyKeys(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(maps::decodeProperties(feature, layer).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// state.range(0) chunks of 30 bytes make one line, then the block ends.
void BM_LongEventLineInSmallChunks(benchmark::State& state)
{
    const QByteArray chunk(30, 'a');
    const QByteArray start("data: ");
    const QByteArray end("\n\n");
    for (auto _ : state) {
        cloud::RealtimeEventReader reader;
        std::vector<cloud::RealtimeBlock> blocks;
        reader.feed(start, blocks);
        for (int64_t i = 0; i < state.range(0); ++i)
            reader.feed(chunk, blocks);
        reader.feed(end, blocks);
        benchmark::DoNotOptimize(blocks.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr int kChunksSmall = 8500; // 255 KB
constexpr int kChunksLarge = 34000; // 1 MB, just under the reader's block limit

void registerPair(const char* name, void (*fn)(benchmark::State&), int small, int large)
{
    for (const int n : {small, large})
        benchmark::RegisterBenchmark((std::string(name) + "_" + std::to_string(n)).c_str(), fn)->Arg(n)->Unit(benchmark::kMillisecond);
}

// Time per item at the larger size over time per item at the smaller one.
void reportGrowth(const bench::RatioReporter& reporter, const char* label, const std::string& name, int small, int large)
{
    const double smallPerItem = reporter.medianSeconds(name + "_" + std::to_string(small)) / small;
    const double largePerItem = reporter.medianSeconds(name + "_" + std::to_string(large)) / large;
    bench::printRatio(label, largePerItem, smallPerItem, 1.5);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    registerPair("BM_PruneClosedChecks", BM_PruneClosedChecks, kSmall, kLarge);
    registerPair("BM_DecodeManyProperties", BM_DecodeManyProperties, kSmall, kLarge);
    registerPair("BM_LongEventLineInSmallChunks", BM_LongEventLineInSmallChunks, kChunksSmall, kChunksLarge);
    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    reportGrowth(*reporter, "store prune, time per closed check at 40,000 / at 10,000", "BM_PruneClosedChecks", kSmall, kLarge);
    reportGrowth(*reporter, "map feature properties, time per key at 40,000 / at 10,000", "BM_DecodeManyProperties", kSmall, kLarge);
    reportGrowth(*reporter, "event line in 30-byte chunks, time per chunk at 1 MB / at 255 KB", "BM_LongEventLineInSmallChunks", kChunksSmall,
                 kChunksLarge);
    return 0;
}
