/*
 * Shows the stock cards with their levels in a searchable, tabbed list, and opens one card in a
 * side panel on wide layouts or on a page of its own on compact ones. Attaching finds the
 * connection view, the store and the staff access around the widget and follows their change
 * signals. Store changes, a saved configuration and attaching mark the rows dirty; refresh then
 * rebuilds them, filters them into the shown rows and picks the page, list and panel to display.
 * Search, tab and selection changes also go through refresh, but reuse the rows already built.
 */
#include "features/stock/stock_screen.h"

#include "base/async.h"
#include "features/stock/stock_cards_screen.h"
#include "features/stock/stock_item_panel.h"
#include "pos/client/pos_connection.h"
#include "pos/client/pos_store.h"
#include "pos/widgets/pos_cloud_of.h"
#include "pos/widgets/pos_connection_chip.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/phone.h"
#include "ui/shell_scopes.h"
#include "ui/side_panel.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/pos_scopes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace features::stock {

/// A row of the compact list, tappable as a whole; made once per card and updated in place.
class StockListRow final : public QWidget {
public:
    // Builds only the frame of the row: the texts are empty and the chip holds a placeholder
    // status until showRow fills them. The id goes into the object names of the row, the level and
    // the chip, so a row must stay with the card it was made for.
    StockListRow(const QString& id, std::function<void()> onOpen)
        : m_onOpen(std::move(onOpen))
    {
        setObjectName(QStringLiteral("stock-row-") + id);
        setMinimumHeight(56);
        setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(12, 8, 12, 8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_name = new ui::ElidedLabel(QString());
        m_name->setFont(ui::appFont(14, QFont::DemiBold));
        texts->addWidget(m_name);
        m_detail = new ui::ElidedLabel(QString());
        m_detail->setFont(ui::appFont(12, QFont::Normal));
        m_detail->setColour(ui::palette::muted);
        texts->addWidget(m_detail);
        line->addLayout(texts, 1);
        auto* right = new QVBoxLayout();
        right->setSpacing(2);
        m_level = ui::plainLabel(QString(), ui::appFont(14, QFont::DemiBold), ui::palette::ink);
        m_level->setObjectName(QStringLiteral("stock-level-") + id);
        m_level->setAlignment(Qt::AlignRight);
        right->addWidget(m_level);
        m_status = makeStockStatusChip(StockStatus::notEntered);
        m_status->setObjectName(QStringLiteral("stock-status-") + id);
        right->addWidget(m_status, 0, Qt::AlignRight);
        line->addLayout(right);
    }

    // Writes the card's present values into the existing labels. The accessible name, level,
    // colour and chip are compared first and set only on a difference, because this runs for the
    // shown rows on every compact refresh.
    void showRow(const StockRow& row, const QDateTime& now)
    {
        if (accessibleName() != row.item.name)
            setAccessibleName(row.item.name);
        m_name->setText(row.item.name);
        QStringList detail;
        // A card without a critical level leaves this part out, so its detail line holds only the
        // time text; with one, the two parts are joined by a middle dot.
        if (row.item.criticalLevelMilli)
            detail.append(QStringLiteral("Kritik ") + row.item.format(*row.item.criticalLevelMilli));
        detail.append(stockWhenText(row.level ? row.level->lastMovementAt : std::nullopt, now));
        m_detail->setText(detail.join(QStringLiteral(" · ")));
        const QString level = stockLevelText(row);
        if (m_level->text() != level)
            m_level->setText(level);
        // Only the status "out" turns the level to the danger colour; a critical card keeps the
        // ink colour and is told apart by its chip.
        const QColor colour = row.status == StockStatus::out ? ui::palette::danger : ui::palette::ink;
        if (m_level->palette().color(QPalette::WindowText) != colour)
            ui::setTextColour(m_level, colour);
        const QString label = stockStatusLabel(row.status);
        if (m_status->label() != label || m_status->tone() != stockStatusTone(row.status))
            m_status->setStatus(label, stockStatusTone(row.status), stockStatusIcon(row.status));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release must land inside the row, so pressing it and dragging off before letting go
        // opens nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
            m_onOpen();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ui::palette::surface);
        // A one-pixel line along the bottom edge separates the rows, which have no layout spacing
        // between them: in a row 56 high it is drawn at y = 55.
        painter.fillRect(QRect(0, height() - 1, width(), 1), ui::palette::hairline);
    }

private:
    std::function<void()> m_onOpen;
    ui::ElidedLabel* m_name;
    ui::ElidedLabel* m_detail;
    QLabel* m_level;
    pos::kit::StatusChip* m_status;
};

namespace {

// Wraps a body in a titled phone page. Both pages this screen pushes are made here, so both pass
// through carryShellScopes with the screen as their context.
QWidget* titledPage(const QWidget* context, const QString& title, QWidget* body)
{
    ui::PhonePage::Options options;
    options.title = title;
    options.body = body;
    return ui::carryShellScopes(context, new ui::PhonePage(std::move(options)));
}

// Pushes onto the navigator found from the context; where there is none, the same page and route
// options are opened as a modal instead, so callers need not know which host they run in.
void pushPage(QWidget* context, QWidget* page, const QString& name)
{
    ui::RouteOptions options;
    options.kind = ui::RouteKind::page;
    options.name = name;
    if (ui::Navigator* navigator = ui::Navigator::of(context))
        navigator->push(page, std::move(options));
    else
        ui::openModal(context, page, std::move(options));
}

} // namespace

// Builds the whole widget tree once; later updates switch pages and change contents. The stack's
// order matters: the no-hub page is index 0, the empty page 1 and the body 2, and refresh selects
// the empty page by its index.
StockScreen::StockScreen(cloud::Workspace* workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
{
    setObjectName(QStringLiteral("stock-screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // The callbacks below hold a guarded pointer and test it before use, so one that fires after
    // the screen is gone does nothing.
    const QPointer<StockScreen> self(this);
    m_cardsButton = new ui::AppButton(
        QStringLiteral("Stok kartları"),
        [self] {
            if (self)
                self->openCards();
        },
        ui::ButtonTone::secondary);
    m_cardsButton->setObjectName(QStringLiteral("stock-open-cards"));
    m_cardsButton->setLeadingIcon(ui::Icon::edit);
    m_heading = new ui::PageHeading(QStringLiteral("Stok"), QString(), {m_cardsButton});
    column->addWidget(m_heading);

    m_stack = new QStackedWidget();
    column->addWidget(m_stack, 1);

    auto* noHub = new ui::EmptyState(QStringLiteral("Stok bilgisi ana bilgisayardan gelir; ana bilgisayara bağlanın."));
    noHub->setObjectName(QStringLiteral("stock-no-hub"));
    m_noHub = noHub;
    m_stack->addWidget(m_noHub);

    auto* emptyPage = new QWidget();
    auto* emptyHolder = new QVBoxLayout(emptyPage);
    emptyHolder->setContentsMargins(0, 0, 0, 0);
    m_empty.emplace(emptyHolder);
    m_stack->addWidget(emptyPage);

    auto* body = new QWidget();
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(10);
    m_controls = new QBoxLayout(QBoxLayout::LeftToRight);
    m_controls->setSpacing(12);
    m_search = new ui::AppSearchField(QStringLiteral("Stok ara"), [self](const QString&) {
        if (self)
            self->refresh();
    });
    m_search->setObjectName(QStringLiteral("stock-search"));
    m_search->lineEdit()->setAccessibleName(QStringLiteral("Stok ara"));
    m_controls->addWidget(m_search);
    auto* tabs = new QWidget();
    m_tabsHolder = new QVBoxLayout(tabs);
    m_tabsHolder->setContentsMargins(0, 0, 0, 0);
    m_controls->addWidget(tabs, 1);
    bodyColumn->addLayout(m_controls);

    m_lists = new QStackedWidget();
    m_table = new ui::DataTableLite({
        ui::TableCol {QStringLiteral("Ad"), 3, std::nullopt, 140, false},
        ui::TableCol {QStringLiteral("Birim"), 1, 80, std::nullopt, false},
        ui::TableCol {QStringLiteral("Mevcut"), 2, std::nullopt, 100, true},
        ui::TableCol {QStringLiteral("Kritik seviye"), 2, std::nullopt, 100, true},
        ui::TableCol {QStringLiteral("Durum"), 1, 120, std::nullopt, false},
        ui::TableCol {QStringLiteral("Son hareket"), 1, 120, std::nullopt, false},
    });
    m_table->setObjectName(QStringLiteral("stock-list"));
    m_table->setRowHeight(ui::isTouchDensity() ? 56 : 40);
    m_table->setOnOpen([self](int row) {
        // The table reports a row index, which is valid only while its rows and m_shown have the
        // same order. The bounds check drops an index that no longer fits the shown rows.
        if (self && row >= 0 && row < self->m_shown.size())
            self->open(self->m_shown[row]);
    });
    m_lists->addWidget(m_table);
    m_compactList = new QScrollArea();
    m_compactList->setObjectName(QStringLiteral("stock-list"));
    m_compactList->setWidgetResizable(true);
    m_compactList->setFrameShape(QFrame::NoFrame);
    auto* compactContent = new QWidget();
    auto* compactRows = new QVBoxLayout(compactContent);
    compactRows->setContentsMargins(0, 0, 0, 0);
    compactRows->setSpacing(0);
    // The stretch at the end takes the spare height, so a short list stays at the top instead of
    // spreading over the viewport.
    compactRows->addStretch(1);
    m_compactRows.emplace(compactRows);
    m_compactList->setWidget(compactContent);
    m_lists->addWidget(m_compactList);
    m_noMatch = ui::plainLabel(QString(), ui::appFont(14, QFont::Medium), ui::palette::muted);
    m_noMatch->setObjectName(QStringLiteral("stock-no-match"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_lists->addWidget(m_noMatch);
    bodyColumn->addWidget(m_lists, 1);

    m_layout = new ui::PanelLayout(body, nullptr, false, 12);
    m_stack->addWidget(m_layout);
    // This comes last because refresh touches the widgets made above. No store has been attached
    // at this point, so the no-hub page is what shows first.
    refresh();
}

// The base class handles the event first. A new parent can change which scopes surround the
// screen, and showing it looks them up again, so both lead to attach.
bool StockScreen::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        attach();
    return handled;
}

void StockScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool compact = ui::layoutClassOf(this) == ui::LayoutClass::compact;
    // A full refresh is needed only when the layout class changes, since that swaps the list kind,
    // the direction of the controls and the way a card is opened. Other size changes only decide
    // whether an open panel is docked.
    if (m_compact != compact)
        refresh();
    if (m_side)
        m_layout->setDocked(window()->width() >= 1280);
}

// Can run any number of times: on show, on a parent change and whenever the connection view
// reports a change. Each source is connected only when it differs from the one held, and the old
// one is disconnected first, so a signal is not handled twice and a replaced source no longer
// triggers a refresh.
void StockScreen::attach()
{
    pos::client::PosConnectionView* view = widgets::PosConnectionScope::maybeOf(this);
    if (view != m_view) {
        if (m_view)
            disconnect(m_view, nullptr, this, nullptr);
        m_view = view;
        if (view)
            connect(view, &pos::client::PosConnectionView::changed, this, &StockScreen::attach);
    }
    pos::client::PosStore* store = pos::kit::posStoreOf(this);
    // Set even when the store turns out to be the same, so each attach rebuilds the rows from what
    // the store holds now.
    m_rowsDirty = true;
    if (store != m_store) {
        if (m_store)
            disconnect(m_store, nullptr, this, nullptr);
        m_store = store;
        if (store)
            connect(store, &pos::client::PosStore::changed, this, [this] {
                m_rowsDirty = true;
                refresh();
            });
    }
    ui::StaffAccessScope* access = ui::StaffAccessScope::nearest(this);
    if (access != m_accessScope) {
        if (m_accessScope)
            disconnect(m_accessScope, nullptr, this, nullptr);
        m_accessScope = access;
        // Access decides what may be managed but not what the rows contain, so this goes straight
        // to refresh without marking the rows dirty.
        if (access)
            connect(access, &ui::CarriedScope::changed, this, &StockScreen::refresh);
    }
    refresh();
}

// Empty when the screen has no workspace; the item panel is given this optional as it is.
std::optional<pos::client::PosCloudApi> StockScreen::cloud() const
{
    if (!m_workspace)
        return std::nullopt;
    return pos::kit::posCloudApiOf(this, *m_workspace);
}

// Takes the configuration handed back by the card editor. It counts as a configuration in refresh
// even while the store has none, and the rows derive from it, so they must be rebuilt.
void StockScreen::keepSaved(const pos::PosRestaurantConfig& config)
{
    m_saved = config;
    m_rowsDirty = true;
    refresh();
}

void StockScreen::setFilter(StockFilter filter)
{
    // Choosing the current tab again ends here, which spares a refresh that would change nothing.
    if (filter == m_filter)
        return;
    m_filter = filter;
    refresh();
}

void StockScreen::fillTabs(int all, int critical, int out)
{
    // One row of tabs for the page's life: the counts and the chosen tab change in place.
    if (!m_tabs) {
        const QPointer<StockScreen> self(this);
        m_tabs = new ui::FilterTabs(
            {{QStringLiteral("all"), QStringLiteral("Tümü"), all},
             {QStringLiteral("critical"), QStringLiteral("Kritik"), critical},
             {QStringLiteral("out"), QStringLiteral("Bitti"), out}},
            stockFilterName(m_filter),
            [self](const QString& id) {
                if (!self)
                    return;
                if (const std::optional<StockFilter> filter = stockFilterOf(id))
                    self->setFilter(*filter);
            },
            QStringLiteral("stock-filter-"));
        m_tabsHolder->addWidget(m_tabs);
    }
    m_tabs->setCount(QStringLiteral("all"), all);
    m_tabs->setCount(QStringLiteral("critical"), critical);
    m_tabs->setCount(QStringLiteral("out"), out);
    m_tabs->setSelected(stockFilterName(m_filter));
}

// Syncs the list with m_shown by card id: the second function makes a row for an id that has none,
// the third writes the values into a row.
void StockScreen::fillCompactList(const QDateTime& now)
{
    // Rows kept by card id and updated in place: a level moving or the hour turning touches
    // only texts.
    const QPointer<StockScreen> self(this);
    m_compactRows->sync(
        m_shown, [](const StockRow& row) { return row.item.id; },
        [self](const StockRow& row) {
            const QString id = row.item.id;
            return new StockListRow(id, [self, id] {
                if (!self)
                    return;
                // The card is looked up again at the tap, because the row outlives the data it was
                // made from. The loop must end once open is called, since open can refresh and
                // replace m_shown during the iteration.
                for (const StockRow& shown : std::as_const(self->m_shown)) {
                    if (shown.item.id == id) {
                        self->open(shown);
                        return;
                    }
                }
            });
        },
        [&now](StockListRow& row, const StockRow& shown) { row.showRow(shown, now); });
}

// Brings everything on screen in line with the present state; it is the common end of every
// change. It leaves early for a missing hub and for an empty card list, and each path calls
// showPanel so that the side panel follows too.
void StockScreen::refresh()
{
    const bool compact = ui::layoutClassOf(this) == ui::LayoutClass::compact;
    m_compact = compact;
    const bool canManage = canManageStock(ui::StaffAccessScope::of(this));
    // Kept for open, which passes it to the panel on a compact page without working out the access
    // again.
    m_canManage = canManage;
    m_cardsButton->setVisible(canManage && m_workspace);

    // Either configuration is enough, the store's or the saved one, but a store is needed in both
    // cases.
    if (!m_store || (!m_store->config() && !m_saved)) {
        m_heading->subtitleLabel()->setText(QString());
        m_stack->setCurrentWidget(m_noHub);
        m_rows.clear();
        m_shown.clear();
        // The rows were just cleared, so they must be built again as soon as a store and a
        // configuration are there; otherwise the empty list would pass for current.
        m_rowsDirty = true;
        // An empty setup yields no card, which closes the panel. The selected id is kept, so the
        // panel returns when that card can be found again.
        showPanel(pos::PosStockSetup(), compact, canManage);
        return;
    }
    // The rows follow the store and the saved configuration; typing only filters them again.
    if (m_rowsDirty) {
        m_setup = shownStockSetup(m_store, m_saved);
        m_rows = stockRows(m_setup, m_store);
        m_rowsDirty = false;
    }
    const pos::PosStockSetup& setup = m_setup;
    m_shown = filterStockRows(m_rows, m_filter, m_search->text());
    int critical = 0;
    int out = 0;
    // The tab counts come from all rows, not from the filtered ones. With ten cards, two critical
    // and one out, the tabs read 10, 2 and 1 whatever is typed or chosen. A row has one status, so
    // it is never counted as both critical and out.
    for (const StockRow& row : std::as_const(m_rows)) {
        critical += row.status == StockStatus::critical ? 1 : 0;
        out += row.status == StockStatus::out ? 1 : 0;
    }
    m_heading->subtitleLabel()->setText(m_rows.isEmpty() ? QString() : QString::number(m_rows.size()) + QStringLiteral(" kalem"));

    if (m_rows.isEmpty()) {
        // Who may manage the cards decides which empty state shows; it is made again only when that changes.
        const QString emptyKind = canManage && m_workspace ? QStringLiteral("manage") : QStringLiteral("view");
        m_empty->syncText(emptyKind, [this](const QString& kind) {
            ui::EmptyState* empty = nullptr;
            if (kind == QStringLiteral("manage")) {
                const QPointer<StockScreen> self(this);
                auto* add = new ui::AppButton(QStringLiteral("Stok kartı ekle"), [self] {
                    if (self)
                        self->openCards();
                });
                add->setObjectName(QStringLiteral("stock-empty-add"));
                add->setLeadingIcon(ui::Icon::add);
                empty = new ui::EmptyState(QStringLiteral("Stok kartı ekleyin, sonra ürünlere reçete bağlayın."), QString(), add);
            } else {
                empty = new ui::EmptyState(QStringLiteral("Henüz stok kartı yok."));
            }
            empty->setObjectName(QStringLiteral("stock-empty"));
            return empty;
        });
        // Index 1 is the empty page, the second one added to the stack in the constructor.
        m_stack->setCurrentIndex(1);
        showPanel(setup, compact, canManage);
        return;
    }

    m_stack->setCurrentWidget(m_layout);
    m_controls->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (compact)
        m_search->setMaximumWidth(QWIDGETSIZE_MAX);
    else
        m_search->setFixedWidth(320);
    fillTabs(int(m_rows.size()), critical, out);

    // The hub's clock, not this device's, is the reference for the last-movement texts.
    const QDateTime now = m_store->hubNow();
    if (m_shown.isEmpty()) {
        QString text = QStringLiteral("Aramaya uyan stok kalemi yok.");
        // A typed search takes precedence in the message: with the critical tab chosen and a word
        // typed, the text speaks of the search; with the field blank or holding only spaces, it
        // speaks of the tab.
        if (m_search->text().trimmed().isEmpty()) {
            if (m_filter == StockFilter::critical)
                text = QStringLiteral("Kritik seviyede kalem yok.");
            else if (m_filter == StockFilter::out)
                text = QStringLiteral("Biten kalem yok.");
        }
        m_noMatch->setText(text);
        m_lists->setCurrentWidget(m_noMatch);
    } else if (compact) {
        fillCompactList(now);
        m_lists->setCurrentWidget(m_compactList);
    } else {
        m_lists->setCurrentWidget(m_table);
    }
    // The table gets its rows even when none match and the message is showing, so it does not hold
    // on to rows from an earlier filter. In compact layout it is left untouched.
    if (!compact) {
        const std::optional<QString> selected = m_selected;
        std::vector<StockRow> rows(m_shown.begin(), m_shown.end());
        m_table->setRowData<StockRow>(
            std::move(rows),
            [now](const StockRow& row) {
                // One cell for each of the six columns declared in the constructor, in the same
                // order; a column added there needs its cell here.
                std::vector<ui::TableCell> cells(6);
                cells[0].text = row.item.name;
                cells[0].strong = true;
                cells[1].text = pos::labelOf(row.item.unit);
                cells[2].text = stockLevelText(row);
                cells[2].tabular = true;
                if (row.status == StockStatus::out)
                    cells[2].colour = ui::palette::danger;
                cells[3].text = stockCriticalText(row.item);
                cells[3].tabular = true;
                cells[4].text = stockStatusLabel(row.status);
                cells[4].pill = stockStatusTone(row.status);
                cells[5].text = stockWhenText(row.level ? row.level->lastMovementAt : std::nullopt, now);
                cells[5].muted = true;
                return cells;
            },
            [](const StockRow& row) { return QStringLiteral("stock-row-") + row.item.id; });
        const QPointer<StockScreen> self(this);
        // Reads the selection and m_shown at the time it is asked, so the highlight follows the
        // card's id when filtering moves it to another index.
        m_table->setSelected([self](int row) {
            return self && self->m_selected && row >= 0 && row < self->m_shown.size() && self->m_shown[row].item.id == *self->m_selected;
        });
    }
    showPanel(setup, compact, canManage);
}

// Makes the side panel match the selection: it removes it, updates it in place or creates it. In
// compact layout no card is looked up, so the panel goes away while m_selected stays, and widening
// the window brings the same card back.
void StockScreen::showPanel(const pos::PosStockSetup& setup, bool compact, bool canManage)
{
    std::optional<pos::PosStockItem> card;
    if (!compact && m_selected && m_store)
        card = setup.item(*m_selected);
    if (!card) {
        if (m_side) {
            // The panel is taken out of the layout before it is dropped, so the layout is not left
            // holding a widget that is going away. Both pointers are then cleared, because m_panel
            // decides below whether a panel is reused.
            m_layout->setPanel(nullptr);
            ui::dropWidget(m_side);
        }
        m_side = nullptr;
        m_panel = nullptr;
        return;
    }
    const bool docked = window()->width() >= 1280;
    // An open panel is handed the new card instead of being built again; only its object name and
    // docking need to follow.
    if (m_panel) {
        m_panel->setCard(*card);
        m_side->setObjectName(QStringLiteral("stock-panel-") + card->id);
        m_layout->setDocked(docked);
        return;
    }
    const QPointer<StockScreen> self(this);
    StockItemPanel::Options options;
    options.store = m_store;
    options.card = *card;
    options.cloud = cloud();
    options.view = m_view;
    options.canManage = canManage;
    // A function rather than a copy of the setup: each call works it out from the store and the
    // saved configuration of that moment, and gives an empty setup once the screen is gone.
    options.setup = [self] { return self ? shownStockSetup(self->m_store, self->m_saved) : pos::PosStockSetup(); };
    // Closing from inside the item panel and closing from the side panel's frame do the same: they
    // clear the selection and refresh, and showPanel then removes the widgets.
    options.onClose = [self] {
        if (!self)
            return;
        self->m_selected.reset();
        self->refresh();
    };
    auto* panel = new StockItemPanel(std::move(options));
    ui::SidePanel::Options side;
    side.child = panel;
    side.onClose = [self] {
        if (!self)
            return;
        self->m_selected.reset();
        self->refresh();
    };
    side.defaultWidth = 420;
    side.minWidth = 320;
    side.maxWidth = 640;
    // From a window width of 1280 the panel is docked beside the list, below it floats: 1279
    // floats, 1280 docks. The same limit is used in resizeEvent and must change together with this
    // one.
    side.floating = !docked;
    m_side = new ui::SidePanel(std::move(side));
    m_side->setObjectName(QStringLiteral("stock-panel-") + card->id);
    m_panel = panel;
    m_layout->setDocked(docked);
    m_layout->setPanel(m_side);
}

// On wide layouts this only records the selection and leaves the panel to refresh. On compact ones
// it pushes a page with its own item panel and does not touch m_selected, so that panel gets no
// close callback.
void StockScreen::open(const StockRow& row)
{
    const bool compact = ui::layoutClassOf(this) == ui::LayoutClass::compact;
    if (!compact) {
        // The id is copied before the refresh because row may refer to an element of m_shown,
        // which refresh replaces; row must not be used after that call.
        m_selected = row.item.id;
        refresh();
        return;
    }
    const QPointer<StockScreen> self(this);
    StockItemPanel::Options options;
    options.store = m_store;
    options.card = row.item;
    options.cloud = cloud();
    options.view = m_view;
    options.canManage = m_canManage;
    options.setup = [self] { return self ? shownStockSetup(self->m_store, self->m_saved) : pos::PosStockSetup(); };
    pushPage(this, titledPage(this, row.item.name, new StockItemPanel(std::move(options))), QStringLiteral("stock-item"));
}

// Opens the card editor on a page of its own. Without a workspace it does nothing, as the editor
// needs one. A configuration the editor passes back goes to keepSaved, provided the screen still
// exists.
void StockScreen::openCards()
{
    if (!m_workspace)
        return;
    const QPointer<StockScreen> self(this);
    auto* editor = new StockCardsScreen(*m_workspace, m_store, [self](const pos::PosRestaurantConfig& config) {
        if (self)
            self->keepSaved(config);
    });
    // The page's edge keeps the margins every settings page has; the editor's own rows run to it.
    auto* padded = new QWidget();
    padded->setObjectName(QStringLiteral("stock-cards-body"));
    auto* paddedColumn = new QVBoxLayout(padded);
    paddedColumn->setContentsMargins(16, 16, 16, 16);
    paddedColumn->addWidget(editor);
    pushPage(this, titledPage(this, QStringLiteral("Stok kartları"), padded), QStringLiteral("stock-cards"));
}

} // namespace features::stock
