/*
 * Holds the orders page's state and keeps it in step with the workspace and the server. Operations
 * change the public fields and emit `changed`; where `serverFilter` says the view is paged by the
 * server, they also start `loadPage`. The loading and quick-action coroutines hold the object
 * through a `QPointer`, because it may be destroyed while they wait, and a load also compares its
 * generation so that a late answer cannot replace a newer one. Workspace signals refresh the
 * selected order and then reload the page or redraw. The layout is restored on construction and
 * saved at each change of view or column.
 */
#include "domain/order_board.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/instant.h"
#include "base/preferences.h"
#include "base/reported_failure.h"
#include "base/text.h"
#include "base/timer.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/order_board_keys.h"
#include "domain/order_facts.h"

#include <algorithm>

namespace domain {

namespace {

// Checks remembered ids against the present columns, so an id that no longer names a column is
// dropped when the layout is restored.
bool isColumnId(const QString& id)
{
    return std::any_of(boardColumns().begin(), boardColumns().end(), [&](const BoardColumnInfo& c) { return c.idText() == id; });
}

} // namespace

OrderBoardState::OrderBoardState(cloud::Workspace& workspace, core::Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_preferences(preferences)
    , m_debounce(new core::Timer(this))
{
    restoreLayout();
    // These two give `workspaceOfferChanged` its baseline; starting from the member defaults, its
    // first comparison could miss a change or report one that did not happen.
    m_offeredSelfDelivery = workspace.selfDeliveryOffered();
    m_online = workspace.online();
    cloud::connectParts(m_workspace, {&cloud::Workspace::ordersChanged, &cloud::Workspace::lookupsChanged}, this,
                        &OrderBoardState::workspaceOrdersChanged);
    cloud::connectParts(m_workspace,
                        {&cloud::Workspace::restaurantChanged, &cloud::Workspace::courierAvailabilityChanged, &cloud::Workspace::onlineChanged}, this,
                        &OrderBoardState::workspaceOfferChanged);
    // The filters are read when the timer fires, so the load uses the text as it stands then, not
    // as it was when the timer started.
    connect(m_debounce, &core::Timer::timeout, this, [this] { core::fireAndForget(loadPage(), QStringLiteral("order history search")); });
}

OrderBoardState::~OrderBoardState() = default;

std::vector<Json> OrderBoardState::orders() const
{
    std::vector<Json> out;
    const QString restaurant = m_workspace.restaurantId();
    for (const cloud::Order& order : m_workspace.orders()) {
        if (order.restaurantId == restaurant)
            out.push_back(order.raw);
    }
    return out;
}

// Joins label, customer, phone, address, courier and item names into one text and looks for the
// query as a substring, with both sides passed through `searchKey`. Because it is one text, a
// query may span the end of one part and the start of the next. An unknown customer adds an empty
// part.
bool OrderBoardState::matchesSearch(const Json& order) const
{
    if (query.isEmpty())
        return true;
    QStringList parts;
    parts << orderLabel(order) << m_workspace.customerName(order);
    const auto customer = m_workspace.customer(order);
    parts << (customer ? customer->phone : QString());
    parts << address(order) << m_workspace.courierName(cloud::Order::readAny(order));
    QStringList items;
    for (const auto& item : core::rowsAt(order, "items"))
        items << core::textAt(item, "name");
    parts << items.join(QLatin1Char(' '));
    return core::searchKey(parts.join(QLatin1Char(' '))).contains(core::searchKey(query));
}

bool OrderBoardState::matchesFilters(const Json& order) const
{
    if (!statusFilter.isEmpty() && core::textAt(order, "status") != statusFilter)
        return false;
    if (!sourceFilter.isEmpty() && core::textAt(order, "source") != sourceFilter)
        return false;
    if (dateRange) {
        // Taking the bounds from `queryFor` makes this local check use the same instants as the
        // query object sent to the server.
        const auto q = queryFor(filter);
        const auto created = core::parseInstantMs(core::field(order, "createdAt"));
        const auto from = q.fromInstant();
        const auto to = q.toInstant();
        // With a bound set, an order without a readable creation time is left out. This also
        // guarantees that `created` holds a value where it is dereferenced below. Both bounds are
        // inclusive.
        if ((from || to) && !created)
            return false;
        if (from && *created < from->toMSecsSinceEpoch())
            return false;
        if (to && *created > to->toMSecsSinceEpoch())
            return false;
    }
    return matchesSearch(order);
}

// Tells whether the current view shows server pages or the workspace's own orders. The phone
// layout is asked first, so there the tab alone decides and `boardMode` and `filter` have no say.
// On the desktop the board is local, and the list is server-paged for ALL and FINISHED only.
bool OrderBoardState::serverFilter() const
{
    if (phone)
        return phoneTab == QLatin1String("HISTORY");
    if (boardMode)
        return false;
    return filter == QLatin1String("ALL") || filter == QLatin1String("FINISHED");
}

int OrderBoardState::pageOf(const QString& filterKey) const
{
    const auto it = filterPages.find(filterKey);
    // Looks up without inserting, so reading a page leaves `filterPages` as it was; a filter
    // without an entry stands on page 1.
    return it == filterPages.end() ? 1 : it->second;
}

OrderHistoryQuery OrderBoardState::queryFor(const QString& filterKey) const
{
    OrderHistoryQuery q;
    q.scope = filterKey == QLatin1String("FINISHED") ? QStringLiteral("HISTORY") : QStringLiteral("ALL");
    q.page = pageOf(filterKey);
    q.limit = OrderHistoryQuery::kPageSize;
    q.search = query;
    q.status = statusFilter;
    q.source = sourceFilter;
    if (dateRange) {
        q.fromDate = dateRange->first;
        q.toDate = dateRange->last;
    }
    return q;
}

// Keeps the server's rows and their order, and swaps in the workspace's copy where it is not
// older. For a row of version 5, a live copy of version 5 replaces it and one of version 4 does
// not. A live copy without a version counts as 0.
std::vector<Json> OrderBoardState::historyRows() const
{
    std::map<QString, const cloud::Order*> live;
    for (const cloud::Order& order : m_workspace.orders())
        live.emplace(order.id, &order);
    std::vector<Json> out;
    out.reserve(historyItems.size());
    for (const auto& row : historyItems) {
        const auto it = live.find(core::textAt(row, "id"));
        if (it != live.end() && it->second->version.value_or(0) >= core::integerAt(row, "version"))
            out.push_back(it->second->raw);
        else
            out.push_back(row);
    }
    return out;
}

bool OrderBoardState::debouncePending() const
{
    return m_debounce->isActive();
}

bool OrderBoardState::isCollapsed(const QString& columnId) const
{
    return std::find(collapsedColumns.begin(), collapsedColumns.end(), columnId) != collapsedColumns.end();
}

bool OrderBoardState::historyFiltersSet() const
{
    return dateRange.has_value() || !statusFilter.isEmpty() || !sourceFilter.isEmpty();
}

QString OrderBoardState::historyFilterSummary() const
{
    QStringList parts;
    if (dateRange)
        parts << dateRange->first.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" – ")
                     + dateRange->last.toString(QStringLiteral("dd.MM.yyyy"));
    // Only these two results have words here; another status filter narrows the history without
    // showing in the summary.
    if (statusFilter == QLatin1String("DELIVERED"))
        parts << QStringLiteral("Teslim edildi");
    else if (statusFilter == QLatin1String("CANCELLED"))
        parts << QStringLiteral("İptal edildi");
    if (!sourceFilter.isEmpty())
        parts << providerName(Json(core::toStd(sourceFilter)));
    return parts.join(QStringLiteral(" · "));
}

// Hands over to a static coroutine, because a member coroutine would keep a bare `this` across the
// wait and could not tell that the object is gone.
QCoro::Task<void> OrderBoardState::loadPage(bool background)
{
    return runLoad(QPointer<OrderBoardState>(this), background);
}

QCoro::Task<void> OrderBoardState::runLoad(QPointer<OrderBoardState> self, bool background)
{
    // This load already reads the current query, so a search still waiting on the timer would only
    // repeat it.
    self->m_debounce->stop();
    // A view without server pages has nothing to load, but a spinner or error left by an earlier
    // load must go. `changed` is emitted only if there was one.
    if (!self->serverFilter()) {
        if (self->loading || self->loadError) {
            self->loading = false;
            self->loadError.reset();
            Q_EMIT self->changed();
        }
        co_return;
    }
    const QString key = self->filter;
    // The phone's history pages as FINISHED, whatever `filter` holds, and its page number and
    // total are kept under that key too.
    const OrderHistoryQuery q = self->queryFor(self->phone ? QStringLiteral("FINISHED") : key);
    const QString pageKey = self->phone ? QStringLiteral("FINISHED") : key;
    // Marks this load as the newest. If load 1 still waits when load 2 starts, the counter stands
    // at 2, and the answer to load 1 finds 1 and is dropped.
    const quint64 generation = ++self->loadGeneration;
    self->loading = true;
    self->loadError.reset();
    // Rows from the other scope must not stand under the new filter while it loads. Within one
    // scope the old rows stay visible until the answer arrives.
    if (self->lastQuery && self->lastQuery->scope != q.scope) {
        self->historyItems.clear();
        self->historyTotal = 0;
    }
    Q_EMIT self->changed();
    // Taken before the wait, so the answer is read against the restaurant that was current when
    // the request was made.
    const QString restaurant = self->m_workspace.restaurantId();
    try {
        QString path = q.path();
        auto request = self->m_workspace.api().request(std::move(path));
        const Json answer = co_await std::move(request);
        // `self` is tested first, since the generation can be read only while the object lives.
        if (!self || generation != self->loadGeneration)
            co_return;
        OrderHistoryPage page = orderHistoryPage(answer, q, restaurant);
        // Rounds up: with a page size of 20, 41 rows give (41 + 19) / 20 = 3 pages. An empty list
        // gives 0, raised to 1 so that page 1 is not taken for a page past the end. The upper
        // limit keeps the later cast to `int` in range.
        const qint64 pages = std::clamp<qint64>((page.total + OrderHistoryQuery::kPageSize - 1) / OrderHistoryQuery::kPageSize, 1, 1'000'000);
        if (q.page > pages) {
            // A page past the end (the list shrank): go to the last page and load that instead.
            self->filterPages[pageKey] = static_cast<int>(pages);
            self->loading = false;
            // The corrected page must be stored before this call, because the new load takes its
            // page number from `filterPages`. It asks for the last page, so it repeats only if the
            // list has shrunk again.
            core::fireAndForget(self->loadPage(background), QStringLiteral("order history last page"));
            co_return;
        }
        self->historyItems = std::move(page.items);
        self->historyTotal = page.total;
        self->filterTotals[pageKey] = page.total;
        // Set only when a page arrives, so the scope check of the next load compares with the last
        // answer and not with a request that failed.
        self->lastQuery = q;
    } catch (...) {
        // A background reload that fails keeps the page it has; a fault is logged all the same.
        const QString message = core::reportFailure(u"order history read");
        // A background failure is shown only when there are no rows to fall back on; a foreground
        // one is shown in either case. A load that has been overtaken shows nothing.
        if (self && generation == self->loadGeneration && (!background || self->historyItems.empty()))
            self->loadError = message;
    }
    // An overtaken load must not clear `loading`, which by then belongs to the newer one.
    if (self && generation == self->loadGeneration) {
        self->loading = false;
        Q_EMIT self->changed();
    }
}

void OrderBoardState::filtersChanged(const OrderFiltersChange& change, bool debounce)
{
    if (change.query)
        query = *change.query;
    if (change.filter)
        filter = *change.filter;
    if (change.statusFilter)
        statusFilter = *change.statusFilter;
    if (change.sourceFilter)
        sourceFilter = *change.sourceFilter;
    if (change.dateRange)
        dateRange = *change.dateRange;
    // Page numbers and totals were counted under the old filters; page 7 of the old result may not
    // exist in the new one.
    filterPages.clear();
    filterTotals.clear();
    // Stopped before the view is checked, so a waiting search is also cancelled when the new
    // filter needs no server page.
    m_debounce->stop();
    Q_EMIT changed();
    if (!serverFilter())
        return;
    if (debounce)
        m_debounce->startOnce(kSearchDebounceMs);
    else
        core::fireAndForget(loadPage(), QStringLiteral("order history filter"));
}

void OrderBoardState::clearHistoryFilters()
{
    OrderFiltersChange change;
    // The outer optional says that the range changes, the inner empty one that it is cleared. With
    // the outer one empty, `filtersChanged` would keep the old range. The search text is not set
    // in this change and so survives.
    change.dateRange = std::optional<DayRange>();
    change.statusFilter = QString();
    change.sourceFilter = QString();
    filtersChanged(change);
}

void OrderBoardState::setPage(const QString& filterKey, int page)
{
    // Only the lower end is limited here; for server pages, `runLoad` corrects a number past the
    // end once the total is known.
    filterPages[filterKey] = std::max(1, page);
    Q_EMIT changed();
    if (serverFilter())
        core::fireAndForget(loadPage(), QStringLiteral("order history page"));
}

void OrderBoardState::open(const Json& order)
{
    selectedOrder = order;
    Q_EMIT changed();
}

void OrderBoardState::setPhoneTab(const QString& tab)
{
    if (tab == phoneTab)
        return;
    phoneTab = tab;
    // Other tabs leave `filter` alone, so it stays FINISHED after the user leaves the history tab.
    if (tab == QLatin1String("HISTORY"))
        filter = QStringLiteral("FINISHED");
    Q_EMIT changed();
    // The history tab loads its page; the other tabs clear any load state.
    core::fireAndForget(loadPage(), QStringLiteral("order phone tab"));
}

void OrderBoardState::toggleSearch()
{
    if (!searchOpen) {
        searchOpen = true;
        Q_EMIT changed();
        return;
    }
    searchOpen = false;
    // Without a typed query the results do not change and a redraw is enough. Otherwise
    // `filtersChanged` below emits `changed` itself and reloads without the debounce.
    if (query.isEmpty()) {
        Q_EMIT changed();
        return;
    }
    OrderFiltersChange change;
    change.query = QString();
    filtersChanged(change);
}

void OrderBoardState::closeSelected()
{
    if (!selectedOrder)
        return;
    selectedOrder.reset();
    Q_EMIT changed();
}

QCoro::Task<void> OrderBoardState::quick(Json order, std::function<QCoro::Task<void>()> action)
{
    return runQuick(QPointer<OrderBoardState>(this), core::textAt(order, "id"), std::move(action));
}

// `action` is taken by value and lives in the coroutine's frame, so what its closure captured
// stays alive until the awaited task ends. A reference would not outlast the caller.
QCoro::Task<void> OrderBoardState::runQuick(QPointer<OrderBoardState> self, QString id, std::function<QCoro::Task<void>()> action)
{
    // A second action for the same order is dropped, not queued, while actions for different
    // orders may run side by side.
    if (!self || self->busyOrderIds.count(id))
        co_return;
    self->busyOrderIds.insert(id);
    Q_EMIT self->changed();
    try {
        auto task = action();
        co_await std::move(task);
    } catch (...) {
        if (self)
            Q_EMIT self->failed(core::reportFailure(u"order quick action"));
    }
    // Reached after success and failure alike; an id left in the set would block further actions
    // on that order.
    if (self) {
        self->busyOrderIds.erase(id);
        Q_EMIT self->changed();
    }
}

void OrderBoardState::workspaceOfferChanged()
{
    // Going offline, or the self-delivery offer changing, changes which steps the cards offer.
    const bool offered = m_workspace.selfDeliveryOffered();
    const bool online = m_workspace.online();
    // The connected signals also report changes that leave both values as they were, and those
    // need no redraw.
    if (offered == m_offeredSelfDelivery && online == m_online)
        return;
    m_offeredSelfDelivery = offered;
    m_online = online;
    Q_EMIT changed();
}

void OrderBoardState::workspaceOrdersChanged()
{
    if (selectedOrder) {
        const QString id = core::textAt(*selectedOrder, "id");
        for (const cloud::Order& order : m_workspace.orders()) {
            // An older copy must not undo what the selected order already shows: a selection of
            // version 6 ignores a workspace copy of version 5. An order that is not in the
            // workspace's list, as can happen with one opened from the history, stays as it was
            // opened.
            if (order.id == id && order.version.value_or(0) >= core::integerAt(*selectedOrder, "version")) {
                selectedOrder = order.raw;
                break;
            }
        }
    }
    // The background load emits `changed` itself, so the signal is emitted directly only for local
    // views.
    if (serverFilter())
        core::fireAndForget(loadPage(true), QStringLiteral("order history reload"));
    else
        Q_EMIT changed();
}

QString OrderBoardState::preferenceKey() const
{
    return QStringLiteral("orders.board.v2.") + m_workspace.restaurantId() + QLatin1Char('.') + core::textAt(m_workspace.api().user(), "id");
}

void OrderBoardState::setView(bool board)
{
    if (board == boardMode)
        return;
    boardMode = board;
    Q_EMIT changed();
    saveLayout();
    // Called for both views: the list may need its page, while for the board the call just clears
    // leftover load state.
    core::fireAndForget(loadPage(), QStringLiteral("order view switch"));
}

void OrderBoardState::toggleColumn(const QString& columnId)
{
    const auto it = std::find(collapsedColumns.begin(), collapsedColumns.end(), columnId);
    if (it != collapsedColumns.end())
        collapsedColumns.erase(it);
    else
        collapsedColumns.push_back(columnId);
    Q_EMIT changed();
    saveLayout();
}

void OrderBoardState::saveLayout()
{
    const QString key = preferenceKey();
    m_preferences.setValue(key + QStringLiteral(".view"), boardMode ? QStringLiteral("board") : QStringLiteral("list"));
    Json collapsed = Json::array();
    for (const auto& id : collapsedColumns)
        collapsed.push_back(core::toStd(id));
    Json layout = Json::object();
    layout["collapsed"] = std::move(collapsed);
    // The layout stays as chosen for this visit; the user is told it will not come back.
    if (!m_preferences.store(key, core::fromStd(layout.dump())))
        Q_EMIT layoutNotSaved();
}

void OrderBoardState::restoreLayout()
{
    const QString key = preferenceKey();
    // Anything but "list", a missing entry included, means the board.
    boardMode = m_preferences.value(key + QStringLiteral(".view")).toString() != QLatin1String("list");
    const Json stored = core::parseJson(core::toStd(m_preferences.value(key, QStringLiteral("{}")).toString()));
    const Json& collapsed = core::field(stored, "collapsed");
    // The "{}" default has no such array, so a user without a saved layout starts with no
    // collapsed columns.
    if (!collapsed.is_array())
        return;
    for (const auto& entry : collapsed) {
        if (!entry.is_string())
            continue;
        const QString id = core::fromStd(entry.get<std::string>());
        // Duplicates are skipped because `toggleColumn` removes a single entry; with two copies a
        // column would still count as collapsed after being opened.
        if (isColumnId(id) && !isCollapsed(id))
            collapsedColumns.push_back(id);
    }
}

} // namespace domain
