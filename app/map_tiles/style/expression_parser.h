#pragma once

// Compiles style JSON values (expressions, legacy function objects and filters) into `Expr`
// trees. One parser serves one style layer: while it compiles it records which feature
// properties the layer reads, whether it reads feature data at all, and the warnings met.
// A malformed expression never stops compiling: its faulty part gives null and leaves a warning.

#include "base/json_fwd.h"
#include "map_tiles/style/expr.h"

#include <QSet>
#include <QStringList>

#include <stdexcept>

namespace maps {

/// Raised for a legacy function object that no layer can use (a "property" or, with stops, a
/// "type" that is not a text); the theme reader skips that one layer.
class StyleCompileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ExpressionParser {
public:
    struct PropertyExpression {
        Expr expression;
        bool zoomOnly = false;
    };

    ExpressionParser() = default;

    [[nodiscard]] Expr parse(const Json& value);
    /// `parse`, also telling whether this value reads no feature data (so it depends on the zoom
    /// alone and can be remembered per zoom).
    [[nodiscard]] PropertyExpression parseForProperty(const Json& value);
    /// A layer's "filter": legacy filter, expression filter, boolean or none.
    [[nodiscard]] Expr parseFilter(const Json& value);

    [[nodiscard]] const QSet<QString>& propertyNames() const { return m_propertyNames; }
    [[nodiscard]] bool needsAllProperties() const { return m_needsAllProperties; }
    [[nodiscard]] const QStringList& warnings() const { return m_warnings; }
    [[nodiscard]] bool featureDependent() const { return m_featureDependent; }

    // For the operator families while they compile.
    /// Records a property read by key: a text key is remembered by name, any other key (computed
    /// or missing) means the layer may read every property.
    void refProp(const Json& key);
    void refPropName(const QString& name);
    void markFeatureDependent() { m_featureDependent = true; }
    void markNeedsAllProperties() { m_needsAllProperties = true; }
    /// Records `message` as a warning and gives the expression that always gives null.
    [[nodiscard]] Expr unsupported(const QString& message);
    /// Compiles element `index` of `array`; an element the array does not have compiles as null.
    [[nodiscard]] Expr argument(const Json& array, std::size_t index);
    [[nodiscard]] Expr parseLegacyFunction(const Json& object);

private:
    [[nodiscard]] Expr parseOperator(const Json& array);

    QSet<QString> m_propertyNames;
    bool m_needsAllProperties = false;
    QStringList m_warnings;
    bool m_featureDependent = false;
};

/// A style JSON value as an expression value, exactly as written: integers stay integers, arrays
/// and objects become (new) shared instances.
[[nodiscard]] Value valueFromJson(const Json& json);
/// A JSON text as a `QString`.
[[nodiscard]] QString jsonText(const Json& json);

} // namespace maps
