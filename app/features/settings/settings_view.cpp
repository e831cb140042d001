/*
 * Builds the settings page from descriptions instead of editing widgets one by one. A redraw reads
 * the workspace, the preferences, the staff rights and the shell scopes, describes groups and
 * rows, and then reconciles them by key with what is on screen. Change signals, switch handlers,
 * setters and the finished delivery save lead back to that redraw, so it is the one place that
 * decides what is visible and tappable. Writes run as coroutines that hold a guarded pointer to
 * the page, because the page can be destroyed while they wait. Profile, password and deletion go
 * through a fields dialog whose save callback sends the request.
 */
#include "features/settings/settings_view.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/preferences.h"
#include "base/reported_failure.h"
#include "base/text.h"
#include "cloud/api.h"
#include "cloud/session_rules.h"
#include "cloud/workspace.h"
#include "domain/fee_tariff.h"
#include "domain/home_status.h"
#include "domain/order_facts.h"
#include "domain/updates/desktop_updates.h"
#include "features/settings/fee_tariff_dialog.h"
#include "pos/client/pos_connection.h"
#include "pos/widgets/pos_connection_chip.h"
#include "ui/buttons.h"
#include "ui/center_brand.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields_dialog.h"
#include "ui/launch_failure.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/shortcuts.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/pos_scopes.h"
#include "widgets/restaurant_help_view.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace features::settings {

using P = core::RestaurantPermission;

namespace {

// The service's web site; its support and privacy pages open in the external browser.
const QString kServiceSite = QStringLiteral("https://velmora.com.tr");

// The handler runs on toggled, which also fires for changes made by code, so whoever sets the
// state later must block the signals first.
QCheckBox* makeSwitch(const QString& key, const QString& name, bool on, bool enabled, std::function<void(bool)> onChanged)
{
    auto* box = new QCheckBox();
    box->setObjectName(key);
    box->setAccessibleName(name);
    // Set before the connection is made, so the initial state does not count as a change by the
    // user.
    box->setChecked(on);
    box->setEnabled(enabled);
    QObject::connect(box, &QCheckBox::toggled, box, [onChanged = std::move(onChanged)](bool value) {
        if (onChanged)
            onChanged(value);
    });
    return box;
}

// The hub connection row's value: where the point-of-sale connection above the page stands, in
// the words of the connection chip, so the row and the chip never say two things.
QString hubConnectionLabel(const pos::client::PosConnectionView* view)
{
    // Without a connection the text is empty, and the row is then built without a value label.
    return view ? pos::kit::posConnectionLook(view->state()).label : QString();
}

} // namespace

pos::client::PosConnectionView* SettingsView::followConnection()
{
    // The page is made before the shell places it: the connection is looked up at every redraw,
    // and its changes redraw the page from the first one found.
    pos::client::PosConnectionView* view = widgets::PosConnectionScope::maybeOf(this);
    // Redraw itself calls this method, so an unchanged connection must keep its existing link;
    // connecting at each call would add one more redraw per change each time. When the connection
    // differs, the old link is cut first, so that a replaced connection no longer redraws the
    // page.
    if (m_connection != view) {
        disconnect(m_connectionChanges);
        m_connection = view;
        if (view)
            m_connectionChanges = connect(view, &pos::client::PosConnectionView::changed, this, &SettingsView::redraw);
    }
    return view;
}

// Takes the workspace and not the page, since the write needs nothing from the view and the view
// may be gone when the answer arrives. The workspace has to outlive the request.
static QCoro::Task<std::optional<Json>> saveProfile(cloud::Workspace* workspace, Json body)
{
    auto write = workspace->mutate(workspace->root() + QStringLiteral("/profile"), std::move(body), QStringLiteral("PATCH"));
    co_return co_await std::move(write);
}

// ----- rows and groups -----------------------------------------------------------------------------

namespace {

/// A row is a button to assistive tools: its title is its name and a tappable row can be pressed.
class SettingsRowAccessible final : public QAccessibleWidget {
public:
    explicit SettingsRowAccessible(SettingsRow* row)
        : QAccessibleWidget(row, QAccessible::Button)
    {
    }
    // Title and value are read from the row at each question, so a refreshed row is announced with
    // its current texts. Other kinds of text come from the base class.
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return row()->title();
        if (t == QAccessible::Description)
            return row()->value();
        return QAccessibleWidget::text(t);
    }
    // A row without a tap handler offers no action at all, so assistive tools do not present it as
    // something to press.
    [[nodiscard]] QStringList actionNames() const override { return row()->tappable() ? QStringList {pressAction()} : QStringList(); }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            row()->tap();
    }

private:
    // The cast holds because the factory below makes this interface for SettingsRow objects only.
    [[nodiscard]] SettingsRow* row() const { return static_cast<SettingsRow*>(widget()); }
};

// Qt asks installed factories by class name. A null answer for other classes lets Qt go on to its
// own interfaces, so this factory must not claim anything but the row.
QAccessibleInterface* settingsRowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(SettingsRow::staticMetaObject.className()) && object && object->isWidgetType())
        return new SettingsRowAccessible(static_cast<SettingsRow*>(object));
    return nullptr;
}

} // namespace

// Lays out the row from left to right: leading mark, title, help, value, then a trailing control
// or a chevron. Which of these parts exist is fixed here; refresh changes texts and swaps widgets
// but adds no part, which is why shapeOf must notice a change of structure.
SettingsRow::SettingsRow(SettingsRowOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    // A function-level static runs its initializer once, so the factory is installed with the
    // first row and not again for each later one.
    static const bool accessible = [] {
        QAccessible::installFactory(settingsRowAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setMinimumHeight(48);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(14, 6, 14, 6);
    m_row->setSpacing(12);
    const QColor tint = m_options.danger ? ui::palette::danger : ui::palette::muted;
    // A ready-made leading widget wins over an icon. With neither, 18 pixels are left free, the
    // size of an icon, so that titles stay in line.
    if (m_options.leading) {
        m_leading = m_options.leading;
        m_row->addWidget(m_options.leading);
    } else if (m_options.icon) {
        m_row->addWidget(new widgets::ShellGlyphView(*m_options.icon, 18, tint, false, this));
    } else {
        m_row->addSpacing(18);
    }
    m_title = new ui::ElidedLabel(m_options.title, this);
    m_title->setObjectName(QStringLiteral("settings-row-title"));
    m_title->setFont(ui::appFont(13, QFont::DemiBold));
    // A trailing control counts as a value too: the value label is then made even with empty text,
    // and as the stretching item it pushes the control to the right edge.
    const bool hasValue = !m_options.value.isEmpty() || m_options.trailing;
    // Without a value the title takes the free width; with one, the value label does.
    m_row->addWidget(m_title, hasValue ? 0 : 1);
    if (m_options.help) {
        m_help = m_options.help;
        m_row->addSpacing(-4);
        m_row->addWidget(m_options.help);
    }
    if (hasValue) {
        m_value = new ui::ElidedLabel(m_options.value, this);
        m_value->setObjectName(QStringLiteral("settings-row-value"));
        m_value->setFont(ui::appFont(13, QFont::Medium));
        m_value->setColour(ui::palette::muted);
        m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_row->addSpacing(4);
        m_row->addWidget(m_value, 1);
    }
    // A row with a trailing control gets no chevron, even if the options ask for one.
    if (m_options.trailing) {
        m_trailing = m_options.trailing;
        m_row->addWidget(m_options.trailing);
    } else if (m_options.chevron) {
        // Made for every row that can show it and shown while the row can be tapped, so a row
        // that becomes tappable or stops being so keeps its structure.
        // A row that leaves for the browser says so with its end mark.
        m_chevron = new ui::IconView(m_options.external ? ui::Icon::openInNew : ui::Icon::chevronRight, 16, ui::palette::faint, this);
        m_row->addWidget(m_chevron);
    }
    applyTexts();
    boundTitle();
}

// Sets the largest width the title may take. It depends on the row's width and on which parts are
// present, so it runs after construction, after a refresh and on each resize.
void SettingsRow::boundTitle()
{
    // A row with a value or a control leaves them room: a long title is cut rather than pushing
    // the value or the switch out of sight.
    const bool hasValue = !m_options.value.isEmpty() || m_trailing;
    if (!hasValue) {
        // QWIDGETSIZE_MAX is Qt's value for no maximum, so the title may fill the row.
        m_title->setMaximumWidth(QWIDGETSIZE_MAX);
        return;
    }
    int rowWidth = width();
    if (!testAttribute(Qt::WA_Resized) && !isVisible()) {
        // Not laid out yet: the screen is the widest the row can become.
        const QScreen* shown = screen();
        rowWidth = shown ? shown->geometry().width() : rowWidth;
    }
    // Adds up what the other parts need: mark, margins, gaps, help and control. With an icon, a
    // switch and no help this is 18 + 32 + 12 + 16 + 124 = 202.
    const int reserve = (m_leading ? 24 : 18) + 32 + 12 + 16 + (m_help ? 56 : 0) + (m_trailing ? 124 : 0);
    // The title gets at most 45 percent of the row and never more than the reserve leaves. With a
    // reserve of 202, a row of 600 gives min(270, 398) = 270, a row of 300 gives min(135, 98) =
    // 98, and a row of 180 would go negative and is held at 0.
    const int bound = std::max(0, std::min(rowWidth * 45 / 100, rowWidth - reserve));
    m_title->setMaximumWidth(bound);
}

void SettingsRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    boundTitle();
}

// Joins what cannot be changed in a row once it is made, and the result serves as the row's key.
// Of the value only its presence counts: a new phone number keeps the row, while a value that goes
// from empty to filled turns a 0 into a 1 and makes a new row. The tap handler and the external
// flag are left out. Two rows of one group must not have the same shape, or their keys would
// collide.
QString SettingsRow::shapeOf(const QString& key, const SettingsRowOptions& options)
{
    const auto className = [](const QWidget* widget) { return widget ? QString::fromLatin1(widget->metaObject()->className()) : QString(); };
    const bool hasValue = !options.value.isEmpty() || options.trailing;
    return QStringList {key,
                        options.title,
                        options.icon ? QString::number(static_cast<int>(*options.icon)) : QString(),
                        className(options.leading),
                        className(options.help),
                        className(options.trailing),
                        QString::number(hasValue),
                        QString::number(options.chevron),
                        QString::number(options.danger)}
        .join(QLatin1Char('|'));
}

// Writes what may differ between two options of the same shape, for a new row and a refreshed one
// alike. The value label and the chevron are null in rows made without them.
void SettingsRow::applyTexts()
{
    m_title->setText(m_options.title);
    m_title->setColour(m_options.danger ? ui::palette::danger : ui::palette::ink);
    if (m_value)
        m_value->setText(m_options.value);
    // The chevron follows the handler, so a row that loses its handler, for example while offline,
    // stops looking tappable.
    if (m_chevron)
        m_chevron->setVisible(static_cast<bool>(m_options.onTap));
    if (m_options.onTap)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// Settles which of two widgets stays in a slot of the row. Each redraw makes new switches and
// buttons, and this method takes over the ownership of the incoming one: it is either adopted or
// dropped, so none is left behind without a parent. The kept pointer always names the widget that
// remains.
void SettingsRow::takeWidget(QPointer<QWidget>& kept, QWidget* incoming)
{
    if (!incoming)
        return;
    // Being handed the widget that is already kept needs no swap.
    if (!kept || kept == incoming) {
        kept = incoming;
        return;
    }
    // A switch stays on screen and copies the checked and enabled state of the new one. Its
    // original handler stays connected as well, so handlers given to switches must remain valid
    // across redraws and may not rely on values captured in one particular redraw.
    if (auto* box = qobject_cast<QCheckBox*>(kept.data()); box && qobject_cast<QCheckBox*>(incoming)) {
        // Without the blocker, setChecked would emit toggled and the handler would save a value
        // the user did not choose.
        const QSignalBlocker quiet(box);
        box->setChecked(qobject_cast<QCheckBox*>(incoming)->isChecked());
        box->setEnabled(incoming->isEnabled());
        ui::dropWidget(incoming);
        return;
    }
    // A button whose label and state are the same does the same: the one on screen stays.
    if (auto* button = qobject_cast<ui::AppButton*>(kept.data()); button && qobject_cast<ui::AppButton*>(incoming)) {
        auto* next = qobject_cast<ui::AppButton*>(incoming);
        if (button->label() == next->label() && button->isEnabled() == next->isEnabled()) {
            ui::dropWidget(incoming);
            return;
        }
    }
    QWidget* focused = QApplication::focusWidget();
    // Buttons are excluded here on purpose of correctness: a button that reaches this point has a
    // different label or enabled state, so it has to be replaced even when it holds the focus.
    const bool sameKind = kept->metaObject() == incoming->metaObject() && !qobject_cast<ui::AppButton*>(incoming);
    if (sameKind && focused && (focused == kept || kept->isAncestorOf(focused))) {
        ui::dropWidget(incoming); // the user is on it: it stays as it is
        return;
    }
    // replaceWidget hands back the layout item of the old widget, and the caller must delete it.
    // That does not delete the widget, which is still needed as the kept pointer until it is
    // dropped below.
    delete m_row->replaceWidget(kept, incoming);
    incoming->setParent(this);
    incoming->show();
    ui::dropWidget(kept);
    kept = incoming;
}

// Expects options with the same shape as the row was made with. The icon, for instance, is not
// drawn again here.
void SettingsRow::refresh(SettingsRowOptions options)
{
    takeWidget(m_leading, options.leading);
    takeWidget(m_help, options.help);
    takeWidget(m_trailing, options.trailing);
    // The incoming widgets may have just been dropped, so the options are pointed at the ones that
    // were kept before they are stored. Storing them unchanged could leave dangling pointers in
    // m_options.
    options.leading = m_leading;
    options.help = m_help;
    options.trailing = m_trailing;
    m_options = std::move(options);
    applyTexts();
    boundTitle();
}

// Mouse and assistive press both end here, and a row without a handler ignores them.
void SettingsRow::tap()
{
    if (m_options.onTap)
        m_options.onTap();
}

void SettingsRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The release has to fall inside the row, so pressing and then sliding off it cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

SettingsGroup::SettingsGroup(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(8);
    // A group with an empty title, such as the one holding deletion and sign-out, shows its card
    // without a heading.
    if (!title.isEmpty()) {
        auto* heading = ui::plainLabel(title, ui::appFont(12, QFont::Bold), ui::palette::muted, this);
        heading->setAccessibleDescription(QStringLiteral("heading"));
        column->addWidget(heading);
    }
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("settings-card"));
    // Bound to the object name so that the labels inside the card, which are QFrames too, do not
    // get its border and background.
    m_card->setStyleSheet(QStringLiteral("QFrame#settings-card{background:%1;border:1px solid %2;border-radius:%3px;}")
                              .arg(ui::css(ui::palette::surface), ui::css(ui::palette::hairline))
                              .arg(ui::currentTheme().radiusCard));
    auto* cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    m_rows.emplace(cardColumn);
    column->addWidget(m_card);
}

// Brings the card's rows in line with the keys: make is called for the index of a key that has no
// row yet, update for an index whose row is in place. Callers handle plain row widgets and do not
// see the slots around them. The keys must be distinct within the group.
void SettingsGroup::syncRows(const QStringList& keys, const std::function<QWidget*(int)>& make, const std::function<void(int, QWidget&)>& update)
{
    // Each row sits in a slot under its divider, so that rows can come and go while the
    // dividers stay between them.
    std::vector<int> indexes(std::size_t(keys.size()));
    std::iota(indexes.begin(), indexes.end(), 0);
    // Counts the updates of this pass. The first slot hides its divider and later ones show
    // theirs, so when the top row disappears the next one loses its line. This depends on updates
    // running in row order.
    int position = 0;
    m_rows->sync(
        indexes, [&keys](int i) { return keys[i]; },
        [&](int i) -> QWidget* {
            auto* slot = new QWidget(m_card);
            auto* slotColumn = new QVBoxLayout(slot);
            slotColumn->setContentsMargins(0, 0, 0, 0);
            slotColumn->setSpacing(0);
            auto* divider = new QWidget(slot);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background:%1;margin-left:46px;").arg(ui::css(ui::palette::hairline)));
            slotColumn->addWidget(divider);
            QWidget* row = make(i);
            row->setParent(slot);
            slotColumn->addWidget(row);
            return slot;
        },
        [&](QWidget& slot, int i) {
            // Position 0 of the slot's layout is the divider and position 1 the row, in the order
            // they were added above. Changing that order would break both lookups.
            slot.layout()->itemAt(0)->widget()->setVisible(position++ > 0);
            update(i, *slot.layout()->itemAt(1)->widget());
        });
}

// Puts the page into a frame with a back bar and completes with the result of the route it opens.
// The name serves three purposes: heading, object name and route name.
QCoro::Task<std::optional<QVariant>> openSettingsPage(QWidget* context, QWidget* page, QString name)
{
    auto* frame = new QWidget();
    frame->setObjectName(QStringLiteral("settings-page-") + name);
    // The frame fills its own background with the page colour, so that whatever lies beneath the
    // route does not show through.
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, ui::palette::page);
    frame->setPalette(pal);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(frame);
    bar->setObjectName(QStringLiteral("settings-page-bar"));
    bar->setFixedHeight(56);
    bar->setStyleSheet(QStringLiteral("QWidget#settings-page-bar{background:%1;border-bottom:1px solid %2;}")
                           .arg(ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 16, 0);
    // The back button looks up its route at the press through a guarded pointer, because the route
    // does not exist yet when the button is made.
    QPointer<QWidget> guard(frame);
    barRow->addWidget(new ui::AppIconButton(
        ui::Icon::arrowBack, QStringLiteral("Geri"),
        [guard] {
            if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
                route->maybeClose();
        },
        bar));
    barRow->addWidget(ui::plainLabel(name, ui::appFont(18, QFont::Bold), ui::palette::ink, bar), 1);
    column->addWidget(bar);
    auto* body = new QWidget(frame);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 16, 16, 16);
    bodyColumn->addWidget(page);
    column->addWidget(body, 1);

    // The route shows the widget returned here, not the bare frame, so that the page can still
    // find the shell's scopes above it.
    QWidget* carried = ui::carryShellScopes(context, frame);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::page;
    options.name = QStringLiteral("settings-page-") + name;
    ui::Route* route = nullptr;
    // The page goes onto the navigator around the context. Where there is none it opens as a modal
    // instead, so the caller can await the route in the same way.
    if (ui::Navigator* navigator = ui::Navigator::of(context))
        route = navigator->push(carried, std::move(options));
    else
        route = ui::openModal(context, carried, std::move(options));
    co_return co_await route->result();
}

// ----- the page ----------------------------------------------------------------------------------------

SettingsView::SettingsView(cloud::Workspace& workspace, core::Preferences& preferences, domain::DesktopUpdates* updates, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_preferences(preferences)
    , m_updates(updates)
{
    setObjectName(QStringLiteral("settings-view"));
    // The installed version as the update checker read it, else the package's version and build
    // (set by the program at start); "—" when unknown.
    if (m_updates && m_updates->installedVersion())
        m_version = m_updates->installedVersion()->label();
    else
        m_version = QCoreApplication::applicationVersion();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new ui::PageHeading(QStringLiteral("Ayarlar")));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settings-content"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    content->setMaximumWidth(720);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 24);
    list->setSpacing(0);
    list->addWidget(new ui::PoweredByVelmora());
    list->addStretch(1);
    // The keyed groups must exist before the first redraw at the end of this constructor, which
    // fills them.
    m_groups.emplace(list);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // The restaurant, center and member shown, and the online flag that enables the writes.
    cloud::connectParts(m_workspace, {&cloud::Workspace::restaurantChanged, &cloud::Workspace::onlineChanged}, this, &SettingsView::redraw);
    if (auto* scope = ui::StaffAccessScope::nearest(parent))
        connect(scope, &ui::CarriedScope::changed, this, &SettingsView::redraw);
    redraw();
    // Built before it is placed in the shell: draw again once the scopes above it can be found.
    QMetaObject::invokeMethod(this, "redraw", Qt::QueuedConnection);
}

// An empty opener is allowed: the row stays on the page but cannot be tapped.
void SettingsView::setOrderSiteOpener(std::function<void(QWidget*)> opener)
{
    m_orderSiteOpener = std::move(opener);
    redraw();
}

// The key must be one of the row keys that redraw looks up, otherwise the page is stored but no
// row leads to it. Setting a key again replaces its opener and summary.
void SettingsView::setPage(const QString& rowKey, SettingsPage page)
{
    m_pages[rowKey] = std::move(page);
    redraw();
}

// Waits until the opened page ends and then redraws, so that summaries changed on that page are
// read again. The opener is taken by value, so replacing the registration meanwhile does not
// destroy the function the coroutine was started with.
QCoro::Task<> SettingsView::runPage(QPointer<SettingsView> self, std::function<QCoro::Task<void>(QWidget*)> open)
{
    auto page = open(self);
    co_await std::move(page);
    // Queued: a page that ends at once would otherwise rebuild the rows under the tap that opened it.
    if (self)
        QMetaObject::invokeMethod(self.data(), &SettingsView::redraw, Qt::QueuedConnection);
}

// Unlike the order site row, which stays visible without an opener, the notifications row is left
// out completely until one is set.
void SettingsView::setNotificationsOpener(std::function<void(QWidget*)> opener)
{
    m_notificationsOpener = std::move(opener);
    redraw();
}

// Takes ownership of the panel and drops the previous one. Null removes the row at the redraw that
// follows.
void SettingsView::setUpdatePanel(QWidget* panel)
{
    ui::dropWidget(m_updatePanel);
    m_updatePanel = panel;
    if (panel) {
        // The panel is a hidden child of the page only until the redraw below moves it into its
        // holder. Without hiding, it could appear loose at the page's corner.
        panel->setParent(this);
        panel->hide();
    }
    redraw();
}

// Describes the whole page from current state and then syncs the widgets to it, so it can run at
// any time and as often as needed. Switches, buttons and the logo are made new in each run; rows
// that stay on screen adopt or drop them in takeWidget. Handlers capture a guarded pointer, since
// they can run after the page is gone.
void SettingsView::redraw()
{
    const core::StaffAccess access = ui::StaffAccessScope::of(this);
    ui::ShellOperations* shell = ui::ShellScope::maybeOf(this);
    const cloud::Restaurant restaurant = m_workspace.restaurant();
    const bool online = m_workspace.online();
    const QPointer<SettingsView> self(this);
    using Row = SettingsRowOptions;
    // The rows are described first and made or updated at the end.
    struct RowSpec {
        // Also the object name of the row. It may be empty; such a row gets no name and is told
        // apart by its title and icon.
        QString key;
        SettingsRowOptions options;
        bool updates = false; ///< the holder of the update panel
    };
    struct GroupSpec {
        QString key;
        QString title;
        QList<RowSpec> rows;
    };
    std::vector<GroupSpec> groups;
    const auto row = [](const QString& key, Row options) { return RowSpec {key, std::move(options)}; };
    const auto group = [&groups](const QString& key, const QString& title, QList<RowSpec> rows) { groups.push_back({key, title, std::move(rows)}); };
    // A row opens the page the shell registered for its key; without one it is not tappable.
    const auto page = [self, this](const QString& key, const QString&) -> std::function<void()> {
        // Checked now to decide whether the row can be tapped, and again inside the handler,
        // because the registration may have changed since this redraw.
        if (!m_pages.contains(key) || !m_pages.at(key).open)
            return {};
        return [self, key] {
            if (!self)
                return;
            const auto it = self->m_pages.find(key);
            if (it != self->m_pages.end() && it->second.open) {
                const QString what = key;
                auto task = runPage(self, it->second.open);
                core::fireAndForget(std::move(task), what);
            }
        };
    };
    // A key without a page or without a summary gives empty text, and the row then shows no value.
    const auto summaryOf = [this](const QString& key) {
        const auto it = m_pages.find(key);
        return it != m_pages.end() && it->second.summary ? it->second.summary() : QString();
    };
    // With no shell above the page the handler is empty, so the row is shown but cannot be tapped.
    const auto shellGo = [shell](int legacy) -> std::function<void()> {
        if (!shell)
            return {};
        return [shell, legacy] { shell->navigate(legacy); };
    };
    const auto textOr = [](const QString& text) { return text.isEmpty() ? QStringLiteral("—") : text; };

    if (access.can(P::settings)) {
        // Offline the button gets an empty handler, so the edit dialog cannot be opened from it
        // without a connection.
        auto* edit = new ui::AppButton(QStringLiteral("Düzenle"),
                                       online ? std::function<void()>([self] {
                                           if (self)
                                               self->editRestaurant();
                                       })
                                              : std::function<void()>(),
                                       ui::ButtonTone::ghost);
        edit->setObjectName(QStringLiteral("settings-profile-edit"));
        edit->setButtonSize(ui::ButtonSize::small);
        auto* logo = new ui::CenterLogo(m_workspace.center().raw, m_workspace.api().baseUrl(), 24);
        group(QStringLiteral("settings-group-restaurant"), QStringLiteral("Divavuda"),
              {row(QStringLiteral("settings-row-profile"),
                   {widgets::ShellGlyph::integrations, nullptr, QStringLiteral("Divavuda Bilgileri"), restaurant.name, nullptr, edit}),
               row({}, {widgets::ShellGlyph::person, nullptr, QStringLiteral("Telefon"), textOr(restaurant.phone)}),
               row({}, {widgets::ShellGlyph::menu, nullptr, QStringLiteral("Adres"), textOr(restaurant.pickupAddressText)}),
               row(QStringLiteral("settings-row-center"), {std::nullopt, logo, m_workspace.center().displayName()})});

        // The switch follows the workspace's record and not the last tap. During a save it is
        // disabled and shows the stored value, it changes when the answer has been applied, and
        // after a failure it simply keeps showing what is stored.
        auto* undeliverable = makeSwitch(QStringLiteral("settings-undeliverable-switch"), QStringLiteral("Paket İadesi"),
                                         restaurant.returnUndeliverableToRestaurant, online && !m_busy, [self](bool value) {
                                             if (self)
                                                 self->setUndeliverableReturn(value);
                                         });
        group(QStringLiteral("settings-group-orders"), QStringLiteral("Siparişler ve Kurye"),
              {row(QStringLiteral("settings-row-undeliverable"), {widgets::ShellGlyph::courier,
                                                                  nullptr,
                                                                  QStringLiteral("Paket İadesi"),
                                                                  {},
                                                                  new widgets::RestaurantHelpButton(QStringLiteral("undeliverableReturn")),
                                                                  undeliverable}),
               row(QStringLiteral("settings-row-receipt"),
                   {widgets::ShellGlyph::receipt, nullptr, QStringLiteral("Fiş Ayarları"), summaryOf(QStringLiteral("settings-row-receipt")), nullptr,
                    nullptr, page(QStringLiteral("settings-row-receipt"), QStringLiteral("Fiş Ayarları"))}),
               row(QStringLiteral("settings-row-marketplace"),
                   {widgets::ShellGlyph::integrations, nullptr, QStringLiteral("Pazaryerleri"), {}, nullptr, nullptr, shellGo(6)}),
               row(QStringLiteral("settings-row-order-site"), {widgets::ShellGlyph::orders,
                                                               nullptr,
                                                               QStringLiteral("Sipariş Sitesi"),
                                                               {},
                                                               nullptr,
                                                               nullptr,
                                                               m_orderSiteOpener ? std::function<void()>([self] {
                                                                   if (self && self->m_orderSiteOpener)
                                                                       self->m_orderSiteOpener(self);
                                                               })
                                                                                 : std::function<void()>()}),
               row(QStringLiteral("settings-row-customers"),
                   {widgets::ShellGlyph::customers, nullptr, QStringLiteral("Kayıtlı Müşteriler"), {}, nullptr, nullptr, shellGo(3)})});
    }

    if (access.canAny({P::posSettings, P::hubManage})) {
        QList<RowSpec> rows;
        const std::pair<const char*, const char*> posPages[] = {
            {"settings-row-pos-layout", "Masa planı düzeni"}, {"settings-row-pos-stations", "İstasyonlar ve ürün eşleme"},
            {"settings-row-pos-printers", "Yazıcılar"},       {"settings-row-pos-option-groups", "Seçenek grupları"},
            {"settings-row-pos-settings", "POS ayarları"},
        };
        // The two rights are independent: someone with only the hub right gets this group with the
        // hub row alone.
        if (access.can(P::posSettings)) {
            for (const auto& [key, title] : posPages) {
                rows << row(QString::fromLatin1(key),
                            {widgets::ShellGlyph::tables, nullptr, QString::fromUtf8(title), summaryOf(QString::fromLatin1(key)), nullptr, nullptr,
                             page(QString::fromLatin1(key), QString::fromUtf8(title))});
            }
            // Whoever has the settings right already has the receipt row in the orders group. It
            // is repeated here for the others only, under its own row key but with the same
            // registered page and summary.
            if (!access.can(P::settings)) {
                rows << row(QStringLiteral("settings-row-pos-receipt"),
                            {widgets::ShellGlyph::receipt, nullptr, QStringLiteral("Fiş ayarları"), summaryOf(QStringLiteral("settings-row-receipt")),
                             nullptr, nullptr, page(QStringLiteral("settings-row-receipt"), QStringLiteral("Fiş ayarları"))});
            }
        }
        if (access.can(P::hubManage)) {
            rows << row(QStringLiteral("settings-row-pos-hub"),
                        {widgets::ShellGlyph::network, nullptr, QStringLiteral("Ana bilgisayar ve cihazlar"),
                         summaryOf(QStringLiteral("settings-row-pos-hub")), nullptr, nullptr,
                         page(QStringLiteral("settings-row-pos-hub"), QStringLiteral("Ana bilgisayar ve cihazlar"))});
        }
        group(QStringLiteral("settings-group-pos"), QStringLiteral("Salon (POS)"), rows);
    }

    // The account group is shown to every member, because the user and password rows below need no
    // right; the tariff and statement rows are added in front of them when the rights allow.
    QList<RowSpec> account;
    if (access.canAny({P::settings, P::financeView})) {
        cloud::Workspace* workspace = &m_workspace;
        // The dialog gets functions that read the workspace instead of values copied now, so that
        // it shows the current record each time it refreshes. The workspace is also passed as the
        // source of change signals.
        account << row(QStringLiteral("settings-row-fee-tariff"),
                       {widgets::ShellGlyph::cash, nullptr, QStringLiteral("Ücret Tarifesi"), domain::feeTariffSummary(restaurant.raw),
                        new widgets::RestaurantHelpButton(QStringLiteral("serviceFee")), nullptr, [self, workspace] {
                            if (!self)
                                return;
                            auto task = showFeeTariff(
                                self, [workspace] { return workspace->restaurant().raw; },
                                [workspace] {
                                    // A center name that is empty or only spaces falls back to the
                                    // display name of the center record.
                                    const QString name = workspace->centerName().trimmed();
                                    return name.isEmpty() ? workspace->center().displayName() : name;
                                },
                                workspace);
                            core::fireAndForget(std::move(task));
                        }});
    }
    if (access.canAny({P::financeView, P::reportsView})) {
        account << row(QStringLiteral("settings-row-statement"),
                       {widgets::ShellGlyph::statement, nullptr, QStringLiteral("Hesap Özeti"), {}, nullptr, nullptr, shellGo(5)});
    }
    account << row(QStringLiteral("settings-row-user"),
                   {widgets::ShellGlyph::person, nullptr, QStringLiteral("Kullanıcı"), domain::userLine(m_workspace.me().raw, access.role())});
    // During a running save the handler is empty, which hides the chevron and makes the row inert.
    account << row(QStringLiteral("settings-row-password"), {widgets::ShellGlyph::keyboard,
                                                             nullptr,
                                                             QStringLiteral("Şifre Değiştir"),
                                                             {},
                                                             nullptr,
                                                             nullptr,
                                                             m_busy ? std::function<void()>() : std::function<void()>([self] {
                                                                 if (self)
                                                                     self->changePassword();
                                                             })});
    group(QStringLiteral("settings-group-account"), QStringLiteral("Hesap"), account);

    QList<RowSpec> app;
    // The newer key wins once it has been written, else the older one counts, else sound is on.
    // With only order.sound stored as false the switch starts off; turning it on writes
    // notification.sound, and order.sound is no longer read here.
    const bool soundOn = m_preferences.contains(QStringLiteral("notification.sound"))
                             ? m_preferences.value(QStringLiteral("notification.sound")).toBool()
                             : m_preferences.value(QStringLiteral("order.sound"), true).toBool();
    core::Preferences* prefs = &m_preferences;
    app << row(QStringLiteral("settings-row-sound"),
               {widgets::ShellGlyph::bell,
                nullptr,
                QStringLiteral("Bildirim Sesi"),
                {},
                nullptr,
                makeSwitch(QStringLiteral("settings-sound-switch"), QStringLiteral("Bildirim Sesi"), soundOn, true, [self, prefs](bool value) {
                    // The preference is written through its own pointer, even if the page has
                    // gone. The redraw is queued because this runs inside the switch's own signal,
                    // and it is needed since the alarm switch below is enabled by this setting.
                    prefs->setValue(QStringLiteral("notification.sound"), value);
                    if (self)
                        QMetaObject::invokeMethod(self, "redraw", Qt::QueuedConnection);
                })});
    if (m_notificationsOpener) {
        app << row(QStringLiteral("settings-row-notifications"),
                   {widgets::ShellGlyph::bell, nullptr, QStringLiteral("Bildirimler"), {}, nullptr, nullptr, [self] {
                        if (self && self->m_notificationsOpener)
                            self->m_notificationsOpener(self);
                    }});
    }
    // The repeat setting keeps its stored value while sound is off; the switch is merely disabled
    // and returns with that value when sound is turned on.
    if (access.can(P::deliveryOrders)) {
        app << row(QStringLiteral("settings-row-order-alarm"),
                   {widgets::ShellGlyph::bell,
                    nullptr,
                    QStringLiteral("Yeni sipariş alarmı (tekrarlı)"),
                    {},
                    nullptr,
                    makeSwitch(QStringLiteral("settings-order-alarm-switch"), QStringLiteral("Yeni sipariş alarmı (tekrarlı)"),
                               m_preferences.value(QStringLiteral("delivery.alarm.repeat"), true).toBool(), soundOn, [self, prefs](bool value) {
                                   prefs->setValue(QStringLiteral("delivery.alarm.repeat"), value);
                                   if (self)
                                       QMetaObject::invokeMethod(self, "redraw", Qt::QueuedConnection);
                               })});
    }
    if (access.canAny({P::posView, P::kitchenDisplay, P::cashShift, P::dayEnd, P::posSettings, P::hubManage})) {
        // Asking for the connection here also makes the page follow its changes, so this happens
        // only for staff who may see the row.
        app << row(QStringLiteral("settings-row-hub-connection"),
                   {widgets::ShellGlyph::network, nullptr, QStringLiteral("Ana bilgisayar bağlantısı"), hubConnectionLabel(followConnection()),
                    nullptr, nullptr, page(QStringLiteral("settings-row-hub-connection"), QStringLiteral("Ana bilgisayar bağlantısı"))});
    }
    app << row(QStringLiteral("settings-row-version"), {widgets::ShellGlyph::settings, nullptr, QStringLiteral("Sürüm"), textOr(m_version)});
    // The options stay empty: the flag tells the sync below to make a holder for the panel instead
    // of a settings row.
    if (m_updatePanel)
        app << RowSpec {QStringLiteral("settings-row-updates"), {}, true};
    app << row(QStringLiteral("settings-row-shortcuts"),
               {widgets::ShellGlyph::keyboard, nullptr, QStringLiteral("Klavye Kısayolları"), domain::shortcutHint(), nullptr, nullptr, [self] {
                    if (!self)
                        return;
                    // The shell is looked up at the tap and may be missing, so both conditions are
                    // tested before the answer is used.
                    ui::ShellOperations* here = ui::ShellScope::maybeOf(self);
                    auto task = ui::showShortcutHelp(self, here && here->hasBothSides());
                    core::fireAndForget(std::move(task));
                }});
    group(QStringLiteral("settings-group-app"), QStringLiteral("Uygulama"), app);

    // Makes a tap handler for a path on the service's site. The path is captured by value, because
    // the handler outlives this redraw.
    const auto external = [self](const QString& path) {
        return [self, path] {
            if (self)
                ui::openOrShowAddress(self, QUrl(kServiceSite + path), QStringLiteral("Bağlantı açılamadı."));
        };
    };
    SettingsRowOptions privacy {
        widgets::ShellGlyph::eye, nullptr, QStringLiteral("Gizlilik ve KVKK"), {}, nullptr, nullptr, external(QStringLiteral("/gizlilik/divavuda"))};
    privacy.external = true;
    SettingsRowOptions support {
        widgets::ShellGlyph::messages, nullptr, QStringLiteral("Yardım Merkezi"), {}, nullptr, nullptr, external(QStringLiteral("/destek/divavuda"))};
    support.external = true;
    group(QStringLiteral("settings-group-support"), QStringLiteral("Destek ve Yasal"), {row({}, privacy), row({}, support)});

    QList<RowSpec> exit;
    // Offered without a check of rights. Offline or during a save it has no handler, so the row
    // stays visible but cannot be tapped.
    SettingsRowOptions deletion {widgets::ShellGlyph::blocked,
                                 nullptr,
                                 QStringLiteral("Hesabı Sil"),
                                 {},
                                 nullptr,
                                 nullptr,
                                 online && !m_busy ? std::function<void()>([self] {
                                     if (self)
                                         self->requestDeletion();
                                 })
                                                   : std::function<void()>()};
    deletion.danger = true;
    deletion.chevron = false;
    exit << row(QStringLiteral("settings-row-delete"), deletion);
    // Signing out goes through the shell. A draw made before the page is placed finds none and
    // leaves the row out, and the queued redraw from the constructor adds it once the shell can be
    // found.
    if (shell) {
        SettingsRowOptions signOut {widgets::ShellGlyph::logout, nullptr, QStringLiteral("Çıkış Yap"), {}, nullptr, nullptr,
                                    [shell] { shell->logout(); }};
        signOut.chevron = false;
        exit << row(QStringLiteral("settings-row-logout"), signOut);
    }
    group(QStringLiteral("settings-group-exit"), QString(), exit);

    // Groups and rows are kept by key (a row by its shape): a poll, a switch or a changed right
    // updates the rows on screen and makes only the rows that are new or changed their shape, so
    // scroll position and focus stay.
    m_groups->sync(
        groups, [](const GroupSpec& g) { return g.key + QLatin1Char('|') + g.title; },
        [](const GroupSpec& g) {
            auto* made = new SettingsGroup(g.title);
            made->setObjectName(g.key);
            return made;
        },
        [this](SettingsGroup& shown, const GroupSpec& g) {
            QStringList keys;
            // The panel's holder has the panel's address in its key, so setting another panel
            // gives a new key and a new holder, while the same panel keeps its place. Other rows
            // are keyed by their shape.
            for (const RowSpec& r : g.rows)
                keys << (r.updates ? QStringLiteral("updates|") + QString::number(reinterpret_cast<quintptr>(m_updatePanel.data()))
                                   : SettingsRow::shapeOf(r.key, r.options));
            QSet<QWidget*> made; // rows made now are drawn already
            shown.syncRows(
                keys,
                [&](int i) -> QWidget* {
                    const RowSpec& r = g.rows[i];
                    if (r.updates) {
                        // The update panel follows the update checker by itself: it moves into
                        // its holder once and stays there.
                        auto* holder = new QWidget();
                        holder->setObjectName(QStringLiteral("settings-row-updates"));
                        auto* holderLayout = new QVBoxLayout(holder);
                        holderLayout->setContentsMargins(0, 0, 0, 0);
                        // Adding the panel to this layout also moves it from the page to the
                        // holder, so from here on it lives and dies with the holder.
                        holderLayout->addWidget(m_updatePanel);
                        // Undoes the hiding done when the panel was set.
                        m_updatePanel->show();
                        made.insert(holder);
                        return holder;
                    }
                    auto* fresh = new SettingsRow(r.options);
                    if (!r.key.isEmpty())
                        fresh->setObjectName(r.key);
                    made.insert(fresh);
                    return fresh;
                },
                [&](int i, QWidget& kept) {
                    const RowSpec& r = g.rows[i];
                    // The panel's holder must be skipped here, as it is a plain widget and the
                    // cast below would be wrong for it.
                    if (made.contains(&kept) || r.updates)
                        return;
                    static_cast<SettingsRow&>(kept).refresh(r.options);
                });
        });
}

void SettingsView::setUndeliverableReturn(bool value)
{
    auto task = runUndeliverable(QPointer<SettingsView>(this), value);
    core::fireAndForget(std::move(task));
}

// Saves the switch's new value. The busy flag is set before the first wait, so a second call
// during the save returns at once and no two saves overlap.
QCoro::Task<> SettingsView::runUndeliverable(QPointer<SettingsView> self, bool value)
{
    if (!self || self->m_busy)
        co_return;
    self->m_busy = true;
    // Queued, because this part still runs inside the switch's toggled signal and a direct redraw
    // would change that switch under it.
    QMetaObject::invokeMethod(self, "redraw", Qt::QueuedConnection);
    // Taken before the wait: afterwards the page may be gone and its members can no longer be
    // reached. The workspace itself must stay alive for the whole request.
    cloud::Workspace* workspace = &self->m_workspace;
    try {
        Json body = Json::object();
        body["returnUndeliverableToRestaurant"] = value;
        // Names the state of the record this change was based on, so that the receiving side can
        // notice that the record has changed since.
        body["expectedUpdatedAt"] = workspace->restaurant().updatedAt;
        auto write = workspace->mutate(workspace->root() + QStringLiteral("/delivery-settings"), body, QStringLiteral("PATCH"));
        const Json answer = co_await std::move(write);
        if (self)
            workspace->applyRestaurant(answer);
    } catch (...) {
        // The failure is shown on the page, so it is shown only if the page still exists. The
        // switch needs no correction of its own, because the redraw below returns it to the stored
        // value.
        if (self)
            ui::showToast(self, core::reportFailure(u"delivery settings save"), ui::StatusTone::danger);
    }
    if (self) {
        // Reached after success and after failure. If the flag stayed set, the return switch, the
        // password row and the deletion row would remain locked.
        self->m_busy = false;
        self->redraw();
    }
}

void SettingsView::editRestaurant()
{
    auto task = runEditRestaurant(QPointer<SettingsView>(this));
    core::fireAndForget(std::move(task));
}

// Opens the fields dialog with the current name and phone and leaves the saving to its callback.
// The restaurant is copied, so a change that arrives while the dialog is being set up cannot mix
// two states.
QCoro::Task<> SettingsView::runEditRestaurant(QPointer<SettingsView> self)
{
    if (!self)
        co_return;
    cloud::Workspace* workspace = &self->m_workspace;
    const cloud::Restaurant restaurant = workspace->restaurant();
    ui::FieldsRequest request;
    request.title = QStringLiteral("Divavuda Bilgileri");
    ui::EntryField name;
    name.key = QStringLiteral("name");
    name.label = QStringLiteral("Divavuda Adı");
    name.initial = restaurant.name;
    name.minLength = 2;
    name.maxLength = 160;
    ui::EntryField phone;
    phone.key = QStringLiteral("phone");
    phone.label = QStringLiteral("Telefon");
    phone.initial = restaurant.phone;
    phone.minLength = 7;
    phone.maxLength = 24;
    phone.optional = true;
    request.fields = {name, phone};
    // Fixed when the dialog opens, not when it is saved: the request then names the record the
    // user was looking at, even if a newer one has arrived in the meantime.
    const Json updatedAt = restaurant.updatedAt;
    // This lambda is no coroutine itself; it fills the body and returns the task of saveProfile,
    // which has its own copies of the arguments. Turning it into a coroutine would make its
    // captures depend on the lambda object staying alive during the wait.
    request.onSave = [workspace, updatedAt](Json values) -> QCoro::Task<std::optional<Json>> {
        Json body = Json::object();
        body["expectedUpdatedAt"] = updatedAt;
        body["name"] = core::field(values, "name");
        const QString phoneText = core::textAt(values, "phone");
        if (!phoneText.isEmpty())
            body["phone"] = core::toStd(phoneText);
        return saveProfile(workspace, std::move(body));
    };
    auto editing = ui::editFields(self, request);
    co_await std::move(editing);
}

void SettingsView::changePassword()
{
    // The row's handler dates from the last redraw, so the busy state is checked again at the tap.
    if (m_busy)
        return;
    auto task = runChangePassword(QPointer<SettingsView>(this));
    core::fireAndForget(std::move(task));
}

namespace {

// Runs as the save step of the password dialog. Failures leave it as exceptions, both the local
// check and a refused request, so that success is the one case that returns a value.
QCoro::Task<std::optional<Json>> savePassword(QPointer<SettingsView> page, cloud::Api* api, Json values)
{
    const QString current = core::textAt(values, "currentPassword");
    const QString fresh = core::textAt(values, "newPassword");
    const QString repeated = core::textAt(values, "repeatPassword");
    // Checked before anything is sent: a new password that breaks the rules, or does not match its
    // repetition, costs no request.
    if (const auto problem = cloud::newPasswordProblem(fresh, repeated))
        throw core::ApiException(*problem);
    auto change = api->changePassword(current, fresh);
    const std::optional<QString> message = co_await std::move(change);
    // The message appears on the page and not in the dialog. The server's own text is preferred,
    // with a fixed sentence when it sends none. The page may have gone during the request, but the
    // password is changed all the same.
    if (page)
        ui::showToast(page, message.value_or(QStringLiteral("Şifreniz değiştirildi.")), ui::StatusTone::success);
    co_return Json(true);
}

// Sends the deletion request and then signs out, in that order, since the request needs the
// session. If the request throws, the sign-out is not reached and the user stays signed in.
QCoro::Task<std::optional<Json>> saveDeletion(cloud::Workspace* workspace, cloud::Api* api, Json values)
{
    // Surrounding spaces are forgiven but the letters must match exactly, including the dotted
    // capital: sil and SIL are both refused.
    if (core::textAt(values, "confirmation").trimmed() != QStringLiteral("SİL"))
        throw core::ApiException(QStringLiteral("Onay alanına SİL yazın."));
    Json body = Json::object();
    body["confirmed"] = true;
    auto write = workspace->mutate(QStringLiteral("/account/deletion-requests"), body, QStringLiteral("POST"));
    co_await std::move(write);
    auto signOut = api->logout();
    co_await std::move(signOut);
    co_return Json(true);
}

} // namespace

QCoro::Task<> SettingsView::runChangePassword(QPointer<SettingsView> self)
{
    if (!self)
        co_return;
    // Fetched before the dialog opens, so that the save does not have to go through a page that
    // may be gone by then.
    cloud::Api* api = &self->m_workspace.api();
    ui::FieldsRequest request;
    request.title = QStringLiteral("Şifre Değiştir");
    request.action = QStringLiteral("Şifreyi değiştir");
    request.detail = QStringLiteral("En az 8 karakter.");
    // Describes one password field: hidden while typing, and with its spaces kept, because a space
    // at either end can be part of a password and trimming would change it.
    const auto hidden = [](const char* key, const char* label, int min) {
        ui::EntryField field;
        field.key = QString::fromLatin1(key);
        field.label = QString::fromUtf8(label);
        field.minLength = min;
        field.maxLength = 128;
        field.obscure = true;
        field.keepSpaces = true;
        return field;
    };
    // The current password needs just one character, so that one which does not meet today's
    // minimum can still be entered. The minimum of 8 applies to the new one and its repetition.
    request.fields = {hidden("currentPassword", "Mevcut Şifre", 1), hidden("newPassword", "Yeni Şifre", 8),
                      hidden("repeatPassword", "Yeni Şifre (Tekrar)", 8)};
    request.onSave = [self, api](Json values) { return savePassword(self, api, std::move(values)); };
    auto editing = ui::editFields(self, request);
    co_await std::move(editing);
}

void SettingsView::requestDeletion()
{
    // As with the password row, the tap may come from a handler made before a save began.
    if (m_busy)
        return;
    auto task = runDeletion(QPointer<SettingsView>(this));
    core::fireAndForget(std::move(task));
}

// Asks twice: first a plain confirmation, then a field in which the word has to be typed. Nothing
// is sent until the second dialog is saved, so leaving either one changes nothing.
QCoro::Task<> SettingsView::runDeletion(QPointer<SettingsView> self)
{
    if (!self)
        co_return;
    ui::ConfirmRequest ask;
    ask.title = QStringLiteral("Hesabı Sil");
    ask.body = QStringLiteral("Erişiminiz hemen kapanır. Kayıtlar yasal saklama süreleri boyunca tutulur.");
    ask.action = QStringLiteral("Devam et");
    ask.danger = true;
    auto asking = ui::DialogService::current().confirm(self, ask);
    const bool confirmed = co_await std::move(asking);
    // The page can be destroyed while the question is open, so the pointer is tested again before
    // the workspace is read from it.
    if (!confirmed || !self)
        co_return;
    cloud::Workspace* workspace = &self->m_workspace;
    cloud::Api* api = &workspace->api();
    ui::FieldsRequest request;
    request.title = QStringLiteral("Hesap Silmeyi Onaylayın");
    request.action = QStringLiteral("Silme talebi gönder");
    ui::EntryField confirmation;
    confirmation.key = QStringLiteral("confirmation");
    confirmation.label = QStringLiteral("Onay İçin SİL Yazın");
    // These limits check the length only. Whether the right word was typed is decided in
    // saveDeletion.
    confirmation.minLength = 1;
    confirmation.maxLength = 500;
    request.fields = {confirmation};
    request.onSave = [workspace, api](Json values) { return saveDeletion(workspace, api, std::move(values)); };
    auto editing = ui::editFields(self, request);
    co_await std::move(editing);
}

} // namespace features::settings
