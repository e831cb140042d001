// The check screen under a busy table: a check of 200 lines on a writable screen (product
// browser beside the check), one line changing with each hub event (its kitchen status moves
// on). Measured: from the store taking the event to the screen drawn again. Reference, in the
// same iterations so that both meet the same load: a plain QListView of 200 rows, one row changed
// and repainted. The screen must stay within twice the plain list and inside one 16 ms frame.
// Both sides are compared by their median iteration.

#include "base/json.h"
#include "features/check/check_screen.h"
#include "net/http_client.h"
#include "pos/client/hub_api.h"
#include "pos/client/pos_connection.h"
#include "pos/client/pos_store.h"
#include "pos/models/bootstrap.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "widgets/pos_scopes.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace {

// The benchmark feeds a store a bootstrap with one open check, opens the check screen on it, then
// applies hub events built by makeCheck while PlainList does a matching row change. Each iteration
// appends one sample per side to two global vectors, and main takes the medians from there once
// the run has ended. The store, the connection view and the scopes have to be in place before the
// screen opens, and the screen is popped while they are still alive. This constant sizes both the
// check and the plain list, so the two sides stay comparable.
constexpr int kLines = 200;

// Both sides are timed inside one benchmark, so their samples are kept here in seconds for main
// rather than read from the reporter.
std::vector<double> g_screenSeconds;
std::vector<double> g_listSeconds;

// A fixed connection state for the widgets: connected to the hub, cloud online, nothing pending
// and no clock or day-end warning. Only hubNow moves, as it returns the current UTC time.
class HubView final : public pos::client::PosConnectionView {
public:
    pos::client::PosConnectionState state() const override { return pos::client::PosConnectionState::hub; }
    std::optional<QString> hubAddress() const override { return std::nullopt; }
    bool cloudOnline() const override { return true; }
    qint64 pendingOps() const override { return 0; }
    bool clockSuspect() const override { return false; }
    bool dayEndOverdue() const override { return false; }
    void retry() override { }
    QDateTime hubNow() const override { return QDateTime::currentDateTimeUtc(); }
};

const char* kStatuses[] = {"QUEUED", "PREPARING", "READY", "SERVED"};
const char* kNames[] = {"Adana Kebap", "Mercimek Çorbası", "Ayran", "İskender", "Künefe", "Çoban Salata", "Lahmacun"};

Json makeCheck(qint64 version, int changed, int round)
{
    Json lines = Json::array();
    for (int i = 0; i < kLines; ++i) {
        const int status = i == changed ? round % 4 : i % 4;
        Json line = {{"id", "line-" + std::to_string(i)},
                     {"productId", "p-" + std::to_string(i % 7)},
                     {"name", kNames[i % 7]},
                     {"quantity", 1 + i % 3},
                     {"unitPriceKurus", 4500 + 500 * (i % 7)},
                     {"grossKurus", (4500 + 500 * (i % 7)) * (1 + i % 3)},
                     {"course", 1},
                     {"sendState", i % 10 == 0 ? "UNSENT" : "FIRED"},
                     {"kitchenStatus", kStatuses[status]}};
        if (i % 17 == 0)
            line["note"] = "acısız";
        lines.push_back(line);
    }
    // The totals are literals that do not follow the lines, so they stay the same from one event
    // to the next.
    return Json {{"id", "check-1"},    {"hubEpoch", 1},
                 {"version", version}, {"status", "OPEN"},
                 {"number", 42},       {"orderType", "DINE_IN"},
                 {"tableId", "t-1"},   {"tableName", "12"},
                 {"guestCount", 8},    {"businessDate", "2025-03-05"},
                 {"lines", lines},     {"totals", Json {{"grossKurus", 2000000}, {"totalKurus", 2000000}, {"balanceKurus", 2000000}}}};
}

// Ids, names and prices use the same formulas as makeCheck, so a line's productId p-0 to p-6 finds
// a product with the same name and unit price.
Json menu()
{
    Json products = Json::array();
    for (int i = 0; i < 7; ++i)
        products.push_back(Json {
            {"id", "p-" + std::to_string(i)}, {"name", kNames[i]}, {"category", "Ana yemek"}, {"priceKurus", 4500 + 500 * i}, {"active", true}});
    return products;
}

/// The reference: a plain QListView of 200 rows, one row changed and repainted.
struct PlainList {
    PlainList()
    {
        for (int i = 0; i < kLines; ++i)
            rows << QStringLiteral("%1× %2  %3").arg(1 + i % 3).arg(QString::fromUtf8(kNames[i % 7])).arg(QString::fromUtf8(kStatuses[i % 4]));
        model.setStringList(rows);
        view.setModel(&model);
        // With uniform sizes the view measures one item and reuses the result, instead of asking
        // for a size hint per row.
        view.setUniformItemSizes(true);
        view.resize(1280, 800);
        view.show();
        QApplication::processEvents();
        clock.start();
    }

    // Returns the seconds for one row change and its repaint. The row index follows the same
    // formula as the hub event, so round 0 touches row 3 and round 1 row 10; as 7 and 200 share no
    // factor, 200 rounds visit every row once.
    double changeOne(int round)
    {
        const qint64 before = clock.nsecsElapsed();
        const QModelIndex index = model.index((round * 7 + 3) % kLines);
        // The new text is built from the untouched entry in rows, not from the model, so suffixes
        // do not pile up when a row comes round again.
        model.setData(index, rows[index.row()] + QStringLiteral(" · ") + QString::fromUtf8(kStatuses[round % 4]));
        // An item view paints in its viewport, and repaint() draws at once; update() would leave
        // the painting outside the measured time.
        view.viewport()->repaint();
        return double(clock.nsecsElapsed() - before) / 1e9;
    }

    QStringList rows;
    // Declared before the view, so the view that points to it is destroyed first.
    QStringListModel model;
    QListView view;
    QElapsedTimer clock;
};

void BM_CheckScreenEvent(benchmark::State& state)
{
    auto client = std::make_shared<net::HttpClient>();
    // The store and the connection view below are declared before root, so the widgets that hold
    // pointers to them are destroyed first.
    pos::client::PosStore store;
    store.setHubApi(
        std::make_shared<const pos::client::HubApi>(QStringLiteral("http://127.0.0.1:9"), client, QStringLiteral("dev"), QStringLiteral("tok")));
    // The starting point for the loop: cursor seq 10 and check version 1. The first event follows
    // on with seq 11 and version 2.
    const Json bootstrap = {{"cursor", Json {{"hubEpoch", 1}, {"seq", 10}}},
                            {"serverTime", "2025-03-05T09:00:00.000Z"},
                            {"hub", Json {{"hubId", "hub-1"}, {"restaurantId", "rest-1"}, {"hubEpoch", 1}}},
                            {"openBusinessDate", "2025-03-05"},
                            {"me", Json {{"userId", "u"}, {"permissions", Json::array({"POS_ORDER_ENTRY", "POS_PAYMENT"})}}},
                            {"config", Json::object()},
                            {"products", menu()},
                            {"openChecks", Json::array({makeCheck(1, -1, 0)})}};
    store.applyBootstrap(pos::PosBootstrap::fromJson(bootstrap));
    HubView view;

    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* navigator = new ui::Navigator();
    layout->addWidget(navigator);
    auto* home = new QWidget();
    // Both scopes are attached to home before the check screen is opened from it.
    new widgets::PosConnectionScope(home, &view);
    new widgets::PosStoreScope(home, &store);
    navigator->push(home, {ui::RouteKind::page, QStringLiteral("home")});
    root.resize(1280, 800);
    root.show();
    QApplication::processEvents();
    auto opening = features::check::openCheckScreen(home, QStringLiteral("check-1"));
    // Opening and first painting are worked off here, with a second pass for whatever the first
    // one queued, so they do not fall into the first sample.
    QApplication::processEvents();
    QApplication::processEvents();

    PlainList reference;
    QElapsedTimer clock;
    clock.start();
    int round = 0;
    qint64 version = 1;
    double worstMs = 0;
    double listMs = 0;
    for (auto _ : state) {
        const double listSeconds = reference.changeOne(round);
        listMs += listSeconds * 1000;
        g_listSeconds.push_back(listSeconds);
        pos::PosHubOpEvent event;
        // Event and JSON are built before the clock is read, so only the store and the screen are
        // measured.
        event.cursor = pos::PosCursor::fromJson(Json {{"hubEpoch", 1}, {"seq", 11 + round}});
        event.after = pos::PosHubOpAfter::fromJson(Json {{"checks", Json::array({makeCheck(++version, (round * 7 + 3) % kLines, round + 1)})}});
        ++round;
        const qint64 before = clock.nsecsElapsed();
        store.applyEvent(event);
        // Deferred deletions go first and layout requests second, so that the repaint meets the
        // final widgets at their final geometry. Without an event loop running here, these posted
        // events have to be delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        root.repaint();
        // Whatever the change and the repaint posted is still counted in this iteration.
        QCoreApplication::sendPostedEvents();
        const double seconds = double(clock.nsecsElapsed() - before) / 1e9;
        worstMs = std::max(worstMs, seconds * 1000);
        g_screenSeconds.push_back(seconds);
        // Manual timing needs a time set in each iteration; it keeps the plain list and the event
        // building out of the reported figure.
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worstMs;
    // listMs is a sum, which this counter flag divides by the iterations; worst_ms is a maximum
    // and is reported as it is.
    state.counters["list_ms"] = benchmark::Counter(listMs, benchmark::Counter::kAvgIterations);
    navigator->popToFirst();
    QApplication::processEvents();
}

// A fixed count avoids the trial runs used to find an iteration count, which would add their own
// samples to the global vectors.
BENCHMARK(BM_CheckScreenEvent)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication picks its platform plugin. The final 0 keeps a value that
    // is already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ui::applyAppTheme(application, ui::desktopTheme());
    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    const double screenMs = bench::median(g_screenSeconds) * 1000;
    const double listMs = bench::median(g_listSeconds) * 1000;
    std::printf("\nmedian iteration: check screen %.2f ms, plain list view %.2f ms\n", screenMs, listMs);
    bench::printRatio("one hub event on a check of 200 lines, check screen / plain list view", screenMs, listMs, 2.0);
    bench::printLimit("check change and repaint", screenMs, "ms", 16.0);
    return 0;
}
