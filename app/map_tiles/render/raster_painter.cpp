// Raster layers of a tile: the raster tile of the layer's source, or the finer tiles that stand in
// for it, placed into the display tile with the layer's opacity and colour matrix.

#include "map_tiles/render/raster_painter.h"

#include "map_tiles/render/tile_paint_internal.h"

#include <QPainter>

#include <cmath>

namespace maps {

namespace {

// The % operator keeps the sign of the dividend, so a negative remainder is moved up by one
// modulus: -1 with modulus 8 gives 7. The modulus must be positive.
qint64 positiveModulo(qint64 value, qint64 modulus)
{
    const qint64 r = value % modulus;
    return r < 0 ? r + modulus : r;
}

qint64 pow2(qint64 exponent)
{
    return qint64(1) << std::clamp<qint64>(exponent, 0, 62);
}

// Scales red, green and blue by f, then adds o in 0..255 units. Alpha passes through unchanged.
ColorMatrix scaleOffset(double f, double o)
{
    return {{{f, 0, 0, 0, o}, {0, f, 0, 0, o}, {0, 0, f, 0, o}, {0, 0, 0, 1, 0}}};
}

// NaN needs its own case because std::clamp would hand it back unchanged.
double clampTo(double value, double low, double high)
{
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

} // namespace

ColorMatrix multiplyColorMatrix(const ColorMatrix& a, const ColorMatrix& b)
{
    ColorMatrix out {};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 5; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[i][k] * b[k][j];
            // Both matrices have an implied last row 0, 0, 0, 0, 1, so a's own offset enters the
            // offset column alone.
            if (j == 4)
                sum += a[i][4];
            out[i][j] = sum;
        }
    }
    return out;
}

std::optional<ColorMatrix> rasterColorMatrix(const RasterThemeLayer& layer, const EvalContext& context)
{
    double hue = std::fmod(layer.hueRotate.eval(context), 360.0);
    if (std::isnan(hue))
        hue = 0;
    // fmod keeps the sign, so -90 becomes 270 here.
    if (hue < 0)
        hue += 360;
    const double saturation = clampTo(layer.saturation.eval(context), -1, 1);
    const double contrast = clampTo(layer.contrast.eval(context), -1, 1);
    const double low = clampTo(layer.brightnessMin.eval(context), 0, 1);
    const double high = clampTo(layer.brightnessMax.eval(context), 0, 1);
    if (hue == 0 && saturation == 0 && contrast == 0 && low == 0 && high == 1)
        return std::nullopt;

    std::optional<ColorMatrix> m;
    // The new step goes in as the first argument and so acts after those already collected. The
    // order is hue, saturation, contrast, brightness, and changing it changes the colours.
    auto combine = [&m](const ColorMatrix& step) { m = m ? multiplyColorMatrix(step, *m) : step; };
    if (hue != 0) {
        const double theta = hue * M_PI / 180;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        // Each row sums to 1, so greys keep their value. At 120 degrees a and b are 0 and d is 1,
        // which moves red to green, green to blue and blue to red.
        const double a = (2 * c + 1) / 3;
        const double b = (-std::sqrt(3.0) * s - c + 1) / 3;
        const double d = (std::sqrt(3.0) * s - c + 1) / 3;
        combine({{{a, b, d, 0, 0}, {d, a, b, 0, 0}, {b, d, a, 0, 0}, {0, 0, 0, 1, 0}}});
    }
    if (saturation != 0) {
        // At -1, f is 1 and each output is the plain average of the three channels. The 1.001
        // keeps the divisor above zero at +1, where f is about -999. Rows again sum to 1, so greys
        // stay put.
        const double f = saturation > 0 ? 1 - 1 / (1.001 - saturation) : -saturation;
        const double g = f / 3;
        const double k = 1 - f + g;
        combine({{{k, g, g, 0, 0}, {g, k, g, 0, 0}, {g, g, k, 0, 0}, {0, 0, 0, 1, 0}}});
    }
    if (contrast != 0) {
        double f = contrast > 0 ? 1 / (1 - contrast) : contrast + 1;
        // A contrast of 1 divides by zero and ends up as factor 1000. The offset below keeps the
        // middle value 127.5 fixed for any factor; with factor 0 every colour becomes that middle
        // value.
        f = std::isinf(f) || std::isnan(f) ? 1000 : std::clamp(f, 0.0, 1000.0);
        combine(scaleOffset(f, (0.5 - 0.5 * f) * 255));
    }
    // Maps 0..255 onto the brightness range: with low 0.2 and high 0.8, black becomes 51 and white
    // 204.
    if (!(low == 0 && high == 1))
        combine(scaleOffset(high - low, low * 255));
    return m;
}

QImage applyColorMatrix(const QImage& image, const ColorMatrix& m)
{
    // Premultiplied colours are already scaled by alpha, so the offsets would weigh too much on
    // translucent pixels. scanLine() detaches the copy, which leaves the source untouched even if
    // it has this format already.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const double in[4] = {double(qRed(p)), double(qGreen(p)), double(qBlue(p)), double(qAlpha(p))};
            int channel[4];
            for (int i = 0; i < 4; ++i) {
                const double v = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2] + m[i][3] * in[3] + m[i][4];
                channel[i] = int(std::lround(std::clamp(v, 0.0, 255.0)));
            }
            line[x] = qRgba(channel[0], channel[1], channel[2], channel[3]);
        }
    }
    return out;
}

namespace tile_paint {

bool paintRaster(QPainter& painter, const RasterThemeLayer& layer, const DisplayTileData& data, const EvalContext& layerContext)
{
    if (!layer.source)
        return false;
    std::vector<const RasterTile*> tiles;
    const auto own = data.rasters.constFind(*layer.source);
    if (own != data.rasters.constEnd()) {
        // The layer source's own raster wins; finer tiles are looked up only when it has none. The
        // pointers refer into `data`, which must stay unchanged until drawing ends.
        tiles.push_back(&*own);
    } else {
        const auto finer = data.descendantRasters.constFind(*layer.source);
        if (finer != data.descendantRasters.constEnd()) {
            for (const RasterTile& tile : *finer)
                tiles.push_back(&tile);
        }
    }
    if (tiles.empty())
        return false;
    const double opacity = clamp01(layer.opacity.eval(layerContext));
    if (opacity <= 0)
        return false;
    const std::optional<ColorMatrix> matrix = rasterColorMatrix(layer, layerContext);

    painter.save();
    painter.setOpacity(opacity);
    // Smoothed edges would let the background show through as seams between adjoining finer tiles.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const TileKey& key = data.key;
    for (const RasterTile* tile : tiles) {
        if (tile->image.isNull())
            continue;
        const QImage image = matrix ? applyColorMatrix(tile->image, *matrix) : tile->image;
        const qint64 zp = tile->key.z();
        if (zp > key.z()) {
            // A finer tile fills one cell of an n by n grid. Display tile z 3, x 2 and raster z 5,
            // x 9 give n = 4, ox = 9 - 8 = 1 and side 64, so it starts at 64. The modulo wraps
            // columns around the world; rows do not wrap.
            const qint64 n = pow2(zp - key.z());
            const qint64 ox = positiveModulo(tile->key.x() - key.x() * n, pow2(zp));
            const qint64 oy = tile->key.y() - key.y() * n;
            const double side = 256.0 / double(n);
            painter.drawImage(QRectF(double(ox) * side, double(oy) * side, side, side), image);
        } else {
            // A coarser tile is cropped and enlarged. Display tile z 5, x 9 and raster z 3, x 2
            // give n = 4 and ox = 1, so the second quarter of the image's width is used. At equal
            // zoom n is 1 and the whole image is drawn.
            const qint64 n = pow2(key.z() - zp);
            const qint64 ox = positiveModulo(key.x() - tile->key.x() * n, pow2(key.z()));
            const qint64 oy = key.y() - tile->key.y() * n;
            const double w = image.width();
            const double h = image.height();
            const QRectF source(double(ox) / double(n) * w, double(oy) / double(n) * h, w / double(n), h / double(n));
            painter.drawImage(QRectF(0, 0, 256, 256), image, source);
        }
    }
    painter.restore();
    return true;
}

} // namespace tile_paint

} // namespace maps
