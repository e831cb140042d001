// Device identity, the pairing slot, and the hub event stream over a real WebSocket.

#include "base/preferences.h"
#include "platform/secure_store.h"
#include "pos/client/hub_event_stream.h"
#include "pos/client/hub_pairing.h"
#include "pos/client/split_preview.h"
#include "pos_test_support.h"
#include "support/fake_websocket_server.h"
#include "support/log_capture.h"
#include "support/app_window.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <ostream>

using namespace pos;
using namespace pos::client;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// One stored pairing text and whether read() should return a pairing for it. The text goes into
// the slot as it stands, so it need not be JSON at all.
struct SlotCase {
    const char* text;
    bool readable;
};

// googletest finds this by argument lookup and puts the stored text in a failing case's output.
void PrintTo(const SlotCase& c, std::ostream* os)
{
    *os << c.text;
}

class PairingSlot : public ::testing::TestWithParam<SlotCase> { };

TEST_P(PairingSlot, ReadsOnlyCompleteRecords)
{
    // The test keeps its own pointer to the secret store, so it can fill the slot behind the
    // pairing store's back.
    auto secrets = std::make_shared<platform::MemorySecureStore>();
    // Written straight into the slot, not through HubPairingStore::write(), which takes a
    // HubPairing and so could not produce these broken records.
    secrets->setValue(kHubPairingSlot, QString::fromUtf8(GetParam().text));
    const HubPairingStore store(secrets);
    EXPECT_EQ(runTask(store.read()).has_value(), GetParam().readable) << GetParam().text;
}

// The second record lacks deviceToken and the third has a number where its text belongs; neither
// gives a partly filled pairing. An array is valid JSON but not a record, and text that does not
// parse is read as no pairing instead of throwing out of read().
INSTANTIATE_TEST_SUITE_P(Cases, PairingSlot,
                         ::testing::Values(SlotCase {R"({"hubId":"h","address":"","deviceId":"d","deviceToken":"t","userId":"u"})", true},
                                           SlotCase {R"({"hubId":"h","address":"a","deviceId":"d","userId":"u"})", false},
                                           SlotCase {R"({"hubId":"h","deviceId":"d","deviceToken":5,"userId":"u"})", false},
                                           SlotCase {"[1,2]", false}, SlotCase {"not json", false}, SlotCase {"", false}));

TEST(HubPairingStore, FailuresAreQuiet)
{
    auto secrets = std::make_shared<platform::MemorySecureStore>();
    const HubPairingStore store(secrets);
    HubPairing pairing {QStringLiteral("h"), QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("t"), QStringLiteral("u"), std::nullopt};
    // A failed write must not throw out of the task: the caller gets no error to handle.
    secrets->failWrites = true;
    EXPECT_NO_THROW(runTask(store.write(pairing)));
    secrets->failWrites = false;
    // The same store object recovers: once writes work again, the next one is read back whole,
    // host name included.
    runTask(store.write(pairing.withHostName(QStringLiteral("KASA"))));
    EXPECT_EQ(runTask(store.read()), std::optional<HubPairing>(pairing.withHostName(QStringLiteral("KASA"))));
    // The last write succeeded, so no copy in memory stands in for the slot that now can't be
    // read: read() comes back empty, and does not throw.
    secrets->failReads = true;
    EXPECT_FALSE(runTask(store.read()));
    // The token here is "t", so "t)" would show up if it were printed last. The exact text below
    // rules it out everywhere else: only the hub and user ids are printed, which keeps the token
    // out of logs.
    EXPECT_FALSE(pairing.toString().contains(QStringLiteral("t)")));
    EXPECT_EQ(pairing.toString(), QStringLiteral("HubPairing(hubId: h, userId: u)"));
}

TEST(HubPairingStore, WithoutASecretServiceThePairingLastsThisRunAndIsToldOnce)
{
    auto secrets = std::make_shared<platform::MemorySecureStore>();
    HubPairingStore store(secrets);
    int changes = 0;
    // Counts changes of the keeping state, not writes; the checks of 1 and 2 below depend on that
    // difference.
    store.setOnKeepingChanged([&changes] { ++changes; });
    const HubPairing pairing {QStringLiteral("h"), QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("t"), QStringLiteral("u"), std::nullopt};
    // From here each write to the secret store fails, as on a machine that has nowhere to keep
    // secrets.
    secrets->failWrites = true;
    {
        // The capture lives only in this block, around the three failing writes whose messages are
        // counted.
        testing_support::LogCapture log;
        // Each round writes another host name, KASA-0 to KASA-2, so the single message can't be
        // put down to the record being unchanged.
        for (int i = 0; i < 3; ++i)
            runTask(store.write(pairing.withHostName(QStringLiteral("KASA-") + QString::number(i))));
        int told = 0;
        for (const auto& entry : log.entries())
            told += entry.message.contains(QStringLiteral("storing the hub pairing")) ? 1 : 0;
        EXPECT_EQ(told, 1) << "said once, not at every write";
    }
    EXPECT_TRUE(store.keptInMemoryOnly());
    EXPECT_TRUE(HubPairingStore(store).keptInMemoryOnly()) << "copies share what they learnt";
    // Three failed writes are one change, from kept to memory only, so the callback ran once.
    EXPECT_EQ(changes, 1);
    // One successful write ends the memory-only state, and the callback reports that as the second
    // change.
    secrets->failWrites = false;
    runTask(store.write(pairing));
    EXPECT_FALSE(store.keptInMemoryOnly());
    EXPECT_EQ(changes, 2);
}

TEST(DeviceIdentity, NameAndId)
{
    // A name of blanks counts as no name and falls back to the platform's own, as a missing name
    // does for iOS below.
    EXPECT_EQ(posDefaultDeviceName(PosDevicePlatform::windows, QStringLiteral("  ")), QStringLiteral("Windows bilgisayar"));
    // Long names are cut, not refused: 70 characters become 60.
    EXPECT_EQ(posDefaultDeviceName(PosDevicePlatform::windows, QString(70, QLatin1Char('k'))).size(), 60);
    EXPECT_EQ(posDefaultDeviceName(PosDevicePlatform::ios, std::nullopt), QStringLiteral("iPhone / iPad"));

    // posDeviceId looks in the preferences first, then at the pairing, and makes a new id last.
    // What it finds or makes it also stores, so the order of the calls below matters.
    core::MemoryPreferences prefs;
    HubPairing pairing {QStringLiteral("h"), {}, QStringLiteral("paired-device"), QStringLiteral("t"), QStringLiteral("u"), std::nullopt};
    // The preferences are empty, so the pairing's id is used and stored; the next call, without a
    // pairing, finds it there.
    EXPECT_EQ(posDeviceId(prefs, pairing), QStringLiteral("paired-device"));
    EXPECT_EQ(posDeviceId(prefs, std::nullopt), QStringLiteral("paired-device")); // kept after unpairing
    // Empty preferences and no pairing: an id is made and stored.
    core::MemoryPreferences fresh;
    const QString made = posDeviceId(fresh, std::nullopt);
    EXPECT_FALSE(made.isEmpty());
    // The stored id wins over the pairing's "paired-device", so a device that has an id keeps it
    // when it is paired later.
    EXPECT_EQ(posDeviceId(fresh, pairing), made);
}

TEST(HubEventsUri, SchemePathAndQuery)
{
    // The base address carries a port, a path and a trailing slash, and the token a character that
    // has a meaning in queries.
    const QUrl secure = hubEventsUri(QStringLiteral("https://hub.example.com:443/prefix/"), PosCursor {3, 1042}, QStringLiteral("dev 1"),
                                     QStringLiteral("t&k"));
    EXPECT_EQ(secure.scheme(), QStringLiteral("wss"));
    EXPECT_EQ(secure.host(), QStringLiteral("hub.example.com"));
    EXPECT_EQ(secure.port(), 443);
    // The prefix is kept and its trailing slash is not doubled.
    EXPECT_EQ(secure.path(), QStringLiteral("/prefix/hub/v1/events"));
    // The cursor goes out as epoch, dot, sequence: {3, 1042} becomes 3.1042. The token's "&" has
    // to be %26, or the hub would read "t" as the token and "k" as another parameter.
    EXPECT_EQ(secure.query(QUrl::FullyEncoded), QStringLiteral("after=3.1042&token=t%26k&device=dev%201"));
    EXPECT_EQ(hubEventsUri(QStringLiteral("http://10.0.0.5:7480"), {}, {}, {}).scheme(), QStringLiteral("ws"));
}

TEST(HubMessages, DecodingIsStrict)
{
    EXPECT_TRUE(decodeHubMessage(QByteArray(R"({"type":"hello","cursor":{"hubEpoch":1,"seq":2}})"))->is<PosHubHelloEvent>());
    // The byte 0xff can't occur in UTF-8. The whole message is refused, where a lenient decoder
    // would put a replacement character in its place and go on.
    EXPECT_FALSE(decodeHubMessage(QByteArray("{\"type\":\"op\",\"x\":\"\xff\"}")));
    // This and the bare number are valid JSON, but a hub message has to be an object.
    EXPECT_FALSE(decodeHubMessage(QStringLiteral("[1,2]")));
    EXPECT_FALSE(decodeHubMessage(QStringLiteral("5")));
    // An unknown type is not junk: it decodes to an event of its own, so a message type the client
    // doesn't know is told apart from a broken message.
    EXPECT_TRUE(decodeHubMessage(QStringLiteral(R"({"type":"something-new"})"))->is<PosHubUnknownEvent>());
}

TEST(HubEventStream, DeliversEventsSkipsJunkAndEnds)
{
    testing_support::FakeWebSocketServer server;
    HubEventStream stream(QStringLiteral("http://127.0.0.1:%1").arg(server.port()), QStringLiteral("dev-1"), QStringLiteral("tok"));
    QList<PosHubEvent> events;
    QObject::connect(&stream, &HubEventStream::hubEvent, &stream, [&](const PosHubEvent& e) { events.append(e); });
    QSignalSpy ended(&stream, &HubEventStream::ended);
    stream.connectFrom(PosCursor {1, 7});
    ASSERT_TRUE(server.waitForClients(1));
    EXPECT_EQ(QUrlQuery(server.client(0).request.url()).queryItemValue(QStringLiteral("after")), QStringLiteral("1.7"));
    // Two messages that can't be decoded go first. A WebSocket keeps the order, so when the sync
    // event arrives as the first event, both were skipped and neither ended the stream.
    server.sendText(QStringLiteral("[1]"));
    server.sendBinary(QByteArray("\xff\xfe"));
    // Sent as a binary frame: the stream decodes it like a text one.
    server.sendBinary(QByteArray(R"({"type":"sync","cloudOnline":true,"pendingOps":3})"));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0].as<PosHubSyncEvent>()->pendingOps, 3);
    server.closeAll();
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
}

TEST(HubEventStream, OversizedMessageIsRefused)
{
    testing_support::FakeWebSocketServer server;
    HubEventStream stream(QStringLiteral("http://127.0.0.1:%1").arg(server.port()), QString(), QString());
    int events = 0;
    QObject::connect(&stream, &HubEventStream::hubEvent, &stream, [&](const PosHubEvent&) { ++events; });
    QSignalSpy ended(&stream, &HubEventStream::ended);
    stream.connectFrom({});
    ASSERT_TRUE(server.waitForClients(1));
    // The padding alone is as long as the limit and the JSON around it adds 25 bytes. It is
    // otherwise a well-formed hello, so only its size can keep it from being delivered.
    server.sendText(QStringLiteral("{\"type\":\"hello\",\"pad\":\"") + QString(int(kHubMessageLimitBytes), QLatin1Char('x')) + QStringLiteral("\"}"));
    // An oversized message is not skipped like junk: it ends the stream.
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }, 10000));
    EXPECT_EQ(events, 0);
}

TEST(HubEventStream, HandshakeDeadlineEndsTheStream)
{
    testing_support::TestClock clock;
    QTcpServer silent; // accepts and never answers the handshake
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    HubEventStream stream(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()), QString(), QString());
    QSignalSpy failed(&stream, &HubEventStream::failed);
    QSignalSpy ended(&stream, &HubEventStream::ended);
    stream.connectFrom({});
    // The connection is made but the handshake never answered, so only the deadline can end the
    // stream.
    waitUntil([&] { return silent.hasPendingConnections(); });
    // The deadline is 5000 ms on the test clock: nothing at 4999, the end at 5000. The counts are
    // checked without waiting, so the end has to come within advance() itself.
    clock.advance(4999);
    EXPECT_EQ(ended.count(), 0);
    clock.advance(1);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_GE(failed.count(), 1);
}

TEST(HubEventStream, CloseBeforeOpenDeliversNothing)
{
    testing_support::FakeWebSocketServer server;
    HubEventStream stream(QStringLiteral("http://127.0.0.1:%1").arg(server.port()), QString(), QString());
    QSignalSpy ended(&stream, &HubEventStream::ended);
    int events = 0;
    QObject::connect(&stream, &HubEventStream::hubEvent, &stream, [&](const PosHubEvent&) { ++events; });
    stream.connectFrom({});
    // Closed before the event loop has had a turn to finish the handshake.
    stream.close();
    server.sendText(QStringLiteral(R"({"type":"hello"})"));
    // The closed stream let go of its socket at once (deleted on the next turn): nothing of it
    // reaches the stream any more.
    testing_support::passPostedMarker();
    EXPECT_EQ(events, 0);
    // ended tells of a stream that ended by itself or by the hub; the owner's own close() does not
    // emit it.
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(server.openClients(), 0);
}

// ---------------------------------------------------------------------------------------------
// Split preview

PosCheck checkWithBalance(qint64 balance)
{
    // The balance is set by hand and not worked out from lines, so a case can pair lines with a
    // balance that doesn't match them.
    PosCheck c;
    c.totals.balanceKurus = balance;
    return c;
}

// net is the price of the whole line, not of one unit: 1000 over a quantity of 3 gives units of
// 334, 333 and 333.
PosCheckLine line(const char* id, qint64 net, qint64 quantity, qint64 paid = 0, bool voided = false)
{
    PosCheckLine l;
    l.id = QString::fromLatin1(id);
    l.netKurus = net;
    l.quantity = quantity;
    l.paidQuantity = paid;
    // A line counts as voided by having a stamp at all; the stamp's contents stay at their
    // defaults.
    if (voided)
        l.voidStamp = PosLineVoid {};
    return l;
}

TEST(SplitPreview, EqualShares)
{
    // Shares are rounded up: 10000 / 3 gives 3334.
    PosCheck check = checkWithBalance(10000);
    EXPECT_EQ(posEqualSplitPreview(check, 3), std::optional<qint64>(3334));
    // After that first share 6666 is left for the two unpaid parts, 3333 each. Dividing by all
    // three parts would give 2222.
    check.totals.balanceKurus = 6666;
    check.equalSplit = PosEqualSplit {QStringLiteral("s"), 3, 1};
    EXPECT_EQ(posEqualSplitPreview(check, 3), std::optional<qint64>(3333));
    check.totals.balanceKurus = 3333;
    check.equalSplit->paidParts = 2;
    EXPECT_EQ(posEqualSplitPreview(check, 3), std::optional<qint64>(3333));
    // With all three parts paid no share of this split is left, even though the check still has a
    // balance.
    check.equalSplit->paidParts = 3;
    EXPECT_FALSE(posEqualSplitPreview(check, 3));
    EXPECT_EQ(posEqualSplitPreview(check, 4), std::optional<qint64>(834)); // a new count over the balance
    EXPECT_EQ(posEqualSplitPreview(checkWithBalance(0), 2), std::optional<qint64>(0));
    // A balance of zero gives a share of zero, but a negative balance or a count of zero gives no
    // share.
    EXPECT_FALSE(posEqualSplitPreview(checkWithBalance(-1), 2));
    EXPECT_FALSE(posEqualSplitPreview(checkWithBalance(100), 0));
    // The largest qint64 is odd, so its half rounds up to max / 2 + 1. Rounding by adding count -
    // 1 before the division would overflow here.
    EXPECT_EQ(posEqualSplitPreview(checkWithBalance(std::numeric_limits<qint64>::max()), 2),
              std::optional<qint64>(std::numeric_limits<qint64>::max() / 2 + 1));
}

// A check's lines and balance, the units picked by line id, and the amount to pay; no amount means
// the pick is refused.
struct ItemsCase {
    QList<PosCheckLine> lines;
    qint64 balance;
    PosSplitQuantities quantities;
    std::optional<qint64> expected;
};

void PrintTo(const ItemsCase& c, std::ostream* os)
{
    *os << c.lines.size() << "lines_balance_" << c.balance << "_picks_" << c.quantities.size();
}

class ItemsPreview : public ::testing::TestWithParam<ItemsCase> { };

TEST_P(ItemsPreview, PaysUnitsInOrder)
{
    const ItemsCase& c = GetParam();
    PosCheck check = checkWithBalance(c.balance);
    check.lines = c.lines;
    EXPECT_EQ(posItemsPaymentPreview(check, c.quantities), c.expected);
}

// Line a's units cost 334, 333 and 333, so with one already paid the next costs 333. Picking a
// twice adds up to two units, 334 + 333 = 667. Picking all that is left takes the balance, 1010
// instead of 1000, and no pick pays more than the balance. Asking for 4 of 3 units, for none, for
// a voided line or for an unknown id refuses the whole pick, even when another line in it is fine.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemsPreview,
    ::testing::Values(ItemsCase {{line("a", 1000, 3), line("b", 500, 1)}, 1500, {{QStringLiteral("a"), 1}}, 334},
                      ItemsCase {{line("a", 1000, 3, 1), line("b", 500, 1)}, 1166, {{QStringLiteral("a"), 1}}, 333},
                      ItemsCase {{line("a", 1000, 3)}, 1000, {{QStringLiteral("a"), 3}}, 1000},
                      ItemsCase {{line("a", 1000, 3)}, 1010, {{QStringLiteral("a"), 3}}, 1010}, // the last payment takes the balance
                      ItemsCase {{line("a", 1000, 3), line("b", 500, 1)}, 1500, {{QStringLiteral("a"), 1}, {QStringLiteral("a"), 1}}, 667},
                      ItemsCase {{line("a", 1000, 3), line("b", 500, 1)}, 200, {{QStringLiteral("a"), 2}}, 200}, // capped at the balance
                      ItemsCase {{line("a", 1000, 3)}, 1000, {{QStringLiteral("a"), 4}}, std::nullopt},
                      ItemsCase {{line("a", 1000, 3, 0, true), line("b", 500, 1)}, 500, {{QStringLiteral("a"), 1}}, std::nullopt},
                      ItemsCase {{line("a", 1000, 3)}, 1000, {{QStringLiteral("a"), 0}}, std::nullopt},
                      ItemsCase {{line("a", 1000, 3)}, 1000, {{QStringLiteral("a"), 1}, {QStringLiteral("zz"), 1}}, std::nullopt},
                      ItemsCase {
                          {line("a", std::numeric_limits<qint64>::max(), 1), line("b", std::numeric_limits<qint64>::max(), 1), line("c", 1, 1)},
                          100,
                          {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 1}},
                          std::nullopt})); // overflow is bad input

} // namespace
