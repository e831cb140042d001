#include "features/orders/orders_view.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/dropped_failure.h"
#include "base/format.h"
#include "base/money.h"
#include "base/timer.h"
#include "base/user_message.h"
#include "cloud/api.h"
#include "cloud/marketplace.h"
#include "cloud/workspace.h"
#include "domain/distance.h"
#include "domain/order_actions.h"
#include "domain/order_board.h"
#include "domain/order_board_keys.h"
#include "domain/order_facts.h"
#include "domain/order_timer.h"
#include "domain/order_tone.h"
#include "features/orders/cash_return_views.h"
#include "features/orders/order_card.h"
#include "features/orders/order_cells.h"
#include "features/orders/order_decisions.h"
#include "features/orders/order_dialog.h"
#include "features/orders/order_history_dates.h"
#include "features/orders/orders_phone_view.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/phone.h"
#include "ui/side_panel.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <set>

namespace features {

namespace {

const std::pair<const char*, const char*> kTabs[] = {{"ALL", "Tümü"}, {"PENDING", "Onay Bekleyen"}, {"PREPARING", "Hazırlanan"},
    {"READY", "Hazır"}, {"TRANSIT", "Yolda"}, {"OTHER", "Planlı / İade"}, {"FINISHED", "Sonuçlanan"}};

const std::pair<const char*, const char*> kResults[] = {{"", "Tüm sonuçlar"}, {"DELIVERED", "Teslim edildi"}, {"CANCELLED", "İptal edildi"}};

const std::pair<const char*, const char*> kSources[] = {{"", "Tüm kaynaklar"}, {"MANUAL", "Telefon / doğrudan"},
    {"ORDER_SITE", "Sipariş Sitesi"}, {"YEMEKSEPETI", "Yemeksepeti"}, {"GETIR_YEMEK", "Getir Yemek"}, {"UBER_EATS", "Trendyol Go"},
    {"MIGROS_YEMEK", "Migros Yemek"}};

QString idOf(const Json& order)
{
    return core::textAt(order, "id");
}

/// The narrow strip of a collapsed column: a dot, the count and the title turned a quarter turn.
class CollapsedStrip final : public QWidget {
public:
    CollapsedStrip(const core::BoardColumnInfo& info, int count, std::function<void()> onTap)
        : m_title(info.titleText())
        , m_tone(info.tone)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("column-") + info.idText());
        setToolTip(m_title + QStringLiteral(": aç"));
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 12, 0, 12);
        column->setSpacing(8);
        auto* badge = new ui::CountBadge(count, ui::toneColours(m_tone).foreground);
        badge->setMuted(count == 0);
        column->addSpacing(12);
        column->addWidget(badge, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::palette::hairline, 1));
        painter.setBrush(ui::palette::hover);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::currentTheme().radiusCard, ui::currentTheme().radiusCard);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::toneColours(m_tone).foreground);
        painter.drawEllipse(QPointF(width() / 2.0, 16), 4, 4);
        painter.save();
        painter.translate(width() / 2.0 - 6, 80);
        painter.rotate(90);
        painter.setPen(ui::palette::ink);
        painter.setFont(ui::appFont(ui::TextStyle::titleSmall));
        painter.drawText(QPointF(0, 0), m_title);
        painter.restore();
    }

private:
    QString m_title;
    core::StatusTone m_tone;
    std::function<void()> m_onTap;
};

/// The frame of an open column: a tinted rounded box with a band of the column's tone along its
/// top. Drawn here rather than through a style sheet of its own, which would make Qt style every
/// card inside it through that sheet again, each time a card is made or moved.
class ColumnBox final : public QFrame {
public:
    ColumnBox(core::StatusTone tone, QWidget* parent)
        : QFrame(parent)
        , m_tone(tone)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The box in the tone, the tinted inside over it 3 px lower, then the outline: the band
        // follows the rounded corners without clipping to a path, which costs far more to draw.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = ui::currentTheme().radiusCard;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::toneColours(m_tone).foreground);
        painter.drawRoundedRect(box, radius, radius);
        painter.setBrush(ui::palette::hover);
        painter.drawRoundedRect(box.adjusted(0, 3, 0, 0), radius, radius);
        painter.setPen(QPen(ui::palette::hairline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
    }

private:
    core::StatusTone m_tone;
};

template<typename T>
QCoro::Task<void> voidOf(QCoro::Task<T> task)
{
    co_await std::move(task);
}

QCoro::Task<void> decideStep(QPointer<OrdersView> view, Json order, bool accept)
{
    if (!view)
        co_return;
    auto task = decideOrder(view, view->workspace(), std::move(order), accept);
    co_await std::move(task);
}

QCoro::Task<void> selfDeliveryStart(QPointer<OrdersView> view, Json order)
{
    if (!view)
        co_return;
    auto task = startSelfDelivery(view, view->workspace(), std::move(order));
    co_await std::move(task);
}

/// The amount cell's short collection label: a card terminal at the door is "Kapıda POS" (its
/// full text is the tooltip), the others as everywhere else.
QString listCollectionLabel(const Json& method)
{
    if (core::codeIs(method, "POS"))
        return QStringLiteral("Kapıda POS");
    return core::collectionMethodLabel(method);
}

QCoro::Task<void> pickDates(QPointer<OrdersView> view, std::optional<core::DayRange> current)
{
    auto task = pickHistoryRange(view, current);
    const auto chosen = co_await std::move(task);
    if (!view || !chosen)
        co_return;
    core::OrderFiltersChange change;
    change.dateRange = chosen;
    view->state().filtersChanged(change);
}

QString rangeLabel(const core::DayRange& range)
{
    return range.first.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" – ") + range.last.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

BoardLayout boardLayout(double width, const std::vector<bool>& collapsed)
{
    BoardLayout out;
    const int count = static_cast<int>(collapsed.size());
    int open = 0;
    for (const bool c : collapsed)
        open += c ? 0 : 1;
    const int fixed = (count - open) * OrdersView::kCollapsedWidth + (count - 1) * OrdersView::kGap;
    const bool known = std::isfinite(width);
    double each = 0;
    if (open > 0)
        each = std::clamp((known ? width - fixed : 0.0) / open, double(OrdersView::kMinColumn), double(OrdersView::kMaxColumn));
    const double total = fixed + each * open;
    double openWidth = each;
    if (known && total < width && open > 0)
        openWidth = (width - fixed) / open; // the open columns share the free space
    for (const bool c : collapsed)
        out.widths.push_back(c ? OrdersView::kCollapsedWidth : static_cast<int>(std::floor(openWidth)));
    out.rowWidth = static_cast<int>(std::ceil(known ? std::max(total, width) : total));
    out.scrolls = !known || total > width + 0.5;
    return out;
}

OrdersView::OrdersView(core::Workspace& workspace, core::Preferences& preferences, std::function<void()> callCourier, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_preferences(preferences)
    , m_callCourier(std::move(callCourier))
    , m_state(new core::OrderBoardState(workspace, preferences, this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("orders-page"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    buildFrame();
    connect(m_state, &core::OrderBoardState::changed, this, &OrdersView::rebuild);
    connect(m_state, &core::OrderBoardState::failed, this,
            [this](const QString& message) { ui::showToast(this, message, core::StatusTone::danger); });
    rebuild();
    core::fireAndForget(m_state->loadPage(), QStringLiteral("orders first page"));
}

OrdersView::~OrdersView() = default;

void OrdersView::buildFrame()
{
    m_column = new QWidget;
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* headerRow = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(ui::plainLabel(QStringLiteral("Siparişler"), ui::appFont(ui::TextStyle::titleLarge), ui::palette::ink));
    auto* caption = ui::plainLabel({}, ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
    caption->setObjectName(QStringLiteral("orders-active-count"));
    m_caption = caption;
    titles->addWidget(caption);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    m_search = new ui::AppSearchField(QStringLiteral("Kod, müşteri, telefon veya ürün ara"), [this](const QString& text) {
        core::OrderFiltersChange change;
        change.query = text;
        m_state->filtersChanged(change, true);
    });
    m_search->setObjectName(QStringLiteral("orders-search"));
    m_search->setMaximumWidth(340);
    headerRow->addWidget(m_search, 1);
    m_toggleSlot = new QHBoxLayout;
    headerRow->addLayout(m_toggleSlot);
    m_refresh = new ui::AppIconButton(ui::Icon::search, QStringLiteral("Siparişleri yenile"), [this] {
        core::fireAndForget(m_workspace.refreshOrders(), QStringLiteral("orders refresh"));
        core::fireAndForget(m_state->loadPage(), QStringLiteral("orders page refresh"));
    });
    m_refresh->setObjectName(QStringLiteral("orders-refresh"));
    headerRow->addWidget(m_refresh);
    column->addLayout(headerRow);

    // The list's cash-return strip lives as long as the page: it keeps its own poll and its last
    // answer instead of loading again on every rebuild of the list.
    m_listStrip = new QWidget;
    auto* stripBox = new QVBoxLayout(m_listStrip);
    stripBox->setContentsMargins(0, 0, 0, 0);
    stripBox->addWidget(new CashReturnStrip(m_workspace, [this](const QString& id) { openById(id); }));
    column->addWidget(m_listStrip);

    m_bodySlot = new QVBoxLayout;
    column->addLayout(m_bodySlot, 1);
    m_panelLayout = new ui::PanelLayout(m_column, nullptr, width() >= kWide, 16);
    m_layout->addWidget(m_panelLayout);
}

void OrdersView::refreshHeader(int activeCount)
{
    auto* caption = static_cast<QLabel*>(m_caption);
    const QString captionText = QString::number(activeCount) + QStringLiteral(" aktif");
    if (caption->text() != captionText)
        caption->setText(captionText);
    const QString placeholder = m_state->boardMode ? QStringLiteral("Kod, müşteri, telefon veya ürün ara")
                                                   : QStringLiteral("Tüm kayıtlarda kod, müşteri, telefon veya ürün ara");
    if (m_search->lineEdit()->placeholderText() != placeholder)
        m_search->lineEdit()->setPlaceholderText(placeholder);
    if (m_search->text() != m_state->query)
        m_search->setText(m_state->query);
    m_refresh->setEnabled(!m_state->loading);
    // The toggle shows the mode it was made with; a realtime change leaves it standing.
    if (m_toggle && m_toggleBoardMode == m_state->boardMode)
        return;
    if (m_toggle) {
        m_toggleSlot->removeWidget(m_toggle);
        m_toggle->deleteLater();
    }
    m_toggleBoardMode = m_state->boardMode;
    m_toggle = new ui::SegmentedToggle({{QStringLiteral("board"), QStringLiteral("Pano")}, {QStringLiteral("list"), QStringLiteral("Liste")}},
                                       m_state->boardMode ? QStringLiteral("board") : QStringLiteral("list"),
                                       [this](const QString& value) { m_state->setView(value == QLatin1String("board")); },
                                       QStringLiteral("view-"));
    m_toggleSlot->addWidget(m_toggle);
}

void OrdersView::rebuild()
{
    const bool phone = ui::phoneLayout(this);
    m_state->phone = phone;
    if (isVisible() && !m_built) {
        m_built = true;
        if (m_pendingOpen) {
            const Json order = *std::exchange(m_pendingOpen, std::nullopt);
            if (phone) {
                QPointer<OrdersView> self(this);
                QTimer::singleShot(0, this, [self, order] {
                    if (self)
                        self->openPhoneDetail(order);
                });
            } else {
                m_state->selectedOrder = order; // drawn by the rebuild below
            }
        }
    }
    if (phone) {
        rebuildPhone();
        return;
    }
    if (m_phone) {
        // Only one layout exists at a time, so every control key names one widget.
        m_layout->removeWidget(m_phone);
        m_phone->hide();
        m_phone->deleteLater();
        m_phone = nullptr;
    }
    if (!m_panelLayout)
        buildFrame();
    m_listStrip->setVisible(!m_state->boardMode);

    // One pass over the workspace's orders: the active count and the board's orders. What the
    // board reads of an order is kept by its stamp, so an unchanged order costs a lookup.
    int active = 0;
    std::vector<BoardItem> boardItems;
    {
        const QString restaurant = m_workspace.restaurantId();
        const auto& orders = m_workspace.orders();
        const auto& stamps = m_workspace.orderStamps();
        ++m_pass;
        for (std::size_t i = 0; i < orders.size() && i < stamps.size(); ++i) {
            BoardEntry& entry = boardEntry(orders[i], stamps[i], restaurant);
            entry.seenPass = m_pass;
            if (!entry.mine)
                continue;
            active += entry.active ? 1 : 0;
            if (m_state->boardMode && m_state->matchesSearch(orders[i]))
                boardItems.push_back({&orders[i], &entry});
        }
        m_cardContext = {m_state->selectedOrder ? idOf(*m_state->selectedOrder) : QString(), m_workspace.online(),
                         m_workspace.selfDeliveryOffered(), m_workspace.lookupsRevision()};
    }
    refreshHeader(active);
    // A realtime change touches one order: the board standing on screen takes it in place
    // instead of being built again with all its cards.
    const auto listed = [this] {
        std::vector<Json> shown;
        for (const auto& order : m_state->orders()) {
            if (m_state->matchesFilters(order))
                shown.push_back(order);
        }
        return shown;
    };
    // The list standing on screen takes every change in place as well.
    const bool listKept = !m_state->boardMode && m_body && m_body == m_listBody;
    const bool updated = listKept || (m_state->boardMode && m_body && m_body == m_boardScroll && updateBoard(boardItems, active));
    if (m_body && !updated) {
        if (m_body == m_listBody)
            forgetList();
        m_bodySlot->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    if (listKept) {
        updateList(listed());
    } else if (updated) {
        // nothing more for the body
    } else if (m_state->boardMode) {
        m_columns.clear();
        m_boardColumns.clear();
        m_body = boardBody(boardItems, active);
    } else {
        m_columns.clear();
        m_boardColumns.clear();
        m_body = listBody(listed());
    }
    if (!updated)
        m_bodySlot->addWidget(m_body);

    // side panel
    const QString selectedId = m_state->selectedOrder ? idOf(*m_state->selectedOrder) : QString();
    if (selectedId != m_panelOrderId || (!m_state->selectedOrder && m_panel)) {
        if (m_panel) {
            m_panelLayout->setPanel(nullptr);
            m_panel->deleteLater();
        }
        m_panelOrderId = selectedId;
        if (m_state->selectedOrder) {
            auto* dialog = new OrderDialog(m_workspace, *m_state->selectedOrder, [this] { m_state->closeSelected(); }, false);
            dialog->setObjectName(QStringLiteral("detail-") + selectedId);
            ui::SidePanel::Options options;
            options.child = dialog;
            options.onClose = [this] { m_state->closeSelected(); };
            options.widthKey = QStringLiteral("orders.panel.width");
            options.defaultWidth = 420;
            options.minWidth = 360;
            options.maxWidth = 560;
            options.floating = width() < kWide;
            auto* panel = new ui::SidePanel(options);
            panel->setObjectName(QStringLiteral("order-panel"));
            m_panel = panel;
            m_panelLayout->setDocked(width() >= kWide);
            m_panelLayout->setPanel(panel);
        }
    } else if (m_panel && m_state->selectedOrder) {
        if (auto* dialog = m_panel->findChild<OrderDialog*>())
            dialog->liveOrder(*m_state->selectedOrder);
    }

    // Cards no longer shown are dropped, and so are the entries of orders no longer loaded.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        BoardEntry& entry = it->second;
        OrderCard* cached = entry.card;
        if (cached && !(cached->parentWidget() && (!m_state->boardMode || entry.shownPass == m_pass))) {
            if (cached->parentWidget()) {
                cached->hide();
                cached->deleteLater();
            }
            entry.card = nullptr;
        }
        if (entry.seenPass == m_pass)
            ++it;
        else
            it = m_entries.erase(it);
    }
}

void OrdersView::dropDesktopFrame()
{
    if (!m_panelLayout)
        return;
    m_layout->removeWidget(m_panelLayout);
    m_panelLayout->hide();
    m_panelLayout->deleteLater();
    m_panelLayout = nullptr;
    m_column = nullptr;
    m_bodySlot = nullptr;
    m_body = nullptr;
    m_caption = nullptr;
    m_toggleSlot = nullptr;
    m_toggle = nullptr;
    m_refresh = nullptr;
    m_search = nullptr;
    m_listStrip = nullptr;
    forgetList();
    m_entries.clear();
    m_columns.clear();
    m_boardColumns.clear();
    m_panel = nullptr;
    m_panelOrderId.clear();
}

void OrdersView::rebuildPhone()
{
    dropDesktopFrame();
    if (!m_phone) {
        PhoneViewActions actions;
        QPointer<OrdersView> self(this);
        actions.open = [self](const Json& order) {
            if (self)
                self->open(order);
        };
        actions.openById = [self](const QString& id) {
            if (self)
                self->openById(id);
        };
        actions.cardActions = [self](const Json& order) { return self ? self->cardActions(order) : OrderCardActions {}; };
        actions.callCourier = m_callCourier;
        m_phone = new OrdersPhoneView(m_workspace, *m_state, std::move(actions));
        m_layout->addWidget(m_phone);
    }
    m_phone->show();
    m_phone->rebuild();
}

void OrdersView::open(const Json& order)
{
    if (m_state->phone)
        openPhoneDetail(order);
    else
        m_state->open(order);
}

void OrdersView::openPhoneDetail(const Json& order)
{
    // A double tap must not push two pages.
    if (m_detailOpen)
        return;
    m_detailOpen = true;
    core::fireAndForget(runPhoneDetail(QPointer<OrdersView>(this), order), QStringLiteral("order detail page"));
}

QCoro::Task<> OrdersView::runPhoneDetail(QPointer<OrdersView> self, Json order)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("detail-") + idOf(order));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> guard(page);
    column->addWidget(new OrderDialog(self->m_workspace, order, [guard] {
        if (!guard)
            return;
        if (ui::Route* route = ui::enclosingRoute(guard))
            route->close();
    }, true));
    try {
        auto push = ui::pushPhonePage(self, page, QStringLiteral("order-detail"));
        co_await std::move(push);
    } catch (...) {
        core::logDroppedFailure(u"order detail page");
    }
    if (self)
        self->m_detailOpen = false;
}

OrderCardActions OrdersView::cardActions(const Json& order)
{
    OrderCardActions actions;
    actions.onOpen = [this, order] { open(order); };
    actions.onReady = [this, order] { ready(order); };
    actions.onDecide = [this, order](bool accept) { decide(order, accept); };
    actions.onSelfDelivery = [this, order] { selfDelivery(order); };
    actions.onSelfDeliveryStep = [this, order](const QString& step) { selfDeliveryStep(order, step); };
    return actions;
}

OrdersView::BoardEntry& OrdersView::boardEntry(const Json& order, quint64 stamp, const QString& restaurant)
{
    const auto [it, made] = m_entries.try_emplace(stamp);
    BoardEntry& entry = it->second;
    if (made) {
        entry.id = idOf(order);
        entry.mine = core::textAt(order, "restaurantId") == restaurant;
        entry.active = core::activeOrder(order);
        entry.column = static_cast<std::size_t>(core::boardColumn(order));
    }
    return entry;
}

OrderCard* OrdersView::card(const BoardItem& item, QWidget* list)
{
    BoardEntry& entry = *item.entry;
    entry.shownPass = m_pass;
    const CardContext& context = m_cardContext;
    const bool selected = !context.selectedId.isEmpty() && entry.id == context.selectedId;
    const bool busy = !m_state->busyOrderIds.empty() && m_state->busyOrderIds.count(entry.id) > 0;
    if (entry.card && entry.selected == selected && entry.busy == busy && entry.online == context.online && entry.offered == context.offered) {
        if (entry.lookups != context.lookups) {
            entry.card->refreshLookups(m_workspace);
            entry.lookups = context.lookups;
        }
        return entry.card;
    }
    if (entry.card) {
        entry.card->hide();
        entry.card->deleteLater();
    }
    // Made in its list: moving a card in from elsewhere would style all of it once more.
    entry.card = new OrderCard(m_workspace, *item.order, selected, busy, cardActions(*item.order), false, list);
    entry.lookups = context.lookups;
    entry.selected = selected;
    entry.busy = busy;
    entry.online = context.online;
    entry.offered = context.offered;
    return entry.card;
}

QWidget* OrdersView::boardBody(const std::vector<BoardItem>& items, int activeCount)
{
    if (activeCount == 0) {
        auto* call = new ui::AppButton(QStringLiteral("Kurye çağır"), m_callCourier);
        call->setObjectName(QStringLiteral("orders-call-courier"));
        call->setEnabled(m_workspace.online() && static_cast<bool>(m_callCourier));
        auto* empty = new ui::EmptyState(QStringLiteral("Aktif sipariş yok."), {}, call);
        empty->setObjectName(QStringLiteral("orders-empty"));
        return empty;
    }
    const auto groups = boardGroups(items);
    // Built from the page down, each widget in its final parent: a widget moved into another
    // parent has Qt style it and everything in it once more, which for hundreds of cards is most
    // of the time the board takes to appear.
    auto* scroll = new QScrollArea(m_column);
    scroll->setObjectName(QStringLiteral("orders-board"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* row = new QWidget;
    scroll->setWidget(row);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(kGap);
    for (int i = 0; i < 4; ++i) {
        const auto& info = core::boardColumns()[static_cast<std::size_t>(i)];
        QWidget* column = m_state->isCollapsed(info.idText()) ? collapsedColumnView(i, static_cast<int>(groups[static_cast<std::size_t>(i)].size()))
                                                               : columnView(i, groups[static_cast<std::size_t>(i)], row);
        rowLayout->addWidget(column);
        m_columns.push_back(column);
    }
    m_boardScroll = scroll;
    m_boardRow = row;
    // The columns take the board's height, which is known only once the page has laid it out.
    scroll->viewport()->installEventFilter(this);
    relayoutBoard();
    return scroll;
}

void OrdersView::relayoutBoard()
{
    if (!m_boardScroll || !m_boardRow)
        return;
    std::vector<bool> collapsed;
    for (const auto& info : core::boardColumns())
        collapsed.push_back(m_state->isCollapsed(info.idText()));
    const int available = std::max(0, m_column->width() - 32);
    const auto layout = boardLayout(available, collapsed);
    for (std::size_t i = 0; i < m_columns.size() && i < layout.widths.size(); ++i) {
        if (m_columns[i])
            m_columns[i]->setFixedWidth(layout.widths[i]);
    }
    const int height = std::max(200, m_boardScroll->viewport()->height());
    m_boardRow->setFixedSize(layout.rowWidth, height);
    m_boardScroll->setHorizontalScrollBarPolicy(layout.scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

std::array<std::vector<OrdersView::BoardItem>, 4> OrdersView::boardGroups(const std::vector<BoardItem>& items)
{
    std::array<std::vector<BoardItem>, 4> groups;
    for (const BoardItem& item : items) {
        if (item.entry->active)
            groups[item.entry->column].push_back(item);
    }
    return groups;
}

bool OrdersView::updateBoard(const std::vector<BoardItem>& items, int activeCount)
{
    if (activeCount == 0 || m_boardColumns.size() != 4)
        return false;
    const auto groups = boardGroups(items);
    // Only the cards change in place; a column that opens, closes, empties or fills is built again.
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& view = m_boardColumns[i];
        const bool collapsed = m_state->isCollapsed(core::boardColumns()[i].idText());
        if (!view.box || collapsed != view.collapsed)
            return false;
        if (!collapsed && (groups[i].empty() != !view.cards || (groups[i].empty() && view.emptyForQuery != !m_state->query.isEmpty())))
            return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        auto& view = m_boardColumns[i];
        const int count = static_cast<int>(groups[i].size());
        if (view.badge && view.count != count) {
            view.badge->setCount(count);
            view.badge->setMuted(count == 0);
            view.count = count;
        }
        if (view.collapsed || !view.cards)
            continue;
        std::vector<QPointer<OrderCard>> next;
        next.reserve(groups[i].size());
        QWidget* list = view.cards->parentWidget();
        for (const BoardItem& item : groups[i])
            next.push_back(card(item, list));
        if (next == view.shown)
            continue;
        if (placeCards(view, next))
            continue;
        // The cards changed their order: take them all out (they stay children of the list) and
        // put the new order back.
        ui::detachItems(view.cards);
        for (const auto& shownCard : next) {
            view.cards->addWidget(shownCard);
            shownCard->show();
        }
        view.cards->addStretch(1);
        view.shown = std::move(next);
    }
    return true;
}

bool OrdersView::placeCards(BoardColumnView& view, const std::vector<QPointer<OrderCard>>& next)
{
    // A change usually takes one card out of a column and puts one in: edit the column's list in
    // place so the cards that stay are not taken out and laid out again.
    const std::set<const OrderCard*> wanted(next.begin(), next.end());
    std::vector<QPointer<OrderCard>> kept;
    kept.reserve(view.shown.size());
    for (const auto& shownCard : view.shown) {
        if (shownCard && wanted.count(shownCard.data()))
            kept.push_back(shownCard);
    }
    // The cards that stay must keep their order; a moved card means a full rebuild of the list.
    std::set<const QWidget*> staying;
    for (const auto& keptCard : kept)
        staying.insert(keptCard.data());
    std::size_t k = 0;
    for (const auto& wantedCard : next) {
        if (!staying.count(wantedCard.data()))
            continue;
        if (k >= kept.size() || kept[k] != wantedCard)
            return false;
        ++k;
    }
    // The layout holds the shown cards, then the stretch.
    if (view.cards->count() != static_cast<int>(view.shown.size()) + 1)
        return false;
    for (int index = static_cast<int>(view.shown.size()) - 1; index >= 0; --index) {
        QWidget* widget = view.cards->itemAt(index)->widget();
        if (!widget || !staying.count(widget))
            delete view.cards->takeAt(index);
    }
    for (std::size_t index = 0; index < next.size(); ++index) {
        if (staying.count(next[index].data()))
            continue;
        view.cards->insertWidget(static_cast<int>(index), next[index]);
        next[index]->show();
    }
    view.shown = next;
    return true;
}

QWidget* OrdersView::columnView(int index, const std::vector<BoardItem>& items, QWidget* row)
{
    const auto& info = core::boardColumns()[static_cast<std::size_t>(index)];
    const QString id = info.idText();
    auto* box = new ColumnBox(info.tone, row);
    box->setObjectName(QStringLiteral("column-") + id);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(ui::plainLabel(info.titleText(), ui::appFont(ui::TextStyle::titleSmall), ui::palette::ink));
    auto* badge = new ui::CountBadge(static_cast<int>(items.size()), ui::toneColours(info.tone).foreground);
    badge->setMuted(items.empty());
    badge->setObjectName(QStringLiteral("column-count-") + id);
    head->addWidget(badge);
    BoardColumnView& remembered = m_boardColumns.emplace_back();
    remembered.box = box;
    remembered.badge = badge;
    remembered.count = static_cast<int>(items.size());
    remembered.emptyForQuery = !m_state->query.isEmpty();
    head->addStretch(1);
    auto* collapse = new ui::AppIconButton(ui::Icon::chevronLeft, info.titleText() + QStringLiteral(": daralt"),
                                           [this, id] { m_state->toggleColumn(id); });
    collapse->setObjectName(QStringLiteral("column-toggle-") + id);
    head->addWidget(collapse);
    column->addLayout(head);
    if (items.empty()) {
        auto* empty = ui::plainLabel(m_state->query.isEmpty() ? QStringLiteral("Sipariş Yok") : QStringLiteral("Aramaya Uyan Yok"),
                                     ui::appFont(ui::TextStyle::bodyMedium), ui::palette::muted);
        empty->setAlignment(Qt::AlignCenter);
        empty->setObjectName(QStringLiteral("column-empty-") + id);
        column->addWidget(empty, 1);
        return box;
    }
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    scroll->setWidget(list);
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(8);
    // The list grows to hold a card before the cards are placed. Without this the cards were laid
    // out once squeezed into the old height and once more after the scroll area grew the list:
    // every card of the column resized twice for each card that came in.
    cards->setSizeConstraint(QLayout::SetMinimumSize);
    for (const BoardItem& item : items) {
        OrderCard* made = card(item, list);
        cards->addWidget(made);
        remembered.shown.push_back(made);
    }
    cards->addStretch(1);
    remembered.cards = cards;
    column->addWidget(scroll, 1);
    return box;
}

QWidget* OrdersView::collapsedColumnView(int index, int count)
{
    const auto& info = core::boardColumns()[static_cast<std::size_t>(index)];
    const QString id = info.idText();
    auto* strip = new CollapsedStrip(info, count, [this, id] { m_state->toggleColumn(id); });
    BoardColumnView& remembered = m_boardColumns.emplace_back();
    remembered.box = strip;
    remembered.collapsed = true;
    remembered.badge = strip->findChild<ui::CountBadge*>();
    remembered.count = count;
    return strip;
}

void OrdersView::forgetList()
{
    m_listBody = nullptr;
    m_listColumn = nullptr;
    m_listTop = nullptr;
    m_listTable = nullptr;
    m_listRows.clear();
    if (m_listTicker)
        m_listTicker->stop();
}

QWidget* OrdersView::listBody(const std::vector<Json>& orders)
{
    forgetList();
    m_listBody = new QWidget;
    m_listColumn = new QVBoxLayout(m_listBody);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(0);
    updateList(orders);
    return m_listBody;
}

void OrdersView::updateList(const std::vector<Json>& orders)
{
    auto& s = *m_state;
    // Tabs, controls and the error line are small and follow every change: they are drawn again
    // as one block above the table.
    if (m_listTop) {
        m_listColumn->removeWidget(m_listTop);
        m_listTop->hide();
        m_listTop->deleteLater();
    }
    m_listTop = new QWidget;
    auto* column = new QVBoxLayout(m_listTop);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(10);
    m_listColumn->insertWidget(0, m_listTop);
    // rows, page and total
    std::vector<Json> rows;
    int page = s.pageOf(s.filter);
    qint64 total = 0;
    const bool server = s.filter == QLatin1String("ALL") || s.filter == QLatin1String("FINISHED");
    if (server && !s.lastQuery && s.filter == QLatin1String("ALL")) {
        for (std::size_t i = 0; i < orders.size() && i < 10; ++i)
            rows.push_back(orders[i]);
        page = 1;
        total = static_cast<qint64>(orders.size());
    } else if (server) {
        rows = s.historyRows();
        total = s.historyTotal;
    } else {
        std::vector<Json> matching;
        const auto key = core::orderFilterFromKey(s.filter);
        for (const auto& order : orders) {
            if (key && core::orderFilter(order) == *key)
                matching.push_back(order);
        }
        total = static_cast<qint64>(matching.size());
        const int pages = ui::pageCountOf(total);
        page = std::clamp(page, 1, pages);
        s.filterPages[s.filter] = page;
        for (std::size_t i = static_cast<std::size_t>(page - 1) * 10; i < matching.size() && i < static_cast<std::size_t>(page) * 10; ++i)
            rows.push_back(matching[i]);
    }

    // tabs
    std::vector<ui::FilterTabs::Tab> tabs;
    for (const auto& [key, label] : kTabs) {
        const QString id = QString::fromLatin1(key);
        QVariant count;
        if (id == QLatin1String("ALL") || id == QLatin1String("FINISHED")) {
            if (auto it = s.filterTotals.find(id); it != s.filterTotals.end())
                count = it->second;
        } else {
            const auto filterKey = core::orderFilterFromKey(id);
            qint64 n = 0;
            for (const auto& order : orders)
                n += (filterKey && core::orderFilter(order) == *filterKey) ? 1 : 0;
            count = n;
        }
        tabs.push_back({id, QString::fromUtf8(label), count});
    }
    column->addWidget(new ui::FilterTabs(std::move(tabs), s.filter, [this](const QString& id) {
        if (id == m_state->filter)
            return;
        m_state->filter = id;
        Q_EMIT m_state->changed();
        core::fireAndForget(m_state->loadPage(), QStringLiteral("orders tab"));
    }, QStringLiteral("filter-")));

    // controls
    auto* controls = new QHBoxLayout;
    QPointer<OrdersView> self(this);
    auto* dates = new ui::AppButton(s.dateRange ? rangeLabel(*s.dateRange) : QStringLiteral("Sipariş tarihi"), [self] {
        if (self)
            core::fireAndForget(pickDates(self, self->m_state->dateRange), QStringLiteral("order history dates"));
    }, ui::ButtonTone::secondary);
    dates->setButtonSize(ui::ButtonSize::small);
    dates->setObjectName(QStringLiteral("history-dates"));
    controls->addWidget(dates);
    auto select = [this](const QString& key, const QString& value, const auto& options, std::function<void(const QString&)> onChange) {
        ui::AppSelect::Options o;
        o.key = key;
        o.value = value;
        for (const auto& [v, l] : options)
            o.options.push_back({QString::fromLatin1(v), QString::fromUtf8(l)});
        o.onChanged = [onChange](const std::optional<QString>& chosen) { onChange(chosen.value_or(QString())); };
        auto* widget = new ui::AppSelect(std::move(o));
        widget->setMaximumWidth(200);
        return widget;
    };
    controls->addWidget(select(QStringLiteral("history-status"), s.statusFilter, kResults, [this](const QString& v) {
        core::OrderFiltersChange change;
        change.statusFilter = v;
        m_state->filtersChanged(change);
    }));
    controls->addWidget(select(QStringLiteral("history-source"), s.sourceFilter, kSources, [this](const QString& v) {
        core::OrderFiltersChange change;
        change.sourceFilter = v;
        m_state->filtersChanged(change);
    }));
    if (s.dateRange || !s.statusFilter.isEmpty() || !s.sourceFilter.isEmpty() || !s.query.isEmpty() || s.filter != QLatin1String("ALL")) {
        auto* clear = new ui::AppButton(QStringLiteral("Filtreleri temizle"), [this] {
            core::OrderFiltersChange change;
            change.dateRange = std::optional<core::DayRange>();
            change.statusFilter = QString();
            change.sourceFilter = QString();
            change.query = QString();
            change.filter = QStringLiteral("ALL");
            m_state->filtersChanged(change);
        }, ui::ButtonTone::ghost);
        clear->setButtonSize(ui::ButtonSize::small);
        clear->setObjectName(QStringLiteral("history-clear"));
        controls->addWidget(clear);
    }
    controls->addWidget(ui::plainLabel(QStringLiteral("Türkiye saati"), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted));
    controls->addStretch(1);
    column->addLayout(controls);

    auto retry = [this] {
        if (!m_state->loading)
            core::fireAndForget(m_state->loadPage(), QStringLiteral("orders retry"));
    };
    if (s.loadError && !rows.empty())
        column->addWidget(new ui::ErrorLine(*s.loadError, retry));

    // table: made once per layout class, then handed each change
    const bool condensed = ui::layoutClassOf(this) == ui::LayoutClass::medium;
    if (m_listTable && m_listCondensed != condensed) {
        m_listColumn->removeWidget(m_listTable);
        m_listTable->hide();
        m_listTable->deleteLater();
        m_listTable = nullptr;
    }
    const bool made = !m_listTable;
    if (made) {
        std::vector<ui::TableCol> columns;
        if (condensed) {
            columns = {{QStringLiteral("Paket"), 1, 96}, {QStringLiteral("Müşteri / Adres"), 4, std::nullopt, 96},
                {QStringLiteral("Durum / Kurye"), 3, std::nullopt, 112}, {QStringLiteral("Tutar / Süre"), 1, 96, std::nullopt, true}};
        } else {
            columns = {{QStringLiteral("Paket"), 1, 130}, {QStringLiteral("Müşteri / Adres"), 4}, {QStringLiteral("Durum"), 3},
                {QStringLiteral("Kurye"), 3}, {QStringLiteral("Süre"), 1, 120}, {QStringLiteral("Tutar"), 1, 110, std::nullopt, true}};
        }
        m_listTable = new ui::DataTableLite(std::move(columns));
        m_listCondensed = condensed;
        m_listColumn->addWidget(m_listTable, 1);
    }
    auto* table = m_listTable;
    table->setObjectName(condensed ? QStringLiteral("orders-list-condensed") : QStringLiteral("orders-list"));
    table->setListKey(QStringLiteral("orders-list-") + s.filter + QLatin1Char('-') + QString::number(page));
    table->setRowHeight(52);
    const core::Workspace* workspace = &m_workspace;
    // The cells are read each time a row is painted: the timers and countdowns read the clock then.
    auto cells = [workspace, condensed](const Json& order) {
        std::vector<ui::TableCell> out;
        ui::TableCell package {QLatin1Char('#') + core::orderLabel(order), core::orderSourceName(order)};
        package.strong = true;
        out.push_back(package);
        QString addressText = core::address(order);
        if (const auto distance = core::orderDistanceLabel(order))
            addressText += QStringLiteral(" · ") + *distance;
        out.push_back({workspace->customerName(order), addressText});
        const QDateTime now = core::Clock::current().now();
        const auto countdown = core::decisionCountdown(order, now);
        const auto issue = core::marketplaceIssueBadge(order);
        const auto timer = core::orderTimer(order, now);
        const bool active = core::activeOrder(order);
        // An active order shows its running timer or nothing; a finished one its creation date.
        const QString timeText = timer ? timer->text : active ? QString() : core::dateLabel(core::field(order, "createdAt"));
        ui::TableCell status {core::orderStatus(order, now)};
        status.pill = core::orderTone(order);
        ui::TableCell amount {core::money(core::field(order, "orderAmountKurus")), listCollectionLabel(core::field(order, "collectionMethod"))};
        amount.tooltip = core::collectionText(order);
        amount.strong = true;
        amount.tabular = true;
        if (condensed) {
            // The issue comes first, then a pending decision's countdown, else the courier.
            status.secondary = issue ? *issue : countdown ? countdown->text : workspace->courierName(order);
            out.push_back(status);
            amount.secondary = timeText;
            out.push_back(amount);
        } else {
            QStringList below;
            if (countdown)
                below << countdown->text;
            if (issue)
                below << *issue;
            status.secondary = below.join(QStringLiteral(" · "));
            out.push_back(status);
            const auto arrival = workspace->cardArrival(order);
            out.push_back({workspace->courierName(order), arrival ? arrival->text() : QString()});
            ui::TableCell time {timeText};
            time.muted = !timer;
            out.push_back(time);
            out.push_back(amount);
        }
        return out;
    };
    m_listRows = rows;
    table->setRowData<Json>(rows, cells, [](const Json& order) { return QStringLiteral("order-") + idOf(order); });
    table->setRowName([this](int row) -> QString {
        if (row < 0 || static_cast<std::size_t>(row) >= m_listRows.size())
            return QString();
        const Json& order = m_listRows[static_cast<std::size_t>(row)];
        return QStringLiteral("#") + core::orderLabel(order) + QStringLiteral(", ") + core::orderStatus(order);
    });
    bool ticking = false;
    for (const auto& order : rows)
        ticking = ticking || core::activeOrder(order);
    if (ticking && !m_listTicker) {
        m_listTicker = new core::Timer(this);
        connect(m_listTicker, &core::Timer::timeout, this, [this] {
            if (m_listTable)
                m_listTable->list()->viewport()->update();
        });
    }
    if (m_listTicker) {
        if (!ticking)
            m_listTicker->stop();
        else if (!m_listTicker->isActive())
            m_listTicker->startPeriodic(1000);
    }
    table->setEmpty(nullptr);
    if (made) {
        // The callbacks read the rows and the state when they are called.
        table->setOnOpen([this](int row) {
            if (row >= 0 && static_cast<std::size_t>(row) < m_listRows.size())
                open(m_listRows[static_cast<std::size_t>(row)]);
        });
        table->setSelected([this](int row) {
            const QString selectedId = m_state->selectedOrder ? idOf(*m_state->selectedOrder) : QString();
            return !selectedId.isEmpty() && row >= 0 && static_cast<std::size_t>(row) < m_listRows.size()
                && idOf(m_listRows[static_cast<std::size_t>(row)]) == selectedId;
        });
        table->setHoverActions([this](int row) -> QWidget* {
            if (row < 0 || static_cast<std::size_t>(row) >= m_listRows.size())
                return nullptr;
            const Json order = m_listRows[static_cast<std::size_t>(row)];
            const QString id = idOf(order);
            const bool online = m_workspace.online();
            const bool busy = m_state->busyOrderIds.count(id) > 0;
            auto* box = new QWidget;
            auto* line = new QHBoxLayout(box);
            line->setContentsMargins(0, 0, 0, 0);
            const auto step = core::selfDeliveryNextStep(order);
            std::vector<ui::RowAction> menu;
            if (online) {
                ui::AppButton* action = nullptr;
                if (step) {
                    const QString next = *step;
                    action = new ui::AppButton(core::selfDeliveryStepLabel(next), [this, order, next] { selfDeliveryStep(order, next); });
                    action->setObjectName(QStringLiteral("row-self-delivery-step-") + id);
                } else if (core::pendingMarketplace(order)) {
                    action = new ui::AppButton(QStringLiteral("Onayla"), [this, order] { decide(order, true); });
                    action->setObjectName(QStringLiteral("row-approve-") + id);
                } else if (core::canPrepare(order)) {
                    action = new ui::AppButton(QStringLiteral("Hazır"), [this, order] { ready(order); });
                    action->setLeadingIcon(ui::Icon::check);
                    action->setObjectName(QStringLiteral("row-ready-") + id);
                }
                if (action) {
                    action->setButtonSize(ui::ButtonSize::small);
                    action->setLoading(busy);
                    line->addWidget(action);
                }
            }
            const bool enabled = online && !busy;
            auto when = [enabled](std::function<void()> f) { return enabled ? f : std::function<void()>(); };
            if (step) {
                const QString next = *step;
                menu.push_back({core::selfDeliveryStepLabel(next), ui::Icon::check, when([this, order, next] { selfDeliveryStep(order, next); })});
            } else if (core::pendingMarketplace(order)) {
                menu.push_back({QStringLiteral("Onayla"), ui::Icon::check, when([this, order] { decide(order, true); })});
                menu.push_back({QStringLiteral("Reddet"), ui::Icon::close, when([this, order] { decide(order, false); }), true});
            } else if (core::canPrepare(order)) {
                menu.push_back({QStringLiteral("Hazır"), ui::Icon::check, when([this, order] { ready(order); })});
            }
            menu.push_back({QStringLiteral("Siparişi aç"), ui::Icon::info, [this, order] { open(order); }});
            auto* more = new ui::RowMenuButton(std::move(menu));
            more->setObjectName(QStringLiteral("row-menu-") + id);
            line->addWidget(more);
            return box;
        });
    }
    if (rows.empty()) {
        QWidget* empty = nullptr;
        if (s.loading)
            empty = new ui::VelmoraLoadingView(64);
        else if (s.loadError)
            empty = new ui::ErrorLine(*s.loadError, retry, true);
        else
            empty = new ui::EmptyState(s.query.isEmpty() ? QStringLiteral("Paket yok.") : QStringLiteral("Sonuç yok."));
        table->setEmpty(empty);
    }
    const QString filterKey = s.filter;
    table->setFooter(new ui::PageNavigation(page, total, filterKey, [this, filterKey](int p) { m_state->setPage(filterKey, p); }));
}

void OrdersView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (ui::phoneLayout(this) != m_state->phone) {
        rebuild(); // the layout follows the window across the phone size
        return;
    }
    if (m_listTable && m_listCondensed != (ui::layoutClassOf(this) == ui::LayoutClass::medium)) {
        rebuild(); // the list's columns follow the layout class
        return;
    }
    if (m_panelLayout)
        m_panelLayout->setDocked(width() >= kWide);
    relayoutBoard();
}

bool OrdersView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && m_boardScroll && watched == m_boardScroll->viewport())
        relayoutBoard();
    return QWidget::eventFilter(watched, event);
}

void OrdersView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_built)
        rebuild();
}

void OrdersView::openRequested(const Json& order)
{
    if (!m_built) {
        m_pendingOpen = order; // opened by the first build on screen, in the layout it has then
        return;
    }
    open(order);
}

void OrdersView::openById(const QString& id)
{
    for (const auto& order : m_workspace.orders()) {
        if (idOf(order) == id) {
            open(order);
            return;
        }
    }
    QPointer<OrdersView> self(this);
    auto load = [](QPointer<OrdersView> view, QString orderId) -> QCoro::Task<> {
        try {
            QString path = QStringLiteral("/orders/") + core::encodeUriComponent(orderId);
            auto task = view->m_workspace.api().get(std::move(path));
            const Json answer = core::obj(co_await std::move(task));
            if (view && !answer.empty())
                view->open(answer);
        } catch (...) {
            if (view)
                ui::showToast(view, core::userMessage(std::current_exception()), core::StatusTone::danger);
        }
    };
    (void)load(self, id);
}

void OrdersView::decide(const Json& order, bool accept)
{
    QPointer<OrdersView> self(this);
    core::fireAndForget(m_state->quick(order, [self, order, accept]() -> QCoro::Task<void> { return decideStep(self, order, accept); }),
                        QStringLiteral("order decision"));
}

void OrdersView::ready(const Json& order)
{
    core::Workspace* workspace = &m_workspace;
    core::fireAndForget(m_state->quick(order, [workspace, order]() -> QCoro::Task<void> { return voidOf(markPrepared(*workspace, order)); }),
                        QStringLiteral("order prepared"));
}

void OrdersView::selfDelivery(const Json& order)
{
    QPointer<OrdersView> self(this);
    core::fireAndForget(m_state->quick(order, [self, order]() -> QCoro::Task<void> { return selfDeliveryStart(self, order); }),
                        QStringLiteral("order self delivery"));
}

void OrdersView::selfDeliveryStep(const Json& order, const QString& step)
{
    core::Workspace* workspace = &m_workspace;
    core::fireAndForget(
        m_state->quick(order, [workspace, order, step]() -> QCoro::Task<void> { return voidOf(advanceSelfDelivery(*workspace, order, step)); }),
        QStringLiteral("order self delivery step"));
}

} // namespace features
