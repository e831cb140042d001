// The update controller against a fake feed server: offers, start-up checks and their back-off,
// installing with its stages and progress, cancelling, failures, and the macOS updater road.

#include "domain/updates/desktop_updates.h"

#include "net/http_client.h"
#include "platform/auto_updater.h"
#include "platform/installer_host.h"
#include "support/fake_http_server.h"
#include "support/fake_platform.h"
#include "support/net_fixtures.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "updates/update_fixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace testing_support;
using namespace updates_test;
using domain::DesktopUpdates;
using domain::UpdateFailure;
using domain::UpdatePlatform;
using domain::UpdateStage;

namespace {

// Drives the update controller through its public calls while a fake HTTPS server, a hand-driven
// clock and a fake installer host stand in for the outside world. A test sets the feed with
// offer(), builds a controller with make() or started(), runs its tasks and then compares stage,
// message, request counts and launches. The server reads the answers at request time on its own
// threads, so a feed must be set before the check that is to see it. Retries and pauses wait on
// the fixture's clock and run out when the test advances it. The macOS tests replace feed and
// installer with a fake updater whose reports the test sends by hand.
const std::string kFeedPath = "/updates/windows/appcast.xml";

// A controller built here gets raw pointers to the clock and the host and a callback that captures
// the fixture. It must therefore be destroyed before the fixture, which holding it in a local of
// the test body ensures.
struct Controller : ::testing::Test {
    TestClock clock;
    SigningKey key;
    QTemporaryDir dir;
    // Declared after dir because its initialiser reads dir.path(); the temporary folder also
    // outlives it that way.
    testing_support::FakeInstallerHost host {QDir(dir.path()).filePath(QStringLiteral("updates"))};
    // What the server's handlers read is declared before the server, so that it outlives the
    // server's threads (members are destroyed in reverse order).
    QByteArray package = packageBytes(150000);
    // Counts the calls of endProgram, so a test can see that the program would have quit while the
    // test process keeps running.
    int ended = 0;

    // Guards feedText, feedStatus and packageStatus, which the test thread changes while handlers
    // may be reading them.
    std::mutex mutex;
    int feedStatus = 200;
    QString feedText;
    int packageStatus = 200;
    FakeHttpServer server {FakeHttpServer::Mode::Https};

    void SetUp() override
    {
        // The handler reads the fields anew for each request, so a later offer() changes the next
        // answer without registering the path again.
        server.on("GET", kFeedPath, [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::text(feedText.toStdString(), feedStatus, "application/rss+xml");
        });
        server.on("GET", "/pkg/Velmora-Setup.exe", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            if (packageStatus != 200)
                return FakeResponse::text("yok", packageStatus);
            return FakeResponse::text(package.toStdString(), 200, "application/octet-stream");
        });
        // Starts each test with a feed that has no items and status 200, so the path answers even
        // before the test makes its own offer.
        offer({});
    }

    void TearDown() override
    {
        // A controller of the test is gone by now; the waits it left on this clock (a retry, the
        // pause before the program ends after an installer started) run out while the fixture
        // they report to still lives.
        clock.advance(DesktopUpdates::kHourlyMs);
    }

    // Length and signature are taken from package at the moment of the call. A test that replaces
    // package has to do so before it calls item(), or the feed would describe the old bytes.
    FeedItem item(const QString& version, const QString& arguments = {}) const
    {
        FeedItem i;
        i.version = version;
        i.url = server.baseUrl() + QStringLiteral("/pkg/Velmora-Setup.exe");
        i.length = package.size();
        i.signature = key.sign(package);
        i.arguments = arguments;
        i.notes = QStringLiteral("&lt;li&gt;Hızlı&lt;/li&gt;");
        return i;
    }

    // Text and status change under one lock, so no request can get the new items with the old
    // status.
    void offer(const std::vector<FeedItem>& items, int status = 200)
    {
        std::lock_guard lock(mutex);
        feedText = appcast(items);
        feedStatus = status;
    }

    // Counts requests for the Windows feed path alone. A controller for another platform leaves it
    // at 0, which the Linux test uses as proof that it stayed away from this feed.
    [[nodiscard]] int feedRequests() const { return server.count("GET", kFeedPath); }

    // Builds the controller without initialising it, so a test can look at the state before the
    // start or connect to changed first. The controller adds the platform's folder and file to the
    // base: ".../updates" becomes ".../updates/windows/appcast.xml", the path the fixture serves.
    std::unique_ptr<DesktopUpdates> make(UpdatePlatform platform = UpdatePlatform::windows, QString installed = QStringLiteral("2.0.5"),
                                         std::optional<QString> feedBase = std::nullopt)
    {
        DesktopUpdates::Options options;
        options.platform = platform;
        options.feedBase = feedBase.value_or(server.baseUrl() + QStringLiteral("/updates"));
        // An empty installed version makes the reader throw, which is how a test plays a version
        // that cannot be read.
        options.readInstalledVersion = [installed] {
            if (installed.isEmpty())
                throw std::runtime_error("unreadable");
            return domain::InstalledVersion {installed, QString()};
        };
        options.endProgram = [this] { ++ended; };
        options.clock = &clock;
        options.host = &host;
        options.makeHttpClient = [] { return std::make_shared<net::HttpClient>(testClientOptions()); };
        options.publicKey = key.publicKey();
        return std::make_unique<DesktopUpdates>(std::move(options));
    }

    /// Initialises with a feed that offers nothing new, so the start-up phase ends.
    std::unique_ptr<DesktopUpdates> started(UpdatePlatform platform = UpdatePlatform::windows, QString installed = QStringLiteral("2.0.5"))
    {
        // The offer must equal the installed version: a newer one would be installed during
        // initialize(), and the task would not come back with upToDate. The offer stays in force
        // afterwards, until the test makes another.
        offer({item(installed)});
        auto updates = make(platform, installed);
        runTask(updates->initialize());
        EXPECT_FALSE(updates->startupPending());
        EXPECT_EQ(updates->stage(), UpdateStage::upToDate);
        return updates;
    }
};

} // namespace

// The platform alone settles this case, so the start is not pending even before initialize(). The
// stage stays idle rather than failed, and the installed version is still read for the label.
TEST_F(Controller, UnsupportedHostEndsTheStartAtOnce)
{
    auto updates = make(UpdatePlatform::unsupported);
    EXPECT_FALSE(updates->startupPending());
    runTask(updates->initialize());
    EXPECT_EQ(updates->stage(), UpdateStage::idle);
    EXPECT_EQ(updates->message(), QStringLiteral("Bu cihazda otomatik güncelleme kullanılamıyor."));
    EXPECT_FALSE(updates->checksEnabled());
    EXPECT_EQ(updates->currentVersionLabel(), QStringLiteral("2.0.5"));
    EXPECT_EQ(feedRequests(), 0);
}

// The start is pending until initialize() has looked at the address, and then ends as failed. The
// refusal comes before the sweep of old downloads, so sweeps stays 0, and a later check() is
// turned down in the same way.
TEST_F(Controller, FeedThatIsNotHttpsIsNeverFetched)
{
    auto updates = make(UpdatePlatform::windows, QStringLiteral("2.0.5"), QStringLiteral("http://updates.example/divavuda"));
    EXPECT_TRUE(updates->startupPending());
    runTask(updates->initialize());
    EXPECT_EQ(updates->stage(), UpdateStage::failed);
    EXPECT_EQ(updates->message(), QStringLiteral("Güncellemeler kontrol edilemedi."));
    EXPECT_FALSE(updates->checksEnabled());
    EXPECT_FALSE(updates->startupPending());
    runTask(updates->check(false));
    EXPECT_EQ(feedRequests(), 0);
    EXPECT_EQ(host.sweeps, 0);
}

// The start makes up to three checks, with pauses of 3000 and 6000 ms between them, and then stops
// being pending even though all of them failed. From there on the retries run in the background
// with much longer waits.
TEST_F(Controller, StartupChecksBackOffAndASuccessResetsTheBackOff)
{
    offer({}, 500);
    auto updates = make();
    // Started holds the running task instead of waiting for it, because initialize() cannot finish
    // until the test moves the clock through the pauses.
    Started start(updates->initialize());
    ASSERT_TRUE(waitUntil([&] { return feedRequests() == 1 && updates->stage() == UpdateStage::failed; }));
    EXPECT_EQ(host.sweeps, 1); // old downloads are swept before the first check
    EXPECT_EQ(server.requests("GET", kFeedPath)[0].header("Cache-Control"), "no-cache");
    // One millisecond short of the first pause, then the last one: the pair fixes the limit at
    // exactly 3000 ms.
    clock.advance(2999);
    EXPECT_EQ(feedRequests(), 1);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return feedRequests() == 2 && updates->stage() == UpdateStage::failed; }));
    clock.advance(6000);
    ASSERT_TRUE(waitUntil([&] { return start.done(); }));
    EXPECT_EQ(feedRequests(), 3);
    EXPECT_FALSE(updates->startupPending());
    EXPECT_EQ(updates->failure(), UpdateFailure::check);
    // A failed check counts as a check too. The clock has moved 2999 + 1 + 6000 = 9000 ms since
    // the start, and the time noted is that of the third failure.
    EXPECT_EQ(updates->lastCheckedAt(), clock.now());

    // After three failures the retry comes after 300 s, then 600 s.
    clock.advance(299999);
    EXPECT_EQ(feedRequests(), 3);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return feedRequests() == 4 && updates->stage() == UpdateStage::failed; }));
    // 2.0.4 is older than the installed 2.0.5, so nothing is offered, yet the feed was read
    // properly. That is enough to clear the failure and the count behind the waits.
    offer({item(QStringLiteral("2.0.4"))});
    clock.advance(600000);
    ASSERT_TRUE(waitUntil([&] { return updates->stage() == UpdateStage::upToDate; }));
    EXPECT_EQ(feedRequests(), 5);
    EXPECT_FALSE(updates->failure().has_value());

    // The next failure waits 60 s again.
    offer({}, 503);
    // This is request 6. A failure of a check called directly arms a retry as well, and because
    // the count began again at one, the wait is 60 s rather than the 600 s reached before.
    runTask(updates->check(false));
    EXPECT_EQ(updates->stage(), UpdateStage::failed);
    clock.advance(59999);
    EXPECT_EQ(feedRequests(), 6);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return feedRequests() == 7; }));
}

TEST_F(Controller, OnlyANewerVersionIsOffered)
{
    struct Case {
        const char* feed;
        bool offered;
    };
    const Case cases[] = {
        {"2.0.5.105", false}, {"2.0.5", false},     {"2.0.4.999", false}, {"2.0.5.105-beta", false},
        {"2.0.5.106", true},  {"2.0.6-beta", true}, {"2.1", true},        {"10.0", true},
    };
    // One controller goes through all rows, so each check also has to replace what the row before
    // it left behind.
    auto updates = started(UpdatePlatform::windows, QStringLiteral("2.0.5.105"));
    for (const Case& c : cases) {
        offer({item(QString::fromUtf8(c.feed))});
        runTask(updates->check(false));
        EXPECT_EQ(updates->stage(), c.offered ? UpdateStage::available : UpdateStage::upToDate) << c.feed;
        EXPECT_EQ(updates->release().has_value(), c.offered) << c.feed;
        EXPECT_EQ(updates->message(), c.offered ? QStringLiteral("Yeni sürüm hazır.") : QStringLiteral("Uygulama güncel.")) << c.feed;
    }
    EXPECT_EQ(updates->currentVersionLabel(), QStringLiteral("2.0.5 (105)"));
}

// Dismissing is tied to the version on offer at that moment. 2.0.6 stays hidden when a later check
// finds it again, and 2.0.7 brings the banner back.
TEST_F(Controller, BannerComesBackOnlyForAnotherVersion)
{
    auto updates = started();
    EXPECT_FALSE(updates->showBanner());
    offer({item(QStringLiteral("2.0.6"))});
    runTask(updates->check(false));
    EXPECT_TRUE(updates->showBanner());
    EXPECT_EQ(updates->offeredVersion(), QStringLiteral("2.0.6"));
    updates->dismissBanner();
    EXPECT_FALSE(updates->showBanner());
    runTask(updates->check(true)); // the same version again
    EXPECT_FALSE(updates->showBanner());
    offer({item(QStringLiteral("2.0.7"))});
    runTask(updates->check(true));
    EXPECT_TRUE(updates->showBanner());
    // Offering the installed version drops the known release.
    offer({item(QStringLiteral("2.0.5"))});
    runTask(updates->check(true));
    EXPECT_FALSE(updates->release().has_value());
    EXPECT_FALSE(updates->showBanner());
}

TEST_F(Controller, FeedThatIsNotUtf8OrTooLargeIsAFailedCheck)
{
    auto updates = started();
    const QString good = appcast({item(QStringLiteral("2.0.6"))});
    // Both bodies begin with a valid feed that offers 2.0.6, so only the added bytes can make the
    // check fail. 0xC3 opens a two-byte sequence that 0x28 cannot continue. The other body gains 5
    // MiB of spaces, which XML allows after the root element, so its size is the reason for the
    // refusal.
    const std::pair<const char*, std::string> cases[] = {
        {"not UTF-8", good.toStdString() + "\xC3\x28"},
        {"too large", good.toStdString() + std::string(5 << 20, ' ')},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        // Replaces the fixture's handler for this path. The body is copied into the lambda because
        // the handler stays registered after the loop and its table are gone.
        server.on("GET", kFeedPath, [body = body](const RecordedRequest&) { return FakeResponse::text(body, 200, "application/rss+xml"); });
        runTask(updates->check(false));
        EXPECT_EQ(updates->stage(), UpdateStage::failed);
        EXPECT_EQ(updates->failure(), UpdateFailure::check);
        EXPECT_FALSE(updates->release().has_value());
    }
}

// Without an installed version there is nothing to compare with, so even 9.9.9 is not offered. The
// check still ends as upToDate rather than failed, and a dash takes the place of the label.
TEST_F(Controller, UnreadableInstalledVersionOffersNothing)
{
    offer({item(QStringLiteral("9.9.9"))});
    auto updates = make(UpdatePlatform::windows, QString());
    runTask(updates->initialize());
    EXPECT_EQ(updates->stage(), UpdateStage::upToDate);
    EXPECT_FALSE(updates->release().has_value());
    EXPECT_EQ(updates->currentVersionLabel(), QStringLiteral("—"));
    EXPECT_TRUE(host.launches.empty());
}

// During the start a newer release is installed without being asked for, straight from the check
// through download and verification to the launch.
TEST_F(Controller, StartupInstallLaunchesTheVerifiedInstallerThenEndsTheProgram)
{
    // The stray spaces test the splitting, and /DIR= and /LOG= test the filter: of the four
    // switches two remain, and no empty argument comes from the double space.
    offer({item(QStringLiteral("2.0.6"), QStringLiteral(" /VERYSILENT  /DIR=C:\\Windows /LOG=x.txt /norestart "))});
    auto updates = make();
    std::vector<UpdateStage> stages;
    // The signal also fires within a stage, for example for progress, so a stage is noted only
    // when it differs from the last one. The connection is made before initialize() so that
    // checking is seen.
    QObject::connect(updates.get(), &DesktopUpdates::changed, [&] {
        if (stages.empty() || stages.back() != updates->stage())
            stages.push_back(updates->stage());
    });
    Started start(updates->initialize());
    ASSERT_TRUE(waitUntil([&] { return updates->stage() == UpdateStage::installing; }));
    EXPECT_EQ(stages, (std::vector<UpdateStage> {UpdateStage::checking, UpdateStage::available, UpdateStage::downloading, UpdateStage::verifying,
                                                 UpdateStage::installing}));
    EXPECT_EQ(updates->message(), QStringLiteral("Kuruluyor… Uygulama birazdan yeniden açılacak."));
    // The start stays pending although the installer has been launched: the program is about to
    // end, and the main window should not open in between.
    EXPECT_TRUE(updates->startupPending());
    ASSERT_EQ(host.launches.size(), 1u);
    // Only the allowed switches reach the installer, one argument each.
    EXPECT_EQ(host.launches[0].arguments, (QStringList {QStringLiteral("/VERYSILENT"), QStringLiteral("/norestart")}));
    QFile installer(host.launches[0].file);
    ASSERT_TRUE(installer.open(QIODevice::ReadOnly));
    EXPECT_EQ(installer.readAll(), package);
    EXPECT_EQ(QFileInfo(host.launches[0].file).fileName(), QStringLiteral("Velmora-Setup.exe"));
    EXPECT_TRUE(host.deletedFolders.empty()); // the folder stays for the installer

    // The program ends 600 ms later, through the orderly quit.
    clock.advance(599);
    EXPECT_EQ(ended, 0);
    clock.advance(1);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(start.done());
}

TEST_F(Controller, FailedStartupInstallKeepsTheStartOpenAndRetryInstallsWithoutANewCheck)
{
    {
        // The block releases the lock before offer() runs. offer() takes the same mutex, which is
        // not recursive, so holding it any longer would block the test forever.
        std::lock_guard lock(mutex);
        packageStatus = 500;
    }
    offer({item(QStringLiteral("2.0.6"))});
    auto updates = make();
    runTask(updates->initialize());
    EXPECT_EQ(updates->stage(), UpdateStage::failed);
    EXPECT_EQ(updates->failure(), UpdateFailure::network);
    EXPECT_EQ(updates->message(), QStringLiteral("Güncelleme indirilemedi."));
    // Unlike a failed check, which lets the start go on after its third try, a failed install
    // holds it open until the user retries or moves on.
    EXPECT_TRUE(updates->startupPending());
    EXPECT_FALSE(updates->progress().has_value());
    ASSERT_EQ(host.madeFolders.size(), 1u);
    EXPECT_EQ(host.deletedFolders, host.madeFolders);
    EXPECT_FALSE(QFileInfo::exists(host.madeFolders[0]));
    EXPECT_TRUE(host.launches.empty());

    {
        std::lock_guard lock(mutex);
        packageStatus = 200;
    }
    // The count is taken before the retry because the release found earlier is kept: the retry
    // goes straight to the download, and the feed must see no further request.
    const int checks = feedRequests();
    Started retry(updates->retryStartupUpdate());
    ASSERT_TRUE(waitUntil([&] { return updates->stage() == UpdateStage::installing; }));
    EXPECT_EQ(feedRequests(), checks);
    EXPECT_EQ(host.launches.size(), 1u);
    clock.advance(600);
    EXPECT_EQ(ended, 1);
}

// A new controller on the same host plays the next start of the program. The host keeps the
// version last attempted, and that note is what stops an installer that changes nothing from being
// launched at each start.
TEST_F(Controller, AnInstallThatNeverCameBackIsOfferedAtTheNextStartInsteadOfStartedAgain)
{
    offer({item(QStringLiteral("2.0.6"))});
    {
        auto first = make();
        Started start(first->initialize());
        ASSERT_TRUE(waitUntil([&] { return first->stage() == UpdateStage::installing; }));
        ASSERT_EQ(host.launches.size(), 1u);
        EXPECT_EQ(host.attemptedVersion(), QStringLiteral("2.0.6")) << "noted before the installer starts";
        clock.advance(DesktopUpdates::kQuitAfterLaunchMs);
        EXPECT_EQ(ended, 1);
    }

    // The program starts again, still at 2.0.5: the installer did not bring the new version.
    auto second = make();
    // The feed offers 2.0.6, the note says 2.0.6 and the installed version is still 2.0.5. The
    // controller takes that as a failed install and does not launch again; the count of 1 is the
    // launch made by the first controller.
    runTask(second->initialize());
    EXPECT_EQ(host.launches.size(), 1u) << "not started again unasked";
    EXPECT_EQ(second->stage(), UpdateStage::failed);
    EXPECT_EQ(second->failure(), UpdateFailure::install);
    EXPECT_EQ(second->message(), QStringLiteral("Kurulum başlatılamadı."));
    EXPECT_TRUE(second->startupPending()) << "the start-up screen offers the retry and the way on";
    EXPECT_EQ(second->offeredVersion(), QStringLiteral("2.0.6"));
    // The user's retry installs it.
    Started retry(second->retryStartupUpdate());
    ASSERT_TRUE(waitUntil([&] { return second->stage() == UpdateStage::installing; }));
    EXPECT_EQ(host.launches.size(), 2u);
    clock.advance(DesktopUpdates::kQuitAfterLaunchMs);
    second.reset();

    // Back at the new version: the note goes, and nothing is offered.
    auto third = make(UpdatePlatform::windows, QStringLiteral("2.0.6"));
    // Installed and offered version are now both 2.0.6, so the start ends as usual and the note is
    // cleared.
    runTask(third->initialize());
    EXPECT_EQ(third->stage(), UpdateStage::upToDate);
    EXPECT_FALSE(third->startupPending());
    EXPECT_EQ(host.attemptedVersion(), std::nullopt);
}

TEST_F(Controller, AnInstallerThatCouldNotStartIsKnownAtTheNextStartButANewerReleaseInstalls)
{
    offer({item(QStringLiteral("2.0.6"))});
    // The launch itself fails, yet the attempt stays noted on the host. That is why the second
    // controller below reports the failure without trying, although launchFailure has been reset
    // by then.
    host.launchFailure = QStringLiteral("exec format error");
    {
        auto first = make();
        runTask(first->initialize());
        EXPECT_EQ(first->message(), QStringLiteral("Kurulum başlatılamadı."));
        EXPECT_TRUE(first->startupPending());
    }
    host.launchFailure.reset();
    {
        auto second = make();
        runTask(second->initialize());
        EXPECT_EQ(second->failure(), UpdateFailure::install);
        EXPECT_EQ(second->message(), QStringLiteral("Kurulum başlatılamadı."));
        // A refused launch is not recorded by the fake either, so the single launch counted
        // further down belongs to 2.0.7.
        EXPECT_TRUE(host.launches.empty());
    }
    // A release newer than the one tried is a new attempt, installed at start as usual.
    offer({item(QStringLiteral("2.0.7")), item(QStringLiteral("2.0.6"))});
    auto third = make();
    Started start(third->initialize());
    ASSERT_TRUE(waitUntil([&] { return third->stage() == UpdateStage::installing; }));
    EXPECT_EQ(host.launches.size(), 1u);
    EXPECT_EQ(host.attemptedVersion(), QStringLiteral("2.0.7"));
    clock.advance(DesktopUpdates::kQuitAfterLaunchMs);
    EXPECT_EQ(ended, 1);
}

TEST_F(Controller, RetryWithoutAReleaseChecksThenEndsTheStart)
{
    offer({}, 500);
    auto updates = make();
    Started start(updates->initialize());
    ASSERT_TRUE(waitUntil([&] { return feedRequests() == 1 && updates->stage() == UpdateStage::failed; }));
    EXPECT_TRUE(updates->startupPending());
    // While the start waits to check again, the start-up screen's retry checks at once; nothing
    // is found, so the start ends.
    offer({item(QStringLiteral("2.0.5"))});
    // Request 2 runs while the task of initialize() still sits in its 3000 ms pause. Finding
    // nothing new clears startupPending at once, although that task finishes only later, with
    // request 3.
    runTask(updates->retryStartupUpdate());
    EXPECT_EQ(feedRequests(), 2);
    EXPECT_EQ(updates->stage(), UpdateStage::upToDate);
    EXPECT_FALSE(updates->startupPending());
    EXPECT_TRUE(host.madeFolders.empty());
    // The start-up loop had decided on its next check before it waited; it makes it and ends.
    clock.advance(3000);
    ASSERT_TRUE(waitUntil([&] { return start.done(); }));
    EXPECT_EQ(feedRequests(), 3);
    EXPECT_EQ(updates->stage(), UpdateStage::upToDate);
}

TEST_F(Controller, InstallFailuresShowTheirFixedTexts)
{
    struct Case {
        const char* name;
        // Spoils one thing before the offer is published: either the feed item or the behaviour of
        // the fake host.
        std::function<void(Controller&, FeedItem&)> arrange;
        UpdateFailure failure;
        const char* text;
    };
    // A wrong signature and a wrong size share one text but keep different failure values. A
    // folder that cannot be made counts as a network failure, since the download never came about.
    const Case cases[] = {
        {"bad signature", [](Controller& t, FeedItem& i) { i.signature = SigningKey().sign(t.package); }, UpdateFailure::signature,
         "Güncelleme doğrulanamadı."},
        {"wrong size", [](Controller&, FeedItem& i) { i.length += 1; }, UpdateFailure::size, "Güncelleme doğrulanamadı."},
        {"launch refused", [](Controller& t, FeedItem&) { t.host.launchFailure = QStringLiteral("exec failed"); }, UpdateFailure::install,
         "Kurulum başlatılamadı."},
        {"no download folder", [](Controller& t, FeedItem&) { t.host.folderFailure = QStringLiteral("disk full"); }, UpdateFailure::network,
         "Güncelleme indirilemedi."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host lives through all rows, so a failure set by one row and the folders it left in
        // the lists have to be cleared before the next.
        host.launchFailure.reset();
        host.folderFailure.reset();
        host.madeFolders.clear();
        host.deletedFolders.clear();
        auto updates = started();
        FeedItem offered = item(QStringLiteral("2.0.6"));
        c.arrange(*this, offered);
        offer({offered});
        runTask(updates->check(false));
        ASSERT_EQ(updates->stage(), UpdateStage::available);
        runTask(updates->install());
        EXPECT_EQ(updates->stage(), UpdateStage::failed);
        EXPECT_EQ(updates->failure(), c.failure);
        EXPECT_EQ(updates->message(), QString::fromUtf8(c.text));
        EXPECT_TRUE(updates->release().has_value()); // kept, so the user can try again
        EXPECT_EQ(host.deletedFolders, host.madeFolders);
        for (const QString& folder : host.madeFolders)
            EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_TRUE(host.launches.empty());
        // 1000 ms is longer than the 600 ms pause after a launch, so a quit scheduled by mistake
        // would have shown up by now.
        clock.advance(1000);
        EXPECT_EQ(ended, 0);
    }
}

TEST_F(Controller, CancelStopsTheDownloadAndInstallCanRunAgain)
{
    // This server sends only what the test tells it to, which lets the test hold the download at a
    // chosen byte.
    ScriptedServer packages;
    auto updates = started();
    FeedItem offered = item(QStringLiteral("2.0.6"));
    offered.url = packages.url(QStringLiteral("/Velmora-Setup.exe"));
    offer({offered});
    runTask(updates->check(false));
    Started installing(updates->install());
    ASSERT_TRUE(waitUntil([&] { return packages.requestCount() == 1; }));
    EXPECT_EQ(updates->stage(), UpdateStage::downloading);
    EXPECT_EQ(updates->message(), QStringLiteral("İndiriliyor… %0"));
    packages.head(package.size());
    // 30000 of 150000 bytes is 20 %, the figure expected in the message.
    packages.write(package.left(30000));
    ASSERT_TRUE(waitUntil([&] { return updates->progress().value_or(0) > 0.19; }));
    EXPECT_EQ(updates->message(), QStringLiteral("İndiriliyor… %20"));
    updates->cancelDownload();
    // Cancelling is noticed when the next chunk arrives. Without these bytes the download would go
    // on waiting and the task would not end here.
    packages.write(package.mid(30000, 1000));
    ASSERT_TRUE(waitUntil([&] { return installing.done(); }));
    // A cancelled download is not a failure: the stage goes back to available with the release
    // kept, so install() can be called again at once.
    EXPECT_EQ(updates->stage(), UpdateStage::available);
    EXPECT_EQ(updates->message(), QStringLiteral("İndirme durduruldu."));
    EXPECT_FALSE(updates->failure().has_value());
    EXPECT_FALSE(updates->progress().has_value());
    EXPECT_EQ(host.deletedFolders, host.madeFolders);
    EXPECT_TRUE(host.launches.empty());

    Started again(updates->install());
    ASSERT_TRUE(waitUntil([&] { return packages.requestCount() == 2; }));
    EXPECT_EQ(updates->stage(), UpdateStage::downloading);
    packages.head(package.size());
    packages.write(package);
    ASSERT_TRUE(waitUntil([&] { return host.launches.size() == 1; }));
    clock.advance(600);
    EXPECT_TRUE(again.done());
}

TEST_F(Controller, CancelDuringVerificationHasNoEffect)
{
    auto updates = started();
    offer({item(QStringLiteral("2.0.6"))});
    runTask(updates->check(false));
    // Calling from inside the signal hits the moment the stage becomes verifying, which a call
    // from the test body could easily miss. By then the request comes too late, and the install
    // goes on to the launch.
    QObject::connect(updates.get(), &DesktopUpdates::changed, [&] {
        if (updates->stage() == UpdateStage::verifying)
            updates->cancelDownload();
    });
    Started installing(updates->install());
    ASSERT_TRUE(waitUntil([&] { return host.launches.size() == 1; }));
    EXPECT_EQ(updates->stage(), UpdateStage::installing);
}

TEST_F(Controller, ProgressNotifiesOncePerWholePercent)
{
    ScriptedServer packages;
    package = packageBytes(60000);
    auto updates = started();
    FeedItem offered = item(QStringLiteral("2.0.6"));
    offered.url = packages.url(QStringLiteral("/Velmora-Setup.exe"));
    offer({offered});
    runTask(updates->check(false));
    int downloadingNotes = 0;
    QObject::connect(updates.get(), &DesktopUpdates::changed, [&] {
        if (updates->stage() == UpdateStage::downloading)
            ++downloadingNotes;
    });
    Started installing(updates->install());
    ASSERT_TRUE(waitUntil([&] { return packages.requestCount() == 1; }));
    packages.head(package.size());
    int chunks = 0;
    // 200 of 60000 bytes is a third of a percent, so the 300 chunks bring three reports for each
    // whole percent, of which one may notify.
    for (int at = 0; at < package.size(); at += 200) {
        packages.write(package.mid(at, 200));
        const double written = double(std::min<int>(at + 200, package.size())) / package.size();
        // Waiting for each chunk keeps several from arriving as one, which could skip a percent.
        // The last chunk may move the stage on and clear the progress before the test looks, so
        // both cases end the wait. The 1e-9 absorbs rounding.
        ASSERT_TRUE(waitUntil([&] { return updates->progress().value_or(1.0) >= written - 1e-9 || updates->stage() != UpdateStage::downloading; }));
        ++chunks;
    }
    ASSERT_TRUE(waitUntil([&] { return host.launches.size() == 1; }));
    EXPECT_EQ(chunks, 300);
    EXPECT_EQ(downloadingNotes, 101); // 0 % to 100 %, once each
}

TEST_F(Controller, LinuxDesktopReadsItsOwnFeedAndPackage)
{
    // The feed also lists a higher version for Windows. The controller has to pick by system
    // first, or 2.0.9 would win over 2.0.6. Of the arguments --quiet passes and --prefix= is
    // dropped.
    server.on("GET", "/updates/linux/appcast.xml", [this](const RecordedRequest&) {
        FeedItem windows = item(QStringLiteral("2.0.9"));
        windows.os = QStringLiteral("windows");
        FeedItem linux = item(QStringLiteral("2.0.6"), QStringLiteral("--quiet --prefix=/tmp"));
        linux.os = QStringLiteral("linux");
        linux.url = server.baseUrl() + QStringLiteral("/pkg/velmora-2.0.6-linux.run");
        return FakeResponse::text(appcast({windows, linux}).toStdString(), 200, "application/rss+xml");
    });
    server.on("GET", "/pkg/velmora-2.0.6-linux.run",
              [this](const RecordedRequest&) { return FakeResponse::text(package.toStdString(), 200, "application/octet-stream"); });
    auto updates = make(UpdatePlatform::linuxDesktop);
    EXPECT_EQ(updates->feedUri(), server.baseUrl() + QStringLiteral("/updates/linux/appcast.xml"));
    Started start(updates->initialize());
    ASSERT_TRUE(waitUntil([&] { return host.launches.size() == 1; }));
    EXPECT_EQ(QFileInfo(host.launches[0].file).fileName(), QStringLiteral("velmora-2.0.6-linux.run"));
    EXPECT_EQ(host.launches[0].arguments, QStringList {QStringLiteral("--quiet")});
    EXPECT_EQ(feedRequests(), 0);
}

// ----- the platform's own updater (macOS hosts) -----------------------------------------------------

TEST_F(Controller, MacUpdaterFoundAnUpdateDuringTheStart)
{
    // Nothing hands this object to the controller; its existence is enough for the controller to
    // find it, so it has to be created before initialize().
    testing_support::FakeAutoUpdater updater;
    auto updates = make(UpdatePlatform::macos);
    // The task ends while the stage is still checking: the answer comes later, through the reports
    // the test sends by hand.
    runTask(updates->initialize());
    EXPECT_EQ(updater.feedUrl, server.baseUrl() + QStringLiteral("/updates/macos/appcast.xml"));
    EXPECT_EQ(updater.interval, 0);
    // One check, recorded as true. The check that install() makes for the user is recorded as
    // false.
    EXPECT_EQ(updater.checks, std::vector<bool> {true});
    EXPECT_TRUE(updates->checksEnabled());
    EXPECT_EQ(updates->stage(), UpdateStage::checking);

    updater.reports.available(QString(), QStringLiteral("2.1.0.5"));
    EXPECT_EQ(updates->stage(), UpdateStage::downloading);
    EXPECT_EQ(updates->message(), QStringLiteral("Yeni sürüm indiriliyor. Uygulama birazdan yeniden açılacak."));
    EXPECT_EQ(updates->updaterVersion(), QStringLiteral("2.1.0.5"));
    updater.reports.downloaded();
    EXPECT_EQ(updates->message(), QStringLiteral("Yeni sürüm kuruluyor…"));
    EXPECT_TRUE(updates->startupPending());
    // The watchdog was cancelled by the report; the start ends 180 s after it.
    clock.advance(179999);
    EXPECT_TRUE(updates->startupPending());
    clock.advance(1);
    EXPECT_FALSE(updates->startupPending());
    EXPECT_EQ(updater.endStartups, 1);
    EXPECT_TRUE(updates->showBanner());
    updater.reports.willQuit();
    EXPECT_EQ(updates->message(), QStringLiteral("Uygulama yeniden açılıyor…"));
}

TEST_F(Controller, MacUpdaterThatNeverAnswersIsGivenUpAfter25Seconds)
{
    testing_support::FakeAutoUpdater updater;
    updater.failEndStartup = true; // its errors are ignored
    auto updates = make(UpdatePlatform::macos);
    runTask(updates->initialize());
    clock.advance(24999);
    EXPECT_EQ(updates->stage(), UpdateStage::checking);
    clock.advance(1);
    EXPECT_EQ(updates->stage(), UpdateStage::failed);
    EXPECT_FALSE(updates->startupPending());

    // Later: nothing new, then a user's check that the updater refuses.
    updater.reports.notAvailable();
    EXPECT_EQ(updates->stage(), UpdateStage::upToDate);
    updater.failChecks = true;
    runTask(updates->install()); // on macOS: a check by the user
    EXPECT_EQ(updater.checks.back(), false);
    EXPECT_EQ(updates->stage(), UpdateStage::failed);
    EXPECT_EQ(updates->failure(), UpdateFailure::check);
    EXPECT_TRUE(updates->bannerDismissed());
}

// With no updater to ask, the check fails at once. The clock is not moved here, so the start ends
// without the 25 s wait for an answer.
TEST_F(Controller, MacWithoutAnUpdaterCannotCheck)
{
    auto updates = make(UpdatePlatform::macos);
    runTask(updates->initialize());
    EXPECT_EQ(updates->stage(), UpdateStage::failed);
    EXPECT_EQ(updates->failure(), UpdateFailure::check);
    EXPECT_FALSE(updates->checksEnabled());
    EXPECT_FALSE(updates->startupPending());
}
