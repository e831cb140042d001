#pragma once

// A network receipt printer for tests: a raw TCP server on 127.0.0.1 (port 0) that keeps every
// byte each connection sends, one job per connection, complete once the sender has closed.

#include <QByteArray>
#include <QList>
#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace testing_support {

class FakePrinter final : public QObject {
    Q_OBJECT
public:
    explicit FakePrinter(QObject* parent = nullptr);
    ~FakePrinter() override;

    [[nodiscard]] quint16 port() const;
    /// The bytes of every finished connection, in the order they finished.
    [[nodiscard]] const QList<QByteArray>& jobs() const { return m_jobs; }
    [[nodiscard]] int connections() const { return m_connections; }
    /// Status bytes written to every new connection (a real printer may chatter).
    void setGreeting(QByteArray bytes) { m_greeting = std::move(bytes); }
    /// Runs the event loop until `count` jobs have finished.
    bool waitForJobs(int count, int timeoutMs = 5000) const;
    /// A loopback port where nothing listens.
    [[nodiscard]] static quint16 closedPort();

private:
    void onNewConnection();

    QTcpServer* m_server;
    QList<QByteArray> m_jobs;
    QByteArray m_greeting;
    int m_connections = 0;
};

} // namespace testing_support
