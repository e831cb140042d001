// A thread of 1,000 messages: one message appended and the list repainted, beside a plain
// QListView of 1,000 rows doing the same in the same run. An open thread grows while the user
// reads it; appending must cost about what a plain list costs, and stay within one frame.

#include "features/messages/message_list.h"
#include "ui/theme.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Starting row count of both benchmarks and of the check in main. The loops reset once 1,051 rows
// are reached, so the measured size stays within about five percent of it.
constexpr int kMessages = 1000;

// Cycles through four texts of unequal length, so row heights vary once they wrap, and row i has
// the same text on both sides. i must not be negative, since the remainder is used as an array
// index.
QString bodyOf(int i)
{
    static const QString texts[] = {QStringLiteral("Paket hazır mı?"),
                                    QStringLiteral("Kurye 5 dakikaya restoranda olacak, lütfen paketi kapıya bırakın."), QStringLiteral("Tamam."),
                                    QStringLiteral("Müşteri zile basmayın dedi, telefonla aranacak. Adres tarifi: caminin karşısı, mavi kapı.")};
    return texts[i % 4];
}

std::vector<features::messages::MessageBubble> bubbles(int count)
{
    std::vector<features::messages::MessageBubble> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out.push_back({QStringLiteral("m-%1").arg(i), bodyOf(i),
                       (i % 2 ? QStringLiteral("Siz") : QStringLiteral("Kadıköy Takip")) + QStringLiteral(" · 14:05"), i % 2 == 1, i % 2 == 0});
    return out;
}

void BM_PlainListView(benchmark::State& state)
{
    QStringList rows;
    for (int i = 0; i < kMessages; ++i)
        rows << bodyOf(i);
    QStringListModel model(rows);
    QListView view;
    view.setModel(&model);
    view.setWordWrap(true);
    view.resize(420, 700);
    view.show();
    // Lets the pending show and layout events run now, so that the first timed iteration does not
    // pay for them.
    QApplication::processEvents();
    int n = kMessages;
    for (auto _ : state) {
        // The insert adds an empty last row and setData then fills it. The index is rowCount() - 1
        // because the count has already grown.
        model.insertRows(model.rowCount(), 1);
        model.setData(model.index(model.rowCount() - 1), bodyOf(n++));
        view.scrollToBottom();
        // repaint() draws before it returns; update() would only queue a paint event, which this
        // loop never processes.
        view.viewport()->repaint();
        state.PauseTiming();
        // Back to 1,000 rows after 51 appends, with the clock paused. The repaint belongs to the
        // reset, so that its drawing does not fall into the next iteration.
        if (model.rowCount() > kMessages + 50) {
            model.setStringList(rows);
            view.viewport()->repaint();
        }
        state.ResumeTiming();
    }
}

// Hands the whole grown vector to setBubbles for each new message, so the time covers what the
// list does with the other 1,000 as well as the new row.
void BM_MessageThread(benchmark::State& state)
{
    features::messages::MessageListView view(true, {});
    auto base = bubbles(kMessages);
    view.messages()->setBubbles(base);
    view.resize(420, 700);
    view.show();
    QApplication::processEvents();
    view.scrollToEnd(false);
    view.viewport()->repaint();
    auto grown = base;
    int n = kMessages;
    for (auto _ : state) {
        grown.push_back({QStringLiteral("m-%1").arg(n), bodyOf(n), QStringLiteral("Siz · 14:06"), true, false});
        // Not set back when the thread is reset, so an appended id never repeats within a run; the
        // first is m-1000, following the m-999 of the base.
        ++n;
        view.messages()->setBubbles(grown);
        view.scrollToEnd(false);
        view.viewport()->repaint();
        state.PauseTiming();
        if (grown.size() > kMessages + 50) {
            grown = base;
            view.messages()->setBubbles(grown);
            view.viewport()->repaint();
        }
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PlainListView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessageThread)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The 0 keeps a platform already set in the environment. This must come before QApplication,
    // which picks its platform plugin when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ui::applyAppTheme(application, ui::desktopTheme());
    // One frame at 60 Hz: the thread's own time per append must stay below it.
    double appendMs = 0;
    {
        features::messages::MessageListView view(true, {});
        auto grown = bubbles(kMessages);
        view.messages()->setBubbles(grown);
        view.resize(420, 700);
        view.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        std::vector<qint64> times;
        for (int i = 0; i < 20; ++i) {
            grown.push_back({QStringLiteral("x-%1").arg(i), bodyOf(i), QStringLiteral("Siz · 14:07"), true, false});
            // Started after push_back, so growing the vector is left out here, while the benchmark
            // loop above includes it.
            timer.start();
            view.messages()->setBubbles(grown);
            view.scrollToEnd(false);
            view.viewport()->repaint();
            times.push_back(timer.nsecsElapsed());
        }
        std::sort(times.begin(), times.end());
        std::printf("append and repaint of 1,000 messages: median %.2f ms, worst %.2f ms\n", static_cast<double>(times[times.size() / 2]) / 1e6,
                    static_cast<double>(times.back()) / 1e6);
        // With 20 sorted samples this is index 10, the upper of the two middle ones. The median
        // goes to the 16 ms limit; the worst is only printed.
        appendMs = static_cast<double>(times[times.size() / 2]) / 1e6;
    }
    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    bench::reportRatio(*reporter, "appending one message to a 1,000-message thread and repainting, thread / QListView", "BM_MessageThread",
                       "BM_PlainListView", 2.0);
    bench::printLimit("append and repaint of 1,000 messages", appendMs, "ms", 16.0);
    return 0;
}
