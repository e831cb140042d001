// The older function objects of map styles ({"stops": [...], "base", "property", "type",
// "default"}): zoom and property functions, compiled once into the same expression trees.

#include "base/json.h"
#include "map_tiles/style/conversions.h"
#include "map_tiles/style/expression_parser.h"
#include "map_tiles/style/interpolation.h"

#include <unordered_map>

namespace maps {

namespace {

// The function's input: the named property when there is one, else the zoom.
class FunctionInput {
public:
    explicit FunctionInput(std::optional<QString> property)
        : m_property(std::move(property))
    {
    }
    // A feature lacking the property gives null, never the zoom; the nodes below decide what null
    // leads to.
    [[nodiscard]] Value value(const EvalContext& context) const
    {
        if (!m_property)
            return Value(context.zoom());
        const Value* found = context.properties().find(*m_property);
        return found ? *found : Value();
    }

private:
    std::optional<QString> m_property;
};

// Picks an output by exact key instead of by range. Table keys must be matchKey results, as the
// input is converted the same way before the lookup; an input with no entry gives the default.
class Categorical final : public ExprNode {
public:
    using Table = std::unordered_map<Value, Value, ValueKeyHash, ValueKeyEqual>;
    Categorical(FunctionInput input, Table outputs, Value fallback)
        : m_input(std::move(input))
        , m_outputs(std::move(outputs))
        , m_default(std::move(fallback))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        const auto it = m_outputs.find(matchKey(m_input.value(context)));
        return it == m_outputs.end() ? m_default : it->second;
    }

private:
    FunctionInput m_input;
    Table m_outputs;
    Value m_default;
};

// Expects at least one stop, inputs in rising order and one output per input. Inputs outside the
// range take the nearest end's output, and only an input that is not a number gives the default.
class StopFunction final : public ExprNode {
public:
    StopFunction(FunctionInput input, std::vector<double> stops, std::vector<Value> outputs, Value fallback, bool interval, double base)
        : m_input(std::move(input))
        , m_stops(std::move(stops))
        , m_outputs(std::move(outputs))
        , m_default(std::move(fallback))
        , m_interval(interval)
        , m_base(base)
    {
        // Prepared once per function, and only where eval will use it: interval functions do not
        // blend, and base 1 is handled linearly.
        if (!m_interval && m_base != 1)
            m_denominators = inverseDenominators(m_stops, m_base);
    }
    Value eval(const EvalContext& context) const override
    {
        const auto x = toNumber(m_input.value(context));
        if (!x)
            return m_default;
        if (*x <= m_stops.front())
            return m_outputs.front();
        if (*x >= m_stops.back())
            return m_outputs.back();
        // With stops 5, 10, 15 and x = 10, i ends at 2, so an interval function returns the output
        // of stop 10: a stop's own input belongs to the interval it opens.
        std::size_t i = 1;
        while (i < m_stops.size() && m_stops[i] <= *x)
            ++i;
        // Stop i is the first whose input is greater than x.
        if (m_interval)
            return m_outputs[i - 1];
        // For stops 10 and 14, base 2 and x = 12 the factor is (4-1)/(16-1) = 0.2, so outputs 1
        // and 6 blend to 2.
        const double t = std::clamp(intervalFactor(m_stops, i - 1, m_base != 1 ? &m_denominators : nullptr, *x, m_base), 0.0, 1.0);
        return interpolateValues(m_outputs[i - 1], m_outputs[i], t);
    }

private:
    FunctionInput m_input;
    std::vector<double> m_stops;
    std::vector<Value> m_outputs;
    Value m_default;
    bool m_interval;
    double m_base;
    std::vector<double> m_denominators;
};

class Identity final : public ExprNode {
public:
    Identity(FunctionInput input, Value fallback)
        : m_input(std::move(input))
        , m_default(std::move(fallback))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        Value value = m_input.value(context);
        // Only null brings in the default; any other value passes through unchanged, whatever its
        // type.
        return value.isNull() ? m_default : value;
    }

private:
    FunctionInput m_input;
    Value m_default;
};

} // namespace

// Tries the forms in a fixed order: usable stops first, then "identity", then a plain constant
// object, and finally a warning with a null result. Stops therefore win even if the type is
// "identity".
Expr ExpressionParser::parseLegacyFunction(const Json& object)
{
    const Json& stops = core::field(object, "stops");
    const Json& propertyJson = core::field(object, "property");
    const Json& typeJson = core::field(object, "type");
    const Value fallback = valueFromJson(core::field(object, "default"));

    std::optional<QString> property;
    // Tests for presence rather than null, so an explicit null "property" is also refused.
    if (object.contains("property")) {
        if (!propertyJson.is_string())
            throw StyleCompileError("legacy function \"property\" must be a text");
        property = jsonText(propertyJson);
    }

    if (stops.is_array() && !stops.empty()) {
        // A missing or non-numeric base means 1, which is linear.
        const double base = toNumber(valueFromJson(core::field(object, "base"))).value_or(1.0);
        if (object.contains("type") && !typeJson.is_string())
            throw StyleCompileError("legacy function \"type\" must be a text");
        const std::string type = typeJson.is_string() ? typeJson.get<std::string>() : std::string("exponential");
        if (property)
            refPropName(*property);

        std::vector<Value> keys;
        std::vector<double> inputs;
        std::vector<Value> outputs;
        for (const auto& stop : stops) {
            // Malformed stops are skipped whole, which keeps the three lists the same length and
            // their indexes matched.
            if (!stop.is_array() || stop.size() < 2)
                continue;
            keys.push_back(valueFromJson(stop[0]));
            // A key that is not a number counts as 0 here. Categorical functions are unaffected,
            // since they match on `keys`.
            inputs.push_back(toNumber(keys.back()).value_or(0.0));
            outputs.push_back(valueFromJson(stop[1]));
        }
        // The property was recorded above, so the value still counts as feature dependent although
        // the result is constant.
        if (inputs.empty())
            return constExpr(fallback);

        FunctionInput input(property);
        if (type == "categorical") {
            Categorical::Table table;
            for (std::size_t i = 0; i < keys.size(); ++i)
                table.emplace(matchKey(keys[i]), outputs[i]); // the first stop of a key stays
            return makeExpr<Categorical>(std::move(input), std::move(table), fallback);
        }
        return makeExpr<StopFunction>(std::move(input), std::move(inputs), std::move(outputs), fallback, type == "interval", base);
    }

    // Without a property the input is the zoom, so the function yields the zoom itself.
    if (typeJson == "identity") {
        if (property)
            refPropName(*property);
        return makeExpr<Identity>(FunctionInput(property), fallback);
    }
    // Lacking all three fields, the object is taken as a constant map, even when it holds an empty
    // "stops".
    if (!object.contains("type") && !object.contains("property") && !object.contains("default"))
        return constExpr(valueFromJson(object));
    return unsupported(QStringLiteral("unsupported legacy function ") + toStringValue(valueFromJson(object)));
}

} // namespace maps
