// The sandbox's update feed as the program reads it: the feed parses, its package verifies under
// the key built into the program, and the real Linux launcher starts it.

#include "sandbox_process.h"

#include "base/async.h"
#include "domain/updates/desktop_updates.h"
#include "net/http_client.h"
#include "platform/installer_host.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sandbox_tests;
using domain::DesktopUpdates;
using domain::UpdateStage;

namespace {

// Builds a controller that reads the sandbox's own feed over the loopback address. The host and
// the counter are kept by pointer, so callers declare them before the controller and they outlive
// it.
std::unique_ptr<DesktopUpdates> controllerFor(const SandboxProcess& sandbox, platform::InstallerHost& host, int* ended)
{
    DesktopUpdates::Options options;
    options.platform = domain::UpdatePlatform::linuxDesktop;
    options.feedBase = QStringLiteral("http://127.0.0.1:%1/updates").arg(sandbox.cloudPort());
    // The installed version is fixed at 0.1.0: a feed offering 0.1.0 has nothing new, while 0.1.1
    // or 0.2.0 is an update.
    options.readInstalledVersion = [] { return domain::InstalledVersion {QStringLiteral("0.1.0"), QString()}; };
    // Counts the request to quit, because really ending the program would end the test run.
    options.endProgram = [ended] { ++*ended; };
    options.host = &host;
    options.makeHttpClient = [] {
        net::HttpClientOptions plain;
        plain.useEnvironmentProxy = false;
        return std::make_shared<net::HttpClient>(plain);
    };
    // The key built into the program: the sandbox signs with its private half.
    return std::make_unique<DesktopUpdates>(std::move(options));
}

} // namespace

TEST(SandboxUpdates, FeedOffersTheProgramsOwnVersionUntilANewerOneIsPublished)
{
    SandboxProcess sandbox({"--order-every", "0"});
    auto cloud = sandbox.cloud();
    auto answer = cloud->Get("/updates/linux/appcast.xml");
    // An httplib result is empty when the request itself failed, so it is checked before anything
    // is read through it.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    const auto releases = domain::parseAppcast(QString::fromStdString(answer->body));
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].os, QStringLiteral("linux"));
    EXPECT_TRUE(releases[0].notes.has_value());

    testing_support::TestClock clock;
    QTemporaryDir dir;
    // This test goes no further than the offer, so a fake host will do; the next one uses the real
    // launcher.
    testing_support::FakeInstallerHost host(dir.filePath(QStringLiteral("updates")));
    int ended = 0;
    auto updates = controllerFor(sandbox, host, &ended);
    testing_support::runTask(updates->initialize());
    // The one release in the feed is the installed 0.1.0, so there is nothing to offer.
    EXPECT_EQ(updates->stage(), UpdateStage::upToDate);
    EXPECT_FALSE(updates->startupPending());

    const Answer published = post(*cloud, "/sandbox/updates/publish", Json::object());
    ASSERT_EQ(published.status, 200) << published.body.dump();
    // No version was asked for, and the sandbox raises the last number of 0.1.0.
    EXPECT_EQ(published.data()["version"], "0.1.1");
    // The same controller reads the feed again, so this also covers the step from up to date to
    // available.
    testing_support::runTask(updates->check(false));
    EXPECT_EQ(updates->stage(), UpdateStage::available);
    EXPECT_EQ(updates->offeredVersion(), QStringLiteral("0.1.1"));
    // A version that is not made of numbers is refused.
    EXPECT_EQ(post(*cloud, "/sandbox/updates/publish", {{"version", "1.x"}}).status, 400);
}

TEST(SandboxUpdates, PublishedPackageVerifiesAndTheLinuxLauncherStartsIt)
{
    // The sandbox starts with 0.2.0 already in its feed, so nothing has to be published first.
    SandboxProcess sandbox({"--order-every", "0", "--update-version", "0.2.0"});
    auto cloud = sandbox.cloud();
    const auto feed = cloud->Get("/updates/linux/appcast.xml");
    ASSERT_TRUE(feed);
    const auto newest = domain::newestRelease(QString::fromStdString(feed->body), QStringLiteral("linux"));
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->version, QStringLiteral("0.2.0"));
    const auto package = cloud->Get("/updates/packages/velmora-divavuda-0.2.0-linux.run");
    ASSERT_TRUE(package);
    ASSERT_EQ(package->status, 200);
    const QByteArray bytes = QByteArray::fromStdString(package->body);
    // A cut-off download shows up here as a wrong length, which tells it from a key that does not
    // match.
    EXPECT_EQ(bytes.size(), newest->length);
    EXPECT_TRUE(domain::verifyUpdateSignature(bytes, newest->signature)) << "the build's key and the sandbox's key differ (scripts/setup)";

    // The whole road with this computer's launcher: the package runs, notes its arguments, waits
    // for the program to close and reopens it at its version. The program here is a recorder, and
    // the process it waits for a short one of the test's own.
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state"));
    // Set before the package is started, because a child process inherits the environment as it is
    // at its start. The install log is then written under this test's own directory.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    const QString reopened = dir.filePath(QStringLiteral("reopened.txt"));
    const QString recorder = dir.filePath(QStringLiteral("velmora_divavuda"));
    {
        QFile script(recorder);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Writes the version it was given in the environment and the number of its arguments, so a
        // plain restart at 0.2.0 leaves "0.2.0 0".
        script.write("#!/bin/sh\nprintf '%s %s\\n' \"$VELMORA_INSTALLED_VERSION\" \"$#\" > '" + QFile::encodeName(reopened) + "'\n");
        // Closed before anything runs it: Linux refuses to execute a file that is still open for
        // writing.
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QProcess running;
    // Sleeps long enough to outlast the steps up to the kill below; ending early would let the
    // launcher reopen the program too soon.
    running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(running.waitForStarted());
    platform::LinuxInstallerHost host(dir.filePath(QStringLiteral("updates")));
    // The launcher is told to wait for the sleeping process and to start the recorder, so the
    // test's own process is not part of the exchange.
    host.setRestartTarget(platform::LinuxInstallerHost::RestartTarget {recorder, running.processId()});
    testing_support::TestClock clock;
    int ended = 0;
    auto updates = controllerFor(sandbox, host, &ended);
    // Started without waiting for its end; the test follows the stage instead. With a newer
    // release already in the feed, initialize() goes on to installing by itself, with no further
    // call from here.
    core::fireAndForget(updates->initialize());
    ASSERT_TRUE(testing_support::waitUntil([&] { return updates->stage() == UpdateStage::installing; }));
    const QString log = QDir(state).filePath(QStringLiteral("velmora-sandbox-installs.log"));
    // Gives an empty array while the file does not exist, so it can be polled before the package
    // has written anything.
    const auto logged = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The package runs in a process of its own, so its log is the proof that it started and with
    // which arguments.
    ASSERT_TRUE(testing_support::waitUntil([&] { return logged().contains("0.2.0 --quiet --restart"); }));
    // The quit is due a set time after the launch. Moving the test clock by that much brings it
    // about without a real wait.
    clock.advance(DesktopUpdates::kQuitAfterLaunchMs);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(host.attemptedVersion(), QStringLiteral("0.2.0")) << "noted until the program runs at that version";
    const auto readBack = [&] {
        QFile file(reopened);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Not while the program still runs; once it has ended, at the installed version, with no
    // arguments of its own.
    EXPECT_TRUE(readBack().isEmpty());
    // Ending this process is the event the launcher waits for; the check above has to come before
    // it.
    running.kill();
    ASSERT_TRUE(running.waitForFinished(5000));
    // The reopening goes through a further process, so it gets a limit of ten seconds.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !readBack().isEmpty(); }, 10000));
    EXPECT_EQ(readBack(), QByteArray("0.2.0 0\n"));
    EXPECT_TRUE(logged().contains("0.2.0 reopened "));
    // Later tests in the same process must not inherit a state directory that goes away with this
    // test.
    qunsetenv("XDG_STATE_HOME");
}
