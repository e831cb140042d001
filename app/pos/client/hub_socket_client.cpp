#include "pos/client/hub_socket_client.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "net/resilient_dns.h"
#include "net/tls_trust.h"
#include "pos/client/hub_api.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include <utility>

namespace pos::client {

namespace {

/// The most a "CONNECT" request of Qt's socket may hold before it counts as garbage.
constexpr qsizetype kConnectRequestLimit = 8 * 1024;

/// Qt's WebSocket resolves its host with the system's resolver and offers no way to hand it an
/// address. So a socket to an "https" hub goes through this front: a one-connection HTTP tunnel on
/// 127.0.0.1 that the socket takes as its proxy. The socket sends "CONNECT host:port" and then
/// speaks TLS with the host name as before (opening request, SNI, certificate check); the front
/// resolves the name with the hub requests' resolver and joins the socket to the first address
/// that accepts. It serves only its own socket's target, closes its listener at the first
/// connection and goes away with the socket.
class ResolvingFront final : public QObject {
public:
    ResolvingFront(net::ResilientDns* dns, QString host, quint16 port, QObject* parent)
        : QObject(parent)
        , m_dns(dns)
        , m_host(std::move(host))
        , m_port(port)
        , m_server(new QTcpServer(this))
    {
        connect(m_server, &QTcpServer::newConnection, this, &ResolvingFront::onNewConnection);
    }

    bool listen() { return m_server->listen(QHostAddress(QHostAddress::LocalHost), 0); }
    [[nodiscard]] quint16 port() const { return m_server->serverPort(); }

    void resolved(const QList<QHostAddress>& addresses)
    {
        m_addresses = addresses;
        tryNextAddress();
    }

    /// Tells the socket that its target can't be reached, and ends.
    void fail()
    {
        if (m_client) {
            m_client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            m_client->disconnectFromHost();
        }
        finish();
    }

private:
    void onNewConnection()
    {
        while (QTcpSocket* incoming = m_server->nextPendingConnection()) {
            if (m_client || m_done) {
                incoming->abort();
                incoming->deleteLater();
                continue;
            }
            m_client = incoming;
            incoming->setParent(this);
            connect(incoming, &QTcpSocket::readyRead, this, &ResolvingFront::onClientData);
            connect(incoming, &QTcpSocket::disconnected, this, [this] {
                // A tunnel lets what is on its way reach the hub; an attempt still connecting is cut.
                if (m_upstream && m_tunnelling)
                    m_upstream->disconnectFromHost();
                else if (m_upstream)
                    m_upstream->abort();
                finish();
            });
        }
        // One socket, one connection: nobody else reaches the hub through this front.
        m_server->close();
    }

    void onClientData()
    {
        if (!m_client)
            return;
        if (m_tunnelling) {
            if (m_upstream)
                m_upstream->write(m_client->readAll());
            return;
        }
        if (m_asked)
            return; // nothing more is expected before the tunnel stands
        m_head += m_client->readAll();
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > kConnectRequestLimit)
                refuse();
            return;
        }
        const QByteArray firstLine = m_head.left(m_head.indexOf("\r\n"));
        const QByteArray expected = "CONNECT " + QUrl::toAce(m_host) + ':' + QByteArray::number(m_port) + " HTTP/1.";
        if (!firstLine.toLower().startsWith(expected.toLower())) {
            refuse();
            return;
        }
        m_head.remove(0, end + 4);
        m_asked = true;
        core::fireAndForget(resolveFor(QPointer<ResolvingFront>(this), m_dns, m_host), QStringLiteral("hub socket name resolution"));
    }

    static QCoro::Task<void> resolveFor(QPointer<ResolvingFront> front, net::ResilientDns* dns, QString host)
    {
        QList<QHostAddress> addresses;
        try {
            addresses = co_await dns->resolve(host);
        } catch (const net::HttpError&) {
            core::logDroppedFailure(u"hub socket name resolution");
        }
        if (front)
            front->resolved(addresses);
    }

    void tryNextAddress()
    {
        if (m_done || !m_client)
            return;
        if (m_addresses.isEmpty()) {
            fail();
            return;
        }
        const QHostAddress address = m_addresses.takeFirst();
        auto* upstream = new QTcpSocket(this);
        m_upstream = upstream;
        connect(upstream, &QTcpSocket::connected, this, [this, upstream] {
            if (m_upstream != upstream || !m_client)
                return;
            m_tunnelling = true;
            m_client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!m_head.isEmpty())
                upstream->write(std::exchange(m_head, {}));
            if (m_client->bytesAvailable() > 0)
                upstream->write(m_client->readAll());
        });
        connect(upstream, &QTcpSocket::readyRead, this, [this, upstream] {
            if (m_client && m_tunnelling)
                m_client->write(upstream->readAll());
        });
        connect(upstream, &QTcpSocket::errorOccurred, this, [this, upstream] {
            if (m_upstream != upstream || m_tunnelling)
                return;
            // This address did not take the connection: the next one may.
            m_upstream = nullptr;
            upstream->disconnect(this);
            upstream->deleteLater();
            tryNextAddress();
        });
        connect(upstream, &QTcpSocket::disconnected, this, [this, upstream] {
            if (m_upstream == upstream && m_tunnelling && m_client)
                m_client->disconnectFromHost();
        });
        upstream->connectToHost(address, m_port);
    }

    void refuse()
    {
        if (m_client) {
            m_client->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            m_client->disconnectFromHost();
        }
        finish();
    }

    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        m_server->close();
    }

    net::ResilientDns* m_dns;
    QString m_host;
    quint16 m_port;
    QTcpServer* m_server;
    QPointer<QTcpSocket> m_client;
    QPointer<QTcpSocket> m_upstream;
    QByteArray m_head;
    QList<QHostAddress> m_addresses;
    bool m_asked = false;
    bool m_tunnelling = false;
    bool m_done = false;
};

std::shared_ptr<HubSocketClient>& sharedSlot()
{
    static std::shared_ptr<HubSocketClient> slot;
    static const bool dropAtExit = [] {
        // Its certificates belong to Qt's TLS plug-in: they go with the application object,
        // before the plug-in may be unloaded at the process's end.
        qAddPostRoutine([] { sharedSlot().reset(); });
        return true;
    }();
    Q_UNUSED(dropAtExit);
    return slot;
}

} // namespace

HubSocketClient::HubSocketClient(net::HttpClientOptions io)
    : m_io(std::move(io))
{
}

std::shared_ptr<HubSocketClient> HubSocketClient::shared()
{
    std::shared_ptr<HubSocketClient>& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<HubSocketClient>(hubIoOptions());
    return slot;
}

std::shared_ptr<HubSocketClient> HubSocketClient::replaceShared(std::shared_ptr<HubSocketClient> client)
{
    return std::exchange(sharedSlot(), std::move(client));
}

const QSslConfiguration& HubSocketClient::tlsConfiguration()
{
    // Made at the first encrypted socket and kept: reading the roots costs tens of milliseconds.
    if (!m_tls) {
        const std::shared_ptr<net::TlsTrust> trust = m_io.trust ? m_io.trust : net::appTlsContext();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // Only these roots: no root is loaded from the system behind the hub requests' back.
        configuration.setCaCertificates(trust->qtCertificates());
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_tls = configuration;
    }
    return *m_tls;
}

void HubSocketClient::open(QWebSocket* socket, const QUrl& uri)
{
    const bool secure = uri.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0;
    if (secure)
        socket->setSslConfiguration(tlsConfiguration());
    // The rule of the hub requests: their resolver serves "https" hubs named by a host name (all
    // hubs when it is not kept to those); a hub of the local network is reached as that network
    // names it, by the system's resolver.
    const QString host = uri.host();
    const bool resolveHere = m_io.dns && (secure || !m_io.dnsForHttpsOnly) && QHostAddress(host).isNull();
    if (resolveHere) {
        auto* front = new ResolvingFront(m_io.dns, host, quint16(uri.port(secure ? 443 : 80)), socket);
        if (front->listen()) {
            socket->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), front->port()));
        } else {
            // Then the socket goes out as before, with the system's resolver.
            qCWarning(lcAsync) << "hub socket: no loopback port for the resolving front";
            delete front;
        }
    }
    socket->open(uri);
}

} // namespace pos::client
