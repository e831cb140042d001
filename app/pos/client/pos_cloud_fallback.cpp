/*
 * Feeds the store from the cloud while no hub can be reached. begin() starts the timer and a first
 * poll; each poll starts the reads the user's permissions allow, waits for them all and merges
 * what came back into one snapshot. A read that fails becomes a missing value, so one refusal does
 * not spoil the rest. The owner's shown() is asked before and after the reads, since the
 * connection may have moved on meanwhile.
 */
#include "pos/client/pos_cloud_fallback.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/not_reached.h"
#include "base/timer.h"
#include "pos/client/pos_store.h"

#include <QPointer>

#include <memory>

namespace pos::client {

namespace {

// Turns a failure into nullopt so that poll() can await its reads without a try block for each.
// The flag is set just for a cloud that was not reached, and it is shared because several
// coroutine frames write to it.
template <typename T>
QCoro::Task<std::optional<T>> guarded(QCoro::Task<T> task, std::shared_ptr<bool> networkSeen)
{
    try {
        T value = co_await std::move(task);
        co_return value;
    } catch (const core::ApiException& error) {
        // An answer too large to read is the cloud's: it counts as a refusal, not as the cloud gone.
        if (core::isNotReached(error))
            *networkSeen = true;
    } catch (...) {
        // The caller reads the missing value as a part the cloud did not give.
        core::logDroppedFailure(u"cloud snapshot read");
    }
    co_return std::nullopt;
}

// Stands in for a read the user may not make; it gives both arms of the conditionals in poll() the
// same type.
template <typename T>
QCoro::Task<std::optional<T>> nothing()
{
    co_return std::nullopt;
}

} // namespace

PosCloudFallback::PosCloudFallback(Context context, QObject* parent)
    : QObject(parent)
    , m_ctx(std::move(context))
    , m_timer(new core::Timer(this))
{
    connect(m_timer, &core::Timer::timeout, this, [this] { core::fireAndForget(poll(), QStringLiteral("cloud poll")); });
}

void PosCloudFallback::begin()
{
    if (!m_timer->isActive())
        m_timer->startPeriodic(m_ctx.pollIntervalMs);
    core::fireAndForget(poll(), QStringLiteral("cloud poll"));
}

void PosCloudFallback::stop()
{
    // A poll already waiting for its reads goes on; the second shown() test in poll() is what
    // discards its result.
    m_timer->stop();
}

bool PosCloudFallback::polling() const
{
    return m_timer->isActive();
}

QCoro::Task<void> PosCloudFallback::poll()
{
    QPointer<PosCloudFallback> self(this);
    if (!m_ctx.shown())
        co_return;
    using P = core::RestaurantPermission;
    // Taken once, so that the choice of reads and the waiter test below rest on the same
    // permissions.
    const core::StaffAccess access = m_ctx.access();
    auto network = std::make_shared<bool>(false);
    const PosCloudApi& cloud = m_ctx.cloud;

    // A QCoro::Task starts running when it is created, so these reads overlap and the awaits below
    // just collect them.
    auto checksTask = access.canAny({P::posView, P::reportsView}) ? guarded(cloud.openChecks(), network) : nothing<QList<PosCheck>>();
    auto configTask = access.canAny({P::posView, P::kitchenDisplay, P::posSettings, P::hubManage}) ? guarded(cloud.config(), network)
                                                                                                   : nothing<PosRestaurantConfig>();
    auto shiftsTask = access.canAny({P::cashShift, P::reportsView, P::dayEnd}) ? guarded(cloud.shifts(), network) : nothing<QList<PosShift>>();
    auto closuresTask = access.canAny({P::reportsView, P::dayEnd}) ? guarded(cloud.dayClosures(), network) : nothing<QList<PosDayClosure>>();
    auto stockTask = access.canAny({P::stockManage, P::reportsView}) ? guarded(cloud.stock(), network) : nothing<PosStockView>();
    auto syncTask = guarded(cloud.syncStatus(), network);

    const std::optional<QList<PosCheck>> checks = co_await std::move(checksTask);
    const std::optional<PosRestaurantConfig> config = co_await std::move(configTask);
    const std::optional<QList<PosShift>> shifts = co_await std::move(shiftsTask);
    const std::optional<QList<PosDayClosure>> closures = co_await std::move(closuresTask);
    const std::optional<PosStockView> stock = co_await std::move(stockTask);
    const std::optional<PosSyncStatusView> sync = co_await std::move(syncTask);

    // The reads may have taken long enough for a hub to be connected; its data must not be
    // overwritten by the cloud's copy.
    if (!self || !m_ctx.shown())
        co_return;
    // Missing values alone prove nothing, as skipped and refused reads are missing too: if the
    // sync read is refused and nothing else was allowed, the flag stays false and the timer goes
    // on.
    if (*network && !checks && !config && !shifts && !closures && !sync) {
        stop();
        m_ctx.cloudLost();
        co_return;
    }
    // With shifts alone, for example, nothing is applied and the store keeps what it had.
    if (!checks && !config && !sync)
        co_return;

    PosCloudSnapshot snapshot;
    snapshot.config = config;
    snapshot.dayClosures = closures.value_or(QList<PosDayClosure>());
    if (sync)
        snapshot.updatedAt = sync->lastOpReceivedAt;
    snapshot.checks = checks;
    if (shifts) {
        for (const PosShift& shift : *shifts) {
            if (shift.status == PosShiftStatus::open) {
                snapshot.openShift = shift;
                break;
            }
        }
    }
    // If this poll got no configuration, the one already in the store still decides whether a
    // waiter is limited to their own tables.
    const std::optional<PosRestaurantConfig>& settingsSource = config ? config : m_ctx.store->config();
    if (access.role() == core::RestaurantStaffRole::waiter && settingsSource && !settingsSource->settings.waiterSeesAllTables)
        snapshot.waiterUserId = m_ctx.userId;
    // openShift is empty both when no shift is open and when the shifts were not read; this flag
    // tells the two apart.
    snapshot.shiftsKnown = shifts.has_value();
    if (stock)
        snapshot.stockLevels = stock->levels;
    m_ctx.store->applyCloudSnapshot(snapshot);
}

} // namespace pos::client
