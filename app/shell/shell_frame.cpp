/*
 * Builds the shell's surroundings around a set of pages it is given: a navigation rail, top bar
 * and optional messages panel in the wide layout, or a top bar and bottom bar in the compact one.
 * Each FrameView goes through show, which refreshes counts and facts in place while the structure
 * is unchanged and otherwise builds a new frame. The pages and the messages panel are moved from
 * the old frame to the new one, so their state survives. Clicks leave through the callbacks in
 * FrameActions, and the frame changes when a new view comes back.
 */
#include "shell/shell_frame.h"

#include "shell/shell_badge.h"
#include "ui/buttons.h"
#include "ui/checkable_button_accessible.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/side_panel.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/shell_icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace shell {

using domain::ShellDestination;
using domain::ShellSide;

namespace {

/// An entry of the compact bottom bar.
class BottomEntry final : public QAbstractButton {
public:
    BottomEntry(widgets::ShellGlyph glyph, const QString& label, bool selected, int badge, const QColor& badgeColour, QWidget* parent)
        : QAbstractButton(parent)
        , m_glyph(glyph)
        , m_label(label)
        , m_selected(selected)
    {
        setToolTip(label);
        setAccessibleName(label);
        setCheckable(true);
        setChecked(selected);
        // A tab of the bottom navigation: it shows a page, it sets no value.
        ui::markAsTab(this);
        setCursor(Qt::PointingHandCursor);
        // A bare button has no size of its own: the entries share the bar's width and fill its height.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setBadge(badge, badgeColour);
    }
    /// Shows `count` in the entry's badge, or no badge below 1; updated in place.
    void setBadge(int count, const QColor& colour)
    {
        // The helper may create the badge or change its size, so it is placed again when the
        // helper reports true.
        if (showShellBadge(m_badge, this, count, colour))
            placeBadge();
    }

    [[nodiscard]] QSize sizeHint() const override { return {72, 80}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {48, 72}; }

protected:
    void resizeEvent(QResizeEvent*) override { placeBadge(); }
    void placeBadge()
    {
        // There is no badge until a count has been shown. Its left edge sits 4 px right of the
        // entry's middle: in an entry 72 px wide that is x = 40, over the glyph's upper right.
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
            // The tint is 30 px high from y = 12 and the glyph 22 px high from y = 16, so both are
            // centred on y = 27. The label starts below them at y = 46; moving one of these means
            // moving the others.
            painter.drawRoundedRect(QRectF(width() / 2.0 - 28, 12, 56, 30), 15, 15);
        }
        widgets::paintShellGlyph(painter, m_glyph, QRectF(width() / 2.0 - 11, 16, 22, 22), colour, m_selected);
        painter.setPen(colour);
        // Leaves 2 px free on either side. The same room is used to choose the font and to cut the
        // text, so the label is cut only when even the smallest font is too wide.
        const int room = width() - 4;
        painter.setFont(bottomLabelFont(m_label, room, m_selected));
        painter.drawText(QRectF(0, 46, width(), 22), Qt::AlignHCenter | Qt::AlignTop,
                         painter.fontMetrics().elidedText(m_label, Qt::ElideRight, room));
    }

private:
    widgets::ShellGlyph m_glyph;
    QString m_label;
    bool m_selected;
    QPointer<ui::CountBadge> m_badge;
};

/// A row of the "Diğer" sheet: the page's icon (its filled variant for the page shown), its label
/// in bold and its badge, as the bottom bar would show them.
class MoreRow final : public QAbstractButton {
public:
    MoreRow(ShellDestination d, bool selected, int badge, const QColor& badgeColour, QWidget* parent)
        : QAbstractButton(parent)
        , m_selected(selected)
    {
        const QString label = domain::destinationLabel(d);
        setObjectName(QStringLiteral("more-") + domain::navKey(d));
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        setChecked(selected);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(ui::isTouchDensity() ? 56 : 48);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(14);
        auto* glyph = new widgets::ShellGlyphView(widgets::glyphOf(d), 22, selected ? ui::palette::brand : ui::palette::muted, selected, this);
        glyph->setObjectName(QStringLiteral("more-row-icon"));
        row->addWidget(glyph);
        auto* text = new ui::ElidedLabel(label, this);
        text->setObjectName(QStringLiteral("more-row-label"));
        text->setFont(ui::appFont(13, QFont::Bold));
        text->setColour(selected ? ui::palette::brand : ui::palette::ink);
        // Mouse events pass through the text, so a click on it lands on the row button.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text, 1);
        // The count is read once, when the sheet is built; a count of zero or less adds no badge
        // widget.
        if (badge >= 1) {
            auto* count = new ui::CountBadge(badge, badgeColour, this);
            count->setObjectName(QStringLiteral("badge"));
            count->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(count, 0, Qt::AlignVCenter);
        }
    }
    [[nodiscard]] QSize sizeHint() const override { return {280, height()}; }

protected:
    // The mark follows the page shown, which only the shell changes.
    void nextCheckState() override { }
    void paintEvent(QPaintEvent*) override
    {
        if (!m_selected && !underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected ? ui::palette::brandTint : ui::palette::hover);
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), ui::currentTheme().radius, ui::currentTheme().radius);
    }
    void enterEvent(QEnterEvent* event) override
    {
        // The hover background is painted by hand in paintEvent, so entering and leaving must each
        // ask for a repaint.
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    bool m_selected;
};

// True also when both are the same widget, and false for a null `widget`. The walk follows parents
// across window borders, so a dialog parented to a page counts as held by it.
bool holds(const QWidget* ancestor, const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

} // namespace

QFont bottomLabelFont(const QString& label, int room, bool selected)
{
    // The label is always shown whole where it can be: a narrow bar draws it smaller first, and
    // cuts it only at the smallest size.
    QFont font;
    // Tries six sizes, from 11.5 down to 9.0; halves are exact in binary, so 9.0 itself is
    // reached. If a label needs 80 px at 11.5 and 70 px at 10.0, a room of 72 stops the loop at
    // 10.0 or a little above. When nothing fits, the 9.0 font is returned and the caller has to
    // cut the text.
    for (qreal size = 11.5; size >= 9.0; size -= 0.5) {
        font = ui::appFont(size, selected ? QFont::Bold : QFont::Medium);
        if (QFontMetrics(font).horizontalAdvance(label) <= room)
            break;
    }
    return font;
}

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
    // Deleting the frame deletes what is parented inside it, which includes the pages while they
    // are laid out there.
    delete m_frame.data();
}

void ShellFrame::show(const FrameView& view)
{
    // Only the structure decides on a rebuild. Values such as counts, facts and ringing stay
    // outside it, so a new order does not tear down widgets the user is working with.
    if (m_frame && view.structure == m_structure) {
        update(view);
        return;
    }
    build(view);
}

void ShellFrame::update(const FrameView& view)
{
    // One of these parts may be missing: the switch exists only with both sides, the rail and wide
    // top bar only in the wide layout, the compact bar only in the compact one.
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
        // The cast holds because buildCompact is the only place that fills this list, and it puts
        // BottomEntry objects there. The "Diğer" entry is not in the list and carries no badge.
        if (entry)
            static_cast<BottomEntry*>(entry.data())->setBadge(m_actions.badgeCount(d), m_actions.badgeColour(d));
    }
    // The messages panel takes its new tab, filter or open conversation in place.
    if (!view.structure.compact)
        m_panel = m_actions.messagesPanel(view.structure.messagesPanelShown);
}

QWidget* ShellFrame::makeSwitch(const FrameView& view, bool dense)
{
    // With one side there is nothing to switch, so the bars receive a null switch.
    if (!view.structure.bothSides)
        return nullptr;
    SideSwitch::Input input;
    input.side = view.structure.side;
    input.onSelect = m_actions.setSide;
    input.paketCount = view.paketCount;
    input.ringing = view.ringing;
    input.dense = dense;
    // Created without a parent; the bar being built receives it through its input, while m_switch
    // lets update reach it later.
    auto* sideSwitch = new SideSwitch(input);
    m_switch = sideSwitch;
    return sideSwitch;
}

void ShellFrame::build(const FrameView& view)
{
    m_structure = view.structure;
    ++m_builds;
    // The old widgets live on until the event loop deletes them, so these pointers would not clear
    // themselves in time. Resetting them keeps update from writing to a frame that is on its way
    // out.
    m_switch = nullptr;
    m_rail = nullptr;
    m_top = nullptr;
    m_compactTop = nullptr;
    m_bottomEntries.clear();

    // The pages outlive every frame: take them out before the old frame goes. Moving them drops
    // the keyboard focus of a page (a search field being typed into): it is given back.
    QPointer<QWidget> focused = QApplication::focusWidget();
    // Focus is remembered only inside the pages or the messages panel, which survive the rebuild.
    // A focused button of the old rail or bar goes away with its frame.
    if (focused && !holds(m_pages, focused) && !(m_panel && holds(m_panel, focused)))
        focused = nullptr;
    // Changing a widget's parent hides it in Qt, which is why the pages are shown again once the
    // new frame stands.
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
    // A widget that did not come back, such as a text field in a messages panel the new frame
    // leaves out, is not visible and gets no focus. If the focus never moved, nothing is set.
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
    bar.title = domain::destinationLabel(page);
    bar.sideSwitch = makeSwitch(view, true);
    // Messages are offered in the top bar only while the bottom bar has no entry for them, so the
    // compact layout does not show the same way in twice.
    bar.offerMessages = shown.canMessage && shown.side == ShellSide::paket
                        && std::find(shown.compactPrimary.begin(), shown.compactPrimary.end(), ShellDestination::messages)
                               == shown.compactPrimary.end();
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
    // The style sheet below selects by this name, which keeps the background and top border off
    // the entries inside the bar. Rename both together.
    nav->setObjectName(QStringLiteral("compact-nav"));
    nav->setFixedHeight(80);
    nav->setStyleSheet(QStringLiteral("QWidget#compact-nav{background:%1;border-top:1px solid %2;}")
                           .arg(ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
    nav->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(nav);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    // When the page shown has no entry of its own in the bar, "Diğer" is drawn as selected in its
    // place.
    const bool inPrimary = std::find(shown.compactPrimary.begin(), shown.compactPrimary.end(), page) != shown.compactPrimary.end();
    for (ShellDestination d : shown.compactPrimary) {
        auto* entry = new BottomEntry(widgets::glyphOf(d), domain::destinationLabel(d), d == page, m_actions.badgeCount(d), m_actions.badgeColour(d),
                                      nav);
        entry->setObjectName(domain::navKey(d));
        m_bottomEntries.emplace_back(d, entry);
        connect(entry, &QAbstractButton::clicked, this, [go = m_actions.go, d] { go(d); });
        row->addWidget(entry, 1);
    }
    if (!shown.compactMore.empty()) {
        auto* more = new BottomEntry(widgets::ShellGlyph::more, QStringLiteral("Diğer"), !inPrimary, 0, {}, nav);
        more->setObjectName(QStringLiteral("nav-more"));
        // The remaining pages and the current one are copied into the lambda, because the view is
        // only a reference that need not exist any more at the time of the click.
        connect(more, &QAbstractButton::clicked, this, [this, rest = shown.compactMore, page] { openMoreSheet(rest, page); });
        row->addWidget(more, 1);
    }
    column->addWidget(nav);
}

void ShellFrame::openMoreSheet(domain::Destinations rest, ShellDestination page)
{
    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("nav-more-sheet"));
    auto* listColumn = new QVBoxLayout(list);
    for (ShellDestination d : rest) {
        auto* rowButton = new MoreRow(d, d == page, m_actions.badgeCount(d), m_actions.badgeColour(d), list);
        QPointer<QWidget> guard(list);
        // The route is looked up at the click, since the list is placed in one only by openModal
        // further down. The row does not navigate itself: it closes the sheet with its destination
        // as an integer, and the finished handler turns that back into a destination.
        connect(rowButton, &QAbstractButton::clicked, list, [guard, d] {
            if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
                route->close(QVariant(static_cast<int>(d)));
        });
        listColumn->addWidget(rowButton);
    }
    ui::RouteOptions options;
    options.kind = ui::RouteKind::sheet;
    options.name = QStringLiteral("nav-more");
    ui::Route* route = ui::openModal(m_host, list, std::move(options));
    // Kept so that buildWide can close a sheet still open when the layout changes.
    m_moreSheet = route;
    connect(route, &ui::Route::finished, this, [go = m_actions.go](std::optional<QVariant> value) {
        // A sheet dismissed without a choice finishes with no value, and the page stays as it is.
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
    // The wide rail needs both the expanded class and the user's setting. In a narrower class the
    // rail stays slim even with navWide set, and it offers no toggle.
    rail.wide = expanded && shown.navWide;
    rail.canToggle = expanded;
    rail.destinations = shown.sidePages;
    rail.shared = shown.sharedPages;
    // The rail's side is left unset when there is only one.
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
    // The courier button is left out on the courier page itself, where it would lead nowhere new.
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
    // The callback is asked even when the panel is not to be shown, so it learns of both states.
    // Only a shown panel is wrapped in a SidePanel; otherwise the layout below gets a null panel.
    m_panel = m_actions.messagesPanel(shown.messagesPanelShown);
    if (shown.messagesPanelShown) {
        ui::SidePanel::Options options;
        options.child = m_panel;
        options.onClose = m_actions.closeMessages;
        options.widthKey = QStringLiteral("shell.messages.width");
        options.defaultWidth = 360;
        options.minWidth = 320;
        options.maxWidth = 560;
        // Docked and floating exclude each other, and the PanelLayout below is given the same
        // docked value, so the two must stay in step.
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
    auto* area = new QWidget(frame);
    area->setObjectName(QStringLiteral("shell-page-area"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Adding the pages to this layout moves them from the host, where build parked them, into the
    // new frame. The same widget is used each time, so a frame can have only one page area.
    column->addWidget(m_pages);
    return area;
}

} // namespace shell
