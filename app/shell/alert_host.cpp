/*
 * Shows the live delivery alerts as cards floating over a child widget. AlertHost follows the
 * current DeliveryAlerts object and rebuilds its column at each change: one Entrance slot per
 * alert up to a limit, then a chip counting the rest. A slot is found again by its key, so a card
 * that stays keeps its place and does not fade in twice. The slot animates its AlertCard and owns
 * the PressGuard that holds back presses for a short while after the card appears or moves. The
 * column is masked to the cards and the chip, so the page stays usable between them.
 */
#include "shell/alert_host.h"

#include "base/clock.h"
#include "base/day_input.h"
#include "base/format.h"
#include "base/money.h"
#include "base/text.h"
#include "domain/order_facts.h"
#include "features/orders/order_cells.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/figures.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/shell_icons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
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

constexpr int kWideFrom = 600;
constexpr int kWideColumn = 380;
constexpr int kWideRight = 16;
constexpr int kWideTop = 60;
constexpr int kNarrowSide = 8;
constexpr int kNarrowTop = 64;

// On touch screens the height is 48 whatever the desktop value.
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
    // Reached just by a value outside the enum; the switch has no default so that the compiler can
    // warn about a kind that was forgotten.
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

// Adds without overflowing. A sum can overflow only when both numbers have the same sign, so the
// sign of `b` tells which limit to stop at: the maximum plus 1 stays the maximum.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// A card is read out as one unit, and a screen reader announces it when it appears: it stands
// for a notification on the accessibility bus, with its texts and buttons inside it.
class AlertCardAccessible final : public QAccessibleWidget {
public:
    explicit AlertCardAccessible(QWidget* card)
        : QAccessibleWidget(card, QAccessible::Notification)
    {
    }
};

// Qt asks installed factories with a class name. Returning null for others leaves them to their
// usual interface. The string must follow the class if it is renamed or moved to another
// namespace, or cards lose their notification role.
QAccessibleInterface* alertCardFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("shell::AlertCard") && object && object->isWidgetType())
        return new AlertCardAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installAlertCardAccessible()
{
    // The static initialiser runs once, so creating many cards installs the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(alertCardFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// The events that begin a press on a button. A quick second click arrives as a double click and
// not as a press, so it has to be listed too. Releases are left out: a button that never saw the
// press does not click on release.
bool isPress(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        return true;
    case QEvent::KeyPress: {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
    }
    default:
        return false;
    }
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

// The kind is part of the key, so a message and an order with the same id get separate slots: id
// 42 gives "alert-message-42" and "alert-order-42".
QString alertSlotKey(const domain::DeliveryAlert& alert)
{
    return QStringLiteral("alert-") + alertKindName(alert.kind) + QLatin1Char('-') + alert.id;
}

QString alertTimeText(const QDateTime& at)
{
    return core::istanbulClock(at);
}

// Quantities of 2 and 1 give "3 ürün", followed by the amount if the order has one. A part that is
// missing is left out together with its separator, and with neither the result is empty, which
// syncOrder uses to hide the label.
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

// --- PressGuard ----------------------------------------------------------------------------

PressGuard::PressGuard(QObject* parent)
    : QObject(parent)
    , m_since(core::Clock::current().monotonicMs())
{
}

// Starts the waiting time again; until kSettleMs have passed, presses on the watched buttons are
// swallowed.
void PressGuard::restart()
{
    m_since = core::Clock::current().monotonicMs();
}

bool PressGuard::open() const
{
    // The monotonic clock keeps the wait right when the computer's time is changed.
    return core::Clock::current().monotonicMs() - m_since >= kSettleMs;
}

// Covers the root, if it is a button itself, and the buttons below it at this moment. A button
// created later needs its own call, as in syncNote. Watching a button twice does no harm, since Qt
// keeps an event filter object once per target.
void PressGuard::watch(QWidget* root)
{
    if (!root)
        return;
    if (qobject_cast<QAbstractButton*>(root))
        root->installEventFilter(this);
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        button->installEventFilter(this);
}

bool PressGuard::eventFilter(QObject*, QEvent* event)
{
    // Swallowed, not passed on: the press was meant for what lay here before the card came.
    return isPress(event) && !open();
}

// --- AlertCard -----------------------------------------------------------------------------

AlertCard::AlertCard(domain::DeliveryAlerts& alerts, domain::DeliveryAlertPtr alert, QWidget* parent)
    : QWidget(parent)
    , m_alerts(&alerts)
    , m_alert(std::move(alert))
    , m_tint(tintOf(m_alert->kind))
{
    // Comes before the card is first shown, so that the accessible interface made for it is
    // already the notification one.
    installAlertCardAccessible();
    setObjectName(QStringLiteral("alert-card-") + m_alert->id);
    // The whole background is drawn in paintEvent, so the style sheet must not paint one as well.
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
    // Notes end in a close button that reaches the right edge; an order header has none and needs
    // the margin there.
    headerRow->setContentsMargins(12, 0, isNoteKind() ? 0 : 12, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(headerIcon(m_alert->kind, m_header), 0, Qt::AlignVCenter);

    m_titleLabel = new ui::ElidedLabel(QString(), m_header);
    m_titleLabel->setObjectName(QStringLiteral("alert-title-") + m_alert->id);
    QFont titleFont = ui::appFont(12, QFont::ExtraBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setColour(Qt::white);
    headerRow->addWidget(m_titleLabel, 1, Qt::AlignVCenter);
    auto* time = ui::plainLabel(alertTimeText(m_alert->at), ui::appFont(12, QFont::DemiBold), Qt::white, m_header);
    time->setObjectName(QStringLiteral("alert-time-") + m_alert->id);
    headerRow->addWidget(time, 0, Qt::AlignVCenter);
    if (isNoteKind()) {
        // The callback holds its own guarded pointer and its own reference to the alert, so it
        // uses nothing of the card, and pressing the button after the alerts object is gone does
        // nothing.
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

    m_body = new QVBoxLayout();
    m_body->setContentsMargins(14, 10, 14, 12);
    m_body->setSpacing(6);
    if (m_alert->kind == domain::DeliveryAlertKind::order)
        buildOrder(m_body);
    else
        buildNote(m_body);

    column->addWidget(m_header);
    column->addLayout(m_body);
    // The builders create widgets that are partly empty. This first sync fills them, so it has to
    // come after both the header and the body exist.
    sync();
}

bool AlertCard::isNoteKind() const
{
    return m_alert->kind != domain::DeliveryAlertKind::order;
}

QColor AlertCard::headerColour() const
{
    return m_alert->kind == domain::DeliveryAlertKind::order ? kOrderTint : m_tint;
}

// Runs once at construction and again whenever the host refreshes a card that stays. The first
// step sets the title and the texts that the two steps after it read.
void AlertCard::sync()
{
    if (m_alert->kind == domain::DeliveryAlertKind::order)
        syncOrder();
    else
        syncNote();
    m_titleLabel->setText(m_title);
    syncAccessibleText();
}

// Gathers the visible texts into one name and one description, so that the card is read as a unit.
// The name holds title and time; an order's description holds source, order label and summary.
void AlertCard::syncAccessibleText()
{
    QStringList lines;
    if (m_alert->kind == domain::DeliveryAlertKind::order) {
        QString first = m_source->text();
        // isHidden() is asked and not isVisible(), which is false for each child as long as the
        // card itself has not been shown.
        if (!m_orderLabel->isHidden())
            first += QLatin1Char(' ') + m_orderLabel->text();
        lines << first;
        if (!m_summary->isHidden())
            lines << m_summary->text();
    } else {
        lines = m_noteLines;
    }
    const QString name = m_title + QStringLiteral(", ") + alertTimeText(m_alert->at);
    // Set only on a real change, because setting the same text again would still send a change
    // event to assistive tools.
    if (accessibleName() != name)
        setAccessibleName(name);
    const QString description = lines.join(QStringLiteral(". "));
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
}

// Creates the widgets without content; syncOrder fills them from the order's current state.
void AlertCard::buildOrder(QVBoxLayout* body)
{
    const QString id = m_alert->id;
    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    m_source = new ui::ElidedLabel(QString(), this);
    m_source->setObjectName(QStringLiteral("alert-source-") + id);
    m_source->setFont(ui::appFont(14, QFont::Bold));
    m_source->setColour(ui::palette::ink);
    first->addWidget(m_source, 1);
    m_orderLabel = ui::plainLabel(QString(), ui::tabularFigures(ui::appFont(13, QFont::DemiBold)), ui::palette::muted, this);
    m_orderLabel->setObjectName(QStringLiteral("alert-label-") + id);
    first->addWidget(m_orderLabel, 0);
    body->addLayout(first);

    m_summary = ui::plainLabel(QString(), ui::appFont(13, QFont::Medium), ui::palette::muted, this);
    m_summary->setObjectName(QStringLiteral("alert-summary-") + id);
    body->addWidget(m_summary);
    // The countdown goes here once the order is loaded.

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    const QPointer<domain::DeliveryAlerts> owner(m_alerts);
    // Starts without an action. syncOrder sets it, because the actions can appear or go away while
    // the card is shown.
    m_open = new ui::AppButton(QStringLiteral("Siparişe git"), {}, ui::ButtonTone::primary, this);
    m_open->setObjectName(QStringLiteral("alert-open-") + id);
    m_open->setLeadingIcon(ui::Icon::arrowForward);
    buttons->addWidget(m_open, 1);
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

// Brings the card up to date with the order as the alerts object knows it now. The order may not
// be loaded yet, or no longer be known; the card then shows a general source name and hides the
// label, the summary and the countdown.
void AlertCard::syncOrder()
{
    const QString id = m_alert->id;
    // Read at every change: the header follows the order's state now, not when it rang.
    const std::optional<cloud::Order> order = m_alerts ? m_alerts->orderOf(*m_alert) : std::nullopt;
    const bool waiting = order && domain::pendingMarketplace(order->raw);
    m_title = waiting ? QStringLiteral("YENİ SİPARİŞ · ONAY BEKLİYOR") : QStringLiteral("YENİ SİPARİŞ");

    m_source->setText(order ? domain::orderSourceName(order->raw) : QStringLiteral("Sipariş"));
    m_orderLabel->setText(order ? QStringLiteral("#") + domain::orderLabel(order->raw) : QString());
    m_orderLabel->setVisible(order.has_value());
    const QString summary = order ? alertOrderSummary(*order) : QString();
    m_summary->setText(summary);
    m_summary->setVisible(!summary.isEmpty());
    // The countdown shows itself while it has a reading.
    if (order) {
        // The countdown is created when an order is first available and reused from then on. It
        // goes in right after the summary, so that it stands above the buttons.
        if (m_countdown) {
            m_countdown->setOrder(*order);
        } else {
            m_countdown = new features::orders::DecisionCountdown(*order, this);
            m_body->insertWidget(m_body->indexOf(m_summary) + 1, m_countdown);
        }
    } else if (m_countdown) {
        // Hidden and kept, so that it can take an order again at a later sync.
        m_countdown->hide();
    }

    std::function<void()> openOrder;
    if (m_alerts && m_alerts->actions() && m_alerts->actions()->openOrder) {
        // Copied into the callback, so that pressing the button does not depend on the actions
        // object still being there.
        const auto action = m_alerts->actions()->openOrder;
        openOrder = [action, id] { action(id); };
    }
    // An empty function is passed on when the button still has an old action, which removes it.
    // With none before and none now, nothing needs to change.
    if (openOrder || m_open->hasOnPressed())
        m_open->setOnPressed(std::move(openOrder));
}

// The text of a note is set once here, as syncNote deals with the action button alone. The same
// strings are collected in m_noteLines for the accessible description; a note without subtitle and
// body leaves that list empty.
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
        m_noteLines << m_alert->subtitle;
    }
    if (m_alert->body) {
        auto* text = new ui::WrappedText(*m_alert->body, 3, this);
        text->setObjectName(QStringLiteral("alert-body-") + id);
        text->setFont(ui::appFont(13, QFont::Medium));
        text->setColour(ui::palette::muted);
        body->addWidget(text);
        m_noteLines << *m_alert->body;
    }
}

// Works out what the note's button does at present. If there is no action the button is hidden, or
// not created in the first place, and a later sync can bring it back.
void AlertCard::syncNote()
{
    std::function<void()> action;
    QString label;
    if (m_alerts && m_alerts->actions()) {
        const domain::DeliveryAlertActions& actions = *m_alerts->actions();
        switch (m_alert->kind) {
        case domain::DeliveryAlertKind::message:
            label = QStringLiteral("Mesajı aç");
            if (actions.openOrderMessages) {
                // The function and the order id are copied, so the action still works after the
                // dismissal has removed the card.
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
            // Unlike the members used above, this one is called here, and what it returns is the
            // action; an empty result hides the button.
            action = actions.integrations();
            break;
        case domain::DeliveryAlertKind::order:
            break;
        }
    }
    if (!action) {
        if (m_action)
            m_action->hide();
        return;
    }
    const QPointer<domain::DeliveryAlerts> owner(m_alerts);
    const domain::DeliveryAlertPtr shown = m_alert;
    // The note goes first, so the page it opens is not covered by it.
    auto run = [owner, shown, action] {
        if (owner)
            owner->dismiss(shown);
        action();
    };
    // Made when first needed. The label is set just this once, which suffices because it depends
    // on the kind of the alert alone.
    if (!m_action) {
        m_action = new ui::AppButton(label, {}, ui::ButtonTone::secondary, this);
        m_action->setObjectName(QStringLiteral("alert-action-") + m_alert->id);
        m_body->addWidget(m_action, 0, Qt::AlignLeft);
        // A button added after the card was placed is guarded like the others.
        if (auto* slot = qobject_cast<Entrance*>(parentWidget()))
            slot->guard().watch(m_action);
    }
    m_action->setOnPressed(std::move(run));
    m_action->show();
}

void AlertCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border is stroked along this box with half its width on either side; moving in by 0.75
    // pixels keeps all of the 1.5 pixel line inside the widget.
    const QRectF box = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, kCardRadius, kCardRadius);
    painter.fillPath(shape, ui::palette::surface);
    painter.save();
    // The clip rounds the upper corners of the header fill, while its lower edge stays straight.
    painter.setClipPath(shape);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the header's
    // full height.
    painter.fillRect(QRectF(0, 0, width(), m_header->geometry().bottom() + 1), headerColour());
    painter.restore();
    painter.setPen(QPen(ui::palette::withAlpha(m_tint, kBorderOpacity), kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

// --- MoreChip ------------------------------------------------------------------------------

MoreChip::MoreChip(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("alert-more"));
    setFont(ui::appFont(13, QFont::Bold));
    setCursor(Qt::PointingHandCursor);
    // Without a callback the chip is just a count; setOnTap enables it.
    setEnabled(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

void MoreChip::setCount(int count)
{
    // The test for empty text lets the first call through even if the count equals the initial
    // value.
    if (count == m_count && !text().isEmpty())
        return;
    m_count = count;
    setText(QStringLiteral("+") + QString::number(count) + QStringLiteral(" daha"));
    setAccessibleName(text());
    updateGeometry();
    update();
}

// An empty function removes the action and disables the chip.
void MoreChip::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setEnabled(static_cast<bool>(m_onTap));
}

QSize MoreChip::sizeHint() const
{
    // The 28 pixels added to the text width leave room for the rounded ends, whose radius is half
    // the height.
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
    , m_guard(new PressGuard(this))
{
    // Transparent from the start, so the card does not flash at full strength before the
    // animation's first step.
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
    // Started by construction and not by setCard, so a new card placed in an existing slot appears
    // without another entrance.
    m_animation->start();
}

bool Entrance::animating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void Entrance::setProgress(double progress)
{
    m_progress = progress;
    // The effect is removed when the animation has finished; from then on the cast gives null and
    // only the position is set.
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect()))
        fade->setOpacity(progress);
    placeCard();
}

// Replaces the card in this slot. Passing the same card changes nothing, and null leaves the slot
// empty with a height of 0.
void Entrance::setCard(AlertCard* card)
{
    if (m_card == card)
        return;
    if (AlertCard* old = m_card.data()) {
        // The old card may hold the button whose press brought us here.
        old->removeEventFilter(this);
        ui::dropWidget(old);
    }
    m_card = card;
    if (card) {
        card->setParent(this);
        card->installEventFilter(this);
        // Watches the buttons that exist now; one that syncNote adds later registers itself
        // through guard().
        m_guard->watch(card);
        card->show();
    }
    updateGeometry();
    placeCard();
}

int Entrance::heightForWidth(int width) const
{
    if (!m_card)
        return 0;
    // A card with wrapping texts gets taller as it gets narrower, so its height has to be asked
    // for the given width where it supports that.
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
    // A minimum height of 0 lets the column squeeze slots when the window is too low for all
    // cards. placeCard still gives the card its full height, and the slot cuts off the rest.
    return m_card ? QSize(m_card->minimumSizeHint().width(), 0) : QSize(0, 0);
}

void Entrance::resizeEvent(QResizeEvent*)
{
    placeCard();
}

void Entrance::moveEvent(QMoveEvent*)
{
    // A card that moved (one above it went) is a new target under the pointer.
    m_guard->restart();
}

bool Entrance::eventFilter(QObject* watched, QEvent* event)
{
    // The slot has no layout of its own, so a card whose content changed is noticed here: the new
    // size is reported to the column and the card is placed again. The event still goes on to the
    // card.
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
    // The offset runs from -kRise at progress 0 through half of that at 0.5 to 0 at the end. Only
    // the card moves inside the slot, so the animation does not trigger moveEvent and does not
    // restart the guard.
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
    // Layout requests and resizes of the column arrive in eventFilter, which places it and renews
    // its mask.
    m_column->installEventFilter(this);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    m_more = new MoreChip(m_column);
    m_more->hide();
    // The chip has a guard of its own, because it lies outside the slots and their guards.
    m_moreGuard = new PressGuard(m_more);
    m_moreGuard->watch(m_more);
    if (child)
        setChild(child);

    domain::DeliveryAlertsCurrent& source = domain::DeliveryAlerts::current();
    // Connected before the current value is read; the explicit bind and refresh below cover alerts
    // that were there before this host.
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
        // Deleted here, after the connections are cut and while the members still exist. If the
        // child has already gone, the guarded pointer is null and nothing is done.
        delete child;
    }
}

void AlertHost::setChild(QWidget* child)
{
    if (m_child == child)
        return;
    if (QWidget* old = m_child.data()) {
        old->removeEventFilter(this);
        // Deleted later and not at once, as the call may come from code running inside the old
        // child.
        old->deleteLater();
    }
    m_child = child;
    if (!child)
        return;
    ui::adoptOverlaidChild(this, child);
    // A newly adopted child may lie above the column, so the column is raised again.
    m_column->raise();
}

// Keeps connections to one alerts object at a time. Binding the same object again returns early,
// so refresh is not connected twice; null just cuts the old connections. The caller has to refresh
// afterwards.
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

// Matches the column to the current list of alerts. It empties the layout, reuses or creates a
// slot for each alert shown, drops the slots that were not reused and then places the column.
// Without an alerts object, or with one that is disposed, the list is empty and the column is
// hidden.
void AlertHost::refresh()
{
    std::vector<domain::DeliveryAlertPtr> alerts;
    domain::DeliveryAlerts* instance = m_bound.data();
    if (instance && !instance->isDisposed())
        alerts = instance->alerts();

    ui::detachItems(m_columnLayout); // the slots themselves stay: their keys decide what is kept

    std::map<QString, QPointer<Entrance>> kept;
    // Filled along with `kept`: the map is sorted by key, so the order on screen has to be
    // remembered separately.
    m_order.clear();
    const std::size_t shown = std::min<std::size_t>(alerts.size(), kMaxCards);
    for (std::size_t i = 0; i < shown; ++i) {
        const domain::DeliveryAlertPtr& alert = alerts[i];
        const QString key = alertSlotKey(*alert);
        QPointer<Entrance> slot;
        // A slot that was destroyed elsewhere leaves a null pointer under its key and is made
        // anew.
        if (auto it = m_slots.find(key); it != m_slots.end() && it->second)
            slot = it->second;
        // The same alert object means the card is still right and needs just a sync. A different
        // object under the same key gets a new card in the old slot, which keeps its place in the
        // column.
        if (slot && slot->card() && slot->card()->alert() == alert) {
            slot->card()->sync();
        } else {
            if (!slot) {
                slot = new Entrance(m_column);
                slot->setObjectName(key);
            }
            slot->setCard(new AlertCard(*instance, alert, slot));
        }
        slot->show();
        // Each card is followed by its gap, the last one too: the chip comes after it.
        m_columnLayout->addWidget(slot);
        m_columnLayout->addSpacing(kGap);
        kept[key] = slot;
        m_order.push_back(key);
    }
    // What remains in the old map without a counterpart in `kept` belongs to alerts that are gone
    // or no longer among the first kMaxCards.
    for (auto& [key, slot] : m_slots) {
        if (slot && !kept.count(key))
            ui::dropWidget(slot);
    }
    m_slots = std::move(kept);

    // A list longer than the limit can only have come from a live instance, so `instance` is not
    // null in this branch.
    if (alerts.size() > static_cast<std::size_t>(kMaxCards)) {
        std::function<void()> openOrders;
        if (instance->actions() && instance->actions()->openOrders)
            openOrders = instance->actions()->openOrders;
        // If kMaxCards were 3, seven alerts would show three cards and "+4 daha".
        m_more->setCount(static_cast<int>(alerts.size()) - kMaxCards);
        m_more->setOnTap(std::move(openOrders));
        // The wait starts when the chip appears, not when its count changes. This has to be
        // checked before show() below.
        if (m_more->isHidden())
            m_moreGuard->restart();
        m_columnLayout->addWidget(m_more, 0, Qt::AlignRight);
        m_more->show();
    } else {
        m_more->hide();
    }

    m_hasAlerts = !alerts.empty();
    placeColumn();
    m_column->raise();
}

// Returns the living slots from top to bottom; a key whose slot has been destroyed is skipped.
std::vector<Entrance*> AlertHost::cardSlots() const
{
    std::vector<Entrance*> result;
    for (const QString& key : m_order) {
        if (auto it = m_slots.find(key); it != m_slots.end() && it->second)
            result.push_back(it->second);
    }
    return result;
}

// The area the column may use. A width of 1000 puts a 380 pixel column at x = 1000 - 16 - 380 =
// 604; a width of 400, below kWideFrom, gives x = 8 and a width of 384. A window smaller than the
// margins gives a size of 0, not a negative one.
QRect AlertHost::cornerOf(QSize size)
{
    if (size.width() >= kWideFrom)
        return {size.width() - kWideRight - kWideColumn, kWideTop, kWideColumn, std::max(0, size.height() - kWideTop)};
    return {kNarrowSide, kNarrowTop, std::max(0, size.width() - 2 * kNarrowSide), std::max(0, size.height() - kNarrowTop)};
}

void AlertHost::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
    placeColumn();
}

bool AlertHost::eventFilter(QObject* watched, QEvent* event)
{
    // A layout request means that a card's height may have changed, so the column is placed anew.
    // After a resize the mask is renewed.
    if (watched == m_column) {
        if (event->type() == QEvent::LayoutRequest)
            placeColumn();
        else if (event->type() == QEvent::Resize)
            updateMask();
    } else if (watched == m_child && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ZOrderChange)) {
        // Whatever the child raises stays under the cards.
        QMetaObject::invokeMethod(
            this, [this] { m_column->raise(); }, Qt::QueuedConnection);
    }
    return false;
}

void AlertHost::placeColumn()
{
    // The cards float over the page and whatever lies on it (a dialog too): nothing under them
    // moves or gives them room, whether they come or go.
    const QRect corner = cornerOf(size());
    // Asked for the final width, because wrapping texts make the height depend on it.
    const int wanted = m_columnLayout->hasHeightForWidth() ? m_columnLayout->heightForWidth(corner.width()) : m_columnLayout->sizeHint().height();
    const QRect target(corner.topLeft(), QSize(corner.width(), std::min(wanted, corner.height())));
    // Skipping an unchanged geometry avoids needless work, as this runs at each refresh, resize
    // and layout request.
    if (m_column->geometry() != target)
        m_column->setGeometry(target);
    m_column->setVisible(m_hasAlerts);
    // Arranges the slots now and not at the next event, since the mask is built from their
    // geometry.
    m_columnLayout->activate();
    updateMask();
}

void AlertHost::updateMask()
{
    // The column takes the mouse only where a card or the chip is: a press in the gaps between
    // them, or beside the chip, reaches the page.
    QRegion drawn;
    // Slots are children of the column, so their geometry is already in the coordinates the mask
    // needs.
    for (Entrance* slot : cardSlots())
        drawn += slot->geometry();
    if (MoreChip* chip = moreChip())
        drawn += chip->geometry();
    if (drawn.isEmpty())
        drawn = QRect(0, 0, 1, 1); // an empty mask would mean no mask at all
    // Set only when it differs, which spares work when nothing has moved.
    if (m_column->mask() != drawn)
        m_column->setMask(drawn);
}

} // namespace shell
