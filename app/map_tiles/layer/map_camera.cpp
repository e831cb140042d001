/*
 * Converts between degrees, world pixels at a zoom and positions in the view, using the spherical
 * web-Mercator formulas. pointAt and positionOf run the same path in opposite directions: both
 * work with the offset from the view's centre and turn it by the rotation, one backwards and one
 * forwards.
 */
#include "map_tiles/layer/map_camera.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace maps {

QPointF MapCamera::project(const GeoPoint& point, double zoom)
{
    const double scale = kTileSize * std::exp2(zoom);
    // Without the clamp, y would run towards infinity at the poles. Longitude is not clamped, so
    // 540 degrees gives an x of twice the world's width, in a wrapped copy.
    const double latitude = std::clamp(point.latitude, -kMaxLatitude, kMaxLatitude) * M_PI / 180;
    const double x = (point.longitude + 180) / 360 * scale;
    const double y = (1 - std::log(std::tan(latitude) + 1 / std::cos(latitude)) / M_PI) / 2 * scale;
    return {x, y};
}

GeoPoint MapCamera::unproject(const QPointF& pixel, double zoom)
{
    const double scale = kTileSize * std::exp2(zoom);
    const double longitude = pixel.x() / scale * 360 - 180;
    const double n = M_PI * (1 - 2 * pixel.y() / scale);
    const double latitude = std::atan(std::sinh(n)) * 180 / M_PI;
    return {latitude, longitude};
}

QSizeF MapCamera::rotatedViewSize() const
{
    if (rotation == 0)
        return viewSize;
    // An 800 by 600 view needs 600 by 800 at 90 degrees and about 990 by 990 at 45.
    const double r = rotation * M_PI / 180;
    const double c = std::abs(std::cos(r));
    const double s = std::abs(std::sin(r));
    return {viewSize.width() * c + viewSize.height() * s, viewSize.width() * s + viewSize.height() * c};
}

QRectF MapCamera::pixelBounds() const
{
    const QPointF c = project(center, zoom);
    const QPointF floored(std::floor(c.x()), std::floor(c.y()));
    const QSizeF size = rotatedViewSize();
    return QRectF(floored.x() - size.width() / 2, floored.y() - size.height() / 2, size.width(), size.height());
}

GeoPoint MapCamera::pointAt(const QPointF& viewPosition) const
{
    QPointF offset = viewPosition - QPointF(viewSize.width() / 2, viewSize.height() / 2);
    if (rotation != 0)
        offset = QTransform().rotate(-rotation).map(offset);
    return unproject(project(center, zoom) + offset, zoom);
}

QPointF MapCamera::positionOf(const GeoPoint& point) const
{
    QPointF offset = project(point, zoom) - project(center, zoom);
    if (rotation != 0)
        offset = QTransform().rotate(rotation).map(offset);
    return offset + QPointF(viewSize.width() / 2, viewSize.height() / 2);
}

} // namespace maps
