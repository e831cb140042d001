#include "map_tiles/core/tile_key.h"

#include <algorithm>

namespace maps {

namespace {

// Zooms beyond 62 cannot be counted in 64 bits; such keys never come from a real source, but a
// shift by 64 or more would be undefined, so the arithmetic saturates at 62.
constexpr qint64 kMaxShift = 62;

qint64 worldSize(qint64 z)
{
    return qint64(1) << std::clamp<qint64>(z, 0, kMaxShift);
}

qint64 floorShift(qint64 value, qint64 by)
{
    return value >> std::clamp<qint64>(by, 0, 63); // arithmetic: rounds toward minus infinity
}

qint64 positiveModulo(qint64 value, qint64 modulus)
{
    const qint64 r = value % modulus;
    return r < 0 ? r + modulus : r;
}

} // namespace

TileKey TileKey::wrapped(qint64 z, qint64 x, qint64 y)
{
    return TileKey(z, positiveModulo(x, worldSize(z)), y);
}

TileKey TileKey::ancestorAt(qint64 zoom) const
{
    const qint64 d = m_z - zoom;
    return TileKey(zoom, floorShift(m_x, d), floorShift(m_y, d));
}

std::array<double, 3> TileKey::fractionOf(const TileKey& ancestor) const
{
    const qint64 d = std::clamp<qint64>(m_z - ancestor.z(), 0, kMaxShift);
    const qint64 s = qint64(1) << d;
    const double side = double(s);
    const qint64 fx = positiveModulo(m_x - ancestor.x() * s, worldSize(m_z));
    const qint64 fy = m_y - ancestor.y() * s;
    return {double(fx) / side, double(fy) / side, 1.0 / side};
}

QString TileKey::toString() const
{
    return QStringLiteral("TileKey(%1/%2/%3)").arg(m_z).arg(m_x).arg(m_y);
}

std::optional<TileKey> dataKeyForDisplay(const TileKey& display, int zoomOffset, int minZoom, int maxZoom, bool capAtDisplayZoom)
{
    qint64 t = display.z() + zoomOffset;
    if (capAtDisplayZoom && t > display.z())
        t = display.z();
    // Clamped by hand: a source whose minimum exceeds its maximum must not trip std::clamp.
    const qint64 d = std::min<qint64>(std::max<qint64>(t, minZoom), maxZoom);
    if (d > display.z() || d < 0)
        return std::nullopt;
    const qint64 s = display.z() - d;
    return TileKey::wrapped(d, floorShift(display.x(), s), floorShift(display.y(), s));
}

} // namespace maps
