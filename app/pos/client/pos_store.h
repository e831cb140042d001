#pragma once

// The client's in-memory copy of one restaurant's point-of-sale state. It never changes data on
// its own: it copies what the hub reports (bootstrap, operation events, command results) or, in
// read-only mode, what the cloud reports. Every write is a command sent through `send`.

#include "base/async.h"
#include "pos/client/hub_api.h"
#include "pos/models/bootstrap.h"
#include "pos/models/check.h"
#include "pos/models/commands.h"
#include "pos/models/config.h"
#include "pos/models/kitchen.h"
#include "pos/models/shift.h"
#include "pos/models/stock.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace core {
class Timer;
}

namespace pos::client {

enum class PosDataSource { none, cloud, hub };

struct PosStoreTimings {
    qint64 commandTimeoutMs = 8000;
    QList<qint64> retryDelaysMs {500, 1000, 2000};
    qint64 uncertainWindowMs = 60000;
    qint64 kitchenRefreshDelayMs = 300;
    qint64 kitchenPollIntervalMs = 30000;
};

/// A map that remembers the order in which keys were first stored. Insert, find and remove
/// take constant time: a removed key leaves a dead slot in the order, and the order is
/// compacted once dead slots outnumber live ones (or when the keys are asked for), so removing
/// many keys one by one stays linear.
template <typename V>
class OrderedMap {
public:
    [[nodiscard]] const V* find(const QString& key) const
    {
        auto it = m_values.constFind(key);
        return it == m_values.constEnd() ? nullptr : it.value().value.get();
    }
    [[nodiscard]] bool contains(const QString& key) const { return m_values.contains(key); }
    void insert(const QString& key, V value)
    {
        auto it = m_values.find(key);
        if (it != m_values.end()) {
            *it.value().value = std::move(value);
            return;
        }
        m_values.insert(key, Entry(std::move(value), m_order.size()));
        m_order.append(key);
    }
    bool remove(const QString& key)
    {
        if (!m_values.remove(key))
            return false;
        ++m_dead;
        if (m_dead > m_values.size())
            compact();
        return true;
    }
    void clear()
    {
        m_values.clear();
        m_order.clear();
        m_dead = 0;
    }
    [[nodiscard]] qsizetype size() const { return m_values.size(); }
    /// Room for `count` values, so a large batch does not move every value at each growth.
    void reserve(qsizetype count) { m_values.reserve(count); }
    [[nodiscard]] const QStringList& keys() const
    {
        compact();
        return m_order;
    }
    /// Calls `visit(value, place)` for each value, in no particular order; `place` orders the
    /// values as their keys were first stored. Nothing is copied and nothing looked up.
    template <typename F>
    void forEachPlaced(F&& visit) const
    {
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            visit(*it.value().value, it.value().slot);
    }
    /// Removes every value for which `drop(value, place)` holds, in one pass; answers how many.
    template <typename F>
    qsizetype removeIf(F&& drop)
    {
        const qsizetype removed = m_values.removeIf(
            [&](typename QHash<QString, Entry>::iterator it) { return drop(*it.value().value, it.value().slot); });
        m_dead += removed;
        if (m_dead > m_values.size())
            compact();
        return removed;
    }
    [[nodiscard]] QList<V> values() const
    {
        QList<V> result;
        result.reserve(m_values.size());
        for (qsizetype slot = 0; slot < m_order.size(); ++slot) {
            if (const Entry* entry = liveAt(slot))
                result.append(*entry->value);
        }
        return result;
    }

private:
    // The value is held apart from the hash's node: the hash moves its nodes whenever it grows,
    // and moving whole checks with their lines at each growth was most of storing a large batch.
    struct Entry {
        Entry() = default;
        Entry(V v, qsizetype at)
            : value(std::make_unique<V>(std::move(v)))
            , slot(at)
        {
        }
        Entry(const Entry& other)
            : value(other.value ? std::make_unique<V>(*other.value) : nullptr)
            , slot(other.slot)
        {
        }
        Entry& operator=(const Entry& other)
        {
            if (this != &other)
                *this = Entry(other);
            return *this;
        }
        Entry(Entry&&) noexcept = default;
        Entry& operator=(Entry&&) noexcept = default;
        ~Entry() = default;

        std::unique_ptr<V> value;
        qsizetype slot = 0; // where the key sits in m_order
    };

    // The entry whose key sits at `slot`, or null when the slot is dead (removed, or removed
    // and stored again further on).
    const Entry* liveAt(qsizetype slot) const
    {
        auto it = m_values.constFind(m_order.at(slot));
        return it != m_values.constEnd() && it.value().slot == slot ? &it.value() : nullptr;
    }

    // Walks the live entries (not the order, whose dead slots would each cost a look-up) and
    // puts them back in the order they held.
    void compact() const
    {
        if (m_dead == 0)
            return;
        std::vector<std::pair<qsizetype, typename QHash<QString, Entry>::iterator>> live;
        live.reserve(static_cast<std::size_t>(m_values.size()));
        for (auto it = m_values.begin(); it != m_values.end(); ++it)
            live.emplace_back(it.value().slot, it);
        std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QStringList order;
        order.reserve(m_values.size());
        for (auto& [slot, it] : live) {
            it.value().slot = order.size();
            order.append(it.key());
        }
        m_order = std::move(order);
        m_dead = 0;
    }

    mutable QHash<QString, Entry> m_values;
    mutable QStringList m_order;
    mutable qsizetype m_dead = 0;
};

/// A command whose outcome stayed unknown; the same action within the window re-sends it.
struct PosUncertainCommand {
    QString commandId;
    qint64 atMs = 0; // wall-clock milliseconds of the last failed attempt
    Json payload;
    std::optional<qint64> expectedVersion;
    std::optional<qint64> targetExpectedVersion;
    QStringList ids;
};

/// What one cloud poll hands the store in read-only mode.
struct PosCloudSnapshot {
    std::optional<PosRestaurantConfig> config;
    QList<PosDayClosure> dayClosures;
    std::optional<QString> updatedAt;
    std::optional<QList<PosCheck>> checks;
    std::optional<PosShift> openShift;
    std::optional<QString> waiterUserId;
    bool shiftsKnown = false;
    std::optional<QList<PosStockLevel>> stockLevels;
};

/// Errors of command sending.
namespace posText {
inline const QString notConnected = QStringLiteral("Ana bilgisayara bağlı değilsiniz; değişiklik yapılamaz.");
inline const QString notSent = QStringLiteral("İşlem gönderilemedi. Tekrar deneyin.");
} // namespace posText

class PosStore final : public QObject {
    Q_OBJECT
public:
    using HubApiPtr = std::shared_ptr<const HubApi>;

    static constexpr qsizetype kPruneAbove = 600;
    static constexpr qsizetype kPruneTo = 300;
    static constexpr qsizetype kRecentMovements = 200;
    static constexpr qsizetype kIdRemapLimit = 512;

    explicit PosStore(std::function<void()> onUnauthorized = {}, PosStoreTimings timings = {}, QObject* parent = nullptr);
    ~PosStore() override;

    void setUnauthorizedHandler(std::function<void()> handler) { m_onUnauthorized = std::move(handler); }

    // ----- fed by the connection
    void setHubApi(HubApiPtr api) { m_hubApi = std::move(api); }
    void applyBootstrap(const PosBootstrap& bootstrap);
    void applyEvent(const PosHubOpEvent& event);
    void applySync(bool clockSuspect, bool cloudOnline, qint64 pendingOps);
    void reportPrintFailure(const PosHubPrintFailedEvent& event);
    QCoro::Task<void> refreshKitchen();
    void setHubTime(const QString& instant);
    void applyCloudSnapshot(const PosCloudSnapshot& snapshot);
    void detachHub();
    void clear();
    void dispose();

    /// Applies an after-state (of an event or a command result); answers whether anything changed.
    bool applyAfter(const PosHubOpAfter& after, qint64 seq);
    /// Applies one check by the version rules; answers whether it was taken.
    bool applyCheck(const PosCheck& check);

    // ----- reads
    [[nodiscard]] std::optional<PosCheck> check(const QString& id) const;
    [[nodiscard]] QList<PosCheck> openChecks() const;
    [[nodiscard]] QList<PosCheck> checksOfTable(const QString& tableId) const;
    [[nodiscard]] bool tableOccupied(const QString& tableId) const;
    [[nodiscard]] QList<PosCheckOccupancy> occupancy() const;
    [[nodiscard]] QList<PosCheckOccupancy> occupancyOfTable(const QString& tableId) const;
    [[nodiscard]] std::optional<PosMenuProduct> product(const QString& id) const;
    [[nodiscard]] const QList<PosMenuProduct>& products() const { return m_products; }
    [[nodiscard]] bool isSoldOut(const QString& productId) const;
    [[nodiscard]] QList<PosShift> shifts() const;
    [[nodiscard]] const std::optional<PosShift>& openShift() const { return m_openShift; }
    [[nodiscard]] QList<PosDayClosure> dayClosures() const;
    [[nodiscard]] std::optional<PosStockLevel> stockLevel(const QString& stockItemId) const;
    [[nodiscard]] qint64 stockLevelMilli(const QString& stockItemId) const;
    [[nodiscard]] PosStockSetup stockSetup() const;
    [[nodiscard]] const QList<PosStockMovement>& recentStockMovements() const { return m_movements; }
    [[nodiscard]] std::optional<QString> staffName(const QString& userId) const;
    [[nodiscard]] QDateTime hubNow() const;
    [[nodiscard]] qint64 elapsedSinceMs(const QString& instant) const;
    [[nodiscard]] qint64 minutesSince(const QString& instant) const;
    [[nodiscard]] const std::optional<QString>& cloudUpdatedAt() const { return m_cloudUpdatedAt; }
    [[nodiscard]] qint64 paymentsRevision() const { return m_paymentsRevision; }
    [[nodiscard]] const QList<PosKitchenTicket>& kitchenTickets() const { return m_kitchenTickets; }
    /// Rises each time the store replaces its ticket list (every kitchen read, and the store
    /// emptied), so a reader tells a new list from the last one seen even when both are empty
    /// (empty lists share no storage to compare).
    [[nodiscard]] quint64 kitchenListSerial() const { return m_kitchenListSerial; }
    [[nodiscard]] PosDataSource dataSource() const { return m_dataSource; }
    [[nodiscard]] const HubApiPtr& hubApi() const { return m_hubApi; }
    [[nodiscard]] const std::optional<PosHubMe>& me() const { return m_me; }
    [[nodiscard]] const std::optional<PosRestaurantConfig>& config() const { return m_config; }
    [[nodiscard]] const std::optional<QString>& openBusinessDate() const { return m_openBusinessDate; }
    [[nodiscard]] const PosHubSyncState& sync() const { return m_sync; }
    [[nodiscard]] const std::optional<PosCursor>& cursor() const { return m_cursor; }
    [[nodiscard]] const std::optional<PosBootstrap>& bootstrap() const { return m_bootstrap; }
    [[nodiscard]] QList<PosKitchenCheckView> kitchenCheckViews() const { return m_kitchenChecks.values(); }
    [[nodiscard]] qsizetype heldCheckCount() const { return m_checks.size(); }
    [[nodiscard]] qsizetype heldOccupancyCount() const { return m_occupancy.size(); }
    [[nodiscard]] bool isDisposed() const { return m_disposed; }
    [[nodiscard]] const PosStoreTimings& timings() const { return m_timings; }

    // ----- kitchen watch
    QCoro::Task<void> watchKitchen(std::optional<QString> stationId);
    void unwatchKitchen();
    [[nodiscard]] int kitchenWatchers() const { return m_kitchenWatchers; }
    /// Schedules a kitchen refresh (only while watched and connected); bursts collapse into one.
    void scheduleKitchenRefresh(qint64 delayMs);

    // ----- writes
    QCoro::Task<PosCommandResult> send(PosOpType type, Json payload, std::optional<qint64> expectedVersion = std::nullopt,
                                       std::optional<qint64> targetExpectedVersion = std::nullopt);
    QCoro::Task<PosCommandResult> sendCommand(PosCommand command, std::optional<qint64> expectedVersion = std::nullopt,
                                              std::optional<qint64> targetExpectedVersion = std::nullopt);
    /// The id an earlier attempt used in place of this fresh id, or the id itself.
    [[nodiscard]] QString resolveId(const QString& id) const;
    [[nodiscard]] qsizetype uncertainCommandCount() const { return m_uncertain.size(); }
    [[nodiscard]] qsizetype idRemapSize() const { return m_idRemapOrder.size(); }

    void notify();
    /// Hands a hub 401 to the connection.
    void reportUnauthorized();
    void setKitchenTickets(QList<PosKitchenTicket> tickets);

Q_SIGNALS:
    void changed();
    void printFailed(const pos::PosHubPrintFailedEvent& event);

private:
    friend struct PosStoreSender;
    friend QCoro::Task<PosCommandResult> sendOnStore(QPointer<PosStore> store, PosOpType type, Json payload, std::optional<qint64> expectedVersion,
                                                     std::optional<qint64> targetExpectedVersion);

    [[nodiscard]] std::optional<PosEntityVersion> knownCheckVersion(const QString& id) const;
    bool applyOccupancy(const PosCheckOccupancy& entry);
    bool applyShift(const PosShift& shift);
    bool applyMovement(const PosStockMovement& movement);
    void prune();
    void cancelKitchenTimers();
    void remapId(const QString& fresh, const QString& earlier);

    std::function<void()> m_onUnauthorized;
    PosStoreTimings m_timings;
    bool m_disposed = false;
    HubApiPtr m_hubApi;
    PosDataSource m_dataSource = PosDataSource::none;
    qint64 m_hubClockOffsetMs = 0;
    std::optional<PosBootstrap> m_bootstrap;
    std::optional<PosCursor> m_cursor;
    std::optional<PosHubMe> m_me;
    std::optional<PosRestaurantConfig> m_config;
    QList<PosMenuProduct> m_products;
    QHash<QString, PosMenuProduct> m_productsById;
    QHash<QString, QString> m_staffNames;
    std::optional<QString> m_openBusinessDate;
    PosHubSyncState m_sync;
    OrderedMap<PosCheck> m_checks;
    OrderedMap<PosCheckOccupancy> m_occupancy;
    OrderedMap<PosKitchenCheckView> m_kitchenChecks;
    OrderedMap<PosShift> m_shifts;
    OrderedMap<PosDayClosure> m_dayClosures;
    OrderedMap<PosSoldOut> m_soldOut;
    QHash<QString, qint64> m_soldOutSeq;
    OrderedMap<PosStockLevel> m_stockLevels;
    QList<PosStockMovement> m_movements;
    std::optional<PosShift> m_openShift;
    std::optional<QString> m_cloudUpdatedAt;
    qint64 m_paymentsRevision = 0;
    QList<PosKitchenTicket> m_kitchenTickets;
    quint64 m_kitchenListSerial = 0;
    int m_kitchenWatchers = 0;
    std::optional<QString> m_kitchenStation;
    core::Timer* m_kitchenRefreshTimer = nullptr;
    core::Timer* m_kitchenPollTimer = nullptr;
    OrderedMap<PosUncertainCommand> m_uncertain;
    QHash<QString, QString> m_idRemap;
    QStringList m_idRemapOrder;
};

/// The payments of a check as one comparable text ("" without payments).
[[nodiscard]] QString posPaymentsKey(const std::optional<PosCheck>& check);

} // namespace pos::client
