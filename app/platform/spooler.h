#pragma once

// The print spooler as the receipt printing code uses it: printer handles, raw documents written
// in steps, job settings, and page devices that take 1-bit bands. Each call reports success the
// way the printing code checks it, and `lastError` gives the code of the last failed call.
// One Spooler serves one background worker; make a new one per worker with `makeSpooler`.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

using PrinterHandle = quintptr; // 0: none
using DeviceContext = quintptr; // 0: none

/// Job settings of a printer: the fields the printing code reads and changes.
struct JobSettings {
    quint32 fields = 0;
    qint16 copies = 1;
    qint16 collate = 0;
    qint16 paperSize = 0; // 256: a custom size given by length and width
    qint16 paperLength = 0; // tenths of a millimetre
    qint16 paperWidth = 0; // tenths of a millimetre
};

inline constexpr quint32 kDmPaperSize = 0x2;
inline constexpr quint32 kDmPaperLength = 0x4;
inline constexpr quint32 kDmPaperWidth = 0x8;
inline constexpr quint32 kDmCopies = 0x100;
inline constexpr quint32 kDmCollate = 0x8000;
inline constexpr qint16 kDmPaperUser = 256;

enum class DeviceCap { HorzRes = 8, VertRes = 10, LogPixelsX = 88, LogPixelsY = 90, PhysicalWidth = 110, PhysicalHeight = 111 };

struct PrinterRecord {
    QString name;
    std::optional<QString> driverName;
};

class Spooler {
public:
    virtual ~Spooler() = default;

    virtual bool openPrinter(const QString& name, PrinterHandle* handle) = 0;
    virtual bool closePrinter(PrinterHandle handle) = 0;
    /// The printer's driver (make and model), or none.
    virtual std::optional<QString> printerDriverName(PrinterHandle handle) = 0;
    /// The printer's job settings; with `in`, the driver's answer to those settings (it may keep
    /// or change them). None on failure.
    virtual std::optional<JobSettings> documentProperties(PrinterHandle handle, const JobSettings* in) = 0;
    /// Starts a raw document; the job id, or 0 when refused.
    virtual quint32 startDocPrinter(PrinterHandle handle, const QString& documentName) = 0;
    virtual bool startPagePrinter(PrinterHandle handle) = 0;
    virtual bool writePrinter(PrinterHandle handle, const char* bytes, quint32 count, quint32* written) = 0;
    virtual bool endPagePrinter(PrinterHandle handle) = 0;
    virtual bool endDocPrinter(PrinterHandle handle) = 0;
    virtual std::optional<QString> defaultPrinter() = 0;
    /// Every printer this computer can print to; none when the spooler cannot be asked.
    virtual std::optional<QList<PrinterRecord>> enumPrinters() = 0;

    /// A page device for the printer with the given settings (its defaults without); 0 for none.
    virtual DeviceContext createDc(const QString& printer, const std::optional<JobSettings>& settings) = 0;
    virtual bool deleteDc(DeviceContext dc) = 0;
    virtual int getDeviceCaps(DeviceContext dc, DeviceCap cap) = 0;
    virtual int startDoc(DeviceContext dc, const QString& documentName) = 0;
    virtual int startPage(DeviceContext dc) = 0;
    /// Draws a 1-bit band (rows bottom-up, each row padded to 32 bits; a set bit is white) scaled
    /// to the destination rectangle. The number of rows drawn, 0 or -1 on failure.
    virtual int stretchDiBits(DeviceContext dc, int x, int y, int width, int height, const QByteArray& bits, int sourceWidth, int sourceRows) = 0;
    virtual int endPage(DeviceContext dc) = 0;
    virtual int endDoc(DeviceContext dc) = 0;
    virtual int abortDoc(DeviceContext dc) = 0;

    [[nodiscard]] virtual quint32 lastError() const = 0;
    /// How the spooler's error codes are named in failure details ("CUPS hata").
    [[nodiscard]] virtual QString errorLabel() const = 0;
};

/// Whether a printer's make and model is that of a raw queue: CUPS passes the bytes on untouched
/// and has no driver to draw pages with ("Local Raw Printer").
[[nodiscard]] bool isRawQueueModel(const std::optional<QString>& makeAndModel);

/// A new spooler for the calling worker: CUPS, unless a test installed its own factory.
std::unique_ptr<Spooler> makeSpooler();
/// Installs a factory (tests); an empty function restores CUPS.
void setSpoolerFactory(std::function<std::unique_ptr<Spooler>()> factory);

std::unique_ptr<Spooler> makeCupsSpooler();

} // namespace platform
