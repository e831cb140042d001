#pragma once

// The restaurant's realtime connection: one server-sent event stream at a time, resumed from
// the last cursor after every failure (5 s later), with the wait for headers and the silence
// between events bounded on the injectable clock.

#include "base/cancellation.h"
#include "base/json.h"
#include "cloud/realtime_events.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace core {
class Timer;
} // namespace core

namespace net {
class HttpClient;
} // namespace net

namespace cloud {

class Api;

class RealtimeLink final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        /// Makes the HTTP client of each connection.
        std::function<std::shared_ptr<net::HttpClient>()> clientFactory;
        /// Whether a connection is wanted now (signed in, the member receives cloud events).
        std::function<bool()> wanted;
        /// The restaurant whose events are passed on; events about others are dropped.
        std::function<QString()> restaurantId;
    };

    static constexpr qint64 kReconnectMs = 5000;
    static constexpr qint64 kHeadersMs = 20000;
    static constexpr qint64 kIdleMs = 65000;

    RealtimeLink(Api& api, Inputs inputs, QObject* parent = nullptr);
    ~RealtimeLink() override;

    /// Opens a new connection (closing one that runs) when one is wanted and the link is not
    /// stopped.
    void open();
    /// Closes the connection and any planned reconnection; `open` starts again.
    void stop();

    /// A connection is open and its headers arrived.
    [[nodiscard]] bool live() const { return m_live; }
    /// The cursor a new connection resumes from.
    [[nodiscard]] const std::optional<QString>& lastEventId() const { return m_lastEventId; }

Q_SIGNALS:
    /// `live()` changed.
    void liveChanged();
    /// An event of this restaurant. Listeners may stop the link or delete it.
    void received(const Json& event);
    /// An event that changes loaded state arrived: the owner reloads.
    void stateChanging();

private:
    void closeClient();
    void setLive(bool live);
    void retryLater();
    static QCoro::Task<void> run(QPointer<RealtimeLink> self, std::shared_ptr<net::HttpClient> client, core::CancellationTokenPtr cancel);
    /// Handles one block; false when the link was stopped, replaced or deleted while listeners ran.
    bool dispatch(const RealtimeBlock& block, const std::shared_ptr<net::HttpClient>& client);

    Api& m_api;
    Inputs m_inputs;
    bool m_stopped = true;
    bool m_live = false;
    std::optional<QString> m_lastEventId;
    std::shared_ptr<net::HttpClient> m_client;
    core::CancellationTokenPtr m_cancel;
    core::Timer* m_reconnectTimer;
};
} // namespace cloud
