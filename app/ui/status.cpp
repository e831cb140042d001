/*
 * Supplies the small widgets that show state and feedback: dots, pills, badges, banners, error and
 * empty messages, headings, cards and labelled rows, plus two containers that swap their content.
 * A tone is mapped to a foreground and background pair in one place, which pills, banners and
 * error texts share. Setters store the new value and then repaint, adjust a child or rebuild the
 * row, depending on what the change affects. The loading container runs an asynchronous task and
 * shows a loading, failed or finished view, using a generation counter to drop outdated answers;
 * the timed one rebuilds its content periodically.
 */
#include "ui/status.h"

#include "base/reported_failure.h"
#include "base/timer.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/figures.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

ColourDot::ColourDot(const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_colour(colour)
{
    setFixedSize(8, 8);
}

// An unchanged colour returns early, which spares a repaint when callers set it repeatedly.
void ColourDot::setColour(const QColor& colour)
{
    if (m_colour == colour)
        return;
    m_colour = colour;
    update();
}

void ColourDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    painter.drawEllipse(rect());
}

namespace {
// Measuring and painting both use these sizes. A change made in only one of the two would cut
// labels off or leave uneven padding.
constexpr int kPillHeight = 22;
constexpr int kPillPadding = 8;
constexpr int kPillDot = 6;
constexpr int kPillIcon = 13;
constexpr int kPillGap = 5;

// One source for the font, because the width measured in pillSize is only right if paintPill draws
// with the same font.
QFont pillFont()
{
    return appFont(11.5, QFont::DemiBold);
}
} // namespace

// Returns the foreground first and the background second. The switch has no default, so a compiler
// can warn about an unhandled tone; a value matching no case gets the muted pair at the end.
ToneColours toneColours(StatusTone tone)
{
    switch (tone) {
    case StatusTone::neutral:
        return {QColor(0x5F, 0x6F, 0x69), QColor(0xF8, 0xFA, 0xF9)};
    case StatusTone::info:
        return {QColor(0x24, 0x59, 0xB8), QColor(0xEA, 0xF0, 0xFB)};
    case StatusTone::warning:
        return {QColor(0xA3, 0x5F, 0x00), QColor(0xFF, 0xF3, 0xDD)};
    case StatusTone::danger:
        return {QColor(0xB4, 0x2E, 0x2E), QColor(0xFC, 0xEB, 0xEB)};
    case StatusTone::success:
        return {QColor(0x12, 0x7A, 0x45), QColor(0xE5, 0xF4, 0xEC)};
    case StatusTone::brand:
        return {QColor(0x0B, 0x7A, 0x57), QColor(0xE6, 0xF3, 0xEE)};
    }
    return {palette::muted, palette::hover};
}

// Neutral, info and brand have no symbol of their own and share the info icon through the default
// branch.
Icon toneIcon(StatusTone tone)
{
    switch (tone) {
    case StatusTone::danger:
        return Icon::error;
    case StatusTone::warning:
        return Icon::warning;
    case StatusTone::success:
        return Icon::checkCircle;
    default:
        return Icon::info;
    }
}

// --- StatusPill --------------------------------------------------------------------------

StatusPill::StatusPill(const QString& label, StatusTone tone, Icon icon, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_tone(tone)
    , m_icon(icon)
{
    setAccessibleName(label);
    // The pill may shrink below its hint, in which case the label is elided, but it does not grow
    // beyond it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void StatusPill::setStatus(const QString& label, StatusTone tone, Icon icon)
{
    if (label == m_label && tone == m_tone && icon == m_icon)
        return;
    // The width depends on the label and on whether the mark is a dot or an icon. Swapping one
    // icon for another keeps the 13 px mark, so a repaint is enough.
    const bool resized = label != m_label || (icon == Icon::none) != (m_icon == Icon::none);
    m_label = label;
    m_tone = tone;
    m_icon = icon;
    setAccessibleName(label);
    if (resized)
        updateGeometry();
    update();
}

// Padding, mark, gap and text are added up: a 40 px label needs 16 + 6 + 5 + 40 = 67 px with a dot
// and 74 px with an icon.
QSizeF StatusPill::pillSize(const QString& label, Icon icon)
{
    const QFontMetricsF metrics(pillFont());
    const double mark = icon == Icon::none ? kPillDot : kPillIcon;
    return {kPillPadding * 2 + mark + kPillGap + metrics.horizontalAdvance(label), double(kPillHeight)};
}

QSize StatusPill::sizeHint() const
{
    // toSize rounds to the nearest pixel, so 67.4 would become 67 and the label would be elided
    // for want of a fraction. The added pixel prevents that.
    return pillSize(m_label, m_icon).toSize() + QSize(1, 0);
}

QSize StatusPill::minimumSizeHint() const
{
    // Comes to 50 px: padding, an icon, the gap and 16 px for the start of an elided label.
    return {kPillPadding * 2 + kPillIcon + kPillGap + 16, kPillHeight};
}

// Works from its arguments alone, so a pill can be drawn into a box on any painter, whose state is
// restored afterwards. The pill sits at the left of the box, centred vertically, and narrows if
// the box is smaller than its natural width.
void StatusPill::paintPill(QPainter& painter, const QRectF& box, const QString& label, StatusTone tone, Icon icon)
{
    const ToneColours colours = toneColours(tone);
    const QSizeF natural = pillSize(label, icon);
    const QRectF pill(box.left(), box.center().y() - kPillHeight / 2.0, std::min(natural.width(), box.width()), kPillHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.background);
    painter.drawRoundedRect(pill, 6, 6);
    // x is the running left edge: it starts after the padding and moves past the mark and gap, so
    // the text begins right after whichever mark was drawn.
    double x = pill.left() + kPillPadding;
    if (icon == Icon::none) {
        painter.setBrush(colours.foreground);
        painter.drawEllipse(QPointF(x + kPillDot / 2.0, pill.center().y()), kPillDot / 2.0, kPillDot / 2.0);
        x += kPillDot + kPillGap;
    } else {
        paintIcon(painter, icon, QRectF(x, pill.center().y() - kPillIcon / 2.0, kPillIcon, kPillIcon), colours.foreground);
        x += kPillIcon + kPillGap;
    }
    painter.setFont(pillFont());
    painter.setPen(colours.foreground);
    // In a pill of natural width this leaves exactly the measured text width. In a narrower one
    // the remainder is smaller and the label ends in an ellipsis.
    const QRectF textBox(x, pill.top(), pill.right() - kPillPadding - x, pill.height());
    const QString shown = QFontMetricsF(pillFont()).elidedText(label, Qt::ElideRight, textBox.width());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter.restore();
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPill(painter, QRectF(rect()), m_label, m_tone, m_icon);
}

// --- CountBadge --------------------------------------------------------------------------

CountBadge::CountBadge(int count, const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
    , m_colour(colour)
{
    // The font is set on the widget itself because sizeHint measures with fontMetrics() and
    // paintEvent draws with font(); both must see the same one.
    setFont(tabularFigures(appFont(10.5, QFont::Bold)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CountBadge::setCount(int count)
{
    m_count = count;
    // Another number can have another width, as from 9 to 10, so the parent layout has to ask for
    // the hint again.
    updateGeometry();
    update();
}

void CountBadge::setColour(const QColor& colour)
{
    if (m_colour == colour)
        return;
    m_colour = colour;
    update();
}

void CountBadge::setTextColour(const QColor& colour)
{
    m_textColour = colour;
    update();
}

void CountBadge::setMuted(bool muted)
{
    m_muted = muted;
    update();
}

QString CountBadge::text() const
{
    // 99 is still written out; 100 and above become "99+", which keeps the badge from widening
    // further.
    return m_count > 99 ? QStringLiteral("99+") : QString::number(m_count);
}

QColor CountBadge::shownBackground() const
{
    // Muting only overrides the colours when they are read. The stored ones stay untouched and
    // return when muting is switched off.
    return m_muted ? palette::hairline : m_colour;
}

QColor CountBadge::shownTextColour() const
{
    return m_muted ? palette::muted : m_textColour;
}

QSize CountBadge::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text()) + 10;
    // The width never drops below the height: a 6 px digit needs 16 and gets 18, which the corner
    // radius of 9 turns into a circle. A 20 px text gives a 30 px capsule.
    return {std::max(18, textWidth), 18};
}

void CountBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shownBackground());
    painter.drawRoundedRect(QRectF(rect()), 9, 9);
    painter.setPen(shownTextColour());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// --- InlineBanner ------------------------------------------------------------------------

InlineBanner::InlineBanner(const QString& text, StatusTone tone, QWidget* parent)
    : QFrame(parent)
    , m_text(text)
    , m_tone(tone)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(12, 10, 10, 10);
    m_row->setSpacing(10);
    rebuild();
}

void InlineBanner::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Changes the existing text widget in place, found by the name rebuild gives it, so the icon
    // and buttons are not recreated.
    if (auto* shown = findChild<WrappedText*>(QStringLiteral("banner-text"), Qt::FindDirectChildrenOnly))
        shown->setText(text);
}

void InlineBanner::setIcon(Icon icon)
{
    m_icon = icon;
    rebuild();
}

// The banner takes ownership of the action. A previous one is scheduled for deletion, and null
// leaves the banner without an action.
void InlineBanner::setAction(AppButton* action)
{
    if (m_action)
        m_action->deleteLater();
    m_action = action;
    if (action)
        action->setParent(this);
    rebuild();
}

void InlineBanner::setOnClose(std::function<void()> onClose)
{
    m_onClose = std::move(onClose);
    rebuild();
}

void InlineBanner::setFlat(bool flat)
{
    m_flat = flat;
    // Only the painting differs between the two styles, so the row does not need to be rebuilt.
    update();
}

Icon InlineBanner::shownIcon() const
{
    // An icon set explicitly wins; Icon::none means the one belonging to the tone.
    return m_icon != Icon::none ? m_icon : toneIcon(m_tone);
}

QColor InlineBanner::textColour() const
{
    // Only the danger tone colours its text; the other tones keep the normal ink and show
    // themselves through icon and background.
    return m_tone == StatusTone::danger ? toneColours(StatusTone::danger).foreground : palette::ink;
}

// Empties the row and fills it again from the stored fields, in the order icon, text, action,
// close button. Setters must therefore store their value before calling it.
void InlineBanner::rebuild()
{
    while (QLayoutItem* item = m_row->takeAt(0)) {
        // The action was handed in from outside and cannot be recreated here, so it is kept and
        // added to the row again; the other widgets are made anew below.
        if (QWidget* w = item->widget(); w && w != m_action) {
            ui::dropWidget(w);
        }
        // takeAt passes ownership of the layout item to the caller. Deleting the item does not
        // delete its widget.
        delete item;
    }
    auto* icon = new IconView(shownIcon(), 18, toneColours(m_tone).foreground, this);
    icon->setObjectName(QStringLiteral("banner-icon"));
    m_row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new WrappedText(m_text, 0, this);
    text->setObjectName(QStringLiteral("banner-text"));
    text->setFont(appFont(13, QFont::Medium));
    text->setColour(textColour());
    m_row->addWidget(text, 1);
    if (m_action)
        m_row->addWidget(m_action, 0, Qt::AlignVCenter);
    if (m_onClose) {
        // The button reads the callback from the member at the moment of the click instead of
        // holding its own copy.
        auto* close = new AppIconButton(
            Icon::close, QStringLiteral("Kapat"),
            [this] {
                if (m_onClose)
                    m_onClose();
            },
            this);
        close->setIconSize(18);
        m_row->addWidget(close, 0, Qt::AlignTop);
    }
}

void InlineBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ToneColours colours = toneColours(m_tone);
    // The flat style fills the whole rectangle and draws only a bottom line, with no border or
    // rounded corners.
    if (m_flat) {
        painter.fillRect(rect(), colours.background);
        painter.fillRect(QRect(0, height() - 1, width(), 1), palette::withAlpha(colours.foreground, 0.18));
        return;
    }
    painter.setPen(QPen(palette::withAlpha(colours.foreground, 0.22), 1));
    painter.setBrush(colours.background);
    // A 1 px pen is centred on its path, so the half-pixel inset puts the border on whole pixels
    // and inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// --- ErrorLine, ErrorText ------------------------------------------------------------------

ErrorLine::ErrorLine(const QString& message, std::function<void()> onRetry, bool centered, QWidget* parent)
    : QWidget(parent)
    , m_message(message)
{
    auto* text = new WrappedText(message, 2, this);
    text->setObjectName(QStringLiteral("error-line-text"));
    text->setFont(appFont(13, QFont::Medium));
    text->setColour(toneColours(StatusTone::danger).foreground);
    text->setAccessibleDescription(QStringLiteral("live"));
    // Without a callback there is no button, and both layouts below leave out its place.
    if (onRetry) {
        m_retry = new AppButton(QStringLiteral("Tekrar dene"), std::move(onRetry), ButtonTone::ghost, this);
        m_retry->setButtonSize(ButtonSize::small);
    }
    if (centered) {
        text->setAlignment(Qt::AlignHCenter);
        // Limits the text to 480 px, which is 520 less the 20 px margins on both sides, so long
        // messages wrap into a readable column.
        text->setMaximumTextWidth(520 - 40);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(20, 20, 20, 20);
        // The stretches above and below the column share the spare height, which centres the
        // message vertically.
        outer->addStretch();
        auto* column = new QVBoxLayout();
        column->setSpacing(8);
        column->addWidget(text, 0, Qt::AlignHCenter);
        if (m_retry)
            column->addWidget(m_retry, 0, Qt::AlignHCenter);
        outer->addLayout(column);
        outer->addStretch();
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(text, 1);
        if (m_retry)
            row->addWidget(m_retry, 0, Qt::AlignVCenter);
    }
}

// The plain variant for use inside other content: the same danger colour and font as ErrorLine,
// but no retry button and no margins.
ErrorText::ErrorText(const QString& message, QWidget* parent)
    : QWidget(parent)
    , m_message(message)
{
    auto* text = new WrappedText(message, 2, this);
    text->setFont(appFont(13, QFont::Medium));
    text->setColour(toneColours(StatusTone::danger).foreground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text);
}

// --- EmptyState --------------------------------------------------------------------------

void EmptyState::setTitle(const QString& title)
{
    // Both the stored title and the visible label are changed, so the two stay in step.
    if (title == m_title)
        return;
    m_title = title;
    m_titleText->setText(title);
}

EmptyState::EmptyState(const QString& title, const QString& description, QWidget* action, QWidget* parent)
    : EmptyState(Icon::none, title, description, action, parent)
{
}

// Builds a centred column of optional icon, title, optional description and optional action. It
// sits in a scroll area, so it can still be reached in full when the space is too low. Whether
// there is a description is settled here.
EmptyState::EmptyState(Icon icon, const QString& title, const QString& description, QWidget* action, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_hasDescription(!description.isEmpty())
    , m_icon(icon)
{
    auto* scroll = new QScrollArea(this);
    // Lets the inner widget grow to the viewport. Without it the widget would keep its own size
    // and the stretches could not centre the column.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    inner->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addStretch();
    if (icon != Icon::none) {
        auto* iconView = new IconView(icon, 40, palette::faint, inner);
        iconView->setObjectName(QStringLiteral("empty-icon"));
        column->addWidget(iconView, 0, Qt::AlignHCenter);
        column->addSpacing(8);
    }
    auto* titleText = new WrappedText(title, 0, inner);
    m_titleText = titleText;
    titleText->setObjectName(QStringLiteral("empty-title"));
    titleText->setFont(appFont(13, QFont::Medium));
    titleText->setColour(palette::muted);
    titleText->setAlignment(Qt::AlignHCenter);
    column->addWidget(titleText, 0, Qt::AlignHCenter);
    if (m_hasDescription) {
        column->addSpacing(4);
        auto* text = new WrappedText(description, 0, inner);
        text->setObjectName(QStringLiteral("empty-description"));
        text->setFont(appFont(11.5, QFont::Medium));
        text->setColour(palette::muted);
        text->setAlignment(Qt::AlignHCenter);
        text->setMaximumTextWidth(380);
        column->addWidget(text, 0, Qt::AlignHCenter);
    }
    if (action) {
        column->addSpacing(12);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    scroll->setWidget(inner);
    // QScrollArea::setWidget switches background filling on for its widget, so it has to be
    // switched off again after that call for the page to show through.
    inner->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

// --- PageHeading -------------------------------------------------------------------------

PageHeading::PageHeading(const QString& title, const QString& subtitle, QList<QWidget*> actions, QWidget* help, QWidget* parent)
    : QWidget(parent)
    , m_title(new ElidedLabel(title, this))
    , m_subtitle(new ElidedLabel(subtitle, this))
{
    m_title->setObjectName(QStringLiteral("page-heading-title"));
    m_title->setFont(appFont(18, QFont::Bold));
    // The title takes at most its natural width, so the help widget and subtitle follow it
    // directly instead of being pushed away by a stretched label.
    m_title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_subtitle->setObjectName(QStringLiteral("page-heading-subtitle"));
    m_subtitle->setFont(appFont(11.5, QFont::Medium));
    m_subtitle->setColour(palette::muted);
    // With its size hint ignored, the subtitle takes whatever width is left and is the first to
    // give way. A long subtitle cannot force the page wider.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(0);
    auto* rowHost = new QWidget(this);
    // The height is fixed, so headings with and without action buttons line up the same way.
    rowHost->setFixedHeight(isTouchDensity() ? 48 : 36);
    auto* row = new QHBoxLayout(rowHost);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_title, 4);
    if (help) {
        row->addSpacing(8);
        row->addWidget(help);
    }
    row->addSpacing(10);
    row->addWidget(m_subtitle, 1);
    for (QWidget* action : actions) {
        row->addSpacing(8);
        row->addWidget(action);
    }
    outer->addWidget(rowHost);
}

// --- SectionCard -------------------------------------------------------------------------

void SectionCard::setSubtitle(const QString& subtitle)
{
    // The subtitle label exists only if the card was built with both a title and a subtitle.
    // Otherwise this call has no effect.
    if (m_subtitle && m_subtitle->text() != subtitle)
        m_subtitle->setText(subtitle);
}

SectionCard::SectionCard(QWidget* child, QWidget* parent)
    : SectionCard(child, Options {}, parent)
{
}

// Stacks an optional header above the body. The title decides whether there is a header: without
// one, the icon, subtitle, help and actions in the options are not placed. The child may be null,
// which leaves an empty body.
SectionCard::SectionCard(QWidget* child, Options options, QWidget* parent)
    : QFrame(parent)
    , m_child(child)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QMargins bodyPadding = options.padding;
    if (!options.title.isEmpty()) {
        m_header = new QWidget(this);
        m_header->setObjectName(QStringLiteral("section-card-header"));
        auto* row = new QHBoxLayout(m_header);
        const QMargins p = options.padding;
        // The header reuses the card's padding with small reductions: 16 px on all sides becomes
        // 16 left, 14 top and 12 right. The lower limit of 0 covers paddings smaller than the
        // reduction.
        row->setContentsMargins(p.left(), std::max(0, p.top() - 2), std::max(0, p.right() - 4), 0);
        row->setSpacing(0);
        if (options.icon != Icon::none) {
            row->addWidget(new IconView(options.icon, 18, toneColours(StatusTone::brand).foreground, m_header), 0, Qt::AlignTop);
            row->addSpacing(8);
        }
        auto* titles = new QVBoxLayout();
        titles->setSpacing(2);
        auto* titleRow = new QHBoxLayout();
        titleRow->setSpacing(0);
        auto* title = new ElidedLabel(options.title, m_header);
        title->setObjectName(QStringLiteral("section-card-title"));
        title->setFont(appFont(15, QFont::Bold));
        titleRow->addWidget(title, 1);
        if (options.help) {
            titleRow->addSpacing(8);
            titleRow->addWidget(options.help);
        }
        titles->addLayout(titleRow);
        if (!options.subtitle.isEmpty()) {
            m_subtitle = new WrappedText(options.subtitle, 0, m_header);
            m_subtitle->setFont(appFont(11.5, QFont::Medium));
            m_subtitle->setColour(palette::muted);
            titles->addWidget(m_subtitle);
        }
        row->addLayout(titles, 1);
        for (QWidget* action : options.actions)
            row->addWidget(action, 0, Qt::AlignTop);
        column->addWidget(m_header);
        // The header has already used the card's top padding, so the body only keeps a 12 px
        // distance from it.
        bodyPadding.setTop(12);
    }
    auto* body = new QVBoxLayout();
    body->setContentsMargins(bodyPadding);
    if (child)
        body->addWidget(child);
    column->addLayout(body, options.expand ? 1 : 0);
    // An expanding card takes spare height and passes it to its body through the stretch above.
    // Otherwise the card is no taller than its content needs.
    setSizePolicy(QSizePolicy::Preferred, options.expand ? QSizePolicy::Expanding : QSizePolicy::Maximum);
}

void SectionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette::hairline, 1));
    painter.setBrush(palette::surface);
    const double radius = currentTheme().radiusCard;
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// --- InfoLine, SettingRow ----------------------------------------------------------------

InfoLine::InfoLine(const QString& label, const QString& value, int labelWidth, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    auto* labelView = plainLabel(label, appFont(11.5, QFont::Medium), palette::muted, this);
    // A fixed width makes the values of stacked lines start at the same x, provided they are given
    // the same label width.
    labelView->setFixedWidth(labelWidth);
    labelView->setWordWrap(true);
    row->addWidget(labelView, 0, Qt::AlignTop);
    // An empty value is shown as a dash so the line does not look broken off. shownValue returns
    // that dash too, not an empty string.
    m_value = plainLabel(value.isEmpty() ? QStringLiteral("—") : value, appFont(13, QFont::Medium), palette::ink, this);
    m_value->setObjectName(QStringLiteral("info-line-value"));
    m_value->setWordWrap(true);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(m_value, 1, Qt::AlignTop);
}

QString InfoLine::shownValue() const
{
    return m_value->text();
}

void InfoLine::setValue(const QString& value)
{
    const QString shown = value.isEmpty() ? QStringLiteral("—") : value;
    // Compares the text as displayed, so setting an empty value twice does nothing the second
    // time. Leaving the label alone also keeps a selection the user has made in it.
    if (m_value->text() != shown)
        m_value->setText(shown);
}

SettingRow::SettingRow(const QString& title, QWidget* control, QWidget* parent)
    : SettingRow(Icon::none, title, control, parent)
{
}

SettingRow::SettingRow(Icon icon, const QString& title, QWidget* control, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(0);
    if (icon != Icon::none) {
        auto* iconView = new IconView(icon, 20, palette::muted, this);
        iconView->setObjectName(QStringLiteral("setting-row-icon"));
        row->addWidget(iconView, 0, Qt::AlignVCenter);
        row->addSpacing(12);
    }
    auto* titleView = plainLabel(title, appFont(13, QFont::Bold), palette::ink, this);
    titleView->setWordWrap(true);
    // The title takes the spare width, which pushes the control to the right edge.
    row->addWidget(titleView, 1);
    row->addSpacing(16);
    if (control)
        row->addWidget(control, 0, Qt::AlignVCenter);
}

// --- ResourceView ------------------------------------------------------------------------

ResourceView::ResourceView(Load load, Builder builder, QVariant reloadKey, QWidget* parent)
    : QWidget(parent)
    , m_load(std::move(load))
    , m_builder(std::move(builder))
    , m_reloadKey(std::move(reloadKey))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Loading starts during construction, so the members it uses must be initialised before this
    // point.
    reload();
}

ResourceView::~ResourceView() = default;

// The new loader is always stored, but it runs at once only if the key differs. With an equal key
// the current content stays, and the loader is first used by the next reload, such as a retry.
void ResourceView::update(Load load, QVariant reloadKey)
{
    m_load = std::move(load);
    if (reloadKey != m_reloadKey) {
        m_reloadKey = std::move(reloadKey);
        reload();
    }
}

void ResourceView::reload()
{
    // Raising the counter invalidates loads still under way. If load 3 is running when a reload
    // makes the counter 4, the answer to 3 is dropped even if it arrives last.
    const quint64 generation = ++m_generation;
    show(new VelmoraLoadingView(64, this), Phase::loading);
    // Without a loader the view stays in its loading state.
    if (!m_load)
        return;
    (void)run(QPointer<ResourceView>(this), generation, m_load());
}

// Waits for the task and then shows its result or an error with a retry button. The view may be
// destroyed during the wait, so it is reached through a guarded pointer and is not touched again
// before the check that follows the wait.
QCoro::Task<> ResourceView::run(QPointer<ResourceView> self, quint64 generation, QCoro::Task<std::any> task)
{
    std::any value;
    std::exception_ptr failure;
    try {
        value = co_await std::move(task);
    } catch (...) {
        // The exception is kept rather than handled here, so that the check below covers both
        // outcomes and the failure of an outdated load is neither reported nor shown.
        failure = std::current_exception();
    }
    // A newer load, or the view's end, makes this answer moot.
    if (!self || self->m_generation != generation)
        co_return;
    if (failure) {
        // The retry callback holds its own guarded pointer, so calling it after the view is gone
        // does nothing.
        QPointer<ResourceView> guard = self;
        self->show(new ErrorLine(
                       core::reportFailure(u"resource view load", failure),
                       [guard] {
                           if (guard)
                               guard->reload();
                       },
                       true, self),
                   Phase::failed);
        co_return;
    }
    QPointer<ResourceView> guard = self;
    // The builder gets the loaded value and a callback that starts a fresh load. It may return
    // null, which leaves the view empty but still marked as done.
    QWidget* content = self->m_builder(value, [guard] {
        if (guard)
            guard->reload();
    });
    self->show(content, Phase::done);
}

// Replaces the content and records the phase together, so the two cannot disagree. The new widget
// becomes a child of the view and is shown explicitly, because reparenting hides it.
void ResourceView::show(QWidget* content, Phase phase)
{
    ui::dropWidget(m_content);
    m_content = content;
    m_phase = phase;
    if (content) {
        content->setParent(this);
        m_layout->addWidget(content);
        content->show();
    }
}

// --- Ticking -----------------------------------------------------------------------------

Ticking::Ticking(qint64 periodMs, std::function<QWidget*()> builder, QWidget* parent)
    : QWidget(parent)
    , m_builder(std::move(builder))
    , m_timer(new core::Timer(this))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_timer, &core::Timer::timeout, this, [this] { rebuild(); });
    m_timer->startPeriodic(periodMs);
    // Builds once straight away; otherwise the widget would stay empty until the first period has
    // passed.
    rebuild();
}

// Throws away the old content and asks the builder for new content on every tick, so anything held
// only in the old widgets, such as a selection, is lost. The counter includes the first build. A
// missing builder or a null result leaves the widget empty.
void Ticking::rebuild()
{
    ++m_builds;
    ui::dropWidget(m_content);
    m_content = m_builder ? m_builder() : nullptr;
    if (m_content) {
        m_content->setParent(this);
        m_layout->addWidget(m_content);
        m_content->show();
    }
}

} // namespace ui
