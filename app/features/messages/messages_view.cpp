/*
 * Shows conversations in two hosts, a full page and a side panel, which each own a
 * ConversationFeed and redraw from it whenever it reports a change. The page keeps its own tab,
 * selection and filter and pushes them into the list as fresh options. In the wide arrangement a
 * selection creates a ThreadView, whose loaded order comes back through a callback into the
 * summary card; in the phone arrangement it pushes a separate page. The panel keeps no such state:
 * it reports clicks to its owner and changes when setInputs brings new values.
 */
#include "features/messages/messages_view.h"

#include "base/async.h"
#include "base/format.h"
#include "base/money.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/messages/conversation_feed.h"
#include "domain/order_facts.h"
#include "domain/order_tone.h"
#include "features/messages/messages_layout.h"
#include "features/messages/thread_view.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/phone.h"
#include "ui/shell_scopes.h"
#include "ui/side_panel.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace features::messages {

namespace {

/// A white box with rounded corners (12 px) and a light grey border.
class Box final : public QWidget {
public:
    explicit Box(bool border = true, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_border(border)
    {
        // The one-pixel margin keeps child widgets off the border that paintEvent draws.
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(ui::palette::surface);
        painter.setPen(m_border ? QPen(ui::palette::hairline, 1) : Qt::NoPen);
        // A one-pixel pen is centred on its path, so the half-pixel inset makes the line fill
        // whole pixels: a box 100 wide is outlined from 0.5 to 99.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    bool m_border;
};

} // namespace

// --- OrderSummary ------------------------------------------------------------------------------

OrderSummary::OrderSummary(cloud::Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
{
    setObjectName(QStringLiteral("order-summary"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_loading = messagesCentred(new ui::VelmoraLoadingView(64));
    outer->addWidget(m_loading);
    auto* content = new QWidget();
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(16, 16, 16, 16);
    m_content->setSpacing(8);
    m_content->addWidget(ui::plainLabel(QStringLiteral("SİPARİŞ"), ui::appFont(11, QFont::Bold), ui::palette::muted));
    m_code = ui::plainLabel(QString(), ui::appFont(17, QFont::Bold), ui::palette::ink);
    m_code->setObjectName(QStringLiteral("order-summary-code"));
    m_content->addWidget(m_code);
    m_status = new ui::StatusPill(QString());
    m_status->setObjectName(QStringLiteral("order-summary-status"));
    m_content->addWidget(m_status, 0, Qt::AlignLeft);
    m_customer = new ui::InfoLine(QStringLiteral("Müşteri"), QString(), 72);
    m_content->addWidget(m_customer);
    m_address = new ui::InfoLine(QStringLiteral("Adres"), QString(), 72);
    m_content->addWidget(m_address);
    m_courier = new ui::InfoLine(QStringLiteral("Kurye"), QString(), 72);
    m_content->addWidget(m_courier);
    m_amount = new ui::InfoLine(QStringLiteral("Tutar"), QString(), 72);
    m_content->addWidget(m_amount);
    // This stretch must stay the last item, because showOrder inserts the open button just before
    // it.
    m_content->addStretch(1);
    m_scroll = new QScrollArea();
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);
    // The customer's and courier's names come from the lookups: shown again when they change.
    connect(&workspace, &cloud::Workspace::lookupsChanged, this, [this] { showOrder(); });
    showOrder();
}

void OrderSummary::setOrder(const Json& order)
{
    m_order = core::obj(order);
    showOrder();
}

void OrderSummary::showOrder()
{
    // The workspace is held weakly and may be gone. The early return below then also covers the
    // name lookups, which dereference it.
    const bool shown = !m_order.empty() && m_workspace;
    m_loading->setVisible(!shown);
    m_scroll->setVisible(shown);
    if (!shown)
        return;
    m_code->setText(QStringLiteral("#") + domain::orderLabel(m_order));
    m_status->setStatus(domain::orderStatus(m_order), domain::orderTone(m_order));
    m_customer->setValue(m_workspace->customerName(m_order));
    m_address->setValue(domain::address(m_order));
    // The order the thread names, read as a record for what the summary shows besides its facts.
    const cloud::Order record = cloud::Order::readAny(m_order);
    m_courier->setValue(m_workspace->courierName(record));
    // A record without an amount is shown as zero.
    m_amount->setValue(core::moneyOf(record.orderAmountKurus.value_or(0)));
    // The shell is found once the summary stands in its page; the button opens the order shown
    // at the moment of the click.
    if (!m_open) {
        if (ui::ShellOperations* shell = ui::ShellScope::maybeOf(this)) {
            const QPointer<OrderSummary> self(this);
            m_open = new ui::AppButton(
                QStringLiteral("Siparişi aç"),
                [shell, self] {
                    if (self)
                        shell->openOrderRecord(self->m_order);
                },
                ui::ButtonTone::secondary);
            m_open->setObjectName(QStringLiteral("order-summary-open"));
            m_open->setLeadingIcon(ui::Icon::receipt);
            // The column holds three labels, four info lines and the stretch, so count() is 8 and
            // the button goes in at index 7, below the amount and above the stretch.
            m_content->insertWidget(m_content->count() - 1, m_open, 0, Qt::AlignLeft);
        }
    }
}

// --- MessagesView ------------------------------------------------------------------------------

MessagesView::MessagesView(cloud::Workspace& workspace, Options options, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_options(std::move(options))
    , m_feed(new domain::ConversationFeed(workspace, this))
{
    setObjectName(QStringLiteral("messages-view"));
    // One drafts map serves the threads opened from this view, so unsent text survives when a
    // thread widget is replaced by another. Without a map from the caller the view makes its own.
    if (!m_options.drafts)
        m_options.drafts = std::make_shared<domain::MessageDrafts>();
    // A tab outside 0 to 2 falls back to 0 here, so a request for 5 opens tab 0.
    m_tab = m_options.tabRequest.value_or(0);
    if (m_tab < 0 || m_tab > 2)
        m_tab = 0;
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    // openPending gives up while the feed is not loaded, and this is where it gets its next try.
    // The wide arrangement is left out because openPending would discard the request there,
    // perhaps before showEvent has switched the view to the phone arrangement.
    connect(m_feed, &domain::ConversationFeed::changed, this, [this] {
        refresh();
        if (m_phoneBuilt)
            openPending();
    });
    build();
    if (m_options.orderRequest) {
        m_pendingOrder = m_options.orderRequest;
        const QPointer<MessagesView> self(this);
        // After the first frame.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->openPending();
        });
    }
}

MessagesView::~MessagesView()
{
    // The feed is a child object, deleted by the base class only after this class's members are
    // gone. It is disposed of here, while they still exist.
    m_feed->dispose();
}

bool MessagesView::phoneNow() const
{
    // The option forces the phone arrangement; otherwise the answer depends on where the widget
    // stands and can change. build, resizeEvent and showEvent compare it with m_phoneBuilt to
    // notice a switch.
    return m_options.phone || ui::phoneLayout(this);
}

ConversationList::Options MessagesView::listOptions() const
{
    // These options are a snapshot of the tab, selection and filter, so a change to one of those
    // fields reaches the list through another setOptions call. The callbacks hold the view weakly,
    // as the list may keep them longer.
    ConversationList::Options options;
    options.tab = m_tab;
    // The method is const, but the callbacks it hands out change the view later, hence the cast.
    const QPointer<MessagesView> self(const_cast<MessagesView*>(this));
    options.onTab = [self](int tab) {
        if (!self || tab == self->m_tab)
            return;
        self->m_tab = tab;
        self->refresh();
    };
    if (m_phoneBuilt) {
        // An order id fixed by the caller wins over the filter set by openPending. With both
        // present the list is filtered by the fixed id and gets no callback to clear it.
        options.orderFilter = m_options.orderId ? m_options.orderId : m_phoneFilter;
        if (m_phoneFilter && !m_options.orderId) {
            options.onClearFilter = [self] {
                if (!self)
                    return;
                self->m_phoneFilter.reset();
                self->refresh();
            };
        }
        options.onOpen = [self](const Json& conversation) {
            if (self)
                self->openPhoneThread(core::textAt(conversation, "id"));
        };
        options.bottomMargin = ui::TabBarInset::of(this);
    } else {
        options.selectedId = m_selectedId;
        options.orderFilter = m_options.orderId;
        options.onOpen = [self](const Json& conversation) {
            if (self)
                self->select(conversation);
        };
    }
    return options;
}

// Builds the arrangement that fits now and replaces the old one. Calling it again without a switch
// does nothing, so resizeEvent may queue it more than once.
void MessagesView::build()
{
    const bool phone = phoneNow();
    // m_phoneBuilt starts as false, which reads the same as wide, so without m_built the first
    // wide build would be skipped.
    if (m_built && phone == m_phoneBuilt)
        return;
    m_built = true;
    // This must be set before a list is created, because listOptions chooses its callbacks by it.
    m_phoneBuilt = phone;
    if (m_content) {
        m_root->removeWidget(m_content);
        ui::dropWidget(m_content);
    }
    // Both pointed into the page just dropped, so they are cleared before a later refresh can
    // reach them.
    m_thread = nullptr;
    m_list = nullptr;
    if (phone) {
        // The frame is left out when the caller asked for the phone arrangement and kept when the
        // layout check chose it.
        auto* box = new Box(!m_options.phone);
        box->setObjectName(QStringLiteral("messages-phone"));
        m_list = new ConversationList(*m_feed, listOptions());
        box->layout()->addWidget(m_list);
        m_content = box;
        m_root->addWidget(box);
        return;
    }
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("messages-wide"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QPointer<domain::ConversationFeed> feed = m_feed;
    auto* refreshButton = new ui::AppIconButton(ui::Icon::refresh, QStringLiteral("Yenile"), [feed] {
        if (feed)
            feed->reload();
    });
    refreshButton->setObjectName(QStringLiteral("messages-refresh"));
    column->addWidget(new ui::PageHeading(QStringLiteral("Mesajlar"), {}, {refreshButton}));
    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    m_listBox = new Box();
    m_list = new ConversationList(*m_feed, listOptions());
    m_listBox->layout()->addWidget(m_list);
    row->addWidget(m_listBox);
    m_threadBox = new Box();
    m_threadBox->setObjectName(QStringLiteral("messages-thread-column"));
    // The cast holds because Box's constructor installs a QVBoxLayout.
    m_threadLayout = static_cast<QVBoxLayout*>(m_threadBox->layout());
    m_threadEmpty = messagesCentred(new ui::EmptyState(QStringLiteral("Konuşma seçin.")));
    m_threadLayout->addWidget(m_threadEmpty);
    row->addWidget(m_threadBox, 1);
    m_summaryBox = new Box();
    m_summaryBox->setObjectName(QStringLiteral("messages-summary-column"));
    m_summaryBox->setFixedWidth(280);
    m_summary = new OrderSummary(*m_workspace);
    m_summaryBox->layout()->addWidget(m_summary);
    row->addWidget(m_summaryBox);
    column->addLayout(row, 1);
    m_content = page;
    m_root->addWidget(page);
    // The selection outlives a switch of arrangement, so this refresh brings back the thread
    // chosen before, and it also sets the column widths for the first time.
    refresh();
}

void MessagesView::refresh()
{
    if (m_list)
        m_list->setOptions(listOptions());
    if (!m_phoneBuilt)
        refreshWide();
}

// Brings the columns in line with the feed, the selection and the width. It runs on feed changes,
// selections and resizes alike, so it reuses the existing thread where it can.
void MessagesView::refreshWide()
{
    if (!m_listBox)
        return;
    // Feed changes: select the given order's first conversation while nothing is selected.
    if (!m_selectedId && m_options.orderId && m_feed->loaded()) {
        for (const Json& conversation : m_feed->conversations()) {
            if (core::textAt(conversation, "orderId") == *m_options.orderId) {
                m_selectedId = core::textAt(conversation, "id");
                // refresh sent its options before this selection existed, so they go out again
                // with the new selectedId.
                if (m_list)
                    m_list->setOptions(listOptions());
                break;
            }
        }
    }
    const int width = this->width();
    // The list is 320 wide from a view width of 900 upwards and 280 below that, so 899 gives 280.
    m_listBox->setFixedWidth(width >= 900 ? 320 : 280);
    // The feed may not hold the selected conversation. The thread is then dropped but m_selectedId
    // stays, so the thread returns if a later feed change brings the record back.
    const std::optional<Json> selected = m_selectedId ? m_feed->conversation(*m_selectedId) : std::nullopt;
    if (!selected) {
        if (m_thread) {
            m_threadLayout->removeWidget(m_thread);
            ui::dropWidget(m_thread);
            m_thread = nullptr;
        }
        m_threadEmpty->show();
    } else if (m_thread && m_thread->conversationId() == *m_selectedId) {
        // The same conversation keeps its widget and takes the fresh record, so a feed reload does
        // not throw away the text field in use.
        m_thread->setConversation(*selected);
    } else {
        if (m_thread) {
            m_threadLayout->removeWidget(m_thread);
            ui::dropWidget(m_thread);
        }
        m_threadEmpty->hide();
        ThreadView::Options options;
        options.drafts = m_options.drafts;
        QPointer<domain::ConversationFeed> feed = m_feed;
        options.onChange = [feed] {
            if (feed)
                feed->reloadAfterWrite();
        };
        const QPointer<MessagesView> self(this);
        options.onOrder = [self](const Json& order) {
            if (!self)
                return;
            // The order is also kept in the view, because later passes of refreshWide hand it to
            // the summary again, for instance when the window grows wide enough to show it.
            self->m_summaryOrder = order;
            if (self->m_summary)
                self->m_summary->setOrder(order);
        };
        m_thread = new ThreadView(*m_workspace, *selected, std::move(options));
        m_threadLayout->addWidget(m_thread);
    }
    // At a width of 1080 the thread column gets 1080 - 320 - 280 - 32 = 448 pixels, the 32 being
    // two gaps of 16. One pixel less and the summary is hidden.
    const bool summary = width >= 1080 && selected.has_value();
    m_summaryBox->setVisible(summary);
    if (summary)
        m_summary->setOrder(m_summaryOrder);
}

void MessagesView::select(const Json& conversation)
{
    const QString id = core::textAt(conversation, "id");
    if (m_selectedId == id)
        return;
    m_selectedId = id;
    // The previous conversation's order is cleared before the refresh, so the summary shows its
    // loading view until the new thread reports its own order.
    m_summaryOrder = Json::object();
    if (m_summary)
        m_summary->setOrder(m_summaryOrder);
    refresh();
}

void MessagesView::openPhoneThread(const QString& conversationId)
{
    // The page shares this view's feed and drafts, so text left unsent there is back when the
    // thread is opened again.
    auto* page = new ThreadPage(*m_feed, conversationId, m_options.drafts);
    core::fireAndForget(ui::pushPhonePage(this, page, QStringLiteral("message-thread")), QStringLiteral("thread page"));
}

void MessagesView::requestTab(int tab)
{
    // An out-of-range tab is ignored here and the current one stays, unlike in the constructor,
    // where it becomes 0.
    if (tab < 0 || tab > 2 || tab == m_tab)
        return;
    m_tab = tab;
    refresh();
}

void MessagesView::requestOrder(const QString& orderId)
{
    // The id is stored first so that it can wait for the feed to load. A newer request replaces
    // one still waiting.
    m_pendingOrder = orderId;
    openPending();
}

// Settles the stored order request. The wide arrangement drops it, an unloaded feed leaves it
// waiting, and a loaded feed either opens the order's first conversation or, if there is none,
// filters the list by that order.
void MessagesView::openPending()
{
    if (!m_pendingOrder)
        return;
    if (!m_phoneBuilt) {
        // The wide page is led by its own order id.
        m_pendingOrder.reset();
        return;
    }
    if (!m_feed->loaded())
        return;
    const QString orderId = *m_pendingOrder;
    // The request is used up before anything is opened, so the next feed change does not push the
    // same thread again.
    m_pendingOrder.reset();
    m_tab = 0;
    for (const Json& conversation : m_feed->conversations()) {
        if (core::textAt(conversation, "orderId") == orderId) {
            m_phoneFilter.reset();
            refresh();
            openPhoneThread(core::textAt(conversation, "id"));
            return;
        }
    }
    // The filter stays until the user clears it through the list or a later request finds a
    // conversation.
    m_phoneFilter = orderId;
    refresh();
}

void MessagesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (phoneNow() != m_phoneBuilt) {
        const QPointer<MessagesView> self(this);
        // The rebuild replaces child widgets, so it waits until this resize has been handled.
        // build checks the layout again by then, and a switch that was already undone costs
        // nothing.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->build();
        });
        return;
    }
    // The column widths and the summary's visibility depend on the view's width, so they are
    // worked out again.
    if (!m_phoneBuilt)
        refreshWide();
}

void MessagesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first build ran in the constructor, possibly before the widget stood in its window, so
    // the choice is checked again when it is shown.
    if (phoneNow() != m_phoneBuilt)
        build();
}

// --- MessagesPanel -----------------------------------------------------------------------------

MessagesPanel::MessagesPanel(cloud::Workspace& workspace, Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_inputs(std::move(inputs))
    , m_feed(new domain::ConversationFeed(workspace, this))
{
    setObjectName(QStringLiteral("messages-panel"));
    if (!m_inputs.drafts)
        m_inputs.drafts = std::make_shared<domain::MessageDrafts>();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QPointer<MessagesPanel> self(this);
    auto* expand = new ui::AppIconButton(ui::Icon::openInFull, QStringLiteral("Tam ekranda aç"), [self] {
        if (self && self->m_inputs.onExpand)
            self->m_inputs.onExpand();
    });
    expand->setObjectName(QStringLiteral("messages-expand"));
    column->addWidget(new ui::PanelHeader(QStringLiteral("Mesajlar"), {expand}, [self] {
        if (self && self->m_inputs.onClose)
            self->m_inputs.onClose();
    }));
    m_body = new QStackedWidget(this);
    // The list starts with default options; the refresh at the end of the constructor gives it the
    // real ones.
    m_list = new ConversationList(*m_feed, {});
    m_body->addWidget(m_list);
    m_loading = messagesCentred(new ui::VelmoraLoadingView(64));
    m_body->addWidget(m_loading);
    m_threadHolder = new QWidget();
    // The layout installs itself on the holder it is given, and later code reaches it through
    // layout().
    new QVBoxLayout(m_threadHolder);
    m_threadHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_threadHolder);
    column->addWidget(m_body, 1);
    connect(m_feed, &domain::ConversationFeed::changed, this, [this] { refresh(); });
    refresh();
}

MessagesPanel::~MessagesPanel()
{
    m_feed->dispose();
}

void MessagesPanel::setInputs(Inputs inputs)
{
    // Inputs without a drafts map keep the current one, so unsent text is not lost and
    // m_inputs.drafts is never null after construction.
    if (!inputs.drafts)
        inputs.drafts = m_inputs.drafts;
    m_inputs = std::move(inputs);
    refresh();
}

// Chooses one of three pages from the owner's inputs and the feed: the open thread, the loading
// view while the wanted conversation may still arrive, or the list.
void MessagesPanel::refresh()
{
    const QPointer<MessagesPanel> self(this);
    const std::optional<Json> open = m_inputs.openId ? m_feed->conversation(*m_inputs.openId) : std::nullopt;
    if (open) {
        if (m_thread && m_thread->conversationId() == *m_inputs.openId) {
            m_thread->setConversation(*open);
        } else {
            ui::dropWidget(m_thread);
            auto* back = new ui::AppIconButton(ui::Icon::arrowBack, QStringLiteral("Konuşmalara dön"), [self] {
                if (self && self->m_inputs.onOpen)
                    self->m_inputs.onOpen(std::nullopt);
            });
            back->setObjectName(QStringLiteral("thread-back"));
            // The back button goes into the new thread's header and so is replaced together with
            // that thread.
            m_thread = new ThreadView(*m_workspace, *open, compactThreadOptions(m_inputs.drafts, back, m_feed));
            m_threadHolder->layout()->addWidget(m_thread);
        }
        m_body->setCurrentWidget(m_threadHolder);
        return;
    }
    if (m_thread) {
        ui::dropWidget(m_thread);
        m_thread = nullptr;
    }
    // Without this case the list would show briefly before the thread. If loading ends and the id
    // is still unknown, the list is shown after all.
    if (m_inputs.openId && m_feed->loading()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    ConversationList::Options options;
    options.tab = m_inputs.tab;
    options.onTab = [self](int tab) {
        if (self && self->m_inputs.onTab)
            self->m_inputs.onTab(tab);
    };
    options.selectedId = m_inputs.openId;
    options.orderFilter = m_inputs.orderFilter;
    if (m_inputs.onClearFilter) {
        options.onClearFilter = [self] {
            // The callback is tested again at the click, because setInputs may have replaced the
            // inputs since these options were made.
            if (self && self->m_inputs.onClearFilter)
                self->m_inputs.onClearFilter();
        };
    }
    options.onOpen = [self](const Json& conversation) {
        if (self && self->m_inputs.onOpen)
            self->m_inputs.onOpen(core::textAt(conversation, "id"));
    };
    m_list->setOptions(std::move(options));
    m_body->setCurrentWidget(m_list);
}

} // namespace features::messages
