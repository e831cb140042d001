// Colours: rgb, rgba, to-rgba.

#include "base/json.h"
#include "map_tiles/style/conversions.h"
#include "map_tiles/style/expr_operators.h"

namespace maps::expr_ops {

namespace {

// A colour with at least one channel that was not a plain number at compile time, or with too few
// channels. The list is rebuilt and checked by colorFromList on each evaluation; a refused list
// gives null.
class Rgba final : public ExprNode {
public:
    explicit Rgba(std::vector<Expr> channels)
        : m_channels(std::move(channels))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        ValueArray values;
        values.reserve(m_channels.size());
        for (const Expr& channel : m_channels)
            values.push_back(channel(context));
        const auto color = colorFromList(values);
        return color ? Value(*color) : Value();
    }

private:
    std::vector<Expr> m_channels;
};

class ToRgba final : public ExprNode {
public:
    explicit ToRgba(Expr color)
        : m_color(std::move(color))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        const auto color = toColor(m_color(context));
        if (!color)
            return Value();
        // Red, green and blue are scaled from fractions to 255 without rounding, so 0.5 gives
        // 127.5; alpha is passed on as stored.
        return Value::array({Value(color->r * 255), Value(color->g * 255), Value(color->b * 255), Value(color->a)});
    }

private:
    Expr m_color;
};

Expr compileRgb(ExpressionParser& parser, const Json& array)
{
    // Three or four channels; anything beyond the fourth is not a channel.
    const std::size_t end = std::min<std::size_t>(array.size(), 5);
    // The operator name is element 0, so three channels need a size of 4: for ["rgb", 255, 0, 0]
    // the loop checks elements 1 to 3.
    bool allNumbers = array.size() >= 4;
    for (std::size_t i = 1; i < end; ++i)
        allNumbers = allNumbers && array[i].is_number();
    if (allNumbers) {
        ValueArray values;
        for (std::size_t i = 1; i < end; ++i)
            values.push_back(Value(array[i].get<double>()));
        const auto color = colorFromList(values);
        // The colour is folded here once; a refused list becomes the null expression, matching
        // what Rgba gives at evaluation.
        return color ? constExpr(Value(*color)) : Expr();
    }
    std::vector<Expr> channels;
    for (std::size_t i = 1; i < end; ++i)
        channels.push_back(parser.parse(array[i]));
    return makeExpr<Rgba>(std::move(channels));
}

Expr compileToRgba(ExpressionParser& parser, const Json& array)
{
    return makeExpr<ToRgba>(parser.argument(array, 1));
}

} // namespace

void addColorOperators(OperatorTable& table)
{
    table.emplace("rgb", compileRgb);
    // Both names share one compiler, since the number of elements decides whether there is an
    // alpha, not the name.
    table.emplace("rgba", compileRgb);
    table.emplace("to-rgba", compileToRgba);
}

} // namespace maps::expr_ops
