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

    /// The process-wide host: this computer's unless a test installed its own.
    static InstallerHost& current();
    /// Installs `host` (nullptr restores this computer's); returns the previous one.
    static InstallerHost* setCurrent(InstallerHost* host);
};

/// Linux: the downloads folder is the per-user cache's "updates" folder (or the one given); the
/// installer is the downloaded package, made executable for this user and started directly.
class LinuxInstallerHost final : public InstallerHost {
public:
    explicit LinuxInstallerHost(QString downloadsFolder = {});

    [[nodiscard]] QString downloadsFolder() const { return m_root; }

    QString makeDownloadFolder() override;
    void deleteDownloadFolder(const QString& folder) override;
    void removeOldDownloadFolders() override;
    void launchInstaller(const QString& file, const QStringList& arguments) override;

    /// The default downloads folder: "updates" in this user's cache folder.
    [[nodiscard]] static QString defaultDownloadsFolder();

private:
    QString m_root;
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

/// Ends the program in order: the windows close (ending their sessions and saving their state),
/// then the event loop returns, so the program unwinds and gives up its single-instance lock
/// before the installer starts the new version.
void quitInOrder();

} // namespace platform
