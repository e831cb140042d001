/*
 * Builds one order's card for the board and keeps it alive across refreshes. The constructor lays
 * out what depends on the order's document, then fills the slots for countdowns and buttons that
 * follow the connection. Later changes of selection, busy state, connection and looked-up names
 * come through methods that compare first and touch just the widgets concerned, and the card moves
 * its tag and timer between rows as the room changes. The keeper at the end maps an order's stamp
 * to its card: a pass starts with begin, asks for a card per order and ends with dropUnused, which
 * removes the cards that pass did not ask for.
 */
#include "features/orders/order_card.h"

#include "base/money.h"
#include "cloud/marketplace.h"
#include "cloud/workspace.h"
#include "domain/distance.h"
#include "domain/order_actions.h"
#include "domain/order_board_keys.h"
#include "domain/order_facts.h"
#include "domain/order_tone.h"
#include "features/orders/order_cells.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace features::orders {

namespace {

constexpr qint64 kTimerRebuildMs = 20'000;

/// The courier row; a ready order's is framed, drawn here rather than by a style sheet of its own
/// (which would make Qt style the row apart each time a card is made).
class CourierBox final : public QFrame {
public:
    explicit CourierBox(bool framed)
        : m_framed(framed)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Outside the ready column the box is a plain container, so it draws nothing and the
        // card's own surface shows.
        if (!m_framed)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::palette::hairline, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel in on each side keeps the 1 px pen inside the widget: a box 100 wide is
        // outlined from 0.5 to 99.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    bool m_framed;
};

} // namespace

// The first rule that fits gives the text: self-delivery, the marketplace's label, no courier yet,
// then the courier with the arrival. Self-delivery has to come before the empty courier id, or
// such an order would read as waiting for a courier. The constructor and refreshLookups both call
// this, so a refreshed card words it like a new one.
QString courierLine(const cloud::Workspace& workspace, const cloud::Order& order)
{
    if (domain::isSelfDeliveryOrder(order.raw))
        return order.status == QLatin1String("PICKED_UP") ? QStringLiteral("Kendiniz · Yolda") : QStringLiteral("Kendiniz · Yola çıkmadı");
    if (const auto label = cloud::marketplaceFulfillmentLabel(order.raw))
        return *label;
    if (order.activeCourierId.isEmpty())
        return QStringLiteral("Kurye bekleniyor");
    const QString name = workspace.courierName(order);
    const auto arrival = workspace.cardArrival(order);
    if (!arrival)
        return name;
    // The arrival comes as display text and the two special words are matched exactly. If their
    // wording changed where they are made, they would fall through to the last line and read like
    // "Şimdi içinde".
    const QString value = arrival->value();
    if (value == QStringLiteral("Şimdi"))
        return name + QStringLiteral(" · restoranda");
    if (value == QStringLiteral("Hesaplanıyor"))
        return name + QStringLiteral(" · geliyor");
    return name + QStringLiteral(" · ") + value + QStringLiteral(" içinde");
}

// The workspace is read only while the card is made; later values come in through setOnline and
// refreshLookups. The actions are moved into m_actions before the body runs, so the body must use
// the member and not the parameter.
OrderCard::OrderCard(const cloud::Workspace& workspace, const cloud::Order& record, bool selected, bool busy, OrderCardActions actions, bool phone,
                     QWidget* parent)
    : QFrame(parent)
    , m_order(record)
    , m_selected(selected)
    , m_busy(busy)
    , m_pending(domain::pendingMarketplace(record.raw))
    , m_phone(phone)
    , m_online(workspace.online())
    , m_offered(workspace.selfDeliveryOffered())
    , m_actions(std::move(actions))
{
    // The order facts read the whole document.
    const Json& order = record.raw;
    const QString& id = record.id;
    setObjectName(QStringLiteral("order-") + id);
    setCursor(Qt::PointingHandCursor);
    const auto column = domain::boardColumn(order);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    // The parts that follow the connection sit in slots of their own, so that they can be made
    // again alone; an empty slot takes no room and no spacing.
    const auto slot = [] {
        auto* box = new QVBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(6);
        return box;
    };
    // Stands above the heading and is filled just for a pending order on a phone.
    m_top = slot();
    layout->addLayout(m_top);

    // heading
    m_heading = new QHBoxLayout;
    // A long order code gives way in a narrow column; the buttons beside it stay whole.
    auto* label = new ui::ElidedLabel(QLatin1Char('#') + domain::orderLabel(order));
    label->setObjectName(QStringLiteral("code-") + id);
    label->setFont(ui::appFont(14, QFont::Bold));
    label->setColour(ui::palette::ink);
    m_code = label;
    m_heading->addWidget(label, 1);
    // The factory holds its own copy of the order, so it can make further chips after the
    // constructor's reference is gone.
    m_timer = new ui::Ticking(kTimerRebuildMs, [order = record] { return new TimerChip(order); });
    m_heading->addWidget(m_timer);
    layout->addLayout(m_heading);
    // Stays empty until fitTexts finds no room for the timer beside the code and moves it here.
    m_timerRow = new QHBoxLayout;
    m_timerRow->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_timerRow);

    auto* customer = new QHBoxLayout;
    m_customerRow = customer;
    m_customer = new ui::ElidedLabel(workspace.customerName(record.raw));
    m_customer->setObjectName(QStringLiteral("customer-") + id);
    customer->addWidget(m_customer, 1);
    m_sourceTag = new SourceTag(record);
    customer->addWidget(m_sourceTag);
    layout->addLayout(customer);
    // The same arrangement for the source tag: fitTexts moves it here when it does not fit beside
    // the name.
    m_tagRow = new QHBoxLayout;
    m_tagRow->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_tagRow);

    auto* addressRow = new QHBoxLayout;
    auto* address = new ui::ElidedLabel(domain::address(order));
    address->setColour(ui::palette::muted);
    addressRow->addWidget(address, 1);
    if (const auto distance = domain::orderDistanceLabel(order))
        addressRow->addWidget(new OrderDistance(record, *distance));
    layout->addLayout(addressRow);

    auto* amountRow = new QHBoxLayout;
    // An order without an amount is shown as zero, so the row keeps its shape.
    amountRow->addWidget(ui::plainLabel(core::moneyOf(record.orderAmountKurus.value_or(0)), ui::appFont(13, QFont::Bold), ui::palette::ink));
    auto* collection = ui::plainLabel(domain::collectionMethodLabel(record.collectionMethod), ui::appFont(ui::TextStyle::bodySmall),
                                      ui::palette::muted);
    collection->setObjectName(QStringLiteral("collection-") + id);
    amountRow->addWidget(collection);
    amountRow->addStretch(1);
    layout->addLayout(amountRow);

    // courier area
    const auto fulfilment = cloud::marketplaceFulfillmentLabel(order);
    const bool hasCourier = !record.activeCourierId.isEmpty();
    // A ready order has the courier row even with nobody assigned, and a pending one has none. In
    // the other columns it needs a marketplace label, a courier id or self-delivery. So a
    // preparing order without any of these has no row, and once ready it shows "Kurye bekleniyor".
    const bool showCourierArea = column == domain::BoardColumn::ready
                                 || (column != domain::BoardColumn::pending && (fulfilment || hasCourier || domain::isSelfDeliveryOrder(order)));
    if (showCourierArea) {
        auto* courier = new CourierBox(column == domain::BoardColumn::ready);
        auto* courierRow = new QHBoxLayout(courier);
        courierRow->setContentsMargins(column == domain::BoardColumn::ready ? 8 : 0, 4, 4, 4);
        // The marketplace label wins over a courier id. The colour is chosen once here;
        // refreshLookups changes only the text.
        const QColor lineColour = fulfilment ? ui::toneColours(core::StatusTone::warning).foreground
                                             : (hasCourier ? ui::palette::ink : ui::palette::muted);
        // A marketplace's own courier shows its storefront in the warning colour, any other a courier.
        auto* courierIcon = new ui::IconView(fulfilment ? ui::Icon::storefront : ui::Icon::rider, 16,
                                             fulfilment ? ui::toneColours(core::StatusTone::warning).foreground : ui::palette::muted);
        courierIcon->setObjectName(QStringLiteral("courier-icon-") + id);
        courierRow->addWidget(courierIcon);
        m_courierLine = ui::plainLabel(courierLine(workspace, record), ui::appFont(ui::TextStyle::bodySmall), lineColour);
        m_courierLine->setObjectName(QStringLiteral("courier-line-") + id);
        courierRow->addWidget(m_courierLine, 1);
        if (column == domain::BoardColumn::ready) {
            courier->setObjectName(QStringLiteral("courier-") + id);
            // This button is not among the parts setBusy and showOnlineParts change, so it stays
            // as made whatever the connection.
            if (m_actions.onMessage && domain::showsCourier(order)) {
                auto* message = new ui::AppButton(QStringLiteral("Mesaj"), m_actions.onMessage, ui::ButtonTone::ghost);
                message->setButtonSize(ui::ButtonSize::small);
                message->setLeadingIcon(ui::Icon::chat);
                message->setObjectName(QStringLiteral("message-") + id);
                message->setAccessibleName(rowName(message->label()));
                courierRow->addWidget(message);
            }
        }
        layout->addWidget(courier);
    }

    // Neither this pill nor the issue badge below is updated later: a changed order comes with a
    // new stamp and so gets a new card.
    if (column == domain::BoardColumn::transit || record.hasReturnFlow)
        layout->addWidget(new ui::StatusPill(domain::orderStatus(order), domain::orderTone(order)), 0, Qt::AlignLeft);
    if (auto* badge = marketplaceIssueBadge(record, false))
        layout->addWidget(badge, 0, Qt::AlignLeft);

    m_bottom = slot();
    layout->addLayout(m_bottom);
    // Has to come last: it fills the top and bottom slots and may add a button to the heading,
    // which must all exist by then.
    makeOnlineParts();
}

// Many cards carry the same buttons, so the spoken name includes the order: "Onayla" on an order
// labelled 42 becomes "Onayla: #42".
QString OrderCard::rowName(const QString& label) const
{
    return label + QStringLiteral(": #") + domain::orderLabel(m_order.raw);
}

// Runs once, from the constructor. In the bottom slot a next self-delivery step comes first and
// stands alone; otherwise a pending order gets its decision buttons and a preparing one "Hazır".
// Other orders leave the slot empty.
void OrderCard::makeOnlineParts()
{
    // What the card can offer to do is made once for its order; the online flag (and the offer
    // of self-delivery) only shows or hides it, so the card keeps its widgets and their focus.
    const QString& id = m_order.id;
    const auto column = domain::boardColumn(m_order.raw);
    const auto step = domain::selfDeliveryNextStep(m_order.raw);

    if (m_phone && m_pending) {
        m_topCountdown = new DecisionCountdown(m_order);
        m_top->addWidget(m_topCountdown);
    }
    if (!step) {
        if (m_pending) {
            if (!m_phone) {
                m_bottomCountdown = new DecisionCountdown(m_order);
                m_bottom->addWidget(m_bottomCountdown);
            }
            auto* row = new QHBoxLayout;
            // While busy this button is marked as loading rather than disabled, so its handler
            // checks m_busy itself. It reads the member at the click, which is why setBusy need
            // not replace the handler.
            auto* approve = new ui::AppButton(QStringLiteral("Onayla"), [this] {
                if (!m_busy && m_actions.onDecide)
                    m_actions.onDecide(true);
            });
            approve->setLeadingIcon(ui::Icon::check);
            approve->setObjectName(QStringLiteral("approve-") + id);
            approve->setAccessibleName(rowName(approve->label()));
            approve->setLoading(m_busy);
            auto* reject = new ui::AppButton(
                QStringLiteral("Reddet"),
                [this] {
                    if (m_actions.onDecide)
                        m_actions.onDecide(false);
                },
                ui::ButtonTone::secondary);
            reject->setObjectName(QStringLiteral("reject-") + id);
            reject->setAccessibleName(rowName(reject->label()));
            reject->setEnabled(!m_busy);
            row->addWidget(approve, 1);
            // On a phone the two buttons share the row equally; elsewhere reject keeps its own
            // width and approve takes the rest.
            row->addWidget(reject, m_phone ? 1 : 0);
            m_bottom->addLayout(row);
            m_approve = approve;
            m_reject = reject;
        } else if (domain::canPrepare(m_order.raw) && column == domain::BoardColumn::preparing) {
            auto* ready = new ui::AppButton(QStringLiteral("Hazır"), [this] {
                if (!m_busy && m_actions.onReady)
                    m_actions.onReady();
            });
            ready->setLeadingIcon(ui::Icon::check);
            ready->setFullWidth(true);
            ready->setObjectName(QStringLiteral("ready-") + id);
            ready->setAccessibleName(rowName(ready->label()));
            ready->setLoading(m_busy);
            m_bottom->addWidget(ready);
            m_ready = ready;
        }
    } else {
        // The handler takes this by value, because the optional it comes from ends with this
        // method.
        const QString next = *step;
        auto* stepButton = new ui::AppButton(domain::selfDeliveryStepLabel(next), [this, next] {
            if (!m_busy && m_actions.onSelfDeliveryStep)
                m_actions.onSelfDeliveryStep(next);
        });
        stepButton->setLeadingIcon(selfDeliveryStepIcon(next));
        stepButton->setFullWidth(true);
        stepButton->setObjectName(QStringLiteral("self-delivery-step-") + id);
        stepButton->setAccessibleName(rowName(stepButton->label()));
        stepButton->setLoading(m_busy);
        m_bottom->addWidget(stepButton);
        m_step = stepButton;
    }
    // Applies the current connection to the parts just made: a card made offline starts with them
    // hidden and without a self-delivery button.
    showOnlineParts();
}

void OrderCard::showOnlineParts()
{
    // Both conditions must hold, so losing the connection hides the button even while
    // self-delivery is still offered.
    const bool selfDelivery = domain::offersSelfDelivery(m_offered, m_order.raw) && m_online;
    if (selfDelivery && !m_selfDelivery) {
        // Made the first time it is offered, then kept.
        auto* own = new ui::AppButton(QStringLiteral("KG"), m_actions.onSelfDelivery, ui::ButtonTone::secondary);
        own->setButtonSize(ui::ButtonSize::small);
        own->setToolTip(QStringLiteral("Kendim Götüreceğim"));
        own->setAccessibleName(rowName(QStringLiteral("Kendim Götüreceğim")));
        own->setObjectName(QStringLiteral("self-delivery-") + m_order.id);
        own->setEnabled(!m_busy);
        // With its full width as the minimum, a narrow heading shortens the order code and not
        // this button.
        own->setMinimumWidth(own->sizeHint().width());
        m_heading->addWidget(own);
        m_selfDelivery = own;
    }
    if (m_selfDelivery)
        m_selfDelivery->setVisible(selfDelivery);
    // Parts the order never needed are null. A pending order off the phone with no self-delivery
    // step, for example, has the bottom countdown, approve and reject, and the other three are
    // skipped.
    for (QWidget* part : std::initializer_list<QWidget*> {m_topCountdown, m_bottomCountdown, m_approve, m_reject, m_ready, m_step}) {
        if (part)
            part->setVisible(m_online);
    }
}

void OrderCard::setSelected(bool selected)
{
    // The keeper calls this for each kept card on every pass; without the early return each
    // refresh would repaint the whole board.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update(); // only the outline shows it
}

// The buttons that carry the order forward show the work as loading, while reject and
// self-delivery are disabled. The flag is stored first because the click handlers read it.
void OrderCard::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    for (ui::AppButton* loading : {m_approve.data(), m_ready.data(), m_step.data()}) {
        if (loading)
            loading->setLoading(busy);
    }
    for (ui::AppButton* waiting : {m_reject.data(), m_selfDelivery.data()}) {
        if (waiting)
            waiting->setEnabled(!busy);
    }
}

void OrderCard::setOnline(bool online, bool selfDeliveryOffered)
{
    if (online == m_online && selfDeliveryOffered == m_offered)
        return;
    m_online = online;
    m_offered = selfDeliveryOffered;
    showOnlineParts();
    // Showing or hiding the self-delivery button changes the room the heading needs, while the
    // card's own size may stay the same and bring no resize event.
    fitTexts();
}

// Decides from size hints whether the source tag and the timer stand beside their neighbour or in
// the row beneath. A widget is moved only when its place changes, so repeated calls at one width
// leave the rows alone.
void OrderCard::fitTexts()
{
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    const int rowWidth = contentsRect().width() - margins.left() - margins.right();
    // Nothing can be fitted when the margins use up the width: 20 px less 12 on each side gives
    // -4.
    if (rowWidth <= 0)
        return;
    // The customer's name before the source tag: the tag gives way first, down to "Yemek…".
    if (m_sourceTag && m_customer && m_customerRow && m_tagRow) {
        // A layout's spacing can come back as -1 when neither it nor the style gives one; that
        // must not add room.
        const int gap = std::max(0, m_customerRow->spacing());
        // With a row of 200, a name of 120 and a gap of 6, the tag has 74: a tag needing at least
        // 50 stays beside the name. A name of 160 leaves 34, and the tag goes below.
        const int tagRoom = rowWidth - m_customer->sizeHint().width() - gap;
        const bool beside = m_customerRow->indexOf(m_sourceTag) >= 0;
        const bool fits = tagRoom >= m_sourceTag->minimumSizeHint().width();
        if (fits && !beside) {
            // Taking a widget out of a layout does not delete it or change its parent, so the tag
            // lives on as the card's child between the two calls.
            m_tagRow->removeWidget(m_sourceTag);
            m_customerRow->addWidget(m_sourceTag);
        } else if (!fits && beside) {
            // Not even the shortened tag fits beside the name: it goes under the name.
            m_customerRow->removeWidget(m_sourceTag);
            m_tagRow->addWidget(m_sourceTag, 0, Qt::AlignLeft);
        }
        // Set even when the tag stays where it is, since a new width or name changes its room.
        // Below the name it may use the whole row.
        m_sourceTag->setMaximumWidth(fits ? tagRoom : rowWidth);
    }
    // The code before the timer: without room for both on one line, the timer goes under it.
    if (m_code && m_timer && m_heading && m_timerRow) {
        int beside = m_timer->sizeHint().width();
        // Counts the spaces between the widgets of the heading: one between code and timer, and
        // one more with the self-delivery button. Code 60, timer 70, button 40 and two gaps of 6
        // need 182, which fits a row of 200.
        int gaps = 1;
        // isHidden asks about the button's own state. isVisible would also be false while the card
        // is not on screen yet, and the button's width would be left out.
        if (m_selfDelivery && !m_selfDelivery->isHidden() && m_heading->indexOf(m_selfDelivery) >= 0) {
            beside += m_selfDelivery->sizeHint().width();
            ++gaps;
        }
        const bool fits = m_code->sizeHint().width() + beside + gaps * std::max(0, m_heading->spacing()) <= rowWidth;
        const bool above = m_heading->indexOf(m_timer) >= 0;
        if (fits && !above) {
            m_timerRow->removeWidget(m_timer);
            // Place 1 is right after the code, which keeps the timer in front of a self-delivery
            // button already in the row.
            m_heading->insertWidget(1, m_timer);
        } else if (!fits && above) {
            m_heading->removeWidget(m_timer);
            m_timerRow->addWidget(m_timer, 0, Qt::AlignLeft);
        }
    }
}

void OrderCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Moving a part to another row can change the card's height and bring another resize. At an
    // unchanged width that call finds the parts in place, so it settles.
    fitTexts();
}

// Takes in what can change while the order's document stays the same: the customer's name, the
// courier's name and the arrival.
void OrderCard::refreshLookups(const cloud::Workspace& workspace)
{
    const QString name = workspace.customerName(m_order.raw);
    if (m_customer->text() != name) {
        m_customer->setText(name);
        // A longer or shorter name changes the room left for the source tag. The courier line
        // below shares no row with a movable part and needs no such call.
        fitTexts();
    }
    // Null when the card was made without a courier area.
    if (m_courierLine) {
        const QString line = courierLine(workspace, m_order);
        if (m_courierLine->text() != line)
            m_courierLine->setText(line);
    }
}

void OrderCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the card, so pressing on it and dragging off does not open the
    // order.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_actions.onOpen)
        m_actions.onOpen();
    QFrame::mouseReleaseEvent(event);
}

void OrderCard::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = ui::palette::hairline;
    double width = 1;
    // Selection wins over the pending tint, so a selected pending order shows the brand outline.
    if (m_selected) {
        border = ui::palette::brand;
        width = 2;
    } else if (m_pending) {
        border = ui::palette::withAlpha(ui::toneColours(core::StatusTone::warning).foreground, 0.5);
    }
    painter.setPen(QPen(border, width));
    painter.setBrush(ui::palette::surface);
    // Half the pen's width, 0.5 for the thin outline and 1 for the selected one, keeps either of
    // them inside the widget.
    const double inset = width / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), ui::currentTheme().radiusCard, ui::currentTheme().radiusCard);
    QFrame::paintEvent(event);
}

// ----- OrderCardKeeper

void OrderCardKeeper::begin(const cloud::Workspace& workspace)
{
    // Must run before the first card of a pass: card works with this pointer and the values read
    // here, so a pass reads each of them once from the workspace.
    m_workspace = &workspace;
    ++m_pass;
    m_lookups = workspace.lookupsRevision();
    m_online = workspace.online();
    m_offered = workspace.selfDeliveryOffered();
}

// A changed order arrives under a new stamp, finds an empty slot and gets a new card, while the
// old one goes in dropUnused. The actions, the phone flag and the parent count only when a card is
// made; a kept card ignores them.
OrderCard* OrderCardKeeper::card(quint64 stamp, const cloud::Order& order, bool selected, bool busy, const ActionsOf& actions, bool phone,
                                 QWidget* parent)
{
    Slot& slot = m_slots[stamp];
    // Without this mark dropUnused would remove the card at the end of the pass.
    slot.usedPass = m_pass;
    if (slot.card) {
        // The order is the same: the page's flags and the lookups are taken in place.
        slot.card->setSelected(selected);
        slot.card->setBusy(busy);
        slot.card->setOnline(m_online, m_offered);
        // The names are looked up again only when the workspace's revision has moved on since this
        // card last read them.
        if (slot.lookups != m_lookups) {
            slot.card->refreshLookups(*m_workspace);
            slot.lookups = m_lookups;
        }
        return slot.card;
    }
    slot.card = new OrderCard(*m_workspace, order, selected, busy, actions ? actions(order.raw) : OrderCardActions {}, phone, parent);
    // The constructor has just read the lookups, so the next pass need not repeat it.
    slot.lookups = m_lookups;
    return slot.card;
}

// Has to follow the card calls of the pass. A card last asked for in pass 7 goes at the end of
// pass 8, and a pass that asks for none, as on an empty board, removes them all.
void OrderCardKeeper::dropUnused()
{
    std::erase_if(m_slots, [this](const auto& entry) {
        if (entry.second.usedPass == m_pass)
            return false;
        ui::dropWidget(entry.second.card);
        return true;
    });
}

} // namespace features::orders
