#pragma once

// What travels on the print-agent socket: one print job as the hub hands it to this computer,
// the outcome of running it, and the frames this computer sends back.

#include "base/json.h"
#include "pos/models/config.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace pos::print_bridge {

/// One attempt of one print job. The bytes are ready-made printer data; nothing is rendered here.
struct PrintBridgeJob {
    QString jobId;
    qint64 attempt = 0;
    QString kind;
    QString printerId;
    QString printerName;
    QString connectionKind;
    std::optional<QString> host;
    std::optional<qint64> port;
    std::optional<QString> windowsName;
    QByteArray data;

    /// The job of a "job" frame, or nothing when the frame is not a valid job.
    [[nodiscard]] static std::optional<PrintBridgeJob> fromJson(const Json& frame);
    [[nodiscard]] QString toString() const;
};

/// How a job ended. `started` tells whether any data may have reached the printer.
struct PrintBridgeResult {
    bool started = false;
    std::optional<QString> error;

    [[nodiscard]] static PrintBridgeResult success() { return PrintBridgeResult {true, std::nullopt}; }
    [[nodiscard]] static PrintBridgeResult failure(bool started, QString error) { return PrintBridgeResult {started, std::move(error)}; }
    [[nodiscard]] bool ok() const { return started && !error; }
    [[nodiscard]] QString toString() const;
    friend bool operator==(const PrintBridgeResult&, const PrintBridgeResult&) = default;
};

/// Handed to the controller after every executed job.
struct PrintBridgeJobDone {
    PrintBridgeResult result;
    QDateTime at;
};

/// The frames this computer sends to the hub, as JSON text.
struct PrintBridgeFrames {
    [[nodiscard]] static QString printers(const QList<PosLocalPrinter>& printers);
    [[nodiscard]] static QString ack(const QString& jobId, qint64 attempt, const PrintBridgeResult& result);
    [[nodiscard]] static QString ping();
};

/// The spooler document name of a job kind ("KITCHEN" → "Velmora mutfak fişi").
[[nodiscard]] QString printBridgeJobName(const QString& kind);

/// A JSON number as a whole number truncated toward zero; nothing for anything else or for a
/// value beyond the 64-bit range.
[[nodiscard]] std::optional<qint64> printBridgeWholeNumber(const Json& value);

namespace printBridgeText {
inline const QString unreadableJob = QStringLiteral("Yazıcı köprüsü işi okuyamadı.");
inline const QString unsupportedKind = QStringLiteral("Yazıcı bağlantı türü bu bilgisayarda desteklenmiyor: ");
inline const QString noHost = QStringLiteral("Ağ yazıcısının adresi yok.");
inline const QString noWindowsName = QStringLiteral("Yazıcının bu bilgisayardaki adı yok.");
} // namespace printBridgeText

} // namespace pos::print_bridge
