/*
 * Sends receipts to a printer in two ways, as raw bytes or as an image drawn through the driver,
 * and reports printers and paper. The win functions do the blocking work on a Spooler handed to
 * them; the coroutines run such work on a worker thread with a spooler made there. A driver print
 * first settles the job settings, measures the device, may ask for longer paper, and then draws
 * page by page. Failures come back as values, often with a technical detail joined to the user's
 * message. Small guards close handles on every return.
 */
#include "printing/native_print.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <QMap>

#include <algorithm>
#include <cmath>

namespace printing {

using platform::DeviceCap;
using platform::JobSettings;
using platform::Spooler;

namespace {

const QString kNotFoundMessage = QStringLiteral("Yazıcı bulunamadı: %1. Ayarlar › Fiş yazıcısı bölümünden yeniden seçin.");

// Runs `work` with a spooler of its own on a fresh worker thread.
template <typename T>
QCoro::Task<T> onWorker(std::function<T(Spooler&)> work)
{
    // The spooler is created, used and destroyed inside the worker's function, so it is not shared
    // between calls or threads. The work is moved in, so it stays alive until it has run.
    QFuture<T> future = QtConcurrent::run([work = std::move(work)]() {
        const auto spooler = platform::makeSpooler();
        return work(*spooler);
    });
    co_return co_await future;
}

int roundHalfAway(double value)
{
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return int(std::lround(value));
}

// Closes a printer handle on every path out of a scope.
struct PrinterGuard {
    Spooler& spooler;
    // Zero means there is nothing to close. Code whose open call failed sets it back to zero, so a
    // value left by that call is not closed.
    platform::PrinterHandle handle = 0;
    ~PrinterGuard()
    {
        if (handle)
            spooler.closePrinter(handle);
    }
};

struct DcGuard {
    Spooler& spooler;
    // The context may be exchanged while the guard lives; whichever one is held at the end is
    // deleted.
    platform::DeviceContext dc = 0;
    ~DcGuard()
    {
        if (dc)
            spooler.deleteDc(dc);
    }
};

} // namespace

ReceiptPrintException::ReceiptPrintException(QString message, std::optional<QString> detail)
    : UserFacingError(std::move(message))
    , m_detail(std::move(detail))
{
}

ReceiptPrintException ReceiptPrintException::fromFailure(const QString& text)
{
    // Splits at the first null character, the separator that receiptFailure writes. Text without
    // one is a message alone and yields no detail.
    const qsizetype split = text.indexOf(QChar(u'\0'));
    if (split < 0)
        return ReceiptPrintException(text);
    return ReceiptPrintException(text.left(split), text.mid(split + 1));
}

QString receiptFailure(const QString& message, const QString& detail)
{
    return message + QChar(u'\0') + detail;
}

// Joins the parts that carry something: a blank step and a code of 0 are left out. Head "Sürücü",
// step "StartDoc", code 5 and one fact give "Sürücü · StartDoc · label 5 · key: value", with the
// label passed in.
QString receiptFailureDetail(const Facts& facts, const QString& head, const QString& step, quint32 code, const QString& errorLabel)
{
    QStringList parts {head};
    if (!step.trimmed().isEmpty())
        parts.append(step.trimmed());
    if (code != 0)
        parts.append(QStringLiteral("%1 %2").arg(errorLabel).arg(code));
    for (const auto& [key, value] : facts)
        parts.append(key + QStringLiteral(": ") + value);
    return parts.join(QStringLiteral(" · "));
}

// Writes the bytes as one document of one page. The outcome tells how far it came: printer not
// opened, document not started, failed after the start, or done.
RawJobReport winRawJob(Spooler& spooler, const QString& printerName, const QString& jobName, const QByteArray& bytes)
{
    RawJobReport report;
    PrinterGuard printer {spooler};
    if (!spooler.openPrinter(printerName, &printer.handle)) {
        printer.handle = 0;
        return {RawJob::notFound, QStringLiteral("OpenPrinter"), spooler.lastError()};
    }
    // The error code is read while the return value is built, before the guard closes the printer
    // and could change it.
    if (spooler.startDocPrinter(printer.handle, jobName) == 0)
        return {RawJob::refused, QStringLiteral("StartDocPrinter"), spooler.lastError()};

    bool failed = false;
    // Reads the error code at once, because the closing calls that follow a failure may overwrite
    // it.
    const auto fail = [&](const QString& step) {
        report.step = step;
        report.code = spooler.lastError();
        failed = true;
    };
    // A failed page start skips the loop, but the page and document are still ended below.
    if (!spooler.startPagePrinter(printer.handle))
        fail(QStringLiteral("StartPagePrinter"));

    // One reused chunk buffer; a short write ends the job rather than retrying.
    QByteArray chunk(int(kRawChunk), Qt::Uninitialized);
    const qsizetype total = bytes.size();
    for (qsizetype offset = 0; !failed && offset < total; offset += kRawChunk) {
        // The last chunk may be smaller: two full chunks plus 10 bytes end with a write of 10.
        const quint32 size = quint32(std::min<qsizetype>(kRawChunk, total - offset));
        memcpy(chunk.data(), bytes.constData() + offset, size);
        quint32 written = 0;
        if (!spooler.writePrinter(printer.handle, chunk.constData(), size, &written) || written != size)
            fail(QStringLiteral("WritePrinter bayt %1/%2 (yazılan %3)").arg(offset).arg(total).arg(written));
    }
    // The call stands before the `failed` test so that it runs after an earlier failure too; the
    // test only keeps the first failure's step and code from being replaced.
    if (!spooler.endPagePrinter(printer.handle) && !failed)
        fail(QStringLiteral("EndPagePrinter"));
    if (!spooler.endDocPrinter(printer.handle) && !failed)
        fail(QStringLiteral("EndDocPrinter"));
    report.outcome = failed ? RawJob::failed : RawJob::done;
    return report;
}

std::optional<QString> winPrintRaw(Spooler& spooler, const QString& printerName, const QString& jobName, const QByteArray& bytes)
{
    const RawJobReport report = winRawJob(spooler, printerName, jobName, bytes);
    // Built before the outcome is examined, and dropped when the job went through.
    const QString detail = receiptFailureDetail({{QStringLiteral("veri"), QStringLiteral("%1 bayt").arg(bytes.size())}}, QStringLiteral("Doğrudan"),
                                                report.step, report.code, spooler.errorLabel());
    switch (report.outcome) {
    case RawJob::done:
        return std::nullopt;
    case RawJob::notFound:
        return receiptFailure(kNotFoundMessage.arg(printerName), detail);
    case RawJob::refused:
    case RawJob::failed:
        break;
    }
    // A refused and a broken-off job give the same advice, to switch to the driver method; the
    // detail tells them apart.
    return receiptFailure(QStringLiteral("Yazıcıya doğrudan yazılamadı. Yazdırma yöntemini 'Sürücü' yapın."), detail);
}

// Takes its arguments by value because the coroutine outlives the caller's temporaries.
QCoro::Task<RawPrintResult> printRawToPrinter(QString printerName, QByteArray bytes, QString jobName)
{
    // g++ 12 destroys temporaries of a co_await expression twice: the work is a named local.
    std::function<RawJobReport(Spooler&)> work = [printerName, bytes, jobName](Spooler& spooler) {
        return winRawJob(spooler, printerName, jobName, bytes);
    };
    const RawJobReport report = co_await onWorker<RawJobReport>(std::move(work));
    // The flag in the result is false when no document was started. After a failed write it is
    // true, since part of the data may already have reached the printer.
    switch (report.outcome) {
    case RawJob::done:
        co_return RawPrintResult {std::nullopt, true};
    case RawJob::notFound:
        co_return RawPrintResult {QStringLiteral("Yazıcı bu bilgisayarda bulunamadı: %1.").arg(printerName), false};
    case RawJob::refused:
        co_return RawPrintResult {QStringLiteral("Yazıcı işi başlatılamadı (%1).").arg(printerName), false};
    case RawJob::failed:
        break;
    }
    co_return RawPrintResult {QStringLiteral("Yazıcıya veri gönderilemedi (%1).").arg(printerName), true};
}

QList<ReceiptPrinterInfo> winListPrinters(Spooler& spooler)
{
    // A name listed twice gives one entry with the later driver name, in first-insertion order.
    QStringList order;
    // A QMap iterates in key order, so the separate list keeps the order of arrival, which the
    // stable sort below relies on for ties.
    QMap<QString, std::optional<QString>> drivers;
    if (const auto records = spooler.enumPrinters()) {
        for (const auto& record : *records) {
            if (record.name.isEmpty())
                continue;
            if (!drivers.contains(record.name))
                order.append(record.name);
            drivers.insert(record.name, record.driverName);
        }
    }
    const std::optional<QString> defaultName = spooler.defaultPrinter();
    QList<ReceiptPrinterInfo> printers;
    for (const QString& name : order)
        printers.append({name, defaultName && *defaultName == name, drivers.value(name)});
    // The default printer comes first, the rest by name regardless of case. Names differing only
    // in case, such as "POS" and "pos", keep their listed order.
    std::stable_sort(printers.begin(), printers.end(), [](const ReceiptPrinterInfo& a, const ReceiptPrinterInfo& b) {
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        return a.name.toLower() < b.name.toLower();
    });
    return printers;
}

QCoro::Task<QList<ReceiptPrinterInfo>> listReceiptPrinters()
{
    std::function<QList<ReceiptPrinterInfo>(Spooler&)> work = [](Spooler& spooler) { return winListPrinters(spooler); };
    co_return co_await onWorker<QList<ReceiptPrinterInfo>>(std::move(work));
}

std::optional<ReceiptPrinterPaper> winPaper(Spooler& spooler, const QString& printerName)
{
    // Measured with the driver's own defaults, as no job settings are passed.
    DcGuard device {spooler, spooler.createDc(printerName, std::nullopt)};
    if (!device.dc)
        return std::nullopt;
    const int width = spooler.getDeviceCaps(device.dc, DeviceCap::HorzRes);
    const int dpi = spooler.getDeviceCaps(device.dc, DeviceCap::LogPixelsX);
    std::optional<QString> driver;
    // The driver name needs a printer handle as well as the device context. If opening fails, the
    // measured paper is still returned, with no driver name.
    PrinterGuard printer {spooler};
    if (spooler.openPrinter(printerName, &printer.handle))
        driver = spooler.printerDriverName(printer.handle);
    else
        printer.handle = 0;
    if (width > 0 && dpi > 0)
        return ReceiptPrinterPaper {width, double(dpi), driver};
    // No page facts (a raw queue knows no paper): the driver alone still tells how to print, so the
    // automatic method sends such a queue ESC/POS instead of pages it cannot take.
    if (driver)
        return ReceiptPrinterPaper {0, 0, driver};
    return std::nullopt;
}

QCoro::Task<std::optional<ReceiptPrinterPaper>> receiptPrinterPaper(QString printerName)
{
    std::function<std::optional<ReceiptPrinterPaper>(Spooler&)> work = [printerName](Spooler& spooler) { return winPaper(spooler, printerName); };
    co_return co_await onWorker<std::optional<ReceiptPrinterPaper>>(std::move(work));
}

// Converts device pixels to tenths of a millimetre: 640 pixels at 203 dpi are 640 / 203 * 254 =
// 800.8, rounded to 801. Results outside 400 to 900 are not taken for a roll, so a page 4960
// pixels wide at 600 dpi, about 2100 tenths, gives the fallback.
int winRollWidthTenths(int physicalWidth, int dpiX, int fallback)
{
    if (physicalWidth < 1 || dpiX < 1)
        return fallback;
    const int tenths = roundHalfAway(double(physicalWidth) / dpiX * 254.0);
    return tenths >= 400 && tenths <= 900 ? tenths : fallback;
}

// Judges whether the driver accepted the custom paper. The width may differ by 1 mm; the length
// must be at least 25.4 mm and at most 1 mm above the request. A shorter answer counts as kept:
// for 3000 by 800 requested, 2000 by 805 passes and a length of 3011 does not.
bool winUserPaperKept(int paperLength, int paperSize, int requestedLength, int requestedWidth, int paperWidth)
{
    return paperSize == platform::kDmPaperUser && std::abs(paperWidth - requestedWidth) <= 10 && paperLength >= 254
           && paperLength <= requestedLength + 10;
}

// Works out a longer paper when the image needs more rows than the printable height, which
// unprintable margins can cause. No value means there is no reason or no way to ask again.
std::optional<int> winLongerUserPaperTenths(int dpiY, int physicalHeight, int printableHeight, int neededRows, int requestedTenths)
{
    if (dpiY <= 0 || printableHeight <= 0 || physicalHeight < printableHeight || neededRows <= printableHeight)
        return std::nullopt;
    // If the page came out over 1 mm shorter than requested, the driver did not follow the length,
    // and asking for more is not tried.
    if (double(physicalHeight) / dpiY * 254.0 < requestedTenths - 10)
        return std::nullopt;
    // Adds the missing rows, rounded up, and 1 mm to spare. At 203 dpi, 799 rows needed against
    // 760 printable lack 39, or 49 tenths, so 1000 becomes 1059.
    const int longer = std::min(32760, requestedTenths + int(std::ceil(double(neededRows - printableHeight) / dpiY * 254.0)) + 10);
    // At the upper limit of 32760 there is no room to grow, and the same length is not requested
    // twice.
    if (longer > requestedTenths)
        return longer;
    return std::nullopt;
}

// Prepares one job's settings, first with custom paper if both sizes are given, then with the
// driver's normal paper. The flag in the result says whether the custom paper was kept. Empty
// settings mean the printer or its defaults could not be read.
JobDevmode winJobDevmode(Spooler& spooler, const QString& printerName, std::optional<int> lengthTenths, std::optional<int> rollWidthTenths)
{
    PrinterGuard printer {spooler};
    if (!spooler.openPrinter(printerName, &printer.handle)) {
        printer.handle = 0;
        return {};
    }
    const auto defaults = spooler.documentProperties(printer.handle, nullptr);
    if (!defaults)
        return {};
    JobSettings base = *defaults;
    base.fields |= platform::kDmCopies | platform::kDmCollate;
    base.copies = 1;
    base.collate = 0; // copies are made by printing the document again, never by the driver

    if (lengthTenths && rollWidthTenths) {
        int rollWidth = *rollWidthTenths;
        {
            // A temporary context measures the real roll width. Its scope ends before the custom
            // request, so it is deleted by then; if it cannot be made, the caller's width stands.
            DcGuard probe {spooler, spooler.createDc(printerName, base)};
            if (probe.dc)
                rollWidth = winRollWidthTenths(spooler.getDeviceCaps(probe.dc, DeviceCap::PhysicalWidth),
                                               spooler.getDeviceCaps(probe.dc, DeviceCap::LogPixelsX), *rollWidthTenths);
        }
        // The upper bound fits the 16-bit length field, whose largest value is 32767.
        const int length = std::clamp(*lengthTenths, 254, 32760);
        // A copy, so that the fallback below starts from settings without the custom paper.
        JobSettings custom = base;
        custom.fields |= platform::kDmPaperSize | platform::kDmPaperLength | platform::kDmPaperWidth;
        custom.paperSize = platform::kDmPaperUser;
        custom.paperLength = qint16(length);
        custom.paperWidth = qint16(rollWidth);
        // The driver answers with the settings it will really use, so its answer is checked, not
        // the request.
        const auto merged = spooler.documentProperties(printer.handle, &custom);
        if (merged && winUserPaperKept(merged->paperLength, merged->paperSize, length, rollWidth, merged->paperWidth))
            return {merged, true};
    }
    const auto merged = spooler.documentProperties(printer.handle, &base);
    // If the driver cannot merge the plain settings, they are used as they stand.
    return {merged ? merged : std::optional<JobSettings>(base), false};
}

// Draws the image through the driver and returns no value on success, otherwise a message, mostly
// with a detail for receiptFailure's counterpart to split off. All pages of a copy form one
// document.
std::optional<QString> winPrint(Spooler& spooler, const QString& printerName, const QString& jobName, const QByteArray& dibBits, int width,
                                int height, int copies, const Paginate& paginate, std::optional<int> rollWidthTenths, std::optional<int> lengthTenths)
{
    JobDevmode settings = winJobDevmode(spooler, printerName, lengthTenths, rollWidthTenths);
    DcGuard device {spooler, spooler.createDc(printerName, settings.devmode)};
    if (!device.dc)
        return kNotFoundMessage.arg(printerName);

    int horz = 0, vert = 0, dpiX = 0, dpiY = 0;
    const auto readCaps = [&] {
        horz = spooler.getDeviceCaps(device.dc, DeviceCap::HorzRes);
        vert = spooler.getDeviceCaps(device.dc, DeviceCap::VertRes);
        dpiX = spooler.getDeviceCaps(device.dc, DeviceCap::LogPixelsX);
        dpiY = spooler.getDeviceCaps(device.dc, DeviceCap::LogPixelsY);
    };
    readCaps();
    // Gives the device rows per image row. The image is narrowed to fit but not widened: 576
    // pixels on 512 with equal resolutions give 0.889. Where the vertical resolution is twice the
    // horizontal, the value doubles to keep the proportions.
    const auto rowsPerPixel = [&] {
        const double ratio = dpiX < 1 || dpiY < 1 ? 1.0 : double(dpiY) / dpiX;
        return double(std::min(horz, width)) / width * ratio;
    };

    const bool customKept = settings.userPaper && lengthTenths.has_value();
    // Runs before pagination, because a longer page changes how many rows fit on it.
    if (customKept && horz >= 1) {
        const int needed = int(std::ceil(height * rowsPerPixel()));
        // The length is clamped as in winJobDevmode, so the comparison uses the length that was
        // really requested.
        const auto longer = winLongerUserPaperTenths(dpiY, spooler.getDeviceCaps(device.dc, DeviceCap::PhysicalHeight), vert, needed,
                                                     std::clamp(*lengthTenths, 254, 32760));
        if (longer) {
            JobDevmode longerSettings = winJobDevmode(spooler, printerName, *longer, rollWidthTenths);
            if (longerSettings.userPaper) {
                // The new context is made before the old one is deleted, so a failure here leaves
                // the first one usable. The measurements must then be read again, since the
                // pagination and drawing below depend on them.
                if (const platform::DeviceContext next = spooler.createDc(printerName, longerSettings.devmode)) {
                    spooler.deleteDc(device.dc);
                    device.dc = next;
                    readCaps();
                }
            }
        }
    }

    const int copyCount = std::clamp(copies, 1, 5);
    // Captures by reference and so reports the measurements of the context in use, even after an
    // exchange.
    const auto detail = [&](const QString& step, quint32 code) {
        const Facts facts {
            {QStringLiteral("alan"), QStringLiteral("%1x%2 px").arg(horz).arg(vert)},
            {QStringLiteral("dpi"), QStringLiteral("%1/%2").arg(dpiX).arg(dpiY)},
            {QStringLiteral("fiş"), QStringLiteral("%1x%2 px").arg(width).arg(height)},
            {QStringLiteral("özel boy"), customKept ? QString::number(std::clamp(*lengthTenths, 254, 32760)) : QStringLiteral("yok")},
            {QStringLiteral("kopya"), QString::number(copyCount)},
        };
        return receiptFailureDetail(facts, QStringLiteral("Sürücü"), step, code, spooler.errorLabel());
    };

    if (horz < 1)
        return receiptFailure(QStringLiteral("Yazıcı sürücüsü kağıt bilgisini vermedi."),
                              detail(QStringLiteral("GetDeviceCaps"), spooler.lastError()));

    const double scale = rowsPerPixel();
    // Rounded down so a full page does not run past the printable height: 1001 device rows at
    // 0.889 (512 / 576) hold 1126 image rows. An unusable height is passed on as 0 for paginate to
    // deal with.
    const int pageRows = vert < 1 ? 0 : int(std::floor(vert / scale));
    const QList<RasterPage> pages = paginate(pageRows);
    const int stride = dibStrideOf(width);
    QByteArray band(stride * kBandRows, Qt::Uninitialized);
    const int destinationWidth = std::min(horz, width);

    // Every copy is a document of its own, so when a later one fails, the earlier ones have
    // already been handed over.
    for (int copy = 1; copy <= copyCount; ++copy) {
        if (spooler.startDoc(device.dc, jobName) <= 0) {
            return receiptFailure(QStringLiteral("Yazıcı işi başlatamadı. Yazıcının açık ve bağlı olduğunu kontrol edin."),
                                  detail(QStringLiteral("StartDoc kopya %1").arg(copy), spooler.lastError()));
        }
        std::optional<QPair<QString, quint32>> failure;
        // Keeps the first failure and reads its code at once, before the ending and aborting calls
        // can change it.
        const auto fail = [&](const QString& step) {
            if (!failure)
                failure = qMakePair(step, spooler.lastError());
        };
        for (qsizetype k = 0; k < pages.size() && !failure; ++k) {
            const RasterPage& page = pages[k];
            const QString label = QStringLiteral("sayfa %1/%2").arg(k + 1).arg(pages.size());
            if (spooler.startPage(device.dc) <= 0) {
                fail(QStringLiteral("StartPage ") + label);
                break; // this page gets no EndPage, and no further page starts
            }
            int done = 0;
            int y = 0;
            while (done < page.rows && !failure) {
                const int rows = std::min(page.rows - done, kBandRows);
                for (int r = 0; r < rows; ++r) { // bottom-up: the last image row first
                    // For a band of 3 rows starting at image row 100, the buffer receives rows
                    // 102, 101 and 100.
                    const qsizetype source = qsizetype(page.firstRow + done + rows - 1 - r) * stride;
                    memcpy(band.data() + qsizetype(r) * stride, dibBits.constData() + source, size_t(stride));
                }
                // The lower edge comes from the total rows so far, not from adding rounded band
                // heights, so bands meet without gaps and errors do not pile up. With bands of 5
                // rows and a scale of 0.5 the edges would be 3, 5 and 8; rounding each height
                // alone would give 3, 6 and 9.
                const int y2 = roundHalfAway((done + rows) * scale);
                // Passes just the filled part of the buffer, since the last band of a page may be
                // shorter and old rows remain behind it.
                const int drawn = spooler.stretchDiBits(device.dc, 0, y, destinationWidth, y2 - y, band.left(qsizetype(stride) * rows), width, rows);
                if (drawn == 0 || drawn == -1) {
                    fail(QStringLiteral("StretchDIBits %1 satır %2-%3").arg(label).arg(page.firstRow + done).arg(page.firstRow + done + rows));
                }
                y = y2;
                // May overshoot after a short last band, which simply ends the loop.
                done += kBandRows;
            }
            // A page that was started is also ended after a drawing error; that error stays the
            // one reported.
            if (spooler.endPage(device.dc) <= 0)
                fail(QStringLiteral("EndPage ") + label);
        }
        // Aborting drops the open document instead of completing a partial receipt, and the return
        // ends the remaining copies as well.
        if (failure) {
            spooler.abortDoc(device.dc);
            return receiptFailure(QStringLiteral("Yazıcı fişi basamadı. Yazıcının açık ve bağlı olduğunu kontrol edin."),
                                  detail(QStringLiteral("%1 kopya %2").arg(failure->first).arg(copy), failure->second));
        }
        if (spooler.endDoc(device.dc) <= 0) {
            return receiptFailure(QStringLiteral("Yazıcı işi tamamlanamadı."),
                                  detail(QStringLiteral("EndDoc kopya %1").arg(copy), spooler.lastError()));
        }
    }
    return std::nullopt;
}

} // namespace printing
