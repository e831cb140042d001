// The workspace's realtime connection: one server-sent event stream at a time, resumed from the
// last cursor after every failure, with every wait bounded on the injectable clock.

#include "base/dropped_failure.h"
#include "base/timer.h"
#include "cloud/realtime_events.h"
#include "cloud/workspace.h"
#include "net/http_client.h"

#include <QUrl>

namespace core {

void Workspace::closeEventClient()
{
    if (m_eventCancel)
        m_eventCancel->cancel();
    m_eventCancel.reset();
    m_eventClient.reset();
}

void Workspace::connectStream()
{
    if (m_disposed || m_paused || !m_api.signedIn() || !usesCloudEvents())
        return;
    closeEventClient();
    auto client = m_options.eventClientFactory();
    auto cancel = CancellationToken::create();
    m_eventClient = client;
    m_eventCancel = cancel;
    fireAndForget(runStream(QPointer<Workspace>(this), client, cancel), QStringLiteral("realtime stream"));
}

void Workspace::retryStream()
{
    if (m_disposed || m_paused)
        return;
    m_live = false;
    notify();
    m_reconnectTimer->stop();
    m_reconnectTimer->startOnce(kReconnectMs);
}

QCoro::Task<void> Workspace::runStream(QPointer<Workspace> self, std::shared_ptr<HttpClient> client, CancellationTokenPtr cancel)
{
    const auto current = [&] { return self && !self->m_disposed && !self->m_paused && self->m_eventClient == client; };
    const auto failed = [&] {
        if (self && self->m_eventClient == client) {
            self->closeEventClient();
            self->retryStream();
        }
    };

    QString token;
    try {
        auto tokenTask = self->m_api.accessToken();
        token = co_await std::move(tokenTask);
    } catch (...) {
        failed();
        co_return;
    }
    if (!current())
        co_return;

    HttpRequest request;
    request.url = QUrl(self->m_api.baseUrl() + QStringLiteral("/realtime/events"));
    const auto header = [&](const char* name, const QByteArray& value) { request.headers.append(qMakePair(QByteArray(name), value)); };
    header("Authorization", "Bearer " + token.toUtf8());
    header("Accept", "text/event-stream");
    header("x-velmora-app", "restaurant-v2");
    if (self->m_lastEventId)
        header("Last-Event-ID", self->m_lastEventId->toUtf8());
    request.cancel = cancel;

    try {
        // Both limits cancel the exchange; the catch below then reconnects if it is still ours.
        auto headersTimer = std::make_unique<Timer>();
        QObject::connect(headersTimer.get(), &Timer::timeout, headersTimer.get(), [cancel] { cancel->cancel(); });
        headersTimer->startOnce(kHeadersMs);
        auto opening = client->open(request);
        std::unique_ptr<HttpStream> stream = co_await std::move(opening);
        headersTimer.reset();
        if (!current())
            co_return;
        if (stream->status() != 200)
            throw ApiException(QStringLiteral("Canlı bağlantı kurulamadı."), stream->status());

        self->m_live = true;
        self->notify();

        auto idleTimer = std::make_unique<Timer>();
        QObject::connect(idleTimer.get(), &Timer::timeout, idleTimer.get(), [cancel] { cancel->cancel(); });
        idleTimer->startOnce(kIdleMs);
        RealtimeEventReader reader;
        std::vector<RealtimeBlock> blocks;
        while (true) {
            auto reading = stream->next();
            std::optional<QByteArray> chunk = co_await std::move(reading);
            if (!current())
                co_return;
            if (!chunk)
                break; // the server ended the stream
            idleTimer->startOnce(kIdleMs);
            blocks.clear();
            const RealtimeEventReader::Status status = reader.feed(*chunk, blocks);
            for (const RealtimeBlock& block : blocks) {
                if (!self->dispatch(block, client))
                    co_return;
            }
            if (status != RealtimeEventReader::Status::ok)
                break; // an endless or undecodable event: drop this connection, resume from the cursor
        }
    } catch (...) {
        // Header or idle limit, a refused or broken connection, a status other than 200.
        logDroppedFailure(u"realtime stream");
    }
    failed();
}

bool Workspace::dispatch(const RealtimeBlock& block, const std::shared_ptr<HttpClient>& client)
{
    QPointer<Workspace> guard(this);
    if (block.event) {
        m_lastEventId = nextRealtimeCursor(m_lastEventId, *block.event);
        const Json& payload = field(*block.event, "payload");
        const Json& about = field(payload, "restaurantId");
        if (about.is_null() || textOf(about) == restaurantId()) {
            Q_EMIT event(*block.event);
            if (!guard || m_disposed || m_paused || m_eventClient != client)
                return false;
        }
    }
    if (realtimeEventChangesState(block.type) && !m_reloadTimer->isActive())
        m_reloadTimer->startOnce(kReloadAfterEventMs);
    return true;
}

} // namespace core
