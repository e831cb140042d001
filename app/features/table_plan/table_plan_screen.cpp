/*
 * Shows the restaurant's tables and open checks and turns taps on them into opening, choosing or
 * creating a check. One refresh reads the store, condenses it into a model for a single drawing
 * and picks one of five stacked pages: placeholder, loading, empty, wide or compact. Signals,
 * resizes and control callbacks queue that refresh, while the first show and a periodic timer run
 * it directly. Pages are built once and updated in place, with one quick sale button moved between
 * them. Sending a command and asking for a check run as coroutines, which hold the screen through
 * a guarded pointer because it may be destroyed while they wait.
 */
#include "features/table_plan/table_plan_screen.h"

#include "base/day_input.h"
#include "base/api_exception.h"
#include "base/async.h"
#include "base/money.h"
#include "base/timer.h"
#include "features/table_plan/table_plan_canvas.h"
#include "pos/client/pos_store.h"
#include "pos/models/check_lists.h"
#include "pos/models/commands.h"
#include "pos/models/display_texts.h"
#include "pos/models/wire.h"
#include "pos/widgets/money_widgets.h"
#include "pos/widgets/hub_state_texts.h"
#include "pos/widgets/pos_banners.h"
#include "pos/widgets/pos_feedback.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_routes.h"
#include "pos/widgets/product_picker.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/pos_scopes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

namespace features::table_plan {

using pos::PosCheck;
using pos::client::PosStore;
using pos::PosTable;

namespace {

const QString kTitle = QStringLiteral("Masalar");

// Passing the owner to the constructor installs the layout on it, so the owner must not have a
// layout yet. With no owner margins, nested columns line up with the edges of their page.
QVBoxLayout* column(QWidget* owner, int spacing = 0)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

/// What one drawing of the plan shows.
struct PlanModel {
    // One active area with its active tables in name order. The busy count covers the views that
    // are not free and becomes the number on the area's tab.
    struct Area {
        pos::PosArea area;
        QList<TableView> views;
        qint64 busy = 0;
    };
    QList<Area> areas;
    // Index into areas. After buildModel it is unset only when there is no active area.
    std::optional<int> selected;
    qint64 busy = 0;
    qint64 free = 0;
    // Open checks that no displayed table stands for, so they need an entry of their own to stay
    // reachable.
    QList<PosCheck> loose;
    // Stays empty unless the store reads from the cloud and its update time can be parsed; the
    // layouts hide or leave out the text when it is empty.
    QString freshness;
    // Not filled by buildModel: refresh sets it afterwards, because it depends on the screen's
    // scopes as well as on the store.
    bool canWrite = false;

    // Areas without tables still count as empty, so a plan with three bare areas and no loose
    // check leads to the empty page. A single loose check is enough to show the normal layouts.
    [[nodiscard]] bool empty() const
    {
        for (const Area& a : areas) {
            if (!a.views.isEmpty())
                return false;
        }
        return loose.isEmpty();
    }
    // Counts tables over every active area, not just the selected one: 3 busy and 5 free tables
    // give "Dolu 3 · Boş 5".
    [[nodiscard]] QString counter() const { return QStringLiteral("Dolu %1 · Boş %2").arg(busy).arg(free); }
};

// The area id goes in as the wanted area and comes out as the one really selected. The caller
// passes its remembered choice, so a choice that no longer exists is corrected here before the
// tabs are drawn.
PlanModel buildModel(const PosStore& store, const pos::PosRestaurantConfig& config, std::optional<QString>& areaId)
{
    PlanModel model;
    QList<pos::PosArea> areas;
    for (const pos::PosArea& area : config.areas) {
        if (area.active)
            areas.append(area);
    }
    // A stable sort keeps the configuration's order for areas that share a sort number, so the
    // tabs do not swap places between refreshes.
    std::stable_sort(areas.begin(), areas.end(), [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    // Collects the tables that really get a view. Tables that are inactive, or that belong to an
    // inactive or unknown area, never enter it, which is what makes their checks loose further
    // down.
    QSet<QString> shownTables;
    for (const pos::PosArea& area : areas) {
        PlanModel::Area entry {area, {}, 0};
        QList<PosTable> tables;
        for (const PosTable& table : config.tables) {
            if (table.active && table.areaId == area.id)
                tables.append(table);
        }
        std::stable_sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return pos::compareTableNames(a, b) < 0; });
        for (const PosTable& table : tables) {
            TableView view = TableView::of(store, table, area.name);
            shownTables.insert(table.id);
            if (view.free()) {
                ++model.free;
            } else {
                ++model.busy;
                ++entry.busy;
            }
            entry.views.append(view);
        }
        model.areas.append(entry);
    }
    for (int i = 0; i < model.areas.size(); ++i) {
        if (areaId && model.areas[i].area.id == *areaId)
            model.selected = i;
    }
    // Falls back to the first area when nothing was chosen yet or the chosen area was removed or
    // deactivated.
    if (!model.selected && !model.areas.isEmpty())
        model.selected = 0;
    // Written back even when nothing matched, so the remembered id names an area in this model or
    // is unset.
    areaId = model.selected ? std::optional<QString>(model.areas[*model.selected].area.id) : std::nullopt;
    for (const PosCheck& check : store.openChecks()) {
        // A check is loose when it has no table id, an empty one, or one whose table is not shown.
        // Example: a check on table T7 becomes loose once T7 is deactivated, so it can still be
        // opened.
        if (!check.tableId || check.tableId->isEmpty() || !shownTables.contains(*check.tableId))
            model.loose.append(check);
    }
    // Only cloud data gets an update time. If the instant does not parse, the text is simply left
    // out.
    if (store.dataSource() == pos::client::PosDataSource::cloud) {
        if (const auto at = pos::parseInstant(store.cloudUpdatedAt()))
            model.freshness = QStringLiteral("Son güncelleme: ") + core::istanbulClock(*at);
    }
    return model;
}

// Joins title, check number and total into one chip label, for example the title, then "Adisyon
// 12", then the formatted amount, with a middle dot between them.
QString looseLabel(const PosCheck& check)
{
    return pos::posCheckTitle(check) + QStringLiteral(" · Adisyon ") + QString::number(check.number) + QStringLiteral(" · ")
           + core::formatKurus(check.totals.totalKurus);
}

// ----- compact rows

/// The 48 × 48 badge of a table row: its name on the state's colours, with the ready dot.
class TableBadge final : public QWidget {
public:
    explicit TableBadge(const TableView& view, QWidget* parent)
        : QWidget(parent)
        , m_view(view)
    {
        // The widget is larger than its 48 pixel box to leave room for the ready dot. The dot
        // starts at 3.5 - 2 = 1.5 and its 2 pixel outline reaches 1 further out, to 0.5, which is
        // still inside the widget and so is not clipped.
        setFixedSize(54, 54);
        // Lets presses fall through to the card below, which alone tells a tap from a long press.
        // The card's other children carry the same attribute for the same reason.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setView(const TableView& view)
    {
        m_view = view;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto [border, fill] = m_view.colours();
        // The half pixel offset centres the 1 pixel border on a pixel row: a line at 3.5 covers 3
        // to 4 and stays crisp under antialiasing.
        const QRectF box(3.5, 3.5, 48, 48);
        // Half of the 48 pixel side turns the rounded rectangle into a circle for round tables.
        const double radius = m_view.table.shape == pos::PosTableShape::round ? 24 : 8;
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, radius, radius);
        p.setFont(ui::appFont(15, QFont::Bold));
        p.setPen(ui::palette::ink);
        // The name is cut to 48 - 6 = 42 pixels, the same width as the text box after its 3 pixel
        // inset on both sides, so a long name ends in an ellipsis instead of touching the border.
        p.drawText(box.adjusted(3, 0, -3, 0), Qt::AlignCenter, p.fontMetrics().elidedText(m_view.table.name, Qt::ElideRight, int(box.width()) - 6));
        if (m_view.hasReady()) {
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(tableColours::ready);
            p.drawEllipse(QRectF(box.left() - 2, box.top() - 2, 12, 12));
        }
    }

private:
    TableView m_view;
};

/// A table as a row card; a tap opens (unless occupancy-only), a long press or right click
/// runs the long-press action, each with the table as the card shows it now. Made once per
/// table and updated in place.
class TableRowCard final : public QAbstractButton {
public:
    // Builds the child widgets mostly blank and lets showView fill them at the end, so a new card
    // and an updated one go through the same code. The object name is fixed here, so a card must
    // stay with the table it was made for.
    TableRowCard(const TableView& view, std::function<void(const TableView&, bool)> action)
        : m_view(view)
        , m_action(std::move(action))
        , m_longPress(new core::Timer(this))
    {
        setObjectName(QStringLiteral("table-") + view.table.id);
        setMinimumHeight(64);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 12, 8);
        row->setSpacing(12);
        m_badge = new TableBadge(view, this);
        row->addWidget(m_badge);
        auto* texts = new QWidget(this);
        texts->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* textColumn = column(texts, 2);
        m_name = ui::plainLabel(QString(), ui::appFont(15, QFont::Bold), ui::palette::ink, texts);
        textColumn->addWidget(m_name);
        m_facts = new ui::ElidedLabel(QString(), texts);
        textColumn->addWidget(m_facts);
        row->addWidget(texts, 1);
        m_money = new pos::kit::MoneyText(0, this);
        m_money->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_money);
        const TableStatus status = view.status();
        m_status = new pos::kit::StatusChip(status.label, status.tone, status.icon, this);
        m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_status);
        // Qt clears the down state when the pointer leaves the button, so a press that was dragged
        // off the card does not fire. On firing, the flag is set and the button raised before the
        // action runs, so the release that follows cannot also count as a click.
        connect(m_longPress, &core::Timer::timeout, this, [this] {
            if (isDown()) {
                m_longFired = true;
                setDown(false);
                act(true);
            }
        });
        // When only the occupancy is visible, a plain tap does nothing; the long press still
        // reaches the action.
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (!m_view.occupancyOnly())
                act(false);
        });
        showView(view);
    }

    // Replaces the stored view first, because painting and the tap handlers read it, then pushes
    // the values into the children. Must be called with a view of the same table.
    void showView(const TableView& view)
    {
        m_view = view;
        // Set only on a real change, since Qt notifies assistive technology whenever the
        // accessible name is set.
        if (accessibleName() != view.semanticsLabel())
            setAccessibleName(view.semanticsLabel());
        m_badge->setView(view);
        m_name->setText(QStringLiteral("Masa ") + view.table.name);
        QStringList parts;
        if (!view.facts().isEmpty())
            parts.append(view.facts());
        // The waiter is left out for an occupancy-only view, even if the view carries a name.
        if (!view.occupancyOnly() && view.waiterName())
            parts.append(*view.waiterName());
        // A count is shown from two entries up. A table with facts, a waiter and 3 entries reads
        // as facts, waiter and "3 adisyon", joined by middle dots.
        if (view.entryCount() > 1)
            parts.append(QString::number(view.entryCount()) + QStringLiteral(" adisyon"));
        m_facts->setText(parts.join(QStringLiteral(" · ")));
        m_facts->setColour(view.idle ? tableColours::idle : ui::palette::muted);
        m_facts->setVisible(!parts.isEmpty());
        m_money->setAmount(view.totalKurus());
        // Depends on the checks rather than on the amount, so a table with an open check of zero
        // still shows its total.
        m_money->setVisible(!view.checks.isEmpty());
        const TableStatus status = view.status();
        // Label, tone and icon are compared first, so the chip is left alone on refreshes that
        // change nothing in the status.
        if (status.label != m_status->label() || status.tone != m_status->tone() || status.icon != m_status->icon())
            m_status->setStatus(status.label, status.tone, status.icon);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The border is inset by half its width so that it is drawn fully inside the card: 1 pixel
        // for the 2 pixel idle border, 0.5 for the normal one.
        const double line = m_view.idle ? 2 : 1;
        p.setPen(QPen(m_view.idle ? tableColours::idle : ui::palette::hairline, line));
        p.setBrush(underMouse() ? ui::palette::hover : ui::palette::surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), 12, 12);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // A right press acts at once and skips the base class, so the button never goes down and
        // neither a click nor the long-press timer follows.
        if (event->button() == Qt::RightButton) {
            act(true);
            return;
        }
        m_longFired = false;
        QAbstractButton::mousePressEvent(event);
        // The base class decides whether the press counts. Starting the timer only when the button
        // is down leaves out presses it did not take.
        if (isDown())
            m_longPress->startOnce(kLongPressMs);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Stopped before anything else, so a short tap cannot turn into a long press after the
        // finger is up.
        m_longPress->stop();
        // The long press has already acted. Its release just clears the flag and is kept from the
        // base class.
        if (m_longFired) {
            m_longFired = false;
            return;
        }
        QAbstractButton::mouseReleaseEvent(event);
    }

private:
    void act(bool longPress)
    {
        // From copies: what the action opens may update this very card.
        const auto action = m_action;
        const TableView view = m_view;
        if (action)
            action(view, longPress);
    }

    TableView m_view;
    std::function<void(const TableView&, bool)> m_action;
    core::Timer* m_longPress;
    TableBadge* m_badge;
    QLabel* m_name;
    ui::ElidedLabel* m_facts;
    pos::kit::MoneyText* m_money;
    pos::kit::StatusChip* m_status;
    // Set by the timer when a long press fires and cleared by the release that ends it, or by the
    // next press if that release never arrived.
    bool m_longFired = false;
};

} // namespace

// ----- coroutines (free functions: they outlive nothing they do not guard)

struct TablePlanOpen {
    // Sends the open command and then routes to the new check. The command is taken by value so
    // that the coroutine owns it across the wait, and both pointers are guarded because the screen
    // or the store may be gone when it resumes. The caller must have set the opening state; the
    // success and failure paths both clear it, or no further check could be opened from this
    // screen.
    static QCoro::Task<> openNew(QPointer<TablePlanScreen> screen, QPointer<PosStore> store, pos::PosCommand command)
    {
        const pos::kit::PosFeedback feedback(screen);
        // Read before the command is moved into the store; afterwards the command can no longer be
        // asked for its subject.
        const QString checkId = command.subjectId().value_or(QString());
        try {
            // Thrown inside the try block so that a vanished store is reported, and the opening
            // state reset, in the same way as a failed send.
            if (!store)
                throw core::ApiException(pos::client::posText::notConnected, 0, QStringLiteral("POS_NOT_CONNECTED"));
            auto sending = store->sendCommand(std::move(command));
            co_await std::move(sending);
        } catch (...) {
            feedback.error(u"opening a check", std::current_exception());
            if (screen)
                screen->setOpening(false);
            co_return;
        }
        if (!screen)
            co_return;
        screen->setOpening(false);
        // The command's own id goes through the store first, so the route receives the id the
        // store now uses for this check. Without a store the original id is passed on.
        const QString resolved = store ? store->resolveId(checkId) : checkId;
        const pos::kit::PosRouteTable& routes = pos::kit::PosRoutes::of(screen);
        // Prefers the route made for new checks and falls back to the ordinary one. If neither is
        // registered, the check has been opened but no page follows.
        if (routes.openNewCheck)
            routes.openNewCheck(screen, resolved);
        else if (routes.openCheck)
            routes.openCheck(screen, resolved);
    }

    // Asks which check of a table to open. The view is a copy, because the card or list row it
    // came from may be updated or removed while the question is open.
    static QCoro::Task<> chooseCheck(QPointer<TablePlanScreen> screen, TableView view, bool canWrite)
    {
        const pos::kit::PosRouteTable& routes = pos::kit::PosRoutes::of(screen);
        if (!routes.chooseTableCheck)
            co_return;
        auto choosing = routes.chooseTableCheck(screen, canWrite, view.checks, view.areaName, QStringLiteral("Masa ") + view.table.name);
        const std::optional<QString> answer = co_await std::move(choosing);
        if (!screen || !answer)
            co_return;
        // No answer means the question was dismissed, an empty answer asks for a separate check,
        // and anything else is the id of an existing one. The new label counts on from the checks
        // in the view: with 2 checks it is made for number 3.
        if (answer->isEmpty())
            screen->openNew(view.table, pos::posSeparateCheckLabel(view.checks.size() + 1));
        else
            screen->openCheck(*answer);
    }
};

// Creates all the pages once and leaves the data to refresh. Nothing is looked up in the
// surrounding scopes yet, since the widget may not have been placed in the shell's tree at this
// point.
TablePlanScreen::TablePlanScreen(cloud::Workspace* workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_repaint(new core::Timer(this))
    , m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("tables"));
    auto* outer = column(this);
    outer->addWidget(m_pages);

    // Callbacks handed to child widgets use this guarded pointer and check it before touching the
    // screen.
    const QPointer<TablePlanScreen> self(this);
    m_quickSale = new ui::AppButton(
        QStringLiteral("Hızlı satış"),
        [self] {
            if (self)
                self->openNew();
        },
        ui::ButtonTone::primary, this);
    // Hidden until refresh has decided whether the user may write and where the button belongs.
    // Without this it would appear as a loose child of the screen.
    m_quickSale->hide();
    m_quickSale->setObjectName(QStringLiteral("tables-quick-sale"));
    m_quickSale->setAccessibleName(QStringLiteral("Hızlı satış"));
    m_quickSale->setLeadingIcon(ui::Icon::shoppingCart);

    // Placeholder (no store, or no configuration outside the hub state).
    m_placeholderPage = new QWidget();
    m_placeholderColumn = column(m_placeholderPage, 16);
    m_placeholderHeading = new ui::PageHeading(kTitle);
    m_placeholderColumn->addWidget(m_placeholderHeading);
    m_pages->addWidget(m_placeholderPage);

    m_loadingPage = new ui::VelmoraLoadingView(64);
    m_loadingPage->setObjectName(QStringLiteral("tables-loading"));
    m_pages->addWidget(m_loadingPage);

    // No table anywhere and no loose check.
    m_emptyPage = new QWidget();
    auto* emptyColumn = column(m_emptyPage, 16);
    // Holder for the quick sale button in the heading, used by the empty page in the wide layouts.
    // It needs a layout, because placeQuickSale adds the button to it.
    m_emptyActions = new QWidget();
    new QHBoxLayout(m_emptyActions);
    m_emptyActions->layout()->setContentsMargins(0, 0, 0, 0);
    m_emptyHeading = new ui::PageHeading(kTitle, QString(), {m_emptyActions});
    emptyColumn->addWidget(m_emptyHeading);
    // The second holder, inside the empty state itself. It is used in the compact layout, where
    // the heading with the first holder is hidden.
    m_emptyAction = new QWidget();
    new QHBoxLayout(m_emptyAction);
    m_emptyAction->layout()->setContentsMargins(0, 0, 0, 0);
    auto* empty = new ui::EmptyState(ui::Icon::inbox, QStringLiteral("Masa planı boş."),
                                     QStringLiteral("Ayarlar › Masa planı bölümünden masa ekleyin."), m_emptyAction);
    empty->setObjectName(QStringLiteral("tables-empty"));
    emptyColumn->addWidget(empty, 1);
    m_pages->addWidget(m_emptyPage);

    // Wide layouts.
    m_widePage = new QWidget();
    auto* wide = column(m_widePage, 12);
    m_headingActions = new QWidget();
    auto* actionsRow = new QHBoxLayout(m_headingActions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(8);
    // Left empty here; refresh adds the plan and list toggle the first time a wide layout is
    // drawn.
    m_modeToggleHolder = new QWidget();
    column(m_modeToggleHolder);
    actionsRow->addWidget(m_modeToggleHolder);
    m_heading = new ui::PageHeading(kTitle, QString(), {m_headingActions});
    m_heading->setObjectName(QStringLiteral("tables-heading"));
    wide->addWidget(m_heading);
    m_tabsHolder = new QWidget();
    column(m_tabsHolder);
    wide->addWidget(m_tabsHolder);
    m_looseStrip = new QScrollArea();
    m_looseStrip->setObjectName(QStringLiteral("tables-loose"));
    m_looseStrip->setFixedHeight(kLooseStripHeight);
    m_looseStrip->setFrameShape(QFrame::NoFrame);
    m_looseStrip->setWidgetResizable(true);
    m_looseStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_looseStrip->hide();
    // The row is as high as its chips; the scroll bar, shown only while the chips overflow, is
    // added below the row rather than squeezing the chips.
    {
        QPointer<QScrollArea> strip = m_looseStrip;
        connect(m_looseStrip->horizontalScrollBar(), &QScrollBar::rangeChanged, m_looseStrip, [strip](int, int maximum) {
            // A maximum above 0 means the chips are wider than the strip. The strip then grows by
            // the scroll bar's height and shrinks back when the maximum returns to 0.
            if (strip)
                strip->setFixedHeight(kLooseStripHeight + (maximum > 0 ? strip->horizontalScrollBar()->sizeHint().height() : 0));
        });
    }
    auto* looseChips = new QWidget();
    auto* looseRow = new QHBoxLayout(looseChips);
    looseRow->setContentsMargins(0, 0, 0, 0);
    looseRow->setSpacing(8);
    looseRow->addStretch(1);
    m_looseStrip->setWidget(looseChips);
    m_looseChips.emplace(looseRow);
    wide->addWidget(m_looseStrip);
    m_modeStack = new QStackedWidget();
    m_canvas = new TablePlanCanvas([self](const TableView& view, bool longPress) {
        if (self)
            self->onTable(view, longPress);
    });
    m_modeStack->addWidget(m_canvas);
    // The seven columns are matched by position with the cells that refresh builds, so a column
    // added, removed or moved here needs the same change there.
    m_list = new ui::DataTableLite({
        {QStringLiteral("Masa"), 2, std::nullopt, std::nullopt, false},
        {QStringLiteral("Bölüm"), 2, std::nullopt, std::nullopt, false},
        {QStringLiteral("Kişi"), 1, 56, std::nullopt, true},
        {QStringLiteral("Garson"), 3, std::nullopt, std::nullopt, false},
        {QStringLiteral("Süre"), 1, 72, std::nullopt, true},
        {QStringLiteral("Tutar"), 1, 120, std::nullopt, true},
        {QStringLiteral("Durum"), 1, 150, std::nullopt, false},
    });
    m_list->setObjectName(QStringLiteral("tables-list"));
    m_list->setRowHeight(56);
    m_modeStack->addWidget(m_list);
    wide->addWidget(m_modeStack, 1);
    m_pages->addWidget(m_widePage);

    // Compact layout.
    m_compactPage = new QWidget();
    auto* compact = column(m_compactPage, 8);
    auto* topRow = new QHBoxLayout();
    topRow->setSpacing(8);
    m_compactTabsHolder = new QWidget();
    column(m_compactTabsHolder);
    topRow->addWidget(m_compactTabsHolder, 1);
    m_counter = ui::plainLabel(QString(), ui::appFont(12.5, QFont::DemiBold), ui::palette::muted);
    m_counter->setObjectName(QStringLiteral("tables-counter"));
    topRow->addWidget(m_counter);
    compact->addLayout(topRow);
    m_compactFreshness = ui::plainLabel(QString(), ui::appFont(12, QFont::Medium), ui::palette::muted);
    m_compactFreshness->setObjectName(QStringLiteral("tables-freshness"));
    compact->addWidget(m_compactFreshness);
    m_rows = new QScrollArea();
    m_rows->setObjectName(QStringLiteral("tables-rows"));
    m_rows->setFrameShape(QFrame::NoFrame);
    m_rows->setWidgetResizable(true);
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rowsContent = new QWidget();
    auto* rows = column(rowsContent, 8);
    // The layout takes ownership of the spacer. The pointer is kept so that refresh can enlarge it
    // when the floating button needs room below the last row.
    m_rowsEnd = new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Fixed);
    rows->addSpacerItem(m_rowsEnd);
    rows->addStretch(1);
    m_rows->setWidget(rowsContent);
    m_compactRows.emplace(rows);
    compact->addWidget(m_rows, 1);
    // The floating button is positioned by hand and not by the page's layout, so it has to be
    // moved again when the page is resized.
    m_compactPage->installEventFilter(this);
    m_pages->addWidget(m_compactPage);

    // Elapsed minutes and the idle state move on without any signal from the store, so the screen
    // redraws periodically. A hidden screen skips the work and catches up in showEvent.
    connect(m_repaint, &core::Timer::timeout, this, [this] {
        if (isVisible())
            refresh();
    });
    m_repaint->startPeriodic(kTablePlanRepaintMs);
}

TablePlanScreen::~TablePlanScreen() = default;

void TablePlanScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The scopes are found by searching from this widget, so the lookup waits for the first show,
    // when the screen sits in its final tree. The flag keeps later shows from connecting the
    // signals again.
    if (!m_following)
        follow();
    // Run directly and not queued, so the page is up to date as soon as it appears.
    refresh();
}

void TablePlanScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width decides between the compact and wide layouts. Resizes before the first show are
    // ignored, since showEvent refreshes anyway.
    if (m_following)
        scheduleRefresh();
}

bool TablePlanScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts only while the button floats; in a heading or in the empty state a layout positions
    // it. The event is still passed on, so the page handles its own resize as usual.
    if (watched == m_compactPage && event->type() == QEvent::Resize && m_quickSaleFloating)
        placeQuickSale(m_compactPage, true);
    return QWidget::eventFilter(watched, event);
}

// Connects the sources that can change the picture: connection, store scope, staff access and the
// store itself. A source that is not found is skipped.
void TablePlanScreen::follow()
{
    m_following = true;
    if (auto* scope = ui::nearestScope<widgets::PosConnectionScope>(this))
        connect(scope, &ui::CarriedScope::changed, this, &TablePlanScreen::scheduleRefresh);
    if (auto* scope = ui::nearestScope<widgets::PosStoreScope>(this))
        connect(scope, &ui::CarriedScope::changed, this, &TablePlanScreen::scheduleRefresh);
    if (auto* access = ui::StaffAccessScope::nearest(this))
        connect(access, &ui::CarriedScope::changed, this, &TablePlanScreen::scheduleRefresh);
    if (PosStore* store = pos::kit::posStoreOf(this))
        connect(store, &PosStore::changed, this, &TablePlanScreen::scheduleRefresh);
}

// Merges bursts of changes into one redraw: ten signals handled in one pass of the event loop
// queue a single refresh. Because this object is the context of the queued call, Qt drops the call
// if the screen is destroyed first.
void TablePlanScreen::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refreshing, so that a change raised during the refresh can queue
            // another one instead of being swallowed.
            m_refreshQueued = false;
            refresh();
        },
        Qt::QueuedConnection);
}

// Needs both a writable connection and an actor who may order. It is worked out anew for each
// refresh and each table tap, so a lost connection or changed access takes effect without a cached
// value.
bool TablePlanScreen::canWrite() const
{
    const PosStore* store = pos::kit::posStoreOf(this);
    return pos::kit::posWritable(this, store) && pos::kit::posActorOf(this, store).canOrder();
}

// The flag blocks a second openNew and outlives the button's own state: refresh applies it to the
// button again on each redraw.
void TablePlanScreen::setOpening(bool opening)
{
    m_opening = opening;
    m_quickSale->setLoading(opening);
}

// Moves the single quick sale button to where the current page wants it. A null holder hides it, a
// floating one pins it to the holder's bottom right corner, and otherwise it joins the holder's
// layout, which must exist. Calling it again with the same holder leaves the parent alone, so it
// can run on every refresh.
void TablePlanScreen::placeQuickSale(QWidget* holder, bool floating)
{
    // Recorded first, because the event filter uses it to decide whether a resize has to move the
    // button.
    m_quickSaleFloating = floating;
    if (!holder) {
        // Parked on the screen itself, so the button does not stay inside a page that no longer
        // shows it.
        if (m_quickSale->parentWidget() != this) {
            if (m_quickSale->parentWidget() && m_quickSale->parentWidget()->layout())
                m_quickSale->parentWidget()->layout()->removeWidget(m_quickSale);
            m_quickSale->setParent(this);
        }
        m_quickSale->hide();
        return;
    }
    if (floating) {
        if (m_quickSale->parentWidget() != holder) {
            if (m_quickSale->parentWidget() && m_quickSale->parentWidget()->layout())
                m_quickSale->parentWidget()->layout()->removeWidget(m_quickSale);
            m_quickSale->setParent(holder);
        }
        m_quickSale->setButtonSize(ui::ButtonSize::large);
        m_quickSale->adjustSize();
        // At least 150 wide and always 56 high. On a 400 by 700 page with a hint of 130 the button
        // is 150 by 56 and lands at x = 400 - 150 - 16 = 234 and y = 700 - 56 - 16 = 628.
        const QSize size(std::max(m_quickSale->sizeHint().width(), 150), 56);
        m_quickSale->resize(size);
        m_quickSale->move(holder->width() - size.width() - 16, holder->height() - size.height() - 16);
        // The scrolling rows cover the same area, so the button has to be lifted above its
        // siblings to be seen and hit.
        m_quickSale->raise();
        m_quickSale->show();
        return;
    }
    m_quickSale->setButtonSize(ui::ButtonSize::normal);
    if (m_quickSale->parentWidget() != holder) {
        if (m_quickSale->parentWidget() && m_quickSale->parentWidget()->layout())
            m_quickSale->parentWidget()->layout()->removeWidget(m_quickSale);
        m_quickSale->setParent(holder);
        holder->layout()->addWidget(m_quickSale);
    }
    // Changing the parent hides a widget in Qt, so the button must be shown again explicitly.
    m_quickSale->show();
}

void TablePlanScreen::showPlaceholder(const QString& text)
{
    placeQuickSale(nullptr, false);
    m_placeholderHeading->setVisible(ui::layoutClassOf(this) != ui::LayoutClass::compact);
    // The message widget is rebuilt only when its text differs, so repeated refreshes in the same
    // state leave it untouched. The old one is removed through deleteLater and not deleted on the
    // spot.
    if (!m_placeholder || m_placeholderText != text) {
        if (m_placeholder)
            m_placeholder->deleteLater();
        m_placeholderText = text;
        m_placeholder = new ui::EmptyState(ui::Icon::inbox, text, QString(), nullptr, m_placeholderPage);
        m_placeholder->setObjectName(QStringLiteral("tables-placeholder"));
        m_placeholderColumn->addWidget(m_placeholder, 1);
    }
    m_canvas->setContent(std::nullopt, {}, {});
    m_pages->setCurrentWidget(m_placeholderPage);
}

// Takes the first case that applies: no store, no configuration, nothing to show, compact, wide.
// Each case must place or hide the quick sale button and set the current page before it returns,
// because both carry over from the previous refresh.
void TablePlanScreen::refresh()
{
    PosStore* store = pos::kit::posStoreOf(this);
    const pos::client::PosConnectionState state = pos::kit::posStateOf(this);
    if (!store) {
        showPlaceholder(pos::kit::posHubStateTitle(state));
        return;
    }
    if (!store->config()) {
        // In the hub state a missing configuration is shown as loading; in any other state the
        // title of that state is shown instead.
        if (state == pos::client::PosConnectionState::hub) {
            placeQuickSale(nullptr, false);
            m_pages->setCurrentWidget(m_loadingPage);
        } else {
            showPlaceholder(pos::kit::posHubStateTitle(state));
        }
        return;
    }
    const pos::PosRestaurantConfig& config = *store->config();
    const bool compact = ui::layoutClassOf(this) == ui::LayoutClass::compact;
    // May change the remembered area, so the tabs below have to be built after this call.
    PlanModel model = buildModel(*store, config, m_areaId);
    model.canWrite = canWrite();
    m_quickSale->setLoading(m_opening);

    if (model.empty()) {
        m_canvas->setContent(std::nullopt, {}, {});
        m_emptyHeading->setVisible(!compact);
        // The heading is hidden in the compact layout, so the button goes into the empty state
        // there and into the heading otherwise. Users who cannot write get no button.
        if (model.canWrite)
            placeQuickSale(compact ? m_emptyAction : m_emptyActions, false);
        else
            placeQuickSale(nullptr, false);
        m_pages->setCurrentWidget(m_emptyPage);
        return;
    }

    // Area tabs (the same tabs for both layouts): made once and kept by area, so a renamed,
    // added or removed area, a busy count or the chosen area changes the row in place; a tab
    // keeps its focus and the row its scroll position while checks come and go. The row moves
    // between the wide and the compact header with the layout.
    std::vector<ui::FilterTabs::Tab> tabs;
    for (const PlanModel::Area& area : model.areas)
        tabs.push_back({area.area.id, area.area.name, QVariant(area.busy)});
    if (!m_areaTabs) {
        const QPointer<TablePlanScreen> self(this);
        m_areaTabs = new ui::FilterTabs(
            std::move(tabs), m_areaId.value_or(QString()),
            [self](const QString& id) {
                // Choosing the current area again is ignored, which keeps the canvas zoom. A real
                // change resets the zoom, as it belonged to the other area's plan.
                if (!self || self->m_areaId == id)
                    return;
                self->m_areaId = id;
                self->m_canvas->resetZoom();
                self->scheduleRefresh();
            },
            QStringLiteral("area-"));
        m_areaTabs->setObjectName(QStringLiteral("tables-areas"));
    } else {
        m_areaTabs->setTabs(tabs, m_areaId.value_or(QString()));
    }
    QWidget* tabsHolder = compact ? m_compactTabsHolder : m_tabsHolder;
    if (m_areaTabs->parentWidget() != tabsHolder) {
        // Newly made tabs have no parent yet. Otherwise they leave the old holder's layout first,
        // and adding them to the new layout also changes their parent.
        if (QWidget* previous = m_areaTabs->parentWidget())
            previous->layout()->removeWidget(m_areaTabs);
        tabsHolder->layout()->addWidget(m_areaTabs);
    }

    const PlanModel::Area* selected = model.selected ? &model.areas[*model.selected] : nullptr;
    // Stored by the cards and so used long after this refresh. It therefore captures the guarded
    // screen and nothing from the local model.
    const auto openTable = [self = QPointer<TablePlanScreen>(this)](const TableView& view, bool longPress) {
        if (self)
            self->onTable(view, longPress);
    };

    if (compact) {
        m_canvas->setContent(std::nullopt, {}, {});
        m_counter->setText(model.counter());
        m_compactFreshness->setText(model.freshness);
        m_compactFreshness->setVisible(!model.freshness.isEmpty());
        // Rows: loose checks first, then the selected area's tables, kept by key and updated in
        // place (the minutes move on every minute).
        struct Row {
            // A row points into the local model and is valid only during this refresh. Exactly one
            // of check and table is set, and the key prefix keeps a check and a table with equal
            // ids apart.
            QString key;
            const PosCheck* check = nullptr;
            const TableView* table = nullptr;
        };
        std::vector<Row> shownRows;
        for (const PosCheck& check : model.loose)
            shownRows.push_back({QStringLiteral("check:") + check.id, &check, nullptr});
        if (selected) {
            for (const TableView& view : selected->views)
                shownRows.push_back({QStringLiteral("table:") + view.table.id, nullptr, &view});
        }
        const QPointer<TablePlanScreen> self(this);
        m_compactRows->sync(
            shownRows, [](const Row& row) { return row.key; },
            [self, openTable](const Row& row) -> QWidget* {
                if (row.table)
                    return new TableRowCard(*row.table, openTable);
                // The id is copied because the tap comes after the row and its model are gone. The
                // texts start empty, as the update step below writes them.
                const QString id = row.check->id;
                auto* line = new pos::kit::PickerRow(QString(), QString(), new pos::kit::MoneyText(0), ui::Icon::shoppingBag, [self, id] {
                    if (self)
                        self->openCheck(id);
                });
                line->setObjectName(QStringLiteral("loose-check-") + id);
                return line;
            },
            [store](QWidget& widget, const Row& row) {
                // The casts rely on the key prefix: a "table:" key was made as a table card and a
                // "check:" key as a picker row, so a reused widget has the expected type.
                if (row.table) {
                    static_cast<TableRowCard&>(widget).showView(*row.table);
                    return;
                }
                const PosCheck& check = *row.check;
                auto& line = static_cast<pos::kit::PickerRow&>(widget);
                line.setTexts(pos::posCheckTitle(check) + QStringLiteral(" · Adisyon ") + QString::number(check.number),
                              QString::number(store->minutesSince(check.openedAt)) + QStringLiteral(" dk"));
                if (auto* total = line.findChild<pos::kit::MoneyText*>())
                    total->setAmount(check.totals.totalKurus);
            });
        // With the floating button the end gap is 68 + 16 = 84 pixels. The button takes up 56 + 16
        // = 72 from the bottom, so the last row can be scrolled 12 pixels clear of it.
        const int end = model.canWrite ? 68 + 16 : 16;
        if (m_rowsEnd->sizeHint().height() != end) {
            m_rowsEnd->changeSize(0, end, QSizePolicy::Minimum, QSizePolicy::Fixed);
            // Qt does not notice a changed spacer by itself; the layout has to be invalidated
            // before the new height counts.
            m_rows->widget()->layout()->invalidate();
        }
        if (model.canWrite)
            placeQuickSale(m_compactPage, true);
        else
            placeQuickSale(nullptr, false);
        m_pages->setCurrentWidget(m_compactPage);
        return;
    }

    // The wide layouts do not show the compact rows, so these are dropped here and made afresh
    // when the screen becomes compact again.
    m_compactRows->clear();
    QString subtitle = model.counter();
    if (!model.freshness.isEmpty())
        subtitle += QStringLiteral(" · ") + model.freshness;
    m_heading->subtitleLabel()->setText(subtitle);
    m_heading->subtitleLabel()->setVisible(true);

    // The plan/list toggle is made once; a change of mode selects the other segment in place.
    const QString modeValue = m_mode == Mode::plan ? QStringLiteral("plan") : QStringLiteral("list");
    // The toggle has no member of its own; the holder is searched for it, and finding none means
    // this is the first wide drawing.
    if (auto* shownToggle = m_modeToggleHolder->findChild<ui::SegmentedToggle*>()) {
        shownToggle->setValue(modeValue);
    } else {
        const QPointer<TablePlanScreen> self(this);
        auto* toggle = new ui::SegmentedToggle(
            {{QStringLiteral("plan"), QStringLiteral("Plan"), ui::Icon::gridView},
             {QStringLiteral("list"), QStringLiteral("Liste"), ui::Icon::listView}},
            modeValue,
            [self](const QString& value) {
                if (!self)
                    return;
                self->m_mode = value == QLatin1String("list") ? Mode::list : Mode::plan;
                // Queued, so the toggle's callback returns before the page is redrawn.
                self->scheduleRefresh();
            },
            QStringLiteral("tables-mode-"));
        m_modeToggleHolder->layout()->addWidget(toggle);
    }
    if (model.canWrite)
        placeQuickSale(m_headingActions, false);
    else
        placeQuickSale(nullptr, false);

    // Loose strip: a chip per check, kept by its id.
    const QPointer<TablePlanScreen> self(this);
    // Chips are matched by check id, so a check whose total changes keeps its chip and gets a new
    // label. As with the compact rows, the id is copied for the later tap.
    m_looseChips->sync(
        model.loose, [](const PosCheck& check) { return check.id; },
        [self](const PosCheck& check) {
            const QString id = check.id;
            auto* chip = new pos::kit::PosChoiceChip(QString(), false, [self, id] {
                if (self)
                    self->openCheck(id);
            });
            chip->setObjectName(QStringLiteral("loose-check-") + id);
            return chip;
        },
        [](pos::kit::PosChoiceChip& chip, const PosCheck& check) { chip.setLabel(looseLabel(check)); });
    m_looseStrip->setVisible(!model.loose.isEmpty());

    if (m_mode == Mode::plan) {
        m_canvas->setContent(selected ? std::optional<pos::PosArea>(selected->area) : std::nullopt, selected ? selected->views : QList<TableView>(),
                             selected ? config.floorItemsOf(selected->area.id) : QList<pos::PosFloorItem>());
        m_modeStack->setCurrentWidget(m_canvas);
    } else {
        // Clears the canvas while the list is shown, so it does not hold on to an outdated plan.
        m_canvas->setContent(std::nullopt, {}, {});
        std::vector<TableView> rows;
        if (selected)
            rows.assign(selected->views.begin(), selected->views.end());
        m_list->setRowData<TableView>(
            std::move(rows),
            [](const TableView& v) {
                std::vector<ui::TableCell> cells;
                ui::TableCell name;
                name.text = QStringLiteral("Masa ") + v.table.name;
                name.strong = true;
                cells.push_back(name);
                cells.push_back({v.areaName});
                // Dashes stand for values that do not apply: a guest count below 1, a missing
                // waiter, the minutes of a free table and the total of a table without checks.
                cells.push_back({v.guests() >= 1 ? QString::number(v.guests()) : QStringLiteral("—")});
                cells.push_back({v.occupancyOnly() ? QStringLiteral("Başka garson") : v.waiterName().value_or(QStringLiteral("—"))});
                ui::TableCell minutes;
                minutes.text = v.free() ? QStringLiteral("—") : QString::number(v.minutes) + QStringLiteral(" dk");
                if (v.idle)
                    minutes.colour = tableColours::idle;
                cells.push_back(minutes);
                ui::TableCell total;
                total.text = v.checks.isEmpty() ? QStringLiteral("—") : core::formatKurus(v.totalKurus());
                total.tabular = true;
                cells.push_back(total);
                ui::TableCell status;
                status.text = v.status().label;
                status.pill = v.status().tone;
                cells.push_back(status);
                return cells;
            },
            [](const TableView& v) { return QStringLiteral("table-row-") + v.table.id; });
        const QList<TableView> views = selected ? selected->views : QList<TableView>();
        // The handler keeps its own copy of the views in the order the rows were given, so a row
        // number leads to the table drawn there. The range check covers a number that does not fit
        // that copy.
        m_list->setOnOpen([self, views](int row) {
            if (self && row >= 0 && row < views.size())
                self->onTable(views[row], false);
        });
        m_modeStack->setCurrentWidget(m_list);
    }
    m_pages->setCurrentWidget(m_widePage);
}

// Decides what a tap or long press means, for the canvas, the list and the compact cards alike.
// Write access is checked at this moment and not taken from the last drawing, which may be older.
void TablePlanScreen::onTable(const TableView& view, bool longPress)
{
    const bool write = canWrite();
    // On a free table a tap and a long press do the same: they open a check, provided the user may
    // write.
    if (view.free()) {
        if (write)
            openNew(view.table);
        return;
    }
    if (view.occupancyOnly()) {
        if (longPress && write)
            chooseCheck(view, write);
        return;
    }
    if (!longPress) {
        // Goes straight to the check only if there is no choice to make. Two checks, or one check
        // next to an occupancy entry, lead to the chooser, which also opens for readers and is
        // told that they cannot write.
        if (view.checks.size() == 1 && view.occupancy.isEmpty())
            openCheck(view.checks.first().id);
        else
            chooseCheck(view, write);
        return;
    }
    if (write)
        chooseCheck(view, write);
}

void TablePlanScreen::openCheck(const QString& checkId)
{
    const pos::kit::PosRouteTable& routes = pos::kit::PosRoutes::of(this);
    if (routes.openCheck)
        routes.openCheck(this, checkId);
}

void TablePlanScreen::chooseCheck(const TableView& view, bool canWrite)
{
    // The coroutine takes the view by value, so the reference passed in need not outlive this
    // call.
    core::fireAndForget(TablePlanOpen::chooseCheck(QPointer<TablePlanScreen>(this), view, canWrite), QStringLiteral("table checks"));
}

// Starts a new check: dine-in when a table is given, takeaway for a quick sale without one. The
// label is used when a further check is opened on an occupied table.
void TablePlanScreen::openNew(std::optional<PosTable> table, std::optional<QString> label)
{
    // Ignores further taps while a command is under way, so a double tap does not open two checks.
    if (m_opening)
        return;
    PosStore* store = pos::kit::posStoreOf(this);
    const pos::kit::PosFeedback feedback(this);
    if (!store) {
        feedback.show(pos::client::posText::notConnected, ui::StatusTone::danger);
        return;
    }
    const bool requireGuests = store->config() && store->config()->settings.requireGuestCount;
    // Starts with 1 guest when the settings demand a count and there is a table, otherwise with 0.
    // A quick sale therefore sends 0 even if the count is required.
    const qint64 guests = table && requireGuests ? 1 : 0;
    pos::PosCommand command = pos::checkOpened(table ? pos::PosOrderType::dineIn : pos::PosOrderType::takeaway,
                                               table ? std::optional<QString>(table->id) : std::nullopt, guests, label);
    // Must come before the coroutine starts. If the coroutine finished without waiting, setting
    // the state afterwards would leave the button loading and block later openings.
    setOpening(true);
    core::fireAndForget(TablePlanOpen::openNew(QPointer<TablePlanScreen>(this), QPointer<PosStore>(store), std::move(command)),
                        QStringLiteral("open check"));
}

} // namespace features::table_plan
