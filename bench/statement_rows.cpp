// Loading the balance statement with 10,000 movements and 10,000 orders: from asking for the
// statement to the page drawn, in a narrow window (two-line rows) and in a wide one (the tables),
// both measured in the same run against the same local cloud. Narrow rows must load in about the
// time the wide tables take: target a ratio of at most 1.5.

#include "base/json.h"
#include "base/preferences.h"
#include "cloud/workspace.h"
#include "features/statements/statement_balance_view.h"
#include "ui/theme.h"

#include "support/fake_cloud.h"
#include "support/run_task.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <string>

namespace {

using testing_support::FakeCloud;
using testing_support::FakeHttpServer;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

constexpr int kRows = 10'000;

std::string statementText()
{
    const char* labels[] = {"Para Alındı", "Para Verildi", "Düzeltme"};
    const char* outcomes[] = {"DELIVERED", "DELIVERED", "CANCELLED", "RETURNED"};
    const char* methods[] = {"CASH", "POS", "NONE"};
    Json movements = Json::array();
    Json orders = Json::array();
    for (int i = 0; i < kRows; ++i) {
        const std::string day = std::to_string(10 + i % 18);
        movements.push_back({{"id", "mov_" + std::to_string(100000 + i)},
                             {"occurredAt", "2025-03-" + day + "T08:" + std::to_string(10 + i % 50) + ":00Z"},
                             {"label", labels[i % 3]},
                             {"note", i % 4 ? "Havale " + std::to_string(i) : ""},
                             {"balanceDeltaKurus", (i % 2 ? 1 : -1) * (4500 + i % 90000)},
                             {"balanceAfterKurus", 542400 - i * 13}});
        orders.push_back({{"orderId", "ord_" + std::to_string(100000 + i)},
                          {"displayCode", "TGO-" + std::to_string(5000 + i)},
                          {"finishedAt", "2025-03-" + day + "T19:" + std::to_string(10 + i % 50) + ":00Z"},
                          {"dropoffArea", "Kadıköy / Moda"},
                          {"outcome", outcomes[i % 4]},
                          {"collectionMethod", methods[i % 3]},
                          {"collectedKurus", 12000 + i % 5000},
                          {"serviceFeeKurus", 4500},
                          {"returnFeeKurus", i % 4 == 3 ? 2500 : 0},
                          {"balanceDeltaKurus", (i % 3 ? 1 : -1) * (7000 + i % 900)}});
    }
    const Json statement = {
        {"generatedAt", "2025-03-28T09:00:00Z"},
        {"range", {{"from", "2025-03-01T00:00:00Z"}, {"to", "2025-03-28T09:00:00Z"}}},
        {"account", {{"balanceKurus", -542400}, {"paymentDueAt", "2025-04-05"}, {"overdue", false}}},
        {"totals",
         {{"openingBalanceKurus", -5000},
          {"cashCollectedKurus", 2000000},
          {"closingBalanceKurus", -542400},
          {"deliveredCount", kRows / 2},
          {"cancelledCount", kRows / 4},
          {"returnedCount", kRows / 4}}},
        {"movements", movements},
        {"orders", orders},
    };
    return Json {{"data", statement}}.dump();
}

/// A signed-in restaurant on a local fake cloud that answers the big statement.
struct Cloud {
    Cloud()
        : text(statementText())
    {
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        cloud.on("GET", "/statements/restaurants/rest-1",
                 [this](const RecordedRequest&) { return FakeResponse::text(text, 200, "application/json"); });
    }

    std::string text;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
};

cloud::Workspace* g_workspace = nullptr;

/// One load at `width`: the view is made, reads the statement and draws it; the seconds it took.
double loadOnce(int width)
{
    QWidget window;
    window.resize(width, 860);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    QElapsedTimer clock;
    clock.start();
    auto* view = new features::statements::StatementBalanceView(*g_workspace);
    layout->addWidget(view);
    window.show();
    while (!window.findChild<QWidget*>(QStringLiteral("statement-balance-content")))
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
    window.repaint();
    return double(clock.nsecsElapsed()) / 1e9;
}

void load(benchmark::State& state, int width)
{
    for (auto _ : state)
        state.SetIterationTime(loadOnce(width));
}

void BM_WideStatementLoad(benchmark::State& state)
{
    load(state, 1366);
}

void BM_NarrowStatementLoad(benchmark::State& state)
{
    load(state, 480);
}

BENCHMARK(BM_WideStatementLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_NarrowStatementLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ui::applyAppTheme(application, ui::desktopTheme());
    core::MemoryPreferences preferences;
    core::Preferences::setCurrent(&preferences);
    Cloud cloud;
    cloud::Workspace::Options options;
    cloud::Workspace workspace(*cloud.cloud.api, options);
    testing_support::runTask(workspace.refresh());
    g_workspace = &workspace;
    return bench::runAndReportRatio(argc, argv, "loading a statement of 10,000 movements and 10,000 orders, 480 px rows / 1366 px tables",
                                    "BM_NarrowStatementLoad", "BM_WideStatementLoad", 1.5);
}
