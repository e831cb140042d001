/*
 * Shows the account summary page as a header with a tab switcher above a single tab view. The
 * first show, later resizes, a change of the access scope and select() lead to relayout(), which
 * swaps the header when the page's layout key changes or the call is forced, and the tab view only
 * when another tab has to appear. m_current holds the wished tab, while shown() fits that wish to
 * the tabs the member's rights and the given makers allow. Until the first show event nothing is
 * built, so relayout() returns early before it.
 */
#include "features/statements/statement_view.h"

#include "base/preferences.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/order_site.h"
#include "features/statements/statement_balance_view.h"
#include "ui/fields.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/theme.h"
#include "widgets/restaurant_help_view.h"
#include "widgets/statement_period.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace features::statements {

namespace {

// Widths are compared with "less than": a page 959 wide gets the separate tab row, one 960 wide
// keeps the toggle in the heading unless statementCompact() says otherwise.
constexpr int kPhoneTabsBelow = 960;

// One button of the narrow tab bar; its label shrinks to fit rather than being cut.
class PhoneTabButton final : public QAbstractButton {
public:
    PhoneTabButton(const QString& label, bool current)
    {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setChecked(current);
        setCursor(Qt::PointingHandCursor);
        // Ignoring the hint's width lets the row's equal stretch alone set the button widths, so a
        // long label cannot push its neighbours aside.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    }

    [[nodiscard]] QSize sizeHint() const override { return {80, 42}; }

protected:
    // A click must not flip the check mark. It stands for the tab on screen and changes when the
    // page builds a new bar around the newly chosen tab.
    void nextCheckState() override { }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool current = isChecked();
        // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (current) {
            painter.setPen(QPen(ui::palette::hairline, 1));
            painter.setBrush(ui::palette::surface);
            painter.drawRoundedRect(box, ui::currentTheme().radius, ui::currentTheme().radius);
        }
        // The label is measured at its normal size first and scaled only when too wide. In a box
        // 92 wide the room is 80, so a label of 120 is drawn at 80/120, about two thirds; the
        // factor stops at one half.
        QFont font = ui::appFont(13, current ? QFont::Bold : QFont::DemiBold);
        const double natural = QFontMetricsF(font).horizontalAdvance(text());
        const double room = std::max(1.0, box.width() - 12);
        if (natural > room)
            font.setPointSizeF(font.pointSizeF() * std::max(0.5, room / natural));
        painter.setFont(font);
        painter.setPen(current ? ui::palette::ink : ui::palette::muted);
        painter.drawText(box, Qt::AlignCenter, text());
        if (hasFocus()) {
            painter.setPen(QPen(ui::palette::brand, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), ui::currentTheme().radius, ui::currentTheme().radius);
        }
    }
};

} // namespace

StatementPhoneTabs::StatementPhoneTabs(std::vector<domain::StatementTab> tabs, domain::StatementTab current,
                                       std::function<void(domain::StatementTab)> onSelect, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("statement-phone-tabs"));
    setFixedHeight(58);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(4);
    for (domain::StatementTab tab : tabs) {
        auto* button = new PhoneTabButton(domain::statementTabLabel(tab), tab == current);
        button->setObjectName(QStringLiteral("statement-tab-") + domain::statementTabId(tab));
        // The handler is copied into each button's connection, so the bar keeps no member for it.
        // An empty handler makes the buttons do nothing.
        connect(button, &QAbstractButton::clicked, this, [onSelect, tab] {
            if (onSelect)
                onSelect(tab);
        });
        row->addWidget(button, 1);
    }
}

void StatementPhoneTabs::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ui::palette::hairline, 1));
    painter.setBrush(ui::palette::page);
    const double radius = ui::currentTheme().radiusCard;
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The user id is read once here and used for both reading and writing the remembered tab, so a
// page keeps to the user it was made for.
StatementView::StatementView(cloud::Workspace& workspace, core::Preferences& preferences, StatementTabViews views, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_preferences(preferences)
    , m_views(std::move(views))
    , m_userId(core::textAt(workspace.api().user(), "id"))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("statement-page"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The remembered tab; a stored id that names no tab is ignored.
    const QVariant stored = m_preferences.value(domain::statementTabKey(m_userId));
    if (const auto tab = domain::statementTabFromId(stored.toString()))
        m_current = *tab;
}

StatementView::~StatementView() = default;

// Rights come first, then the makers: sales and fees drop out when their maker is empty, while
// balance needs none because makeTabView() builds it itself. The order is the one
// statementTabsFor() gives.
std::vector<domain::StatementTab> StatementView::visibleTabs() const
{
    std::vector<domain::StatementTab> tabs;
    for (domain::StatementTab tab : domain::statementTabsFor(ui::StaffAccessScope::maybeOf(this))) {
        const bool made = tab == domain::StatementTab::sales  ? static_cast<bool>(m_views.sales)
                          : tab == domain::StatementTab::fees ? static_cast<bool>(m_views.fees)
                                                              : true;
        if (made)
            tabs.push_back(tab);
    }
    return tabs;
}

// Falls back without touching m_current. If fees is remembered but only sales and balance are
// visible, sales is shown, and fees returns by itself once it is visible again. With no visible
// tab the wish is returned as it is, so callers still get a value.
domain::StatementTab StatementView::shown() const
{
    const auto tabs = visibleTabs();
    if (tabs.empty() || std::find(tabs.begin(), tabs.end(), m_current) != tabs.end())
        return m_current;
    return tabs.front();
}

// Stores the tab as asked, without testing it against visibleTabs(); the filtering is left to
// shown() during the forced relayout.
void StatementView::select(domain::StatementTab tab)
{
    m_current = tab;
    m_preferences.setValue(domain::statementTabKey(m_userId), domain::statementTabId(tab));
    relayout(true);
}

void StatementView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Built when first shown: only then are the scopes above the page known, so that no tab
    // view is made (and loaded) for a tab the member does not get.
    m_started = true;
    // Looked up again on every show, before relayout(), because the page may by then sit below
    // another scope.
    followAccess();
    relayout();
}

void StatementView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Keeps one connection at a time: the old scope is let go before the new one is followed, so a
// former scope can no longer cause a relayout.
void StatementView::followAccess()
{
    ui::StaffAccessScope* scope = ui::StaffAccessScope::nearest(this);
    if (scope == m_scope)
        return;
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = scope;
    if (scope)
        connect(scope, &ui::CarriedScope::changed, this, [this] { relayout(true); });
}

void StatementView::relayout(bool force)
{
    if (!m_started)
        return;
    const auto tabs = visibleTabs();
    const domain::StatementTab tab = shown();
    const bool phone = widgets::statementCompact(this, width()) || width() < kPhoneTabsBelow;
    QStringList ids;
    for (domain::StatementTab t : tabs)
        ids << domain::statementTabId(t);
    // The key sums up what the header depends on: tabs a and b with b shown on a wide page give
    // "a,b|b|w". An equal key ends the call here, which keeps a drag of the window edge from
    // rebuilding the header at each step.
    const QString key = ids.join(u',') + u'|' + domain::statementTabId(tab) + u'|' + (phone ? u'p' : u'w');
    if (!force && key == m_layoutKey)
        return;
    m_layoutKey = key;
    m_phoneTabs = phone && tabs.size() > 1;

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("statement-header"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    QList<QWidget*> actions;
    const QPointer<StatementView> self(this);
    if (!phone && tabs.size() > 1) {
        std::vector<ui::SegmentedToggle::Segment> segments;
        for (domain::StatementTab t : tabs)
            segments.push_back({domain::statementTabId(t), domain::statementTabLabel(t)});
        actions << new ui::SegmentedToggle(
            std::move(segments), domain::statementTabId(tab),
            [self](const QString& id) {
                // An id that names no tab selects the one already on screen.
                if (self)
                    self->select(domain::statementTabFromId(id).value_or(self->shown()));
            },
            QStringLiteral("statement-tab-"));
    }
    const QString extra = tab == domain::StatementTab::sales ? QString() : domain::restaurantHelpTariffLine(m_workspace.restaurant().raw);
    auto* help = new widgets::RestaurantHelpButton(domain::statementTabGuideKey(tab), extra);
    help->setObjectName(QStringLiteral("statement-help"));
    column->addWidget(new ui::PageHeading(QStringLiteral("Hesap Özeti"), QString(), actions, help));
    if (m_phoneTabs) {
        column->addSpacing(8);
        column->addWidget(new StatementPhoneTabs(tabs, tab, [self](domain::StatementTab t) {
            if (self)
                self->select(t);
        }));
    }
    if (m_header) {
        // replaceWidget() hands back the old layout item, which the caller owns; deleting it
        // leaves the old header widget itself alive.
        delete m_layout->replaceWidget(m_header, header);
        // Later: the swap may come from a click inside the old header.
        m_header->hide();
        // Detached right away, so a lookup by object name below the page finds the new header and
        // not the one waiting for deletion.
        m_header->setParent(nullptr);
        m_header->deleteLater();
    } else {
        m_layout->insertWidget(0, header);
    }
    m_header = header;

    // The view stays when only the header changed, so a resize or a rights change that leaves the
    // tab alone does not throw away what the view has loaded. A view deleted elsewhere reads as
    // null here and is made again.
    if (m_tabViewTab != tab || !m_tabView) {
        QWidget* view = makeTabView(tab);
        if (m_tabView) {
            delete m_layout->replaceWidget(m_tabView, view);
            m_tabView->hide();
            m_tabView->setParent(nullptr);
            m_tabView->deleteLater();
        } else {
            m_layout->addWidget(view, 1);
        }
        m_tabView = view;
        m_tabViewTab = tab;
    }
}

// Does not return null: a maker that yields nothing is replaced by an empty widget, so relayout()
// has something to put in the layout. The view comes without a parent and gets one when the layout
// takes it.
QWidget* StatementView::makeTabView(domain::StatementTab tab)
{
    QWidget* view = nullptr;
    switch (tab) {
    case domain::StatementTab::sales:
        view = m_views.sales ? m_views.sales() : nullptr;
        if (view)
            view->setObjectName(QStringLiteral("statement-sales"));
        break;
    case domain::StatementTab::fees:
        view = m_views.fees ? m_views.fees() : nullptr;
        if (view)
            view->setObjectName(QStringLiteral("statement-fees"));
        break;
    case domain::StatementTab::balance:
        view = new StatementBalanceView(m_workspace);
        break;
    }
    return view ? view : new QWidget;
}

} // namespace features::statements
