// The live order board under a busy evening: 500 active orders on the four-column board, one of
// them changing with each realtime event. Measured: from the workspace announcing the reloaded
// orders to the board drawn again (state, rebuild, old widgets deleted, layouts, repaint).
// Reference, in the same iterations so that both meet the same load: a plain QListView over the
// same 500 orders, one row changed and repainted. The board must stay within twice the plain
// list and well inside one 16 ms frame. Both sides are compared by their median iteration, so
// that a few iterations stalled by other work on a shared machine do not decide the ratio; the
// means are the counters beside them.

#include "base/json.h"
#include "base/preferences.h"
#include "cloud/workspace.h"
#include "features/orders/orders_view.h"
#include "ui/theme.h"

#include "support/fake_cloud.h"
#include "support/run_task.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

namespace {

using testing_support::FakeCloud;
using testing_support::FakeHttpServer;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

constexpr int kOrders = 500;

// Seconds per iteration of each side, for the medians at the end.
std::vector<double> g_boardSeconds;
std::vector<double> g_listSeconds;

Json wrap(const Json& data)
{
    return {{"data", data}};
}

Json makeOrders()
{
    std::mt19937 random(20250305);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const char* sources[] = {"UBER_EATS", "YEMEKSEPETI", "MIGROS_YEMEK", "MANUAL", "ORDER_SITE"};
    const char* products[] = {"Adana Dürüm", "Tavuk Şiş Porsiyon", "Mercimek Çorbası", "İskender", "Lahmacun", "Ayran"};
    Json orders = Json::array();
    for (int i = 0; i < kOrders; ++i) {
        const std::string source = sources[random() % std::size(sources)];
        const bool marketplace = source != "MANUAL" && source != "ORDER_SITE";
        Json o;
        o["id"] = "ord_" + std::to_string(100000 + i);
        o["displayCode"] = "A" + std::to_string(1000 + i);
        o["restaurantId"] = "rest-1";
        o["centerId"] = "center-1";
        o["source"] = source;
        o["version"] = 1;
        o["createdAt"] = now.addSecs(-static_cast<qint64>(random() % 3600)).toString(Qt::ISODateWithMs).toStdString();
        o["orderAmountKurus"] = 10000 + static_cast<int>(random() % 90000);
        o["collectionMethod"] = i % 3 ? "CASH" : "NONE";
        o["dropoff"] = {{"fullText", "Moda Cd. No:" + std::to_string(1 + i % 90) + ", Kadıköy/İstanbul"}};
        Json items = Json::array();
        for (int k = 0; k < 1 + i % 3; ++k)
            items.push_back({{"name", products[random() % std::size(products)]}, {"quantity", 1 + k % 2}, {"unitPriceKurus", 15000}});
        o["items"] = items;
        switch (i % 4) {
        case 0: // waiting for the marketplace decision or just placed
            o["status"] = "CREATED";
            if (marketplace) {
                o["marketplaceDecision"] = "PENDING";
                o["marketplaceDecisionDeadlineAt"] = now.addSecs(300).toString(Qt::ISODateWithMs).toStdString();
            }
            break;
        case 1: // preparing
            o["status"] = "ASSIGNED";
            o["readyAt"] = now.addSecs(600).toString(Qt::ISODateWithMs).toStdString();
            break;
        case 2: // packed
            o["status"] = "AT_PICKUP";
            o["preparedAt"] = now.addSecs(-120).toString(Qt::ISODateWithMs).toStdString();
            break;
        default: // on the way
            o["status"] = "PICKED_UP";
            o["pickedUpAt"] = now.addSecs(-300).toString(Qt::ISODateWithMs).toStdString();
            break;
        }
        orders.push_back(o);
    }
    return orders;
}

/// A signed-in restaurant on a local fake cloud whose active list the benchmark changes.
struct Cloud {
    Cloud()
    {
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        cloud.on("GET", "/orders", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::json(wrap(active));
        });
        active = makeOrders();
    }

    /// The next order moves on: a preparing order is packed, a packed one goes back (a
    /// correction), every change with a new version as the cloud writes it.
    void changeOne(int round)
    {
        std::lock_guard lock(mutex);
        Json& order = active[static_cast<std::size_t>((round * 4 + 1) % kOrders)];
        order["version"] = order["version"].get<int>() + 1;
        if (order["preparedAt"].is_null() || !order.contains("preparedAt"))
            order["preparedAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        else
            order.erase("preparedAt");
    }

    // What the fake cloud's threads read: declared before the cloud, so it outlives them.
    std::mutex mutex;
    Json active;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
};

/// The reference: a plain QListView over the same 500 orders, one row changed and repainted.
struct PlainList {
    PlainList()
    {
        for (const auto& o : makeOrders())
            rows << QStringLiteral("#%1  %2  %3")
                        .arg(QString::fromStdString(o["displayCode"].get<std::string>()), QString::fromStdString(o["status"].get<std::string>()),
                             QString::fromStdString(o["dropoff"]["fullText"].get<std::string>()));
        model.setStringList(rows);
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.resize(1600, 1000);
        view.show();
        QApplication::processEvents();
        clock.start();
    }

    /// Changes the row the board changes in `round` and repaints; the seconds it took.
    double changeOne(int round)
    {
        const qint64 before = clock.nsecsElapsed();
        const QModelIndex index = model.index((round * 4 + 1) % kOrders);
        model.setData(index, rows[index.row()] + QStringLiteral(" · v%1").arg(round + 1));
        view.viewport()->repaint();
        return double(clock.nsecsElapsed() - before) / 1e9;
    }

    QStringList rows;
    QStringListModel model;
    QListView view;
    QElapsedTimer clock;
};

void BM_OrderBoardEvent(benchmark::State& state)
{
    core::MemoryPreferences preferences;
    core::Preferences* previous = core::Preferences::setCurrent(&preferences);
    Cloud cloud;
    cloud::Workspace::Options options;
    cloud::Workspace workspace(*cloud.cloud.api, options);
    testing_support::runTask(workspace.refresh());

    // Slots run in the order they were connected: the first marks the announcement, the last
    // (connected after the board) the moment every listener has run.
    QElapsedTimer clock;
    qint64 startNs = 0;
    qint64 handledNs = 0;
    QObject::connect(&workspace, &cloud::Workspace::ordersChanged, &workspace, [&] { startNs = clock.nsecsElapsed(); });
    features::orders::OrdersView view(workspace, preferences, nullptr);
    QObject::connect(&workspace, &cloud::Workspace::ordersChanged, &workspace, [&] { handledNs = clock.nsecsElapsed(); });
    view.resize(1600, 1000);
    view.show();
    QApplication::processEvents();
    clock.start();

    PlainList reference;

    int round = 0;
    double worstMs = 0;
    double listMs = 0;
    double handledMs = 0;
    double drawnMs = 0;
    for (auto _ : state) {
        // The reference's change in the same iteration, so that both meet the same load.
        const double listSeconds = reference.changeOne(round);
        listMs += listSeconds * 1000;
        g_listSeconds.push_back(listSeconds);
        cloud.changeOne(round++);
        startNs = handledNs = -1;
        testing_support::runTask(workspace.refreshOrders());
        if (startNs < 0 || handledNs < 0) {
            state.SkipWithError("the workspace did not announce the change");
            break;
        }
        // The board's work does not end with the signal: the old widgets go, the layouts the
        // change asked for run, the page is drawn, and whatever else the change left queued runs.
        const qint64 before = clock.nsecsElapsed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        view.repaint();
        QCoreApplication::sendPostedEvents();
        const qint64 drawnNs = clock.nsecsElapsed() - before;
        const double seconds = double(handledNs - startNs + drawnNs) / 1e9;
        worstMs = std::max(worstMs, seconds * 1000);
        handledMs += double(handledNs - startNs) / 1e6;
        drawnMs += double(drawnNs) / 1e6;
        g_boardSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    // Where the time goes: the listeners of the change, then layouts and drawing.
    state.counters["handle_ms"] = benchmark::Counter(handledMs, benchmark::Counter::kAvgIterations);
    state.counters["draw_ms"] = benchmark::Counter(drawnMs, benchmark::Counter::kAvgIterations);
    state.counters["worst_ms"] = worstMs;
    state.counters["list_ms"] = benchmark::Counter(listMs, benchmark::Counter::kAvgIterations);
    core::Preferences::setCurrent(previous);
}

BENCHMARK(BM_OrderBoardEvent)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ui::applyAppTheme(application, ui::desktopTheme());
    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    const double boardMs = bench::median(g_boardSeconds) * 1000;
    const double listMs = bench::median(g_listSeconds) * 1000;
    std::printf("\nmedian iteration: board %.2f ms, plain list view %.2f ms\n", boardMs, listMs);
    bench::printRatio("one realtime change on a board of 500 orders, board / plain list view", boardMs, listMs, 2.0);
    bench::printLimit("board change and repaint", boardMs, "ms", 16.0);
    return 0;
}
