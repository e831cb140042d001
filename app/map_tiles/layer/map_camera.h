#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace maps {

/// A point on the earth in degrees.
struct GeoPoint {
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

/// The web-Mercator (EPSG:3857) camera of a map view: 256 pixels per tile, the world 256 × 2^zoom
/// pixels wide at a zoom, row 0 at the north.
struct MapCamera {
    static constexpr double kTileSize = 256;
    /// The latitude where the square Mercator world ends.
    static constexpr double kMaxLatitude = 85.0511287798066;

    GeoPoint center;
    double zoom = 0;
    /// Degrees, clockwise.
    double rotation = 0;
    /// The view's size without rotation, in logical pixels.
    QSizeF viewSize;

    /// The point in world pixels at `zoom`.
    [[nodiscard]] static QPointF project(const GeoPoint& point, double zoom);
    [[nodiscard]] static GeoPoint unproject(const QPointF& pixel, double zoom);

    /// The bounding box of the rotated view.
    [[nodiscard]] QSizeF rotatedViewSize() const;
    /// The rotated view's bounding box in world pixels at the camera zoom, around the floored
    /// projected centre.
    [[nodiscard]] QRectF pixelBounds() const;
    /// The geographic point under a position of the view (logical pixels from its top-left).
    [[nodiscard]] GeoPoint pointAt(const QPointF& viewPosition) const;
    /// The view position of a geographic point.
    [[nodiscard]] QPointF positionOf(const GeoPoint& point) const;

    friend bool operator==(const MapCamera&, const MapCamera&) = default;
};

} // namespace maps
