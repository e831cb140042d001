/*
 * Turns style JSON into expression trees by looking at the JSON type of each value. Arrays headed
 * by a text go through parseOperator to a compile function found in a table of operator families,
 * and that function calls back into the parser for its arguments, so nesting is handled by
 * recursion. Along the way the parser gathers property names, warnings and a flag for feature
 * dependence, which add up over all values compiled with the same instance. Constants are
 * converted by valueFromJson, which never evaluates what it finds.
 */
#include "map_tiles/style/expression_parser.h"

#include "base/json.h"
#include "map_tiles/style/expr_operators.h"

#include <limits>

namespace maps {

// The value must be a text: get_ref throws a type error for any other JSON type, so callers check
// is_string first.
QString jsonText(const Json& json)
{
    return QString::fromStdString(json.get_ref<const std::string&>());
}

Value valueFromJson(const Json& json)
{
    switch (json.type()) {
    case Json::value_t::boolean:
        return Value(json.get<bool>());
    case Json::value_t::number_integer:
        return Value(static_cast<qint64>(json.get<std::int64_t>()));
    // The JSON library stores non-negative integers as unsigned. Those that fit become qint64 like
    // the signed ones; 9223372036854775808, one past the largest qint64, becomes a double instead
    // of wrapping to a negative number.
    case Json::value_t::number_unsigned: {
        const auto number = json.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return Value(static_cast<qint64>(number));
        return Value(static_cast<double>(number));
    }
    case Json::value_t::number_float:
        return Value(json.get<double>());
    case Json::value_t::string:
        return Value(jsonText(json));
    case Json::value_t::array: {
        ValueArray items;
        items.reserve(json.size());
        for (const auto& item : json)
            items.push_back(valueFromJson(item));
        return Value::array(std::move(items));
    }
    case Json::value_t::object: {
        auto map = std::make_shared<ValueMap>();
        for (const auto& [key, item] : json.items())
            map->insert(QString::fromStdString(key), valueFromJson(item));
        return Value(MapRef(std::move(map)));
    }
    default:
        return Value();
    }
}

Expr ExpressionParser::parse(const Json& value)
{
    switch (value.type()) {
    // This differs from valueFromJson: a bare 5 becomes 5.0 here, while the 5 inside the constant
    // list [5, 6] stays an integer.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // A bare number in an expression is a double constant.
        return constExpr(Value(value.get<double>()));
    case Json::value_t::boolean:
    case Json::value_t::string:
        return constExpr(valueFromJson(value));
    case Json::value_t::object:
        return parseLegacyFunction(value);
    case Json::value_t::array:
        if (value.empty())
            return unsupported(QStringLiteral("empty expression"));
        // So ["a", "b"] is a call of operator "a" and gives a warning if there is none, while [1,
        // 2] is a constant.
        if (value.front().is_string())
            return parseOperator(value);
        // A list that does not start with an operator is a constant, left unevaluated.
        return constExpr(valueFromJson(value));
    default:
        return Expr();
    }
}

ExpressionParser::PropertyExpression ExpressionParser::parseForProperty(const Json& value)
{
    // The flag is cleared to observe this value alone, then merged back. If an earlier value read
    // feature data and this one reads only the zoom, zoomOnly is true here and the parser's flag
    // still ends up true. Property names and warnings are not reset.
    const bool saved = m_featureDependent;
    m_featureDependent = false;
    PropertyExpression result;
    result.expression = parse(value);
    result.zoomOnly = !m_featureDependent;
    m_featureDependent = saved || m_featureDependent;
    return result;
}

void ExpressionParser::refProp(const Json& key)
{
    m_featureDependent = true;
    if (key.is_string())
        m_propertyNames.insert(jsonText(key));
    else
        m_needsAllProperties = true;
}

void ExpressionParser::refPropName(const QString& name)
{
    m_featureDependent = true;
    m_propertyNames.insert(name);
}

Expr ExpressionParser::unsupported(const QString& message)
{
    m_warnings.append(message);
    return Expr();
}

Expr ExpressionParser::argument(const Json& array, std::size_t index)
{
    if (index >= array.size())
        return Expr();
    return parse(array[index]);
}

Expr ExpressionParser::parseOperator(const Json& array)
{
    const std::string& name = array.front().get_ref<const std::string&>();
    // The compile function gets the whole array, name included, so its arguments begin at index 1.
    if (const auto compiler = expr_ops::findOperator(name))
        return compiler(*this, array);
    return unsupported(QStringLiteral("unsupported operator \"%1\"").arg(QString::fromStdString(name)));
}

namespace expr_ops {

Compiler findOperator(const std::string& name)
{
    // Built on the first call and shared by all parsers afterwards; being const, it is only read
    // from then on.
    static const OperatorTable table = [] {
        OperatorTable built;
        addDataOperators(built);
        addLogicOperators(built);
        addCollectionOperators(built);
        addConversionOperators(built);
        addTextOperators(built);
        addColorOperators(built);
        addMathOperators(built);
        addRampOperators(built);
        addFixedOperators(built);
        return built;
    }();
    const auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

// Keeps the order of the array; a `first` at or past the end gives an empty list.
std::vector<Expr> argumentsFrom(ExpressionParser& parser, const Json& array, std::size_t first)
{
    std::vector<Expr> result;
    for (std::size_t i = first; i < array.size(); ++i)
        result.push_back(parser.parse(array[i]));
    return result;
}

} // namespace expr_ops

} // namespace maps
