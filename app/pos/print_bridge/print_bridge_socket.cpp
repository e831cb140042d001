/*
 * Passes frames between a hub WebSocket and the print bridge, holding received ones until the
 * owner asks for them. Opening ends in one `settled` signal, which connectPrintBridgeSocket awaits
 * against a deadline. Frames and the end of the connection share one pending list, so `ended`
 * comes out behind the frames that arrived before it. The owner connects its slots first and calls
 * startDelivery afterwards.
 */
#include "pos/print_bridge/print_bridge_socket.h"

#include "base/clock.h"
#include "pos/client/hub_event_stream.h"
#include "pos/print_bridge/print_bridge_outcome.h"

#include <QWebSocket>

namespace pos::print_bridge {

namespace {
enum FrameKind { textKind = 0, binaryKind = 1, endKind = 2 };
}

HubChannelSocket::HubChannelSocket(QObject* parent)
    : PrintBridgeSocket(parent)
{
    QWebSocket* socket = client::newHubSocket(this);
    m_socket = socket;
    connect(socket, &QWebSocket::connected, this, [this] {
        m_open = true;
        if (!m_settled) {
            m_settled = true;
            Q_EMIT settled(true);
        }
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) { queue(textKind, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) { queue(binaryKind, bytes); });
    connect(socket, &QWebSocket::disconnected, this, &HubChannelSocket::onDisconnected);
    // An error counts as a failed opening only once the socket is back in the unconnected state.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        // The socket's own error text may hold the address with the token: it is not kept.
        if (!m_settled && m_socket && m_socket->state() == QAbstractSocket::UnconnectedState) {
            m_settled = true;
            Q_EMIT settled(false);
        }
    });
}

HubChannelSocket::~HubChannelSocket()
{
    // Disconnected first: abort() can emit `disconnected`, which would run onDisconnected on an
    // object being destroyed.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void HubChannelSocket::open(const QUrl& uri)
{
    if (m_socket)
        client::openHubChannel(m_socket, uri);
}

void HubChannelSocket::add(const QString& text)
{
    if (m_socket && m_open)
        m_socket->sendTextMessage(text);
}

void HubChannelSocket::close()
{
    if (!m_socket || m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    // A closing frame goes only over an open channel; a handshake still under way is cut.
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->close();
    else
        m_socket->abort();
}

void HubChannelSocket::startDelivery()
{
    if (m_delivering)
        return;
    m_delivering = true;
    // Queued, so the waiting frames are not emitted inside the caller's own call.
    QMetaObject::invokeMethod(this, &HubChannelSocket::flush, Qt::QueuedConnection);
}

void HubChannelSocket::onDisconnected()
{
    m_open = false;
    // Stored before the end is queued, so a slot of `ended` can already read the code.
    if (m_socket)
        m_closeCode = static_cast<int>(m_socket->closeCode());
    if (!m_settled) {
        m_settled = true;
        Q_EMIT settled(false);
        return;
    }
    queue(endKind, {});
}

void HubChannelSocket::queue(int kind, const QVariant& value)
{
    if (m_ended)
        return;
    m_pending.append({kind, value});
    // A longer list means a flush is still due: with two frames waiting at startDelivery, a third
    // makes the size 3 and goes out after them, while a frame arriving on an empty list is emitted
    // at once.
    if (m_delivering && m_pending.size() == 1)
        flush();
}

void HubChannelSocket::flush()
{
    // A slot may delete this socket, so the guard is tested before the members are touched again.
    QPointer<HubChannelSocket> self(this);
    while (self && !m_pending.isEmpty() && !m_ended) {
        const auto [kind, value] = m_pending.takeFirst();
        switch (kind) {
        case textKind:
            Q_EMIT textFrame(value.toString());
            break;
        case binaryKind:
            Q_EMIT binaryFrame(value.toByteArray());
            break;
        default:
            m_ended = true;
            Q_EMIT ended();
            return;
        }
    }
}

QCoro::Task<HubChannelSocket*> connectPrintBridgeSocket(QUrl uri, qint64 timeoutMs)
{
    auto* socket = new HubChannelSocket();
    auto once = std::make_shared<PrintBridgeOnce<bool>>();
    // Connected before open(), so that a failure reported during the call is not lost.
    QObject::connect(socket, &HubChannelSocket::settled, socket, [once](bool opened) { once->finish(opened); });
    std::unique_ptr<core::ScheduledCall> deadline = core::Clock::current().callAfter(timeoutMs, [once] { once->finish(false); });
    socket->open(uri);
    PrintBridgeOnceAwaiter<bool> awaiter(once);
    const bool opened = co_await awaiter;
    deadline.reset();
    if (!opened) {
        socket->close();
        // Deletion is deferred because the coroutine may be resuming inside the socket's own
        // `settled` signal.
        socket->deleteLater();
        throw PrintBridgeSocketError("the print-agent socket could not be opened");
    }
    co_return socket;
}

} // namespace pos::print_bridge
