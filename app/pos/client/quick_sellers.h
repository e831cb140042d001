#pragma once

// The best sellers of the open business day for the quick row of the product picker: one cache
// and at most one refresh per store, held only as long as the store lives. Sellers of another
// business day are never answered.

#include <QStringList>

#include <QCoro/QCoroTask>

namespace pos::client {

class PosStore;

class QuickSellers final {
public:
    /// The cached seller ids when they belong to the store's open business date; else empty.
    [[nodiscard]] static QStringList of(const PosStore* store);
    /// Reads the top products of the open business day from the hub (only with a hub client and
    /// hub data) and caches them; joins a refresh under way for the same store. Never fails:
    /// a failure keeps what was cached.
    static QCoro::Task<void> refresh(PosStore* store);
    /// Whether a refresh for the store is under way.
    [[nodiscard]] static bool isRefreshing(const PosStore* store);
};

} // namespace pos::client
