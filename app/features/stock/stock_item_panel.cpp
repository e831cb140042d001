/*
 * Shows one stock card with its level, banners, action buttons and movement history, and keeps all
 * of it up to date. The history is put together from a first page read from the hub or else the
 * cloud, older pages read on request from the cloud, and the store's recent movements, which are
 * laid over the loaded ones whenever the list is needed. Both loads are coroutines that end by
 * checking a token before they touch the panel. Store and connection changes, a new card and
 * accepted answers all lead to refresh(), which works out texts, visibility and rows again from
 * the current state and starts no load itself.
 */
#include "features/stock/stock_item_panel.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/money.h"
#include "features/stock/stock_movement_dialog.h"
#include "pos/client/pos_connection.h"
#include "pos/client/pos_store.h"
#include "pos/widgets/pos_connection_chip.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/loader.h"
#include "ui/side_panel.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace features::stock {

using pos::PosStockMovementKind;

namespace {

// The key becomes the object name. Wrapping is switched on here, so a label that must stay on one
// line has to switch it off again, as the level label does.
QLabel* textLabel(const QString& key, const QFont& font, const QColor& colour)
{
    QLabel* label = ui::plainLabel(QString(), font, colour);
    label->setObjectName(key);
    label->setWordWrap(true);
    return label;
}

} // namespace

/// One movement of the history: its kind, what, when and who, the change and the level after it;
/// shown again in place when the card, the hour or the staff names change.
class StockMovementRow final : public QWidget {
public:
    // Builds the row with empty texts and a stand-by icon; it shows nothing useful until
    // setMovement() has run. The id is used only for the object name, so the row keeps no movement
    // of its own.
    explicit StockMovementRow(const QString& id)
    {
        setObjectName(QStringLiteral("stock-move-") + id);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(10);
        m_icon = new ui::IconView(ui::Icon::help, 18, ui::palette::muted);
        line->addWidget(m_icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_title = ui::plainLabel(QString(), ui::appFont(14, QFont::DemiBold), ui::palette::ink);
        m_title->setObjectName(QStringLiteral("stock-move-title"));
        texts->addWidget(m_title);
        m_detail = new ui::WrappedText(QString(), 2);
        m_detail->setObjectName(QStringLiteral("stock-move-detail"));
        m_detail->setFont(ui::appFont(12, QFont::Normal));
        m_detail->setColour(ui::palette::muted);
        texts->addWidget(m_detail);
        // The stretch of 1 gives spare width to the texts, which keeps the figures at the right
        // edge.
        line->addLayout(texts, 1);
        auto* figures = new QVBoxLayout();
        figures->setSpacing(2);
        m_delta = ui::plainLabel(QString(), ui::appFont(14, QFont::DemiBold), ui::palette::ink);
        m_delta->setObjectName(QStringLiteral("stock-move-delta"));
        m_delta->setAlignment(Qt::AlignRight);
        figures->addWidget(m_delta);
        m_after = ui::plainLabel(QString(), ui::appFont(12, QFont::Normal), ui::palette::muted);
        m_after->setAlignment(Qt::AlignRight);
        figures->addWidget(m_after);
        line->addLayout(figures);
    }

    // May run many times on the same row, so texts are compared first and set only when they
    // differ. The card is needed for its unit and number format, and the time is passed in so that
    // rows filled in one refresh are measured against the same moment.
    void setMovement(const pos::PosStockMovement& movement, const pos::PosStockItem& card, const QDateTime& now, const QString& who)
    {
        m_icon->setIcon(stockKindIcon(movement.kind));
        // A count carries its counted quantity in the title, because the right-hand column shows
        // only the change and the level after it. Other kinds show just their label.
        const QString title = movement.kind == PosStockMovementKind::count ? QStringLiteral("Sayım: ") + card.format(movement.quantityMilli)
                                                                           : pos::labelOf(movement.kind);
        if (m_title->text() != title)
            m_title->setText(title);
        // Time and person come first and are present in each row; cost and note follow only when
        // there is something to show. An empty note is skipped like a missing one, so the joined
        // line never ends in a bare separator.
        QStringList parts {stockWhenText(movement.at, now), who};
        if (movement.unitCostKurus)
            parts.append(QStringLiteral("Birim maliyet ") + core::formatKurus(*movement.unitCostKurus));
        if (movement.note && !movement.note->isEmpty())
            parts.append(*movement.note);
        const QString detail = parts.join(QStringLiteral(" · "));
        if (m_detail->text() != detail)
            m_detail->setText(detail);
        // The sign of the change picks the colour: below zero is danger, exactly zero is faint (a
        // count that confirmed the level, for example), above zero is brand.
        ui::setTextColour(m_delta, movement.deltaMilli < 0    ? ui::palette::danger
                                   : movement.deltaMilli == 0 ? ui::palette::faint
                                                              : ui::palette::brand);
        const QString delta = movement.formatDelta(card.unit);
        if (m_delta->text() != delta)
            m_delta->setText(delta);
        const QString after = QStringLiteral("→ ") + card.format(movement.levelAfterMilli);
        if (m_after->text() != after)
            m_after->setText(after);
    }

private:
    ui::IconView* m_icon;
    QLabel* m_title;
    ui::WrappedText* m_detail;
    QLabel* m_delta;
    QLabel* m_after;
};

StockItemPanel::StockItemPanel(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_store(m_options.store)
    , m_view(m_options.view)
{
    // m_store and m_view are initialised from m_options, which works because m_options is declared
    // before them in the class. They are QPointers, so they turn null if the store or the view is
    // destroyed before the panel.
    setObjectName(QStringLiteral("stock-item-panel"));
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    // Needs m_outer to exist. The header is inserted at index 0, so it stays above the scroll area
    // added below.
    makeHeader();

    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("stock-panel-body"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    // The body gets side margins of 16 only when a close callback was given, which is the side
    // panel case; elsewhere the margin is 0.
    const int side = m_options.onClose ? 16 : 0;
    column->setContentsMargins(side, 12, side, 16);
    column->setSpacing(10);
    scroll->setWidget(body);
    m_outer->addWidget(scroll, 1);

    auto* levelRow = new QHBoxLayout();
    levelRow->setSpacing(10);
    m_level = textLabel(QStringLiteral("stock-panel-level"), ui::appFont(28, QFont::Bold), ui::palette::ink);
    m_level->setWordWrap(false);
    levelRow->addWidget(m_level);
    // The status given here is only a starting value; refresh() sets the real one before the
    // constructor returns.
    m_chip = makeStockStatusChip(StockStatus::notEntered);
    levelRow->addWidget(m_chip, 0, Qt::AlignVCenter);
    levelRow->addStretch(1);
    column->addLayout(levelRow);

    m_detail = textLabel(QStringLiteral("stock-panel-detail"), ui::appFont(13, QFont::Normal), ui::palette::muted);
    column->addWidget(m_detail);
    m_autoSoldOut = textLabel(QStringLiteral("stock-panel-auto"), ui::appFont(13, QFont::Normal), ui::palette::muted);
    m_autoSoldOut->setText(QStringLiteral("Bitince ürünleri \"Stokta yok\" yapar."));
    column->addWidget(m_autoSoldOut);

    m_notStarted = new ui::InlineBanner(
        QStringLiteral("Henüz giriş ya da sayım yok. Satışlar düşülüyor, ama bu kalem bitince ürünler \"Stokta yok\" yapılmaz. "
                       "Elinizdeki miktarı Sayım ile girin."),
        ui::StatusTone::info);
    m_notStarted->setObjectName(QStringLiteral("stock-panel-not-started"));
    column->addWidget(m_notStarted);
    m_readOnly = new ui::InlineBanner(QStringLiteral("Ana bilgisayara bağlı değilsiniz; stok hareketi girilemez."), ui::StatusTone::warning);
    m_readOnly->setObjectName(QStringLiteral("stock-panel-read-only"));
    column->addWidget(m_readOnly);
    m_pending = new ui::InlineBanner(QStringLiteral("Bu kart ana bilgisayara henüz ulaşmadı. En geç bir dakika içinde hareket girebilirsiniz."),
                                     ui::StatusTone::info);
    m_pending->setObjectName(QStringLiteral("stock-panel-pending"));
    column->addWidget(m_pending);

    m_actions = new QWidget();
    auto* grid = new QGridLayout(m_actions);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    // Button callbacks hold this guarded pointer and test it, so a callback that runs after the
    // panel is gone does nothing.
    const QPointer<StockItemPanel> self(this);
    const PosStockMovementKind kinds[] {PosStockMovementKind::stockIn, PosStockMovementKind::stockOut, PosStockMovementKind::waste,
                                        PosStockMovementKind::count};
    // The limit must match the length of kinds. Buttons fill two columns: index 1 lands in row 0,
    // column 1, and index 3, the count, in row 1, column 1.
    for (int i = 0; i < 4; ++i) {
        const PosStockMovementKind kind = kinds[i];
        auto* button = new ui::AppButton(
            pos::labelOf(kind),
            [self, kind] {
                if (self)
                    self->record(kind);
            },
            kind == PosStockMovementKind::stockIn ? ui::ButtonTone::primary : ui::ButtonTone::secondary);
        // The name uses the wire text rather than the label, so rewording a button does not change
        // it.
        button->setObjectName(QStringLiteral("stock-action-") + QString::fromLatin1(pos::wireText(kind)));
        button->setLeadingIcon(stockKindIcon(kind));
        button->setButtonSize(ui::ButtonSize::large);
        button->setMinimumHeight(52);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(button, i / 2, i % 2);
        // The kind and button pairs are kept so that refresh() can enable or disable the buttons
        // together.
        m_actionButtons.append({kind, button});
    }
    column->addWidget(m_actions);

    m_productsBlock = new QWidget();
    auto* productsColumn = new QVBoxLayout(m_productsBlock);
    productsColumn->setContentsMargins(0, 4, 0, 0);
    productsColumn->setSpacing(2);
    productsColumn->addWidget(ui::plainLabel(QStringLiteral("Kullanan ürünler"), ui::appFont(12, QFont::DemiBold), ui::palette::muted));
    m_products = textLabel(QStringLiteral("stock-panel-products"), ui::appFont(13, QFont::Normal), ui::palette::ink);
    productsColumn->addWidget(m_products);
    column->addWidget(m_productsBlock);

    column->addWidget(ui::plainLabel(QStringLiteral("Hareketler"), ui::appFont(15, QFont::Bold), ui::palette::ink));
    m_loadingView = new ui::VelmoraLoadingView(32);
    m_loadingView->setObjectName(QStringLiteral("stock-history-loading"));
    column->addWidget(m_loadingView);
    m_empty = textLabel(QStringLiteral("stock-history-empty"), ui::appFont(13, QFont::Normal), ui::palette::muted);
    m_empty->setText(QStringLiteral("Henüz hareket yok."));
    column->addWidget(m_empty);
    auto* rows = new QWidget();
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The row keeper needs its layout first, hence the optional that is filled here. refresh()
    // dereferences it without a test, so this must come before the first refresh.
    m_movementRows.emplace(m_rows);
    column->addWidget(rows);
    m_errorText = new ui::WrappedText();
    m_errorText->setObjectName(QStringLiteral("stock-panel-error"));
    m_errorText->setColour(ui::palette::danger);
    column->addWidget(m_errorText);
    m_more = new ui::AppButton(
        QStringLiteral("Daha fazla"),
        [self] {
            if (self)
                self->loadMore();
        },
        ui::ButtonTone::secondary);
    m_more->setObjectName(QStringLiteral("stock-history-more"));
    column->addWidget(m_more, 0, Qt::AlignLeft);
    column->addStretch(1);

    // Using the panel as receiver ends the connection when the panel is destroyed. Both sources
    // are optional.
    if (m_store)
        connect(m_store, &pos::client::PosStore::changed, this, &StockItemPanel::refresh);
    if (m_view)
        connect(m_view, &pos::client::PosConnectionView::changed, this, &StockItemPanel::refresh);
    // Must stay after the last widget is built. A QCoro task runs at once up to its first real
    // wait, so with neither hub nor cloud runLoadFirst() sets its error and calls refresh() inside
    // this very call.
    loadFirst();
    refresh();
}

// Without a close callback no header is made and m_header stays null, which setCard() tests for.
void StockItemPanel::makeHeader()
{
    if (!m_options.onClose)
        return;
    // The lambda takes its own copy of the callback and so does not reach into m_options when
    // pressed.
    const std::function<void()> onClose = m_options.onClose;
    m_header = new ui::PanelHeader(card().name, {}, [onClose] { onClose(); });
    m_header->setObjectName(QStringLiteral("stock-panel-header"));
    m_outer->insertWidget(0, m_header);
}

// Looks the card up by id on each call, so a rename in the shown setup appears without setCard().
// The card given earlier is the fallback when there is no setup function or the id is not in it.
// It returns a copy, which is why refresh() takes it once and uses that one throughout.
pos::PosStockItem StockItemPanel::card() const
{
    if (m_options.setup) {
        if (std::optional<pos::PosStockItem> shown = m_options.setup().item(m_options.card.id))
            return *shown;
    }
    return m_options.card;
}

// With the same id only the card data is replaced and the loaded history stays. With another id
// the whole loading state starts afresh.
void StockItemPanel::setCard(const pos::PosStockItem& card)
{
    const bool other = card.id != m_options.card.id;
    m_options.card = card;
    if (other) {
        m_order.clear();
        m_loaded.clear();
        m_hasMore = true;
        // The cursor belongs to the previous card's history and must not be used for the new one.
        m_nextBefore.reset();
        m_error.reset();
        // Set before loadFirst(), because that load can finish within the call and clear the flag;
        // setting it afterwards would leave the panel loading for good.
        m_loading = true;
        // A running loadMore() of the previous card is dropped by its token and never reaches its
        // own reset, so the flag is cleared here. Otherwise loadMore() would return early from
        // then on.
        m_loadingMore = false;
        // Reads the id from m_options.card, so the new card has to be stored already.
        loadFirst();
    }
    if (m_header)
        m_header->setTitle(this->card().name);
    refresh();
}

// True only when the store has a hub API, its data comes from the hub and the connection state is
// hub as well. It says nothing about the card; refresh() adds whether the hub's setup holds it and
// whether it is active.
bool StockItemPanel::writable() const
{
    if (!m_store || !m_store->hubApi() || m_store->dataSource() != pos::client::PosDataSource::hub)
        return false;
    // Without a view of its own the panel asks for the state that applies at its place in the
    // widget tree.
    const pos::client::PosConnectionState state = m_view ? m_view->state() : pos::kit::posStateOf(this);
    return state == pos::client::PosConnectionState::hub;
}

// Asks the store's setup, not the one from the options that card() prefers. A card can therefore
// be shown while this is still false, which is the case the pending banner covers.
bool StockItemPanel::onHub() const
{
    return m_store && m_store->stockSetup().item(m_options.card.id).has_value();
}

// Merges by id: a movement that arrives in two pages is held once, with the later copy replacing
// the earlier. Movements of other cards are skipped.
void StockItemPanel::addMovements(const QList<pos::PosStockMovement>& movements)
{
    for (const pos::PosStockMovement& movement : movements) {
        if (movement.stockItemId != m_options.card.id)
            continue;
        if (!m_loaded.contains(movement.id))
            m_order.append(movement.id);
        m_loaded.insert(movement.id, movement);
    }
}

// Starts from a copy of the loaded movements and lays the store's recent ones over it, so on an
// equal id the store's copy wins. Nothing is written back to m_loaded, whose size runLoadMore()
// uses to see whether a page brought anything new.
QList<pos::PosStockMovement> StockItemPanel::movements() const
{
    QHash<QString, pos::PosStockMovement> all = m_loaded;
    if (m_store) {
        for (const pos::PosStockMovement& movement : m_store->recentStockMovements()) {
            if (movement.stockItemId == m_options.card.id)
                all.insert(movement.id, movement);
        }
    }
    QList<pos::PosStockMovement> list = all.values();
    // A QHash gives its values in no fixed order, so equal times need a second key. Comparing ids
    // keeps such rows from changing places between refreshes.
    std::sort(list.begin(), list.end(), [](const pos::PosStockMovement& a, const pos::PosStockMovement& b) {
        if (a.at != b.at)
            return a.at > b.at;
        return a.id > b.id;
    });
    return list;
}

void StockItemPanel::loadFirst()
{
    // Raising the token makes any load still running stale, both first pages and older ones.
    const quint64 token = ++m_token;
    pos::client::PosStore::HubApiPtr hub;
    // The hub is used only while the store's data comes from it; otherwise the pointer stays empty
    // and the cloud is read.
    if (m_store && m_store->hubApi() && m_store->dataSource() == pos::client::PosDataSource::hub)
        hub = m_store->hubApi();
    core::fireAndForget(runLoadFirst(QPointer<StockItemPanel>(this), token, m_options.card.id, hub, m_options.cloud),
                        QStringLiteral("stock history"));
}

// Static, with its arguments taken by value, because the panel may be destroyed while the read is
// waiting. The coroutine then still owns what it needs and reaches the panel only through the
// guarded pointer.
QCoro::Task<void> StockItemPanel::runLoadFirst(QPointer<StockItemPanel> self, quint64 token, QString cardId, pos::client::PosStore::HubApiPtr hub,
                                               std::optional<pos::client::PosCloudApi> cloud)
{
    std::optional<pos::PosStockMovementPage> page;
    try {
        // The hub comes first, and a failed hub read does not move on to the cloud. With neither
        // source the page stays empty and is treated like a failure below.
        if (hub) {
            auto reading = hub->stockMovements(cardId);
            page = co_await std::move(reading);
        } else if (cloud) {
            auto reading = cloud->stockMovements(cardId);
            page = co_await std::move(reading);
        }
    } catch (...) {
        core::logDroppedFailure(u"stock movements read");
        page.reset();
    }
    // A stale answer (the panel shows another card now, or was removed) changes nothing.
    if (!self || self->m_token != token)
        co_return;
    if (page) {
        self->addMovements(page->movements);
        // Only a cloud page sets the cursor. After a hub page m_nextBefore stays empty and
        // m_hasMore stays true, so loadMore() can go on in the cloud from the oldest movement
        // shown.
        if (!hub) {
            self->m_nextBefore = page->nextBefore;
            self->m_hasMore = page->nextBefore.has_value();
        }
    } else {
        self->m_error = QStringLiteral("Geçmiş yüklenemedi.");
    }
    self->m_loading = false;
    self->refresh();
}

// One older page at a time: a second call while one is running returns at once.
void StockItemPanel::loadMore()
{
    if (m_loadingMore)
        return;
    m_loadingMore = true;
    m_error.reset();
    // The cloud's own cursor is preferred. Without it, the id of the oldest movement shown is
    // used, which is the last in the newest-first list. With an empty list there is no cursor and
    // the first page is read.
    std::optional<QString> cursor = m_nextBefore;
    bool byId = false;
    if (!cursor) {
        const QList<pos::PosStockMovement> shown = movements();
        if (!shown.isEmpty()) {
            cursor = shown.last().id;
            byId = true;
        }
    }
    // Shows the button as busy. The flag and this call come before the load starts, since without
    // a cloud client the load finishes at once and clears the flag itself.
    refresh();
    // Passes the current token without raising it: an older page belongs to the same card's
    // history and must not make other loads stale.
    core::fireAndForget(runLoadMore(QPointer<StockItemPanel>(this), m_token, m_options.card.id, cursor, byId, m_options.cloud),
                        QStringLiteral("stock history more"));
}

QCoro::Task<void> StockItemPanel::runLoadMore(QPointer<StockItemPanel> self, quint64 token, QString cardId, std::optional<QString> cursor,
                                              bool cursorIsMovementId, std::optional<pos::client::PosCloudApi> cloud)
{
    std::optional<pos::PosStockMovementPage> page;
    try {
        if (cloud) {
            auto reading = cloud->stockMovements(cardId, cursor);
            page = co_await std::move(reading);
            // A cursor taken from a shown movement may come from the hub or the store, so an empty
            // answer to it is not taken as the end of the history. The first page is read instead,
            // and merging by id absorbs any overlap. An empty answer to the cloud's own cursor
            // stands.
            if (page->movements.isEmpty() && cursorIsMovementId) {
                auto first = cloud->stockMovements(cardId);
                page = co_await std::move(first);
            }
        }
    } catch (...) {
        core::logDroppedFailure(u"more stock movements read");
        page.reset();
    }
    if (!self || self->m_token != token)
        co_return;
    if (page) {
        // Paging goes on only if the cloud names a next cursor and the page added something. With
        // 20 loaded, a page of 10 holding 3 known ids gives 27 and may continue; one holding 10
        // known ids leaves 20 and ends it.
        const qsizetype before = self->m_loaded.size();
        self->addMovements(page->movements);
        self->m_nextBefore = page->nextBefore;
        self->m_hasMore = page->nextBefore.has_value() && self->m_loaded.size() > before;
    } else {
        // Cursor and m_hasMore are left as they were, so the button stays and the same page can be
        // tried again.
        self->m_error = QStringLiteral("Eski hareketler internet bağlantısıyla yüklenir.");
    }
    self->m_loadingMore = false;
    self->refresh();
}

void StockItemPanel::record(PosStockMovementKind kind)
{
    // The dialog gets a copy of the card as shown now. Its result is not used here; the panel
    // follows the store's change signal instead.
    core::fireAndForget(showStockMovementDialog(this, m_view, card(), kind, m_store), QStringLiteral("stock movement dialog"));
}

// Can be called at any time after the widgets exist. Card, level and time are read once at the
// top, so the parts drawn below agree with one another.
void StockItemPanel::refresh()
{
    const pos::PosStockItem shownCard = card();
    const std::optional<pos::PosStockLevel> level = m_store ? m_store->stockLevel(shownCard.id) : std::nullopt;
    const StockStatus status = stockStatusOf(shownCard, level);
    // Times are measured against the hub's clock when there is a store, and against this device's
    // clock otherwise.
    const QDateTime now = m_store ? m_store->hubNow() : QDateTime::currentDateTimeUtc();

    // No stored level shows a dash, which keeps it apart from a real level of zero.
    m_level->setText(level ? shownCard.format(level->levelMilli) : QStringLiteral("—"));
    m_level->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(status == StockStatus::out ? ui::palette::danger : ui::palette::ink)));
    m_chip->setStatus(stockStatusLabel(status), stockStatusTone(status), stockStatusIcon(status));
    m_chip->setObjectName(QStringLiteral("stock-panel-status"));

    QStringList detail {QStringLiteral("Birim: ") + pos::labelOf(shownCard.unit)};
    if (shownCard.criticalLevelMilli)
        detail.append(QStringLiteral("Kritik: ") + shownCard.format(*shownCard.criticalLevelMilli));
    if (level && level->lastCountAt)
        detail.append(QStringLiteral("Son sayım: ") + stockWhenText(level->lastCountAt, now));
    m_detail->setText(detail.join(QStringLiteral(" · ")));
    m_autoSoldOut->setVisible(shownCard.autoSoldOut);

    // For staff who may manage stock, a card missing from the store's setup shows the pending
    // banner, and a known card without a writable connection shows the read-only one. Both depend
    // on hubCard in opposite ways, so they never appear together. The not-started banner ignores
    // canManage and can stand beside the read-only one.
    const bool hubCard = onHub();
    const bool canWrite = writable();
    m_notStarted->setVisible(hubCard && status == StockStatus::notEntered);
    m_readOnly->setVisible(m_options.canManage && hubCard && !canWrite);
    m_pending->setVisible(m_options.canManage && !hubCard);
    m_actions->setVisible(m_options.canManage);
    // An inactive card also disables the buttons, though no banner tells of it.
    const bool enabled = hubCard && canWrite && shownCard.active;
    for (const auto& [kind, button] : std::as_const(m_actionButtons))
        button->setEnabled(enabled);

    const QStringList using_ = m_options.setup ? m_options.setup().productsUsing(shownCard.id) : QStringList();
    m_productsBlock->setVisible(!using_.isEmpty());
    QStringList names;
    for (const QString& productId : using_) {
        // A product the store does not know keeps its place in the list under a fallback text, so
        // the card still shows that something uses it.
        const std::optional<pos::PosMenuProduct> product = m_store ? m_store->product(productId) : std::nullopt;
        names.append(product ? product->name : QStringLiteral("Menüde yok"));
    }
    m_products->setText(names.join(QStringLiteral(", ")));

    const QList<pos::PosStockMovement> history = movements();
    // The loading view gives way as soon as the store's recent movements offer something to show.
    // The empty text waits until loading has ended without an error, so a failed read is not
    // presented as an empty history.
    m_loadingView->setVisible(m_loading && history.isEmpty());
    m_empty->setVisible(history.isEmpty() && !m_loading && !m_error);
    // The rows are kept by movement: a level moving, the hour turning or the card renamed touch only texts.
    QHash<QString, int> seen;
    m_movementRows->sync(
        history,
        [&seen](const pos::PosStockMovement& movement) {
            // Row keys must differ. The first use of an id gives the id itself; a second would
            // find 1 in the counter and get the id followed by #1.
            const int before = seen[movement.id]++;
            return before == 0 ? movement.id : movement.id + u'#' + QString::number(before);
        },
        [](const pos::PosStockMovement& movement) { return new StockMovementRow(movement.id); },
        [&](StockMovementRow& row, const pos::PosStockMovement& movement) {
            QString who;
            // Movements recorded under the id "hub" are shown as automatic. A person whose name is
            // not known, or a missing store, gives the general word for staff.
            if (movement.byUserId == QStringLiteral("hub"))
                who = QStringLiteral("Otomatik");
            else
                who = (m_store ? m_store->staffName(movement.byUserId) : std::nullopt).value_or(QStringLiteral("Personel"));
            row.setMovement(movement, shownCard, now, who);
        });
    m_errorText->setVisible(m_error.has_value());
    m_errorText->setText(m_error.value_or(QString()));
    // Hidden during the first load, but kept visible while an older page is read, when it shows
    // its busy state.
    m_more->setVisible(!m_loading && m_hasMore);
    m_more->setLoading(m_loadingMore);
}

} // namespace features::stock
