// Arithmetic: + * - / % ^ min max, the one-operand functions and the constants e, pi, ln2.
// Results that are not finite give null, "/" and "%" by zero give null, "%" is Euclidean.

#include "base/json.h"
#include "map_tiles/style/conversions.h"
#include "map_tiles/style/expr_operators.h"

#include <cmath>

namespace maps::expr_ops {

namespace {

// Compiles arithmetic expressions into nodes that ask their operands for numbers, and gives null
// when an operand has none. Fold covers operators with any number of operands, Binary those with
// two, and Unary applies a plain function pointer to one. The compile templates take the kind or
// the function as a template argument, so each operator gets its own function that fits the
// table's pointer type. The named constants skip the nodes and compile straight to constant
// expressions.
Value finiteOrNull(double value)
{
    return std::isfinite(value) ? Value(value) : Value();
}

enum class FoldKind { Sum, Product, Min, Max };

class Fold final : public ExprNode {
public:
    Fold(FoldKind kind, std::vector<Expr> values)
        : m_kind(kind)
        , m_values(std::move(values))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        const auto result = fold(context);
        return result ? Value(*result) : Value();
    }
    std::optional<double> evalNumber(const EvalContext& context) const override
    {
        const auto result = fold(context);
        return result ? finiteNumber(*result) : std::nullopt;
    }

private:
    // Reduces the operands from left to right. The first one without a number ends the fold with
    // no result, and the operands after it are not evaluated.
    std::optional<double> fold(const EvalContext& context) const
    {
        // Sum and product start from their neutral values, so ["+"] gives 0 and ["*"] gives 1. For
        // min and max the 0 is only a placeholder.
        double result = m_kind == FoldKind::Product ? 1.0 : 0.0;
        bool first = true;
        for (const Expr& value : m_values) {
            const auto number = value.evalNumber(context);
            if (!number)
                return std::nullopt;
            switch (m_kind) {
            case FoldKind::Sum:
                result += *number;
                break;
            case FoldKind::Product:
                result *= *number;
                break;
            case FoldKind::Min:
                // The first operand replaces the placeholder. Without that, the minimum of 3 and 5
                // would come out as 0, and so would the maximum of -3 and -5.
                result = first ? *number : std::min(result, *number);
                break;
            case FoldKind::Max:
                result = first ? *number : std::max(result, *number);
                break;
            }
            first = false;
        }
        // With no operands, result still holds the placeholder 0, which is not a minimum or
        // maximum of anything.
        if (first && (m_kind == FoldKind::Min || m_kind == FoldKind::Max))
            return std::nullopt;
        return result;
    }

    FoldKind m_kind;
    std::vector<Expr> m_values;
};

enum class BinaryKind { Minus, Divide, Remainder, Power };

class Binary final : public ExprNode {
public:
    Binary(BinaryKind kind, Expr a, Expr b)
        : m_kind(kind)
        , m_a(std::move(a))
        , m_b(std::move(b))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        // Going through evalNumber keeps both ways of evaluating under the same rules for missing
        // operands and zero divisors.
        const auto result = evalNumber(context);
        return result ? Value(*result) : Value();
    }
    // Arithmetic inside paint properties ("circle-radius": 2 + rank / 10) asks for numbers: no
    // value is built on the way.
    std::optional<double> evalNumber(const EvalContext& context) const override
    {
        const auto a = m_a.evalNumber(context);
        const auto b = m_b.evalNumber(context);
        if (!a || !b)
            return std::nullopt;
        double result = 0;
        switch (m_kind) {
        case BinaryKind::Minus:
            result = *a - *b;
            break;
        case BinaryKind::Divide:
            // The test also catches -0.0, which compares equal to 0.
            if (*b == 0)
                return std::nullopt;
            result = *a / *b;
            break;
        case BinaryKind::Remainder:
            if (*b == 0)
                return std::nullopt;
            // fmod takes the sign of the dividend, so a negative result is moved up by the size of
            // the divisor: for -7 and 3 it gives -1, and -1 + 3 = 2. For 7 and -3 it gives 1,
            // which stays. Using fabs keeps the shift upwards for negative divisors too.
            result = std::fmod(*a, *b);
            if (result < 0)
                result += std::fabs(*b);
            break;
        case BinaryKind::Power:
            result = std::pow(*a, *b);
            break;
        }
        // Catches what the cases above let through, such as a power that overflows, or a negative
        // base with a fractional exponent, for which pow gives NaN.
        return finiteNumber(result);
    }

private:
    BinaryKind m_kind;
    Expr m_a;
    Expr m_b;
};

using UnaryFunction = double (*)(double);

class Unary final : public ExprNode {
public:
    Unary(UnaryFunction function, Expr value)
        : m_function(function)
        , m_value(std::move(value))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        // An operand that does not convert to a number gives null, and the function is not called.
        const auto number = toNumber(m_value(context));
        // The functions below do not check their range. They rely on this step: the square root of
        // -1 is NaN and the logarithm of 0 is minus infinity, and both become null here.
        return number ? finiteOrNull(m_function(*number)) : Value();
    }

private:
    UnaryFunction m_function;
    Expr m_value;
};

double negate(double x)
{
    return -x;
}
// The standard functions are overloaded by type; these wrappers give each one a single
// double(double) address to pass as a template argument.
double absolute(double x)
{
    return std::fabs(x);
}
double ceiling(double x)
{
    return std::ceil(x);
}
double floorOf(double x)
{
    return std::floor(x);
}
// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(x + 0.5)
// would give -2.
double roundHalfAway(double x)
{
    return std::round(x);
}
double squareRoot(double x)
{
    return std::sqrt(x);
}
double naturalLog(double x)
{
    return std::log(x);
}
// Change of base, dividing by ln 2: for 8 that is about 2.0794 / 0.6931 = 3.
double log2Of(double x)
{
    return std::log(x) / 0.6931471805599453;
}
double log10Of(double x)
{
    return std::log(x) / 2.302585092994046;
}
// Angles are in radians here and in the other trigonometric functions, including the results of
// the inverse ones.
double sine(double x)
{
    return std::sin(x);
}
double cosine(double x)
{
    return std::cos(x);
}
double tangent(double x)
{
    return std::tan(x);
}
// Defined for -1 to 1 only, like arcCosine; outside that range the result is NaN.
double arcSine(double x)
{
    return std::asin(x);
}
double arcCosine(double x)
{
    return std::acos(x);
}
double arcTangent(double x)
{
    return std::atan(x);
}

template <FoldKind Kind>
Expr compileFold(ExpressionParser& parser, const Json& array)
{
    return makeExpr<Fold>(Kind, argumentsFrom(parser, array, 1));
}

Expr compileMinus(ExpressionParser& parser, const Json& array)
{
    // The size counts the operator itself, so 2 means a single operand: ["-", 5] gives -5, while
    // ["-", 7, 2] goes on to the subtraction and gives 5.
    if (array.size() == 2)
        return makeExpr<Unary>(negate, parser.argument(array, 1));
    // Further arguments are ignored, but still compiled for their warnings.
    Expr a = parser.argument(array, 1);
    Expr b = parser.argument(array, 2);
    for (std::size_t i = 3; i < array.size(); ++i)
        (void)parser.parse(array[i]);
    return makeExpr<Binary>(BinaryKind::Minus, std::move(a), std::move(b));
}

template <BinaryKind Kind>
Expr compileBinary(ExpressionParser& parser, const Json& array)
{
    // Named locals fix the order of compiling, left operand first. C++ leaves the order of
    // evaluation open for calls written inside one argument list.
    Expr a = parser.argument(array, 1);
    Expr b = parser.argument(array, 2);
    return makeExpr<Binary>(Kind, std::move(a), std::move(b));
}

template <UnaryFunction Function>
Expr compileUnary(ExpressionParser& parser, const Json& array)
{
    return makeExpr<Unary>(Function, parser.argument(array, 1));
}

Expr compileE(ExpressionParser&, const Json&)
{
    return constExpr(Value(2.718281828459045));
}
Expr compilePi(ExpressionParser&, const Json&)
{
    return constExpr(Value(3.141592653589793));
}
Expr compileLn2(ExpressionParser&, const Json&)
{
    return constExpr(Value(0.6931471805599453));
}

} // namespace

// Each template instance listed here is a separate function. "-" has a compiler of its own because
// its operand count decides between Unary and Binary.
void addMathOperators(OperatorTable& table)
{
    table.emplace("+", compileFold<FoldKind::Sum>);
    table.emplace("*", compileFold<FoldKind::Product>);
    table.emplace("min", compileFold<FoldKind::Min>);
    table.emplace("max", compileFold<FoldKind::Max>);
    table.emplace("-", compileMinus);
    table.emplace("/", compileBinary<BinaryKind::Divide>);
    table.emplace("%", compileBinary<BinaryKind::Remainder>);
    table.emplace("^", compileBinary<BinaryKind::Power>);
    table.emplace("abs", compileUnary<absolute>);
    table.emplace("ceil", compileUnary<ceiling>);
    table.emplace("floor", compileUnary<floorOf>);
    table.emplace("round", compileUnary<roundHalfAway>);
    table.emplace("sqrt", compileUnary<squareRoot>);
    table.emplace("ln", compileUnary<naturalLog>);
    table.emplace("log2", compileUnary<log2Of>);
    table.emplace("log10", compileUnary<log10Of>);
    table.emplace("sin", compileUnary<sine>);
    table.emplace("cos", compileUnary<cosine>);
    table.emplace("tan", compileUnary<tangent>);
    table.emplace("asin", compileUnary<arcSine>);
    table.emplace("acos", compileUnary<arcCosine>);
    table.emplace("atan", compileUnary<arcTangent>);
    table.emplace("e", compileE);
    table.emplace("pi", compilePi);
    table.emplace("ln2", compileLn2);
}

} // namespace maps::expr_ops
