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
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace features {

namespace {

constexpr qint64 kTimerRebuildMs = 20'000;

QString idOf(const Json& order)
{
    return core::textAt(order, "id");
}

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
        if (!m_framed)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::palette::hairline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    bool m_framed;
};

} // namespace

QString courierLine(const core::Workspace& workspace, const Json& order)
{
    if (core::isSelfDeliveryOrder(order))
        return core::textAt(order, "status") == QLatin1String("PICKED_UP") ? QStringLiteral("Kendiniz · Yolda")
                                                                          : QStringLiteral("Kendiniz · Yola çıkmadı");
    if (const auto label = core::marketplaceFulfillmentLabel(order))
        return *label;
    if (core::textAt(order, "activeCourierId").isEmpty())
        return QStringLiteral("Kurye bekleniyor");
    const QString name = workspace.courierName(order);
    const auto arrival = workspace.cardArrival(order);
    if (!arrival)
        return name;
    const QString value = arrival->value();
    if (value == QStringLiteral("Şimdi"))
        return name + QStringLiteral(" · restoranda");
    if (value == QStringLiteral("Hesaplanıyor"))
        return name + QStringLiteral(" · geliyor");
    return name + QStringLiteral(" · ") + value + QStringLiteral(" içinde");
}

OrderCard::OrderCard(const core::Workspace& workspace, const Json& order, bool selected, bool busy, OrderCardActions actions, bool phone,
                     QWidget* parent)
    : QFrame(parent)
    , m_order(order)
    , m_selected(selected)
    , m_busy(busy)
    , m_pending(core::pendingMarketplace(order))
    , m_actions(std::move(actions))
{
    const QString id = idOf(order);
    setObjectName(QStringLiteral("order-") + id);
    setCursor(Qt::PointingHandCursor);
    const bool online = workspace.online();
    const auto column = core::boardColumn(order);
    const auto step = core::selfDeliveryNextStep(order);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    const bool countdownOnTop = phone && m_pending && online;
    if (countdownOnTop)
        layout->addWidget(new DecisionCountdown(order));

    // heading
    auto* heading = new QHBoxLayout;
    // A long order code gives way in a narrow column; the buttons beside it stay whole.
    auto* label = new ui::ElidedLabel(QLatin1Char('#') + core::orderLabel(order));
    label->setFont(ui::appFont(14, QFont::Bold));
    label->setColour(ui::palette::ink);
    heading->addWidget(label, 1);
    heading->addWidget(new ui::Ticking(kTimerRebuildMs, [order] { return new TimerChip(order); }));
    if (core::offersSelfDelivery(workspace.selfDeliveryOffered(), order) && online) {
        auto* own = new ui::AppButton(QStringLiteral("KG"), m_actions.onSelfDelivery, ui::ButtonTone::secondary);
        own->setButtonSize(ui::ButtonSize::small);
        own->setToolTip(QStringLiteral("Kendim Götüreceğim"));
        own->setObjectName(QStringLiteral("self-delivery-") + id);
        own->setEnabled(!busy);
        own->setMinimumWidth(own->sizeHint().width());
        heading->addWidget(own);
    }
    layout->addLayout(heading);

    auto* customer = new QHBoxLayout;
    m_customer = new ui::ElidedLabel(workspace.customerName(order));
    m_customer->setObjectName(QStringLiteral("customer-") + id);
    customer->addWidget(m_customer, 1);
    customer->addWidget(new SourceTag(order));
    layout->addLayout(customer);

    auto* addressRow = new QHBoxLayout;
    auto* address = new ui::ElidedLabel(core::address(order));
    address->setColour(ui::palette::muted);
    addressRow->addWidget(address, 1);
    if (const auto distance = core::orderDistanceLabel(order))
        addressRow->addWidget(new OrderDistance(order, *distance));
    layout->addLayout(addressRow);

    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(ui::plainLabel(core::money(core::field(order, "orderAmountKurus")), ui::appFont(13, QFont::Bold), ui::palette::ink));
    auto* collection = ui::plainLabel(core::collectionMethodLabel(core::field(order, "collectionMethod")),
                                      ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
    collection->setObjectName(QStringLiteral("collection-") + id);
    amountRow->addWidget(collection);
    amountRow->addStretch(1);
    layout->addLayout(amountRow);

    // courier area
    const auto fulfilment = core::marketplaceFulfillmentLabel(order);
    const bool hasCourier = !core::textAt(order, "activeCourierId").isEmpty();
    const bool showCourierArea = column == core::BoardColumn::ready
        || (column != core::BoardColumn::pending && (fulfilment || hasCourier || core::isSelfDeliveryOrder(order)));
    if (showCourierArea) {
        auto* courier = new CourierBox(column == core::BoardColumn::ready);
        auto* courierRow = new QHBoxLayout(courier);
        courierRow->setContentsMargins(column == core::BoardColumn::ready ? 8 : 0, 4, 4, 4);
        const QColor lineColour = fulfilment ? ui::toneColours(core::StatusTone::warning).foreground
                                             : (hasCourier ? ui::palette::ink : ui::palette::muted);
        m_courierLine = ui::plainLabel(courierLine(workspace, order), ui::appFont(ui::TextStyle::bodySmall), lineColour);
        m_courierLine->setObjectName(QStringLiteral("courier-line-") + id);
        courierRow->addWidget(m_courierLine, 1);
        if (column == core::BoardColumn::ready) {
            courier->setObjectName(QStringLiteral("courier-") + id);
            if (m_actions.onMessage && core::showsCourier(order)) {
                auto* message = new ui::AppButton(QStringLiteral("Mesaj"), m_actions.onMessage, ui::ButtonTone::ghost);
                message->setButtonSize(ui::ButtonSize::small);
                message->setLeadingIcon(ui::Icon::chat);
                message->setObjectName(QStringLiteral("message-") + id);
                courierRow->addWidget(message);
            }
        }
        layout->addWidget(courier);
    }

    if (column == core::BoardColumn::transit || !core::field(order, "returnFlow").is_null())
        layout->addWidget(new ui::StatusPill(core::orderStatus(order), core::orderTone(order)), 0, Qt::AlignLeft);
    if (auto* badge = marketplaceIssueBadge(order, false))
        layout->addWidget(badge, 0, Qt::AlignLeft);

    // actions
    if (!step || !online) {
        if (m_pending && online) {
            if (!countdownOnTop)
                layout->addWidget(new DecisionCountdown(order));
            auto* row = new QHBoxLayout;
            auto* approve = new ui::AppButton(QStringLiteral("Onayla"), [this] {
                if (!m_busy && m_actions.onDecide)
                    m_actions.onDecide(true);
            });
            approve->setLeadingIcon(ui::Icon::check);
            approve->setObjectName(QStringLiteral("approve-") + id);
            approve->setLoading(busy);
            auto* reject = new ui::AppButton(QStringLiteral("Reddet"), [this] {
                if (m_actions.onDecide)
                    m_actions.onDecide(false);
            }, ui::ButtonTone::secondary);
            reject->setObjectName(QStringLiteral("reject-") + id);
            reject->setEnabled(!busy);
            row->addWidget(approve, 1);
            row->addWidget(reject, phone ? 1 : 0);
            layout->addLayout(row);
        } else if (core::canPrepare(order) && column == core::BoardColumn::preparing && online) {
            auto* ready = new ui::AppButton(QStringLiteral("Hazır"), [this] {
                if (!m_busy && m_actions.onReady)
                    m_actions.onReady();
            });
            ready->setLeadingIcon(ui::Icon::check);
            ready->setFullWidth(true);
            ready->setObjectName(QStringLiteral("ready-") + id);
            ready->setLoading(busy);
            layout->addWidget(ready);
        }
    } else {
        const QString next = *step;
        auto* stepButton = new ui::AppButton(core::selfDeliveryStepLabel(next), [this, next] {
            if (!m_busy && m_actions.onSelfDeliveryStep)
                m_actions.onSelfDeliveryStep(next);
        });
        stepButton->setLeadingIcon(ui::Icon::check);
        stepButton->setFullWidth(true);
        stepButton->setObjectName(QStringLiteral("self-delivery-step-") + id);
        stepButton->setLoading(busy);
        layout->addWidget(stepButton);
    }
}

void OrderCard::refreshLookups(const core::Workspace& workspace)
{
    const QString name = workspace.customerName(m_order);
    if (m_customer->text() != name)
        m_customer->setText(name);
    if (m_courierLine) {
        const QString line = courierLine(workspace, m_order);
        if (m_courierLine->text() != line)
            m_courierLine->setText(line);
    }
}

void OrderCard::mouseReleaseEvent(QMouseEvent* event)
{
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
    if (m_selected) {
        border = ui::palette::brand;
        width = 2;
    } else if (m_pending) {
        border = ui::palette::withAlpha(ui::toneColours(core::StatusTone::warning).foreground, 0.5);
    }
    painter.setPen(QPen(border, width));
    painter.setBrush(ui::palette::surface);
    const double inset = width / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), ui::currentTheme().radiusCard, ui::currentTheme().radiusCard);
    QFrame::paintEvent(event);
}

} // namespace features
