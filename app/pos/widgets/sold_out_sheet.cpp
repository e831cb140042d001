/*
 * Builds a list of active menu products with one switch each, and turns a tap into a sold-out
 * command. A tap reaches toggle, which records the wanted value in m_pending, redraws and starts a
 * coroutine that sends the command; when that ends, the entry is dropped and the list redrawn.
 * Store changes, connection changes and typing in the search field all lead to rebuild, which
 * derives title, hint and rows afresh from the store, the search text and m_pending. Rows are
 * matched by key, so widgets survive a redraw. The sheet, store and connection view are held
 * through QPointer because their lifetimes differ.
 */
#include "pos/widgets/sold_out_sheet.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/reported_failure.h"
#include "base/text.h"
#include "pos/models/commands.h"
#include "pos/widgets/pos_connection_chip.h"
#include "pos/widgets/pos_feedback.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_sheet.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/keyboard_scroll.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/model_switch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::kit {

namespace {

// The two ranks stand in for a sort order: a product without a station gets the larger one, so it
// sorts behind products whose station the configuration does not know. Both rely on real sort
// orders staying below 524288.
constexpr qint64 kNoStationRank = 1048576;
constexpr qint64 kUnknownStationRank = 524288;
constexpr double kWindowShare = 0.88;
constexpr int kLeastSheetHeight = 240;

// Finds the station from the most specific setting to the least: product, category, then the
// restaurant's default. Without a configuration no station can be told.
std::optional<QString> stationOf(const std::optional<PosRestaurantConfig>& config, const PosMenuProduct& product)
{
    if (!config)
        return std::nullopt;
    // A product setting counts here only when its station is present; one made for other reasons
    // falls through to the category.
    if (const auto setting = config->productSetting(product.id); setting && setting->stationId.present())
        return setting->stationId.value();
    // A category setting that exists ends the search with whatever station it holds; the default
    // is then not consulted.
    if (const auto category = config->categorySetting(product.category))
        return category->stationId;
    return config->settings.defaultStationId;
}

/// A product row: a tap anywhere on it asks for the opposite of what it shows. Made once per
/// product and updated in place, so the switch just pressed keeps the focus.
class ProductRow final : public QFrame {
public:
    explicit ProductRow(const QString& id)
    {
        setObjectName(QStringLiteral("sold-out-row-") + id);
        setMinimumHeight(56);
        m_row = new QHBoxLayout(this);
        m_row->setContentsMargins(16, 6, 16, 6);
        m_row->setSpacing(10);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_name = new ui::WrappedText(QString(), 2, this);
        texts->addWidget(m_name);
        m_category = new ui::ElidedLabel(QString(), this);
        m_category->setColour(ui::palette::muted);
        texts->addWidget(m_category);
        m_row->addLayout(texts, 1);
        m_gone = new StatusChip(QStringLiteral("Bitti"), ui::StatusTone::danger, ui::Icon::removeShoppingCart, this);
        m_row->addWidget(m_gone);
        // The switch and a tap on the row both go through ask, so they share one handler and one
        // rule for when a change is accepted.
        m_toggle = new widgets::ModelSwitch(
            QStringLiteral("sold-out-switch-") + id, QString(), [this](bool wanted) { ask(wanted); }, this);
        m_row->addWidget(m_toggle);
    }

    // Brings the row to the given state without recreating its widgets. While busy, the handler is
    // dropped, and that one fact disables the switch, makes row taps do nothing and turns the
    // cursor back to an arrow.
    void setProduct(const PosMenuProduct& product, bool soldOut, bool busy, std::function<void(bool)> onChanged)
    {
        m_soldOut = soldOut;
        m_onChanged = busy ? std::function<void(bool)>() : std::move(onChanged);
        m_name->setText(product.name);
        m_name->setColour(soldOut ? ui::palette::faint : ui::palette::ink);
        m_category->setText(product.category);
        m_gone->setVisible(soldOut);
        if (m_toggle->accessibleName() != product.name)
            m_toggle->setAccessibleName(product.name);
        m_toggle->setValue(soldOut);
        // The switch follows the handler rather than `busy`, so it is also disabled when the
        // caller passes no handler because nothing can be sent.
        m_toggle->setEnabled(bool(m_onChanged));
        // A style sheet set again polishes the switch again, even when it is the same: only a
        // change of the mark restyles it, not every update of the store.
        if (m_styled != soldOut) {
            m_toggle->setStyleSheet(soldOut ? QStringLiteral("QCheckBox::indicator:checked{background:#B42E2E;border-color:#B42E2E;}") : QString());
            m_styled = soldOut;
        }
        setCursor(m_onChanged ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    // Acts on release and only inside the row, so a press that slides off the row before release
    // changes nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            ask(!m_soldOut);
    }

private:
    void ask(bool soldOut)
    {
        // The sheet updates this row while it handles the answer, handler included: it runs from a copy.
        if (const std::function<void(bool)> onChanged = m_onChanged)
            onChanged(soldOut);
    }

    // The value the row shows, which for a busy row is the requested one and not yet the store's.
    // A row tap asks for its opposite.
    bool m_soldOut = false;
    bool m_styled = false; // the switch carries the sold-out style sheet
    // Empty while a change is under way or writing is impossible; ask then does nothing.
    std::function<void(bool)> m_onChanged;
    QHBoxLayout* m_row;
    ui::WrappedText* m_name;
    ui::ElidedLabel* m_category;
    StatusChip* m_gone;
    widgets::ModelSwitch* m_toggle;
};

/// A station's heading above its products.
QLabel* stationHeading()
{
    // Starts without text: the update step in rebuild fills it in, so a kept heading can take a
    // new station name.
    auto* header = ui::plainLabel(QString(), ui::appFont(11.5, QFont::Bold), ui::palette::muted);
    header->setContentsMargins(16, 8, 16, 6);
    header->setAutoFillBackground(true);
    header->setStyleSheet(QStringLiteral("background:#F4F6F5;"));
    return header;
}

} // namespace

// Filters first and sorts afterwards, keeping the resolved station in each entry so that neither
// the sort nor the sheet has to look it up again.
QList<SoldOutEntry> soldOutEntries(const std::optional<PosRestaurantConfig>& config, const QList<PosMenuProduct>& products,
                                   const std::optional<QSet<QString>>& stationIds)
{
    QList<SoldOutEntry> entries;
    for (const PosMenuProduct& product : products) {
        if (!product.active)
            continue;
        const std::optional<QString> station = stationOf(config, product);
        // With a station filter, a product without a station is left out, and an empty set leaves
        // out everything. Without a filter, stationless products stay in.
        if (stationIds && (!station || !stationIds->contains(*station)))
            continue;
        entries.append({product, station});
    }
    // A station with sort order 3 ranks 3, one missing from the configuration 524288, and no
    // station 1048576, which gives the order known, unknown, none.
    const auto rank = [&](const std::optional<QString>& station) -> qint64 {
        if (!station)
            return kNoStationRank;
        if (!config)
            return kUnknownStationRank;
        const auto known = config->station(*station);
        return known ? known->sortOrder : kUnknownStationRank;
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const SoldOutEntry& a, const SoldOutEntry& b) {
        const qint64 ra = rank(a.stationId);
        const qint64 rb = rank(b.stationId);
        if (ra != rb)
            return ra < rb;
        // Stations may share a rank. Comparing ids next keeps each station's products together;
        // otherwise they would mix by name and rebuild, which starts a heading at each change of
        // station, would repeat headings.
        const QString sa = a.stationId.value_or(QString());
        const QString sb = b.stationId.value_or(QString());
        if (sa != sb)
            return sa < sb;
        // The folded key makes the name order ignore what searchKey folds. Products with equal
        // keys keep their order from the input, as the sort is stable.
        return core::searchKey(a.product.name) < core::searchKey(b.product.name);
    });
    return entries;
}

// ----- the sheet

struct SoldOutToggle {
    // Sends one change and then clears its pending mark. The sheet and the store may both be
    // destroyed while the command is under way, so they come as QPointers and are tested again
    // after the wait; the product id is a copy owned by the coroutine.
    static QCoro::Task<> run(QPointer<SoldOutSheet> sheet, QPointer<client::PosStore> store, QString productId, bool soldOut)
    {
        const PosFeedback feedback(sheet);
        try {
            // A store that is already gone is thrown as an error, so it takes the same path as a
            // failed command: message, cleared mark, redraw.
            if (!store)
                throw core::ApiException(client::posText::notConnected, 0, QStringLiteral("POS_NOT_CONNECTED"));
            auto sending = store->sendCommand(productSoldOutSet(productId, soldOut));
            co_await std::move(sending);
        } catch (...) {
            if (sheet)
                feedback.show(core::reportFailure(u"sold-out change"), ui::StatusTone::danger);
        }
        if (!sheet)
            co_return;
        // Runs after success and failure alike. Once the mark is gone the row shows the store's
        // value again, so a refused change springs back to its former state and can be tried anew.
        sheet->m_pending.remove(productId);
        sheet->rebuild();
    }
};

SoldOutSheet::SoldOutSheet(client::PosStore* store, client::PosConnectionView* connection, std::optional<QSet<QString>> stationIds, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_connection(connection)
    , m_stationIds(std::move(stationIds))
{
    setObjectName(QStringLiteral("sold-out-sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 0, 12, 0);
    m_title = ui::plainLabel(QString(), ui::appFont(ui::TextStyle::titleMedium), ui::palette::ink, this);
    header->addWidget(m_title, 1);
    auto* close = new ui::AppButton(
        QStringLiteral("Kapat"), [this] { closePosSheet(this); }, ui::ButtonTone::ghost, this);
    close->setObjectName(QStringLiteral("sold-out-close"));
    header->addWidget(close);
    column->addLayout(header);
    m_hint = ui::plainLabel(QString(), ui::appFont(12.5, QFont::Medium), ui::palette::muted, this);
    m_hint->setWordWrap(true);
    m_hint->setContentsMargins(16, 0, 16, 0);
    column->addWidget(m_hint);
    ui::AppTextField::Options search;
    search.hint = QStringLiteral("Ürün ara");
    search.prefixIcon = ui::Icon::search;
    search.fieldKey = QStringLiteral("sold-out-search");
    // Keeps the text in m_search because later redraws, such as one caused by a store change, must
    // apply the same search.
    search.onChanged = [this](const QString& text) {
        m_search = text;
        rebuild();
    };
    m_field = new ui::AppTextField(search, this);
    m_field->setContentsMargins(16, 0, 16, 0);
    column->addWidget(m_field);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:#E3E8E5;"));
    column->addWidget(divider);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sold-out-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget();
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 16);
    rows->setSpacing(0);
    m_empty = new ui::EmptyState(ui::Icon::inbox, QStringLiteral("Aramaya uyan ürün yok."));
    m_empty->setObjectName(QStringLiteral("sold-out-empty"));
    rows->addWidget(m_empty);
    // The stretch takes the spare height, so a short list stays at the top instead of spreading
    // over the sheet.
    rows->addStretch(1);
    // The headings and products go between the empty state and the stretch.
    m_rows.emplace(rows, 1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    // Either source may be null; the sheet then simply has no such signal to follow, and canWrite
    // and rebuild handle the null themselves.
    if (m_store)
        connect(m_store, &client::PosStore::changed, this, &SoldOutSheet::rebuild);
    if (m_connection)
        connect(m_connection, &client::PosConnectionView::changed, this, &SoldOutSheet::rebuild);
    // Title and hint were created empty, and there are no product rows yet; this first pass fills
    // them from the current state.
    rebuild();
}

// Switches height fitting on once; a second call returns early, so the keyboard signal is not
// connected twice. The flag must be set before fitHeight, which does nothing without it.
void SoldOutSheet::fitToWindow()
{
    if (m_fitsWindow)
        return;
    m_fitsWindow = true;
    connect(&ui::KeyboardMetrics::instance(), &ui::KeyboardMetrics::changed, this, &SoldOutSheet::fitHeight);
    fitHeight();
}

void SoldOutSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_fitsWindow)
        return;
    // The window is known only once the sheet stands in it; its height sets the sheet's.
    QWidget* top = window();
    // A sheet that is its own window has no surrounding window to measure. When it is shown in a
    // different window than before, the filter moves along, so resizes of the old one no longer
    // reach it.
    if (top != this && top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    fitHeight();
}

bool SoldOutSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        fitHeight();
    // The resize is only observed; the event goes on to its normal handling.
    return QWidget::eventFilter(watched, event);
}

// Sets a fixed height from the room above the keyboard. A window 900 high with an inset of 280
// leaves 620, and 0.88 of that gives 545. A room of 260 would give 228, so the minimum lifts it to
// 240; a room of 200 caps the result at 200.
void SoldOutSheet::fitHeight()
{
    QWidget* top = window();
    if (!m_fitsWindow || top == this)
        return;
    // Most of what the window leaves above the on-screen keyboard, so that the list shows many
    // products at once, yet never taller than that room.
    const int room = std::max(0, top->height() - ui::KeyboardMetrics::instance().inset());
    const int height = std::min(room, std::max(kLeastSheetHeight, static_cast<int>(room * kWindowShare)));
    // Both bounds are compared because setFixedHeight sets both; an unchanged height then causes
    // no new layout.
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

// Needs a live store with a hub API whose data comes from the hub. A connection view must also
// report the hub state, but its absence does not block writing.
bool SoldOutSheet::canWrite() const
{
    if (!m_store || !m_store->hubApi() || m_store->dataSource() != client::PosDataSource::hub)
        return false;
    return !m_connection || m_connection->state() == client::PosConnectionState::hub;
}

QString SoldOutSheet::title() const
{
    return m_title->text();
}

void SoldOutSheet::toggle(const PosMenuProduct& product, bool soldOut)
{
    // One change per product at a time: a second request is dropped until the first has ended.
    if (m_pending.contains(product.id))
        return;
    if (!canWrite()) {
        PosFeedback(this).show(client::posText::notConnected, ui::StatusTone::warning);
        return;
    }
    // The mark must be set before the coroutine starts, since the coroutine removes it at its end;
    // set afterwards, it could remain and lock the row.
    m_pending.insert(product.id, soldOut);
    // This redraw replaces the handler of the row that was tapped, and `product` may be the copy
    // held inside that handler. It stays valid because ProductRow::ask runs a copy of its own.
    rebuild();
    core::fireAndForget(SoldOutToggle::run(QPointer<SoldOutSheet>(this), m_store, product.id, soldOut), QStringLiteral("sold out"));
}

// Recomputes everything shown from the current state. Title count and headings rest on all entries
// of the chosen stations, the rows on those that also match the search.
void SoldOutSheet::rebuild()
{
    const std::optional<PosRestaurantConfig> config = m_store ? m_store->config() : std::nullopt;
    const QList<SoldOutEntry> entries = soldOutEntries(config, m_store ? m_store->products() : QList<PosMenuProduct>(), m_stationIds);
    qint64 soldOut = 0;
    QSet<QString> stations;
    for (const SoldOutEntry& entry : entries) {
        if (m_store && m_store->isSoldOut(entry.product.id))
            ++soldOut;
        // Products without a station count as a group of their own; the control character keeps
        // the key apart from ordinary ids.
        stations.insert(entry.stationId.value_or(QStringLiteral("\x01none")));
    }
    m_title->setText(QStringLiteral("Stokta yok") + (soldOut > 0 ? QStringLiteral(" · ") + QString::number(soldOut) : QString()));
    const bool write = canWrite();
    m_hint->setText(write ? QStringLiteral("İşaretlenen ürünler bitti olarak görünür; garsonlar bu ürünleri ekleyemez.")
                          : client::posText::notConnected);
    ui::setTextColour(m_hint, write ? ui::palette::muted : ui::toneColours(ui::StatusTone::warning).foreground);

    const QString query = core::searchKey(m_search.trimmed());
    QList<SoldOutEntry> shown;
    for (const SoldOutEntry& entry : entries) {
        // Query, name and category pass through the same folding, and a match anywhere in name or
        // category is enough.
        if (query.isEmpty() || core::searchKey(entry.product.name).contains(query) || core::searchKey(entry.product.category).contains(query))
            shown.append(entry);
    }
    // One chosen station needs no heading, but a sheet over all stations has them even with a
    // single group. Counting before the search keeps headings from vanishing while someone types.
    const bool headers = stations.size() >= 2 || !m_stationIds;

    m_empty->setVisible(shown.isEmpty());
    m_empty->setTitle(entries.isEmpty() ? QStringLiteral("Bu istasyona bağlı ürün yok.") : QStringLiteral("Aramaya uyan ürün yok."));
    // Headings and products kept by key: a toggle, a search or a store change updates them in place.
    struct Item {
        QString key;
        QString heading; // for a heading
        // Points into `shown`, which is complete before the first item is built and must not
        // change until sync is done.
        const SoldOutEntry* entry = nullptr; // for a product
    };
    std::vector<Item> items;
    // The outer optional is empty before the first product, the inner one for a product without a
    // station. So a list that begins with stationless products still gets its first heading.
    std::optional<std::optional<QString>> previous;
    for (const SoldOutEntry& entry : shown) {
        if (headers && (!previous || *previous != entry.stationId)) {
            QString name = QStringLiteral("İstasyonsuz");
            if (entry.stationId) {
                const auto station = config ? config->station(*entry.stationId) : std::nullopt;
                name = station ? station->name : QStringLiteral("İstasyon");
            }
            // A station's heading stands above its first product shown.
            items.push_back({QStringLiteral("heading:") + entry.product.id, core::trUpper(name), nullptr});
        }
        previous = entry.stationId;
        items.push_back({QStringLiteral("product:") + entry.product.id, QString(), &entry});
    }
    const QPointer<SoldOutSheet> self(this);
    // Sync takes a key function, a maker for new keys and an updater for every row. The key
    // prefixes "heading:" and "product:" tie a key to one widget type, which the static casts in
    // the updater depend on.
    m_rows->sync(
        items, [](const Item& item) { return item.key; },
        [](const Item& item) -> QWidget* {
            if (item.entry)
                return new ProductRow(item.entry->product.id);
            return stationHeading();
        },
        [&](QWidget& row, const Item& item) {
            if (!item.entry) {
                static_cast<QLabel&>(row).setText(item.heading);
                return;
            }
            const PosMenuProduct& product = item.entry->product;
            const bool busy = m_pending.contains(product.id);
            // A pending value wins over the store, so the row shows the wanted state at once and
            // holds it while the command runs.
            const bool shownValue = busy ? m_pending.value(product.id) : (m_store && m_store->isSoldOut(product.id));
            std::function<void(bool)> onChanged;
            if (write) {
                // The handler outlives this call, so it holds the product by value and the sheet
                // through a guarded pointer.
                onChanged = [self, product](bool wanted) {
                    if (self)
                        self->toggle(product, wanted);
                };
            }
            static_cast<ProductRow&>(row).setProduct(product, shownValue, busy, std::move(onChanged));
        });
}

QCoro::Task<> showSoldOutSheet(QWidget* context, client::PosConnectionView* connection, std::optional<QSet<QString>> stationIds,
                               client::PosStore* store)
{
    QPointer<client::PosStore> guardStore(store);
    QPointer<client::PosConnectionView> guardView(connection);
    // The builder holds guarded pointers and its own copy of the station choice. If the store or
    // the view is gone by the time it runs, the sheet receives null, which it can handle.
    std::function<QWidget*()> builder = [guardStore, guardView, stationIds] {
        auto* sheet = new SoldOutSheet(guardStore, guardView, stationIds);
        sheet->fitToWindow();
        return sheet;
    };
    auto showing = showPosSheet(context, std::move(builder));
    co_await std::move(showing);
}

} // namespace pos::kit
