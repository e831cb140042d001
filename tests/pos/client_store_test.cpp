// The store's merge rules: versions per kind of entity, check/occupancy swaps, sold-out
// sequences, day closures, pruning, cloud snapshots and the hub clock.

#include "pos/client/pos_store.h"
#include "pos_test_support.h"
#include "support/test_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>
#include <random>

using namespace pos;
using namespace pos::client;

namespace {

PosCheck makeCheck(const QString& id, qint64 epoch, qint64 version, PosCheckStatus status = PosCheckStatus::open, qint64 number = 1)
{
    PosCheck c;
    c.id = id;
    c.hubEpoch = epoch;
    c.version = version;
    c.status = status;
    c.number = number;
    c.businessDate = QStringLiteral("2025-03-05");
    return c;
}

PosCheckOccupancy makeOccupancy(const QString& id, qint64 epoch, qint64 version)
{
    PosCheckOccupancy o;
    o.id = id;
    o.hubEpoch = epoch;
    o.version = version;
    o.status = PosCheckStatus::open;
    o.tableId = QStringLiteral("t1");
    return o;
}

PosHubOpAfter withChecks(QList<PosCheck> checks)
{
    PosHubOpAfter after;
    after.checks = std::move(checks);
    return after;
}

struct VersionCase {
    qint64 heldEpoch, heldVersion, newEpoch, newVersion;
    bool taken;
};

void PrintTo(const VersionCase& c, std::ostream* os)
{
    *os << "held_" << c.heldEpoch << "_" << c.heldVersion << "_new_" << c.newEpoch << "_" << c.newVersion;
}

class CheckVersions : public ::testing::TestWithParam<VersionCase> { };

TEST_P(CheckVersions, OnlyStrictlyNewerReplaces)
{
    const VersionCase& c = GetParam();
    PosStore store;
    store.applyAfter(withChecks({makeCheck(QStringLiteral("c1"), c.heldEpoch, c.heldVersion)}), 1);
    PosCheck incoming = makeCheck(QStringLiteral("c1"), c.newEpoch, c.newVersion);
    incoming.note = QStringLiteral("new");
    EXPECT_EQ(store.applyAfter(withChecks({incoming}), 2), c.taken);
    EXPECT_EQ(store.check(QStringLiteral("c1"))->note.has_value(), c.taken);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckVersions,
                         ::testing::Values(VersionCase {1, 5, 1, 5, false}, VersionCase {1, 5, 1, 4, false}, VersionCase {1, 5, 1, 6, true},
                                           VersionCase {1, 5, 2, 1, true}, VersionCase {2, 1, 1, 9, false}));

TEST(PosStore, CheckAndOccupancyShareOneVersionLine)
{
    PosStore store;
    store.applyAfter(withChecks({makeCheck(QStringLiteral("c1"), 1, 3)}), 1);
    PosHubOpAfter stale;
    stale.occupancy = QList<PosCheckOccupancy> {makeOccupancy(QStringLiteral("c1"), 1, 3)};
    EXPECT_FALSE(store.applyAfter(stale, 2));

    PosHubOpAfter newer;
    newer.occupancy = QList<PosCheckOccupancy> {makeOccupancy(QStringLiteral("c1"), 1, 4)};
    EXPECT_TRUE(store.applyAfter(newer, 3));
    EXPECT_FALSE(store.check(QStringLiteral("c1")));
    ASSERT_EQ(store.occupancy().size(), 1);
    EXPECT_TRUE(store.tableOccupied(QStringLiteral("t1")));

    EXPECT_FALSE(store.applyAfter(withChecks({makeCheck(QStringLiteral("c1"), 1, 4)}), 4));
    EXPECT_TRUE(store.applyAfter(withChecks({makeCheck(QStringLiteral("c1"), 1, 5)}), 5));
    EXPECT_TRUE(store.check(QStringLiteral("c1")));
    EXPECT_TRUE(store.occupancy().isEmpty());
}

TEST(PosStore, SoldOutMarksFollowOperationSequence)
{
    PosStore store;
    const auto mark = [](bool soldOut) {
        PosHubOpAfter after;
        PosSoldOut m;
        m.productId = QStringLiteral("p1");
        m.soldOut = soldOut;
        after.soldOut = QList<PosSoldOut> {m};
        return after;
    };
    EXPECT_TRUE(store.applyAfter(mark(true), 10));
    EXPECT_TRUE(store.applyAfter(mark(false), 10)); // equal sequence re-applies
    EXPECT_FALSE(store.isSoldOut(QStringLiteral("p1")));
    EXPECT_FALSE(store.applyAfter(mark(true), 9)); // older is dropped
    EXPECT_FALSE(store.isSoldOut(QStringLiteral("p1")));

    // After a bootstrap, its marks carry the bootstrap cursor's sequence.
    PosBootstrap boot;
    boot.cursor = PosCursor {1, 20};
    PosSoldOut m;
    m.productId = QStringLiteral("p1");
    m.soldOut = true;
    boot.soldOut = {m};
    store.applyBootstrap(boot);
    EXPECT_FALSE(store.applyAfter(mark(false), 19));
    EXPECT_TRUE(store.applyAfter(mark(false), 20));
}

TEST(PosStore, DayClosuresCompareVersionOnlyAndCloseTheOpenDate)
{
    PosStore store;
    PosHubOpAfter open = withChecks({makeCheck(QStringLiteral("c1"), 1, 1)});
    store.applyAfter(open, 1);
    EXPECT_EQ(store.openBusinessDate(), std::optional<QString>(QStringLiteral("2025-03-05")));

    PosDayClosure closure;
    closure.id = QStringLiteral("d1");
    closure.businessDate = QStringLiteral("2025-03-05");
    closure.version = 2;
    PosHubOpAfter closed;
    closed.dayClosures = QList<PosDayClosure> {closure};
    EXPECT_TRUE(store.applyAfter(closed, 2));
    EXPECT_FALSE(store.openBusinessDate());
    EXPECT_FALSE(store.applyAfter(closed, 3)); // same version, even re-sent

    // An open check of an already closed day does not reopen it; an empty date is skipped.
    PosCheck emptyDate = makeCheck(QStringLiteral("c2"), 1, 1);
    emptyDate.businessDate.clear();
    PosCheck closedDay = makeCheck(QStringLiteral("c3"), 1, 1);
    store.applyAfter(withChecks({emptyDate, closedDay}), 4);
    EXPECT_FALSE(store.openBusinessDate());
}

TEST(PosStore, PaymentsRevisionMovesOnlyWhenPaymentsDiffer)
{
    PosStore store;
    const qint64 start = store.paymentsRevision();
    store.applyAfter(withChecks({makeCheck(QStringLiteral("c1"), 1, 1)}), 1);
    EXPECT_EQ(store.paymentsRevision(), start);

    PosCheck paid = makeCheck(QStringLiteral("c1"), 1, 2);
    PosPayment payment;
    payment.id = QStringLiteral("pay1");
    payment.amountKurus = 1000;
    paid.payments = {payment};
    store.applyAfter(withChecks({paid}), 2);
    EXPECT_EQ(store.paymentsRevision(), start + 1);

    PosCheck voided = paid;
    voided.version = 3;
    voided.payments[0].voidStamp = PosReasonStamp {};
    store.applyAfter(withChecks({voided}), 3);
    EXPECT_EQ(store.paymentsRevision(), start + 2);

    PosCheck same = voided;
    same.version = 4;
    same.note = QStringLiteral("x");
    store.applyAfter(withChecks({same}), 4);
    EXPECT_EQ(store.paymentsRevision(), start + 2);
}

struct PruneCase {
    int total;
    int notOpen;
    int expectedHeld;
};

void PrintTo(const PruneCase& c, std::ostream* os)
{
    *os << "total_" << c.total << "_notOpen_" << c.notOpen;
}

class Pruning : public ::testing::TestWithParam<PruneCase> { };

TEST_P(Pruning, KeepsOpenChecksAndDropsOldestClosed)
{
    const PruneCase& c = GetParam();
    PosStore store;
    QList<PosCheck> checks;
    for (int i = 0; i < c.total; ++i) {
        PosCheck check = makeCheck(QStringLiteral("c%1").arg(i), 1, 1, i < c.notOpen ? PosCheckStatus::closed : PosCheckStatus::open, i);
        check.updatedAt = QStringLiteral("2025-03-05T10:%1:00Z").arg(c.total - i, 4, 10, QLatin1Char('0'));
        checks.append(check);
    }
    store.applyAfter(withChecks(checks), 1);
    EXPECT_EQ(store.heldCheckCount(), c.expectedHeld);
    EXPECT_EQ(store.openChecks().size(), c.total - c.notOpen);
    if (c.notOpen == 500) {
        // The oldest closed ones (largest index has the oldest updatedAt here) went first.
        EXPECT_TRUE(store.check(QStringLiteral("c0")));
        EXPECT_FALSE(store.check(QStringLiteral("c499")));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Pruning, ::testing::Values(PruneCase {601, 100, 501}, PruneCase {700, 500, 300}, PruneCase {600, 600, 600}));

// One hub event with a hundred thousand closed checks (and as many closed occupancy entries)
// is pruned in linear time: removing them one by one from the ordered map took minutes at this
// size. What stays is the newest closed checks, in the order they were first stored.
TEST(PosStore, PruningAHugeEventKeepsTheNewestInOrder)
{
    constexpr int n = 100000;
    PosStore store;
    QList<PosCheck> checks;
    QList<PosCheckOccupancy> occupancy;
    for (int i = 0; i < n; ++i) {
        PosCheck check = makeCheck(QStringLiteral("c%1").arg(i), 1, 1, PosCheckStatus::closed, i);
        check.updatedAt = QStringLiteral("2025-03-05T10:00:00.%1Z").arg(i, 6, 10, QLatin1Char('0'));
        checks.append(check);
        PosCheckOccupancy entry = makeOccupancy(QStringLiteral("o%1").arg(i), 1, 1);
        entry.status = PosCheckStatus::closed;
        occupancy.append(entry);
    }
    PosHubOpAfter after = withChecks(checks);
    after.occupancy = occupancy;
    store.applyAfter(after, 1);
    EXPECT_EQ(store.heldCheckCount(), PosStore::kPruneTo);
    EXPECT_TRUE(store.occupancy().isEmpty());
    EXPECT_FALSE(store.check(QStringLiteral("c%1").arg(n - PosStore::kPruneTo - 1)));
    for (int i = n - int(PosStore::kPruneTo); i < n; ++i)
        ASSERT_TRUE(store.check(QStringLiteral("c%1").arg(i))) << i;

    // A pruned check that comes back is stored again, after those still held.
    store.applyAfter(withChecks({makeCheck(QStringLiteral("c0"), 1, 1, PosCheckStatus::open, 0)}), 2);
    ASSERT_FALSE(store.openChecks().isEmpty());
    EXPECT_EQ(store.openChecks().constLast().id, QStringLiteral("c0"));
}

// Closed checks of one age go in the order they were first stored: the earlier ones first.
TEST(PosStore, PruningChecksOfOneAgeDropsTheEarlierStored)
{
    PosStore store;
    QList<PosCheck> checks;
    for (int i = 0; i < 700; ++i) {
        PosCheck check = makeCheck(QStringLiteral("c%1").arg(i), 1, 1, PosCheckStatus::closed, i);
        check.updatedAt = QStringLiteral("2025-03-05T10:00:00Z");
        checks.append(check);
    }
    store.applyAfter(withChecks(checks), 1);
    ASSERT_EQ(store.heldCheckCount(), PosStore::kPruneTo);
    for (int i = 0; i < 700; ++i)
        EXPECT_EQ(store.check(QStringLiteral("c%1").arg(i)).has_value(), i >= 700 - int(PosStore::kPruneTo)) << i;
}

// A large batch leaves out the closed checks its prune would drop, without copying them in. What
// the store holds afterwards must be what storing all of them and pruning leaves: the same batch
// with one stale repeat of its first check (which changes nothing) goes the plain way, since a
// repeat makes the outcome depend on order, and both stores are compared in full.
struct LargeBatchCase {
    unsigned seed;
    int batch;
    int ages; // fewer ages than checks gives ties, which the place in the store breaks
    int openPercent;
    bool occupancyInBatch;
};

void PrintTo(const LargeBatchCase& c, std::ostream* os)
{
    *os << "seed_" << c.seed << "_batch_" << c.batch << "_ages_" << c.ages << "_open_" << c.openPercent << (c.occupancyInBatch ? "_occupancy" : "");
}

class LargeBatch : public ::testing::TestWithParam<LargeBatchCase> { };

TEST_P(LargeBatch, HoldsWhatStoringEveryCheckAndPruningHolds)
{
    const LargeBatchCase& c = GetParam();
    std::mt19937 random(c.seed);
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    const auto tableOf = [](int i) { return QStringLiteral("t%1").arg(i % 7); };
    const auto ageOf = [&](int n) { return QStringLiteral("2025-03-05T%1Z").arg(n, 6, 10, QLatin1Char('0')); };
    const auto checkOf = [&](int i, qint64 version, PosCheckStatus status) {
        PosCheck check = makeCheck(QStringLiteral("c%1").arg(i), 1, version, status, i);
        check.tableId = tableOf(i);
        check.updatedAt = ageOf(below(c.ages));
        if (below(4) == 0)
            check.payments = {PosPayment {.id = QStringLiteral("p%1").arg(i), .method = PosPaymentMethod::cash, .amountKurus = 100 + i}};
        return check;
    };

    // Held before: checks the batch brings again (newer, the same or older) and some it does not,
    // and occupancy entries of checks the batch brings.
    PosHubOpAfter before;
    before.checks = QList<PosCheck> {};
    before.occupancy = QList<PosCheckOccupancy> {};
    for (int i = 0; i < 400; i += 2)
        before.checks->append(checkOf(i, 5, below(3) == 0 ? PosCheckStatus::open : PosCheckStatus::closed));
    for (int i = 401; i < 600; i += 6)
        before.occupancy->append(makeOccupancy(QStringLiteral("c%1").arg(i), 1, 2));

    PosHubOpAfter batch;
    batch.checks = QList<PosCheck> {};
    for (int i = 0; i < c.batch; ++i) {
        const PosCheckStatus status = below(100) < c.openPercent ? PosCheckStatus::open : PosCheckStatus::closed;
        batch.checks->append(checkOf(i, 3 + below(5), status));
    }
    if (c.occupancyInBatch) {
        batch.occupancy = QList<PosCheckOccupancy> {};
        for (int i = 0; i < 40; ++i)
            batch.occupancy->append(makeOccupancy(QStringLiteral("o%1").arg(i), 1, 1));
    }
    PosHubOpAfter plain = batch;
    PosCheck repeat = batch.checks->constFirst();
    repeat.version = 1;
    plain.checks->append(repeat);

    PosStore left;
    PosStore stored;
    for (PosStore* store : {&left, &stored})
        store->applyAfter(before, 1);
    const qint64 revisionBefore = left.paymentsRevision();
    EXPECT_EQ(left.applyAfter(batch, 2), stored.applyAfter(plain, 2));

    EXPECT_EQ(left.heldCheckCount(), stored.heldCheckCount());
    EXPECT_LE(stored.heldCheckCount(), std::max<qsizetype>(PosStore::kPruneTo, stored.openChecks().size()));
    EXPECT_GT(left.paymentsRevision(), revisionBefore);
    EXPECT_EQ(left.paymentsRevision(), stored.paymentsRevision());
    EXPECT_EQ(left.openChecks(), stored.openChecks());
    EXPECT_EQ(left.occupancy(), stored.occupancy());
    for (int t = 0; t < 7; ++t)
        EXPECT_EQ(left.checksOfTable(tableOf(t)), stored.checksOfTable(tableOf(t))) << t;
    for (int i = 0; i < c.batch; ++i)
        ASSERT_EQ(left.check(QStringLiteral("c%1").arg(i)), stored.check(QStringLiteral("c%1").arg(i))) << i;

    // The closed checks kept must also stand in the same order: the next prune breaks ties of age
    // by it.
    PosHubOpAfter later;
    later.checks = QList<PosCheck> {};
    for (int i = c.batch; i < c.batch + 350; ++i)
        later.checks->append(checkOf(i, 1, PosCheckStatus::closed));
    left.applyAfter(later, 3);
    stored.applyAfter(later, 3);
    EXPECT_EQ(left.heldCheckCount(), stored.heldCheckCount());
    for (int i = 0; i < c.batch + 350; ++i)
        ASSERT_EQ(left.check(QStringLiteral("c%1").arg(i)).has_value(), stored.check(QStringLiteral("c%1").arg(i)).has_value()) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeBatch,
                         ::testing::Values(LargeBatchCase {1, 2000, 100000, 5, false}, LargeBatchCase {2, 2000, 40, 5, false},
                                           LargeBatchCase {3, 5000, 700, 0, true}, LargeBatchCase {4, 900, 300, 30, false},
                                           LargeBatchCase {5, 1200, 100000, 60, false}, LargeBatchCase {6, 3000, 5, 10, true}));

// A check that comes twice in one batch counts once, with its later age: here the newer copy
// of c699 is older than every other check, so c399 is among the 300 newest that stay.
TEST(PosStore, ACheckRepeatedInALargeBatchCountsOnceAtItsLaterAge)
{
    QList<PosCheck> checks;
    for (int i = 0; i < 700; ++i) {
        PosCheck check = makeCheck(QStringLiteral("c%1").arg(i), 1, 1, PosCheckStatus::closed, i);
        check.updatedAt = QStringLiteral("2025-03-05T10:%1Z").arg(i + 1, 4, 10, QLatin1Char('0'));
        checks.append(check);
    }
    PosCheck again = checks.constLast();
    again.version = 2;
    again.updatedAt = QStringLiteral("2025-03-05T10:0000Z");
    checks.append(again);

    PosStore store;
    store.applyAfter(withChecks(checks), 1);
    EXPECT_EQ(store.heldCheckCount(), PosStore::kPruneTo);
    EXPECT_TRUE(store.check(QStringLiteral("c399")));
    EXPECT_FALSE(store.check(QStringLiteral("c699")));
}

TEST(PosStore, BootstrapKeepsClosuresAndMovementsClearEmptiesThem)
{
    PosStore store;
    PosHubOpAfter after;
    PosDayClosure closure;
    closure.id = QStringLiteral("d1");
    after.dayClosures = QList<PosDayClosure> {closure};
    PosStockMovement movement;
    movement.id = QStringLiteral("m1");
    after.stockMovements = QList<PosStockMovement> {movement, movement};
    store.applyAfter(after, 1);
    EXPECT_EQ(store.recentStockMovements().size(), 1);

    store.applyBootstrap(PosBootstrap {});
    EXPECT_EQ(store.dataSource(), PosDataSource::hub);
    EXPECT_EQ(store.dayClosures().size(), 1);
    EXPECT_EQ(store.recentStockMovements().size(), 1);

    QSignalSpy spy(&store, &PosStore::changed);
    store.clear();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(store.dayClosures().isEmpty());
    EXPECT_TRUE(store.recentStockMovements().isEmpty());
    EXPECT_EQ(store.dataSource(), PosDataSource::none);
}

TEST(PosStore, RecentMovementsNewestFirstAndBounded)
{
    PosStore store;
    for (int i = 0; i < 205; ++i) {
        PosHubOpAfter after;
        PosStockMovement m;
        m.id = QStringLiteral("m%1").arg(i);
        after.stockMovements = QList<PosStockMovement> {m};
        store.applyAfter(after, i);
    }
    ASSERT_EQ(store.recentStockMovements().size(), 200);
    EXPECT_EQ(store.recentStockMovements().first().id, QStringLiteral("m204"));
    EXPECT_EQ(store.recentStockMovements().last().id, QStringLiteral("m5"));
}

TEST(PosStore, OpEventMovesCursorOnlyForward)
{
    PosStore store;
    store.applyEvent(PosHubOpEvent {PosCursor {1, 5}, withChecks({makeCheck(QStringLiteral("c1"), 1, 2)})});
    store.applyEvent(PosHubOpEvent {PosCursor {1, 4}, withChecks({makeCheck(QStringLiteral("c1"), 1, 1)})});
    EXPECT_EQ(store.cursor(), std::optional<PosCursor>(PosCursor {1, 5}));
    EXPECT_EQ(store.check(QStringLiteral("c1"))->version, 2); // the stale op was dropped
}

TEST(PosStore, CloudSnapshotWithRestrictedWaiter)
{
    PosStore store;
    PosCheck mine = makeCheck(QStringLiteral("c1"), 1, 1);
    mine.waiterUserId = QStringLiteral("w1");
    PosCheck other = makeCheck(QStringLiteral("c2"), 1, 1);
    other.waiterUserId = QStringLiteral("w2");
    other.tableId = QStringLiteral("t9");
    store.applyAfter(withChecks({makeCheck(QStringLiteral("gone"), 1, 1)}), 1);

    PosCloudSnapshot snapshot;
    snapshot.checks = QList<PosCheck> {mine, other};
    snapshot.waiterUserId = QStringLiteral("w1");
    snapshot.updatedAt = QStringLiteral("2025-03-05T08:00:00Z");
    store.applyCloudSnapshot(snapshot);
    EXPECT_EQ(store.dataSource(), PosDataSource::cloud);
    EXPECT_TRUE(store.check(QStringLiteral("c1")));
    EXPECT_FALSE(store.check(QStringLiteral("c2")));
    EXPECT_FALSE(store.check(QStringLiteral("gone")));
    EXPECT_TRUE(store.tableOccupied(QStringLiteral("t9")));
    EXPECT_EQ(store.cloudUpdatedAt(), snapshot.updatedAt);

    // Without checks the held ones are untouched.
    store.applyCloudSnapshot(PosCloudSnapshot {});
    EXPECT_TRUE(store.check(QStringLiteral("c1")));
}

TEST(PosStore, HubClock)
{
    testing_support::TestClock clock;
    PosStore store;
    store.setHubTime(QStringLiteral("2025-03-05T09:01:00.000Z")); // hub runs a minute ahead
    EXPECT_EQ(store.minutesSince(QStringLiteral("2025-03-05T08:59:01Z")), 1); // 119 s
    EXPECT_EQ(store.elapsedSinceMs(QStringLiteral("2025-03-05T09:30:00Z")), 0); // future
    EXPECT_EQ(store.elapsedSinceMs(QStringLiteral("garbage")), 0);
    store.setHubTime(QStringLiteral("not a time"));
    EXPECT_EQ(store.hubNow(), QDateTime::fromString(QStringLiteral("2025-03-05T09:01:00Z"), Qt::ISODate));
}

} // namespace

// The ordered map against a plain model (a key list and a hash) over a long run of random
// inserts, overwrites, removals and re-inserts: keys stay in first-stored order, a re-inserted
// key goes to the end, and removing keys one by one never costs more than the keys removed.
TEST(OrderedMap, FollowsAPlainModelThroughInsertsRemovalsAndReinserts)
{
    OrderedMap<int> map;
    QStringList modelOrder;
    QHash<QString, int> modelValues;
    quint32 seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int step = 0; step < 20000; ++step) {
        const QString key = QStringLiteral("k%1").arg(next() % 300);
        if (next() % 3 == 0) {
            EXPECT_EQ(map.remove(key), modelValues.remove(key) > 0);
            modelOrder.removeOne(key);
        } else {
            const int value = int(next() % 1000);
            if (!modelValues.contains(key))
                modelOrder.append(key);
            modelValues.insert(key, value);
            map.insert(key, value);
        }
        ASSERT_EQ(map.size(), modelOrder.size());
        if (step % 97 == 0) {
            ASSERT_EQ(map.keys(), modelOrder) << step;
            QList<int> expected;
            for (const QString& k : std::as_const(modelOrder))
                expected.append(modelValues.value(k));
            ASSERT_EQ(map.values(), expected) << step;
        }
        ASSERT_EQ(map.contains(key), modelValues.contains(key));
        if (const int* found = map.find(key)) {
            ASSERT_EQ(*found, modelValues.value(key));
        }
    }

    // 300,000 keys removed one by one from the front, which the old list search made quadratic.
    OrderedMap<int> big;
    constexpr int n = 300000;
    for (int i = 0; i < n; ++i)
        big.insert(QString::number(i), i);
    for (int i = 0; i < n - 1; ++i)
        big.remove(QString::number(i));
    EXPECT_EQ(big.keys(), QStringList {QString::number(n - 1)});
    EXPECT_EQ(big.values(), QList<int> {n - 1});
}

// A copy of the map is a map of its own: storing, removing or compacting in one leaves the
// other's values, order and found values as they were.
TEST(OrderedMap, ACopyKeepsItsOwnValuesWhateverTheOtherDoes)
{
    OrderedMap<QString> original;
    for (int i = 0; i < 50; ++i)
        original.insert(QString::number(i), QStringLiteral("v%1").arg(i));
    OrderedMap<QString> copy = original;
    const QString* found = original.find(QStringLiteral("7"));
    ASSERT_NE(found, nullptr);
    copy.insert(QStringLiteral("7"), QStringLiteral("changed"));
    for (int i = 0; i < 40; ++i)
        copy.remove(QString::number(i));
    copy.insert(QStringLiteral("new"), QStringLiteral("n"));
    EXPECT_EQ(*found, QStringLiteral("v7"));
    EXPECT_EQ(original.size(), 50);
    EXPECT_EQ(original.keys().front(), QStringLiteral("0"));
    EXPECT_EQ(*original.find(QStringLiteral("7")), QStringLiteral("v7"));
    EXPECT_EQ(copy.keys().size(), 11);
    EXPECT_EQ(copy.keys().back(), QStringLiteral("new"));
    EXPECT_EQ(copy.find(QStringLiteral("7")), nullptr);

    OrderedMap<QString> assigned;
    assigned.insert(QStringLiteral("x"), QStringLiteral("old"));
    assigned = copy;
    copy.insert(QStringLiteral("45"), QStringLiteral("after"));
    EXPECT_EQ(*assigned.find(QStringLiteral("45")), QStringLiteral("v45"));
    EXPECT_EQ(assigned.find(QStringLiteral("x")), nullptr);
}
