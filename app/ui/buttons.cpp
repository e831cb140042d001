/*
 * Provides a labelled push button, which paints its own box and holds label, icons, busy mark and
 * key hint as children in one row, and a square icon button painted entirely by hand. When the
 * look of the labelled button changes, the new value is stored, the affected children are
 * refreshed and relayout() recomputes gaps, padding and height from the stored fields. The enabled
 * state is derived in both: a button needs an action, and the labelled one must also not be
 * loading.
 */
#include "ui/buttons.h"

#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/shortcuts.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

int minHeightOf(ButtonSize size)
{
    // On touch the button size no longer matters: a theme minimum of 44 gives 48, one of 52 gives
    // 52.
    if (isTouchDensity())
        return std::max(48, currentTheme().buttonMinHeight);
    switch (size) {
    case ButtonSize::small:
        return 30;
    case ButtonSize::normal:
        return 36;
    case ButtonSize::large:
        return 40;
    }
    return 36;
}

QFont labelFontOf(ButtonSize size)
{
    switch (size) {
    case ButtonSize::small:
        return appFont(12, QFont::DemiBold);
    case ButtonSize::normal:
        return appFont(13, QFont::DemiBold);
    case ButtonSize::large:
        return appFont(14, QFont::Bold);
    }
    return appFont(13, QFont::DemiBold);
}

int iconSizeOf(ButtonSize size)
{
    return size == ButtonSize::small ? 16 : 18;
}

} // namespace

// The row starts with the label and five spacers only. Children made later are inserted before a
// given spacer, which yields the order start, busy mark or icon, lead gap, label, trail gap,
// trailing icon, key gap, key hint, end.
AppButton::AppButton(const QString& label, std::function<void()> onPressed, ButtonTone tone, QWidget* parent)
    : QPushButton(parent)
    , m_labelText(label)
    , m_onPressed(std::move(onPressed))
    , m_tone(tone)
    , m_row(new QHBoxLayout(this))
    , m_start(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum))
    , m_leadGap(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum))
    , m_trailGap(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum))
    , m_keyGap(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum))
    , m_end(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum))
    , m_label(new ElidedLabel(label, this))
{
    // Clicks on the caption must reach the button beneath it.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_row->setSpacing(0);
    m_row->addItem(m_start);
    m_row->addItem(m_leadGap);
    m_row->addWidget(m_label, 1);
    m_row->addItem(m_trailGap);
    m_row->addItem(m_keyGap);
    m_row->addItem(m_end);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(label);
    // Connected once; the action is looked up at each click, so setOnPressed() can swap it without
    // reconnecting.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_onPressed && !m_loading)
            m_onPressed();
    });
    applyMetrics();
    applyLeading();
    applyTrailing();
    applyKeyHint();
    applyFullWidth();
    applyEnabled();
    applyToolTip();
    relayout();
}

AppButton::~AppButton() = default;

void AppButton::setLabel(const QString& label)
{
    // Comes before the early return, so an accessible name changed elsewhere is put back even when
    // the label is the same.
    setAccessibleName(label);
    if (label == m_labelText) {
        // Here and in the other setters, an unchanged value still derives the enabled state again,
        // which undoes a setEnabled() made from outside.
        applyEnabled();
        return;
    }
    m_labelText = label;
    m_label->setText(label);
    applyToolTip();
    relayout();
}

void AppButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    applyEnabled();
}

void AppButton::setTone(ButtonTone tone)
{
    if (tone == m_tone) {
        applyEnabled();
        return;
    }
    m_tone = tone;
    applyColours();
    relayout(); // the side padding depends on the tone
}

void AppButton::setButtonSize(ButtonSize size)
{
    if (size == m_size) {
        applyEnabled();
        return;
    }
    m_size = size;
    // Must run before applyLeading(), since it drops a busy mark of the wrong size and
    // applyLeading() then makes the new one.
    applyMetrics();
    if (m_loading)
        applyLeading(); // the busy mark is made at the new size
    relayout();
}

void AppButton::setLeadingIcon(Icon icon)
{
    if (icon == m_icon) {
        applyEnabled();
        return;
    }
    m_icon = icon;
    applyLeading();
    relayout();
}

void AppButton::setTrailingIcon(Icon icon)
{
    if (icon == m_trailingIcon) {
        applyEnabled();
        return;
    }
    m_trailingIcon = icon;
    applyTrailing();
    relayout();
}

void AppButton::setShortcutText(const QString& shortcut)
{
    if (shortcut == m_shortcut) {
        applyEnabled();
        return;
    }
    m_shortcut = shortcut;
    applyKeyHint();
    applyToolTip();
    relayout();
}

// Affects only the key hint; the tooltip goes on naming the shortcut while the hint is off.
void AppButton::setShowShortcut(bool show)
{
    if (show == m_showShortcut) {
        applyEnabled();
        return;
    }
    m_showShortcut = show;
    applyKeyHint();
    relayout();
}

void AppButton::setFullWidth(bool fullWidth)
{
    if (fullWidth == m_fullWidth) {
        applyEnabled();
        return;
    }
    m_fullWidth = fullWidth;
    applyFullWidth();
    relayout();
}

void AppButton::setLoading(bool loading)
{
    if (loading == m_loading) {
        applyEnabled();
        return;
    }
    m_loading = loading;
    applyLeading();
    applyEnabled();
    relayout();
}

void AppButton::setCompact(bool compact)
{
    if (compact == m_compact) {
        applyEnabled();
        return;
    }
    m_compact = compact;
    relayout();
}

void AppButton::applyEnabled()
{
    // The state is set first because applyColours() reads isEnabled() to choose the foreground.
    setEnabled(m_onPressed && !m_loading);
    applyColours();
}

void AppButton::applyColours()
{
    const QColor fg = foregroundOf(m_tone, isEnabled());
    // Screens refresh their buttons in place with the same label and state on every change of
    // their model: repaint only for a new foreground. A new tone, loading state or size repaints
    // through relayout(), a new enabled state through Qt's own change event.
    const bool changed = fg != m_label->colour();
    m_label->setColour(fg);
    if (m_iconView)
        m_iconView->setColour(fg);
    if (m_trailingView)
        m_trailingView->setColour(fg);
    // The busy mark follows the tone and not the enabled state: a loading button is disabled, yet
    // a filled one keeps its strong background and needs a white mark.
    if (m_loader)
        m_loader->setColour(filled() ? std::optional<QColor>(Qt::white) : std::nullopt);
    if (m_keyHint)
        m_keyHint->setOnDark(filled());
    if (changed)
        update();
}

void AppButton::applyMetrics()
{
    const int iconSize = iconSizeOf(m_size);
    m_label->setFont(labelFontOf(m_size));
    if (m_iconView)
        m_iconView->setFixedSize(iconSize, iconSize);
    if (m_trailingView)
        m_trailingView->setFixedSize(iconSize, iconSize);
    // Normal and large both use 18 px icons, so switching between them keeps the mark; going to or
    // from small (16 px) drops it.
    if (m_loader && m_loader->markSize() != iconSize) {
        // The busy mark's size is fixed when made: a new one is made when next shown.
        delete m_loader;
        m_loader = nullptr;
    }
}

// Icon and busy mark share the place before the lead gap. Each is made when first needed and
// afterwards only shown or hidden, with the busy mark taking precedence while loading.
void AppButton::applyLeading()
{
    const int iconSize = iconSizeOf(m_size);
    if (m_loading && !m_loader) {
        m_loader = new VelmoraLoader(iconSize, this, QStringLiteral("Yükleniyor"), filled() ? std::optional<QColor>(Qt::white) : std::nullopt);
        // The position is looked up from the spacer each time, because earlier insertions shift
        // the row's indexes.
        m_row->insertWidget(m_row->indexOf(m_leadGap), m_loader);
    }
    if (!m_loading && m_icon != Icon::none && !m_iconView) {
        m_iconView = new IconView(m_icon, iconSize, foregroundOf(m_tone, isEnabled()), this);
        m_row->insertWidget(m_row->indexOf(m_leadGap), m_iconView);
    }
    if (m_iconView)
        m_iconView->setIcon(m_icon);
    if (m_loader)
        m_loader->setVisible(m_loading);
    if (m_iconView)
        m_iconView->setVisible(!m_loading && m_icon != Icon::none);
}

void AppButton::applyTrailing()
{
    if (m_trailingIcon != Icon::none && !m_trailingView) {
        const int iconSize = iconSizeOf(m_size);
        m_trailingView = new IconView(m_trailingIcon, iconSize, foregroundOf(m_tone, isEnabled()), this);
        m_row->insertWidget(m_row->indexOf(m_keyGap), m_trailingView);
    }
    if (m_trailingView) {
        m_trailingView->setIcon(m_trailingIcon);
        m_trailingView->setVisible(m_trailingIcon != Icon::none);
    }
}

void AppButton::applyKeyHint()
{
    // Kept in a field because relayout() sizes the key gap from it, so this step has to run before
    // relayout().
    m_keyHintShown = m_showShortcut && !m_shortcut.isEmpty() && !isTouchDensity();
    if (m_keyHintShown && !m_keyHint) {
        m_keyHint = new KeyHint(m_shortcut, filled(), this);
        m_keyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->insertWidget(m_row->indexOf(m_end), m_keyHint);
    }
    if (m_keyHint) {
        m_keyHint->setLabel(m_shortcut);
        m_keyHint->setVisible(m_keyHintShown);
    }
}

void AppButton::applyFullWidth()
{
    // With Maximum the button may shrink below its size hint but does not grow past it, so spare
    // width goes to it only when it is full width.
    setSizePolicy(m_fullWidth ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void AppButton::applyToolTip()
{
    if (!m_shortcut.isEmpty()) {
        // A label "Save" with the shortcut "F9" gives "Save (F9)".
        setToolTip(m_labelText + QStringLiteral(" (") + m_shortcut + QStringLiteral(")"));
        return;
    }
    // The whole caption, put here by the caption while it is cut, stays until it fits again.
    if (toolTip() != property("velmoraAutoToolTip").toString())
        setToolTip(QString());
}

// Recomputes everything that depends on several fields at once. It reads the stored values and not
// the children's visibility, so it gives the same result before the button is first shown.
void AppButton::relayout()
{
    // Every setter leaves the button enabled exactly when it has an action and is not loading.
    applyEnabled();
    // Spacers stand in for the gaps of hidden children; the stretches centre a full-width row.
    const bool small = m_size == ButtonSize::small;
    const bool leading = m_loading || m_icon != Icon::none;
    const QSizePolicy::Policy stretch = m_fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed;
    m_start->changeSize(0, 0, stretch, QSizePolicy::Minimum);
    m_end->changeSize(0, 0, stretch, QSizePolicy::Minimum);
    // A normal button with an icon, a trailing icon and a key hint gets gaps of 8, 4 and 8;
    // without any of them all three are 0, leaving just the label and the side padding.
    m_leadGap->changeSize(leading ? (small ? 6 : 8) : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_trailGap->changeSize(m_trailingIcon != Icon::none ? (small ? 2 : 4) : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_keyGap->changeSize(m_keyHintShown ? 8 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_row->setContentsMargins(sidePadding(), 0, sidePadding(), 0);
    setMinimumHeight(minHeightOf(m_size));
    // Changing a spacer already in a layout has no effect until the layout is invalidated;
    // updateGeometry() then makes the parent layout ask for the new size hint.
    m_row->invalidate();
    updateGeometry();
    update();
}

bool AppButton::filled() const
{
    return m_tone == ButtonTone::primary || m_tone == ButtonTone::danger;
}

int AppButton::sidePadding() const
{
    // Compact overrides tone and size: a large primary button goes from 18 px to 8 px a side.
    if (m_compact)
        return 8;
    if (m_tone == ButtonTone::ghost || m_tone == ButtonTone::dangerGhost)
        return m_size == ButtonSize::small ? 8 : 10;
    switch (m_size) {
    case ButtonSize::small:
        return 10;
    case ButtonSize::normal:
        return 14;
    case ButtonSize::large:
        return 18;
    }
    return 14;
}

QColor AppButton::foregroundOf(ButtonTone tone, bool enabled)
{
    // Disabled wins over the tone, so filled buttons lose their white text as well.
    if (!enabled)
        return palette::faint;
    switch (tone) {
    case ButtonTone::primary:
    case ButtonTone::danger:
        return Qt::white;
    case ButtonTone::secondary:
        return palette::ink;
    case ButtonTone::ghost:
        return toneColours(StatusTone::brand).foreground;
    case ButtonTone::dangerGhost:
        return toneColours(StatusTone::danger).foreground;
    }
    return palette::ink;
}

// QPushButton would measure its own text, which is empty here because the caption is a child, so
// the size comes from the row. A row 20 high in a normal button without touch density becomes 36;
// a row 44 high stays 44.
QSize AppButton::sizeHint() const
{
    QSize hint = m_row->sizeHint();
    hint.setHeight(std::max(hint.height(), minHeightOf(m_size)));
    return hint;
}

QSize AppButton::minimumSizeHint() const
{
    QSize hint = m_row->minimumSize();
    hint.setHeight(minHeightOf(m_size));
    return hint;
}

bool AppButton::event(QEvent* event)
{
    // The fill depends on underMouse(), so entering and leaving need a repaint.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        update();
    return QPushButton::event(event);
}

// Replaces the style's drawing completely and paints only box, border and focus ring; the children
// draw themselves on top.
void AppButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the centre of the 1 px border on pixel centres, which keeps its
    // straight edges sharp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = currentTheme().radius;
    const bool enabled = isEnabled();
    const bool hovered = enabled && underMouse();
    const bool pressed = enabled && isDown();
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    switch (m_tone) {
    case ButtonTone::primary:
    case ButtonTone::danger: {
        const QColor base = toneColours(m_tone == ButtonTone::primary ? StatusTone::brand : StatusTone::danger).foreground;
        // Grey is for a button without an action; a loading one is disabled too but keeps its
        // colour.
        fill = !enabled && !m_loading ? palette::hairline : base;
        // Pressed is tested first, since a button held down with the mouse is hovered as well.
        if (pressed)
            fill = fill.darker(125);
        else if (hovered)
            fill = fill.darker(112);
        break;
    }
    case ButtonTone::secondary:
        fill = hovered || pressed ? palette::hover : palette::surface;
        border = palette::strongLine;
        break;
    case ButtonTone::ghost:
    case ButtonTone::dangerGhost:
        if (hovered || pressed)
            fill = palette::withAlpha(foregroundOf(m_tone, true), pressed ? 0.12 : 0.07);
        break;
    }
    painter.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    if (hasFocus() && enabled) {
        painter.setPen(QPen(palette::withAlpha(palette::brand, 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The ring lies 1 px further in, and its radius is 1 smaller so that its corners run
        // parallel to the box.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

AppIconButton::AppIconButton(Icon icon, const QString& tooltip, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_onPressed(std::move(onPressed))
    , m_colour(toneColours(StatusTone::neutral).foreground)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Without an action the button is disabled from the start; setOnPressed() applies the same
    // rule later.
    setEnabled(static_cast<bool>(m_onPressed));
    const int side = currentTheme().iconButtonSize;
    setFixedSize(side, side);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
}

void AppIconButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    setEnabled(static_cast<bool>(m_onPressed));
    update();
}

void AppIconButton::setKitIcon(Icon icon, const QString& tooltip)
{
    // Both must match to skip the work, as the same icon can come with a new tooltip.
    if (icon == m_icon && tooltip == toolTip())
        return;
    m_icon = icon;
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    update();
}

void AppIconButton::setIconColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

// Changes only the painted icon; the button keeps its fixed side, so no new layout is needed.
void AppIconButton::setIconSize(int size)
{
    m_iconSize = size;
    update();
}

void AppIconButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

// Disabled comes before selected, and selected before the button's own colour, which is kept and
// returns once the selection ends.
QColor AppIconButton::shownIconColour() const
{
    if (!isEnabled())
        return palette::faint;
    return m_selected ? toneColours(StatusTone::brand).foreground : m_colour;
}

QSize AppIconButton::sizeHint() const
{
    const int side = currentTheme().iconButtonSize;
    return {side, side};
}

void AppIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = currentTheme().radius;
    QColor fill = Qt::transparent;
    // The selected background hides the hover fill and stays even while the button is disabled.
    if (m_selected)
        fill = toneColours(StatusTone::brand).background;
    else if (isEnabled() && (underMouse() || isDown()))
        fill = palette::hover;
    if (fill.alpha()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    // Centres the icon: 18 px in a 36 px button starts at 9.
    const QRectF iconBox((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
    paintIcon(painter, m_icon, iconBox, shownIconColour());
}

} // namespace ui
