#include "pos/print_bridge/print_bridge_transport.h"

#include "base/dropped_failure.h"
#include "base/timer.h"
#include "pos/print_bridge/print_bridge_outcome.h"
#include "printing/native_print.h"

#include <QTcpSocket>

#include <memory>
#include <optional>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace pos::print_bridge {

namespace {

bool shutdownSending(qintptr descriptor)
{
    return descriptor >= 0 && ::shutdown(static_cast<int>(descriptor), SHUT_WR) == 0;
}

// Bytes the kernel still holds unacknowledged; none when it cannot tell.
std::optional<int> unsentBytes(qintptr descriptor)
{
#ifdef SIOCOUTQ
    int pending = 0;
    if (descriptor >= 0 && ::ioctl(static_cast<int>(descriptor), SIOCOUTQ, &pending) == 0)
        return pending;
#else
    (void)descriptor;
#endif
    return std::nullopt;
}

QString connectFailed(const QString& address)
{
    return QStringLiteral("Yazıcıya bağlanılamadı (") + address + QStringLiteral("). Yazıcının açık ve ağa bağlı olduğunu kontrol edin.");
}

QString sendFailed(const QString& address)
{
    return QStringLiteral("Yazıcıya veri gönderilemedi (") + address + QStringLiteral(").");
}

} // namespace

QString rawPrinterAddress(const QString& host, qint64 port)
{
    if (host.contains(QLatin1Char(':')))
        return QLatin1Char('[') + host + QStringLiteral("]:") + QString::number(port);
    return host + QLatin1Char(':') + QString::number(port);
}

QCoro::Task<PrintBridgeResult> sendRawTcp(QString host, qint64 port, QByteArray bytes, PrintBridgeTimeouts timeouts)
{
    const QString address = rawPrinterAddress(host, port);
    // A port that TCP cannot address is a printer we cannot connect to (not a wrapped number).
    if (port < 1 || port > 65535)
        co_return PrintBridgeResult::failure(false, connectFailed(address));

    enum class Phase { connecting, writing, closing };
    auto state = std::make_shared<PrintBridgeOutcome>();
    auto phase = std::make_shared<Phase>(Phase::connecting);
    auto* socket = new QTcpSocket();
    auto* connectTimer = new core::Timer(socket);
    auto* ioTimer = new core::Timer(socket);

    // Everything is handed to the kernel: close the sending side only, so the printer gets the
    // end of the data after the last byte, and wait for it to close its side. Closing both sides
    // at once while the printer's status bytes wait unread would reset the connection and drop
    // data still on its way.
    const auto close = [socket, state, ioTimer, phase, timeouts] {
        *phase = Phase::closing;
        ioTimer->startOnce(timeouts.ioMs);
        if (!shutdownSending(socket->socketDescriptor())) {
            socket->disconnectFromHost();
            if (socket->state() == QAbstractSocket::UnconnectedState)
                state->finish(PrintBridgeResult::success());
        }
    };

    QObject::connect(connectTimer, &core::Timer::timeout, socket,
                     [state, address] { state->finish(PrintBridgeResult::failure(false, connectFailed(address))); });
    QObject::connect(ioTimer, &core::Timer::timeout, socket, [socket, state, phase, address] {
        // A printer that keeps its side open has still received everything once no byte is left
        // unacknowledged.
        if (*phase == Phase::closing && unsentBytes(socket->socketDescriptor()) == 0)
            state->finish(PrintBridgeResult::success());
        else
            state->finish(PrintBridgeResult::failure(true, sendFailed(address)));
    });
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, connectTimer, ioTimer, phase, bytes, close, timeouts] {
        connectTimer->stop();
        *phase = Phase::writing;
        ioTimer->startOnce(timeouts.ioMs);
        if (bytes.isEmpty()) {
            close();
            return;
        }
        socket->write(bytes);
    });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, phase, close] {
        if (*phase == Phase::writing && socket->bytesToWrite() == 0)
            close();
    });
    // The printer's own chatter (status bytes) is read and dropped.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { (void)socket->readAll(); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [state, phase, address] {
        if (*phase == Phase::closing)
            state->finish(PrintBridgeResult::success());
        else if (*phase == Phase::writing)
            state->finish(PrintBridgeResult::failure(true, sendFailed(address)));
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [state, phase, address](QAbstractSocket::SocketError error) {
        switch (*phase) {
        case Phase::connecting:
            state->finish(PrintBridgeResult::failure(false, connectFailed(address)));
            break;
        case Phase::writing:
            state->finish(PrintBridgeResult::failure(true, sendFailed(address)));
            break;
        case Phase::closing:
            // Everything was handed over; the printer closing its side first is a normal end.
            if (error == QAbstractSocket::RemoteHostClosedError)
                state->finish(PrintBridgeResult::success());
            else
                state->finish(PrintBridgeResult::failure(true, sendFailed(address)));
            break;
        }
    });

    connectTimer->startOnce(timeouts.connectMs);
    socket->connectToHost(host, static_cast<quint16>(port));
    PrintBridgeOutcomeAwaiter awaiter(state);
    PrintBridgeResult result = co_await awaiter;
    // Whatever happened, the connection goes now; deleting waits for the socket's own signal to end.
    socket->disconnect();
    connectTimer->stop();
    ioTimer->stop();
    socket->abort();
    socket->deleteLater();
    co_return result;
}

QCoro::Task<QList<PosLocalPrinter>> SystemPrintBridgeTransports::printers()
{
    QList<PosLocalPrinter> printers;
    try {
        auto task = printing::listReceiptPrinters();
        const QList<printing::ReceiptPrinterInfo> found = co_await std::move(task);
        for (const printing::ReceiptPrinterInfo& info : found)
            printers.append(PosLocalPrinter {info.name, info.isDefault});
    } catch (...) {
        core::logDroppedFailure(u"receipt printer listing");
        printers.clear();
    }
    co_return printers;
}

QCoro::Task<PrintBridgeResult> SystemPrintBridgeTransports::spooler(QString printerName, QByteArray bytes, QString documentName)
{
    auto task = printing::printRawToPrinter(printerName, bytes, documentName);
    const printing::RawPrintResult outcome = co_await std::move(task);
    if (!outcome.error)
        co_return PrintBridgeResult::success();
    co_return PrintBridgeResult::failure(outcome.started, *outcome.error);
}

QCoro::Task<PrintBridgeResult> SystemPrintBridgeTransports::network(QString host, qint64 port, QByteArray bytes)
{
    auto task = sendRawTcp(host, port, bytes, m_timeouts);
    co_return co_await std::move(task);
}

} // namespace pos::print_bridge
