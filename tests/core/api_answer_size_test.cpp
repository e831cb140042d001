// How much a cloud answer may hold and where it is read: each read's limit by what it carries, an
// answer over it ending early as "too large" (never sent again), one at it read, and large answers
// parsed off the GUI thread while the window keeps turning.

#include "cloud/answer_limits.h"
#include "cloud/answer_reading.h"
#include "cloud/api.h"

#include "support/api_failure.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

using namespace testing_support;
namespace answerLimit = cloud::answerLimit;

namespace {

// The frame takes 19 bytes: 16 in the head and 3 in the tail. The size arithmetic below and the
// expected length of "pad" both rest on these two strings.
const std::string kHead = R"({"data":{"pad":")";
const std::string kTail = R"("}})";

/// A JSON answer {"data":{"pad":"xx…"}} of exactly `size` bytes.
std::string answerOfSize(std::size_t size)
{
    // The size must be at least the 19 bytes of the frame, as the subtraction is unsigned and
    // would wrap to a huge count. A size of 100 gives 81 'x' characters, each one byte in UTF-8.
    return kHead + std::string(size - kHead.size() - kTail.size(), 'x') + kTail;
}

/// An answer that never ends by itself: a JSON list that goes on for half a gigabyte.
FakeResponse endlessList()
{
    // The body is produced piece by piece, so the half gigabyte is never held in memory at once.
    // An empty piece ends it, which happens once the offset has reached 512 MiB.
    return FakeResponse::chunked([](std::size_t offset) -> std::string {
        if (offset >= (std::size_t(512) << 20))
            return {};
        if (offset == 0)
            return R"({"data":[)";
        // One row is 57 bytes, since each "ı" takes two in UTF-8, so a piece is 14592 bytes. That
        // is small beside the total, and the place where the reader stops shows up in the count of
        // bytes taken.
        std::string piece;
        for (int i = 0; i < 256; ++i)
            piece += R"({"id":"o-1","note":"Kapıya bırakın, zile basmayın."},)";
        return piece;
    });
}

} // namespace

// ----- the limits

struct LimitOfPath {
    const char* path;
    qint64 limit;
};

// Pairs a request path, query included, with the limit it must be given.
class AnswerLimits : public testing::TestWithParam<LimitOfPath> { };

// Asks the function directly, without a server, so a wrong limit shows here as a wrong number and
// not as a failed read.
TEST_P(AnswerLimits, EachReadGetsTheLimitOfWhatItCarries)
{
    EXPECT_EQ(cloud::answerLimitFor(QString::fromUtf8(GetParam().path)), GetParam().limit) << GetParam().path;
}

// Neighbouring paths are paired on purpose: "/orders" with a query is a list, while "/orders/o-1"
// and "/orders/conversations" are ordinary. The same holds for the products of a restaurant and a
// single product. "rest%2F1" holds an encoded slash that must stay inside its segment, or the
// service-fees path would gain a segment.
INSTANTIATE_TEST_SUITE_P(Reads, AnswerLimits,
                         testing::Values(LimitOfPath {"/orders?scope=ACTIVE&limit=200&offset=0", answerLimit::kOrderList},
                                         LimitOfPath {"/orders?scope=FINISHED&limit=10&offset=20&q=K-12", answerLimit::kOrderList},
                                         LimitOfPath {"/orders/o-1", answerLimit::kOrdinary},
                                         LimitOfPath {"/orders/conversations", answerLimit::kOrdinary},
                                         LimitOfPath {"/statements/sales?period=TODAY&limit=100", answerLimit::kStatement},
                                         LimitOfPath {"/statements/restaurants/rest-1?period=MONTH", answerLimit::kStatement},
                                         LimitOfPath {"/statements/restaurants/rest%2F1/service-fees?period=YEAR", answerLimit::kStatement},
                                         LimitOfPath {"/statements/exports", answerLimit::kOrdinary},
                                         LimitOfPath {"/restaurants/rest-1/products?source=MANUAL&limit=200&offset=0", answerLimit::kMenu},
                                         LimitOfPath {"/restaurants/rest-1/products/p-1", answerLimit::kOrdinary},
                                         LimitOfPath {"/integrations/restaurants/rest-1/marketplace-settings/c-1/menu", answerLimit::kMenu},
                                         LimitOfPath {"/pos/restaurants/rest-1/config", answerLimit::kMenu},
                                         LimitOfPath {"/pos/restaurants/rest-1/reports/sales?from=2025-03-01&to=2025-03-31", answerLimit::kReport},
                                         LimitOfPath {"/pos/restaurants/rest-1/accounts/a-1/statement", answerLimit::kReport},
                                         LimitOfPath {"/pos/restaurants/rest-1/day-closures?from=2025-03-01", answerLimit::kReport},
                                         LimitOfPath {"/auth/me", answerLimit::kOrdinary}, LimitOfPath {"/restaurants", answerLimit::kOrdinary}));

// ----- answers over and at their limit

TEST(ApiAnswerSize, AnAnswerOverItsLimitEndsEarlyAsTooLargeAndIsNotSentAgain)
{
    FakeCloud cloud;
    cloud.signIn();
    const FakeResponse endless = endlessList();
    // The counter is shared with the copies of the response that the handler returns, so it still
    // tells after the call how much of the body was taken.
    const auto taken = endless.taken;
    cloud.on("GET", "/orders/conversations", [endless](const RecordedRequest&) { return endless; });
    // This body is complete, valid JSON and a single byte over, so its size is the only ground for
    // refusing it. The endless one tests the cut in the middle of a body.
    cloud.on("GET", "/orders/o-1",
             [](const RecordedRequest&) { return FakeResponse::text(answerOfSize(answerLimit::kOrdinary + 1), 200, "application/json"); });

    for (const char* path : {"/orders/conversations", "/orders/o-1"}) {
        SCOPED_TRACE(path);
        const core::ApiException error = failureOf(cloud.api->get(QString::fromUtf8(path)));
        EXPECT_EQ(error.code(), "TOO_LARGE");
        // The server did answer, but the failure is raised by the client, so no HTTP status is
        // reported.
        EXPECT_EQ(error.statusCode(), 0);
        EXPECT_EQ(error.message(), QString::fromUtf8("Sunucunun yanıtı çok büyük."));
        EXPECT_EQ(cloud.count("GET", path), 1) << "a read lost to the network is sent once more; one too large is not";
    }
    // The endless answer was cut off near the limit, not read to its end.
    EXPECT_LT(taken->load(), answerLimit::kOrdinary + loopbackBufferedBytes());
    // An answer that is too large says nothing about the tokens, so the session has to survive it.
    EXPECT_TRUE(cloud.api->signedIn());
}

// One body size on one path; `read` tells whether the call must return the answer or fail.
struct SizeCase {
    const char* name;
    const char* path;
    qint64 size;
    bool read;
};

class ApiAnswerAtItsLimit : public testing::TestWithParam<SizeCase> { };

TEST_P(ApiAnswerAtItsLimit, IsReadAndOneByteMoreIsNot)
{
    const SizeCase& c = GetParam();
    FakeCloud cloud;
    cloud.signIn();
    const std::string body = answerOfSize(static_cast<std::size_t>(c.size));
    // The handler is registered by path alone, so the query is taken off:
    // "/statements/sales?period=TODAY" becomes "/statements/sales". The call itself still sends
    // the full path.
    const std::string route = QUrl(QString::fromUtf8(c.path)).path().toStdString();
    cloud.on("GET", route, [body](const RecordedRequest&) { return FakeResponse::text(body, 200, "application/json"); });
    if (c.read) {
        const Json answer = runTask(cloud.api->get(QString::fromUtf8(c.path)));
        // Comparing the length of "pad" with the size less the 19 frame bytes proves that the body
        // arrived whole, not just that it could be parsed.
        EXPECT_EQ(core::textAt(answer, "pad").size(), c.size - static_cast<qint64>(kHead.size() + kTail.size()));
    } else {
        EXPECT_EQ(failureOf(cloud.api->get(QString::fromUtf8(c.path))).code(), "TOO_LARGE");
    }
}

// The last two cases send the same number of bytes, one over the ordinary limit. It fails for an
// order and is read for a statement, so the path decides and not one common ceiling.
INSTANTIATE_TEST_SUITE_P(Cases, ApiAnswerAtItsLimit,
                         testing::Values(SizeCase {"OrdinaryAtItsLimit", "/orders/o-1", answerLimit::kOrdinary, true},
                                         SizeCase {"OrdinaryOneOver", "/orders/o-1", answerLimit::kOrdinary + 1, false},
                                         SizeCase {"StatementBeyondTheOrdinary", "/statements/sales?period=TODAY", answerLimit::kOrdinary + 1, true}),
                         [](const testing::TestParamInfo<SizeCase>& param) { return std::string(param.param.name); });

// ----- where answers are parsed

namespace {

/// Watches the thread each answer is parsed on. A parse off the GUI thread waits there until the
/// GUI thread's timer has fired: a parse that blocked the GUI thread would never see it fire.
struct ParseWatch {
    // Guards `parses`, which is filled on whichever thread parses and read by the test.
    std::mutex mutex;
    std::vector<std::pair<QThread*, qsizetype>> parses;
    std::atomic<bool> waiting {false};
    std::atomic<bool> turnedWhileParsing {false};
    // Carries the proof that the GUI thread turned: its timer releases, the parsing thread
    // acquires.
    QSemaphore turned;

    ParseWatch()
    {
        // The observer is set for the whole process and holds `this`, so the watch must stay in
        // place until its destructor has removed it.
        cloud::setAnswerParseObserver([this](const QByteArray& body) {
            {
                std::lock_guard lock(mutex);
                parses.emplace_back(QThread::currentThread(), body.size());
            }
            // On the GUI thread the wait would block the very timer it waits for, and would end
            // only after the full ten seconds.
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                return;
            // Raised before the wait, because the timer releases only while it is set. A permit
            // left from before the parse would let the wait succeed without proving anything.
            waiting = true;
            // If the timer does not fire within ten seconds this stores false, so a blocked GUI
            // thread fails the test instead of hanging it.
            turnedWhileParsing = turned.tryAcquire(1, 10000);
            waiting = false;
        });
    }
    // Without this a later parse would call into a destroyed object.
    ~ParseWatch() { cloud::setAnswerParseObserver({}); }

    // Returns a copy made under the lock, so the caller can look through it without holding the
    // mutex.
    std::vector<std::pair<QThread*, qsizetype>> seen()
    {
        std::lock_guard lock(mutex);
        return parses;
    }
};

std::string orderList(int count)
{
    std::string body = R"({"data":[)";
    for (int i = 0; i < count; ++i) {
        // The comma goes before every row but the first, as JSON allows none after the last.
        if (i > 0)
            body += ',';
        body += R"({"id":"o-)" + std::to_string(i) + R"(","status":"DELIVERED","note":")" + std::string(180, 'n') + R"("})";
    }
    return body + "]}";
}

} // namespace

// `orders` sets the size of the answer, and `onWorker` tells whether that size must be parsed off
// the GUI thread.
struct ParseCase {
    const char* name;
    int orders;
    bool onWorker;
};

class ApiAnswerParsing : public testing::TestWithParam<ParseCase> { };

TEST_P(ApiAnswerParsing, LargeAnswersAreParsedOnAWorkerWhileTheGuiThreadTurns)
{
    const ParseCase& c = GetParam();
    FakeCloud cloud;
    cloud.signIn();
    const std::string body = orderList(c.orders);
    cloud.on("GET", "/orders", [body](const RecordedRequest&) { return FakeResponse::text(body, 200, "application/json"); });
    // Installed after signing in, so that the order read alone adds to `parses`, which must end
    // with one entry. It is declared before the timer, whose callback refers to it, and so
    // outlives it.
    ParseWatch watch;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, &ticks, [&watch] {
        if (watch.waiting)
            watch.turned.release();
    });
    ticks.start();

    // The wait runs the event loop, which is what lets the timer fire during the parse.
    const Json answer = runTask(cloud.api->get(QStringLiteral("/orders?scope=ACTIVE")), 60000);

    ASSERT_TRUE(answer.is_array());
    ASSERT_EQ(answer.size(), static_cast<std::size_t>(c.orders));
    // The last row shows that nothing was lost at the end: 100000 orders end with "o-99999".
    EXPECT_EQ(core::textAt(answer.back(), "id"), QStringLiteral("o-%1").arg(c.orders - 1));
    const auto parses = watch.seen();
    ASSERT_EQ(parses.size(), 1u);
    EXPECT_EQ(parses[0].second, static_cast<qsizetype>(body.size()));
    // Compares "parsed elsewhere than on the GUI thread" with the expectation, so the small list
    // must also stay on the GUI thread.
    EXPECT_EQ(parses[0].first != QCoreApplication::instance()->thread(), c.onWorker);
    if (c.onWorker) {
        EXPECT_TRUE(watch.turnedWhileParsing) << "the GUI thread's timer fired while the answer was being parsed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ApiAnswerParsing,
                         // About 22 MB for the large list, a few KiB for the small one.
                         testing::Values(ParseCase {"TwentyMegabytes", 100000, true}, ParseCase {"AFewOrders", 20, false}),
                         [](const testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });
