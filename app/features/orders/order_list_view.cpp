/*
 * Shows the order board as a table under filter tabs, history filters and an error line. The
 * constructor builds only the top part; the table is first made by `refresh`, which filters the
 * state's orders, cuts the page, updates the top, makes the table if its column set changed and
 * then fills it. Clicks go to the shared board state or to the caller's actions. Nothing here
 * connects the state's changes to `refresh`, so the owner has to call it.
 */
#include "features/orders/order_list_view.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/format.h"
#include "base/money.h"
#include "base/timer.h"
#include "cloud/marketplace.h"
#include "cloud/workspace.h"
#include "domain/distance.h"
#include "domain/order_actions.h"
#include "domain/order_board.h"
#include "domain/order_board_keys.h"
#include "domain/order_facts.h"
#include "domain/order_timer.h"
#include "domain/order_tone.h"
#include "features/orders/order_cells.h"
#include "features/orders/order_history_dates.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace features::orders {

namespace {

// The keys are the values of the state's `filter`. "ALL" and "FINISHED" take their counts from the
// state's totals; the others are counted from the loaded orders through `orderFilterFromKey`.
const std::pair<const char*, const char*> kTabs[] = {{"ALL", "Tümü"},           {"PENDING", "Onay Bekleyen"}, {"PREPARING", "Hazırlanan"},
                                                     {"READY", "Hazır"},        {"TRANSIT", "Yolda"},         {"OTHER", "Planlı / İade"},
                                                     {"FINISHED", "Sonuçlanan"}};

/// The id of an order document the page holds (a loaded order or a history row).
QString idOf(const Json& order)
{
    // The record's own reading of the id, without copying the document into one.
    return cloud::recordIdText(order, "id");
}

/// The amount cell's short collection label: a card terminal at the door is "Kapıda POS" (its
/// full text is the tooltip), the others as everywhere else.
QString listCollectionLabel(const QString& method)
{
    if (method == QLatin1String("POS"))
        return QStringLiteral("Kapıda POS");
    return domain::collectionMethodLabel(method);
}

// The view may be gone by the time the picker closes, so it is held by a guarded pointer and
// checked before the state is touched. A dismissed picker leaves the filters as they were.
QCoro::Task<void> pickDates(QPointer<OrderListView> view, domain::OrderBoardState* state, std::optional<domain::DayRange> current)
{
    auto task = pickHistoryRange(view, current);
    const auto chosen = co_await std::move(task);
    if (!view || !chosen)
        co_return;
    domain::OrderFiltersChange change;
    change.dateRange = chosen;
    state->filtersChanged(change);
}

// Decides whether the clear button shows. An open tab other than "ALL" counts as a filter too.
bool filtersSet(const domain::OrderBoardState& s)
{
    return s.dateRange || !s.statusFilter.isEmpty() || !s.sourceFilter.isEmpty() || !s.query.isEmpty() || s.filter != QLatin1String("ALL");
}

/// The cells of one row, read each time the row is painted: the timers and countdowns read the
/// clock then.
std::vector<ui::TableCell> rowCells(const cloud::Workspace* workspace, bool condensed, const cloud::Order& record)
{
    // The order facts read the whole document.
    const Json& order = record.raw;
    // The cells have to follow the columns of `ensureTable` in number and order: four when
    // condensed, six when wide.
    std::vector<ui::TableCell> out;
    ui::TableCell package {QLatin1Char('#') + domain::orderLabel(order), domain::orderSourceName(order)};
    package.strong = true;
    out.push_back(package);
    QString addressText = domain::address(order);
    if (const auto distance = domain::orderDistanceLabel(order))
        addressText += QStringLiteral(" · ") + *distance;
    out.push_back({workspace->customerName(order), addressText});
    // The countdown, the timer and the status share one reading of the clock, so the texts of a
    // row agree with each other.
    const QDateTime now = core::Clock::current().now();
    const auto countdown = domain::decisionCountdown(order, now);
    const auto issue = cloud::marketplaceIssueBadge(order);
    const auto timer = domain::orderTimer(order, now);
    const bool active = domain::activeOrder(order);
    // An active order shows its running timer or nothing; a finished one its creation date.
    const QString timeText = timer ? timer->text : active ? QString() : core::instantLabel(record.createdAt);
    ui::TableCell status {domain::orderStatus(order, now)};
    status.pill = domain::orderTone(order);
    // An order without an amount is shown as zero.
    ui::TableCell amount {core::moneyOf(record.orderAmountKurus.value_or(0)), listCollectionLabel(record.collectionMethod)};
    amount.tooltip = domain::collectionText(order);
    amount.strong = true;
    amount.tabular = true;
    if (issue) {
        const bool failed = cloud::marketplaceIssueFailed(order);
        status.badge = ui::TableBadge {*issue, failed ? core::StatusTone::danger : core::StatusTone::warning,
                                       failed ? ui::Icon::error : ui::Icon::syncProblem};
    }
    if (condensed) {
        // The issue's badge comes first, then a pending decision's countdown, else the courier.
        if (!issue)
            status.secondary = countdown ? countdown->text : workspace->courierName(record);
        out.push_back(status);
        // The condensed table has no time column, so the time goes into the amount cell; the full
        // collection text is still in the tooltip.
        amount.secondary = timeText;
        out.push_back(amount);
    } else {
        // The courier has a column of its own here, so the countdown can stand beside an issue's
        // badge.
        if (countdown)
            status.secondary = countdown->text;
        out.push_back(status);
        const auto arrival = workspace->cardArrival(record);
        out.push_back({workspace->courierName(record), arrival ? arrival->text() : QString()});
        ui::TableCell time {timeText};
        time.muted = !timer;
        out.push_back(time);
        out.push_back(amount);
    }
    return out;
}

} // namespace

// The workspace and the state are kept by reference, and callbacks hold plain pointers to them, so
// both have to outlive the view.
OrderListView::OrderListView(cloud::Workspace& workspace, domain::OrderBoardState& state, ListViewActions actions, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_state(state)
    , m_actions(std::move(actions))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("orders-list-view"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    buildTop();
}

OrderListView::~OrderListView() = default;

// Has to run before the first `refresh`: `updateTop` uses the tabs, buttons, drop-downs and error
// slot made here without checking them for null.
void OrderListView::buildTop()
{
    auto* top = new QWidget(this);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(10);
    m_column->addWidget(top);

    // tabs: the counts are filled in by `updateTop`
    std::vector<ui::FilterTabs::Tab> tabs;
    for (const auto& [key, label] : kTabs)
        tabs.push_back({QString::fromLatin1(key), QString::fromUtf8(label), QVariant()});
    domain::OrderBoardState* state = &m_state;
    m_tabs = new ui::FilterTabs(
        std::move(tabs), m_state.filter,
        [state](const QString& id) {
            // Choosing the open tab again neither signals nor loads. Otherwise the filter is set
            // first, so that listeners of `changed` and the page load already see the new tab.
            if (id == state->filter)
                return;
            state->filter = id;
            Q_EMIT state->changed();
            core::fireAndForget(state->loadPage(), QStringLiteral("orders tab"));
        },
        QStringLiteral("filter-"));
    column->addWidget(m_tabs);

    // controls
    auto* controls = new QHBoxLayout;
    QPointer<OrderListView> self(this);
    m_dates = new ui::AppButton(
        QStringLiteral("Sipariş tarihi"),
        [self, state] {
            // The current range is read at the click, so the picker opens on the filter as it is
            // then, not as it was when the button was made.
            if (self)
                core::fireAndForget(pickDates(self, state, state->dateRange), QStringLiteral("order history dates"));
        },
        ui::ButtonTone::secondary);
    m_dates->setButtonSize(ui::ButtonSize::small);
    m_dates->setObjectName(QStringLiteral("history-dates"));
    m_dates->setLeadingIcon(ui::Icon::dateRange);
    controls->addWidget(m_dates);
    auto select = [](const QString& key, const QString& name, const QString& value, HistoryChoices choices,
                     std::function<void(const QString&)> onChange) {
        ui::AppSelect::Options o;
        o.key = key;
        o.value = value;
        for (const auto& [v, l] : choices)
            o.options.push_back({QString::fromLatin1(v), QString::fromUtf8(l)});
        // No choice is handed on as an empty string, the same value as the "all" entry.
        o.onChanged = [onChange](const std::optional<QString>& chosen) { onChange(chosen.value_or(QString())); };
        auto* widget = new ui::AppSelect(std::move(o));
        // Wide enough for its longest choice ("Tüm sonuçlar"): a filter is never read half.
        widget->comboBox()->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // The limit is 200 px unless the content needs more: a hint of 170 gives 200, a hint of
        // 230 gives 230.
        widget->setMaximumWidth(std::max(200, widget->sizeHint().width()));
        // The compact row shows no caption: a screen reader hears the one the phone's filter
        // sheet shows over the same drop-down, with the choice as its value.
        widget->comboBox()->setAccessibleName(name);
        return widget;
    };
    m_status = select(QStringLiteral("history-status"), QStringLiteral("Sonuç"), m_state.statusFilter, historyResults(), [state](const QString& v) {
        domain::OrderFiltersChange change;
        change.statusFilter = v;
        state->filtersChanged(change);
    });
    controls->addWidget(m_status);
    m_source = select(QStringLiteral("history-source"), QStringLiteral("Kaynak"), m_state.sourceFilter, historySources(), [state](const QString& v) {
        domain::OrderFiltersChange change;
        change.sourceFilter = v;
        state->filtersChanged(change);
    });
    controls->addWidget(m_source);
    m_clear = new ui::AppButton(
        QStringLiteral("Filtreleri temizle"),
        [state] {
            // One change resets the same five values that `filtersSet` tests. A new filter belongs
            // in both places: tested there but not reset here, it would keep the button visible
            // after a click.
            domain::OrderFiltersChange change;
            change.dateRange = std::optional<domain::DayRange>();
            change.statusFilter = QString();
            change.sourceFilter = QString();
            change.query = QString();
            change.filter = QStringLiteral("ALL");
            state->filtersChanged(change);
        },
        ui::ButtonTone::ghost);
    m_clear->setButtonSize(ui::ButtonSize::small);
    m_clear->setObjectName(QStringLiteral("history-clear"));
    m_clear->setVisible(false);
    controls->addWidget(m_clear);
    controls->addWidget(ui::plainLabel(QStringLiteral("Türkiye saati"), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted));
    controls->addStretch(1);
    column->addLayout(controls);

    // Stays empty until `updateTop` puts an error line into it.
    m_errorSlot = new QVBoxLayout;
    m_errorSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_errorSlot);
}

// Picks the rows from one of three places: the loaded orders as they come, the state's history
// rows, or the loaded orders that belong to the open tab. `orders` has already passed the state's
// filters.
OrderListView::Page OrderListView::pageOf(const std::vector<Json>& orders)
{
    auto& s = m_state;
    Page out;
    out.page = s.pageOf(s.filter);
    const bool server = s.filter == QLatin1String("ALL") || s.filter == QLatin1String("FINISHED");
    // While `lastQuery` is unset, "ALL" shows the start of the loaded orders: 14 of them give ten
    // rows, page 1 and a total of 14.
    if (server && !s.lastQuery && s.filter == QLatin1String("ALL")) {
        for (std::size_t i = 0; i < orders.size() && i < 10; ++i)
            out.rows.push_back(orders[i]);
        out.page = 1;
        out.total = static_cast<qint64>(orders.size());
    } else if (server) {
        // These rows are already one page, so they are not cut again and the page number stays as
        // the state has it.
        out.rows = s.historyRows();
        out.total = s.historyTotal;
    } else {
        std::vector<Json> matching;
        // A key that names no order filter gives no value, and then no order matches.
        const auto key = domain::orderFilterFromKey(s.filter);
        for (const auto& order : orders) {
            if (key && domain::orderFilter(order) == *key)
                matching.push_back(order);
        }
        out.total = static_cast<qint64>(matching.size());
        const int pages = ui::pageCountOf(out.total);
        // Orders can leave a tab while a late page is open, so the page is brought back into range
        // and stored for the next refresh. `std::clamp` needs `pages` to be at least 1, also for
        // an empty tab.
        out.page = std::clamp(out.page, 1, pages);
        s.filterPages[s.filter] = out.page;
        // Ten rows a page: page 3 of 23 matches starts at index 20 and ends at 22, giving three
        // rows.
        for (std::size_t i = static_cast<std::size_t>(out.page - 1) * 10; i < matching.size() && i < static_cast<std::size_t>(out.page) * 10; ++i)
            out.rows.push_back(matching[i]);
    }
    return out;
}

void OrderListView::refresh()
{
    std::vector<Json> orders;
    for (auto& order : m_state.orders()) {
        if (m_state.matchesFilters(order))
            orders.push_back(std::move(order));
    }
    // The page comes first because the top needs to know whether there are rows, and `updateTable`
    // relies on the table that `ensureTable` provides.
    const Page page = pageOf(orders);
    updateTop(orders, !page.rows.empty());
    ensureTable();
    updateTable(page);
}

void OrderListView::updateTop(const std::vector<Json>& orders, bool hasRows)
{
    const auto& s = m_state;
    m_tabs->setSelected(s.filter);
    for (const auto& [key, label] : kTabs) {
        const QString id = QString::fromLatin1(key);
        QVariant count;
        if (id == QLatin1String("ALL") || id == QLatin1String("FINISHED")) {
            // A total that is not known yet leaves the count invalid, so the tab is not given a
            // false 0.
            if (auto it = s.filterTotals.find(id); it != s.filterTotals.end())
                count = it->second;
        } else {
            const auto filterKey = domain::orderFilterFromKey(id);
            qint64 n = 0;
            // Counts only orders that passed the filters, so these numbers shrink with the date,
            // source and text filters as the rows do.
            for (const auto& order : orders)
                n += (filterKey && domain::orderFilter(order) == *filterKey) ? 1 : 0;
            count = n;
        }
        m_tabs->setCount(id, count);
    }
    m_dates->setLabel(s.dateRange ? historyRangeText(*s.dateRange) : QStringLiteral("Sipariş tarihi"));
    // Written only on a difference, so a refresh leaves alone a drop-down that already shows the
    // right choice. No value and an empty filter count as equal.
    if (m_status->value().value_or(QString()) != s.statusFilter)
        m_status->setValue(s.statusFilter);
    if (m_source->value().value_or(QString()) != s.sourceFilter)
        m_source->setValue(s.sourceFilter);
    m_clear->setVisible(filtersSet(s));

    // A failed reload over rows already shown is a line above them; with no rows the table says it.
    const std::optional<QString> error = s.loadError && hasRows ? s.loadError : std::nullopt;
    // The line is kept while its message stays the same. A changed message drops it here, and the
    // cleared pointer lets the next block make a new one.
    if (m_error && (!error || m_error->message() != *error)) {
        m_errorSlot->removeWidget(m_error);
        ui::dropWidget(m_error);
        m_error = nullptr;
    }
    if (error && !m_error) {
        m_error = new ui::ErrorLine(*error, [this] { retry(); });
        m_errorSlot->addWidget(m_error);
    }
}

void OrderListView::retry()
{
    // A retry during a running load is ignored, so two loads are not started side by side.
    if (!m_state.loading)
        core::fireAndForget(m_state.loadPage(), QStringLiteral("orders retry"));
}

bool OrderListView::condensedColumns() const
{
    // The wide columns need some 900 px to show their texts whole (below 792 they scroll
    // sideways and hide the amount); the panel of a wide window leaves the list less.
    constexpr int kWideColumnsWidth = 900;
    // Until the view has been given a size, `width()` is only Qt's default and would wrongly ask
    // for the narrow columns. After that, 899 px is condensed and 900 px is wide, unless the
    // layout class is medium.
    return ui::layoutClassOf(this) == ui::LayoutClass::medium || (testAttribute(Qt::WA_Resized) && width() < kWideColumnsWidth);
}

void OrderListView::ensureTable()
{
    const bool condensed = condensedColumns();
    // The table is kept across refreshes and replaced only when the column set changes.
    if (m_table && m_condensed == condensed)
        return;
    if (m_table) {
        m_column->removeWidget(m_table);
        ui::dropWidget(m_table);
        m_table = nullptr;
    }
    std::vector<ui::TableCol> columns;
    if (condensed) {
        columns = {{QStringLiteral("Paket"), 1, 96},
                   {QStringLiteral("Müşteri / Adres"), 4, std::nullopt, 96},
                   {QStringLiteral("Durum / Kurye"), 3, std::nullopt, 112},
                   {QStringLiteral("Tutar / Süre"), 1, 96, std::nullopt, true}};
    } else {
        columns = {{QStringLiteral("Paket"), 1, 130}, {QStringLiteral("Müşteri / Adres"), 4}, {QStringLiteral("Durum"), 3},
                   {QStringLiteral("Kurye"), 3},      {QStringLiteral("Süre"), 1, 120},       {QStringLiteral("Tutar"), 1, 110, std::nullopt, true}};
    }
    auto* table = new ui::DataTableLite(std::move(columns));
    m_table = table;
    m_condensed = condensed;
    // Both texts describe what the old table showed. Left as they were, `updateTable` would find
    // nothing changed and the new table would get no footer or empty message.
    m_emptyShown.clear();
    m_footerShown.clear();
    table->setObjectName(condensed ? QStringLiteral("orders-list-condensed") : QStringLiteral("orders-list"));
    table->setRowHeight(52);
    m_column->addWidget(table, 1);
    // The callbacks read the rows and the state when they are called.
    table->setOnOpen([this](int row) {
        // The index is checked against the present rows, as `m_rows` is replaced on each refresh.
        if (row >= 0 && static_cast<std::size_t>(row) < m_rows.size() && m_actions.open)
            m_actions.open(m_rows[static_cast<std::size_t>(row)].raw);
    });
    table->setSelected([this](int row) {
        // The selection is matched by id, so it follows the order when its row moves. An empty id
        // selects nothing, which keeps a row without an id from matching.
        const QString selectedId = m_state.selectedOrder ? idOf(*m_state.selectedOrder) : QString();
        return !selectedId.isEmpty() && row >= 0 && static_cast<std::size_t>(row) < m_rows.size()
               && m_rows[static_cast<std::size_t>(row)].id == selectedId;
    });
    table->setHoverActions([this](int row) { return hoverActions(row); });
    table->setRowName([this](int row) -> QString {
        if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
            return QString();
        const Json& order = m_rows[static_cast<std::size_t>(row)].raw;
        QString name = QStringLiteral("#") + domain::orderLabel(order) + QStringLiteral(", ") + domain::orderStatus(order);
        // The issue's badge is heard as it is seen, after the status.
        if (const auto issue = cloud::marketplaceIssueBadge(order))
            name += QStringLiteral(", ") + *issue;
        return name;
    });
}

void OrderListView::updateTable(const Page& page)
{
    const auto& s = m_state;
    auto* table = m_table;
    // The key changes with the tab and the page, as in "orders-list-READY-2", and stays the same
    // when the same page is refreshed.
    table->setListKey(QStringLiteral("orders-list-") + s.filter + QLatin1Char('-') + QString::number(page.page));
    const cloud::Workspace* workspace = &m_workspace;
    const bool condensed = m_condensed;
    // History rows and loaded orders alike are read as records; a row keeps its document.
    m_rows.clear();
    m_rows.reserve(page.rows.size());
    for (const Json& row : page.rows)
        m_rows.push_back(cloud::Order::readAny(row));
    table->setRowData<cloud::Order>(
        m_rows, [workspace, condensed](const cloud::Order& order) { return rowCells(workspace, condensed, order); },
        [](const cloud::Order& order) { return QStringLiteral("order-") + order.id; });

    // One active order on the page is enough to need the ticker; finished orders show a fixed
    // date.
    bool ticking = false;
    for (const auto& order : page.rows)
        ticking = ticking || domain::activeOrder(order);
    if (ticking && !m_ticker) {
        m_ticker = new core::Timer(this);
        connect(m_ticker, &core::Timer::timeout, this, [this] {
            // A repaint is enough, because the cells are read anew on painting; the rows
            // themselves are not loaded or built again.
            if (m_table)
                m_table->list()->viewport()->update();
        });
    }
    if (m_ticker) {
        if (!ticking)
            m_ticker->stop();
        else if (!m_ticker->isActive())
            m_ticker->startPeriodic(1000);
    }

    // The empty message and the page navigation are made again only when what they say changes.
    QString empty;
    // The text names what an empty table should show and is compared with the last one. Loading
    // comes before an error, so a retry replaces the error with the loading view.
    if (page.rows.empty()) {
        if (s.loading)
            empty = QStringLiteral("loading");
        else if (s.loadError)
            empty = QStringLiteral("error:") + *s.loadError;
        else
            empty = QStringLiteral("empty:") + (s.query.isEmpty() ? QStringLiteral("Paket yok.") : QStringLiteral("Sonuç yok."));
    }
    if (empty != m_emptyShown) {
        m_emptyShown = empty;
        QWidget* widget = nullptr;
        // With rows on the page the text is empty and the table's empty widget is taken away. The
        // branches below keep the order used above, so the widget fits the text.
        if (empty.isEmpty())
            widget = nullptr;
        else if (s.loading)
            widget = new ui::VelmoraLoadingView(64);
        else if (s.loadError)
            widget = new ui::ErrorLine(
                *s.loadError, [this] { retry(); }, true);
        else
            widget = new ui::EmptyState(empty.mid(6));
        table->setEmpty(widget);
    }
    const QString filterKey = s.filter;
    // Tab, page and total together, such as "READY|2|23": a new total alone makes the navigation
    // again, as the number of pages may differ.
    const QString footer = filterKey + QLatin1Char('|') + QString::number(page.page) + QLatin1Char('|') + QString::number(page.total);
    if (footer != m_footerShown) {
        m_footerShown = footer;
        domain::OrderBoardState* state = &m_state;
        // The tab's key is captured with the navigation, so a click turns the page of the tab it
        // was made for.
        table->setFooter(new ui::PageNavigation(page.page, page.total, filterKey, [state, filterKey](int p) { state->setPage(filterKey, p); }));
    }
}

// Builds the quick button and the menu of one row. The box is made without a parent, so the caller
// has to take it over; a row out of range gives null.
QWidget* OrderListView::hoverActions(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return nullptr;
    // The document and the id are copied, and the callbacks copy them again with the actions, so a
    // click still works after a refresh has replaced `m_rows`.
    const Json order = m_rows[static_cast<std::size_t>(row)].raw;
    const QString id = m_rows[static_cast<std::size_t>(row)].id;
    const bool online = m_workspace.online();
    const bool busy = m_state.busyOrderIds.count(id) > 0;
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    const auto step = domain::selfDeliveryNextStep(order);
    const ListViewActions& actions = m_actions;
    std::vector<ui::RowAction> menu;
    // Offline there is no quick button. Online the first match wins: a self-delivery step, then a
    // pending decision, then ready. The menu below tests in the same order, so the two offer the
    // same step.
    if (online) {
        ui::AppButton* action = nullptr;
        if (step) {
            const QString next = *step;
            action = new ui::AppButton(domain::selfDeliveryStepLabel(next), [actions, order, next] { actions.selfDeliveryStep(order, next); });
            action->setLeadingIcon(selfDeliveryStepIcon(next));
            action->setObjectName(QStringLiteral("row-self-delivery-step-") + id);
        } else if (domain::pendingMarketplace(order)) {
            action = new ui::AppButton(QStringLiteral("Onayla"), [actions, order] { actions.decide(order, true); });
            action->setLeadingIcon(ui::Icon::check);
            action->setObjectName(QStringLiteral("row-approve-") + id);
        } else if (domain::canPrepare(order)) {
            action = new ui::AppButton(QStringLiteral("Hazır"), [actions, order] { actions.ready(order); });
            action->setLeadingIcon(ui::Icon::check);
            action->setObjectName(QStringLiteral("row-ready-") + id);
        }
        if (action) {
            action->setButtonSize(ui::ButtonSize::small);
            // A busy order keeps its button, shown as loading.
            action->setLoading(busy);
            line->addWidget(action);
        }
    }
    const bool enabled = online && !busy;
    // Offline or busy, an entry keeps its place in the menu but gets an empty callback.
    auto when = [enabled](std::function<void()> f) { return enabled ? f : std::function<void()>(); };
    if (step) {
        const QString next = *step;
        menu.push_back({domain::selfDeliveryStepLabel(next), selfDeliveryStepIcon(next),
                        when([actions, order, next] { actions.selfDeliveryStep(order, next); })});
    } else if (domain::pendingMarketplace(order)) {
        menu.push_back({QStringLiteral("Onayla"), ui::Icon::check, when([actions, order] { actions.decide(order, true); })});
        menu.push_back({QStringLiteral("Reddet"), ui::Icon::close, when([actions, order] { actions.decide(order, false); }), true});
    } else if (domain::canPrepare(order)) {
        menu.push_back({QStringLiteral("Hazır"), ui::Icon::check, when([actions, order] { actions.ready(order); })});
    }
    // Not wrapped in `when`: opening an order stays possible offline and while it is busy.
    menu.push_back({QStringLiteral("Siparişi aç"), ui::Icon::receipt, [actions, order] { actions.open(order); }});
    auto* more = new ui::RowMenuButton(std::move(menu));
    more->setObjectName(QStringLiteral("row-menu-") + id);
    line->addWidget(more);
    return box;
}

// A resize that keeps the column set does no further work, and before the first refresh there is
// no table to change. A new column set needs the whole refresh, because the cells differ as well
// as the headers.
void OrderListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The table's columns follow the window's layout class and the room the list has.
    if (m_table && m_condensed != condensedColumns())
        refresh();
}

} // namespace features::orders
