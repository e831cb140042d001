/*
 * Runs two kinds of loopback server on the event loop of the test's thread. The WebSocket server
 * keeps one record per accepted client, in accept order, and does not remove it, so an index stays
 * valid after that client has gone; signal handlers fill the records and the helpers read them.
 * The TCP front picks a fault by the number of the connection and, once its list is used up,
 * relays bytes both ways to the target port.
 */
#include "support/fake_websocket_server.h"

#include "support/fake_http_server.h"
#include "support/run_task.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <stdexcept>

namespace testing_support {

FakeWebSocketServer::FakeWebSocketServer(QObject* parent)
    : FakeWebSocketServer(Mode::Plain, parent)
{
}

FakeWebSocketServer::FakeWebSocketServer(Mode mode, QObject* parent)
    : QObject(parent)
    , m_server(
          new QWebSocketServer(QStringLiteral("fake"), mode == Mode::Secure ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode, this))
{
    if (mode == Mode::Secure) {
        const TestCertificates& certificates = TestCertificates::shared();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(certificates.serverCertPem, QSsl::Pem));
        tls.setPrivateKey(QSslKey(certificates.serverKeyPem, QSsl::Ec, QSsl::Pem));
        // As the server side, this means that no certificate is requested from the client.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server->setSslConfiguration(tls);
    }
    if (!m_server->listen(QHostAddress(QHostAddress::LocalHost), 0))
        throw std::runtime_error("fake WebSocket server could not listen on 127.0.0.1");
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeWebSocketServer::onNewConnection);
}

FakeWebSocketServer::~FakeWebSocketServer()
{
    // Our handlers are detached before the abort, because the disconnected handler would change
    // the record and clear the socket pointer while this loop is using them.
    for (auto& c : m_clients) {
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
        }
    }
    m_server->close();
}

quint16 FakeWebSocketServer::port() const
{
    return m_server->serverPort();
}

QUrl FakeWebSocketServer::url(const QString& path) const
{
    // The path is appended as it stands, so it has to begin with a slash: port 40123 and "/a" end
    // in ":40123/a".
    const QString scheme = m_server->secureMode() == QWebSocketServer::SecureMode ? QStringLiteral("wss") : QStringLiteral("ws");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port()).arg(path));
}

void FakeWebSocketServer::setAcceptor(std::function<bool(const QNetworkRequest&)> acceptor)
{
    m_acceptor = std::move(acceptor);
}

int FakeWebSocketServer::openClients() const
{
    int open = 0;
    // A client counts as open until its disconnected signal is handled, so one whose close has
    // only begun is still included.
    for (const auto& c : m_clients)
        open += c->socket && !c->closed ? 1 : 0;
    return open;
}

void FakeWebSocketServer::onNewConnection()
{
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        auto client = std::make_unique<Client>();
        client->socket = socket;
        client->request = socket->request();
        const int index = static_cast<int>(m_clients.size());
        // The record lives behind a unique_ptr, so this pointer stays good for the handlers when
        // the vector grows and moves its elements.
        Client* raw = client.get();
        m_clients.push_back(std::move(client));
        connect(socket, &QWebSocket::textMessageReceived, this, [this, raw, index](const QString& text) {
            raw->texts.append(text);
            m_allTexts.append(text);
            Q_EMIT textReceived(index, text);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [raw](const QByteArray& bytes) { raw->binaries.append(bytes); });
        // The close code is copied while the socket still exists. Clearing the pointer makes later
        // sends and closes skip this client, and deletion is deferred because the socket is still
        // emitting this signal.
        connect(socket, &QWebSocket::disconnected, this, [raw, socket] {
            raw->closed = true;
            raw->closeCode = socket->closeCode();
            raw->socket = nullptr;
            socket->deleteLater();
        });
        // The opening handshake is already complete here, so a refused client first sees a
        // successful connection, and it keeps its record and its place in clientCount.
        if (m_acceptor && !m_acceptor(raw->request))
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("refused"));
    }
}

void FakeWebSocketServer::sendText(const QString& text, int index)
{
    // A negative index matches every client: with three clients of which the second has left, the
    // first and third get the text. An index past the end matches none and sends nothing.
    for (int i = 0; i < clientCount(); ++i)
        if ((index < 0 || i == index) && m_clients[static_cast<std::size_t>(i)]->socket)
            m_clients[static_cast<std::size_t>(i)]->socket->sendTextMessage(text);
}

void FakeWebSocketServer::sendBinary(const QByteArray& bytes, int index)
{
    for (int i = 0; i < clientCount(); ++i)
        if ((index < 0 || i == index) && m_clients[static_cast<std::size_t>(i)]->socket)
            m_clients[static_cast<std::size_t>(i)]->socket->sendBinaryMessage(bytes);
}

void FakeWebSocketServer::closeClient(int index, QWebSocketProtocol::CloseCode code, const QString& reason)
{
    // An index out of range throws here, unlike in the send helpers; a client that has already
    // gone is left alone.
    auto& c = m_clients.at(static_cast<std::size_t>(index));
    if (c->socket)
        c->socket->close(code, reason);
}

void FakeWebSocketServer::closeAll(QWebSocketProtocol::CloseCode code)
{
    for (int i = 0; i < clientCount(); ++i)
        closeClient(i, code);
}

bool FakeWebSocketServer::waitForClients(int count, int timeoutMs) const
{
    return waitUntil([&] { return clientCount() >= count; }, timeoutMs);
}

bool FakeWebSocketServer::waitForTexts(int count, int timeoutMs) const
{
    return waitUntil([&] { return m_allTexts.size() >= count; }, timeoutMs);
}

// ---------------------------------------------------------------------------------------------

FlakyTcpFront::FlakyTcpFront(quint16 targetPort, QList<Fault> faults, QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_targetPort(targetPort)
    , m_faults(std::move(faults))
{
    if (!m_server->listen(QHostAddress(QHostAddress::LocalHost), 0))
        throw std::runtime_error("TCP front could not listen on 127.0.0.1");
    connect(m_server, &QTcpServer::newConnection, this, &FlakyTcpFront::onNewConnection);
}

FlakyTcpFront::~FlakyTcpFront() = default;

quint16 FlakyTcpFront::port() const
{
    return m_server->serverPort();
}

void FlakyTcpFront::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // Connections are numbered from 0: with two faults listed, numbers 0 and 1 misbehave and
        // number 2 is the first to be relayed.
        const int index = m_accepted++;
        if (index < m_faults.size()) {
            switch (m_faults.at(index)) {
            case Fault::Garbage:
                socket->write("this is not the protocol you are looking for\r\n\r\n");
                socket->flush();
                // Unlike abort, this closes only after the bytes already written have gone out.
                socket->disconnectFromHost();
                break;
            case Fault::CloseAtOnce:
                socket->abort();
                break;
            // The socket stays open as a child of this front, so the client waits until it gives
            // up itself or the front is destroyed.
            case Fault::Hang:
                break;
            case Fault::SwallowRequest:
                // The first bytes to arrive end the connection, whether or not they make up a
                // whole request.
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->disconnectFromHost();
                });
                break;
            }
            continue;
        }
        // The upstream socket is a child of the client socket, so it cannot outlive it.
        auto* upstream = new QTcpSocket(socket);
        connect(socket, &QTcpSocket::readyRead, upstream, [socket, upstream] { upstream->write(socket->readAll()); });
        connect(upstream, &QTcpSocket::readyRead, socket, [socket, upstream] { socket->write(upstream->readAll()); });
        // Picks up what the client sent before the relay was wired, since readyRead reports only
        // newly arrived data.
        connect(upstream, &QTcpSocket::connected, upstream, [socket, upstream] { upstream->write(socket->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, socket, [socket] { socket->disconnectFromHost(); });
        connect(socket, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
        // Connecting comes last, so that every handler is in place before the target can answer.
        upstream->connectToHost(QHostAddress(QHostAddress::LocalHost), m_targetPort);
    }
}

} // namespace testing_support
