// Lines ordered with options, and the shift and day reports that the sandbox hub hands to the
// connected print bridge, against the real sandbox program.

#include "paired_device_fixture.h"
#include "sandbox_process.h"
#include "support/escpos_decoder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>
#include <QWebSocket>

#include <cstdlib>

using namespace sandbox_tests;
using testing_support::DecodedLine;
using testing_support::DecodedStream;

namespace {

// Runs a real sandbox hub and checks which options an ordered line may carry, and what happens to
// the print jobs the hub creates. The tests drive the hub with commands and HTTP posts, while two
// WebSocket clients collect what it sends out: one stands in for the print bridge and gathers job
// frames, the other gathers failure events. Both fill their vectors only while the Qt event loop
// runs, so each step waits with qWaitFor before it looks at them. A job's page travels as base64
// ESC/POS bytes, which are decoded and compared as printed lines.
DecodedStream decodedJob(const Json& job)
{
    return testing_support::decodeEscPos(QByteArray::fromBase64(QByteArray::fromStdString(job["data"].get<std::string>())));
}

/// Bytes in code page 857 read back by the system's iconv, not by a table of this project.
QString fromCp857(const QByteArray& bytes)
{
    // The conversion needs an iconv program on the path. If it can't start, the returned note
    // matches no expected text, so the comparison fails and shows the reason.
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("CP857"), QStringLiteral("-t"), QStringLiteral("UTF-8")});
    if (!iconv.waitForStarted(5000))
        return QStringLiteral("(iconv did not start)");
    iconv.write(bytes);
    // iconv reads until its input ends, so without closing the channel it would keep waiting and
    // the five seconds would run out.
    iconv.closeWriteChannel();
    iconv.waitForFinished(5000);
    return QString::fromUtf8(iconv.readAllStandardOutput());
}

/// A report row: the label flush left, the value flush right on the 42 columns of the paper.
bool hasLine(const DecodedStream& stream, const QByteArray& label, const QByteArray& value)
{
    // The first full-width row with this label and value decides, and what lies between them must
    // be blank. For "Fark" and "-10,00 TL" that is 42 - 4 - 9 = 29 columns. Sizes are in bytes,
    // which equal columns because the page uses a single-byte code page.
    for (const DecodedLine& line : stream.lines) {
        if (line.text.size() == 42 && line.text.startsWith(label + ' ') && line.text.endsWith(' ' + value))
            return line.text.mid(label.size(), 42 - label.size() - value.size()).trimmed().isEmpty();
    }
    return false;
}

// Both sockets pass this id in their query, and the fixture is built with it too. That is what
// lets the hub's status answer report the bridge as being on this device.
constexpr const char* kDeviceId = "0190f1a2-0000-7000-8000-00000000d331";
constexpr const char* kKofte = "c0a80001-0000-4000-8000-000000000201";
constexpr const char* kAyran = "c0a80001-0000-4000-8000-000000000207";
constexpr const char* kOrta = "c0a80001-0000-7000-8000-000000000612";
constexpr const char* kIyi = "c0a80001-0000-7000-8000-000000000613";
constexpr const char* kAciSos = "c0a80001-0000-7000-8000-000000000622";
constexpr const char* kBiber = "c0a80001-0000-7000-8000-000000000623"; // inactive

class SandboxHubPrints : public PairedDeviceTest {
protected:
    SandboxHubPrints()
        : PairedDeviceTest(kDeviceId, "KASA-1", "pr-")
    {
    }

    // Builds one entry of a CHECK_LINES_ADDED payload. The quantity is fixed at 1, so a line's
    // unit price is also what it adds to the check's total.
    Json line(const std::string& id, const char* product, const Json& optionIds) const
    {
        return {{"lineId", id}, {"productId", product}, {"quantity", 1}, {"optionIds", optionIds}};
    }
};

TEST_F(SandboxHubPrints, ALineKeepsTheProductsAllowedOptionsAndTheirPrice)
{
    const std::string table = m_bootstrap["config"]["tables"][0]["id"];
    command("CHECK_OPENED", {{"checkId", "op-check"}, {"orderType", "DINE_IN"}, {"tableId", table}, {"guestCount", 2}});
    // The options go in as sauce first, then doneness, the reverse of the order expected back. A
    // hub that merely echoed the request would fail the checks below.
    const Json added = command("CHECK_LINES_ADDED", {{"checkId", "op-check"}, {"lines", Json::array({line("l1", kKofte, {kAciSos, kOrta})})}});
    const Json& kept = added["checks"][0]["lines"][0];
    // This has to be an ASSERT: the lines below index into the array, and reading past the end of
    // a const Json array is undefined.
    ASSERT_EQ(kept["options"].size(), 2u);
    // In the configuration's order, with their groups.
    EXPECT_EQ(kept["options"][0]["name"], "Orta");
    EXPECT_EQ(kept["options"][0]["groupName"], "Pişirme");
    EXPECT_EQ(kept["options"][1]["name"], "Acı sos");
    EXPECT_EQ(kept["options"][1]["priceDeltaKurus"], 500);
    // The base price stays free of options: 32000 plus 500 for the sauce gives the unit price
    // 32500, and with a single line of quantity 1 the total is the same.
    EXPECT_EQ(kept["unitBasePriceKurus"], 32000);
    EXPECT_EQ(kept["unitPriceKurus"], 32500);
    EXPECT_EQ(added["checks"][0]["totals"]["totalKurus"], 32500);

    struct Refused {
        const char* why;
        const char* product;
        Json optionIds;
    };
    // Each row breaks one rule. The rows share one error code, so the why text is what tells them
    // apart when an expectation fails.
    const Refused refused[] = {
        {"two choices of a one-choice group", kKofte, {kOrta, kIyi}},
        {"an inactive option", kKofte, {kBiber}},
        {"an unknown option", kKofte, {"yok"}},
        {"the same option twice", kKofte, {kAciSos, kAciSos}},
        {"an option of a product without groups", kAyran, {kAciSos}},
    };
    // The counter gives every attempt its own line id, r1 to r5, so a repeated id can't be the
    // cause of a refusal.
    int n = 0;
    for (const Refused& r : refused) {
        const Answer answer = send("CHECK_LINES_ADDED",
                                   {{"checkId", "op-check"}, {"lines", Json::array({line("r" + std::to_string(++n), r.product, r.optionIds)})}});
        EXPECT_EQ(answer.status, 422) << r.why;
        EXPECT_EQ(answer.body.value("code", std::string()), "OPTION_SELECTION_INVALID") << r.why;
    }

    // An unsent line's options can be chosen again; the price follows.
    const Json version = get(*m_hub, "/hub/v1/bootstrap", device()).body["openChecks"][0]["version"];
    // The update carries the check's version, read just above after the refused attempts, next to
    // the payload rather than inside it.
    const Json body = {{"commandId", "pr-update"},
                       {"type", "CHECK_LINE_UPDATED"},
                       {"expectedVersion", version},
                       {"payload", {{"checkId", "op-check"}, {"lineId", "l1"}, {"optionIds", Json::array({kIyi})}}}};
    const Answer updated = post(*m_hub, "/hub/v1/commands", body, device());
    ASSERT_EQ(updated.status, 200) << updated.body.dump();
    const Json& changed = updated.body["checks"][0]["lines"][0];
    // The sent list replaces the old one instead of adding to it: both earlier options are gone,
    // and the price falls from 32500 to 32000 because the new choice costs nothing extra.
    ASSERT_EQ(changed["options"].size(), 1u);
    EXPECT_EQ(changed["options"][0]["name"], "İyi pişmiş");
    EXPECT_EQ(changed["unitPriceKurus"], 32000);
}

/// The print bridge's side of the print-agent socket: the job frames it is handed.
struct Bridge {
    QWebSocket socket;
    // Kept in order of arrival, which the tests rely on when they pick jobs by index. A new frame
    // may reallocate the vector, so a reference into it must not be used after the next wait.
    std::vector<Json> jobs;

    Bridge(int port, const std::string& token)
    {
        // The handler is connected before the socket opens, so no early frame is lost. It captures
        // this, so the object has to stay where it was built.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            // With exceptions turned off, bad JSON gives a discarded value, which is not an object
            // and is skipped.
            const Json frame = Json::parse(text.toStdString(), nullptr, false);
            if (frame.is_object() && frame.value("type", std::string()) == "job")
                jobs.push_back(frame);
        });
        QUrl url(QStringLiteral("ws://127.0.0.1:%1/hub/v1/print-agent").arg(port));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"), QString::fromStdString(token));
        query.addQueryItem(QStringLiteral("device"), QString::fromLatin1(kDeviceId));
        url.setQuery(query);
        // Opening only starts the connection. A test has to poll the hub's print-agent status
        // before it counts on jobs arriving here.
        socket.open(url);
    }
};

TEST_F(SandboxHubPrints, TheDayAndShiftReportsReachTheReportPrinterThroughTheBridge)
{
    const std::string base = "/pos/restaurants/" + m_restaurant + "/config";
    // This local variable hides the function of the same name that the last test calls. Each of
    // the two writes gets its own idempotency key.
    httplib::Headers keyed = bearer(m_access);
    keyed.emplace("Idempotency-Key", "printers-1");
    const Json printers = {{"expectedRevision", get(*m_cloud, base, bearer(m_access)).data()["revision"]},
                           {"printers", Json::array({{{"id", "pr-kitchen"},
                                                      {"name", "Sıcak Mutfak Şişçi"},
                                                      {"active", true},
                                                      {"connection", {{"kind", "NETWORK"}, {"host", "192.168.1.40"}, {"port", 9100}}}},
                                                     {{"id", "pr-cash"},
                                                      {"name", "Kasa"},
                                                      {"active", true},
                                                      {"connection", {{"kind", "WINDOWS"}, {"printerName", "EPSON TM-T20III Receipt"}}}}})}};
    const Answer saved = put(*m_cloud, base + "/printers", printers, keyed);
    ASSERT_EQ(saved.status, 200) << saved.body.dump();
    httplib::Headers keyed2 = bearer(m_access);
    keyed2.emplace("Idempotency-Key", "settings-1");
    // The expected revision is the one the printers save returned, not the one read before it, so
    // the two writes must stay in this order.
    const Answer chosen = patch(*m_cloud, base + "/settings",
                                {{"expectedRevision", saved.data()["revision"]}, {"settings", {{"receiptPrinterId", "pr-cash"}}}}, keyed2);
    ASSERT_EQ(chosen.status, 200) << chosen.body.dump();

    Bridge bridge(m_sandbox->hubPort(), m_token);
    // Without this wait the shift report could be requested before the hub knows the bridge, and
    // such a job is reported as failed instead of delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return get(*m_hub, "/hub/v1/print-agent/status", device()).body.value("thisDevice", false); }, 5000));

    const std::string businessDay = m_bootstrap["openBusinessDate"];
    // No sales are made, so the drawer should hold the opening 50000 kuruş. Counting 49000 leaves
    // a difference of -1000, which the day report shows as -10,00 TL.
    command("SHIFT_OPENED", {{"shiftId", "pr-shift"}, {"openingCashKurus", 50000}});
    command("SHIFT_CLOSED", {{"shiftId", "pr-shift"}, {"countedCashKurus", 49000}});
    ASSERT_EQ(post(*m_hub, "/hub/v1/print/shift", Json {{"shiftId", "pr-shift"}}, device()).status, 200);
    // Closing the day prints its report by itself; a reprint asked for later comes as another job.
    command("DAY_CLOSED", {{"dayClosureId", "pr-day"}, {"businessDate", businessDay}, {"fiscalZTotalKurus", 0}});
    // Waiting for the automatic day report before asking for the reprint fixes the order: index 1
    // is the automatic one and index 2 the reprint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.jobs.size() >= 2; }, 5000));
    const Answer print = post(*m_hub, "/hub/v1/print/day", Json {{"businessDate", businessDay}}, device());
    ASSERT_EQ(print.status, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.jobs.size() >= 3; }, 5000));

    // These two references point into the bridge's vector and hold only until another job arrives,
    // so they are used up before the test page is requested.
    const Json& shiftJob = bridge.jobs[0];
    const Json& dayJob = bridge.jobs[1];
    EXPECT_EQ(shiftJob["kind"], "SHIFT");
    EXPECT_EQ(dayJob["kind"], "DAY");
    EXPECT_EQ(bridge.jobs[2]["kind"], "DAY");
    EXPECT_EQ(bridge.jobs[2]["jobId"], print.body["jobId"]);
    // The reprint must match byte for byte, so a report that printed its own time of printing
    // would fail here.
    EXPECT_EQ(bridge.jobs[2]["data"], dayJob["data"]);
    // The chosen report printer, its connection as the bridge reads it.
    EXPECT_EQ(dayJob["printer"]["id"], "pr-cash");
    // The name saved as printerName reaches the bridge as windowsName. The whole object is
    // compared, so an extra key would fail as well.
    EXPECT_EQ(dayJob["printer"]["connection"], (Json {{"kind", "WINDOWS"}, {"windowsName", "EPSON TM-T20III Receipt"}}));
    // Read back command by command as the printer would: every command whole and known, the
    // title lines centred, the rest flush left, a feed and a cut at the end.
    const DecodedStream day = decodedJob(dayJob);
    ASSERT_TRUE(day.error.isEmpty()) << day.error.constData();
    EXPECT_FALSE(day.trailingBytes);
    EXPECT_EQ(day.initialiseCount, 1);
    EXPECT_EQ(day.cuts, 1);
    EXPECT_EQ(day.fedLines, 4);
    ASSERT_GE(day.lines.size(), 5u);
    // The number beside each text is the expected alignment, 1 for centred and 0 for left. The
    // last entry is a rule of dashes across the full paper width.
    const std::vector<std::pair<QByteArray, int>> head = {
        {"Sandbox Kofte Evi", 1}, {"GUN SONU RAPORU (Z)", 1}, {QByteArray::fromStdString("Is gunu " + businessDay), 1}, {QByteArray(42, '-'), 0}};
    for (size_t i = 0; i < head.size(); ++i) {
        EXPECT_EQ(day.lines[i].text, head[i].first) << "line " << i;
        EXPECT_EQ(day.lines[i].alignment, head[i].second) << "line " << i;
    }
    EXPECT_TRUE(hasLine(day, "Acilis nakdi", "500,00 TL")) << "the opening float";
    EXPECT_TRUE(hasLine(day, "Fark", "-10,00 TL")) << "the counted cash's difference";
    for (const DecodedLine& line : day.lines)
        EXPECT_LE(line.text.size(), 42) << line.text.constData();

    const DecodedStream shift = decodedJob(shiftJob);
    ASSERT_TRUE(shift.error.isEmpty()) << shift.error.constData();
    EXPECT_FALSE(shift.trailingBytes);
    EXPECT_EQ(shift.cuts, 1);
    ASSERT_GE(shift.lines.size(), 4u);
    EXPECT_EQ(shift.lines[1].text, "KASA RAPORU");
    EXPECT_EQ(shift.lines[1].alignment, 1);
    EXPECT_EQ(shift.lines[3].alignment, 0);
    EXPECT_TRUE(hasLine(shift, "Sayilan nakit", "490,00 TL")) << "the counted cash";

    // A printer's test page, the same way.
    const Answer tested = post(*m_hub, "/hub/v1/printers/pr-kitchen/test", Json::object(), device());
    ASSERT_EQ(tested.status, 200) << tested.body.dump();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.jobs.size() >= 4; }, 5000));
    EXPECT_EQ(bridge.jobs[3]["kind"], "TEST");
    const DecodedStream test = decodedJob(bridge.jobs[3]);
    ASSERT_TRUE(test.error.isEmpty()) << test.error.constData();
    EXPECT_FALSE(test.trailingBytes);
    EXPECT_EQ(test.cuts, 1);
    // The count is exact because the page is read by position: heading, title, printer name and
    // time of printing.
    ASSERT_EQ(test.lines.size(), 4u);
    // Turkish text in the code page the page selects (13: PC857), as the printer reads it.
    EXPECT_EQ(test.codePage, 13);
    EXPECT_EQ(test.lines[0].text, "VELMORA");
    EXPECT_EQ(fromCp857(test.lines[1].text), QStringLiteral("Deneme fişi"));
    EXPECT_EQ(fromCp857(test.lines[2].text), QStringLiteral("Sıcak Mutfak Şişçi"));
    // The restaurant's clock: Istanbul time, within the minute of the print.
    const QDateTime printed = QDateTime::fromString(QString::fromLatin1(test.lines[3].text), QStringLiteral("dd.MM.yyyy HH:mm"));
    const QDateTime istanbul = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Europe/Istanbul"));
    ASSERT_TRUE(printed.isValid()) << test.lines[3].text.constData();
    // Only the date and time parts are compared, so the test machine's own zone doesn't matter.
    // The day term handles midnight: printed 23:59, now 00:00:30 gives 86400 - 86310 = 90 seconds.
    // The page drops the seconds, which can use up almost a minute of the 120 allowed.
    EXPECT_LE(std::abs(printed.date().daysTo(istanbul.date()) * 86400 + printed.time().secsTo(istanbul.time())), 120);
    for (const DecodedLine& line : test.lines)
        EXPECT_EQ(line.alignment, 1) << line.text.constData();
}

/// A subscriber of the hub's event stream: the print failures it is told of.
struct PrintFailures {
    QWebSocket socket;
    bool greeted = false;
    std::vector<Json> failed;

    PrintFailures(int port, const std::string& token)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const Json event = Json::parse(text.toStdString(), nullptr, false);
            if (!event.is_object())
                return;
            // Once set, the flag stays set, whatever events follow the greeting.
            greeted = greeted || event.value("type", std::string()) == "hello";
            if (event.value("type", std::string()) == "print-failed")
                failed.push_back(event);
        });
        QUrl url(QStringLiteral("ws://127.0.0.1:%1/hub/v1/events").arg(port));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("after"), QStringLiteral("1.0"));
        query.addQueryItem(QStringLiteral("token"), QString::fromStdString(token));
        query.addQueryItem(QStringLiteral("device"), QString::fromLatin1(kDeviceId));
        url.setQuery(query);
        socket.open(url);
    }
    // Returns the first failure recorded for the job, or nullptr if there is none yet. The pointer
    // goes into the vector, so read it before waiting for further events.
    [[nodiscard]] const Json* of(const Json& jobId) const
    {
        for (const Json& event : failed) {
            if (event["jobId"] == jobId)
                return &event;
        }
        return nullptr;
    }
};

TEST_F(SandboxHubPrints, APrintsFateComesBackAsTheHubTellsIt)
{
    PrintFailures events(m_sandbox->hubPort(), m_token);
    // The subscription must be live before any job is created, or an early failure could be missed
    // and the final count would be wrong.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.greeted; }, 5000));
    command("SHIFT_OPENED", {{"shiftId", "pr-shift"}, {"openingCashKurus", 50000}});

    // No printer at all: nothing to print on is refused, not taken as a job that never prints.
    const Answer noPrinter = post(*m_hub, "/hub/v1/print/shift", Json {{"shiftId", "pr-shift"}}, device());
    EXPECT_EQ(noPrinter.status, 409);
    EXPECT_EQ(noPrinter.code(), "PRINTER_NOT_SET");
    const Answer noDrawer = post(*m_hub, "/hub/v1/print/drawer", Json::object(), device());
    EXPECT_EQ(noDrawer.code(), "CASH_DRAWER_NOT_SET");

    const std::string base = "/pos/restaurants/" + m_restaurant + "/config";
    // No receipt printer is chosen in the settings here, yet the shift report is expected on this
    // one printer, which also has the cash drawer.
    const Json printers = {{"expectedRevision", get(*m_cloud, base, bearer(m_access)).data()["revision"]},
                           {"printers", Json::array({{{"id", "pr-cash"},
                                                      {"name", "Kasa"},
                                                      {"active", true},
                                                      {"cashDrawer", true},
                                                      {"connection", {{"kind", "WINDOWS"}, {"printerName", "EPSON TM-T20III Receipt"}}}}})}};
    const Answer saved = put(*m_cloud, base + "/printers", printers, keyed("fate-printers"));
    ASSERT_EQ(saved.status, 200) << saved.body.dump();

    // A printer but no bridge to reach it: the job is taken, then reported failed to every device.
    const Answer alone = post(*m_hub, "/hub/v1/print/shift", Json {{"shiftId", "pr-shift"}}, device());
    ASSERT_EQ(alone.status, 200) << alone.body.dump();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.of(alone.body["jobId"]) != nullptr; }, 5000));
    const Json& lonely = *events.of(alone.body["jobId"]);
    EXPECT_EQ(lonely["kind"], "SHIFT");
    EXPECT_EQ(lonely["printerName"], "Kasa");
    EXPECT_EQ(lonely["error"], "Yazıcı köprüsü bağlı değil. Yazıcıların bağlı olduğu bilgisayarda köprüyü açın.");

    // "Tekrar dene" once a bridge is there: the same page under a new job id.
    auto bridge = std::make_unique<Bridge>(m_sandbox->hubPort(), m_token);
    ASSERT_TRUE(QTest::qWaitFor([&] { return get(*m_hub, "/hub/v1/print-agent/status", device()).body.value("thisDevice", false); }, 5000));
    const Answer retried = post(*m_hub, "/hub/v1/print-jobs/" + alone.body["jobId"].get<std::string>() + "/retry", Json::object(), device());
    ASSERT_EQ(retried.status, 200) << retried.body.dump();
    EXPECT_NE(retried.body["jobId"], alone.body["jobId"]);
    EXPECT_EQ(post(*m_hub, "/hub/v1/print-jobs/yok/retry", Json::object(), device()).code(), "PRINT_JOB_NOT_FOUND");
    // Exactly one job is expected, and its id is the retry's: the job that failed earlier is not
    // sent again when the bridge connects.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->jobs.size() == 1; }, 5000));
    EXPECT_EQ(bridge->jobs[0]["jobId"], retried.body["jobId"]);
    EXPECT_EQ(bridge->jobs[0]["kind"], "SHIFT");
    EXPECT_EQ(bridge->jobs[0]["printer"]["id"], "pr-cash");

    // The bridge could not reach the printer: its error reaches every device.
    auto ack = [&](const Json& job, const std::optional<std::string>& error) {
        // The acknowledgement repeats the job's id and attempt number. The started flag is false
        // in both uses, so the presence of an error is all that separates a failed job from a
        // printed one. The lambda uses the bridge pointer and must not be called after the reset.
        Json frame = {{"type", "ack"}, {"jobId", job["jobId"]}, {"attempt", job["attempt"]}, {"started", false}};
        if (error)
            frame["error"] = *error;
        bridge->socket.sendTextMessage(QString::fromStdString(frame.dump()));
    };
    ack(bridge->jobs[0], "Yazıcıya bağlanılamadı (EPSON).");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.of(retried.body["jobId"]) != nullptr; }, 5000));
    EXPECT_EQ((*events.of(retried.body["jobId"]))["error"], "Yazıcıya bağlanılamadı (EPSON).");

    // The drawer prints and says so; a printed job is no failure.
    const Answer drawer = post(*m_hub, "/hub/v1/print/drawer", Json::object(), device());
    ASSERT_EQ(drawer.status, 200) << drawer.body.dump();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->jobs.size() == 2; }, 5000));
    EXPECT_EQ(bridge->jobs[1]["kind"], "DRAWER");
    // The explicit length of 5 is needed because the command contains a zero byte, at which a
    // plain string literal would be cut to two bytes.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(bridge->jobs[1]["data"].get<std::string>())), QByteArray("\x1bp\x00\x19\xfa", 5));
    ack(bridge->jobs[1], std::nullopt);

    // A job still out when its bridge goes did not print as far as anyone knows. Its failure is
    // also the marker behind the drawer's acknowledgement: no failure came for the drawer.
    const Answer dropped = post(*m_hub, "/hub/v1/print/shift", Json {{"shiftId", "pr-shift"}}, device());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->jobs.size() == 3; }, 5000));
    // The wait above makes sure the job had already reached the bridge. Dropping the bridge
    // earlier could produce the error for a missing bridge instead of the one for a lost
    // connection.
    bridge.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.of(dropped.body["jobId"]) != nullptr; }, 5000));
    EXPECT_EQ((*events.of(dropped.body["jobId"]))["error"], "Yazıcı köprüsünün bağlantısı koptu.");
    EXPECT_EQ(events.of(drawer.body["jobId"]), nullptr);
    // The three are the job sent with no bridge, the retry whose printer could not be reached, and
    // the job cut off with its bridge.
    EXPECT_EQ(events.failed.size(), 3u);
}

} // namespace
