#pragma once

// The desktop update controller: made once by the entry, it reads the update feed, offers a newer
// release and installs it through a verified installer (or, on macOS hosts, drives the platform's
// own updater). The root view's start-up update screen, the shell's banner and dialog and the
// settings panel observe it and call its operations.

#include "domain/updates/installer_download.h"
#include "domain/updates/update_feed.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class AutoUpdater;
class InstallerHost;
} // namespace platform

namespace core {
class Clock;
class Timer;
} // namespace core

namespace net {
class HttpClient;
} // namespace net

namespace domain {

/// How this host updates itself. The Linux desktop takes the installer road of Windows, with its
/// own feed ("linux") and package.
enum class UpdatePlatform { macos, windows, linuxDesktop, unsupported };

enum class UpdateStage { idle, checking, available, upToDate, downloading, verifying, installing, failed };

/// Checking, downloading, verifying and installing.
[[nodiscard]] bool isBusy(UpdateStage stage);
/// Whether the platform installs from the feed through a downloaded installer.
[[nodiscard]] bool installsFromFeed(UpdatePlatform platform);
/// The platform's word in the feed's address and in the items' "sparkle:os".
[[nodiscard]] QString feedWord(UpdatePlatform platform);
/// The installer kind of the platform's feed.
[[nodiscard]] InstallerKind installerKindOf(UpdatePlatform platform);
/// This host's platform: macOS, Windows and Linux desktops update; any other host does not.
[[nodiscard]] UpdatePlatform hostUpdatePlatform();

/// The installer arguments of the feed that may reach the installer: the silent-install switches
/// of the platform's installers. Anything else (a target folder, a log file, …) is left out.
[[nodiscard]] QStringList allowedInstallerArguments(const QStringList& arguments, InstallerKind kind);

namespace UpdateText {
inline const QString unsupported = QStringLiteral("Bu cihazda otomatik güncelleme kullanılamıyor.");
inline const QString available = QStringLiteral("Yeni sürüm hazır.");
inline const QString upToDate = QStringLiteral("Uygulama güncel.");
inline const QString checkFailed = QStringLiteral("Güncellemeler kontrol edilemedi.");
inline const QString verifying = QStringLiteral("Güncelleme doğrulanıyor…");
inline const QString installing = QStringLiteral("Kuruluyor… Uygulama birazdan yeniden açılacak.");
inline const QString stopped = QStringLiteral("İndirme durduruldu.");
inline const QString startupDownloading = QStringLiteral("Yeni sürüm indiriliyor. Uygulama birazdan yeniden açılacak.");
inline const QString startupInstalling = QStringLiteral("Yeni sürüm kuruluyor…");
inline const QString restarting = QStringLiteral("Uygulama yeniden açılıyor…");

/// "İndiriliyor…", or with a fraction "İndiriliyor… %" and its whole percent.
[[nodiscard]] QString downloading(std::optional<double> progress);
/// The fixed text shown for a failure.
[[nodiscard]] QString failure(UpdateFailure failure);
} // namespace UpdateText

class DesktopUpdates final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kStartupCheckMs = 8000;
    static constexpr qint64 kCheckMs = 20000;
    static constexpr qint64 kHourlyMs = 3600 * 1000;
    static constexpr qint64 kQuitAfterLaunchMs = 600;
    static constexpr qint64 kWatchdogMs = 25000;
    static constexpr qint64 kStartupWindowMs = 180 * 1000;

    /// The replaceable parts; every one left empty takes the program's own.
    struct Options {
        std::optional<UpdatePlatform> platform;
        /// The update feed's base address; none: `defaultFeedBase()`.
        std::optional<QString> feedBase;
        /// Reads the installed version; a failure leaves it unknown.
        std::function<InstalledVersion()> readInstalledVersion;
        /// Ends the program with exit code 0.
        std::function<void()> endProgram;
        core::Clock* clock = nullptr;
        /// Download folders and the installer's start.
        platform::InstallerHost* host = nullptr;
        /// The platform's own updater (macOS hosts).
        platform::AutoUpdater* autoUpdater = nullptr;
        /// Makes the HTTP client, once, at first use.
        std::function<std::shared_ptr<net::HttpClient>()> makeHttpClient;
        /// The update-signing key (base64); empty: the built-in one.
        QString publicKey;
    };

    explicit DesktopUpdates(QObject* parent = nullptr);
    explicit DesktopUpdates(Options options, QObject* parent = nullptr);
    ~DesktopUpdates() override;

    [[nodiscard]] UpdatePlatform platform() const { return m_platform; }
    [[nodiscard]] UpdateStage stage() const { return m_stage; }
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] std::optional<UpdateFailure> failure() const { return m_failure; }
    [[nodiscard]] bool checksEnabled() const { return m_checksEnabled; }
    [[nodiscard]] bool startupPending() const { return m_startupPending; }
    [[nodiscard]] bool bannerDismissed() const { return m_bannerDismissed; }
    [[nodiscard]] const std::optional<InstalledVersion>& installedVersion() const { return m_installedVersion; }
    /// Whether this run is the program an installer started by the last run reopened, at the
    /// version it installed (known once `initialize` has read the last attempt).
    [[nodiscard]] bool reopenedAfterInstall() const { return m_reopenedAfterInstall; }
    [[nodiscard]] const std::optional<UpdateRelease>& release() const { return m_release; }
    /// The version the platform's updater found (macOS hosts).
    [[nodiscard]] const std::optional<QString>& updaterVersion() const { return m_updaterVersion; }
    [[nodiscard]] std::optional<double> progress() const { return m_progress; }
    [[nodiscard]] const std::optional<QDateTime>& lastCheckedAt() const { return m_lastCheckedAt; }
    /// The base address, "/", the platform's word and "/appcast.xml".
    [[nodiscard]] QString feedUri() const;
    [[nodiscard]] bool showBanner() const;
    [[nodiscard]] QString currentVersionLabel() const;
    /// The version offered to the user: the release's display version, else the updater's.
    [[nodiscard]] std::optional<QString> offeredVersion() const;

    /// Once, after the stored sign-in is restored: reads the installed version, then checks and,
    /// at start-up, installs. Completes when the start-up work is done.
    QCoro::Task<> initialize();
    /// One check, unless checks are off or something runs already.
    QCoro::Task<> check(bool inBackground);
    /// Downloads, verifies and starts the known release (macOS: a check by the user).
    QCoro::Task<> install();
    /// Asks a running download to stop at its next chunk.
    void cancelDownload();
    /// The start-up screen's retry: checks when no release is known, then installs.
    QCoro::Task<> retryStartupUpdate();
    /// Ends the start-up phase: the application is shown.
    void finishStartup();
    /// Hides the banner until another version is found.
    void dismissBanner();

    /// The build's `VELMORA_UPDATE_FEED_BASE`, or the environment variable of that name.
    [[nodiscard]] static QString defaultFeedBase();
    /// The running program's version from its package information. Throws when unknown.
    [[nodiscard]] static InstalledVersion readPackageVersion();

Q_SIGNALS:
    void changed();

private:
    void setStage(UpdateStage stage, const QString& message);
    void readEarlierAttempt();
    void scheduleRetry();
    void onProgress(qint64 received, qint64 total);
    void connectUpdater();
    void onUpdaterError();
    void onUpdaterAvailable(const QString& displayVersion, const QString& version);
    void onWatchdog();
    [[nodiscard]] std::shared_ptr<net::HttpClient> httpClient();
    [[nodiscard]] core::Clock& clock() const;

    static QCoro::Task<> runInitialize(QPointer<DesktopUpdates> self);
    static QCoro::Task<> runCheck(QPointer<DesktopUpdates> self, bool inBackground);
    static QCoro::Task<> runFeedCheck(QPointer<DesktopUpdates> self);
    static QCoro::Task<> runUpdaterCheck(QPointer<DesktopUpdates> self, bool inBackground);
    static QCoro::Task<> runInstall(QPointer<DesktopUpdates> self);
    static QCoro::Task<> runRetry(QPointer<DesktopUpdates> self);
    static QCoro::Task<> startUpdater(QPointer<DesktopUpdates> self);

    Options m_options;
    UpdatePlatform m_platform;
    QString m_feedBase;
    platform::InstallerHost* m_host;
    platform::AutoUpdater* m_updater;

    UpdateStage m_stage = UpdateStage::idle;
    QString m_message;
    std::optional<UpdateFailure> m_failure;
    bool m_checksEnabled = false;
    bool m_startupPending;
    bool m_bannerDismissed = false;
    std::optional<InstalledVersion> m_installedVersion;
    std::optional<UpdateRelease> m_release;
    std::optional<QString> m_updaterVersion;
    std::optional<double> m_progress;
    std::optional<QDateTime> m_lastCheckedAt;

    /// The version an earlier run started an installer for and that is still not running: that
    /// install did not come back, so the start offers it instead of trying it again at once.
    std::optional<QString> m_unfinishedAttempt;
    bool m_reopenedAfterInstall = false;
    bool m_initialized = false;
    int m_failureStreak = 0;
    bool m_cancelRequested = false;
    std::shared_ptr<net::HttpClient> m_client;
    core::Timer* m_retryTimer;
    core::Timer* m_hourlyTimer;
    core::Timer* m_watchdogTimer;
    core::Timer* m_startupTimer;
};
} // namespace domain
