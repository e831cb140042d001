/*
 * Caches the hub's top products in a state object that hangs below the store as a named child.
 * Refresh starts a load or joins the one running, the load files its answer under the business
 * date it asked for, and readers get it only while that date is still the open one.
 */
#include "pos/client/quick_sellers.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "pos/client/pos_store.h"

#include <QPointer>

#include <optional>

namespace pos::client {

namespace {

// Lives as a child of its store, so its data goes with the store.
class QuickSellerState final : public QObject {
public:
    explicit QuickSellerState(PosStore* store)
        : QObject(store)
    {
        setObjectName(QStringLiteral("pos-quick-sellers"));
    }

    struct Cached {
        std::optional<QString> businessDate;
        QStringList productIds;
    };
    std::optional<Cached> cached;
    std::optional<core::SharedResult<void>> loading;
};

// Readers pass create as false and get null before the first refresh, so merely asking never adds
// a child. Creating one needs the const_cast, because a QObject parent must be mutable.
QuickSellerState* stateOf(const PosStore* store, bool create)
{
    if (!store)
        return nullptr;
    auto* state = store->findChild<QuickSellerState*>(QStringLiteral("pos-quick-sellers"), Qt::FindDirectChildrenOnly);
    if (!state && create)
        state = new QuickSellerState(const_cast<PosStore*>(store));
    return state;
}

QCoro::Task<void> load(QPointer<PosStore> store, PosStore::HubApiPtr api, std::optional<QString> businessDate)
{
    std::optional<PosTopProducts> answer;
    try {
        answer = co_await api->topProducts(businessDate);
    } catch (...) {
        // No message: the row keeps what it had.
        core::logDroppedFailure(u"quick sellers read");
    }
    // The store may have been destroyed during the read, and its state with it.
    if (!store)
        co_return;
    QuickSellerState* state = stateOf(store, true);
    // Filed under the date of the request: if the day changes during the read, of() sees a
    // mismatch and returns an empty list.
    if (answer)
        state->cached = QuickSellerState::Cached {businessDate, answer->productIds};
    state->loading.reset();
}

} // namespace

QStringList QuickSellers::of(const PosStore* store)
{
    const QuickSellerState* state = stateOf(store, false);
    if (!state || !state->cached || state->cached->businessDate != store->openBusinessDate())
        return {};
    return state->cached->productIds;
}

bool QuickSellers::isRefreshing(const PosStore* store)
{
    const QuickSellerState* state = stateOf(store, false);
    return state && state->loading && !state->loading->isDone();
}

QCoro::Task<void> QuickSellers::refresh(PosStore* store)
{
    if (!store || !store->hubApi() || store->dataSource() != PosDataSource::hub)
        co_return;
    QuickSellerState* state = stateOf(store, true);
    if (!state->loading || state->loading->isDone())
        state->loading = core::SharedResult<void>::start(load(QPointer<PosStore>(store), store->hubApi(), store->openBusinessDate()));
    // A copy is awaited because load() resets the member when it ends, which would pull the result
    // from under the waiting callers.
    const core::SharedResult<void> running = *state->loading;
    co_await running;
}

} // namespace pos::client
