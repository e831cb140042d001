#pragma once

// A point-of-sale hub for tests: its HTTP API on one loopback port (programmable info, bootstrap,
// pairing, commands, sync status, kitchen) and its event stream on a WebSocket server of its
// own. `eventsRewrite` points a client's events URI at that server, keeping path and query.

#include "base/json.h"
#include "pos/client/pos_connection_basics.h"
#include "support/fake_http_server.h"
#include "support/fake_websocket_server.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace testing_support {

/// Connection timings for a fake hub on loopback, which always answers: its probes and the paired
/// hub's grace get deadlines no loaded machine reaches, so what the fake answers decides, not how
/// quickly a busy machine schedules it. The hub request deadline stays as it is.
pos::client::PosConnectionTimings loopbackHubTimings();

class FakeHub {
public:
    explicit FakeHub(std::string hubId = "hub-1", std::string token = "token-1");

    /// "http://127.0.0.1:<port>".
    [[nodiscard]] QString address() const { return http.baseUrl(); }
    [[nodiscard]] std::function<QUrl(const QUrl&)> eventsRewrite() const;
    /// Sockets (event streams and print agents) that clients asked `eventsRewrite` to place. A
    /// client opens one only after asking where, so for a test that asserts no socket was
    /// (re)opened: advance the test clock past every timer that could open one, pass a posted
    /// marker (`passPostedMarker`), and this count has not moved.
    [[nodiscard]] int socketsAsked() const;

    /// The hub key a genuine hub with this id reports.
    [[nodiscard]] std::string hubKey() const;
    void setState(const std::string& state); // "READY", "UNREGISTERED", "SUPERSEDED"
    void setBootstrap(Json bootstrap);
    [[nodiscard]] Json bootstrap() const;
    /// A stopped hub: every HTTP route answers 503 and event sockets are refused.
    void setDown(bool down);
    /// A hub that stopped answering without closing anything (its process paused): every HTTP
    /// request is held without an answer until the hub thaws, open event sockets stay open and
    /// silent, and new event sockets are turned away.
    void setFrozen(bool frozen);
    /// Every authenticated route answers 401 while set.
    void setRefuseTokens(bool refuse);
    /// A ready bootstrap of this hub at the cursor 1.<seq> with the given open checks.
    [[nodiscard]] Json defaultBootstrap(qint64 seq = 10, Json openChecks = Json::array()) const;

    /// Sends one event message to every open event socket.
    void sendEvent(const Json& event);

    // The print agent: "/hub/v1/print-agent/status" answers this (or the status code with an
    // error body), and print-agent sockets are clients of `ws` whose path is "/hub/v1/print-agent".
    void setPrintAgentStatus(Json status, int httpStatus = 200);
    /// Indexes (in `ws`) of the print-agent sockets opened so far, oldest first.
    [[nodiscard]] QList<int> printAgentClients() const;
    /// The latest print-agent socket's index, or -1.
    [[nodiscard]] int lastPrintAgentClient() const;
    /// Every text frame the print-agent socket `index` sent, decoded.
    [[nodiscard]] std::vector<Json> printAgentFrames(int index) const;
    /// A "job" frame for a printer with the given connection object.
    [[nodiscard]] static Json printJob(const std::string& jobId, Json attempt, const std::string& printerId, Json connection, const QByteArray& data,
                                       const std::string& kind = "KITCHEN");

    std::string hubId;
    std::string token;
    FakeHttpServer http;
    FakeWebSocketServer ws;

private:
    struct State {
        mutable std::mutex mutex;
        std::string state = "READY";
        Json bootstrap;
        bool refuse = false;
        bool down = false;
        std::shared_ptr<Gate> frozen; // set while the hub is frozen
        Json printAgentStatus = Json {{"available", true}, {"wanted", true}, {"hosted", false}, {"connected", false}, {"thisDevice", false}};
        int printAgentHttpStatus = 200;
        int socketsAsked = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace testing_support
