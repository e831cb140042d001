/*
 * Assembles the desktop shell from its session, messages, alerts, pages and frame, and keeps them
 * in step with the user's side, the chosen destination and the window's width. Little is stored:
 * the preferred side, the destination chosen on each side and the sides visited so far; the domain
 * functions work out from these and the user's rights what is shown. A change writes that state
 * and calls `rebuild`, which publishes the values for the pages, keeps or drops the side pages,
 * refreshes the frame and emits `rebuilt`. `go` is asynchronous, because the page that gives way
 * may refuse. Hooks given to the helpers reach the shell through a QPointer, and `m_closed` marks
 * the start of the close-down.
 */
#include "shell/desktop_shell.h"

#include "base/async.h"
#include "base/preferences.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/delivery_alerts.h"
#include "pos/client/pos_store.h"
#include "pos/widgets/pos_feedback.h"
#include "pos/widgets/pos_routes.h"
#include "shell/broadcast_popup.h"
#include "shell/shell_alert_routing.h"
#include "shell/shell_badges.h"
#include "shell/shell_commands.h"
#include "shell/shell_destinations.h"
#include "shell/shell_features.h"
#include "shell/shell_frame.h"
#include "shell/shell_frame_presenter.h"
#include "shell/shell_messages.h"
#include "shell/shell_page_factory.h"
#include "shell/shell_pos_workspace.h"
#include "shell/shell_record_opener.h"
#include "shell/shell_side_page.h"
#include "shell/shell_sign_out.h"
#include "ui/floating_children.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/toasts.h"
#include "widgets/pos_scopes.h"
#include "widgets/shell_destination.h"
#include "widgets/shell_pages.h"

#include <QScopeGuard>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace shell {

using domain::ShellDestination;
using domain::ShellSide;
using D = domain::ShellDestination;

namespace {

// The side is stored per user: its value is read and rewritten together with the user's id. The
// width of the navigation is one value for whoever uses these preferences.
const QString kSideKey = QStringLiteral("shell.side");
const QString kNavWideKey = QStringLiteral("shell.nav.wide");

} // namespace

// ----- the shell -------------------------------------------------------------------------

DesktopShell::DesktopShell(cloud::Api& api, core::Preferences& preferences, QWidget* parent)
    : DesktopShell(api, nullptr, preferences, Options {}, parent)
{
}

DesktopShell::DesktopShell(cloud::Api& api, core::Preferences& preferences, Options options, QWidget* parent)
    : DesktopShell(api, nullptr, preferences, std::move(options), parent)
{
}

DesktopShell::DesktopShell(cloud::Api& api, domain::DesktopUpdates* updates, core::Preferences& preferences, Options options, QWidget* parent)
    : QWidget(parent)
    , m_api(api)
    , m_preferences(preferences)
    , m_updates(updates)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("desktop-shell"));
    m_navWide = m_preferences.value(kNavWideKey, false).toBool();

    // Start-up, in this order (the services' steps are the session's).
    // 1.-2. The workspace, then the point-of-sale connection of this session with its print bridge.
    ShellSession::Options sessionOptions;
    sessionOptions.startWorkspace = m_options.startWorkspace;
    sessionOptions.workspace = m_options.workspace;
    sessionOptions.posConnection = m_options.posConnection;
    sessionOptions.desktopHost = m_options.desktopHost;
    m_session = std::make_unique<ShellSession>(api, m_preferences, std::move(sessionOptions));
    connect(m_session.get(), &ShellSession::changed, this, [this] {
        if (!m_closed)
            rebuild();
    });
    // The messages panel's state (the alerts ask whether messages are in view from now on).
    const QPointer<DesktopShell> self(this);
    ShellMessages::Hooks messageHooks;
    messageHooks.changed = [self] {
        if (self)
            self->rebuild();
    };
    // `go` does not rebuild when the messages page is already the selected one, so the rebuild is
    // asked for here in any case.
    messageHooks.expand = [self] {
        if (!self)
            return;
        core::fireAndForget(self->go(D::messages));
        if (self)
            self->rebuild();
    };
    m_messages = new ShellMessages(workspace(), m_preferences, std::move(messageHooks), this);
    m_records = new ShellRecordOpener(*this);

    // 3. The side this user chose last time.
    if (const auto user = userId())
        m_storedSide = domain::storedSideOf(m_preferences.value(kSideKey).toString(), *user);

    // 4.-8. The delivery alerts with their navigation (published as the live instance), the
    // notification sound of realtime events, the alerts' start before the workspace loads, and
    // receipt printing on desktop hosts.
    ShellAlertRouting::Inputs routing;
    routing.shell = this;
    routing.open = [self] { return self && !self->m_closed; };
    routing.workspace = &workspace();
    routing.alerts = [self] { return self ? self->alerts() : nullptr; };
    routing.can = [self](ShellDestination d) { return self && self->can(d); };
    routing.go = [self](ShellDestination d) { return self->go(d); };
    routing.openOrder = [self](Json order) { return self->openOrder(std::move(order)); };
    routing.openMessages = [self](std::optional<QString> orderId) {
        if (self)
            self->openMessages(std::move(orderId));
    };
    routing.openAnnouncements = [self] {
        if (self)
            self->openMessagesTab(std::nullopt, 1);
    };
    // Made before the services start, since the session receives the routing's actions in its
    // context.
    m_alertRouting = new ShellAlertRouting(std::move(routing), this);
    ShellSession::Context sessionContext;
    sessionContext.messagesVisible = [self] { return self && self->messagesVisible(); };
    sessionContext.alertActions = m_alertRouting->actions();
    sessionContext.showPrintFailure = [self](const QString& text) {
        if (self && !self->m_closed)
            ui::showToast(self, text, ui::StatusTone::danger);
    };
    m_session->startServices(std::move(sessionContext));
    connect(m_session.get(), &ShellSession::alertsChanged, this, [this] { alertsChanged(); });

    ShellSignOut::Inputs signOut;
    signOut.shell = this;
    signOut.shown = [self] { return self && !self->m_closed && self->isVisible(); };
    signOut.canLeave = [self](ShellSide side) { return self->canLeave(side); };
    signOut.online = [self] { return self && self->workspace().online(); };
    signOut.session = m_session.get();
    signOut.api = &m_api;
    m_signOut = new ShellSignOut(std::move(signOut), this);

    // 9. The shell's keys.
    m_commands = new ShellCommands(*this);

    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    m_sides = new QStackedWidget(this);
    // `attachBroadcastPopup` looks the stack up by this name. Under another name it would find
    // nothing and lay the popup over the whole shell instead of the page area.
    m_sides->setObjectName(QStringLiteral("shell-sides"));
    // The announcement floats over the pages here; assistive tools must reach it too.
    ui::exposeFloatingChildren(m_sides);
    m_shellScope = new ui::ShellScope(this, this);
    m_accessScope = new ui::StaffAccessScope(this, access());
    new widgets::PosConnectionScope(this, posConnection());
    // What the point-of-sale screens open of one another.
    new pos::kit::PosRoutes(this, posRouteTable());
    // The hub's print failures become toasts with a retry while the shell lives.
    new pos::kit::PosPrintFailureToasts(this, posStore());
    // Starts empty; `publishScopes` fills it at the start of each rebuild, before any side page is
    // made.
    m_pagesScope = new widgets::ShellPages(this, {});

    // The user id is taken once, here. The store, the rights and the layout are handed over as
    // functions instead, so a page that asks later gets the answer of that moment.
    ShellPageFactory::Inputs pages;
    pages.api = &m_api;
    pages.workspace = &workspace();
    pages.preferences = &m_preferences;
    pages.updates = m_updates;
    pages.pages = m_pagesScope;
    pages.receipts = receiptPrinting();
    pages.userId = userId();
    pages.messageDrafts = m_messages->drafts();
    pages.posStore = [self] { return self ? self->posStore() : nullptr; };
    pages.go = [self](ShellDestination d) {
        if (self)
            core::fireAndForget(self->go(d), QStringLiteral("go to ") + domain::destinationName(d));
    };
    pages.can = [self](ShellDestination d) { return self && self->can(d); };
    pages.salonShown = [self] { return self && !self->m_closed && self->side() == ShellSide::salon; };
    pages.compact = [self] { return self && self->compact(); };
    pages.refresh = [self] {
        if (self)
            self->refresh();
    };
    pages.openHubAdmin = [self] {
        if (self)
            core::fireAndForget(self->openHubAdmin(), QStringLiteral("hub setup"));
    };
    m_pageFactory = std::make_unique<ShellPageFactory>(std::move(pages));

    ShellBadges::Inputs badges;
    // The badges keep this bare pointer. That holds because the destructor drops the badges while
    // the page factory still exists; the factory must not be replaced or freed before them.
    const ShellPageFactory* factory = m_pageFactory.get();
    badges.context = [factory] { return factory->countingContext(); };
    badges.can = [self](ShellDestination d) { return self && self->can(d); };
    badges.unseenOrders = [self] { return self ? self->alerts()->unseenOrderCount() : 0; };
    m_badges = std::make_unique<ShellBadges>(std::move(badges));
    m_framePresenter = std::make_unique<ShellFramePresenter>(*m_session, m_api, *m_badges, *m_messages);
    m_frame = new ShellFrame(this, m_root, m_sides, m_framePresenter->withReaders(frameActions()));

    // What each destination runs beside its page for the whole session (toasts, watchers).
    registerShellDestinations();
    // The destinations have to be registered before the loop reads them. `runGo` and `canLeave`
    // look them up in the same registry later.
    const widgets::DestinationContext context = m_pageFactory->pageContext();
    for (const widgets::ShellDestinationEntry& entry : widgets::DestinationRegistry::instance().entries()) {
        if (entry.attach)
            entry.attach(this, context);
    }
    // The badges that follow the point-of-sale store: the frame learns of a changed count.
    m_badges->followStore(
        posStore(), [self] { return self && !self->m_closed && !self->m_rebuilding && self->m_frame->built(); },
        [self] {
            // A changed count concerns only the frame, so the pages are left alone. The condition
            // above holds it back during a rebuild, which ends by refreshing the frame anyway.
            if (self)
                self->rebuildFrame();
        });
    // The order dialog's "Mesajlar": the shell's panel, a phone page, or a dialog outside it.
    installOrderMessagesOpener(this, &workspace(), m_messages->drafts());
    rebuild();
    // Comes after the first build, so the popup is placed over pages that already exist. From then
    // on it follows the `rebuilt` signal to return to the top.
    attachBroadcastPopup(*this);

    // 10.-11. The workspace's first refresh, poll and stream; the point-of-sale configuration.
    m_session->startLoading();
}

DesktopShell::~DesktopShell()
{
    // Close-down, in this order.
    m_closed = true;
    // The shell's own hooks: the keys, the order dialog's messages and the requests to pages.
    m_commands->stop();
    clearOrderMessagesOpener();
    m_records->clear();
    // Cut before the session is disposed of, so that signals sent while it winds down cannot start
    // a rebuild.
    disconnect(m_session.get(), nullptr, this, nullptr);
    // The session's services, in their order (the workspace first stops telling of changes).
    m_session->dispose();
    // Pages may still read the workspace and the services while they are destroyed: they go
    // first, then the services, while the workspace they hold on to still exists.
    delete m_sides;
    // These are children of the shell, and Qt would delete them only in the base destructor, after
    // the shell's own members are gone. Deleting them by hand keeps the session alive for them.
    delete m_messages;
    delete m_frame;
    // The presenter was given the session and the badges by reference, so it goes before both.
    m_framePresenter.reset();
    m_badges.reset();
    m_session.reset();
}

core::StaffAccess DesktopShell::access() const
{
    return m_session->access();
}

bool DesktopShell::can(ShellDestination d) const
{
    return m_session->can(d);
}

std::optional<QString> DesktopShell::userId() const
{
    // Answers without a session too. `access` and `can` have no such check and need the session to
    // exist.
    return m_session ? m_session->userId() : std::nullopt;
}

std::vector<ShellSide> DesktopShell::sides() const
{
    return domain::shellSidesOf(access());
}

ShellSide DesktopShell::side() const
{
    // The stored side is only a preference: the rights and the active tables are weighed in at
    // each call, so the answer can change without anything being written here.
    return domain::currentSide(access(), m_storedSide, hasActiveTables());
}

ShellDestination DesktopShell::selectedOn(ShellSide side) const
{
    const auto it = m_selectedBySide.find(side);
    // A side where nothing was chosen yet passes no stored value, which leaves the choice to the
    // domain. The same happens once `runGo` has erased an entry.
    const std::optional<ShellDestination> stored = it == m_selectedBySide.end() ? std::nullopt : std::optional(it->second);
    return domain::selectedOn(access(), side, stored, hasActiveTables());
}

bool DesktopShell::compact() const
{
    // A value fixed in the options wins over the measured layout.
    if (m_options.compact)
        return *m_options.compact;
    return ui::layoutClassOf(this) == ui::LayoutClass::compact;
}

void DesktopShell::rememberSide(ShellSide side)
{
    const auto user = userId();
    if (!user)
        return;
    m_preferences.setValue(kSideKey, domain::rememberSide(m_preferences.value(kSideKey).toString(), *user, side));
}

void DesktopShell::setSide(ShellSide target)
{
    // A side the user does not have is ignored, so a stale request cannot store it.
    const auto all = sides();
    if (std::find(all.begin(), all.end(), target) == all.end())
        return;
    if (target != side()) {
        m_storedSide = target;
        rememberSide(target);
        rebuild();
    }
    // Showing the orders page counts as seeing the new orders. This runs even when the side did
    // not change, so asking for the side again also clears them.
    if (target == ShellSide::paket && selectedOn(ShellSide::paket) == D::orders)
        alerts()->acknowledgeSeen();
}

void DesktopShell::toggleSide()
{
    if (hasBothSides())
        setSide(domain::otherSide(side()));
}

// Differs from `setSide` in that the unseen orders stay unacknowledged.
void DesktopShell::showPaket()
{
    const auto all = sides();
    if (side() != ShellSide::paket && std::find(all.begin(), all.end(), ShellSide::paket) != all.end()) {
        m_storedSide = ShellSide::paket;
        rememberSide(ShellSide::paket);
        rebuild();
    }
}

QCoro::Task<> DesktopShell::go(ShellDestination d)
{
    return runGo(QPointer<DesktopShell>(this), d);
}

// Works on a guarded pointer instead of `this`, because the wait for the page's answer may outlast
// the shell.
QCoro::Task<> DesktopShell::runGo(QPointer<DesktopShell> self, ShellDestination d)
{
    if (!self || !self->can(d))
        co_return;
    const ShellSide current = self->side();
    // A destination without a side of its own opens on the side shown now.
    const ShellSide target = domain::destinationSide(d).value_or(current);
    // Entered for a new side or a new page. If d is already selected on the other side, only the
    // side switches: `replaced` equals d, so no page is asked.
    if (target != current || d != self->selectedOn(target)) {
        // The page that gives way on the target side is asked first (unsent input is lost with it).
        if (const ShellDestination replaced = self->selectedOn(target); replaced != d) {
            auto ask = self->canLeave(target);
            const bool leave = co_await std::move(ask);
            if (!leave)
                co_return;
        }
        // The answer may have taken a while, for instance if the page asked the user, so the shell
        // is checked again before anything is written.
        if (!self || self->m_closed)
            co_return;
        // Clears what the record opener still holds before the rebuild, because `publishScopes`
        // passes that on to the pages.
        self->m_records->clear();
        // A shared destination is remembered on one side at a time. If the salon side had d chosen
        // and it now opens on the paket side, the salon entry is erased and the domain chooses
        // what that side shows next.
        if (domain::isShared(d)) {
            const ShellSide other = domain::otherSide(target);
            const auto it = self->m_selectedBySide.find(other);
            if (it != self->m_selectedBySide.end() && it->second == d)
                self->m_selectedBySide.erase(it);
        }
        self->m_selectedBySide[target] = d;
        // Set even when the side stays the same, since `side()` may have got there without a
        // stored choice. The preferences are written only on a real switch.
        self->m_storedSide = target;
        if (target != current)
            self->rememberSide(target);
        self->rebuild();
    } else if (const widgets::ShellDestinationEntry* entry = widgets::DestinationRegistry::instance().find(d); entry && entry->chosenAgain) {
        // The page is already shown, so nothing is rebuilt; the destination may still react in its
        // own way to being chosen again.
        entry->chosenAgain(self->pageOf(target));
    }
    if (d == D::orders)
        self->alerts()->acknowledgeSeen();
}

QCoro::Task<bool> DesktopShell::canLeave(ShellSide side)
{
    const widgets::ShellDestinationEntry* entry = widgets::DestinationRegistry::instance().find(selectedOn(side));
    QWidget* page = pageOf(side);
    // A side whose page was not made yet, or whose destination has no such hook, has nothing to
    // ask and may be left at once.
    if (!entry || !entry->canLeave || !page)
        return alwaysLeave();
    return entry->canLeave(page);
}

// A yes in the form of a task: `canLeave` is not a coroutine itself, yet has to return a task on
// each path.
QCoro::Task<bool> DesktopShell::alwaysLeave()
{
    co_return true;
}

void DesktopShell::navigate(int page)
{
    // An index that maps to no destination is ignored.
    if (const auto d = domain::fromLegacyIndex(page)) {
        auto task = go(*d);
        core::fireAndForget(std::move(task));
    }
}

void DesktopShell::choose(ShellSide side, ShellDestination d)
{
    // Sets the choice directly: unlike `go`, it asks no page, leaves the current side as it is and
    // does not acknowledge orders.
    m_selectedBySide[side] = d;
    rebuild();
}

void DesktopShell::callCourier(std::optional<QString> customerId)
{
    m_records->callCourier(std::move(customerId));
}

void DesktopShell::openMessages(std::optional<QString> orderId)
{
    openMessagesTab(std::move(orderId), std::nullopt);
}

void DesktopShell::openMessagesTab(std::optional<QString> orderId, std::optional<int> tab)
{
    // Without a tab number the choice is left to the record opener; the announcement hooks pass 1.
    m_records->openMessagesTab(std::move(orderId), tab);
}

void DesktopShell::openOrderRecord(const Json& order)
{
    auto task = openOrder(order);
    core::fireAndForget(std::move(task), QStringLiteral("open order"));
}

QCoro::Task<> DesktopShell::openOrder(Json order)
{
    return m_records->openOrder(std::move(order));
}

void DesktopShell::openMarketplaceSettings(const QString& connectionId)
{
    m_records->openMarketplaceSettings(connectionId);
}

void DesktopShell::closeMessages()
{
    m_messages->setOpen(false);
    rebuild();
}

void DesktopShell::toggleMessages()
{
    if (!can(D::messages))
        return;
    // A compact layout has no room for the panel and goes to the full page. On the paket side the
    // panel opens or closes beside the page; from the other side the request goes to the record
    // opener.
    if (compact()) {
        auto task = go(D::messages);
        core::fireAndForget(std::move(task));
    } else if (side() == ShellSide::paket) {
        m_messages->setOpen(!m_messages->open());
        rebuild();
    } else {
        openMessages(std::nullopt);
    }
}

bool DesktopShell::messagesVisible() const
{
    if (m_closed || side() != ShellSide::paket || !routeOnTop())
        return false;
    // The panel may still be marked open after the window has become compact, where it does not
    // count as seen; there only the messages page does.
    return selectedOn(ShellSide::paket) == D::messages || (m_messages->open() && !compact());
}

void DesktopShell::alertsChanged()
{
    if (m_closed)
        return;
    if (!m_rebuilding) {
        rebuild();
        return;
    }
    // A change that arrives while the shell is being built waits for that build to end.
    if (m_rebuildQueued)
        return;
    // The flag folds several changes into one rebuild: three that arrive during one build queue a
    // single call, which runs from the event loop after that build has returned.
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildQueued = false;
            if (!m_closed)
                rebuild();
        },
        Qt::QueuedConnection);
}

pos::client::PosStore* DesktopShell::posStore() const
{
    // A store provided above the shell takes precedence over the session's own.
    if (pos::client::PosStore* above = widgets::PosStoreScope::maybeOf(parentWidget()))
        return above;
    return m_session->posStore();
}

void DesktopShell::refresh()
{
    auto task = workspace().refresh();
    core::fireAndForget(std::move(task), QStringLiteral("refresh"));
}

void DesktopShell::setNavWide(bool wide)
{
    m_navWide = wide;
    m_preferences.setValue(kNavWideKey, wide);
    rebuild();
}

void DesktopShell::logout()
{
    m_signOut->logout();
}

// ----- keys ----------------------------------------------------------------------------------

bool DesktopShell::routeOnTop() const
{
    if (m_closed || !isVisible())
        return false;
    if (ui::Navigator* navigator = ui::Navigator::of(this)) {
        ui::Route* top = navigator->top();
        // A route on top whose view does not contain the shell covers it.
        if (top && top->view() && !holdsWidget(top->view(), this))
            return false;
    }
    // Modals opened over the window without a navigator lie beside the shell.
    for (const QObject* child : window()->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        // Only a visible child that belongs to a route and does not contain the shell counts as a
        // modal; other floating widgets leave the shell on top.
        if (widget && widget->isVisible() && !holdsWidget(widget, this) && ui::enclosingRoute(widget))
            return false;
    }
    return true;
}

// ----- building --------------------------------------------------------------------------------

void DesktopShell::publishScopes()
{
    m_accessScope->setAccess(access());
    // Made anew from the current state at each rebuild rather than edited, so nothing from an
    // earlier state stays behind by accident.
    widgets::ShellPages::Values values;
    values.workspace = &workspace();
    values.preferences = &m_preferences;
    values.updates = m_updates;
    m_records->fill(values);
    const QPointer<DesktopShell> self(this);
    values.callCourier = [self](std::optional<QString> customerId) {
        if (self)
            self->callCourier(std::move(customerId));
    };
    values.afterManualOrder = [self] {
        if (self)
            self->m_records->afterManualOrder();
    };
    m_pagesScope->setValues(std::move(values));
}

QWidget* DesktopShell::pageOf(ShellSide side) const
{
    // Null for a side that was never visited or whose page `rebuild` has deleted, so callers must
    // check it.
    const auto it = m_sideViews.find(side);
    if (it == m_sideViews.end() || !it->second)
        return nullptr;
    return it->second;
}

QCoro::Task<std::optional<QVariant>> DesktopShell::openHubAdmin()
{
    return openHubAdminPage(this, workspace());
}

void DesktopShell::rebuild()
{
    // Services may notify while the shell is still being made: the first build comes after them.
    if (m_closed || !m_sides || !m_frame)
        return;
    // While this is set, `alertsChanged` queues its rebuild and the badges hold back theirs. The
    // scope guard clears it on every way out, exceptions included.
    m_rebuilding = true;
    const auto done = qScopeGuard([this] { m_rebuilding = false; });
    publishScopes();

    // Side pages: the current side, and each other visited side the user still has.
    const ShellSide current = side();
    // A side gets its page on the first visit and keeps it, so coming back finds the page as it
    // was. A user with both sides who starts on salon has one page; after a look at paket there
    // are two.
    m_visitedSides.insert(current);
    const auto userSides = sides();
    for (ShellSide s : {ShellSide::salon, ShellSide::paket}) {
        const bool has = std::find(userSides.begin(), userSides.end(), s) != userSides.end();
        const bool keep = s == current || (m_visitedSides.count(s) && has);
        // A reference into the map, so assigning to `view` stores the new page there. A side seen
        // for the first time starts as a null pointer.
        QPointer<ShellSidePage>& view = m_sideViews[s];
        if (!keep) {
            // Reached when the user lost the side or never opened it; deleting null does nothing.
            // The QPointer clears itself, so the page is made afresh should the right come back.
            delete view.data();
            continue;
        }
        if (!view) {
            view = new ShellSidePage(s, *m_pageFactory, m_sides);
            m_sides->addWidget(view);
        }
        // The page is made again only when the destination or what stands in its place changed.
        view->showDestination(selectedOn(s));
    }
    // Comes after the loop, which has made the page of the current side if it was missing.
    if (QWidget* shown = m_sideViews[current])
        m_sides->setCurrentWidget(shown);
    rebuildFrame();
    Q_EMIT rebuilt();
}

void DesktopShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout class follows the window's width.
    const bool nowCompact = compact();
    // Rebuilds only when the layout crosses between compact and wide, not at each step of a drag.
    // Before the frame is built there is no earlier layout to compare with.
    if (m_frame && m_frame->built() && m_frame->shownCompact() != nowCompact)
        rebuild();
}

void DesktopShell::rebuildFrame()
{
    // Gathers everything the frame needs in one go and touches no page, which makes it cheap
    // enough for a changed badge count.
    ShellFramePresenter::Navigation navigation;
    navigation.compact = compact();
    navigation.layoutClass = ui::layoutClassOf(this);
    navigation.windowWidth = window()->width();
    navigation.navWide = m_navWide;
    navigation.side = side();
    navigation.page = selectedOn(navigation.side);
    m_frame->show(m_framePresenter->view(navigation));
}

FrameActions DesktopShell::frameActions()
{
    const QPointer<DesktopShell> self(this);
    FrameActions actions;
    actions.setSide = [self](ShellSide s) {
        if (self)
            self->setSide(s);
    };
    actions.go = [self](ShellDestination d) {
        // The frame has nobody to wait for the task, so it runs on by itself, and a refusal by the
        // current page simply leaves things as they are.
        if (self)
            core::fireAndForget(self->go(d));
    };
    actions.setNavWide = [self](bool wide) {
        if (self)
            self->setNavWide(wide);
    };
    actions.toggleMessages = [self] {
        if (self)
            self->toggleMessages();
    };
    actions.closeMessages = [self] {
        if (self)
            self->closeMessages();
    };
    actions.openAnnouncements = [self] {
        if (self)
            self->openMessagesTab(std::nullopt, 1);
    };
    actions.callCourier = [self] {
        if (self)
            self->callCourier(std::nullopt);
    };
    actions.openPalette = [self] {
        if (self)
            self->m_commands->openPalette();
    };
    actions.openShortcuts = [self] {
        if (self)
            self->m_commands->openShortcuts();
    };
    actions.refresh = [self] {
        if (self)
            self->refresh();
    };
    actions.logout = [self] {
        if (self)
            self->logout();
    };
    return actions;
}

} // namespace shell
