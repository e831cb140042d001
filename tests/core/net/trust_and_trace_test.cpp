#include "cloud/api.h"
#include "net/network_trace.h"
#include "net/tls_trust.h"
#include "platform/host_os.h"

#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sys/stat.h>

using namespace testing_support;

// ----- built-in roots

TEST(BuiltinRoots, ElevenRootsEachUnderACommentNamingItsSubject)
{
    const QStringList subjects = {"GlobalSign Root CA",
                                  "GTS Root R1",
                                  "GTS Root R2",
                                  "GTS Root R3",
                                  "GTS Root R4",
                                  "ISRG Root X1",
                                  "ISRG Root X2",
                                  "SSL.com Root Certification Authority ECC",
                                  "SSL.com Root Certification Authority RSA",
                                  "SSL.com TLS ECC Root CA 2022",
                                  "SSL.com TLS RSA Root CA 2022"};
    const QList<QByteArray> blocks = net::pemBlocks();
    ASSERT_EQ(blocks.size(), subjects.size());
    const QString text = QString::fromLatin1(net::builtinRootsPem());
    for (int i = 0; i < blocks.size(); ++i) {
        BIO* bio = BIO_new_mem_buf(blocks[i].constData(), static_cast<int>(blocks[i].size()));
        X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        ASSERT_NE(cert, nullptr) << i;
        char name[256] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, sizeof name);
        EXPECT_EQ(QString::fromUtf8(name), subjects[i]);
        // Self-signed roots: subject and issuer agree.
        EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert)), 0);
        X509_free(cert);
        BIO_free(bio);
        // The comment line right before the block names the subject.
        const qsizetype at = text.indexOf(QString::fromLatin1(blocks[i]));
        const QString before = text.left(at).trimmed();
        EXPECT_TRUE(before.section(QLatin1Char('\n'), -1).startsWith(QLatin1String("# "))) << i;
        EXPECT_TRUE(before.section(QLatin1Char('\n'), -1).endsWith(QStringLiteral("CN=") + subjects[i])) << i;
    }
    EXPECT_EQ(net::tlsContextWithBundledRoots({}, false)->addedCertificates(), 11);
}

TEST(BuiltinRoots, BrokenBlocksAreSkipped)
{
    const QByteArray extra = "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydA==\n-----END CERTIFICATE-----\n" + TestCertificates::shared().caPem;
    EXPECT_EQ(net::pemBlocks(extra).size(), 2);
    EXPECT_EQ(net::tlsContextWithBundledRoots(extra, false)->addedCertificates(), 12);
}

// ----- host

TEST(HostOs, LinuxIsADesktopHost)
{
    EXPECT_EQ(platform::hostOs(), platform::HostOs::linux);
    EXPECT_TRUE(platform::isDesktopHost());
    EXPECT_FALSE(platform::isMobileHost());
    EXPECT_TRUE(platform::isDesktopHost(platform::HostOs::windows));
    EXPECT_TRUE(platform::isDesktopHost(platform::HostOs::macos));
    EXPECT_TRUE(platform::isMobileHost(platform::HostOs::android));
    EXPECT_FALSE(platform::isDesktopHost(platform::HostOs::web));
}

// ----- trace

TEST(NetworkTrace, PathPatternHidesIdentifiersQueriesAndSecrets)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"/orders/3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b/accept?token=abc", "/orders/:id/accept"},
        {"/orders/0123456789abcdef012", "/orders/0123456789abcdef012"}, // 19 hex digits stay
        {"/orders/0123456789abcdef0123", "/orders/:id"},
        {"/pair-tickets/482913/claim", "/pair-tickets/:code/claim"},
        {"/auth/refresh", "/auth/refresh"},
        {"/files/eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl", "/files/***"},
        {"/x;token=abcdef", "/x;token=***"},
    };
    for (const auto& [path, pattern] : cases)
        EXPECT_EQ(net::NetworkTrace::pathPattern(path), pattern) << path.toStdString();
}

TEST(NetworkTrace, RedactsSecretsInFreeText)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"Authorization: Bearer abc.def-1", "Authorization: Bearer ***"},
        {"?email=a@b.co&password=hunter2&x=1", "?email=a@b.co&password=***&x=1"},
        {"refreshToken=r-123 accessToken: a-456", "refreshToken=*** accessToken: ***"},
        {R"({"code":"123456","apiKey":"k-1"})", R"({"code":"***","apiKey":"***"})"},
        {"nothing secret here", "nothing secret here"},
    };
    for (const auto& [text, redacted] : cases)
        EXPECT_EQ(net::redactSecrets(text), redacted) << text.toStdString();
}

class NetworkTraceFile : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + "/per-user/velmora-network-core_tests.log";
        net::NetworkTrace::overrideSettings(net::NetworkTrace::Settings {true, path});
    }
    void TearDown() override { net::NetworkTrace::overrideSettings(std::nullopt); }

    QString read() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(NetworkTraceFile, CloudRequestsLeaveOneLinePerPhaseWithoutSecrets)
{
    FakeCloud cloud;
    cloud.signIn();
    cloud.onJson("POST", "/auth/login", FakeCloud::session());
    cloud.on("GET", "/orders/3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b", [](const RecordedRequest&) { return FakeResponse::json({{"data", 1}}); });
    runTask(cloud.api->get("/orders/3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b?token=query-secret&code=654321"));
    runTask(cloud.api->login("kasa@lokanta.com", "parola-gizli"));

    const QString text = read();
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    const QRegularExpression line(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z id=(\d+) (GET|POST) (\S+) phase=(start|headers|body) status=(-|200) ms=\d+$)");
    for (const QString& l : lines)
        EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    EXPECT_TRUE(lines[0].contains("GET /orders/:id phase=start status=-"));
    EXPECT_TRUE(lines[1].contains("GET /orders/:id phase=headers status=200"));
    EXPECT_TRUE(lines[2].contains("phase=body status=200"));
    EXPECT_TRUE(lines[3].contains("POST /auth/login phase=start"));
    for (const char* secret : {"query-secret", "654321", "access-1", "refresh-1", "parola-gizli", "kasa@lokanta.com", "3f2b8c1e"})
        EXPECT_FALSE(text.contains(secret)) << secret;

    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/per-user").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(NetworkTraceFile, FailuresAreTracedByKind)
{
    TestClock clock;
    FakeCloud cloud;
    cloud.signIn();
    auto gate = cloud.server.gate();
    cloud.on("POST", "/slow", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::empty();
    });
    auto call = core::SharedResult<Json>::start(cloud.api->request("/slow", "POST", Json::object()));
    ASSERT_TRUE(cloud.server.waitForRequests("POST", "/v1/slow", 1));
    clock.advance(20000);
    ASSERT_TRUE(waitUntil([&] { return call.isDone(); }));
    gate->open();
    EXPECT_TRUE(read().contains("POST /slow phase=timeout status=- ms=20000"));
}

TEST_F(NetworkTraceFile, ATransportFailureCarriesTheTransportsReason)
{
    FakeCloud cloud(FakeHttpServer::Mode::Http);
    cloud.signIn();
    cloud.server.stop(); // nothing listens on its port any more
    EXPECT_THROW(runTask(cloud.api->get("/orders")), core::ApiException);
    const QString text = read();
    // curl's words with the host and port, never the path's identifiers or the query
    EXPECT_TRUE(text.contains(QRegularExpression(R"(GET /orders phase=network-error status=- ms=\d+ reason="[^"]*127\.0\.0\.1[^"]*"\n)")))
        << text.toStdString();
}

TEST_F(NetworkTraceFile, NeverFollowsALinkAndStartsOverPastOneMebibyte)
{
    QDir().mkpath(dir.path() + "/per-user");
    const QString victim = dir.path() + "/victim.txt";
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    ASSERT_TRUE(QFile::link(victim, path));
    net::NetworkTrace("GET", "/orders").mark("headers", 200);
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");
    f.close();

    QFile::remove(path);
    {
        QFile big(path);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(net::NetworkTrace::kMaxBytes + 10, 'x'));
    }
    net::NetworkTrace("GET", "/orders");
    const QString text = read();
    EXPECT_FALSE(text.contains('x'));
    EXPECT_TRUE(text.contains("GET /orders phase=start"));
}

TEST_F(NetworkTraceFile, SwitchedOffWritesNothing)
{
    net::NetworkTrace::overrideSettings(net::NetworkTrace::Settings {false, path});
    net::NetworkTrace("GET", "/orders").mark("body", 200);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(NetworkTrace, DefaultFileIsPerUserAndNamedAfterTheExecutable)
{
    const QString file = net::NetworkTrace::defaultFilePath();
    EXPECT_TRUE(file.endsWith("/velmora-network-core_tests.log")) << file.toStdString();
    EXPECT_FALSE(file.startsWith(QDir::tempPath() + "/velmora")) << "not in the shared temporary folder";
}
