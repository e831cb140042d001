#pragma once

// Decoding of pictures that come with the map (raster tiles, sprite sheets). They come from
// outside, and a small compressed file can declare a picture of any size: the size in the file's
// header is checked before a single pixel is decoded.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace maps {

/// Raster tiles are 256 or 512 pixels a side; a few times that is the most a host may send.
inline constexpr qint64 kMaxRasterTilePixels = 2048LL * 2048;
/// Sprite sheets hold a style's icons, at twice the size on dense screens.
inline constexpr qint64 kMaxSpriteSheetPixels = 4096LL * 4096;

/// The first frame of `bytes`, or a null image (with `error` set when given) when it cannot be
/// read or declares more than `maxPixels` pixels.
[[nodiscard]] QImage decodeBoundedImage(const QByteArray& bytes, qint64 maxPixels, QString* error = nullptr);

} // namespace maps
