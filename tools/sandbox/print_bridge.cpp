#include "print_bridge.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <iostream>

namespace sandbox {

namespace {

constexpr qint64 kMaxBridgeFrame = 256 * 1024; // a printer list, an ack, a ping

QByteArray wsFrame(unsigned char opcode, const QByteArray& payload)
{
    QByteArray out;
    out.append(static_cast<char>(0x80 | opcode));
    const qint64 size = payload.size();
    if (size < 126) {
        out.append(static_cast<char>(size));
    } else if (size < 65536) {
        out.append(static_cast<char>(126));
        out.append(static_cast<char>((size >> 8) & 0xff));
        out.append(static_cast<char>(size & 0xff));
    } else {
        out.append(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(static_cast<char>((size >> shift) & 0xff));
    }
    out.append(payload);
    return out;
}

QByteArray closePayload(int code)
{
    QByteArray payload;
    payload.append(static_cast<char>((code >> 8) & 0xff));
    payload.append(static_cast<char>(code & 0xff));
    return payload;
}

} // namespace

// One connected bridge: frames out, the bridge's text frames (printers, acks, pings) in.
class PrintAgent::Bridge final : public QObject {
public:
    Bridge(QTcpSocket* socket, std::string deviceId, PrintAgent* agent)
        : QObject(agent)
        , deviceId(std::move(deviceId))
        , m_agent(agent)
        , m_socket(socket)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Bridge::readFrames);
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            m_agent->forget(this);
            deleteLater();
        });
    }

    void sendText(const QByteArray& text)
    {
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->write(wsFrame(0x1, text));
    }
    void closeWith(int code)
    {
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->write(wsFrame(0x8, closePayload(code)));
            m_socket->disconnectFromHost();
        }
    }

    const std::string deviceId;

private:
    void readFrames()
    {
        m_inbound.append(m_socket->readAll());
        while (m_inbound.size() >= 2) {
            const auto b0 = static_cast<unsigned char>(m_inbound[0]);
            const auto b1 = static_cast<unsigned char>(m_inbound[1]);
            const unsigned char opcode = b0 & 0x0f;
            const bool masked = (b1 & 0x80) != 0;
            qint64 length = b1 & 0x7f;
            int offset = 2;
            if (length == 126) {
                if (m_inbound.size() < 4)
                    return;
                length = (static_cast<unsigned char>(m_inbound[2]) << 8) | static_cast<unsigned char>(m_inbound[3]);
                offset = 4;
            } else if (length == 127) {
                if (m_inbound.size() < 10)
                    return;
                length = 0;
                for (int i = 2; i < 10; ++i)
                    length = (length << 8) | static_cast<unsigned char>(m_inbound[i]);
                offset = 10;
            }
            if (!masked || length < 0 || length > kMaxBridgeFrame) {
                m_socket->abort();
                return;
            }
            if (m_inbound.size() < offset + 4 + length)
                return;
            const QByteArray mask = m_inbound.mid(offset, 4);
            QByteArray payload = m_inbound.mid(offset + 4, static_cast<int>(length));
            for (int i = 0; i < payload.size(); ++i)
                payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
            m_inbound.remove(0, static_cast<int>(offset + 4 + length));
            if (opcode == 0x8) {
                m_socket->write(wsFrame(0x8, payload.left(2)));
                m_socket->disconnectFromHost();
                return;
            }
            if (opcode == 0x9)
                m_socket->write(wsFrame(0xA, payload));
            if (opcode == 0x1)
                onText(payload);
        }
    }

    void onText(const QByteArray& text)
    {
        const Json frame = Json::parse(text.toStdString(), nullptr, false);
        if (!frame.is_object())
            return;
        const std::string type = frame.value("type", "");
        if (type == "printers")
            std::cerr << "print agent: printers " << frame.value("items", Json::array()).dump() << "\n";
        else if (type == "ack")
            std::cerr << "print agent: ack " << frame.dump() << "\n";
    }

    PrintAgent* m_agent;
    QTcpSocket* m_socket;
    QByteArray m_inbound;
};

PrintAgent::PrintAgent(QObject* hub, TokenCheck tokenValid)
    : QObject(hub)
    , m_tokenValid(std::move(tokenValid))
{
    setObjectName(QStringLiteral("printAgent"));
}

PrintAgent& PrintAgent::of(QObject* hub, TokenCheck tokenValid)
{
    if (auto* existing = hub->findChild<PrintAgent*>(QStringLiteral("printAgent"), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new PrintAgent(hub, std::move(tokenValid));
}

bool PrintAgent::isAgentPath(const QByteArray& target)
{
    return target.split('?').value(0) == "/hub/v1/print-agent";
}

void PrintAgent::forget(Bridge* bridge)
{
    if (m_bridge != bridge)
        return;
    m_bridge = nullptr;
    std::lock_guard lock(m_mutex);
    m_connectedDevice.clear();
}

void PrintAgent::open(QTcpSocket* socket, const QByteArray& request)
{
    const QList<QByteArray> lines = request.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QUrlQuery query(QUrl(QString::fromUtf8(requestLine.value(1))));
    QByteArray key;
    for (const QByteArray& line : lines) {
        if (line.toLower().startsWith("sec-websocket-key:"))
            key = line.mid(static_cast<int>(qstrlen("sec-websocket-key:"))).trimmed();
    }
    const std::string token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toStdString();
    const std::string device = query.queryItemValue(QStringLiteral("device"), QUrl::FullyDecoded).toStdString();
    if (requestLine.value(0) != "GET" || key.isEmpty() || !m_tokenValid(token, device)) {
        const QByteArray body = R"({"code":"HUB_TOKEN_INVALID","message":"Ana bilgisayar bağlantısı yenilenmeli."})";
        socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->setParent(this);
        socket->disconnectFromHost();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return;
    }
    const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n");

    // One bridge per hub: the newest computer takes over and the previous one is told so.
    if (m_bridge) {
        Bridge* previous = m_bridge;
        m_bridge = nullptr;
        previous->closeWith(4001);
    }
    m_bridge = new Bridge(socket, device, this);
    {
        std::lock_guard lock(m_mutex);
        m_connectedDevice = device;
    }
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
        Json frame = Json{{"type", "job"}};
        for (const auto& [key, value] : job.items())
            frame[key] = value;
        const bool sent = queueJob(frame);
        response.status = sent ? 202 : 409;
        response.set_content(Json{{"sent", sent}}.dump(), "application/json");
    });
}

Json PrintAgent::status(const std::string& deviceId) const
{
    std::lock_guard lock(m_mutex);
    const bool connected = !m_connectedDevice.empty();
    return Json{{"available", true}, {"wanted", true}, {"hosted", false}, {"connected", connected},
                {"thisDevice", connected && m_connectedDevice == deviceId}};
}

bool PrintAgent::queueJob(const Json& job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_connectedDevice.empty())
            return false;
    }
    const QByteArray text = QByteArray::fromStdString(job.dump());
    QPointer<PrintAgent> self(this);
    QMetaObject::invokeMethod(this, [self, text] {
        if (self && self->m_bridge)
            self->m_bridge->sendText(text);
    }, Qt::QueuedConnection);
    return true;
}

} // namespace sandbox
