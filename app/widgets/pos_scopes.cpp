#include "widgets/pos_scopes.h"

#include "pos/client/pos_store.h"

namespace pos {

PosConnectionScope::PosConnectionScope(QWidget* host, PosConnectionView* view)
    : CarriedScope(host)
    , m_view(view)
{
    if (view)
        connect(view, &PosConnectionView::changed, this, &CarriedScope::changed);
}

PosConnectionView* PosConnectionScope::maybeOf(const QWidget* context)
{
    auto* scope = ui::nearestScope<PosConnectionScope>(context);
    return scope ? scope->view() : nullptr;
}

ui::CarriedScope* PosConnectionScope::linkTo(QWidget* host) const
{
    return new PosConnectionScope(host, m_view);
}

PosStoreScope::PosStoreScope(QWidget* host, PosStore* store)
    : CarriedScope(host)
    , m_store(store)
{
    if (store)
        connect(store, &PosStore::changed, this, &CarriedScope::changed);
}

PosStore* PosStoreScope::maybeOf(const QWidget* context)
{
    auto* scope = ui::nearestScope<PosStoreScope>(context);
    return scope ? scope->store() : nullptr;
}

ui::CarriedScope* PosStoreScope::linkTo(QWidget* host) const
{
    return new PosStoreScope(host, m_store);
}

PosStore* PosStoreScope::store() const
{
    return m_store;
}

} // namespace pos
