#pragma once

// A point-of-sale hub for tests: its HTTP API on one loopback port (programmable info, bootstrap,
// pairing, commands, sync status, kitchen) and its event stream on a WebSocket server of its
// own. `eventsRewrite` points a client's events URI at that server, keeping path and query.

#include "core/json.h"
#include "support/fake_http_server.h"
#include "support/fake_websocket_server.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>

namespace testing_support {

class FakeHub {
public:
    explicit FakeHub(std::string hubId = "hub-1", std::string token = "token-1");

    /// "http://127.0.0.1:<port>".
    [[nodiscard]] QString address() const { return http.baseUrl(); }
    [[nodiscard]] std::function<QUrl(const QUrl&)> eventsRewrite() const;

    /// The hub key a genuine hub with this id reports.
    [[nodiscard]] std::string hubKey() const;
    void setState(const std::string& state); // "READY", "UNREGISTERED", "SUPERSEDED"
    void setBootstrap(Json bootstrap);
    [[nodiscard]] Json bootstrap() const;
    /// A stopped hub: every HTTP route answers 503 and event sockets are refused.
    void setDown(bool down);
    /// Every authenticated route answers 401 while set.
    void setRefuseTokens(bool refuse);
    /// A ready bootstrap of this hub at the cursor 1.<seq> with the given open checks.
    [[nodiscard]] Json defaultBootstrap(qint64 seq = 10, Json openChecks = Json::array()) const;

    /// Sends one event message to every open event socket.
    void sendEvent(const Json& event);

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
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace testing_support
