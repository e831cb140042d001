#include "shell/alert_host.h"

#include "base/day_input.h"
#include "base/format.h"
#include "base/money.h"
#include "base/text.h"
#include "domain/order_facts.h"
#include "features/orders/order_cells.h"
#include "ui/alert_yield.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/figures.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/shell_icons.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace shell {

namespace {

// The tints of the alert kinds; order headers are always the danger red.
const QColor kOrderTint {0xB4, 0x2E, 0x2E};
const QColor kNoteBlue {0x2F, 0x4F, 0xA8};
const QColor kIntegrationAmber {0xA3, 0x5F, 0x00};
constexpr double kBorderOpacity = 0.55;
constexpr double kBorderWidth = 1.5;
constexpr int kCardRadius = 12;
constexpr int kElevationBlur = 16;
constexpr int kElevationOffset = 4;
constexpr int kIconSize = 18;

constexpr int kGap = 8;
constexpr int kWideFrom = 600;
constexpr int kWideColumn = 380;
constexpr int kWideRight = 16;
constexpr int kWideTop = 60;
constexpr int kNarrowSide = 8;
constexpr int kNarrowTop = 64;

int tapHeight(int desktop)
{
    return ui::isTouchDensity() ? 48 : desktop;
}

QColor tintOf(domain::DeliveryAlertKind kind)
{
    switch (kind) {
    case domain::DeliveryAlertKind::order:
        return kOrderTint;
    case domain::DeliveryAlertKind::message:
    case domain::DeliveryAlertKind::announcement:
        return kNoteBlue;
    case domain::DeliveryAlertKind::integration:
        return kIntegrationAmber;
    }
    return kNoteBlue;
}

QWidget* headerIcon(domain::DeliveryAlertKind kind, QWidget* parent)
{
    switch (kind) {
    case domain::DeliveryAlertKind::order:
        return new widgets::ShellGlyphView(widgets::ShellGlyph::bell, kIconSize, Qt::white, true, parent);
    case domain::DeliveryAlertKind::message:
        return new ui::IconView(ui::Icon::chat, kIconSize, Qt::white, parent);
    case domain::DeliveryAlertKind::announcement:
        return new widgets::ShellGlyphView(widgets::ShellGlyph::megaphone, kIconSize, Qt::white, false, parent);
    case domain::DeliveryAlertKind::integration:
        return new ui::IconView(ui::Icon::warning, kIconSize, Qt::white, parent);
    }
    return new ui::IconView(ui::Icon::info, kIconSize, Qt::white, parent);
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace

QString alertKindName(domain::DeliveryAlertKind kind)
{
    switch (kind) {
    case domain::DeliveryAlertKind::order:
        return QStringLiteral("order");
    case domain::DeliveryAlertKind::message:
        return QStringLiteral("message");
    case domain::DeliveryAlertKind::announcement:
        return QStringLiteral("announcement");
    case domain::DeliveryAlertKind::integration:
        return QStringLiteral("integration");
    }
    return QStringLiteral("order");
}

QString alertSlotKey(const domain::DeliveryAlert& alert)
{
    return QStringLiteral("alert-") + alertKindName(alert.kind) + QLatin1Char('-') + alert.id;
}

QString alertTimeText(const QDateTime& at)
{
    return core::istanbulClock(at);
}

QString alertOrderSummary(const cloud::Order& order)
{
    QStringList parts;
    qint64 count = 0;
    for (const cloud::OrderItem& item : order.items)
        count = saturatingAdd(count, item.quantity);
    if (count > 0)
        parts << QString::number(count) + QStringLiteral(" ürün");
    if (order.orderAmountKurus)
        parts << core::moneyOf(*order.orderAmountKurus);
    return parts.join(QStringLiteral(" · "));
}

// --- AlertCard -----------------------------------------------------------------------------

AlertCard::AlertCard(domain::DeliveryAlerts& alerts, domain::DeliveryAlertPtr alert, QWidget* parent)
    : QWidget(parent)
    , m_alerts(&alerts)
    , m_alert(std::move(alert))
    , m_tint(tintOf(m_alert->kind))
{
    setObjectName(QStringLiteral("alert-card-") + m_alert->id);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(kElevationBlur);
    shadow->setOffset(0, kElevationOffset);
    shadow->setColor(ui::palette::shadow());
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("alert-header-") + m_alert->id);
    m_header->setMinimumHeight(tapHeight(34));
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(12, 0, isNoteKind() ? 0 : 12, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(headerIcon(m_alert->kind, m_header), 0, Qt::AlignVCenter);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(14, 10, 14, 12);
    body->setSpacing(6);
    if (m_alert->kind == domain::DeliveryAlertKind::order)
        buildOrder(body);
    else
        buildNote(body);

    auto* title = new ui::ElidedLabel(m_title, m_header);
    title->setObjectName(QStringLiteral("alert-title-") + m_alert->id);
    QFont titleFont = ui::appFont(12, QFont::ExtraBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    title->setFont(titleFont);
    title->setColour(Qt::white);
    headerRow->addWidget(title, 1, Qt::AlignVCenter);
    auto* time = ui::plainLabel(alertTimeText(m_alert->at), ui::appFont(12, QFont::DemiBold), Qt::white, m_header);
    time->setObjectName(QStringLiteral("alert-time-") + m_alert->id);
    headerRow->addWidget(time, 0, Qt::AlignVCenter);
    if (isNoteKind()) {
        const QPointer<domain::DeliveryAlerts> owner(m_alerts);
        const domain::DeliveryAlertPtr shown = m_alert;
        auto* close = new ui::AppIconButton(
            ui::Icon::close, QStringLiteral("Kapat"),
            [owner, shown] {
                if (owner)
                    owner->dismiss(shown);
            },
            m_header);
        close->setObjectName(QStringLiteral("alert-close-") + m_alert->id);
        close->setAccessibleName(QStringLiteral("Kapat"));
        close->setIconColour(Qt::white);
        close->setFixedSize(tapHeight(34), tapHeight(34));
        headerRow->addWidget(close, 0, Qt::AlignVCenter);
    }

    column->addWidget(m_header);
    column->addLayout(body);

    // Read out as one unit; a reader announces a new card when it appears.
    setAccessibleName(m_title);
    setAccessibleDescription(alertTimeText(m_alert->at));
}

bool AlertCard::isNoteKind() const
{
    return m_alert->kind != domain::DeliveryAlertKind::order;
}

QColor AlertCard::headerColour() const
{
    return m_alert->kind == domain::DeliveryAlertKind::order ? kOrderTint : m_tint;
}

void AlertCard::buildOrder(QVBoxLayout* body)
{
    const QString id = m_alert->id;
    const std::optional<cloud::Order> order = m_alerts ? m_alerts->orderOf(*m_alert) : std::nullopt;
    const bool waiting = order && domain::pendingMarketplace(order->raw);
    m_title = waiting ? QStringLiteral("YENİ SİPARİŞ · ONAY BEKLİYOR") : QStringLiteral("YENİ SİPARİŞ");

    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    auto* source = new ui::ElidedLabel(order ? domain::orderSourceName(order->raw) : QStringLiteral("Sipariş"), this);
    source->setObjectName(QStringLiteral("alert-source-") + id);
    source->setFont(ui::appFont(14, QFont::Bold));
    source->setColour(ui::palette::ink);
    first->addWidget(source, 1);
    if (order) {
        auto* label = ui::plainLabel(QStringLiteral("#") + domain::orderLabel(order->raw), ui::tabularFigures(ui::appFont(13, QFont::DemiBold)),
                                     ui::palette::muted, this);
        label->setObjectName(QStringLiteral("alert-label-") + id);
        first->addWidget(label, 0);
    }
    body->addLayout(first);

    if (order) {
        const QString summary = alertOrderSummary(*order);
        if (!summary.isEmpty()) {
            auto* line = ui::plainLabel(summary, ui::appFont(13, QFont::Medium), ui::palette::muted, this);
            line->setObjectName(QStringLiteral("alert-summary-") + id);
            body->addWidget(line);
        }
        body->addWidget(new features::orders::DecisionCountdown(*order, this));
    }

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    const QPointer<domain::DeliveryAlerts> owner(m_alerts);
    std::function<void()> openOrder;
    if (m_alerts && m_alerts->actions() && m_alerts->actions()->openOrder) {
        const auto action = m_alerts->actions()->openOrder;
        openOrder = [action, id] { action(id); };
    }
    auto* open = new ui::AppButton(QStringLiteral("Siparişe git"), openOrder, ui::ButtonTone::primary, this);
    open->setObjectName(QStringLiteral("alert-open-") + id);
    open->setLeadingIcon(ui::Icon::arrowForward);
    buttons->addWidget(open, 1);
    auto* seen = new ui::AppButton(
        QStringLiteral("Gördüm"),
        [owner, id] {
            if (owner)
                owner->acknowledge(id);
        },
        ui::ButtonTone::secondary, this);
    seen->setObjectName(QStringLiteral("alert-seen-") + id);
    buttons->addWidget(seen, 0);
    body->addLayout(buttons);
}

void AlertCard::buildNote(QVBoxLayout* body)
{
    const QString id = m_alert->id;
    m_title = core::trUpper(m_alert->title);
    if (!m_alert->subtitle.isEmpty()) {
        auto* subtitle = new ui::WrappedText(m_alert->subtitle, 2, this);
        subtitle->setObjectName(QStringLiteral("alert-subtitle-") + id);
        subtitle->setFont(ui::appFont(13, QFont::Bold));
        subtitle->setColour(ui::palette::ink);
        body->addWidget(subtitle);
    }
    if (m_alert->body) {
        auto* text = new ui::WrappedText(*m_alert->body, 3, this);
        text->setObjectName(QStringLiteral("alert-body-") + id);
        text->setFont(ui::appFont(13, QFont::Medium));
        text->setColour(ui::palette::muted);
        body->addWidget(text);
    }

    std::function<void()> action;
    QString label;
    if (m_alerts && m_alerts->actions()) {
        const domain::DeliveryAlertActions& actions = *m_alerts->actions();
        switch (m_alert->kind) {
        case domain::DeliveryAlertKind::message:
            label = QStringLiteral("Mesajı aç");
            if (actions.openOrderMessages) {
                const auto open = actions.openOrderMessages;
                const std::optional<QString> orderId = m_alert->orderId;
                action = [open, orderId] { open(orderId); };
            }
            break;
        case domain::DeliveryAlertKind::announcement:
            label = QStringLiteral("Duyuruyu aç");
            action = actions.openAnnouncements;
            break;
        case domain::DeliveryAlertKind::integration:
            label = QStringLiteral("Pazaryerlerini aç");
            action = actions.integrations();
            break;
        case domain::DeliveryAlertKind::order:
            break;
        }
    }
    if (!action)
        return;
    const QPointer<domain::DeliveryAlerts> owner(m_alerts);
    const domain::DeliveryAlertPtr shown = m_alert;
    // The note goes first, so the page it opens is not covered by it.
    auto* button = new ui::AppButton(
        label,
        [owner, shown, action] {
            if (owner)
                owner->dismiss(shown);
            action();
        },
        ui::ButtonTone::secondary, this);
    button->setObjectName(QStringLiteral("alert-action-") + id);
    body->addWidget(button, 0, Qt::AlignLeft);
}

void AlertCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, kCardRadius, kCardRadius);
    painter.fillPath(shape, ui::palette::surface);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(QRectF(0, 0, width(), m_header->geometry().bottom() + 1), headerColour());
    painter.restore();
    painter.setPen(QPen(ui::palette::withAlpha(m_tint, kBorderOpacity), kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

// --- MoreChip ------------------------------------------------------------------------------

MoreChip::MoreChip(int count, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent)
    , m_count(count)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("alert-more"));
    setText(QStringLiteral("+") + QString::number(count) + QStringLiteral(" daha"));
    setAccessibleName(text());
    setFont(ui::appFont(13, QFont::Bold));
    setCursor(Qt::PointingHandCursor);
    setEnabled(static_cast<bool>(m_onTap));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

QSize MoreChip::sizeHint() const
{
    const int h = tapHeight(32);
    return {fontMetrics().horizontalAdvance(text()) + 28, h};
}

void MoreChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::palette::dark);
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// --- Entrance ------------------------------------------------------------------------------

Entrance::Entrance(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    m_animation->setDuration(kDurationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setProgress(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        setProgress(1);
        // A finished entrance leaves nothing between the card and the screen.
        setGraphicsEffect(nullptr);
    });
    m_animation->start();
}

bool Entrance::animating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void Entrance::setProgress(double progress)
{
    m_progress = progress;
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect()))
        fade->setOpacity(progress);
    placeCard();
}

void Entrance::setCard(QWidget* card)
{
    if (m_card == card)
        return;
    if (QWidget* old = m_card.data()) {
        // The old card may hold the button whose press brought us here.
        old->removeEventFilter(this);
        ui::dropWidget(old);
    }
    m_card = card;
    if (card) {
        card->setParent(this);
        card->installEventFilter(this);
        card->show();
    }
    updateGeometry();
    placeCard();
}

int Entrance::heightForWidth(int width) const
{
    if (!m_card)
        return 0;
    return m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
}

QSize Entrance::sizeHint() const
{
    if (!m_card)
        return {0, 0};
    const int w = m_card->sizeHint().width();
    return {w, heightForWidth(w)};
}

QSize Entrance::minimumSizeHint() const
{
    return m_card ? QSize(m_card->minimumSizeHint().width(), 0) : QSize(0, 0);
}

void Entrance::resizeEvent(QResizeEvent*)
{
    placeCard();
}

bool Entrance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_card && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeCard();
    }
    return false;
}

void Entrance::placeCard()
{
    if (!m_card)
        return;
    const int offset = static_cast<int>(std::lround(-kRise * (1.0 - m_progress)));
    m_card->setGeometry(0, offset, width(), std::max(heightForWidth(width()), height()));
}

// --- AlertHost -----------------------------------------------------------------------------

AlertHost::AlertHost(QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("alert-overlay"));
    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("alert-host"));
    m_column->hide();
    m_column->installEventFilter(this);
    auto* columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(kGap);
    // The cards scroll inside a view as high as the first one: the stack takes the same room
    // however many alerts there are, and the room a page keeps for it stays small.
    m_cardsView = new QScrollArea(m_column);
    m_cardsView->setObjectName(QStringLiteral("alert-cards"));
    m_cardsView->setFrameShape(QFrame::NoFrame);
    m_cardsView->setWidgetResizable(true);
    m_cardsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardsView->setAttribute(Qt::WA_TranslucentBackground);
    m_cardsView->viewport()->setAutoFillBackground(false);
    auto* cards = new QWidget(m_cardsView);
    cards->setAutoFillBackground(false);
    m_columnLayout = new QVBoxLayout(cards);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    m_cardsView->setWidget(cards);
    cards->installEventFilter(this);
    columnLayout->addWidget(m_cardsView);
    m_moreRow = new QHBoxLayout();
    m_moreRow->setContentsMargins(0, 0, 0, 0);
    m_moreRow->addStretch(1);
    columnLayout->addLayout(m_moreRow);
    if (child)
        setChild(child);

    connect(&ui::AlertObstacles::instance(), &ui::AlertObstacles::changed, this, &AlertHost::schedulePlace);

    domain::DeliveryAlertsCurrent& source = domain::DeliveryAlerts::current();
    connect(&source, &domain::DeliveryAlertsCurrent::changed, this, &AlertHost::rebind);
    bind(source.value());
    refresh();
}

AlertHost::~AlertHost()
{
    // The child (the routes, with the shell that owns the live alerts) is destroyed after this
    // destructor has run; its alerts clearing `DeliveryAlerts.current` must not reach a host
    // that is half gone.
    disconnect(&domain::DeliveryAlerts::current(), nullptr, this, nullptr);
    disconnect(m_boundChanged);
    disconnect(m_boundDestroyed);
    if (QWidget* child = m_child.data()) {
        child->removeEventFilter(this);
        delete child;
    }
}

void AlertHost::setChild(QWidget* child)
{
    if (m_child == child)
        return;
    if (QWidget* old = m_child.data()) {
        old->removeEventFilter(this);
        old->deleteLater();
    }
    m_child = child;
    if (!child)
        return;
    ui::adoptOverlaidChild(this, child);
    m_column->raise();
}

void AlertHost::bind(domain::DeliveryAlerts* alerts)
{
    if (alerts == m_bound.data())
        return;
    disconnect(m_boundChanged);
    disconnect(m_boundDestroyed);
    m_bound = alerts;
    if (!alerts)
        return;
    m_boundChanged = connect(alerts, &domain::DeliveryAlerts::changed, this, &AlertHost::refresh);
    // An instance that goes away without being disposed of still takes its cards with it.
    m_boundDestroyed = connect(alerts, &QObject::destroyed, this, [this] { refresh(); });
}

void AlertHost::rebind()
{
    bind(domain::DeliveryAlerts::current().value());
    refresh();
}

void AlertHost::refresh()
{
    std::vector<domain::DeliveryAlertPtr> alerts;
    domain::DeliveryAlerts* instance = m_bound.data();
    if (instance && !instance->isDisposed())
        alerts = instance->alerts();

    ui::detachItems(m_columnLayout); // the slots themselves stay: their keys decide what is kept

    std::map<QString, QPointer<Entrance>> kept;
    m_order.clear();
    const std::size_t shown = std::min<std::size_t>(alerts.size(), kMaxCards);
    for (std::size_t i = 0; i < shown; ++i) {
        const domain::DeliveryAlertPtr& alert = alerts[i];
        const QString key = alertSlotKey(*alert);
        QPointer<Entrance> slot;
        if (auto it = m_slots.find(key); it != m_slots.end() && it->second)
            slot = it->second;
        else {
            slot = new Entrance(m_columnLayout->parentWidget());
            slot->setObjectName(key);
        }
        slot->setCard(new AlertCard(*instance, alert, slot));
        slot->show();
        if (i > 0)
            m_columnLayout->addSpacing(kGap);
        m_columnLayout->addWidget(slot);
        kept[key] = slot;
        m_order.push_back(key);
    }
    for (auto& [key, slot] : m_slots) {
        if (slot && !kept.count(key)) {
            ui::dropWidget(slot);
        }
    }
    m_slots = std::move(kept);

    if (QWidget* old = m_more.data()) {
        m_moreRow->removeWidget(old);
        ui::dropWidget(old);
    }
    m_more = nullptr;
    if (alerts.size() > static_cast<std::size_t>(kMaxCards)) {
        std::function<void()> openOrders;
        if (instance->actions() && instance->actions()->openOrders)
            openOrders = instance->actions()->openOrders;
        m_more = new MoreChip(static_cast<int>(alerts.size()) - kMaxCards, std::move(openOrders), m_column);
        m_moreRow->addWidget(m_more);
        m_more->show();
    }

    m_hasAlerts = !alerts.empty();
    placeColumn();
    m_column->raise();
}

std::vector<Entrance*> AlertHost::cardSlots() const
{
    std::vector<Entrance*> result;
    for (const QString& key : m_order) {
        if (auto it = m_slots.find(key); it != m_slots.end() && it->second)
            result.push_back(it->second);
    }
    return result;
}

void AlertHost::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
    placeColumn();
}

bool AlertHost::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_column || watched == m_cardsView->widget()) && event->type() == QEvent::LayoutRequest) {
        placeColumn();
    } else if (watched == m_child && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ZOrderChange)) {
        // Dialogs opened inside the child raise themselves; the cards stay above them.
        QMetaObject::invokeMethod(
            this, [this] { m_column->raise(); }, Qt::QueuedConnection);
    }
    return false;
}

void AlertHost::schedulePlace()
{
    if (m_placePending)
        return;
    m_placePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_placePending = false;
            placeColumn();
        },
        Qt::QueuedConnection);
}

int AlertHost::cardsViewHeight(int width) const
{
    const std::vector<Entrance*> shown = cardSlots();
    if (shown.empty())
        return 0;
    // The first card is seen whole; the view scrolls to the others.
    return shown.front()->heightForWidth(width - cardsBarWidth());
}

int AlertHost::cardsBarWidth() const
{
    return m_order.size() > 1 ? m_cardsView->verticalScrollBar()->sizeHint().width() : 0;
}

void AlertHost::placeColumn()
{
    const bool wide = width() >= kWideFrom;
    const int columnWidth = wide ? kWideColumn : std::max(0, width() - 2 * kNarrowSide);
    const int x = wide ? width() - kWideRight - kWideColumn : kNarrowSide;
    const Qt::ScrollBarPolicy bar = m_order.size() > 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (m_cardsView->verticalScrollBarPolicy() != bar)
        m_cardsView->setVerticalScrollBarPolicy(bar);
    const int viewHeight = cardsViewHeight(columnWidth);
    if (m_cardsView->height() != viewHeight || m_cardsView->minimumHeight() != viewHeight)
        m_cardsView->setFixedHeight(viewHeight);
    const int h = viewHeight + (m_more ? kGap + m_more->sizeHint().height() : 0);
    const std::vector<ui::AlertObstacle> marks = ui::AlertObstacles::instance().obstacles();
    auto applies = [this](QWidget* widget) { return widget && widget != this && widget->isVisible() && widget->window() == window(); };
    auto areaOf = [this](QWidget* widget) { return QRect(mapFromGlobal(widget->mapToGlobal(QPoint(0, 0))), widget->size()); };
    // On narrow windows a full page pushed over the shell (it starts at the window's top) has
    // the cards at its top, with the page below them, rather than a band above them as well.
    bool fullPageMakesRoom = false;
    for (const ui::AlertObstacle& mark : marks) {
        QWidget* widget = mark.widget.data();
        fullPageMakesRoom = fullPageMakesRoom || (mark.how == ui::AlertYield::makeRoom && applies(widget) && areaOf(widget).top() <= 0);
    }
    const int y = wide ? kWideTop : (fullPageMakesRoom ? kNarrowSide : kNarrowTop);
    QRect target(x, y, columnWidth, h);
    // The cards keep their corner unless that covers what the user is working in: a modal
    // dialog hides them until it closes; a side panel moves them to its left, or hides them when
    // there is no room there; a page keeps their room free.
    bool yielding = false;
    bool displaced = false;
    for (const ui::AlertObstacle& mark : marks) {
        QWidget* widget = mark.widget.data();
        if (!applies(widget) || mark.how == ui::AlertYield::makeRoom)
            continue;
        if (mark.how == ui::AlertYield::hide) {
            yielding = true;
            continue;
        }
        const QRect area = areaOf(widget);
        if (!area.intersects(target))
            continue;
        const int left = area.left() - kWideRight - target.width();
        if (left >= kNarrowSide)
            target.moveLeft(left);
        else
            displaced = true;
    }
    if (m_column->geometry() != target)
        m_column->setGeometry(target);
    m_column->setVisible(m_hasAlerts && !yielding && !displaced);

    // The room each page keeps: a band across its top down to the cards' bottom, so it keeps its
    // whole width (the board's columns, a table's check) and no control of it lies under a card.
    // The stack's height does not follow the number of alerts, so the band stays small. It stays
    // while a modal dialog hides the cards, so the page does not move under the dialog; the room
    // a page keeps now is part of its area, so the cards are measured against its whole area.
    for (const ui::AlertObstacle& mark : marks) {
        QWidget* widget = mark.widget.data();
        if (!widget || mark.how != ui::AlertYield::makeRoom)
            continue;
        QMargins room;
        if (m_hasAlerts && !displaced && applies(widget)) {
            const QRect area = areaOf(widget);
            if (area.intersects(target))
                room.setTop(std::max(0, target.bottom() + 1 - area.top() + kGap));
        }
        ui::setAlertRoom(widget, room);
    }
}

} // namespace shell
