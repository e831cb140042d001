#include "engine/engine.h"
#include "runner/graphics_mode.h"
#include "runner/qt_translations.h"
#include "runner/restart.h"
#include "runner/runner_args.h"
#include "runner/runner_window.h"
#include "runner/stop_signals.h"
#include "runner/single_instance.h"
#include "runner/update_handoff.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibrary>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <thread>

using namespace runner;

namespace {

constexpr char kInstanceName[] = "VelmoraDivavudaDesktop";
constexpr char kInstanceChannel[] = "velmora/instance";

class FirstFrameWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

void quitAfterFirstFrame(QWidget* window)
{
    auto* watcher = new FirstFrameWatcher(window);
    window->installEventFilter(watcher);
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(watcher);
}

// Reading the system's fonts takes about as long as loading the application library, and the first
// frame needs both: the fonts are read on a thread of their own meanwhile, from the moment the
// application object exists until before it goes. Qt's font database is thread-safe: the
// application's first use of it waits for the reading to end.
class FontReading final {
public:
    FontReading()
        : m_thread([] { (void)QFontDatabase::families(); })
    {
    }
    ~FontReading() { m_thread.join(); }
    FontReading(const FontReading&) = delete;
    FontReading& operator=(const FontReading&) = delete;

private:
    std::thread m_thread;
};

QString ownFileName(const char* argv0)
{
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(target.isEmpty() ? QString::fromLocal8Bit(argv0) : target).fileName();
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const bool retried = commandLineContains(arguments, QString::fromLatin1(kGraphicsRetrySwitch));
    const bool restartedForSoftware = commandLineContains(arguments, QString::fromLatin1(kGraphicsSetSwitch));
    const QString exeName = ownFileName(argv[0]);

    // A software-rendering entry written at an earlier start must apply before any graphics exist.
    IniUserRegistry registry;
    const bool softwareEntry = !exeName.isEmpty() && findDirect3DEntry(registry, exeName).entry == Direct3DEntry::ownEntry;
    if (softwareEntry)
        enableSoftwareRendering();

    QApplication application(argc, argv);
    const FontReading fontReading;
    QApplication::setApplicationName(QStringLiteral("velmora_divavuda"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    // An update installer that reopens the program may name the version it installed.
    QApplication::setApplicationVersion(programVersion(QStringLiteral(VELMORA_VERSION)));
    // Qt's own dialogs in Turkish, like the rest of the program; before any widget exists.
    installQtTurkish(application);

    // One instance per user and home: a program of another user or with a home of its own that
    // shares this runtime folder keeps its own name and starts on its own.
    SingleInstance instance(instanceNameOfThisUser(QString::fromLatin1(kInstanceName)));
    if (!instance.acquire()) {
        if (instance.lockUnavailable()) {
            std::fprintf(stderr, "velmora_divavuda: the single-instance lock %s cannot be used; starting without it\n",
                         qPrintable(instance.lockPath()));
        } else if (instance.forwardToRunning(entryArguments(arguments))) {
            std::fprintf(stderr, "velmora_divavuda: already running for this user and home; this start was handed over to it (%s)\n",
                         qPrintable(instance.socketPath()));
            return 0;
        } else {
            std::fprintf(stderr, "velmora_divavuda: the running instance (%s) did not take this start; starting on its own\n",
                         qPrintable(instance.socketPath()));
        }
    }

    // From here on SIGTERM and SIGINT close the windows as the user would, and the loop ends in
    // order; one that comes while the program is still starting is handled once the loop runs.
    StopSignals stopSignals([] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });

    const GraphicsEnvironment graphics = systemGraphicsEnvironment(registry);
    GraphicsMode mode = softwareEntry ? GraphicsMode::software : chooseGraphicsMode(exeName, graphics);
    mode = settleAfterRestart(mode, restartedForSoftware, graphics);
    if (mode == GraphicsMode::softwareJustSet) {
        instance.release();
        if (restartWithSwitch(arguments, QString::fromLatin1(kGraphicsSetSwitch)))
            return 0;
        appendGraphicsLog(QStringLiteral("restart failed"));
        return 1;
    }

    auto window = std::make_unique<RunnerWindow>(std::make_unique<AlsaSoundOutput>());
    const QString dataFolder = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    QLibrary library(QDir(dataFolder).filePath(QStringLiteral("libapp.so")));
    auto entry = reinterpret_cast<engine::AppEntry>(library.resolve(engine::kAppEntrySymbol));
    if (!entry) {
        std::fprintf(stderr, "velmora_divavuda: %s\n", qPrintable(library.errorString()));
        return 1;
    }

    if (mode == GraphicsMode::software && !softwareRendererLoaded()) {
        if (!retried) {
            appendGraphicsLog(QStringLiteral("software renderer not loaded: starting again"));
            window.reset();
            instance.release();
            return restartWithSwitch(arguments, QString::fromLatin1(kGraphicsRetrySwitch)) ? 0 : 1;
        }
        appendGraphicsLog(QStringLiteral("software renderer not loaded after a restart"));
    }

    QObject::connect(&instance, &SingleInstance::forwardRequested, window.get(), [w = window.get()](const QStringList& forwarded) {
        w->comeForward();
        w->channels().invoke(QString::fromLatin1(kInstanceChannel), QStringLiteral("forwarded"), forwarded);
    });

    engine::EntryContext context;
    context.arguments = entryArguments(arguments);
    context.mainWindow = window.get();
    context.channels = &window->channels();
    context.plugins = &window->plugins();
    context.dataFolder = dataFolder;
    if (entry(&context) != 0)
        return 1;
    if (!window->isVisible())
        window->show();
    // For start-up measurements: end right after the first frame has been painted.
    if (qEnvironmentVariableIsSet("VELMORA_EXIT_AFTER_FIRST_FRAME"))
        quitAfterFirstFrame(window.get());
    const int code = QApplication::exec();
    window.reset();
    // What the window's going posted (code awaiting a closed route, deferred deletions) runs while
    // the application still stands, so that nothing is left parked at exit.
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return code;
}
