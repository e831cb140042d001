/*
 * Collects what each TCP connection sends into one entry of the job list. A connection gets its
 * own shared buffer, and the job is appended only on disconnect, while the connection count
 * already rises at accept. All of this runs from signals, so nothing is accepted until the test
 * runs the event loop, as waitForJobs does.
 */
#include "support/fake_printer.h"

#include "support/run_task.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace testing_support {

FakePrinter::FakePrinter(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakePrinter::onNewConnection);
    m_server->listen(QHostAddress::LocalHost, 0);
}

FakePrinter::~FakePrinter() = default;

quint16 FakePrinter::port() const
{
    return m_server->serverPort();
}

void FakePrinter::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        if (!m_greeting.isEmpty())
            socket->write(m_greeting);
        connect(socket, &QTcpSocket::readyRead, this, [socket, buffer] { buffer->append(socket->readAll()); });
        // Like a raw network printer, close once the sender has finished sending.
        connect(socket, &QTcpSocket::readChannelFinished, this, [socket, buffer] {
            buffer->append(socket->readAll());
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, buffer] {
            // Bytes still unread at the disconnect join the job before it is recorded; a
            // connection that sent nothing leaves an empty job.
            buffer->append(socket->readAll());
            m_jobs.append(*buffer);
            socket->deleteLater();
        });
    }
}

bool FakePrinter::waitForJobs(int count, int timeoutMs) const
{
    return waitUntil([&] { return m_jobs.size() >= count; }, timeoutMs);
}

quint16 FakePrinter::closedPort()
{
    // The system picks a free port and the probe releases it, so it stays closed unless another
    // process takes it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace testing_support
