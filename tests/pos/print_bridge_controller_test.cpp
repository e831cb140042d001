// The print bridge controller against a fake hub (HTTP status + a real WebSocket) and a fake
// network printer: hello and the printer list, jobs end to end, the message size limit, the
// retry delays, replacement by another computer (4001), denial (1008), and the card.

#include "base/async.h"
#include "base/preferences.h"
#include "features/hub_admin/print_bridge_card.h"
#include "net/http_client.h"
#include "platform/host_os.h"
#include "platform/secure_store.h"
#include "pos/client/hub_event_stream.h"
#include "pos/client/pos_connection.h"
#include "pos/client/pos_workspace.h"
#include "pos/print_bridge/print_bridge_controller.h"
#include "pos_test_support.h"
#include "print_bridge_test_support.h"
#include "support/fake_cloud.h"
#include "support/fake_hub.h"
#include "support/fake_printer.h"
#include "support/app_window.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "ui/status.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace pos::client;
using namespace pos::print_bridge;
using features::hub_admin::PrintBridgeCard;
using features::hub_admin::printBridgeTone;
using testing_support::FakeHub;
using testing_support::FakePrinter;
using testing_support::runTask;
using testing_support::passPostedMarker;
using testing_support::waitUntil;

namespace {

// 4001 lies in the 4000 to 4999 range that WebSocket leaves to applications, so Qt's enum has no
// name for it and the number has to be cast.
constexpr auto kCloseReplaced = static_cast<QWebSocketProtocol::CloseCode>(4001);

// A test first sets the hub's status answer, the preference or socketPort, then calls make() or
// connectBridge(); SetUp builds no controller, so these settings are in place before it starts.
// Delays are stepped with clock.advance(), while sockets and HTTP answers arrive through the event
// loop and have to be awaited.
class PrintBridgeControllerTest : public ::testing::Test {
protected:
    testing_support::TestClock clock;
    FakeHub hub;
    core::MemoryPreferences prefs;
    FixedPosConnectionView connection; // stands in for the connection: only its change signal is followed
    std::shared_ptr<net::HttpClient> client = std::make_shared<net::HttpClient>();
    // The controller gets a function that returns this member as it is at the time of the call. A
    // test therefore changes the hub by assigning a new client here and then emitting
    // connection.changed().
    std::shared_ptr<const HubApi> hubApi;
    std::shared_ptr<print_bridge_test::ScriptedTransports> transports = std::make_shared<print_bridge_test::ScriptedTransports>();
    std::optional<quint16> socketPort; // where sockets really go; the fake hub's by default
    // Declared after hub, prefs and connection, so it is destroyed before them. Its rewrite
    // function also reads hub and socketPort through the fixture.
    std::unique_ptr<PrintBridgeController> controller;
    int changes = 0;

    void SetUp() override
    {
        // The switch is on before the controller exists. The card test removes the key again to
        // begin with the switch off.
        prefs.setValue(kPrintBridgeEnabledKey, true);
        hubApi = makeHubApi(QStringLiteral("token-1"));
    }

    void TearDown() override
    {
        // A test that stops before make() leaves this null. The switch test has already disposed
        // the controller itself, so dispose() has to bear a second call.
        if (controller)
            controller->dispose();
    }

    std::shared_ptr<const HubApi> makeHubApi(std::optional<QString> token, QString device = QStringLiteral("device-1"))
    {
        return std::make_shared<const HubApi>(hub.address(), client, std::move(device), std::move(token));
    }

    void make()
    {
        PrintBridgeController::Environment environment;
        environment.transports = transports;
        // Runs for each address the controller asks about and looks at socketPort anew, so a test
        // can take the socket away or bring it back while the same controller keeps running.
        environment.uriRewrite = [this](const QUrl& uri) {
            QUrl target = hub.eventsRewrite()(uri);
            if (socketPort)
                target.setPort(*socketPort);
            return target;
        };
        controller = std::make_unique<PrintBridgeController>([this] { return hubApi; }, &connection, prefs, std::move(environment));
        // Counts notifications, so a test can compare the number before and after a step that must
        // stay silent.
        QObject::connect(controller.get(), &PrintBridgeController::changed, [this] { ++changes; });
    }

    // Sockets that have closed still count here: after a drop the number stays at 1, and the
    // reconnect makes it 2.
    [[nodiscard]] int sockets() const { return static_cast<int>(hub.printAgentClients().size()); }
    bool waitForSockets(int count)
    {
        // Met by any number from count upwards, so a surplus socket goes unnoticed; tests that
        // must rule one out compare sockets() or hub.socketsAsked() exactly.
        return waitUntil([&] { return sockets() >= count; });
    }
    bool reach(PrintBridgePhase phase)
    {
        return waitUntil([&] { return controller->phase() == phase; });
    }

    /// Opens the bridge and lets the hub say hello; the socket's index in the hub's list.
    int connectBridge()
    {
        make();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this helper returns an
        // int. After a failed wait the helper still runs on, with the failure recorded.
        EXPECT_TRUE(waitForSockets(1));
        const int index = hub.lastPrintAgentClient();
        // The open socket is not enough: the phase becomes connected when the hub's hello arrives.
        hub.ws.sendText(QStringLiteral(R"({"type":"hello","ackTimeoutMs":20000})"), index);
        EXPECT_TRUE(reach(PrintBridgePhase::connected));
        return index;
    }

    std::vector<Json> framesOfType(int index, const std::string& type) const
    {
        std::vector<Json> result;
        // Keeps the order in which the hub received the frames, so index 0 is the oldest of its
        // type. A frame without a type reads as an empty text.
        for (const Json& frame : hub.printAgentFrames(index)) {
            if (frame.value("type", "") == type)
                result.push_back(frame);
        }
        return result;
    }
};

TEST_F(PrintBridgeControllerTest, OpensTheAgentSocketSaysItsPrintersAndPrintsJobs)
{
    const int index = connectBridge();
    const QUrl opened = hub.ws.client(index).request.url();
    const QUrlQuery query(opened);
    // Exactly two items, so nothing but the token and the device travels in the address.
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("token")), QStringLiteral("token-1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("device")), QStringLiteral("device-1"));
    // One status request has gone out by the time the bridge is connected. The ASSERT also guards
    // the [0] on the next line.
    ASSERT_EQ(hub.http.requests("GET", "/hub/v1/print-agent/status").size(), 1u);
    EXPECT_EQ(hub.http.requests("GET", "/hub/v1/print-agent/status")[0].header("Authorization"), "Bearer token-1");
    EXPECT_EQ(printBridgeStatusText(*controller), QStringLiteral("Yazıcı köprüsü bağlı"));

    // The list goes out without the hub asking for it, and it crosses a real socket, so it may
    // arrive some time after the phase has changed.
    ASSERT_TRUE(waitUntil([&] { return !framesOfType(index, "printers").empty(); }));
    EXPECT_EQ(framesOfType(index, "printers")[0],
              Json::parse(R"({"type":"printers","items":[{"name":"Kasa","isDefault":true},{"name":"Mutfak","isDefault":false}]})"));

    // A network job: the bytes reach the printer and the acknowledgement returns to the hub.
    FakePrinter printer;
    // The length is given because the last byte is zero: 2 + 6 + 1 + 4 = 13. Taken as a C text,
    // the array would end after 12 bytes and the lost byte would go untested.
    const QByteArray bytes("\x1b@Masa 4\n\x1dV\x42\x00", 13);
    hub.ws.sendText(
        QString::fromStdString(
            FakeHub::printJob("job-7", 1, "p1", Json {{"kind", "NETWORK"}, {"host", "127.0.0.1"}, {"port", printer.port()}}, bytes).dump()),
        index);
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs()[0], bytes);
    ASSERT_TRUE(waitUntil([&] { return !framesOfType(index, "ack").empty(); }));
    // Compared as parsed JSON, so the order of the members does not matter here; the session tests
    // check the exact text.
    EXPECT_EQ(framesOfType(index, "ack")[0], Json::parse(R"({"type":"ack","jobId":"job-7","attempt":1,"started":true})"));
    // An acknowledgement seen at the hub does not prove that the controller has noted the job yet,
    // so that is awaited separately.
    ASSERT_TRUE(waitUntil([&] { return controller->lastJobAt().has_value(); }));
    // The test clock stands at 09:00 UTC: the time shown is Istanbul's, whatever the machine's zone.
    EXPECT_EQ(printBridgeStatusText(*controller), QStringLiteral("Yazıcı köprüsü bağlı · son iş 12:00"));

    // A failing printer: the failure is acknowledged and shown after the time of the last job.
    const quint16 closed = FakePrinter::closedPort();
    hub.ws.sendText(QString::fromStdString(
                        FakeHub::printJob("job-8", 1, "p1", Json {{"kind", "NETWORK"}, {"host", "127.0.0.1"}, {"port", closed}}, bytes).dump()),
                    index);
    ASSERT_TRUE(waitUntil([&] { return framesOfType(index, "ack").size() == 2; }));
    const std::string failure = "Yazıcıya bağlanılamadı (127.0.0.1:" + std::to_string(closed)
                                + "). Yazıcının açık ve ağa bağlı olduğunu kontrol edin.";
    EXPECT_EQ(framesOfType(index, "ack")[1]["error"], failure);
    // The connection was refused before a byte went out, so the hub is told that printing had not
    // started.
    EXPECT_EQ(framesOfType(index, "ack")[1]["started"], false);
    ASSERT_TRUE(waitUntil([&] { return controller->lastJobError().has_value(); }));
    // The clock has not moved since job-7, so the time is still 12:00 although job-8 failed.
    EXPECT_EQ(printBridgeStatusText(*controller), QStringLiteral("Yazıcı köprüsü bağlı · son iş 12:00 · ") + QString::fromStdString(failure));

    // Ping every 25 s, the printer list every 300 s.
    clock.advance(25000);
    ASSERT_TRUE(waitUntil([&] { return framesOfType(index, "ping").size() == 1; }));
    EXPECT_EQ(hub.ws.client(index).texts.contains(QStringLiteral(R"({"type":"ping"})")), true);
    // 25,000 + 275,000 = 300,000 ms since the bridge connected, the moment the second list is due.
    // More pings fall due on the way, which is why this check looks at printer frames alone.
    clock.advance(275000);
    ASSERT_TRUE(waitUntil([&] { return framesOfType(index, "printers").size() == 2; }));
}

TEST_F(PrintBridgeControllerTest, OversizedMessageIsRefusedAndTheBridgeReconnects)
{
    const int index = connectBridge();
    // The data member alone exceeds the limit by 1024 characters, before the rest of the frame is
    // counted. 'A' is a valid base64 letter, so the letters themselves give no ground for refusal.
    const QByteArray huge(static_cast<int>(kHubMessageLimitBytes) + 1024, 'A');
    FakePrinter printer;
    Json job = FakeHub::printJob("big", 1, "p1", Json {{"kind", "NETWORK"}, {"host", "127.0.0.1"}, {"port", printer.port()}}, QByteArray("x"));
    // Written straight into the frame and not passed to printJob(), so the length on the wire is
    // the one chosen above.
    job["data"] = huge.toStdString();
    hub.ws.sendText(QString::fromStdString(job.dump()), index);
    ASSERT_TRUE(reach(PrintBridgePhase::retrying));
    EXPECT_EQ(controller->lastError(), std::optional<QString>(printBridgeControllerText::dropped));
    // The refusal drops the whole socket and not just the message, so the bridge has to come back
    // through a retry.
    EXPECT_FALSE(controller->hasSocket());
    // The job would have reached the printer's transport at once: the refused message ran nothing.
    passPostedMarker();
    EXPECT_TRUE(transports->calls.empty());
    EXPECT_EQ(printer.connections(), 0);
    EXPECT_TRUE(framesOfType(index, "ack").empty());
    clock.advance(1000);
    ASSERT_TRUE(waitForSockets(2)); // the first retry after 1 s
}

TEST_F(PrintBridgeControllerTest, RetryDelaysGrowToThirtySecondsAndHelloResetsThem)
{
    // Only the socket's port is redirected. Status requests use hub.address() and still get their
    // answer, so it is the socket that fails here.
    socketPort = FakePrinter::closedPort(); // nothing answers there
    make();
    // The wait before the next try after failure 1, 2, 3 and so on. The second 30000 shows that
    // the delay stays at its ceiling.
    const qint64 delays[] = {1000, 2000, 5000, 10000, 30000, 30000};
    for (int attempt = 1; attempt <= 6; ++attempt) {
        // Both conditions are needed: the count shows that this attempt has failed, and the
        // pending retry shows that its timer is set. Advancing the clock before the timer exists
        // would lose that time.
        ASSERT_TRUE(waitUntil([&] { return controller->failedAttempts() == attempt && controller->retryPending(); })) << attempt;
        EXPECT_EQ(controller->phase(), PrintBridgePhase::retrying);
        EXPECT_EQ(controller->lastError(), std::optional<QString>(printBridgeControllerText::cannotReachHub));
        EXPECT_EQ(printBridgeStatusText(*controller), QStringLiteral("Yazıcı köprüsü bağlanamadı; yeniden deneniyor."));
        // Splits each delay into all but its last millisecond and the last one. For attempt 3 that
        // is 4999 ms with the retry still pending, then 1 ms that sets it off.
        clock.advance(delays[attempt - 1] - 1);
        EXPECT_TRUE(controller->retryPending()) << attempt; // not a moment too early
        clock.advance(1);
    }
    // The hub is back: the next attempt opens, a hello resets the count, a drop waits 1 s again.
    ASSERT_TRUE(waitUntil([&] { return controller->failedAttempts() == 7 && controller->retryPending(); }));
    // Reset while the retry is pending, so the eighth try is the first to go to the fake hub.
    socketPort.reset();
    clock.advance(30000);
    ASSERT_TRUE(waitForSockets(1));
    // An open socket leaves phase and failure count as they were, so a hub that accepts sockets
    // but says no hello cannot bring the short delays back.
    EXPECT_EQ(controller->phase(), PrintBridgePhase::retrying); // until the hub says hello
    hub.ws.sendText(QStringLiteral(R"({"type":"hello"})"), hub.lastPrintAgentClient());
    ASSERT_TRUE(reach(PrintBridgePhase::connected));
    EXPECT_EQ(controller->failedAttempts(), 0);
    EXPECT_FALSE(controller->lastError());
    // An ordinary close code leads to a retry; 4001 and the policy code have phases of their own.
    hub.ws.closeClient(hub.lastPrintAgentClient(), QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(reach(PrintBridgePhase::retrying));
    clock.advance(999);
    EXPECT_EQ(sockets(), 1);
    // 999 + 1 = 1000 ms, the first delay again. Had the count stayed at 7, the wait would be
    // 30,000 ms.
    clock.advance(1);
    ASSERT_TRUE(waitForSockets(2));
}

TEST_F(PrintBridgeControllerTest, ReplacedBridgeWaitsUntilThePollFindsNoBridge)
{
    const int index = connectBridge();
    // Set before the socket closes, so whichever status request follows already sees another
    // computer holding the bridge.
    hub.setPrintAgentStatus(Json {{"available", true}, {"wanted", true}, {"connected", true}, {"thisDevice", false}});
    hub.ws.closeClient(index, kCloseReplaced);
    ASSERT_TRUE(reach(PrintBridgePhase::replaced));
    EXPECT_EQ(printBridgeStatusText(*controller),
              QStringLiteral("Başka bir bilgisayar yazıcı köprüsü oldu. O bilgisayar ayrılınca bu bilgisayar devralır."));

    // The card asking meanwhile changes nothing; neither does a poll that sees the other bridge.
    runTask(controller->refreshStatus());
    // Taken as the baseline for the quiet stretch: polls may go on, but the number of sockets
    // asked for must not grow.
    const int asked = hub.socketsAsked();
    clock.advance(60000);
    // The third request: one came before the first socket, one from the refresh above and one from
    // the poll at 60 s.
    ASSERT_TRUE(hub.http.waitForRequests("GET", "/hub/v1/print-agent/status", 3));
    // The poll's answer has been handed over, and the clock runs on to just before the next
    // poll: a socket opened meanwhile would have been asked for.
    testing_support::waitUntilQuiet(*client);
    // 60,000 + 59,000 = 119,000 ms, one second before the second poll. The advance by 1000 ms
    // further down completes the interval.
    clock.advance(59000);
    passPostedMarker();
    EXPECT_EQ(controller->phase(), PrintBridgePhase::replaced);
    EXPECT_EQ(hub.socketsAsked(), asked);
    EXPECT_EQ(sockets(), 1);

    // The other computer left: the next poll takes the bridge back.
    hub.setPrintAgentStatus(Json {{"available", true}, {"wanted", true}, {"connected", false}});
    clock.advance(1000);
    ASSERT_TRUE(waitForSockets(2));
    // Taking the bridge back follows the normal path: connecting first, and connected after a new
    // hello.
    EXPECT_EQ(controller->phase(), PrintBridgePhase::connecting);
    hub.ws.sendText(QStringLiteral(R"({"type":"hello"})"), hub.lastPrintAgentClient());
    ASSERT_TRUE(reach(PrintBridgePhase::connected));
    // No more polls once the bridge is back.
    const int polls = static_cast<int>(hub.http.requests("GET", "/hub/v1/print-agent/status").size());
    // Two full poll intervals, so polling that had survived the reconnect would show in the
    // request count.
    clock.advance(120000);
    hub.http.passMarker(*client);
    EXPECT_EQ(static_cast<int>(hub.http.requests("GET", "/hub/v1/print-agent/status").size()), polls);
}

TEST_F(PrintBridgeControllerTest, DeniedBridgeOpensNoSocketForFiveMinutes)
{
    const int index = connectBridge();
    // The policy close code means that the hub refused this session, so the bridge waits out a
    // long fixed pause and skips the one-second retry.
    hub.ws.closeClient(index, QWebSocketProtocol::CloseCodePolicyViolated);
    ASSERT_TRUE(reach(PrintBridgePhase::denied));
    EXPECT_EQ(printBridgeStatusText(*controller), QStringLiteral("Ana bilgisayar bu oturumu yazıcı köprüsü olarak kabul etmedi."));
    // The status still allows a bridge, and the same answer opened the first socket. Asking again
    // must not cut the pause short.
    runTask(controller->refreshStatus()); // as the card does when it is shown
    const int asked = hub.socketsAsked();
    // 299,999 ms now and 1 ms below make 300,000 ms, which is five minutes exactly.
    clock.advance(299999);
    passPostedMarker();
    EXPECT_EQ(hub.socketsAsked(), asked) << "a socket before the five minutes are up";
    EXPECT_EQ(sockets(), 1);
    EXPECT_EQ(controller->phase(), PrintBridgePhase::denied);
    clock.advance(1);
    ASSERT_TRUE(waitForSockets(2));
    EXPECT_EQ(controller->phase(), PrintBridgePhase::connecting);
}

TEST_F(PrintBridgeControllerTest, StatusDecidesWhetherASocketIsOpened)
{
    // Not available: no socket, phase off; the text tells a hosted hub without a bridge apart.
    hub.setPrintAgentStatus(Json {{"available", false}, {"wanted", true}, {"hosted", true}, {"connected", false}});
    // The status is set before the controller is made, so its very first answer already says that
    // no bridge is available.
    make();
    ASSERT_TRUE(waitUntil([&] { return controller->status().has_value(); }));
    EXPECT_EQ(controller->phase(), PrintBridgePhase::off);
    EXPECT_EQ(printBridgeStatusText(*controller), QStringLiteral("Yazıcı köprüsü bağlı değil; fişler basılmıyor."));
    EXPECT_EQ(printBridgeTone(*controller), core::StatusTone::warning);
    // Connected, but not on this device: the text names the other computer and gives no warning
    // that receipts are not printed.
    hub.setPrintAgentStatus(Json {{"available", false}, {"connected", true}, {"thisDevice", false}});
    runTask(controller->refreshStatus());
    EXPECT_EQ(printBridgeStatusText(*controller), QStringLiteral("Yazıcı köprüsü başka bir bilgisayarda çalışıyor."));
    // With wanted missing and hosted a text where a boolean belongs, the status reads as plainly
    // off; the wrong type does not bring up the hosted warning.
    hub.setPrintAgentStatus(Json {{"available", false}, {"hosted", "yes"}});
    runTask(controller->refreshStatus());
    EXPECT_EQ(printBridgeStatusText(*controller), QStringLiteral("Kapalı"));
    EXPECT_EQ(sockets(), 0);

    // 403 hides everything and keeps the socket closed until the hub changes.
    hub.setPrintAgentStatus(Json {{"available", true}, {"wanted", true}}, 403);
    runTask(controller->refreshStatus());
    EXPECT_TRUE(controller->forbidden());
    EXPECT_FALSE(controller->status());
    // The hub would now say yes, so a status request made during the quiet time below would lead
    // to a socket.
    hub.setPrintAgentStatus(Json {{"available", true}, {"wanted", true}});
    // Nothing asks again by itself, however long the clock runs: a status read then would have
    // been answered and handed over, and a socket it opened asked for.
    clock.advance(10 * 60 * 1000);
    testing_support::waitUntilQuiet(*client);
    passPostedMarker();
    EXPECT_EQ(hub.socketsAsked(), 0);
    EXPECT_EQ(sockets(), 0);

    // A new hub client (here a new device id) starts over and opens the socket with its credentials.
    hubApi = makeHubApi(QStringLiteral("token-1"), QStringLiteral("device-2"));
    // The signal is handled on the spot: the phase is checked on the next line without a wait.
    Q_EMIT connection.changed();
    EXPECT_EQ(controller->phase(), PrintBridgePhase::connecting);
    EXPECT_FALSE(controller->forbidden());
    ASSERT_TRUE(waitForSockets(1));
    EXPECT_EQ(QUrlQuery(hub.ws.client(hub.lastPrintAgentClient()).request.url()).queryItemValue(QStringLiteral("device")),
              QStringLiteral("device-2"));

    // A client without a token is no hub at all: the socket goes, phase off.
    hubApi = makeHubApi(QString());
    Q_EMIT connection.changed();
    EXPECT_EQ(controller->phase(), PrintBridgePhase::off);
    EXPECT_FALSE(controller->hasSocket());
}

TEST_F(PrintBridgeControllerTest, SwitchTurnsTheBridgeOffAndOn)
{
    const int index = connectBridge();
    runTask(controller->setEnabled(false));
    // The choice is stored as well as applied, so the preference and the phase must agree once the
    // task has ended.
    EXPECT_EQ(prefs.value(kPrintBridgeEnabledKey).toBool(), false);
    EXPECT_EQ(controller->phase(), PrintBridgePhase::off);
    EXPECT_FALSE(controller->hasSocket());
    // The controller lets go of its socket at once, but the hub learns of it over the network and
    // has to be awaited.
    ASSERT_TRUE(waitUntil([&] { return hub.ws.client(index).closed; }));
    runTask(controller->setEnabled(true));
    ASSERT_TRUE(waitForSockets(2));
    // Taken before dispose(), so a notification sent by the disposal itself would show as well.
    const int changesBefore = changes;
    controller->dispose();
    EXPECT_FALSE(controller->hasSocket());
    // Both ways in are tried after disposal, the connection's signal and a direct refresh; neither
    // may notify.
    Q_EMIT connection.changed();
    runTask(controller->refreshStatus());
    EXPECT_EQ(changes, changesBefore); // nothing is notified after disposal
}

TEST_F(PrintBridgeControllerTest, CardShowsTheSwitchAndTheStatusInItsTone)
{
    hub.setPrintAgentStatus(Json {{"available", true}, {"wanted", false}, {"hosted", false}});
    // Without the key the switch starts off, so the click further down is what turns the bridge
    // on.
    prefs.remove(kPrintBridgeEnabledKey);
    make();
    // A local of the test, so it is destroyed before the controller it points to, which belongs to
    // the fixture.
    PrintBridgeCard card(controller.get());
    EXPECT_FALSE(card.cardVisible()); // before the first answer
    card.show();
    ASSERT_TRUE(waitUntil([&] { return controller->status().has_value(); }));
    EXPECT_FALSE(card.cardVisible()); // neither wanted nor hosted

    hub.setPrintAgentStatus(Json {{"available", true}, {"wanted", true}});
    // Only wanted has changed from false to true, and that is enough to show the card.
    runTask(controller->refreshStatus());
    ASSERT_TRUE(card.cardVisible());
    auto* box = card.findChild<QWidget*>(QStringLiteral("print-bridge-card"));
    ASSERT_NE(box, nullptr);
    auto* toggle = card.findChild<QCheckBox*>(QStringLiteral("print-bridge-switch"));
    auto* status = card.findChild<QLabel*>(QStringLiteral("print-bridge-status"));
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(status, nullptr);
    // The hub wanting a bridge does not turn it on: the switch follows this computer's own
    // preference.
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_EQ(status->text(), QStringLiteral("Kapalı"));
    // The line can carry error texts with printer names in them, so it is shown letter by letter
    // and not read as rich text.
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_NE(card.findChild<QLabel*>(), nullptr);
    bool titled = false;
    for (QLabel* label : card.findChildren<QLabel*>())
        titled = titled || label->text() == QStringLiteral("Bu bilgisayar yazıcı köprüsü olsun");
    EXPECT_TRUE(titled);
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Bu bilgisayar yazıcı köprüsü olsun")) << "a screen reader reads what the switch is for";

    // One click has to store the preference and open the socket, with no further call to the
    // controller.
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(waitForSockets(1));
    EXPECT_TRUE(prefs.value(kPrintBridgeEnabledKey).toBool());
    ASSERT_TRUE(waitUntil([&] { return status->text() == QStringLiteral("Yazıcı köprüsü bağlanıyor…"); }));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), ui::toneColours(core::StatusTone::info).foreground);
    hub.ws.sendText(QStringLiteral(R"({"type":"hello"})"), hub.lastPrintAgentClient());
    ASSERT_TRUE(waitUntil([&] { return status->text() == QStringLiteral("Yazıcı köprüsü bağlı"); }));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), ui::toneColours(core::StatusTone::success).foreground);

    // A refused status hides the card even though the bridge was connected a moment ago.
    hub.setPrintAgentStatus(Json::object(), 403);
    runTask(controller->refreshStatus());
    EXPECT_FALSE(card.cardVisible());
}

TEST(PrintBridgeUriTest, AgentAddressFromTheHubAddress)
{
    // The scheme turns from http to ws or https to wss, the port and path prefix stay, and
    // trailing slashes and an old query go. So "/prefix///" becomes "/prefix/hub/v1/print-agent",
    // and "?old=1" leaves no trace.
    const std::pair<const char*, const char*> cases[] = {
        {"http://192.168.1.40:7480", "ws://192.168.1.40:7480/hub/v1/print-agent?token=t%2B1%26x&device=d%201"},
        {"https://hub.example.com/prefix///", "wss://hub.example.com/prefix/hub/v1/print-agent?token=t%2B1%26x&device=d%201"},
        {"https://hub.example.com:8443/?old=1", "wss://hub.example.com:8443/hub/v1/print-agent?token=t%2B1%26x&device=d%201"},
    };
    for (const auto& [base, expected] : cases) {
        const QUrl uri = hubPrintAgentUri(QString::fromLatin1(base), QStringLiteral("d 1"), QStringLiteral("t+1&x"));
        EXPECT_EQ(uri.toString(QUrl::FullyEncoded), QString::fromLatin1(expected)) << base;
        // The + and & must survive the round trip: a bare & would end the token early, and a bare
        // + can be read as a space by a form decoder.
        EXPECT_EQ(QUrlQuery(uri).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), QStringLiteral("t+1&x"));
    }
    EXPECT_EQ(printBridgePhaseName(PrintBridgePhase::replaced), QStringLiteral("PrintBridgePhase.replaced"));
}

// The factory makes one bridge per connection: once paired, the bridge opens the print agent
// with the connection's device credentials, and goes when the connection is disposed.
TEST(PrintBridgeFactoryTest, ConnectionComesWithItsBridge)
{
    testing_support::TestClock clock;
    testing_support::FakeCloud cloud;
    FakeHub hub;
    cloud.signIn();
    const int hubPort = hub.http.port();
    // The cloud lists one active hub at the fake hub's own port, so pairing leads the connection
    // to it.
    cloud.onJson(
        "GET", "/pos/restaurants/rest-1/hubs",
        Json::array({Json {{"id", "hub-1"}, {"status", "ACTIVE"}, {"lanAddresses", Json::array({Json {{"ip", "127.0.0.1"}, {"port", hubPort}}})}}}));
    cloud.onJson("POST", "/pos/restaurants/rest-1/hubs/hub-1/pair-tickets", Json {{"ticket", "ticket-1"}, {"expiresAt", "2025-03-05T09:05:00Z"}});
    // Stands for the signed-in owner's online workspace. apiValue is null until it is pointed at
    // the fake cloud, which has to happen before the connection is created.
    struct Workspace final : PosWorkspace {
        cloud::Api* apiValue = nullptr;
        cloud::Api* api() const override { return apiValue; }
        QString restaurantId() const override { return QStringLiteral("rest-1"); }
        core::StaffAccess access() const override { return core::StaffAccess(core::RestaurantStaffRole::owner); }
        bool online() const override { return true; }
    } workspace;
    workspace.apiValue = cloud.api.get();
    core::MemoryPreferences prefs;
    prefs.setValue(kPrintBridgeEnabledKey, true);
    PosConnection::Environment environment;
    environment.timings = testing_support::loopbackHubTimings();
    environment.secureStore = std::make_shared<platform::MemorySecureStore>();
    environment.hostOs = platform::HostOs::android;
    environment.eventsUriRewrite = hub.eventsRewrite();
    environment.hostName = QStringLiteral("KASA-1");

    std::unique_ptr<PosConnectionView> view(createPosConnection(prefs, &workspace, std::move(environment)));
    // The factory returns the general view type. The cast gives null for any other implementation,
    // so the ASSERT comes before the first use.
    auto* connection = qobject_cast<PosConnection*>(view.get());
    ASSERT_NE(connection, nullptr);
    // A QPointer turns null when its object is destroyed, which lets the end of the test see who
    // deletes the bridge.
    const QPointer<PrintBridgeController> bridge = attachPrintBridge(*connection, prefs, connection->eventsUriRewrite());
    ASSERT_NE(bridge, nullptr);
    // Finding the hub and pairing with it come before the socket, so this wait gets 8000 ms of its
    // own.
    ASSERT_TRUE(waitUntil([&] { return !hub.printAgentClients().isEmpty(); }, 8000));
    const QUrlQuery query(hub.ws.client(hub.lastPrintAgentClient()).request.url());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("token")), QStringLiteral("token-1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("device")), connection->deviceId().value_or(QString()));

    // Disposal and destruction are checked apart: disposing the view ends the bridge and drops its
    // socket but leaves the object to be asked, and destroying the view deletes it.
    view->dispose();
    EXPECT_TRUE(bridge->isDisposed());
    EXPECT_FALSE(bridge->hasSocket());
    view.reset();
    EXPECT_TRUE(bridge.isNull());
}

} // namespace
