#pragma once

#include "map_tiles/style/value.h"

#include <memory>

namespace maps {

/// What one evaluation of a compiled style expression sees: the zoom and, for a feature, its
/// properties, geometry type and id. Immutable; the renderer makes one per feature and layer,
/// so it stays a small flat record that points at the feature's properties without copying. The
/// geometry type is kept as a value, so that filters on "$type" read it in place.
class EvalContext {
public:
    /// A zoom-only context (no feature).
    explicit EvalContext(double zoom)
        : m_zoom(zoom)
    {
    }
    /// A feature context. `properties` must outlive the context.
    EvalContext(double zoom, const ValueMap& properties, QString geometryType, Value id = {})
        : m_zoom(zoom)
        , m_properties(&properties)
        , m_geometryType(Value(std::move(geometryType)))
        , m_id(std::move(id))
    {
    }

    [[nodiscard]] double zoom() const { return m_zoom; }
    [[nodiscard]] const ValueMap& properties() const { return *m_properties; }
    [[nodiscard]] const QString& geometryType() const { return m_geometryType.text(); }
    /// The geometry type as a text value.
    [[nodiscard]] const Value& geometryTypeValue() const { return m_geometryType; }
    [[nodiscard]] const Value& id() const { return m_id; }
    /// Variables bound by enclosing "let" expressions; null outside any "let".
    [[nodiscard]] const ValueMap* vars() const { return m_vars.get(); }

    /// A copy whose variables are the current ones followed by `bindings` (inner names win).
    [[nodiscard]] EvalContext withVars(const ValueMap& bindings) const;

private:
    double m_zoom;
    const ValueMap* m_properties = &ValueMap::emptyMap();
    Value m_geometryType {QString()};
    Value m_id;
    std::shared_ptr<const ValueMap> m_vars;
};

} // namespace maps
