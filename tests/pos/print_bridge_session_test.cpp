// The print bridge's wire protocol and job execution: job frames, acknowledgements, one run per
// job attempt, per-printer order, raw TCP to a network printer, and every failure answer.

#include "base/async.h"
#include "pos/print_bridge/print_bridge_executor.h"
#include "pos/print_bridge/print_bridge_job.h"
#include "pos/print_bridge/print_bridge_outcome.h"
#include "pos/print_bridge/print_bridge_session.h"
#include "pos/print_bridge/print_bridge_transport.h"
#include "pos_test_support.h"
#include "support/fake_hub.h"
#include "support/fake_printer.h"
#include "support/app_window.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include "print_bridge_test_support.h"

using namespace pos;
using namespace pos::print_bridge;
using testing_support::FakeHub;
using testing_support::FakePrinter;
using testing_support::runTask;
using testing_support::passPostedMarker;
using testing_support::waitUntil;

namespace {

// A null port leaves the member out of the frame altogether, which is how the tests send a job
// that names no port.
Json networkConnection(const std::string& host, Json port = nullptr)
{
    Json connection {{"kind", "NETWORK"}, {"host", host}};
    if (!port.is_null())
        connection["port"] = port;
    return connection;
}

Json windowsConnection(const std::string& name)
{
    return Json {{"kind", "WINDOWS"}, {"windowsName", name}};
}

TEST(PrintBridgeJobTest, ReadsJobFramesAndRefusesBrokenOnes)
{
    const QByteArray bytes("\x1b@hello\x1dV\x42", 10);
    // Attempt 2.9, spaces around the host and port 0 are all accepted. Reading truncates the
    // attempt but keeps host and port as sent; trimming and the default port come when the job
    // runs.
    Json frame = FakeHub::printJob("job-1", 2.9, "p1", networkConnection(" 10.0.0.9 ", 0), bytes, "BILL");
    const std::optional<PrintBridgeJob> job = PrintBridgeJob::fromJson(frame);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->jobId, QStringLiteral("job-1"));
    EXPECT_EQ(job->attempt, 2); // truncated
    EXPECT_EQ(job->kind, QStringLiteral("BILL"));
    EXPECT_EQ(job->printerId, QStringLiteral("p1"));
    EXPECT_EQ(job->printerName, QStringLiteral("Mutfak yazıcısı"));
    EXPECT_EQ(job->connectionKind, QStringLiteral("NETWORK"));
    EXPECT_EQ(job->host, std::optional<QString>(QStringLiteral(" 10.0.0.9 ")));
    EXPECT_EQ(job->port, std::optional<qint64>(0));
    EXPECT_EQ(job->data, bytes);
    EXPECT_EQ(job->toString(), QStringLiteral("PrintBridgeJob(job-1#2 BILL → NETWORK)"));

    // Works on a copy, so each broken frame differs from the good one in a single point and its
    // refusal has one cause.
    const auto without = [&](const char* key) {
        Json copy = frame;
        copy.erase(key);
        return copy;
    };
    Json badData = frame;
    badData["data"] = "not base64!";
    Json emptyId = frame;
    emptyId["jobId"] = "";
    Json textAttempt = frame;
    textAttempt["attempt"] = "1";
    Json hugeAttempt = frame;
    // A valid JSON number, but far outside any integer type. It has to be refused before the
    // conversion, which would be undefined in C++.
    hugeAttempt["attempt"] = 1e300;
    Json noConnection = frame;
    noConnection["printer"].erase("connection");
    Json numericKind = frame;
    numericKind["printer"]["connection"]["kind"] = 1;
    for (const Json& broken : {without("jobId"), without("attempt"), without("printer"), without("data"), badData, emptyId, textAttempt, hugeAttempt,
                               noConnection, numericKind}) {
        EXPECT_FALSE(PrintBridgeJob::fromJson(broken)) << broken.dump();
    }
    // Missing optional members read as empty texts or none.
    Json bare = FakeHub::printJob("job-2", 1, "p1", Json {{"kind", "WINDOWS"}}, QByteArray());
    bare.erase("kind");
    bare["printer"].erase("id");
    const std::optional<PrintBridgeJob> minimal = PrintBridgeJob::fromJson(bare);
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->kind, QString());
    EXPECT_EQ(minimal->printerId, QString());
    EXPECT_FALSE(minimal->host);
    EXPECT_FALSE(minimal->port);
    EXPECT_FALSE(minimal->windowsName);
}

TEST(PrintBridgeJobTest, FramesAndDocumentNames)
{
    // Compared as text, so the order of the members and the absence of spaces are fixed too. The
    // error member appears with a failure and is left out on success.
    EXPECT_EQ(PrintBridgeFrames::ack(QStringLiteral("j"), 3, PrintBridgeResult::success()),
              QStringLiteral(R"({"type":"ack","jobId":"j","attempt":3,"started":true})"));
    EXPECT_EQ(PrintBridgeFrames::ack(QStringLiteral("j"), 1, PrintBridgeResult::failure(false, QStringLiteral("Olmadı"))),
              QStringLiteral(R"({"type":"ack","jobId":"j","attempt":1,"started":false,"error":"Olmadı"})"));
    EXPECT_EQ(PrintBridgeFrames::printers({PosLocalPrinter {QStringLiteral("Kasa"), true}, PosLocalPrinter {QStringLiteral("Mutfak"), false}}),
              QStringLiteral(R"({"type":"printers","items":[{"name":"Kasa","isDefault":true},{"name":"Mutfak","isDefault":false}]})"));
    EXPECT_EQ(PrintBridgeFrames::printers({}), QStringLiteral(R"({"type":"printers","items":[]})"));
    EXPECT_EQ(PrintBridgeResult::success().toString(), QStringLiteral("done"));
    EXPECT_EQ(PrintBridgeResult::failure(true, QStringLiteral("x")).toString(), QStringLiteral("failed(started: true, x)"));

    // The match is by exact case: "KITCHEN" has its own document name, while "kitchen" falls back
    // to the bare name like an empty or unknown kind.
    const std::pair<const char*, const char*> names[] = {
        {"KITCHEN", "Velmora mutfak fişi"},
        {"VOID", "Velmora iptal fişi"},
        {"BILL", "Velmora hesap fişi"},
        {"RECEIPT", "Velmora fiş"},
        {"SHIFT", "Velmora kasa raporu"},
        {"DAY", "Velmora gün sonu"},
        {"TEST", "Velmora deneme fişi"},
        {"DRAWER", "Velmora çekmece"},
        {"kitchen", "Velmora"},
        {"", "Velmora"},
    };
    for (const auto& [kind, name] : names)
        EXPECT_EQ(printBridgeJobName(QString::fromUtf8(kind)), QString::fromUtf8(name)) << kind;
    // An IPv6 address gets brackets, because its own colons would otherwise run into the one
    // before the port.
    EXPECT_EQ(rawPrinterAddress(QStringLiteral("fe80::1"), 9100), QStringLiteral("[fe80::1]:9100"));
    EXPECT_EQ(rawPrinterAddress(QStringLiteral("10.0.0.9"), 9100), QStringLiteral("10.0.0.9:9100"));
}

// The session's three callbacks write into hellos, done and sent through the fixture. A run that
// is still open would report to a destroyed fixture, so tests that hold runs back release them
// before they end.
class PrintBridgeSessionTest : public ::testing::Test {
protected:
    testing_support::TestClock clock;
    std::shared_ptr<print_bridge_test::ScriptedTransports> transports = std::make_shared<print_bridge_test::ScriptedTransports>();
    QStringList sent;
    int hellos = 0;
    std::vector<PrintBridgeJobDone> done;
    // Built from transports while the members are being initialised, so it has to stay declared
    // after it.
    std::unique_ptr<PrintBridgeSession> session = std::make_unique<PrintBridgeSession>(
        std::make_shared<const PrintBridgeExecutor>(transports), [this] { ++hellos; },
        [this](const PrintBridgeJobDone& jobDone) { done.push_back(jobDone); }, [this](const QString& text) { sent.append(text); });

    // Starts handling the frame and returns without waiting for the job, so several frames can be
    // under way at once. Tests wait on sent, done or the recorded calls.
    void deliver(const Json& frame) { core::fireAndForget(session->handle(QString::fromStdString(frame.dump()))); }
    std::vector<Json> acks() const
    {
        // Parses all sent texts in the order they went out, so an index here is the same as in
        // sent.
        std::vector<Json> result;
        for (const QString& text : sent)
            result.push_back(Json::parse(text.toStdString()));
        return result;
    }
};

TEST_F(PrintBridgeSessionTest, NetworkJobReachesThePrinterAndIsAcknowledged)
{
    FakePrinter printer;
    printer.setGreeting(QByteArray("\x12\x00", 2)); // status bytes the bridge must read and drop
    QByteArray bytes;
    // The pattern repeats after 251 bytes, which does not line up with blocks of a power of two,
    // so a lost or swapped block changes the content. 300,000 bytes are also too many to count on
    // a single write.
    for (int i = 0; i < 300000; ++i)
        bytes.append(static_cast<char>(i % 251));
    deliver(FakeHub::printJob("job-1", 1, "p1", networkConnection(" 127.0.0.1 ", printer.port()), bytes));
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs()[0].size(), bytes.size());
    // EXPECT_TRUE on the comparison keeps a failure from printing both arrays of 300,000 bytes.
    EXPECT_TRUE(printer.jobs()[0] == bytes);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    EXPECT_EQ(acks()[0], Json::parse(R"({"type":"ack","jobId":"job-1","attempt":1,"started":true})"));
    // Checked without another wait: the report must be there once the acknowledgement has been
    // seen.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].result.ok());
    EXPECT_EQ(done[0].at, clock.now());
    ASSERT_EQ(transports->calls.size(), 1u);
    EXPECT_EQ(transports->calls[0].target, QStringLiteral("127.0.0.1")); // trimmed
}

TEST_F(PrintBridgeSessionTest, UnreachablePrinterIsAcknowledgedAsNotStarted)
{
    const quint16 port = FakePrinter::closedPort();
    deliver(FakeHub::printJob("job-1", 4, "p1", networkConnection("127.0.0.1", port), QByteArray("x")));
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    // The attempt number of the job comes back unchanged, here 4, so the hub can tell which try
    // the answer belongs to.
    const Json expected {
        {"type", "ack"},
        {"jobId", "job-1"},
        {"attempt", 4},
        {"started", false},
        {"error", "Yazıcıya bağlanılamadı (127.0.0.1:" + std::to_string(port) + "). Yazıcının açık ve ağa bağlı olduğunu kontrol edin."}};
    EXPECT_EQ(acks()[0], expected);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].result.error, std::optional<QString>(QString::fromStdString(expected["error"].get<std::string>())));
}

TEST_F(PrintBridgeSessionTest, NetworkPortDefaultsTo9100)
{
    transports->gated = true;
    // Each port gets a printer id of its own. With a shared id the jobs would queue behind the
    // first, which is held back, and four calls would not come.
    for (const Json& port : {Json(0), Json(-5), Json(nullptr), Json(9101.7)})
        deliver(FakeHub::printJob("job-" + port.dump(), 1, "printer-" + port.dump(), networkConnection("10.0.0.9", port), QByteArray("x")));
    ASSERT_TRUE(waitUntil([&] { return transports->calls.size() == 4; }));
    EXPECT_EQ(transports->calls[0].port, 9100);
    EXPECT_EQ(transports->calls[1].port, 9100);
    EXPECT_EQ(transports->calls[2].port, 9100);
    // 9101.7 is truncated like the attempt number. Zero, a negative number and a missing port all
    // give the default.
    EXPECT_EQ(transports->calls[3].port, 9101);
    transports->openAll();
    // The runs report to this fixture: they end before it does.
    EXPECT_TRUE(waitUntil([&] { return done.size() == 4; }));
}

TEST_F(PrintBridgeSessionTest, SameAttemptRunsOnceAndAgainAfterItsAcknowledgement)
{
    // Holding the first run open is what lets the second delivery meet a job that is still
    // running.
    transports->gated = true;
    const Json frame = FakeHub::printJob("job-1", 1, "p1", windowsConnection("Kasa"), QByteArray("abc"), "TEST");
    deliver(frame);
    deliver(frame); // while the first is running
    ASSERT_TRUE(waitUntil([&] { return transports->calls.size() == 1; }));
    passPostedMarker();
    EXPECT_EQ(transports->calls.size(), 1u);
    // The repeated frame was neither run nor queued: one run is counted, not two.
    EXPECT_EQ(session->runningCount(), 1);
    EXPECT_EQ(transports->calls[0].document, QStringLiteral("Velmora deneme fişi"));
    transports->openAll();
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    // A second run of the same attempt would be queued on this printer behind the first: a job
    // delivered now reaches the printer only after it would have.
    deliver(FakeHub::printJob("after", 1, "p1", windowsConnection("Kasa"), QByteArray("after"), "TEST"));
    ASSERT_TRUE(waitUntil([&] { return transports->calls.size() >= 2; }));
    EXPECT_EQ(transports->calls[1].bytes, QByteArray("after")) << "the same attempt ran twice";
    transports->openAll();
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2; }));
    EXPECT_EQ(acks()[1]["jobId"], "after");
    EXPECT_EQ(transports->calls.size(), 2u);

    // Delivered again after its acknowledgement, and with a new attempt: both run again.
    deliver(frame);
    Json retry = frame;
    // The attempt is part of what makes a run distinct, so job-1 attempt 2 is accepted while
    // attempt 1 is still under way.
    retry["attempt"] = 2;
    deliver(retry);
    ASSERT_TRUE(waitUntil([&] { return transports->calls.size() == 3; }));
    transports->openAll();
    ASSERT_TRUE(waitUntil([&] { return transports->calls.size() == 4; })); // the same printer: one after the other
    transports->openAll();
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 4; }));
    EXPECT_EQ(acks()[2]["attempt"], 1);
    EXPECT_EQ(acks()[3]["attempt"], 2);
}

TEST_F(PrintBridgeSessionTest, OnePrinterAtATimeOtherPrintersAlongside)
{
    transports->gated = true;
    deliver(FakeHub::printJob("a", 1, "p1", windowsConnection("Kasa"), QByteArray("a")));
    deliver(FakeHub::printJob("b", 1, "p1", windowsConnection("Kasa"), QByteArray("b")));
    deliver(FakeHub::printJob("c", 1, "p2", windowsConnection("Mutfak"), QByteArray("c")));
    ASSERT_TRUE(waitUntil([&] { return transports->calls.size() == 2; }));
    passPostedMarker();
    // The order of calls is therefore a, c, b, although b was delivered before c.
    ASSERT_EQ(transports->calls.size(), 2u); // "b" waits for "a"; "c" does not
    EXPECT_EQ(transports->calls[0].bytes, QByteArray("a"));
    EXPECT_EQ(transports->calls[1].bytes, QByteArray("c"));
    // Releases the first run alone, so the start of "b" can have no cause but the end of "a".
    transports->open(0, PrintBridgeResult::success());
    ASSERT_TRUE(waitUntil([&] { return transports->calls.size() == 3; }));
    EXPECT_EQ(transports->calls[2].bytes, QByteArray("b"));
    transports->openAll();
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 3; }));
    // Only the first answer has a fixed place: "b" and "c" are released together, so their order
    // is left open.
    EXPECT_EQ(acks()[0]["jobId"], "a");
}

TEST_F(PrintBridgeSessionTest, FailureAnswers)
{
    // Of the jobs below only "Patlak" gets as far as the spooler; "noname" is refused before that
    // for its blank name.
    transports->spoolerThrows = true;
    Json unreadable = FakeHub::printJob("bad", 2.5, "p1", windowsConnection("Kasa"), QByteArray());
    // The data cannot be read, but the job id and attempt can, so the hub still gets an answer.
    // Attempt 2.5 comes back as 2.
    unreadable["data"] = "@@@";
    Json unnamed = unreadable;
    // Without a job id there is nothing to acknowledge, so this frame is dropped in silence.
    unnamed.erase("jobId");
    deliver(unreadable);
    deliver(unnamed);
    deliver(Json {{"type", "ping"}});
    deliver(Json::array({1, 2}));
    deliver(FakeHub::printJob("usb", 1, "p2", Json {{"kind", "USB"}}, QByteArray("x")));
    deliver(FakeHub::printJob("nohost", 1, "p3", networkConnection("   "), QByteArray("x")));
    deliver(FakeHub::printJob("noname", 1, "p4", windowsConnection(" "), QByteArray("x")));
    deliver(FakeHub::printJob("Patlak", 1, "p5", windowsConnection("Kasa"), QByteArray("x")));
    // Eight frames, five answers: bad, usb, nohost, noname and Patlak. The unnamed job, the ping
    // and the array get none.
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 5; }));
    // The frames that get no answer were decided as they came; the jobs that ran have ended.
    passPostedMarker();
    EXPECT_EQ(session->runningCount(), 0);
    ASSERT_EQ(sent.size(), 5);
    // The jobs go to different printers, so their answers may come in any order and are looked up
    // by job id.
    std::map<std::string, Json> byJob;
    for (const Json& ack : acks())
        byJob[ack["jobId"].get<std::string>()] = ack;
    EXPECT_EQ(byJob["bad"], Json::parse(R"({"type":"ack","jobId":"bad","attempt":2,"started":false,"error":"Yazıcı köprüsü işi okuyamadı."})"));
    EXPECT_EQ(byJob["usb"]["error"], "Yazıcı bağlantı türü bu bilgisayarda desteklenmiyor: USB");
    EXPECT_EQ(byJob["usb"]["started"], false);
    EXPECT_EQ(byJob["nohost"]["error"], "Ağ yazıcısının adresi yok.");
    EXPECT_EQ(byJob["noname"]["error"], "Yazıcının bu bilgisayardaki adı yok.");
    EXPECT_EQ(byJob["Patlak"]["error"], "Fiş bu bilgisayardan yazdırılamadı (Mutfak yazıcısı).");
    // An exception from the spooler counts as started, unlike the refusals above, which never got
    // as far as a printer.
    EXPECT_EQ(byJob["Patlak"]["started"], true);
    EXPECT_EQ(hellos, 0);
    // The four are usb, nohost, noname and Patlak: a job refused for its address or kind still
    // counts as run and reported.
    EXPECT_EQ(done.size(), 4u); // the unreadable job was never run
}

TEST_F(PrintBridgeSessionTest, SlowPrinterTimesOutAndFreesItsQueue)
{
    transports->gated = true;
    deliver(FakeHub::printJob("slow", 1, "p1", windowsConnection("Kasa"), QByteArray("1")));
    deliver(FakeHub::printJob("next", 1, "p1", windowsConnection("Kasa"), QByteArray("2")));
    ASSERT_TRUE(waitUntil([&] { return transports->calls.size() == 1; }));
    // One millisecond short of the limit nothing may have been sent; the next one ends the run.
    clock.advance(PrintBridgeExecutor::kJobTimeoutMs - 1);
    passPostedMarker();
    EXPECT_TRUE(sent.isEmpty());
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    // The printer had been given the job and may have printed part of it, so a timeout is reported
    // as started.
    EXPECT_EQ(acks()[0],
              Json::parse(R"({"type":"ack","jobId":"slow","attempt":1,"started":true,"error":"Yazıcı zamanında yanıt vermedi (Mutfak yazıcısı)."})"));
    ASSERT_TRUE(waitUntil([&] { return transports->calls.size() == 2; })); // the next job starts
    // Releases both runs: the answer for "slow" comes after its timeout was acknowledged, while
    // "next" gets its first.
    transports->openAll(); // the late answer of the first run changes nothing
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2; }));
    passPostedMarker();
    // Checked again after the posted work has passed, so a second answer for "slow" would be seen
    // as a third text.
    EXPECT_EQ(sent.size(), 2);
}

TEST_F(PrintBridgeSessionTest, HelloAndClosedSessionSendsNoMore)
{
    deliver(Json {{"type", "hello"}, {"ackTimeoutMs", 30000}});
    // The same message as raw bytes: frames may arrive as text or as binary, and both have to
    // count.
    core::fireAndForget(session->handle(QByteArray(R"({"type":"hello"})")));
    // The byte 0xff cannot occur in UTF-8, so this frame must be ignored without disturbing the
    // session. Of the three frames two count as hello.
    core::fireAndForget(session->handle(QByteArray("{\"type\":\"hel\xff\"}")));
    ASSERT_TRUE(waitUntil([&] { return hellos == 2; }));
    transports->gated = true;
    deliver(FakeHub::printJob("late", 1, "p1", windowsConnection("Kasa"), QByteArray("1")));
    ASSERT_TRUE(waitUntil([&] { return transports->calls.size() == 1; }));
    // Closing stops the sending but not the job, because a receipt already at the printer cannot
    // be called back.
    session->close();
    // The session object is gone while its run is still held back, so the run has to own whatever
    // it needs to finish and report.
    session.reset(); // the socket went; the run still finishes and reports
    transports->openAll();
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
    // The report came but no acknowledgement was sent: there is no socket left to carry it.
    EXPECT_TRUE(sent.isEmpty());
}

} // namespace
