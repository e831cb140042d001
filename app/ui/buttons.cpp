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

AppButton::AppButton(const QString& label, std::function<void()> onPressed, ButtonTone tone, QWidget* parent)
    : QPushButton(parent)
    , m_labelText(label)
    , m_onPressed(std::move(onPressed))
    , m_tone(tone)
    , m_row(new QHBoxLayout(this))
    , m_label(new ElidedLabel(label, this))
{
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_row->setSpacing(0);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(label);
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_onPressed && !m_loading)
            m_onPressed();
    });
    rebuild();
}

AppButton::~AppButton() = default;

void AppButton::setLabel(const QString& label)
{
    m_labelText = label;
    setAccessibleName(label);
    rebuild();
}

void AppButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    rebuild();
}

void AppButton::setTone(ButtonTone tone)
{
    m_tone = tone;
    rebuild();
}

void AppButton::setButtonSize(ButtonSize size)
{
    m_size = size;
    rebuild();
}

void AppButton::setLeadingIcon(Icon icon)
{
    m_icon = icon;
    rebuild();
}

void AppButton::setTrailingIcon(Icon icon)
{
    m_trailingIcon = icon;
    rebuild();
}

void AppButton::setShortcutText(const QString& shortcut)
{
    m_shortcut = shortcut;
    rebuild();
}

void AppButton::setShowShortcut(bool show)
{
    m_showShortcut = show;
    rebuild();
}

void AppButton::setFullWidth(bool fullWidth)
{
    m_fullWidth = fullWidth;
    rebuild();
}

void AppButton::setLoading(bool loading)
{
    m_loading = loading;
    rebuild();
}

void AppButton::setCompact(bool compact)
{
    m_compact = compact;
    rebuild();
}

bool AppButton::filled() const
{
    return m_tone == ButtonTone::primary || m_tone == ButtonTone::danger;
}

int AppButton::sidePadding() const
{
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

void AppButton::rebuild()
{
    // The children are rebuilt from the fields, like a stateless view.
    const bool enabled = m_onPressed && !m_loading;
    setEnabled(enabled);
    const QColor fg = foregroundOf(m_tone, enabled);
    const int iconSize = iconSizeOf(m_size);
    const int gap = m_size == ButtonSize::small ? 6 : 8;
    const int trailingGap = m_size == ButtonSize::small ? 2 : 4;

    while (m_row->count() > 0)
        delete m_row->takeAt(0);
    delete m_iconView;
    m_iconView = nullptr;
    delete m_trailingView;
    m_trailingView = nullptr;
    delete m_loader;
    m_loader = nullptr;
    delete m_keyHint;
    m_keyHint = nullptr;

    m_row->setContentsMargins(sidePadding(), 0, sidePadding(), 0);
    if (m_fullWidth)
        m_row->addStretch();
    if (m_loading) {
        m_loader = new VelmoraLoader(iconSize, this, QStringLiteral("Yükleniyor"),
                                     filled() ? std::optional<QColor>(Qt::white) : std::nullopt);
        m_row->addWidget(m_loader);
        m_row->addSpacing(gap);
    } else if (m_icon != Icon::none) {
        m_iconView = new IconView(m_icon, iconSize, fg, this);
        m_row->addWidget(m_iconView);
        m_row->addSpacing(gap);
    }
    m_label->setText(m_labelText);
    m_label->setFont(labelFontOf(m_size));
    m_label->setColour(fg);
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_row->addWidget(m_label, 1);
    if (m_trailingIcon != Icon::none) {
        m_row->addSpacing(trailingGap);
        m_trailingView = new IconView(m_trailingIcon, iconSize, fg, this);
        m_row->addWidget(m_trailingView);
    }
    if (m_showShortcut && !m_shortcut.isEmpty() && !isTouchDensity()) {
        m_row->addSpacing(8);
        m_keyHint = new KeyHint(m_shortcut, filled(), this);
        m_keyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(m_keyHint);
    }
    if (m_fullWidth)
        m_row->addStretch();

    setToolTip(m_shortcut.isEmpty() ? QString() : m_labelText + QStringLiteral(" (") + m_shortcut + QStringLiteral(")"));
    setSizePolicy(m_fullWidth ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    setMinimumHeight(minHeightOf(m_size));
    updateGeometry();
    update();
}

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
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        update();
    return QPushButton::event(event);
}

void AppButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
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
        fill = !enabled && !m_loading ? palette::hairline : base;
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

void AppIconButton::setIconColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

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
    if (m_selected)
        fill = toneColours(StatusTone::brand).background;
    else if (isEnabled() && (underMouse() || isDown()))
        fill = palette::hover;
    if (fill.alpha()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    const QRectF iconBox((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
    paintIcon(painter, m_icon, iconBox, shownIconColour());
}

} // namespace ui
