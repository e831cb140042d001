/*
 * Lets a widget find the connection view or the store through its nearest scope. The answer is
 * null without a scope, and also once the carried object is destroyed, since the scopes hold it by
 * QPointer.
 */
#include "widgets/pos_scopes.h"

#include "pos/client/pos_store.h"

namespace widgets {

PosConnectionScope::PosConnectionScope(QWidget* host, pos::client::PosConnectionView* view)
    : CarriedScope(host)
    , m_view(view)
{
    // A scope may carry null, and there is no signal to follow then.
    if (view)
        connect(view, &pos::client::PosConnectionView::changed, this, &CarriedScope::changed);
}

pos::client::PosConnectionView* PosConnectionScope::maybeOf(const QWidget* context)
{
    auto* scope = ui::nearestScope<PosConnectionScope>(context);
    return scope ? scope->view() : nullptr;
}

ui::CarriedScope* PosConnectionScope::linkTo(QWidget* host) const
{
    // The new scope carries the same view and makes its own connection to its signal.
    return new PosConnectionScope(host, m_view);
}

PosStoreScope::PosStoreScope(QWidget* host, pos::client::PosStore* store)
    : CarriedScope(host)
    , m_store(store)
{
    if (store)
        connect(store, &pos::client::PosStore::changed, this, &CarriedScope::changed);
}

pos::client::PosStore* PosStoreScope::maybeOf(const QWidget* context)
{
    auto* scope = ui::nearestScope<PosStoreScope>(context);
    return scope ? scope->store() : nullptr;
}

ui::CarriedScope* PosStoreScope::linkTo(QWidget* host) const
{
    return new PosStoreScope(host, m_store);
}

pos::client::PosStore* PosStoreScope::store() const
{
    return m_store;
}

} // namespace widgets
