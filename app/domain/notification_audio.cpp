/*
 * Turns realtime events into alert sounds. `onEvent` drops ids it has seen, asks the injected
 * callbacks whether sound is on and whether this event is silenced, and lets `shouldPlay` judge
 * its type and author. An event that passes starts a 300 ms timer, whose timeout sends the
 * packaged WAV's bytes over the native channel. After `dispose`, neither a new event nor the timer
 * leads to a sound.
 */
#include "domain/notification_audio.h"

#include "base/async.h"
#include "platform/native_channels.h"

#include <QFile>

namespace domain {

NotificationAudio::NotificationAudio(std::function<bool()> soundOn, std::function<bool(const Json&)> suppressesSound,
                                     std::function<QString()> currentUserId, QObject* parent)
    : QObject(parent)
    , m_soundOn(std::move(soundOn))
    , m_suppressesSound(std::move(suppressesSound))
    , m_currentUserId(std::move(currentUserId))
    , m_pendingTimer(new core::Timer(this))
{
    connect(m_pendingTimer, &core::Timer::timeout, this, &NotificationAudio::onDebounceElapsed);
}

void NotificationAudio::onEvent(const Json& event)
{
    if (m_disposed)
        return;
    const QString id = core::textAt(event, "id");
    if (id.isEmpty() || m_seen.contains(id))
        return;
    // Recorded before the sound checks, so an event that arrived while sound was off stays silent
    // if it is delivered again after sound is turned on.
    remember(id);
    if (!m_soundOn || !m_soundOn())
        return;
    const bool suppressed = m_suppressesSound && m_suppressesSound(event);
    // A running timer is left alone, not restarted: events at 0, 100 and 250 ms give one sound at
    // about 300 ms, and a steady stream cannot push it back.
    if (shouldPlay(event) && !suppressed && !m_pendingTimer->isActive())
        m_pendingTimer->startOnce(kDebounceMs);
}

// The set answers lookups and the queue keeps arrival order, so both must change together. Callers
// pass unseen ids only; a duplicate in the queue would let its older copy remove an id that is
// still queued. Id 2049 pushes out the first one, which would then count as new.
void NotificationAudio::remember(const QString& id)
{
    m_seen.insert(id);
    m_seenOrder.push_back(id);
    while (m_seenOrder.size() > kRememberedIds) {
        m_seen.remove(m_seenOrder.front());
        m_seenOrder.pop_front();
    }
}

bool NotificationAudio::shouldPlay(const Json& event) const
{
    const Json payload = core::objAt(event, "payload");
    const QString type = core::textAt(event, "type");
    const QString me = m_currentUserId ? m_currentUserId() : QString();
    // An absent field never equals the user, even when the user id is unknown.
    const auto isMe = [&](std::string_view key) {
        const Json& value = core::field(payload, key);
        return !value.is_null() && core::textOf(value) == me;
    };
    if (isMe("actorUserId") || isMe("senderUserId"))
        return false;

    if (type == QLatin1String("order.status.updated")) {
        if (core::textAt(payload, "notificationKind") == QLatin1String("NONE"))
            return false;
        const Json& notify = core::field(payload, "notifyRestaurant");
        // Only an explicit boolean false silences the update; an absent, null or non-boolean value
        // still rings.
        return !(notify.is_boolean() && !notify.get<bool>());
    }
    if (type == QLatin1String("broadcast-notification.published"))
        return core::textAt(payload, "audience") == QLatin1String("RESTAURANTS");
    return type == QLatin1String("order.message.created") || type == QLatin1String("restaurant.agreement.updated")
           || type == QLatin1String("restaurant.balance.entry.created") || type == QLatin1String("restaurant.integration.updated");
}

void NotificationAudio::onDebounceElapsed()
{
    // The setting is asked again because the user may have turned sound off during the 300 ms
    // wait.
    if (m_disposed || !m_soundOn || !m_soundOn())
        return;
    core::fireAndForget(playSound(), QStringLiteral("notification sound"));
}

void NotificationAudio::dispose()
{
    m_disposed = true;
    m_pendingTimer->stop();
}

QCoro::Task<> NotificationAudio::playSound()
{
    return playAsset(QString::fromLatin1(kNotificationSound));
}

// QCoro tasks start at once and this body has no `co_await`, so `assetName` is read before the
// caller's temporary dies. A suspension before its last use would need the parameter by value.
QCoro::Task<> NotificationAudio::playAsset(const QString& assetName)
{
    QFile asset(QStringLiteral(":/") + assetName);
    if (!asset.open(QIODevice::ReadOnly))
        co_return;
    const QByteArray bytes = asset.readAll();
    // The channel answers at once; its error answers (refused sound, no handler) stay here.
    (void)platform::nativeChannels().invoke(QString::fromLatin1(kChannel), QStringLiteral("play"), bytes);
    co_return;
}

} // namespace domain
