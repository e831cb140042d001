#pragma once

#include "base/json.h"
#include "base/timer.h"

#include <QObject>
#include <QSet>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>

namespace domain {

/// Rings the short alert sound for realtime events the staff should notice: once per event id,
/// one sound per burst, never for the user's own actions, and not for events whose sound the
/// delivery alerts ring themselves. It is also the one way to play a packaged sound.
class NotificationAudio final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDebounceMs = 300;
    static constexpr std::size_t kRememberedIds = 2048;
    static constexpr char kNotificationSound[] = "assets/sounds/notification.wav";
    static constexpr char kNewOrderSound[] = "assets/sounds/new_order.wav";
    static constexpr char kChannel[] = "velmora/notification_audio";

    NotificationAudio(std::function<bool()> soundOn, std::function<bool(const Json&)> suppressesSound, std::function<QString()> currentUserId,
                      QObject* parent = nullptr);

    void onEvent(const Json& event);
    [[nodiscard]] bool shouldPlay(const Json& event) const;
    void dispose();
    [[nodiscard]] bool isDisposed() const { return m_disposed; }

    /// Plays the packaged notification sound.
    static QCoro::Task<> playSound();
    /// Plays a packaged WAV asset through the program's sound channel. A missing handler, a
    /// refused sound and a missing asset are swallowed.
    static QCoro::Task<> playAsset(const QString& assetName);

private:
    void remember(const QString& id);
    void onDebounceElapsed();

    std::function<bool()> m_soundOn;
    std::function<bool(const Json&)> m_suppressesSound;
    std::function<QString()> m_currentUserId;
    std::deque<QString> m_seenOrder;
    QSet<QString> m_seen;
    core::Timer* m_pendingTimer;
    bool m_disposed = false;
};

} // namespace domain
