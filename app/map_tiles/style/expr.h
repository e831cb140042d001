#pragma once

// A compiled style expression: an immutable tree of nodes, built once when the style is read
// and evaluated many times per zoom and feature. Evaluation never fails; a value that does not
// fit gives null.

#include "map_tiles/style/eval_context.h"
#include "map_tiles/style/value.h"

#include <memory>
#include <optional>

namespace maps {

/// One node kind of the compiled tree.
class ExprNode {
public:
    virtual ~ExprNode() = default;
    [[nodiscard]] virtual Value eval(const EvalContext& context) const = 0;
    /// `toNumber(eval(context))`; nodes that can tell it without building the value override it.
    [[nodiscard]] virtual std::optional<double> evalNumber(const EvalContext& context) const;
    /// `toColor(eval(context))`; nodes that can tell it without building the value override it
    /// (a constant reads its colour text once, a choice asks only the branch it takes).
    [[nodiscard]] virtual std::optional<Color> evalColor(const EvalContext& context) const;
    /// `toBoolean(eval(context))`; nodes that decide a truth (filters, comparisons, sets) override
    /// it, so that a filter of several of them passes truths along instead of building values.
    [[nodiscard]] virtual bool evalBoolean(const EvalContext& context) const;
    /// The node's value when it is a constant, so that callers can fold it while compiling.
    [[nodiscard]] virtual const Value* constantValue() const { return nullptr; }
};

class Expr {
public:
    /// The expression that always gives null.
    Expr() = default;
    explicit Expr(std::shared_ptr<const ExprNode> node)
        : m_node(std::move(node))
    {
    }

    [[nodiscard]] Value operator()(const EvalContext& context) const { return m_node ? m_node->eval(context) : Value(); }
    [[nodiscard]] Value eval(const EvalContext& context) const { return (*this)(context); }
    /// The result as a number, as `toNumber` converts it.
    [[nodiscard]] std::optional<double> evalNumber(const EvalContext& context) const { return m_node ? m_node->evalNumber(context) : std::nullopt; }
    /// The result as a colour, as `toColor` converts it.
    [[nodiscard]] std::optional<Color> evalColor(const EvalContext& context) const { return m_node ? m_node->evalColor(context) : std::nullopt; }
    /// The result's truth, as `toBoolean` converts it (null is false).
    [[nodiscard]] bool evalBoolean(const EvalContext& context) const { return m_node && m_node->evalBoolean(context); }
    [[nodiscard]] bool isNull() const { return !m_node; }
    /// The value when this expression is a constant (null constants included), else none.
    [[nodiscard]] const Value* constantValue() const;
    [[nodiscard]] const ExprNode* node() const { return m_node.get(); }

private:
    std::shared_ptr<const ExprNode> m_node;
};

/// An expression that always gives `value`.
[[nodiscard]] Expr constExpr(Value value);

/// Makes a node of kind `Node` into an expression.
template <typename Node, typename... Args>
[[nodiscard]] Expr makeExpr(Args&&... args)
{
    return Expr(std::make_shared<const Node>(std::forward<Args>(args)...));
}

} // namespace maps
