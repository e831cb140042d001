#pragma once

// A WebSocket server on 127.0.0.1 for tests: accepts clients (optionally checking their opening
// request), records every frame they send and lets the test send frames or close connections.
// It lives on the test's thread: wait with `waitUntil` or the helpers below, which run the loop.

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebSocketProtocol>

#include <functional>
#include <memory>
#include <vector>

class QWebSocket;
class QWebSocketServer;
class QTcpServer;

namespace testing_support {

class FakeWebSocketServer final : public QObject {
    Q_OBJECT
public:
    struct Client {
        QWebSocket* socket = nullptr; // null once it has gone away
        QNetworkRequest request; // the opening request (path, query, headers)
        QList<QString> texts;
        QList<QByteArray> binaries;
        bool closed = false;
        QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal;
    };

    /// `secure`: TLS with the server certificate of the shared test authority
    /// (`TestCertificates::shared()`).
    enum class Mode { Plain, Secure };

    explicit FakeWebSocketServer(QObject* parent = nullptr);
    explicit FakeWebSocketServer(Mode mode, QObject* parent = nullptr);
    ~FakeWebSocketServer() override;

    [[nodiscard]] quint16 port() const;
    /// "ws://127.0.0.1:<port>" (or "wss://…" when secure) + path.
    [[nodiscard]] QUrl url(const QString& path = QStringLiteral("/")) const;

    /// Decides whether a new client is kept; a refused one is closed with a policy violation.
    void setAcceptor(std::function<bool(const QNetworkRequest&)> acceptor);

    [[nodiscard]] int clientCount() const { return static_cast<int>(m_clients.size()); }
    [[nodiscard]] int openClients() const;
    [[nodiscard]] const Client& client(int index) const { return *m_clients.at(static_cast<std::size_t>(index)); }
    /// Every text frame received from any client, in arrival order.
    [[nodiscard]] QList<QString> allTexts() const { return m_allTexts; }

    /// Sends to one client (index) or to every open one (-1).
    void sendText(const QString& text, int index = -1);
    void sendBinary(const QByteArray& bytes, int index = -1);
    void closeClient(int index, QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal, const QString& reason = {});
    void closeAll(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal);

    bool waitForClients(int count, int timeoutMs = 5000) const;
    bool waitForTexts(int count, int timeoutMs = 5000) const;

Q_SIGNALS:
    void textReceived(int client, const QString& text);

private:
    void onNewConnection();

    QWebSocketServer* m_server;
    std::function<bool(const QNetworkRequest&)> m_acceptor;
    std::vector<std::unique_ptr<Client>> m_clients;
    QList<QString> m_allTexts;
};

/// A TCP front on 127.0.0.1 that misbehaves for its first connections and then passes the
/// rest through to a real server: for testing what a client does when one attempt breaks.
class FlakyTcpFront final : public QObject {
    Q_OBJECT
public:
    enum class Fault {
        Garbage, ///< accepts, writes bytes that are no TLS or HTTP, closes
        CloseAtOnce, ///< accepts and closes
        Hang, ///< accepts and says nothing
        SwallowRequest, ///< reads what the client sends, then closes without an answer
    };

    FlakyTcpFront(quint16 targetPort, QList<Fault> faults, QObject* parent = nullptr);
    ~FlakyTcpFront() override;

    [[nodiscard]] quint16 port() const;
    /// Connections accepted so far (faulty and passed through).
    [[nodiscard]] int accepted() const { return m_accepted; }

private:
    void onNewConnection();

    QTcpServer* m_server;
    quint16 m_targetPort;
    QList<Fault> m_faults;
    int m_accepted = 0;
};

} // namespace testing_support
