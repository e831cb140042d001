// Conversions and type tests: to-string, to-number, to-boolean, to-color, typeof, and the
// assertions string, number, boolean, object, array (which fall back to null, never fail).

#include "base/json.h"
#include "map_tiles/style/conversions.h"
#include "map_tiles/style/expr_operators.h"

namespace maps::expr_ops {

namespace {

class ToStringNode final : public ExprNode {
public:
    explicit ToStringNode(Expr value)
        : m_value(std::move(value))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(toStringValue(m_value(context))); }

private:
    Expr m_value;
};

// Tries its arguments in order and stops at the first that converts, so later ones are not
// evaluated. If the first does not convert and the second is 7, the result is 7.
class ToNumberNode final : public ExprNode {
public:
    explicit ToNumberNode(std::vector<Expr> values)
        : m_values(std::move(values))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        for (const Expr& value : m_values) {
            if (const auto number = toNumber(value(context)))
                return Value(*number);
        }
        // Without a convertible argument the result is 0, not null, so an enclosing expression
        // still gets a number.
        return Value(0.0);
    }

private:
    std::vector<Expr> m_values;
};

class ToBooleanNode final : public ExprNode {
public:
    explicit ToBooleanNode(Expr value)
        : m_value(std::move(value))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(toBoolean(m_value(context))); }

private:
    Expr m_value;
};

// Works through its arguments like ToNumberNode, but ends in null because no colour serves as a
// neutral fallback.
class ToColorNode final : public ExprNode {
public:
    explicit ToColorNode(std::vector<Expr> values)
        : m_values(std::move(values))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        for (const Expr& value : m_values) {
            if (const auto color = toColor(value(context)))
                return Value(*color);
        }
        return Value();
    }

private:
    std::vector<Expr> m_values;
};

// Names a value's kind as "typeof" reports it. Integer and Double share one name, so a style
// cannot tell how a number is stored.
QString typeName(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return QStringLiteral("null");
    case Value::Kind::Boolean:
        return QStringLiteral("boolean");
    case Value::Kind::Integer:
    case Value::Kind::Double:
        return QStringLiteral("number");
    case Value::Kind::Text:
        return QStringLiteral("string");
    case Value::Kind::Color:
        return QStringLiteral("color");
    case Value::Kind::Array:
        return QStringLiteral("array");
    case Value::Kind::Object:
        // The switch has no default, so a compiler can warn when a new kind is not handled. Object
        // leaves by break to keep a return after the switch.
        break;
    }
    return QStringLiteral("object");
}

class TypeOf final : public ExprNode {
public:
    explicit TypeOf(Expr value)
        : m_value(std::move(value))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(typeName(m_value(context))); }

private:
    Expr m_value;
};

using KindTest = bool (*)(const Value&);

// Implements the assertions: gives the first argument that already has the wanted kind, unchanged.
// Nothing is converted, unlike in the "to-" operators: for ["number", ["get", "a"], 0] a property
// holding the text "5" fails the test and the result is 0.
class FirstOfKind final : public ExprNode {
public:
    FirstOfKind(KindTest test, std::vector<Expr> values)
        : m_test(test)
        , m_values(std::move(values))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        for (const Expr& value : m_values) {
            Value result = value(context);
            if (m_test(result))
                return result;
        }
        // Null stands for a failed assertion, as evaluation has no way to raise an error.
        return Value();
    }

private:
    KindTest m_test;
    std::vector<Expr> m_values;
};

// Taking the test as a template argument gives each assertion its own plain function with the same
// signature as the other compile functions, so it can go into the operator table without carrying
// state.
template <KindTest Test>
Expr compileAssertion(ExpressionParser& parser, const Json& array)
{
    return makeExpr<FirstOfKind>(Test, argumentsFrom(parser, array, 1));
}

Expr compileToString(ExpressionParser& parser, const Json& array)
{
    return makeExpr<ToStringNode>(parser.argument(array, 1));
}

Expr compileToNumber(ExpressionParser& parser, const Json& array)
{
    return makeExpr<ToNumberNode>(argumentsFrom(parser, array, 1));
}

Expr compileToBoolean(ExpressionParser& parser, const Json& array)
{
    return makeExpr<ToBooleanNode>(parser.argument(array, 1));
}

Expr compileToColor(ExpressionParser& parser, const Json& array)
{
    return makeExpr<ToColorNode>(argumentsFrom(parser, array, 1));
}

Expr compileTypeOf(ExpressionParser& parser, const Json& array)
{
    return makeExpr<TypeOf>(parser.argument(array, 1));
}

// These free functions wrap the member tests because KindTest points to a function taking the
// value as its parameter. They look at the kind alone.
bool isText(const Value& value)
{
    return value.isText();
}
bool isNumber(const Value& value)
{
    return value.isNumber();
}
bool isBoolean(const Value& value)
{
    return value.isBoolean();
}
bool isObject(const Value& value)
{
    return value.isObject();
}
// Accepts an array whatever its length and item kinds.
bool isArray(const Value& value)
{
    return value.isArray();
}

} // namespace

// Registers the converting operators and the assertions side by side. "to-number" and "number"
// differ in outcome: the first converts and falls back to 0, the second only selects and falls
// back to null.
void addConversionOperators(OperatorTable& table)
{
    table.emplace("to-string", compileToString);
    table.emplace("to-number", compileToNumber);
    table.emplace("to-boolean", compileToBoolean);
    table.emplace("to-color", compileToColor);
    table.emplace("typeof", compileTypeOf);
    table.emplace("string", compileAssertion<isText>);
    table.emplace("number", compileAssertion<isNumber>);
    table.emplace("boolean", compileAssertion<isBoolean>);
    table.emplace("object", compileAssertion<isObject>);
    table.emplace("array", compileAssertion<isArray>);
}

} // namespace maps::expr_ops
