/*
 * Pins down how ids are made, how unsent ones are remembered, and how a payload is masked so that
 * two builds of one action compare equal. newPosId enters its id in an unsent set; takeFreshPosIds
 * removes the ids it finds in a payload from that set and returns them, and maskPosIds swaps those
 * for their position in the returned list. The set is reached through free functions, so the tests
 * share it and none may assume that it starts empty.
 */
#include "pos/models/ids.h"

#include "pos_test_support.h"
#include "support/test_clock.h"

#include <QRegularExpression>

using namespace pos;
using pos_test::parse;

namespace {

// Lowercase digits and bare dashes are required, so a UUID in braces or capitals fails.
const QRegularExpression& canonicalForm()
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return re;
}

// A version 7 UUID starts with 48 bits of Unix milliseconds, which is 12 hex digits. They run
// across the first dash, so the dashes go before the cut. The copy is needed because remove()
// edits in place.
qint64 unixMsOf(const QString& uuid)
{
    return QString(uuid).remove(QLatin1Char('-')).left(12).toLongLong(nullptr, 16);
}

} // namespace

TEST(PosIds, Version7CarriesTheClockTimeVersionAndVariant)
{
    testing_support::TestClock clock(QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00.123Z"), Qt::ISODate));
    const QString id = newPosId();
    EXPECT_TRUE(canonicalForm().match(id).hasMatch()) << id.toStdString();
    // Index 14 opens the third group (8 + 1 + 4 + 1) and holds the version; index 19 opens the
    // fourth and holds the variant, whose top bits 10 leave 8, 9, a or b.
    EXPECT_EQ(id[14], QLatin1Char('7'));
    EXPECT_TRUE(QStringLiteral("89ab").contains(id[19])) << id.toStdString();
    EXPECT_EQ(unixMsOf(id), clock.nowMs());

    const QString v4 = newUuidV4();
    EXPECT_TRUE(canonicalForm().match(v4).hasMatch());
    EXPECT_EQ(v4[14], QLatin1Char('4'));
    EXPECT_TRUE(QStringLiteral("89ab").contains(v4[19]));
    EXPECT_NE(newUuidV4(), v4);
}

TEST(PosIds, IdentifiersSortInTheOrderTheyWereMade)
{
    testing_support::TestClock clock;
    QStringList made;
    // Many in one millisecond (the counter keeps them apart), then later ones.
    for (int i = 0; i < 3000; ++i)
        made.push_back(newPosCommandId());
    clock.advance(5);
    for (int i = 0; i < 10; ++i)
        made.push_back(newPosCommandId());
    QStringList sorted = made;
    sorted.sort();
    EXPECT_EQ(sorted, made);
    // Equal neighbours would still pass the sort check, so duplicates are caught by the set size.
    EXPECT_EQ(QSet<QString>(made.cbegin(), made.cend()).size(), made.size());
    EXPECT_GE(unixMsOf(made.back()), clock.nowMs());
}

TEST(PosIds, ACorrectedClockIsFollowed)
{
    testing_support::TestClock clock(QDateTime::fromString(QStringLiteral("2030-01-01T00:00:00Z"), Qt::ISODate));
    (void)newPosCommandId();
    // The clock goes back five years; a generator that held on to the latest time it had seen
    // would still answer 2030.
    clock.setNow(QDateTime::fromString(QStringLiteral("2025-01-01T00:00:00Z"), Qt::ISODate));
    EXPECT_EQ(unixMsOf(newPosCommandId()), clock.nowMs());
}

TEST(PosIds, UnsentSetKeepsTheNewest4096)
{
    const QString first = newPosId();
    EXPECT_TRUE(isUnsentPosId(first));
    QString last;
    for (int i = 0; i < 4096; ++i)
        last = newPosId();
    // With the first id, 4097 were made, so the oldest has to drop out. Ids left by other tests
    // are pushed out too, which makes the exact count hold in any test order.
    EXPECT_EQ(unsentPosIdCount(), 4096);
    EXPECT_FALSE(isUnsentPosId(first));
    EXPECT_TRUE(isUnsentPosId(last));
    // Command ids are never remembered.
    EXPECT_FALSE(isUnsentPosId(newPosCommandId()));
}

TEST(PosIds, TakeFreshIdsWalksValuesInOrderAndTakesEachOnce)
{
    const QString a = newPosId();
    const QString b = newPosId();
    const QString c = newPosId();
    const QString keyId = newPosId();
    const QString existing = newPosCommandId();
    Json payload = Json::object();
    payload["first"] = a.toStdString();
    payload["list"] = Json::array({b.toStdString(), c.toStdString(), a.toStdString()});
    payload["checkId"] = existing.toStdString();
    payload["byKey"] = Json::object({{keyId.toStdString(), 1}, {"n", 3}});

    // The second occurrence of a in the list adds nothing, and the command id is passed over
    // because it was never in the unsent set.
    EXPECT_EQ(takeFreshPosIds(payload), (QStringList {a, b, c}));
    for (const QString& id : {a, b, c})
        EXPECT_FALSE(isUnsentPosId(id));
    // An id used as a key is neither taken nor masked.
    EXPECT_TRUE(isUnsentPosId(keyId));
    EXPECT_TRUE(takeFreshPosIds(payload).isEmpty());
}

TEST(PosIds, MaskReplacesFreshIdsByTheirPosition)
{
    const Json payload = parse(R"({"checkId":"existing","lines":[{"lineId":"fresh","n":1,"ok":true}],"fresh":"fresh"})");
    const Json masked = maskPosIds(payload, {QStringLiteral("fresh")});
    EXPECT_EQ(masked.dump(), R"({"checkId":"existing","lines":[{"lineId":"#0","n":1,"ok":true}],"fresh":"#0"})");

    // When an id is listed twice its first position counts: a is at 0 and 2 and becomes #0, b
    // becomes #1, and the unlisted c stays.
    const Json two = maskPosIds(parse(R"(["b","a","c","b"])"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
    EXPECT_EQ(two.dump(), R"(["#1","#0","c","#1"])");

    EXPECT_EQ(maskPosIds(payload, {}), payload);
}

TEST(PosIds, RepeatedCommandsHaveEqualFingerprints)
{
    // The same action built twice with newly made ids masks to the same payload.
    const auto build = [] {
        Json payload = Json::object();
        payload["checkId"] = "check-1";
        payload["lineId"] = newPosId().toStdString();
        payload["voidLineId"] = newPosId().toStdString();
        return payload;
    };
    const Json firstPayload = build();
    const Json secondPayload = build();
    EXPECT_NE(firstPayload, secondPayload);
    // Taking the first payload's ids leaves the second's in the set, so both sides mask lineId to
    // #0 and voidLineId to #1.
    EXPECT_EQ(maskPosIds(firstPayload, takeFreshPosIds(firstPayload)), maskPosIds(secondPayload, takeFreshPosIds(secondPayload)));
}
