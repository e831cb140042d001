/*
 * Runs the orders page: it keeps one layout alive, desktop or phone, over a board state that the
 * page owns. The state's changed signal leads to `rebuild`, which chooses the layout from the
 * window, creates widgets that are absent and hands the rest the change in place. User input
 * travels the other way: the search, the toggle and the order actions call the state, not the
 * widgets that show the result. Widgets of a dropped layout are held by raw pointers, so those
 * must be nulled with it before the next rebuild. An order requested before the page is first on
 * screen waits for that moment.
 */
#include "features/orders/orders_view.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/format.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/order_board.h"
#include "domain/order_facts.h"
#include "features/orders/cash_return_views.h"
#include "features/orders/order_card.h"
#include "features/orders/order_decisions.h"
#include "features/orders/order_dialog.h"
#include "features/orders/order_list_view.h"
#include "features/orders/orders_phone_view.h"
#include "printing/receipt_printing.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/navigator.h"
#include "ui/phone.h"
#include "ui/side_panel.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace features::orders {

namespace {

/// The id of an order document the page holds (a loaded order or a history row).
QString idOf(const Json& order)
{
    // The record's own reading of the id, without copying the document into one.
    return cloud::recordIdText(order, "id");
}

// Awaits a task and drops its result, so steps with different result types fit the void task that
// `quick` takes. An exception from the task still reaches whoever awaits this one. The task is a
// by-value parameter, so it lives in this coroutine's frame.
template <typename T>
QCoro::Task<void> voidOf(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// The arguments are copies held by the coroutine, so neither the card that started it nor its
// order document has to outlive the step. A page that is already gone ends the step before
// anything is sent.
QCoro::Task<void> decideStep(QPointer<OrdersView> view, Json order, bool accept)
{
    if (!view)
        co_return;
    // The workspace is reached through the page, so this line relies on the check above. The order
    // is moved out here and must not be read afterwards.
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

} // namespace

// The state is a child of the page and is created before `buildFrame`, which already reads its
// board mode. The signals are connected before the first load starts, so nothing the load reports
// is missed.
OrdersView::OrdersView(cloud::Workspace& workspace, core::Preferences& preferences, printing::ReceiptPrinting* receipts,
                       std::function<void()> callCourier, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_receipts(receipts)
    , m_preferences(preferences)
    , m_callCourier(std::move(callCourier))
    , m_state(new domain::OrderBoardState(workspace, preferences, this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("orders-page"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    buildFrame();
    connect(m_state, &domain::OrderBoardState::changed, this, &OrdersView::rebuild);
    connect(m_state, &domain::OrderBoardState::failed, this,
            [this](const QString& message) { ui::showToast(this, message, core::StatusTone::danger); });
    connect(m_state, &domain::OrderBoardState::layoutNotSaved, this,
            [this] { ui::notice(this, QStringLiteral("Görünüm bu cihazda kaydedilemedi.")); });
    // The page is not visible yet, so this pass lays out widgets but leaves `m_built` false. A
    // pending order therefore stays pending until `showEvent`.
    rebuild();
    core::fireAndForget(m_state->loadPage(), QStringLiteral("orders first page"));
}

OrdersView::~OrdersView() = default;

// Creates the desktop widgets and overwrites the member pointers to them, so it may run only when
// no frame exists: from the constructor, or after `dropDesktopFrame`. The board, the list and the
// panel are not made here; `refreshBody` and `refreshPanel` add them on demand.
void OrdersView::buildFrame()
{
    m_column = new QWidget;
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* headerRow = new QHBoxLayout;
    m_headerRow = headerRow;
    auto* titles = new QVBoxLayout;
    titles->addWidget(ui::plainLabel(QStringLiteral("Siparişler"), ui::appFont(ui::TextStyle::titleLarge), ui::palette::ink));
    auto* caption = ui::plainLabel({}, ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
    caption->setObjectName(QStringLiteral("orders-active-count"));
    m_caption = caption;
    titles->addWidget(caption);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    // Only the query is set in the change; the other fields keep their defaults. The field does
    // not filter anything itself.
    m_search = new ui::AppSearchField(QStringLiteral("Kod, müşteri, telefon veya ürün ara"), [this](const QString& text) {
        domain::OrderFiltersChange change;
        change.query = text;
        m_state->filtersChanged(change, true);
    });
    m_search->setObjectName(QStringLiteral("orders-search"));
    m_search->setMaximumWidth(kSearchMaxWidth);
    headerRow->addWidget(m_search, 1);
    m_toggle = new ui::SegmentedToggle(
        {{QStringLiteral("board"), QStringLiteral("Pano"), ui::Icon::gridView},
         {QStringLiteral("list"), QStringLiteral("Liste"), ui::Icon::listView}},
        m_state->boardMode ? QStringLiteral("board") : QStringLiteral("list"),
        [this](const QString& value) { m_state->setView(value == QLatin1String("board")); }, QStringLiteral("view-"));
    headerRow->addWidget(m_toggle);
    // The board and the active count read the workspace's orders, while the state loads its own
    // page, so one press starts both loads.
    m_refresh = new ui::AppIconButton(ui::Icon::refresh, QStringLiteral("Siparişleri yenile"), [this] {
        core::fireAndForget(m_workspace.refreshOrders(), QStringLiteral("orders refresh"));
        core::fireAndForget(m_state->loadPage(), QStringLiteral("orders page refresh"));
    });
    m_refresh->setObjectName(QStringLiteral("orders-refresh"));
    headerRow->addWidget(m_refresh);
    column->addLayout(headerRow);
    // Empty (and so without spacing) while the search stands in the header row.
    m_searchRow = new QHBoxLayout;
    column->addLayout(m_searchRow);
    // `placeSearch` measures this column and not the page, so it has to hear of the column's own
    // resizes.
    m_column->installEventFilter(this);

    // The list's cash-return strip lives as long as the page: it keeps its own poll and its last
    // answer instead of loading again each time the list is shown.
    m_listStrip = new QWidget;
    auto* stripBox = new QVBoxLayout(m_listStrip);
    stripBox->setContentsMargins(0, 0, 0, 0);
    stripBox->addWidget(new CashReturnStrip(m_workspace, [this](const QString& id) { openById(id); }));
    column->addWidget(m_listStrip);

    m_bodySlot = new QVBoxLayout;
    column->addLayout(m_bodySlot, 1);
    // The whole frame hangs under this one widget, which lets `dropDesktopFrame` remove it all by
    // dropping just the panel layout.
    m_panelLayout = new ui::PanelLayout(m_column, nullptr, width() >= kWide, 16);
    m_layout->addWidget(m_panelLayout);
}

// Compares the width inside the margins with the limit. With 16 on each side, a column of 751
// leaves 719, below 720, so the field gets its own row; a column of 752 leaves 720 and the field
// stays in the header.
void OrdersView::placeSearch()
{
    if (!m_column || !m_search)
        return;
    const QMargins margins = m_column->layout()->contentsMargins();
    const bool ownRow = m_column->width() - margins.left() - margins.right() < kSearchOwnRowBelow;
    if (ownRow == m_searchOwnRow)
        return;
    // Recorded before the move, so a resize caused by moving the field finds the flag already
    // right and stops at the check above.
    m_searchOwnRow = ownRow;
    // The field moves between the rows; its text, focus and cursor stay with it.
    if (ownRow) {
        // Taking a widget out of a layout neither deletes nor reparents it, and both rows belong
        // to the same column, so the field survives the move.
        m_headerRow->removeWidget(m_search);
        m_search->setMaximumWidth(QWIDGETSIZE_MAX);
        m_searchRow->addWidget(m_search, 1);
    } else {
        m_searchRow->removeWidget(m_search);
        m_search->setMaximumWidth(kSearchMaxWidth);
        // The index is looked up after the removal. The header then holds titles, stretch, toggle
        // and refresh, so the toggle is at 2 and the field goes back in at 2, its place in
        // `buildFrame`.
        m_headerRow->insertWidget(m_headerRow->indexOf(m_toggle), m_search, 1);
    }
}

// The column already has its new size when the event arrives. The event is passed on and not
// consumed, so the column still handles its resize.
bool OrdersView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_column && event->type() == QEvent::Resize)
        placeSearch();
    return QWidget::eventFilter(watched, event);
}

void OrdersView::refreshHeader(int activeCount)
{
    // The cast holds because `buildFrame` stores a label here; the header keeps it as a plain
    // widget.
    auto* caption = static_cast<QLabel*>(m_caption);
    const QString captionText = QString::number(activeCount) + QStringLiteral(" aktif");
    if (caption->text() != captionText)
        caption->setText(captionText);
    const QString placeholder = m_state->boardMode ? QStringLiteral("Kod, müşteri, telefon veya ürün ara")
                                                   : QStringLiteral("Tüm kayıtlarda kod, müşteri, telefon veya ürün ara");
    if (m_search->lineEdit()->placeholderText() != placeholder)
        m_search->lineEdit()->setPlaceholderText(placeholder);
    // Setting the text of a line edit moves its cursor to the end, so the field is written only
    // when the state holds a different query. Without the check, each refresh would disturb
    // someone typing in the middle.
    if (m_search->text() != m_state->query)
        m_search->setText(m_state->query);
    m_refresh->setEnabled(!m_state->loading);
    m_toggle->setValue(m_state->boardMode ? QStringLiteral("board") : QStringLiteral("list"));
}

// Runs on each change of the state, on the first show and when a resize crosses the phone size, so
// it must stay cheap when little changed. The phone flag is stored first because `open` and
// `resizeEvent` rely on it.
void OrdersView::rebuild()
{
    const bool phone = ui::phoneLayout(this);
    m_state->phone = phone;
    if (isVisible() && !m_built) {
        m_built = true;
        if (m_pendingOpen) {
            // The exchange empties the pending order as it is taken, so it opens once.
            const Json order = *std::exchange(m_pendingOpen, std::nullopt);
            if (phone) {
                QPointer<OrdersView> self(this);
                // Waits for the event loop, so the page is pushed after this rebuild has made the
                // phone view and not in the middle of it. With the page as context, the timer does
                // not fire once the page is destroyed.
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
        ui::dropWidget(m_phone);
        m_phone = nullptr;
    }
    // The frame is missing only after a spell in the phone layout.
    if (!m_panelLayout)
        buildFrame();
    m_listStrip->setVisible(!m_state->boardMode);

    // One pass over the workspace's orders: the active count and the board's orders. What the
    // board reads of an order is kept by its stamp, so an unchanged order costs a lookup.
    std::vector<BoardOrderIndex::Item> items;
    // List mode passes no state because `items` is used only by the board; the active count is
    // needed in both modes.
    const int active = m_index.read(m_workspace, m_state->boardMode ? m_state : nullptr, items);
    refreshHeader(active);
    refreshBody(items, active);
    refreshPanel();
}

// Keeps at most one of `m_board` and `m_list` set. The old view is dropped and its pointer nulled
// before the other is made, and a new view gets its first content from the same `refresh` call as
// later changes.
void OrdersView::refreshBody(const std::vector<BoardOrderIndex::Item>& items, int activeCount)
{
    // The view of the other mode goes; the one of this mode stands and takes the change in place.
    if (m_state->boardMode && m_list) {
        m_bodySlot->removeWidget(m_list);
        ui::dropWidget(m_list);
        m_list = nullptr;
    }
    if (!m_state->boardMode && m_board) {
        m_bodySlot->removeWidget(m_board);
        ui::dropWidget(m_board);
        m_board = nullptr;
    }
    if (m_state->boardMode) {
        if (!m_board) {
            BoardViewActions actions;
            actions.cardActions = [this](const Json& order) { return cardActions(order); };
            actions.callCourier = m_callCourier;
            m_board = new OrderBoardView(m_workspace, *m_state, std::move(actions), m_column);
            m_bodySlot->addWidget(m_board);
        }
        m_board->refresh(items, activeCount);
        return;
    }
    if (!m_list) {
        ListViewActions actions;
        actions.open = [this](const Json& order) { open(order); };
        actions.decide = [this](const Json& order, bool accept) { decide(order, accept); };
        actions.ready = [this](const Json& order) { ready(order); };
        actions.selfDeliveryStep = [this](const Json& order, const QString& step) { selfDeliveryStep(order, step); };
        m_list = new OrderListView(m_workspace, *m_state, std::move(actions), m_column);
        m_bodySlot->addWidget(m_list);
    }
    m_list->refresh();
}

// Compares the selected order's id with the id the panel was made for. Going from order A to a
// newer A updates the dialog, from A to B replaces the panel, and from A to none removes it.
void OrdersView::refreshPanel()
{
    const QString selectedId = m_state->selectedOrder ? idOf(*m_state->selectedOrder) : QString();
    if (m_panel && m_state->selectedOrder && selectedId == m_panelOrderId) {
        // The same order: its detail takes a newer copy in place (it ignores one that is not).
        if (m_panelDialog)
            m_panelDialog->liveOrder(*m_state->selectedOrder);
        return;
    }
    // Another order or none: the panel of the one before goes at once.
    if (m_panel) {
        // The layout lets go of the panel first, so it does not keep a pointer to a dropped
        // widget.
        m_panelLayout->setPanel(nullptr);
        ui::dropWidget(m_panel);
    }
    m_panel = nullptr;
    m_panelDialog = nullptr;
    m_panelOrderId = selectedId;
    if (!m_state->selectedOrder)
        return;
    // Closing from the dialog or from the panel only clears the selection in the state. The
    // widgets go when this method next runs and finds no selected order.
    auto* dialog = new OrderDialog(
        m_workspace, m_receipts, *m_state->selectedOrder, [this] { m_state->closeSelected(); }, false);
    dialog->setObjectName(QStringLiteral("detail-") + selectedId);
    ui::SidePanel::Options options;
    options.child = dialog;
    options.onClose = [this] { m_state->closeSelected(); };
    options.widthKey = QStringLiteral("orders.panel.width");
    options.defaultWidth = 420;
    options.minWidth = 360;
    options.maxWidth = 560;
    // Uses the same limit as the docking below: a page 1079 wide gets a floating panel, one 1080
    // wide a docked one.
    options.floating = width() < kWide;
    auto* panel = new ui::SidePanel(options);
    panel->setObjectName(QStringLiteral("order-panel"));
    m_panel = panel;
    m_panelDialog = dialog;
    m_panelLayout->setDocked(width() >= kWide);
    m_panelLayout->setPanel(panel);
}

// Called on each phone rebuild and returns at once when the frame is already gone. A new widget
// member that lives under the panel layout must be nulled here too, or the next desktop rebuild
// would use a dangling pointer.
void OrdersView::dropDesktopFrame()
{
    if (!m_panelLayout)
        return;
    m_layout->removeWidget(m_panelLayout);
    ui::dropWidget(m_panelLayout);
    m_panelLayout = nullptr;
    m_column = nullptr;
    m_bodySlot = nullptr;
    m_caption = nullptr;
    m_toggle = nullptr;
    m_refresh = nullptr;
    m_search = nullptr;
    m_headerRow = nullptr;
    m_searchRow = nullptr;
    // A new frame starts with the field in the header row. A leftover true would make
    // `placeSearch` think the move was already done.
    m_searchOwnRow = false;
    m_listStrip = nullptr;
    m_board = nullptr;
    m_list = nullptr;
    m_index.clear();
    m_panel = nullptr;
    m_panelDialog = nullptr;
    m_panelOrderId.clear();
}

void OrdersView::rebuildPhone()
{
    dropDesktopFrame();
    if (!m_phone) {
        PhoneViewActions actions;
        // The callbacks hold a guarded pointer, so a call after the page is gone does nothing, and
        // `cardActions` then returns an empty set.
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
    // Qt shows a widget added to a visible parent's layout only on a later event loop turn; this
    // makes it visible before it is refreshed.
    m_phone->show();
    m_phone->refresh();
}

// The desktop path only tells the state; the panel itself is made by `refreshPanel` from the
// selected order.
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
    // Stays set until `runPhoneDetail` ends, so requests made while a detail page is up are
    // dropped, not queued.
    m_detailOpen = true;
    core::fireAndForget(runPhoneDetail(QPointer<OrdersView>(this), order), QStringLiteral("order detail page"));
}

// Static with a guarded pointer, because the page may be destroyed while the pushed route is open.
// The task starts running at the call, so `self` is still valid up to the await; after it, `self`
// must be checked again.
QCoro::Task<> OrdersView::runPhoneDetail(QPointer<OrdersView> self, Json order)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("detail-") + idOf(order));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> guard(page);
    column->addWidget(new OrderDialog(
        self->m_workspace, self->m_receipts, order,
        [guard] {
            if (!guard)
                return;
            if (ui::Route* route = ui::enclosingRoute(guard))
                route->close();
        },
        true));
    // A failure is logged and goes no further, so the flag below is still cleared. If it escaped,
    // `m_detailOpen` would stay true and no later detail page would open.
    try {
        auto push = ui::pushPhonePage(self, page, QStringLiteral("order-detail"));
        co_await std::move(push);
    } catch (...) {
        core::logDroppedFailure(u"order detail page");
    }
    if (self)
        self->m_detailOpen = false;
}

// Each callback keeps its own copy of the order as it was when the card took its actions. They
// also hold the bare page pointer, so they must not be called after the page is gone.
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

void OrdersView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Compares with the layout last built, so ordinary resizing only switches the panel between
    // docked and floating.
    if (ui::phoneLayout(this) != m_state->phone) {
        rebuild(); // the layout follows the window across the phone size
        return;
    }
    if (m_panelLayout)
        m_panelLayout->setDocked(width() >= kWide);
}

void OrdersView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first rebuild on screen sets `m_built`, so later shows skip this.
    if (!m_built)
        rebuild();
}

void OrdersView::openRequested(const Json& order)
{
    if (!m_built) {
        // One slot only: a second request before the first show replaces the earlier one.
        m_pendingOpen = order; // opened by the first build on screen, in the layout it has then
        return;
    }
    open(order);
}

void OrdersView::openById(const QString& id)
{
    for (const cloud::Order& order : m_workspace.orders()) {
        if (order.id == id) {
            open(order.raw);
            return;
        }
    }
    QPointer<OrdersView> self(this);
    // The lambda captures nothing and takes its data as parameters, which are copied into the
    // coroutine's frame. Captures would die with the lambda when `openById` returns, while the
    // request is still running.
    auto load = [](QPointer<OrdersView> view, QString orderId) -> QCoro::Task<> {
        try {
            QString path = QStringLiteral("/orders/") + domain::encodeUriComponent(orderId);
            auto task = view->m_workspace.api().get(std::move(path));
            const Json answer = core::obj(co_await std::move(task));
            // The page may have gone during the request, so it is checked again; an empty answer
            // opens nothing.
            if (view && !answer.empty())
                view->open(answer);
        } catch (...) {
            if (view)
                ui::showToast(view, core::reportFailure(u"opening an order"), core::StatusTone::danger);
        }
    };
    (void)load(self, id);
}

void OrdersView::decide(const Json& order, bool accept)
{
    QPointer<OrdersView> self(this);
    // `quick` gets a function that makes the task, not the task itself, because a task starts
    // running as soon as it is made. This leaves it to the state whether the decision starts.
    core::fireAndForget(m_state->quick(order, [self, order, accept]() -> QCoro::Task<void> { return decideStep(self, order, accept); }),
                        QStringLiteral("order decision"));
}

void OrdersView::ready(const Json& order)
{
    // The step needs only the workspace, so it captures that and not the page. The workspace must
    // outlive the running request.
    cloud::Workspace* workspace = &m_workspace;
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
    cloud::Workspace* workspace = &m_workspace;
    core::fireAndForget(
        m_state->quick(order, [workspace, order, step]() -> QCoro::Task<void> { return voidOf(advanceSelfDelivery(*workspace, order, step)); }),
        QStringLiteral("order self delivery step"));
}

} // namespace features::orders
