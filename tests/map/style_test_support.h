#pragma once

// Helpers for the style tests: compile a JSON text, evaluate it for a feature, and describe
// results as kind-tagged texts so that tables can state them exactly.

#include "base/json.h"
#include "map_tiles/style/conversions.h"
#include "map_tiles/style/expression_parser.h"

#include <string>

namespace style_testing {

inline Json json(const std::string& text)
{
    return core::parseJson(text);
}

/// Feature properties from a JSON object text.
inline maps::ValueMap properties(const std::string& text)
{
    const Json parsed = json(text);
    const maps::Value value = maps::valueFromJson(parsed);
    return value.isObject() ? value.objectMap() : maps::ValueMap();
}

/// "null", "bool:true", "int:3", "double:2.5", "text:abc", "color:rgba(...)", "array:[...]",
/// "object:{...}": the kind and the text form.
inline std::string describe(const maps::Value& value)
{
    using Kind = maps::Value::Kind;
    const std::string text = maps::toStringValue(value).toStdString();
    switch (value.kind()) {
    case Kind::Null:
        return "null";
    case Kind::Boolean:
        return "bool:" + text;
    case Kind::Integer:
        return "int:" + text;
    case Kind::Double:
        return "double:" + maps::numberText(value.real()).toStdString();
    case Kind::Text:
        return "text:" + text;
    case Kind::Color:
        return "color:" + text;
    case Kind::Array:
        return "array:" + text;
    case Kind::Object:
        return "object:" + text;
    }
    return "?";
}

struct Feature {
    maps::ValueMap props;
    QString geometryType = QStringLiteral("Point");
    maps::Value id;
    double zoom = 10;

    [[nodiscard]] maps::EvalContext context() const { return maps::EvalContext(zoom, props, geometryType, id); }
};

/// Compiles `expression` with a fresh parser and evaluates it for `feature`.
inline std::string evalText(const std::string& expression, const Feature& feature = {})
{
    maps::ExpressionParser parser;
    const maps::Expr compiled = parser.parse(json(expression));
    return describe(compiled(feature.context()));
}

} // namespace style_testing
