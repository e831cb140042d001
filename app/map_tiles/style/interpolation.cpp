/*
 * Computes where an input lies between two stops and blends the outputs of those stops. Callers
 * with an exponential base prepare inverseDenominators once, pass them to intervalFactor for each
 * input, and hand the resulting factor to interpolateValues. CubicBezier stands apart: it reshapes
 * a position along a timing curve by finding the curve parameter for a given x and returning y
 * there.
 */
#include "map_tiles/style/interpolation.h"

#include "map_tiles/style/conversions.h"

#include <algorithm>
#include <cmath>

namespace maps {

std::vector<double> inverseDenominators(const std::vector<double>& stops, double base)
{
    std::vector<double> result;
    // One entry per interval: stops 0, 1, 3 with base 2 give 1/(2-1) = 1 and 1/(4-1) = 0.333.
    // Fewer than two stops give an empty list.
    for (std::size_t j = 0; j + 1 < stops.size(); ++j) {
        const double power = std::pow(base, stops[j + 1] - stops[j]);
        result.push_back(power == 1 ? 0.0 : 1.0 / (power - 1));
    }
    return result;
}

// Needs a stop after `index`. With stops 1 and 3 and input 2, the linear factor is 0.5; base 2
// gives (2-1)/3 = 0.333.
double intervalFactor(const std::vector<double>& stops, std::size_t index, const std::vector<double>* denominators, double input, double base)
{
    const double lower = stops[index];
    if (!denominators) {
        const double span = stops[index + 1] - lower;
        return span > 0 ? (input - lower) / span : 0.0;
    }
    const double inverse = (*denominators)[index];
    // Zero marks an interval whose power was 1, such as two equal stops; the lower stop then wins.
    if (inverse == 0)
        return 0;
    return (std::pow(base, input - lower) - 1) * inverse;
}

Value interpolateValues(const Value& a, const Value& b, double t)
{
    const auto x = toNumber(a);
    const auto y = toNumber(b);
    if (x && y)
        return Value(*x + (*y - *x) * t);
    const auto c = toColor(a);
    if (c) {
        if (const auto d = toColor(b)) {
            // Colour channels stay in 0..1 even for a factor outside that range, whereas numbers
            // extrapolate: 10 to 20 at 1.5 gives 25.
            const auto mix = [t](double from, double to) { return std::clamp(from + (to - from) * t, 0.0, 1.0); };
            return Value(Color {mix(c->a, d->a), mix(c->r, d->r), mix(c->g, d->g), mix(c->b, d->b)});
        }
    }
    if (a.isArray() && b.isArray() && a.arrayItems().size() == b.arrayItems().size()) {
        const ValueArray& from = a.arrayItems();
        const ValueArray& to = b.arrayItems();
        ValueArray blended;
        blended.reserve(from.size());
        for (std::size_t i = 0; i < from.size(); ++i)
            blended.push_back(interpolateValues(from[i], to[i], t));
        return Value::array(std::move(blended));
    }
    // NaN is not below 0.5, so it picks b.
    return t < 0.5 ? a : b;
}

CubicBezier::CubicBezier(double x1, double y1, double x2, double y2)
{
    // Expands each axis to ((a*t + b)*t + c)*t. There is no constant term because the curve starts
    // at 0, and a = 1 - c - b makes it end at 1. For x1 = 0.25 and x2 = 0.75: c = 0.75, b = 0.75,
    // a = -0.5.
    m_cx = 3 * x1;
    m_bx = 3 * (x2 - x1) - m_cx;
    m_ax = 1 - m_cx - m_bx;
    m_cy = 3 * y1;
    m_by = 3 * (y2 - y1) - m_cy;
    m_ay = 1 - m_cy - m_by;
}

double CubicBezier::solve(double x) const
{
    if (x == 0 || x == 1)
        return x;
    constexpr double kEpsilon = 1e-7;
    // Newton's method from t = x converges in a few steps on well-behaved curves…
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = sampleX(t) - x;
        if (std::fabs(error) < kEpsilon)
            return sampleY(t);
        const double slope = sampleDerivativeX(t);
        // On a nearly flat stretch the division below would throw t far away, so bisection takes
        // over.
        if (std::fabs(slope) < 1e-6)
            break;
        t -= error / slope;
    }
    // …and bisection always does, since x(t) rises from 0 to 1 for control x in 0..1.
    double low = 0;
    double high = 1;
    t = std::clamp(x, 0.0, 1.0);
    for (int i = 0; i < 64 && low < high; ++i) {
        const double value = sampleX(t);
        if (std::fabs(value - x) < kEpsilon)
            break;
        if (x > value)
            low = t;
        else
            high = t;
        t = (low + high) / 2;
    }
    return sampleY(t);
}

} // namespace maps
