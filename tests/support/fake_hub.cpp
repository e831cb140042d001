/*
 * Plays a point-of-sale hub on loopback: HTTP routes set up in the constructor answer with canned
 * JSON, while a separate WebSocket server carries events and print-agent traffic. A test steers
 * the answers through setters that write one mutex-guarded state, and handlers read that state
 * afresh for each request, so a change shows in the next answer. Handlers that can refuse run a
 * shared check first, which holds requests while the hub is frozen and then picks 503, 401 or no
 * refusal. Socket traffic bypasses this state except when a new socket asks to be placed or
 * accepted.
 */
#include "support/fake_hub.h"

#include "pos/models/hub.h"

#include <QUrlQuery>

#include <optional>

namespace testing_support {

pos::client::PosConnectionTimings loopbackHubTimings()
{
    pos::client::PosConnectionTimings timings;
    timings.lanProbeTimeoutMs = 30000;
    timings.publicProbeTimeoutMs = 30000;
    timings.pairedHubGraceMs = 30000;
    return timings;
}

FakeHub::FakeHub(std::string id, std::string deviceToken)
    : hubId(std::move(id))
    , token(std::move(deviceToken))
{
    m_state->bootstrap = defaultBootstrap();
    // The lambdas below share the state by shared_ptr, so it lives as long as any of them does.
    // The expected header is built once here: assigning `token` later does not change what the
    // routes accept.
    auto state = m_state;
    const std::string key = hubKey();
    const std::string expected = "Bearer " + token;
    // A stopped hub answers nothing it serves (it does not tell a device that its token is
    // refused); a running one refuses what needs the device's token without it.
    const auto refusal = [state, expected](const RecordedRequest& request, bool needsToken) -> std::optional<FakeResponse> {
        // The gate is copied out under the lock but waited on outside it. setFrozen(false) needs
        // the same mutex to open the gate, so waiting with it held would block the thaw.
        std::shared_ptr<Gate> frozen;
        {
            std::lock_guard lock(state->mutex);
            frozen = state->frozen;
        }
        if (frozen)
            frozen->wait();
        // The flags are read after the wait, so a held request is judged by the state at that
        // moment: frozen, then set down, then thawed, it gets 503. Testing `down` first keeps a
        // stopped hub from answering 401.
        std::lock_guard lock(state->mutex);
        if (state->down)
            return FakeResponse::text("stopped", 503);
        if (needsToken && (state->refuse || request.header("Authorization") != expected))
            return FakeResponse::json(Json {{"code", "HUB_TOKEN_INVALID"}}, 401);
        return std::nullopt;
    };

    // A frozen hub turns a new socket away at once instead of holding it at the gate as it does
    // HTTP requests.
    ws.setAcceptor([state](const QNetworkRequest&) {
        std::lock_guard lock(state->mutex);
        return !state->down && !state->frozen;
    });
    http.on("GET", "/hub/v1/info", [state, key, refusal](const RecordedRequest& request) {
        if (auto refused = refusal(request, false))
            return *refused;
        // The check has released its own lock by now. The mutex is not recursive, so calling the
        // check with this lock held would deadlock.
        std::lock_guard lock(state->mutex);
        return FakeResponse::json(Json {{"hubKey", key},
                                        {"hubEpoch", 1},
                                        {"state", state->state},
                                        {"version", "1.0.0"},
                                        {"serverTime", "2025-03-05T09:00:00.000Z"},
                                        {"cloudOnline", true},
                                        {"port", 7480},
                                        {"hostName", "KASA-PC"}});
    });
    // A pairing device has no token yet, so none is asked for. `token` is read through `this`,
    // which relies on that member being declared before `http` and therefore destroyed after it.
    http.on("POST", "/hub/v1/pair", [this, refusal](const RecordedRequest& request) {
        if (auto refused = refusal(request, false))
            return *refused;
        return FakeResponse::json(Json {
            {"deviceToken", token}, {"me", Json {{"userId", "user-1"}, {"fullName", "Ayşe"}, {"deviceId", request.json().value("deviceId", "")}}}});
    });
    http.on("GET", "/hub/v1/bootstrap", [state, refusal](const RecordedRequest& request) {
        if (auto refused = refusal(request, true))
            return *refused;
        std::lock_guard lock(state->mutex);
        return FakeResponse::json(state->bootstrap);
    });
    http.on("GET", "/hub/v1/sync-status", [refusal](const RecordedRequest& request) {
        if (auto refused = refusal(request, true))
            return *refused;
        return FakeResponse::json(Json {{"cloudOnline", true}, {"pendingOps", 2}, {"clockSuspect", false}});
    });
    http.on("GET", "/hub/v1/kitchen", [refusal](const RecordedRequest& request) {
        if (auto refused = refusal(request, true))
            return *refused;
        return FakeResponse::json(Json::array());
    });
    http.on("GET", "/hub/v1/print-agent/status", [state, refusal](const RecordedRequest& request) {
        if (auto refused = refusal(request, true))
            return *refused;
        std::lock_guard lock(state->mutex);
        // Any code but 200 replaces the scripted status with an error body: with 503 set, the
        // client gets 503 and the code PRINT_AGENT.
        if (state->printAgentHttpStatus != 200)
            return FakeResponse::json(Json {{"code", "PRINT_AGENT"}}, state->printAgentHttpStatus);
        return FakeResponse::json(state->printAgentStatus);
    });
    http.on("POST", "/hub/v1/unpair", [](const RecordedRequest&) { return FakeResponse::empty(204); });
}

std::string FakeHub::hubKey() const
{
    return pos::posHubKey(QString::fromStdString(hubId)).toStdString();
}

std::function<QUrl(const QUrl&)> FakeHub::eventsRewrite() const
{
    // The port is read once, here, and the returned function keeps its own hold on the state, so
    // it needs no pointer to the hub.
    const quint16 port = ws.port();
    return [port, state = m_state](const QUrl& uri) {
        {
            std::lock_guard lock(state->mutex);
            ++state->socketsAsked;
        }
        QUrl target = uri;
        target.setScheme(QStringLiteral("ws"));
        target.setHost(QStringLiteral("127.0.0.1"));
        target.setPort(port);
        return target;
    };
}

int FakeHub::socketsAsked() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->socketsAsked;
}

void FakeHub::setState(const std::string& state)
{
    std::lock_guard lock(m_state->mutex);
    m_state->state = state;
}

void FakeHub::setBootstrap(Json bootstrap)
{
    std::lock_guard lock(m_state->mutex);
    m_state->bootstrap = std::move(bootstrap);
}

Json FakeHub::bootstrap() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->bootstrap;
}

void FakeHub::setFrozen(bool frozen)
{
    std::lock_guard lock(m_state->mutex);
    // A gate can only be opened, not closed again, so each freeze takes a new one. Freezing twice
    // keeps the first gate; replacing it would strand the requests already waiting there.
    if (frozen && !m_state->frozen) {
        m_state->frozen = http.gate();
    } else if (!frozen && m_state->frozen) {
        // Open before dropping the pointer: waiting handlers have their own copies of the gate,
        // and nothing else here could release them afterwards.
        m_state->frozen->open();
        m_state->frozen.reset();
    }
}

void FakeHub::setDown(bool down)
{
    std::lock_guard lock(m_state->mutex);
    m_state->down = down;
}

void FakeHub::setRefuseTokens(bool refuse)
{
    std::lock_guard lock(m_state->mutex);
    m_state->refuse = refuse;
}

// Reads `hubId`, so the constructor may call it only once that member is set. The epoch of 1
// matches the one the info route reports.
Json FakeHub::defaultBootstrap(qint64 seq, Json openChecks) const
{
    return Json {{"cursor", Json {{"hubEpoch", 1}, {"seq", seq}}},
                 {"serverTime", "2025-03-05T09:00:00.000Z"},
                 {"hub", Json {{"hubId", hubId}, {"restaurantId", "rest-1"}, {"restaurantName", "Lokanta"}, {"hubEpoch", 1}}},
                 {"me", Json {{"userId", "user-1"}, {"fullName", "Ayşe"}}},
                 {"openChecks", std::move(openChecks)},
                 {"sync", Json {{"cloudOnline", true}, {"pendingOps", 0}}}};
}

void FakeHub::sendEvent(const Json& event)
{
    ws.sendText(QString::fromStdString(event.dump()));
}

void FakeHub::setPrintAgentStatus(Json status, int httpStatus)
{
    // Body and code change under one lock, so a request cannot see the new body with the old code.
    std::lock_guard lock(m_state->mutex);
    m_state->printAgentStatus = std::move(status);
    m_state->printAgentHttpStatus = httpStatus;
}

QList<int> FakeHub::printAgentClients() const
{
    QList<int> indexes;
    for (int i = 0; i < ws.clientCount(); ++i) {
        // The path excludes any query. With sockets opened as events, print-agent, print-agent,
        // the result is 1, 2 and the last index is 2.
        if (ws.client(i).request.url().path() == QStringLiteral("/hub/v1/print-agent"))
            indexes.append(i);
    }
    return indexes;
}

int FakeHub::lastPrintAgentClient() const
{
    const QList<int> indexes = printAgentClients();
    return indexes.isEmpty() ? -1 : indexes.last();
}

std::vector<Json> FakeHub::printAgentFrames(int index) const
{
    std::vector<Json> frames;
    // Accepts the -1 that lastPrintAgentClient gives when there is no socket, and returns no
    // frames.
    if (index < 0 || index >= ws.clientCount())
        return frames;
    for (const QString& text : ws.client(index).texts)
        frames.push_back(Json::parse(text.toStdString(), nullptr, false));
    return frames;
}

Json FakeHub::printJob(const std::string& jobId, Json attempt, const std::string& printerId, Json connection, const QByteArray& data,
                       const std::string& kind)
{
    // The bytes travel as Base64 because JSON strings cannot hold raw binary: "AB" is sent as
    // "QUI=".
    return Json {{"type", "job"},
                 {"jobId", jobId},
                 {"attempt", attempt},
                 {"kind", kind},
                 {"printer", Json {{"id", printerId}, {"name", "Mutfak yazıcısı"}, {"connection", std::move(connection)}}},
                 {"data", data.toBase64().toStdString()}};
}

} // namespace testing_support
