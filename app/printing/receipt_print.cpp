/*
 * Prints a rendered receipt: its image strips become one monochrome raster, which is sent as an
 * ESC/POS stream or through the printer driver. printReceiptImages builds the raster and a
 * self-contained job before it suspends, then a worker thread talks to the spooler. Failures from
 * either stage reach the awaiting caller as ReceiptPrintException.
 */
#include "printing/receipt_print.h"

#include "printing/native_print.h"
#include "printing/receipt_raster.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

namespace printing {

namespace {

const QString kImageFailed = QStringLiteral("Fiş görüntüsü hazırlanamadı.");
const QString kImageTransparent = QStringLiteral("Fiş görüntüsü hazırlanamadı. Uygulamayı kapatıp açın ve yeniden deneyin.");

// A print job as the worker receives it: copies of everything, nothing shared with the caller.
struct WorkerJob {
    QString printerName;
    QString jobName;
    QByteArray bytes; // raw: the ESC/POS stream; driver: the raster
    bool raw = false;
    int width = 0;
    int rows = 0;
    int copies = 1;
    std::vector<int> breaks;
    int contentEnd = 0;
    std::optional<int> rollWidthTenths;
    std::optional<int> lengthTenths;
};

// Runs on the worker and creates its spooler there. An empty result means success; otherwise it
// holds the failure text.
std::optional<QString> runJob(const WorkerJob& job)
{
    const auto spooler = platform::makeSpooler();
    if (job.raw)
        return winPrintRaw(*spooler, job.printerName, job.jobName, job.bytes);
    // Page breaks depend on the page height, which arrives as pageRows, so winPrint gets a
    // callback instead of a finished list. It refers to job, which lives until this function
    // returns.
    const Paginate paginate = [&job](int pageRows) {
        QList<RasterPage> pages;
        for (const ReceiptPage& page : receiptPages(job.rows, job.breaks, pageRows, job.contentEnd))
            pages.append({page.start, page.rows});
        return pages;
    };
    return winPrint(*spooler, job.printerName, job.jobName, job.bytes, job.width, job.rows, job.copies, paginate, job.rollWidthTenths,
                    job.lengthTenths);
}

QCoro::Task<std::optional<QString>> onWorker(WorkerJob job)
{
    QFuture<std::optional<QString>> future = QtConcurrent::run([job = std::move(job)]() { return runJob(job); });
    // Suspends the coroutine while the job runs instead of blocking the calling thread.
    co_return co_await future;
}

} // namespace

ReceiptRaster receiptRaster(const RenderedReceipt& receipt, bool dark)
{
    ReceiptRaster raster;
    if (receipt.strips.empty())
        return raster;
    raster.width = receipt.strips.front().width();
    // All widths are checked before any conversion, because the strips' rows are joined into one
    // bitmap and must have the same length.
    for (const QImage& strip : receipt.strips) {
        if (strip.width() != raster.width)
            throw ReceiptPrintException(kImageFailed);
    }
    for (const QImage& strip : receipt.strips) {
        const QByteArray rgba = receiptStripRgba(strip);
        if (rgba.isEmpty() || strip.height() < 1)
            throw ReceiptPrintException(kImageFailed);
        // A raster whose first and last pixels are both fully transparent never got drawn into.
        if (rgba.size() >= 4 && quint8(rgba.at(3)) == 0 && quint8(rgba.at(rgba.size() - 1)) == 0)
            throw ReceiptPrintException(kImageTransparent);
        try {
            // Appending in strip order stacks the strips from top to bottom.
            raster.dibBits.append(monochromeDib(rgba, strip.width(), strip.height(), receiptThreshold(dark)));
        } catch (const std::invalid_argument&) {
            throw ReceiptPrintException(kImageFailed);
        }
        raster.rows += strip.height();
    }
    // The content may not end below the last raster row.
    raster.contentEnd = std::min(receipt.contentHeight, raster.rows);
    return raster;
}

int receiptPaperLengthTenths(int rows, double dpi)
{
    // Written as a negation so that NaN also takes the maximum length.
    if (!(dpi > 0))
        return 32760;
    // Converts rows to tenths of a millimetre and adds 5 mm: 1600 rows at 203 dpi give 2052, or
    // 205.2 mm. The result is kept between 25.4 mm and 3276 mm.
    const double tenths = std::ceil(double(rows) / dpi * 254.0 + 50.0);
    return int(std::clamp(tenths, 254.0, 32760.0));
}

int receiptRollWidthTenths(ReceiptPaper paper)
{
    // The full roll width in tenths of a millimetre, not the smaller printable width of
    // receiptHeadMm.
    return paper == ReceiptPaper::mm58 ? 580 : 800;
}

// Parameters are taken by value because a coroutine can outlive the caller's arguments.
QCoro::Task<void> printReceiptImages(QString printerName, RenderedReceipt receipt, int copies, bool dark, QString jobName, ReceiptMethod method,
                                     double dpi, ReceiptPageMode pageMode, ReceiptPaper paper, bool customPaper)
{
    if (receipt.strips.empty())
        co_return;
    const ReceiptRaster raster = receiptRaster(receipt, dark);

    WorkerJob job;
    job.printerName = printerName;
    job.jobName = jobName;
    // At least one copy and at most five, whatever the caller asks for.
    job.copies = std::clamp(copies, 1, 5);
    job.width = raster.width;
    job.rows = raster.rows;
    if (method == ReceiptMethod::raw) {
        job.raw = true;
        // The stream repeats raster, feed and cut for every copy.
        job.bytes = escPosRaster(raster.dibBits, raster.width, raster.rows, job.copies);
    } else {
        job.bytes = raster.dibBits;
        job.breaks = receipt.breaks;
        job.contentEnd = raster.contentEnd;
        // Both sizes are set together or not at all; in driver page mode they stay empty.
        if (customPaper && pageMode == ReceiptPageMode::receipt) {
            job.rollWidthTenths = receiptRollWidthTenths(paper);
            job.lengthTenths = receiptPaperLengthTenths(raster.rows, dpi);
        }
    }
    auto work = onWorker(std::move(job));
    const std::optional<QString> failure = co_await std::move(work);
    if (failure)
        throw ReceiptPrintException::fromFailure(*failure);
}

} // namespace printing
