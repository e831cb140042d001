// Time from process start to the first painted frame: the program beside a minimal Qt Widgets
// program, in the same run. Target: the program within 1.5 times the reference.
#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

void runToFirstFrame(benchmark::State& state, const QString& program)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")));
    env.insert(QStringLiteral("VELMORA_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELMORA_GRAPHICS_ASSUME_LEVEL"), QStringLiteral("b000"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch().filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch().filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), scratch().filePath(QStringLiteral("data")));
    QDir().mkpath(scratch().filePath(QStringLiteral("run")));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, {});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            state.SkipWithError("the program did not reach its first frame");
            return;
        }
    }
}

void BM_MinimalQtWindow(benchmark::State& state)
{
    runToFirstFrame(state, QStringLiteral(VELMORA_MINIMAL_WINDOW));
}

void BM_VelmoraDivavuda(benchmark::State& state)
{
    runToFirstFrame(state, QStringLiteral(VELMORA_PROGRAM));
}

} // namespace

BENCHMARK(BM_MinimalQtWindow)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_VelmoraDivavuda)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return bench::runAndReportRatio(argc, argv, "start to first painted frame, the program / a minimal Qt Widgets window", "BM_VelmoraDivavuda",
                                    "BM_MinimalQtWindow", 1.5);
}
