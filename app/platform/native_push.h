#pragma once

// Our layer over a phone's push notifications: the calls of the method channel "velmora/push"
// and the events of "velmora/push/events", as the push controller uses them. Answers are
// JSON-like maps; a failed call raises `NativePushError`. This desktop has no push service:
// `ChannelNativePush` calls the program's native channel, which no handler answers here, and
// the controller never calls it on a desktop host. Tests use `RecordingNativePush`.

#include "base/json.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform {

class NativePushError : public std::runtime_error {
public:
    NativePushError(QString code, QString message);
    [[nodiscard]] const QString& code() const { return m_code; }
    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

inline const QString kPushChannel = QStringLiteral("velmora/push");
inline const QString kPushEventsChannel = QStringLiteral("velmora/push/events");

class NativePush : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NativePush() override = default;

    /// One call of the method table: "getDeviceToken", "requestPermission", "getPermissionState",
    /// "configureChannels", "setForegroundSuppression" (argument a flag), "getInitialNotification",
    /// "clearInitialNotification", "openSettings". Answers the call's value (null for nothing).
    virtual QCoro::Task<Json> call(QString method, Json argument = nullptr) = 0;

Q_SIGNALS:
    /// One event map of the event channel: "event" is "token", "received" or "opened".
    void channelEvent(const Json& event);
};

/// The program's native channel "velmora/push" (no handler on this desktop: every call fails
/// with "MISSING_PLUGIN").
class ChannelNativePush final : public NativePush {
    Q_OBJECT
public:
    using NativePush::NativePush;
    QCoro::Task<Json> call(QString method, Json argument = nullptr) override;
};

} // namespace platform
