#pragma once

// How the print bridge reaches printers: a raw TCP stream to a network printer (port 9100 by
// default), and this computer's own printers through the spooler layer.

#include "pos/models/config.h"
#include "pos/print_bridge/print_bridge_job.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace pos::print_bridge {

struct PrintBridgeTimeouts {
    qint64 connectMs = 3000;
    qint64 ioMs = 10000;
};

inline constexpr quint16 kRawPrinterPort = 9100;

/// "host:port", or "[host]:port" for an IPv6 address.
[[nodiscard]] QString rawPrinterAddress(const QString& host, qint64 port);

/// Sends `bytes` to a network printer over raw TCP: connect within `connectMs`, then write,
/// flush and close within `ioMs` each. Whatever the printer sends back is read and dropped.
/// Never fails: the outcome says whether data may have reached the printer.
QCoro::Task<PrintBridgeResult> sendRawTcp(QString host, qint64 port, QByteArray bytes, PrintBridgeTimeouts timeouts = {});

/// This computer's printer access as the bridge uses it.
class PrintBridgeTransports {
public:
    virtual ~PrintBridgeTransports() = default;
    /// The printers installed on this computer; an empty list when listing fails.
    virtual QCoro::Task<QList<PosLocalPrinter>> printers() = 0;
    /// A raw job on a printer of this computer. May throw: the executor turns that into a failure.
    virtual QCoro::Task<PrintBridgeResult> spooler(QString printerName, QByteArray bytes, QString documentName) = 0;
    /// A raw job on a network printer.
    virtual QCoro::Task<PrintBridgeResult> network(QString host, qint64 port, QByteArray bytes) = 0;
};

/// The real printers: the spooler layer's raw jobs and printer list, and `sendRawTcp`.
class SystemPrintBridgeTransports final : public PrintBridgeTransports {
public:
    explicit SystemPrintBridgeTransports(PrintBridgeTimeouts timeouts = {})
        : m_timeouts(timeouts)
    {
    }
    QCoro::Task<QList<PosLocalPrinter>> printers() override;
    QCoro::Task<PrintBridgeResult> spooler(QString printerName, QByteArray bytes, QString documentName) override;
    QCoro::Task<PrintBridgeResult> network(QString host, qint64 port, QByteArray bytes) override;

private:
    PrintBridgeTimeouts m_timeouts;
};

} // namespace pos::print_bridge
