#pragma once

// The server side of the sandbox's WebSockets (the hub's event stream and its print agent): the
// upgrade handshake, and one connected peer that sends text frames and reads the client's masked
// frames, answering pings and closes itself.

#include <QByteArray>
#include <QObject>

#include <optional>

class QTcpSocket;

namespace sandbox {

/// The Sec-WebSocket-Key of an upgrade request, or nullopt when it is no GET with a key.
[[nodiscard]] std::optional<QByteArray> webSocketKey(const QByteArray& request);
/// Writes the 101 answer for `key`.
void acceptWebSocket(QTcpSocket* socket, const QByteArray& key);
/// Writes a JSON error answer and closes the connection.
void refuseUpgrade(QTcpSocket* socket, const char* status, const QByteArray& jsonBody);

class WsPeer : public QObject {
public:
    /// Takes the socket; frames larger than `maxFrame` from the client abort the connection.
    WsPeer(QTcpSocket* socket, qint64 maxFrame, QObject* parent);

    void sendText(const QByteArray& text);
    /// Sends a close frame with `code` and ends the connection.
    void closeWith(int code);

protected:
    /// A text frame from the client.
    virtual void onText(const QByteArray& text);
    /// The connection has ended; the peer deletes itself afterwards.
    virtual void onDisconnected();

private:
    void readFrames();

    QTcpSocket* m_socket;
    qint64 m_maxFrame;
    QByteArray m_inbound;
};

} // namespace sandbox
