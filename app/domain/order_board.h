#pragma once

// The state of the orders page shared by the board, the list and the phone views: search and
// filters, the server-paged history with its load counter and search debounce, the selected order,
// the per-order busy guard of quick actions, and the board layout remembered per restaurant and
// user. Views observe `changed()` and draw; they never poll.

#include "base/json.h"
#include "domain/day_range.h"
#include "domain/order_history.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace core {
class Preferences;
class Timer;
} // namespace core

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {

/// One change of the page's filters, applied by `filtersChanged`.
struct OrderFiltersChange {
    std::optional<QString> query;
    std::optional<QString> filter;
    std::optional<QString> statusFilter;
    std::optional<QString> sourceFilter;
    std::optional<std::optional<DayRange>> dateRange;
};

class OrderBoardState final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSearchDebounceMs = 350;

    OrderBoardState(cloud::Workspace& workspace, core::Preferences& preferences, QObject* parent = nullptr);
    ~OrderBoardState() override;

    [[nodiscard]] cloud::Workspace& workspace() const { return m_workspace; }

    // ----- state
    QString query;
    QString filter = QStringLiteral("ALL");
    QString statusFilter;
    QString sourceFilter;
    std::optional<DayRange> dateRange;
    bool loading = false;
    std::optional<QString> loadError;
    bool boardMode = true;
    std::optional<Json> selectedOrder;
    std::set<QString> busyOrderIds;
    std::vector<Json> historyItems;
    qint64 historyTotal = 0;
    std::map<QString, qint64> filterTotals;
    std::map<QString, int> filterPages;
    std::optional<OrderHistoryQuery> lastQuery;
    quint64 loadGeneration = 0;
    /// Ids of collapsed board columns, in the order they were collapsed.
    std::vector<QString> collapsedColumns;
    bool phone = false;
    QString phoneTab = QStringLiteral("ACTIVE");
    /// The phone layout shows its search field.
    bool searchOpen = false;

    // ----- reading
    /// The workspace's orders of this restaurant.
    [[nodiscard]] std::vector<Json> orders() const;
    [[nodiscard]] bool matchesSearch(const Json& order) const;
    [[nodiscard]] bool matchesFilters(const Json& order) const;
    [[nodiscard]] bool serverFilter() const;
    [[nodiscard]] OrderHistoryQuery queryFor(const QString& filterKey) const;
    [[nodiscard]] int pageOf(const QString& filterKey) const;
    /// The server rows with the workspace's copies where those are as new or newer.
    [[nodiscard]] std::vector<Json> historyRows() const;
    [[nodiscard]] bool debouncePending() const;
    [[nodiscard]] bool isCollapsed(const QString& columnId) const;
    /// A date range, a result or a source narrows the history.
    [[nodiscard]] bool historyFiltersSet() const;
    /// The history filters in words: "01.03.2025 – 03.03.2025 · Teslim edildi · Trendyol Go".
    [[nodiscard]] QString historyFilterSummary() const;

    // ----- operations
    QCoro::Task<void> loadPage(bool background = false);
    /// Applies `change`, forgets every page and total, and reloads a server page (after 350 ms
    /// with `debounce`).
    void filtersChanged(const OrderFiltersChange& change, bool debounce = false);
    void clearHistoryFilters();
    void setPage(const QString& filterKey, int page);
    void open(const Json& order);
    void closeSelected();
    /// The phone layout's tab: "ACTIVE", a board column id or "HISTORY" (which pages through the
    /// finished orders).
    void setPhoneTab(const QString& tab);
    /// Opens the phone search, or closes it and drops a typed search.
    void toggleSearch();
    /// Runs `action` for the order unless one already runs for it; failures reach `failed`.
    QCoro::Task<void> quick(Json order, std::function<QCoro::Task<void>()> action);

    // ----- layout
    /// "orders.board.v2." + restaurant id + "." + user id.
    [[nodiscard]] QString preferenceKey() const;
    void setView(bool board);
    void toggleColumn(const QString& columnId);
    void saveLayout();
    void restoreLayout();

Q_SIGNALS:
    void changed();
    /// A quick action or an open by id failed with this message.
    void failed(const QString& message);
    /// The chosen view or the collapsed columns could not be kept on this computer.
    void layoutNotSaved();

private:
    /// The orders or what their cards read besides them changed.
    void workspaceOrdersChanged();
    /// The self-delivery offer or the online flag may have changed: what steps the cards offer.
    void workspaceOfferChanged();
    static QCoro::Task<void> runLoad(QPointer<OrderBoardState> self, bool background);
    static QCoro::Task<void> runQuick(QPointer<OrderBoardState> self, QString id, std::function<QCoro::Task<void>()> action);

    cloud::Workspace& m_workspace;
    core::Preferences& m_preferences;
    core::Timer* m_debounce;
    bool m_offeredSelfDelivery = false;
    bool m_online = true;
};
} // namespace domain
