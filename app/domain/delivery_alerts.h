#pragma once

// Makes sure nobody at the restaurant misses a new delivery order: watches the workspace's active
// orders and realtime events, raises an order alert for each new marketplace or order-site order
// and rings until it is acknowledged, and keeps short-lived notes for new messages, integration
// problems and announcements. Orders that have alerted are remembered per restaurant for 48 hours,
// so a restart or a reload never rings for them again.

#include "base/json.h"
#include "cloud/order.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace core {
class Preferences;
class Timer;
} // namespace core

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {

enum class DeliveryAlertKind { order, message, announcement, integration };

/// "DeliveryAlertKind.order" …
[[nodiscard]] QString deliveryAlertKindText(DeliveryAlertKind kind);

/// One open alert; compared by identity (alerts are shared, never copied by their owner).
struct DeliveryAlert {
    DeliveryAlertKind kind = DeliveryAlertKind::order;
    QString id;
    std::optional<QString> orderId;
    QDateTime at;
    bool pendingDecision = false;
    QString title;
    QString subtitle;
    std::optional<QString> body;
};
using DeliveryAlertPtr = std::shared_ptr<const DeliveryAlert>;

/// The shell's navigation callbacks used by the alert cards and push routing.
struct DeliveryAlertActions {
    std::function<void(const QString& orderId)> openOrder;
    std::function<void()> openOrders;
    std::function<void(const std::optional<QString>& orderId)> openOrderMessages;
    std::function<void()> openAnnouncements;
    std::function<void()> openIntegrations;
    std::function<bool()> canOpenIntegrations;
    std::function<void()> openStatement;

    /// `openIntegrations` while the user may open the integrations page; empty otherwise.
    [[nodiscard]] std::function<void()> integrations() const;
};

/// Plays a packaged sound by asset path; replaceable. By default the notification audio's
/// `playAsset`, never awaited.
using DeliveryAlertSoundPlayer = std::function<void(const QString& assetPath)>;
[[nodiscard]] DeliveryAlertSoundPlayer& deliveryAlertSoundPlayer();

/// "delivery.alerts." + restaurant id: the remembered orders of one restaurant.
[[nodiscard]] QString deliveryAlertsKey(const QString& restaurantId);
/// The note title of an integration problem kind; none for kinds that give no note.
[[nodiscard]] std::optional<QString> integrationProblemTitle(const QString& kind);

class DeliveryAlerts;

/// The live alerts of the signed-in shell, observable.
class DeliveryAlertsCurrent final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] DeliveryAlerts* value() const { return m_value; }
    void set(DeliveryAlerts* alerts);

Q_SIGNALS:
    void changed();

private:
    QPointer<DeliveryAlerts> m_value;
};

struct DeliveryAlertSettings {
    qint64 ringIntervalMs = 4'000;
    qint64 maxOrderAgeMs = 30LL * 60 * 1000;
    qint64 rememberForMs = 48LL * 3600 * 1000;
    qint64 noteLifetimeMs = 20'000;
    qint64 hintDelayMs = 6'000;
    qint64 resumeDelayMs = 8'000;
    /// Default: the window attention's `requestAttention`.
    std::function<void()> requestAttention;
    /// Default: the window attention's `showPendingAlertCount`.
    std::function<void(int)> pendingCount;
};

class DeliveryAlerts final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::function<bool()> ordersAllowed;
        std::function<bool()> messagesAllowed;
        std::function<bool()> notesAllowed;
        std::function<bool()> messagesVisible;
        std::function<bool()> soundOn;
        std::function<QString()> currentUserId;
    };
    using Settings = DeliveryAlertSettings;

    static constexpr std::size_t kMaxSeenEvents = 1024;
    static constexpr std::size_t kMaxNotes = 10;
    static constexpr qint64 kProblemQuietMs = 10LL * 60 * 1000;
    static constexpr char kRepeatKey[] = "delivery.alarm.repeat";
    static constexpr char kRingSound[] = "assets/sounds/new_order.wav";
    static constexpr char kChimeSound[] = "assets/sounds/notification.wav";

    DeliveryAlerts(cloud::Workspace& workspace, core::Preferences& preferences, Inputs inputs, Settings settings = {}, QObject* parent = nullptr);
    ~DeliveryAlerts() override;

    /// The live instance of the signed-in shell, or null.
    [[nodiscard]] static DeliveryAlertsCurrent& current();

    [[nodiscard]] cloud::Workspace& workspace() const { return m_workspace; }
    [[nodiscard]] const std::optional<DeliveryAlertActions>& actions() const { return m_actions; }
    void setActions(DeliveryAlertActions actions) { m_actions = std::move(actions); }

    void start();
    /// Order alerts in arrival order, then notes newest first.
    [[nodiscard]] std::vector<DeliveryAlertPtr> alerts() const;
    [[nodiscard]] bool ringing() const { return !m_orderAlerts.empty(); }
    [[nodiscard]] int unseenOrderCount() const;
    [[nodiscard]] std::optional<cloud::Order> orderOf(const DeliveryAlert& alert) const;

    void acknowledge(const QString& orderId);
    void acknowledgeSeen();
    void dismiss(const DeliveryAlertPtr& alert);
    void pause();
    void resume();
    [[nodiscard]] bool suppressesSound(const Json& event) const;
    void dispose();

    [[nodiscard]] bool isStarted() const { return m_started; }
    [[nodiscard]] bool isDisposed() const { return m_disposed; }
    [[nodiscard]] bool isPaused() const { return m_paused; }
    /// Whether the 4 s repeat runs now.
    [[nodiscard]] bool repeating() const;

    /// Handles one realtime event of the workspace's stream.
    void onEvent(const Json& event);

Q_SIGNALS:
    void changed();

private:
    void workspaceChanged();
    void reconcile();
    [[nodiscard]] bool alertable(const Json& order, const QDateTime& now) const;
    [[nodiscard]] std::map<QString, qint64> remembered() const;
    void remember(const std::vector<QString>& ids);
    void forget(const std::vector<QString>& ids);
    [[nodiscard]] QString restaurantId() const;
    void ring();
    void ringTick();
    void ringResumed();
    void stopRingTimer();
    void hint(const QString& orderId);
    void hintElapsed(const QString& orderId);
    void chime();
    [[nodiscard]] QString noteId(const QString& eventId) const;
    void note(DeliveryAlertPtr alert);
    void message(const QString& eventId, const Json& payload);
    void problem(const QString& eventId, const QString& kind);
    void announcement(const QString& eventId, const Json& payload);
    void update();
    [[nodiscard]] bool hasOrderAlert(const QString& id) const;
    [[nodiscard]] std::optional<cloud::Order> activeOrder(const QString& id) const;
    [[nodiscard]] bool repeatOn() const;
    void play(const char* asset) const;

    cloud::Workspace& m_workspace;
    core::Preferences& m_preferences;
    Inputs m_inputs;
    Settings m_settings;
    std::optional<DeliveryAlertActions> m_actions;

    std::vector<DeliveryAlertPtr> m_orderAlerts;
    std::vector<DeliveryAlertPtr> m_notes;
    std::map<QString, core::Timer*> m_noteTimers;
    std::map<QString, core::Timer*> m_hintTimers;
    std::deque<QString> m_seenOrder;
    std::set<QString> m_seen;
    std::map<QString, QDateTime> m_lastProblemAt;
    std::optional<std::set<QString>> m_knownOrderIds;
    std::set<QString> m_pendingOrderIds;
    core::Timer* m_ringTimer = nullptr;
    core::Timer* m_resumeTimer = nullptr;
    QList<QMetaObject::Connection> m_changedConnections;
    QMetaObject::Connection m_eventConnection;
    bool m_started = false;
    bool m_disposed = false;
    bool m_paused = false;
    bool m_resumeRingPending = false;
    std::optional<QDateTime> m_updatedAtResume;
    std::optional<QDateTime> m_lastChimeAt;
    int m_openCount = 0;
};
} // namespace domain
