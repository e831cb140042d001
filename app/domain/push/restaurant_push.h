#pragma once

// Push notifications on phone hosts: the permission, the device token registered with the cloud
// for the signed-in user (again at each sign-in, token change, return to the foreground, with
// retries) and dropped at sign-out; and the routing of delivered and tapped notifications to the
// signed-in shell. On desktop hosts the controller stays inert: `start` does nothing, `register`
// and `refreshPermission` answer unavailable, and no native call is made.

#include "base/async.h"
#include "base/json.h"
#include "domain/push/push_records.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace platform {
class NativePush;
}

namespace core {
class Preferences;
class Timer;
} // namespace core

namespace cloud {
class Api;
class SessionVault;
} // namespace cloud

namespace domain {

inline const QString kPushTokenVaultKey = QStringLiteral("velmora.restaurant.push-token.v1");
inline const QString kPushPromptedKey = QStringLiteral("push.permission.prompted");
inline const QString kPushTokenInvalid = QStringLiteral("Cihaz bildirim anahtarı geçersiz.");

class RestaurantPush;

/// The started controller, observable; none on desktop hosts.
class RestaurantPushCurrent final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] RestaurantPush* value() const { return m_value; }
    void set(RestaurantPush* push);

Q_SIGNALS:
    void changed();

private:
    QPointer<RestaurantPush> m_value;
};

class RestaurantPush final : public QObject {
    Q_OBJECT
public:
    struct Options {
        /// The native side; the program's channel when empty.
        platform::NativePush* native = nullptr;
        /// The token's slot; the secure store's "velmora.restaurant.push-token.v1" when empty.
        std::shared_ptr<cloud::SessionVault> vault;
        /// Whether the host is a phone; asked of the host when empty.
        std::optional<bool> mobileHost;
    };

    static constexpr qint64 kRetryDelaysMs[6] = {2500, 5000, 15000, 30000, 60000, 300000};
    static constexpr qint64 kOrderWaitMs = 10000;

    RestaurantPush(cloud::Api& api, core::Preferences& preferences, Options options, QObject* parent = nullptr);
    RestaurantPush(cloud::Api& api, core::Preferences& preferences, QObject* parent = nullptr);
    ~RestaurantPush() override;

    [[nodiscard]] static RestaurantPushCurrent& current();

    [[nodiscard]] bool active() const { return m_active; }
    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] bool disposed() const { return m_disposed; }
    [[nodiscard]] bool foreground() const { return m_foreground; }
    [[nodiscard]] platform::NativePush& native() const { return *m_native; }
    /// The last known permission; none until learnt.
    [[nodiscard]] const std::optional<PushPermission>& permission() const { return m_permission; }
    [[nodiscard]] int retryAttempt() const { return m_attempt; }
    [[nodiscard]] bool retryPending() const;

    /// Shows the one-time permission page and completes when it closes.
    void setPromptAction(std::function<QCoro::Task<void>()> prompt) { m_prompt = std::move(prompt); }

    void start();
    void dispose();
    /// One registration step in the queue; answers its permission or raises its failure.
    QCoro::Task<PushPermission> registerDevice(bool requestPermission = false);
    QCoro::Task<PushPermission> refreshPermission();
    /// The sign-out step: waits for the running step, drops the stored token at the cloud and
    /// clears the slot.
    QCoro::Task<void> unregister();
    /// The application came to the foreground (true) or left it.
    void setForeground(bool foreground);

Q_SIGNALS:
    void permissionChanged();

private:
    void signInStep();
    void alertsStep();
    void backgroundRegistration();
    void scheduleRetry();
    void cancelRetry();
    void setPermission(const PushPermission& permission);
    void onNativeEvent(const Json& event);
    void handleOpened(const PushMessage& message);
    void handleReceived(const PushMessage& message);
    void tryRoute();
    [[nodiscard]] bool signedIn() const;

    static QCoro::Task<PushPermission> runStep(QPointer<RestaurantPush> self, core::SharedResult<void> previous, bool requestPermission);
    static QCoro::Task<void> storeToken(QPointer<RestaurantPush> self, PushToken token);
    static QCoro::Task<void> runBackground(QPointer<RestaurantPush> self);
    static QCoro::Task<void> runTokenEvent(QPointer<RestaurantPush> self, core::SharedResult<void> previous, PushToken token);
    static QCoro::Task<void> runPromptCheck(QPointer<RestaurantPush> self);
    static QCoro::Task<void> runLaunchNotification(QPointer<RestaurantPush> self);
    static QCoro::Task<void> runRoute(QPointer<RestaurantPush> self, RestaurantPushData data);
    static QCoro::Task<void> ignoreFailure(QCoro::Task<Json> task);
    static QCoro::Task<void> postUnregister(QPointer<cloud::Api> api, Json token);

    cloud::Api& m_api;
    core::Preferences& m_preferences;
    platform::NativePush* m_native = nullptr;
    std::shared_ptr<cloud::SessionVault> m_vault;
    bool m_active = false;
    bool m_started = false;
    bool m_disposed = false;
    bool m_foreground = true;
    std::optional<quint64> m_seenGeneration;
    core::SharedResult<void> m_queue;
    int m_attempt = 0;
    core::Timer* m_retryTimer = nullptr;
    std::optional<PushPermission> m_permission;
    std::function<QCoro::Task<void>()> m_prompt;
    std::optional<quint64> m_logoutHook;
    QList<QMetaObject::Connection> m_connections;

    // routing
    std::set<QString> m_handled;
    std::optional<PushMessage> m_pending;
    bool m_routing = false;
    std::optional<bool> m_lastSuppression;
};
} // namespace domain
