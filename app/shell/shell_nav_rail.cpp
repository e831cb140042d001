/*
 * Builds the shell's vertical navigation rail once, in its constructor, from a single input: brand
 * row, side heading, page entries, shared entries, then the width toggle and the user row at the
 * bottom. Width, selection and the list of entries are fixed from then on, and a change to them
 * takes a new rail. Badges and the center's brand are the exceptions: `refreshBadges` and
 * `setCenter` update them on the existing widgets. The rows paint themselves, and clicks go out
 * through the callbacks in the input, so the rail never changes page or width on its own.
 */
#include "shell/shell_nav_rail.h"

#include "base/text.h"
#include "domain/home_status.h"
#include "shell/shell_badge.h"
#include "shell/shell_frame_style.h"
#include "shell/shell_user_menu.h"
#include "ui/center_brand.h"
#include "ui/clear_layout.h"
#include "ui/loader.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/shell_icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace shell {

using domain::ShellDestination;
using domain::ShellSide;
using namespace frame_style;

namespace {

/// One entry of the rail.
class RailItem final : public QAbstractButton {
public:
    // The height is fixed before the badge is set because the badge is centred on it. The width is
    // only known once the layout runs, which is why a resize places the badge again.
    RailItem(ShellDestination d, bool selected, bool wide, int badge, QColor badgeColour, QColor marker, QWidget* parent)
        : QAbstractButton(parent)
        , m_destination(d)
        , m_selected(selected)
        , m_wide(wide)
        , m_marker(marker)
    {
        setObjectName(domain::navKey(d));
        setCursor(Qt::PointingHandCursor);
        setCheckable(false);
        setAccessibleName(domain::destinationLabel(d));
        setFixedHeight(rowHeight(40, 48));
        setBadge(badge, badgeColour);
    }
    [[nodiscard]] bool isSelectedItem() const { return m_selected; }
    [[nodiscard]] ShellDestination destination() const { return m_destination; }
    /// Shows `count` in the item's badge, or no badge below 1; updated in place.
    void setBadge(int count, const QColor& colour)
    {
        // A new count can change the badge's width, for instance from one digit to two, so its
        // position is worked out again.
        if (showShellBadge(m_badge, this, count, colour))
            placeBadge();
        // The label's room depends on the badge, so the text has to be painted again as well.
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeBadge(); }
    void placeBadge()
    {
        if (!m_badge)
            return;
        // Sized first, since the wide position is measured from the badge's own width. On a 200
        // pixel row a badge 20 wide lands at x = 168, leaving 12 to the right edge; on a 64 pixel
        // row it sits at x = 34, over the glyph's upper right.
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
        // The highlight is inset from the row: 200 by 40 gives a box 184 by 36 starting at (8, 2).
        // The wide layout's glyph and text are measured from this box.
        const QRectF inner = QRectF(rect()).adjusted(8, 2, -8, -2);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kRailSelected);
            painter.drawRoundedRect(inner, ui::currentTheme().radius, ui::currentTheme().radius);
            painter.setBrush(m_marker);
            // The side's marker is a bar 3 wide and 18 high on the highlight's left edge, centred
            // on the row: from y = 11 to 29 at height 40.
            painter.drawRoundedRect(QRectF(inner.left(), height() / 2.0 - 9, 3, 18), 1.5, 1.5);
        } else if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::palette::withAlpha(kRailSelected, 0.5));
            painter.drawRoundedRect(inner, ui::currentTheme().radius, ui::currentTheme().radius);
        }
        const QColor colour = m_selected ? QColor(Qt::white) : kRailMuted;
        const int s = 20;
        // Wide rows start the glyph at 8 + 12 = 20; a narrow row of 64 centres it at 22.
        const double x = m_wide ? inner.left() + 12 : (width() - s) / 2.0;
        widgets::paintShellGlyph(painter, widgets::glyphOf(m_destination), QRectF(x, (height() - s) / 2.0, s, s), colour, m_selected);
        if (m_wide) {
            painter.setPen(colour);
            painter.setFont(ui::appFont(13, m_selected ? QFont::Bold : QFont::Medium));
            // Asks whether the badge itself was hidden. A visibility test would also fail while a
            // parent is not shown yet, and the label would then ignore the badge.
            const bool badged = m_badge && !m_badge->isHidden();
            // On a 200 pixel row the text starts at 52 and has 140 pixels. A badge 20 wide takes
            // 28 of them, so the text ends at 164, just before the badge at 168; longer labels are
            // elided.
            const QRectF textBox(x + s + 12, 0, inner.right() - x - s - 12 - (badged ? m_badge->width() + 8 : 0), height());
            painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                             painter.fontMetrics().elidedText(domain::destinationLabel(m_destination), Qt::ElideRight, int(textBox.width())));
        }
    }

private:
    ShellDestination m_destination;
    bool m_selected;
    bool m_wide;
    QColor m_marker;
    QPointer<ui::CountBadge> m_badge;
};

/// A rail row with a glyph (or an avatar with initials) and, when wide, a text.
class RailRow final : public QAbstractButton {
public:
    // A non-empty `avatar` replaces the glyph with a circle holding that text, so `glyph` is then
    // not drawn.
    RailRow(widgets::ShellGlyph glyph, const QString& text, bool wide, QWidget* parent, const QString& avatar = {})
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
        // The wide offset of 20 equals the one `RailItem` arrives at, which keeps all the rows'
        // symbols on one left edge.
        const double x = m_wide ? 20 : (width() - s) / 2.0;
        const QRectF box(x, (height() - s) / 2.0, s, s);
        if (m_avatar.isEmpty()) {
            widgets::paintShellGlyph(painter, m_glyph, box, kRailMuted);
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
            // The width subtracts the symbol, so the text ends at 192 on a 200 pixel row with
            // either size: 50 + 142 beside a glyph, 58 + 134 beside an avatar.
            const QRectF textBox(x + s + 10, 0, width() - x - s - 18, height());
            painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                             painter.fontMetrics().elidedText(m_text, Qt::ElideRight, int(textBox.width())));
        }
    }

private:
    widgets::ShellGlyph m_glyph;
    QString m_text;
    bool m_wide;
    QString m_avatar;
};

} // namespace

// `position` counts from zero: 0 gives "Ctrl+1", 8 gives "Ctrl+9", and 9 or a negative value gives
// the label alone. This is text only; no shortcut is bound here.
QString NavRail::itemTooltip(ShellDestination d, int position)
{
    QString tip = domain::destinationLabel(d);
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
    // Must be set before `makeBrand`, which goes on to `showBrand` and draws from it.
    m_brand = brandOf(m_input.center, m_input.apiBase);
    makeBrand();
    column->addWidget(brand);

    // The heading needs both the room of a wide rail and a side to name; a rail without a side
    // goes straight to its entries.
    if (m_input.wide && m_input.side) {
        auto* sideLabel = ui::plainLabel(core::trUpper(domain::sideLabel(*m_input.side)), ui::appFont(11, QFont::Bold),
                                         *m_input.side == ShellSide::paket ? kPaketLight : kSalonLight, this);
        QFont f = sideLabel->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        sideLabel->setFont(f);
        sideLabel->setObjectName(QStringLiteral("nav-side-label"));
        sideLabel->setContentsMargins(18, 8, 0, 4);
        column->addWidget(sideLabel);
    }

    // An empty side compares unequal to paket, so a rail without a side gets the salon colour.
    const QColor marker = m_input.side == ShellSide::paket ? kPaketLight : kSalonLight;
    // One counter runs through both lists, so numbering continues across the divider: after three
    // side pages the first shared page is offered as Ctrl+4. The order of the input lists
    // therefore decides the numbers in the tooltips.
    int position = 0;
    const auto addItem = [&](ShellDestination d) {
        // Both readers are optional: without them an entry has count 0, which means no badge, and
        // the danger colour.
        const int badge = m_input.badgeCount ? m_input.badgeCount(d) : 0;
        const QColor colour = m_input.badgeColour ? m_input.badgeColour(d) : ui::palette::danger;
        auto* item = new RailItem(d, d == m_input.selected, m_input.wide, badge, colour, marker, this);
        item->setToolTip(itemTooltip(d, position++));
        // The destination is captured by value because the click comes after `addItem` and its
        // locals are gone.
        connect(item, &QAbstractButton::clicked, this, [this, d] {
            if (m_input.go)
                m_input.go(d);
        });
        column->addWidget(item);
    };
    for (ShellDestination d : m_input.destinations)
        addItem(d);
    // The divider belongs to the shared entries and is left out with them, so the list never ends
    // in a stray line.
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
    // Takes up the spare height, which pushes the toggle and the user row to the bottom.
    column->addStretch(1);

    if (m_input.canToggle) {
        const bool wide = m_input.wide;
        auto* toggle = new RailRow(wide ? widgets::ShellGlyph::doubleLeft : widgets::ShellGlyph::doubleRight,
                                   wide ? QStringLiteral("Daralt") : QString(), wide, this);
        toggle->setObjectName(QStringLiteral("nav-wide"));
        toggle->setToolTip(wide ? QStringLiteral("Menüyü daralt") : QStringLiteral("Menüyü genişlet"));
        toggle->setAccessibleName(toggle->toolTip());
        connect(toggle, &QAbstractButton::clicked, this, [this] {
            // Only asks for the opposite width. This rail keeps its own, since row layout, labels
            // and margins were all chosen for it at construction.
            if (m_input.setWide)
                m_input.setWide(!m_input.wide);
        });
        column->addWidget(toggle);
    }

    auto* user = new RailRow(widgets::ShellGlyph::person, m_input.userName, m_input.wide, this, domain::initials(m_input.userName));
    user->setObjectName(QStringLiteral("user-menu"));
    user->setToolTip(QStringLiteral("Kullanıcı menüsü"));
    user->setAccessibleName(QStringLiteral("Kullanıcı menüsü: ") + m_input.userName);
    // The menu is put together at each click from the input. Settings goes through the same `go`
    // callback as a page entry, and like there a missing callback makes the choice do nothing.
    connect(user, &QAbstractButton::clicked, this, [this, user] {
        openUserMenu(user, m_input.userName,
                     {{QStringLiteral("Ayarlar"), QStringLiteral("user-menu-settings"),
                       [this] {
                           if (m_input.go)
                               m_input.go(ShellDestination::settings);
                       }},
                      {QStringLiteral("Klavye kısayolları"), QStringLiteral("user-menu-shortcuts"), m_input.openShortcuts},
                      {},
                      {QStringLiteral("Çıkış yap"), QStringLiteral("user-menu-logout"), m_input.logout, true}});
    });
    column->addWidget(user);
}

// Reduces a center to what the brand row depends on, so `setCenter` can tell whether a redraw is
// due. For a center that is not loaded, name and logo address are left unset.
NavRail::Brand NavRail::brandOf(const cloud::Center& center, const QString& apiBase)
{
    Brand brand;
    brand.none = !center.loaded();
    if (!brand.none) {
        brand.name = center.displayName();
        brand.logoUrl = ui::centerLogoUrl(apiBase, center.logoUrl);
    }
    return brand;
}

void NavRail::setCenter(const cloud::Center& center, const QString& apiBase)
{
    // Stored even when the brand turns out equal, because `showBrand` builds the logo from this
    // center and address, not from the reduced brand.
    m_input.center = center;
    m_input.apiBase = apiBase;
    Brand brand = brandOf(center, apiBase);
    // An unchanged brand keeps its widgets, so repeated updates with the same name and logo do not
    // recreate the picture.
    if (brand == m_brand)
        return;
    m_brand = std::move(brand);
    showBrand();
}

// Runs once, from the constructor; a second call would add a second pair of names. A narrow rail
// makes no name label, so `m_brandName` stays null and `showBrand` has to test it.
void NavRail::makeBrand()
{
    QWidget* brand = m_brandRow->parentWidget();
    if (m_input.wide) {
        auto* names = new QWidget(brand);
        auto* lines = new QVBoxLayout(names);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        m_brandName = ui::plainLabel(QString(), ui::appFont(14, QFont::ExtraBold), Qt::white, names);
        m_brandName->setObjectName(QStringLiteral("nav-center-name"));
        lines->addWidget(m_brandName);
        lines->addWidget(ui::plainLabel(QStringLiteral("Divavuda"), ui::appFont(11, QFont::Medium), kRailMuted, names));
        m_brandRow->addWidget(names, 1);
    }
    showBrand();
}

void NavRail::showBrand()
{
    // The logo draws the center's picture or initials and takes no new center: it alone is made
    // again, in its place before the names, which keep their label and take the new text.
    QWidget* brand = m_brandRow->parentWidget();
    QWidget* logo = nullptr;
    if (m_brand.none) {
        // The brand mark at rest on a rounded tile, drawn from the same outlines as the loader so
        // the rail never shows an empty square for a missing picture.
        auto* mark = new QLabel(brand);
        const qreal ratio = brand->devicePixelRatioF();
        // The pixmap is allocated in device pixels but painted in logical ones: at a ratio of 1.5
        // it holds 48 by 48 pixels, while the drawing below still works in 32 by 32.
        QPixmap picture(QSize(32, 32) * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            // The block ends the painter before the pixmap is given to the label; a pixmap should
            // not be copied while it is being painted on.
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath tile;
            tile.addRoundedRect(QRectF(0, 0, 32, 32), 8, 8);
            painter.fillPath(tile, Qt::white);
            // Keeps the mark inside the tile's rounded corners.
            painter.setClipPath(tile);
            ui::paintMark(painter, QSizeF(32, 32), std::nullopt);
        }
        mark->setPixmap(picture);
        mark->setFixedSize(32, 32);
        logo = mark;
    } else {
        auto* centerLogo = new ui::CenterLogo(m_input.center.raw, m_input.apiBase, 32, brand);
        centerLogo->setToolTip(m_brand.name);
        logo = centerLogo;
    }
    // Both kinds of logo carry the same name, so a lookup or style rule works whichever is shown.
    logo->setObjectName(QStringLiteral("nav-center-logo"));
    // Empty on the first call. Later the old logo leaves the layout before it is dropped, so the
    // new one can take index 0 without sharing the row with it.
    if (m_logo) {
        m_brandRow->removeWidget(m_logo);
        ui::dropWidget(m_logo);
    }
    m_logo = logo;
    m_brandRow->insertWidget(0, logo, 0, m_input.wide ? Qt::AlignLeft : Qt::AlignHCenter);
    // Made again in place on a shown rail: shown now, like the logo it replaces.
    logo->show();
    if (m_brandName) {
        m_brandName->setText(m_brand.none ? QStringLiteral("VELMORA") : m_brand.name);
        // Started from a fresh font each time, so the wide spacing used without a center does not
        // carry over to a center's name loaded later.
        QFont f = ui::appFont(14, QFont::ExtraBold);
        if (m_brand.none)
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
        m_brandName->setFont(f);
    }
}

// Asks the readers again for each page entry. The search covers direct children only and also
// finds the toggle and the user row, which fail the cast and are skipped.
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

// Fills the whole rail first; the rows paint on top and leave this colour visible wherever they
// draw nothing.
void NavRail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kRail);
}

} // namespace shell
