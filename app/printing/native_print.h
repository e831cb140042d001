#pragma once

// Printing through the operating system's spooler: raw byte streams, the printer list, page facts,
// and the driver path that draws a 1-bit receipt raster page by page. The spooler calls run on
// background workers; a failure leaves a worker only as a failure text.

#include "base/user_message.h"
#include "platform/spooler.h"
#include "printing/receipt_layout.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace printing {

/// The print error: a message for the user and a technical detail for the failure report.
class ReceiptPrintException : public core::UserFacingError {
public:
    explicit ReceiptPrintException(QString message, std::optional<QString> detail = std::nullopt);
    /// Splits a failure text at its first U+0000: the message before, the detail after.
    static ReceiptPrintException fromFailure(const QString& text);
    [[nodiscard]] const std::optional<QString>& detail() const { return m_detail; }

private:
    std::optional<QString> m_detail;
};

using Facts = QList<QPair<QString, QString>>;

/// The message, U+0000 and the detail: the one form in which a failure leaves a worker.
[[nodiscard]] QString receiptFailure(const QString& message, const QString& detail);
/// Head, trimmed step, "{label} {code}" when the code is not 0, then "key: value" per fact,
/// joined by " · ". `errorLabel` names the spooler's error codes.
[[nodiscard]] QString receiptFailureDetail(const Facts& facts, const QString& head, const QString& step, quint32 code,
                                           const QString& errorLabel = QStringLiteral("CUPS hata"));

enum class RawJob { done, notFound, refused, failed };

/// A raw job's outcome with the step that failed (empty when none) and the code read after it.
struct RawJobReport {
    RawJob outcome = RawJob::done;
    QString step;
    quint32 code = 0;
};

inline constexpr quint32 kRawChunk = 65536;

[[nodiscard]] RawJobReport winRawJob(platform::Spooler& spooler, const QString& printerName, const QString& jobName, const QByteArray& bytes);
/// The raw receipt job: a failure text, or nothing when the stream was spooled.
[[nodiscard]] std::optional<QString> winPrintRaw(platform::Spooler& spooler, const QString& printerName, const QString& jobName,
                                                 const QByteArray& bytes);

struct RawPrintResult {
    std::optional<QString> error;
    bool started = false;
};
/// A raw job for the print bridge, on a fresh worker.
QCoro::Task<RawPrintResult> printRawToPrinter(QString printerName, QByteArray bytes, QString jobName);

struct ReceiptPrinterInfo {
    QString name;
    bool isDefault = false;
    std::optional<QString> driverName;
    bool operator==(const ReceiptPrinterInfo&) const = default;
};
[[nodiscard]] QList<ReceiptPrinterInfo> winListPrinters(platform::Spooler& spooler);
/// The printers of this computer, the default first, the others by name; on a fresh worker.
QCoro::Task<QList<ReceiptPrinterInfo>> listReceiptPrinters();

[[nodiscard]] std::optional<ReceiptPrinterPaper> winPaper(platform::Spooler& spooler, const QString& printerName);
/// The printable width and resolution of a printer with its default settings; none on any failure.
QCoro::Task<std::optional<ReceiptPrinterPaper>> receiptPrinterPaper(QString printerName);

// Pure rules of the driver path.
[[nodiscard]] int winRollWidthTenths(int physicalWidth, int dpiX, int fallback);
[[nodiscard]] bool winUserPaperKept(int paperLength, int paperSize, int requestedLength, int requestedWidth, int paperWidth);
[[nodiscard]] std::optional<int> winLongerUserPaperTenths(int dpiY, int physicalHeight, int printableHeight, int neededRows, int requestedTenths);

struct JobDevmode {
    std::optional<platform::JobSettings> devmode;
    bool userPaper = false;
};
[[nodiscard]] JobDevmode winJobDevmode(platform::Spooler& spooler, const QString& printerName, std::optional<int> lengthTenths,
                                       std::optional<int> rollWidthTenths);

/// One page of the receipt raster: its first image row and its row count.
struct RasterPage {
    int firstRow = 0;
    int rows = 0;
};
/// Splits the raster into pages of at most `pageRows` image rows (0: one page).
using Paginate = std::function<QList<RasterPage>(int pageRows)>;

inline constexpr int kBandRows = 1024;

/// The driver job: `dibBits` holds `height` rows of `dibStride(width)` bytes, top row first.
[[nodiscard]] std::optional<QString> winPrint(platform::Spooler& spooler, const QString& printerName, const QString& jobName,
                                              const QByteArray& dibBits, int width, int height, int copies, const Paginate& paginate,
                                              std::optional<int> rollWidthTenths, std::optional<int> lengthTenths);

[[nodiscard]] inline int dibStrideOf(int width)
{
    return ((width + 31) / 32) * 4;
}

} // namespace printing
