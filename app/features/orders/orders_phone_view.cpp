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
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/phone.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/home_status_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace features {

namespace {

constexpr int kEmptyBoxHeight = 280;

struct PhoneTab {
    const char* key;
    const char* label;
};

// The group headers use the same labels; the phone names the PENDING column differently from the
// desktop board.
constexpr std::array<PhoneTab, 6> kPhoneTabs {{{"ACTIVE", "Aktif"}, {"PENDING", "Onay bekliyor"}, {"PREPARING", "Hazırlanıyor"},
    {"READY", "Hazır"}, {"TRANSIT", "Yolda"}, {"HISTORY", "Geçmiş"}}};

QString phoneColumnLabel(core::BoardColumn column)
{
    return QString::fromUtf8(kPhoneTabs[static_cast<std::size_t>(column) + 1].label);
}

QString idOf(const Json& order)
{
    return core::textAt(order, "id");
}

/// A tappable history row: code, customer and caption on the left; amount and status on the right.
class HistoryRow final : public QWidget {
public:
    explicit HistoryRow(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

/// A small brand-coloured dot over the top right corner of its parent button.
QWidget* filterDot(QWidget* parent)
{
    auto* dot = new ui::ColourDot(ui::palette::brand, parent);
    dot->setObjectName(QStringLiteral("orders-filters-dot"));
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    dot->move(parent->sizeHint().width() - 10, 2);
    return dot;
}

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
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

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
    std::optional<core::DayRange> dateRange;
    QString status;
    QString source;
};

QString draftRangeLabel(const std::optional<core::DayRange>& range)
{
    if (!range)
        return QStringLiteral("Tarih seçin");
    return historyRangeText(*range);
}

/// The sheet's body; it keeps the draft and rebuilds its controls when the draft changes.
class FilterSheetBody final : public QWidget {
public:
    explicit FilterSheetBody(std::shared_ptr<FilterDraft> draft)
        : m_draft(std::move(draft))
        , m_column(new QVBoxLayout(this))
    {
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(12);
        rebuild();
    }

private:
    static QCoro::Task<> pickDates(QPointer<FilterSheetBody> self)
    {
        auto task = pickHistoryRange(self, self->m_draft->dateRange);
        const auto chosen = co_await std::move(task);
        if (!self || !chosen)
            co_return;
        self->m_draft->dateRange = *chosen;
        self->rebuild();
    }

    void rebuild()
    {
        ui::clearLayout(m_column);
        m_column->addWidget(new ui::FieldLabel(QStringLiteral("Sipariş tarihi")));
        QPointer<FilterSheetBody> self(this);
        auto* dates = new ui::AppButton(draftRangeLabel(m_draft->dateRange), [self] {
            if (self)
                core::fireAndForget(pickDates(self), QStringLiteral("order history dates"));
        }, ui::ButtonTone::secondary);
        dates->setObjectName(QStringLiteral("orders-filter-dates"));
        dates->setFullWidth(true);
        m_column->addWidget(dates);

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
        auto draft = m_draft;
        m_column->addWidget(select(QStringLiteral("orders-filter-status"), QStringLiteral("Sonuç"), draft->status, historyResults(),
                                   [draft](const QString& v) { draft->status = v; }));
        m_column->addWidget(select(QStringLiteral("orders-filter-source"), QStringLiteral("Kaynak"), draft->source, historySources(),
                                   [draft](const QString& v) { draft->source = v; }));
        m_column->addWidget(ui::plainLabel(QStringLiteral("Türkiye saati"), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted));

        auto* buttons = new QWidget;
        auto* row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* clear = new ui::AppButton(QStringLiteral("Temizle"), [self] {
            if (!self)
                return;
            // Only the working copies: nothing changes until "Uygula".
            *self->m_draft = FilterDraft {};
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->rebuild();
            });
        }, ui::ButtonTone::secondary);
        clear->setObjectName(QStringLiteral("orders-filter-clear"));
        auto* apply = new ui::AppButton(QStringLiteral("Uygula"), [self] {
            if (!self)
                return;
            if (ui::Route* route = ui::enclosingRoute(self))
                route->close(QVariant(true));
        });
        apply->setObjectName(QStringLiteral("orders-filter-apply"));
        row->addWidget(clear, 1);
        row->addWidget(apply, 1);
        m_column->addWidget(buttons);
    }

    std::shared_ptr<FilterDraft> m_draft;
    QVBoxLayout* m_column;
};

} // namespace

OrdersPhoneView::OrdersPhoneView(core::Workspace& workspace, core::OrderBoardState& state, PhoneViewActions actions, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_state(state)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("orders-phone"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);

    m_tabsSlot = new QVBoxLayout;
    m_tabsSlot->setContentsMargins(12, 0, 12, 0);
    column->addLayout(m_tabsSlot);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    m_search = new ui::AppSearchField({}, [this](const QString& text) {
        core::OrderFiltersChange change;
        change.query = text;
        m_state.filtersChanged(change, true);
    });
    m_search->setObjectName(QStringLiteral("orders-search"));
    m_search->setVisible(false);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    // The home status strip and the cash-return strip stay across rebuilds: they keep their own
    // loads and timers.
    QPointer<OrdersPhoneView> self(this);
    auto* home = new HomeStatusStrip(
        m_workspace,
        [self] {
            if (!self)
                return;
            if (auto* shell = ui::ShellScope::maybeOf(self))
                if (const auto index = core::legacyIndex(core::ShellDestination::integrations))
                    shell->navigate(*index);
        },
        [self](const Json& connection) {
            if (!self)
                return;
            if (auto* shell = ui::ShellScope::maybeOf(self))
                shell->openMarketplaceSettings(connection);
        });
    m_activePage = scrollingList(QStringLiteral("orders-phone-list"), m_activeSlot, home);
    m_cashReturns = new CashReturnStrip(m_workspace, [self](const QString& id) {
        if (self && self->m_actions.openById)
            self->m_actions.openById(id);
    });
    m_historyPage = scrollingList(QStringLiteral("orders-phone-history"), m_historySlot, m_cashReturns);
    column->addWidget(m_activePage, 1);
    column->addWidget(m_historyPage, 1);
    rebuild();
}

void OrdersPhoneView::rebuild()
{
    const bool history = m_state.phoneTab == QLatin1String("HISTORY");
    rebuildTabs();

    m_search->lineEdit()->setPlaceholderText(history ? QStringLiteral("Geçmişte kod, müşteri veya telefon")
                                                     : QStringLiteral("Kod, müşteri, telefon veya ürün"));
    if (m_search->text() != m_state.query)
        m_search->setText(m_state.query);
    m_search->setVisible(m_state.searchOpen);
    if (m_state.searchOpen && !m_searchWasOpen && m_state.query.isEmpty())
        m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
    m_searchWasOpen = m_state.searchOpen;

    m_activePage->setVisible(!history);
    m_historyPage->setVisible(history);
    if (history)
        rebuildHistory();
    else
        rebuildActive();
}

void OrdersPhoneView::rebuildTabs()
{
    ui::clearLayout(m_tabsSlot);
    std::array<qint64, 4> counts {};
    qint64 active = 0;
    for (const auto& order : m_state.orders()) {
        if (!core::activeOrder(order) || !m_state.matchesSearch(order))
            continue;
        ++active;
        ++counts[static_cast<std::size_t>(core::boardColumn(order))];
    }
    std::vector<ui::FilterTabs::Tab> tabs;
    for (std::size_t i = 0; i < kPhoneTabs.size(); ++i) {
        const QString key = QString::fromLatin1(kPhoneTabs[i].key);
        QVariant count;
        if (i == 0)
            count = active;
        else if (key == QLatin1String("HISTORY")) {
            if (const auto it = m_state.filterTotals.find(QStringLiteral("FINISHED")); it != m_state.filterTotals.end())
                count = it->second;
        } else
            count = counts[i - 1];
        tabs.push_back({key, QString::fromUtf8(kPhoneTabs[i].label), count});
    }
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    core::OrderBoardState* state = &m_state;
    line->addWidget(new ui::FilterTabs(std::move(tabs), m_state.phoneTab, [state](const QString& key) { state->setPhoneTab(key); },
                                       QStringLiteral("orders-tab-")),
                    1);

    const bool open = m_state.searchOpen;
    auto* toggle = new ui::AppIconButton(open ? ui::Icon::close : ui::Icon::search, open ? QStringLiteral("Aramayı kapat") : QStringLiteral("Ara"),
                                         [state] { state->toggleSearch(); });
    toggle->setObjectName(QStringLiteral("orders-search-toggle"));
    toggle->setSelected(open || !m_state.query.isEmpty());
    if (!m_state.query.isEmpty())
        toggle->setIconColour(ui::palette::brand);
    line->addWidget(toggle);

    if (m_state.phoneTab == QLatin1String("HISTORY")) {
        QPointer<OrdersPhoneView> self(this);
        auto* filters = new ui::AppIconButton(ui::Icon::more, QStringLiteral("Filtreler"), [self] {
            if (self)
                self->openPhoneFilters();
        });
        filters->setObjectName(QStringLiteral("orders-filters"));
        if (m_state.historyFiltersSet())
            filterDot(filters);
        line->addWidget(filters);
    }
    m_tabsSlot->addWidget(row);
}

void OrdersPhoneView::rebuildActive()
{
    ui::clearLayout(m_activeSlot);
    const bool allTabs = m_state.phoneTab == QLatin1String("ACTIVE");
    std::array<std::vector<Json>, 4> groups;
    for (const auto& order : m_state.orders()) {
        if (core::activeOrder(order) && m_state.matchesSearch(order))
            groups[static_cast<std::size_t>(core::boardColumn(order))].push_back(order);
    }
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const QString id = core::boardColumns()[i].idText();
        if ((allTabs || id == m_state.phoneTab) && !groups[i].empty())
            shown.push_back(i);
    }
    // The home status strip heads the ACTIVE tab only.
    if (QWidget* home = m_activePage->widget()->findChild<HomeStatusStrip*>())
        home->setVisible(allTabs);

    if (shown.empty()) {
        bool anyActive = false;
        for (const auto& order : m_workspace.orders())
            anyActive = anyActive || core::activeOrder(order);
        QWidget* empty = nullptr;
        if (!anyActive) {
            auto* call = new ui::AppButton(QStringLiteral("Kurye çağır"), m_actions.callCourier);
            call->setObjectName(QStringLiteral("orders-call-courier"));
            call->setEnabled(m_workspace.online() && static_cast<bool>(m_actions.callCourier));
            empty = new ui::EmptyState(QStringLiteral("Aktif sipariş yok."), {}, call);
        } else {
            empty = new ui::EmptyState(m_state.query.isEmpty() ? QStringLiteral("Bu durumda sipariş yok.") : QStringLiteral("Sonuç yok."));
        }
        empty->setObjectName(QStringLiteral("orders-empty"));
        m_activeSlot->addWidget(emptyBox(empty));
    }
    for (const std::size_t index : shown) {
        const auto& info = core::boardColumns()[index];
        const auto colours = ui::toneColours(info.tone);
        auto* header = new QWidget;
        header->setObjectName(QStringLiteral("orders-group-") + info.idText());
        auto* line = new QHBoxLayout(header);
        line->setContentsMargins(2, 6, 2, 0);
        line->setSpacing(8);
        line->addWidget(new ui::ColourDot(colours.foreground));
        line->addWidget(ui::plainLabel(phoneColumnLabel(static_cast<core::BoardColumn>(index)), ui::appFont(ui::TextStyle::titleSmall),
                                       ui::palette::ink));
        auto* badge = new ui::CountBadge(static_cast<int>(groups[index].size()), colours.foreground);
        badge->setObjectName(QStringLiteral("orders-group-count-") + info.idText());
        line->addWidget(badge);
        line->addStretch(1);
        m_activeSlot->addWidget(header);
        for (const auto& order : groups[index]) {
            const bool busy = m_state.busyOrderIds.count(idOf(order)) > 0;
            OrderCardActions actions = m_actions.cardActions ? m_actions.cardActions(order) : OrderCardActions {};
            m_activeSlot->addWidget(new OrderCard(m_workspace, order, false, busy, std::move(actions), true));
        }
    }
    // Room for the tab bar of the compact shell.
    auto* room = new QWidget;
    room->setFixedHeight(ui::TabBarInset::of(this) + 8);
    m_activeSlot->addWidget(room);
}

void OrdersPhoneView::rebuildHistory()
{
    ui::clearLayout(m_historySlot);
    core::OrderBoardState* state = &m_state;
    const int page = m_state.pageOf(QStringLiteral("FINISHED"));
    const auto rows = m_state.historyRows();
    auto retry = [state] {
        if (!state->loading)
            core::fireAndForget(state->loadPage(), QStringLiteral("order history retry"));
    };

    if (m_state.historyFiltersSet()) {
        auto* summary = new QWidget;
        auto* line = new QHBoxLayout(summary);
        line->setContentsMargins(0, 0, 0, 0);
        auto* text = new ui::WrappedText(m_state.historyFilterSummary(), 2);
        text->setObjectName(QStringLiteral("orders-filters-summary"));
        text->setColour(ui::palette::muted);
        line->addWidget(text, 1);
        auto* clear = new ui::AppButton(QStringLiteral("Temizle"), [state] { state->clearHistoryFilters(); }, ui::ButtonTone::ghost);
        clear->setButtonSize(ui::ButtonSize::small);
        clear->setObjectName(QStringLiteral("orders-filters-clear"));
        line->addWidget(clear);
        m_historySlot->addWidget(summary);
    }
    if (m_state.loadError && !rows.empty())
        m_historySlot->addWidget(new ui::ErrorLine(*m_state.loadError, retry));

    if (!rows.empty()) {
        QList<QWidget*> items;
        for (const auto& order : rows)
            items << historyRow(order);
        auto* card = new ui::PhoneListCard(items);
        card->setObjectName(QStringLiteral("orders-history-rows"));
        m_historySlot->addWidget(card);
        m_historySlot->addWidget(new ui::PageNavigation(page, m_state.historyTotal, QStringLiteral("FINISHED"),
                                                        [state](int p) { state->setPage(QStringLiteral("FINISHED"), p); }));
    } else {
        QWidget* inner = nullptr;
        if (m_state.loading)
            inner = new ui::VelmoraLoadingView(64);
        else if (m_state.loadError)
            inner = new ui::ErrorLine(*m_state.loadError, retry, true);
        else
            inner = new ui::EmptyState(!m_state.query.isEmpty() || m_state.historyFiltersSet() ? QStringLiteral("Sonuç yok.")
                                                                                                : QStringLiteral("Geçmiş sipariş yok."));
        inner->setObjectName(QStringLiteral("orders-history-empty"));
        m_historySlot->addWidget(emptyBox(inner));
    }
    auto* room = new QWidget;
    room->setFixedHeight(ui::TabBarInset::of(this) + 8);
    m_historySlot->addWidget(room);
}

QWidget* OrdersPhoneView::historyRow(const Json& order)
{
    const QString id = idOf(order);
    QPointer<OrdersPhoneView> self(this);
    auto* row = new HistoryRow([self, order] {
        if (self && self->m_actions.open)
            self->m_actions.open(order);
    });
    row->setObjectName(QStringLiteral("order-") + id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(12);

    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(ui::plainLabel(QLatin1Char('#') + core::orderLabel(order), ui::appFont(ui::TextStyle::titleSmall), ui::palette::ink));
    auto* customer = new ui::ElidedLabel(m_workspace.customerName(order));
    top->addWidget(customer, 1);
    left->addLayout(top);
    QStringList caption {core::dateLabel(core::field(order, "createdAt")), core::orderSourceName(order)};
    if (const auto distance = core::orderDistanceLabel(order))
        caption << *distance;
    auto* captionLabel = new ui::ElidedLabel(caption.join(QStringLiteral(" · ")));
    captionLabel->setObjectName(QStringLiteral("history-caption-") + id);
    captionLabel->setColour(ui::palette::muted);
    captionLabel->setFont(ui::appFont(ui::TextStyle::bodySmall));
    left->addWidget(captionLabel);
    line->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    auto* amount = ui::plainLabel(core::money(core::field(order, "orderAmountKurus")), ui::appFont(ui::TextStyle::titleSmall), ui::palette::ink);
    amount->setObjectName(QStringLiteral("history-amount-") + id);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(amount, 0, Qt::AlignRight);
    right->addWidget(new ui::StatusPill(core::orderStatus(order), core::orderTone(order)), 0, Qt::AlignRight);
    line->addLayout(right);
    return row;
}

void OrdersPhoneView::openPhoneFilters()
{
    core::fireAndForget(runFilters(QPointer<OrdersPhoneView>(this)), QStringLiteral("order history filters"));
}

QCoro::Task<> OrdersPhoneView::runFilters(QPointer<OrdersPhoneView> self)
{
    if (!self)
        co_return;
    auto draft = std::make_shared<FilterDraft>(FilterDraft {self->m_state.dateRange, self->m_state.statusFilter, self->m_state.sourceFilter});
    std::function<QWidget*()> builder = [draft]() -> QWidget* { return new FilterSheetBody(draft); };
    auto sheet = ui::showPhoneSheet(self, builder);
    const auto result = co_await std::move(sheet);
    if (!self || !result || !result->toBool())
        co_return;
    core::OrderFiltersChange change;
    change.dateRange = draft->dateRange;
    change.statusFilter = draft->status;
    change.sourceFilter = draft->source;
    self->m_state.filtersChanged(change);
}

} // namespace features
