/*
 * Draws a row of tappable status lights and carries their taps to the workspace. refreshLights
 * lays out and colours the lights, and both workspace signals and writes lead to it. A tap that
 * changes a store or the automatic acceptance goes through run, which keeps the wanted value in
 * m_overrides during the write and the reloads, so shownOn prefers it to the workspace's value.
 * The courier light opens its help after a short wait for newer availability. The coroutines hold
 * the strip by QPointer and test it before using it after a wait, because it may be destroyed
 * meanwhile.
 */
#include "widgets/home_status_strip.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/reported_failure.h"
#include "base/staff_access.h"
#include "base/timer.h"
#include "cloud/workspace.h"
#include "domain/home_status.h"
#include "domain/marketplace_contracts.h"
#include "domain/order_facts.h"
#include "ui/center_brand.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/flow_layout.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/restaurant_help_view.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace widgets {

namespace {

constexpr qint64 kLongPressMs = 500;
constexpr qint64 kCourierHelpWaitMs = 2000;
constexpr qint64 kCourierHelpStepMs = 100;

// Sets `done` on success and on failure alike, so the waiting help never sits out its full time
// after an early error. The flag is shared because this task may outlive the coroutine that polls
// it.
QCoro::Task<> markDone(QCoro::Task<void> task, std::shared_ptr<bool> done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // The workspace keeps its last availability; the help opens anyway.
        core::logDroppedFailure(u"courier availability before the help");
    }
    *done = true;
}

} // namespace

StatusLight::StatusLight(const QColor& dot, const QString& label, std::function<void()> onTap, std::function<void()> onSecondary, QWidget* parent)
    : QWidget(parent)
    , m_dot(dot)
    , m_label(label)
    , m_onTap(std::move(onTap))
    , m_onSecondary(std::move(onSecondary))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    // The size is fixed to the label, so setLabel has to set it again.
    setFixedSize(sizeHint());
}

void StatusLight::setDot(const QColor& dot)
{
    if (dot == m_dot)
        return;
    m_dot = dot;
    update();
}

void StatusLight::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    setFixedSize(sizeHint());
    update();
}

QSize StatusLight::sizeHint() const
{
    // Must be the font paintEvent uses, or the label would not fit its box.
    const QFontMetrics metrics(ui::appFont(12, QFont::DemiBold));
    // Left margin 12, dot 9, gap 6, the label, right margin 12: a label 40 pixels wide gives a
    // light of 79 by 30.
    return {metrics.horizontalAdvance(m_label) + 12 + 9 + 6 + 12, 30};
}

void StatusLight::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards keeps the one-pixel outline inside the widget; at height 30 the box is
    // 29 high and its corner radius 14.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(ui::palette::hairline, 1));
    painter.setBrush(ui::palette::surface);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_dot);
    painter.drawEllipse(QRectF(12, height() / 2.0 - 4.5, 9, 9));
    painter.setPen(ui::palette::ink);
    painter.setFont(ui::appFont(12, QFont::DemiBold));
    // The text starts at 27, right after margin, dot and gap, the same numbers sizeHint adds up.
    painter.drawText(QRectF(12 + 9 + 6, 0, width() - 27, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// Only a left press starts the timing. Another button sets -1, which also cancels a left press
// still held, and the right button acts at once, without waiting for its release.
void StatusLight::mousePressEvent(QMouseEvent* event)
{
    m_pressedAt = event->button() == Qt::LeftButton ? QDateTime::currentMSecsSinceEpoch() : -1;
    if (event->button() == Qt::RightButton && m_onSecondary)
        m_onSecondary();
}

void StatusLight::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the light calls nothing, so a press can be abandoned by dragging away.
    if (event->button() != Qt::LeftButton || m_pressedAt < 0 || !rect().contains(event->position().toPoint()))
        return;
    // Decided at release: 499 ms is a tap, 500 ms a long press. A long press on a light without a
    // secondary callback does nothing, rather than counting as a tap.
    const bool longPress = QDateTime::currentMSecsSinceEpoch() - m_pressedAt >= kLongPressMs;
    m_pressedAt = -1;
    if (longPress && m_onSecondary)
        m_onSecondary();
    else if (!longPress && m_onTap)
        m_onTap();
}

HomeStatusStrip::HomeStatusStrip(cloud::Workspace& workspace, std::function<void()> onOpenIntegrations,
                                 std::function<void(const cloud::MarketplaceConnection&)> onOpenConnection, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_onOpenIntegrations(std::move(onOpenIntegrations))
    , m_onOpenConnection(std::move(onOpenConnection))
    , m_row(new ui::FlowLayout(this, 6, 6))
{
    setObjectName(QStringLiteral("home-status-strip"));
    m_row->setContentsMargins(0, 0, 0, 0);
    const QPointer<HomeStatusStrip> self(this);
    m_courier = new StatusLight(
        domain::courierStatusColor(m_workspace.courierAvailability()), QStringLiteral("Kurye"),
        [self] {
            if (self)
                self->showCourierHelp();
        },
        {}, this);
    m_courier->setObjectName(QStringLiteral("courier-status"));
    // The courier light must exist before the first refreshLights, which uses it without a null
    // check.
    m_row->addWidget(m_courier);
    // The marketplace stores' lights, the restaurant's auto-accept light and the courier light.
    cloud::connectParts(m_workspace,
                        {&cloud::Workspace::connectionsChanged, &cloud::Workspace::restaurantChanged, &cloud::Workspace::courierAvailabilityChanged},
                        this, &HomeStatusStrip::refreshLights);
    refreshLights();
    // The staff access scope is found once the strip has its place in the window.
    QMetaObject::invokeMethod(this, "refreshLights", Qt::QueuedConnection);
}

// The value of a change still under way wins over `fallback`, the workspace's own value. Keys are
// connection ids or "auto-accept".
bool HomeStatusStrip::shownOn(const QString& key, bool fallback) const
{
    const auto it = m_overrides.find(key);
    return it == m_overrides.end() ? fallback : it->second;
}

// The pointer leads into the workspace's list, so use it at once and keep the id, not the pointer,
// across a wait.
const cloud::MarketplaceConnection* HomeStatusStrip::connectionOf(const QString& id) const
{
    for (const cloud::MarketplaceConnection& connection : m_workspace.connections()) {
        if (connection.id == id)
            return &connection;
    }
    return nullptr;
}

// Null when the id has no light yet or its light was destroyed, since the QPointer then reads
// null.
StatusLight* HomeStatusStrip::storeLight(const QString& id)
{
    for (const auto& [key, light] : m_storeLights) {
        if (key == id)
            return light;
    }
    return nullptr;
}

void HomeStatusStrip::refreshLights()
{
    ++m_refreshes;
    const std::vector<cloud::MarketplaceConnection>& connections = m_workspace.connections();
    // Without a store there is nothing to accept orders from, so the permission is asked only when
    // the list has entries.
    const bool autoAccept = !connections.empty() && ui::StaffAccessScope::of(this).can(core::RestaurantPermission::settings);
    QStringList structure;
    for (const cloud::MarketplaceConnection& connection : connections)
        structure.append(connection.id);
    // The marker makes a gained or lost permission count as a change of structure: stores a and b
    // with the permission give a, b, |auto-accept. Order counts too, so reordered stores are laid
    // out again.
    if (autoAccept)
        structure.append(QStringLiteral("|auto-accept"));

    const QPointer<HomeStatusStrip> self(this);
    if (structure != m_structure) {
        // The set of stores changed: lights of stores that stay are kept (a tapped light may be
        // among them), new ones are made, the others go by the layout rule.
        m_structure = structure;
        ui::detachItems(m_row);
        m_row->addWidget(m_courier);
        std::vector<std::pair<QString, QPointer<StatusLight>>> kept;
        for (const cloud::MarketplaceConnection& connection : connections) {
            const QString id = connection.id;
            // Looks in the previous m_storeLights, which therefore must not be replaced before
            // this loop and the clearing below are done.
            QPointer<StatusLight> light = storeLight(id);
            if (!light) {
                // The tap reads the connection as it is when tapped.
                light = new StatusLight(
                    domain::lightColours::off, QString(),
                    [self, id] {
                        // While a write is under way, taps on store lights are ignored; the
                        // secondary click, which writes nothing, still works.
                        if (!self || self->m_busyKey)
                            return;
                        if (const cloud::MarketplaceConnection* current = self->connectionOf(id))
                            self->toggleMarketplace(*current);
                    },
                    [self, id] {
                        if (!self || !self->m_onOpenConnection)
                            return;
                        if (const cloud::MarketplaceConnection* current = self->connectionOf(id))
                            self->m_onOpenConnection(*current);
                    },
                    this);
                light->setObjectName(QStringLiteral("marketplace-") + id);
            }
            m_row->addWidget(light);
            light->show();
            kept.emplace_back(id, light);
        }
        for (const auto& stored : m_storeLights) {
            const auto& light = stored.second; // a plain name: clang 14 lets no lambda see a structured binding
            const bool stays = std::any_of(kept.begin(), kept.end(), [&](const auto& entry) { return entry.second == light; });
            if (light && !stays) {
                ui::dropWidget(light);
            }
        }
        m_storeLights = std::move(kept);
        if (autoAccept) {
            // Made when first needed, then kept and hidden instead of destroyed when the
            // permission or the last store goes.
            if (!m_autoAccept) {
                m_autoAccept = new StatusLight(
                    domain::lightColours::off, QStringLiteral("Oto Onay"),
                    [self] {
                        if (self && !self->m_busyKey)
                            self->toggleAutoAccept();
                    },
                    {}, this);
                m_autoAccept->setObjectName(QStringLiteral("auto-accept"));
                m_autoAcceptHelp = new RestaurantHelpButton(QStringLiteral("autoAccept"), {}, this);
            }
            m_row->addWidget(m_autoAccept);
            m_row->addWidget(m_autoAcceptHelp);
        }
        // Both stay children of the strip after leaving the layout, so without hiding they would
        // remain visible where they last stood.
        if (m_autoAccept) {
            m_autoAccept->setVisible(autoAccept);
            m_autoAcceptHelp->setVisible(autoAccept);
        }
    }

    m_courier->setDot(domain::courierStatusColor(m_workspace.courierAvailability()));
    // Runs on every refresh, also when the structure is unchanged; a new light, made with an empty
    // label, gets its label, size and colour here.
    for (const cloud::MarketplaceConnection& connection : connections) {
        const QString& id = connection.id;
        if (StatusLight* light = storeLight(id)) {
            const bool on = shownOn(id, domain::marketplaceLightOn(connection));
            light->setDot(on ? domain::lightColours::on : domain::lightColours::off);
            light->setLabel(domain::marketplaceLightLabel(connection, connections));
        }
    }
    if (m_autoAccept && autoAccept) {
        const bool on = shownOn(QStringLiteral("auto-accept"), m_workspace.restaurant().marketplaceAutoAccept);
        m_autoAccept->setDot(on ? domain::lightColours::on : domain::lightColours::off);
    }
}

// Parameters are taken by value because the coroutine outlives its caller's locals. `key` names
// the light, `value` is the state to show until the workspace has caught up.
QCoro::Task<> HomeStatusStrip::run(QPointer<HomeStatusStrip> self, QString key, bool value, QString path, Json body, QString method)
{
    if (!self)
        co_return;
    self->m_busyKey = key;
    self->m_overrides[key] = value;
    // Shows the wanted state before the write is even sent.
    self->refreshLights();
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    try {
        auto write = workspace->mutate(path, body, method);
        co_await std::move(write);
        // If the strip went away during the write, the reloads are skipped.
        if (self && workspace) {
            self->m_busyKey.reset();
            auto reload = workspace->refresh();
            co_await std::move(reload);
            // The strip, or the session with its workspace, may have ended during the reload.
            if (self && workspace) {
                auto home = workspace->refreshHomeStatus();
                co_await std::move(home);
            }
        }
    } catch (...) {
        if (self)
            ui::showToast(self, core::reportFailure(u"home status action"), ui::StatusTone::danger);
    }
    if (self) {
        self->m_busyKey.reset();
        // Dropped only after the reloads, or the light would flash back to the old value. After a
        // failed write from off to on, erasing the override lets the workspace's off show again.
        self->m_overrides.erase(key);
        self->refreshLights();
    }
}

void HomeStatusStrip::toggleAutoAccept()
{
    const bool on = shownOn(QStringLiteral("auto-accept"), m_workspace.restaurant().marketplaceAutoAccept);
    Json body = Json::object();
    body["enabled"] = !on;
    auto task = run(QPointer<HomeStatusStrip>(this), QStringLiteral("auto-accept"), !on,
                    m_workspace.root() + QStringLiteral("/marketplace-auto-accept"), body, QStringLiteral("PATCH"));
    core::fireAndForget(std::move(task), QStringLiteral("auto-accept"));
}

// runToggle copies the connection, so a reload of the workspace's list cannot pull it away while
// the confirmation is open.
void HomeStatusStrip::toggleMarketplace(const cloud::MarketplaceConnection& connection)
{
    auto task = runToggle(QPointer<HomeStatusStrip>(this), connection);
    core::fireAndForget(std::move(task), QStringLiteral("store status"));
}

QCoro::Task<> HomeStatusStrip::runToggle(QPointer<HomeStatusStrip> self, cloud::MarketplaceConnection connection)
{
    if (!self)
        co_return;
    const QString label = domain::marketplaceMessageLabel(connection, self->m_workspace.connections());
    // An inactive connection has no store state to change, so the tap leads to the integrations
    // instead.
    if (!connection.active()) {
        if (self->m_onOpenIntegrations)
            self->m_onOpenIntegrations();
        co_return;
    }
    // A store closed by the center cannot be opened from here; the tap only explains why, and no
    // request is sent.
    if (connection.storeClosedBy == QLatin1String("CENTER")) {
        ui::showToast(self,
                      self->m_workspace.center().displayName() + QStringLiteral(" restoranı kapattı; ") + label + QStringLiteral(" şu an açılamaz."),
                      ui::StatusTone::warning);
        co_return;
    }
    const QString id = connection.id;
    // The state on the light, override included, decides the direction, so a tap reverses what the
    // user sees.
    const bool open = self->shownOn(id, domain::marketplaceLightOn(connection));
    // Only closing asks first; opening is sent straight away.
    if (open) {
        ui::ConfirmRequest ask;
        Json values = Json::object();
        values["label"] = core::toStd(label);
        ask.title = domain::mpText(QStringLiteral("closeOneTitle"), values);
        ask.body = domain::mpText(QStringLiteral("closeOneBody"));
        ask.action = domain::mpText(QStringLiteral("close"));
        ask.danger = true;
        auto asking = ui::DialogService::current().confirm(self, ask);
        const bool confirmed = co_await std::move(asking);
        // The strip may be destroyed while the question is open, and then even a yes sends
        // nothing.
        if (!confirmed || !self)
            co_return;
    }
    Json body = Json::object();
    body["open"] = !open;
    const QString path = QStringLiteral("/integrations/restaurants/") + domain::encodeUriComponent(self->m_workspace.restaurantId())
                         + QStringLiteral("/connections/") + domain::encodeUriComponent(id) + QStringLiteral("/store-status");
    // For an open store this sends open = false and shows the light as off at once.
    auto change = run(self, id, !open, path, body, QStringLiteral("POST"));
    co_await std::move(change);
}

void HomeStatusStrip::showCourierHelp()
{
    auto task = runCourierHelp(QPointer<HomeStatusStrip>(this));
    core::fireAndForget(std::move(task), QStringLiteral("courier help"));
}

QCoro::Task<> HomeStatusStrip::runCourierHelp(QPointer<HomeStatusStrip> self)
{
    // Further taps during the wait are ignored, so one wait opens one help.
    if (!self || self->m_helpLoading)
        co_return;
    self->m_helpLoading = true;
    cloud::Workspace* workspace = &self->m_workspace;
    // The reload may land later; the help waits for it at most two seconds.
    auto done = std::make_shared<bool>(false);
    // Started on its own rather than awaited, so a slow reload neither holds up the help nor is
    // cut off when the wait ends.
    core::fireAndForget(markDone(workspace->refreshCourierAvailability(), done), QStringLiteral("courier availability"));
    // At most 20 steps of 100 ms. A reload that ends after 250 ms is noticed at the third step,
    // about 300 ms in.
    for (qint64 waited = 0; waited < kCourierHelpWaitMs && !*done; waited += kCourierHelpStepMs) {
        co_await core::delay(kCourierHelpStepMs);
        if (!self)
            co_return;
    }
    if (!self)
        co_return;
    // Cleared before the help opens, so the flag covers the wait alone.
    self->m_helpLoading = false;
    // Read after the wait: the new availability if it came in time, else the last one the
    // workspace has. Without a courier line the help gets an empty text.
    const auto line = domain::nearestCourierLine(self->m_workspace.courierAvailability());
    auto help = showRestaurantHelp(self, QStringLiteral("courierStatus"), line.value_or(QString()));
    co_await std::move(help);
}

} // namespace widgets
