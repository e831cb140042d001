#pragma once

// The hub's event stream: a WebSocket at "/hub/v1/events" that pushes every operation the hub
// applies and a few notices. Each message becomes one `PosHubEvent`; anything unreadable is
// skipped. The stream never retries: its end is the owner's cue to reopen.

#include "pos/models/bootstrap.h"
#include "pos/models/wire.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWebSocket;

namespace core {
class Timer;
}

namespace pos::client {

/// Incoming hub messages above this size are refused by the socket (print jobs carry their
/// bytes; a few megabytes is ample and bounds what an outside peer can make us hold).
inline constexpr qint64 kHubMessageLimitBytes = 4ll << 20;
/// How long the WebSocket handshake of a hub socket may take.
inline constexpr qint64 kHubSocketOpenTimeoutMs = 5000;

/// "ws(s)://host:port/<path><channelPath>?<query…>&token=…&device=…", the address of every hub
/// socket, each query value percent-encoded. Carries the device token: never log or show it.
[[nodiscard]] QUrl hubSocketUri(const QString& baseAddress, const QString& channelPath, const QList<std::pair<QString, QString>>& query,
                                const QString& deviceId, const QString& deviceToken);

/// "ws(s)://host:port/<path>/hub/v1/events?after=…&token=…&device=…". Carries the device token:
/// never log or show it.
[[nodiscard]] QUrl hubEventsUri(const QString& baseAddress, const PosCursor& after, const QString& deviceId, const QString& deviceToken);

/// A new, unopened WebSocket with the hub's message limits; `openHubChannel` opens it.
[[nodiscard]] QWebSocket* newHubSocket(QObject* parent);
/// Opens `socket` to the URI the way every hub socket is opened (the print bridge shares it):
/// through the process's `HubSocketClient`, with the hub requests' roots and resolver.
void openHubChannel(QWebSocket* socket, const QUrl& uri);

/// One message as an event: a text, or bytes in strict UTF-8, holding a JSON object. Nothing for
/// anything else.
[[nodiscard]] std::optional<PosHubEvent> decodeHubMessage(const QString& text);
[[nodiscard]] std::optional<PosHubEvent> decodeHubMessage(const QByteArray& bytes);
/// The bytes as text when they are valid UTF-8.
[[nodiscard]] std::optional<QString> strictUtf8(const QByteArray& bytes);

class HubEventStream final : public QObject {
    Q_OBJECT
public:
    HubEventStream(QString baseAddress, QString deviceId, QString deviceToken, QObject* parent = nullptr);
    ~HubEventStream() override;

    /// Where the socket really connects (tests point it at their own server); the events URI by default.
    void setUriRewrite(std::function<QUrl(const QUrl&)> rewrite) { m_rewrite = std::move(rewrite); }

    /// Starts opening the socket from `after`; events, errors and the end arrive as signals.
    /// One stream opens once.
    void connectFrom(const PosCursor& after);
    /// Closes everything, also while the socket is still opening. No signal follows.
    void close();

    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] QString toString() const { return QStringLiteral("HubEventStream(") + m_base + QLatin1Char(')'); }

Q_SIGNALS:
    /// One event frame of the hub, decoded.
    void hubEvent(const pos::PosHubEvent& event);
    /// A failure of the socket; the owner may ignore it (the end follows when the socket goes).
    void failed(const QString& reason);
    /// The stream is over (socket closed, or it never opened).
    void ended();

private:
    void onOpened();
    void onTimeout();
    void onSocketError();
    void onDisconnected();
    void finish();

    QString m_base;
    QString m_deviceId;
    QString m_deviceToken;
    std::function<QUrl(const QUrl&)> m_rewrite;
    QPointer<QWebSocket> m_socket;
    core::Timer* m_openTimer = nullptr;
    bool m_started = false;
    bool m_open = false;
    bool m_closed = false;
    bool m_ended = false;
};

} // namespace pos::client
