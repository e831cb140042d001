#pragma once

// The computer's side of installing an update: the folders downloads are kept in, and starting
// the installer. The downloads live in one per-user folder (0700) and every deletion works
// relative to it without following links, so nothing outside it is ever touched.

#include "base/current.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace platform {

/// Every download folder's name begins with this.
inline constexpr char kDownloadFolderPrefix[] = "velmora-restoran-update-";
/// The note of an install attempt, beside the download folders: the version whose installer was
/// started and has not been seen running yet.
inline constexpr char kAttemptFileName[] = "attempted-version";
/// What a started installer finds in its environment to reopen the program once it has replaced
/// it: the program's file, and the process it waits for to end first.
inline constexpr char kRestartProgramVariable[] = "VELMORA_RESTART_PROGRAM";
inline constexpr char kRestartPidVariable[] = "VELMORA_RESTART_PID";

class InstallerHost {
public:
    virtual ~InstallerHost() = default;

    /// A new, empty folder for one download ("velmora-restoran-update-" and a unique part),
    /// readable by this user only. Throws `std::runtime_error` when it cannot be made.
    virtual QString makeDownloadFolder() = 0;
    /// Deletes one folder made by `makeDownloadFolder` with all its content. Anything that is not
    /// such a folder is left alone; links are removed, never followed; errors are ignored.
    virtual void deleteDownloadFolder(const QString& folder) = 0;
    /// Deletes every download folder left by earlier runs (files and links of that name stay).
    /// Errors end the sweep quietly.
    virtual void removeOldDownloadFolders() = 0;
    /// Starts the installer as a process of its own, detached from this one, with exactly these
    /// arguments and no shell in between. Throws `std::runtime_error` when it cannot be started.
    virtual void launchInstaller(const QString& file, const QStringList& arguments) = 0;

    /// The version noted by `noteAttempt` and not cleared since, if any.
    virtual std::optional<QString> attemptedVersion() = 0;
    /// Notes, before an installer starts, the version it installs; failures are ignored.
    virtual void noteAttempt(const QString& version) = 0;
    /// Forgets the noted attempt; failures are ignored.
    virtual void clearAttempt() = 0;

    /// The process-wide host: this computer's unless a test installed its own.
    static InstallerHost& current();
    /// Installs `host` (nullptr restores this computer's); returns the previous one.
    static InstallerHost* setCurrent(InstallerHost* host);
};

/// Linux: the downloads folder is the per-user cache's "updates" folder (or the one given); the
/// installer is the downloaded package, made executable for this user and started directly.
class LinuxInstallerHost final : public InstallerHost {
public:
    /// What the installer reopens, and the process whose end it waits for first.
    struct RestartTarget {
        QString program;
        qint64 pid = 0;
    };

    explicit LinuxInstallerHost(QString downloadsFolder = {});

    /// Replaces the restart target (tests); none: this program and this process.
    void setRestartTarget(std::optional<RestartTarget> target) { m_restart = std::move(target); }

    [[nodiscard]] QString downloadsFolder() const { return m_root; }

    QString makeDownloadFolder() override;
    void deleteDownloadFolder(const QString& folder) override;
    void removeOldDownloadFolders() override;
    void launchInstaller(const QString& file, const QStringList& arguments) override;
    std::optional<QString> attemptedVersion() override;
    void noteAttempt(const QString& version) override;
    void clearAttempt() override;

    /// The default downloads folder: "updates" in this user's cache folder.
    [[nodiscard]] static QString defaultDownloadsFolder();

private:
    QString m_root;
    std::optional<RestartTarget> m_restart;
};

/// Ends the program in order: the windows close (ending their sessions and saving their state),
/// then the event loop returns, so the program unwinds and gives up its single-instance lock
/// before the installer starts the new version.
void quitInOrder();

} // namespace platform
