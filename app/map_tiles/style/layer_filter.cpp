// A layer's "filter": the expression grammar and the older legacy grammar, told apart by shape.

#include "base/json.h"
#include "map_tiles/style/conversions.h"
#include "map_tiles/style/expression_parser.h"

#include <unordered_set>

namespace maps {

namespace {

// Reduces an expression's result to a boolean, so that eval and evalBoolean agree whatever type
// the wrapped expression yields.
class Truth final : public ExprNode {
public:
    explicit Truth(Expr value)
        : m_value(std::move(value))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(m_value.evalBoolean(context)); }
    bool evalBoolean(const EvalContext& context) const override { return m_value.evalBoolean(context); }

private:
    Expr m_value;
};

enum class LegacyKeyKind { Type, Id, Property };

// What a legacy key names: the geometry type, the feature id or a property.
class LegacyKey {
public:
    // The kind is worked out from `key` before `key` is moved away. This relies on m_kind being
    // declared before m_key, since members are initialised in declaration order.
    explicit LegacyKey(QString key)
        : m_kind(key == QLatin1String("$type") ? LegacyKeyKind::Type
                 : key == QLatin1String("$id") ? LegacyKeyKind::Id
                                               : LegacyKeyKind::Property)
        , m_key(std::move(key))
    {
    }

    [[nodiscard]] LegacyKeyKind kind() const { return m_kind; }

    /// The key's value in a feature context, read in place (null for a missing property).
    [[nodiscard]] const Value& value(const EvalContext& context) const
    {
        // Returns a reference rather than a copy, so the result must not be kept longer than the
        // context it came from.
        switch (m_kind) {
        case LegacyKeyKind::Type:
            return context.geometryTypeValue();
        case LegacyKeyKind::Id:
            return context.id();
        case LegacyKeyKind::Property:
            break;
        }
        // Gives a missing property something lasting to refer to.
        static const Value null;
        const Value* found = context.properties().find(m_key);
        return found ? *found : null;
    }

    [[nodiscard]] const QString& name() const { return m_key; }

private:
    LegacyKeyKind m_kind;
    QString m_key;
};

enum class Combine { All, Any, None };

class LegacyCombine final : public ExprNode {
public:
    LegacyCombine(Combine kind, std::vector<Expr> filters)
        : m_kind(kind)
        , m_filters(std::move(filters))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    bool evalBoolean(const EvalContext& context) const override
    {
        // Stops at the first member that settles the answer: a false one for All, a true one for
        // Any or None.
        for (const Expr& filter : m_filters) {
            const bool truth = filter.evalBoolean(context);
            if (m_kind == Combine::All && !truth)
                return false;
            if (m_kind == Combine::Any && truth)
                return true;
            if (m_kind == Combine::None && truth)
                return false;
        }
        // Reached when no member settled it, which includes an empty list: All and None give true,
        // Any gives false.
        return m_kind != Combine::Any;
    }

private:
    Combine m_kind;
    std::vector<Expr> m_filters;
};

class LegacyHas final : public ExprNode {
public:
    LegacyHas(LegacyKey key, bool negate)
        : m_key(std::move(key))
        , m_negate(negate)
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    bool evalBoolean(const EvalContext& context) const override
    {
        bool has = true;
        switch (m_key.kind()) {
        case LegacyKeyKind::Type:
            // A geometry type counts as present whatever the feature, so this case never looks at
            // the context.
            has = true;
            break;
        case LegacyKeyKind::Id:
            has = !context.id().isNull();
            break;
        case LegacyKeyKind::Property:
            has = context.properties().contains(m_key.name());
            break;
        }
        // Comparing with the negate flag flips the answer for "!has": a present key gives true !=
        // true, which is false.
        return has != m_negate;
    }

private:
    LegacyKey m_key;
    bool m_negate;
};

// A missing property takes part as null. "!=" is the exact opposite of "==" for every input,
// because both share one comparison and differ only in the flag.
class LegacyEquals final : public ExprNode {
public:
    LegacyEquals(LegacyKey key, Value value, bool negate)
        : m_key(std::move(key))
        , m_value(std::move(value))
        , m_negate(negate)
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    bool evalBoolean(const EvalContext& context) const override { return looseEquals(m_key.value(context), m_value) != m_negate; }

private:
    LegacyKey m_key;
    Value m_value;
    bool m_negate;
};

// The feature's value is the left operand and the style's constant the right one, so [">", "rank",
// 3] asks whether rank is greater than 3.
class LegacyCompare final : public ExprNode {
public:
    LegacyCompare(CompareOp op, LegacyKey key, Value value)
        : m_op(op)
        , m_key(std::move(key))
        , m_value(std::move(value))
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    bool evalBoolean(const EvalContext& context) const override { return compareValues(m_op, m_key.value(context), m_value); }

private:
    CompareOp m_op;
    LegacyKey m_key;
    Value m_value;
};

// Tests membership with one hash lookup however long the list is. The set must be filled with
// matchKey results, because the feature's value is passed through matchKey before the lookup.
class LegacyIn final : public ExprNode {
public:
    using Set = std::unordered_set<Value, ValueKeyHash, ValueKeyEqual>;
    LegacyIn(LegacyKey key, Set set, bool negate)
        : m_key(std::move(key))
        , m_set(std::move(set))
        , m_negate(negate)
    {
    }
    Value eval(const EvalContext& context) const override { return Value(evalBoolean(context)); }
    bool evalBoolean(const EvalContext& context) const override
    {
        const bool found = m_set.count(matchKey(m_key.value(context))) != 0;
        return found != m_negate;
    }

private:
    LegacyKey m_key;
    Set m_set;
    bool m_negate;
};

// Decides by shape alone and compiles nothing. The array must not be empty, as its head is read at
// once. Operators not named here count as expressions, so parseLegacyFilter only sees the
// operators for which this function can return false.
bool isExpressionFilter(const Json& array)
{
    const Json& head = array.front();
    if (!head.is_string())
        return true;
    const std::string& op = head.get_ref<const std::string&>();
    if (op == "has")
        return array.size() >= 2 && !(array[1] == "$id" || array[1] == "$type");
    // ["in", "class", "a", "b"] is legacy because its third element is a text; ["in", "a", ["get",
    // "tags"]] is an expression because its third element is an array.
    if (op == "in") {
        if (array.size() < 3)
            return false;
        if (!array[1].is_string())
            return true;
        return array[2].is_array();
    }
    if (op == "!in" || op == "!has" || op == "none")
        return false;
    // Legacy comparisons have exactly a key and a plain value: ["==", "rank", 3] is legacy, ["==",
    // ["get", "rank"], 3] is an expression.
    if (op == "==" || op == "!=" || op == ">" || op == ">=" || op == "<" || op == "<=")
        return array.size() != 3 || array[1].is_array() || array[2].is_array();
    // One legacy member makes the whole combination legacy, while booleans fit both grammars and
    // decide nothing. With no members at all it counts as an expression.
    if (op == "any" || op == "all") {
        for (std::size_t i = 1; i < array.size(); ++i) {
            const Json& item = array[i];
            if (item.is_boolean())
                continue;
            // The emptiness test has to come before the recursive call, which reads the member's
            // first element.
            if (!item.is_array() || item.empty() || !isExpressionFilter(item))
                return false;
        }
        return true;
    }
    return true;
}

QString legacyKey(const Json& array)
{
    return array.size() > 1 && array[1].is_string() ? jsonText(array[1]) : QString();
}

// Records what a legacy key reads: the id and type are feature data but not properties.
void refLegacyKey(ExpressionParser& parser, const QString& key)
{
    parser.markFeatureDependent();
    if (key != QLatin1String("$type") && key != QLatin1String("$id"))
        parser.refPropName(key);
}

// Expects an array that isExpressionFilter has turned down. The operators are tried in turn, and
// what is left at the end can only be "in" or "!in".
Expr parseLegacyFilter(ExpressionParser& parser, const Json& array)
{
    const std::string op = array.front().is_string() ? array.front().get<std::string>() : std::string();
    if (op == "all" || op == "any" || op == "none") {
        std::vector<Expr> filters;
        // Members go back through parseFilter, which judges each by its own shape. A legacy "all"
        // may therefore hold expression filters next to legacy ones.
        for (std::size_t i = 1; i < array.size(); ++i)
            filters.push_back(parser.parseFilter(array[i]));
        const Combine kind = op == "all" ? Combine::All : op == "any" ? Combine::Any : Combine::None;
        return makeExpr<LegacyCombine>(kind, std::move(filters));
    }
    const QString key = legacyKey(array);
    if (op == "has" || op == "!has") {
        LegacyKey legacy(key);
        // A test on "$type" records nothing, since LegacyHas answers it without reading the
        // feature. The id is feature data but has no property name to record.
        if (legacy.kind() == LegacyKeyKind::Id)
            parser.markFeatureDependent();
        else if (legacy.kind() == LegacyKeyKind::Property)
            parser.refPropName(key);
        return makeExpr<LegacyHas>(std::move(legacy), op == "!has");
    }
    // Handled before the ordering operators because equality has its own node with a negate flag.
    if (op == "==" || op == "!=") {
        refLegacyKey(parser, key);
        // A filter without a third element compares against null.
        const Value value = array.size() > 2 ? valueFromJson(array[2]) : Value();
        return makeExpr<LegacyEquals>(LegacyKey(key), value, op == "!=");
    }
    if (const auto compare = compareOpOf(op)) {
        refLegacyKey(parser, key);
        const Value value = array.size() > 2 ? valueFromJson(array[2]) : Value();
        return makeExpr<LegacyCompare>(*compare, LegacyKey(key), value);
    }
    // "in" and "!in": every element from the third on is a member of the set.
    refLegacyKey(parser, key);
    LegacyIn::Set set;
    // ["in", "class", "a", "b"] yields a set of two. With no members the set is empty, so "in" is
    // false and "!in" true for every feature.
    for (std::size_t i = 2; i < array.size(); ++i)
        set.insert(matchKey(valueFromJson(array[i])));
    return makeExpr<LegacyIn>(LegacyKey(key), std::move(set), op == "!in");
}

} // namespace

// A missing filter lets every feature through, and so does a value that cannot be a filter: a
// number, a text, an object or an empty array. None of these leaves a warning.
Expr ExpressionParser::parseFilter(const Json& value)
{
    if (value.is_null())
        return constExpr(Value(true));
    if (value.is_boolean())
        return constExpr(Value(value.get<bool>()));
    if (value.is_array() && !value.empty()) {
        // The expression grammar is wrapped in Truth because its result may be of any type, while
        // the legacy nodes already yield booleans.
        if (isExpressionFilter(value))
            return makeExpr<Truth>(parse(value));
        return parseLegacyFilter(*this, value);
    }
    return constExpr(Value(true));
}

} // namespace maps
