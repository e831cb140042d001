/*
 * Holds the client's copy of the point-of-sale state and merges each hub report into it. A
 * bootstrap replaces the main maps outright; events then go through applyAfter, which takes an
 * item when its version, or for sold-out marks its sequence number, passes the one held, and a
 * cloud snapshot rebuilds the checks in read-only mode. A check is held either in full or as a
 * bare occupancy entry, and the two maps share one version rule. After a merge the ended checks
 * are pruned to a bound, and listeners hear of changes through notify. The kitchen ticket list is
 * not merged but read again from the hub, by a poll and by delayed refreshes that run while
 * someone watches.
 */
#include "pos/client/pos_store.h"

#include "base/clock.h"
#include "base/timer.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <bit>
#include <vector>

namespace pos::client {

// Joins five fields per payment with ':' and the payments with '|', so a new, voided or altered
// payment, or another order of them, gives a different text. applyCheck compares two such keys to
// decide whether the payments revision must rise.
QString posPaymentsKey(const std::optional<PosCheck>& check)
{
    if (!check || check->payments.isEmpty())
        return {};
    QStringList parts;
    parts.reserve(check->payments.size());
    for (const PosPayment& payment : check->payments) {
        const std::string_view method = wireText(payment.method);
        parts.append(QStringList {payment.id, QString::fromUtf8(method.data(), qsizetype(method.size())), QString::number(payment.amountKurus),
                                  QString::number(payment.changeKurus), payment.isVoided() ? QStringLiteral("true") : QStringLiteral("false")}
                         .join(QLatin1Char(':')));
    }
    return parts.join(QLatin1Char('|'));
}

PosStore::PosStore(std::function<void()> onUnauthorized, PosStoreTimings timings, QObject* parent)
    : QObject(parent)
    , m_onUnauthorized(std::move(onUnauthorized))
    , m_timings(std::move(timings))
{
}

// The timers are created as children of the store, so QObject deletes any that are still there.
PosStore::~PosStore() = default;

void PosStore::notify()
{
    // Once disposed, the store falls silent: later changes to its fields no longer reach
    // listeners.
    if (!m_disposed)
        Q_EMIT changed();
}

// ---------------------------------------------------------------------------------------------
// Feeding

void PosStore::applyBootstrap(const PosBootstrap& b)
{
    // The maps below are cleared and refilled without comparing versions, because the bootstrap is
    // the new starting point even where an older copy was held. Day closures, recent movements and
    // the kitchen tickets are not part of this and stay as they were.
    m_bootstrap = b;
    m_dataSource = PosDataSource::hub;
    m_cursor = b.cursor;
    m_me = b.me;

    m_config = b.config;
    m_products = b.products;
    m_productsById.clear();
    for (const PosMenuProduct& product : b.products)
        m_productsById.insert(product.id, product);
    m_staffNames.clear();
    for (const PosStaffName& staff : b.staff)
        m_staffNames.insert(staff.userId, staff.fullName);

    m_openBusinessDate = b.openBusinessDate;
    m_sync = b.sync;
    m_cloudUpdatedAt.reset();
    // Sets the clock offset before notify, so listeners that ask for elapsed times already count
    // with the hub's clock.
    setHubTime(b.serverTime);
    // Raised without comparing payments, since the whole set of checks is being replaced.
    ++m_paymentsRevision;

    m_checks.clear();
    for (const PosCheck& check : b.openChecks)
        m_checks.insert(check.id, check);
    m_occupancy.clear();
    for (const PosCheckOccupancy& entry : b.occupancy)
        m_occupancy.insert(entry.id, entry);
    m_kitchenChecks.clear();
    for (const PosKitchenCheckView& view : b.kitchenChecks)
        m_kitchenChecks.insert(view.id, view);
    m_soldOut.clear();
    m_soldOutSeq.clear();
    for (const PosSoldOut& mark : b.soldOut) {
        m_soldOut.insert(mark.productId, mark);
        // Sold-out marks are ordered by event sequence, so each starts at the bootstrap's own:
        // with a cursor at 40, a mark from event 39 arriving late is ignored in applyAfter.
        m_soldOutSeq.insert(mark.productId, b.cursor.seq);
    }
    m_stockLevels.clear();
    for (const PosStockLevel& level : b.stockLevels)
        m_stockLevels.insert(level.stockItemId, level);
    m_shifts.clear();
    m_openShift = b.openShift;
    if (b.openShift)
        m_shifts.insert(b.openShift->id, *b.openShift);

    notify();
    // Zero delay replaces any refresh still waiting. It does nothing unless the kitchen is watched
    // and a hub API is set, so the API has to be set before the bootstrap is applied for this read
    // to happen.
    scheduleKitchenRefresh(0);
}

// Looks at the full check first, then at the occupancy entry, so a version learned in one form
// also guards against older data arriving in the other. No value means the id is held in neither
// map and any version is acceptable.
std::optional<PosEntityVersion> PosStore::knownCheckVersion(const QString& id) const
{
    if (const PosCheck* held = m_checks.find(id))
        return held->entityVersion();
    if (const PosCheckOccupancy* entry = m_occupancy.find(id))
        return entry->entityVersion();
    return std::nullopt;
}

bool PosStore::applyCheck(const PosCheck& check)
{
    const std::optional<PosEntityVersion> known = knownCheckVersion(check.id);
    // Strictly newer is required: the same version delivered twice, say by a command result and by
    // its event, is taken once and reports no change the second time.
    if (known && !(check.entityVersion() > *known))
        return false;
    const PosCheck* held = m_checks.find(check.id);
    // Copied before the insert below, which overwrites the held check in place. A check known
    // merely as occupancy counts as having had no payments.
    const std::optional<PosCheck> previous = held ? std::optional<PosCheck>(*held) : std::nullopt;
    if (posPaymentsKey(previous) != posPaymentsKey(check))
        ++m_paymentsRevision;
    m_checks.insert(check.id, check);
    // An id taken in full must leave the occupancy map, otherwise its table would list it twice.
    m_occupancy.remove(check.id);
    return true;
}

bool PosStore::applyOccupancy(const PosCheckOccupancy& entry)
{
    const std::optional<PosEntityVersion> known = knownCheckVersion(entry.id);
    if (known && !(entry.entityVersion() > *known))
        return false;
    // The mirror of applyCheck: the newer report carries no more than occupancy, so the full copy
    // is now out of date and is removed.
    m_occupancy.insert(entry.id, entry);
    m_checks.remove(entry.id);
    return true;
}

bool PosStore::applyShift(const PosShift& shift)
{
    // The version held for this same shift decides whether it is taken; which shift counts as the
    // open one is settled separately below.
    if (const PosShift* held = m_shifts.find(shift.id); held && !(shift.entityVersion() > held->entityVersion()))
        return false;
    m_shifts.insert(shift.id, shift);
    if (shift.status == PosShiftStatus::open) {
        // Another shift already held as open stays so unless the incoming one has a greater
        // version. The incoming shift is still stored in m_shifts either way.
        const bool keepOther = m_openShift && m_openShift->id != shift.id && !(shift.entityVersion() > m_openShift->entityVersion());
        if (!keepOther)
            m_openShift = shift;
    } else if (m_openShift && m_openShift->id == shift.id) {
        // Closing a shift clears the open one just when the ids match, so a late report about an
        // earlier shift cannot end the current one.
        m_openShift.reset();
    }
    return true;
}

// Movements are recognised by id alone and kept with the latest received first. The search is
// linear, which stays cheap because the list is held to kRecentMovements entries.
bool PosStore::applyMovement(const PosStockMovement& movement)
{
    for (const PosStockMovement& known : std::as_const(m_movements)) {
        if (known.id == movement.id)
            return false;
    }
    m_movements.prepend(movement);
    // Cuts from the tail: with 200 held, the 201st movement goes in front and the one received
    // longest ago falls out.
    if (m_movements.size() > kRecentMovements)
        m_movements.resize(kRecentMovements);
    return true;
}

namespace {

/// Drops the `drop` oldest values that are no longer open, the earlier stored first among equal
/// ages. Only the ones to drop are picked out (linear, not a sort), nothing but a pointer to each
/// age is gathered, and the removal is one pass over the map: at tens of thousands of checks the
/// time goes to reaching memory, so each value is reached as few times as possible.
template <typename V, typename Age>
void dropOldestEnded(OrderedMap<V>& map, qsizetype drop, Age V::*age)
{
    // Points into the map's values, so the map must not change until the ages have been compared.
    struct Aged {
        const std::remove_cv_t<Age>* age;
        qsizetype place;
    };
    std::vector<Aged> ended;
    ended.reserve(static_cast<std::size_t>(map.size()));
    map.forEachPlaced([&](const V& value, qsizetype place) {
        if (value.status != PosCheckStatus::open)
            ended.push_back({&(value.*age), place});
    });
    // Open values are not counted, so the map can stay above its target when too few have ended.
    // Zero or less must return here, because drop - 1 would place the iterator before the
    // beginning.
    drop = std::min<qsizetype>(drop, static_cast<qsizetype>(ended.size()));
    if (drop <= 0)
        return;
    const auto older = [](const Aged& a, const Aged& b) { return *a.age != *b.age ? *a.age < *b.age : a.place < b.place; };
    const auto nth = ended.begin() + (drop - 1);
    // Partitions without sorting fully. With ended ages 3, 1, 2 and drop 2, the second position
    // receives age 2, and the pass below removes ages 1 and 2. The age was copied out first
    // because that pass may destroy the value it was read from.
    std::nth_element(ended.begin(), nth, ended.end(), older);
    // Places are unique, so "not after the drop-th oldest" names exactly the ones to drop.
    const std::remove_cv_t<Age> lastAge = *nth->age;
    // Places stay fixed during removeIf, which compacts the order after its pass, so the
    // comparison by place holds to the end.
    const qsizetype lastPlace = nth->place;
    map.removeIf([&](const V& value, qsizetype place) {
        if (value.status == PosCheckStatus::open)
            return false;
        const auto& a = value.*age;
        return a != lastAge ? a < lastAge : place <= lastPlace;
    });
}

/// Whether an id came before, told by a table of its hashes: a repeated hash is taken for a
/// repeated id (a false alarm only costs the shortcut below). Small enough to stay in the cache
/// at tens of thousands of ids, where a hash set of the strings would not.
class SeenIds {
public:
    // Sizes the table to a power of two above twice the count, so masking can replace a modulo and
    // at least half the slots stay free. For 601 ids that is 1203 rounded up to 2048. The probing
    // in add depends on a free slot to end, so no more than `count` ids may be added.
    explicit SeenIds(qsizetype count)
        : m_slots(std::bit_ceil(static_cast<std::size_t>(count) * 2 + 1), 0)
    {
    }
    /// False when the id, or another of the same hash, was seen before.
    bool add(QStringView id)
    {
        // Setting the lowest bit keeps a real hash from being 0. It also merges hashes that differ
        // in that bit alone, which is one more harmless false alarm.
        const std::size_t hash = qHash(id, m_seed) | 1; // 0 marks a free slot
        const std::size_t mask = m_slots.size() - 1;
        // Linear probing that wraps round through the mask, stopping at a free slot or an equal
        // hash.
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            if (m_slots[slot] == 0) {
                m_slots[slot] = hash;
                return true;
            }
            if (m_slots[slot] == hash)
                return false;
        }
    }

private:
    std::vector<std::size_t> m_slots;
    std::size_t m_seed = QHashSeed::globalSeed();
};

/// The closed checks of a large batch that the prune after it is certain to drop: each has at least
/// `PosStore::kPruneTo` closed checks of the same batch, all stored by it, that are newer. A day's
/// closed checks after a reconnection would otherwise be copied into the store only to be dropped
/// again. Empty (nothing to leave out) when the batch is small, repeats a check or shares a check
/// with the occupancy that follows it, since then what stays cannot be told from the batch alone.
/// The batch is read front to back twice and nothing is gathered per check but a flag, so at tens
/// of thousands of checks the time stays with reading them.
template <typename Known, typename Held>
std::vector<bool> checksNeverKept(const QList<PosCheck>& checks, const std::optional<QList<PosCheckOccupancy>>& occupancy, Known known, Held held)
{
    if (checks.size() <= PosStore::kPruneAbove)
        return {};
    // The views point into the occupancy list's own strings, so nothing is copied; the list
    // outlives this call.
    QSet<QStringView> occupancyIds;
    if (occupancy) {
        for (const PosCheckOccupancy& entry : *occupancy)
            occupancyIds.insert(entry.id);
    }
    SeenIds seen(checks.size());
    // The kPruneTo newest ages of the closed checks stored, oldest on top.
    std::vector<const QString*> newest;
    newest.reserve(static_cast<std::size_t>(PosStore::kPruneTo));
    // The standard heap functions keep at the front the element that orders last. Ordering by
    // "newer" therefore puts the oldest of the kept ages there, ready to be compared and replaced.
    const auto newer = [](const QString* a, const QString* b) { return *a > *b; };
    std::vector<bool> candidate(static_cast<std::size_t>(checks.size()), false);
    qsizetype stored = 0;
    for (qsizetype i = 0; i < checks.size(); ++i) {
        const PosCheck& check = checks.at(i);
        // Giving up wholesale is correct, if slower: the caller then stores the batch check by
        // check. A repeated id could replace an earlier version, and an occupancy entry could take
        // the check out again, so the counts below would no longer hold.
        if (!seen.add(check.id) || (!occupancyIds.isEmpty() && occupancyIds.contains(check.id)))
            return {};
        // Asks the store as it was before the batch. That is enough because no id occurs twice, so
        // no earlier check in the batch can have changed the answer.
        const std::optional<PosEntityVersion> version = known(check.id);
        // applyCheck would refuse this one, so it counts neither as stored nor among the ages
        // kept.
        if (version && !(check.entityVersion() > *version))
            continue;
        ++stored;
        // Open checks add to the size that triggers the prune but are not dropped by it, so they
        // are no candidates.
        if (check.status == PosCheckStatus::open)
            continue;
        // A check already held in full must go through applyCheck: leaving it out would keep the
        // old copy in the map and miss the comparison of its payments with the new ones.
        candidate[static_cast<std::size_t>(i)] = !held(check.id);
        if (static_cast<qsizetype>(newest.size()) < PosStore::kPruneTo) {
            newest.push_back(&check.updatedAt);
            std::push_heap(newest.begin(), newest.end(), newer);
        } else if (check.updatedAt > *newest.front()) {
            // Exchanges the oldest kept age for this newer one, so the heap stays at kPruneTo
            // entries however long the batch is.
            std::pop_heap(newest.begin(), newest.end(), newer);
            newest.back() = &check.updatedAt;
            std::push_heap(newest.begin(), newest.end(), newer);
        }
    }
    // Above the bound the prune is certain to run, and it keeps at most kPruneTo closed checks.
    if (stored <= PosStore::kPruneAbove || static_cast<qsizetype>(newest.size()) < PosStore::kPruneTo)
        return {};
    // With 700 new closed checks of distinct ages, the heap ends with the 300 newest, its front is
    // the 300th, and the 400 older ones are flagged.
    const QString& oldestKept = *newest.front();
    for (qsizetype i = 0; i < checks.size(); ++i) {
        // Strictly older is needed: checks of the same age as the oldest kept are told apart by
        // their place in the map, so they are stored and left to the prune.
        if (candidate[static_cast<std::size_t>(i)])
            candidate[static_cast<std::size_t>(i)] = checks.at(i).updatedAt < oldestKept;
    }
    return candidate;
}

} // namespace

// Checks come before occupancy, and day closures before the choice of the open business date; both
// orders matter to later steps. Each kind of item has its own test for being new, so applying the
// same after-state again is mostly without effect. `seq` serves the sold-out marks alone.
bool PosStore::applyAfter(const PosHubOpAfter& after, qint64 seq)
{
    bool changedAny = false;
    const auto each = [](const auto& list, auto&& fn) {
        if (list) {
            for (const auto& item : *list)
                fn(item);
        }
    };
    // A large batch (a day's closed checks after a reconnection) is stored in one growth, without
    // the closed checks the prune below would drop at once.
    std::vector<bool> neverKept;
    qsizetype skipped = 0;
    if (after.checks && after.checks->size() > kPruneAbove) {
        neverKept = checksNeverKept(
            *after.checks, after.occupancy, [this](const QString& id) { return knownCheckVersion(id); },
            [this](const QString& id) { return m_checks.find(id) != nullptr; });
        // An empty vector counts as zero: nothing is left out and the loop below stores every
        // check the usual way.
        skipped = std::count(neverKept.begin(), neverKept.end(), true);
        m_checks.reserve(m_checks.size() + after.checks->size() - skipped);
    }
    if (after.checks) {
        for (qsizetype i = 0; i < after.checks->size(); ++i) {
            const PosCheck& c = after.checks->at(i);
            if (neverKept.empty() || !neverKept[static_cast<std::size_t>(i)]) {
                changedAny |= applyCheck(c);
                continue;
            }
            // What storing and dropping it would have left behind.
            if (!c.payments.isEmpty())
                ++m_paymentsRevision;
            // applyCheck would have moved the id out of the occupancy map, and the prune would
            // then have dropped the full check, leaving the id in neither.
            m_occupancy.remove(c.id);
            changedAny = true;
        }
    }
    each(after.occupancy, [&](const PosCheckOccupancy& o) { changedAny |= applyOccupancy(o); });
    each(after.kitchenChecks, [&](const PosKitchenCheckView& v) {
        const PosKitchenCheckView* held = m_kitchenChecks.find(v.id);
        // The same rule as for checks: equal or older versions are ignored.
        if (!held || v.entityVersion() > held->entityVersion()) {
            m_kitchenChecks.insert(v.id, v);
            changedAny = true;
        }
    });
    each(after.shifts, [&](const PosShift& s) { changedAny |= applyShift(s); });
    each(after.dayClosures, [&](const PosDayClosure& d) {
        const PosDayClosure* held = m_dayClosures.find(d.id);
        if (!held || d.version > held->version) {
            m_dayClosures.insert(d.id, d);
            changedAny = true;
            // The closure of the day now open ends it. With the date unset, the step further down
            // may pick a new one from this same batch.
            if (m_openBusinessDate && d.businessDate == *m_openBusinessDate)
                m_openBusinessDate.reset();
        }
    });
    each(after.soldOut, [&](const PosSoldOut& mark) {
        auto known = m_soldOutSeq.constFind(mark.productId);
        // An equal sequence is accepted, so the last mark for a product within one event wins.
        // Taking an event at 41 and then one at 40 leaves the mark of 41 in place.
        if (known == m_soldOutSeq.constEnd() || seq >= known.value()) {
            m_soldOut.insert(mark.productId, mark);
            m_soldOutSeq.insert(mark.productId, seq);
            changedAny = true;
        }
    });
    each(after.stockLevels, [&](const PosStockLevel& level) {
        const PosStockLevel* held = m_stockLevels.find(level.stockItemId);
        if (!held || level.entityVersion() > held->entityVersion()) {
            m_stockLevels.insert(level.stockItemId, level);
            changedAny = true;
        }
    });
    each(after.stockMovements, [&](const PosStockMovement& m) { changedAny |= applyMovement(m); });

    // A known date is left alone. Otherwise it is taken from the open checks of this batch first
    // and then from its open shifts.
    if (!m_openBusinessDate) {
        QStringList candidates;
        each(after.checks, [&](const PosCheck& c) {
            if (c.status == PosCheckStatus::open)
                candidates.append(c.businessDate);
        });
        each(after.shifts, [&](const PosShift& s) {
            if (s.status == PosShiftStatus::open)
                candidates.append(s.businessDate);
        });
        QSet<QString> closedDates;
        // Includes closures stored just above, so a day that opens and closes within one batch is
        // not chosen.
        m_dayClosures.forEachPlaced([&](const PosDayClosure& closure, qsizetype) { closedDates.insert(closure.businessDate); });
        for (const QString& date : std::as_const(candidates)) {
            if (date.isEmpty())
                continue;
            // The first date without a closure wins: with candidates D1 and D2 and D1 closed, D2
            // becomes the open date.
            if (!closedDates.contains(date)) {
                m_openBusinessDate = date;
                break;
            }
        }
    }

    // The prune runs as it would have with the left-out checks stored.
    if (skipped > 0)
        dropOldestEnded(m_checks, m_checks.size() - kPruneTo, &PosCheck::updatedAt);
    // prune goes by what is really stored, which the left-out checks may have kept under its
    // bound; hence the direct drop above. With 200 closed checks held and 700 new ones, 400 are
    // left out and 500 remain: no more than 600, so prune would not act, yet storing all 900 would
    // have ended at 300.
    if (changedAny)
        prune();
    return changedAny;
}

// Trims at more than 600 down to 300, so that a full pass is followed by room for many inserts
// instead of running at each one. Open items survive whatever the size.
void PosStore::prune()
{
    if (m_checks.size() > kPruneAbove)
        dropOldestEnded(m_checks, m_checks.size() - kPruneTo, &PosCheck::updatedAt);
    // No age is weighed here: once above the bound, all occupancy entries that are not open go at
    // once.
    if (m_occupancy.size() > kPruneAbove)
        m_occupancy.removeIf([](const PosCheckOccupancy& entry, qsizetype) { return entry.status != PosCheckStatus::open; });
    // Kitchen checks are aged by their number, the lowest counting as oldest.
    if (m_kitchenChecks.size() > kPruneAbove)
        dropOldestEnded(m_kitchenChecks, m_kitchenChecks.size() - kPruneTo, &PosKitchenCheckView::number);
}

void PosStore::applyEvent(const PosHubOpEvent& event)
{
    // The cursor moves forward only. An event at or behind it is still applied, since the version
    // tests in applyAfter decide item by item what is stale.
    if (!m_cursor || event.cursor > *m_cursor)
        m_cursor = event.cursor;
    if (applyAfter(event.after, event.cursor.seq))
        notify();
    // Asked for even when nothing in the store changed, because the ticket list is read from the
    // hub and not derived from the checks held here. The delay lets a burst of events share one
    // read.
    if (event.after.touchesChecks())
        scheduleKitchenRefresh(m_timings.kitchenRefreshDelayMs);
}

void PosStore::applySync(bool clockSuspect, bool cloudOnline, qint64 pendingOps)
{
    m_sync.clockSuspect = clockSuspect;
    m_sync.cloudOnline = cloudOnline;
    m_sync.pendingOps = pendingOps;
    notify();
}

// Passes the event straight on to listeners; the store keeps nothing of it.
void PosStore::reportPrintFailure(const PosHubPrintFailedEvent& event)
{
    if (!m_disposed)
        Q_EMIT printFailed(event);
}

void PosStore::setHubTime(const QString& instant)
{
    // The offset is hub time minus local time: a hub at 12:00:05 against a local 12:00:00 gives
    // +5000 ms. Text that does not parse leaves the former offset in force.
    const std::optional<QDateTime> parsed = parseInstant(instant);
    if (parsed)
        m_hubClockOffsetMs = parsed->toMSecsSinceEpoch() - core::Clock::current().nowMs();
}

QDateTime PosStore::hubNow() const
{
    return QDateTime::fromMSecsSinceEpoch(core::Clock::current().nowMs() + m_hubClockOffsetMs, Qt::UTC);
}

// Measured against the hub's clock, so a wrong local clock does not distort it. An unreadable
// instant gives 0, the same as one that is now or in the future, so callers cannot tell these
// apart.
qint64 PosStore::elapsedSinceMs(const QString& instant) const
{
    const std::optional<QDateTime> parsed = parseInstant(instant);
    if (!parsed)
        return 0;
    const qint64 elapsed = hubNow().toMSecsSinceEpoch() - parsed->toMSecsSinceEpoch();
    return std::max<qint64>(0, elapsed);
}

qint64 PosStore::minutesSince(const QString& instant) const
{
    // Whole minutes, rounded down: 119999 ms counts as 1.
    return elapsedSinceMs(instant) / 60000;
}

// Parts the snapshot does not carry leave the store as it was. Checks, when present, are replaced
// as a set, so ids missing from the snapshot disappear.
void PosStore::applyCloudSnapshot(const PosCloudSnapshot& s)
{
    m_dataSource = PosDataSource::cloud;
    if (s.stockLevels) {
        for (const PosStockLevel& level : *s.stockLevels) {
            const PosStockLevel* held = m_stockLevels.find(level.stockItemId);
            if (!held || level.entityVersion() > held->entityVersion())
                m_stockLevels.insert(level.stockItemId, level);
        }
    }
    if (s.checks) {
        // Both maps are copied before being cleared, because the loop looks up the earlier
        // versions in them.
        const OrderedMap<PosCheck> oldChecks = m_checks;
        const OrderedMap<PosCheckOccupancy> oldOccupancy = m_occupancy;
        m_checks.clear();
        m_occupancy.clear();
        for (const PosCheck& c : *s.checks) {
            // Without a waiter id all checks are kept in full. With one, just that waiter's checks
            // are, and the rest shrink to occupancy.
            if (!s.waiterUserId || c.waiterUserId == s.waiterUserId) {
                const PosCheck* old = oldChecks.find(c.id);
                // A held copy survives when it is strictly newer, so a cloud that lags behind does
                // not undo what the hub already reported. On equal versions the snapshot's copy is
                // used.
                m_checks.insert(c.id, old && old->entityVersion() > c.entityVersion() ? *old : c);
            } else {
                const PosCheckOccupancy* old = oldOccupancy.find(c.id);
                if (old && old->entityVersion() > c.entityVersion()) {
                    m_occupancy.insert(c.id, *old);
                } else {
                    // Carries over what shows the table as taken, along with hubEpoch and version,
                    // so that later reports can still be compared with it.
                    PosCheckOccupancy entry;
                    entry.id = c.id;
                    entry.tableId = c.tableId;
                    entry.number = c.number;
                    entry.status = c.status;
                    entry.guestCount = c.guestCount;
                    entry.openedAt = c.openedAt;
                    entry.hubEpoch = c.hubEpoch;
                    entry.version = c.version;
                    m_occupancy.insert(c.id, entry);
                }
            }
        }
    }
    if (s.config)
        m_config = s.config;
    // Tells "no shift is open" from "shifts were not reported": without the flag, a missing
    // openShift must not clear the one held.
    if (s.shiftsKnown) {
        if (s.openShift) {
            // Newer data is protected for the same shift alone; a different shift from the cloud
            // replaces the open one.
            const bool keep = m_openShift && m_openShift->id == s.openShift->id && m_openShift->entityVersion() > s.openShift->entityVersion();
            if (!keep) {
                m_shifts.insert(s.openShift->id, *s.openShift);
                m_openShift = s.openShift;
            }
        } else {
            m_openShift.reset();
        }
    }
    for (const PosDayClosure& closure : s.dayClosures)
        m_dayClosures.insert(closure.id, closure);
    if (s.updatedAt)
        m_cloudUpdatedAt = s.updatedAt;
    notify();
}

// The data stays readable after the connection is lost. The poll timer and the watch count remain
// too: refreshKitchen does nothing without an API, and polling takes effect again once a new one
// is set.
void PosStore::detachHub()
{
    m_hubApi.reset();
    if (m_kitchenRefreshTimer)
        m_kitchenRefreshTimer->stop();
    if (m_dataSource == PosDataSource::hub)
        notify();
}

// Empties the data but leaves the hub API, the kitchen watch with its timers, the clock offset and
// the uncertain commands alone, so the store can be filled again.
void PosStore::clear()
{
    m_bootstrap.reset();
    m_cursor.reset();
    m_me.reset();
    m_config.reset();
    m_openBusinessDate.reset();
    m_openShift.reset();
    m_cloudUpdatedAt.reset();
    m_products.clear();
    m_productsById.clear();
    m_staffNames.clear();
    m_kitchenTickets.clear();
    // Lets readers notice the emptied list even if the previous one was empty as well.
    ++m_kitchenListSerial;
    m_checks.clear();
    m_occupancy.clear();
    m_kitchenChecks.clear();
    m_shifts.clear();
    m_dayClosures.clear();
    m_soldOut.clear();
    m_soldOutSeq.clear();
    m_stockLevels.clear();
    m_movements.clear();
    m_sync = PosHubSyncState {};
    m_dataSource = PosDataSource::none;
    notify();
}

// Final: nothing sets the flag back. It is raised first, and a kitchen read still under way checks
// it when its reply arrives and discards the result.
void PosStore::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    cancelKitchenTimers();
    m_hubApi.reset();
}

// ---------------------------------------------------------------------------------------------
// Reads

std::optional<PosCheck> PosStore::check(const QString& id) const
{
    // Hands out a copy, since the pointer from find does not outlive the removal of the check from
    // the map.
    const PosCheck* held = m_checks.find(id);
    return held ? std::optional<PosCheck>(*held) : std::nullopt;
}

QList<PosCheck> PosStore::openChecks() const
{
    QList<PosCheck> result;
    for (const PosCheck& c : m_checks.values()) {
        if (c.status == PosCheckStatus::open)
            result.append(c);
    }
    // Stable, so checks with equal numbers keep the order in which they were first stored.
    std::stable_sort(result.begin(), result.end(), [](const PosCheck& a, const PosCheck& b) { return a.number < b.number; });
    return result;
}

QList<PosCheck> PosStore::checksOfTable(const QString& tableId) const
{
    QList<PosCheck> result;
    for (const PosCheck& c : openChecks()) {
        if (c.tableId == tableId)
            result.append(c);
    }
    return result;
}

bool PosStore::tableOccupied(const QString& tableId) const
{
    // Both maps are needed: a check of another waiter may be held here as occupancy alone.
    return !checksOfTable(tableId).isEmpty() || !occupancyOfTable(tableId).isEmpty();
}

QList<PosCheckOccupancy> PosStore::occupancy() const
{
    QList<PosCheckOccupancy> result;
    for (const PosCheckOccupancy& o : m_occupancy.values()) {
        if (o.status == PosCheckStatus::open)
            result.append(o);
    }
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    return result;
}

QList<PosCheckOccupancy> PosStore::occupancyOfTable(const QString& tableId) const
{
    QList<PosCheckOccupancy> result;
    for (const PosCheckOccupancy& o : occupancy()) {
        if (o.tableId == tableId)
            result.append(o);
    }
    return result;
}

std::optional<PosMenuProduct> PosStore::product(const QString& id) const
{
    auto it = m_productsById.constFind(id);
    return it == m_productsById.constEnd() ? std::nullopt : std::optional<PosMenuProduct>(it.value());
}

bool PosStore::isSoldOut(const QString& productId) const
{
    const PosSoldOut* mark = m_soldOut.find(productId);
    // A mark may be held with soldOut false, so finding one is not enough.
    return mark && mark->soldOut;
}

QList<PosShift> PosStore::shifts() const
{
    QList<PosShift> result = m_shifts.values();
    // The shift opened last comes first.
    std::stable_sort(result.begin(), result.end(), [](const PosShift& a, const PosShift& b) { return a.openedAt > b.openedAt; });
    return result;
}

QList<PosDayClosure> PosStore::dayClosures() const
{
    QList<PosDayClosure> result = m_dayClosures.values();
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.businessDate > b.businessDate; });
    return result;
}

std::optional<PosStockLevel> PosStore::stockLevel(const QString& stockItemId) const
{
    const PosStockLevel* level = m_stockLevels.find(stockItemId);
    return level ? std::optional<PosStockLevel>(*level) : std::nullopt;
}

qint64 PosStore::stockLevelMilli(const QString& stockItemId) const
{
    const PosStockLevel* level = m_stockLevels.find(stockItemId);
    // An unknown item reads as 0, the same as an empty stock; stockLevel tells the two apart.
    return level ? level->levelMilli : 0;
}

PosStockSetup PosStore::stockSetup() const
{
    return m_config ? m_config->stock() : PosStockSetup();
}

std::optional<QString> PosStore::staffName(const QString& userId) const
{
    auto it = m_staffNames.constFind(userId);
    return it == m_staffNames.constEnd() ? std::nullopt : std::optional<QString>(it.value());
}

// ---------------------------------------------------------------------------------------------
// Kitchen watch

namespace {

// A free coroutine with its parameters by value: they live in its frame across the wait, so the
// store may be destroyed meanwhile and the guarded pointer then reads as null. The shared pointer
// keeps the API object alive until the reply.
QCoro::Task<void> refreshKitchenOf(QPointer<PosStore> store, PosStore::HubApiPtr api, std::optional<QString> station)
{
    QList<PosKitchenTicket> tickets;
    try {
        auto task = api->kitchen(station);
        tickets = co_await std::move(task);
    } catch (const core::ApiException& error) {
        // The null test must come first, as the others read the store. A changed API means the
        // reply belongs to an earlier connection, whose failure must not be blamed on the current
        // one.
        if (!store || store->isDisposed() || store->hubApi() != api)
            co_return;
        // Other API errors end quietly here: the old tickets stay and a later poll tries again.
        if (error.statusCode() == 401)
            store->reportUnauthorized();
        co_return;
    }
    if (!store || store->isDisposed() || store->hubApi() != api)
        co_return;
    store->setKitchenTickets(std::move(tickets));
}

} // namespace

void PosStore::reportUnauthorized()
{
    if (m_onUnauthorized)
        m_onUnauthorized();
}

void PosStore::setKitchenTickets(QList<PosKitchenTicket> tickets)
{
    m_kitchenTickets = std::move(tickets);
    // Raised before notify, so a listener comparing serials already sees the new one.
    ++m_kitchenListSerial;
    notify();
}

QCoro::Task<void> PosStore::refreshKitchen()
{
    // Returns an already finished task, so callers can await the result without testing these
    // conditions themselves.
    if (!m_hubApi || m_kitchenWatchers <= 0 || m_disposed)
        return []() -> QCoro::Task<void> { co_return; }();
    return refreshKitchenOf(QPointer<PosStore>(this), m_hubApi, m_kitchenStation);
}

// Calls are counted and each needs a matching unwatchKitchen. There is one station for all
// watchers, so the latest call decides which tickets are read.
QCoro::Task<void> PosStore::watchKitchen(std::optional<QString> stationId)
{
    ++m_kitchenWatchers;
    m_kitchenStation = stationId;
    if (!m_kitchenPollTimer) {
        m_kitchenPollTimer = new core::Timer(this);
        connect(m_kitchenPollTimer, &core::Timer::timeout, this, [this] { core::fireAndForget(refreshKitchen(), QStringLiteral("kitchen poll")); });
        m_kitchenPollTimer->startPeriodic(m_timings.kitchenPollIntervalMs);
    }
    // Reads at once so that the first tickets need not wait for a whole poll interval.
    return refreshKitchen();
}

void PosStore::unwatchKitchen()
{
    // Keeps a surplus call from pushing the count below zero, which would make the next watch look
    // like none.
    if (m_kitchenWatchers > 0)
        --m_kitchenWatchers;
    if (m_kitchenWatchers == 0)
        cancelKitchenTimers();
}

void PosStore::cancelKitchenTimers()
{
    if (m_kitchenRefreshTimer) {
        m_kitchenRefreshTimer->stop();
        // deleteLater keeps the timer object alive until the event loop runs again, so this also
        // works from inside its own timeout. The null pointer makes the next watch or refresh
        // create a new one.
        m_kitchenRefreshTimer->deleteLater();
        m_kitchenRefreshTimer = nullptr;
    }
    if (m_kitchenPollTimer) {
        m_kitchenPollTimer->stop();
        m_kitchenPollTimer->deleteLater();
        m_kitchenPollTimer = nullptr;
    }
}

void PosStore::scheduleKitchenRefresh(qint64 delayMs)
{
    if (m_kitchenWatchers <= 0 || !m_hubApi || m_disposed)
        return;
    if (!m_kitchenRefreshTimer) {
        m_kitchenRefreshTimer = new core::Timer(this);
        connect(m_kitchenRefreshTimer, &core::Timer::timeout, this,
                [this] { core::fireAndForget(refreshKitchen(), QStringLiteral("kitchen refresh")); });
    }
    // Each call starts the wait again: with a delay of 300 ms, calls at 0, 200 and 400 ms lead to
    // one read at 700 ms.
    m_kitchenRefreshTimer->stop();
    m_kitchenRefreshTimer->startOnce(delayMs);
}

} // namespace pos::client
