/*
 * Extends a context's variables in a freshly built map, so contexts sharing the old map see no
 * change.
 */
#include "map_tiles/style/eval_context.h"

namespace maps {

EvalContext EvalContext::withVars(const ValueMap& bindings) const
{
    EvalContext inner = *this;
    auto merged = std::make_shared<ValueMap>(m_vars ? *m_vars : ValueMap());
    for (const auto& [name, value] : bindings.entries())
        merged->insert(name, value);
    inner.m_vars = std::move(merged);
    return inner;
}

} // namespace maps
