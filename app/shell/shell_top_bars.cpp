/*
 * Builds the window's wide and compact top bars and keeps them up to date without rebuilding them.
 * The constructors create the widgets with empty or provisional contents; the facts then fill in
 * names, connection state and counts, both at the end of construction and on every later setFacts.
 * The wide bar follows each change of facts or size with a layout pass that decides which parts
 * fit. User actions leave through the callbacks in the input, and an offer flag that is off means
 * its widget is not created at all.
 */
#include "shell/shell_top_bars.h"

#include "pos/widgets/pos_connection_chip.h"
#include "shell/shell_badge.h"
#include "shell/shell_frame_style.h"
#include "shell/shell_user_menu.h"
#include "ui/buttons.h"
#include "ui/shortcuts.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/shell_icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace shell {

using namespace frame_style;

namespace {

/// A flat button that draws one glyph and optionally a count badge at its corner.
class GlyphButton final : public QAbstractButton {
public:
    // The tooltip also serves as the accessible name, as the button has no text. An empty callback
    // leaves the button disabled.
    GlyphButton(widgets::ShellGlyph glyph, const QString& tooltip, std::function<void()> onPressed, QWidget* parent)
        : QAbstractButton(parent)
        , m_glyph(glyph)
    {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(ui::currentTheme().iconButtonSize, ui::currentTheme().iconButtonSize);
        // Remembered because setBadge changes the width; computing from the current width would
        // add up over repeated calls.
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
            // The badge reaches 4 px past the base width, which is what the widening below makes
            // room for. With a base of 40 and a badge of 18, it starts at 40 - 18 + 4 = 26 and
            // ends at 44.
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
        // Both offsets come from the height, so the glyph stays where it is when a badge widens
        // the button. At a height of 40 the box starts at 10, 10.
        const QRectF box((height() - s) / 2.0, (height() - s) / 2.0, s, s);
        widgets::paintShellGlyph(painter, m_glyph, box, isEnabled() ? ui::palette::muted : ui::palette::faint);
    }

private:
    widgets::ShellGlyph m_glyph;
    // The width without a badge, from which the badge's place and the widened size are worked out.
    int m_baseWidth = 0;
    QPointer<ui::CountBadge> m_badge;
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
    // The width comes from the layout of the children and the height is at least the fixed one.
    // The wide bar reads this hint of the messages toggle when it works out how much room the
    // launcher has.
    [[nodiscard]] QSize sizeHint() const override { return layout() ? layout()->sizeHint().expandedTo(QSize(0, height())) : QSize(160, height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::palette::strongLine, 1));
        // Hovering replaces the tint, so an open messages toggle also shows the hover colour under
        // the mouse.
        painter.setBrush(underMouse() ? ui::palette::hover : m_tint);
        // The half-pixel inset puts the 1 px border on whole pixels, so it is drawn sharp and not
        // cut off at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::currentTheme().radius, ui::currentTheme().radius);
    }

private:
    // The launcher keeps this default; the messages toggle sets its own tint.
    QColor m_tint = ui::palette::page;
};

} // namespace

// Makes every part that the input offers, in order from left to right. Parts not offered stay
// null, which the update methods check for.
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
        // The bar becomes the parent of the switch passed in and so deletes it with itself.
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
    // Left empty here; applyFacts fills it in before the constructor ends.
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
    // The same 160 px that arrange requires before it shows the launcher. A change to one needs
    // the other changed too.
    launcher->setMinimumWidth(160);
    auto* launcherRow = new QHBoxLayout(launcher);
    launcherRow->setContentsMargins(10, 0, 8, 0);
    launcherRow->setSpacing(8);
    launcherRow->addWidget(new widgets::ShellGlyphView(widgets::ShellGlyph::search, 16, ui::palette::faint, false, launcher));
    m_launcherText = ui::plainLabel(QString(), ui::appFont(13, QFont::Medium), ui::palette::faint, launcher);
    m_launcherText->setObjectName(QStringLiteral("palette-open-placeholder"));
    launcherRow->addWidget(m_launcherText, 1);
    if (!ui::isTouchDensity()) {
        m_launcherHint = new ui::KeyHint(ui::shortcutLabel(QStringLiteral("K")), false, launcher);
        launcherRow->addWidget(m_launcherHint);
    }
    // The children let the mouse through, so a click on the glyph, text or hint counts as a click
    // on the launcher. The loop must come after the last child is added.
    for (QWidget* child : launcher->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(launcher, &QAbstractButton::clicked, this, [this] {
        if (m_input.openPalette)
            m_input.openPalette();
    });
    m_launcher = launcher;
    row->addWidget(launcher, 1);

    auto* search = new GlyphButton(widgets::ShellGlyph::search, QStringLiteral("Ara"), m_input.openPalette, this);
    search->setObjectName(QStringLiteral("palette-open-button"));
    m_searchButton = search;
    row->addWidget(search);
    row->addStretch(0);

    if (m_input.posConnection) {
        m_posChip = new pos::kit::PosConnectionChip(m_input.posConnection, this);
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

    auto* refresh = new GlyphButton(widgets::ShellGlyph::refresh, QStringLiteral("Yenile (F5)"), m_input.refresh, this);
    refresh->setObjectName(QStringLiteral("top-refresh"));
    m_refresh = refresh;
    row->addWidget(refresh);

    if (m_input.offerAnnouncements) {
        auto* bell = new GlyphButton(widgets::ShellGlyph::bell, QStringLiteral("Duyurular"), m_input.openAnnouncements, this);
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
        // The open or closed look is set once, here. New facts change the unread count but not
        // this tint or the colours below.
        messages->setTint(m_input.messagesOpen ? kPaketTint : QColor(ui::palette::surface));
        const QColor fg = m_input.messagesOpen ? kPaketSelected : ui::palette::ink;
        auto* messagesRow = new QHBoxLayout(messages);
        messagesRow->setContentsMargins(10, 0, 10, 0);
        messagesRow->setSpacing(6);
        messagesRow->addWidget(new widgets::ShellGlyphView(widgets::ShellGlyph::messages, 18, fg, m_input.messagesOpen, messages));
        m_messagesText = ui::plainLabel(QStringLiteral("Mesajlar"), ui::appFont(13, QFont::DemiBold), fg, messages);
        messagesRow->addWidget(m_messagesText);
        // Starts at 0; applyFacts sets the real count and hides the badge when nothing is unread.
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
        // Created without an action, because the action depends on being online. applyFacts
        // supplies it.
        m_courier = new ui::AppButton(QStringLiteral("Kurye çağır"), {}, ui::ButtonTone::primary, this);
        m_courier->setObjectName(QStringLiteral("top-call-courier"));
        m_courier->setLeadingIcon(ui::Icon::add);
        m_courier->setShortcutText(ui::shortcutLabel(QStringLiteral("N")));
        row->addWidget(m_courier);
    }
    // The facts come first: the texts they set change the width hints that arrange measures.
    applyFacts();
    arrange();
}

// Replaces only the facts, while callbacks and offers stay as constructed. It arranges again
// because a longer label can leave too little room for the launcher.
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
    // An empty centre name hides its line, so the restaurant's name stands alone in the title.
    m_center->setVisible(!facts.centerName.isEmpty());
    QString tooltip = facts.cloud.detail;
    if (!facts.lastRefreshClock.isEmpty())
        tooltip += QStringLiteral("\nSon güncelleme: ") + facts.lastRefreshClock;
    m_status->setToolTip(tooltip);
    const QColor tone = ui::toneColours(facts.cloud.tone).foreground;
    m_dot->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;").arg(ui::css(tone)));
    m_statusLabel->setText(facts.cloud.label);
    ui::setTextColour(m_statusLabel, tone);
    // Disabled while a refresh runs, so that F5's button cannot start another on top of it, and
    // also when there is no refresh callback.
    m_refresh->setEnabled(!facts.loading && static_cast<bool>(m_input.refresh));
    // The cast holds because the constructor stores only a GlyphButton in this pointer. Another
    // type there would need this line changed.
    if (m_bell)
        static_cast<GlyphButton*>(m_bell.data())->setBadge(facts.unreadAnnouncements, ui::palette::danger);
    if (m_messagesBadge) {
        m_messagesBadge->setCount(facts.unreadMessages);
        m_messagesBadge->setVisible(facts.unreadMessages > 0);
    }
    // Offline the button gets an empty action, so a press calls no courier. The real one returns
    // with the first facts that say online.
    if (m_courier)
        m_courier->setOnPressed(facts.online ? m_input.callCourier : std::function<void()>());
}

// Narrow bars get the one-word text. Wide ones mention orders and customers only when the facts
// include delivery orders, and otherwise offer commands alone.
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

// Sets visibility from the width in two stages. The texts and optional parts are decided first,
// then the launcher is weighed against whatever stayed visible, so the last block must remain
// last.
void TopBar::arrange()
{
    const bool wide = isWide();
    const bool hasSwitch = m_input.sideSwitch != nullptr;
    // The title gives way only when the bar is narrow and also holds the side switch. Without a
    // switch it stays at any width.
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
    // Beside a side switch the courier button needs a bar of at least 860 px; without one it is
    // shown at any width.
    if (m_courier)
        m_courier->setVisible(!hasSwitch || width() >= 860);
    // Below 160 px for the launcher the square search button stands in for it; the launcher gets
    // what the fixed parts leave.
    if (m_launcher && m_searchButton) {
        // Begins with the row's two side margins, 12 + 12. The 10 added for each child is the
        // row's spacing, so these numbers must follow the constructor's.
        int fixed = 24;
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // isVisibleTo asks for a child's state within the bar, so the answer does not depend
            // on the bar itself being on the screen.
            if (child != m_launcher && child != m_searchButton && child->isVisibleTo(this))
                fixed += child->sizeHint().width() + 10;
        }
        // In a bar 900 px wide, fixed parts of 700 leave 200 and the launcher is shown. Fixed
        // parts of 800 leave 100, and the search button takes over.
        const bool roomy = width() - fixed >= 160;
        m_launcher->setVisible(roomy);
        m_searchButton->setVisible(!roomy);
    }
}

void TopBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::palette::surface);
    // The bottom row of pixels is drawn as the line that separates the bar from the page.
    painter.fillRect(QRect(0, height() - 1, width(), 1), ui::palette::hairline);
}

// Keeps no copy of the input, so whatever a later click needs must be copied into its handler
// here. The page title is set once; setFacts updates the rest.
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
        // Next to a side switch the connection shrinks to an icon. Without one there is room for
        // the full chip.
        if (input.sideSwitch)
            row->addWidget(new pos::kit::PosConnectionIcon(input.posConnection, 20, this));
        else
            row->addWidget(new pos::kit::PosConnectionChip(input.posConnection, this));
    }

    m_dot = new QWidget(this);
    m_dot->setObjectName(QStringLiteral("connection-status"));
    m_dot->setFixedSize(10, 10);
    row->addWidget(m_dot);

    if (input.offerMessages) {
        auto* messages = new GlyphButton(widgets::ShellGlyph::messages, QStringLiteral("Mesajlar"), input.toggleMessages, this);
        messages->setObjectName(QStringLiteral("messages-toggle"));
        m_messages = messages;
        row->addWidget(messages);
    }
    // The empty callback only keeps the button enabled, since GlyphButton disables itself without
    // one. The real handler is connected below, because it needs the button as the menu's anchor.
    auto* user = new GlyphButton(
        widgets::ShellGlyph::person, QStringLiteral("Kullanıcı menüsü"), [] {}, this);
    user->setObjectName(QStringLiteral("user-menu"));
    // Copied out because the input is gone once the constructor returns, while the click handler
    // lives as long as the button.
    const QString userName = input.userName;
    const auto openSettings = input.openSettings;
    const auto logout = input.logout;
    connect(user, &QAbstractButton::clicked, this, [user, userName, openSettings, logout] {
        openUserMenu(user, userName,
                     {{QStringLiteral("Ayarlar"), QStringLiteral("user-menu-settings"), openSettings},
                      {QStringLiteral("Çıkış yap"), QStringLiteral("user-menu-logout"), logout, true}});
    });
    row->addWidget(user);
    // Comes last, since it writes to the labels and the dot created above.
    setFacts(input.facts);
}

void CompactTopBar::setFacts(const BarFacts& facts)
{
    m_restaurant->setText(facts.restaurantName.isEmpty() ? QStringLiteral("Divavuda") : facts.restaurantName);
    m_dot->setToolTip(facts.cloud.detail);
    // This bar has no status label beside the dot, so the detail text is also given to assistive
    // tools; colour alone would tell them nothing.
    m_dot->setAccessibleName(facts.cloud.detail);
    m_dot->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;").arg(ui::css(ui::toneColours(facts.cloud.tone).foreground)));
    // The messages button exists only when messages are offered, and it is always a GlyphButton,
    // which the cast relies on.
    if (m_messages)
        static_cast<GlyphButton*>(m_messages.data())->setBadge(facts.unreadMessages, ui::palette::danger);
}

void CompactTopBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::palette::surface);
    painter.fillRect(QRect(0, height() - 1, width(), 1), ui::palette::hairline);
}

} // namespace shell
