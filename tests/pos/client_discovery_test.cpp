// Discovery of the hub and the local-network scan. Every probe stays on 127.0.0.1: scanned hosts
// are judged by a fake probe and mapped to loopback servers.

#include "net/http_client.h"
#include "platform/host_os.h"
#include "pos/client/hub_discovery.h"
#include "pos_test_support.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <thread>

using namespace pos;
using namespace pos::client;
using testing_support::FakeHttpServer;
using testing_support::FakeResponse;
using testing_support::runTask;

namespace {

// The lambda copies its values because it runs after this call has returned. The pause sits inside
// it, so delayMs holds back this server's answer and no other.
void answerInfo(FakeHttpServer& server, const std::string& state, const std::string& key, int delayMs = 0)
{
    server.on("GET", "/hub/v1/info", [state, key, delayMs](const auto&) {
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        return FakeResponse::json(Json {{"state", state}, {"hubKey", key}});
    });
}

class DiscoveryTest : public ::testing::Test {
protected:
    std::shared_ptr<net::HttpClient> client = std::make_shared<net::HttpClient>();
    // The fakes here always answer: probe deadlines far beyond what a loaded machine needs, so
    // only what they answer decides.
    HubDiscovery discovery {client, 30000, 30000};
    const QString key = posHubKey(QStringLiteral("hub-1"));
};

// The fresh hub is listed first and answers at once, the keyed one 300 ms later. A discover() that
// settled for the first answer would return the unregistered hub, so it has to wait for the
// candidate with the expected key.
TEST_F(DiscoveryTest, KeyedHubWinsOverAnUnregisteredOneThatAnswersFirst)
{
    FakeHttpServer fresh;
    FakeHttpServer ours;
    answerInfo(fresh, "UNREGISTERED", "");
    answerInfo(ours, "READY", key.toStdString(), 300);
    const HubDiscoveryResult result = runTask(discovery.discover(
        {HubCandidate {fresh.baseUrl(), HubCandidateSource::manual}, HubCandidate {ours.baseUrl(), HubCandidateSource::cached}}, key));
    EXPECT_EQ(result.outcome, HubDiscoveryOutcome::found);
    EXPECT_EQ(result.address, std::optional<QString>(ours.baseUrl()));
}

struct JudgeCase {
    const char* state;
    bool sameKey;
    bool expectKey;
    HubDiscoveryOutcome outcome;
};

void PrintTo(const JudgeCase& c, std::ostream* os)
{
    *os << c.state << (c.sameKey ? "_sameKey" : "_otherKey") << (c.expectKey ? "_expected" : "_unexpected");
}

class Judging : public DiscoveryTest, public ::testing::WithParamInterface<JudgeCase> { };

TEST_P(Judging, OnlyTheExpectedLiveHubIsFound)
{
    const JudgeCase& c = GetParam();
    FakeHttpServer server;
    answerInfo(server, c.state, c.sameKey ? key.toStdString() : "0000000000000000");
    // Without an expected key discover() gets std::nullopt, and then even a READY hub counts as
    // notFound, since nothing says that it is the right one.
    const HubDiscoveryResult result = runTask(
        discovery.discover({HubCandidate {server.baseUrl(), HubCandidateSource::cached}}, c.expectKey ? std::optional<QString>(key) : std::nullopt));
    EXPECT_EQ(result.outcome, c.outcome);
}

// State and key must both fit: SUPERSEDED fails despite the right key, READY fails with another
// key. An UNREGISTERED hub gets its own outcome although its key does not match.
INSTANTIATE_TEST_SUITE_P(Cases, Judging,
                         ::testing::Values(JudgeCase {"READY", true, true, HubDiscoveryOutcome::found},
                                           JudgeCase {"SUPERSEDED", true, true, HubDiscoveryOutcome::notFound},
                                           JudgeCase {"READY", false, true, HubDiscoveryOutcome::notFound},
                                           JudgeCase {"READY", true, false, HubDiscoveryOutcome::notFound},
                                           JudgeCase {"UNREGISTERED", false, true, HubDiscoveryOutcome::unregistered}));

TEST_F(DiscoveryTest, NoCandidatesNoRequest)
{
    EXPECT_EQ(runTask(discovery.discover({}, key)).outcome, HubDiscoveryOutcome::notFound);
}

QStringList addresses(const QList<HubCandidate>& list)
{
    QStringList out;
    for (const auto& c : list)
        out.append(c.toString());
    return out;
}

TEST(HubCandidates, OrderSourcesAndDuplicates)
{
    PosHubView view;
    view.id = QStringLiteral("hub-1");
    view.lanAddresses = {PosLanAddress {QStringLiteral("192.168.1.20"), 7480}, PosLanAddress {QStringLiteral("192.168.1.21"), 7480}};
    view.hostName = QStringLiteral("KASA-PC");
    const QList<HubCandidate> list = HubDiscovery::candidates(view, QStringLiteral("192.168.1.20"), std::nullopt, QStringLiteral("10.0.0.9:9000"),
                                                              platform::HostOs::linux);
    EXPECT_EQ(addresses(list),
              (QStringList {QStringLiteral("http://192.168.1.20:7480 (cached)"), QStringLiteral("http://192.168.1.21:7480 (cloudLan)"),
                            QStringLiteral("http://kasa-pc:7480 (hostName)"), QStringLiteral("http://kasa-pc.local:7480 (hostName)"),
                            QStringLiteral("http://10.0.0.9:9000 (manual)"), QStringLiteral("http://127.0.0.1:7480 (loopback)")}));
}

TEST(HubCandidates, HostNamesAndHostedHubs)
{
    const auto names = HubDiscovery::candidates(std::nullopt, std::nullopt, QStringLiteral("KASA-PC"), std::nullopt, platform::HostOs::windows);
    EXPECT_EQ(addresses(names).mid(0, 2),
              (QStringList {QStringLiteral("http://kasa-pc:7480 (hostName)"), QStringLiteral("http://kasa-pc.local:7480 (hostName)")}));
    // One name has 16 characters, the other contains a dot, and both are refused. The size of 0
    // also requires that Android adds no loopback entry.
    for (const char* bad : {"KASA-PC-1234567X", "kasa.pc"})
        EXPECT_EQ(HubDiscovery::candidates(std::nullopt, std::nullopt, QString::fromLatin1(bad), std::nullopt, platform::HostOs::android).size(), 0)
            << bad;

    PosHubView hosted;
    hosted.kind = PosHubKind::hosted;
    hosted.lanAddresses = {PosLanAddress {QStringLiteral("192.168.1.20"), 7480}};
    // A hosted hub uses neither its LAN address nor the cached one, and gets no loopback entry.
    // Until it has a publicUrl there is nothing to probe.
    EXPECT_TRUE(HubDiscovery::candidates(hosted, QStringLiteral("192.168.1.20"), std::nullopt, std::nullopt, platform::HostOs::windows).isEmpty());
    hosted.publicUrl = QStringLiteral("https://hub.example.com/r1");
    EXPECT_EQ(addresses(HubDiscovery::candidates(hosted, std::nullopt, std::nullopt, std::nullopt, platform::HostOs::windows)),
              QStringList {QStringLiteral("https://hub.example.com:443/r1 (publicUrl)")});
}

TEST(HubLanScan, SubnetsSkipVirtualAndPublicInterfaces)
{
    // subnets() works from its arguments alone, so the scan needs neither a probe nor a discovery
    // here.
    HubLanScan scan(nullptr, nullptr);
    const QList<LanInterface> interfaces {{QStringLiteral("vEthernet (Default Switch)"), QStringLiteral("172.20.0.5")},
                                          {QStringLiteral("docker0"), QStringLiteral("172.17.0.1")},
                                          {QStringLiteral("eth0"), QStringLiteral("8.8.4.4")},
                                          {QStringLiteral("eth1"), QStringLiteral("10.1.2.3")},
                                          {QStringLiteral("Wi-Fi"), QStringLiteral("192.168.1.7")},
                                          {QStringLiteral("eth2"), QStringLiteral("172.16.9.9")}};
    EXPECT_EQ(scan.subnets(interfaces, QStringLiteral("http://192.168.1.20:7480"), platform::HostOs::windows),
              (QStringList {QStringLiteral("192.168.1"), QStringLiteral("10.1.2")}));
    EXPECT_TRUE(scan.subnets({interfaces[0]}, std::nullopt, platform::HostOs::windows).isEmpty());
}

TEST(HubLanScan, HostsSpiralFromTheLastAddressAndSkipOwn)
{
    const QStringList hosts = HubLanScan::hosts(QStringLiteral("192.168.1"), QStringLiteral("192.168.1.20"), {QStringLiteral("192.168.1.19")});
    // Hosts alternate above and below .20. The device's own .19 uses up no turn, so the first step
    // down lands on .18, followed by .22 and .17.
    EXPECT_EQ(hosts.mid(0, 5), (QStringList {QStringLiteral("192.168.1.20"), QStringLiteral("192.168.1.21"), QStringLiteral("192.168.1.18"),
                                             QStringLiteral("192.168.1.22"), QStringLiteral("192.168.1.17")}));
    // Host numbers 1 to 254 less the own address .19 leave 253.
    EXPECT_EQ(hosts.size(), 253);
    EXPECT_EQ(HubLanScan::hosts(QStringLiteral("10.0.0"), std::nullopt, {}).first(), QStringLiteral("10.0.0.1"));
}

class FakeLan final : public LanProbe {
public:
    QString openHost;
    QList<LanInterface> interfaces() const override { return {{QStringLiteral("eth0"), QStringLiteral("192.168.7.2")}}; }
    // The host is taken by value because a coroutine keeps its parameters in its frame, where a
    // reference could dangle after a suspension.
    QCoro::Task<bool> portOpen(QString host, int, qint64) override
    {
        ++tested;
        co_return host == openHost;
    }
    int tested = 0;
};

TEST_F(DiscoveryTest, ScanFindsTheKeyedHubOnLoopback)
{
    FakeHttpServer ours;
    answerInfo(ours, "READY", key.toStdString());
    auto lan = std::make_shared<FakeLan>();
    lan->openHost = QStringLiteral("192.168.7.77");
    HubLanScan scan(lan, &discovery);
    scan.setHostMapper([](const QString&, int) { return QStringLiteral("127.0.0.1"); });
    const HubDiscoveryResult result = runTask(
        scan.find({}, key, QStringLiteral("http://192.168.7.70:7480"), lan->interfaces(), platform::HostOs::windows, ours.port()));
    EXPECT_EQ(result.outcome, HubDiscoveryOutcome::found);
    EXPECT_EQ(ours.count("GET", "/hub/v1/info"), 1); // only the open host was probed
}

} // namespace
