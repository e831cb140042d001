/*
 * Speaks the server half of the WebSocket protocol on a QTcpSocket. The key found by webSocketKey
 * goes into the answer of acceptWebSocket, after which a WsPeer can own the socket. Incoming bytes
 * gather in m_inbound until readFrames can cut a whole frame from them, and text reaches
 * subclasses through onText. Outgoing frames are built by frame(), and the socket's disconnected
 * signal ends the peer's life.
 */
#include "ws_peer.h"

#include <QCryptographicHash>
#include <QTcpSocket>

namespace sandbox {

namespace {

// Builds a single final frame (bit 0x80) and leaves it unmasked, as the protocol demands of a
// server.
QByteArray frame(unsigned char opcode, const QByteArray& payload)
{
    QByteArray out;
    out.append(static_cast<char>(0x80 | opcode));
    const qint64 size = payload.size();
    if (size < 126) {
        out.append(static_cast<char>(size));
    } else if (size < 65536) {
        // The marker 126 announces a 16-bit big-endian length: 300 bytes give 126, 1, 44.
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

} // namespace

std::optional<QByteArray> webSocketKey(const QByteArray& request)
{
    const QList<QByteArray> lines = request.split('\n');
    // value(0) yields an empty array for a missing entry, so an empty request ends here too.
    if (lines.value(0).trimmed().split(' ').value(0) != "GET")
        return std::nullopt;
    for (const QByteArray& line : lines) {
        if (line.toLower().startsWith("sec-websocket-key:")) {
            // Cut from the original line, not the lower-cased one, because the Base64 key is
            // case-sensitive.
            const QByteArray key = line.mid(static_cast<int>(qstrlen("sec-websocket-key:"))).trimmed();
            if (!key.isEmpty())
                return key;
        }
    }
    return std::nullopt;
}

void acceptWebSocket(QTcpSocket* socket, const QByteArray& key)
{
    // The key is hashed as the text received, not decoded first; the client compares the result
    // with its own.
    const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n");
}

void refuseUpgrade(QTcpSocket* socket, const char* status, const QByteArray& jsonBody)
{
    socket->write(QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(jsonBody.size())
                  + "\r\nConnection: close\r\n\r\n" + jsonBody);
    socket->disconnectFromHost();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

WsPeer::WsPeer(QTcpSocket* socket, qint64 maxFrame, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_maxFrame(maxFrame)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &WsPeer::readFrames);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        onDisconnected();
        // Deferred because abort() in readFrames can raise this signal while that method is still
        // running.
        deleteLater();
    });
}

void WsPeer::sendText(const QByteArray& text)
{
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(frame(0x1, text));
}

void WsPeer::closeWith(int code)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray payload;
    // The status code goes out high byte first: 1000 becomes 0x03 0xE8.
    payload.append(static_cast<char>((code >> 8) & 0xff));
    payload.append(static_cast<char>(code & 0xff));
    m_socket->write(frame(0x8, payload));
    m_socket->disconnectFromHost();
}

void WsPeer::onText(const QByteArray&)
{
}

void WsPeer::onDisconnected()
{
}

void WsPeer::readFrames()
{
    m_inbound.append(m_socket->readAll());
    // One read may bring several frames or part of one. An early return for missing bytes leaves
    // m_inbound untouched, so the header is parsed again on the next read.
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
        // Clients must mask their frames, and nothing a client says here needs more than the limit.
        if (!masked || length < 0 || length > m_maxFrame) {
            // Decided from the header alone, before waiting for the payload, so an oversized frame
            // is never collected.
            m_socket->abort();
            return;
        }
        // The 4 is the masking key: a 5-byte text needs 2 + 4 + 5 = 11 bytes.
        if (m_inbound.size() < offset + 4 + length)
            return;
        const QByteArray mask = m_inbound.mid(offset, 4);
        QByteArray payload = m_inbound.mid(offset + 4, static_cast<int>(length));
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
        m_inbound.remove(0, static_cast<int>(offset + 4 + length));
        if (opcode == 0x8) {
            // Echoes only the client's status code, without its reason text.
            m_socket->write(frame(0x8, payload.left(2)));
            m_socket->disconnectFromHost();
            return;
        }
        if (opcode == 0x9)
            m_socket->write(frame(0xA, payload));
        if (opcode == 0x1)
            onText(payload);
    }
}

} // namespace sandbox
