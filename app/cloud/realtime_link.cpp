/*
 * Keeps one realtime stream to the cloud open and turns its blocks into signals. open() starts a
 * coroutine with its own client and cancellation token; the coroutine fetches a token, connects,
 * reads chunks and passes blocks to dispatch. The client pointer identifies the current
 * connection: a coroutine whose client is no longer m_client stops without touching the newer one.
 * A connection that ends while still current is retried after kReconnectMs, resuming from
 * m_lastEventId, which outlives single connections.
 */
#include "cloud/realtime_link.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/timer.h"
#include "cloud/api.h"
#include "net/http_client.h"

#include <QUrl>

namespace cloud {

RealtimeLink::RealtimeLink(Api& api, Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_inputs(std::move(inputs))
    , m_reconnectTimer(new core::Timer(this))
{
    connect(m_reconnectTimer, &core::Timer::timeout, this, [this] {
        // The timer can still be started after a stop, for instance when a liveChanged handler
        // calls stop() inside retryLater; this check keeps it from reopening the stream.
        if (!m_stopped)
            open();
    });
}

RealtimeLink::~RealtimeLink()
{
    closeClient();
}

void RealtimeLink::open()
{
    m_stopped = false;
    // Nothing is scheduled when the stream may not be opened, so a later call to open() has to
    // start it.
    if (!m_api.signedIn() || (m_inputs.wanted && !m_inputs.wanted()))
        return;
    // The old exchange is cancelled before the new client is stored, so its coroutine finds a
    // different client when it resumes and leaves without a retry.
    closeClient();
    auto client = m_inputs.clientFactory();
    auto cancel = core::CancellationToken::create();
    m_client = client;
    m_cancel = cancel;
    core::fireAndForget(run(QPointer<RealtimeLink>(this), client, cancel), QStringLiteral("realtime stream"));
}

void RealtimeLink::stop()
{
    // Set first, so that a coroutine resuming during the steps below no longer counts as current
    // and schedules no retry.
    m_stopped = true;
    m_reconnectTimer->stop();
    closeClient();
    setLive(false);
}

void RealtimeLink::closeClient()
{
    if (m_cancel)
        m_cancel->cancel();
    m_cancel.reset();
    m_client.reset();
}

void RealtimeLink::setLive(bool live)
{
    if (m_live == live)
        return;
    m_live = live;
    Q_EMIT liveChanged();
}

void RealtimeLink::retryLater()
{
    if (m_stopped)
        return;
    setLive(false);
    m_reconnectTimer->stop();
    m_reconnectTimer->startOnce(kReconnectMs);
}

// The parameters are held by value in the coroutine, so client and token stay alive after the link
// lets go of them. The link may be destroyed or reopened during any co_await, hence the check of
// current() before self is used again.
QCoro::Task<void> RealtimeLink::run(QPointer<RealtimeLink> self, std::shared_ptr<net::HttpClient> client, core::CancellationTokenPtr cancel)
{
    const auto current = [&] { return self && !self->m_stopped && self->m_client == client; };
    const auto failed = [&] {
        // An outdated coroutine does nothing here; otherwise it would close the connection that
        // took its place.
        if (self && self->m_client == client) {
            self->closeClient();
            self->retryLater();
        }
    };

    QString token;
    try {
        auto tokenTask = self->m_api.accessToken();
        token = co_await std::move(tokenTask);
    } catch (...) {
        // The stream is opened again later; a session that ended stops it through the shell.
        core::logDroppedFailure(u"realtime stream token");
        failed();
        co_return;
    }
    if (!current())
        co_return;

    net::HttpRequest request;
    request.url = QUrl(self->m_api.baseUrl() + QStringLiteral("/realtime/events"));
    const auto header = [&](const char* name, const QByteArray& value) { request.headers.append(qMakePair(QByteArray(name), value)); };
    header("Authorization", "Bearer " + token.toUtf8());
    header("Accept", "text/event-stream");
    header("x-velmora-app", "restaurant-v2");
    if (self->m_lastEventId)
        header("Last-Event-ID", self->m_lastEventId->toUtf8());
    // The same token is cancelled by both timers and by closeClient, so either a limit or a stop
    // ends a pending read.
    request.cancel = cancel;

    try {
        // Both limits cancel the exchange; the catch below then reconnects if it is still ours.
        auto headersTimer = std::make_unique<core::Timer>();
        QObject::connect(headersTimer.get(), &core::Timer::timeout, headersTimer.get(), [cancel] { cancel->cancel(); });
        headersTimer->startOnce(kHeadersMs);
        auto opening = client->open(request);
        std::unique_ptr<net::HttpStream> stream = co_await std::move(opening);
        // Once the headers have arrived this limit must go, or it would cut off a healthy stream
        // after kHeadersMs.
        headersTimer.reset();
        if (!current())
            co_return;
        if (stream->status() != 200)
            throw core::ApiException(QStringLiteral("Canlı bağlantı kurulamadı."), stream->status());

        self->setLive(true);
        // setLive emits a signal, and its handler may have stopped, reopened or deleted the link.
        if (!current())
            co_return;

        auto idleTimer = std::make_unique<core::Timer>();
        QObject::connect(idleTimer.get(), &core::Timer::timeout, idleTimer.get(), [cancel] { cancel->cancel(); });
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
            // Every chunk restarts the limit, heartbeats included, so only a silent stream runs
            // into it.
            idleTimer->startOnce(kIdleMs);
            blocks.clear();
            const RealtimeEventReader::Status status = reader.feed(*chunk, blocks);
            // Blocks completed before a reader error are still delivered; the status is looked at
            // afterwards.
            for (const RealtimeBlock& block : blocks) {
                if (!self->dispatch(block, client))
                    co_return;
            }
            if (status != RealtimeEventReader::Status::ok)
                break; // an endless or undecodable event: drop this connection, resume from the cursor
        }
    } catch (...) {
        // Header or idle limit, a refused or broken connection, a status other than 200: the
        // connection is retried below, its cause is of no use to the user.
        core::logDroppedFailure(u"realtime stream");
    }
    // Reached when the server ends the stream as well as after an exception. If the link was
    // stopped or reopened meanwhile, nothing happens.
    failed();
}

// Returns false once the connection is no longer the current one, which tells run to leave. The
// guard is tested before any member after each signal, because a handler may delete the link.
bool RealtimeLink::dispatch(const RealtimeBlock& block, const std::shared_ptr<net::HttpClient>& client)
{
    QPointer<RealtimeLink> guard(this);
    if (block.event) {
        // Advanced before the restaurant is compared, so events about other restaurants also move
        // the resume point and are not requested again after a reconnect.
        m_lastEventId = nextRealtimeCursor(m_lastEventId, *block.event);
        const Json& payload = core::field(*block.event, "payload");
        const Json& about = core::field(payload, "restaurantId");
        const QString restaurant = m_inputs.restaurantId ? m_inputs.restaurantId() : QString();
        // An event that names no restaurant concerns everyone and passes; otherwise its id must
        // equal the current one as text.
        if (about.is_null() || core::textOf(about) == restaurant) {
            Q_EMIT received(*block.event);
            if (!guard || m_stopped || m_client != client)
                return false;
        }
    }
    // Judged by the block's type alone, so a block without readable data, or one about another
    // restaurant, still reports a change.
    if (realtimeEventChangesState(block.type))
        Q_EMIT stateChanging();
    return guard && !m_stopped && m_client == client;
}

} // namespace cloud
