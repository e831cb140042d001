/*
 * Shows a restaurant's balance statement for a chosen period: a settlement card, and next to or
 * below it the money movements and the orders. A change of period, custom range or reload counter
 * goes through `reload`, which hands `m_resource` a new load; the JSON that arrives is wrapped in
 * a `Content` widget that draws it. `measure` decides between the wide and the compact layout and
 * must store that in `m_compact` before the toolbar and `Content` rebuild themselves, as both read
 * it from the view. Switching between movements and orders touches `Content` alone and sends no
 * request. Callbacks and coroutines that may outlive the view hold it through a `QPointer` and
 * check it before use.
 */
#include "features/statements/statement_balance_view.h"

#include "base/async.h"
#include "base/day_input.h"
#include "base/format.h"
#include "base/instant.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/statement_words.h"
#include "domain/statements/balance_statement.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/layout.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/statement_kit.h"
#include "widgets/statement_period.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace features::statements {

namespace {

// Fixed width of the settlement column in the wide layout; the lists beside it take the rest.
constexpr int kSettlementWidth = 380;

QString money(qint64 kurus)
{
    return widgets::statementMoney(kurus);
}

// The calendar date of a due date as written: a plain day as it is, an instant by its UTC date
// (no conversion to Istanbul time).
std::optional<QDate> dueDateOf(const Json& value)
{
    // A missing or null due date ends here, and the card then leaves out its due row.
    if (!value.is_string())
        return std::nullopt;
    const QString text = core::textOf(value).trimmed();
    // The whole text has to match the pattern, so "2024-03-05" is taken here, while
    // "2024-03-05T22:30:00Z" fails and goes on to the instant parser.
    const QDate plain = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (plain.isValid())
        return plain;
    const auto instant = core::parseInstant(value);
    if (!instant)
        return std::nullopt;
    // "2024-03-05T22:30:00Z" gives 5 March, although it is already 01:30 on 6 March in Istanbul.
    return instant->toUTC().date();
}

// Used by both the desktop table and the phone list, so a movement has the same key in either
// layout.
QString movementKey(const Json& movement)
{
    return QStringLiteral("statement-movement-") + core::textAt(movement, "id");
}

// Orders carry their id under "orderId", not under "id" as movements do. Both layouts share this
// key too.
QString orderKey(const Json& order)
{
    return QStringLiteral("statement-order-") + core::textAt(order, "orderId");
}

// Service and return fee as one figure: 4500 and 1500 kuruş give 6000.
qint64 feesOf(const Json& order)
{
    // Casting the first operand makes the addition run in 128 bits, so two large 64-bit values
    // can't overflow before the clamp.
    const __int128 sum = __int128(core::integerAt(order, "serviceFeeKurus")) + core::integerAt(order, "returnFeeKurus");
    // A sum beyond the 64-bit range sticks to the nearest limit instead of wrapping to the
    // opposite sign.
    return qint64(std::clamp<__int128>(sum, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
}

ui::TableCell textCell(const QString& text)
{
    ui::TableCell cell;
    cell.text = text;
    return cell;
}

// `toned` asks for a colour chosen from the amount; it is meant for changes to the balance, while
// plain totals pass false.
ui::TableCell moneyCell(qint64 kurus, bool toned)
{
    ui::TableCell cell;
    cell.text = money(kurus);
    cell.tabular = true;
    // A zero change leaves the cell's colour unset, so it looks like an untoned amount.
    if (toned && kurus != 0)
        cell.colour = widgets::statementAmountColour(kurus, true);
    return cell;
}

// Desktop list of money movements. Cells are matched to columns by position, so a column added or
// moved here needs the same change in the row lambda below.
QWidget* movementsTable(const std::vector<Json>& movements)
{
    auto* table = new ui::DataTableLite({
        {QStringLiteral("Saat"), 1, 150, std::nullopt, false},
        {QStringLiteral("İşlem"), 1, 170, std::nullopt, false},
        {QStringLiteral("Not"), 3, std::nullopt, std::nullopt, false},
        {QStringLiteral("Tutar"), 1, 120, std::nullopt, true},
        {QStringLiteral("Sonraki bakiye"), 1, 130, std::nullopt, true},
    });
    table->setObjectName(QStringLiteral("statement-movements"));
    table->setRowHeight(40);
    table->setEmpty(widgets::statementEmpty(QStringLiteral("Para hareketi yok."), ui::Icon::inbox));
    table->setRowData<Json>(
        movements,
        [](const Json& m) {
            // The change is toned, but the balance after it isn't, so the colour marks the effect
            // of the movement and not the running balance.
            return std::vector<ui::TableCell> {
                textCell(core::dateLabel(core::field(m, "occurredAt"))),
                textCell(domain::movementLabel(core::textAt(m, "label"))),
                textCell(core::textAt(m, "note")),
                moneyCell(core::integerAt(m, "balanceDeltaKurus"), true),
                moneyCell(core::integerAt(m, "balanceAfterKurus"), false),
            };
        },
        movementKey);
    return widgets::statementTable(table, 760);
}

// Desktop list of orders, with eight cells in the order of the eight columns. The collected sum
// and the fees stay untoned; the effect on the balance is toned.
QWidget* ordersTable(const std::vector<Json>& orders)
{
    auto* table = new ui::DataTableLite({
        {QStringLiteral("Saat"), 1, 150, std::nullopt, false},
        {QStringLiteral("Sipariş"), 1, 80, std::nullopt, false},
        {QStringLiteral("Bölge"), 2, std::nullopt, std::nullopt, false},
        {QStringLiteral("Durum"), 1, 100, std::nullopt, false},
        {QStringLiteral("Kurye tahsilatı"), 1, 130, std::nullopt, false},
        {QStringLiteral("Tahsil"), 1, 100, std::nullopt, true},
        {QStringLiteral("Hizmet bedeli"), 1, 110, std::nullopt, true},
        {QStringLiteral("Bakiye etkisi"), 1, 120, std::nullopt, true},
    });
    table->setObjectName(QStringLiteral("statement-orders"));
    table->setRowHeight(40);
    table->setEmpty(widgets::statementEmpty(QStringLiteral("Sipariş yok."), ui::Icon::inbox));
    table->setRowData<Json>(
        orders,
        [](const Json& o) {
            return std::vector<ui::TableCell> {
                textCell(core::dateLabel(core::field(o, "finishedAt"))),
                textCell(core::textAt(o, "displayCode")),
                textCell(core::textAt(o, "dropoffArea")),
                textCell(domain::balanceOutcomeLabel(core::textAt(o, "outcome"))),
                textCell(domain::collectionLabel(core::textAt(o, "collectionMethod"))),
                moneyCell(core::integerAt(o, "collectedKurus"), false),
                moneyCell(feesOf(o), false),
                moneyCell(core::integerAt(o, "balanceDeltaKurus"), true),
            };
        },
        orderKey);
    return widgets::statementTable(table, 900);
}

// Phone form of a movement: the table's five columns folded into a title, a subtitle, an amount
// and a trailing balance. It must stay a plain function, since `list` takes a function pointer.
widgets::StatementRowData movementRow(const Json& m)
{
    QString subtitle = core::dateLabel(core::field(m, "occurredAt"));
    const QString note = core::textAt(m, "note");
    // The separator is added together with the note, so a movement without one doesn't end in a
    // dangling " · ".
    if (!note.isEmpty())
        subtitle += QStringLiteral(" · ") + note;
    widgets::StatementRowData row;
    row.key = movementKey(m);
    row.title = domain::movementLabel(core::textAt(m, "label"));
    row.subtitle = subtitle;
    row.amountKurus = core::integerAt(m, "balanceDeltaKurus");
    row.toned = true;
    row.trailing = QStringLiteral("Bakiye ") + money(core::integerAt(m, "balanceAfterKurus"));
    return row;
}

// Phone form of an order. The drop-off area and the collected sum from the desktop table aren't
// carried over; the fees move into the subtitle as "Hizmet" plus the same sum `feesOf` gives the
// table.
widgets::StatementRowData orderRow(const Json& o)
{
    widgets::StatementRowData row;
    row.key = orderKey(o);
    row.title = QStringLiteral("#") + core::textAt(o, "displayCode") + QStringLiteral(" · ")
                + domain::balanceOutcomeLabel(core::textAt(o, "outcome"));
    row.subtitle = QStringList {core::dateLabel(core::field(o, "finishedAt")), domain::collectionLabel(core::textAt(o, "collectionMethod")),
                                QStringLiteral("Hizmet ") + money(feesOf(o))}
                       .join(QStringLiteral(" · "));
    row.amountKurus = core::integerAt(o, "balanceDeltaKurus");
    row.toned = true;
    return row;
}

} // namespace

// Builds a new card from the statement on every call and keeps no reference to it; both layouts
// call it and put the result into their own scroll area.
QWidget* settlementCard(const Json& statement, const cloud::Center& center)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The amount isn't printed separately here: it picks the colour of the sentence, so wording
    // and tone come from the same result.
    const auto [amount, sentence] = domain::settlementSentenceOf(statement);
    auto* sentenceText = new ui::WrappedText(sentence, 0);
    sentenceText->setObjectName(QStringLiteral("settlement-sentence"));
    sentenceText->setFont(ui::appFont(14, QFont::Bold));
    sentenceText->setColour(widgets::statementAmountColour(amount, true));
    column->addWidget(sentenceText);

    const Json account = core::objAt(statement, "account");
    const auto due = dueDateOf(core::field(account, "paymentDueAt"));
    // A due date means nothing once the account is settled, so a zero balance hides the row even
    // when a readable date is present.
    if (due && core::integerAt(account, "balanceKurus") != 0) {
        auto* dueRow = new QHBoxLayout;
        dueRow->setSpacing(8);
        auto* dueText = ui::plainLabel(QStringLiteral("Son ödeme: ") + core::formatDayInput(*due), ui::appFont(13, QFont::Medium), ui::palette::ink);
        dueText->setObjectName(QStringLiteral("settlement-due"));
        dueRow->addWidget(dueText);
        // Only a JSON true counts; a missing field, null or the text "true" shows no pill. As this
        // sits inside the due block, the pill can't appear without a date.
        if (core::field(account, "overdue") == Json(true)) {
            auto* overdue = new ui::StatusPill(QStringLiteral("Gecikmiş"), ui::StatusTone::danger);
            overdue->setObjectName(QStringLiteral("settlement-overdue"));
            dueRow->addWidget(overdue);
        }
        dueRow->addStretch(1);
        column->addLayout(dueRow);
    }
    column->addWidget(widgets::statementRule());

    const Json totals = core::objAt(statement, "totals");
    // Captures `totals` by reference and is used only within this function, while `totals` is
    // still alive.
    const auto total = [&](std::string_view key) { return core::integerAt(totals, key); };
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    // The domain code decides which lines exist and their amounts; this loop adds a breakdown to
    // those keys that have one. Any other key is still drawn, without a detail.
    for (const domain::SettlementLine& line : domain::settlementLines(totals)) {
        std::optional<QString> detail;
        if (line.key == QLatin1String("COLLECTED")) {
            // The cash and card split is shown even when both are zero, unlike the two details
            // below.
            detail = QStringLiteral("Nakit ") + money(total("cashCollectedKurus")) + QStringLiteral(" · Kart ") + money(total("posCollectedKurus"));
        } else if (line.key == QLatin1String("SERVICE_FEE") && total("returnFeeKurus") != 0) {
            // The note appears only when there is a return fee; with `returnFeeKurus` at 0 the
            // line stands without a detail.
            detail = QStringLiteral("İade bedeli dahil: ") + money(total("returnFeeKurus"));
        } else if (line.key == QLatin1String("PAYMENTS") && (total("receivedKurus") != 0 || total("sentKurus") != 0)) {
            // One nonzero direction is enough to show both: received 10000 and sent 0 still lists
            // the two, the second as zero.
            detail = QStringLiteral("Merkeze ödediğiniz ") + money(total("receivedKurus")) + QStringLiteral(" · Merkezin size ödediği ")
                     + money(total("sentKurus"));
        }
        auto* amountLine = new widgets::StatementAmountLine(line.label, line.amountKurus, line.balance, line.balance, detail);
        // The line's key becomes part of the object name, for example "settlement-line-COLLECTED",
        // so a renamed key also changes how the widget is found.
        amountLine->setObjectName(QStringLiteral("settlement-line-") + line.key);
        lines->addWidget(amountLine);
    }
    column->addLayout(lines);
    column->addWidget(widgets::statementNote(QString::number(total("deliveredCount")) + QStringLiteral(" teslim · ")
                                                 + QString::number(total("cancelledCount")) + QStringLiteral(" iptal · ")
                                                 + QString::number(total("returnedCount")) + QStringLiteral(" iade"),
                                             QStringLiteral("settlement-counts")));

    ui::SectionCard::Options options;
    options.title = QStringLiteral("Merkezle hesap");
    options.subtitle = center.displayName();
    auto* card = new ui::SectionCard(body, options);
    card->setObjectName(QStringLiteral("settlement-card"));
    card->setAccessibleName(options.title);
    return card;
}

// One loaded statement, in the desktop or the phone layout; the section switch only redraws.
class StatementBalanceView::Content final : public QWidget {
public:
    // The counts are read from `m_statement`, not from the parameter, which has been moved from by
    // then. That works because members are initialised in declaration order, so `m_statement` must
    // stay declared before the counts.
    Content(StatementBalanceView* view, Json statement)
        : m_view(view)
        , m_statement(std::move(statement))
        , m_layout(new QVBoxLayout(this))
        , m_movementCount(core::rowsAt(m_statement, "movements").size())
        , m_orderCount(core::rowsAt(m_statement, "orders").size())
    {
        setObjectName(QStringLiteral("statement-balance-content"));
        m_layout->setContentsMargins(0, 0, 0, 0);
        build();
    }

    // Called after the view has stored its new `m_compact`. The statement is kept here, so
    // changing layout rebuilds the widgets without loading again.
    void follow()
    {
        if (m_compact != m_view->m_compact)
            build();
    }

    // Brings the tabs and the visible list in line with the view's section. It serves both
    // layouts: `m_stack` is set only on the desktop and the two phone lists only on the phone, so
    // the branch for the other layout is skipped.
    void showSection()
    {
        if (m_tabsSlot)
            placeTabs();
        // Any section other than "orders" falls back to index 0, the movements.
        if (m_stack)
            m_stack->setCurrentIndex(m_view->m_section == QLatin1String("orders") ? 1 : 0);
        if (m_phoneMovements && m_phoneOrders) {
            const bool orders = m_view->m_section == QLatin1String("orders");
            m_phoneMovements->setVisible(!orders);
            m_phoneOrders->setVisible(orders);
        }
    }

private:
    // Discards the current layout and builds the one the view asks for; used for the first build
    // and for each switch.
    void build()
    {
        ui::clearLayout(m_layout);
        // These must be cleared before the new layout is made. `m_tabsSlot` is a raw pointer into
        // the old layout, and a leftover `m_tabs` would make `placeTabs` try to replace a widget
        // that isn't in the new slot.
        m_stack = nullptr;
        m_phoneMovements = nullptr;
        m_phoneOrders = nullptr;
        m_tabsSlot = nullptr;
        m_tabs = nullptr;
        m_compact = m_view->m_compact;
        m_layout->addWidget(m_compact ? phone() : desktop());
        // The builders leave the tab slot empty and choose no list, so this call completes both
        // layouts.
        showSection();
    }

    // Settlement on the left with its own scrolling, tabs and tables on the right, so a long table
    // doesn't push the card out of view.
    QWidget* desktop()
    {
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("settlement-scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* left = new QWidget;
        auto* leftColumn = new QVBoxLayout(left);
        leftColumn->setContentsMargins(0, 0, 0, 0);
        leftColumn->addWidget(settlementCard(m_statement, m_view->m_workspace.center()));
        // The stretch takes up spare height, so the card stays at the top at its natural size.
        leftColumn->addStretch(1);
        scroll->setWidget(left);
        scroll->setFixedWidth(kSettlementWidth);
        row->addWidget(scroll);

        auto* right = new QWidget;
        auto* rightColumn = new QVBoxLayout(right);
        rightColumn->setContentsMargins(0, 0, 0, 0);
        rightColumn->setSpacing(8);
        m_tabsSlot = new QVBoxLayout;
        m_tabsSlot->setContentsMargins(0, 0, 0, 0);
        rightColumn->addLayout(m_tabsSlot);
        m_stack = new QStackedWidget;
        // The order of insertion matters: `showSection` uses index 0 for movements and 1 for
        // orders.
        m_stack->addWidget(movementsTable(core::rowsAt(m_statement, "movements")));
        m_stack->addWidget(ordersTable(core::rowsAt(m_statement, "orders")));
        rightColumn->addWidget(m_stack, 1);
        ui::SectionCard::Options options;
        options.expand = true;
        auto* card = new ui::SectionCard(right, options);
        card->setObjectName(QStringLiteral("statement-lists"));
        row->addWidget(card, 1);
        return holder;
    }

    // Card, tabs and list share a single scroll area here, unlike the desktop.
    QWidget* phone()
    {
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("settlement-content"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        // The inset at the bottom, plus 16, lets the last row scroll clear of the tab bar.
        column->setContentsMargins(0, 0, 0, ui::TabBarInset::of(m_view) + 16);
        column->setSpacing(0);
        column->addWidget(settlementCard(m_statement, m_view->m_workspace.center()));
        column->addSpacing(12);
        m_tabsSlot = new QVBoxLayout;
        m_tabsSlot->setContentsMargins(0, 0, 0, 0);
        column->addLayout(m_tabsSlot);
        column->addSpacing(8);
        // Both lists are built at once and `showSection` hides one, so switching sections needs no
        // new rows.
        m_phoneMovements = list(core::rowsAt(m_statement, "movements"), movementRow, QStringLiteral("Para hareketi yok."),
                                QStringLiteral("statement-movement-list"), QStringLiteral("Para hareketleri"));
        m_phoneOrders = list(core::rowsAt(m_statement, "orders"), orderRow, QStringLiteral("Sipariş yok."), QStringLiteral("statement-order-list"),
                             QStringLiteral("Siparişler"));
        column->addWidget(m_phoneMovements);
        column->addWidget(m_phoneOrders);
        column->addStretch(1);
        scroll->setWidget(body);
        return scroll;
    }

    // The rows are drawn by the list's delegate, only those in view; pressing one does nothing.
    static QWidget* list(std::vector<Json> rows, widgets::StatementRowData (*make)(const Json&), const QString& emptyText, const QString& key,
                         const QString& name)
    {
        // An empty section gets a note instead of a list, so `key` and `name` go unused. The note
        // is still stored as the section's widget and is shown or hidden like a list.
        if (rows.empty())
            return widgets::statementNote(emptyText, QStringLiteral("statement-list-empty"));
        auto* list = new widgets::StatementRowList;
        list->setObjectName(key);
        list->setAccessibleName(name);
        list->setRowData<Json>(std::move(rows), make);
        return list;
    }

    // Makes a new tab bar with the current section selected and swaps it for the old one. The
    // first call after a build has nothing to replace and just fills the slot.
    void placeTabs()
    {
        const QPointer<StatementBalanceView> view(m_view);
        auto* tabs = new ui::FilterTabs(
            {{QStringLiteral("movements"), QStringLiteral("Para hareketleri"), QVariant(qlonglong(m_movementCount))},
             {QStringLiteral("orders"), QStringLiteral("Siparişler"), QVariant(qlonglong(m_orderCount))}},
            m_view->m_section,
            [view](const QString& id) {
                if (view)
                    view->setSection(id);
            },
            QStringLiteral("statement-list-"));
        if (m_tabs) {
            // `replaceWidget` returns the old layout item, which the caller then owns; deleting it
            // frees the item, not the old tab widget.
            delete m_tabsSlot->replaceWidget(m_tabs, tabs);
            // Later: the swap comes from a click on one of the old tabs.
            ui::dropWidget(m_tabs);
        } else {
            m_tabsSlot->addWidget(tabs);
        }
        m_tabs = tabs;
    }

    StatementBalanceView* m_view;
    Json m_statement;
    QVBoxLayout* m_layout;
    std::size_t m_movementCount;
    std::size_t m_orderCount;
    // The layout that was last built, compared with the view's flag in `follow`.
    bool m_compact = false;
    QVBoxLayout* m_tabsSlot = nullptr;
    // Null until `placeTabs` has run for the current layout; that is how it tells a first
    // placement from a swap.
    QPointer<QWidget> m_tabs;
    QPointer<QStackedWidget> m_stack;
    QPointer<QWidget> m_phoneMovements;
    QPointer<QWidget> m_phoneOrders;
};

// The toolbar goes in before the resource view and so ends up above it. Until the first `measure`,
// it uses the default value of `m_compact`.
StatementBalanceView::StatementBalanceView(cloud::Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("statement-balance"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    buildToolbar();

    cloud::Workspace* ws = &workspace;
    const QPointer<StatementBalanceView> self(this);
    // The path is worked out when the loader runs, from the query at that moment; later loads
    // started by `reload` fix it in advance.
    m_resource = ui::ResourceView::create<Json>(
        [ws, self]() { return loadStatement(ws, self ? domain::restaurantStatementPath(ws->restaurantId(), self->query()) : QString()); },
        [self](const Json& statement, ui::ResourceView::Reload) -> QWidget* {
            // The builder has to return a widget even if the view is gone, so it gives an empty
            // one.
            if (!self)
                return new QWidget;
            return new Content(self, statement);
        },
        QVariant(identity()), this);
    m_resource->setObjectName(QStringLiteral("statement-balance-resource"));
    m_layout->addWidget(m_resource, 1);
}

StatementBalanceView::~StatementBalanceView() = default;

// Both arguments are taken by value, so the path lives in the coroutine's frame for as long as the
// request is awaited.
QCoro::Task<Json> StatementBalanceView::loadStatement(cloud::Workspace* workspace, QString path)
{
    auto request = workspace->api().request(path);
    Json answer = co_await std::move(request);
    // An answer that isn't an object, such as null or an array, becomes an empty object, so the
    // drawing code can look up fields without checking the root.
    co_return answer.is_object() ? answer : Json::object();
}

QString StatementBalanceView::query() const
{
    return widgets::statementQuery(m_period, m_customRange);
}

// Names what is being shown: restaurant, query and reload counter joined by '|'. The counter lets
// a refresh produce a new value while the other two stay the same.
QString StatementBalanceView::identity() const
{
    return m_workspace.restaurantId() + u'|' + query() + u'|' + QString::number(m_reloadCounter);
}

// Common end of every change to the query; callers set the period, range or counter first, because
// the path and the identity are both computed here.
void StatementBalanceView::reload()
{
    cloud::Workspace* ws = &m_workspace;
    const QString path = domain::restaurantStatementPath(ws->restaurantId(), query());
    // The path is captured by value, so this load keeps the query it was started for even if the
    // period changes before it runs.
    m_resource->update([ws, path]() { return erasedStatement(loadStatement(ws, path)); }, QVariant(identity()));
    updateToolbar();
}

// `update` takes a loader without a type, so the statement is wrapped in `std::any`. It must hold
// exactly `Json`, the type the view was created with.
QCoro::Task<std::any> StatementBalanceView::erasedStatement(QCoro::Task<Json> load)
{
    Json statement = co_await std::move(load);
    co_return std::any(std::move(statement));
}

// Leaves `m_customRange` alone, so the picker opens with the last custom range even after a preset
// period was chosen in between.
void StatementBalanceView::setPeriod(const QString& code)
{
    m_period = code;
    reload();
}

// Raising the counter first changes the identity, which would otherwise equal the one already
// loaded.
void StatementBalanceView::refresh()
{
    ++m_reloadCounter;
    reload();
}

void StatementBalanceView::setSection(const QString& section)
{
    if (m_section == section)
        return;
    m_section = section;
    // While a load runs or has failed, the content may be something else and the cast gives null.
    // The section is stored all the same, and the next `Content` reads it when it is built.
    if (auto* content = dynamic_cast<Content*>(m_resource->content()))
        content->showSection();
}

void StatementBalanceView::pickCustom()
{
    core::fireAndForget(runPickCustom(QPointer<StatementBalanceView>(this), m_customRange), QStringLiteral("statement range"));
}

// Takes the view as a `QPointer` because the user may keep the picker open for a long time and the
// page can close meanwhile.
QCoro::Task<> StatementBalanceView::runPickCustom(QPointer<StatementBalanceView> self, std::optional<domain::DayRange> current)
{
    auto picking = widgets::pickStatementRange(self, current);
    const std::optional<domain::DayRange> chosen = co_await std::move(picking);
    // Cancelling the picker leaves both the period and the range as they were.
    if (!self || !chosen)
        co_return;
    // Range and period are set together before the reload, so no request goes out for "CUSTOM"
    // with the old range.
    self->m_customRange = chosen;
    self->m_period = QStringLiteral("CUSTOM");
    self->reload();
}

void StatementBalanceView::excel()
{
    // A press during a running export is dropped, so two exports can't overlap.
    if (m_exporting)
        return;
    m_exporting = true;
    updateToolbar();
    // The body is built at the time of the press; changing the period during the export doesn't
    // alter what is exported.
    core::fireAndForget(
        runExcel(QPointer<StatementBalanceView>(this), domain::balanceExportBody(m_workspace.restaurantId(), m_period, m_customRange)),
        QStringLiteral("statement excel"));
}

QCoro::Task<> StatementBalanceView::runExcel(QPointer<StatementBalanceView> self, Json body)
{
    auto exporting = widgets::openStatementExcel(self, self->m_workspace.api(), std::move(body));
    co_await std::move(exporting);
    // The view may have been destroyed during the export, so its members can't be touched before
    // this check.
    if (!self)
        co_return;
    self->m_exporting = false;
    self->updateToolbar();
}

void StatementBalanceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    measure();
}

void StatementBalanceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    measure();
}

// Runs on every show and resize but rebuilds only on the first measurement or when the width
// crosses between compact and wide; dragging the window edge within one layout costs only the
// comparison.
void StatementBalanceView::measure()
{
    const bool compact = widgets::statementCompact(this, width());
    if (m_measured && compact == m_compact)
        return;
    m_measured = true;
    m_compact = compact;
    buildToolbar();
    // There may be no resource view yet, or it may show something other than a statement; a
    // `Content` made later reads `m_compact` itself.
    if (auto* content = m_resource ? dynamic_cast<Content*>(m_resource->content()) : nullptr)
        content->follow();
}

// Builds the whole bar anew, since the two layouts use different widgets: wide has refresh and
// export buttons, compact puts both in an overflow menu.
void StatementBalanceView::buildToolbar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("statement-toolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QPointer<StatementBalanceView> self(this);
    m_chips = new widgets::StatementPeriodChips(
        QStringLiteral("statement-period-"), m_period, m_customRange, widgets::statementPeriodOptions(true),
        [self](const QString& code) {
            if (self)
                self->setPeriod(code);
        },
        [self] {
            if (self)
                self->pickCustom();
        });
    row->addWidget(m_chips, 1);
    // The member for the absent layout is set to null in each branch, so `updateToolbar` doesn't
    // reach into the bar that is about to be removed.
    if (m_compact) {
        m_more = new widgets::StatementOverflowMenu({}, QStringLiteral("statement-more"));
        row->addWidget(m_more);
        m_excel = nullptr;
    } else {
        auto* refresh = new ui::AppIconButton(ui::Icon::refresh, QStringLiteral("Yenile"), [self] {
            if (self)
                self->refresh();
        });
        refresh->setObjectName(QStringLiteral("statement-refresh"));
        refresh->setAccessibleName(QStringLiteral("Yenile"));
        row->addWidget(refresh);
        m_excel = new ui::AppButton(QStringLiteral("Excel indir"), [self] {
            if (self)
                self->excel();
        });
        m_excel->setObjectName(QStringLiteral("statement-excel"));
        m_excel->setLeadingIcon(ui::Icon::table);
        row->addWidget(m_excel);
        m_more = nullptr;
    }
    // The old bar leaves the layout and the view at once, but its deletion waits for the event
    // loop, so an event still being handled by one of its buttons doesn't lose its object. The
    // first call has no old bar and inserts at the top.
    if (m_toolbar) {
        delete m_layout->replaceWidget(m_toolbar, bar);
        m_toolbar->hide();
        m_toolbar->setParent(nullptr);
        m_toolbar->deleteLater();
    } else {
        m_layout->insertWidget(0, bar);
    }
    m_toolbar = bar;
    // The menu was created without entries and the export button without its loading state, so a
    // fresh bar needs this call to be complete.
    updateToolbar();
}

// Carries the period and the export state over to whichever widgets exist now; called after each
// change of either and after a rebuild.
void StatementBalanceView::updateToolbar()
{
    if (m_chips)
        m_chips->setCurrent(m_period, m_customRange);
    if (m_excel)
        m_excel->setLoading(m_exporting);
    if (m_more) {
        const QPointer<StatementBalanceView> self(this);
        // Stays empty while an export runs, so the menu entry is still listed but has nothing to
        // call; the wide layout shows the same state as a loading button.
        std::function<void()> excelAction;
        if (!m_exporting) {
            excelAction = [self] {
                if (self)
                    self->excel();
            };
        }
        m_more->setActions({
            {QStringLiteral("refresh"), QStringLiteral("Yenile"), ui::Icon::refresh,
             [self] {
                 if (self)
                     self->refresh();
             }},
            {QStringLiteral("excel"), QStringLiteral("Excel indir"), ui::Icon::table, excelAction},
        });
    }
}

} // namespace features::statements
