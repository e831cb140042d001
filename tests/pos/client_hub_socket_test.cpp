// Hub sockets go out with the hub requests' transport: the same roots, and for "https" hubs the
// same resolver, over real TLS on loopback.

#include "net/tls_trust.h"
#include "pos/client/hub_api.h"
#include "pos/client/hub_event_stream.h"
#include "pos/client/hub_socket_client.h"
#include "pos/print_bridge/print_bridge_socket.h"
#include "support/fake_http_server.h"
#include "support/fake_websocket_server.h"
#include "support/log_capture.h"
#include "support/net_fixtures.h"
#include "support/run_task.h"

#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace pos;
using namespace pos::client;
using testing_support::FakeWebSocketServer;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

/// The process's hub socket client, replaced for one test.
class SocketClientInPlace {
public:
    explicit SocketClientInPlace(std::shared_ptr<HubSocketClient> client)
        : m_before(HubSocketClient::replaceShared(std::move(client)))
    {
    }
    ~SocketClientInPlace() { HubSocketClient::replaceShared(m_before); }
    SocketClientInPlace(const SocketClientInPlace&) = delete;
    SocketClientInPlace& operator=(const SocketClientInPlace&) = delete;

private:
    std::shared_ptr<HubSocketClient> m_before;
};

/// A resolver that knows "hub.velmora.test" as 127.0.0.1 and records what it was asked.
struct KnowingResolver {
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();
    std::unique_ptr<net::ResilientDns> dns = testing_support::scriptedDns([asked = asked](QString host) {
        asked->append(host);
        return testing_support::fixedLookup({{QStringLiteral("hub.velmora.test"), {QStringLiteral("127.0.0.1")}}})(std::move(host));
    });
};

struct TrustCase {
    const char* name;
    bool testAuthority; // the hub requests' roots hold the test authority as an extra PEM block
    const char* host;
    bool opens;
};

void PrintTo(const TrustCase& c, std::ostream* os)
{
    *os << c.name;
}

class HubSocketTrust : public ::testing::TestWithParam<TrustCase> { };

} // namespace

// The event stream trusts what the hub requests trust: the test authority given to them as an
// extra root opens the channel; without it the certificate is refused and the stream fails and
// ends. A name only the requests' resolver knows is reached, and stays the name the hub is asked by.
TEST_P(HubSocketTrust, EventStreamTrustsAndResolvesLikeHubRequests)
{
    const TrustCase& c = GetParam();
    FakeWebSocketServer server(FakeWebSocketServer::Mode::Secure);
    KnowingResolver resolver;
    const auto trust = c.testAuthority ? net::tlsContextWithBundledRoots(testing_support::TestCertificates::shared().caPem)
                                       : net::tlsContextWithBundledRoots();
    const SocketClientInPlace inPlace(std::make_shared<HubSocketClient>(hubIoOptions(resolver.dns.get(), trust)));

    HubEventStream stream(QStringLiteral("https://%1:%2").arg(QLatin1String(c.host)).arg(server.port()), QStringLiteral("dev-1"),
                          QStringLiteral("tok"));
    QList<PosHubEvent> events;
    QObject::connect(&stream, &HubEventStream::hubEvent, &stream, [&](const PosHubEvent& e) { events.append(e); });
    QSignalSpy failed(&stream, &HubEventStream::failed);
    QSignalSpy ended(&stream, &HubEventStream::ended);
    stream.connectFrom(PosCursor {2, 9});
    if (c.opens) {
        ASSERT_TRUE(server.waitForClients(1));
        const QUrl asked = server.client(0).request.url();
        EXPECT_EQ(asked.host(), QLatin1String(c.host));
        EXPECT_EQ(QUrlQuery(asked).queryItemValue(QStringLiteral("after")), QStringLiteral("2.9"));
        ASSERT_TRUE(waitUntil([&] { return stream.isOpen(); }));
        server.sendText(QStringLiteral(R"({"type":"sync","cloudOnline":true,"pendingOps":4})"));
        ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
        EXPECT_EQ(events[0].as<PosHubSyncEvent>()->pendingOps, 4);
        EXPECT_EQ(failed.count(), 0);
        server.closeAll();
        ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    } else {
        ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
        ASSERT_GE(failed.count(), 1);
        EXPECT_EQ(failed.first().first().toString(), QStringLiteral("Ana bilgisayar olay akışında hata."));
        EXPECT_FALSE(stream.isOpen());
        EXPECT_EQ(server.clientCount(), 0);
        EXPECT_TRUE(events.isEmpty());
    }
    const QStringList expectedAsked = QLatin1String(c.host) == QLatin1String("hub.velmora.test") ? QStringList {QStringLiteral("hub.velmora.test")}
                                                                                                 : QStringList {};
    EXPECT_EQ(*resolver.asked, expectedAsked);
}

INSTANTIATE_TEST_SUITE_P(Cases, HubSocketTrust,
                         ::testing::Values(TrustCase {"authority_given_address", true, "127.0.0.1", true},
                                           TrustCase {"authority_missing_address", false, "127.0.0.1", false},
                                           TrustCase {"authority_given_resolved_name", true, "hub.velmora.test", true},
                                           TrustCase {"authority_missing_resolved_name", false, "hub.velmora.test", false}));

// A name the resolver can't answer ends the stream like any hub that can't be reached.
TEST(HubSocketClient, AnUnresolvableNameFailsTheStream)
{
    FakeWebSocketServer server(FakeWebSocketServer::Mode::Secure);
    KnowingResolver resolver;
    const SocketClientInPlace inPlace(std::make_shared<HubSocketClient>(hubIoOptions(resolver.dns.get(), testing_support::testTrust())));
    HubEventStream stream(QStringLiteral("https://nowhere.velmora.test:%1").arg(server.port()), QString(), QString());
    QSignalSpy failed(&stream, &HubEventStream::failed);
    QSignalSpy ended(&stream, &HubEventStream::ended);
    const testing_support::LogCapture log;
    stream.connectFrom({});
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    EXPECT_GE(failed.count(), 1);
    EXPECT_EQ(*resolver.asked, QStringList {QStringLiteral("nowhere.velmora.test")});
    EXPECT_EQ(server.clientCount(), 0);
    // The dropped lookup is on record; nothing else was said.
    const QStringList lines = log.messagesOf(QStringLiteral("velmora.async"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("hub socket name resolution failed"))) << lines.last().toStdString();
    for (const auto& entry : log.entries())
        EXPECT_NE(entry.type, QtWarningMsg) << entry.message.toStdString();
}

// A hub of the local network ("ws") is reached as that network names it, like its requests: the
// resilient resolver, which would lead nowhere here, is never asked.
TEST(HubSocketClient, ALocalHubIsNotAskedOfTheResilientResolver)
{
    FakeWebSocketServer server;
    auto asked = std::make_shared<QStringList>();
    const auto dns = testing_support::scriptedDns([asked](QString host) {
        asked->append(host);
        return testing_support::fixedLookup({{QStringLiteral("localhost"), {QStringLiteral("127.0.0.3")}}})(std::move(host));
    });
    const SocketClientInPlace inPlace(std::make_shared<HubSocketClient>(hubIoOptions(dns.get(), testing_support::testTrust())));
    HubEventStream stream(QStringLiteral("http://localhost:%1").arg(server.port()), QString(), QString());
    stream.connectFrom({});
    ASSERT_TRUE(server.waitForClients(1));
    ASSERT_TRUE(waitUntil([&] { return stream.isOpen(); }));
    EXPECT_TRUE(asked->isEmpty()) << asked->join(u' ').toStdString();
}

// The print agent's socket opens through the same client: the same roots and resolver.
TEST(HubSocketClient, PrintAgentSocketOpensThroughTheSameClient)
{
    FakeWebSocketServer server(FakeWebSocketServer::Mode::Secure);
    KnowingResolver resolver;
    const QUrl uri(QStringLiteral("wss://hub.velmora.test:%1/hub/v1/print-agent?token=t&device=d").arg(server.port()));
    {
        const SocketClientInPlace untrusting(std::make_shared<HubSocketClient>(hubIoOptions(resolver.dns.get(), net::tlsContextWithBundledRoots())));
        EXPECT_THROW(runTask(print_bridge::connectPrintBridgeSocket(uri)), print_bridge::PrintBridgeSocketError);
        EXPECT_EQ(server.clientCount(), 0);
    }
    const SocketClientInPlace trusting(std::make_shared<HubSocketClient>(hubIoOptions(resolver.dns.get(), testing_support::testTrust())));
    std::unique_ptr<print_bridge::HubChannelSocket> socket(runTask(print_bridge::connectPrintBridgeSocket(uri)));
    ASSERT_TRUE(socket);
    EXPECT_TRUE(socket->isOpen());
    ASSERT_TRUE(server.waitForClients(1));
    EXPECT_EQ(server.client(0).request.url().host(), QStringLiteral("hub.velmora.test"));
    socket->add(QStringLiteral("hello"));
    ASSERT_TRUE(server.waitForTexts(1));
    EXPECT_EQ(server.allTexts(), QList<QString> {QStringLiteral("hello")});
    socket->close();
}
