/*
 * Keeps this computer connected to the hub's print-agent endpoint while the switch is on and the
 * hub offers the agent, and hands incoming frames to a session that runs the print jobs. A change
 * of hub or switch leads to a status read, whose answer goes through sync, which opens the socket
 * or drops it. When an adopted socket ends, its close code chooses between backing off, waiting
 * after a denial and polling until the other computer has left. Anything that waits runs in a
 * static coroutine with a guarded pointer, and must check after resuming that the controller still
 * exists and its state still matches.
 */
#include "pos/print_bridge/print_bridge_controller.h"

#include "base/day_input.h"
#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/preferences.h"
#include "base/timer.h"
#include "pos/client/hub_event_stream.h"
#include "pos/client/pos_connection.h"
#include "pos/models/wire.h"

#include <QHash>

namespace pos::print_bridge {

namespace {

// With this code the controller does not reconnect by itself: it polls the status until no
// computer holds the bridge.
constexpr int kCloseReplaced = 4001;
// With this code the next attempt waits deniedWaitMs instead of following the retry delays.
constexpr int kCloseDenied = 1008;

} // namespace

PrintBridgeHubStatus PrintBridgeHubStatus::fromJson(const Json& json)
{
    PrintBridgeHubStatus status;
    status.available = readBool(json, "available");
    status.wanted = readBool(json, "wanted");
    status.hosted = readBool(json, "hosted");
    status.connected = readBool(json, "connected");
    status.thisDevice = readBool(json, "thisDevice");
    return status;
}

QString printBridgePhaseName(PrintBridgePhase phase)
{
    switch (phase) {
    case PrintBridgePhase::off:
        return QStringLiteral("PrintBridgePhase.off");
    case PrintBridgePhase::connecting:
        return QStringLiteral("PrintBridgePhase.connecting");
    case PrintBridgePhase::connected:
        return QStringLiteral("PrintBridgePhase.connected");
    case PrintBridgePhase::replaced:
        return QStringLiteral("PrintBridgePhase.replaced");
    case PrintBridgePhase::denied:
        return QStringLiteral("PrintBridgePhase.denied");
    case PrintBridgePhase::retrying:
        return QStringLiteral("PrintBridgePhase.retrying");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so the compiler
    // can warn about a phase that was added but not named.
    return {};
}

QUrl hubPrintAgentUri(const QString& baseAddress, const QString& deviceId, const QString& deviceToken)
{
    return client::hubSocketUri(baseAddress, QStringLiteral("/hub/v1/print-agent"), {}, deviceId, deviceToken);
}

PrintBridgeController::PrintBridgeController(HubApiFn hubApi, client::PosConnectionView* connection, core::Preferences& preferences,
                                             Environment environment, QObject* parent)
    : QObject(parent)
    , m_hubApiFn(std::move(hubApi))
    , m_connection(connection)
    , m_prefs(preferences)
    , m_env(std::move(environment))
{
    if (!m_env.transports)
        m_env.transports = std::make_shared<SystemPrintBridgeTransports>();
    // scheduleRetry needs at least one delay: with an empty list its clamp would have an upper
    // bound of -1, below the lower bound of 0.
    if (m_env.timings.retryDelaysMs.isEmpty())
        m_env.timings.retryDelaysMs = Timings {}.retryDelaysMs;
    m_executor = std::make_shared<const PrintBridgeExecutor>(m_env.transports);

    m_retryTimer = new core::Timer(this);
    m_pingTimer = new core::Timer(this);
    m_printersTimer = new core::Timer(this);
    m_pollTimer = new core::Timer(this);
    // This timer serves both the backoff and the wait after a denial. After a denial the status is
    // read again too, because the hub may have changed its answer in the meantime; sync does not
    // wait for that read and decides on the status held now.
    connect(m_retryTimer, &core::Timer::timeout, this, [this] {
        if (m_phase == PrintBridgePhase::denied)
            core::fireAndForget(refreshStatus(), QStringLiteral("print bridge status"));
        sync();
    });
    connect(m_pingTimer, &core::Timer::timeout, this, [this] {
        if (m_socket)
            m_socket->add(PrintBridgeFrames::ping());
    });
    connect(m_printersTimer, &core::Timer::timeout, this, [this] {
        if (m_socket)
            sendPrinters(m_socket);
    });
    connect(m_pollTimer, &core::Timer::timeout, this,
            [this] { core::fireAndForget(pollOtherOf(QPointer<PrintBridgeController>(this)), QStringLiteral("print bridge poll")); });

    if (connection)
        m_connectionLink = connect(connection, &client::PosConnectionView::changed, this, &PrintBridgeController::onHubChanged);
    // Picks up a hub that is already present, for which no change signal would come. It must
    // follow the creation of the timers, because dropping the socket stops all four of them.
    onHubChanged();
}

PrintBridgeController::~PrintBridgeController()
{
    // The connection's disposer may have run already; otherwise the timers and the socket are
    // stopped here.
    if (!m_disposed)
        dispose();
}

// Read from the preferences on each call and not cached, so a written switch counts at once in
// wantsSocket, even for a connection attempt that is still under way.
bool PrintBridgeController::enabled() const
{
    return m_prefs.value(kPrintBridgeEnabledKey, false).toBool();
}

// Also true during the wait after a denial, which uses the same timer.
bool PrintBridgeController::retryPending() const
{
    return m_retryTimer->isActive();
}

void PrintBridgeController::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// Reduces the hub to a key of address, device and token, and starts over only when that key
// differs. Without a hub or with an empty token there is no key, so the bridge goes off and no
// status is read.
void PrintBridgeController::onHubChanged()
{
    if (m_disposed)
        return;
    std::shared_ptr<const client::HubApi> hub = m_hubApiFn ? m_hubApiFn() : nullptr;
    std::optional<QString> key;
    if (hub && hub->deviceToken() && !hub->deviceToken()->isEmpty())
        key = hub->baseAddress() + QLatin1Char('|') + hub->deviceId() + QLatin1Char('|') + *hub->deviceToken();
    // The change signal may come for reasons that do not concern the bridge; without this check
    // each one would cut a working socket.
    if (key == m_hubKey)
        return;
    m_hubKey = key;
    m_hub = key ? hub : nullptr;
    // Status reads and connection attempts begun for the former hub compare this number after
    // their wait and drop their result when it has moved on.
    ++m_generation;
    disconnectSocket();
    m_status.reset();
    m_forbidden = false;
    m_replaced = false;
    m_attempt = 0;
    m_phase = enabled() && key ? PrintBridgePhase::connecting : PrintBridgePhase::off;
    notify();
    if (key)
        core::fireAndForget(refreshStatus(), QStringLiteral("print bridge status"));
}

QCoro::Task<> PrintBridgeController::refreshStatus()
{
    return refreshStatusOf(QPointer<PrintBridgeController>(this));
}

// Static, with a guarded pointer, because the controller can be destroyed during the request; a
// member coroutine would resume on a dangling `this`.
QCoro::Task<> PrintBridgeController::refreshStatusOf(QPointer<PrintBridgeController> self)
{
    if (!self || !self->m_hub)
        co_return;
    // The copy keeps the API object alive through the request even if the controller takes another
    // hub.
    const std::shared_ptr<const client::HubApi> hub = self->m_hub;
    const quint64 generation = self->m_generation;
    const quint64 request = ++self->m_statusRequest;
    std::optional<PrintBridgeHubStatus> answer;
    std::optional<int> refused;
    try {
        auto task = hub->send("GET", QStringLiteral("/hub/v1/print-agent/status"));
        const std::optional<Json> body = co_await std::move(task);
        answer = PrintBridgeHubStatus::fromJson(wireObject(body.value_or(Json())));
    } catch (const core::ApiException& error) {
        refused = error.statusCode();
    } catch (...) {
        core::logDroppedFailure(u"print agent status read");
        co_return; // asked again on the next hub change, switch change, denial wait or poll
    }
    // A slower, older request must not overwrite what a newer one has already applied.
    if (!self || self->m_disposed || self->m_generation != generation || self->m_statusRequest != request)
        co_return;
    // An answer lifts an earlier 403. A refusal with 403 or 404 clears the status, and so closes
    // the socket through sync; another refusal, such as 500, leaves the last known status in
    // force.
    if (answer) {
        self->m_status = answer;
        self->m_forbidden = false;
    } else if (refused && *refused == 403) {
        self->m_forbidden = true;
        self->m_status.reset();
    } else if (refused && *refused == 404) {
        self->m_status.reset();
    }
    self->sync();
    self->notify();
}

// A status must have been read before this can be true, so no socket is opened on the switch
// alone.
bool PrintBridgeController::wantsSocket() const
{
    return enabled() && m_hub && !m_forbidden && m_status && m_status->available && !m_replaced;
}

// Brings the socket in line with wantsSocket and may be called at any time: a live socket, a
// pending retry or an attempt under way keeps it from opening a second one.
void PrintBridgeController::sync()
{
    if (m_disposed)
        return;
    if (!wantsSocket()) {
        // A replaced bridge keeps its state (and its poll) while the hub still offers the agent.
        if (enabled() && m_hub && m_status && m_status->available)
            return;
        disconnectSocket();
        // The denied phase stays, so that the screen goes on giving the reason instead of showing
        // the bridge as merely off.
        if (m_phase != PrintBridgePhase::denied)
            m_phase = PrintBridgePhase::off;
        return;
    }
    if (!m_socket && !m_retryTimer->isActive() && !m_connecting)
        connectSocket();
}

void PrintBridgeController::connectSocket()
{
    core::fireAndForget(connectOf(QPointer<PrintBridgeController>(this)), QStringLiteral("print bridge socket"));
}

QCoro::Task<> PrintBridgeController::connectOf(QPointer<PrintBridgeController> self)
{
    if (!self || !self->m_hub)
        co_return;
    const quint64 generation = self->m_generation;
    // Holds sync back from a second attempt while this one waits, since m_socket is still empty
    // until adopt. It is cleared right after the wait, before the outcome is looked at.
    self->m_connecting = true;
    // A repeated attempt keeps the retrying phase until it succeeds or ends otherwise, so the
    // status text does not switch to connecting on each try.
    if (self->m_phase != PrintBridgePhase::retrying)
        self->m_phase = PrintBridgePhase::connecting;
    self->notify();

    const std::shared_ptr<const client::HubApi> hub = self->m_hub;
    QUrl uri = hubPrintAgentUri(hub->baseAddress(), hub->deviceId(), hub->deviceToken().value_or(QString()));
    if (self->m_env.uriRewrite)
        uri = self->m_env.uriRewrite(uri);
    const qint64 timeoutMs = self->m_env.timings.openTimeoutMs;

    // Until adopt gives it a parent, the opened socket belongs to this coroutine alone, so each
    // exit that does not adopt it has to close and delete it.
    HubChannelSocket* socket = nullptr;
    bool failed = false;
    try {
        auto task = connectPrintBridgeSocket(uri, timeoutMs);
        socket = co_await std::move(task);
    } catch (...) {
        core::logDroppedFailure(u"print bridge socket");
        failed = true;
    }
    if (!self) {
        if (socket) {
            socket->close();
            socket->deleteLater();
        }
        co_return;
    }
    self->m_connecting = false;
    if (failed) {
        if (self->m_generation != generation || self->m_disposed)
            co_return;
        self->m_lastError = printBridgeControllerText::cannotReachHub;
        self->scheduleRetry();
        co_return;
    }
    // The switch may have been turned off or the status withdrawn during the wait; turning the
    // switch off does not change the generation, hence the extra wantsSocket check.
    if (self->m_generation != generation || self->m_disposed || !self->wantsSocket()) {
        socket->close();
        socket->deleteLater();
        co_return;
    }
    self->adopt(socket);
}

// Takes ownership of the open socket and builds the session around it. The phase is not yet
// connected: that waits for the hub's hello.
void PrintBridgeController::adopt(HubChannelSocket* socket)
{
    socket->setParent(this);
    m_socket = socket;
    // The session's callbacks hold guarded pointers, so one that arrives after the socket or the
    // controller is gone does nothing.
    QPointer<PrintBridgeSocket> weak(socket);
    QPointer<PrintBridgeController> self(this);
    m_session = std::make_unique<PrintBridgeSession>(
        m_executor,
        [self, weak] {
            if (self)
                self->onHello(weak);
        },
        [self](const PrintBridgeJobDone& done) {
            if (self)
                self->onJobDone(done);
        },
        [weak](const QString& text) {
            if (weak)
                weak->add(text);
        });
    connect(socket, &PrintBridgeSocket::textFrame, this, [this](const QString& text) {
        if (m_session)
            core::fireAndForget(m_session->handle(text), QStringLiteral("print bridge frame"));
    });
    connect(socket, &PrintBridgeSocket::binaryFrame, this, [this](const QByteArray& bytes) {
        if (m_session)
            core::fireAndForget(m_session->handle(bytes), QStringLiteral("print bridge frame"));
    });
    connect(socket, &PrintBridgeSocket::ended, this, [this, weak] { onClosed(weak); });
    m_pingTimer->startPeriodic(m_env.timings.pingIntervalMs);
    m_printersTimer->startPeriodic(m_env.timings.printersIntervalMs);
    // Comes last, so that a frame delivered from here on finds the session and the handlers in
    // place; without a session a frame would be dropped.
    socket->startDelivery();
}

void PrintBridgeController::onHello(PrintBridgeSocket* socket)
{
    if (!socket || socket != m_socket)
        return;
    // The backoff restarts only at the hello, not when the socket opens. A hub that accepts and
    // then drops the connection before its hello is therefore still retried with growing steps
    // through the delays.
    m_attempt = 0;
    m_lastError.reset();
    m_phase = PrintBridgePhase::connected;
    notify();
    sendPrinters(socket);
}

void PrintBridgeController::onJobDone(const PrintBridgeJobDone& done)
{
    m_lastJobAt = done.at;
    // Overwritten by each finished job, so the status text speaks of the last job only.
    m_lastJobError = done.result.error;
    notify();
}

void PrintBridgeController::sendPrinters(PrintBridgeSocket* socket)
{
    core::fireAndForget(sendPrintersOf(QPointer<PrintBridgeController>(this), QPointer<PrintBridgeSocket>(socket), m_env.transports),
                        QStringLiteral("print bridge printers"));
}

// The transports come in as a parameter, which the coroutine keeps alive, so the listing can
// finish even if the controller is destroyed meanwhile.
QCoro::Task<> PrintBridgeController::sendPrintersOf(QPointer<PrintBridgeController> self, QPointer<PrintBridgeSocket> socket,
                                                    std::shared_ptr<PrintBridgeTransports> transports)
{
    QList<PosLocalPrinter> printers;
    try {
        auto task = transports->printers();
        printers = co_await std::move(task);
    } catch (...) {
        core::logDroppedFailure(u"local printer listing");
        // A failed listing is sent to the hub as an empty list.
        printers.clear();
    }
    // The listing may outlast its socket; a list requested for an earlier socket is not sent on a
    // newer one.
    if (!self || !socket || self->m_socket != socket)
        co_return;
    try {
        socket->add(PrintBridgeFrames::printers(printers));
    } catch (...) {
        // The hub asks for the printers again when it needs them.
        core::logDroppedFailure(u"sending the printer list");
    }
}

void PrintBridgeController::onClosed(PrintBridgeSocket* socket)
{
    if (!socket || socket != m_socket)
        return; // a socket this controller dropped itself ends without effect
    const std::optional<int> code = socket->closeCode();
    // Must come before the branches below, because it stops the retry and poll timers that they
    // start.
    disconnectSocket();
    if (m_disposed)
        return;
    if (!enabled())
        m_phase = PrintBridgePhase::off;
    // A socket that ended without a close code matches neither constant and is retried as a
    // dropped connection.
    if (code == kCloseReplaced) {
        m_replaced = true;
        m_phase = PrintBridgePhase::replaced;
        m_pollTimer->startPeriodic(m_env.timings.replacedPollMs);
    } else if (code == kCloseDenied) {
        m_phase = PrintBridgePhase::denied;
        m_lastError = printBridgeControllerText::denied;
        m_retryTimer->startOnce(m_env.timings.deniedWaitMs);
    } else {
        m_lastError = printBridgeControllerText::dropped;
        scheduleRetry();
        // scheduleRetry has already notified.
        return;
    }
    notify();
}

// Takes the delay at the current attempt and stays on the last one once the list is used up: with
// three delays, attempts 0, 1, 2 and 3 use entries 0, 1, 2 and 2.
void PrintBridgeController::scheduleRetry()
{
    if (m_disposed)
        return;
    const QList<qint64>& delays = m_env.timings.retryDelaysMs;
    const qsizetype index = std::clamp<qsizetype>(m_attempt, 0, delays.size() - 1);
    ++m_attempt;
    m_phase = PrintBridgePhase::retrying;
    m_retryTimer->stop();
    m_retryTimer->startOnce(delays.at(index));
    notify();
}

QCoro::Task<> PrintBridgeController::pollOtherOf(QPointer<PrintBridgeController> self)
{
    if (!self)
        co_return;
    // The refresh runs sync itself, but m_replaced still blocks the socket there; only the check
    // below lifts it.
    auto task = self->refreshStatus();
    co_await std::move(task);
    if (!self || self->m_disposed || !self->m_replaced)
        co_return;
    // While another computer is connected nothing changes and the periodic timer asks again.
    if (self->m_status && !self->m_status->connected) {
        // Nobody holds the bridge now: take it back.
        self->m_replaced = false;
        self->m_pollTimer->stop();
        self->m_attempt = 0;
        self->sync();
    }
}

// Stops all timers, closes the session and releases the socket; harmless when there is none. It
// leaves the phase alone, so callers set it themselves.
void PrintBridgeController::disconnectSocket()
{
    m_retryTimer->stop();
    m_pingTimer->stop();
    m_printersTimer->stop();
    m_pollTimer->stop();
    if (m_session) {
        m_session->close();
        m_session.reset();
    }
    if (m_socket) {
        PrintBridgeSocket* socket = m_socket.data();
        // Cleared before the close, so that an end reported during it is no longer taken for the
        // current socket and starts no retry.
        m_socket = nullptr;
        socket->disconnect(this);
        socket->close();
        // Deleted later and not at once, because onClosed gets here from within the socket's own
        // signal.
        socket->deleteLater();
    }
}

QCoro::Task<> PrintBridgeController::setEnabled(bool on)
{
    return setEnabledOf(QPointer<PrintBridgeController>(this), on);
}

// Applies the switch at once from the status already held, then reads a fresh one, which runs sync
// again. Turning it on also ends the replaced state, so this computer takes the bridge back
// without waiting for the other to leave.
QCoro::Task<> PrintBridgeController::setEnabledOf(QPointer<PrintBridgeController> self, bool on)
{
    if (!self || self->m_disposed)
        co_return;
    self->m_prefs.setValue(kPrintBridgeEnabledKey, on);
    self->m_replaced = false;
    self->m_attempt = 0;
    if (on) {
        self->m_lastError.reset();
        self->sync();
    } else {
        self->disconnectSocket();
        self->m_phase = PrintBridgePhase::off;
    }
    self->notify();
    auto task = self->refreshStatus();
    co_await std::move(task);
}

void PrintBridgeController::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that coroutines resuming later and the notify calls see it and do nothing
    // more.
    m_disposed = true;
    QObject::disconnect(m_connectionLink);
    disconnectSocket();
}

QString printBridgeStatusText(const PrintBridgeController& controller)
{
    const std::optional<PrintBridgeHubStatus>& status = controller.status();
    switch (controller.phase()) {
    case PrintBridgePhase::off:
        if (status && status->connected && !status->thisDevice)
            return QStringLiteral("Yazıcı köprüsü başka bir bilgisayarda çalışıyor.");
        // The warning below is left for a hosted bridge that no computer is connected to. Hosted
        // and connected from this device, for example, passes the check above and ends here as
        // closed.
        if (!status || !status->hosted || status->connected)
            return QStringLiteral("Kapalı");
        return QStringLiteral("Yazıcı köprüsü bağlı değil; fişler basılmıyor.");
    case PrintBridgePhase::connecting:
        return QStringLiteral("Yazıcı köprüsü bağlanıyor…");
    case PrintBridgePhase::connected: {
        QString text = QStringLiteral("Yazıcı köprüsü bağlı");
        if (controller.lastJobAt())
            text += QStringLiteral(" · son iş ") + core::istanbulClock(*controller.lastJobAt());
        if (controller.lastJobError())
            text += QStringLiteral(" · ") + *controller.lastJobError();
        return text;
    }
    case PrintBridgePhase::replaced:
        return QStringLiteral("Başka bir bilgisayar yazıcı köprüsü oldu. O bilgisayar ayrılınca bu bilgisayar devralır.");
    case PrintBridgePhase::denied:
        // The error can be empty in this phase: turning the switch on clears it while the wait
        // after the denial goes on.
        return controller.lastError().value_or(printBridgeControllerText::denied);
    case PrintBridgePhase::retrying:
        return QStringLiteral("Yazıcı köprüsü bağlanamadı; yeniden deneniyor.");
    }
    return {};
}

// The connection becomes the bridge's parent and so deletes it; callers must not delete it while
// they still use the connection's bridge.
PrintBridgeController* attachPrintBridge(client::PosConnection& connection, core::Preferences& preferences,
                                         std::function<QUrl(const QUrl&)> uriRewrite)
{
    PrintBridgeController::Environment environment;
    environment.uriRewrite = std::move(uriRewrite);
    QPointer<client::PosConnection> target(&connection);
    auto hubApi = [target] { return target ? std::shared_ptr<const client::HubApi>(target->hubApi()) : std::shared_ptr<const client::HubApi>(); };
    auto* bridge = new PrintBridgeController(hubApi, &connection, preferences, std::move(environment), &connection);
    QPointer<PrintBridgeController> guard(bridge);
    // Disposes the bridge along with the connection's other disposers; the guard covers a bridge
    // that was deleted earlier.
    connection.addDisposer([guard] {
        if (guard)
            guard->dispose();
    });
    return bridge;
}

} // namespace pos::print_bridge
