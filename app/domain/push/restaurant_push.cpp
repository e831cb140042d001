/*
 * Runs push notifications for the signed-in user as a set of coroutines started from signals.
 * Registration steps and token events chain through m_queue, so one token exchange with the cloud
 * ends before the next begins, and sign-out waits for that chain before it drops the stored token.
 * Failures in the background feed a stepped retry timer. Tapped notifications are held in
 * m_pending until the user is signed in and the shell has its actions, then opened one at a time.
 * Coroutines that can outlive the controller hold it through a QPointer and test it again after
 * each wait.
 */
#include "domain/push/restaurant_push.h"

#include "base/api_exception.h"
#include "base/clock.h"
#include "base/dropped_failure.h"
#include "base/preferences.h"
#include "base/timer.h"
#include "cloud/api.h"
#include "cloud/session_vault.h"
#include "cloud/workspace.h"
#include "domain/delivery_alerts.h"
#include "platform/host_os.h"
#include "platform/native_push.h"
#include "platform/secure_store.h"

#include <QGuiApplication>

#include <algorithm>

namespace domain {

namespace {

// A task that has already finished. It seeds the queue, and it lets the logout hook, a plain
// lambda that is no coroutine itself, return something awaitable.
QCoro::Task<void> done()
{
    co_return;
}

// Wraps a step so that its end can be awaited without its failure. The queue's tail is this
// wrapper, not the step, so one failed registration does not raise its exception in the step that
// follows.
template <typename T>
QCoro::Task<void> swallowShared(core::SharedResult<T> step)
{
    try {
        co_await step;
    } catch (...) {
        // The step's failure reaches its own awaiter too; the queue only waits for it to end.
        core::logDroppedFailure(u"push queue step");
    }
}

const QString kPushTokenPath = QStringLiteral("/broadcast-notifications/push-token");
const QString kPushUnregisterPath = QStringLiteral("/broadcast-notifications/push-token/unregister");

} // namespace

void RestaurantPushCurrent::set(RestaurantPush* push)
{
    if (m_value == push)
        return;
    // The value is stored before the signal, so a slot that reads value() already sees the new
    // controller.
    m_value = push;
    Q_EMIT changed();
}

// The queue starts with a finished task, so the first step can await a predecessor like any later
// one. Without a mobileHost option the host itself decides whether the controller is active.
RestaurantPush::RestaurantPush(cloud::Api& api, core::Preferences& preferences, Options options, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_preferences(preferences)
    , m_native(options.native)
    , m_vault(std::move(options.vault))
    , m_active(options.mobileHost.value_or(platform::isMobileHost()))
    , m_queue(core::SharedResult<void>::start(done()))
{
    // The fallback channel is a child of this object and is destroyed with it. A native side
    // passed in through the options is not deleted here.
    if (!m_native)
        m_native = new platform::ChannelNativePush(this);
    if (!m_vault)
        m_vault = std::make_shared<cloud::SecureVault>(platform::desktopSecureStore(), kPushTokenVaultKey);
}

RestaurantPush::RestaurantPush(cloud::Api& api, core::Preferences& preferences, QObject* parent)
    : RestaurantPush(api, preferences, Options(), parent)
{
}

RestaurantPush::~RestaurantPush()
{
    dispose();
}

RestaurantPushCurrent& RestaurantPush::current()
{
    static RestaurantPushCurrent holder;
    return holder;
}

bool RestaurantPush::retryPending() const
{
    return m_retryTimer && m_retryTimer->isActive();
}

bool RestaurantPush::signedIn() const
{
    return m_api.signedIn();
}

// Takes effect once: a second call, a call after dispose() or a call on an inactive host returns
// at the top. The signals are connected first, then signInStep() and alertsStep() run by hand,
// because a session or a shell that exists already will not announce itself again.
void RestaurantPush::start()
{
    if (!m_active || m_started || m_disposed)
        return;
    m_started = true;
    current().set(this);
    // The cast is null when the application object is not a QGuiApplication. m_foreground then
    // keeps its initial true, and retries are not held back.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_connections << connect(app, &QGuiApplication::applicationStateChanged, this,
                                 [this](Qt::ApplicationState state) { setForeground(state == Qt::ApplicationActive); });
    }
    m_connections << connect(&m_api, &cloud::Api::sessionChanged, this, [this] { signInStep(); });
    // The hook is stored in the Api, which is only a reference here, so it holds a QPointer and
    // answers with a finished task once the controller is gone.
    const QPointer<RestaurantPush> self(this);
    m_logoutHook = m_api.addLogoutHook([self]() -> QCoro::Task<void> {
        if (!self)
            return done();
        return self->unregister();
    });
    m_connections << connect(&DeliveryAlerts::current(), &DeliveryAlertsCurrent::changed, this, [this] { alertsStep(); });
    m_connections << connect(m_native, &platform::NativePush::channelEvent, this, [this](const Json& event) { onNativeEvent(event); });
    core::fireAndForget(ignoreFailure(m_native->call(QStringLiteral("configureChannels"))), QStringLiteral("push channels"));
    core::fireAndForget(runLaunchNotification(self), QStringLiteral("push launch notification"));
    signInStep();
    alertsStep();
}

// Final: m_disposed is not set back, and start() refuses afterwards. The flag goes up first, so
// steps that are still suspended see it when they resume and do not schedule or route anything.
// The destructor calls this too, and the early return makes the second call harmless.
void RestaurantPush::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    cancelRetry();
    if (m_started) {
        // The holder's QPointer would become null by itself on destruction, but only set() emits
        // changed. The comparison keeps a controller from removing another one that has taken its
        // place.
        if (current().value() == this)
            current().set(nullptr);
        for (const auto& connection : m_connections)
            disconnect(connection);
        m_connections.clear();
        if (m_logoutHook)
            m_api.removeLogoutHook(*m_logoutHook);
        m_logoutHook.reset();
    }
}

// Publishes a permission only when it differs from the last one. The first answer differs from the
// empty optional, so it is announced whatever it says.
void RestaurantPush::setPermission(const PushPermission& permission)
{
    if (m_disposed)
        return;
    const bool differs = m_permission != permission;
    m_permission = permission;
    if (differs)
        Q_EMIT permissionChanged();
}

// --- registration ----------------------------------------------------------------------------

void RestaurantPush::signInStep()
{
    if (m_disposed)
        return;
    if (!signedIn()) {
        m_seenGeneration.reset();
        cancelRetry();
        return;
    }
    if (m_seenGeneration == m_api.generation())
        return;
    m_seenGeneration = m_api.generation();
    m_attempt = 0;
    cancelRetry();
    backgroundRegistration();
    core::fireAndForget(runPromptCheck(QPointer<RestaurantPush>(this)), QStringLiteral("push prompt"));
    tryRoute();
}

void RestaurantPush::backgroundRegistration()
{
    core::fireAndForget(runBackground(QPointer<RestaurantPush>(this)), QStringLiteral("push registration"));
}

// The outcome decides the timer: a failure arms the next retry, a success resets the attempt count
// and stops a retry that is still waiting. A denied permission is an answer and not a failure, so
// it leads to no retry.
QCoro::Task<void> RestaurantPush::runBackground(QPointer<RestaurantPush> self)
{
    if (!self)
        co_return;
    bool failed = false;
    try {
        auto step = self->registerDevice(false);
        co_await std::move(step);
    } catch (...) {
        core::logDroppedFailure(u"background push registration");
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        self->scheduleRetry();
    } else {
        self->m_attempt = 0;
        self->cancelRetry();
    }
}

// Arms one retry at most, and only while signed in and in the foreground. Repeated failures while
// a timer is running therefore do not advance the attempt count.
void RestaurantPush::scheduleRetry()
{
    if (m_disposed || !m_foreground || !signedIn() || retryPending())
        return;
    // Attempt 0 waits 2500 ms, attempt 1 waits 5000 ms, and from attempt 5 on the index stays at
    // the last entry, 300000 ms.
    const qint64 delay = kRetryDelaysMs[std::min(m_attempt, 5)];
    ++m_attempt;
    if (!m_retryTimer) {
        m_retryTimer = new core::Timer(this);
        connect(m_retryTimer, &core::Timer::timeout, this, [this] {
            m_retryTimer->stop();
            backgroundRegistration();
        });
    }
    m_retryTimer->startOnce(delay);
}

void RestaurantPush::cancelRetry()
{
    if (m_retryTimer)
        m_retryTimer->stop();
}

// Leaving the foreground only stops the timer; a step already in the queue goes on. Coming back
// registers at once from attempt 0, which also replaces the stopped retry. Only the change from
// background to foreground counts, so a repeated true does nothing.
void RestaurantPush::setForeground(bool foreground)
{
    if (m_disposed)
        return;
    const bool was = m_foreground;
    m_foreground = foreground;
    if (!foreground) {
        cancelRetry();
        return;
    }
    if (!was && signedIn()) {
        m_attempt = 0;
        backgroundRegistration();
    }
}

QCoro::Task<PushPermission> RestaurantPush::registerDevice(bool requestPermission)
{
    if (!m_active)
        co_return PushPermission {};
    const QPointer<RestaurantPush> self(this);
    // The step receives the current tail as its predecessor, and its wrapper becomes the new tail
    // before this coroutine waits. A later caller therefore queues behind this step. The caller
    // awaits the step itself and so gets its permission or its exception.
    auto step = core::SharedResult<PushPermission>::start(runStep(self, m_queue, requestPermission));
    m_queue = core::SharedResult<void>::start(swallowShared(step));
    co_return co_await step;
}

// Static, with the controller in a QPointer, because the wait for the predecessor may outlast the
// controller. The native side may be a child of the controller, so self is tested after each wait
// and before the next native call.
QCoro::Task<PushPermission> RestaurantPush::runStep(QPointer<RestaurantPush> self, core::SharedResult<void> previous, bool requestPermission)
{
    co_await previous;
    if (!self)
        co_return PushPermission {};
    platform::NativePush* native = self->m_native;
    try {
        auto configure = native->call(QStringLiteral("configureChannels"));
        co_await std::move(configure);
    } catch (...) {
        // Failed channel setup is logged and the step goes on, since the permission and the token
        // are read by separate calls.
        core::logDroppedFailure(u"push channel setup");
    }
    if (!self)
        co_return PushPermission {};
    auto state = native->call(QStringLiteral("getPermissionState"));
    PushPermission permission = PushPermission::fromAnswer(co_await std::move(state));
    if (!self)
        co_return permission;
    // The system question is put only when the caller wants it and an answer is still possible:
    // undetermined, or denied with canAskAgain. Background registration passes false and so never
    // raises it from here.
    const bool mayAsk = permission.status == PushPermissionStatus::undetermined
                        || (permission.status == PushPermissionStatus::denied && permission.canAskAgain);
    if (permission.status != PushPermissionStatus::granted && requestPermission && mayAsk) {
        auto ask = native->call(QStringLiteral("requestPermission"));
        permission = PushPermission::fromAnswer(co_await std::move(ask));
        if (!self)
            co_return permission;
    }
    // Published before the token work, so listeners learn the permission even when the user is
    // signed out or when reading or storing the token fails.
    self->setPermission(permission);
    if (permission.status == PushPermissionStatus::granted && self->signedIn()) {
        auto read = native->call(QStringLiteral("getDeviceToken"));
        const Json answer = co_await std::move(read);
        const auto token = PushToken::fromJson(answer);
        // An unusable token is raised as a failure, which sends a background registration into the
        // retry path.
        if (!token)
            throw core::ApiException(kPushTokenInvalid);
        auto store = storeToken(self, *token);
        co_await std::move(store);
    }
    co_return permission;
}

// Works on the Api alone, so it can finish after the controller is gone. An Api that no longer
// exists ends it quietly; a failed request reaches the caller.
QCoro::Task<void> RestaurantPush::postUnregister(QPointer<cloud::Api> api, Json token)
{
    if (!api)
        co_return;
    auto post = api->request(kPushUnregisterPath, QStringLiteral("POST"), token);
    co_await std::move(post);
}

// Registers the token in the cloud, records it in the slot, then drops the one it replaces. With A
// stored and B new, the order is PUT B, write B, unregister A. The old token goes last, so a
// failure before that leaves it registered. With the same token stored, the PUT is repeated and
// nothing is dropped.
QCoro::Task<void> RestaurantPush::storeToken(QPointer<RestaurantPush> self, PushToken token)
{
    if (!token.valid())
        throw core::ApiException(kPushTokenInvalid);
    if (!self)
        co_return;
    // From here on only the Api and the shared vault are used, so the exchange can end properly
    // even if the controller is destroyed meanwhile.
    QPointer<cloud::Api> api(&self->m_api);
    std::shared_ptr<cloud::SessionVault> vault = self->m_vault;
    const quint64 generation = api->generation();
    std::optional<PushToken> stored;
    try {
        auto read = vault->read();
        if (const auto text = co_await std::move(read))
            stored = PushToken::fromJson(core::parseJson(text->toStdString(), 64 * 1024));
    } catch (...) {
        core::logDroppedFailure(u"reading the stored push token");
        // An unreadable slot counts as empty: registration continues, with no earlier token to
        // drop.
        stored.reset();
    }
    if (!api)
        co_return;
    auto put = api->request(kPushTokenPath, QStringLiteral("PUT"), token.toJson());
    co_await std::move(put);
    // The session may have changed during the request. With another generation the step ends here
    // and leaves the slot as it is, so the result of the earlier session is not recorded under the
    // new one.
    if (!api || api->generation() != generation)
        co_return;
    // C++ does not allow co_await inside a catch block, so the exception is kept here and handled
    // after it.
    std::exception_ptr writeFailure;
    try {
        auto write = vault->write(core::fromStd(token.toJson().dump()));
        co_await std::move(write);
    } catch (...) {
        writeFailure = std::current_exception();
    }
    // Sign-out finds the token through the slot. A token that could not be written would stay
    // registered with nothing to find it by, so it is withdrawn at once and the write failure goes
    // on to the caller.
    if (writeFailure) {
        try {
            auto drop = postUnregister(api, token.toJson());
            co_await std::move(drop);
        } catch (...) {
            core::logDroppedFailure(u"unregistering a push token that could not be stored");
        }
        std::rethrow_exception(writeFailure);
    }
    if (stored && !(*stored == token)) {
        try {
            auto drop = postUnregister(api, stored->toJson());
            co_await std::move(drop);
        } catch (...) {
            // The new token is registered and stored by now, so failing to drop the old one is
            // logged and does not fail the step.
            core::logDroppedFailure(u"unregistering the replaced push token");
        }
    }
}

// The queued form of storeToken for a token the native side delivers by itself. It skips the
// permission calls, but waits its turn so that it does not cross a running registration.
QCoro::Task<void> RestaurantPush::runTokenEvent(QPointer<RestaurantPush> self, core::SharedResult<void> previous, PushToken token)
{
    co_await previous;
    if (!self)
        co_return;
    auto store = storeToken(self, token);
    co_await std::move(store);
}

// Reads the permission without asking the user and without joining the queue, so it can answer
// while a registration is still waiting. The result is returned even if the controller has gone.
QCoro::Task<PushPermission> RestaurantPush::refreshPermission()
{
    if (!m_active)
        co_return PushPermission {};
    const QPointer<RestaurantPush> self(this);
    auto state = m_native->call(QStringLiteral("getPermissionState"));
    const PushPermission permission = PushPermission::fromAnswer(co_await std::move(state));
    if (self)
        self->setPermission(permission);
    co_return permission;
}

QCoro::Task<void> RestaurantPush::unregister()
{
    const QPointer<RestaurantPush> self(this);
    // The running step may still write a token into the slot. Waiting for the tail first means the
    // read below sees the final one. The tail swallows failures, so a failed registration does not
    // stop the sign-out.
    co_await m_queue;
    if (!self)
        co_return;
    self->cancelRetry();
    QPointer<cloud::Api> api(&self->m_api);
    std::shared_ptr<cloud::SessionVault> vault = self->m_vault;
    std::optional<PushToken> stored;
    try {
        auto read = vault->read();
        if (const auto text = co_await std::move(read))
            stored = PushToken::fromJson(core::parseJson(text->toStdString(), 64 * 1024));
    } catch (...) {
        core::logDroppedFailure(u"reading the stored push token");
    }
    if (stored && api && api->signedIn()) {
        // Kept for after the catch block, as the clearing below needs co_await. The slot is
        // emptied even when the cloud refuses, and only then does the failure go to the caller.
        std::exception_ptr failure;
        try {
            auto drop = postUnregister(api, stored->toJson());
            co_await std::move(drop);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            try {
                auto clear = vault->write(std::nullopt);
                co_await std::move(clear);
            } catch (...) {
                core::logDroppedFailure(u"clearing the stored push token");
            }
            std::rethrow_exception(failure);
        }
    }
    // Reached when the token was dropped, when none was stored, or when the session had already
    // ended. The slot is emptied in each case, and a failure here is only logged.
    try {
        auto clear = vault->write(std::nullopt);
        co_await std::move(clear);
    } catch (...) {
        core::logDroppedFailure(u"clearing the stored push token");
    }
}

// Offers the permission page once per set of preferences. It needs a prompt action, a signed-in
// user and a permission that can still be asked for; a permission already granted leaves the flag
// unset.
QCoro::Task<void> RestaurantPush::runPromptCheck(QPointer<RestaurantPush> self)
{
    if (!self || !self->m_prompt || self->m_preferences.value(kPushPromptedKey, false).toBool())
        co_return;
    PushPermission permission;
    try {
        auto refresh = self->refreshPermission();
        permission = co_await std::move(refresh);
    } catch (...) {
        core::logDroppedFailure(u"push permission read");
        co_return;
    }
    // The permission read took time, so the controller and the session are checked again before a
    // page is shown.
    if (!self || self->m_disposed || !self->signedIn())
        co_return;
    const bool mayAsk = permission.status == PushPermissionStatus::undetermined
                        || (permission.status == PushPermissionStatus::denied && permission.canAskAgain);
    if (!mayAsk)
        co_return;
    // Set before the page opens, so a page that is interrupted or fails is not offered again.
    self->m_preferences.setValue(kPushPromptedKey, true);
    auto prompt = self->m_prompt();
    co_await std::move(prompt);
}

// For calls whose answer nobody needs: the result is discarded and a failure ends in the log.
QCoro::Task<void> RestaurantPush::ignoreFailure(QCoro::Task<Json> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        core::logDroppedFailure(u"push native call");
    }
}

// --- events and routing ------------------------------------------------------------------------

void RestaurantPush::onNativeEvent(const Json& event)
{
    if (m_disposed || !event.is_object())
        return;
    const QString kind = core::textAt(event, "event");
    if (kind == QLatin1String("token")) {
        const auto token = PushToken::fromJson(event);
        // Without a user there is no account to register the token for. The next sign-in reads the
        // token again through registerDevice().
        if (!token || !signedIn())
            return;
        const QPointer<RestaurantPush> self(this);
        auto step = core::SharedResult<void>::start(runTokenEvent(self, m_queue, *token));
        m_queue = core::SharedResult<void>::start(swallowShared(step));
        // The lambda captures nothing and takes its data as parameters. A coroutine copies its
        // parameters into its own frame, whereas captures would vanish with the temporary lambda
        // at the first suspension. Its outcome drives the retry timer just as in runBackground().
        core::fireAndForget(
            [](QPointer<RestaurantPush> owner, core::SharedResult<void> work) -> QCoro::Task<void> {
                bool failed = false;
                try {
                    co_await work;
                } catch (...) {
                    core::logDroppedFailure(u"push token event");
                    failed = true;
                }
                if (!owner)
                    co_return;
                if (failed) {
                    owner->scheduleRetry();
                } else {
                    owner->m_attempt = 0;
                    owner->cancelRetry();
                }
            }(self, step),
            QStringLiteral("push token"));
        return;
    }
    const auto message = PushMessage::fromAnswer(event);
    if (!message)
        return;
    if (kind == QLatin1String("opened"))
        handleOpened(*message);
    else if (kind == QLatin1String("received"))
        handleReceived(*message);
}

// Fetches the tap that launched the application, which may have happened before channelEvent was
// connected. It passes through handleOpened() like a live tap.
QCoro::Task<void> RestaurantPush::runLaunchNotification(QPointer<RestaurantPush> self)
{
    if (!self)
        co_return;
    Json answer;
    try {
        auto ask = self->m_native->call(QStringLiteral("getInitialNotification"));
        answer = co_await std::move(ask);
    } catch (...) {
        core::logDroppedFailure(u"launch notification read");
        co_return;
    }
    if (!self || self->m_disposed)
        co_return;
    if (const auto message = PushMessage::fromAnswer(answer))
        self->handleOpened(*message);
}

void RestaurantPush::handleOpened(const PushMessage& message)
{
    // The same tap can arrive both as an event and as the launch notification. The identifier is
    // remembered for the controller's lifetime, so it is opened once.
    if (!m_handled.insert(message.identifier).second)
        return;
    core::fireAndForget(ignoreFailure(m_native->call(QStringLiteral("clearInitialNotification"))), QStringLiteral("push launch clear"));
    // There is one slot: a newer tap replaces one that is still waiting to be routed.
    m_pending = message;
    tryRoute();
}

// A delivered notification opens nothing, it only refreshes what it concerns. It is ignored unless
// its data parses against the user's center and restaurant and a shell is present; other types
// cause no refresh.
void RestaurantPush::handleReceived(const PushMessage& message)
{
    if (!signedIn())
        return;
    const Json user = m_api.user();
    const auto data = parseRestaurantPushData(message.data, core::textAt(user, "centerId"), core::textAt(user, "restaurantId"));
    DeliveryAlerts* alerts = DeliveryAlerts::current().value();
    if (!data || !alerts)
        return;
    cloud::Workspace& workspace = alerts->workspace();
    if (data->type == QLatin1String("restaurant-order"))
        core::fireAndForget(workspace.refreshOrders(), QStringLiteral("push order refresh"));
    else if (data->type == QLatin1String("order-message") || data->type == QLatin1String("broadcast-notification"))
        core::fireAndForget(workspace.refreshUnread(), QStringLiteral("push unread refresh"));
}

void RestaurantPush::alertsStep()
{
    if (m_disposed)
        return;
    const bool suppress = DeliveryAlerts::current().value() != nullptr;
    // The remembered value starts empty, so the first call reports the state even when it is
    // false. Later calls reach the native side only when the state changes.
    if (m_lastSuppression != suppress) {
        m_lastSuppression = suppress;
        core::fireAndForget(ignoreFailure(m_native->call(QStringLiteral("setForegroundSuppression"), Json(suppress))),
                            QStringLiteral("push suppression"));
    }
    tryRoute();
}

// Called whenever a missing condition may have been met: sign-in, a change of shell, a new tap,
// the end of a route. If a condition is still missing, m_pending stays for the next call.
void RestaurantPush::tryRoute()
{
    if (!m_pending || m_routing || m_disposed || !signedIn())
        return;
    DeliveryAlerts* alerts = DeliveryAlerts::current().value();
    if (!alerts || !alerts->actions())
        return;
    const PushMessage message = *m_pending;
    // Emptied before parsing, so a message that does not belong to this user is discarded, and the
    // repeated call below ends at once unless another tap is waiting.
    m_pending.reset();
    const Json user = m_api.user();
    const auto data = parseRestaurantPushData(message.data, core::textAt(user, "centerId"), core::textAt(user, "restaurantId"));
    if (!data) {
        tryRoute();
        return;
    }
    // Stays set until runRoute() finishes, so a tap arriving during the order wait is kept in
    // m_pending and does not open over it.
    m_routing = true;
    core::fireAndForget(runRoute(QPointer<RestaurantPush>(this), *data), QStringLiteral("push routing"));
}

QCoro::Task<void> RestaurantPush::runRoute(QPointer<RestaurantPush> self, RestaurantPushData data)
{
    try {
        const PushDestination destination = data.destination();
        QPointer<DeliveryAlerts> alerts = DeliveryAlerts::current().value();
        if (alerts && alerts->actions()) {
            switch (destination.kind) {
            case PushDestinationKind::order: {
                QPointer<cloud::Workspace> workspace(&alerts->workspace());
                const qint64 startedAt = core::Clock::current().monotonicMs();
                // Waits until the workspace has refreshed at least once, for 10000 ms at most,
                // looking every 250 ms. The pause is cut to the time left: after 9900 ms it is 100
                // ms. When the time is up the order is opened anyway.
                while (workspace && !workspace->lastRefreshAt() && core::Clock::current().monotonicMs() - startedAt < kOrderWaitMs)
                    co_await core::delay(std::min<qint64>(250, kOrderWaitMs - (core::Clock::current().monotonicMs() - startedAt)));
                // The shell may have been closed during the wait, so it is tested again before its
                // action is used.
                if (alerts && alerts->actions() && alerts->actions()->openOrder)
                    alerts->actions()->openOrder(destination.orderId.value_or(QString()));
                break;
            }
            case PushDestinationKind::messages:
                if (alerts->actions()->openOrderMessages)
                    alerts->actions()->openOrderMessages(destination.orderId);
                break;
            case PushDestinationKind::announcements:
                if (alerts->actions()->openAnnouncements)
                    alerts->actions()->openAnnouncements();
                break;
            case PushDestinationKind::statement:
                if (alerts->actions()->openStatement)
                    alerts->actions()->openStatement();
                break;
            case PushDestinationKind::integrations:
                if (const auto open = alerts->actions()->integrations())
                    open();
                break;
            }
        }
    } catch (...) {
        core::logDroppedFailure(u"opening a push message's destination");
    }
    if (!self)
        co_return;
    // Also reached after a failure, which the catch above only logs. Otherwise routing would stay
    // blocked. The call that follows picks up a tap that came in meanwhile.
    self->m_routing = false;
    self->tryRoute();
}

} // namespace domain
