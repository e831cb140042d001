#pragma once

// The stock warnings: the count of critical and out cards for the shell's badge, the watch that
// notices cards newly turning critical or out (once per card, status and business day), and the
// toasts that announce them.

#include "features/stock/stock_common.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class QWidget;

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace features::stock {

struct StockAlertSummary {
    int critical = 0;
    int out = 0;
    [[nodiscard]] int total() const { return critical + out; }
    friend bool operator==(const StockAlertSummary&, const StockAlertSummary&) = default;
};

/// The active cards of the store that are critical and out; 0 and 0 without a store.
[[nodiscard]] StockAlertSummary stockAlertSummary(const pos::client::PosStore* store);

struct StockAlert {
    pos::PosStockItem item;
    qint64 levelMilli = 0;
    StockStatus status = StockStatus::critical;
};

/// "<name> bitti." or "<name> kritik seviyede: <level>".
[[nodiscard]] QString stockAlertText(const StockAlert& alert);

/// The memory of the alerts: the last status of each card and the keys already fired.
class StockAlertWatch {
public:
    /// The new alerts of one pass, in card order. The first sight of a card only remembers it;
    /// only a rise in rank to critical or out alerts, once per day, card and status, and only
    /// while enabled.
    QList<StockAlert> check(const pos::client::PosStore& store, bool enabled, const QString& day);
    /// Forgets the remembered statuses (the fired keys stay).
    void forgetStatuses() { m_statuses.clear(); }

private:
    QHash<QString, StockStatus> m_statuses;
    QSet<QString> m_fired;
};

/// Raises the toasts of newly critical or out cards over `host` while it lives. The shell
/// attaches one to itself and hands it its store, whether alerts are enabled now, and what
/// "Göster" opens.
class StockAlertToasts final : public QObject {
    Q_OBJECT
public:
    StockAlertToasts(QWidget* host, pos::client::PosStore* store, std::function<bool()> enabled, std::function<void()> onShow);
    /// Follows another store: the statuses are forgotten and the first pass only remembers.
    void setStore(pos::client::PosStore* store);
    [[nodiscard]] pos::client::PosStore* store() const;

private:
    void changed();

    QPointer<QWidget> m_host;
    QPointer<pos::client::PosStore> m_store;
    std::function<bool()> m_enabled;
    std::function<void()> m_onShow;
    StockAlertWatch m_watch;
    QMetaObject::Connection m_subscription;
};

} // namespace features::stock
