/*
 * Loads pictures over HTTP, decodes them within size limits, keeps the results in a process-wide
 * cache and paints them in boxes of a fixed size. CloudPicture::setAddress checks the address and
 * starts a detached coroutine that awaits the given PictureSource; the source made by
 * cloudPictureSource looks in the cache first, then fetches and decodes. Failures travel as
 * exceptions up to CloudPicture::load, which turns them into a null image, and paintEvent draws
 * the placeholder for a null image. A generation counter ties a load to the setAddress call that
 * started it.
 */
#include "widgets/cloud_picture.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "cloud/api.h"
#include "domain/order_site/order_site_record.h"
#include "net/http_client.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <stdexcept>

namespace widgets {

namespace {

constexpr qint64 kMaxPictureBytes = 8ll << 20;
constexpr qint64 kMaxPicturePixels = 40'000'000;
constexpr qint64 kPictureTimeoutMs = 15000;

QCache<QString, QImage>& pictureCache()
{
    // Cost in kilopixels: about 16 million pixels in all.
    static QCache<QString, QImage> cache(16000);
    return cache;
}

QCoro::Task<QImage> fetchPicture(QPointer<cloud::Api> api, QUrl url, int decodeWidth)
{
    const QString key = url.toString(QUrl::FullyEncoded) + u'|' + QString::number(decodeWidth);
    if (QImage* cached = pictureCache().object(key))
        co_return *cached;
    if (!api)
        throw std::runtime_error("no session");
    net::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.timeoutMs = kPictureTimeoutMs;
    const net::HttpResponse response = co_await api->client().send(std::move(request));
    if (response.status != 200 || response.body.size() > kMaxPictureBytes)
        throw std::runtime_error("picture not available");
    QImage image = decodeCloudPicture(response.body, decodeWidth);
    if (image.isNull())
        throw std::runtime_error("picture not readable");
    // The cache owns the new QImage and may delete it at once or later, so the coroutine returns
    // its own copy. A 1000x800 picture costs 800, and a 20x20 one would round down to 0, hence the
    // floor of 1.
    pictureCache().insert(key, new QImage(image), std::max<qint64>(1, qint64(image.width()) * image.height() / 1000));
    co_return image;
}

} // namespace

QImage decodeCloudPicture(const QByteArray& bytes, int decodeWidth)
{
    if (bytes.isEmpty() || bytes.size() > kMaxPictureBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    if (format != "png" && format != "jpeg" && format != "webp")
        return {};
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    // This is a static setting in megabytes, so it holds for other QImageReader users in the
    // process too.
    reader.setAllocationLimit(256);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty() || qint64(declared.width()) * declared.height() > kMaxPicturePixels)
        return {};
    // Only shrinks: 4000x3000 at width 400 is decoded as 400x300, and 4000x5 gives height 0,
    // raised to 1. The scaled size applies before the rotation, where the declared width is the
    // later height, so pictures turned by 90 degrees keep their declared size.
    if (decodeWidth > 0 && declared.width() > decodeWidth && !reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        reader.setScaledSize(QSize(decodeWidth, std::max(1, int(qint64(declared.height()) * decodeWidth / declared.width()))));
    return reader.read();
}

PictureSource cloudPictureSource(cloud::Api& api)
{
    const QPointer<cloud::Api> guard(&api);
    return [guard](QUrl url, int decodeWidth) { return fetchPicture(guard, std::move(url), decodeWidth); };
}

CloudPicture::CloudPicture(QSize size, int radius, ui::Icon placeholder, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_radius(radius)
    , m_placeholder(placeholder)
{
    setFixedSize(size);
}

void CloudPicture::setAddress(const std::optional<QString>& address, const QString& apiBase, PictureSource source, int decodeWidth)
{
    // The same address is ignored while it loads or shows, without a loaded signal; after a failed
    // load the same call tries again.
    if (address == m_address && (m_loading || !m_image.isNull()))
        return;
    m_address = address;
    m_image = QImage();
    // Raised before the address check, so clearing the address also makes a running load drop its
    // answer.
    ++m_generation;
    m_loading = false;
    update();
    const std::optional<QUrl> url = address ? domain::orderSiteSafeAddress(*address, apiBase) : std::nullopt;
    if (!url || !source) {
        Q_EMIT loaded(false);
        return;
    }
    m_loading = true;
    core::fireAndForget(load(QPointer<CloudPicture>(this), m_generation, *url, std::move(source), decodeWidth > 0 ? decodeWidth : m_size.width() * 2),
                        QStringLiteral("cloud picture"));
}

QCoro::Task<> CloudPicture::load(QPointer<CloudPicture> self, quint64 generation, QUrl url, PictureSource source, int decodeWidth)
{
    QImage image;
    try {
        image = co_await source(std::move(url), decodeWidth);
    } catch (...) {
        // The placeholder stays in its place.
        core::logDroppedFailure(u"cloud picture");
        image = QImage();
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->m_loading = false;
    self->m_image = image;
    self->update();
    Q_EMIT self->loaded(!image.isNull());
}

void CloudPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    if (m_image.isNull()) {
        painter.fillPath(clip, ui::palette::hover);
        painter.setPen(QPen(ui::palette::hairline, 1));
        painter.drawPath(clip);
        const double side = std::min(box.width(), box.height()) * 0.45;
        ui::paintIcon(painter, m_placeholder, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), ui::palette::faint);
        return;
    }
    // Cover: fill the box, cut what sticks out, keep the centre.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    // A 200x100 picture in a 100x100 box keeps its size and starts at x = -50, so the clip cuts 50
    // from both sides.
    const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(), scaled.height());
    painter.setClipPath(clip);
    painter.drawImage(target, m_image);
}

} // namespace widgets
