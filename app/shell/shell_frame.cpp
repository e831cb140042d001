#include "shell/shell_frame.h"

#include "base/text.h"
#include "pos/widgets/pos_connection_chip.h"
#include "shell/shell_badge.h"
#include "ui/alert_yield.h"
#include "ui/buttons.h"
#include "ui/center_brand.h"
#include "ui/clear_layout.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/side_panel.h"
#include "ui/shortcuts.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/shell_icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace shell {

using core::ShellDestination;
using core::ShellSide;

namespace {

// The frame's own colours.
const QColor kRail {0x0F, 0x1F, 0x1B};
const QColor kRailSelected {0x1E, 0x3A, 0x33};
const QColor kRailMuted {0xB7, 0xC8, 0xC1};
const QColor kPaketLight {0xBF, 0xD0, 0xF5};
const QColor kSalonLight {0xE6, 0xF3, 0xEE};
const QColor kSalonSelected {0x0B, 0x7A, 0x57};
const QColor kPaketSelected {0x2F, 0x4F, 0xA8};
const QColor kPaketTint {0xEA, 0xEF, 0xFA};
const QColor kRinging {0xB4, 0x2E, 0x2E};
const QColor kSwitchIdle {0x5F, 0x6F, 0x69};

int rowHeight(int desktop, int touch)
{
    return ui::isTouchDensity() ? touch : desktop;
}

/// An entry of the compact bottom bar.
class BottomEntry final : public QAbstractButton {
public:
    BottomEntry(ui::ShellGlyph glyph, const QString& label, bool selected, int badge, const QColor& badgeColour, QWidget* parent)
        : QAbstractButton(parent)
        , m_glyph(glyph)
        , m_label(label)
        , m_selected(selected)
    {
        setToolTip(label);
        setAccessibleName(label);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        // A bare button has no size of its own: the entries share the bar's width and fill its height.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setBadge(badge, badgeColour);
    }
    /// Shows `count` in the entry's badge, or no badge below 1; updated in place.
    void setBadge(int count, const QColor& colour)
    {
        if (showShellBadge(m_badge, this, count, colour))
            placeBadge();
    }

    [[nodiscard]] QSize sizeHint() const override { return {72, 80}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {48, 72}; }

protected:
    void resizeEvent(QResizeEvent*) override { placeBadge(); }
    void placeBadge()
    {
        if (m_badge) {
            m_badge->adjustSize();
            m_badge->move(width() / 2 + 4, 6);
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = m_selected ? ui::palette::brand : ui::palette::muted;
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::palette::brandTint);
            painter.drawRoundedRect(QRectF(width() / 2.0 - 28, 12, 56, 30), 15, 15);
        }
        ui::paintShellGlyph(painter, m_glyph, QRectF(width() / 2.0 - 11, 16, 22, 22), colour, m_selected);
        painter.setPen(colour);
        painter.setFont(ui::appFont(11.5, m_selected ? QFont::Bold : QFont::Medium));
        painter.drawText(QRectF(0, 46, width(), 22), Qt::AlignHCenter | Qt::AlignTop,
                         painter.fontMetrics().elidedText(m_label, Qt::ElideRight, width() - 4));
    }

private:
    ui::ShellGlyph m_glyph;
    QString m_label;
    bool m_selected;
    QPointer<ui::CountBadge> m_badge;
};


/// A flat button that draws one glyph and optionally a count badge at its corner.
class GlyphButton final : public QAbstractButton {
public:
    GlyphButton(ui::ShellGlyph glyph, const QString& tooltip, std::function<void()> onPressed, QWidget* parent)
        : QAbstractButton(parent)
        , m_glyph(glyph)
    {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(ui::currentTheme().iconButtonSize, ui::currentTheme().iconButtonSize);
        m_baseWidth = width();
        setEnabled(static_cast<bool>(onPressed));
        if (onPressed)
            connect(this, &QAbstractButton::clicked, this, [onPressed] { onPressed(); });
    }
    /// Shows `count` in a badge at the corner, or no badge below 1; updated in place.
    void setBadge(int count, const QColor& colour)
    {
        if (showShellBadge(m_badge, this, count, colour)) {
            m_badge->adjustSize();
            m_badge->move(m_baseWidth - m_badge->width() + 4, -2);
        }
        setFixedSize(m_baseWidth + (count > 0 ? 4 : 0), height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() && isEnabled()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::palette::hover);
            painter.drawRoundedRect(QRectF(rect()), ui::currentTheme().radius, ui::currentTheme().radius);
        }
        const int s = 20;
        const QRectF box((height() - s) / 2.0, (height() - s) / 2.0, s, s);
        ui::paintShellGlyph(painter, m_glyph, box, isEnabled() ? ui::palette::muted : ui::palette::faint);
    }

private:
    ui::ShellGlyph m_glyph;
    int m_baseWidth = 0;
    QPointer<ui::CountBadge> m_badge;
};

/// One entry of the rail.
class RailItem final : public QAbstractButton {
public:
    RailItem(ShellDestination d, bool selected, bool wide, int badge, QColor badgeColour, QColor marker, QWidget* parent)
        : QAbstractButton(parent)
        , m_destination(d)
        , m_selected(selected)
        , m_wide(wide)
        , m_marker(marker)
    {
        setObjectName(core::navKey(d));
        setCursor(Qt::PointingHandCursor);
        setCheckable(false);
        setAccessibleName(core::destinationLabel(d));
        setFixedHeight(rowHeight(40, 48));
        setBadge(badge, badgeColour);
    }
    [[nodiscard]] bool isSelectedItem() const { return m_selected; }
    [[nodiscard]] ShellDestination destination() const { return m_destination; }
    /// Shows `count` in the item's badge, or no badge below 1; updated in place.
    void setBadge(int count, const QColor& colour)
    {
        if (showShellBadge(m_badge, this, count, colour))
            placeBadge();
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeBadge(); }
    void placeBadge()
    {
        if (!m_badge)
            return;
        m_badge->adjustSize();
        if (m_wide)
            m_badge->move(width() - m_badge->width() - 12, (height() - m_badge->height()) / 2);
        else
            m_badge->move(width() / 2 + 2, 2);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF inner = QRectF(rect()).adjusted(8, 2, -8, -2);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kRailSelected);
            painter.drawRoundedRect(inner, ui::currentTheme().radius, ui::currentTheme().radius);
            painter.setBrush(m_marker);
            painter.drawRoundedRect(QRectF(inner.left(), height() / 2.0 - 9, 3, 18), 1.5, 1.5);
        } else if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::palette::withAlpha(kRailSelected, 0.5));
            painter.drawRoundedRect(inner, ui::currentTheme().radius, ui::currentTheme().radius);
        }
        const QColor colour = m_selected ? QColor(Qt::white) : kRailMuted;
        const int s = 20;
        const double x = m_wide ? inner.left() + 12 : (width() - s) / 2.0;
        ui::paintShellGlyph(painter, ui::glyphOf(m_destination), QRectF(x, (height() - s) / 2.0, s, s), colour, m_selected);
        if (m_wide) {
            painter.setPen(colour);
            painter.setFont(ui::appFont(13, m_selected ? QFont::Bold : QFont::Medium));
            const bool badged = m_badge && !m_badge->isHidden();
            const QRectF textBox(x + s + 12, 0, inner.right() - x - s - 12 - (badged ? m_badge->width() + 8 : 0), height());
            painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                             painter.fontMetrics().elidedText(core::destinationLabel(m_destination), Qt::ElideRight, int(textBox.width())));
        }
    }

private:
    ShellDestination m_destination;
    bool m_selected;
    bool m_wide;
    QColor m_marker;
    QPointer<ui::CountBadge> m_badge;
};

/// A segment of the side switch.
class SideSegment final : public QAbstractButton {
public:
    SideSegment(ShellSide side, bool selected, bool ringing, int count, bool dense, QWidget* parent)
        : QAbstractButton(parent)
        , m_side(side)
        , m_selected(selected)
        , m_ringing(ringing)
        , m_dense(dense)
    {
        setObjectName(QStringLiteral("side-") + core::sideName(side));
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        setChecked(selected);
        const QString key = side == ShellSide::salon ? QStringLiteral("F1") : QStringLiteral("F2");
        setToolTip(core::sideLabel(side) + QStringLiteral(" (") + key + QLatin1Char(')'));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(dense ? 8 : 12, 0, dense ? 8 : 12, 0);
        row->setSpacing(6);
        m_glyph = new ui::ShellGlyphView(ui::glyphOf(side), 18, kSwitchIdle, false, this);
        row->addWidget(m_glyph);
        if (!dense) {
            m_label = ui::plainLabel(core::sideLabel(side), ui::appFont(13, selected ? QFont::ExtraBold : QFont::DemiBold), ui::palette::ink, this);
            m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(m_label);
        }
        if (side == ShellSide::paket) {
            m_badge = new ui::CountBadge(count, kRinging, this);
            m_badge->setObjectName(QStringLiteral("side-paket-count"));
            m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(m_badge);
        }
        if (!dense && !ui::isTouchDensity() && !selected) {
            m_hint = ui::plainLabel(key, ui::appFont(10, QFont::DemiBold), ui::palette::faint, this);
            m_hint->setObjectName(QStringLiteral("side-key-hint"));
            m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(m_hint);
        }
        setState(ringing, count);
    }
    [[nodiscard]] ShellSide side() const { return m_side; }
    /// The ringing state and the delivery side's count, shown in place.
    void setState(bool ringing, int count)
    {
        m_ringing = ringing;
        const bool highlighted = m_selected || m_ringing;
        const QColor fg = highlighted ? QColor(Qt::white) : kSwitchIdle;
        setAccessibleName(SideSwitch::accessibleLabel(m_side, count, m_ringing));
        m_glyph->setLook(m_ringing ? ui::ShellGlyph::bell : ui::glyphOf(m_side), fg, m_selected && !m_ringing);
        if (m_label)
            ui::setTextColour(m_label, highlighted ? QColor(Qt::white) : ui::palette::ink);
        if (m_badge) {
            m_badge->setCount(count);
            m_badge->setColour(highlighted ? QColor(Qt::white) : kRinging);
            m_badge->setTextColour(highlighted ? background() : QColor(Qt::white));
            m_badge->setVisible(count >= 1);
        }
        if (m_hint)
            ui::setTextColour(m_hint, highlighted ? QColor(Qt::white) : ui::palette::faint);
        update();
    }
    [[nodiscard]] QColor background() const
    {
        if (m_ringing)
            return kRinging;
        if (m_selected)
            return m_side == ShellSide::salon ? kSalonSelected : kPaketSelected;
        return Qt::transparent;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background());
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), ui::currentTheme().radius - 2, ui::currentTheme().radius - 2);
    }

protected:
    // A click chooses the side; the checked state changes only with the shell's side.
    void nextCheckState() override {}

private:
    ShellSide m_side;
    bool m_selected;
    bool m_ringing;
    bool m_dense;
    ui::ShellGlyphView* m_glyph = nullptr;
    QLabel* m_label = nullptr;
    ui::CountBadge* m_badge = nullptr;
    QLabel* m_hint = nullptr;
};


/// A rail row with a glyph (or an avatar with initials) and, when wide, a text.
class RailRow final : public QAbstractButton {
public:
    RailRow(ui::ShellGlyph glyph, const QString& text, bool wide, QWidget* parent, const QString& avatar = {})
        : QAbstractButton(parent)
        , m_glyph(glyph)
        , m_text(text)
        , m_wide(wide)
        , m_avatar(avatar)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(rowHeight(40, 48));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int s = m_avatar.isEmpty() ? 20 : 28;
        const double x = m_wide ? 20 : (width() - s) / 2.0;
        const QRectF box(x, (height() - s) / 2.0, s, s);
        if (m_avatar.isEmpty()) {
            ui::paintShellGlyph(painter, m_glyph, box, kRailMuted);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kRailSelected);
            painter.drawEllipse(box);
            painter.setPen(Qt::white);
            painter.setFont(ui::appFont(11, QFont::Bold));
            painter.drawText(box, Qt::AlignCenter, m_avatar);
        }
        if (m_wide && !m_text.isEmpty()) {
            painter.setPen(kRailMuted);
            painter.setFont(ui::appFont(13, QFont::Medium));
            const QRectF textBox(x + s + 10, 0, width() - x - s - 18, height());
            painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                             painter.fontMetrics().elidedText(m_text, Qt::ElideRight, int(textBox.width())));
        }
    }

private:
    ui::ShellGlyph m_glyph;
    QString m_text;
    bool m_wide;
    QString m_avatar;
};

/// A bordered button that lays out its own children (the palette launcher, the messages toggle).
class LauncherButton final : public QAbstractButton {
public:
    explicit LauncherButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setCheckable(false);
        setFixedHeight(ui::currentTheme().buttonMinHeight - 2);
    }
    void setTint(const QColor& tint) { m_tint = tint; }
    [[nodiscard]] QSize sizeHint() const override
    {
        return layout() ? layout()->sizeHint().expandedTo(QSize(0, height())) : QSize(160, height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::palette::strongLine, 1));
        painter.setBrush(underMouse() ? ui::palette::hover : m_tint);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::currentTheme().radius, ui::currentTheme().radius);
    }

private:
    QColor m_tint = ui::palette::page;
};

} // namespace

QString SideSwitch::accessibleLabel(ShellSide side, int count, bool ringing)
{
    QStringList parts {core::sideLabel(side)};
    if (side == ShellSide::paket && count >= 1)
        parts << QString::number(count) + QStringLiteral(" bekliyor");
    if (side == ShellSide::paket && ringing)
        parts << QStringLiteral("yeni sipariş");
    return parts.join(QStringLiteral(", "));
}

SideSwitch::SideSwitch(Input input, QWidget* parent)
    : QWidget(parent)
    , m_input(std::move(input))
{
    setObjectName(QStringLiteral("side-switch"));
    setFixedHeight(rowHeight(36, 48));
    setStyleSheet(QStringLiteral("QWidget#side-switch{background:%1;border:1px solid %2;border-radius:%3px;}")
                      .arg(ui::css(ui::palette::hover), ui::css(ui::palette::hairline))
                      .arg(ui::currentTheme().radius));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (ShellSide side : {ShellSide::salon, ShellSide::paket}) {
        const bool ringing = side == ShellSide::paket && m_input.ringing;
        auto* segment = new SideSegment(side, side == m_input.side, ringing, m_input.paketCount, m_input.dense, this);
        connect(segment, &QAbstractButton::clicked, this, [this, side] {
            if (m_input.onSelect)
                m_input.onSelect(side);
        });
        // Assistive tools toggle a checkable button instead of clicking it. The segment's checked
        // state follows the shell's side, so it is put back before the side is chosen.
        connect(segment, &QAbstractButton::toggled, this, [this, segment, side] {
            {
                const QSignalBlocker quiet(segment);
                segment->setChecked(side == m_input.side);
            }
            if (m_input.onSelect)
                m_input.onSelect(side);
        });
        row->addWidget(segment);
    }
}

void SideSwitch::setState(int paketCount, bool ringing)
{
    if (paketCount == m_input.paketCount && ringing == m_input.ringing)
        return;
    m_input.paketCount = paketCount;
    m_input.ringing = ringing;
    // The segments have no meta-object of their own: told apart from other buttons by their type.
    for (QAbstractButton* button : findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* segment = dynamic_cast<SideSegment*>(button))
            segment->setState(segment->side() == ShellSide::paket && ringing, paketCount);
    }
}

QMenu* openUserMenu(QWidget* anchor, const QString& userName, const std::vector<UserMenuEntry>& entries)
{
    auto* menu = new QMenu(anchor);
    menu->setObjectName(QStringLiteral("user-menu-popup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* name = menu->addAction(userName);
    name->setEnabled(false);
    menu->addSeparator();
    for (const UserMenuEntry& entry : entries) {
        if (entry.label.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.label);
        action->setObjectName(entry.key);
        QObject::connect(action, &QAction::triggered, menu, [run = entry.run] {
            if (run)
                run();
        });
    }
    menu->popup(anchor->mapToGlobal(QPoint(anchor->width(), 0)));
    return menu;
}

QString NavRail::itemTooltip(ShellDestination d, int position)
{
    QString tip = core::destinationLabel(d);
    if (position >= 0 && position < 9)
        tip += QStringLiteral("  Ctrl+") + QString::number(position + 1);
    return tip;
}

NavRail::NavRail(Input input, QWidget* parent)
    : QWidget(parent)
    , m_input(std::move(input))
{
    setObjectName(QStringLiteral("nav-rail"));
    setFixedWidth(m_input.wide ? 200 : 64);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(2);

    // Brand row: the center's logo and name, or the product's mark without a center.
    auto* brand = new QWidget(this);
    brand->setFixedHeight(48);
    m_brandRow = new QHBoxLayout(brand);
    m_brandRow->setContentsMargins(m_input.wide ? 16 : 0, 0, 8, 0);
    m_brandRow->setSpacing(10);
    m_brand = brandOf(m_input.center, m_input.apiBase);
    fillBrand();
    column->addWidget(brand);

    if (m_input.wide && m_input.side) {
        auto* sideLabel = ui::plainLabel(core::trUpper(core::sideLabel(*m_input.side)), ui::appFont(11, QFont::Bold),
                                     *m_input.side == ShellSide::paket ? kPaketLight : kSalonLight, this);
        QFont f = sideLabel->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        sideLabel->setFont(f);
        sideLabel->setObjectName(QStringLiteral("nav-side-label"));
        sideLabel->setContentsMargins(18, 8, 0, 4);
        column->addWidget(sideLabel);
    }

    const QColor marker = m_input.side == ShellSide::paket ? kPaketLight : kSalonLight;
    int position = 0;
    const auto addItem = [&](ShellDestination d) {
        const int badge = m_input.badgeCount ? m_input.badgeCount(d) : 0;
        const QColor colour = m_input.badgeColour ? m_input.badgeColour(d) : ui::palette::danger;
        auto* item = new RailItem(d, d == m_input.selected, m_input.wide, badge, colour, marker, this);
        item->setToolTip(itemTooltip(d, position++));
        connect(item, &QAbstractButton::clicked, this, [this, d] {
            if (m_input.go)
                m_input.go(d);
        });
        column->addWidget(item);
    };
    for (ShellDestination d : m_input.destinations)
        addItem(d);
    if (!m_input.shared.empty()) {
        auto* line = new QWidget(this);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::palette::withAlpha(kRailMuted, 0.25))));
        column->addSpacing(6);
        column->addWidget(line);
        column->addSpacing(6);
        for (ShellDestination d : m_input.shared)
            addItem(d);
    }
    column->addStretch(1);

    if (m_input.canToggle) {
        const bool wide = m_input.wide;
        auto* toggle = new RailRow(wide ? ui::ShellGlyph::doubleLeft : ui::ShellGlyph::doubleRight,
                                   wide ? QStringLiteral("Daralt") : QString(), wide, this);
        toggle->setObjectName(QStringLiteral("nav-wide"));
        toggle->setToolTip(wide ? QStringLiteral("Menüyü daralt") : QStringLiteral("Menüyü genişlet"));
        toggle->setAccessibleName(toggle->toolTip());
        connect(toggle, &QAbstractButton::clicked, this, [this] {
            if (m_input.setWide)
                m_input.setWide(!m_input.wide);
        });
        column->addWidget(toggle);
    }

    auto* user = new RailRow(ui::ShellGlyph::person, m_input.userName, m_input.wide, this, core::initials(m_input.userName));
    user->setObjectName(QStringLiteral("user-menu"));
    user->setToolTip(QStringLiteral("Kullanıcı menüsü"));
    user->setAccessibleName(QStringLiteral("Kullanıcı menüsü: ") + m_input.userName);
    connect(user, &QAbstractButton::clicked, this, [this, user] {
        openUserMenu(user, m_input.userName,
                     {{QStringLiteral("Ayarlar"), QStringLiteral("user-menu-settings"),
                       [this] { if (m_input.go) m_input.go(ShellDestination::settings); }},
                      {QStringLiteral("Klavye kısayolları"), QStringLiteral("user-menu-shortcuts"), m_input.openShortcuts},
                      {},
                      {QStringLiteral("Çıkış yap"), QStringLiteral("user-menu-logout"), m_input.logout, true}});
    });
    column->addWidget(user);
}

NavRail::Brand NavRail::brandOf(const Json& center, const QString& apiBase)
{
    Brand brand;
    brand.none = !center.is_object() || center.empty();
    if (!brand.none) {
        brand.name = ui::centerDisplayName(center);
        brand.logoUrl = ui::centerLogoUrl(apiBase, core::field(center, "logoUrl"));
    }
    return brand;
}

void NavRail::setCenter(const Json& center, const QString& apiBase)
{
    m_input.center = center;
    m_input.apiBase = apiBase;
    Brand brand = brandOf(center, apiBase);
    if (brand == m_brand)
        return;
    m_brand = std::move(brand);
    ui::clearLayout(m_brandRow);
    fillBrand();
}

void NavRail::fillBrand()
{
    QWidget* brand = m_brandRow->parentWidget();
    QWidget* logo = nullptr;
    if (m_brand.none) {
        auto* mark = new QLabel(brand);
        mark->setPixmap(QPixmap(QStringLiteral(":/assets/brand.png")).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        mark->setFixedSize(32, 32);
        logo = mark;
    } else {
        auto* centerLogo = new ui::CenterLogo(m_input.center, m_input.apiBase, 32, brand);
        centerLogo->setToolTip(m_brand.name);
        logo = centerLogo;
    }
    logo->setObjectName(QStringLiteral("nav-center-logo"));
    m_brandRow->addWidget(logo, 0, m_input.wide ? Qt::AlignLeft : Qt::AlignHCenter);
    QWidget* names = nullptr;
    if (m_input.wide) {
        names = new QWidget(brand);
        auto* lines = new QVBoxLayout(names);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        auto* title = ui::plainLabel(m_brand.none ? QStringLiteral("VELMORA") : m_brand.name, ui::appFont(14, QFont::ExtraBold), Qt::white, names);
        title->setObjectName(QStringLiteral("nav-center-name"));
        if (m_brand.none) {
            QFont f = title->font();
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
            title->setFont(f);
        }
        lines->addWidget(title);
        lines->addWidget(ui::plainLabel(QStringLiteral("Divavuda"), ui::appFont(11, QFont::Medium), kRailMuted, names));
        m_brandRow->addWidget(names, 1);
    }
    // Made again in place on a shown rail: shown now, like the row they replace.
    logo->show();
    if (names)
        names->show();
}

void NavRail::refreshBadges()
{
    // The items have no meta-object of their own: told apart from the other rows by their type.
    for (QAbstractButton* button : findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* item = dynamic_cast<RailItem*>(button);
        if (!item)
            continue;
        const ShellDestination d = item->destination();
        item->setBadge(m_input.badgeCount ? m_input.badgeCount(d) : 0, m_input.badgeColour ? m_input.badgeColour(d) : ui::palette::danger);
    }
}

void NavRail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kRail);
}

TopBar::TopBar(Input input, QWidget* parent)
    : QWidget(parent)
    , m_input(std::move(input))
{
    setObjectName(QStringLiteral("top-bar"));
    setFixedHeight(rowHeight(48, 56));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    if (m_input.sideSwitch) {
        m_input.sideSwitch->setParent(this);
        row->addWidget(m_input.sideSwitch);
        auto* divider = new QWidget(this);
        divider->setFixedSize(1, 24);
        divider->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::palette::hairline)));
        m_divider = divider;
        row->addWidget(divider);
    }

    auto* title = new QWidget(this);
    title->setObjectName(QStringLiteral("top-title"));
    auto* titleColumn = new QVBoxLayout(title);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    m_name = ui::plainLabel(QString(), ui::appFont(14, QFont::Bold), ui::palette::ink, title);
    m_name->setObjectName(QStringLiteral("top-restaurant-name"));
    titleColumn->addWidget(m_name);
    m_center = ui::plainLabel(QString(), ui::appFont(11, QFont::Medium), ui::palette::muted, title);
    m_center->setObjectName(QStringLiteral("top-center-name"));
    titleColumn->addWidget(m_center);
    m_title = title;
    row->addWidget(title);

    auto* launcher = new LauncherButton(this);
    launcher->setObjectName(QStringLiteral("palette-open"));
    launcher->setAccessibleName(QStringLiteral("Ara"));
    launcher->setMaximumWidth(420);
    launcher->setMinimumWidth(160);
    auto* launcherRow = new QHBoxLayout(launcher);
    launcherRow->setContentsMargins(10, 0, 8, 0);
    launcherRow->setSpacing(8);
    launcherRow->addWidget(new ui::ShellGlyphView(ui::ShellGlyph::search, 16, ui::palette::faint, false, launcher));
    m_launcherText = ui::plainLabel(QString(), ui::appFont(13, QFont::Medium), ui::palette::faint, launcher);
    m_launcherText->setObjectName(QStringLiteral("palette-open-placeholder"));
    launcherRow->addWidget(m_launcherText, 1);
    if (!ui::isTouchDensity()) {
        m_launcherHint = new ui::KeyHint(ui::shortcutLabel(QStringLiteral("K")), false, launcher);
        launcherRow->addWidget(m_launcherHint);
    }
    for (QWidget* child : launcher->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(launcher, &QAbstractButton::clicked, this, [this] {
        if (m_input.openPalette)
            m_input.openPalette();
    });
    m_launcher = launcher;
    row->addWidget(launcher, 1);

    auto* search = new GlyphButton(ui::ShellGlyph::search, QStringLiteral("Ara"), m_input.openPalette, this);
    search->setObjectName(QStringLiteral("palette-open-button"));
    m_searchButton = search;
    row->addWidget(search);
    row->addStretch(0);

    if (m_input.posConnection) {
        m_posChip = new pos::PosConnectionChip(m_input.posConnection, this);
        row->addWidget(m_posChip);
    }

    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("connection-status"));
    m_status = status;
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    m_dot = new QWidget(status);
    m_dot->setObjectName(QStringLiteral("connection-dot"));
    m_dot->setFixedSize(10, 10);
    statusRow->addWidget(m_dot);
    m_statusLabel = ui::plainLabel(QString(), ui::appFont(12, QFont::DemiBold), ui::palette::ink, status);
    m_statusLabel->setObjectName(QStringLiteral("connection-status-label"));
    statusRow->addWidget(m_statusLabel);
    row->addWidget(status);

    auto* refresh = new GlyphButton(ui::ShellGlyph::refresh, QStringLiteral("Yenile (F5)"), m_input.refresh, this);
    refresh->setObjectName(QStringLiteral("top-refresh"));
    m_refresh = refresh;
    row->addWidget(refresh);

    if (m_input.offerAnnouncements) {
        auto* bell = new GlyphButton(ui::ShellGlyph::bell, QStringLiteral("Duyurular"), m_input.openAnnouncements, this);
        bell->setObjectName(QStringLiteral("announcements"));
        m_bell = bell;
        row->addWidget(bell);
    }
    if (m_input.offerMessages) {
        auto* messages = new LauncherButton(this);
        messages->setObjectName(QStringLiteral("messages-toggle"));
        messages->setToolTip(QStringLiteral("Mesajlar (") + ui::shortcutLabel(QStringLiteral("J")) + QLatin1Char(')'));
        messages->setAccessibleName(QStringLiteral("Mesajlar"));
        messages->setChecked(m_input.messagesOpen);
        messages->setTint(m_input.messagesOpen ? kPaketTint : QColor(ui::palette::surface));
        const QColor fg = m_input.messagesOpen ? kPaketSelected : ui::palette::ink;
        auto* messagesRow = new QHBoxLayout(messages);
        messagesRow->setContentsMargins(10, 0, 10, 0);
        messagesRow->setSpacing(6);
        messagesRow->addWidget(new ui::ShellGlyphView(ui::ShellGlyph::messages, 18, fg, m_input.messagesOpen, messages));
        m_messagesText = ui::plainLabel(QStringLiteral("Mesajlar"), ui::appFont(13, QFont::DemiBold), fg, messages);
        messagesRow->addWidget(m_messagesText);
        m_messagesBadge = new ui::CountBadge(0, ui::palette::danger, messages);
        m_messagesBadge->setObjectName(QStringLiteral("badge"));
        messagesRow->addWidget(m_messagesBadge);
        for (QWidget* child : messages->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(messages, &QAbstractButton::clicked, this, [this] {
            if (m_input.toggleMessages)
                m_input.toggleMessages();
        });
        row->addWidget(messages);
    }
    if (m_input.offerCourier) {
        m_courier = new ui::AppButton(QStringLiteral("Kurye çağır"), {}, ui::ButtonTone::primary, this);
        m_courier->setObjectName(QStringLiteral("top-call-courier"));
        m_courier->setLeadingIcon(ui::Icon::add);
        m_courier->setShortcutText(ui::shortcutLabel(QStringLiteral("N")));
        row->addWidget(m_courier);
    }
    applyFacts();
    arrange();
}

void TopBar::setFacts(const BarFacts& facts)
{
    m_input.facts = facts;
    applyFacts();
    arrange();
}

void TopBar::applyFacts()
{
    const BarFacts& facts = m_input.facts;
    m_name->setText(facts.restaurantName.isEmpty() ? QStringLiteral("Divavuda") : facts.restaurantName);
    m_center->setText(facts.centerName);
    m_center->setVisible(!facts.centerName.isEmpty());
    QString tooltip = facts.cloud.detail;
    if (!facts.lastRefreshClock.isEmpty())
        tooltip += QStringLiteral("\nSon güncelleme: ") + facts.lastRefreshClock;
    m_status->setToolTip(tooltip);
    const QColor tone = ui::toneColours(facts.cloud.tone).foreground;
    m_dot->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;").arg(ui::css(tone)));
    m_statusLabel->setText(facts.cloud.label);
    ui::setTextColour(m_statusLabel, tone);
    m_refresh->setEnabled(!facts.loading && static_cast<bool>(m_input.refresh));
    if (m_bell)
        static_cast<GlyphButton*>(m_bell.data())->setBadge(facts.unreadAnnouncements, ui::palette::danger);
    if (m_messagesBadge) {
        m_messagesBadge->setCount(facts.unreadMessages);
        m_messagesBadge->setVisible(facts.unreadMessages > 0);
    }
    if (m_courier)
        m_courier->setOnPressed(facts.online ? m_input.callCourier : std::function<void()>());
}

QString TopBar::launcherPlaceholder() const
{
    if (!isWide())
        return QStringLiteral("Ara");
    return m_input.facts.deliveryOrders ? QStringLiteral("Sipariş, müşteri ara veya komut çalıştır") : QStringLiteral("Komut ara");
}

void TopBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void TopBar::arrange()
{
    const bool wide = isWide();
    const bool hasSwitch = m_input.sideSwitch != nullptr;
    if (m_title)
        m_title->setVisible(!hasSwitch || wide);
    if (m_divider)
        m_divider->setVisible(wide);
    if (m_launcherText)
        m_launcherText->setText(launcherPlaceholder());
    if (m_posChip)
        m_posChip->setVisible(wide);
    if (m_statusLabel)
        m_statusLabel->setVisible(wide && !m_input.facts.cloud.label.isEmpty());
    if (m_messagesText)
        m_messagesText->setVisible(wide);
    if (m_courier)
        m_courier->setVisible(!hasSwitch || width() >= 860);
    // Below 160 px for the launcher the square search button stands in for it; the launcher gets
    // what the fixed parts leave.
    if (m_launcher && m_searchButton) {
        int fixed = 24;
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child != m_launcher && child != m_searchButton && child->isVisibleTo(this))
                fixed += child->sizeHint().width() + 10;
        }
        const bool roomy = width() - fixed >= 160;
        m_launcher->setVisible(roomy);
        m_searchButton->setVisible(!roomy);
    }
}

void TopBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::palette::surface);
    painter.fillRect(QRect(0, height() - 1, width(), 1), ui::palette::hairline);
}

CompactTopBar::CompactTopBar(Input input, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("compact-top-bar"));
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(10);
    if (input.sideSwitch) {
        input.sideSwitch->setParent(this);
        row->addWidget(input.sideSwitch);
    }
    auto* titles = new QVBoxLayout();
    titles->setSpacing(0);
    auto* title = ui::plainLabel(input.title, ui::appFont(15, QFont::Bold), ui::palette::ink, this);
    title->setObjectName(QStringLiteral("compact-title"));
    titles->addWidget(title);
    m_restaurant = ui::plainLabel(QString(), ui::appFont(11, QFont::Medium), ui::palette::muted, this);
    titles->addWidget(m_restaurant);
    row->addLayout(titles, 1);

    if (input.posConnection) {
        if (input.sideSwitch)
            row->addWidget(new pos::PosConnectionIcon(input.posConnection, 20, this));
        else
            row->addWidget(new pos::PosConnectionChip(input.posConnection, this));
    }

    m_dot = new QWidget(this);
    m_dot->setObjectName(QStringLiteral("connection-status"));
    m_dot->setFixedSize(10, 10);
    row->addWidget(m_dot);

    if (input.offerMessages) {
        auto* messages = new GlyphButton(ui::ShellGlyph::messages, QStringLiteral("Mesajlar"), input.toggleMessages, this);
        messages->setObjectName(QStringLiteral("messages-toggle"));
        m_messages = messages;
        row->addWidget(messages);
    }
    auto* user = new GlyphButton(ui::ShellGlyph::person, QStringLiteral("Kullanıcı menüsü"), [] {}, this);
    user->setObjectName(QStringLiteral("user-menu"));
    const QString userName = input.userName;
    const auto openSettings = input.openSettings;
    const auto logout = input.logout;
    connect(user, &QAbstractButton::clicked, this, [user, userName, openSettings, logout] {
        openUserMenu(user, userName,
                     {{QStringLiteral("Ayarlar"), QStringLiteral("user-menu-settings"), openSettings},
                      {QStringLiteral("Çıkış yap"), QStringLiteral("user-menu-logout"), logout, true}});
    });
    row->addWidget(user);
    setFacts(input.facts);
}

void CompactTopBar::setFacts(const BarFacts& facts)
{
    m_restaurant->setText(facts.restaurantName.isEmpty() ? QStringLiteral("Divavuda") : facts.restaurantName);
    m_dot->setToolTip(facts.cloud.detail);
    m_dot->setAccessibleName(facts.cloud.detail);
    m_dot->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;").arg(ui::css(ui::toneColours(facts.cloud.tone).foreground)));
    if (m_messages)
        static_cast<GlyphButton*>(m_messages.data())->setBadge(facts.unreadMessages, ui::palette::danger);
}

void CompactTopBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::palette::surface);
    painter.fillRect(QRect(0, height() - 1, width(), 1), ui::palette::hairline);
}

// ----- the frame ---------------------------------------------------------------------------------

namespace {

bool holds(const QWidget* ancestor, const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

} // namespace

ShellFrame::ShellFrame(QWidget* host, QVBoxLayout* column, QWidget* pages, FrameActions actions)
    : QObject(host)
    , m_host(host)
    , m_column(column)
    , m_pages(pages)
    , m_actions(std::move(actions))
{
}

ShellFrame::~ShellFrame()
{
    delete m_frame.data();
}

void ShellFrame::show(const FrameView& view)
{
    if (m_frame && view.structure == m_structure) {
        update(view);
        return;
    }
    build(view);
}

void ShellFrame::update(const FrameView& view)
{
    if (m_switch)
        m_switch->setState(view.paketCount, view.ringing);
    if (m_rail) {
        m_rail->refreshBadges();
        m_rail->setCenter(view.center, view.apiBase);
    }
    if (m_top)
        m_top->setFacts(view.facts);
    if (m_compactTop)
        m_compactTop->setFacts(view.facts);
    for (const auto& [d, entry] : m_bottomEntries) {
        if (entry)
            static_cast<BottomEntry*>(entry.data())->setBadge(m_actions.badgeCount(d), m_actions.badgeColour(d));
    }
    // The messages panel takes its new tab, filter or open conversation in place.
    if (!view.structure.compact)
        m_panel = m_actions.messagesPanel(view.structure.messagesPanelShown);
}

QWidget* ShellFrame::makeSwitch(const FrameView& view, bool dense)
{
    if (!view.structure.bothSides)
        return nullptr;
    SideSwitch::Input input;
    input.side = view.structure.side;
    input.onSelect = m_actions.setSide;
    input.paketCount = view.paketCount;
    input.ringing = view.ringing;
    input.dense = dense;
    auto* sideSwitch = new SideSwitch(input);
    m_switch = sideSwitch;
    return sideSwitch;
}

void ShellFrame::build(const FrameView& view)
{
    m_structure = view.structure;
    ++m_builds;
    m_switch = nullptr;
    m_rail = nullptr;
    m_top = nullptr;
    m_compactTop = nullptr;
    m_bottomEntries.clear();

    // The pages outlive every frame: take them out before the old frame goes. Moving them drops
    // the keyboard focus of a page (a search field being typed into): it is given back.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (focused && !holds(m_pages, focused) && !(m_panel && holds(m_panel, focused)))
        focused = nullptr;
    m_pages->setParent(m_host);
    // The messages panel (with its feed, open thread and typed text) outlives frames as well.
    if (m_panel) {
        m_panel->hide();
        m_panel->setParent(m_host);
    }
    // The old frame may be the sender of the click that brought us here: it leaves the window at
    // once and is deleted when control returns to the event loop.
    if (QWidget* old = m_frame.data()) {
        m_column->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }

    auto* frame = new QWidget(m_host);
    frame->setObjectName(QStringLiteral("shell-frame"));
    frame->setProperty("compact", view.structure.compact);
    if (view.structure.compact)
        buildCompact(frame, view);
    else
        buildWide(frame, view);
    m_frame = frame;
    m_column->addWidget(frame);
    frame->show();
    m_pages->show();
    if (focused && focused->isVisible() && QApplication::focusWidget() != focused)
        focused->setFocus(Qt::OtherFocusReason);
}

void ShellFrame::buildCompact(QWidget* frame, const FrameView& view)
{
    const FrameView::Structure& shown = view.structure;
    const ShellDestination page = shown.page;
    // No side panel in the compact layout: the messages page takes its place.
    m_panel = m_actions.messagesPanel(false);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    CompactTopBar::Input bar;
    bar.facts = view.facts;
    bar.title = core::destinationLabel(page);
    bar.sideSwitch = makeSwitch(view, true);
    bar.offerMessages = shown.canMessage && shown.side == ShellSide::paket
        && std::find(shown.compactPrimary.begin(), shown.compactPrimary.end(), ShellDestination::messages) == shown.compactPrimary.end();
    bar.posConnection = shown.posConnection;
    bar.userName = shown.userName;
    bar.toggleMessages = m_actions.toggleMessages;
    bar.openSettings = [go = m_actions.go] { go(ShellDestination::settings); };
    bar.logout = m_actions.logout;
    m_compactTop = new CompactTopBar(bar, frame);
    column->addWidget(m_compactTop);
    auto* inset = new ui::TabBarInset(true, frame);
    inset->setChild(pageArea(frame));
    column->addWidget(inset, 1);
    auto* nav = new QWidget(frame);
    nav->setObjectName(QStringLiteral("compact-nav"));
    nav->setFixedHeight(80);
    nav->setStyleSheet(QStringLiteral("QWidget#compact-nav{background:%1;border-top:1px solid %2;}")
                           .arg(ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
    nav->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(nav);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    const bool inPrimary = std::find(shown.compactPrimary.begin(), shown.compactPrimary.end(), page) != shown.compactPrimary.end();
    for (ShellDestination d : shown.compactPrimary) {
        auto* entry = new BottomEntry(ui::glyphOf(d), core::destinationLabel(d), d == page, m_actions.badgeCount(d), m_actions.badgeColour(d), nav);
        entry->setObjectName(core::navKey(d));
        m_bottomEntries.emplace_back(d, entry);
        connect(entry, &QAbstractButton::clicked, this, [go = m_actions.go, d] { go(d); });
        row->addWidget(entry, 1);
    }
    if (!shown.compactMore.empty()) {
        auto* more = new BottomEntry(ui::ShellGlyph::settings, QStringLiteral("Diğer"), !inPrimary, 0, {}, nav);
        more->setObjectName(QStringLiteral("nav-more"));
        connect(more, &QAbstractButton::clicked, this, [this, rest = shown.compactMore, page] { openMoreSheet(rest, page); });
        row->addWidget(more, 1);
    }
    column->addWidget(nav);
}

void ShellFrame::openMoreSheet(core::Destinations rest, ShellDestination page)
{
    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("nav-more-sheet"));
    auto* listColumn = new QVBoxLayout(list);
    for (ShellDestination d : rest) {
        auto* rowButton = new ui::AppButton(core::destinationLabel(d), {}, ui::ButtonTone::ghost, list);
        rowButton->setObjectName(QStringLiteral("more-") + core::navKey(d));
        rowButton->setCheckable(true);
        rowButton->setChecked(d == page);
        QPointer<QWidget> guard(list);
        rowButton->setOnPressed([guard, d] {
            if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
                route->close(QVariant(static_cast<int>(d)));
        });
        listColumn->addWidget(rowButton);
    }
    ui::RouteOptions options;
    options.kind = ui::RouteKind::sheet;
    options.name = QStringLiteral("nav-more");
    ui::Route* route = ui::openModal(m_host, list, std::move(options));
    m_moreSheet = route;
    connect(route, &ui::Route::finished, this, [go = m_actions.go](std::optional<QVariant> value) {
        if (value)
            go(static_cast<ShellDestination>(value->toInt()));
    });
}

void ShellFrame::buildWide(QWidget* frame, const FrameView& view)
{
    const FrameView::Structure& shown = view.structure;
    // The compact layout's "Diğer" sheet belongs to its bottom bar, which is gone now.
    if (ui::Route* sheet = m_moreSheet.data())
        sheet->close();
    const bool expanded = shown.layoutClass == ui::LayoutClass::expanded;
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    NavRail::Input rail;
    rail.wide = expanded && shown.navWide;
    rail.canToggle = expanded;
    rail.destinations = shown.sidePages;
    rail.shared = shown.sharedPages;
    if (shown.bothSides)
        rail.side = shown.side;
    rail.selected = shown.page;
    rail.badgeCount = m_actions.badgeCount;
    rail.badgeColour = m_actions.badgeColour;
    rail.userName = shown.userName;
    rail.center = view.center;
    rail.apiBase = view.apiBase;
    rail.go = m_actions.go;
    rail.setWide = m_actions.setNavWide;
    rail.logout = m_actions.logout;
    rail.openShortcuts = m_actions.openShortcuts;
    m_rail = new NavRail(rail, frame);
    row->addWidget(m_rail);

    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    TopBar::Input top;
    top.facts = view.facts;
    top.sideSwitch = makeSwitch(view, false);
    top.messagesOpen = shown.messagesOpen && shown.side == ShellSide::paket;
    top.offerCourier = shown.canCallCourier && shown.side == ShellSide::paket && shown.page != ShellDestination::courier;
    top.offerMessages = shown.canMessage && shown.side == ShellSide::paket;
    top.offerAnnouncements = top.offerMessages;
    top.posConnection = shown.posConnection;
    top.openPalette = m_actions.openPalette;
    top.toggleMessages = m_actions.toggleMessages;
    top.openAnnouncements = m_actions.openAnnouncements;
    top.callCourier = m_actions.callCourier;
    top.refresh = m_actions.refresh;
    m_top = new TopBar(top, frame);
    column->addWidget(m_top);

    QWidget* panel = nullptr;
    m_panel = m_actions.messagesPanel(shown.messagesPanelShown);
    if (shown.messagesPanelShown) {
        ui::SidePanel::Options options;
        options.child = m_panel;
        options.onClose = m_actions.closeMessages;
        options.widthKey = QStringLiteral("shell.messages.width");
        options.defaultWidth = 360;
        options.minWidth = 320;
        options.maxWidth = 560;
        options.floating = !shown.docked;
        auto* side = new ui::SidePanel(options);
        side->setObjectName(QStringLiteral("messages-side-panel"));
        panel = side;
    }
    column->addWidget(new ui::PanelLayout(pageArea(frame), panel, shown.docked, 0, frame), 1);
    row->addLayout(column, 1);
}

QWidget* ShellFrame::pageArea(QWidget* frame)
{
    // The floating alert cards get a band of their own across the top of the page, which keeps
    // its whole width (the board's columns, the salon's check); the band is only as high as one
    // card, however many alerts there are.
    auto* area = new QWidget(frame);
    area->setObjectName(QStringLiteral("shell-page-area"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_pages);
    ui::yieldAlertsTo(area, ui::AlertYield::makeRoom);
    return area;
}

} // namespace shell
