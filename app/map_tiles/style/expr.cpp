#include "map_tiles/style/expr.h"

namespace maps {

namespace {

class ConstantNode final : public ExprNode {
public:
    explicit ConstantNode(Value value)
        : m_value(std::move(value))
    {
    }
    Value eval(const EvalContext&) const override { return m_value; }
    const Value* constantValue() const override { return &m_value; }

private:
    Value m_value;
};

const Value& nullValue()
{
    static const Value null;
    return null;
}

} // namespace

const Value* Expr::constantValue() const
{
    return m_node ? m_node->constantValue() : &nullValue();
}

Expr constExpr(Value value)
{
    return makeExpr<ConstantNode>(std::move(value));
}

} // namespace maps
