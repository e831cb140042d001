#pragma once

// Blending of stop outputs and the position of an input inside an interval of stops, shared by
// "interpolate", "step" and the legacy function objects.

#include "map_tiles/style/value.h"

#include <optional>
#include <vector>

namespace maps {

/// Per interval j (stop j to stop j+1): 1 / (base^(stop j+1 - stop j) - 1), or 0 when that
/// power is 1. Only for bases other than 1.
[[nodiscard]] std::vector<double> inverseDenominators(const std::vector<double>& stops, double base);

/// Where `input` lies inside interval `index` (stop index to stop index+1): linear without
/// denominators, exponential with them. Not clamped.
[[nodiscard]] double intervalFactor(const std::vector<double>& stops, std::size_t index, const std::vector<double>* inverseDenominators, double input,
                                    double base);

/// Blends two outputs: numbers, then colours (channel by channel, clamped), then equal-length
/// arrays element by element; otherwise the nearer of the two.
[[nodiscard]] Value interpolateValues(const Value& a, const Value& b, double t);

/// The CSS cubic-bezier timing curve through (0,0), (x1,y1), (x2,y2), (1,1).
class CubicBezier {
public:
    CubicBezier(double x1, double y1, double x2, double y2);
    /// The curve's y at the point whose x is `x` (0 and 1 map to themselves).
    [[nodiscard]] double solve(double x) const;

private:
    [[nodiscard]] double sampleX(double t) const { return ((m_ax * t + m_bx) * t + m_cx) * t; }
    [[nodiscard]] double sampleY(double t) const { return ((m_ay * t + m_by) * t + m_cy) * t; }
    [[nodiscard]] double sampleDerivativeX(double t) const { return (3 * m_ax * t + 2 * m_bx) * t + m_cx; }

    double m_ax, m_bx, m_cx;
    double m_ay, m_by, m_cy;
};

} // namespace maps
