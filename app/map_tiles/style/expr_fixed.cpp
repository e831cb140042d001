// Operators of the language that this renderer keeps without their full meaning: they compile
// to fixed results so that styles using them still load.

#include "base/json.h"
#include "map_tiles/style/expr_operators.h"

namespace maps::expr_ops {

namespace {

Expr compileWithin(ExpressionParser& parser, const Json&)
{
    return parser.unsupported(QStringLiteral("within is not supported"));
}

Expr compileNull(ExpressionParser&, const Json&)
{
    return Expr();
}

Expr compileZero(ExpressionParser&, const Json&)
{
    return constExpr(Value(0.0));
}

Expr compileTrue(ExpressionParser&, const Json&)
{
    return constExpr(Value(true));
}

Expr compileLocale(ExpressionParser&, const Json&)
{
    return constExpr(Value(QStringLiteral("en")));
}

} // namespace

void addFixedOperators(OperatorTable& table)
{
    table.emplace("within", compileWithin);
    table.emplace("feature-state", compileNull);
    table.emplace("collator", compileNull);
    table.emplace("heatmap-density", compileZero);
    table.emplace("line-progress", compileZero);
    table.emplace("accumulated", compileZero);
    table.emplace("is-supported-script", compileTrue);
    table.emplace("resolved-locale", compileLocale);
}

} // namespace maps::expr_ops
