// Preparing a 4000 × 3000 camera JPEG as an order-site cover (decode, stand upright, crop, area
// averaging down to 2000 × 1325, white ground, JPEG within 500 KB) beside the plain way of
// shrinking a photo: decode, QImage's smooth scale to 2000 × 1500 and save at quality 82, in the
// same run. Target: within 1.5 × the plain way.

#include "domain/order_site/site_image.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>

namespace {

/// A photo-like picture: soft gradients, shapes and a little sensor grain, so that the JPEG
/// behaves like a camera's (about 1.5 MB at quality 90) rather than like a flat test card.
QByteArray cameraJpeg()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double u = double(x) / image.width();
            const double v = double(y) / image.height();
            const int grain = int(random.bounded(9)) - 4;
            const int r = std::clamp(int(180 * u + 60 * std::sin(v * 9)) + 40 + grain, 0, 255);
            const int g = std::clamp(int(140 * v + 50 * std::cos(u * 7)) + 60 + grain, 0, 255);
            const int b = std::clamp(int(120 * (1 - u) * v + 80) + grain, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 40; ++i) {
            painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 120, 200, 160));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF(random.bounded(4000.0), random.bounded(3000.0)), 40 + random.bounded(300.0), 40 + random.bounded(300.0));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

const QByteArray& photo()
{
    static const QByteArray bytes = cameraJpeg();
    return bytes;
}

void BM_PrepareCover(benchmark::State& state)
{
    for (auto _ : state) {
        const domain::PreparedSiteImage prepared = domain::prepareSiteImage(photo(), QStringLiteral("COVER"));
        benchmark::DoNotOptimize(prepared.bytes.constData());
    }
}

void BM_PlainScaleAndSave(benchmark::State& state)
{
    for (auto _ : state) {
        const QImage decoded = QImage::fromData(photo(), "JPEG");
        const QImage scaled = decoded.scaled(2000, 1500, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        scaled.save(&buffer, "JPEG", 82);
        benchmark::DoNotOptimize(out.constData());
    }
}

BENCHMARK(BM_PrepareCover)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainScaleAndSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    std::vector<domain::SiteImageAttempt> trace;
    const domain::PreparedSiteImage prepared = domain::prepareSiteImage(photo(), QStringLiteral("COVER"), &trace);
    std::printf("photo %lld bytes → cover %d×%d, %lld bytes after %zu encoding(s)\n", qint64(photo().size()), prepared.width, prepared.height,
                qint64(prepared.bytes.size()), trace.size());
    return bench::runAndReportRatio(argc, argv, "preparing a 4000×3000 photo as a cover / a plain scale and save at quality 82", "BM_PrepareCover",
                                    "BM_PlainScaleAndSave", 1.5);
}
