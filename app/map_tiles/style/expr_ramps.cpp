// Stops over an input: "interpolate" (and its colour-space variants, which blend in sRGB like
// it) and "step".

#include "base/json.h"
#include "map_tiles/style/conversions.h"
#include "map_tiles/style/expr_operators.h"
#include "map_tiles/style/interpolation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

namespace maps::expr_ops {

namespace {

class Interpolate final : public ExprNode {
public:
    Interpolate(Expr input, std::vector<double> stops, std::vector<Expr> outputs, double base, std::optional<CubicBezier> easing)
        : m_input(std::move(input))
        , m_stops(std::move(stops))
        , m_outputs(std::move(outputs))
        , m_base(base)
        , m_easing(easing)
    {
        if (m_base != 1)
            m_denominators = inverseDenominators(m_stops, m_base);
    }

    Value eval(const EvalContext& context) const override
    {
        const auto x = m_input.evalNumber(context);
        if (!x)
            return Value();
        if (*x <= m_stops.front())
            return m_outputs.front()(context);
        if (*x >= m_stops.back())
            return m_outputs.back()(context);
        const auto [i, t] = place(*x);
        return interpolateValues(m_outputs[i - 1](context), m_outputs[i](context), t);
    }

    std::optional<double> evalNumber(const EvalContext& context) const override
    {
        const auto x = m_input.evalNumber(context);
        if (!x)
            return std::nullopt;
        if (*x <= m_stops.front())
            return m_outputs.front().evalNumber(context);
        if (*x >= m_stops.back())
            return m_outputs.back().evalNumber(context);
        const auto [i, t] = place(*x);
        const auto low = m_outputs[i - 1].evalNumber(context);
        const auto high = m_outputs[i].evalNumber(context);
        if (!low || !high) // not two numbers: the general blend decides
            return toNumber(interpolateValues(m_outputs[i - 1](context), m_outputs[i](context), t));
        const double blended = *low + (*high - *low) * t;
        return finiteNumber(blended);
    }

private:
    struct Place {
        std::size_t upper; // the first stop above the input
        double factor;
    };

    // The interval and factor of an `x` strictly inside the stops. The renderer asks at one zoom
    // for feature after feature, and an exponential or eased factor costs a power or a curve
    // solve: the last input's place is remembered. Like the zoom memory of style properties, it
    // is written without a lock: expressions are evaluated on the rendering thread only.
    Place place(double x) const
    {
        const auto bits = std::bit_cast<quint64>(x); // the same input, sign of zero included
        if (!m_placed || bits != m_placedInput) {
            const std::size_t i = upperStop(x);
            m_place = {i, factor(i, x)};
            m_placedInput = bits;
            m_placed = true;
        }
        return m_place;
    }

    // The first stop above `x`, for an `x` strictly inside the stops.
    std::size_t upperStop(double x) const
    {
        std::size_t i = 1;
        while (i < m_stops.size() && m_stops[i] < x)
            ++i;
        return i;
    }

    double factor(std::size_t i, double x) const
    {
        const double t = std::clamp(intervalFactor(m_stops, i - 1, m_base != 1 ? &m_denominators : nullptr, x, m_base), 0.0, 1.0);
        return m_easing ? m_easing->solve(t) : t;
    }

    Expr m_input;
    std::vector<double> m_stops;
    std::vector<Expr> m_outputs;
    double m_base;
    std::optional<CubicBezier> m_easing;
    std::vector<double> m_denominators;
    mutable bool m_placed = false;
    mutable quint64 m_placedInput = 0;
    mutable Place m_place {};
};

class Step final : public ExprNode {
public:
    Step(Expr input, std::vector<double> stops, std::vector<Expr> outputs)
        : m_input(std::move(input))
        , m_stops(std::move(stops))
        , m_outputs(std::move(outputs))
    {
    }

    Value eval(const EvalContext& context) const override { return choose(context)(context); }
    std::optional<double> evalNumber(const EvalContext& context) const override { return choose(context).evalNumber(context); }
    std::optional<Color> evalColor(const EvalContext& context) const override { return choose(context).evalColor(context); }

private:
    const Expr& choose(const EvalContext& context) const
    {
        const auto x = m_input.evalNumber(context);
        if (!x)
            return m_outputs.front();
        std::size_t i = 0;
        while (i < m_stops.size() && *x >= m_stops[i])
            ++i;
        return m_outputs[i];
    }

    Expr m_input;
    std::vector<double> m_stops;
    std::vector<Expr> m_outputs; // the base output, then one per stop
};

// A stop input is taken as written, not compiled; what does not convert counts as 0.
double stopInput(const Json& json)
{
    return toNumber(valueFromJson(json)).value_or(0.0);
}

void readStops(ExpressionParser& parser, const Json& array, std::size_t first, std::vector<double>& stops, std::vector<Expr>& outputs)
{
    for (std::size_t i = first; i + 1 < array.size(); i += 2) {
        stops.push_back(stopInput(array[i]));
        outputs.push_back(parser.parse(array[i + 1]));
    }
}

Expr compileInterpolate(ExpressionParser& parser, const Json& array)
{
    if (array.size() < 5)
        return parser.unsupported(QStringLiteral("interpolate needs stops"));
    double base = 1;
    std::optional<CubicBezier> easing;
    const Json& type = array[1];
    if (type.is_array() && !type.empty()) {
        const Json& name = type[0];
        if (name == "exponential") {
            if (type.size() > 1)
                base = toNumber(valueFromJson(type[1])).value_or(1.0);
        } else if (name == "cubic-bezier" && type.size() >= 5) {
            const auto control = [&type](std::size_t i, double fallback) { return toNumber(valueFromJson(type[i])).value_or(fallback); };
            easing.emplace(control(1, 0), control(2, 0), control(3, 1), control(4, 1));
        }
    }
    Expr input = parser.parse(array[2]);
    std::vector<double> stops;
    std::vector<Expr> outputs;
    readStops(parser, array, 3, stops, outputs);
    return makeExpr<Interpolate>(std::move(input), std::move(stops), std::move(outputs), base, easing);
}

Expr compileStep(ExpressionParser& parser, const Json& array)
{
    if (array.size() < 3)
        return parser.unsupported(QStringLiteral("step needs input and base output"));
    Expr input = parser.parse(array[1]);
    std::vector<double> stops;
    std::vector<Expr> outputs {parser.parse(array[2])};
    readStops(parser, array, 3, stops, outputs);
    return makeExpr<Step>(std::move(input), std::move(stops), std::move(outputs));
}

} // namespace

void addRampOperators(OperatorTable& table)
{
    table.emplace("interpolate", compileInterpolate);
    table.emplace("interpolate-hcl", compileInterpolate);
    table.emplace("interpolate-lab", compileInterpolate);
    table.emplace("step", compileStep);
}

} // namespace maps::expr_ops
