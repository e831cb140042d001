// Texts: concat, format, upcase, downcase, image.

#include "base/json.h"
#include "map_tiles/style/conversions.h"
#include "map_tiles/style/expr_operators.h"

namespace maps::expr_ops {

namespace {

// Evaluates the parts from left to right in one context and turns each result into text before
// appending it. With no parts the result is still a text, not null.
class Concat final : public ExprNode {
public:
    explicit Concat(std::vector<Expr> parts)
        : m_parts(std::move(parts))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        QString joined;
        for (const Expr& part : m_parts)
            joined += toStringValue(part(context));
        return Value(joined);
    }

private:
    std::vector<Expr> m_parts;
};

class ChangeCase final : public ExprNode {
public:
    ChangeCase(Expr value, bool upper)
        : m_value(std::move(value))
        , m_upper(upper)
    {
    }
    Value eval(const EvalContext& context) const override
    {
        // QString's case mapping is Unicode's, independent of the locale.
        const QString text = toStringValue(m_value(context));
        return Value(m_upper ? text.toUpper() : text.toLower());
    }

private:
    Expr m_value;
    bool m_upper;
};

class ImageName final : public ExprNode {
public:
    explicit ImageName(Expr name)
        : m_name(std::move(name))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(toStringValue(m_name(context))); }

private:
    Expr m_name;
};

// Arrays and objects are left out because they may compile to operator calls or legacy functions,
// whose results can depend on the zoom or the feature.
bool isPlainScalar(const Json& json)
{
    return json.is_null() || json.is_number() || json.is_boolean() || json.is_string();
}

// The pointers refer to elements of the caller's JSON array, which must outlive this call; the
// compiled expressions are what the result keeps.
Expr joinParts(ExpressionParser& parser, const std::vector<const Json*>& parts)
{
    const bool allPlain = std::all_of(parts.begin(), parts.end(), [](const Json* part) { return isPlainScalar(*part); });
    std::vector<Expr> compiled;
    compiled.reserve(parts.size());
    for (const Json* part : parts)
        compiled.push_back(parser.parse(*part));
    if (allPlain) {
        // Every part is written as a plain value: join once now.
        QString joined;
        // The zoom of 0 is a mere filler: parts written as plain values compile to constants or
        // null, which read nothing from the context.
        const EvalContext none(0);
        for (const Expr& part : compiled)
            joined += toStringValue(part(none));
        return constExpr(Value(joined));
    }
    return makeExpr<Concat>(std::move(compiled));
}

Expr compileConcat(ExpressionParser& parser, const Json& array)
{
    std::vector<const Json*> parts;
    // Element 0 is the operator's own name, so the parts start at 1.
    for (std::size_t i = 1; i < array.size(); ++i)
        parts.push_back(&array[i]);
    return joinParts(parser, parts);
}

Expr compileFormat(ExpressionParser& parser, const Json& array)
{
    // Section options (font, scale, colour) are objects; only the texts are kept.
    std::vector<const Json*> parts;
    for (std::size_t i = 1; i < array.size(); ++i) {
        // For ["format", "a", {"font-scale": 0.8}, "b"] elements 1 and 3 remain. The skipped
        // objects are never parsed, so properties they mention are not recorded on the parser.
        if (!array[i].is_object())
            parts.push_back(&array[i]);
    }
    return joinParts(parser, parts);
}

Expr compileUpcase(ExpressionParser& parser, const Json& array)
{
    return makeExpr<ChangeCase>(parser.argument(array, 1), true);
}

Expr compileDowncase(ExpressionParser& parser, const Json& array)
{
    return makeExpr<ChangeCase>(parser.argument(array, 1), false);
}

// The result is the image's name as text; no sprite is looked up at this point.
Expr compileImage(ExpressionParser& parser, const Json& array)
{
    return makeExpr<ImageName>(parser.argument(array, 1));
}

} // namespace

void addTextOperators(OperatorTable& table)
{
    table.emplace("concat", compileConcat);
    table.emplace("format", compileFormat);
    table.emplace("upcase", compileUpcase);
    table.emplace("downcase", compileDowncase);
    table.emplace("image", compileImage);
}

} // namespace maps::expr_ops
