#pragma once

// The state of one sales tab: the chosen period, range and filters, the reload key everything
// on screen belongs to, the first page of orders and the further pages fetched with
// "Daha fazla", the gross of the previous period, the busy flags, and the reload a few seconds
// after order events. The view draws it and calls its steps.

#include "base/json.h"
#include "domain/statements/sales_query.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace core {
class Timer;
} // namespace core

namespace cloud {
class Api;
class Workspace;
} // namespace cloud

namespace domain {

/// Ids of order rows, as the cloud writes them.
using SalesOrderIds = std::unordered_set<std::string>;

/// The id text of an order row; empty when it has none.
[[nodiscard]] std::string salesOrderId(const Json& row);

/// The order rows of further pages of one reload key. Offset paging can hand a row twice when
/// new orders arrive between two pages: rows are kept once each, by id.
class SalesOrderPages {
public:
    [[nodiscard]] const QString& key() const { return m_key; }
    /// Starts over for another key (the rows of the previous key are dropped).
    void startKey(const QString& key);
    /// Appends the rows of a page answer's "orders.items" that are neither among `shownIds` nor
    /// already here; the answer is taken apart. Answers the number of rows added.
    int append(Json&& answer, const SalesOrderIds& shownIds);
    /// Takes out the rows whose id is among `ids` (a first page read again may hold them now).
    void dropIds(const SalesOrderIds& ids);
    [[nodiscard]] const std::vector<Json>& rows() const { return m_rows; }
    /// Rows the server gave for this key, repeats included: where the next page starts.
    [[nodiscard]] qint64 fetched() const { return m_fetched; }
    /// The "orders.total" of the latest page, if a page arrived.
    [[nodiscard]] std::optional<qint64> total() const { return m_total; }
    /// A page came back without rows: there is nothing more to ask for.
    [[nodiscard]] bool exhausted() const { return m_exhausted; }

private:
    QString m_key;
    std::vector<Json> m_rows;
    SalesOrderIds m_ids;
    qint64 m_fetched = 0;
    std::optional<qint64> m_total;
    bool m_exhausted = false;
};

class SalesModel final : public QObject {
    Q_OBJECT
public:
    /// The automatic reload follows the first order event by this much.
    static constexpr qint64 kOrderEventReloadMs = 5000;

    explicit SalesModel(cloud::Workspace& workspace, QObject* parent = nullptr);
    ~SalesModel() override;

    [[nodiscard]] const QString& period() const { return m_period; }
    [[nodiscard]] const std::optional<DayRange>& customRange() const { return m_customRange; }
    [[nodiscard]] const QStringList& sources() const { return m_sources; }
    [[nodiscard]] const QStringList& paymentGroups() const { return m_paymentGroups; }
    [[nodiscard]] int reloadCounter() const { return m_reloadCounter; }
    [[nodiscard]] bool exporting() const { return m_exporting; }
    [[nodiscard]] bool printingDayEnd() const { return m_printingDayEnd; }
    [[nodiscard]] bool loadingMore() const { return m_loadingMore; }
    [[nodiscard]] bool reloadPending() const;
    [[nodiscard]] QString restaurantId() const;

    /// The selection's query with the default limit and offset 0.
    [[nodiscard]] QString query() const;
    /// Restaurant id, "|", query, "|", reload counter.
    [[nodiscard]] QString reloadKey() const;
    [[nodiscard]] int filterCount() const { return int(m_sources.size() + m_paymentGroups.size()); }
    [[nodiscard]] QString filterWords() const;
    /// The Excel request of the selection.
    [[nodiscard]] Json excelBody() const;

    /// A fixed period clears the custom range; the filters stay.
    void setPeriod(const QString& code, std::optional<DayRange> range = std::nullopt);
    void setSources(QStringList codes);
    void setPaymentGroups(QStringList codes);
    /// Both filters at once (one change of the reload key).
    void setFilters(QStringList sources, QStringList paymentGroups);
    void refresh();
    void setExporting(bool on);
    void setPrintingDayEnd(bool on);

    /// The summary of the current selection; starts the previous-period read on success.
    QCoro::Task<Json> load();
    /// Fetches the next page of orders (nothing while one is on its way).
    void loadMore();

    /// The first page's orders followed by the further pages' rows, when they belong to the
    /// current reload key.
    [[nodiscard]] std::vector<Json> shownOrders() const;
    /// Runs `visit` for each shown order from position `start` on (the rows a view does not hold
    /// yet), without copying them.
    void visitShownOrders(qint64 start, const std::function<void(const Json&)>& visit) const;
    [[nodiscard]] qint64 shownOrderCount() const;
    /// Whether the selection holds orders not fetched yet.
    [[nodiscard]] bool moreAvailable() const;
    /// Where the next page starts.
    [[nodiscard]] qint64 nextOffset() const;
    /// The previous period's gross of the current reload key, once it arrived.
    [[nodiscard]] std::optional<qint64> previousGross() const;

Q_SIGNALS:
    /// Any change of the selection, the flags or the reload counter.
    void changed();
    /// The reload key moved: the content must load again.
    void reloadKeyChanged();
    /// Rows of a further page were added for the current key.
    void ordersAppended();
    void previousGrossChanged();
    void loadMoreFailed(const QString& message);

private:
    static QCoro::Task<Json> runLoad(QPointer<SalesModel> self, QPointer<cloud::Api> api, QString key, QString path);
    static QCoro::Task<> runPrevious(QPointer<SalesModel> self, QPointer<cloud::Api> api, QString key, QString path);
    static QCoro::Task<> runLoadMore(QPointer<SalesModel> self, QPointer<cloud::Api> api, QString key, QString path);
    void acceptFirstPage(const QString& key, const Json& summary);
    void startPrevious(const QString& key, const Json& range);
    void onEvent(const Json& event);
    void keyMoved();
    [[nodiscard]] SalesQuery selection() const;
    [[nodiscard]] bool firstPageIsCurrent() const;

    cloud::Workspace& m_workspace;
    QString m_period = QStringLiteral("TODAY");
    std::optional<DayRange> m_customRange;
    QStringList m_sources;
    QStringList m_paymentGroups;
    int m_reloadCounter = 0;
    bool m_exporting = false;
    bool m_printingDayEnd = false;
    bool m_loadingMore = false;

    QString m_firstKey;
    std::vector<Json> m_firstPage;
    SalesOrderIds m_firstIds;
    qint64 m_firstTotal = 0;
    SalesOrderPages m_extra;
    QHash<QString, qint64> m_previousGross;
    core::Timer* m_reloadTimer;
};
} // namespace domain
