#pragma once

// Recording stand-ins for the host's services: each keeps every call for the test, and the
// updater, launcher, file dialogs and installer host install themselves as the current one while
// they live.

#include "base/current.h"
#include "platform/auto_updater.h"
#include "platform/desktop_launcher.h"
#include "platform/file_dialogs.h"
#include "platform/haptics.h"
#include "platform/installer_host.h"
#include "platform/native_push.h"
#include "platform/open_file_dialog.h"
#include "platform/screen_awake.h"
#include "platform/window_attention.h"

#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace testing_support {

using platform::AutoUpdater;
using platform::AutoUpdaterReports;
using platform::DesktopLauncher;
using platform::FileDialogs;
using platform::Haptics;
using platform::InstallerHost;
using platform::LinuxInstallerHost;
using platform::NativePush;
using platform::NativePushError;
using platform::OpenFileDialogs;
using platform::OpenFileRequest;
using platform::SaveFileRequest;
using platform::ScreenAwake;
using platform::WindowAttention;

/// A recording fake: remembers every call and hands its reports to the test.
class FakeAutoUpdater final : public AutoUpdater, private core::InstalledWhileAlive<AutoUpdater> {
public:
    FakeAutoUpdater();

    void setReports(AutoUpdaterReports reports) override { this->reports = std::move(reports); }
    void setFeedUrl(const QString& url) override;
    void setScheduledCheckInterval(int seconds) override { interval = seconds; }
    QCoro::Task<> checkForUpdates(bool inBackground) override;
    void endStartup() override;

    AutoUpdaterReports reports;
    QString feedUrl;
    int interval = -1;
    std::vector<bool> checks;
    int endStartups = 0;
    bool refuseFeed = false;
    bool failChecks = false;
    bool failEndStartup = false;
};

/// A recording fake that answers `succeed` to every call.
class FakeDesktopLauncher final : public DesktopLauncher, private core::InstalledWhileAlive<DesktopLauncher> {
public:
    FakeDesktopLauncher();

    bool openUrl(const QUrl& url) override;
    bool revealFile(const QString& path) override;

    bool succeed = true;
    std::vector<QUrl> opened;
    std::vector<QString> revealed;
};

/// A recording fake: every request is kept and answered from a queue (none once it runs dry).
class FakeFileDialogs final : public FileDialogs, private core::InstalledWhileAlive<FileDialogs> {
public:
    FakeFileDialogs();

    QCoro::Task<std::optional<QString>> pickSavePath(QWidget* parent, SaveFileRequest request) override;

    std::vector<std::optional<QString>> answers;
    std::vector<SaveFileRequest> requests;
};

/// A recording fake for tests: folders are real (inside the given downloads folder, through the
/// Linux host), launches are recorded instead of started.
class FakeInstallerHost final : public InstallerHost, private core::InstalledWhileAlive<InstallerHost> {
public:
    struct Launch {
        QString file;
        QStringList arguments;
    };

    explicit FakeInstallerHost(const QString& downloadsFolder);

    QString makeDownloadFolder() override;
    void deleteDownloadFolder(const QString& folder) override;
    void removeOldDownloadFolders() override;
    void launchInstaller(const QString& file, const QStringList& arguments) override;
    std::optional<QString> attemptedVersion() override;
    void noteAttempt(const QString& version) override;
    void clearAttempt() override;

    /// When set, the next launches fail with this text.
    std::optional<QString> launchFailure;
    /// When set, making a download folder fails with this text.
    std::optional<QString> folderFailure;

    std::vector<Launch> launches;
    std::vector<QString> madeFolders;
    std::vector<QString> deletedFolders;
    int sweeps = 0;

private:
    LinuxInstallerHost m_disk;
};

/// A recording fake: every request is kept and answered from a queue (none once it runs dry).
class FakeOpenFileDialogs final : public OpenFileDialogs, private core::InstalledWhileAlive<OpenFileDialogs> {
public:
    FakeOpenFileDialogs();
    QCoro::Task<std::optional<QString>> pickOpenPath(QWidget* parent, OpenFileRequest request) override;
    std::vector<std::optional<QString>> answers;
    std::vector<OpenFileRequest> requests;
};

/// For tests: counts the signals.
class RecordingHaptics final : public Haptics {
public:
    void selectionClick() override { ++selectionClicks; }
    int selectionClicks = 0;
};

/// Answers calls from a script and records them; `emitEvent` plays an event of the native side.
class RecordingNativePush final : public NativePush {
    Q_OBJECT
public:
    using NativePush::NativePush;
    QCoro::Task<Json> call(QString method, Json argument = nullptr) override;

    struct Call {
        QString method;
        Json argument;
    };
    /// The answer of a method, used every time (a queued answer goes first).
    void answer(const QString& method, Json value) { m_answers[method] = std::move(value); }
    /// One answer for the next call of that method only.
    void answerOnce(const QString& method, Json value) { m_once[method].push_back(std::move(value)); }
    /// Makes a method fail with that code until `answer` is set again.
    void fail(const QString& method, const QString& code = QStringLiteral("failed")) { m_failures[method] = code; }
    void emitEvent(const Json& value) { Q_EMIT channelEvent(value); }

    [[nodiscard]] const std::vector<Call>& calls() const { return m_calls; }
    [[nodiscard]] int count(const QString& method) const;

private:
    std::vector<Call> m_calls;
    std::map<QString, Json> m_answers;
    std::map<QString, std::deque<Json>> m_once;
    std::map<QString, QString> m_failures;
};

/// For tests: records every call.
class RecordingScreenAwake final : public ScreenAwake {
public:
    void setAwake(bool awake) override { calls.append(awake); }
    [[nodiscard]] bool awake() const { return !calls.isEmpty() && calls.last(); }
    QList<bool> calls;
};

/// Counts the attention requests and keeps the last alert count shown.
class RecordingWindowAttention final : public WindowAttention {
public:
    void requestAttention() override { ++requests; }
    void showPendingAlertCount(int count) override { lastCount = count; }
    int requests = 0;
    int lastCount = -1;
};

} // namespace testing_support
