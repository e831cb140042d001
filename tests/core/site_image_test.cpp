/*
 * Follows a photo from raw bytes to a JPEG ready for upload. prepareSiteImage refuses input that
 * is too large in bytes or in declared pixels, turns the picture upright, crops and sizes it to
 * the limits of its kind, and encodes it at falling quality, then at smaller sizes, until it fits.
 * The optional trace records the attempts, and a refusal arrives as a SiteImageException with the
 * text for the user. The helpers build their pictures in memory, so no image files are needed.
 */
#include "domain/order_site/site_image.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLoggingCategory>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <zlib.h>

using namespace core;
using namespace domain;
using testing_support::runTask;

namespace {

// Writes the picture into memory. For a JPEG the transformation is stored only as an orientation
// mark; the pixels stay as they are, which is how a camera saves a turned photo.
QByteArray encode(const QImage& image, const char* format, int quality = 90,
                  QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setTransformation(transformation);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

QImage decodeJpeg(const QByteArray& bytes)
{
    QImage image = QImage::fromData(bytes, "JPEG");
    EXPECT_FALSE(image.isNull());
    return image;
}

/// Grain that a JPEG encoder cannot squeeze much: every pixel its own grey.
QImage noisy(int width, int height, quint32 seed = 7)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same picture in every run, so the encoded sizes and the number of
    // attempts do not vary by chance.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int v = int(random.bounded(256));
            // The three channels follow different courses, which adds detail to encode: v = 100
            // gives red 100, green 155 and blue 700 & 255 = 188.
            line[x] = qRgb(v, 255 - v, (v * 7) & 255);
        }
    }
    return image;
}

// JPEG is lossy, so colours are compared channel by channel with some room instead of exactly.
bool near(QRgb pixel, QColor expected, int tolerance = 40)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
           && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// Lays out one PNG chunk: length, type, data and checksum, with numbers in big-endian order. The
// length counts the data alone, while the checksum covers type and data; if either were wrong, a
// reader could reject the file for that and not for its declared size.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    const quint32 length = quint32(data.size());
    chunk.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    QByteArray body = QByteArray(type, 4) + data;
    chunk.append(body);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    chunk.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return chunk;
}

/// A tiny PNG whose header declares `width` × `height` pixels.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray header;
    for (quint32 v : {width, height})
        header.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0)); // 8-bit RGB
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += pngChunk("IHDR", header);
    // A few compressed zero rows, far fewer than the header promises.
    QByteArray raw(4096, '\0');
    QByteArray compressed(8192, '\0');
    // compress2 reads this as the room available and writes back the length it used, so it must be
    // set before the call and the buffer cut to it afterwards.
    uLongf size = uLongf(compressed.size());
    compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), 9);
    compressed.resize(int(size));
    png += pngChunk("IDAT", compressed);
    png += pngChunk("IEND", {});
    return png;
}

} // namespace

TEST(SiteImage, CropAndSizeFollowTheKindsLimits)
{
    struct Case {
        const char* kind;
        int w, h;
        QRect crop;
        QSize size;
    };
    // COVER 800 × 200 has a ratio of 4, wider than allowed: 200 × 3.49 = 698 stay, starting at
    // (800 − 698) / 2 = 51. That crop is then enlarged by 800 / 698, which makes the height 229. A
    // LOGO is cut to its central square and brought between 128 and 1024 pixels, so 100 grows and
    // 2000 shrinks. PRODUCT 640 × 480 loses only two columns, as 480 × 1.33 is 638.
    const Case cases[] = {
        {"COVER", 4000, 3000, QRect(0, 175, 4000, 2649), QSize(2000, 1325)}, {"COVER", 1920, 1080, QRect(0, 0, 1920, 1080), QSize(1920, 1080)},
        {"COVER", 800, 200, QRect(51, 0, 698, 200), QSize(800, 229)},        {"LOGO", 3000, 2000, QRect(500, 0, 2000, 2000), QSize(1024, 1024)},
        {"LOGO", 100, 100, QRect(0, 0, 100, 100), QSize(128, 128)},          {"PRODUCT", 640, 480, QRect(1, 0, 638, 480), QSize(638, 480)},
    };
    for (const Case& c : cases) {
        const QString kind = QString::fromLatin1(c.kind);
        const QRect crop = siteImageCrop(kind, c.w, c.h);
        EXPECT_EQ(crop, c.crop) << c.kind << ' ' << c.w << 'x' << c.h;
        EXPECT_EQ(siteImageSize(kind, crop.width(), crop.height()), c.size) << c.kind << ' ' << c.w << 'x' << c.h;
    }
    // The ratio is clamped, not rejected: a logo is square whatever comes in, a cover stops at
    // 3.49 and a product photo at 0.76.
    EXPECT_DOUBLE_EQ(siteImageTargetAspect(QStringLiteral("LOGO"), 3.0), 1.0);
    EXPECT_NEAR(siteImageTargetAspect(QStringLiteral("COVER"), 10.0), 3.49, 1e-9);
    EXPECT_NEAR(siteImageTargetAspect(QStringLiteral("PRODUCT"), 0.1), 0.76, 1e-9);
}

TEST(SiteImage, ARotatedCameraPhotoComesOutUprightWithinTheCoverLimit)
{
    // Stored 4000 × 3000 with the bottom half red; the camera recorded a quarter turn, so the
    // photo stands 3000 × 4000 with its left half red.
    QImage stored(4000, 3000, QImage::Format_RGB32);
    stored.fill(QColor(30, 60, 200));
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is encoded.
    QPainter(&stored).fillRect(0, 1500, 4000, 1500, QColor(220, 30, 30));
    const QByteArray jpeg = encode(stored, "jpeg", 90, QImageIOHandler::TransformationRotate90);
    {
        // Checks the input of the test first. If the orientation had not been written, the checks
        // below would fail for a reason that has nothing to do with prepareSiteImage.
        QBuffer buffer;
        buffer.setData(jpeg);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        ASSERT_EQ(reader.read().size(), QSize(3000, 4000)) << "the test photo carries its orientation";
    }

    const PreparedSiteImage prepared = prepareSiteImage(jpeg, QStringLiteral("COVER"));
    EXPECT_LE(prepared.bytes.size(), 512000);
    const QImage out = decodeJpeg(prepared.bytes);
    EXPECT_EQ(out.size(), QSize(prepared.width, prepared.height));
    // Upright 3000 × 4000 is cropped to 3000 × 1987 and sized into 2000 × 1400: 2000 × 1325.
    EXPECT_EQ(out.size(), QSize(2000, 1325));
    // The quarter points lie deep inside each half, away from the blurred border. Red on the left
    // also proves the direction: a turn the other way would put it on the right.
    EXPECT_TRUE(near(out.pixel(out.width() / 4, out.height() / 2), QColor(220, 30, 30)));
    EXPECT_TRUE(near(out.pixel(3 * out.width() / 4, out.height() / 2), QColor(30, 60, 200)));
}

TEST(SiteImage, APictureThatFitsAtQuality82IsNeverEncodedLower)
{
    std::vector<SiteImageAttempt> trace;
    QImage flat(1200, 900, QImage::Format_RGB32);
    flat.fill(QColor(240, 200, 120));
    const PreparedSiteImage prepared = prepareSiteImage(encode(flat, "jpeg"), QStringLiteral("PRODUCT"), &trace);
    // A flat picture compresses so well that the first attempt fits, and the search must stop
    // there. The returned size equals that attempt's size, so no further encoding follows it.
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].quality, 82);
    EXPECT_EQ(prepared.bytes.size(), trace[0].bytes);
}

TEST(SiteImage, LowerQualitiesThenSmallerSizesUntilItFits)
{
    // The byte limit is too tight for noise at full size, while the allowed sides leave room to
    // shrink, so the search has to pass from qualities to sizes.
    OrderSiteImageLimits limits {60000, 100, 1200, 100, 1200, 0.5, 2.0};
    std::vector<SiteImageAttempt> trace;
    const PreparedSiteImage prepared = prepareSiteImage(encode(noisy(600, 600), "png"), QStringLiteral("PRODUCT"), limits, &trace);
    ASSERT_GE(trace.size(), 7u);
    const int qualities[] = {82, 74, 66, 58, 50, 42};
    // Quality falls in steps of 8 from 82 to 42 while the width stays at 600. Each of these
    // attempts must be over the limit, or the search would have ended with it.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(trace[std::size_t(i)].quality, qualities[i]);
        EXPECT_EQ(trace[std::size_t(i)].width, 600);
        EXPECT_GT(trace[std::size_t(i)].bytes, limits.maxBytes);
    }
    // The next pass is 85 % of the first size in both directions, from quality 82 again.
    EXPECT_EQ(trace[6].width, 510);
    EXPECT_EQ(trace[6].height, 510);
    EXPECT_EQ(trace[6].quality, 82);
    EXPECT_LE(prepared.bytes.size(), limits.maxBytes);
    // The last attempt recorded is the one that fitted and is returned.
    EXPECT_EQ(trace.back().bytes, prepared.bytes.size());
}

TEST(SiteImage, RefusesWhatCannotBeShrunkWithinTheMinimums)
{
    OrderSiteImageLimits limits {2000, 400, 1200, 400, 1200, 0.5, 2.0};
    // Lives outside the try block, so the attempts made before the refusal can still be counted
    // after it.
    std::vector<SiteImageAttempt> trace;
    try {
        (void)prepareSiteImage(encode(noisy(500, 500), "png"), QStringLiteral("PRODUCT"), limits, &trace);
        FAIL() << "expected a refusal";
    } catch (const SiteImageException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("Fotoğraf küçültülemedi. Daha sade bir fotoğraf seçin."));
    }
    // 500 → 425 (85 %) → 361 falls below 400: two passes of six qualities.
    EXPECT_EQ(trace.size(), 12u);
}

TEST(SiteImage, ATransparentPngLogoGetsAWhiteGround)
{
    QImage logo(300, 300, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be filled before anything is drawn on it.
    logo.fill(Qt::transparent);
    {
        // The braces end the painter before the logo is encoded.
        QPainter painter(&logo);
        painter.setBrush(QColor(20, 20, 20));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(100, 100, 100, 100));
    }
    const PreparedSiteImage prepared = prepareSiteImage(encode(logo, "png"), QStringLiteral("LOGO"));
    const QImage out = decodeJpeg(prepared.bytes);
    EXPECT_EQ(out.size(), QSize(300, 300));
    EXPECT_FALSE(out.hasAlphaChannel());
    // Both points lie outside the circle. JPEG has no alpha, and Qt::transparent carries black as
    // its colour, so without a white ground these areas could come out dark. The last point is the
    // centre of the circle and shows that the drawing itself is kept.
    EXPECT_TRUE(near(out.pixel(5, 5), Qt::white, 6));
    EXPECT_TRUE(near(out.pixel(295, 150), Qt::white, 6));
    EXPECT_TRUE(near(out.pixel(150, 150), QColor(20, 20, 20), 20));
}

TEST(SiteImage, TheInputCapIsAppliedBeforeDecoding)
{
    QImage small(400, 300, QImage::Format_RGB32);
    small.fill(QColor(100, 150, 200));
    QByteArray atCap = encode(small, "jpeg");
    // A decoder ignores what follows the end of a JPEG: padded to exactly 25 MiB it still opens.
    atCap.append(QByteArray(int(kSiteImageMaxInputBytes - atCap.size()), '\0'));
    ASSERT_EQ(atCap.size(), kSiteImageMaxInputBytes);
    EXPECT_NO_THROW((void)prepareSiteImage(atCap, QStringLiteral("PRODUCT")));

    // The same readable photo with one more zero byte, so only the size can cause the refusal. The
    // limit itself is still accepted.
    QByteArray over = atCap;
    over.append('\0');
    try {
        (void)prepareSiteImage(over, QStringLiteral("PRODUCT"));
        FAIL() << "expected a refusal";
    } catch (const SiteImageException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("Fotoğraf çok büyük. En fazla 25 MB."));
    }
}

TEST(SiteImage, ASmallFileDeclaringAHugePictureIsRefusedFromItsHeader)
{
    const QByteArray bomb = pngDeclaring(60000, 60000);
    // The file is far below the input cap, so the refusal has to come from the declared 60000 ×
    // 60000 pixels and not from its length.
    ASSERT_LT(bomb.size(), 1000);
    QElapsedTimer timer;
    timer.start();
    try {
        (void)prepareSiteImage(bomb, QStringLiteral("COVER"));
        FAIL() << "expected a refusal";
    } catch (const SiteImageException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("Fotoğraf çok büyük. Daha küçük bir fotoğraf seçin."));
    }
    // Decoding 3.6 billion pixels would take far longer (and 14 GB) than reading a header.
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(SiteImage, OnlyReadablePhotosAreTaken)
{
    // The cut JPEG below is meant to be broken: its reader's complaint about it is no news here.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg.warning=false"));
    // Filter rules apply to the whole process, so the guard resets them however the test ends,
    // also on an early return or an exception.
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QImage small(64, 64, QImage::Format_RGB32);
    small.fill(Qt::gray);
    // Qt can read a BMP, yet it is refused like the unreadable inputs: the accepted formats
    // decide, not what the decoder is able to open.
    for (const QByteArray& bytes : {QByteArray("not a picture"), QByteArray(), encode(small, "bmp"), encode(small, "jpeg").left(40)}) {
        try {
            (void)prepareSiteImage(bytes, QStringLiteral("PRODUCT"));
            // Records the failure without leaving the test, so the remaining inputs are still
            // tried.
            ADD_FAILURE() << "expected a refusal";
        } catch (const SiteImageException& refusal) {
            EXPECT_EQ(refusal.message(), QStringLiteral("Fotoğraf açılamadı. JPEG ya da PNG seçin."));
        }
    }
    // WebP is read by content like the other two.
    EXPECT_NO_THROW((void)prepareSiteImage(encode(small, "webp"), QStringLiteral("PRODUCT")));
}

TEST(SiteImage, TheWorkerAnswersAndRefusesLikeTheDirectCall)
{
    QImage flat(900, 600, QImage::Format_RGB32);
    flat.fill(QColor(10, 120, 90));
    const PreparedSiteImage prepared = runTask(prepareSiteImageAsync(encode(flat, "jpeg"), QStringLiteral("COVER")));
    // 900 × 600 has a ratio of 1.5, a little too tall for a cover, so the height is cut to 900 /
    // 1.51 = 596.
    EXPECT_EQ(QSize(prepared.width, prepared.height), QSize(900, 596));
    EXPECT_EQ(decodeJpeg(prepared.bytes).size(), QSize(900, 596));
    // The exception has to reach the caller from the worker with its type and message intact, or
    // this handler would not catch it.
    try {
        (void)runTask(prepareSiteImageAsync(QByteArray("nope"), QStringLiteral("COVER")));
        FAIL() << "expected a refusal";
    } catch (const SiteImageException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("Fotoğraf açılamadı. JPEG ya da PNG seçin."));
    }
}

TEST(SiteImage, BodiesAndCaption)
{
    // Six bytes become exactly eight base64 characters, so the expected text ends without padding.
    const QByteArray jpeg("\xff\xd8jpeg", 6);
    EXPECT_EQ(siteImageUploadBody(QStringLiteral("LOGO"), std::nullopt, jpeg).dump(),
              R"({"kind":"LOGO","contentType":"image/jpeg","base64":"/9hqcGVn"})");
    EXPECT_EQ(siteImageUploadBody(QStringLiteral("PRODUCT"), QStringLiteral("p-1"), jpeg).dump(),
              R"({"kind":"PRODUCT","productId":"p-1","contentType":"image/jpeg","base64":"/9hqcGVn"})");
    EXPECT_EQ(siteImageRemovalBody(QStringLiteral("COVER"), std::nullopt).dump(), R"({"kind":"COVER","remove":true})");
    // 97 × 1024 − 600 = 98728 bytes is about 96.4 KB and is shown as 97, so the caption rounds up.
    EXPECT_EQ(siteImageCaption({QByteArray(97 * 1024 - 600, 'x'), 800, 229}), QStringLiteral("800×229 · 97 KB"));
    EXPECT_EQ(siteImageKindName(QStringLiteral("COVER")), QStringLiteral("Kapak fotoğrafı"));
    // A kind without a name of its own gets the general word for a photo.
    EXPECT_EQ(siteImageKindName(QStringLiteral("OTHER")), QStringLiteral("Fotoğraf"));
}
