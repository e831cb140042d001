/*
 * Shows the cash feature's page: a heading with a tab toggle above one body view for the shift,
 * the day end or the history. Tab choices, changes of staff access, reparenting and showing all
 * lead to rebuild(), which compares the wanted state with what was last built and replaces only
 * what differs. The header is cheap to replace, while the body is kept whenever its tab and store
 * are unchanged, so its state survives.
 */
#include "features/cash/cash_screen.h"

#include "base/staff_access.h"
#include "features/cash/day_end_view.h"
#include "features/cash/day_history_view.h"
#include "features/cash/shift_view.h"
#include "pos/widgets/pos_kit.h"
#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/layout.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace features::cash {

CashScreen::CashScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cash-screen"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    rebuild();
}

// Either permission is enough to offer the history tab.
bool CashScreen::historyOffered() const
{
    return ui::StaffAccessScope::of(this).canAny({core::RestaurantPermission::dayEnd, core::RestaurantPermission::reportsView});
}

// Falls back without changing m_tab, so a chosen history tab comes back once the permission does.
QString CashScreen::tab() const
{
    if (m_tab == QLatin1String("history") && !historyOffered())
        return QStringLiteral("cash");
    return m_tab;
}

void CashScreen::selectTab(const QString& tab)
{
    m_tab = tab;
    rebuild();
}

// Permissions, store and layout class are looked up from the widget's surroundings, which may not
// be in place during construction, so they are read again here after a new parent or a show.
bool CashScreen::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        if (ui::StaffAccessScope* scope = ui::StaffAccessScope::nearest(this)) {
            // Show arrives repeatedly; dropping the earlier connection first keeps a single
            // rebuild per change of scope.
            disconnect(scope, nullptr, this, nullptr);
            connect(scope, &ui::CarriedScope::changed, this, &CashScreen::rebuild);
        }
        rebuild();
    }
    return handled;
}

void CashScreen::rebuild()
{
    const bool offered = historyOffered();
    const bool compact = ui::layoutClassOf(this) == ui::LayoutClass::compact;
    const QString shown = tab();
    pos::client::PosStore* store = pos::kit::posStoreOf(this);
    // Losing the history permission while on "history" makes tab() return "cash", so the body is
    // replaced; losing it on "day" rebuilds only the header.
    const bool bodyChanged = shown != m_builtTab || !m_body || store != m_builtStore;
    if (m_top && !bodyChanged && offered == m_builtOffered && compact == m_builtCompact)
        return;
    m_builtStore = store;
    m_builtTab = shown;
    m_builtOffered = offered;
    m_builtCompact = compact;

    std::vector<ui::SegmentedToggle::Segment> segments {{QStringLiteral("cash"), QStringLiteral("Kasa")},
                                                        {QStringLiteral("day"), QStringLiteral("Gün sonu")}};
    if (offered)
        segments.push_back({QStringLiteral("history"), QStringLiteral("Geçmiş")});
    const QPointer<CashScreen> self(this);
    auto* toggle = new ui::SegmentedToggle(
        std::move(segments), shown,
        [self](const QString& value) {
            if (self)
                self->selectTab(value);
        },
        QStringLiteral("cash-tab-"));

    ui::dropWidget(m_top);
    if (compact) {
        auto* top = new QWidget(this);
        auto* column = new QVBoxLayout(top);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(new ui::PageHeading(QStringLiteral("Kasa")));
        // Lets a toggle wider than a compact window scroll sideways. The fixed height follows the
        // toggle, so a hint of 40 gives 44.
        auto* scroll = new QScrollArea(top);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setFixedHeight(toggle->sizeHint().height() + 4);
        auto* holder = new QWidget();
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(toggle);
        row->addStretch(1);
        scroll->setWidget(holder);
        column->addWidget(scroll);
        m_top = top;
    } else {
        m_top = new ui::PageHeading(QStringLiteral("Kasa"), QString(), {toggle}, nullptr, this);
    }
    // Index 0 keeps a rebuilt header above a body that stayed in the column.
    m_column->insertWidget(0, m_top);

    if (!bodyChanged)
        return;
    ui::dropWidget(m_body);
    if (shown == QLatin1String("day"))
        m_body = new DayEndView(store, this);
    else if (shown == QLatin1String("history"))
        m_body = new DayHistoryView(store, this);
    else
        m_body = new ShiftView(store, this);
    m_column->addWidget(m_body, 1);
}

} // namespace features::cash
