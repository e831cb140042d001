/*
 * Records what the code under test asks of the host's services and answers from values the test
 * sets beforehand. Public flags and optional texts turn a call into a thrown error or a false
 * result, and they stay in force until the test changes them. Dialogs and push calls take queued
 * answers in order, while the installer host does real folder work through the Linux host and only
 * records launches.
 */
#include "support/fake_platform.h"

#include <stdexcept>

namespace testing_support {

namespace {

// The next queued answer of a dialog (none once the queue runs dry).
std::optional<QString> takeAnswer(std::vector<std::optional<QString>>& answers)
{
    // A queued empty answer and a dry queue both give nullopt, so a test that queues one path gets
    // that path first and nullopt from then on.
    std::optional<QString> answer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.erase(answers.begin());
    }
    return answer;
}

} // namespace

FakeAutoUpdater::FakeAutoUpdater()
    : InstalledWhileAlive(this)
{
}

void FakeAutoUpdater::setFeedUrl(const QString& url)
{
    // Throws before storing, so `feedUrl` keeps the last address that was accepted.
    if (refuseFeed)
        throw std::runtime_error("feed refused");
    feedUrl = url;
}

QCoro::Task<> FakeAutoUpdater::checkForUpdates(bool inBackground)
{
    // Recorded before the failure is raised, so a refused check still counts as asked for.
    checks.push_back(inBackground);
    if (failChecks)
        throw std::runtime_error("check refused");
    // This makes the function a coroutine: the throw above is kept in the task and reaches the
    // caller when it awaits, not at the call itself.
    co_return;
}

void FakeAutoUpdater::endStartup()
{
    ++endStartups;
    if (failEndStartup)
        throw std::runtime_error("endStartup refused");
}

FakeDesktopLauncher::FakeDesktopLauncher()
    : InstalledWhileAlive(this)
{
}

bool FakeDesktopLauncher::openUrl(const QUrl& url)
{
    opened.push_back(url);
    return succeed;
}

bool FakeDesktopLauncher::revealFile(const QString& path)
{
    revealed.push_back(path);
    return succeed;
}

FakeFileDialogs::FakeFileDialogs()
    : InstalledWhileAlive(this)
{
}

QCoro::Task<std::optional<QString>> FakeFileDialogs::pickSavePath(QWidget*, SaveFileRequest request)
{
    requests.push_back(std::move(request));
    co_return takeAnswer(answers);
}

FakeInstallerHost::FakeInstallerHost(const QString& downloadsFolder)
    : InstalledWhileAlive(this)
    , m_disk(downloadsFolder)
{
}

QString FakeInstallerHost::makeDownloadFolder()
{
    // Fails before the disk is touched, so no folder is created and `madeFolders` lists only
    // folders that were really made.
    if (folderFailure)
        throw std::runtime_error(folderFailure->toStdString());
    QString folder = m_disk.makeDownloadFolder();
    madeFolders.push_back(folder);
    return folder;
}

void FakeInstallerHost::deleteDownloadFolder(const QString& folder)
{
    deletedFolders.push_back(folder);
    m_disk.deleteDownloadFolder(folder);
}

void FakeInstallerHost::removeOldDownloadFolders()
{
    ++sweeps;
    m_disk.removeOldDownloadFolders();
}

void FakeInstallerHost::launchInstaller(const QString& file, const QStringList& arguments)
{
    // A failed launch is not recorded; `launches` holds only those that succeeded.
    if (launchFailure)
        throw std::runtime_error(launchFailure->toStdString());
    launches.push_back({file, arguments});
}

std::optional<QString> FakeInstallerHost::attemptedVersion()
{
    // Attempts are kept by the Linux host rather than in a field here, so noting and clearing them
    // must go through the same `m_disk`.
    return m_disk.attemptedVersion();
}

void FakeInstallerHost::noteAttempt(const QString& version)
{
    m_disk.noteAttempt(version);
}

void FakeInstallerHost::clearAttempt()
{
    m_disk.clearAttempt();
}

FakeOpenFileDialogs::FakeOpenFileDialogs()
    : InstalledWhileAlive(this)
{
}

QCoro::Task<std::optional<QString>> FakeOpenFileDialogs::pickOpenPath(QWidget*, OpenFileRequest request)
{
    requests.push_back(std::move(request));
    co_return takeAnswer(answers);
}

QCoro::Task<Json> RecordingNativePush::call(QString method, Json argument)
{
    // Copied, not moved, because `method` is still needed for the lookups below.
    m_calls.push_back({method, argument});
    if (const auto failing = m_failures.find(method); failing != m_failures.end())
        throw NativePushError(failing->second, QStringLiteral("Kayıtlı hata"));
    // A used-up queue stays in the map, hence the empty test before front(). With "a" queued once
    // and "b" as the standing answer, three calls give "a", "b", "b".
    if (auto once = m_once.find(method); once != m_once.end() && !once->second.empty()) {
        Json value = std::move(once->second.front());
        once->second.pop_front();
        co_return value;
    }
    const auto it = m_answers.find(method);
    // A method with no script answers JSON null instead of failing.
    co_return it == m_answers.end() ? Json(nullptr) : it->second;
}

int RecordingNativePush::count(const QString& method) const
{
    int n = 0;
    for (const Call& call : m_calls)
        n += call.method == method ? 1 : 0;
    return n;
}

} // namespace testing_support
