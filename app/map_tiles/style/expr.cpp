/*
 * Supplies the default conversions of a tree node and the node for constants. A node that
 * overrides only eval still answers as number, colour or truth by converting its full value. A
 * constant works these out once when built and returns them for any context.
 */
#include "map_tiles/style/expr.h"

#include "map_tiles/style/conversions.h"
#include "map_tiles/style/css_color.h"

namespace maps {

namespace {

class ConstantNode final : public ExprNode {
public:
    // The conversions read m_value, since the parameter is already moved from; m_value must
    // therefore stay declared before them.
    explicit ConstantNode(Value value)
        : m_value(std::move(value))
        , m_number(toNumber(m_value))
        // Read here without the shared colour memory, so that compiling fills it with no texts.
        , m_color(m_value.isText() ? readCssColor(m_value.text()) : toColor(m_value))
        , m_truth(toBoolean(m_value))
    {
    }
    Value eval(const EvalContext&) const override { return m_value; }
    std::optional<double> evalNumber(const EvalContext&) const override { return m_number; }
    std::optional<Color> evalColor(const EvalContext&) const override { return m_color; }
    bool evalBoolean(const EvalContext&) const override { return m_truth; }
    const Value* constantValue() const override { return &m_value; }

private:
    Value m_value;
    std::optional<double> m_number;
    std::optional<Color> m_color;
    bool m_truth;
};

const Value& nullValue()
{
    static const Value null;
    return null;
}

} // namespace

std::optional<double> ExprNode::evalNumber(const EvalContext& context) const
{
    return toNumber(eval(context));
}

std::optional<Color> ExprNode::evalColor(const EvalContext& context) const
{
    return toColor(eval(context));
}

bool ExprNode::evalBoolean(const EvalContext& context) const
{
    return toBoolean(eval(context));
}

const Value* Expr::constantValue() const
{
    // An expression without a node counts as a constant null, so a null pointer here means only
    // "not constant".
    return m_node ? m_node->constantValue() : &nullValue();
}

Expr constExpr(Value value)
{
    return makeExpr<ConstantNode>(std::move(value));
}

} // namespace maps
