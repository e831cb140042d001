// Resident memory over a restaurant's day. The real root view runs in this process (offscreen),
// signed in as the owner against the local sandbox, and goes through a day at an accelerated
// pace: 3,000 marketplace orders arrive on the delivery board and leave it into the history (the
// sandbox's /sandbox/orders/advance; the history list is looked at every hour), 300 checks are
// opened on the table plan, sent to the kitchen, paid and closed on the point-of-sale side, and
// the map is opened and panned 200 times, all spread evenly over 24 "hours".
//
// Resident memory (statm, after malloc_trim(0) so that freed heap does not count) is read at idle
// after sign-in, after the first hour, and at each third of the day. Targets: after the day within
// 1.25 times after the first hour (the first hour fills the caches a day keeps: fonts, styles,
// map tiles, the day's checks), and no growth over the last third beyond kLastThirdTolerance.
// The idle figure is printed beside the reference: a minimal Qt Widgets window of the same size
// (bench/programs/minimal_window.cpp), run in its own process in the same run on the same
// platform plugin and read the same way after its first frame.
#include "support/ratio_reporter.h"
#include "support/resident_memory.h"

#include "base/async.h"
#include "base/preferences.h"
#include "cloud/api.h"
#include "domain/invite_links.h"
#include "domain/shell_destinations.h"
#include "pos/client/pos_store.h"
#include "pos/models/check_lists.h"
#include "shell/desktop_shell.h"
#include "shell/restaurant_app.h"
#include "ui/checkable_button_accessible.h"
#include "ui/navigator.h"
#include "ui/scroll_area_accessible.h"
#include "ui/theme.h"
#include "widgets/pin_picker_dialog.h"
#include "widgets/pin_picker_service.h"

#include "map_tiles/layer/vector_tile_layer.h"
#include "map_tiles/view/map_view.h"

#include "sandbox/sandbox_process.h"
#include "support/app_window.h"
#include "support/run_task.h"
#include "support/signed_in_root.h"
#include "support/test_workspace.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

namespace {

using sandbox_tests::SandboxProcess;
using testing_support::waitUntil;

constexpr int kHours = 24;
constexpr int kOrders = 3000;
constexpr int kChecks = 300;
constexpr int kMapOpenings = 200;
/// Orders per visit to the sandbox: the board sees them arrive in small groups, as on a busy
/// evening.
constexpr int kOrdersPerStep = 5;
/// Active orders the sandbox leaves on the board; the rest are delivered into the history.
constexpr int kActiveOrders = 12;
/// Growth allowed over the last third, as a share of the resident memory at two thirds. The
/// last third is the day's work again, so what it adds is kept per order, check or map opening.
/// 2% of some 94 MiB is 1.9 MiB: room for the pages the allocator keeps or hands back between two
/// readings (up to 0.7 MiB in runs of one kind of work) and for the day's closed checks that the
/// point of sale keeps (bounded at 600), short of 2 KiB kept per order over the third's 1,000.
constexpr double kLastThirdTolerance = 0.02;
const QSize kWindowSize(1280, 720); // the reference window's size

struct Readings {
    double idle = 0;
    double firstHour = 0;
    double thirds[3] = {0, 0, 0};
    int orderMisses = 0;
    int checkMisses = 0;
    int mapMisses = 0;
};

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

/// What the program keeps, printed beside each reading so that growth can be traced.
void describe(const char* when, double megabytes, shell::DesktopShell* shell)
{
    const auto widgets = QApplication::allWidgets().size();
    const std::size_t orders = shell ? shell->workspace().orders().size() : 0;
    const pos::client::PosStore* store = shell ? shell->posStore() : nullptr;
    std::fprintf(stderr, "memory_day: %-12s resident %.1f MiB, heap in use %.1f MiB, %lld widgets, %zu active orders, %lld open checks\n", when,
                 megabytes, double(mallinfo2().uordblks) / (1024.0 * 1024.0), static_cast<long long>(widgets), orders,
                 static_cast<long long>(store ? store->openChecks().size() : 0));
}

class Day {
public:
    explicit Day(Readings& readings)
        : m_readings(readings)
        , m_sandbox({"--order-every", "0"})
        , m_cloud(m_sandbox.cloud())
    {
        qputenv("VELMORA_MAP_STYLE", QStringLiteral("http://127.0.0.1:%1/map/style.json").arg(m_sandbox.cloudPort()).toUtf8());
        m_api = testing_support::loopbackApi(m_sandbox.cloudPort());
    }

    ~Day()
    {
        m_window.reset();
        testing_support::flushEvents(10);
    }

    bool run()
    {
        if (!signIn())
            return false;
        m_readings.idle = bench::residentMegabytes();
        describe("idle", m_readings.idle, shell());

        const int steps = kOrders / kOrdersPerStep;
        const int stepsPerHour = steps / kHours;
        int checks = 0;
        int maps = 0;
        for (int step = 1; step <= steps; ++step) {
            if (!shell())
                return false;
            arriveOrders();
            while (checks < kChecks * step / steps) {
                payCheck();
                ++checks;
            }
            while (maps < kMapOpenings * step / steps) {
                panMap();
                ++maps;
            }
            if (step % stepsPerHour == 0) {
                const int hour = step / stepsPerHour;
                lookAtHistory();
                if (hour == 1) {
                    m_readings.firstHour = bench::residentMegabytes();
                    describe("first hour", m_readings.firstHour, shell());
                }
                if (hour % (kHours / 3) == 0) {
                    const int third = hour / (kHours / 3) - 1;
                    m_readings.thirds[third] = bench::residentMegabytes();
                    describe(third == 0 ? "first third" : third == 1 ? "second third" : "day", m_readings.thirds[third], shell());
                }
            }
        }
        return true;
    }

private:
    [[nodiscard]] shell::DesktopShell* shell() const { return m_app ? m_app->shell() : nullptr; }

    /// Clicks the shown, enabled control with that key; false when there is none.
    bool press(const QString& key) const
    {
        QWidget* control = testing_support::shownAnywhere(key);
        if (!control || !control->isEnabled())
            return false;
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
        testing_support::flushEvents();
        return true;
    }

    void waitLoaded() const { testing_support::waitUntilLoaded(m_window.get()); }

    bool signIn()
    {
        m_window = std::make_unique<QWidget>();
        m_app = testing_support::showRootView(*m_window, *m_api, m_links, kWindowSize);
        if (!testing_support::signInThrough(m_window.get(), *m_app, QString::fromLatin1(sandbox_tests::kOwner),
                                            QString::fromLatin1(sandbox_tests::kPassword)))
            return false;
        // The point of sale pairs itself with the sandbox's hub and loads its floor.
        if (!waitUntil([this] { return shell() && shell()->posStore() && !shell()->posStore()->products().isEmpty(); }, 20000))
            return false;
        go(domain::ShellSide::paket, domain::ShellDestination::orders);
        waitLoaded();
        return true;
    }

    /// Goes to the page as a user does, from the rail.
    void go(domain::ShellSide side, domain::ShellDestination d)
    {
        if (shell()->side() != side)
            shell()->setSide(side);
        if (shell()->selected() != d && !press(domain::navKey(d)))
            core::fireAndForget(shell()->go(d), QStringLiteral("memory day navigation"));
        waitUntil([this, d] { return shell() && shell()->selected() == d; }, 5000);
        waitLoaded();
    }

    void arriveOrders()
    {
        const sandbox_tests::Answer answer = sandbox_tests::post(*m_cloud, "/sandbox/orders/advance",
                                                                 Json {{"arrive", kOrdersPerStep}, {"keepActive", kActiveOrders}});
        const std::size_t active = answer.data().value("active", std::size_t(0));
        if (!waitUntil([this, active] { return shell() && shell()->workspace().orders().size() == active; }, 10000))
            ++m_readings.orderMisses;
        testing_support::flushEvents();
    }

    /// The finished orders of the history list, then back to the board.
    void lookAtHistory()
    {
        go(domain::ShellSide::paket, domain::ShellDestination::orders);
        press(QStringLiteral("view-list"));
        press(QStringLiteral("filter-FINISHED"));
        waitLoaded();
        press(QStringLiteral("filter-ALL"));
        press(QStringLiteral("view-board"));
        waitLoaded();
    }

    /// Waits for the shown control with that key, then clicks it; false when it never came.
    bool pressWhenShown(const QString& key, int timeoutMs = 5000) const
    {
        if (!waitUntil(
                [&key] {
                    QWidget* control = testing_support::shownAnywhere(key);
                    return control && control->isEnabled();
                },
                timeoutMs))
            return false;
        return press(key);
    }

    /// A table of the plan shown now with no check on it (its id set), or null when every table
    /// is taken.
    [[nodiscard]] static QWidget* freeTable(const pos::client::PosStore& store, QString& id)
    {
        if (!store.config())
            return nullptr;
        for (const pos::PosTable& table : store.config()->tables) {
            if (store.tableOccupied(table.id) || !store.checksOfTable(table.id).isEmpty())
                continue;
            if (QWidget* shown = testing_support::shownAnywhere(QStringLiteral("table-") + table.id)) {
                id = table.id;
                return shown;
            }
        }
        return nullptr;
    }

    /// A check as a waiter takes one: a free table pressed on the plan, a best seller added on the
    /// check screen (this wide window shows them beside the check; no picker opens), sent to the
    /// kitchen, paid by card in full and closed, then back to the plan.
    void payCheck()
    {
        go(domain::ShellSide::salon, domain::ShellDestination::tables);
        pos::client::PosStore* store = shell()->posStore();
        if (!store) {
            ++m_readings.checkMisses;
            return;
        }
        QString tableId;
        QWidget* table = freeTable(*store, tableId);
        if (!table) {
            ++m_readings.checkMisses;
            return;
        }
        QTest::mouseClick(table, Qt::LeftButton, Qt::NoModifier, table->rect().center());
        QString checkId;
        const bool opened = waitUntil(
            [&] {
                const QList<pos::PosCheck> checks = store->checksOfTable(tableId);
                if (checks.isEmpty())
                    return false;
                checkId = checks.first().id;
                return testing_support::shownAnywhere(QStringLiteral("check-screen-page")) != nullptr;
            },
            8000);
        // Each step as a user takes it; the first that does not happen is named.
        const auto current = [&] { return store->check(checkId); };
        const std::pair<const char*, std::function<bool()>> steps[] = {
            {"opened", [&] { return opened; }},
            // One of the day's best sellers, from the screen's quick products.
            {"product",
             [&] {
                 QWidget* quick = nullptr;
                 waitUntil(
                     [&] {
                         for (QWidget* w : QApplication::allWidgets()) {
                             if (w->objectName().startsWith(QLatin1String("quick-product-")) && w->isVisible() && w->isEnabled())
                                 quick = w;
                         }
                         return quick != nullptr;
                     },
                     5000);
                 return quick && press(quick->objectName());
             }},
            {"line",
             [&] {
                 return waitUntil(
                     [&] {
                         const auto c = current();
                         return c && !c->lines.isEmpty();
                     },
                     8000);
             }},
            {"fire", [&] { return pressWhenShown(QStringLiteral("check-fire")); }},
            {"fired",
             [&] {
                 return waitUntil(
                     [&] {
                         const auto c = current();
                         return c && pos::posUnsentCount(&*c) == 0;
                     },
                     8000);
             }},
            {"pay", [&] { return pressWhenShown(QStringLiteral("check-pay")); }},
            {"card", [&] { return pressWhenShown(QStringLiteral("payment-method-CARD")); }},
            {"save", [&] { return pressWhenShown(QStringLiteral("payment-save")); }},
            {"paid",
             [&] {
                 return waitUntil(
                     [&] {
                         const auto c = current();
                         return c && c->totals.balanceKurus == 0;
                     },
                     8000);
             }},
            // The payment closes a check it pays in full by itself (the default).
            {"closed",
             [&] {
                 return waitUntil(
                     [&] {
                         const auto c = current();
                         return !c || c->status != pos::PosCheckStatus::open;
                     },
                     8000);
             }},
        };
        for (const auto& [name, step] : steps) {
            if (!step()) {
                std::fprintf(stderr, "memory_day: a check stopped before \"%s\"\n", name);
                ++m_readings.checkMisses;
                break;
            }
        }
        // Back to the plan, whatever is still open over it.
        m_app->navigator()->popToFirst();
        testing_support::flushEvents(5);
    }

    /// The map as the address fields open it: the pin dialog over the window, its map dragged by
    /// a random stretch once the tiles are in, then closed with its cancel button.
    void panMap()
    {
        widgets::PinRequest request;
        request.address = QStringLiteral("Caferağa Mah. General Asım Gündüz Cad. No:20, Kadıköy/İstanbul");
        request.startPoint = Json {{"latitude", 40.9871}, {"longitude", 29.0267}};
        request.fallbackZoom = 15;
        core::fireAndForget(widgets::PinPickerService::current()->pick(m_app, request), QStringLiteral("memory day map"));
        widgets::PinPickerDialog* dialog = nullptr;
        const auto settled = [&dialog] {
            const maps::MapView* map = dialog ? dialog->mapView() : nullptr;
            return map && map->layer() && map->layer()->isSettled();
        };
        const bool shown = waitUntil(
                               [&dialog] {
                                   for (QWidget* w : QApplication::allWidgets()) {
                                       if (auto* d = qobject_cast<widgets::PinPickerDialog*>(w);
                                           d && d->isVisible() && d->styleState() == QLatin1String("done"))
                                           dialog = d;
                                   }
                                   return dialog != nullptr;
                               },
                               8000)
                           && waitUntil(settled, 8000);
        bool moved = false;
        if (shown) {
            maps::MapView* map = dialog->mapView();
            const maps::GeoPoint before = map->camera().center;
            const QPoint from = map->rect().center();
            const QPoint to = from + QPoint(int(m_random() % 301) - 150, int(m_random() % 201) - 100);
            QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, from);
            for (int i = 1; i <= 8; ++i)
                QTest::mouseMove(map, from + (to - from) * i / 8, 16);
            QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, to, 16);
            moved = waitUntil([&] { return map->camera().center != before && !map->flinging(); }, 5000) && waitUntil(settled, 8000);
        }
        const bool closed = pressWhenShown(QStringLiteral("pin-cancel"))
                            && waitUntil([] { return testing_support::shownAnywhere(QStringLiteral("pin-picker-dialog")) == nullptr; }, 5000);
        if (!moved || !closed) {
            std::fprintf(stderr, "memory_day: map not panned (%d, %d)\n", int(moved), int(closed));
            ++m_readings.mapMisses;
        }
        testing_support::flushEvents(5);
    }

    Readings& m_readings;
    SandboxProcess m_sandbox;
    std::unique_ptr<httplib::Client> m_cloud;
    std::unique_ptr<cloud::Api> m_api;
    domain::InviteLinks m_links;
    std::unique_ptr<QWidget> m_window;
    QPointer<shell::RestaurantApp> m_app;
    std::mt19937 m_random {20261216};
};

/// The reference's resident megabytes, or 0 when it did not run.
double minimalWindowResident()
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_PRINT_RESIDENT"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VELMORA_MINIMAL_WINDOW), {});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return 0;
    const QByteArray out = process.readAllStandardOutput().trimmed();
    if (!out.startsWith("resident "))
        return 0;
    return out.mid(9).toDouble();
}

Readings g_readings;
double g_reference = 0;

void BM_MinimalQtWindowResident(benchmark::State& state)
{
    std::vector<double> samples;
    for (auto _ : state)
        samples.push_back(minimalWindowResident());
    g_reference = bench::median(samples);
    if (g_reference <= 0)
        state.SkipWithError("the reference window did not report its memory");
    state.counters["resident_MiB"] = g_reference;
}

void BM_Day(benchmark::State& state)
{
    for (auto _ : state) {
        Day day(g_readings);
        if (!day.run()) {
            state.SkipWithError("the day did not run: sign-in or the point of sale did not come up");
            return;
        }
    }
    state.counters["idle_MiB"] = g_readings.idle;
    state.counters["hour1_MiB"] = g_readings.firstHour;
    state.counters["third1_MiB"] = g_readings.thirds[0];
    state.counters["third2_MiB"] = g_readings.thirds[1];
    state.counters["day_MiB"] = g_readings.thirds[2];
    state.counters["order_misses"] = g_readings.orderMisses;
    state.counters["check_misses"] = g_readings.checkMisses;
    state.counters["map_misses"] = g_readings.mapMisses;
}

} // namespace

// One day each: the figures are readings along one run, not timings to take a median of.
BENCHMARK(BM_MinimalQtWindowResident)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(1);
BENCHMARK(BM_Day)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", scratch().filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", scratch().filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", scratch().filePath(QStringLiteral("cache")).toUtf8());
    QApplication application(argc, argv);
    // As the program's entry sets itself up.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    testing_support::InstalledPreferences preferences;
    ui::applyAppTheme(application, ui::appTheme(false));
    ui::installScrollAreaAccessible();
    ui::installCheckableButtonAccessible();
    widgets::installMapPinPicker();

    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    const Readings& r = g_readings;
    if (r.idle > 0 && g_reference > 0)
        std::printf("\nresident at idle after sign-in: %.1f MiB; a minimal Qt Widgets window: %.1f MiB (%.2f times)\n", r.idle, g_reference,
                    r.idle / g_reference);
    std::printf("resident over the day (MiB): idle %.1f, first hour %.1f, thirds %.1f, %.1f, %.1f\n", r.idle, r.firstHour, r.thirds[0], r.thirds[1],
                r.thirds[2]);
    std::printf("steps that did not happen: %d order groups not seen on the board, %d checks not paid, %d map openings not panned\n", r.orderMisses,
                r.checkMisses, r.mapMisses);
    bench::printRatio("resident after the day / after the first hour", r.thirds[2], r.firstHour, 1.25);
    bench::printRatio("resident after the day / at two thirds of the day", r.thirds[2], r.thirds[1], 1.0 + kLastThirdTolerance);
    return 0;
}
