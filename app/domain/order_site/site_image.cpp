/*
 * Turns a picked photo into a JPEG that fits the size, shape and byte limits of its kind.
 * `prepareSiteImage` decodes, crops to the permitted aspect, scales, flattens onto white and
 * encodes, then lowers quality and size until the bytes fit. `prepareSiteImageAsync` runs the same
 * work on a pool thread, with plain maps carrying the request and the answer. A picture that
 * cannot be used ends in `SiteImageException` with a text for the user, while other exceptions
 * mean a fault. The body builders at the end produce what the model sends.
 */
#include "domain/order_site/site_image.h"

#include "base/dropped_failure.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace domain {

namespace {

/// Halves away from zero, as the crop and size steps ask.
qint64 roundHalfAway(double value)
{
    return std::llround(value);
}

/// The decoder's own memory ceiling, a second guard behind the pixel cap (megabytes).
constexpr int kAllocationLimitMb = 256;

QImage decodeUpright(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        throw SiteImageException(siteImageText::unreadable);
    // The type is taken from the content only, and only the three photo types are decoded.
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    if (format != "jpeg" && format != "png" && format != "webp")
        throw SiteImageException(siteImageText::unreadable);
    // Makes the reader start at the first byte, wherever the format probe left the buffer.
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    // Holds the reader to the format accepted above instead of letting it detect one again.
    reader.setDecideFormatFromContent(false);
    // Applies the stored camera orientation, so width and height may come out swapped compared
    // with `declared`. The pixel count stays the same, which keeps the cap check below valid.
    reader.setAutoTransform(true);
    // A static setting in Qt, so it applies to every image reader in the process.
    reader.setAllocationLimit(kAllocationLimitMb);
    // The size comes from the header: a small file that declares a huge picture is refused here,
    // before a single pixel is decoded.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        throw SiteImageException(siteImageText::unreadable);
    // Widened before multiplying: 60000 × 60000 is 3.6 billion, which overflows a 32-bit int and
    // could slip under the cap.
    if (qint64(declared.width()) * qint64(declared.height()) > kSiteImageMaxPixels)
        throw SiteImageException(siteImageText::tooManyPixels);
    QImage image = reader.read();
    // A valid header does not prove that the pixel data can be read, so the decoded result is
    // checked too.
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw SiteImageException(siteImageText::unreadable);
    return image;
}

QByteArray encodeJpeg(const QImage& image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    // Not a refusal: the picture was readable, so this counts as a fault and reaches the user
    // without a specific reason.
    if (!writer.write(image))
        throw std::runtime_error("jpeg encoding failed");
    return out;
}

/// The resized picture on a white three-channel canvas: transparent parts become white.
QImage onWhite(const QImage& resized)
{
    // Opaque pictures skip the painting and are at most converted.
    if (!resized.hasAlphaChannel())
        return resized.format() == QImage::Format_RGB32 ? resized : resized.convertToFormat(QImage::Format_RGB32);
    QImage canvas(resized.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, resized);
    // Ends painting before the canvas is handed back, so no painter is still active on it.
    painter.end();
    return canvas;
}

// The keys must match those in `limitsFrom`: a missing or misspelt one raises no error there and
// simply reads as 0.
QVariantMap limitsMap(const OrderSiteImageLimits& limits)
{
    return {{QStringLiteral("maxBytes"), limits.maxBytes},   {QStringLiteral("minWidth"), limits.minWidth},
            {QStringLiteral("maxWidth"), limits.maxWidth},   {QStringLiteral("minHeight"), limits.minHeight},
            {QStringLiteral("maxHeight"), limits.maxHeight}, {QStringLiteral("minAspect"), limits.minAspect},
            {QStringLiteral("maxAspect"), limits.maxAspect}};
}

OrderSiteImageLimits limitsFrom(const QVariantMap& map)
{
    OrderSiteImageLimits limits;
    limits.maxBytes = map.value(QStringLiteral("maxBytes")).toLongLong();
    limits.minWidth = map.value(QStringLiteral("minWidth")).toLongLong();
    limits.maxWidth = map.value(QStringLiteral("maxWidth")).toLongLong();
    limits.minHeight = map.value(QStringLiteral("minHeight")).toLongLong();
    limits.maxHeight = map.value(QStringLiteral("maxHeight")).toLongLong();
    limits.minAspect = map.value(QStringLiteral("minAspect")).toDouble();
    limits.maxAspect = map.value(QStringLiteral("maxAspect")).toDouble();
    return limits;
}

/// The worker's whole job: a request map in, an answer map out. It touches nothing else.
QVariantMap siteImageWorker(const QVariantMap& request)
{
    // No exception leaves the worker. The answer holds "bytes" on success, "refused" with the
    // user's text, or "failed", and `prepareSiteImageAsync` turns the last two back into
    // exceptions.
    try {
        const PreparedSiteImage image = prepareSiteImage(request.value(QStringLiteral("bytes")).toByteArray(),
                                                         request.value(QStringLiteral("kind")).toString(),
                                                         limitsFrom(request.value(QStringLiteral("limits")).toMap()));
        return {{QStringLiteral("bytes"), image.bytes}, {QStringLiteral("w"), image.width}, {QStringLiteral("h"), image.height}};
    } catch (const SiteImageException& refusal) {
        return {{QStringLiteral("refused"), refusal.message()}};
    } catch (...) {
        core::logDroppedFailure(u"preparing a site image");
        return {{QStringLiteral("failed"), true}};
    }
}

} // namespace

double siteImageTargetAspect(const OrderSiteImageLimits& limits, const QString& kind, double aspect)
{
    if (kind == QLatin1String("LOGO"))
        return 1.0;
    // Aims 0.01 inside both limits, because rounding to whole pixels shifts the real aspect
    // slightly. With limits 0.5 and 2.0, an aspect of 3.0 becomes 1.99 and 1.5 stays.
    const double low = limits.minAspect + 0.01;
    const double high = limits.maxAspect - 0.01;
    // Written as a negation so that a NaN aspect also ends at the lower bound; `aspect < low`
    // would let it through.
    if (!(aspect >= low))
        return low;
    return aspect > high ? high : aspect;
}

double siteImageTargetAspect(const QString& kind, double aspect)
{
    return siteImageTargetAspect(OrderSiteContracts::imageLimits(kind), kind, aspect);
}

// Trims one direction only and keeps the middle. A 4000 × 3000 logo has aspect 1.33 against a
// target of 1, so the width becomes 3000 and starts at x = 500; 3000 × 4000 is cut in height the
// same way. The height must not be 0.
QRect siteImageCrop(const OrderSiteImageLimits& limits, const QString& kind, int width, int height)
{
    const double a = double(width) / double(height);
    const double t = siteImageTargetAspect(limits, kind, a);
    // A tolerance instead of equality, so floating-point noise does not cause a needless crop.
    if (std::abs(a - t) < 0.000000001)
        return {0, 0, width, height};
    if (a > t) {
        // The clamp keeps the strip at least one pixel wide and within the picture whatever the
        // rounding gives.
        const int cw = int(std::clamp<qint64>(roundHalfAway(double(height) * t), 1, width));
        return {(width - cw) / 2, 0, cw, height};
    }
    const int ch = int(std::clamp<qint64>(roundHalfAway(double(width) / t), 1, height));
    return {0, (height - ch) / 2, width, ch};
}

QRect siteImageCrop(const QString& kind, int width, int height)
{
    return siteImageCrop(OrderSiteContracts::imageLimits(kind), kind, width, height);
}

QSize siteImageSize(const OrderSiteImageLimits& limits, int width, int height)
{
    const double w = width;
    const double h = height;
    // The 1.0 prevents enlarging a picture merely because the maximum would permit it. With a
    // maximum of 1000 × 1000, 4000 × 3000 gets the factor 0.25 and becomes 1000 × 750.
    double s = std::min({double(limits.maxWidth) / w, double(limits.maxHeight) / h, 1.0});
    // Applied last, so the minimum wins over the maximum. With a minimum of 200 × 200, a 100 × 100
    // picture is enlarged by 2.
    s = std::max({s, double(limits.minWidth) / w, double(limits.minHeight) / h});
    return {int(std::max<qint64>(1, roundHalfAway(w * s))), int(std::max<qint64>(1, roundHalfAway(h * s)))};
}

QSize siteImageSize(const QString& kind, int width, int height)
{
    return siteImageSize(OrderSiteContracts::imageLimits(kind), width, height);
}

PreparedSiteImage prepareSiteImage(const QByteArray& bytes, const QString& kind, std::vector<SiteImageAttempt>* trace)
{
    return prepareSiteImage(bytes, kind, OrderSiteContracts::imageLimits(kind), trace);
}

PreparedSiteImage prepareSiteImage(const QByteArray& bytes, const QString& kind, const OrderSiteImageLimits& limits,
                                   std::vector<SiteImageAttempt>* trace)
{
    // Checked before decoding, so an oversized file costs no decoding work.
    if (bytes.size() > kSiteImageMaxInputBytes)
        throw SiteImageException(siteImageText::tooLarge);
    QImage upright = decodeUpright(bytes);
    // The crop below needs whole bytes per pixel to compute its start, and a view on indexed
    // pixels would lack their colour table. Both cases become 32-bit first, keeping transparency
    // if there is any.
    if (upright.depth() < 8 || upright.format() == QImage::Format_Indexed8)
        upright = upright.convertToFormat(upright.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // The crop is a view into the decoded pixels: a camera photo is some 50 MB, and copying it
    // only to read it once while scaling costs more than the scaling itself.
    const QRect crop = siteImageCrop(limits, kind, upright.width(), upright.height());
    // The view skips whole rows and then pixels: with x = 500 at 32 bits, it starts 2000 bytes
    // into the row. It keeps the full row stride and does not own the memory, so `upright` must
    // stay alive and unmodified while `cropped` is in use.
    const QImage cropped = crop == upright.rect() ? upright
                                                  : QImage(upright.constBits() + qsizetype(crop.y()) * upright.bytesPerLine()
                                                               + qsizetype(crop.x()) * (upright.depth() / 8),
                                                           crop.width(), crop.height(), upright.bytesPerLine(), upright.format());
    QSize size = siteImageSize(limits, cropped.width(), cropped.height());
    for (int pass = 0; pass < kSiteImagePasses; ++pass) {
        // Qt's smooth scaling averages every source pixel an output pixel covers when it shrinks.
        const QImage resized = size == cropped.size() ? cropped : cropped.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage canvas = onWhite(resized);
        // Qualities are tried in list order and the first result that fits is returned, so a
        // smaller size is used only after every quality failed at the current one.
        for (int quality : kSiteImageQualities) {
            QByteArray jpeg = encodeJpeg(canvas, quality);
            if (trace)
                trace->push_back({size.width(), size.height(), quality, jpeg.size()});
            if (jpeg.size() <= limits.maxBytes)
                return {std::move(jpeg), size.width(), size.height()};
        }
        // Both sides shrink by the same factor: 1000 × 750 becomes 850 × 638, as 637.5 rounds up.
        const qint64 nextWidth = roundHalfAway(size.width() * 0.85);
        const qint64 nextHeight = roundHalfAway(size.height() * 0.85);
        // Stops before a side falls below its minimum, even if passes remain.
        if (nextWidth < limits.minWidth || nextHeight < limits.minHeight || nextWidth < 1 || nextHeight < 1)
            break;
        size = QSize(int(nextWidth), int(nextHeight));
    }
    // Reached when the passes are used up or the minimum size ended them.
    throw SiteImageException(siteImageText::cannotShrink);
}

QCoro::Task<PreparedSiteImage> prepareSiteImageAsync(QByteArray bytes, QString kind)
{
    // The limits are looked up here on the calling thread, so the worker does not read the
    // contracts itself.
    const QVariantMap request = {{QStringLiteral("bytes"), bytes},
                                 {QStringLiteral("kind"), kind},
                                 {QStringLiteral("limits"), limitsMap(OrderSiteContracts::imageLimits(kind))}};
    // The request is captured by value because the task outlives this statement and runs on
    // another thread.
    QFuture<QVariantMap> future = QtConcurrent::run([request] { return siteImageWorker(request); });
    const QVariantMap answer = co_await future;
    if (answer.contains(QStringLiteral("refused")))
        throw SiteImageException(answer.value(QStringLiteral("refused")).toString());
    // Covers "failed" and any other answer without a picture. The worker has already logged the
    // cause, so only a general fault is raised.
    if (!answer.contains(QStringLiteral("bytes")))
        throw std::runtime_error("site image worker failed");
    co_return PreparedSiteImage {answer.value(QStringLiteral("bytes")).toByteArray(), answer.value(QStringLiteral("w")).toInt(),
                                 answer.value(QStringLiteral("h")).toInt()};
}

QString siteImageKindName(const QString& kind)
{
    if (kind == QLatin1String("LOGO"))
        return QStringLiteral("Logo");
    if (kind == QLatin1String("COVER"))
        return QStringLiteral("Kapak fotoğrafı");
    if (kind == QLatin1String("PRODUCT"))
        return QStringLiteral("Ürün fotoğrafı");
    // Unknown kinds get a general name instead of an error.
    return QStringLiteral("Fotoğraf");
}

Json siteImageUploadBody(const QString& kind, const std::optional<QString>& productId, const QByteArray& jpeg)
{
    Json body = Json::object();
    body["kind"] = core::toStd(kind);
    if (productId)
        body["productId"] = core::toStd(*productId);
    body["contentType"] = "image/jpeg";
    // Base64 makes the text about a third longer than the JPEG: 300 KB become 400 KB in the body.
    body["base64"] = jpeg.toBase64().toStdString();
    return body;
}

Json siteImageRemovalBody(const QString& kind, const std::optional<QString>& productId)
{
    Json body = Json::object();
    body["kind"] = core::toStd(kind);
    if (productId)
        body["productId"] = core::toStd(*productId);
    // Takes the place of "contentType" and "base64" in the upload body.
    body["remove"] = true;
    return body;
}

QString siteImageCaption(const PreparedSiteImage& image)
{
    // Rounds up to whole kilobytes: 1 byte shows as 1 KB and 1025 bytes as 2 KB. A full caption
    // reads like "1000×750 · 120 KB".
    const qint64 kb = (qint64(image.bytes.size()) + 1023) / 1024;
    return QString::number(image.width) + QChar(0x00D7) + QString::number(image.height) + QStringLiteral(" · ") + QString::number(kb)
           + QStringLiteral(" KB");
}

} // namespace domain
