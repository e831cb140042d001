/*
 * Turns an order's route distance or its two end points into a short distance text. A usable route
 * distance wins; otherwise two known points go through the great-circle formula and the result is
 * marked with "~". Both paths end in formatDistance, so rounding and units agree.
 */
#include "domain/distance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace domain {

namespace {

constexpr double kEarthDiameterMeters = 12'742'017.6; // twice the mean radius of 6 371 008.8 m

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

} // namespace

double haversineMeters(const core::MapPoint& a, const core::MapPoint& b)
{
    const double dPhi = radians(b.latitude - a.latitude);
    const double dLambda = radians(b.longitude - a.longitude);
    const double sinPhi = std::sin(dPhi / 2);
    const double sinLambda = std::sin(dLambda / 2);
    const double h = sinPhi * sinPhi + std::cos(radians(a.latitude)) * std::cos(radians(b.latitude)) * sinLambda * sinLambda;
    // Rounding can push the root just above 1 for nearly opposite points, where asin would give
    // NaN; the cap prevents that.
    return kEarthDiameterMeters * std::asin(std::min(1.0, std::sqrt(h)));
}

std::optional<QString> formatDistance(double meters)
{
    if (!std::isfinite(meters) || meters < 0)
        return std::nullopt;
    // std::round rounds halves away from zero. Distances beyond any road stay within double
    // range; the casts below are bounded by the checks before them.
    const double tenMeters = std::round(meters / 10) * 10;
    // The rounded value picks the unit: 994 gives "990 m", while 995 rounds up to 1000 and becomes
    // "1,0 km", not "1000 m".
    if (tenMeters < 1000)
        return QStringLiteral("%1 m").arg(static_cast<int>(tenMeters));
    const double tenths = std::round(meters / 100);
    // 9949 m gives 99 tenths and "9,9 km"; 9950 m gives 100 and loses its decimal as "10 km".
    if (tenths >= 100)
        return QStringLiteral("%1 km").arg(std::round(meters / 1000), 0, 'f', 0);
    const int t = static_cast<int>(tenths);
    return QStringLiteral("%1,%2 km").arg(t / 10).arg(t % 10);
}

std::optional<QString> orderDistanceLabel(const Json& order)
{
    const Json& route = core::field(order, "routeDistanceMeters");
    if (route.is_number()) {
        const double meters = route.get<double>();
        // Zero counts as measured and gives "0 m"; a negative or non-finite number falls through
        // to the estimate.
        if (std::isfinite(meters) && meters >= 0)
            return formatDistance(meters);
    }
    const auto pickup = knownPoint(core::field(core::field(order, "pickup"), "point"));
    const auto dropoff = knownPoint(core::field(core::field(order, "dropoff"), "point"));
    if (!pickup || !dropoff)
        return std::nullopt;
    const auto label = formatDistance(haversineMeters(*pickup, *dropoff));
    if (!label)
        return std::nullopt;
    return QStringLiteral("~") + *label;
}

std::optional<core::MapPoint> knownPoint(const Json& value)
{
    const auto p = core::point(value);
    // Both coordinates must be zero, so a point that merely lies on the equator is kept.
    if (!p || (p->latitude == 0 && p->longitude == 0))
        return std::nullopt;
    return p;
}

} // namespace domain
