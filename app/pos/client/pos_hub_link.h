#pragma once

// The connection's live hub link: takes the hub's bootstrap into the store, follows its event
// stream, reopens the stream with back-off when it ends, reads the hub's sync status (also as a
// liveness check that reports a silent hub) and times the periodic active-hub check. Which hub to link to, and what to do
// when the link is lost, is the owner's: it hears of it through the context's callbacks.

#include "pos/client/hub_pairing.h"
#include "pos/client/pos_store.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

namespace core {
class Timer;
}

namespace pos::client {

class HubEventStream;

class PosHubLink final : public QObject {
    Q_OBJECT
public:
    struct Context {
        PosStore* store = nullptr;
        /// The pauses before the stream is reopened after its first, second, … end.
        QList<qint64> reconnectDelaysMs;
        qint64 activeHubCheckIntervalMs = 60000;
        /// Where event sockets really connect (tests point them at their own server).
        std::function<QUrl(const QUrl&)> eventsUriRewrite;
        /// The pairing whose device id and token open the stream; null: no stream opens.
        std::function<const HubPairing*()> pairing;
        /// Whether the owner is disposed.
        std::function<bool()> disposed;
        /// Whether the owner is on the hub now (and not disposed).
        std::function<bool()> onHub;
        /// Something the owner's readers see has changed.
        std::function<void()> changed;
        /// The hub refused this device's token.
        std::function<void()> unauthorized;
        /// The hub says another hub took its place.
        std::function<void()> superseded;
        /// The stream ended once more than there are reconnect delays.
        std::function<void()> reconnectsSpent;
        /// The liveness test got no answer from the hub within its deadline: the hub is away.
        std::function<void()> hubSilent;
        /// The periodic active-hub check is due.
        std::function<void()> activeHubCheckDue;
    };

    explicit PosHubLink(Context context, QObject* parent = nullptr);

    /// Takes the hub's api, and its bootstrap into the store.
    void attach(PosStore::HubApiPtr api, const PosBootstrap& bootstrap);
    /// Follows the event stream from `cursor` with the back-off started afresh.
    void follow(const PosCursor& cursor);
    /// Starts the periodic active-hub check and reads the hub's sync status once.
    void startChecks();
    /// Lets go of the hub: the stream, the timers, the api, the push-blocked fact and the store's
    /// hub. True when there was a hub.
    bool detach();
    /// Stops the timers and closes the stream for good.
    void dispose();

    /// Reads the hub's sync status into the store. With `liveness`, a hub that does not answer
    /// closes the stream and is handed to the owner as silent: a hub that has stopped answering
    /// (frozen, or its computer asleep) keeps sockets open that would each wait out their own
    /// deadline, so reopening the stream with back-off would hide the loss for another half
    /// minute with writes still offered.
    QCoro::Task<void> refreshSyncStatus(bool liveness);

    [[nodiscard]] const PosStore::HubApiPtr& api() const { return m_api; }
    /// The hub's last sync status reported its pushes to the cloud as blocked.
    [[nodiscard]] bool pushBlocked() const { return m_pushBlocked; }
    /// How many stream ends in a row were followed by a reopening (reset by any event).
    [[nodiscard]] int reconnectAttempts() const { return m_reconnectAttempts; }

private:
    void openStream(const PosCursor& from);
    void closeStream();
    void scheduleReconnect();
    void onEvent(const PosHubEvent& event);
    void onStreamEnded(HubEventStream* stream);
    QCoro::Task<void> rebootstrap(bool reopen);
    /// After a wait: whether an answer from `api` still belongs to this link (not disposed, same hub).
    [[nodiscard]] bool stillFor(const PosStore::HubApiPtr& api) const { return !m_ctx.disposed() && m_api == api; }
    [[nodiscard]] PosCursor reopenCursor() const;

    Context m_ctx;
    PosStore::HubApiPtr m_api;
    bool m_pushBlocked = false;
    QPointer<HubEventStream> m_stream;
    core::Timer* m_activeHubTimer;
    core::Timer* m_reconnectTimer;
    int m_reconnectAttempts = 0;
};

} // namespace pos::client
