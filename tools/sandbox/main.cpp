// velmora_sandbox: the cloud service and the point-of-sale hub as one local program, for running
// the desktop program on a machine without either, and for end-to-end tests.
//
// It prints one JSON line on stdout once both servers listen, for example
//   {"cloudPort":41234,"hubPort":41235,"cloudBase":"http://127.0.0.1:41234/v1","hubAddress":"http://127.0.0.1:41235",
//    "mapStyle":"http://127.0.0.1:41234/map/style.json",
//    "updateFeedBase":"http://127.0.0.1:41234/updates"}
// and runs until it is sent SIGINT or SIGTERM.

#include "cloud.h"
#include "cloud_map.h"
#include "hub.h"
#include "listen_queue.h"
#include "updates.h"

#include <httplib.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

// Index 0 is the read end and 1 the write end, as pipe() fills them. Global because a signal
// handler receives nothing but the signal number; both stay -1 until main opens the pipe.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed, so it
// leaves Qt alone. The byte makes the read end readable and the notifier in main then quits the
// event loop; the byte's value does not matter.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

/// Reads a port argument: 0 (any free port) to 65535.
bool readPort(const QString& text, int* port)
{
    // toInt() answers 0 for text it cannot read, and 0 is a valid port here, so only ok tells "0"
    // from "abc". "70000" parses but fails the range; *port is written only on success.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > 65535) {
        return false;
    }
    *port = value;
    return true;
}

} // namespace

// Exits with 2 for an option value out of range, 1 when the pipe or a port cannot be had, and
// otherwise with the event loop's own code. Option values are checked before the pipe or a socket
// is opened.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora_sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the cloud service and the point-of-sale hub."));
    parser.addHelpOption();
    const QCommandLineOption cloudPortOption(QStringLiteral("cloud-port"), QStringLiteral("Cloud port (0: any free port)."), QStringLiteral("port"),
                                             QStringLiteral("0"));
    const QCommandLineOption hubPortOption(QStringLiteral("hub-port"), QStringLiteral("Hub port (0: any free port)."), QStringLiteral("port"),
                                           QStringLiteral("0"));
    const QCommandLineOption orderEveryOption(QStringLiteral("order-every"), QStringLiteral("Seconds between new marketplace orders (0: never)."),
                                              QStringLiteral("seconds"), QStringLiteral("45"));
    const QCommandLineOption tokenTtlOption(QStringLiteral("access-token-ttl"), QStringLiteral("Lifetime of access tokens in seconds."),
                                            QStringLiteral("seconds"), QStringLiteral("900"));
    // Has no default value: an empty answer is what sends the lookup below on to the environment
    // variable.
    const QCommandLineOption passwordOption(QStringLiteral("seed-password"),
                                            QStringLiteral("Password of every seeded staff account (also VELMORA_SANDBOX_PASSWORD)."),
                                            QStringLiteral("password"));
    const QCommandLineOption updateVersionOption(
        QStringLiteral("update-version"), QStringLiteral("A newer version for the update feed to offer from the start."), QStringLiteral("version"));
    const QCommandLineOption updateKeyOption(QStringLiteral("update-key"), QStringLiteral("The private key that signs update packages."),
                                             QStringLiteral("file"), QStringLiteral(VELMORA_UPDATE_SIGNING_KEY));
    const QCommandLineOption courierCreditsOption(
        QStringLiteral("courier-credits"),
        QStringLiteral("Courier calls the restaurant has left; each courier phone order takes one (default: never runs out)."),
        QStringLiteral("count"));
    parser.addOptions({cloudPortOption, hubPortOption, orderEveryOption, tokenTtlOption, passwordOption, updateVersionOption, updateKeyOption,
                       courierCreditsOption});
    parser.process(app);

    int cloudPort = 0;
    int hubPort = 0;
    if (!readPort(parser.value(cloudPortOption), &cloudPort) || !readPort(parser.value(hubPortOption), &hubPort)) {
        std::cerr << "velmora_sandbox: a port must be a number from 0 to 65535\n";
        return 2;
    }
    bool ok = false;
    const double orderEvery = parser.value(orderEveryOption).toDouble(&ok);
    // Fractions are accepted: 0.5 becomes a 500 ms timer. The upper bound comes to 86,400,000 ms,
    // which still fits the int the timer takes.
    if (!ok || orderEvery < 0 || orderEvery > 86400) {
        std::cerr << "velmora_sandbox: --order-every takes 0 to 86400 seconds\n";
        return 2;
    }
    const double tokenTtl = parser.value(tokenTtlOption).toDouble(&ok);
    if (!ok || tokenTtl < 1 || tokenTtl > 86400 * 30) {
        std::cerr << "velmora_sandbox: --access-token-ttl takes 1 to 2592000 seconds\n";
        return 2;
    }
    std::optional<int> courierCredits;
    // isSet() keeps "not given" apart from a count of 0: the first leaves the optional empty, the
    // second is passed on as a real limit.
    if (parser.isSet(courierCreditsOption)) {
        const int credits = parser.value(courierCreditsOption).toInt(&ok);
        if (!ok || credits < 0) {
            std::cerr << "velmora_sandbox: --courier-credits takes a count from 0\n";
            return 2;
        }
        courierCredits = credits;
    }
    std::string password = parser.value(passwordOption).toStdString();
    if (password.empty()) {
        password = qEnvironmentVariable("VELMORA_SANDBOX_PASSWORD", QStringLiteral("Sandbox-1234")).toStdString();
    }

    // Writing to a socket whose client has gone raises SIGPIPE, which ends the process by default.
    // Ignored, it turns into a failed write for that one connection.
    std::signal(SIGPIPE, SIG_IGN);
    // The pipe must exist before the handlers are installed, since they write to it. A signal that
    // arrives during startup waits in the pipe until the event loop runs.
    if (::pipe(g_signalPipe) != 0) {
        std::perror("velmora_sandbox: pipe");
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    sandbox::CloudOptions cloudOptions;
    // Thirty days are 2,592,000,000 ms, more than a 32-bit int holds, hence the 64-bit cast.
    cloudOptions.accessTokenTtlMs = static_cast<qint64>(tokenTtl * 1000);
    cloudOptions.seedPassword = password;
    cloudOptions.courierCredits = courierCredits;
    sandbox::Cloud cloud(cloudOptions);

    sandbox::UpdatesOptions updatesOptions;
    updatesOptions.programVersion = VELMORA_VERSION;
    updatesOptions.offeredVersion = parser.value(updateVersionOption).toStdString();
    updatesOptions.signingKeyFile = parser.value(updateKeyOption).toStdString();
    sandbox::Updates updates(updatesOptions);

    httplib::Server cloudServer;
    // cpp-httplib keeps a worker on a connection for as long as it is kept alive, so the pool is
    // wide and the idle timeout below short. The server takes ownership of the pool returned here.
    cloudServer.new_task_queue = [] { return new httplib::ThreadPool(48); };
    cloudServer.set_keep_alive_timeout(1);
    cloudServer.set_payload_max_length(1 << 20);
    cloud.install(cloudServer);
    sandbox::installMapRoutes(cloudServer, sandbox::defaultMapFiles());
    updates.install(cloudServer);
    const int boundCloud = sandbox::bindWithLongQueue(cloudServer, "127.0.0.1", cloudPort);
    if (boundCloud <= 0) {
        std::cerr << "velmora_sandbox: cannot listen on the cloud port\n";
        return 1;
    }
    // The address needs the port really bound, which differs from the one asked for when that was
    // 0. It is set before the serving thread starts, so no request is answered without it.
    updates.setBaseUrl("http://127.0.0.1:" + std::to_string(boundCloud) + "/updates");
    // listen_after_bind() blocks until the server is stopped, so it gets its own thread and leaves
    // this one to the Qt event loop.
    std::thread cloudThread([&cloudServer] { cloudServer.listen_after_bind(); });

    sandbox::Hub hub(cloud);
    const int boundHub = hub.listen(hubPort);
    if (boundHub <= 0) {
        std::cerr << "velmora_sandbox: cannot listen on the hub port\n";
        // The thread must be joined on this way out too: destroying a joinable std::thread ends
        // the program through std::terminate. Stopping comes first because join() waits for
        // listen_after_bind() to return.
        cloud.stop();
        cloudServer.stop();
        cloudThread.join();
        return 1;
    }
    cloud.setHubPort(boundHub);
    cloud.setPosChecksSource([&hub] { return hub.checksSnapshot(); });
    // A saved configuration reaches the hub, which tells its devices to fetch it.
    cloud.setPosConfigListener([&hub] {
        // Queued onto the thread the hub lives in, so the announcement runs from its event loop
        // whichever thread calls the listener, and the caller does not wait for it.
        QMetaObject::invokeMethod(
            &hub, [&hub] { hub.announceMasterUpdate(); }, Qt::QueuedConnection);
    });
    // Holds back the line on stdout until the cloud server's thread is really serving, so a reader
    // may connect at once.
    while (!cloudServer.is_running()) {
        std::this_thread::yield();
    }

    QTimer orderTimer;
    if (orderEvery > 0) {
        QObject::connect(&orderTimer, &QTimer::timeout, &app, [&cloud] { cloud.addMarketplaceOrder(); });
        orderTimer.start(static_cast<int>(orderEvery * 1000));
    }

    // The other side of order conversations answers a few seconds after the restaurant writes.
    QTimer replyTimer;
    QObject::connect(&replyTimer, &QTimer::timeout, &app, [&cloud] { cloud.answerMessages(); });
    replyTimer.start(2000);

    const Json ports = {{"cloudPort", boundCloud},
                        {"hubPort", boundHub},
                        {"cloudBase", "http://127.0.0.1:" + std::to_string(boundCloud) + "/v1"},
                        {"hubAddress", "http://127.0.0.1:" + std::to_string(boundHub)},
                        {"mapStyle", "http://127.0.0.1:" + std::to_string(boundCloud) + "/map/style.json"},
                        {"updateFeedBase", "http://127.0.0.1:" + std::to_string(boundCloud) + "/updates"}};
    // dump() without an indent keeps everything on one line, and endl flushes it: a parent process
    // reading through a pipe would otherwise wait on a buffer.
    std::cout << ports.dump() << std::endl;

    const int code = QCoreApplication::exec();
    orderTimer.stop();
    replyTimer.stop();
    // The hub closes while the cloud it was built on still exists, and the server's thread is
    // joined before any object its handlers use is destroyed.
    hub.close();
    cloud.stop();
    cloudServer.stop();
    cloudThread.join();
    return code;
}
