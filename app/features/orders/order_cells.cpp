/*
 * Small widgets that show single facts of an order: how long it has taken, where it came from, how
 * far it goes, its marketplace trouble and stage, and the time left to decide on it. Wording and
 * tone mostly come from domain and cloud functions reading the order's raw document; the code here
 * turns them into labels, icons and colours. The timer chip, the stage row and the countdown take
 * a newer order in place through setOrder, which their constructors call last because it writes to
 * the child widgets. The source tag, the distance and the issue badge are filled once, when made.
 * Only the countdown also refreshes itself between orders, by a periodic timer.
 */
#include "features/orders/order_cells.h"

#include "base/api_exception.h"
#include "base/clock.h"
#include "base/timer.h"
#include "cloud/marketplace.h"
#include "domain/order_facts.h"
#include "domain/order_timer.h"
#include "ui/flow_layout.h"
#include "ui/figures.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace features::orders {

using core::StatusTone;

namespace {

/// Hides a cell, or shows it again after a hide. A cell not yet placed in a parent is left as it
/// is: showing it would open it as a window of its own, only to close it when it is placed.
void showWhen(QWidget* cell, bool shown)
{
    // Hiding needs no parent check: Qt remembers an explicit hide, so a cell hidden before it is
    // placed stays hidden when its parent is shown.
    if (!shown)
        cell->hide();
    else if (cell->isHidden() && cell->parentWidget())
        cell->show();
}

// Digits of equal width keep a running time from shifting sideways as its figures change.
QFont tabularFont(QFont::Weight weight)
{
    return ui::tabularFigures(ui::appFont(12, weight));
}

} // namespace

// Only "PICKED_UP" gets the bike; every other value, an empty one included, falls back to the
// check mark.
ui::Icon selfDeliveryStepIcon(const QString& step)
{
    return step == QLatin1String("PICKED_UP") ? ui::Icon::bike : ui::Icon::check;
}

// With an empty key the label gets no object name. Only the tone's foreground is used, so the text
// has no background of its own.
QLabel* toneText(const QString& text, StatusTone tone, const QString& key, QWidget* parent)
{
    auto* label = ui::plainLabel(text, tabularFont(QFont::DemiBold), ui::toneColours(tone).foreground, parent);
    if (!key.isEmpty())
        label->setObjectName(key);
    return label;
}

TimerChip::TimerChip(const cloud::Order& order, QWidget* parent)
    : QWidget(parent)
    , m_icon(new ui::IconView(ui::Icon::clock, 14, ui::palette::muted))
    , m_label(toneText({}, StatusTone::neutral))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_icon);
    row->addWidget(m_label);
    setOrder(order);
}

void TimerChip::setOrder(const cloud::Order& order)
{
    // The name follows the order, so a chip handed another order is found under the new id: id
    // "42" gives "timer-42".
    setObjectName(QStringLiteral("timer-") + order.id);
    const auto reading = domain::orderTimer(order.raw);
    showWhen(this, reading.has_value());
    // Without a reading the chip is hidden and its text emptied, so text() does not return the
    // previous order's time. Tone and colours stay as they were; the next reading sets them all
    // again.
    if (!reading) {
        m_label->clear();
        return;
    }
    m_tone = reading->tone;
    m_label->setText(reading->text);
    ui::setTextColour(m_label, ui::toneColours(m_tone).foreground);
    m_icon->setColour(ui::toneColours(m_tone).foreground);
}

QString TimerChip::text() const
{
    return m_label->text();
}

SourceTag::SourceTag(const cloud::Order& order, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // An order entered by hand reads "Telefon" in the neutral tone; any other source shows its own
    // name in the warning tone.
    const bool manual = order.source == QLatin1String("MANUAL");
    setText(manual ? QStringLiteral("Telefon") : domain::orderSourceName(order.raw));
    setFont(ui::appFont(11, QFont::Bold));
    // Drawn here rather than by a style sheet of its own: every card carries one, and a widget's
    // own sheet makes Qt style it apart each time a card is made.
    const auto colours = ui::toneColours(manual ? StatusTone::neutral : StatusTone::warning);
    m_background = colours.background;
    ui::setTextColour(this, colours.foreground);
    setContentsMargins(6, 1, 6, 1);
    // The tooltip holds the whole name, which paintEvent may have cut.
    setToolTip(text());
    setObjectName(QStringLiteral("source-") + order.id);
}

QSize SourceTag::minimumSizeHint() const
{
    // A long store name gives way in a narrow card: the tag shortens its text with "…".
    const QMargins margins = contentsMargins();
    const QSize whole = sizeHint();
    // The narrowest width is that of a short sample plus the side margins, but not more than the
    // tag's full width. If the sample measures 40, the floor is 40 + 6 + 6 = 52: a tag 90 wide may
    // shrink to 52, while one 38 wide keeps its 38.
    const int shortest = fontMetrics().horizontalAdvance(QStringLiteral("Yemek…")) + margins.left() + margins.right();
    return {std::min(whole.width(), shortest), whole.height()};
}

// Replaces QLabel's own painting, which would clip a long text instead of eliding it. The rounded
// background fills the whole widget and the text stays inside the contents margins, so it is
// elided to that inner width.
void SourceTag::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    const QRect box = contentsRect();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
}

OrderDistance::OrderDistance(const cloud::Order& order, const QString& label, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(label);
    setFont(ui::appFont(11, QFont::DemiBold));
    ui::setTextColour(this, ui::palette::muted);
    setObjectName(QStringLiteral("distance-") + order.id);
    // The first character of the label decides the tooltip: a leading "~" means a straight-line
    // distance, anything else a distance by road. Whoever builds the label has to keep to this
    // mark.
    setToolTip(label.startsWith(QLatin1Char('~')) ? QStringLiteral("Divavudadan teslimat adresine kuş uçuşu mesafe")
                                                  : QStringLiteral("Divavudadan teslimat adresine yol mesafesi"));
}

MarketplaceIssueBadge::MarketplaceIssueBadge(const QString& text, bool failed, bool compact, QWidget* parent)
    : QWidget(parent)
{
    const auto colours = ui::toneColours(failed ? StatusTone::danger : StatusTone::warning);
    m_background = colours.background;
    m_icon = new ui::IconView(failed ? ui::Icon::error : ui::Icon::syncProblem, 13, colours.foreground);
    m_label = ui::plainLabel(text, ui::appFont(11, QFont::DemiBold), colours.foreground);
    // The gap above sits outside the drawn badge; the compact form (list rows) has none.
    setContentsMargins(0, compact ? 0 : 4, 0, 0);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 1, 6, 1);
    row->setSpacing(4);
    row->addWidget(m_icon);
    row->addWidget(m_label);
    // The badge may shrink but does not grow past its hint, so its background stays close around
    // the text in a wide row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The text sits in a child label, so the badge itself needs a name for screen readers.
    setAccessibleName(text);
}

QString MarketplaceIssueBadge::text() const
{
    return m_label->text();
}

ui::Icon MarketplaceIssueBadge::icon() const
{
    return m_icon->icon();
}

void MarketplaceIssueBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    // Painted on the contents rectangle, not the whole widget, to leave the gap above clear: a
    // badge 24 high that is not compact is painted 20 high, from y = 4 down.
    painter.drawRoundedRect(QRectF(contentsRect()), 6, 6);
}

// Returns null when the order has no badge text, so the caller must check before placing it. The
// object name carries the order's id, which tells the badges of a list apart.
QWidget* marketplaceIssueBadge(const cloud::Order& order, bool compact, QWidget* parent)
{
    const auto text = cloud::marketplaceIssueBadge(order.raw);
    if (!text)
        return nullptr;
    auto* badge = new MarketplaceIssueBadge(*text, cloud::marketplaceIssueFailed(order.raw), compact, parent);
    badge->setObjectName(QStringLiteral("marketplace-issue-badge-") + order.id);
    return badge;
}

// Null when there is no message. The message decides this, not the badge's text, so the two are
// asked for separately; the failed flag picks tone and icon just as it does for the badge.
QWidget* marketplaceIssueNotice(const cloud::Order& order, QWidget* parent)
{
    const auto message = cloud::marketplaceIssueMessage(order.raw);
    if (!message)
        return nullptr;
    const bool failed = cloud::marketplaceIssueFailed(order.raw);
    auto* banner = new ui::InlineBanner(*message, failed ? StatusTone::danger : StatusTone::warning, parent);
    banner->setIcon(failed ? ui::Icon::error : ui::Icon::syncProblem);
    banner->setObjectName(QStringLiteral("marketplace-issue-notice"));
    return banner;
}

namespace {

// The order of the rows is the order of progress: setOrder marks every stage up to the current one
// as done, so moving a row changes what is drawn. The first string is compared with the order's
// stage, the second is the chip's text.
constexpr std::pair<const char*, const char*> kStages[] = {{"created", "Pazaryerinde yeni"},
                                                           {"picking", "Hazırlanıyor"},
                                                           {"invoiced", "Teslim almaya hazır"},
                                                           {"shipped", "Yola çıktı"},
                                                           {"delivered", "Teslim edildi"}};

} // namespace

MarketplaceStages::MarketplaceStages(const Json& order, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(ui::plainLabel(QStringLiteral("Pazaryeri Aşaması"), ui::appFont(ui::TextStyle::labelSmall), ui::palette::muted));
    // Every part is made once and shown as the order's stage asks: a stage of its own (one the
    // chips do not know) in a line of its own, else the five chips, and a word when there is none.
    m_unknown = ui::plainLabel({}, ui::appFont(13, QFont::Bold), ui::palette::danger);
    column->addWidget(m_unknown);
    // The five chips are wider than a narrow dialog: they go on to a second line there.
    auto* chipRow = new QWidget;
    auto* chips = new ui::FlowLayout(chipRow, 6, 6, ui::FlowLayout::SizeHint::widestItem);
    for (const auto& [code, label] : kStages) {
        auto* chip = new QLabel(QString::fromUtf8(label));
        chip->setTextFormat(Qt::PlainText);
        chips->addWidget(chip);
        // Pushed in the order of kStages, since setOrder pairs chip i with stage i by index alone.
        m_chips.push_back(chip);
    }
    column->addWidget(chipRow);
    m_none = ui::plainLabel(QStringLiteral("Aşama bilgisi yok."), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
    column->addWidget(m_none);
    // By now every part sits in a layout under this widget, so the setVisible calls in setOrder
    // cannot open one as a window of its own.
    setOrder(order);
}

void MarketplaceStages::setOrder(const Json& order)
{
    const auto stage = cloud::marketplaceStage(order);
    int current = -1;
    for (int i = 0; i < int(std::size(kStages)); ++i) {
        if (stage && *stage == QLatin1String(kStages[i].first))
            current = i;
    }
    // A stage that is set but matches no row is unknown. With no stage at all, current also stays
    // -1 but the chips remain visible, none of them done, next to the "none" line.
    const bool unknown = stage && current < 0;
    m_unknown->setText(unknown ? cloud::marketplaceStageLabel(order).value_or(QString()) : QString());
    m_unknown->setObjectName(unknown ? QStringLiteral("marketplace-stage-current") : QString());
    m_unknown->setVisible(unknown);
    for (int i = 0; i < int(m_chips.size()); ++i) {
        QLabel* chip = m_chips[size_t(i)];
        chip->setVisible(!unknown);
        // For "invoiced" current is 2: chips 0 to 2 are done, chip 2 is also the current one, and
        // 3 and 4 stay muted.
        const bool done = i <= current;
        const bool now = i == current;
        chip->setObjectName(now ? QStringLiteral("marketplace-stage-current") : QString());
        // Skips the costly restyling when the chip already looks right; on a new chip the property
        // is not valid yet, so it is styled once in any case. Going from "picking" to "invoiced"
        // restyles only chips 1 and 2. Visibility and object name are set before this check
        // because they must follow the stage even when the chip's look does not change.
        if (chip->property("done").isValid() && chip->property("done").toBool() == done && chip->property("current").toBool() == now)
            continue;
        chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; padding: 2px 6px; }")
                                .arg(ui::css(done ? ui::palette::brand : ui::palette::muted),
                                     ui::css(done ? ui::palette::brandTint : ui::palette::hover),
                                     ui::css(now ? ui::palette::brand : ui::palette::hairline)));
        // After the sheet: a sheet set on a placed label brings back the font it inherits.
        chip->setFont(ui::appFont(11, now ? QFont::Bold : QFont::Medium));
        chip->setProperty("done", done);
        chip->setProperty("current", now);
    }
    m_none->setVisible(!stage);
}

DecisionCountdown::DecisionCountdown(const cloud::Order& order, QWidget* parent)
    : QWidget(parent)
    , m_icon(new ui::IconView(ui::Icon::timer, 14, ui::palette::muted))
    , m_label(toneText({}, StatusTone::warning))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Aligned to the top so the icon stays beside the first line when the text wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    // "Süre doldu · Trendyol Go iptal edebilir" wraps inside a narrow board column instead of
    // widening the card past it.
    m_label->setWordWrap(true);
    row->addWidget(m_label, 1);
    setOrder(order);
}

void DecisionCountdown::setOrder(const cloud::Order& order)
{
    // A copy is kept because the timer calls read() later, when no caller is there to pass the
    // order.
    m_order = order;
    setObjectName(QStringLiteral("decision-countdown-") + order.id);
    read();
}

// Runs from setOrder and on every tick. The text is worked out from the current clock each time,
// not counted down, so a late or lost tick leaves no lasting error.
void DecisionCountdown::read()
{
    const auto reading = domain::decisionCountdown(m_order.raw, core::Clock::current().now());
    m_hasReading = reading.has_value();
    showWhen(this, m_hasReading);
    if (reading) {
        m_label->setText(reading->text);
        ui::setTextColour(m_label, ui::toneColours(reading->tone).foreground);
        m_icon->setColour(ui::toneColours(reading->tone).foreground);
    } else {
        m_label->clear();
    }
    // An expired decision keeps its text on show but needs no more ticks; without a reading the
    // widget is hidden as well.
    const bool running = reading && !reading->expired;
    if (!running) {
        if (m_timer) {
            m_timer->stop();
            // read() may be running inside this timer's own timeout signal, so the timer must not
            // be deleted on the spot. Clearing the pointer lets a later order start a new one.
            m_timer->deleteLater();
            m_timer = nullptr;
        }
        return;
    }
    // A timer already running is kept, so a new order neither restarts its period nor connects
    // read() twice.
    if (!m_timer) {
        m_timer = new core::Timer(this);
        connect(m_timer, &core::Timer::timeout, this, &DecisionCountdown::read);
        m_timer->startPeriodic(1000);
    }
}

QString DecisionCountdown::text() const
{
    return m_label->text();
}

// False once the decision has expired or when there is none, as read() has then dropped the timer.
bool DecisionCountdown::ticking() const
{
    return m_timer != nullptr && m_timer->isActive();
}

} // namespace features::orders
