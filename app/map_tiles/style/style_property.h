#pragma once

// Paint and layout values of a theme layer. A property is a constant or a compiled expression
// with a default; `eval` always gives a value of the property's type (a result of the wrong
// kind, or null, gives the default). A property whose expression reads no feature data remembers
// its last result per zoom, since the renderer asks for it many times in a row at one zoom.
// Evaluated on the rendering thread only: the remembered result is written without a lock.

#include "map_tiles/style/conversions.h"
#include "map_tiles/style/expr.h"
#include "map_tiles/style/expression_parser.h"

#include <QList>
#include <QStringList>

#include <cmath>
#include <limits>

namespace maps {

namespace style_property_detail {

struct BoolKind {
    using Type = bool;
    static Type initial() { return false; }
    static Type convert(const Value& result, const Type& fallback) { return result.isNull() ? fallback : toBoolean(result); }
};

struct DoubleKind {
    using Type = double;
    static Type initial() { return 0; }
    static Type convert(const Value& result, const Type& fallback) { return toNumber(result).value_or(fallback); }
    static Type evaluate(const Expr& expression, const EvalContext& context, const Type& fallback)
    {
        return expression.evalNumber(context).value_or(fallback);
    }
};

struct ColorKind {
    using Type = Color;
    static Type initial() { return Color::transparent(); }
    static Type convert(const Value& result, const Type& fallback) { return toColor(result).value_or(fallback); }
    static Type evaluate(const Expr& expression, const EvalContext& context, const Type& fallback)
    {
        return expression.evalColor(context).value_or(fallback);
    }
};

struct StringKind {
    using Type = QString;
    static Type initial() { return {}; }
    static Type convert(const Value& result, const Type& fallback) { return result.isNull() ? fallback : toStringValue(result); }
};

struct StringListKind {
    using Type = QStringList;
    static Type initial() { return {}; }
    static Type convert(const Value& result, const Type& fallback)
    {
        if (result.isText())
            return QStringList {result.text()};
        if (!result.isArray())
            return fallback;
        QStringList texts;
        for (const Value& item : result.arrayItems())
            texts.append(toStringValue(item));
        return texts;
    }
};

struct NumListKind {
    using Type = QList<double>;
    static Type initial() { return {}; }
    static Type convert(const Value& result, const Type& fallback)
    {
        if (!result.isArray())
            return fallback;
        Type numbers;
        for (const Value& item : result.arrayItems()) {
            const auto number = toNumber(item);
            if (!number)
                return fallback;
            numbers.append(*number);
        }
        return numbers;
    }
};

} // namespace style_property_detail

template <typename Kind>
class StyleProperty {
public:
    using Type = typename Kind::Type;

    /// A constant property: always `value`, nothing evaluated.
    [[nodiscard]] static StyleProperty constant(Type value)
    {
        StyleProperty property;
        property.m_defaultValue = std::move(value);
        property.m_isConstant = true;
        return property;
    }

    /// A property from a compiled expression with the default for unusable results.
    [[nodiscard]] static StyleProperty fromExpression(const ExpressionParser::PropertyExpression& parsed, Type fallback)
    {
        StyleProperty property;
        property.m_expression = parsed.expression;
        property.m_zoomOnly = parsed.zoomOnly;
        property.m_defaultValue = std::move(fallback);
        return property;
    }

    /// A property from an expression that may read feature data (never remembered by zoom).
    [[nodiscard]] static StyleProperty fromFeatureExpression(Expr expression, Type fallback)
    {
        return fromExpression({std::move(expression), false}, std::move(fallback));
    }

    /// The value in `context`.
    [[nodiscard]] Type eval(const EvalContext& context) const
    {
        if (m_isConstant)
            return m_defaultValue;
        if (m_zoomOnly) {
            if (context.zoom() == m_cachedZoom)
                return m_cachedValue;
            m_cachedZoom = context.zoom();
            m_cachedValue = evalUncached(context);
            return m_cachedValue;
        }
        return evalUncached(context);
    }

    /// The value in `context`, never taken from or put into the zoom memory.
    [[nodiscard]] Type evalUncached(const EvalContext& context) const
    {
        if (m_isConstant)
            return m_defaultValue;
        if constexpr (requires { Kind::evaluate(m_expression, context, m_defaultValue); })
            return Kind::evaluate(m_expression, context, m_defaultValue); // typed: no value built on the way
        else
            return Kind::convert(m_expression(context), m_defaultValue);
    }

    [[nodiscard]] const Expr& expression() const { return m_expression; }
    [[nodiscard]] const Type& defaultValue() const { return m_defaultValue; }
    [[nodiscard]] bool isConstant() const { return m_isConstant; }
    [[nodiscard]] bool zoomOnly() const { return m_zoomOnly; }

private:
    StyleProperty() = default;

    Expr m_expression;
    Type m_defaultValue {};
    bool m_isConstant = false;
    bool m_zoomOnly = false;
    mutable double m_cachedZoom = std::numeric_limits<double>::quiet_NaN();
    mutable Type m_cachedValue = Kind::initial();
};

using BoolProp = StyleProperty<style_property_detail::BoolKind>;
using DoubleProp = StyleProperty<style_property_detail::DoubleKind>;
using ColorProp = StyleProperty<style_property_detail::ColorKind>;
using StringProp = StyleProperty<style_property_detail::StringKind>;
using StringListProp = StyleProperty<style_property_detail::StringListKind>;
using NumListProp = StyleProperty<style_property_detail::NumListKind>;

} // namespace maps
