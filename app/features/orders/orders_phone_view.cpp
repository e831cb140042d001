/*
 * Draws the orders page for a phone: tabs, a search field, a list of active orders grouped by
 * column, and a paged history with a filter sheet. User input goes to the shared board state or to
 * the page's actions, and refresh() carries the state back onto the widgets, keeping those that
 * still fit. Active orders come from one index pass that feeds both the tab counts and the cards,
 * while history rows come from the page the state holds. The coroutines hold QPointers, because
 * their object can go away while a sheet or a load is pending.
 */
#include "features/orders/orders_phone_view.h"

#include "base/async.h"
#include "base/format.h"
#include "base/money.h"
#include "cloud/workspace.h"
#include "domain/distance.h"
#include "domain/order_board.h"
#include "domain/order_board_keys.h"
#include "domain/order_facts.h"
#include "domain/order_tone.h"
#include "domain/shell_destinations.h"
#include "features/orders/cash_return_views.h"
#include "features/orders/order_history_dates.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/figures.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/phone.h"
#include "ui/pull_to_refresh.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/home_status_strip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace features::orders {

namespace {

// emptyBox gives its placeholder this height whether the list is loading, failed or empty, so
// going from one to another does not make the page jump.
constexpr int kEmptyBoxHeight = 280;

// The key is the value kept in the state's phoneTab, and the four middle keys must also match the
// idText of the board columns, since refreshActive compares the two. The label is UTF-8 text for
// the screen.
struct PhoneTab {
    const char* key;
    const char* label;
};

// The group headers use the same labels; the phone names the PENDING column differently from the
// desktop board.
constexpr std::array<PhoneTab, 6> kPhoneTabs {{{"ACTIVE", "Aktif"},
                                               {"PENDING", "Onay bekliyor"},
                                               {"PREPARING", "Hazırlanıyor"},
                                               {"READY", "Hazır"},
                                               {"TRANSIT", "Yolda"},
                                               {"HISTORY", "Geçmiş"}}};

// The tabs open with ACTIVE, which is no board column, hence the shift by one: column 0 reads
// entry 1, "Onay bekliyor", and column 3 reads entry 4, "Yolda". Reordering kPhoneTabs without the
// board columns would put wrong names on the groups.
QString phoneColumnLabel(domain::BoardColumn column)
{
    return QString::fromUtf8(kPhoneTabs[static_cast<std::size_t>(column) + 1].label);
}

/// A tappable history row: code, customer and caption on the left; amount and status on the right.
} // namespace

/// A finished order's row: made once per order, its texts shown in place.
class OrderHistoryRow final : public QWidget {
public:
    // Lays out the row with empty texts; show() must run before it has anything to display or to
    // hand to onTap. The id goes into the object names and is not kept, so a row stays with one
    // order for its whole life.
    OrderHistoryRow(const QString& id, std::function<void(const Json&)> onTap)
        : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("order-") + id);
        setCursor(Qt::PointingHandCursor);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        // The line between neighbours of the card, hidden on the first row.
        m_divider = new QWidget(this);
        m_divider->setObjectName(QStringLiteral("phone-list-divider"));
        m_divider->setFixedHeight(1);
        m_divider->setAutoFillBackground(true);
        QPalette pal = m_divider->palette();
        pal.setColor(QPalette::Window, ui::palette::hairline);
        m_divider->setPalette(pal);
        outer->addWidget(m_divider);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(14, 10, 14, 10);
        line->setSpacing(12);
        auto* left = new QVBoxLayout;
        left->setSpacing(2);
        auto* top = new QHBoxLayout;
        top->setSpacing(8);
        m_code = ui::plainLabel(QString(), ui::appFont(ui::TextStyle::titleSmall), ui::palette::ink);
        top->addWidget(m_code);
        m_customer = new ui::ElidedLabel(QString());
        top->addWidget(m_customer, 1);
        left->addLayout(top);
        m_caption = new ui::ElidedLabel(QString());
        m_caption->setObjectName(QStringLiteral("history-caption-") + id);
        m_caption->setColour(ui::palette::muted);
        m_caption->setFont(ui::appFont(ui::TextStyle::bodySmall));
        left->addWidget(m_caption);
        line->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->setSpacing(4);
        m_amount = ui::plainLabel(QString(), ui::tabularFigures(ui::appFont(ui::TextStyle::titleSmall)), ui::palette::ink);
        m_amount->setObjectName(QStringLiteral("history-amount-") + id);
        m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->addWidget(m_amount, 0, Qt::AlignRight);
        m_status = new ui::StatusPill(QString());
        right->addWidget(m_status, 0, Qt::AlignRight);
        line->addLayout(right);
        outer->addLayout(line);
    }

    // Fills the row from the record and can be called again whenever the order changes. The
    // document is stored first, so a later tap passes on the same version that the texts were
    // taken from.
    void show(const cloud::Order& record, const QString& customerName, bool first)
    {
        // The order facts read the whole document.
        const Json& order = record.raw;
        m_order = order;
        m_divider->setVisible(!first);
        m_code->setText(QLatin1Char('#') + domain::orderLabel(order));
        m_customer->setText(customerName);
        // The caption has two parts, the creation time and the source, and gains a third when a
        // distance is known. Joining them afterwards avoids a dangling separator when it is not.
        QStringList caption {core::instantLabel(record.createdAt), domain::orderSourceName(order)};
        if (const auto distance = domain::orderDistanceLabel(order))
            caption << *distance;
        m_caption->setText(caption.join(QStringLiteral(" · ")));
        // An order without an amount is shown as zero rather than with a blank.
        m_amount->setText(core::moneyOf(record.orderAmountKurus.value_or(0)));
        m_status->setStatus(domain::orderStatus(order), domain::orderTone(order));
    }

protected:
    // A tap counts on release and only inside the row, so sliding the finger or pointer off before
    // letting go cancels it. Other mouse buttons do nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap(m_order);
    }

private:
    std::function<void(const Json&)> m_onTap;
    Json m_order;
    QWidget* m_divider;
    QLabel* m_code;
    ui::ElidedLabel* m_customer;
    ui::ElidedLabel* m_caption;
    QLabel* m_amount;
    ui::StatusPill* m_status;
};

namespace {

/// A small brand-coloured dot over the top right corner of its parent button.
QWidget* filterDot(QWidget* parent)
{
    auto* dot = new ui::ColourDot(ui::palette::brand, parent);
    dot->setObjectName(QStringLiteral("orders-filters-dot"));
    // The dot lies on top of the button, so without this it would swallow taps that land on it.
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The size hint is used because a button made a moment ago has not been laid out and its real
    // width is not settled. With a hint of 40 the dot's left edge lands at x = 30.
    dot->move(parent->sizeHint().width() - 10, 2);
    return dot;
}

/// A pull on the active tabs reloads the live orders and their couriers' arrivals.
QCoro::Task<void> pulledOrders(QPointer<cloud::Workspace> workspace)
{
    // The pull gesture holds its workspace weakly, so the pointer is tested before the load is
    // started.
    if (!workspace)
        co_return;
    auto reload = workspace->refreshOrders();
    co_await std::move(reload);
}

/// A pull on the history asks the cloud for the page shown again.
QCoro::Task<void> pulledHistory(QPointer<domain::OrderBoardState> state)
{
    if (!state)
        co_return;
    auto reload = state->loadPage();
    co_await std::move(reload);
}

// Makes a vertical scroll page and hands back, through slot, the layout that callers fill. The
// pinned widget sits above the slot in the outer column, so emptying or reordering the slot leaves
// it alone. The content belongs to the scroll area, and the caller places the area in a layout.
QScrollArea* scrollingList(const QString& key, QVBoxLayout*& slot, QWidget* pinned)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(key);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(10);
    if (pinned)
        column->addWidget(pinned);
    slot = new QVBoxLayout;
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(10);
    column->addLayout(slot);
    // The stretch takes the spare height, so a short list stays at the top instead of spreading
    // over the page.
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Centres the child in a box of fixed height. The box takes the child over through its layout, so
// dropping the box drops the child too.
QWidget* emptyBox(QWidget* child)
{
    auto* box = new QWidget;
    box->setFixedHeight(kEmptyBoxHeight);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(child, 0, Qt::AlignCenter);
    return box;
}

/// The working copies of the history filters while the sheet is open.
struct FilterDraft {
    // No range and an empty string both mean that the field does not filter, so a default-made
    // draft is the cleared state.
    std::optional<domain::DayRange> dateRange;
    QString status;
    QString source;
};

QString draftRangeLabel(const std::optional<domain::DayRange>& range)
{
    if (!range)
        return QStringLiteral("Tarih seçin");
    return historyRangeText(*range);
}

/// The sheet's body; it keeps the draft, made once, and shows the draft in place when it changes
/// (a range picked, "Temizle").
class FilterSheetBody final : public QWidget {
public:
    // The draft is shared with runFilters, which reads it after the sheet has closed and this
    // widget may be gone. The controls therefore write into the shared object and keep no result
    // of their own.
    explicit FilterSheetBody(std::shared_ptr<FilterDraft> draft)
        : m_draft(std::move(draft))
        , m_column(new QVBoxLayout(this))
    {
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(12);
        m_column->addWidget(new ui::FieldLabel(QStringLiteral("Sipariş tarihi")));
        // The button callbacks test this pointer, since a picker or a closing sheet can outlast
        // the body.
        QPointer<FilterSheetBody> self(this);
        m_dates = new ui::AppButton(
            QString(),
            [self] {
                if (self)
                    core::fireAndForget(pickDates(self), QStringLiteral("order history dates"));
            },
            ui::ButtonTone::secondary);
        m_dates->setObjectName(QStringLiteral("orders-filter-dates"));
        m_dates->setLeadingIcon(ui::Icon::dateRange);
        m_dates->setFullWidth(true);
        m_column->addWidget(m_dates);

        // Builds one drop-down from a list of value and label pairs. A choice of nothing is turned
        // into an empty string, so the draft has a single way to say "no filter" for status and
        // source.
        auto select = [](const QString& key, const QString& label, const QString& value, const auto& options,
                         std::function<void(const QString&)> onChange) {
            ui::AppSelect::Options o;
            o.key = key;
            o.label = label;
            o.value = value;
            for (const auto& [v, l] : options)
                o.options.push_back({QString::fromLatin1(v), QString::fromUtf8(l)});
            o.onChanged = [onChange](const std::optional<QString>& chosen) { onChange(chosen.value_or(QString())); };
            return new ui::AppSelect(std::move(o));
        };
        // The change handlers hold the draft itself and not the widget, so they need no check that
        // the body still exists.
        const std::shared_ptr<FilterDraft> working = m_draft;
        m_status = select(QStringLiteral("orders-filter-status"), QStringLiteral("Sonuç"), working->status, historyResults(),
                          [working](const QString& v) { working->status = v; });
        m_column->addWidget(m_status);
        m_source = select(QStringLiteral("orders-filter-source"), QStringLiteral("Kaynak"), working->source, historySources(),
                          [working](const QString& v) { working->source = v; });
        m_column->addWidget(m_source);
        m_column->addWidget(ui::plainLabel(QStringLiteral("Türkiye saati"), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted));

        auto* buttons = new QWidget;
        auto* row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* clear = new ui::AppButton(
            QStringLiteral("Temizle"),
            [self] {
                if (!self)
                    return;
                // Only the working copies: nothing changes until "Uygula".
                *self->m_draft = FilterDraft {};
                // The reset above assigns into the shared object instead of replacing the pointer;
                // a new object would leave the change handlers and runFilters with the old draft.
                // The controls do not watch the draft, so they are brought up to date here.
                self->showDraft();
            },
            ui::ButtonTone::secondary);
        clear->setObjectName(QStringLiteral("orders-filter-clear"));
        auto* apply = new ui::AppButton(QStringLiteral("Uygula"), [self] {
            if (!self)
                return;
            // Closing with true is what tells runFilters to apply the draft. A sheet closed in
            // another way gives no true result, and the draft is dropped.
            if (ui::Route* route = ui::enclosingRoute(self))
                route->close(QVariant(true));
        });
        apply->setObjectName(QStringLiteral("orders-filter-apply"));
        row->addWidget(clear, 1);
        row->addWidget(apply, 1);
        m_column->addWidget(buttons);
        showDraft();
    }

private:
    // Static and given a QPointer, because the body can be destroyed while the date picker is
    // open. The pointer is read before the first suspension and tested again after it; a picker
    // closed without a choice leaves the earlier range in place.
    static QCoro::Task<> pickDates(QPointer<FilterSheetBody> self)
    {
        auto task = pickHistoryRange(self, self->m_draft->dateRange);
        const auto chosen = co_await std::move(task);
        if (!self || !chosen)
            co_return;
        self->m_draft->dateRange = *chosen;
        self->showDraft();
    }

    // Copies the whole draft onto the controls. It runs at the end of the constructor and after
    // changes that do not come from the drop-downs themselves.
    void showDraft()
    {
        m_dates->setLabel(draftRangeLabel(m_draft->dateRange));
        // An empty choice is the "all" option of each list.
        m_status->setValue(m_draft->status);
        m_source->setValue(m_draft->source);
    }

    // One object for the sheet's lifetime, shared with the coroutine that opened the sheet.
    std::shared_ptr<FilterDraft> m_draft;
    QVBoxLayout* m_column;
    ui::AppButton* m_dates;
    ui::AppSelect* m_status;
    ui::AppSelect* m_source;
};

} // namespace

// Makes the fixed frame once: the tab row, the search row and both pages, with the active page and
// the history page side by side in one column. The closing refresh() fills them, so it has to stay
// after all the widgets it touches. The workspace and the state are held by reference and must
// outlive the view.
OrdersPhoneView::OrdersPhoneView(cloud::Workspace& workspace, domain::OrderBoardState& state, PhoneViewActions actions, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_state(state)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("orders-phone"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);

    // The tab row: the tabs, the search toggle and, on the history tab, the filters button.
    auto* tabsSlot = new QVBoxLayout;
    tabsSlot->setContentsMargins(12, 0, 12, 0);
    column->addLayout(tabsSlot);
    auto* row = new QWidget;
    m_tabsLine = new QHBoxLayout(row);
    m_tabsLine->setContentsMargins(0, 0, 0, 0);
    m_tabsLine->setSpacing(4);
    // The tab and search callbacks capture the state alone, as they only change it; the view
    // follows when its owner calls refresh().
    domain::OrderBoardState* boardState = &m_state;
    std::vector<ui::FilterTabs::Tab> tabs;
    for (const auto& tab : kPhoneTabs)
        tabs.push_back({QString::fromLatin1(tab.key), QString::fromUtf8(tab.label), {}});
    m_tabs = new ui::FilterTabs(
        std::move(tabs), m_state.phoneTab, [boardState](const QString& key) { boardState->setPhoneTab(key); }, QStringLiteral("orders-tab-"));
    m_tabsLine->addWidget(m_tabs, 1);
    m_searchToggle = new ui::AppIconButton(ui::Icon::search, QStringLiteral("Ara"), [boardState] { boardState->toggleSearch(); });
    m_searchToggle->setObjectName(QStringLiteral("orders-search-toggle"));
    m_tabsLine->addWidget(m_searchToggle);
    tabsSlot->addWidget(row);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    // Only the query is filled in here. The date, status and source fields of the same change type
    // are filled by runFilters, so typing does not carry the history filters along.
    m_search = new ui::AppSearchField({}, [this](const QString& text) {
        domain::OrderFiltersChange change;
        change.query = text;
        m_state.filtersChanged(change, true);
    });
    m_search->setObjectName(QStringLiteral("orders-search"));
    m_search->setVisible(false);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    // The home status strip and the cash-return strip stay across updates: they keep their own
    // loads and timers.
    QPointer<OrdersPhoneView> self(this);
    // The shell is looked up at the moment of the tap, not now, because the view may not yet stand
    // inside one while it is being built. Without a shell, or without an index for the
    // integrations page, the tap has no effect.
    auto* home = new widgets::HomeStatusStrip(
        m_workspace,
        [self] {
            if (!self)
                return;
            if (auto* shell = ui::ShellScope::maybeOf(self))
                if (const auto index = domain::legacyIndex(domain::ShellDestination::integrations))
                    shell->navigate(*index);
        },
        [self](const cloud::MarketplaceConnection& connection) {
            if (!self)
                return;
            if (auto* shell = ui::ShellScope::maybeOf(self))
                shell->openMarketplaceSettings(connection.id);
        });
    // The home strip is passed as the pinned widget, which keeps it out of the slot that
    // refreshActive takes apart.
    m_activePage = scrollingList(QStringLiteral("orders-phone-list"), m_activeSlot, home);
    // Room for the tab bar of the compact shell, below the cards.
    m_activeRoom = new QWidget(m_activePage->widget());
    m_cashReturns = new CashReturnStrip(m_workspace, [self](const QString& id) {
        if (self && self->m_actions.openById)
            self->m_actions.openById(id);
    });
    m_historyPage = scrollingList(QStringLiteral("orders-phone-history"), m_historySlot, m_cashReturns);
    // The pull callbacks get weak pointers to the workspace and the state, so a pull that comes
    // too late finds null instead of a dead object.
    const QPointer<cloud::Workspace> liveOrders(&m_workspace);
    new ui::PullToRefresh(m_activePage, [liveOrders] { return pulledOrders(liveOrders); });
    const QPointer<domain::OrderBoardState> board(&m_state);
    new ui::PullToRefresh(m_historyPage, [board] { return pulledHistory(board); });
    column->addWidget(m_activePage, 1);
    column->addWidget(m_historyPage, 1);
    refresh();
}

// Brings the whole page in line with the state and can be called at any time, also when nothing
// changed. The tabs are updated for both pages, but just the visible page's list is; the other one
// catches up when its tab is chosen, since that leads through here again.
void OrdersPhoneView::refresh()
{
    const bool history = m_state.phoneTab == QLatin1String("HISTORY");
    // One pass over the workspace's orders: what it reads of an unchanged order is kept by stamp.
    std::vector<BoardOrderIndex::Item> items;
    m_index.read(m_workspace, &m_state, items);
    refreshTabs(items);

    const QString placeholder = history ? QStringLiteral("Geçmişte kod, müşteri veya telefon") : QStringLiteral("Kod, müşteri, telefon veya ürün");
    if (m_search->lineEdit()->placeholderText() != placeholder)
        m_search->lineEdit()->setPlaceholderText(placeholder);
    // A text that already matches is left alone, so a refresh set off by typing does not rewrite
    // the field under the user's cursor.
    if (m_search->text() != m_state.query)
        m_search->setText(m_state.query);
    m_search->setVisible(m_state.searchOpen);
    // The focus moves only on the step from closed to open. The next refresh finds both flags true
    // and does not take the focus back from wherever the user has gone. With a query already
    // present the field opens without it.
    if (m_state.searchOpen && !m_searchWasOpen && m_state.query.isEmpty())
        m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
    m_searchWasOpen = m_state.searchOpen;

    m_activePage->setVisible(!history);
    m_historyPage->setVisible(history);
    if (history)
        refreshHistory();
    else
        refreshActive(items);
}

// Sets the counts and the selection of the tabs, then the search toggle, then the filters button.
// With active orders in columns 0, 0 and 2 the tabs show 3 for ACTIVE, 2 for PENDING, 0 for
// PREPARING, 1 for READY and 0 for TRANSIT.
void OrdersPhoneView::refreshTabs(const std::vector<BoardOrderIndex::Item>& items)
{
    std::array<qint64, 4> counts {};
    qint64 active = 0;
    for (const auto& item : items) {
        if (!item.facts->active)
            continue;
        ++active;
        ++counts[item.facts->column];
    }
    for (std::size_t i = 0; i < kPhoneTabs.size(); ++i) {
        const QString key = QString::fromLatin1(kPhoneTabs[i].key);
        // Stays an invalid QVariant when the state has no finished total yet, which keeps "not
        // known" apart from a count of zero on the history tab.
        QVariant count;
        if (i == 0)
            count = active;
        else if (key == QLatin1String("HISTORY")) {
            if (const auto it = m_state.filterTotals.find(QStringLiteral("FINISHED")); it != m_state.filterTotals.end())
                count = it->second;
        } else
            count = counts[i - 1];
        m_tabs->setCount(key, count);
    }
    m_tabs->setSelected(m_state.phoneTab);

    const bool open = m_state.searchOpen;
    m_searchToggle->setKitIcon(open ? ui::Icon::searchOff : ui::Icon::search, open ? QStringLiteral("Aramayı kapat") : QStringLiteral("Ara"));
    // The toggle stays selected and brand-coloured while a query is set, even with the field
    // closed, as a sign that the list is still narrowed.
    m_searchToggle->setSelected(open || !m_state.query.isEmpty());
    m_searchToggle->setIconColour(m_state.query.isEmpty() ? ui::toneColours(core::StatusTone::neutral).foreground : ui::palette::brand);

    // The filters button belongs to the history tab alone; its dot shows filters in use.
    const bool history = m_state.phoneTab == QLatin1String("HISTORY");
    // Made on entering the history tab and dropped on leaving it. The null pointer doubles as the
    // record of whether the button is there, so repeated refreshes on one tab neither add a second
    // one nor rebuild it.
    if (history && !m_filters) {
        QPointer<OrdersPhoneView> self(this);
        m_filters = new ui::AppIconButton(ui::Icon::filter, QStringLiteral("Filtreler"), [self] {
            if (self)
                self->openPhoneFilters();
        });
        m_filters->setObjectName(QStringLiteral("orders-filters"));
        m_tabsLine->addWidget(m_filters);
    } else if (!history && m_filters) {
        m_tabsLine->removeWidget(m_filters);
        ui::dropWidget(m_filters);
        m_filters = nullptr;
        // The dot is a child of the button and goes with it. Its pointer is cleared as well, so
        // the next visit to the history makes a new dot on the new button.
        m_filterDot = nullptr;
    }
    const bool dot = m_filters && m_state.historyFiltersSet();
    if (dot && !m_filterDot) {
        m_filterDot = filterDot(m_filters);
    } else if (!dot && m_filterDot) {
        ui::dropWidget(m_filterDot);
        m_filterDot = nullptr;
    }
}

// Returns the heading of a board column, making it on first use and afterwards changing only its
// count. The index serves both as the position in m_groups and as the column's number, so both
// must keep the order of boardColumns().
QWidget* OrdersPhoneView::groupHeader(std::size_t index, int count)
{
    Group& group = m_groups[index];
    if (group.header) {
        group.badge->setCount(count);
        return group.header;
    }
    const auto& info = domain::boardColumns()[index];
    const auto colours = ui::toneColours(info.tone);
    auto* header = new QWidget(m_activePage->widget());
    header->setObjectName(QStringLiteral("orders-group-") + info.idText());
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(2, 6, 2, 0);
    line->setSpacing(8);
    line->addWidget(new ui::ColourDot(colours.foreground));
    line->addWidget(
        ui::plainLabel(phoneColumnLabel(static_cast<domain::BoardColumn>(index)), ui::appFont(ui::TextStyle::titleSmall), ui::palette::ink));
    auto* badge = new ui::CountBadge(count, colours.foreground);
    badge->setObjectName(QStringLiteral("orders-group-count-") + info.idText());
    line->addWidget(badge);
    line->addStretch(1);
    group = {header, badge};
    return header;
}

// Picks the message for an active page with no cards. With no active order in the whole workspace
// it says so and offers the courier button; with some, it says that this status has none, or that
// there are no results when a query is set. The check runs over the workspace's own orders, not
// the items of the index.
QWidget* OrdersPhoneView::activeEmpty()
{
    bool anyActive = false;
    for (const cloud::Order& order : m_workspace.orders())
        anyActive = anyActive || domain::activeOrder(order.raw);
    const QString title = !anyActive ? QStringLiteral("Aktif sipariş yok.")
                                     : (m_state.query.isEmpty() ? QStringLiteral("Bu durumda sipariş yok.") : QStringLiteral("Sonuç yok."));
    // The title alone decides whether the box can stay: the courier button goes with just one of
    // the three titles, so a box with the same title also has the right contents.
    if (m_empty && title != m_emptyTitle) {
        ui::dropWidget(m_empty);
        m_empty = nullptr;
        m_callCourier = nullptr;
    }
    if (!m_empty) {
        QWidget* empty = nullptr;
        if (!anyActive) {
            auto* call = new ui::AppButton(QStringLiteral("Kurye çağır"), m_actions.callCourier);
            call->setObjectName(QStringLiteral("orders-call-courier"));
            call->setLeadingIcon(ui::Icon::rider);
            empty = new ui::EmptyState(ui::Icon::inbox, title, {}, call);
            m_callCourier = call;
        } else {
            empty = new ui::EmptyState(ui::Icon::inbox, title);
        }
        empty->setObjectName(QStringLiteral("orders-empty"));
        m_empty = emptyBox(empty);
        m_emptyTitle = title;
    }
    // Set on each refresh and not only when the box is made, because the connection can come and
    // go while the same message stays on screen.
    if (m_callCourier)
        m_callCourier->setEnabled(m_workspace.online() && static_cast<bool>(m_actions.callCourier));
    return m_empty;
}

// Builds the wanted order of widgets first and touches the layout only at the end, if that order
// differs from the one on screen. Headings and cards are reused on the way, so a changed order
// does not by itself disturb the scroll position.
void OrdersPhoneView::refreshActive(const std::vector<BoardOrderIndex::Item>& items)
{
    const bool allTabs = m_state.phoneTab == QLatin1String("ACTIVE");
    // The groups point into items, which the caller keeps alive for the length of this call; none
    // of these pointers is stored.
    std::array<std::vector<const BoardOrderIndex::Item*>, 4> groups;
    for (const auto& item : items) {
        if (item.facts->active)
            groups[item.facts->column].push_back(&item);
    }
    // The home status strip heads the ACTIVE tab only.
    if (QWidget* home = m_activePage->widget()->findChild<widgets::HomeStatusStrip*>())
        home->setVisible(allTabs);

    // The page top to bottom: groups that stay keep their headings, unchanged orders their cards.
    std::vector<QPointer<QWidget>> next;
    // Opens a pass over the cards. Each card wanted on the page is asked for between here and
    // dropUnused(), so a card that is still shown must not be requested after that call.
    m_cards.begin(m_workspace);
    QWidget* content = m_activePage->widget();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // A group needs both a matching tab and at least one order. On the READY tab only the
        // column with that id can pass, and on ACTIVE each column that is not empty does.
        const bool shown = (allTabs || domain::boardColumns()[i].idText() == m_state.phoneTab) && !groups[i].empty();
        if (!shown) {
            ui::dropWidget(m_groups[i].header);
            // Clearing the entry makes groupHeader build a new heading when the group returns,
            // instead of handing out the one just dropped.
            m_groups[i] = {};
            continue;
        }
        next.emplace_back(groupHeader(i, static_cast<int>(groups[i].size())));
        for (const auto* item : groups[i]) {
            const bool busy = m_state.busyOrderIds.count(item->facts->id) > 0;
            next.emplace_back(m_cards.card(item->stamp, *item->order, false, busy, m_actions.cardActions, true, content));
        }
    }
    m_cards.dropUnused();
    if (next.empty()) {
        // An empty list at this point means no headings and no cards, so the message takes their
        // place. Once there is a card again the old message is dropped, together with the pointer
        // to its button.
        next.emplace_back(activeEmpty());
    } else if (m_empty) {
        ui::dropWidget(m_empty);
        m_empty = nullptr;
        m_callCourier = nullptr;
    }
    const int room = ui::TabBarInset::of(this) + 8;
    // With a tab bar inset of 56 the room is 64. The height is fixed again only when it differs,
    // which spares a layout pass on the frequent refreshes where it does not.
    if (m_activeRoom->height() != room || m_activeRoom->minimumHeight() != room)
        m_activeRoom->setFixedHeight(room);
    next.emplace_back(m_activeRoom);

    // The same widgets in the same order mean that the layout is already right; changes inside the
    // cards and badges have been made by now. The comparison is by pointer, so a rebuilt widget
    // counts as a change.
    if (next == m_activeShown)
        return;
    // Something came, went or moved: the widgets that stay are only put back in the new order.
    ui::detachItems(m_activeSlot);
    for (const auto& widget : next)
        m_activeSlot->addWidget(widget);
    m_activeShown = std::move(next);
}

// Works in two steps: it describes the page as a list of keyed pieces and syncs those, then syncs
// the order rows inside the "rows" piece. The order matters, because making that piece is what
// creates the row list used by the second step.
void OrdersPhoneView::refreshHistory()
{
    // The page's pieces are kept by key and its rows by order: a reading of the same page, a
    // new customer name or a changed order shows itself on the widgets already there, so the
    // focus and the scroll position stay.
    domain::OrderBoardState* state = &m_state;
    const int page = m_state.pageOf(QStringLiteral("FINISHED"));
    // History rows and loaded orders alike are read as records; a row keeps its document.
    std::vector<cloud::Order> rows;
    for (const Json& row : m_state.historyRows())
        rows.push_back(cloud::Order::readAny(row));
    // A second tap while a load is running starts nothing. The callback holds the state and not
    // the view, as reloading needs nothing else.
    const auto retry = [state] {
        if (!state->loading)
            core::fireAndForget(state->loadPage(), QStringLiteral("order history retry"));
    };
    // A piece is kept as long as its key stays the same. Whatever can change without a rebuild is
    // set by show; whatever is fixed at creation belongs in the key, as the error texts and page
    // numbers do. A piece with no show is left as it was made.
    struct Piece {
        QString key;
        std::function<QWidget*()> make;
        std::function<void(QWidget&)> show;
    };
    std::vector<Piece> pieces;
    if (m_state.historyFiltersSet()) {
        const QString summaryText = m_state.historyFilterSummary();
        // The key is constant and the text goes through show, so a changed filter rewrites the
        // summary while its clear button stays in place.
        pieces.push_back({QStringLiteral("summary"),
                          [state] {
                              auto* summary = new QWidget;
                              auto* line = new QHBoxLayout(summary);
                              line->setContentsMargins(0, 0, 0, 0);
                              auto* text = new ui::WrappedText(QString(), 2);
                              text->setObjectName(QStringLiteral("orders-filters-summary"));
                              text->setColour(ui::palette::muted);
                              line->addWidget(text, 1);
                              auto* clear = new ui::AppButton(
                                  QStringLiteral("Temizle"), [state] { state->clearHistoryFilters(); }, ui::ButtonTone::ghost);
                              clear->setButtonSize(ui::ButtonSize::small);
                              clear->setObjectName(QStringLiteral("orders-filters-clear"));
                              line->addWidget(clear);
                              return summary;
                          },
                          [summaryText](QWidget& summary) {
                              if (auto* text = summary.findChild<ui::WrappedText*>(QStringLiteral("orders-filters-summary")))
                                  text->setText(summaryText);
                          }});
    }
    // A failed load with rows on hand puts the error above them and keeps them readable. Without
    // rows the error takes the whole box further down instead.
    if (m_state.loadError && !rows.empty()) {
        const QString message = *m_state.loadError;
        pieces.push_back({QStringLiteral("error\n") + message, [message, retry] { return new ui::ErrorLine(message, retry); }, {}});
    }
    if (!rows.empty()) {
        const QPointer<OrdersPhoneView> self(this);
        // This make function runs inside the sync call below, while the view is alive. It binds
        // m_historyRows to the new card's column, so the row list and the card live and end
        // together.
        pieces.push_back({QStringLiteral("rows"),
                          [self] {
                              auto* inner = new QWidget;
                              auto* column = new QVBoxLayout(inner);
                              column->setContentsMargins(0, 0, 0, 0);
                              column->setSpacing(0);
                              self->m_historyRows.emplace(column);
                              auto* card = new ui::PhoneListCard({inner});
                              card->setObjectName(QStringLiteral("orders-history-rows"));
                              return card;
                          },
                          {}});
        const qint64 total = m_state.historyTotal;
        // Page 2 of 45 orders gives the key "pages", 2 and 45 on separate lines. Moving to page 3
        // or a new total changes the key, and the navigation is made again with the new numbers.
        pieces.push_back({QStringLiteral("pages\n") + QString::number(page) + QLatin1Char('\n') + QString::number(total),
                          [page, total, state] {
                              return new ui::PageNavigation(page, total, QStringLiteral("FINISHED"),
                                                            [state](int p) { state->setPage(QStringLiteral("FINISHED"), p); });
                          },
                          {}});
    } else {
        QString key;
        std::function<QWidget*()> inner;
        // Loading comes before an error, so a retry shows the loader and not the old message. The
        // "nothing found" text is left for when neither applies.
        if (m_state.loading) {
            key = QStringLiteral("loading");
            inner = [] { return new ui::VelmoraLoadingView(64); };
        } else if (m_state.loadError) {
            const QString message = *m_state.loadError;
            key = QStringLiteral("failed\n") + message;
            inner = [message, retry] { return new ui::ErrorLine(message, retry, true); };
        } else {
            // An empty result under a query or filters is worded as no match; otherwise the
            // history itself has no orders.
            const QString title = !m_state.query.isEmpty() || m_state.historyFiltersSet() ? QStringLiteral("Sonuç yok.")
                                                                                          : QStringLiteral("Geçmiş sipariş yok.");
            key = QStringLiteral("empty\n") + title;
            inner = [title] { return new ui::EmptyState(title); };
        }
        // The key carries the case and its text, so passing from loading to failed, or from one
        // message to another, replaces the box, while a repeated refresh in the same case keeps
        // it.
        pieces.push_back({QStringLiteral("empty-") + key,
                          [inner] {
                              QWidget* shown = inner();
                              shown->setObjectName(QStringLiteral("orders-history-empty"));
                              return emptyBox(shown);
                          },
                          {}});
    }
    const int room = ui::TabBarInset::of(this) + 8;
    pieces.push_back({QStringLiteral("room"), [] { return new QWidget; }, [room](QWidget& widget) { widget.setFixedHeight(room); }});
    // Made on the first visit to the history and kept afterwards, since the slot it fills lasts as
    // long as the page.
    if (!m_historyPieces)
        m_historyPieces.emplace(m_historySlot);
    m_historyPieces->sync(
        pieces, [](const Piece& piece) { return piece.key; }, [](const Piece& piece) { return piece.make(); },
        [](QWidget& widget, const Piece& piece) {
            if (piece.show)
                piece.show(widget);
        });
    // With no rows the sync above has removed the card that held them. The row list points at that
    // card's column and must go as well; the next "rows" piece makes a new one.
    if (rows.empty()) {
        m_historyRows.reset();
        return;
    }
    const QPointer<OrdersPhoneView> self(this);
    // Rows are matched by order id, so an order that stays on the page keeps its widget and gets
    // its new texts through show().
    m_historyRows->sync(
        rows, [](const cloud::Order& order) { return order.id; },
        [self](const cloud::Order& order) {
            return new OrderHistoryRow(order.id, [self](const Json& shown) {
                if (self && self->m_actions.open)
                    self->m_actions.open(shown);
            });
        },
        [this, first = true](OrderHistoryRow& row, const cloud::Order& order) mutable {
            // The flag is true for the first row of this pass only, so the divider is hidden on
            // whichever order now leads the list and returns on one that has moved down. This
            // relies on the rows being visited in list order.
            row.show(order, m_workspace.customerName(order.raw), first);
            first = false;
        });
}

void OrdersPhoneView::openPhoneFilters()
{
    core::fireAndForget(runFilters(QPointer<OrdersPhoneView>(this)), QStringLiteral("order history filters"));
}

// Copies the current filters into a draft, opens the sheet on it and waits. Until the sheet is
// applied the board state is untouched, so the list behind it does not change while the user tries
// out choices.
QCoro::Task<> OrdersPhoneView::runFilters(QPointer<OrdersPhoneView> self)
{
    if (!self)
        co_return;
    auto draft = std::make_shared<FilterDraft>(FilterDraft {self->m_state.dateRange, self->m_state.statusFilter, self->m_state.sourceFilter});
    std::function<QWidget*()> builder = [draft]() -> QWidget* { return new FilterSheetBody(draft); };
    auto sheet = ui::showPhoneSheet(self, builder);
    const auto result = co_await std::move(sheet);
    // The view may have been destroyed while the sheet was open, so it is tested again before its
    // state is used. A missing or false result means the sheet was left without applying.
    if (!self || !result || !result->toBool())
        co_return;
    // The three filters go over in one change, cleared ones included: an empty status in the draft
    // is passed on as empty and so lifts a filter set earlier.
    domain::OrderFiltersChange change;
    change.dateRange = draft->dateRange;
    change.statusFilter = draft->status;
    change.sourceFilter = draft->source;
    self->m_state.filtersChanged(change);
}

} // namespace features::orders
