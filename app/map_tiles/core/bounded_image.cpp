/*
 * Decodes a picture from memory, comparing the size its header declares with a pixel limit first.
 * Every refusal yields a null image and, if asked, a reason; success leaves `error` untouched.
 */
#include "map_tiles/core/bounded_image.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace maps {

QImage decodeBoundedImage(const QByteArray& bytes, qint64 maxPixels, QString* error)
{
    const auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    QByteArray data = bytes; // shared, not copied
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("unreadable"));
    QImageReader reader(&buffer);
    // The decoder's own ceiling (megabytes) behind the pixel check: four bytes a pixel and room.
    reader.setAllocationLimit(int(std::max<qint64>(1, maxPixels * 4 / (1024 * 1024) + 1)));
    // A format that declares no size gives an invalid QSize; then the allocation limit alone
    // bounds the read, 17 MB for 2048×2048 pixels.
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * qint64(declared.height()) > maxPixels)
        return refuse(QStringLiteral("%1×%2 pixels is more than a map picture may have").arg(declared.width()).arg(declared.height()));
    QImage image = reader.read();
    if (image.isNull())
        return refuse(reader.errorString());
    return image;
}

} // namespace maps
