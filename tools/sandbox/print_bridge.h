#pragma once

// The hub's print agent: the WebSocket at "/hub/v1/print-agent" that one desktop computer keeps
// open as the restaurant's print bridge, and its status. A newer bridge replaces the older one
// (closed with 4001). Jobs for the bridge are queued with POST /sandbox/print-agent/jobs. A job's
// fate comes back in the bridge's "ack"; a failed one, or one still out when its bridge goes, is
// handed to the failure handler.

#include "sandbox_support.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <mutex>
#include <set>
#include <string>

class QTcpSocket;

namespace httplib {
class Server;
}

namespace sandbox {

class PrintAgent final : public QObject {
    Q_OBJECT
public:
    using TokenCheck = std::function<bool(const std::string& token, const std::string& deviceId)>;
    using FailureHandler = std::function<void(const std::string& jobId, const std::string& error)>;

    /// The agent of a hub, made on first use (Qt thread).
    static PrintAgent& of(QObject* hub, TokenCheck tokenValid);

    [[nodiscard]] static bool isAgentPath(const QByteArray& target);
    /// GET "/hub/v1/print-agent/status" (device token and header) and POST "/sandbox/print-agent/jobs".
    void install(httplib::Server& server);
    /// Takes over an upgrade request of the agent path (Qt thread).
    void open(QTcpSocket* socket, const QByteArray& request);
    /// The status answer for the asking device (any thread).
    [[nodiscard]] Json status(const std::string& deviceId) const;
    /// Sends a job frame to the connected bridge (any thread); false when none is connected.
    bool queueJob(const Json& job);
    /// Called on the Qt thread with each job that failed: acknowledged with an error, or still
    /// unacknowledged when its bridge went away.
    void setFailureHandler(FailureHandler handler);

private:
    PrintAgent(QObject* hub, TokenCheck tokenValid);
    class Bridge;
    void forget(Bridge* bridge);
    void acknowledged(const Json& frame);

    TokenCheck m_tokenValid;
    FailureHandler m_onFailure;
    Bridge* m_bridge = nullptr;
    mutable std::mutex m_mutex;
    std::string m_connectedDevice; // guarded
    std::set<std::string> m_outstanding; // guarded: jobs handed to the bridge and not yet acknowledged
};

} // namespace sandbox
