/*
 * Prints through CUPS in two ways: a printer handle streams raw bytes straight into a job, while a
 * device context collects bitmap pages in memory and submits them as one PDF. Both handles are
 * addresses of heap records that live until closePrinter or deleteDc; the spooler keeps no list of
 * them, so the caller must release each one. Raw printing goes openPrinter, startDocPrinter,
 * writePrinter, endDocPrinter, closePrinter. Page printing goes createDc, startDoc, then
 * startPage, stretchDiBits and endPage for each page, then endDoc and deleteDc. Callers get their
 * spooler from makeSpooler, where a registered factory takes the place of this one.
 */
#include "platform/spooler.h"

#include "platform/cups_calls.h"

#include <QBuffer>
#include <QImage>
#include <QMutex>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace platform {

namespace {

QMutex g_factoryLock;
std::function<std::unique_ptr<Spooler>()> g_factory;

// Pixels for a length in hundredths of a millimetre at a resolution.
/// For code that holds a printer or a page device: those exist only once libcups was opened.
const CupsCalls& libcups()
{
    return *cupsCalls();
}

// Rounding down keeps the result within the paper: 7200 hundredths (72 mm) at 203 dpi is 575.4,
// which becomes 575.
int hundredthsToPixels(int hundredths, int dpi)
{
    return int(std::floor(double(hundredths) / 2540.0 * dpi));
}

struct Printer {
    QString name;
    cups_dest_t* dest = nullptr;
    cups_dinfo_t* info = nullptr;
    // Above 0 only between a successful startDocPrinter and endDocPrinter; writing, ending and the
    // cancel on close all depend on it.
    int jobId = 0;
};

// Sizes are in pixels at dpiX and dpiY, and stay 0 when the queue does not tell its resolution or
// paper; startDoc refuses such a device. A non-null page is the one being drawn, and endPage moves
// it to pages.
struct PageDevice {
    QString printer;
    cups_dest_t* dest = nullptr;
    cups_dinfo_t* info = nullptr;
    int dpiX = 0;
    int dpiY = 0;
    int physicalWidth = 0;
    int physicalHeight = 0;
    int printableWidth = 0;
    int printableHeight = 0;
    std::optional<JobSettings> settings;
    QString documentName;
    QList<QImage> pages;
    QImage page;
    bool inDocument = false;
};

class CupsSpooler final : public Spooler {
public:
    ~CupsSpooler() override = default;

    bool openPrinter(const QString& name, PrinterHandle* handle) override
    {
        cups_dest_t* dest = copyDest(name);
        if (!dest) {
            m_lastError = IPP_STATUS_ERROR_NOT_FOUND;
            return false;
        }
        auto* printer = new Printer {name, dest, libcups().cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest), 0};
        *handle = reinterpret_cast<PrinterHandle>(printer);
        return true;
    }

    bool closePrinter(PrinterHandle handle) override
    {
        auto* printer = reinterpret_cast<Printer*>(handle);
        if (!printer)
            return false;
        if (printer->jobId > 0) // a document left open is withdrawn
            libcups().cupsCancelJob2(CUPS_HTTP_DEFAULT, printer->dest->name, printer->jobId, 0);
        freeDest(printer->dest, printer->info);
        delete printer;
        return true;
    }

    std::optional<QString> printerDriverName(PrinterHandle handle) override
    {
        auto* printer = reinterpret_cast<Printer*>(handle);
        if (!printer)
            return std::nullopt;
        const char* model = libcups().cupsGetOption("printer-make-and-model", printer->dest->num_options, printer->dest->options);
        if (!model || !*model)
            return std::nullopt;
        return QString::fromUtf8(model);
    }

    // Custom paper the queue accepts comes back unchanged; anything else gets the size of the
    // queue's default paper, or keeps the given size when CUPS cannot tell it.
    std::optional<JobSettings> documentProperties(PrinterHandle handle, const JobSettings* in) override
    {
        auto* printer = reinterpret_cast<Printer*>(handle);
        if (!printer)
            return std::nullopt;
        JobSettings settings = in ? *in : JobSettings {};
        if (in && in->paperSize == kDmPaperUser && !acceptsCustomSize(printer, in->paperWidth, in->paperLength))
            settings.paperSize = 0; // the queue has no such size: it keeps its own paper
        if (settings.paperSize != kDmPaperUser) {
            cups_size_t size {};
            if (printer->info
                && libcups().cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, printer->dest, printer->info, CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
                // CUPS counts hundredths of a millimetre and the settings tenths, so a width of
                // 21000 becomes 2100; the cap keeps the value inside 16 bits.
                settings.paperWidth = qint16(std::min(32767, size.width / 10));
                settings.paperLength = qint16(std::min(32767, size.length / 10));
            }
        }
        return settings;
    }

    // Creates the job first, then opens its single raw document. Returns the job number, or 0 on
    // failure.
    quint32 startDocPrinter(PrinterHandle handle, const QString& documentName) override
    {
        auto* printer = reinterpret_cast<Printer*>(handle);
        if (!printer)
            return 0;
        const QByteArray title = documentName.toUtf8();
        const int job = libcups().cupsCreateJob(CUPS_HTTP_DEFAULT, printer->dest->name, title.constData(), 0, nullptr);
        if (job <= 0) {
            m_lastError = quint32(libcups().cupsLastError());
            return 0;
        }
        if (libcups().cupsStartDocument(CUPS_HTTP_DEFAULT, printer->dest->name, job, title.constData(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
            m_lastError = quint32(libcups().cupsLastError());
            // The job already exists here, so it is cancelled; otherwise it would stay in the
            // queue without a document.
            libcups().cupsCancelJob2(CUPS_HTTP_DEFAULT, printer->dest->name, job, 0);
            return 0;
        }
        printer->jobId = job;
        return quint32(job);
    }

    // A raw CUPS document has no pages of its own: the printer sees one byte stream.
    bool startPagePrinter(PrinterHandle handle) override { return handle != 0; }
    bool endPagePrinter(PrinterHandle handle) override { return handle != 0; }

    bool writePrinter(PrinterHandle handle, const char* bytes, quint32 count, quint32* written) override
    {
        *written = 0;
        auto* printer = reinterpret_cast<Printer*>(handle);
        if (!printer || printer->jobId <= 0)
            return false;
        // The call names no job: the bytes go to the document opened last on libcups's default
        // connection, which is kept per thread. Write from the thread that started the document,
        // and do not start another in between. A count of 0 succeeds without a call.
        if (count > 0 && libcups().cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes, count) != HTTP_STATUS_CONTINUE) {
            m_lastError = quint32(libcups().cupsLastError());
            return false;
        }
        *written = count;
        return true;
    }

    bool endDocPrinter(PrinterHandle handle) override
    {
        auto* printer = reinterpret_cast<Printer*>(handle);
        if (!printer || printer->jobId <= 0)
            return false;
        const ipp_status_t status = libcups().cupsFinishDocument(CUPS_HTTP_DEFAULT, printer->dest->name);
        // Cleared before the status is looked at, so closePrinter does not cancel a job whose
        // document has been ended, even when ending it failed.
        printer->jobId = 0;
        // Codes up to this one are IPP's success class, which includes successes with remarks such
        // as ignored attributes.
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
            m_lastError = quint32(status);
            return false;
        }
        return true;
    }

    std::optional<QString> defaultPrinter() override
    {
        if (!cupsCalls())
            return std::nullopt;
        cups_dest_t* dests = nullptr;
        const int count = libcups().cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        std::optional<QString> name;
        for (int i = 0; i < count; ++i) {
            if (dests[i].is_default && !dests[i].instance)
                name = QString::fromUtf8(dests[i].name);
        }
        libcups().cupsFreeDests(count, dests);
        return name;
    }

    std::optional<QList<PrinterRecord>> enumPrinters() override
    {
        if (!cupsCalls()) {
            m_lastError = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
            return std::nullopt;
        }
        cups_dest_t* dests = nullptr;
        const int count = libcups().cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        // Having no queues is reported as not found and gives an empty list; only other errors
        // make the answer nullopt.
        if (count == 0 && libcups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && libcups().cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
            m_lastError = quint32(libcups().cupsLastError());
            return std::nullopt;
        }
        QList<PrinterRecord> records;
        for (int i = 0; i < count; ++i) {
            if (dests[i].instance)
                continue; // instances are option sets of a printer, not printers
            const char* model = libcups().cupsGetOption("printer-make-and-model", dests[i].num_options, dests[i].options);
            records.append({QString::fromUtf8(dests[i].name), model && *model ? std::optional<QString>(QString::fromUtf8(model)) : std::nullopt});
        }
        libcups().cupsFreeDests(count, dests);
        return records;
    }

    DeviceContext createDc(const QString& printer, const std::optional<JobSettings>& settings) override
    {
        cups_dest_t* dest = copyDest(printer);
        if (!dest) {
            m_lastError = IPP_STATUS_ERROR_NOT_FOUND;
            return 0;
        }
        auto* dc = new PageDevice;
        dc->printer = printer;
        dc->dest = dest;
        dc->info = libcups().cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
        dc->settings = settings;
        readPageFacts(*dc);
        return reinterpret_cast<DeviceContext>(dc);
    }

    bool deleteDc(DeviceContext handle) override
    {
        auto* dc = reinterpret_cast<PageDevice*>(handle);
        if (!dc)
            return false;
        freeDest(dc->dest, dc->info);
        delete dc;
        return true;
    }

    int getDeviceCaps(DeviceContext handle, DeviceCap cap) override
    {
        auto* dc = reinterpret_cast<PageDevice*>(handle);
        if (!dc)
            return 0;
        switch (cap) {
        case DeviceCap::HorzRes:
            return dc->printableWidth;
        case DeviceCap::VertRes:
            return dc->printableHeight;
        case DeviceCap::LogPixelsX:
            return dc->dpiX;
        case DeviceCap::LogPixelsY:
            return dc->dpiY;
        case DeviceCap::PhysicalWidth:
            return dc->physicalWidth;
        case DeviceCap::PhysicalHeight:
            return dc->physicalHeight;
        }
        return 0;
    }

    // Only prepares memory: CUPS gets no job until endDoc, so the result is 1 and not a job
    // number. The size check also keeps pagesAsPdf from dividing by zero, since readPageFacts sets
    // printable sizes only after finding both resolutions.
    int startDoc(DeviceContext handle, const QString& documentName) override
    {
        auto* dc = reinterpret_cast<PageDevice*>(handle);
        if (!dc || dc->printableWidth < 1 || dc->printableHeight < 1)
            return 0;
        dc->documentName = documentName;
        dc->pages.clear();
        dc->inDocument = true;
        return 1;
    }

    int startPage(DeviceContext handle) override
    {
        auto* dc = reinterpret_cast<PageDevice*>(handle);
        if (!dc || !dc->inDocument)
            return 0;
        dc->page = QImage(dc->printableWidth, dc->printableHeight, QImage::Format_Grayscale8);
        if (dc->page.isNull())
            return 0;
        dc->page.fill(Qt::white);
        return 1;
    }

    // Draws a one-bit band, where a set bit is white, into the given rectangle of the open page,
    // scaled to fit. Returns the number of source rows, or 0 when no page is open or bits is too
    // short for the stated size.
    int stretchDiBits(DeviceContext handle, int x, int y, int width, int height, const QByteArray& bits, int sourceWidth, int sourceRows) override
    {
        auto* dc = reinterpret_cast<PageDevice*>(handle);
        // Rows are padded to whole 32-bit words: 576 pixels take 72 bytes and 580 take 76. QImage
        // pads one-bit rows in the same way, so the copy below can move a full row at once.
        const int stride = ((sourceWidth + 31) / 32) * 4;
        if (!dc || dc->page.isNull() || sourceWidth < 1 || sourceRows < 1 || bits.size() < qsizetype(stride) * sourceRows)
            return 0;
        QImage band(sourceWidth, sourceRows, QImage::Format_Mono);
        band.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int row = 0; row < sourceRows; ++row) // the band is stored bottom-up
            memcpy(band.scanLine(row), bits.constData() + qsizetype(sourceRows - 1 - row) * stride, size_t(band.bytesPerLine()));
        QPainter painter(&dc->page);
        painter.drawImage(QRect(x, y, width, height), band);
        return sourceRows;
    }

    int endPage(DeviceContext handle) override
    {
        auto* dc = reinterpret_cast<PageDevice*>(handle);
        if (!dc || dc->page.isNull())
            return 0;
        dc->pages.append(dc->page);
        dc->page = QImage();
        return 1;
    }

    // A page without its endPage is left out of the PDF. The pages are dropped before submission,
    // so a failed document has to be drawn again from startDoc.
    int endDoc(DeviceContext handle) override
    {
        auto* dc = reinterpret_cast<PageDevice*>(handle);
        if (!dc || !dc->inDocument)
            return 0;
        dc->inDocument = false;
        const QByteArray pdf = pagesAsPdf(*dc);
        dc->pages.clear();
        return submitPdf(*dc, pdf) ? 1 : 0;
    }

    int abortDoc(DeviceContext handle) override
    {
        auto* dc = reinterpret_cast<PageDevice*>(handle);
        if (!dc)
            return 0;
        // Nothing reaches the queue before the document ends, so dropping the pages aborts it.
        dc->pages.clear();
        dc->page = QImage();
        dc->inDocument = false;
        return 1;
    }

    [[nodiscard]] quint32 lastError() const override { return m_lastError; }
    [[nodiscard]] QString errorLabel() const override { return QStringLiteral("CUPS hata"); }

private:
    // Every handle starts from this lookup, so its check is what lets the methods that take a
    // handle use libcups() directly. The list is freed before returning, hence the copy.
    static cups_dest_t* copyDest(const QString& name)
    {
        if (!cupsCalls())
            return nullptr;
        cups_dest_t* dests = nullptr;
        const int count = libcups().cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        const QByteArray utf8 = name.toUtf8();
        cups_dest_t* found = libcups().cupsGetDest(utf8.constData(), nullptr, count, dests);
        cups_dest_t* copy = nullptr;
        // Adding to an empty array makes a new array of one, which is why freeDest frees it with a
        // count of 1.
        if (found)
            libcups().cupsCopyDest(found, 0, &copy);
        libcups().cupsFreeDests(count, dests);
        return copy;
    }

    static void freeDest(cups_dest_t* dest, cups_dinfo_t* info)
    {
        if (info)
            libcups().cupsFreeDestInfo(info);
        if (dest)
            libcups().cupsFreeDests(1, dest);
    }

    // Even a size CUPS reports as found is compared again: it may differ by at most 100
    // hundredths, that is 1 mm, in each direction. For 720 tenths, 7100 to 7300 passes.
    static bool acceptsCustomSize(Printer* printer, int widthTenths, int lengthTenths)
    {
        if (!printer->info || widthTenths <= 0 || lengthTenths <= 0)
            return false;
        cups_size_t size {};
        if (!libcups().cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, printer->dest, printer->info, widthTenths * 10, lengthTenths * 10,
                                              CUPS_MEDIA_FLAGS_EXACT, &size))
            return false;
        return std::abs(size.width - widthTenths * 10) <= 100 && std::abs(size.length - lengthTenths * 10) <= 100;
    }

    static void readPageFacts(PageDevice& dc)
    {
        if (!dc.info)
            return; // a raw queue knows no paper or resolution
        if (ipp_attribute_t* resolution = libcups().cupsFindDestDefault(CUPS_HTTP_DEFAULT, dc.dest, dc.info, "printer-resolution")) {
            int yres = 0;
            ipp_res_t units = IPP_RES_PER_INCH;
            int xres = libcups().ippGetResolution(resolution, 0, &yres, &units);
            // Resolutions per centimetre are converted to per inch: 80 becomes 203.2 and is
            // rounded to 203.
            if (units == IPP_RES_PER_CM) {
                xres = int(std::lround(xres * 2.54));
                yres = int(std::lround(yres * 2.54));
            }
            dc.dpiX = xres;
            dc.dpiY = yres;
        }
        if (dc.dpiX < 1 || dc.dpiY < 1)
            return;
        if (dc.settings && dc.settings->paperSize == kDmPaperUser) {
            // Custom paper has no margins: the receipt is sized to it.
            dc.physicalWidth = dc.printableWidth = hundredthsToPixels(dc.settings->paperWidth * 10, dc.dpiX);
            dc.physicalHeight = dc.printableHeight = hundredthsToPixels(dc.settings->paperLength * 10, dc.dpiY);
            return;
        }
        // Other paper loses its margins: 21000 wide with 500 on either side at 300 dpi gives 2480
        // physical and 2362 printable pixels.
        cups_size_t size {};
        if (!libcups().cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dc.dest, dc.info, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            return;
        dc.physicalWidth = hundredthsToPixels(size.width, dc.dpiX);
        dc.physicalHeight = hundredthsToPixels(size.length, dc.dpiY);
        dc.printableWidth = hundredthsToPixels(size.width - size.left - size.right, dc.dpiX);
        dc.printableHeight = hundredthsToPixels(size.length - size.top - size.bottom, dc.dpiY);
    }

    static QByteArray pagesAsPdf(const PageDevice& dc)
    {
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At this resolution one image pixel covers one unit of the PDF, so pages are drawn
        // unscaled. Resolution, size and margins are set before the painter begins, because the
        // first page starts with it.
        writer.setResolution(dc.dpiX);
        writer.setPageSize(QPageSize(QSizeF(dc.physicalWidth * 25.4 / dc.dpiX, dc.physicalHeight * 25.4 / dc.dpiY), QPageSize::Millimeter, QString(),
                                     QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(dc.documentName);
        QPainter painter(&writer);
        for (qsizetype i = 0; i < dc.pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            // Thresholding makes each pixel plain black or white with no dither pattern.
            painter.drawImage(QPoint(0, 0), dc.pages[i].convertToFormat(QImage::Format_Mono, Qt::ThresholdDither));
        }
        // Ending the painter writes the rest of the PDF into the buffer, which has to happen
        // before the bytes are returned.
        painter.end();
        return pdf;
    }

    bool submitPdf(PageDevice& dc, const QByteArray& pdf)
    {
        const QByteArray title = dc.documentName.toUtf8();
        cups_option_t* options = nullptr;
        int count = 0;
        // Settings hold tenths of a millimetre: 725 by 2000 becomes Custom.72.5x200mm. Without
        // custom paper no option is sent and the queue uses its own paper.
        if (dc.settings && dc.settings->paperSize == kDmPaperUser) {
            const QByteArray media =
                QStringLiteral("Custom.%1x%2mm").arg(dc.settings->paperWidth / 10.0).arg(dc.settings->paperLength / 10.0).toUtf8();
            count = libcups().cupsAddOption("media", media.constData(), count, &options);
        }
        const int job = libcups().cupsCreateJob(CUPS_HTTP_DEFAULT, dc.dest->name, title.constData(), count, options);
        libcups().cupsFreeOptions(count, options);
        if (job <= 0) {
            m_lastError = quint32(libcups().cupsLastError());
            return false;
        }
        bool ok = libcups().cupsStartDocument(CUPS_HTTP_DEFAULT, dc.dest->name, job, title.constData(), CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE
                  && libcups().cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) == HTTP_STATUS_CONTINUE;
        // Runs even after a failed start or write; the && below keeps a good status from hiding
        // that earlier failure.
        const ipp_status_t status = libcups().cupsFinishDocument(CUPS_HTTP_DEFAULT, dc.dest->name);
        ok = ok && status <= IPP_STATUS_OK_EVENTS_COMPLETE;
        if (!ok) {
            // Read before cancelling, since that request sets a last error of its own. The cancel
            // keeps an incomplete document from staying in the queue.
            m_lastError = quint32(libcups().cupsLastError());
            libcups().cupsCancelJob2(CUPS_HTTP_DEFAULT, dc.dest->name, job, 0);
        }
        return ok;
    }

    // The IPP status of the last failure that recorded one. Success does not reset it and a null
    // handle does not set it, so it means something only after a failed call.
    quint32 m_lastError = 0;
};

} // namespace

bool isRawQueueModel(const std::optional<QString>& makeAndModel)
{
    // The scheduler names every queue made without a driver ("-m raw") so.
    return makeAndModel && makeAndModel->trimmed().compare(QLatin1String("Local Raw Printer"), Qt::CaseInsensitive) == 0;
}

std::unique_ptr<Spooler> makeCupsSpooler()
{
    return std::make_unique<CupsSpooler>();
}

// The factory runs with the lock held, and the lock is not recursive: a factory that calls
// makeSpooler or setSpoolerFactory would wait forever.
std::unique_ptr<Spooler> makeSpooler()
{
    QMutexLocker lock(&g_factoryLock);
    return g_factory ? g_factory() : makeCupsSpooler();
}

// An empty function brings the CUPS spooler back; spoolers already made are not affected.
void setSpoolerFactory(std::function<std::unique_ptr<Spooler>()> factory)
{
    QMutexLocker lock(&g_factoryLock);
    g_factory = std::move(factory);
}

} // namespace platform
