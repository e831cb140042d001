/*
 * Keeps one WebSocket open to a printing computer, hands it jobs and settles each by an ack or by
 * the loss of the connection. The socket side (open, forget, acknowledged) runs on the Qt thread
 * and is where m_bridge is touched; status() and queueJob() may run on other threads and see only
 * the two fields under m_mutex. A job goes from queueJob() into the outstanding set and then,
 * through a queued call, to the bridge. The failure handler is called with the mutex released.
 */
#include "print_bridge.h"
#include "ws_peer.h"

#include <httplib.h>

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <iostream>

namespace sandbox {

namespace {

constexpr qint64 kMaxBridgeFrame = 256 * 1024; // a printer list, an ack, a ping

} // namespace

// One connected bridge: frames out, the bridge's text frames (printers, acks, pings) in.
class PrintAgent::Bridge final : public WsPeer {
public:
    Bridge(QTcpSocket* socket, std::string deviceId, PrintAgent* agent)
        : WsPeer(socket, kMaxBridgeFrame, agent)
        , deviceId(std::move(deviceId))
        , m_agent(agent)
    {
    }

    const std::string deviceId;

protected:
    void onDisconnected() override { m_agent->forget(this); }

    void onText(const QByteArray& text) override
    {
        // With exceptions off, malformed text parses to a discarded value, which is not an object
        // and so ends at the next test.
        const Json frame = Json::parse(text.toStdString(), nullptr, false);
        if (!frame.is_object())
            return;
        const std::string type = frame.value("type", "");
        if (type == "printers")
            std::cerr << "print agent: printers " << frame.value("items", Json::array()).dump() << "\n";
        else if (type == "ack")
            m_agent->acknowledged(frame);
    }

private:
    PrintAgent* m_agent;
};

PrintAgent::PrintAgent(QObject* hub, TokenCheck tokenValid)
    : QObject(hub)
    , m_tokenValid(std::move(tokenValid))
{
    // of() finds the agent by this name; the two strings must stay equal, or each call would make
    // another agent.
    setObjectName(QStringLiteral("printAgent"));
}

PrintAgent& PrintAgent::of(QObject* hub, TokenCheck tokenValid)
{
    // An agent found here keeps the token check it was made with; the argument of later calls goes
    // unused.
    if (auto* existing = hub->findChild<PrintAgent*>(QStringLiteral("printAgent"), Qt::FindDirectChildrenOnly))
        return *existing;
    // The hub becomes the QObject parent and deletes the agent with itself, so the reference is
    // valid as long as the hub lives.
    return *new PrintAgent(hub, std::move(tokenValid));
}

bool PrintAgent::isAgentPath(const QByteArray& target)
{
    // The query is cut off first: "/hub/v1/print-agent?token=x" matches,
    // "/hub/v1/print-agent/status" does not.
    return target.split('?').value(0) == "/hub/v1/print-agent";
}

void PrintAgent::forget(Bridge* bridge)
{
    // A replaced bridge may disconnect after its successor is in place; without this test it would
    // clear the newcomer's device and fail its jobs.
    if (m_bridge != bridge)
        return;
    m_bridge = nullptr;
    std::set<std::string> lost;
    {
        std::lock_guard lock(m_mutex);
        m_connectedDevice.clear();
        // The swap empties the shared set in one step, so a late ack finds nothing, and the
        // handler below can run unlocked. Under the lock, a handler calling queueJob() would
        // deadlock, as std::mutex is not recursive.
        lost.swap(m_outstanding);
    }
    // What the bridge took and never acknowledged did not print as far as anyone knows.
    for (const std::string& jobId : lost) {
        if (m_onFailure)
            m_onFailure(jobId, "Yazıcı köprüsünün bağlantısı koptu.");
    }
}

void PrintAgent::acknowledged(const Json& frame)
{
    std::cerr << "print agent: ack " << frame.dump() << "\n";
    const std::string jobId = frame.value("jobId", std::string());
    {
        std::lock_guard lock(m_mutex);
        // Looking up and removing are one step, so a repeated ack cannot report the same failure
        // twice.
        if (m_outstanding.erase(jobId) == 0)
            return; // a job this agent did not hand out, or one already settled
    }
    // The key's presence decides, not its text: {"jobId":"7"} settles quietly, while
    // {"jobId":"7","error":""} fails with the default message.
    const auto error = frame.find("error");
    if (error != frame.end() && m_onFailure)
        m_onFailure(jobId, error->is_string() && !error->get<std::string>().empty() ? error->get<std::string>() : "Yazıcı işi tamamlamadı.");
}

// m_onFailure is not guarded by the mutex, so set it on the Qt thread, where it is read.
void PrintAgent::setFailureHandler(FailureHandler handler)
{
    m_onFailure = std::move(handler);
}

void PrintAgent::open(QTcpSocket* socket, const QByteArray& request)
{
    const QList<QByteArray> requestLine = request.left(request.indexOf('\n')).trimmed().split(' ');
    const QUrlQuery query(QUrl(QString::fromUtf8(requestLine.value(1))));
    const std::string token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toStdString();
    const std::string device = query.queryItemValue(QStringLiteral("device"), QUrl::FullyDecoded).toStdString();
    const auto key = webSocketKey(request);
    if (!key || !m_tokenValid(token, device)) {
        socket->setParent(this);
        refuseUpgrade(socket, "401 Unauthorized", R"({"code":"HUB_TOKEN_INVALID","message":"Ana bilgisayar bağlantısı yenilenmeli."})");
        return;
    }
    acceptWebSocket(socket, *key);

    // One bridge per hub: the newest computer takes over and the previous one is told so.
    if (m_bridge) {
        // Cleared before the close, so that a disconnect raised inside closeWith() is not taken by
        // forget() for the loss of the current bridge.
        Bridge* previous = m_bridge;
        m_bridge = nullptr;
        previous->closeWith(4001);
    }
    m_bridge = new Bridge(socket, device, this);
    {
        std::lock_guard lock(m_mutex);
        m_connectedDevice = device;
    }
    // Sent ahead of any job: queued sends run from this thread's event loop, after open() has
    // returned.
    m_bridge->sendText(R"({"type":"hello","ackTimeoutMs":30000})");
}

void PrintAgent::install(httplib::Server& server)
{
    server.Get("/hub/v1/print-agent/status", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string authorization = request.get_header_value("Authorization");
        const std::string deviceId = request.get_header_value("X-Velmora-Device");
        const std::string prefix = "Bearer ";
        const std::string token = authorization.rfind(prefix, 0) == 0 ? authorization.substr(prefix.size()) : std::string();
        if (!m_tokenValid(token, deviceId)) {
            response.status = 401;
            response.set_content(R"({"code":"HUB_TOKEN_INVALID","message":"Ana bilgisayar bağlantısı yenilenmeli."})", "application/json");
            return;
        }
        response.set_content(status(deviceId).dump(), "application/json");
    });
    // Sandbox only: hands a print job to the bridge, as the hub does when a ticket is printed.
    // The body is the job frame without "type"; the answer says whether a bridge took it.
    server.Post("/sandbox/print-agent/jobs", [this](const httplib::Request& request, httplib::Response& response) {
        Json job = Json::parse(request.body, nullptr, false);
        if (!job.is_object()) {
            response.status = 400;
            response.set_content(R"({"code":"INVALID_BODY","message":"Gönderilen bilgi okunamadı."})", "application/json");
            return;
        }
        Json frame = Json {{"type", "job"}};
        for (const auto& [key, value] : job.items())
            frame[key] = value;
        const bool sent = queueJob(frame);
        response.status = sent ? 202 : 409;
        response.set_content(Json {{"sent", sent}}.dump(), "application/json");
    });
}

Json PrintAgent::status(const std::string& deviceId) const
{
    std::lock_guard lock(m_mutex);
    // An empty device means no bridge. Testing it first keeps a request without a device id from
    // matching that empty value.
    const bool connected = !m_connectedDevice.empty();
    return Json {{"available", true},
                 {"wanted", true},
                 {"hosted", false},
                 {"connected", connected},
                 {"thisDevice", connected && m_connectedDevice == deviceId}};
}

bool PrintAgent::queueJob(const Json& job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_connectedDevice.empty())
            return false;
        // Recorded before the frame is posted, so the ack cannot come first, and under the same
        // lock as the connection test, so forget() either fails this job or makes queueJob()
        // return false.
        m_outstanding.insert(job.value("jobId", std::string()));
    }
    const QByteArray text = QByteArray::fromStdString(job.dump());
    QPointer<PrintAgent> self(this);
    // Moves the send to the agent's thread, the one that owns m_bridge. If the bridge goes before
    // the call runs, nothing is sent and forget() has already reported the job; so true means
    // queued, not printed.
    QMetaObject::invokeMethod(
        this,
        [self, text] {
            if (self && self->m_bridge)
                self->m_bridge->sendText(text);
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace sandbox
