// Command sending: the one way a change reaches the hub.

#include "pos/client/pos_store.h"

#include "base/clock.h"
#include "base/not_reached.h"
#include "base/timer.h"
#include "pos/models/ids.h"

namespace pos::client {

namespace {

core::ApiException notConnected()
{
    return core::ApiException(posText::notConnected, 0, QStringLiteral("POS_NOT_CONNECTED"));
}

// Wraps the last attempt's failure: its HTTP status is passed on and its code goes under "cause",
// so callers meet one code, COMMAND_NOT_SENT, and can still see what lay behind it.
core::ApiException notSent(const core::ApiException& last)
{
    Json details = newObject(1);
    put(details, "cause", last.code());
    return core::ApiException(posText::notSent, last.statusCode(), QStringLiteral("COMMAND_NOT_SENT"), std::move(details));
}

} // namespace

// A free coroutine rather than a member, because the store may be destroyed while a request or a
// delay is pending. The QPointer turns null then, so every use of the store after a co_await tests
// it first. On entry the store must exist.
QCoro::Task<PosCommandResult> sendOnStore(QPointer<PosStore> store, PosOpType type, Json payload, std::optional<qint64> expectedVersion,
                                          std::optional<qint64> targetExpectedVersion)
{
    // Held for the whole send: it keeps the client alive across the awaits and lets the retry step
    // see whether the store has since moved to another client.
    const PosStore::HubApiPtr api = store->m_hubApi;
    if (!api || store->m_dataSource != PosDataSource::hub)
        throw notConnected();

    // Ids newly made for this payload differ on each call, so they are masked in the fingerprint.
    // The same action repeated with new ids then gives the same key. The expected versions are not
    // part of it.
    const QStringList freshIds = takeFreshPosIds(payload);
    Json fingerprintArray = Json::array();
    fingerprintArray.push_back(Json(std::string(wireText(type))));
    fingerprintArray.push_back(maskPosIds(payload, freshIds));
    const QString fingerprint = QString::fromStdString(fingerprintArray.dump());

    const qint64 nowMs = core::Clock::current().nowMs();
    const qint64 window = store->m_timings.uncertainWindowMs;
    // The keys are copied first because the loop removes entries. A record exactly as old as the
    // window is still kept.
    for (const QString& key : QStringList(store->m_uncertain.keys())) {
        if (nowMs - store->m_uncertain.find(key)->atMs > window)
            store->m_uncertain.remove(key);
    }

    std::optional<PosUncertainCommand> previous;
    // Copied out of the container, since the pointer would not outlast changes to it.
    if (const PosUncertainCommand* held = store->m_uncertain.find(fingerprint))
        previous = *held;
    const QString commandId = previous ? previous->commandId : newPosCommandId();
    // A repeat sends the earlier command whole: same id, payload and versions, ignoring the
    // versions passed now. The new ids are paired with the earlier ones by position, so fresh [a2,
    // b2] against earlier [a1, b1] makes resolveId turn a2 into a1 and b2 into b1.
    if (previous) {
        payload = previous->payload;
        expectedVersion = previous->expectedVersion;
        targetExpectedVersion = previous->targetExpectedVersion;
        const qsizetype pairs = std::min(freshIds.size(), previous->ids.size());
        for (qsizetype i = 0; i < pairs; ++i)
            store->remapId(freshIds.at(i), previous->ids.at(i));
    }
    // On a repeat the first ids stay on record, so a third try also maps to the ids in the payload
    // really sent.
    const QStringList recordedIds = previous ? previous->ids : freshIds;
    // Read before the first await, because the store may be gone when they are needed.
    const QList<qint64> retryDelays = store->m_timings.retryDelaysMs;
    const qint64 commandTimeout = store->m_timings.commandTimeoutMs;

    // At most three retries, fewer with a shorter delay list: with two delays, attempts 0 and 1
    // are followed by a wait and the failure of attempt 2 ends the loop, three sends in all.
    for (int attempt = 0;; ++attempt) {
        // Carries the error out of the handler, since co_await is not allowed inside a catch
        // block.
        std::optional<core::ApiException> failure;
        try {
            auto task = api->command(commandId, expectedVersion, payload, targetExpectedVersion, type, commandTimeout);
            PosCommandResult result = co_await std::move(task);
            if (store) {
                // The outcome is known, so the record goes; the same action later is a new command
                // with its own id.
                store->m_uncertain.remove(fingerprint);
                if (store->applyAfter(result.after, result.seq) && !store->m_disposed)
                    store->notify();
                if (result.after.touchesChecks())
                    store->scheduleKitchenRefresh(store->m_timings.kitchenRefreshDelayMs);
            }
            co_return result;
        } catch (const core::ApiException& error) {
            failure = error;
        }

        const int status = failure->statusCode();
        // A status from 1 to 499 is a definite refusal and is not retried. Status 0 and 5xx leave
        // the outcome open and go on below.
        if (status >= 1 && status <= 499) {
            if (store) {
                store->m_uncertain.remove(fingerprint);
                // The conflict answer can carry the check itself; applying it brings the store up
                // to date before the caller sees the error.
                if (status == 409 && failure->code() == QLatin1String("CHECK_VERSION_CONFLICT")) {
                    const Json& details = failure->details();
                    const Json& checkJson = at(details, "check");
                    if (checkJson.is_object() && store->applyCheck(PosCheck::fromJson(checkJson)))
                        store->notify();
                }
                if (status == 401)
                    store->reportUnauthorized();
            }
            throw *failure;
        }

        // Whether the hub applied it is not known: the same command again keeps this id, so the
        // hub does it at most once.
        const auto keepUncertain = [&] {
            if (!store)
                return;
            PosUncertainCommand record;
            record.commandId = commandId;
            // Stamped when the send gives up, so the window runs from the latest failure and not
            // from the first attempt.
            record.atMs = core::Clock::current().nowMs();
            record.payload = payload;
            record.expectedVersion = expectedVersion;
            record.targetExpectedVersion = targetExpectedVersion;
            record.ids = recordedIds;
            store->m_uncertain.insert(fingerprint, std::move(record));
        };

        // The hub answered with more than can be read: sending again would only fetch the same
        // answer, and the command did reach the hub.
        if (failure->code() == core::kTooLargeCode) {
            keepUncertain();
            throw *failure;
        }

        // Not reached, or 5xx: the hub may or may not have applied it. Retry with the same id.
        bool retry = attempt < 3 && store && store->m_hubApi == api && attempt < retryDelays.size();
        if (retry) {
            co_await core::delay(retryDelays.at(attempt));
            // All of this may have changed during the delay. A command begun on one client is not
            // sent again once the store uses another.
            retry = store && !store->m_disposed && store->m_hubApi == api;
        }
        if (!retry) {
            keepUncertain();
            throw notSent(*failure);
        }
    }
}

QCoro::Task<PosCommandResult> PosStore::send(PosOpType type, Json payload, std::optional<qint64> expectedVersion,
                                             std::optional<qint64> targetExpectedVersion)
{
    return sendOnStore(QPointer<PosStore>(this), type, std::move(payload), expectedVersion, targetExpectedVersion);
}

QCoro::Task<PosCommandResult> PosStore::sendCommand(PosCommand command, std::optional<qint64> expectedVersion,
                                                    std::optional<qint64> targetExpectedVersion)
{
    return send(command.type, std::move(command.payload), expectedVersion, targetExpectedVersion);
}

QString PosStore::resolveId(const QString& id) const
{
    return m_idRemap.value(id, id);
}

// The order list names each fresh id once: mapping it again replaces the value but keeps its place
// in the queue. One call adds at most one entry, so dropping the oldest one is enough to hold the
// limit.
void PosStore::remapId(const QString& fresh, const QString& earlier)
{
    if (!m_idRemap.contains(fresh))
        m_idRemapOrder.append(fresh);
    m_idRemap.insert(fresh, earlier);
    if (m_idRemapOrder.size() > kIdRemapLimit)
        m_idRemap.remove(m_idRemapOrder.takeFirst());
}

} // namespace pos::client
