#include "widgets/pos_scopes.h"

#include "pos/client/pos_store.h"

namespace widgets {

PosConnectionScope::PosConnectionScope(QWidget* host, pos::PosConnectionView* view)
    : CarriedScope(host)
    , m_view(view)
{
    if (view)
        connect(view, &pos::PosConnectionView::changed, this, &CarriedScope::changed);
}

pos::PosConnectionView* PosConnectionScope::maybeOf(const QWidget* context)
{
    auto* scope = ui::nearestScope<PosConnectionScope>(context);
    return scope ? scope->view() : nullptr;
}

ui::CarriedScope* PosConnectionScope::linkTo(QWidget* host) const
{
    return new PosConnectionScope(host, m_view);
}

PosStoreScope::PosStoreScope(QWidget* host, pos::PosStore* store)
    : CarriedScope(host)
    , m_store(store)
{
    if (store)
        connect(store, &pos::PosStore::changed, this, &CarriedScope::changed);
}

pos::PosStore* PosStoreScope::maybeOf(const QWidget* context)
{
    auto* scope = ui::nearestScope<PosStoreScope>(context);
    return scope ? scope->store() : nullptr;
}

ui::CarriedScope* PosStoreScope::linkTo(QWidget* host) const
{
    return new PosStoreScope(host, m_store);
}

pos::PosStore* PosStoreScope::store() const
{
    return m_store;
}

} // namespace widgets
