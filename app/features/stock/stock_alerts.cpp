/*
 * Counts low stock cards and announces those that have just got worse. Each change of the followed
 * store runs StockAlertToasts::changed(), which lets StockAlertWatch compare the cards with their
 * last seen statuses and turns the returned alerts into toasts. The statuses belong to one store
 * and are forgotten on a switch, while the fired keys stay and prevent repeats within a business
 * day.
 */
#include "features/stock/stock_alerts.h"

#include "pos/client/pos_store.h"
#include "ui/toasts.h"

namespace features::stock {

StockAlertSummary stockAlertSummary(const pos::client::PosStore* store)
{
    StockAlertSummary summary;
    if (!store)
        return summary;
    const pos::PosStockSetup setup = store->stockSetup();
    for (const pos::PosStockItem& item : setup.items()) {
        if (!item.active)
            continue;
        const StockStatus status = stockStatusOf(item, store->stockLevel(item.id));
        if (status == StockStatus::critical)
            ++summary.critical;
        else if (status == StockStatus::out)
            ++summary.out;
    }
    return summary;
}

QString stockAlertText(const StockAlert& alert)
{
    if (alert.status == StockStatus::out)
        return alert.item.name + QStringLiteral(" bitti.");
    return alert.item.name + QStringLiteral(" kritik seviyede: ") + alert.item.format(alert.levelMilli);
}

QList<StockAlert> StockAlertWatch::check(const pos::client::PosStore& store, bool enabled, const QString& day)
{
    QList<StockAlert> alerts;
    QSet<QString> seen;
    const pos::PosStockSetup setup = store.stockSetup();
    for (const pos::PosStockItem& item : setup.items()) {
        if (!item.active)
            continue;
        const std::optional<pos::PosStockLevel> level = store.stockLevel(item.id);
        const StockStatus status = stockStatusOf(item, level);
        seen.insert(item.id);
        const auto previous = m_statuses.constFind(item.id);
        const bool known = previous != m_statuses.constEnd();
        // An unknown card takes its present status as the earlier one, so first sight is no rise.
        const StockStatus before = known ? previous.value() : status;
        // Stored before the filters below. A card that turns critical while alerts are off is thus
        // already known as critical and raises nothing when they are turned on.
        m_statuses.insert(item.id, status);
        if (!known || !level || (status != StockStatus::critical && status != StockStatus::out))
            continue;
        // Rank is the numeric value of the enumerator, so the declaration order of StockStatus
        // matters here.
        if (static_cast<int>(status) <= static_cast<int>(before))
            continue;
        // With the status in the key, a card can warn as critical and later as out on one day, but
        // a second fall to critical stays silent.
        const QString key = day + QLatin1Char('|') + item.id + QLatin1Char('|') + stockStatusName(status);
        if (!enabled || m_fired.contains(key))
            continue;
        m_fired.insert(key);
        alerts.append(StockAlert {item, level->levelMilli, status});
    }
    // Cards that were deleted or made inactive are dropped, so one that returns counts as first
    // seen.
    for (auto it = m_statuses.begin(); it != m_statuses.end();) {
        if (seen.contains(it.key()))
            ++it;
        else
            it = m_statuses.erase(it);
    }
    return alerts;
}

StockAlertToasts::StockAlertToasts(QWidget* host, pos::client::PosStore* store, std::function<bool()> enabled, std::function<void()> onShow)
    : QObject(host)
    , m_host(host)
    , m_enabled(std::move(enabled))
    , m_onShow(std::move(onShow))
{
    setObjectName(QStringLiteral("stock-alert-toasts"));
    setStore(store);
}

void StockAlertToasts::setStore(pos::client::PosStore* store)
{
    if (store == m_store && m_subscription)
        return;
    disconnect(m_subscription);
    m_store = store;
    m_watch.forgetStatuses();
    if (store)
        m_subscription = connect(store, &pos::client::PosStore::changed, this, &StockAlertToasts::changed);
    // Run at once to record the new store's statuses; later changes are measured against them.
    changed();
}

void StockAlertToasts::changed()
{
    if (!m_store || !m_host)
        return;
    // Without an open business day the hub's UTC date serves, cut to the ten characters of year,
    // month and day.
    const QString day = m_store->openBusinessDate().value_or(m_store->hubNow().toUTC().toString(Qt::ISODate).left(10));
    const bool enabled = m_enabled && m_enabled();
    const QList<StockAlert> alerts = m_watch.check(*m_store, enabled, day);
    if (alerts.isEmpty())
        return;
    ui::ToastHost* host = ui::ToastHost::maybeOf(m_host);
    if (!host || !host->isVisible())
        return;
    // Copied so that a toast's button does not depend on this object.
    const std::function<void()> onShow = m_onShow;
    for (const StockAlert& alert : alerts) {
        const ui::StatusTone tone = alert.status == StockStatus::out ? ui::StatusTone::danger : ui::StatusTone::warning;
        host->addToast(
            stockAlertText(alert), QStringLiteral("Göster"),
            [onShow] {
                if (onShow)
                    onShow();
            },
            tone);
    }
}

pos::client::PosStore* StockAlertToasts::store() const
{
    return m_store;
}

} // namespace features::stock
