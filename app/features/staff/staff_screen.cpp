/*
 * Builds the staff page: a list of members, a tab of devices paired with the hub, and the editor
 * for adding or changing a member. The model holds the data and emits `changed`; `refresh()` then
 * reads the model again and updates the widgets in place, matching rows and cards by id. The
 * constructor lays out the page at once, but scopes are followed and data is loaded one event loop
 * turn later in `start()`. Crossing between the wide and compact layouts rebuilds the page
 * structure. User actions run as coroutines that hold the screen through a `QPointer`, ask for
 * confirmation where needed, and then call the model.
 */
#include "features/staff/staff_screen.h"

#include "base/async.h"
#include "base/text.h"
#include "cloud/workspace.h"
#include "domain/staff/staff_rules.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/keyboard_scroll.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/side_panel.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/pos_scopes.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace features::staff {

using namespace ui;
using pos::RestaurantStaffMember;
using pos::RestaurantStaffStatus;

namespace {

const QString kHelp = QStringLiteral("Personel, Velmora Divavuda'a kendi e-postasıyla girer. Uygulamanın eski sürümleri yalnız sahip "
                                     "hesabıyla çalışır.");
// Height of a table row. `place()` centres the cells inside it; cards take their height from their
// layout instead.
constexpr int kRowHeight = 52;
// Limits the modal editor of the wide layout. The compact editor is a page of the stack and does
// not use it.
constexpr int kEditorMaxWidth = 520;

// The header and the rows both lay themselves out from this list, which keeps captions and cells
// in line. Its order must match the `cells` array in `StaffRowView::place()`; the last column has
// no caption because it holds the actions.
const std::vector<TableCol>& staffColumns()
{
    static const std::vector<TableCol> columns {
        {QStringLiteral("Ad soyad"), 3, std::nullopt, 140, false}, {QStringLiteral("E-posta"), 3, std::nullopt, 160, false},
        {QStringLiteral("Rol"), 2, std::nullopt, 100, false},      {QStringLiteral("İstasyon"), 2, std::nullopt, 100, false},
        {QStringLiteral("Durum"), 2, std::nullopt, 130, false},    {QString(), 1, 52, std::nullopt, true},
    };
    return columns;
}

// Status values without a case of their own, archived among them, get no icon.
Icon statusIcon(RestaurantStaffStatus status)
{
    switch (status) {
    case RestaurantStaffStatus::active:
        return Icon::checkCircle;
    case RestaurantStaffStatus::pending:
        return Icon::mail;
    case RestaurantStaffStatus::suspended:
        return Icon::pauseCircle;
    default:
        return Icon::none;
    }
}

// There is no default case, so a compiler that warns about unhandled enum values can point here
// when an action is added. The return after the switch covers a value outside the listed ones.
Icon actionIcon(StaffAction action)
{
    switch (action) {
    case StaffAction::edit:
        return Icon::edit;
    case StaffAction::resend:
        return Icon::mail;
    case StaffAction::suspend:
        return Icon::pauseCircle;
    case StaffAction::activate:
        return Icon::personCheck;
    case StaffAction::remove:
        return Icon::personRemove;
    }
    return Icon::none;
}

/// A lock with a tooltip that says why the row cannot be changed here.
class ReadOnlyMark final : public QWidget {
public:
    ReadOnlyMark(const QString& reason, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(28, 28);
        // The lock is painted and carries no text, so the reason must reach the user through the
        // tooltip and a screen reader through the accessible name.
        setToolTip(reason);
        setAccessibleName(reason);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Centres an 18 pixel icon in the widget: (28 - 18) / 2 = 5, so it covers 5 to 23 on both
        // axes.
        paintIcon(painter, Icon::lock, QRectF((width() - 18) / 2.0, (height() - 18) / 2.0, 18, 18), palette::faint);
    }
};

/// The header of the staff table: the column captions upper-cased the Turkish way.
class StaffTableHeader final : public QWidget {
public:
    explicit StaffTableHeader(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedHeight(40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette::hover);
        painter.setPen(palette::hairline);
        // Half a pixel above the bottom edge puts the line in the last pixel row: at a height of
        // 40 it is drawn at y = 39.5. Drawn at 40 it would lie on the edge and could be clipped.
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
        painter.setFont(appFont(11, QFont::Bold));
        painter.setPen(palette::muted);
        // Uses the same columns as `StaffRowView::place()`, computed from the header's own width
        // at each paint, so nothing has to be stored or updated on resize.
        const auto spans = layoutColumns(staffColumns(), width(), false, true);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const QRect box(spans[i].x, 0, spans[i].width, height());
            // The caption is upper-cased before it is elided, because capitals are wider and the
            // text must be measured in the form in which it is drawn.
            painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                             painter.fontMetrics().elidedText(core::trUpper(staffColumns()[i].label), Qt::ElideRight, box.width()));
        }
    }
};

} // namespace

/// One member: a table row (wide) or a card (compact), updated in place.
class StaffRowView final : public QFrame {
public:
    // Creates the widgets both forms share, then those of the chosen form. A card arranges them
    // with layouts; a table row has no layout of its own and relies on `place()`. Texts stay empty
    // until `display()` is called.
    StaffRowView(bool card, const QString& id, QWidget* parent = nullptr)
        : QFrame(parent)
        , m_card(card)
    {
        // Must be set before the card's stylesheet below, which uses `objectName()` as its
        // selector. Naming the frame in the selector also keeps the border and background off
        // child frames.
        setObjectName((card ? QStringLiteral("staff-card-") : QStringLiteral("staff-row-")) + id);
        m_name = new ElidedLabel(QString(), this);
        m_name->setFont(appFont(13, QFont::Bold));
        m_email = new ElidedLabel(QString(), this);
        m_email->setFont(appFont(card ? 12 : 13, QFont::Medium));
        m_email->setColour(card ? palette::muted : palette::ink);
        // The slot takes the full width of the column while the pill inside keeps its own size at
        // the left. Placing the pill directly would stretch it across the column.
        m_pillSlot = new QWidget(this);
        auto* pillRow = new QHBoxLayout(m_pillSlot);
        pillRow->setContentsMargins(0, 0, 0, 0);
        m_pill = new StatusPill(QString(), StatusTone::neutral);
        m_pill->setObjectName(QStringLiteral("staff-status-") + id);
        pillRow->addWidget(m_pill, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_actionsSlot = new QWidget(this);
        auto* actions = new QHBoxLayout(m_actionsSlot);
        actions->setContentsMargins(0, 0, 0, 0);
        // Created here rather than in the initialiser list because it needs the layout of the
        // actions slot, which exists only from this point.
        m_actions.emplace(actions);
        if (card) {
            setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                              .arg(objectName(), palette::surface.name(), palette::hairline.name()));
            // Cards join role and stations in one text of up to two lines. `m_role` and
            // `m_stations` stay null in a card, as `m_roleLine` does in a table row, so code that
            // touches them must check `m_card` first.
            m_roleLine = new WrappedText(QString(), 2, this);
            m_roleLine->setObjectName(QStringLiteral("staff-stations-") + id);
            m_roleLine->setFont(appFont(12, QFont::Medium));
            auto* row = new QHBoxLayout(this);
            row->setContentsMargins(14, 12, 8, 12);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(3);
            texts->addWidget(m_name);
            texts->addWidget(m_email);
            texts->addWidget(m_roleLine);
            texts->addWidget(m_pillSlot, 0, Qt::AlignLeft);
            row->addLayout(texts, 1);
            row->addWidget(m_actionsSlot, 0, Qt::AlignTop);
        } else {
            setFixedHeight(kRowHeight);
            m_role = new ElidedLabel(QString(), this);
            m_role->setFont(appFont(13, QFont::Medium));
            m_stations = new ElidedLabel(QString(), this);
            // The same name as the role line has in a card, so the widget showing the stations can
            // be found by one name in either layout.
            m_stations->setObjectName(QStringLiteral("staff-stations-") + id);
            m_stations->setFont(appFont(13, QFont::Medium));
        }
    }

    // Runs for new rows and for kept ones whenever the list is refreshed, so it must set every
    // text again instead of relying on earlier values.
    void display(const RestaurantStaffMember& member, const QString& selfId, const QList<pos::PosStation>& stations)
    {
        m_name->setText(staffDisplayName(member, selfId));
        m_email->setText(member.email);
        const QString names = staffStationNames(member, stations);
        if (m_card) {
            // A card names the stations only for kitchen staff, as role, " · " and the names;
            // other roles show the role alone. The table has a separate column and shows the names
            // whatever the role is.
            m_roleLine->setText(member.restaurantStaffRole == core::RestaurantStaffRole::kitchen
                                    ? core::roleLabel(member.restaurantStaffRole) + QStringLiteral(" · ") + names
                                    : core::roleLabel(member.restaurantStaffRole));
        } else {
            m_role->setText(core::roleLabel(member.restaurantStaffRole));
            m_stations->setText(names);
        }
        const StaffStatusLook look = staffStatusLook(member.status);
        // A screen reader reads the row as one line: who, their role and where they stand.
        setAccessibleName(
            QStringList {staffDisplayName(member, selfId), core::roleLabel(member.restaurantStaffRole), look.text}.join(QStringLiteral(", ")));
        setAccessibleDescription(member.email);
        m_pill->setStatus(look.text, look.tone, statusIcon(member.status));
        m_pill->setAccessibleName(look.text);
        // New texts can change the size hints from which `place()` takes the cell heights, so the
        // cells are laid out again. In a card this does nothing.
        place();
    }

    /// The actions cell: `kind` names what it holds (a lock, a loader, a menu of these actions),
    /// made by `make` only when that changes.
    void setActions(const QString& kind, const std::function<QWidget*()>& make)
    {
        // The kind is the key of the single widget in the cell. When it is unchanged the widget
        // stays, so a refresh does not replace a menu the user may be using. Anything that should
        // lead to a new widget must therefore be part of the kind.
        if (m_actions->keys() == QStringList {kind})
            return;
        // `make` is captured by reference and belongs to the caller, so it has to be run before
        // this method returns.
        m_actions->syncText(kind, [&make](const QString&) { return make(); });
        if (QWidget* cell = m_actions->row(kind))
            m_actionsSlot->layout()->setAlignment(cell, Qt::AlignRight | Qt::AlignVCenter);
        place();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        // A table row has no layout to react to a new width, so its cells must be moved by hand
        // here.
        place();
    }
    void paintEvent(QPaintEvent* event) override
    {
        // The base class paints the frame first, then the separator goes on top. Cards skip the
        // separator, since their stylesheet gives them a border.
        QFrame::paintEvent(event);
        if (!m_card) {
            QPainter painter(this);
            painter.setPen(palette::hairline);
            painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
        }
    }

private:
    // Gives each cell the x position and width of its column and centres it vertically. Cards
    // return early because their layouts do this work.
    void place()
    {
        if (m_card)
            return;
        const auto spans = layoutColumns(staffColumns(), width(), false, false);
        // Same order as `staffColumns()`. A column added or moved there needs the same change
        // here, or cells end up under the wrong caption; the loop stops at the shorter of the two
        // lists.
        QWidget* cells[] = {m_name, m_email, m_role, m_stations, m_pillSlot, m_actionsSlot};
        for (std::size_t i = 0; i < spans.size() && i < std::size(cells); ++i) {
            const QSize hint = cells[i]->sizeHint();
            // At least 20 pixels, but never more than the row. In a row of 52, a hint of 17 gives
            // h = 20 and y = 16, while a hint of 60 gives h = 52 and y = 0.
            const int h = std::min(height(), std::max(hint.height(), 20));
            cells[i]->setGeometry(spans[i].x, (height() - h) / 2, spans[i].width, h);
        }
    }

    // Fixed for the life of the row. When the layout class changes, `rebuildShell()` discards the
    // rows and new ones are made in the other form.
    bool m_card;
    ElidedLabel* m_name;
    ElidedLabel* m_email;
    // Set in table rows and null in cards, like `m_stations`; `m_roleLine` is the reverse.
    ElidedLabel* m_role = nullptr;
    ElidedLabel* m_stations = nullptr;
    WrappedText* m_roleLine = nullptr;
    QWidget* m_pillSlot;
    StatusPill* m_pill;
    QWidget* m_actionsSlot;
    std::optional<ui::KeyedRows<QWidget>> m_actions;
};

/// A device paired with the hub: its name, who uses it, when it was last seen, and the
/// disconnect button (or the mark that it is disconnected). Made once per device.
class StaffDeviceCard final : public QFrame {
public:
    // Builds the parts that do not depend on the device's state. The pill for the own device, the
    // disconnect button and the disconnected mark are left to `display()`, which adds and drops
    // them as needed.
    explicit StaffDeviceCard(const QString& id)
        : m_id(id)
    {
        // Comes before the stylesheet, whose selector is built from `objectName()`.
        setObjectName(QStringLiteral("device-") + id);
        setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                          .arg(objectName(), palette::surface.name(), palette::hairline.name()));
        m_row = new QHBoxLayout(this);
        m_row->setContentsMargins(14, 12, 14, 12);
        m_row->setSpacing(12);
        m_row->addWidget(new IconView(Icon::devices, 24, toneColours(StatusTone::success).foreground), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(3);
        m_nameRow = new QHBoxLayout();
        m_nameRow->setSpacing(8);
        m_name = new ElidedLabel();
        m_name->setFont(appFont(13, QFont::Bold));
        m_nameRow->addWidget(m_name);
        // Keeps the name at the left. The own-device pill is later inserted before this stretch,
        // so it sits right beside the name.
        m_nameRow->addStretch();
        texts->addLayout(m_nameRow);
        m_who = new ElidedLabel();
        m_who->setFont(appFont(12, QFont::Medium));
        m_who->setColour(palette::muted);
        texts->addWidget(m_who);
        m_seen = new ElidedLabel();
        m_seen->setObjectName(QStringLiteral("device-seen-") + id);
        m_seen->setFont(appFont(12, QFont::Medium));
        m_seen->setColour(palette::muted);
        texts->addWidget(m_seen);
        // The stretch of 1 gives the texts the spare width and pushes the button or mark, added
        // later, to the right edge.
        m_row->addLayout(texts, 1);
    }

    /// Shows `device`; `revoke` disconnects it (it is not offered while a disconnect runs).
    void display(const pos::PosHubDevice& device, bool own, bool busy, std::function<void()> revoke)
    {
        m_name->setText(device.deviceName.isEmpty() ? QStringLiteral("Adsız cihaz") : device.deviceName);
        // The pill is made on the change to own and dropped on the change back, so repeated calls
        // with the same value leave it alone. Index 1 lies between the name at 0 and the stretch.
        if (own && !m_own) {
            m_own = new StatusPill(QStringLiteral("Bu cihaz"), StatusTone::info, Icon::phone);
            m_own->setObjectName(QStringLiteral("device-own-") + m_id);
            m_nameRow->insertWidget(1, m_own);
        } else if (!own && m_own) {
            m_nameRow->removeWidget(m_own);
            // `std::exchange` clears the member in the same step, so the next call sees null and
            // does not touch the dropped widget.
            ui::dropWidget(std::exchange(m_own, nullptr));
        }
        QStringList who;
        // An empty name is left out entirely, so the line shows the platform alone instead of
        // starting with a separator.
        if (!device.fullName.isEmpty())
            who << device.fullName;
        who << devicePlatformLabel(device.platform);
        m_who->setText(who.join(QStringLiteral(" · ")));
        m_seen->setText(deviceLastSeenText(device));
        // The button and the mark are each made when they first apply and dropped when they no longer do.
        if (!device.revoked()) {
            // The mark and the button exclude each other: whichever no longer applies is removed
            // before the other is added, so the card holds one of them after each call.
            if (m_revoked) {
                m_row->removeWidget(m_revoked);
                ui::dropWidget(std::exchange(m_revoked, nullptr));
            }
            if (!m_revoke) {
                // The screen updates the card while the press is handled: the press runs a copy.
                m_revoke = new AppButton(
                    QStringLiteral("Bağlantıyı kes"),
                    [this] {
                        // The handler is fixed when the button is made but reads `m_onRevoke` at
                        // the press, so later calls of `display()` can change what it does without
                        // a new button. An empty function tests false and the press does nothing.
                        if (const std::function<void()> pressed = m_onRevoke)
                            pressed();
                    },
                    ButtonTone::secondary);
                m_revoke->setButtonSize(ButtonSize::small);
                m_revoke->setLeadingIcon(Icon::linkOff);
                m_revoke->setObjectName(QStringLiteral("device-revoke-") + m_id);
                m_row->addWidget(m_revoke, 0, Qt::AlignVCenter);
            }
            // Replaced on each call, so a press acts on the device as last shown. While a
            // disconnect runs it is empty, which keeps a second press from starting another one.
            m_onRevoke = busy ? std::function<void()>() : std::move(revoke);
            m_revoke->setLoading(busy);
        } else {
            if (m_revoke) {
                m_row->removeWidget(m_revoke);
                ui::dropWidget(std::exchange(m_revoke, nullptr));
            }
            if (!m_revoked) {
                m_revoked = new StatusPill(QStringLiteral("Bağlantı kesildi"), StatusTone::neutral, Icon::linkOff);
                m_revoked->setObjectName(QStringLiteral("device-revoked-") + m_id);
                m_row->addWidget(m_revoked, 0, Qt::AlignVCenter);
            }
        }
    }

private:
    QString m_id;
    QHBoxLayout* m_row;
    QHBoxLayout* m_nameRow;
    ElidedLabel* m_name;
    ElidedLabel* m_who;
    ElidedLabel* m_seen;
    // Null unless this is the device the app runs on. `m_revoke` and `m_revoked` are null in the
    // same way while they do not apply.
    StatusPill* m_own = nullptr;
    AppButton* m_revoke = nullptr;
    // What a press of `m_revoke` runs; empty while a disconnect is in progress.
    std::function<void()> m_onRevoke;
    StatusPill* m_revoked = nullptr;
};

// The model is a child of the screen and is destroyed with it. The page is built straight away so
// there is something to show, while loading waits for `start()`.
StaffScreen::StaffScreen(cloud::Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_model(new StaffScreenModel(workspace, this))
{
    setObjectName(QStringLiteral("staff-screen"));
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget();
    m_root->addWidget(m_pages);

    QPointer<StaffScreen> self(this);
    // The scope is looked up at each call, because the screen is not yet below the shell's scopes
    // while it is constructed. A full connection gives both state and hub API, a plain view gives
    // the state with a null hub, and no scope at all gives an empty `StaffHub`.
    m_model->setHubSource([self]() -> StaffHub {
        if (!self)
            return {};
        auto* connection = qobject_cast<pos::client::PosConnection*>(widgets::PosConnectionScope::maybeOf(self));
        if (!connection) {
            if (pos::client::PosConnectionView* view = widgets::PosConnectionScope::maybeOf(self))
                return {view->state(), nullptr};
            return {};
        }
        return {connection->state(), connection->hubApi()};
    });
    // Cloud calls need the full connection. With a plain view or without a scope the model gets no
    // API and has to cope with `nullopt`.
    m_model->setCloudSource([self]() -> std::optional<pos::client::PosCloudApi> {
        if (!self)
            return std::nullopt;
        if (auto* connection = qobject_cast<pos::client::PosConnection*>(widgets::PosConnectionScope::maybeOf(self)))
            return connection->cloudApi();
        return std::nullopt;
    });
    connect(m_model, &StaffScreenModel::changed, this, [this] { refresh(); });
    connect(m_model, &StaffScreenModel::toast, this, [this](const QString& text, core::StatusTone tone) { showToast(this, text, tone); });

    // Must be known before `rebuildShell()`, which chooses the page structure from it.
    // `resizeEvent()` later compares against it to notice a change of layout class.
    m_compact = compact();
    rebuildShell();
    // After the first frame, once the page sits below the shell's scopes: follow them and load.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->start();
    });
}

StaffScreen::~StaffScreen() = default;

// The flag makes a second call harmless: the scopes are connected once and the first load is not
// repeated.
void StaffScreen::start()
{
    if (m_started)
        return;
    m_started = true;
    followScopes();
    m_model->load();
    // The access scope can be found only now, so tabs and the add button may differ from what the
    // constructor showed, even if loading has not changed the model yet.
    refresh();
}

// Connects to the scopes found at this moment, so it must run after the screen is in place. Access
// changes redraw the screen directly, while connection changes go to the model, which decides what
// they mean for its data.
void StaffScreen::followScopes()
{
    if (StaffAccessScope* scope = StaffAccessScope::nearest(this))
        connect(scope, &CarriedScope::changed, this, [this] { refresh(); });
    if (pos::client::PosConnectionView* view = widgets::PosConnectionScope::maybeOf(this))
        connect(view, &pos::client::PosConnectionView::changed, m_model, &StaffScreenModel::hubChanged);
}

// Takes the nearest access scope, then the workspace's own access, and without either the least
// privilege. It is read afresh on each call, so a change of rights takes effect at the next
// refresh.
core::StaffAccess StaffScreen::access() const
{
    if (const std::optional<core::StaffAccess> scoped = StaffAccessScope::maybeOf(this))
        return *scoped;
    return m_workspace ? m_workspace->access() : leastPrivilege();
}

bool StaffScreen::compact() const
{
    return layoutClassOf(this) == LayoutClass::compact;
}

// Needs both the permission and the chosen tab. If the permission is withdrawn while the devices
// tab is open, the page falls back to the staff list although the model still has "devices"
// selected.
bool StaffScreen::hubTab() const
{
    return access().can(core::RestaurantPermission::hubManage) && m_model->tab() == QLatin1String("devices");
}

void StaffScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool now = compact();
    // Rebuilding discards rows, tabs and scroll positions, so it happens only when the layout
    // class changes and not on every resize.
    if (now != m_compact) {
        m_compact = now;
        rebuildShell();
    }
}

// Gathers the facts for the domain rule: role, whether this is the user, whether the member is
// archived, and the roles the user may manage. The check for an empty own id keeps a member with
// an empty id from being taken for the user.
bool StaffScreen::canManage(const RestaurantStaffMember& member) const
{
    const QString selfId = m_model->selfId();
    return domain::canManageStaffMember(member.restaurantStaffRole, !selfId.isEmpty() && member.id == selfId,
                                        member.status == RestaurantStaffStatus::archived, access().manageableRoles());
}

// Passes the member's present role along when editing and none when adding, so the rule can tell
// the two cases apart.
std::vector<core::RestaurantStaffRole> StaffScreen::rolesFor(const std::optional<RestaurantStaffMember>& member) const
{
    return domain::staffFormRoles(access().manageableRoles(),
                                  member ? std::optional<core::RestaurantStaffRole>(member->restaurantStaffRole) : std::nullopt);
}

// --- structure -------------------------------------------------------------------------------

void StaffScreen::rebuildShell()
{
    // The page's structure follows the layout class; everything else is updated in place.
    if (m_page) {
        m_pages->removeWidget(m_page);
        ui::dropWidget(m_page);
    }
    // These refer to layouts and widgets of the page just dropped and must not outlive it.
    // Clearing `m_listState` also makes `refreshStaffList()` build the list area again, and a null
    // `m_tabs` makes `refreshHeading()` create new tabs.
    m_staffRows.reset();
    m_listState.clear();
    m_tabs = nullptr;
    m_deviceNotice.reset();
    m_deviceCards.reset();
    m_listStateView = nullptr;
    m_table = nullptr;

    // Made without a handler; `refreshHeading()` sets one once the list is loaded and the user may
    // add members.
    m_add = new AppButton(QStringLiteral("Personel ekle"), {}, ButtonTone::primary);
    m_add->setObjectName(QStringLiteral("staff-add"));
    m_add->setLeadingIcon(Icon::personAdd);
    // In the wide layout the button is part of the heading. In the compact one it is left out here
    // and added below as a full-width line of its own.
    m_heading = new PageHeading(QStringLiteral("Personel"), QString(), m_compact ? QList<QWidget*> {} : QList<QWidget*> {m_add});
    m_tabsSlot = new QWidget();
    (new QVBoxLayout(m_tabsSlot))->setContentsMargins(0, 0, 0, 8);
    auto* help = new WrappedText(kHelp);
    help->setObjectName(QStringLiteral("staff-help"));
    help->setColour(palette::muted);
    help->setFont(appFont(TextStyle::bodySmall));
    m_help = help;
    m_staffHost = new QWidget();
    m_staffHostLayout = new QVBoxLayout(m_staffHost);
    m_staffHostLayout->setContentsMargins(0, 0, 0, 0);
    m_staffHostLayout->setSpacing(8);
    m_devicesHost = new QWidget();
    m_devicesHost->setObjectName(QStringLiteral("staff-devices"));
    m_devicesLayout = new QVBoxLayout(m_devicesHost);
    m_devicesLayout->setContentsMargins(0, 0, 0, 0);
    m_devicesLayout->setSpacing(8);
    // The notice and the cards get separate layouts because each is managed by its own keyed set,
    // which then adds and removes only its own widgets.
    m_deviceNoticeLayout = new QVBoxLayout();
    m_deviceNoticeLayout->setContentsMargins(0, 0, 0, 0);
    m_devicesLayout->addLayout(m_deviceNoticeLayout);
    m_deviceNotice.emplace(m_deviceNoticeLayout);
    auto* cards = new QVBoxLayout();
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(8);
    m_devicesLayout->addLayout(cards);
    m_devicesLayout->addStretch();
    m_deviceCards.emplace(cards);

    // The compact page scrolls as a whole, heading included. In the wide page the heading stays
    // put, and the staff rows and the device cards scroll in areas of their own.
    if (m_compact) {
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(m_heading);
        column->addWidget(m_tabsSlot);
        m_add->setFullWidth(true);
        column->addWidget(m_add);
        column->addSpacing(12);
        column->addWidget(m_help);
        column->addSpacing(8);
        column->addWidget(m_staffHost);
        column->addWidget(m_devicesHost);
        column->addStretch();
        auto* scroll = new KeyboardSafeScroll(content, {}, 208);
        scroll->setObjectName(QStringLiteral("staff-compact"));
        m_page = scroll;
    } else {
        auto* page = new QWidget();
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(m_heading);
        column->addWidget(m_tabsSlot);
        column->addWidget(m_help);
        column->addSpacing(10);
        column->addWidget(m_staffHost, 1);
        auto* devicesScroll = new QScrollArea();
        devicesScroll->setWidgetResizable(true);
        devicesScroll->setFrameShape(QFrame::NoFrame);
        devicesScroll->setWidget(m_devicesHost);
        column->addWidget(devicesScroll, 1);
        // Lets `refresh()` find the scroll area around the devices. Hiding only the host would
        // leave the empty area taking half of the stretch beside the staff list. The compact host
        // is made without this property.
        m_devicesHost->setProperty("scrollFrame", QVariant::fromValue<QObject*>(devicesScroll));
        m_page = page;
    }
    m_pages->insertWidget(0, m_page);
    // An inline editor survives the rebuild because it is a separate page of the stack. Going wide
    // hides it and returning to compact shows the same widget, with the form as it was left.
    m_pages->setCurrentWidget(inlineEditorOpen() && m_compact && m_inlinePage ? m_inlinePage : m_page);
    refresh();
}

// The single place that brings the widgets in line with the model, the access rights and the
// editor state. It may run at any time and repeatedly; before the first page exists it does
// nothing.
void StaffScreen::refresh()
{
    if (!m_page)
        return;
    // The inline editor stands in for the page only in the compact layout.
    if (m_compact && inlineEditorOpen()) {
        // `openEditor()` only records what to edit and drops an older editor page, so the new page
        // is created here on the first refresh after that.
        if (!m_inlinePage)
            buildInlineEditor();
        m_pages->setCurrentWidget(m_inlinePage);
    } else {
        m_pages->setCurrentWidget(m_page);
    }
    refreshHeading();
    const bool devices = hubTab();
    m_help->setVisible(!devices);
    m_staffHost->setVisible(!devices);
    // Null in the compact layout, where the property was not set; then the devices host itself is
    // shown or hidden.
    QWidget* devicesFrame = qobject_cast<QWidget*>(m_devicesHost->property("scrollFrame").value<QObject*>());
    (devicesFrame ? devicesFrame : m_devicesHost)->setVisible(devices);
    // Only the visible tab is brought up to date, so the device list is not requested while the
    // staff list is shown.
    if (devices)
        refreshDevices();
    else
        refreshStaffList();
}

void StaffScreen::refreshHeading()
{
    const bool devices = hubTab();
    const auto& staff = m_model->staff();
    // A list of 4 gives "4 kişi". The subtitle is empty on the devices tab and until the list has
    // loaded, so no false zero appears.
    m_heading->subtitleLabel()->setText(!devices && staff ? QString::number(staff->size()) + QStringLiteral(" kişi") : QString());
    const bool addable = !access().manageableRoles().empty() && !devices;
    m_add->setVisible(addable);
    // Until the list is loaded the button is visible but has an empty handler, so a press does
    // nothing.
    m_add->setOnPressed(addable && staff
                            ? std::function<void()>([this] { core::fireAndForget(openEditor(std::nullopt), QStringLiteral("staff editor")); })
                            : std::function<void()>());

    // The tabs are made once and follow the chosen tab: the tab just pressed keeps the focus.
    const bool tabs = access().can(core::RestaurantPermission::hubManage);
    if (tabs && !m_tabs) {
        QPointer<StaffScreenModel> model(m_model);
        m_tabs = new FilterTabs(
            {{QStringLiteral("staff"), QStringLiteral("Personel"), {}}, {QStringLiteral("devices"), QStringLiteral("Cihazlar"), {}}}, m_model->tab(),
            [model](const QString& id) {
                if (model)
                    model->selectTab(id);
            },
            QStringLiteral("staff-tab-"));
        m_tabsSlot->layout()->addWidget(m_tabs);
    }
    if (m_tabs)
        m_tabs->setSelected(m_model->tab());
    // Losing the permission hides the tabs without destroying them; they return as soon as it is
    // granted again.
    m_tabsSlot->setVisible(tabs);
}

// Returns a new widget for the empty, loading or error state, or null when the list itself should
// be shown. The caller puts the widget in a layout, which gives it a parent. A loaded list comes
// before an error, so a later failed load does not replace members already shown.
QWidget* StaffScreen::listState()
{
    const auto& staff = m_model->staff();
    if (staff && staff->isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("Henüz personel yok."));
        empty->setObjectName(QStringLiteral("staff-empty"));
        return empty;
    }
    if (staff)
        return nullptr;
    if (!m_model->loadError()) {
        auto* holder = new QWidget();
        holder->setObjectName(QStringLiteral("staff-loading"));
        auto* layout = new QVBoxLayout(holder);
        layout->addStretch();
        layout->addWidget(new VelmoraLoader(40), 0, Qt::AlignCenter);
        layout->addStretch();
        return holder;
    }
    QPointer<StaffScreenModel> model(m_model);
    auto* error = new ErrorLine(
        *m_model->loadError(),
        [model] {
            if (model)
                model->load();
        },
        true);
    error->setObjectName(QStringLiteral("staff-load-error"));
    return error;
}

void StaffScreen::refreshStaffList()
{
    const auto& staff = m_model->staff();
    // What the list area shows: a state view, or the list (its rows kept by member).
    QString state;
    // The cases must agree with those in `listState()`, since this key decides when that method is
    // called again. The error text is part of the key, so a different message leads to a new error
    // line.
    if (staff && !staff->isEmpty())
        state = QStringLiteral("list");
    else if (staff)
        state = QStringLiteral("empty");
    else
        state = m_model->loadError() ? QStringLiteral("error:") + *m_model->loadError() : QStringLiteral("loading");
    if (state != m_listState) {
        m_listState = state;
        // Removes the previous view or table. The keyed rows and `m_table` are reset right after,
        // because they refer to widgets that lay in this layout.
        ui::clearLayout(m_staffHostLayout);
        m_staffRows.reset();
        m_table = nullptr;
        m_listStateView = listState();
        if (m_listStateView) {
            m_staffHostLayout->addWidget(m_listStateView, 1);
        } else {
            m_table = new QWidget();
            auto* tableColumn = new QVBoxLayout(m_table);
            tableColumn->setContentsMargins(0, 0, 0, 0);
            tableColumn->setSpacing(0);
            auto* rows = new QWidget();
            auto* rowsLayout = new QVBoxLayout(rows);
            rowsLayout->setContentsMargins(0, 0, 0, 0);
            rowsLayout->setSpacing(m_compact ? 8 : 0);
            // Takes up the spare height, so a short list stays at the top instead of being spread
            // over the area.
            rowsLayout->addStretch();
            m_staffRows.emplace(rowsLayout);
            if (m_compact) {
                m_table->setObjectName(QStringLiteral("staff-cards"));
                tableColumn->addWidget(rows);
            } else {
                m_table->setObjectName(QStringLiteral("staff-table"));
                // Asks Qt to paint the background from the stylesheet on this plain `QWidget`.
                m_table->setAttribute(Qt::WA_StyledBackground);
                m_table->setStyleSheet(QStringLiteral("QWidget#staff-table { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                           .arg(palette::surface.name(), palette::hairline.name()));
                tableColumn->addWidget(new StaffTableHeader());
                auto* scroll = new QScrollArea();
                scroll->setWidgetResizable(true);
                scroll->setFrameShape(QFrame::NoFrame);
                scroll->setWidget(rows);
                // The rows lie on the table's white card.
                scroll->viewport()->setAutoFillBackground(false);
                // Has to come after `setWidget()`, which switches automatic background filling on
                // for the widget it is given.
                rows->setAutoFillBackground(false);
                tableColumn->addWidget(scroll, 1);
            }
            m_staffHostLayout->addWidget(m_table, 1);
        }
    }
    // In the loading, empty and error states there are no keyed rows and the state view is already
    // complete.
    if (!staff || !m_staffRows)
        return;
    const QString selfId = m_model->selfId();
    const bool compact = m_compact;
    // Rows are matched by member id: the second function makes a row for a new id, and the third
    // updates new and kept rows alike. Reordering or editing members therefore does not rebuild
    // their rows.
    m_staffRows->sync(
        *staff, [](const RestaurantStaffMember& member) { return member.id; },
        [compact](const RestaurantStaffMember& member) { return new StaffRowView(compact, member.id); },
        [&](StaffRowView& row, const RestaurantStaffMember& member) {
            row.display(member, selfId, m_model->stations());
            // The actions cell: a lock, a loader while a request runs, or the menu of these actions.
            const std::vector<StaffAction> actions = staffActionsFor(member, canManage(member));
            // Forms such as "lock:" with the reason, "busy", or "menu" followed by a comma and a
            // name for each action. The order of the checks matches `actionsMenu()`; if they
            // differed, a cell could hold a widget that does not fit its key.
            QString kind;
            if (actions.empty()) {
                kind = QStringLiteral("lock:") + domain::staffReadOnlyReason(member.restaurantStaffRole, member.id == selfId);
            } else if (m_model->busyIds().contains(member.id)) {
                kind = QStringLiteral("busy");
            } else {
                kind = QStringLiteral("menu");
                for (StaffAction action : actions)
                    kind += QLatin1Char(',') + staffActionName(action);
            }
            // The factory takes a copy of the member, but runs only when the kind has changed.
            row.setActions(kind, [this, member] { return actionsMenu(member); });
            // A kept menu names the member as they are now.
            if (auto* menu = row.findChild<RowMenuButton*>(QStringLiteral("staff-actions-") + member.id)) {
                const QString name = QStringLiteral("İşlemler: ") + staffDisplayName(member, selfId);
                // Setting the name notifies assistive tools even if the text is the same, so it is
                // set only when it really differs.
                if (menu->button()->accessibleName() != name)
                    menu->button()->setAccessibleName(name);
            }
        });
}

// Makes the widget for the actions cell: a lock when nothing is allowed, a loader while a request
// for this member runs, otherwise the menu. It is returned without a parent and gets one when the
// row puts it in its layout.
QWidget* StaffScreen::actionsMenu(const RestaurantStaffMember& member)
{
    const std::vector<StaffAction> actions = staffActionsFor(member, canManage(member));
    if (actions.empty()) {
        const QString selfId = m_model->selfId();
        auto* lock = new ReadOnlyMark(domain::staffReadOnlyReason(member.restaurantStaffRole, !selfId.isEmpty() && member.id == selfId));
        lock->setObjectName(QStringLiteral("staff-readonly-") + member.id);
        return lock;
    }
    if (m_model->busyIds().contains(member.id)) {
        auto* loader = new VelmoraLoader(18);
        loader->setObjectName(QStringLiteral("staff-busy-") + member.id);
        return loader;
    }
    std::vector<RowAction> entries;
    QPointer<StaffScreen> self(this);
    for (StaffAction action : actions) {
        RowAction entry;
        entry.label = staffActionLabel(action);
        entry.icon = actionIcon(action);
        entry.danger = action == StaffAction::remove;
        entry.key = QStringLiteral("staff-action-") + staffActionName(action);
        // The member as the list has them when the entry is chosen: the menu is kept while they change.
        entry.onSelected = [self, id = member.id, action] {
            if (!self || !self->m_model->staff())
                return;
            // Looks the member up by id at the moment of choice. If the member has left the list
            // since the menu was made, the loop finds nothing and no action runs.
            for (const RestaurantStaffMember& current : *self->m_model->staff()) {
                if (current.id == id) {
                    self->runAction(current, action);
                    return;
                }
            }
        };
        entries.push_back(std::move(entry));
    }
    auto* menu = new RowMenuButton(std::move(entries), QStringLiteral("İşlemler"));
    // `refreshStaffList()` finds a kept menu by this name to update its accessible name, so both
    // places must use the same prefix.
    menu->setObjectName(QStringLiteral("staff-actions-") + member.id);
    menu->button()->setIconSize(20);
    menu->button()->setAccessibleName(QStringLiteral("İşlemler: ") + staffDisplayName(member, m_model->selfId()));
    return menu;
}

// --- devices ---------------------------------------------------------------------------------

void StaffScreen::refreshDevices()
{
    const StaffHub hub = m_model->hub();
    const auto& devices = m_model->devices();
    // Asks for the list when the hub is reachable and nothing is loaded, loading or already
    // queued. A stored error also stops this, so a failed load is not repeated at each refresh and
    // waits for the retry on the error line.
    if (hub.hub && !devices && !m_model->devicesError() && !m_model->devicesLoading() && !m_devicesRequested) {
        // The list loads as soon as the hub is reachable, also when the tab was chosen before.
        m_devicesRequested = true;
        QPointer<StaffScreen> self(this);
        // `refresh()` may itself be running from the model's `changed` signal. Waiting for the
        // next event loop turn keeps the load, and any signal it sends, out of the refresh in
        // progress.
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            // Cleared before the conditions are checked again, so a later refresh can queue a new
            // request even if this one is skipped because the user has left the tab.
            self->m_devicesRequested = false;
            if (!self->m_model->devices() && !self->m_model->devicesLoading() && self->hubTab())
                self->m_model->loadDevices();
        });
    }

    // The notice, by what it says: made again only when that changes.
    std::optional<QString> notice;
    // Without a hub the notice depends on the connection state, whatever the model still holds. A
    // non-empty device list leaves `notice` unset, which means no notice.
    if (!hub.hub)
        notice = hub.state == pos::client::PosConnectionState::discovering ? QStringLiteral("searching") : QStringLiteral("offline");
    else if (!devices)
        notice = m_model->devicesError() ? QStringLiteral("error\n") + *m_model->devicesError() : QStringLiteral("loading");
    else if (devices->isEmpty())
        notice = QStringLiteral("empty");
    QPointer<StaffScreenModel> model(m_model);
    m_deviceNotice->syncText(notice, [model](const QString& key) -> QWidget* {
        if (key == QLatin1String("searching") || key == QLatin1String("offline")) {
            auto* offline = new EmptyState(key == QLatin1String("searching") ? QStringLiteral("Ana bilgisayar aranıyor…")
                                                                             : QStringLiteral("Cihazlar yalnız ana bilgisayara bağlıyken görünür."));
            offline->setObjectName(QStringLiteral("staff-devices-offline"));
            return offline;
        }
        if (key == QLatin1String("loading")) {
            auto* holder = new QWidget();
            auto* centre = new QVBoxLayout(holder);
            centre->setContentsMargins(0, 0, 0, 0);
            auto* loader = new VelmoraLoader(40);
            loader->setObjectName(QStringLiteral("staff-devices-loading"));
            centre->addWidget(loader, 0, Qt::AlignCenter);
            return holder;
        }
        if (key == QLatin1String("empty")) {
            auto* empty = new EmptyState(QStringLiteral("Ana bilgisayara bağlı cihaz yok."));
            empty->setObjectName(QStringLiteral("staff-devices-empty"));
            return empty;
        }
        auto* error = new ErrorLine(
            key.section(QLatin1Char('\n'), 1),
            [model] {
                if (model)
                    model->loadDevices();
            },
            true);
        error->setObjectName(QStringLiteral("staff-devices-error"));
        return error;
    });
    // A notice fills the tab as it did alone; cards stand at the top.
    m_devicesLayout->setStretchFactor(m_deviceNoticeLayout, notice ? 1 : 0);

    // Stands in for the list when there is no hub or nothing is loaded, so the cards of an earlier
    // connection are removed instead of staying under the offline notice.
    const QList<pos::PosHubDevice> none;
    const QString ownDeviceId = hub.hub ? hub.hub->deviceId() : QString();
    m_deviceCards->sync(
        hub.hub && devices ? *devices : none, [](const pos::PosHubDevice& device) { return device.id; },
        [](const pos::PosHubDevice& device) { return new StaffDeviceCard(device.id); },
        [this, &ownDeviceId](StaffDeviceCard& card, const pos::PosHubDevice& device) { showDeviceCard(card, device, ownDeviceId); });
}

// Fills one card from the model's present state. The callback holds its own copy of the device,
// because the model's list may have been replaced by the time the button is pressed. An empty own
// id marks no card as this device.
void StaffScreen::showDeviceCard(StaffDeviceCard& card, const pos::PosHubDevice& device, const QString& ownDeviceId)
{
    QPointer<StaffScreen> self(this);
    card.display(device, !ownDeviceId.isEmpty() && device.isDevice(ownDeviceId), m_model->revokingIds().contains(device.id), [self, device] {
        if (self)
            self->revokeDevice(device);
    });
}

void StaffScreen::revokeDevice(const pos::PosHubDevice& device)
{
    // Checked before the question is asked, so the user is not asked to confirm a disconnect the
    // model would not accept.
    if (!m_model->canRevoke(device))
        return;
    core::fireAndForget(runRevokeTask(QPointer<StaffScreen>(this), device), QStringLiteral("device revoke"));
}

// The screen and the device are taken by value because the coroutine goes on after its caller has
// returned. It works through `self`, which becomes null if the screen is destroyed.
QCoro::Task<void> StaffScreen::runRevokeTask(QPointer<StaffScreen> self, pos::PosHubDevice device)
{
    if (!self)
        co_return;
    const StaffHub hub = self->m_model->hub();
    const QString name = device.deviceName.isEmpty() ? QStringLiteral("Bu cihaz") : device.deviceName;
    const bool own = hub.hub && device.isDevice(hub.hub->deviceId());
    ConfirmRequest request;
    // Disconnecting the device in use stops the user's own floor screens, so that case gets its
    // own warning. Otherwise the text names the device and its user, with general words in place
    // of an empty name.
    if (own) {
        request.title = QStringLiteral("Bu cihazın bağlantısı kesilsin mi?");
        request.body = QStringLiteral("Şu an kullandığınız cihazın ana bilgisayar bağlantısını kesiyorsunuz. Bu cihazda salon ekranları, "
                                      "internetle yeniden giriş yapıp ana bilgisayara tekrar bağlanana kadar çalışmaz.");
    } else {
        request.title = name + QStringLiteral(" cihazının bağlantısı kesilsin mi?");
        request.body = (device.fullName.isEmpty() ? QStringLiteral("Kullanıcı") : device.fullName)
                       + QStringLiteral(" bu cihazda ana bilgisayara yeniden bağlanmak için internetle tekrar giriş yapmalı.");
    }
    request.action = QStringLiteral("Bağlantıyı kes");
    request.danger = true;
    auto ask = DialogService::current().confirm(self, std::move(request));
    const bool confirmed = co_await std::move(ask);
    // The screen may have been closed while the dialog was open, so `self` is checked again after
    // the await.
    if (confirmed && self)
        self->m_model->revokeDevice(device);
}

// --- editor and actions ----------------------------------------------------------------------

namespace {

// Saves from the modal editor and closes it afterwards. If `save` throws, the code after the await
// is skipped: the dialog is not closed here and the exception goes on to whoever awaits this task.
QCoro::Task<void> saveAndClose(QPointer<StaffScreenModel> model, QPointer<QWidget> dialog, std::optional<RestaurantStaffMember> member,
                               StaffDraft draft)
{
    if (!model)
        co_return;
    auto task = model->save(std::move(member), std::move(draft));
    co_await std::move(task);
    // The user may have closed the dialog while the save was running; then `dialog` is null and
    // there is nothing left to close.
    if (Route* route = dialog ? enclosingRoute(dialog) : nullptr)
        route->close();
}

// The counterpart of `saveAndClose()` for the compact layout, where the editor is a page of the
// screen and not a route. A throwing `save` skips the closing here too.
QCoro::Task<void> saveInline(QPointer<StaffScreenModel> model, QPointer<StaffScreen> screen, std::optional<RestaurantStaffMember> member,
                             StaffDraft draft)
{
    if (!model)
        co_return;
    auto task = model->save(std::move(member), std::move(draft));
    co_await std::move(task);
    if (screen)
        screen->closeInlineEditor();
}

} // namespace

// An empty `member` means adding. In the compact layout the task ends as soon as the inline page
// is shown; in the wide one it lasts until the dialog's route has a result. Callers must not take
// its end as a sign that editing is finished.
QCoro::Task<void> StaffScreen::openEditor(std::optional<RestaurantStaffMember> member)
{
    if (compact()) {
        m_inlineMember = member;
        m_inlineAdding = !member.has_value();
        // An older editor page holds a form for another choice, so it is dropped and `refresh()`
        // builds one for this member.
        if (m_inlinePage) {
            m_pages->removeWidget(m_inlinePage);
            ui::dropWidget(m_inlinePage);
            m_inlinePage = nullptr;
        }
        refresh();
        co_return;
    }
    auto* frame = new QWidget();
    frame->setObjectName(QStringLiteral("staff-editor"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<QWidget> guard(frame);
    // The route is looked up at the press, because it does not exist yet: the frame and its form
    // are built first and handed to `openModal()` below.
    const auto close = [guard] {
        if (Route* route = guard ? enclosingRoute(guard) : nullptr)
            route->close();
    };
    auto* header = new PanelHeader(member ? QStringLiteral("Düzenle") : QStringLiteral("Personel ekle"), {}, close);
    column->addWidget(header);
    QPointer<StaffScreenModel> model(m_model);
    // The form is given copies of the member, the allowed roles and the stations, so a change in
    // the model while the dialog is open does not alter what is being edited.
    auto* form = new StaffForm(
        member, rolesFor(member), m_model->stations(),
        [model, guard, member](StaffDraft draft) { return saveAndClose(model, guard, member, std::move(draft)); }, close);
    auto* scroll = new KeyboardSafeScroll(form, QMargins(20, 16, 20, 20));
    scroll->setObjectName(QStringLiteral("staff-editor-scroll"));
    column->addWidget(scroll, 1);

    RouteOptions options;
    options.kind = RouteKind::dialog;
    options.name = QStringLiteral("staff-editor");
    options.barrierDismissible = true;
    options.maxWidth = kEditorMaxWidth;
    Route* route = openModal(this, frame, std::move(options));
    co_await route->result();
}

// Creates the editor page from `m_inlineMember` and adds it to the stack without showing it;
// `refresh()` makes it the current page right after.
void StaffScreen::buildInlineEditor()
{
    const bool adding = m_inlineAdding && !m_inlineMember;
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QPointer<StaffScreen> self(this);
    auto* close = new AppIconButton(Icon::close, QStringLiteral("Vazgeç"), [self] {
        if (self)
            self->closeInlineEditor();
    });
    close->setIconSize(18);
    close->setObjectName(QStringLiteral("staff-editor-close"));
    close->setAccessibleName(QStringLiteral("Vazgeç"));
    column->addWidget(new PageHeading(adding ? QStringLiteral("Personel ekle") : QStringLiteral("Düzenle"), QString(), {close}));
    QPointer<StaffScreenModel> model(m_model);
    // The form and the save task work on this copy, because `closeInlineEditor()` resets
    // `m_inlineMember` and a save may still be running then.
    const std::optional<RestaurantStaffMember> member = m_inlineMember;
    auto* form = new StaffForm(
        member, rolesFor(member), m_model->stations(),
        [model, self, member](StaffDraft draft) { return saveInline(model, self, member, std::move(draft)); },
        [self] {
            if (self)
                self->closeInlineEditor();
        });
    column->addWidget(form);
    column->addStretch();
    auto* scroll = new KeyboardSafeScroll(content, {}, 208);
    scroll->setObjectName(QStringLiteral("staff-inline-editor"));
    m_inlinePage = scroll;
    m_pages->addWidget(m_inlinePage);
}

// Used by the close button, by cancelling the form and after a save. It may also run when no
// editor page exists, and then only resets the state and refreshes.
void StaffScreen::closeInlineEditor()
{
    // The state is cleared before the final `refresh()`, which would otherwise take the editor as
    // still open and build it again.
    m_inlineMember.reset();
    m_inlineAdding = false;
    if (m_inlinePage) {
        // Makes the main page current before the editor is removed, so the stack does not have to
        // pick a page by itself.
        m_pages->setCurrentWidget(m_page);
        m_pages->removeWidget(m_inlinePage);
        ui::dropWidget(m_inlinePage);
        m_inlinePage = nullptr;
    }
    refresh();
}

// `member` may refer to an entry of the model's list. The task takes it by value, so the reference
// is needed only until this call returns.
void StaffScreen::runAction(const RestaurantStaffMember& member, StaffAction action)
{
    core::fireAndForget(runActionTask(QPointer<StaffScreen>(this), member, action), QStringLiteral("staff action"));
}

// Resending and activating go to the model at once, while suspending and removing ask first. As in
// `runRevokeTask()`, values and a `QPointer` are used because the task can outlast both its caller
// and the screen.
QCoro::Task<void> StaffScreen::runActionTask(QPointer<StaffScreen> self, RestaurantStaffMember member, StaffAction action)
{
    if (!self)
        co_return;
    // Taken before any question is asked, so the dialogs name the member as they were when the
    // action was chosen.
    const QString display = staffDisplayText(member);
    switch (action) {
    case StaffAction::edit: {
        auto task = self->openEditor(member);
        co_await std::move(task);
        break;
    }
    case StaffAction::resend:
        self->m_model->resendInvitation(member);
        break;
    case StaffAction::suspend: {
        ConfirmRequest request;
        request.title = display + QStringLiteral(" askıya alınsın mı?");
        request.body = QStringLiteral("Askıya alınan personel giriş yapamaz ve açık oturumları kapanır. İstediğiniz zaman yeniden "
                                      "etkinleştirebilirsiniz.");
        request.action = QStringLiteral("Askıya al");
        request.danger = true;
        auto ask = DialogService::current().confirm(self, std::move(request));
        const bool confirmed = co_await std::move(ask);
        // Nothing is changed unless the user confirmed and the screen still exists after the wait.
        if (confirmed && self)
            self->m_model->setStatus(member, RestaurantStaffStatus::suspended);
        break;
    }
    case StaffAction::activate:
        self->m_model->setStatus(member, RestaurantStaffStatus::active);
        break;
    case StaffAction::remove: {
        auto ask = askStaffRemovalReason(self, display);
        const std::optional<QString> reason = co_await std::move(ask);
        // Tests whether an answer was given, not whether it has text: no value means the removal
        // was called off, while an empty reason would still be passed on.
        if (reason && self)
            self->m_model->remove(member, *reason);
        break;
    }
    }
}

} // namespace features::staff
