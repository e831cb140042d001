// Data access and variables: literal, get, has, properties, id, geometry-type, zoom, let, var.

#include "base/json.h"
#include "map_tiles/style/conversions.h"
#include "map_tiles/style/expr_operators.h"

#include <cmath>

namespace maps::expr_ops {

namespace {

// Reads a feature property whose name is fixed in the style. Number and colour are converted
// straight from the stored value, which spares the copy that going through eval would make; the
// results must stay equal to converting eval.
class GetProperty final : public ExprNode {
public:
    explicit GetProperty(QString key)
        : m_key(std::move(key))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        const Value* found = context.properties().find(m_key);
        // A missing property gives null, so it looks the same as one stored as null; "has" is the
        // operator that tests for the key.
        return found ? *found : Value();
    }
    std::optional<double> evalNumber(const EvalContext& context) const override
    {
        const Value* found = context.properties().find(m_key);
        return found ? toNumber(*found) : std::nullopt;
    }
    std::optional<Color> evalColor(const EvalContext& context) const override
    {
        const Value* found = context.properties().find(m_key);
        return found ? toColor(*found) : std::nullopt;
    }

private:
    QString m_key;
};

// Used when the key is itself an expression: it is evaluated for each feature and looked up by its
// text form.
class GetComputedProperty final : public ExprNode {
public:
    explicit GetComputedProperty(Expr key)
        : m_key(std::move(key))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        const Value* found = context.properties().find(toStringValue(m_key(context)));
        return found ? *found : Value();
    }

private:
    Expr m_key;
};

class GetFromObject final : public ExprNode {
public:
    GetFromObject(Expr key, Expr object)
        : m_key(std::move(key))
        , m_object(std::move(object))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        const QString key = toStringValue(m_key(context));
        const Value object = m_object(context);
        // The kind is checked before objectMap is used; reading from anything but an object gives
        // null.
        if (!object.isObject())
            return Value();
        const Value* found = object.objectMap().find(key);
        return found ? *found : Value();
    }

private:
    Expr m_key;
    Expr m_object;
};

class HasProperty final : public ExprNode {
public:
    explicit HasProperty(QString key)
        : m_key(std::move(key))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    bool evalBoolean(const EvalContext& context) const override { return context.properties().contains(m_key); }

private:
    QString m_key;
};

class HasComputedProperty final : public ExprNode {
public:
    explicit HasComputedProperty(Expr key)
        : m_key(std::move(key))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(context.properties().contains(toStringValue(m_key(context)))); }

private:
    Expr m_key;
};

class HasInObject final : public ExprNode {
public:
    HasInObject(Expr key, Expr object)
        : m_key(std::move(key))
        , m_object(std::move(object))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        const QString key = toStringValue(m_key(context));
        const Value object = m_object(context);
        // The left side guards the right: objectMap is reached only for an object, and other kinds
        // answer false.
        return Value(object.isObject() && object.objectMap().contains(key));
    }

private:
    Expr m_key;
    Expr m_object;
};

// The context only points at the feature's properties, so the map is copied into shared ownership
// and the value can outlive the feature. This copies the whole map on each evaluation, which makes
// it far dearer than a single "get".
class Properties final : public ExprNode {
public:
    Value eval(const EvalContext& context) const override { return Value(MapRef(std::make_shared<const ValueMap>(context.properties()))); }
};

class FeatureId final : public ExprNode {
public:
    // A context made without an id gives null here.
    Value eval(const EvalContext& context) const override { return context.id(); }
};

class GeometryType final : public ExprNode {
public:
    Value eval(const EvalContext& context) const override { return context.geometryTypeValue(); }
};

class Zoom final : public ExprNode {
public:
    Value eval(const EvalContext& context) const override { return Value(context.zoom()); }
    // The finiteNumber step keeps this in line with the base class rule that evalNumber equals
    // toNumber of eval.
    std::optional<double> evalNumber(const EvalContext& context) const override { return finiteNumber(context.zoom()); }
};

// Evaluates its bindings, then the body in a context extended by them. The outer context is not
// changed, so the variables are gone once the body is done.
class Let final : public ExprNode {
public:
    Let(std::vector<std::pair<QString, Expr>> bindings, Expr body)
        : m_bindings(std::move(bindings))
        , m_body(std::move(body))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        // Every binding sees the outer context only, never its siblings.
        ValueMap bound;
        // With ["let", "a", 1, "b", ["var", "a"], body], b gets the a of an enclosing "let", or
        // null if there is none, and not 1.
        for (const auto& [name, value] : m_bindings)
            bound.insert(name, value(context));
        return m_body(context.withVars(bound));
    }

private:
    std::vector<std::pair<QString, Expr>> m_bindings;
    Expr m_body;
};

// Looks its variable up by name at evaluation, where the innermost binding has already replaced
// outer ones. An unbound name, or no enclosing "let" at all, gives null.
class Var final : public ExprNode {
public:
    explicit Var(QString name)
        : m_name(std::move(name))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        const ValueMap* vars = context.vars();
        const Value* found = vars ? vars->find(m_name) : nullptr;
        return found ? *found : Value();
    }

private:
    QString m_name;
};

Expr compileLiteral(ExpressionParser&, const Json& array)
{
    // The element is read as plain data and not parsed, so an array such as ["get", "x"] inside a
    // literal stays an array.
    return array.size() < 2 ? Expr() : constExpr(valueFromJson(array[1]));
}

Expr compileGet(ExpressionParser& parser, const Json& array)
{
    // With a second operand the key is looked up in that object. No key is reported here, since
    // any "get" inside the operands reports its own while being parsed.
    if (array.size() >= 3)
        return makeExpr<GetFromObject>(parser.parse(array[1]), parser.parse(array[2]));
    // The conditional makes a temporary in both cases; binding it to a const reference keeps it
    // alive until the function returns.
    const Json& key = array.size() > 1 ? array[1] : Json();
    // Called before the key's form is tested, so computed and absent keys reach the parser too,
    // not only fixed names.
    parser.refProp(key);
    if (key.is_string())
        return makeExpr<GetProperty>(jsonText(key));
    return makeExpr<GetComputedProperty>(parser.argument(array, 1));
}

Expr compileHas(ExpressionParser& parser, const Json& array)
{
    if (array.size() >= 3)
        return makeExpr<HasInObject>(parser.parse(array[1]), parser.parse(array[2]));
    const Json& key = array.size() > 1 ? array[1] : Json();
    parser.refProp(key);
    if (key.is_string())
        return makeExpr<HasProperty>(jsonText(key));
    return makeExpr<HasComputedProperty>(parser.argument(array, 1));
}

Expr compileProperties(ExpressionParser& parser, const Json&)
{
    // No single key can be named for this operator, so the parser is told that all properties are
    // needed.
    parser.markNeedsAllProperties();
    parser.markFeatureDependent();
    return makeExpr<Properties>();
}

Expr compileId(ExpressionParser& parser, const Json&)
{
    // The id differs between features, so the expression must be marked or it could be taken for
    // one that depends on zoom alone.
    parser.markFeatureDependent();
    return makeExpr<FeatureId>();
}

Expr compileGeometryType(ExpressionParser& parser, const Json&)
{
    parser.markFeatureDependent();
    return makeExpr<GeometryType>();
}

// Marks nothing on the parser, as the zoom is present even in a context without a feature.
Expr compileZoom(ExpressionParser&, const Json&)
{
    return makeExpr<Zoom>();
}

Expr compileLet(ExpressionParser& parser, const Json& array)
{
    std::vector<std::pair<QString, Expr>> bindings;
    std::size_t i = 1;
    // Takes name and value pairs while an element follows the name. For ["let", "x", 1, "hi"] the
    // size is 4: x is bound at i = 1, and at i = 3 nothing follows, so "hi" is left as the body
    // although it is a text.
    while (i + 1 < array.size() && array[i].is_string()) {
        bindings.emplace_back(jsonText(array[i]), parser.parse(array[i + 1]));
        i += 2;
    }
    Expr body = parser.argument(array, i);
    // Without bindings the body needs no Let node, which saves building an extended context per
    // evaluation.
    if (bindings.empty())
        return body;
    return makeExpr<Let>(std::move(bindings), std::move(body));
}

// Does not check that the name is bound: Var settles that at evaluation, so a misspelt name shows
// up as null and not as a compile failure.
Expr compileVar(ExpressionParser&, const Json& array)
{
    // The name is the element as written, not evaluated.
    QString name;
    if (array.size() > 1)
        name = array[1].is_string() ? jsonText(array[1]) : toStringValue(valueFromJson(array[1]));
    return makeExpr<Var>(std::move(name));
}

} // namespace

void addDataOperators(OperatorTable& table)
{
    table.emplace("literal", compileLiteral);
    table.emplace("get", compileGet);
    table.emplace("has", compileHas);
    table.emplace("properties", compileProperties);
    table.emplace("id", compileId);
    table.emplace("geometry-type", compileGeometryType);
    table.emplace("zoom", compileZoom);
    table.emplace("let", compileLet);
    table.emplace("var", compileVar);
}

} // namespace maps::expr_ops
