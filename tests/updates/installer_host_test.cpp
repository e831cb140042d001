// The download folders on disk: private to the user, swept at start, and never a way to delete
// anything outside the downloads folder (links are removed, not followed).

#include "platform/installer_host.h"

#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::LinuxInstallerHost;

namespace {

// Creates missing parent folders first and replaces a file that is already there. A failed ASSERT
// in here returns from this helper only: the failure is recorded, but the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Uses lstat, so a link is judged by itself and not by its target. The mask drops the file type
// and keeps the permission bits plus setuid, setgid and sticky. If lstat fails, the zeroed struct
// gives 0, which matches no expected mode.
mode_t modeOf(const QString& path)
{
    struct stat st { };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Declaration order matters: the paths are built from `base`, and `host` from `downloads`.
// `outside` lies next to the "cache" folder, so the downloads folder does not contain it. SetUp
// creates only `outside`; the downloads folder does not exist until a test or the host makes it.
struct Folders : ::testing::Test {
    QTemporaryDir base;
    QString downloads = QDir(base.path()).filePath(QStringLiteral("cache/updates"));
    QString outside = QDir(base.path()).filePath(QStringLiteral("outside"));
    LinuxInstallerHost host {downloads};

    void SetUp() override
    {
        writeFile(QDir(outside).filePath(QStringLiteral("keep.txt")), "önemli");
        writeFile(QDir(outside).filePath(QStringLiteral("deeper/keep.txt")), "önemli");
    }

    // Looks at a file at the top and one a level down, so a delete that reached only a subfolder
    // is noticed too.
    void expectOutsideIntact() const
    {
        EXPECT_TRUE(QFile::exists(QDir(outside).filePath(QStringLiteral("keep.txt"))));
        EXPECT_TRUE(QFile::exists(QDir(outside).filePath(QStringLiteral("deeper/keep.txt"))));
    }
};

} // namespace

TEST_F(Folders, DownloadFoldersArePrivateAndUnique)
{
    const QString first = host.makeDownloadFolder();
    const QString second = host.makeDownloadFolder();
    EXPECT_NE(first, second);
    for (const QString& folder : {first, second}) {
        // The parent of the new folder is the downloads folder itself, so it is a direct child.
        EXPECT_EQ(QFileInfo(folder).absolutePath(), downloads);
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QLatin1String(platform::kDownloadFolderPrefix)));
        EXPECT_EQ(modeOf(folder), 0700u);
    }
    EXPECT_EQ(modeOf(downloads), 0700u);
}

TEST_F(Folders, DownloadsFolderThatIsALinkIsRefused)
{
    // Only the parent is made, because the link has to take the name of the downloads folder
    // itself.
    QDir().mkpath(QFileInfo(downloads).absolutePath());
    ASSERT_TRUE(QFile::link(outside, downloads));
    EXPECT_THROW((void)host.makeDownloadFolder(), std::runtime_error);
    // Unlike making a folder, the sweep must not throw here: an exception would fail the test.
    host.removeOldDownloadFolders();
    expectOutsideIntact();
}

TEST_F(Folders, SweepRemovesOnlyDownloadFoldersAndFollowsNoLink)
{
    // This also creates the downloads folder, which the links placed in it below need.
    const QString old = host.makeDownloadFolder();
    writeFile(QDir(old).filePath(QStringLiteral("setup.exe")));
    writeFile(QDir(old).filePath(QStringLiteral("nested/more/file.bin")));
    // Links inside a download folder point outside: the links go, their targets stay.
    ASSERT_TRUE(QFile::link(outside, QDir(old).filePath(QStringLiteral("to-outside"))));
    ASSERT_TRUE(QFile::link(QDir(outside).filePath(QStringLiteral("keep.txt")), QDir(old).filePath(QStringLiteral("nested/to-file"))));
    // A link named like a download folder, a file of that name, and an unrelated folder.
    const QString linkNamed = QDir(downloads).filePath(QStringLiteral("velmora-restoran-update-link"));
    ASSERT_TRUE(QFile::link(outside, linkNamed));
    const QString fileNamed = QDir(downloads).filePath(QStringLiteral("velmora-restoran-update-notes.txt"));
    writeFile(fileNamed);
    const QString unrelated = QDir(downloads).filePath(QStringLiteral("other"));
    writeFile(QDir(unrelated).filePath(QStringLiteral("a.txt")));

    host.removeOldDownloadFolders();

    EXPECT_FALSE(QFileInfo::exists(old));
    // `exists` would follow the link and report on its target; `isSymLink` looks at the entry
    // itself.
    EXPECT_TRUE(QFileInfo(linkNamed).isSymLink());
    EXPECT_TRUE(QFile::exists(fileNamed));
    EXPECT_TRUE(QFile::exists(QDir(unrelated).filePath(QStringLiteral("a.txt"))));
    expectOutsideIntact();
}

TEST_F(Folders, DeletingOneFolderStaysInsideTheDownloadsFolder)
{
    const QString folder = host.makeDownloadFolder();
    writeFile(QDir(folder).filePath(QStringLiteral("setup.exe.part")));
    ASSERT_TRUE(QFile::link(outside, QDir(folder).filePath(QStringLiteral("link"))));

    // Paths that are not a download folder of this host are left alone.
    host.deleteDownloadFolder(outside);
    host.deleteDownloadFolder(QDir(outside).filePath(QStringLiteral("deeper")));
    // This path lies inside a real download folder but is not a direct child of the downloads
    // folder.
    host.deleteDownloadFolder(QDir(folder).filePath(QStringLiteral("link")));
    // The text starts with a valid folder, yet the three steps up go to updates, cache and the
    // base folder, so the path ends at `outside`.
    host.deleteDownloadFolder(folder + QStringLiteral("/../../../outside"));
    const QString linkNamed = QDir(downloads).filePath(QStringLiteral("velmora-restoran-update-x"));
    ASSERT_TRUE(QFile::link(outside, linkNamed));
    host.deleteDownloadFolder(linkNamed);
    expectOutsideIntact();
    // None of the refused calls may have taken the real folder with it, though two of their paths
    // begin with its name.
    EXPECT_TRUE(QFileInfo::exists(folder));

    host.deleteDownloadFolder(folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
    expectOutsideIntact();
}

TEST_F(Folders, LaunchStartsThePackageWithExactlyItsArguments)
{
    const QString folder = host.makeDownloadFolder();
    const QString record = QDir(base.path()).filePath(QStringLiteral("ran.txt"));
    const QString installer = QDir(folder).filePath(QStringLiteral("setup.run"));
    // A package that writes its arguments, one per line, where the test can read them.
    writeFile(installer, QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '") + QFile::encodeName(record) + "'\n");
    // The second argument holds spaces and a semicolon. Splitting it or passing it through a shell
    // would change the recorded lines.
    host.launchInstaller(installer, {QStringLiteral("--quiet"), QStringLiteral("two words; rm -rf /")});
    // Gives empty bytes while the record does not exist yet, so it can be polled from the moment
    // of launch.
    const auto recorded = [&] {
        QFile ran(record);
        return ran.open(QIODevice::ReadOnly) ? ran.readAll() : QByteArray();
    };
    // Waits for the end of the last line, since the shell creates the record before the arguments
    // are written to it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return recorded().endsWith("rm -rf /\n"); }));
    EXPECT_EQ(recorded(), QByteArray("--quiet\ntwo words; rm -rf /\n"));
    // The package was written as a plain file without execute permission; launching it sets the
    // mode.
    EXPECT_EQ(modeOf(installer) & 0777, 0700u);

    EXPECT_THROW(host.launchInstaller(QDir(folder).filePath(QStringLiteral("missing.run")), {}), std::runtime_error);
}

TEST_F(Folders, TheInstallerLearnsWhatToReopenAndWhichProcessToWaitFor)
{
    const QString folder = host.makeDownloadFolder();
    const QString record = QDir(base.path()).filePath(QStringLiteral("env.txt"));
    const QString installer = QDir(folder).filePath(QStringLiteral("setup.run"));
    writeFile(installer, QByteArray("#!/bin/sh\nprintf '%s\\n%s\\n' \"$VELMORA_RESTART_PROGRAM\" \"$VELMORA_RESTART_PID\" > '")
                             + QFile::encodeName(record) + "'\n");
    const auto recorded = [&] {
        QFile ran(record);
        return ran.open(QIODevice::ReadOnly) ? ran.readAll() : QByteArray();
    };
    // By default this program and this process.
    host.launchInstaller(installer, {});
    // Two line ends mean that both values are written in full.
    ASSERT_TRUE(testing_support::waitUntil([&] { return recorded().count('\n') == 2; }));
    EXPECT_EQ(recorded(),
              QFile::encodeName(QCoreApplication::applicationFilePath()) + '\n' + QByteArray::number(QCoreApplication::applicationPid()) + '\n');

    // Without this, the two lines of the first run would satisfy the next wait at once.
    QFile::remove(record);
    host.setRestartTarget(LinuxInstallerHost::RestartTarget {QStringLiteral("/opt/velmora/velmora_divavuda"), 4242});
    host.launchInstaller(installer, {});
    ASSERT_TRUE(testing_support::waitUntil([&] { return recorded().count('\n') == 2; }));
    EXPECT_EQ(recorded(), QByteArray("/opt/velmora/velmora_divavuda\n4242\n"));
}

TEST_F(Folders, TheAttemptNoteLivesBesideTheDownloadsAndSurvivesTheSweep)
{
    EXPECT_EQ(host.attemptedVersion(), std::nullopt);
    host.noteAttempt(QStringLiteral("2.0.6"));
    EXPECT_EQ(host.attemptedVersion(), QStringLiteral("2.0.6"));
    // No download folder was made in this test, so noting the attempt has to create the downloads
    // folder, and privately.
    EXPECT_EQ(modeOf(downloads) & 0777, 0700u);
    host.removeOldDownloadFolders();
    // A new host on the same folder has nothing in memory, so the value must come from disk.
    EXPECT_EQ(LinuxInstallerHost(downloads).attemptedVersion(), QStringLiteral("2.0.6")) << "read by the next run";
    host.noteAttempt(QStringLiteral("2.0.7"));
    EXPECT_EQ(host.attemptedVersion(), QStringLiteral("2.0.7"));
    host.clearAttempt();
    EXPECT_EQ(host.attemptedVersion(), std::nullopt);
    host.clearAttempt(); // nothing to forget: no harm

    // A note that is no version (a long or multi-line file) counts as none.
    writeFile(QDir(downloads).filePath(QStringLiteral("attempted-version")), QByteArray(200, '9'));
    // The note is a single line of digits, so its length of 200 is what rules it out.
    EXPECT_EQ(host.attemptedVersion(), std::nullopt);
    // Both lines would be valid versions alone; here the line break is what disqualifies the note.
    writeFile(QDir(downloads).filePath(QStringLiteral("attempted-version")), "2.0.6\n2.0.7\n");
    EXPECT_EQ(host.attemptedVersion(), std::nullopt);
}
