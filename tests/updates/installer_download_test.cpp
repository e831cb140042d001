// Downloading the installer: size and signature checks, failures that leave no partial file,
// cancelling at the next chunk, the time limits, and the installer's file name.

#include "domain/updates/installer_download.h"

#include "net/http_client.h"
#include "support/fake_http_server.h"
#include "support/net_fixtures.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "updates/update_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace testing_support;
using namespace updates_test;
using domain::InstallerKind;
using domain::UpdateException;
using domain::UpdateFailure;

namespace {

// Checks the road of an installer from the request to a finished, verified file, along with the
// file name and the signature check taken alone. The fixture's release() describes the expected
// bytes, start() hands it to the download with callbacks that record into the fixture, and the
// tests compare the returned path or the exception with the progress and the files left in the
// folder. One kind of server answers in full. The other is scripted, and there the test waits for
// the request, then sends head and body and closes when it chooses.
struct Download : ::testing::Test {
    SigningKey key;
    QTemporaryDir folder;
    std::shared_ptr<net::HttpClient> client = std::make_shared<net::HttpClient>(testClientOptions());
    // Pairs of received and total bytes in the order reported. They pile up over several
    // downloads, so a test that starts a second one clears them first.
    std::vector<std::pair<qint64, qint64>> progress;
    int verifyingCalls = 0;
    // The download asks for this through isCancelled, so setting it does nothing by itself until
    // the next time it is asked.
    bool cancel = false;

    domain::DownloadCallbacks callbacks()
    {
        domain::DownloadCallbacks c;
        c.isCancelled = [this] { return cancel; };
        c.progress = [this](qint64 received, qint64 total) { progress.emplace_back(received, total); };
        c.verifying = [this] { ++verifyingCalls; };
        return c;
    }

    // The time limit test passes its own clock; the other tests leave it null.
    domain::DownloadSettings settings(core::Clock* clock = nullptr) const
    {
        domain::DownloadSettings s;
        s.publicKey = key.publicKey();
        s.clock = clock;
        return s;
    }

    // Length and signature come from the bytes expected, not from what the server will send. A
    // test for a mismatch therefore changes only the served body and keeps the release as it is.
    domain::UpdateRelease release(const QString& url, const QByteArray& bytes) const
    {
        domain::UpdateRelease r;
        r.version = QStringLiteral("2.0.6");
        r.shortVersion = r.version;
        r.url = url;
        r.length = bytes.size();
        r.signature = key.sign(bytes);
        return r;
    }

    // Hidden files are listed too, so a partial file would be found even under a name that begins
    // with a dot.
    [[nodiscard]] QStringList files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    QCoro::Task<QString> start(const domain::UpdateRelease& r, core::Clock* clock = nullptr)
    {
        return domain::downloadVerifiedRelease(client, folder.path(), callbacks(), r, settings(clock));
    }
};

// Turns the exception into a value to compare. Other exception types pass through and fail the
// test. If nothing is thrown, it records a failure and returns check, which no caller here
// expects, so the comparison fails as well.
UpdateFailure failureOf(const std::function<void()>& run, QString* detail = nullptr)
{
    try {
        run();
    } catch (const UpdateException& error) {
        if (detail)
            *detail = error.detail();
        return error.failure();
    }
    ADD_FAILURE() << "no UpdateException";
    return UpdateFailure::check;
}

} // namespace

TEST(InstallerFileName, FromTheAddress)
{
    struct Case {
        const char* url;
        InstallerKind kind;
        const char* name;
    };
    // The name comes from the last non-empty path segment, without the query and after
    // percent-decoding. Characters that are not allowed become underscores, and for Windows .exe
    // is added unless it is there in either case. So "a%2Fb.msi?sig=1" gives "a/b.msi", then
    // "a_b.msi", then "a_b.msi.exe", and the encoded slash cannot lead into another folder.
    const Case cases[] = {
        {"https://u.example/releases/Velmora-2.0.6.exe", InstallerKind::windowsSetup, "Velmora-2.0.6.exe"},
        {"https://u.example/releases/setup/", InstallerKind::windowsSetup, "setup.exe"}, // the last non-empty segment
        {"https://u.example/a/b/", InstallerKind::windowsSetup, "b.exe"},
        {"https://u.example", InstallerKind::windowsSetup, "setup.exe"},
        {"https://u.example/", InstallerKind::windowsSetup, "setup.exe"},
        {"https://u.example/Kurulum%20Dosyas%C4%B1.EXE", InstallerKind::windowsSetup, "Kurulum_Dosyas_.EXE"},
        {"https://u.example/x/a%2Fb.msi?sig=1", InstallerKind::windowsSetup, "a_b.msi.exe"},
        {"https://u.example/..", InstallerKind::windowsSetup, "...exe"},
        {"https://u.example/velmora-2.0.6-linux.run", InstallerKind::linuxPackage, "velmora-2.0.6-linux.run"},
        {"https://u.example/", InstallerKind::linuxPackage, "setup.run"},
        {"https://u.example/..", InstallerKind::linuxPackage, "setup.run"},
        {"https://u.example/%2E%2E", InstallerKind::linuxPackage, "setup.run"},
    };
    // ".." as a whole name would mean the parent folder. On Windows the added ending makes it an
    // ordinary name, while the Linux rows fall back to setup.run, for the encoded form too.
    for (const Case& c : cases)
        EXPECT_EQ(domain::installerFileName(QString::fromUtf8(c.url), c.kind), QString::fromUtf8(c.name)) << c.url;
}

TEST(UpdateSignature, VerifiesOnlyTheSignedBytesUnderTheKey)
{
    const SigningKey key;
    const SigningKey other;
    const QByteArray bytes = packageBytes(5000);
    const QString signature = key.sign(bytes);
    const QByteArray raw = key.signRaw(bytes);
    QByteArray changed = bytes;
    // One flipped bit in the middle, with the length unchanged, has to be enough to break the
    // signature.
    changed[2500] = static_cast<char>(changed[2500] ^ 1);

    EXPECT_TRUE(domain::verifyUpdateSignature(bytes, signature, key.publicKey()));
    // White space around the signature or the key, such as a line end from a file, is ignored; the
    // two calls cover one side each.
    EXPECT_TRUE(domain::verifyUpdateSignature(bytes, QStringLiteral("  ") + signature + QStringLiteral("\n"), key.publicKey()));
    EXPECT_TRUE(domain::verifyUpdateSignature(bytes, signature, QStringLiteral(" ") + key.publicKey() + QStringLiteral("\r\n")));
    EXPECT_FALSE(domain::verifyUpdateSignature(changed, signature, key.publicKey()));
    EXPECT_FALSE(domain::verifyUpdateSignature(bytes, signature, other.publicKey()));
    // An Ed25519 signature has exactly 64 bytes. Here 63 and then 65 bytes are encoded as valid
    // base64, so the length is what is wrong.
    EXPECT_FALSE(domain::verifyUpdateSignature(bytes, QString::fromLatin1(raw.left(63).toBase64()), key.publicKey()));
    EXPECT_FALSE(domain::verifyUpdateSignature(bytes, QString::fromLatin1((raw + 'x').toBase64()), key.publicKey()));
    EXPECT_FALSE(domain::verifyUpdateSignature(bytes, QStringLiteral("not base64 at all!"), key.publicKey()));
    // Standard base64 only: neither without its padding nor with a padding character inside.
    QString unpadded = signature;
    // 64 bytes leave one byte over after 21 groups of three, so the base64 text ends in two
    // padding characters, and both have to go.
    while (unpadded.endsWith(u'='))
        unpadded.chop(1);
    ASSERT_NE(unpadded, signature) << "a 64-byte signature ends in padding";
    EXPECT_FALSE(domain::verifyUpdateSignature(bytes, unpadded, key.publicKey()));
    // A 32-byte key leaves two bytes over and so has a single padding character. The key is held
    // to the same strict form as the signature.
    QString unpaddedKey = key.publicKey();
    while (unpaddedKey.endsWith(u'='))
        unpaddedKey.chop(1);
    EXPECT_FALSE(domain::verifyUpdateSignature(bytes, signature, unpaddedKey));
    EXPECT_FALSE(domain::verifyUpdateSignature(bytes, unpadded + QStringLiteral("=A=="), key.publicKey()));
    EXPECT_FALSE(domain::verifyUpdateSignature(bytes, signature, QString()));
    // Proper base64 of 31 bytes, one short of an Ed25519 public key. It has to give false, like
    // the other unusable keys, and not an exception.
    EXPECT_FALSE(domain::verifyUpdateSignature(bytes, signature, QString::fromLatin1(QByteArray(31, 'k').toBase64())));
    EXPECT_FALSE(domain::verifyUpdateSignature(bytes, signature, QStringLiteral("Çok") + key.publicKey()));
    // The same check on a worker.
    EXPECT_TRUE(runTask(domain::verifyUpdateSignatureOnWorker(bytes, signature, key.publicKey())));
    EXPECT_FALSE(runTask(domain::verifyUpdateSignatureOnWorker(changed, signature, key.publicKey())));
}

TEST_F(Download, FinishedInstallerReplacesAnOlderOneAndReportsProgress)
{
    // 3 MiB plus 17 bytes is 3145745: large enough to arrive in many pieces, with an odd remainder
    // at the end.
    const QByteArray bytes = packageBytes(3 * 1024 * 1024 + 17);
    FakeHttpServer server(FakeHttpServer::Mode::Https);
    server.on("GET", "/releases/Velmora-Kurulum.exe",
              [&](const RecordedRequest&) { return FakeResponse::text(bytes.toStdString(), 200, "application/octet-stream"); });
    // A finished installer of the same name from an earlier attempt.
    {
        // The block closes the old file before the download starts, since Windows would not let an
        // open file be replaced.
        QFile old(QDir(folder.path()).filePath(QStringLiteral("Velmora-Kurulum.exe")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
    }
    const QString file = runTask(start(release(server.baseUrl() + QStringLiteral("/releases/Velmora-Kurulum.exe"), bytes)));
    EXPECT_EQ(file, QDir(folder.path()).filePath(QStringLiteral("Velmora-Kurulum.exe")));
    QFile finished(file);
    ASSERT_TRUE(finished.open(QIODevice::ReadOnly));
    EXPECT_EQ(finished.readAll(), bytes);
    EXPECT_EQ(files(), QStringList {QStringLiteral("Velmora-Kurulum.exe")}); // no partial file is left
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), std::make_pair(qint64(0), qint64(bytes.size())));
    EXPECT_EQ(progress.back(), std::make_pair(qint64(bytes.size()), qint64(bytes.size())));
    // Strictly rising, so no byte count is reported twice, and the first report of 0 bytes comes
    // once, ahead of the data.
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i].first, progress[i - 1].first);
    EXPECT_EQ(verifyingCalls, 1);
    // No extra headers, no resumption: a plain GET of the whole file.
    const auto requests = server.requests("GET", "/releases/Velmora-Kurulum.exe");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].hasHeader("Range"));
}

TEST_F(Download, AnswerWithoutADeclaredLengthIsAcceptedByItsBytes)
{
    const QByteArray bytes = packageBytes(70000);
    ScriptedServer server;
    Started<QString> download(start(release(server.url(QStringLiteral("/p/setup.exe")), bytes)));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    // -1 leaves out the declared length. The end of the body is then marked by the close below,
    // and the size can be judged only by counting the bytes.
    server.head(-1);
    server.write(bytes);
    server.close();
    ASSERT_TRUE(waitUntil([&] { return download.done(); }));
    ASSERT_FALSE(download.outcome->error);
    EXPECT_EQ(*download.outcome->value, QDir(folder.path()).filePath(QStringLiteral("setup.exe")));
}

TEST_F(Download, SizeFailuresLeaveNoPartialFile)
{
    const QByteArray bytes = packageBytes(40000);
    struct Case {
        const char* name;
        qint64 declared; // -1: none
        QByteArray body;
        const char* detail;
    };
    // The release expects 40000 bytes. The first row is refused because of its header, 40005,
    // although its body matches that header. The other two declare nothing, so one fails on byte
    // 40001 and the other when the connection ends at 30000.
    const Case cases[] = {
        {"declared length differs", bytes.size() + 5, bytes + "12345", "Content-Length 40005"},
        {"one byte too many", -1, bytes + "x", "Too many bytes"},
        {"body ends early", -1, bytes.left(30000), "30000/40000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        Started<QString> download(start(release(server.url(QStringLiteral("/setup.exe")), bytes)));
        ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
        server.head(c.declared);
        server.write(c.body);
        server.close();
        ASSERT_TRUE(waitUntil([&] { return download.done(); }));
        const auto error = download.failure<UpdateException>();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->failure(), UpdateFailure::size);
        EXPECT_EQ(error->detail(), QString::fromUtf8(c.detail));
        EXPECT_TRUE(files().isEmpty()) << files().join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(Download, InterruptedDownloadFailsAndTheNextAttemptStartsOver)
{
    const QByteArray bytes = packageBytes(200000);
    ScriptedServer server;
    const domain::UpdateRelease r = release(server.url(QStringLiteral("/setup.exe")), bytes);
    {
        Started<QString> download(start(r));
        ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
        server.head(bytes.size());
        server.write(bytes.left(90000));
        // Closing before these bytes were taken could break the connection at an earlier point,
        // and the test would no longer cover a file that is partly written.
        ASSERT_TRUE(waitUntil([&] { return !progress.empty() && progress.back().first >= 90000; }));
        server.close(); // the connection breaks midway
        ASSERT_TRUE(waitUntil([&] { return download.done(); }));
        const auto error = download.failure<UpdateException>();
        ASSERT_TRUE(error.has_value());
        // The head promised 200000 bytes, so ending at 90000 counts as a broken connection. The
        // same early end without a declared length is a size failure, as the table in the test
        // above shows.
        EXPECT_EQ(error->failure(), UpdateFailure::network);
        EXPECT_TRUE(files().isEmpty());
        EXPECT_EQ(verifyingCalls, 0);
    }
    // The next attempt asks for the whole file again, from its first byte.
    progress.clear();
    Started<QString> again(start(r));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2; }));
    // No partial file was kept, so there is nothing to resume from, and asking for a range would
    // bring only the tail of the file.
    EXPECT_FALSE(server.request(1).toLower().contains("range:"));
    server.head(bytes.size());
    server.write(bytes);
    ASSERT_TRUE(waitUntil([&] { return again.done(); }));
    ASSERT_FALSE(again.outcome->error);
    EXPECT_EQ(progress.front().first, 0);
    QFile finished(*again.outcome->value);
    ASSERT_TRUE(finished.open(QIODevice::ReadOnly));
    EXPECT_EQ(finished.readAll(), bytes);
}

TEST_F(Download, StatusOtherThan200IsANetworkFailure)
{
    FakeHttpServer server(FakeHttpServer::Mode::Https);
    server.on("GET", "/setup.exe", [](const RecordedRequest&) { return FakeResponse::text("yok", 404); });
    QString detail;
    const QByteArray bytes = packageBytes(10);
    EXPECT_EQ(failureOf([&] { runTask(start(release(server.baseUrl() + QStringLiteral("/setup.exe"), bytes))); }, &detail), UpdateFailure::network);
    EXPECT_EQ(detail, QStringLiteral("HTTP 404"));
    // The status is judged before the body, so not even the opening report of 0 bytes is made.
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(Download, BadSignatureIsRefusedAndTheFileRemoved)
{
    const QByteArray bytes = packageBytes(100000);
    FakeHttpServer server(FakeHttpServer::Mode::Https);
    QByteArray served = bytes;
    // Because the size still fits, the download passes the size checks and reaches verification.
    // That is why verifying is called once before the file is refused and removed.
    served[50000] = static_cast<char>(served[50000] ^ 0x20); // same size, other bytes
    server.on("GET", "/setup.exe", [&](const RecordedRequest&) { return FakeResponse::text(served.toStdString(), 200, "application/octet-stream"); });
    QString detail;
    EXPECT_EQ(failureOf([&] { runTask(start(release(server.baseUrl() + QStringLiteral("/setup.exe"), bytes))); }, &detail), UpdateFailure::signature);
    EXPECT_EQ(detail, QStringLiteral("Ed25519"));
    EXPECT_EQ(verifyingCalls, 1);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(Download, CancellingStopsAtTheNextChunk)
{
    const QByteArray bytes = packageBytes(300000);
    ScriptedServer server;
    Started<QString> download(start(release(server.url(QStringLiteral("/setup.exe")), bytes)));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    server.head(bytes.size());
    server.write(bytes.left(1000));
    // The first chunk must have been counted before cancel is set. Otherwise the request could
    // already stop that chunk, and the last progress would be 0 instead of 1000.
    ASSERT_TRUE(waitUntil([&] { return !progress.empty() && progress.back().first == 1000; }));
    cancel = true;
    EXPECT_FALSE(download.done()); // nothing happens until the next chunk arrives
    // These bytes wake the download, which asks isCancelled before taking them. The outcome is
    // UpdateCancelled, a type of its own, so callers can tell a stop from a failure.
    server.write(bytes.mid(1000, 5000));
    ASSERT_TRUE(waitUntil([&] { return download.done(); }));
    EXPECT_TRUE(download.failure<domain::UpdateCancelled>().has_value());
    EXPECT_EQ(progress.back().first, 1000); // the chunk that came after the request was not taken
    EXPECT_EQ(verifyingCalls, 0);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(Download, TimeLimitsRunOnTheClock)
{
    // Both halves share this clock. The second download begins when it already stands at the
    // answer limit, so each limit has to count from its own download and not from zero.
    TestClock clock;
    const QByteArray bytes = packageBytes(5000);
    {
        // No answer within 30 s.
        ScriptedServer server;
        Started<QString> download(start(release(server.url(QStringLiteral("/setup.exe")), bytes), &clock));
        ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
        clock.advance(domain::kInstallerAnswerMs - 1);
        // Gives a timeout that fired too early the chance to finish the task, so the check that
        // follows would notice it.
        QCoreApplication::processEvents();
        EXPECT_FALSE(download.done());
        clock.advance(1);
        ASSERT_TRUE(waitUntil([&] { return download.done(); }));
        const auto error = download.failure<UpdateException>();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->failure(), UpdateFailure::network);
    }
    {
        // 60 s without data once the body began.
        ScriptedServer server;
        Started<QString> download(start(release(server.url(QStringLiteral("/setup.exe")), bytes), &clock));
        ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
        server.head(bytes.size());
        // The first bytes end the wait for an answer and start the idle limit. The test waits
        // until they are counted, so the time added next falls entirely within that limit.
        server.write(bytes.left(100));
        ASSERT_TRUE(waitUntil([&] { return !progress.empty() && progress.back().first == 100; }));
        clock.advance(domain::kInstallerIdleMs - 1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(download.done());
        clock.advance(1);
        ASSERT_TRUE(waitUntil([&] { return download.done(); }));
        const auto error = download.failure<UpdateException>();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->failure(), UpdateFailure::network);
        EXPECT_EQ(error->detail(), QStringLiteral("no data for 60 s"));
        EXPECT_TRUE(files().isEmpty());
    }
}
