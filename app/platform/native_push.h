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

/// Answers calls from a script and records them; `emitEvent` plays an event of the native side.
class RecordingNativePush final : public NativePush {
    Q_OBJECT
public:
    using NativePush::NativePush;
    QCoro::Task<Json> call(QString method, Json argument = nullptr) override;

    struct Call {
        QString method;
        Json argument;
    };
    /// The answer of a method, used every time (a queued answer goes first).
    void answer(const QString& method, Json value) { m_answers[method] = std::move(value); }
    /// One answer for the next call of that method only.
    void answerOnce(const QString& method, Json value) { m_once[method].push_back(std::move(value)); }
    /// Makes a method fail with that code until `answer` is set again.
    void fail(const QString& method, const QString& code = QStringLiteral("failed")) { m_failures[method] = code; }
    void emitEvent(const Json& value) { Q_EMIT channelEvent(value); }

    [[nodiscard]] const std::vector<Call>& calls() const { return m_calls; }
    [[nodiscard]] int count(const QString& method) const;

private:
    std::vector<Call> m_calls;
    std::map<QString, Json> m_answers;
    std::map<QString, std::deque<Json>> m_once;
    std::map<QString, QString> m_failures;
};

} // namespace platform
