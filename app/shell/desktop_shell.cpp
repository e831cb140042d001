#include "shell/desktop_shell.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/day_input.h"
#include "base/preferences.h"
#include "base/timer.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/delivery_alerts.h"
#include "domain/home_status.h"
#include "domain/notification_audio.h"
#include "domain/order_facts.h"
#include "domain/updates/desktop_updates.h"
#include "platform/host_os.h"
#include "pos/client/pos_store.h"
#include "pos/client/pos_workspace.h"
#include "pos/print_bridge/print_bridge_controller.h"
#include "pos/widgets/pos_banners.h"
#include "pos/widgets/pos_feedback.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_routes.h"
#include "printing/receipt_printing.h"
#include "shell/broadcast_popup.h"
#include "shell/command_palette.h"
#include "shell/shell_commands.h"
#include "shell/shell_destinations.h"
#include "shell/shell_features.h"
#include "shell/shell_frame.h"
#include "shell/shell_messages.h"
#include "shell/shell_pos_workspace.h"
#include "ui/buttons.h"
#include "ui/center_brand.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/floating_children.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/phone.h"
#include "ui/side_panel.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/pos_scopes.h"
#include "widgets/shell_destination.h"
#include "widgets/shell_pages.h"
#include "widgets/shell_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace shell {

using core::ShellDestination;
using core::ShellSide;
using D = core::ShellDestination;
using P = core::RestaurantPermission;

namespace {

const QString kSideKey = QStringLiteral("shell.side");
const QString kNavWideKey = QStringLiteral("shell.nav.wide");

bool holdsWidget(const QWidget* ancestor, const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

/// Lets the event loop run once: what was closed is gone before the caller goes on.
class NextTurn {
public:
    NextTurn() = default;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QMetaObject::invokeMethod(qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

} // namespace

QString centerSetupNotice(const QString& centerName)
{
    return centerName + QStringLiteral(" kurulumu sürüyor.");
}

RestaurantAccessNotice::RestaurantAccessNotice(bool removed, std::function<void()> signOut, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("restaurant-access-notice"));
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("restaurant-access-panel"));
    panel->setMaximumWidth(520);
    panel->setStyleSheet(QStringLiteral("QFrame#restaurant-access-panel{border:1px solid #B42E2E;background:#FCEBEB;border-radius:%1px;}")
                             .arg(ui::currentTheme().radiusCard));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(8);
    auto* title = ui::plainLabel(removed ? QStringLiteral("Divavuda Hesabınız Silindi") : QStringLiteral("Divavudaınız Pasife Alındı"),
                             ui::appFont(16, QFont::Bold), ui::palette::danger, panel);
    title->setObjectName(QStringLiteral("restaurant-access-title"));
    column->addWidget(title);
    auto* text = ui::plainLabel(QStringLiteral("Yeni paket gelmez; pazaryeri bağlantılarınız durduruldu."), ui::appFont(13, QFont::Medium),
                            ui::palette::ink, panel);
    text->setWordWrap(true);
    column->addWidget(text);
    outer->addWidget(panel, 0, Qt::AlignHCenter);
    auto* button = new ui::AppButton(QStringLiteral("Çıkış Yap"), std::move(signOut), ui::ButtonTone::secondary, this);
    button->setObjectName(QStringLiteral("restaurant-access-logout"));
    outer->addSpacing(12);
    outer->addWidget(button, 0, Qt::AlignHCenter);
    outer->addStretch(2);
}

QCoro::Task<> showSignOutProgress(QWidget* context, std::function<QCoro::Task<>()> signOut)
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("sign-out-progress"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(14);
    row->addWidget(new ui::VelmoraLoader(28, content, QStringLiteral("Çıkış yapılıyor")));
    row->addWidget(ui::plainLabel(QStringLiteral("Çıkış yapılıyor…"), ui::appFont(14, QFont::DemiBold), ui::palette::ink, content));
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("sign-out-progress");
    options.barrierDismissible = false;
    options.canPop = [] { return false; };
    QPointer<ui::Route> route = ui::openModal(context, content, std::move(options));
    std::exception_ptr failure;
    try {
        auto task = signOut();
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (route && route->isOpen())
        route->close(std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
}

// ----- the shell -------------------------------------------------------------------------

DesktopShell::DesktopShell(core::Api& api, core::Preferences& preferences, QWidget* parent)
    : DesktopShell(api, nullptr, preferences, Options {}, parent)
{
}

DesktopShell::DesktopShell(core::Api& api, core::Preferences& preferences, Options options, QWidget* parent)
    : DesktopShell(api, nullptr, preferences, std::move(options), parent)
{
}

DesktopShell::DesktopShell(core::Api& api, core::DesktopUpdates* updates, core::Preferences& preferences, Options options,
                           QWidget* parent)
    : QWidget(parent)
    , m_api(api)
    , m_preferences(preferences)
    , m_updates(updates)
    , m_options(std::move(options))
    , m_orderToOpen(new ui::RequestValue(this))
    , m_connectionToOpen(new ui::RequestValue(this))
    , m_messagesTabRequest(new ui::RequestValue(this))
    , m_messagesOrderRequest(new ui::RequestValue(this))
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
    messageHooks.expand = [self] {
        if (!self)
            return;
        core::fireAndForget(self->go(D::messages));
        if (self)
            self->rebuild();
    };
    m_messages = new ShellMessages(workspace(), m_preferences, std::move(messageHooks), this);

    // 3. The side this user chose last time.
    if (const auto user = userId())
        m_storedSide = core::storedSideOf(m_preferences.value(kSideKey).toString(), *user);

    // 4.-8. The delivery alerts with their navigation (published as the live instance), the
    // notification sound of realtime events, the alerts' start before the workspace loads, and
    // receipt printing on desktop hosts.
    ShellSession::Context sessionContext;
    sessionContext.messagesVisible = [self] { return self && self->messagesVisible(); };
    sessionContext.alertActions = alertActions();
    sessionContext.showPrintFailure = [self](const QString& text) {
        if (self && !self->m_closed)
            ui::showToast(self, text, ui::StatusTone::danger);
    };
    m_session->startServices(std::move(sessionContext));
    connect(m_session.get(), &ShellSession::alertsChanged, this, [this] { alertsChanged(); });

    // 9. The shell's keys.
    m_commands = new ShellCommands(*this);

    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    m_sides = new QStackedWidget(this);
    m_sides->setObjectName(QStringLiteral("shell-sides"));
    // The announcement floats over the pages here; assistive tools must reach it too.
    ui::exposeFloatingChildren(m_sides);
    m_frame = new ShellFrame(this, m_root, m_sides, frameActions());
    m_shellScope = new ui::ShellScope(this, this);
    m_accessScope = new ui::StaffAccessScope(this, access());
    new pos::PosConnectionScope(this, posConnection());
    // What the point-of-sale screens open of one another.
    new pos::PosRoutes(this, posRouteTable());
    // The hub's print failures become toasts with a retry while the shell lives.
    new pos::PosPrintFailureToasts(this, posStore());
    m_pagesScope = new ui::ShellPages(this, {});
    // What each destination runs beside its page for the whole session (toasts, watchers).
    registerShellDestinations();
    const ui::DestinationContext context = pageContext();
    for (const ui::ShellDestinationEntry& entry : ui::DestinationRegistry::instance().entries()) {
        if (entry.attach)
            entry.attach(this, context);
    }
    // The badges that follow the point-of-sale store: the frame learns of a changed count.
    if (pos::PosStore* store = posStore()) {
        auto shown = std::make_shared<std::map<ShellDestination, int>>();
        connect(store, &pos::PosStore::changed, this, [this, shown] {
            if (m_closed || m_rebuilding || !m_frame->built())
                return;
            bool changed = false;
            for (const ui::ShellDestinationEntry& entry : ui::DestinationRegistry::instance().entries()) {
                if (!entry.badge || !can(entry.id))
                    continue;
                const int count = badgeOf(entry.id);
                const auto it = shown->find(entry.id);
                changed = changed || it == shown->end() || it->second != count;
                (*shown)[entry.id] = count;
            }
            if (changed)
                rebuildFrame();
        });
    }
    // The order dialog's "Mesajlar": the shell's panel, a phone page, or a dialog outside it.
    installOrderMessagesOpener(this, &workspace(), m_messages->drafts());
    rebuild();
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
    clearRequests();
    disconnect(m_session.get(), nullptr, this, nullptr);
    // The session's services, in their order (the workspace first stops telling of changes).
    m_session->dispose();
    // Pages may still read the workspace and the services while they are destroyed: they go
    // first, then the services, while the workspace they hold on to still exists.
    delete m_sides;
    delete m_messages;
    delete m_frame;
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
    return m_session ? m_session->userId() : std::nullopt;
}

std::vector<ShellSide> DesktopShell::sides() const
{
    return core::shellSidesOf(access());
}

ShellSide DesktopShell::side() const
{
    return core::currentSide(access(), m_storedSide, hasActiveTables());
}

ShellDestination DesktopShell::selectedOn(ShellSide side) const
{
    const auto it = m_selectedBySide.find(side);
    const std::optional<ShellDestination> stored = it == m_selectedBySide.end() ? std::nullopt : std::optional(it->second);
    return core::selectedOn(access(), side, stored, hasActiveTables());
}

bool DesktopShell::compact() const
{
    if (m_options.compact)
        return *m_options.compact;
    return ui::layoutClassOf(this) == ui::LayoutClass::compact;
}

void DesktopShell::rememberSide(ShellSide side)
{
    const auto user = userId();
    if (!user)
        return;
    m_preferences.setValue(kSideKey, core::rememberSide(m_preferences.value(kSideKey).toString(), *user, side));
}

void DesktopShell::setSide(ShellSide target)
{
    const auto all = sides();
    if (std::find(all.begin(), all.end(), target) == all.end())
        return;
    if (target != side()) {
        m_storedSide = target;
        rememberSide(target);
        rebuild();
    }
    if (target == ShellSide::paket && selectedOn(ShellSide::paket) == D::orders)
        alerts()->acknowledgeSeen();
}

void DesktopShell::toggleSide()
{
    if (hasBothSides())
        setSide(core::otherSide(side()));
}

void DesktopShell::showPaket()
{
    const auto all = sides();
    if (side() != ShellSide::paket && std::find(all.begin(), all.end(), ShellSide::paket) != all.end()) {
        m_storedSide = ShellSide::paket;
        rememberSide(ShellSide::paket);
        rebuild();
    }
}

void DesktopShell::clearRequests()
{
    m_orderToOpen->set(std::nullopt);
    m_connectionToOpen->set(std::nullopt);
    m_messagesTabRequest->set(std::nullopt);
    m_messagesOrderRequest->set(std::nullopt);
}

QCoro::Task<> DesktopShell::go(ShellDestination d)
{
    return runGo(QPointer<DesktopShell>(this), d);
}

QCoro::Task<> DesktopShell::runGo(QPointer<DesktopShell> self, ShellDestination d)
{
    if (!self || !self->can(d))
        co_return;
    const ShellSide current = self->side();
    const ShellSide target = core::destinationSide(d).value_or(current);
    if (target != current || d != self->selectedOn(target)) {
        // The page that gives way on the target side is asked first (unsent input is lost with it).
        if (const ShellDestination replaced = self->selectedOn(target); replaced != d) {
            auto ask = self->canLeave(target);
            const bool leave = co_await std::move(ask);
            if (!leave)
                co_return;
        }
        if (!self || self->m_closed)
            co_return;
        self->clearRequests();
        if (core::isShared(d)) {
            const ShellSide other = core::otherSide(target);
            const auto it = self->m_selectedBySide.find(other);
            if (it != self->m_selectedBySide.end() && it->second == d)
                self->m_selectedBySide.erase(it);
        }
        self->m_selectedBySide[target] = d;
        self->m_storedSide = target;
        if (target != current)
            self->rememberSide(target);
        self->rebuild();
    } else if (const ui::ShellDestinationEntry* entry = ui::DestinationRegistry::instance().find(d); entry && entry->chosenAgain) {
        entry->chosenAgain(self->pageOf(target));
    }
    if (d == D::orders)
        self->alerts()->acknowledgeSeen();
}

QCoro::Task<bool> DesktopShell::canLeave(ShellSide side)
{
    const ui::ShellDestinationEntry* entry = ui::DestinationRegistry::instance().find(selectedOn(side));
    QWidget* page = pageOf(side);
    if (!entry || !entry->canLeave || !page)
        return alwaysLeave();
    return entry->canLeave(page);
}

QCoro::Task<bool> DesktopShell::alwaysLeave()
{
    co_return true;
}

void DesktopShell::navigate(int page)
{
    if (const auto d = core::fromLegacyIndex(page)) {
        auto task = go(*d);
        core::fireAndForget(std::move(task));
    }
}

namespace {

/// Runs `proceed` once `ask` let the shown page go.
QCoro::Task<void> afterLeaving(QCoro::Task<bool> ask, std::function<void()> proceed)
{
    if (co_await std::move(ask))
        proceed();
}

} // namespace

void DesktopShell::callCourier(std::optional<Json> customer)
{
    if (!can(D::courier))
        return;
    if (selectedOn(ShellSide::paket) == D::courier && !customer) {
        showPaket();
        return;
    }
    if (selectedOn(ShellSide::paket) == D::courier && side() == ShellSide::paket && customer && pageOf(ShellSide::paket)) {
        // The shown courier page is asked before it is prefilled with another customer.
        const QPointer<DesktopShell> self(this);
        auto task = afterLeaving(canLeave(ShellSide::paket), [self, customer] {
            if (!self)
                return;
            self->m_courierCustomer = customer;
            ++self->m_courierRequests;
            self->rebuild();
            self->showPaket();
        });
        core::fireAndForget(std::move(task), QStringLiteral("courier page"));
        return;
    }
    m_courierCustomer = std::move(customer);
    ++m_courierRequests;
    m_selectedBySide[ShellSide::paket] = D::courier;
    rebuild();
    showPaket();
}

void DesktopShell::openMessages(std::optional<QString> orderId)
{
    openMessagesTab(std::move(orderId), std::nullopt);
}

void DesktopShell::openMessagesTab(std::optional<QString> orderId, std::optional<int> tab)
{
    if (!can(D::messages))
        return;
    if (compact()) {
        auto task = go(D::messages);
        core::fireAndForget(std::move(task));
        if (selected() == D::messages) {
            if (tab)
                m_messagesTabRequest->request(Json(1));
            if (orderId)
                m_messagesOrderRequest->request(Json(core::toStd(*orderId)));
        }
        return;
    }
    showPaket();
    m_messages->show(std::move(orderId), tab);
    if (tab && selected() == D::messages)
        m_messagesTabRequest->request(Json(1));
    rebuild();
}

void DesktopShell::openOrderRecord(const Json& order)
{
    auto task = openOrder(order);
    core::fireAndForget(std::move(task), QStringLiteral("open order"));
}

void DesktopShell::openMarketplaceSettings(const QString& connectionId)
{
    auto task = go(D::integrations);
    core::fireAndForget(std::move(task));
    if (selected() == D::integrations) {
        Json request = Json::object();
        request["connectionId"] = core::toStd(connectionId);
        const auto& connections = workspace().connections();
        const auto known = std::find_if(connections.begin(), connections.end(),
                                        [&](const core::MarketplaceConnection& c) { return c.id == connectionId; });
        if (known != connections.end()) {
            request["label"] = core::toStd(core::connectionLabel(*known));
            // The settings page writes the connection back as the cloud sent it.
            request["connection"] = known->raw;
        }
        m_connectionToOpen->request(request);
    }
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

QCoro::Task<> DesktopShell::openOrder(Json order)
{
    return runOpenOrder(QPointer<DesktopShell>(this), std::move(order));
}

QCoro::Task<> DesktopShell::runOpenOrder(QPointer<DesktopShell> self, Json order)
{
    if (!self)
        co_return;
    auto moving = self->go(D::orders);
    co_await std::move(moving);
    if (!self || self->m_closed || self->selected() != D::orders)
        co_return;
    self->alerts()->acknowledge(core::textAt(order, "id"));
    self->m_orderToOpen->request(std::move(order));
}

QCoro::Task<> DesktopShell::openAlertOrder(std::optional<QString> orderId)
{
    return runOpenAlertOrder(QPointer<DesktopShell>(this), std::move(orderId));
}

QCoro::Task<> DesktopShell::runOpenAlertOrder(QPointer<DesktopShell> self, std::optional<QString> orderId)
{
    if (!self)
        co_return;
    auto closing = self->closePushedRoutes();
    const bool clear = co_await std::move(closing);
    if (!clear || !self || self->m_closed)
        co_return;
    if (orderId) {
        for (const Json& order : self->workspace().orders()) {
            if (core::textAt(order, "id") == *orderId) {
                Json found = order;
                auto opening = self->openOrder(std::move(found));
                co_await std::move(opening);
                co_return;
            }
        }
        // No longer among the active orders: the alert goes, the board shows instead.
        self->alerts()->acknowledge(*orderId);
    }
    auto moving = self->go(D::orders);
    co_await std::move(moving);
}

QCoro::Task<bool> DesktopShell::closePushedRoutes()
{
    return runClosePushedRoutes(QPointer<DesktopShell>(this));
}

QCoro::Task<bool> DesktopShell::runClosePushedRoutes(QPointer<DesktopShell> self)
{
    if (!self || self->m_closed || !self->isVisible())
        co_return false;
    ui::Navigator* navigator = ui::Navigator::of(self);
    if (!navigator || navigator->depth() < 2)
        co_return true;
    while (self && navigator->depth() > 1) {
        ui::Route* top = navigator->top();
        if (top && top->view() && holdsWidget(top->view(), self))
            break; // the shell's own route
        // A route that refuses has asked its own question (unsaved changes…): leave it be.
        if (!navigator->maybePop())
            co_return false;
    }
    NextTurn turn;
    co_await turn;
    co_return self && !self->m_closed && self->isVisible();
}

QCoro::Task<> DesktopShell::afterClosingRoutes(QPointer<DesktopShell> self, std::function<void(DesktopShell&)> then)
{
    if (!self)
        co_return;
    auto closing = self->closePushedRoutes();
    const bool clear = co_await std::move(closing);
    if (clear && self && !self->m_closed)
        then(*self);
}

core::DeliveryAlertActions DesktopShell::alertActions()
{
    const QPointer<DesktopShell> self(this);
    const auto later = [self](std::function<void(DesktopShell&)> then) {
        auto task = afterClosingRoutes(self, std::move(then));
        core::fireAndForget(std::move(task), QStringLiteral("alert action"));
    };
    core::DeliveryAlertActions actions;
    actions.openOrder = [self](const QString& orderId) {
        if (!self)
            return;
        auto task = self->openAlertOrder(orderId);
        core::fireAndForget(std::move(task), QStringLiteral("open alerted order"));
    };
    actions.openOrders = [self] {
        if (!self)
            return;
        auto task = self->openAlertOrder(std::nullopt);
        core::fireAndForget(std::move(task), QStringLiteral("open orders"));
    };
    actions.openOrderMessages = [later](const std::optional<QString>& orderId) {
        later([orderId](DesktopShell& shell) { shell.openMessages(orderId); });
    };
    actions.openAnnouncements = [later] { later([](DesktopShell& shell) { shell.openMessagesTab(std::nullopt, 1); }); };
    actions.openIntegrations = [self, later] {
        if (self && self->can(D::integrations))
            later([](DesktopShell& shell) { core::fireAndForget(shell.go(D::integrations)); });
    };
    actions.canOpenIntegrations = [self] { return self && self->can(D::integrations); };
    actions.openStatement = [self, later] {
        if (self && self->can(D::statement))
            later([](DesktopShell& shell) { core::fireAndForget(shell.go(D::statement)); });
    };
    return actions;
}

bool DesktopShell::messagesVisible() const
{
    if (m_closed || side() != ShellSide::paket || !routeOnTop())
        return false;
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
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_rebuildQueued = false;
        if (!m_closed)
            rebuild();
    }, Qt::QueuedConnection);
}

pos::PosStore* DesktopShell::posStore() const
{
    if (pos::PosStore* above = pos::PosStoreScope::maybeOf(parentWidget()))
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

// ----- sign-out ------------------------------------------------------------------------------

void DesktopShell::logout()
{
    auto task = signOut();
    core::fireAndForget(std::move(task), QStringLiteral("sign-out"));
}

QCoro::Task<> DesktopShell::signOut()
{
    return runSignOut(QPointer<DesktopShell>(this));
}

QCoro::Task<> DesktopShell::runSignOut(QPointer<DesktopShell> self)
{
    if (!self || self->m_signingOut)
        co_return;
    self->m_signingOut = true;
    try {
        // What is being typed is lost with the session: the shown pages are asked first.
        for (ShellSide side : {ShellSide::salon, ShellSide::paket}) {
            auto ask = self->canLeave(side);
            const bool leave = co_await std::move(ask);
            if (!self)
                co_return;
            if (!leave) {
                self->m_signingOut = false;
                co_return;
            }
        }
        if (self->m_closed || !self->isVisible()) {
            self->m_signingOut = false;
            co_return;
        }
        ui::ConfirmRequest request;
        request.title = QStringLiteral("Çıkış Yap");
        request.action = QStringLiteral("Çıkış yap");
        if (self->workspace().online()) {
            request.body = QStringLiteral("Divavuda oturumunuz bu cihazda kapatılacak.");
        } else {
            request.body = QStringLiteral("İnternet yokken çıkış yaparsanız internet gelene kadar bu cihazda kimse giriş yapamaz.");
            request.danger = true;
        }
        auto asking = ui::DialogService::current().confirm(self, request);
        const bool confirmed = co_await std::move(asking);
        if (!self)
            co_return;
        if (!confirmed || self->m_closed || !self->isVisible()) {
            self->m_signingOut = false;
            co_return;
        }
        // Called at once by the progress, while the session stands.
        const QPointer<ShellSession> session(self->m_session.get());
        core::Api* api = &self->m_api;
        std::function<QCoro::Task<>()> operation = [session, api]() { return session ? session->logout() : api->logout(); };
        auto progress = showSignOutProgress(self, operation);
        co_await std::move(progress);
        if (self)
            self->m_signingOut = false;
    } catch (...) {
        if (self)
            self->m_signingOut = false;
        throw;
    }
}

// ----- keys ----------------------------------------------------------------------------------

bool DesktopShell::routeOnTop() const
{
    if (m_closed || !isVisible())
        return false;
    if (ui::Navigator* navigator = ui::Navigator::of(this)) {
        ui::Route* top = navigator->top();
        if (top && top->view() && !holdsWidget(top->view(), this))
            return false;
    }
    // Modals opened over the window without a navigator lie beside the shell.
    for (const QObject* child : window()->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && widget->isVisible() && !holdsWidget(widget, this) && ui::enclosingRoute(widget))
            return false;
    }
    return true;
}

// ----- badges -------------------------------------------------------------------------------

int DesktopShell::badgeOf(ShellDestination d) const
{
    const ui::ShellDestinationEntry* entry = ui::DestinationRegistry::instance().find(d);
    return entry && entry->badge ? entry->badge(destinationContext()) : 0;
}

QColor DesktopShell::badgeColour(ShellDestination d) const
{
    const ui::ShellDestinationEntry* entry = ui::DestinationRegistry::instance().find(d);
    return ui::toneColours(entry ? entry->badgeTone : ui::StatusTone::danger).foreground;
}

int DesktopShell::paketCount() const
{
    int count = badgeOf(D::orders) + alerts()->unseenOrderCount();
    if (can(D::messages))
        count += static_cast<int>(std::min<qint64>(workspace().unreadMessages() + workspace().unreadAnnouncements(), 1000000));
    return count;
}

// ----- point-of-sale configuration --------------------------------------------------------------

QCoro::Task<> DesktopShell::readPosConfig()
{
    return m_session->readPosConfig();
}

// ----- building --------------------------------------------------------------------------------

void DesktopShell::publishScopes()
{
    m_accessScope->setAccess(access());
    ui::ShellPages::Values values;
    values.workspace = &workspace();
    values.preferences = &m_preferences;
    values.updates = m_updates;
    values.orderToOpen = m_orderToOpen;
    values.connectionToOpen = m_connectionToOpen;
    values.messagesTabRequest = m_messagesTabRequest;
    values.messagesOrderRequest = m_messagesOrderRequest;
    values.courierCustomer = m_courierCustomer;
    values.courierRequests = m_courierRequests;
    const QPointer<DesktopShell> self(this);
    values.callCourier = [self](std::optional<Json> customer) { if (self) self->callCourier(std::move(customer)); };
    values.afterManualOrder = [self] {
        if (!self)
            return;
        self->m_courierCustomer.reset();
        self->m_selectedBySide[ShellSide::paket] = D::orders;
        self->rebuild();
    };
    m_pagesScope->setValues(std::move(values));
}

QWidget* DesktopShell::pageOf(ShellSide side) const
{
    const auto it = m_sideViews.find(side);
    if (it == m_sideViews.end() || !it->second)
        return nullptr;
    return it->second;
}

ui::DestinationContext DesktopShell::destinationContext() const
{
    ui::DestinationContext context;
    context.api = &m_api;
    context.workspace = &workspace();
    context.preferences = &m_preferences;
    context.updates = m_updates;
    context.pages = m_pagesScope;
    context.posStore = posStore();
    context.receipts = receiptPrinting();
    context.userId = userId();
    context.messageDrafts = m_messages->drafts();
    return context;
}

ui::DestinationContext DesktopShell::pageContext()
{
    ui::DestinationContext context = destinationContext();
    const QPointer<DesktopShell> self(this);
    context.go = [self](ShellDestination d) {
        if (self)
            core::fireAndForget(self->go(d), QStringLiteral("go to ") + core::destinationName(d));
    };
    context.can = [self](ShellDestination d) { return self && self->can(d); };
    context.salonShown = [self] { return self && !self->m_closed && self->side() == ShellSide::salon; };
    return context;
}

QCoro::Task<std::optional<QVariant>> DesktopShell::openHubAdmin()
{
    return openHubAdminPage(this, workspace());
}

QWidget* DesktopShell::buildPage(ShellDestination d)
{
    if (const ui::ShellDestinationEntry* entry = ui::DestinationRegistry::instance().find(d); entry && entry->page)
        return entry->page(pageContext());
    // Every destination registers its page.
    Q_ASSERT_X(false, "DesktopShell::buildPage", "a destination without a page");
    return new QWidget();
}

QWidget* DesktopShell::buildContent(ShellDestination d)
{
    const auto& state = workspace().accessState();
    if (state && (*state == QLatin1String("REMOVED") || core::needsCloud(d))) {
        core::Api* api = &m_api;
        return new RestaurantAccessNotice(*state == QLatin1String("REMOVED"), [api] {
            auto task = api->logout();
            core::fireAndForget(std::move(task), QStringLiteral("sign-out"));
        });
    }
    if (core::needsCloud(d) && workspace().restaurant().empty()) {
        if (workspace().loading() || !workspace().started()) {
            auto* loading = new ui::VelmoraLoadingView(88);
            loading->setObjectName(QStringLiteral("page-loading"));
            return loading;
        }
        const QPointer<DesktopShell> self(this);
        auto* error = new ui::ErrorLine(workspace().errorText().value_or(QStringLiteral("Divavuda açılamadı.")),
                                    [self] { if (self) self->refresh(); }, true);
        error->setObjectName(QStringLiteral("page-error"));
        return error;
    }
    auto* holder = new QWidget();
    holder->setObjectName(QStringLiteral("page-") + core::destinationName(d));
    auto* layout = new QVBoxLayout(holder);
    const int margin = compact() ? 12 : 20;
    layout->setContentsMargins(margin, margin, margin, compact() ? 0 : margin);
    layout->addWidget(buildPage(d));
    return holder;
}

QWidget* DesktopShell::buildBody(ShellDestination d)
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_updates)
        column->addWidget(updateBanner(*m_updates, body));
    if (workspace().centerSetupPending()) {
        auto* banner = new ui::InlineBanner(centerSetupNotice(workspace().centerName()), ui::StatusTone::warning, body);
        banner->setObjectName(QStringLiteral("center-setup-notice"));
        banner->setIcon(ui::Icon::construction);
        banner->setFlat(true);
        column->addWidget(banner);
    }
    if (workspace().accessState() == QStringLiteral("PASSIVE") && !core::needsCloud(d)) {
        auto* banner = new ui::InlineBanner(QStringLiteral("Divavudaınız pasife alındı. Yeni paket gelmez; masa, kasa ve mutfak ekranları "
                                                       "çalışmaya devam eder."),
                                        ui::StatusTone::danger, body);
        banner->setObjectName(QStringLiteral("restaurant-passive-banner"));
        banner->setIcon(ui::Icon::pauseCircle);
        banner->setFlat(true);
        column->addWidget(banner);
    }
    if (core::isPos(d)) {
        // The set-up banner opens the hub administration.
        const QPointer<DesktopShell> self(this);
        column->addWidget(new pos::PosBanners([self] {
            if (self)
                core::fireAndForget(self->openHubAdmin(), QStringLiteral("hub setup"));
        }, body));
    }
    column->addWidget(buildContent(d), 1);
    return body;
}

void DesktopShell::rebuild()
{
    // Services may notify while the shell is still being made: the first build comes after them.
    if (m_closed || !m_sides)
        return;
    m_rebuilding = true;
    const auto done = qScopeGuard([this] { m_rebuilding = false; });
    publishScopes();

    // Side pages: the current side, and each other visited side the user still has.
    const ShellSide current = side();
    m_visitedSides.insert(current);
    const auto userSides = sides();
    for (ShellSide s : {ShellSide::salon, ShellSide::paket}) {
        const bool has = std::find(userSides.begin(), userSides.end(), s) != userSides.end();
        const bool keep = s == current || (m_visitedSides.count(s) && has);
        QPointer<QWidget>& view = m_sideViews[s];
        if (!keep) {
            delete view.data();
            m_sideKeys.erase(s);
            continue;
        }
        const ShellDestination page = selectedOn(s);
        const auto& state = workspace().accessState();
        const QString key = core::destinationName(page) + QLatin1Char('|') + state.value_or(QString()) + QLatin1Char('|')
            + (workspace().restaurant().empty() ? (workspace().loading() || !workspace().started() ? QStringLiteral("loading") : QStringLiteral("failed"))
                                                 : QStringLiteral("ready"))
            + QLatin1Char('|') + (workspace().centerSetupPending() ? QStringLiteral("setup") : QString());
        if (!view) {
            view = new QWidget(m_sides);
            view->setObjectName(QStringLiteral("side-page-") + core::sideName(s));
            auto* layout = new QVBoxLayout(view);
            layout->setContentsMargins(0, 0, 0, 0);
            m_sides->addWidget(view);
        }
        if (m_sideKeys[s] != key) {
            m_sideKeys[s] = key;
            auto* layout = static_cast<QVBoxLayout*>(view->layout());
            ui::clearLayout(layout);
            QWidget* body = buildBody(page);
            layout->addWidget(body);
            // Shown now, not on a later turn of the event loop: what the user sees is the new page.
            body->show();
        }
    }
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
    if (m_frame && m_frame->built() && m_frame->shownCompact() != nowCompact)
        rebuild();
}

BarFacts DesktopShell::barFacts() const
{
    const core::Workspace& ws = workspace();
    BarFacts facts;
    facts.restaurantName = core::textAt(ws.restaurant(), "name");
    facts.centerName = ws.centerName();
    facts.cloud = core::cloudConnectionStatus(ws.online(), ws.loading(), ws.live(), access());
    if (const auto& at = ws.lastRefreshAt())
        facts.lastRefreshClock = core::istanbulClock(*at);
    facts.loading = ws.loading();
    facts.online = ws.online();
    facts.unreadMessages = static_cast<int>(std::min<qint64>(ws.unreadMessages(), 1000000));
    facts.unreadAnnouncements = static_cast<int>(std::min<qint64>(ws.unreadAnnouncements(), 1000000));
    facts.deliveryOrders = access().can(P::deliveryOrders);
    return facts;
}

QString DesktopShell::shownUserName() const
{
    QString userName = core::textAt(workspace().me(), "fullName");
    if (userName.isEmpty() && m_api.session())
        userName = core::textAt(core::objAt(*m_api.session(), "user"), "fullName");
    return userName;
}

pos::PosConnectionView* DesktopShell::shownPosConnection() const
{
    // The bars show the point-of-sale connection on the salon side only, and not at all where
    // point of sale does not apply.
    pos::PosConnectionView* connection = posConnection();
    return side() == ShellSide::salon && connection && connection->state() != pos::PosConnectionState::notApplicable ? connection
                                                                                                                       : nullptr;
}

bool DesktopShell::messagesPanelShown() const
{
    return m_messages->open() && can(D::messages) && side() == ShellSide::paket && selected() != D::messages;
}

FrameView DesktopShell::frameView() const
{
    const ShellSide current = side();
    const core::StaffAccess rights = access();
    FrameView view;
    FrameView::Structure& shown = view.structure;
    shown.compact = compact();
    shown.layoutClass = ui::layoutClassOf(this);
    shown.navWide = m_navWide;
    shown.side = current;
    shown.page = selectedOn(current);
    shown.bothSides = hasBothSides();
    if (shown.compact) {
        const auto navigation = core::CompactNavigation::of(rights, current);
        shown.compactPrimary = navigation.primary;
        shown.compactMore = navigation.more;
    } else {
        shown.sidePages = core::sideDestinations(rights, current);
        shown.sharedPages = core::sharedDestinations(rights);
    }
    shown.canCallCourier = can(D::courier);
    shown.canMessage = can(D::messages);
    shown.messagesOpen = m_messages->open();
    shown.messagesPanelShown = messagesPanelShown();
    shown.docked = !shown.compact && shown.layoutClass == ui::LayoutClass::expanded && window()->width() >= 1280;
    shown.posConnection = shownPosConnection();
    shown.userName = shownUserName();
    view.facts = barFacts();
    view.paketCount = paketCount();
    view.ringing = alerts()->ringing();
    view.center = workspace().center();
    view.apiBase = m_api.baseUrl();
    return view;
}

void DesktopShell::rebuildFrame()
{
    m_frame->show(frameView());
}

FrameActions DesktopShell::frameActions()
{
    const QPointer<DesktopShell> self(this);
    FrameActions actions;
    actions.setSide = [self](ShellSide s) { if (self) self->setSide(s); };
    actions.go = [self](ShellDestination d) { if (self) core::fireAndForget(self->go(d)); };
    actions.setNavWide = [self](bool wide) { if (self) self->setNavWide(wide); };
    actions.toggleMessages = [self] { if (self) self->toggleMessages(); };
    actions.closeMessages = [self] { if (self) self->closeMessages(); };
    actions.openAnnouncements = [self] { if (self) self->openMessagesTab(std::nullopt, 1); };
    actions.callCourier = [self] { if (self) self->callCourier(std::nullopt); };
    actions.openPalette = [self] { if (self) self->m_commands->openPalette(); };
    actions.openShortcuts = [self] { if (self) self->m_commands->openShortcuts(); };
    actions.refresh = [self] { if (self) self->refresh(); };
    actions.logout = [self] { if (self) self->logout(); };
    actions.badgeCount = [self](ShellDestination d) { return self ? self->badgeOf(d) : 0; };
    actions.badgeColour = [self](ShellDestination d) { return self ? self->badgeColour(d) : QColor(); };
    actions.messagesPanel = [self](bool shown) -> QWidget* { return self ? self->m_messages->panelFor(shown) : nullptr; };
    return actions;
}

} // namespace shell
