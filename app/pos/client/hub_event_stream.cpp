/*
 * Builds the address of a hub WebSocket, opens the socket and turns its messages into
 * `PosHubEvent` signals. Free functions make the URI, create and open the socket and decode a
 * message; `HubEventStream` ties them together for one connection. A text message goes straight to
 * the JSON step, while a binary one must first pass the UTF-8 check. A handshake timer, socket
 * errors and disconnection all lead to `finish()`, which reports the end once, whereas `close()`
 * ends the stream silently.
 */
#include "pos/client/hub_event_stream.h"
#include "base/json.h"

#include "base/timer.h"
#include "pos/client/hub_socket_client.h"

#include <QStringDecoder>
#include <QUrlQuery>
#include <QWebSocket>

#include <utility>

namespace pos::client {

QUrl hubSocketUri(const QString& baseAddress, const QString& channelPath, const QList<std::pair<QString, QString>>& query, const QString& deviceId,
                  const QString& deviceToken)
{
    const QUrl base(baseAddress);
    QUrl uri;
    uri.setScheme(base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? QStringLiteral("wss") : QStringLiteral("ws"));
    uri.setHost(base.host());
    // Port -1 means the address names none; it is left out so that the scheme's default applies.
    if (base.port() != -1)
        uri.setPort(base.port());
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    uri.setPath(path + channelPath);
    QUrlQuery items;
    // Values are encoded before `QUrlQuery` sees them: "a+b" becomes "a%2Bb", since a bare plus
    // would stay as it is and may be read as a space.
    const auto encoded = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    for (const auto& [name, value] : query)
        items.addQueryItem(name, encoded(value));
    items.addQueryItem(QStringLiteral("token"), encoded(deviceToken));
    items.addQueryItem(QStringLiteral("device"), encoded(deviceId));
    uri.setQuery(items.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return uri;
}

QUrl hubEventsUri(const QString& baseAddress, const PosCursor& after, const QString& deviceId, const QString& deviceToken)
{
    return hubSocketUri(baseAddress, QStringLiteral("/hub/v1/events"), {{QStringLiteral("after"), after.wire()}}, deviceId, deviceToken);
}

QWebSocket* newHubSocket(QObject* parent)
{
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent);
    socket->setMaxAllowedIncomingMessageSize(quint64(kHubMessageLimitBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(kHubMessageLimitBytes));
    return socket;
}

void openHubChannel(QWebSocket* socket, const QUrl& uri)
{
    HubSocketClient::shared()->open(socket, uri);
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens during this conversion to `QString`, so `hasError()` has an answer only
    // afterwards. Being stateless, the decoder counts a character cut off at the end as an error
    // instead of waiting for more bytes.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<PosHubEvent> decodeHubMessage(const QString& text)
{
    const std::string bytes = text.toStdString();
    // Nesting is checked before parsing, and text that is too deep gets the same discarded value
    // as a syntax error, so one test below rejects both. The last argument keeps the parser from
    // throwing.
    const Json parsed = core::nestedDeeperThan(bytes, core::kMaxJsonDepth) ? Json(Json::value_t::discarded) : Json::parse(bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return PosHubEvent::fromJson(wireObject(parsed));
}

std::optional<PosHubEvent> decodeHubMessage(const QByteArray& bytes)
{
    const std::optional<QString> text = strictUtf8(bytes);
    if (!text)
        return std::nullopt;
    return decodeHubMessage(*text);
}

HubEventStream::HubEventStream(QString baseAddress, QString deviceId, QString deviceToken, QObject* parent)
    : QObject(parent)
    , m_base(std::move(baseAddress))
    , m_deviceId(std::move(deviceId))
    , m_deviceToken(std::move(deviceToken))
{
}

HubEventStream::~HubEventStream()
{
    close();
}

bool HubEventStream::isOpen() const
{
    return m_open && !m_closed;
}

// `m_started` is never reset, so a second call does nothing, even after the stream has ended;
// reopening takes a new object. Signals are connected and the timer started before the socket
// opens, so no early result is missed.
void HubEventStream::connectFrom(const PosCursor& after)
{
    if (m_started || m_closed)
        return;
    m_started = true;
    QWebSocket* socket = newHubSocket(this);
    m_socket = socket;
    connect(socket, &QWebSocket::connected, this, &HubEventStream::onOpened);
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &HubEventStream::onSocketError);
    connect(socket, &QWebSocket::disconnected, this, &HubEventStream::onDisconnected);
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (m_closed)
            return;
        if (auto decoded = decodeHubMessage(text))
            Q_EMIT hubEvent(*decoded);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
        if (m_closed)
            return;
        if (auto decoded = decodeHubMessage(bytes))
            Q_EMIT hubEvent(*decoded);
    });
    m_openTimer = new core::Timer(this);
    connect(m_openTimer, &core::Timer::timeout, this, &HubEventStream::onTimeout);
    m_openTimer->startOnce(kHubSocketOpenTimeoutMs);
    const QUrl uri = hubEventsUri(m_base, after, m_deviceId, m_deviceToken);
    openHubChannel(socket, m_rewrite ? m_rewrite(uri) : uri);
}

void HubEventStream::onOpened()
{
    if (m_openTimer)
        m_openTimer->stop();
    m_open = true;
}

void HubEventStream::onTimeout()
{
    if (m_open || m_closed)
        return;
    // The handshake did not complete: close the half-open socket quietly and end the stream.
    Q_EMIT failed(QStringLiteral("Ana bilgisayar olay akışı açılamadı."));
    // A handler of `failed` may already have called `close()`, which clears `m_socket`. The socket
    // is detached before the abort so that its disconnection cannot re-enter this object.
    if (m_socket) {
        QWebSocket* socket = std::exchange(m_socket, nullptr);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    finish();
}

void HubEventStream::onSocketError()
{
    if (m_closed)
        return;
    // The socket's own text may hold the URI with the device token: report a fixed text.
    Q_EMIT failed(QStringLiteral("Ana bilgisayar olay akışında hata."));
    // A failed handshake may bring no disconnected signal, so the stream ends here once the socket
    // is idle. Otherwise `onDisconnected()` or the timer ends it.
    if (!m_open && m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
        finish();
}

void HubEventStream::onDisconnected()
{
    if (m_closed)
        return;
    finish();
}

// Several paths can report the same end; `m_ended` lets only the first through. The signal comes
// last, when the state is already settled for its handlers.
void HubEventStream::finish()
{
    if (m_ended || m_closed)
        return;
    m_ended = true;
    m_open = false;
    if (m_openTimer)
        m_openTimer->stop();
    Q_EMIT ended();
}

void HubEventStream::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_open = false;
    if (m_openTimer)
        m_openTimer->stop();
    if (m_socket) {
        QWebSocket* socket = m_socket;
        m_socket = nullptr;
        // Detaching first keeps the closing socket from raising signals here. Deletion is deferred
        // because `close()` may be running inside one of the socket's own signals.
        socket->disconnect(this);
        // A closing frame goes only over an open channel; a handshake still under way is cut.
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->close();
        else
            socket->abort();
        socket->deleteLater();
    }
}

} // namespace pos::client
