/*
 * Keeps one hub api and at most one event stream at a time, and feeds what both deliver into the
 * store. An attach sets the api that following the stream and the status reads depend on, so it
 * has to come first. Stream events either change the store directly or start a coroutine that asks
 * the api again. Such a coroutine compares its api with the current one after waiting, so a reply
 * from a hub let go meanwhile is dropped. A stream end leads through the reconnect timer to a new
 * stream, until the delays are used up.
 */
#include "pos/client/pos_hub_link.h"

#include "base/async.h"
#include "base/not_reached.h"
#include "base/timer.h"
#include "pos/client/hub_api.h"
#include "pos/client/hub_event_stream.h"

namespace pos::client {

PosHubLink::PosHubLink(Context context, QObject* parent)
    : QObject(parent)
    , m_ctx(std::move(context))
    , m_activeHubTimer(new core::Timer(this))
    , m_reconnectTimer(new core::Timer(this))
{
    connect(m_activeHubTimer, &core::Timer::timeout, this, [this] {
        if (m_ctx.onHub())
            m_ctx.activeHubCheckDue();
    });
    connect(m_reconnectTimer, &core::Timer::timeout, this, [this] {
        // The owner may have left the hub while the pause ran, so the state is checked when the
        // timer fires. The cursor is also read now, not when the pause began.
        if (m_ctx.onHub())
            openStream(reopenCursor());
    });
}

void PosHubLink::attach(PosStore::HubApiPtr api, const PosBootstrap& bootstrap)
{
    m_api = api;
    m_ctx.store->setHubApi(std::move(api));
    m_ctx.store->applyBootstrap(bootstrap);
}

void PosHubLink::follow(const PosCursor& cursor)
{
    m_reconnectAttempts = 0;
    openStream(cursor);
}

void PosHubLink::startChecks()
{
    m_activeHubTimer->startPeriodic(m_ctx.activeHubCheckIntervalMs);
    core::fireAndForget(refreshSyncStatus(false), QStringLiteral("hub sync status"));
}

bool PosHubLink::detach()
{
    closeStream();
    m_activeHubTimer->stop();
    // Read before the reset below, which also makes replies still awaited from this api fail
    // `stillFor`.
    const bool hadHub = m_api != nullptr;
    m_api.reset();
    m_pushBlocked = false;
    m_ctx.store->detachHub();
    return hadHub;
}

void PosHubLink::dispose()
{
    m_activeHubTimer->stop();
    m_reconnectTimer->stop();
    closeStream();
}

PosCursor PosHubLink::reopenCursor() const
{
    // The store's own cursor comes first; without one the bootstrap's serves, and without either a
    // default cursor.
    if (m_ctx.store->cursor())
        return *m_ctx.store->cursor();
    return m_ctx.store->bootstrap() ? m_ctx.store->bootstrap()->cursor : PosCursor {};
}

QCoro::Task<void> PosHubLink::refreshSyncStatus(bool liveness)
{
    // The link can be destroyed while the coroutine waits, so `self` is tested before any member
    // is touched.
    QPointer<PosHubLink> self(this);
    const PosStore::HubApiPtr api = m_api;
    if (!api)
        co_return;
    try {
        auto task = api->syncStatus();
        const PosHubSyncStatus status = co_await std::move(task);
        if (!self || !self->stillFor(api))
            co_return;
        m_pushBlocked = status.pushBlocked.has_value();
        m_ctx.store->applySync(status.clockSuspect, status.cloudOnline, status.pendingOps);
        m_ctx.changed();
    } catch (const core::ApiException& error) {
        if (!self || !self->stillFor(api))
            co_return;
        if (error.statusCode() == 401) {
            m_ctx.unauthorized();
        } else if (core::isNotReached(error) && liveness) {
            if (m_ctx.onHub()) {
                closeStream();
                if (m_ctx.hubSilent)
                    m_ctx.hubSilent();
            }
        } else {
            // An unreached hub also ends here when this was no liveness check; the stream and its
            // back-off are then left alone.
            throw;
        }
    }
}

void PosHubLink::scheduleReconnect()
{
    // With three delays, the first three ends in a row wait for entries 0, 1 and 2; the fourth
    // finds the count at 3 and gives up.
    if (m_reconnectAttempts >= int(m_ctx.reconnectDelaysMs.size())) {
        m_ctx.reconnectsSpent();
        return;
    }
    const qint64 delay = m_ctx.reconnectDelaysMs.at(m_reconnectAttempts);
    ++m_reconnectAttempts;
    m_reconnectTimer->stop();
    m_reconnectTimer->startOnce(delay);
}

void PosHubLink::openStream(const PosCursor& from)
{
    // Also stops a pending reconnect, so a late timer cannot replace the stream opened here.
    closeStream();
    const HubPairing* pairing = m_ctx.pairing();
    if (!m_api || !pairing)
        return;
    auto* stream = new HubEventStream(m_api->baseAddress(), pairing->deviceId, pairing->deviceToken, this);
    m_stream = stream;
    if (m_ctx.eventsUriRewrite)
        stream->setUriRewrite(m_ctx.eventsUriRewrite);
    connect(stream, &HubEventStream::hubEvent, this, [this](const PosHubEvent& event) { onEvent(event); });
    connect(stream, &HubEventStream::ended, this, [this, stream] { onStreamEnded(stream); });
    stream->connectFrom(from);
}

void PosHubLink::closeStream()
{
    m_reconnectTimer->stop();
    if (m_stream) {
        HubEventStream* stream = m_stream;
        // Cleared and disconnected before closing, so a deliberate close is not taken for a lost
        // stream and schedules no reconnect. Deletion is deferred because this can run inside one
        // of the stream's own signals.
        m_stream = nullptr;
        stream->disconnect(this);
        stream->close();
        stream->deleteLater();
    }
}

void PosHubLink::onStreamEnded(HubEventStream* stream)
{
    if (stream != m_stream || !m_ctx.onHub())
        return;
    m_stream = nullptr;
    stream->disconnect(this);
    stream->deleteLater();
    scheduleReconnect();
}

void PosHubLink::onEvent(const PosHubEvent& event)
{
    if (m_ctx.disposed())
        return;
    m_reconnectAttempts = 0;
    if (event.is<PosHubSupersededEvent>()) {
        m_ctx.superseded();
    } else if (const auto* sync = event.as<PosHubSyncEvent>()) {
        m_ctx.store->applySync(sync->clockSuspect, sync->cloudOnline, sync->pendingOps);
        // A sync event does not update the push-blocked flag, so once the cloud is back the full
        // status is read to refresh it.
        if (sync->cloudOnline && m_pushBlocked)
            core::fireAndForget(refreshSyncStatus(false), QStringLiteral("hub sync status"));
        m_ctx.changed();
    } else if (const auto* failed = event.as<PosHubPrintFailedEvent>()) {
        m_ctx.store->reportPrintFailure(*failed);
    } else if (event.is<PosHubSnapshotRequiredEvent>()) {
        // The stream stays closed until the new bootstrap supplies the cursor to reopen from.
        closeStream();
        core::fireAndForget(rebootstrap(true), QStringLiteral("re-bootstrap"));
    } else if (event.is<PosHubMasterUpdatedEvent>()) {
        core::fireAndForget(rebootstrap(false), QStringLiteral("re-bootstrap"));
    } else if (const auto* op = event.as<PosHubOpEvent>()) {
        m_ctx.store->applyEvent(*op);
    } else if (event.is<PosHubHelloEvent>()) {
        core::fireAndForget(m_ctx.store->refreshKitchen(), QStringLiteral("kitchen refresh"));
    }
}

QCoro::Task<void> PosHubLink::rebootstrap(bool reopen)
{
    QPointer<PosHubLink> self(this);
    const PosStore::HubApiPtr api = m_api;
    if (!api)
        co_return;
    try {
        auto task = api->bootstrap();
        const PosBootstrap bootstrap = co_await std::move(task);
        if (!self || !self->stillFor(api))
            co_return;
        m_ctx.store->applyBootstrap(bootstrap);
        if (reopen)
            openStream(bootstrap.cursor);
        m_ctx.changed();
    } catch (const core::ApiException& error) {
        if (!self || !self->stillFor(api))
            co_return;
        if (error.statusCode() == 401) {
            m_ctx.unauthorized();
        } else if (reopen) {
            // The stream was closed before the request, so without this no stream would be left to
            // end and trigger a retry.
            openStream(reopenCursor());
        }
    }
}

} // namespace pos::client
