/*
 * Finds, downloads and starts newer versions of the program. On Windows and Linux it reads a
 * release feed, compares the newest entry with the installed version and runs a verified
 * installer; on macOS it asks the platform's updater and turns its reports into the same stages.
 * initialize() has to come first, because it enables checks. The stage doubles as a lock: a check
 * or an install is refused while isBusy() holds. The work runs in static coroutines that hold a
 * QPointer and test it after a wait, since the controller may be destroyed meanwhile.
 */
#include "domain/updates/desktop_updates.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/dropped_failure.h"
#include "base/timer.h"
#include "net/desktop_http.h"
#include "net/http_client.h"
#include "platform/auto_updater.h"
#include "platform/host_os.h"
#include "platform/installer_host.h"

#include <QCoro/QCoroFuture>

#include <QCoreApplication>
#include <QFuture>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#ifndef VELMORA_UPDATE_FEED_BASE
#define VELMORA_UPDATE_FEED_BASE ""
#endif

Q_LOGGING_CATEGORY(lcUpdates, "velmora.updates")

namespace domain {

namespace {

// Waits of 1, 2, 5, 10 and 30 minutes, indexed by the number of failed feed checks in a row; the
// last one repeats.
constexpr qint64 kRetryDelaysMs[] = {60000, 120000, 300000, 600000, 1800000};
// A feed lists a few releases in some kilobytes; a larger answer is not read as one.
constexpr qsizetype kMaxFeedBytes = 4 << 20;

/// The whole percent of a fraction, as the views show it.
int wholePercent(double fraction)
{
    // Rounds down, so 0.999 shows as 99 and 100 is not reached before the fraction is 1. The clamp
    // covers a server that sends more bytes than announced.
    return static_cast<int>(std::floor(std::clamp(fraction * 100.0, 0.0, 100.0)));
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the input an error; a stateful decoder
    // would hold it back and wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoding happens in the conversion to QString, so the text has to be built before
    // hasError() is asked; with auto here the error state would be read too early.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

// The stages in which runCheck(), runInstall() and runRetry() return without doing anything.
bool isBusy(UpdateStage stage)
{
    return stage == UpdateStage::checking || stage == UpdateStage::downloading || stage == UpdateStage::verifying || stage == UpdateStage::installing;
}

bool installsFromFeed(UpdatePlatform platform)
{
    return platform == UpdatePlatform::windows || platform == UpdatePlatform::linuxDesktop;
}

// The folder of the feed address and also the word newestRelease() gets. An unsupported host falls
// to "windows", but initialize() ends before it reads a feed there.
QString feedWord(UpdatePlatform platform)
{
    switch (platform) {
    case UpdatePlatform::macos:
        return QStringLiteral("macos");
    case UpdatePlatform::linuxDesktop:
        return QStringLiteral("linux");
    case UpdatePlatform::windows:
    case UpdatePlatform::unsupported:
        break;
    }
    return QStringLiteral("windows");
}

InstallerKind installerKindOf(UpdatePlatform platform)
{
    // All but Linux count as Windows setup, so callers test installsFromFeed() first, as
    // runInstall() does.
    return platform == UpdatePlatform::linuxDesktop ? InstallerKind::linuxPackage : InstallerKind::windowsSetup;
}

UpdatePlatform hostUpdatePlatform()
{
    switch (platform::hostOs()) {
    case platform::HostOs::macos:
        return UpdatePlatform::macos;
    case platform::HostOs::windows:
        return UpdatePlatform::windows;
    case platform::HostOs::linux:
        return UpdatePlatform::linuxDesktop;
    case platform::HostOs::android:
    case platform::HostOs::ios:
    case platform::HostOs::web:
        break;
    }
    // On these hosts the constructor leaves the start-up wait off and initialize() only shows a
    // message.
    return UpdatePlatform::unsupported;
}

QStringList allowedInstallerArguments(const QStringList& arguments, InstallerKind kind)
{
    // The unattended-install switches of the common Windows setup builders and of Windows
    // Installer, and the two of this platform's package; nothing that names a place or a file.
    static const QStringList windows = {
        QStringLiteral("/SILENT"),
        QStringLiteral("/VERYSILENT"),
        QStringLiteral("/SUPPRESSMSGBOXES"),
        QStringLiteral("/NORESTART"),
        QStringLiteral("/NOCANCEL"),
        QStringLiteral("/SP-"),
        QStringLiteral("/CLOSEAPPLICATIONS"),
        QStringLiteral("/NOCLOSEAPPLICATIONS"),
        QStringLiteral("/FORCECLOSEAPPLICATIONS"),
        QStringLiteral("/RESTARTAPPLICATIONS"),
        QStringLiteral("/NORESTARTAPPLICATIONS"),
        QStringLiteral("/NOICONS"),
        QStringLiteral("/S"),
        QStringLiteral("/QUIET"),
        QStringLiteral("/PASSIVE"),
        QStringLiteral("/QN"),
        QStringLiteral("/QB"),
    };
    static const QStringList linux = {QStringLiteral("--quiet"), QStringLiteral("--restart")};
    QStringList allowed;
    for (const QString& argument : arguments) {
        // Whole arguments are compared: "/silent" passes on Windows, where case is ignored, while
        // "/DIR=x" is dropped, and "--Quiet" is dropped on Linux. Order and repeats are kept, and
        // a dropped argument is logged without stopping the install.
        const bool known = kind == InstallerKind::windowsSetup ? windows.contains(argument, Qt::CaseInsensitive) : linux.contains(argument);
        if (known)
            allowed.append(argument);
        else
            qCWarning(lcUpdates) << "installer argument left out:" << argument;
    }
    return allowed;
}

QString UpdateText::downloading(std::optional<double> progress)
{
    // There is no fraction when the total size is unknown; otherwise 0.425 gives "%42".
    if (!progress)
        return QStringLiteral("İndiriliyor…");
    return QStringLiteral("İndiriliyor… %") + QString::number(wholePercent(*progress));
}

QString UpdateText::failure(UpdateFailure failure)
{
    switch (failure) {
    case UpdateFailure::check:
        return checkFailed;
    case UpdateFailure::network:
        return QStringLiteral("Güncelleme indirilemedi.");
    case UpdateFailure::size:
    case UpdateFailure::signature:
        return QStringLiteral("Güncelleme doğrulanamadı.");
    case UpdateFailure::install:
        return QStringLiteral("Kurulum başlatılamadı.");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn about a new enumerator left out.
    return checkFailed;
}

// ----- the controller ----------------------------------------------------------------------------

DesktopUpdates::DesktopUpdates(QObject* parent)
    : DesktopUpdates(Options {}, parent)
{
}

// The later initialisers read m_options and m_platform, so those two must stay declared before the
// members that depend on them; members are initialised in declaration order, not in the order
// written here.
DesktopUpdates::DesktopUpdates(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_platform(m_options.platform.value_or(hostUpdatePlatform()))
    , m_feedBase(m_options.feedBase.value_or(defaultFeedBase()))
    , m_host(m_options.host ? m_options.host : &platform::InstallerHost::current())
    , m_updater(m_options.autoUpdater ? m_options.autoUpdater : platform::AutoUpdater::current())
    , m_startupPending(m_platform != UpdatePlatform::unsupported)
    , m_retryTimer(new core::Timer(this, m_options.clock))
    , m_hourlyTimer(new core::Timer(this, m_options.clock))
    , m_watchdogTimer(new core::Timer(this, m_options.clock))
    , m_startupTimer(new core::Timer(this, m_options.clock))
{
    // An empty hook is replaced here, so the rest of the code can call readInstalledVersion
    // without testing it.
    if (!m_options.readInstalledVersion)
        m_options.readInstalledVersion = &DesktopUpdates::readPackageVersion;
    if (!m_options.endProgram)
        m_options.endProgram = &platform::quitInOrder;
    const QPointer<DesktopUpdates> self(this);
    // Shared by the retry and the hourly timer. When both fire close together, the second check
    // finds the stage busy and returns at once.
    const auto checkInBackground = [self] {
        if (self)
            core::fireAndForget(self->check(true), QStringLiteral("update check"));
    };
    connect(m_retryTimer, &core::Timer::timeout, this, checkInBackground);
    connect(m_hourlyTimer, &core::Timer::timeout, this, checkInBackground);
    connect(m_watchdogTimer, &core::Timer::timeout, this, [this] { onWatchdog(); });
    connect(m_startupTimer, &core::Timer::timeout, this, [this] { finishStartup(); });
}

DesktopUpdates::~DesktopUpdates() = default;

QString DesktopUpdates::defaultFeedBase()
{
    // A non-blank environment variable wins over the address compiled in.
    const QString fromEnvironment = qEnvironmentVariable("VELMORA_UPDATE_FEED_BASE").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral(VELMORA_UPDATE_FEED_BASE);
}

InstalledVersion DesktopUpdates::readPackageVersion()
{
    const QString version = QCoreApplication::applicationVersion().trimmed();
    // runInitialize() catches this and leaves m_installedVersion unset; runFeedCheck() then offers
    // no release, because there is nothing to compare with.
    if (version.isEmpty())
        throw std::runtime_error("the program has no version");
    return {version, QString()};
}

core::Clock& DesktopUpdates::clock() const
{
    return m_options.clock ? *m_options.clock : core::Clock::current();
}

std::shared_ptr<net::HttpClient> DesktopUpdates::httpClient()
{
    // Built on first use and then kept, so feed checks and downloads share one client.
    if (!m_client)
        m_client = m_options.makeHttpClient ? m_options.makeHttpClient() : net::createDesktopHttpClient(8000);
    return m_client;
}

QString DesktopUpdates::feedUri() const
{
    // Trailing slashes are removed so that the joined path has single ones: "base/updates//" on
    // Linux becomes "base/updates/linux/appcast.xml".
    QString base = m_feedBase.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + feedWord(m_platform) + QStringLiteral("/appcast.xml");
}

bool DesktopUpdates::showBanner() const
{
    // m_release comes from the feed and m_updaterVersion from the macOS updater; either one is
    // enough. While start-up is pending the banner stays hidden.
    return !m_startupPending && !m_bannerDismissed && (m_release || m_updaterVersion);
}

QString DesktopUpdates::currentVersionLabel() const
{
    return m_installedVersion ? m_installedVersion->label() : QStringLiteral("—");
}

std::optional<QString> DesktopUpdates::offeredVersion() const
{
    if (m_release)
        return m_release->shortVersion;
    return m_updaterVersion;
}

// Signals on each call, even when the stage stays the same. Callers set m_failure, m_progress and
// m_release before it, so that listeners of changed() read values that belong together.
void DesktopUpdates::setStage(UpdateStage stage, const QString& message)
{
    m_stage = stage;
    m_message = message;
    Q_EMIT changed();
}

QCoro::Task<> DesktopUpdates::initialize()
{
    // The QPointer is copied into the coroutine's frame and turns null when the controller dies; a
    // coroutine written as a member would keep a bare this across its waits.
    return runInitialize(QPointer<DesktopUpdates>(this));
}

QCoro::Task<> DesktopUpdates::check(bool inBackground)
{
    return runCheck(QPointer<DesktopUpdates>(this), inBackground);
}

QCoro::Task<> DesktopUpdates::install()
{
    return runInstall(QPointer<DesktopUpdates>(this));
}

QCoro::Task<> DesktopUpdates::retryStartupUpdate()
{
    return runRetry(QPointer<DesktopUpdates>(this));
}

void DesktopUpdates::cancelDownload()
{
    // Only raises a flag, which the download reads through isCancelled; the stage changes later,
    // when runInstall() receives UpdateCancelled. Once verifying has begun, the request is
    // ignored.
    if (m_stage == UpdateStage::downloading)
        m_cancelRequested = true;
}

// May be called repeatedly: endStartup() depends on m_startupPending, so the flag is cleared only
// after that block and later calls just signal again.
void DesktopUpdates::finishStartup()
{
    m_startupTimer->stop();
    if (m_startupPending && m_platform == UpdatePlatform::macos && m_updater) {
        try {
            m_updater->endStartup();
        } catch (...) {
            // The updater's answer does not change what the application shows.
            core::logDroppedFailure(u"ending the updater's start");
        }
    }
    m_startupPending = false;
    Q_EMIT changed();
}

void DesktopUpdates::dismissBanner()
{
    // Holds until a check reports a version different from the one known.
    m_bannerDismissed = true;
    Q_EMIT changed();
}

QCoro::Task<> DesktopUpdates::runInitialize(QPointer<DesktopUpdates> self)
{
    if (!self || self->m_initialized)
        co_return;
    // Set before the first wait, so a second call made during that wait returns at once.
    self->m_initialized = true;
    try {
        InstalledVersion installed = self->m_options.readInstalledVersion();
        // Without a version text nothing can be compared: as unreadable as a failure.
        if (!installed.version.trimmed().isEmpty())
            self->m_installedVersion = std::move(installed);
    } catch (...) {
        qCWarning(lcUpdates) << "the installed version cannot be read";
    }

    if (self->m_platform == UpdatePlatform::unsupported) {
        self->setStage(UpdateStage::idle, UpdateText::unsupported);
        self->finishStartup();
        co_return;
    }
    if (self->m_platform == UpdatePlatform::macos) {
        auto starting = startUpdater(self);
        co_await std::move(starting);
        co_return;
    }
    // Tested before checks are enabled. With a refused address m_checksEnabled stays false, so
    // later calls of check() do nothing.
    if (!isUpdateAddress(self->feedUri())) {
        qCWarning(lcUpdates) << "the update feed is not an https address:" << self->feedUri();
        self->setStage(UpdateStage::failed, UpdateText::checkFailed);
        self->finishStartup();
        co_return;
    }
    self->m_checksEnabled = true;
    // Needs m_installedVersion from above, and has to run before the decision below that reads
    // m_unfinishedAttempt.
    self->readEarlierAttempt();
    try {
        self->m_host->removeOldDownloadFolders();
    } catch (...) {
        // The sweep never stops the start.
        core::logDroppedFailure(u"removing old download folders");
    }
    core::Clock* clock = &self->clock();
    // A success clears m_failure and so ends the loop. If all three attempts fail, scheduleRetry()
    // has asked for 1, 2 and then 5 minutes, and the retry timer carries on from there.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            // Only a failed check without a known release is tried again, after 3 s and 6 s.
            if (self->m_release || self->m_failure != UpdateFailure::check)
                break;
            co_await core::delay(attempt == 1 ? 3000 : 6000, clock);
            if (!self)
                co_return;
        }
        auto checking = runCheck(self, true);
        co_await std::move(checking);
        if (!self)
            co_return;
    }
    // Started only after the first attempts, so the hourly check does not mix with them.
    self->m_hourlyTimer->startPeriodic(kHourlyMs);
    if (self->m_startupPending && self->m_release && self->m_unfinishedAttempt
        && compareVersions(self->m_release->version, *self->m_unfinishedAttempt) == 0) {
        // The last run started this very installer and the program never came back at its
        // version: starting it again unasked could loop. The start-up screen says so and offers
        // the retry and the way on.
        qCWarning(lcUpdates) << "the install of" << *self->m_unfinishedAttempt << "did not finish; offering it again";
        self->m_failure = UpdateFailure::install;
        self->setStage(UpdateStage::failed, UpdateText::failure(UpdateFailure::install));
    } else if (self->m_startupPending && self->m_release) {
        // Neither this branch nor the one above ends start-up. After a failed or stopped install
        // m_startupPending stays true until finishStartup() is called from elsewhere.
        auto installing = runInstall(self);
        co_await std::move(installing);
    } else {
        self->finishStartup();
    }
}

void DesktopUpdates::readEarlierAttempt()
{
    std::optional<QString> attempted;
    try {
        attempted = m_host->attemptedVersion();
    } catch (...) {
        // A note that cannot be read counts as no attempt, so start-up goes on normally.
        core::logDroppedFailure(u"reading the last install attempt");
    }
    if (!attempted)
        return;
    // Running at the tried version (or a newer one): that install came back.
    if (m_installedVersion && compareVersions(*attempted, m_installedVersion->key()) <= 0) {
        qCInfo(lcUpdates) << "the install of" << *attempted << "finished";
        m_host->clearAttempt();
        m_reopenedAfterInstall = true;
        Q_EMIT changed();
        return;
    }
    // With 2.1 tried and 2.0 running, the attempt is kept and runInitialize() will not start 2.1
    // again by itself. The same happens when the installed version is unknown, since nothing then
    // proves that the install came back.
    m_unfinishedAttempt = attempted;
}

QCoro::Task<> DesktopUpdates::runCheck(QPointer<DesktopUpdates> self, bool inBackground)
{
    // A refused check returns without a signal and leaves stage and failure as they were.
    if (!self || !self->m_checksEnabled || isBusy(self->m_stage))
        co_return;
    // Cleared first because runInitialize() decides by m_failure whether to try again; an old
    // value would cause needless attempts.
    self->m_failure.reset();
    self->setStage(UpdateStage::checking, QString());
    if (self->m_platform == UpdatePlatform::macos) {
        auto asking = runUpdaterCheck(self, inBackground);
        co_await std::move(asking);
    } else {
        // The feed path takes no notice of inBackground; only the macOS updater is told.
        auto reading = runFeedCheck(self);
        co_await std::move(reading);
    }
}

QCoro::Task<> DesktopUpdates::runFeedCheck(QPointer<DesktopUpdates> self)
{
    // Chosen once at the beginning: a start-up that ends during the request does not change its
    // limit.
    const qint64 limit = self->m_startupPending ? kStartupCheckMs : kCheckMs;
    auto cancel = core::CancellationToken::create();
    net::HttpRequest request;
    request.url = QUrl(self->feedUri());
    request.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache")));
    request.timeoutMs = limit;
    request.cancel = cancel;
    // The whole answer within the limit, on the controller's clock.
    auto limitTimer = std::make_unique<core::Timer>(nullptr, &self->clock());
    // The token is captured by value and the timer is its own context, so the limit still works if
    // the controller is destroyed during the request.
    QObject::connect(limitTimer.get(), &core::Timer::timeout, limitTimer.get(), [cancel] { cancel->cancel(); });
    limitTimer->startOnce(limit);

    // Stays empty for a status other than 200, an oversized body, invalid UTF-8 or an exception,
    // so one branch below handles them all.
    std::optional<QString> feed;
    try {
        std::shared_ptr<net::HttpClient> client = self->httpClient();
        auto sending = client->send(request);
        const net::HttpResponse response = co_await std::move(sending);
        if (response.status != 200)
            qCWarning(lcUpdates) << "update feed answered HTTP" << response.status;
        else if (response.body.size() > kMaxFeedBytes)
            qCWarning(lcUpdates) << "update feed too large:" << response.body.size();
        else
            feed = strictUtf8(response.body);
    } catch (const std::exception& error) {
        const auto* http = dynamic_cast<const net::HttpError*>(&error);
        qCWarning(lcUpdates) << "update feed failed:" << (http ? http->detail() : QString::fromUtf8(error.what()));
    }
    // Ended on success and failure alike, and before the controller is tested, so it cannot cancel
    // anything once the answer is in.
    limitTimer.reset();
    if (!self)
        co_return;

    // Failed checks count as well: this is the time of the last try, not of the last success.
    self->m_lastCheckedAt = self->clock().now();
    // m_release is left alone here, so a release found earlier can still be installed after a
    // failed check.
    if (!feed) {
        self->m_failure = UpdateFailure::check;
        self->setStage(UpdateStage::failed, UpdateText::checkFailed);
        self->scheduleRetry();
        co_return;
    }
    // A feed of up to 4 MiB is read on a worker, so that the window never waits for it.
    const QString word = feedWord(self->m_platform);
    // The worker owns the moved text and a copy of the word and touches nothing of the controller,
    // which may be gone before the parsing ends. From here on, feed holds a moved-from value.
    QFuture<std::optional<UpdateRelease>> reading = QtConcurrent::run([text = std::move(*feed), word] { return newestRelease(text, word); });
    std::optional<UpdateRelease> newest = co_await reading;
    if (!self)
        co_return;
    // A feed that was read ends the run of failures even when it offers nothing, so the next
    // failure waits one minute again.
    self->m_failureStreak = 0;
    self->m_retryTimer->stop();
    if (newest && self->m_installedVersion && compareVersions(newest->version, self->m_installedVersion->key()) == 1) {
        // A dismissed banner comes back only for another version; an hourly check that finds the
        // same one leaves it hidden.
        if (!self->m_release || self->m_release->version != newest->version)
            self->m_bannerDismissed = false;
        self->m_release = std::move(newest);
        self->setStage(UpdateStage::available, UpdateText::available);
    } else {
        // Covers an equal or older version, a feed without a fitting release and an unknown
        // installed version. With 2.3 installed and 2.3 in the feed, a release offered before is
        // dropped too.
        self->m_release.reset();
        self->setStage(UpdateStage::upToDate, UpdateText::upToDate);
    }
}

void DesktopUpdates::scheduleRetry()
{
    // 4 is the last index of kRetryDelaysMs and must follow its length. The delay is picked before
    // the count rises: the first failure gives 60000 ms, the fifth and later ones 1800000 ms.
    const int position = std::min(m_failureStreak, 4);
    m_retryTimer->startOnce(kRetryDelaysMs[position]);
    ++m_failureStreak;
}

QCoro::Task<> DesktopUpdates::runInstall(QPointer<DesktopUpdates> self)
{
    if (!self)
        co_return;
    if (self->m_platform == UpdatePlatform::macos) {
        if (isBusy(self->m_stage))
            co_return;
        // On macOS an install is a foreground check: the updater's reports drive the stages from
        // there, and the banner has done its work.
        self->m_bannerDismissed = true;
        auto checking = runCheck(self, false);
        co_await std::move(checking);
        co_return;
    }
    if (!installsFromFeed(self->m_platform) || isBusy(self->m_stage) || !self->m_release)
        co_return;

    // A copy, because the version and arguments are needed after waits during which the controller
    // and its m_release may disappear.
    const UpdateRelease release = *self->m_release;
    self->m_cancelRequested = false;
    self->m_failure.reset();
    self->m_progress = 0.0;
    self->setStage(UpdateStage::downloading, UpdateText::downloading(0.0));

    // Host, clock and the ending function are taken out now, since the clean-up and the quit below
    // run even when the controller is gone. The host and the clock must therefore outlive it.
    platform::InstallerHost* host = self->m_host;
    core::Clock* clock = &self->clock();
    const std::function<void()> endProgram = self->m_options.endProgram;
    const InstallerKind kind = installerKindOf(self->m_platform);
    DownloadSettings settings;
    settings.kind = kind;
    settings.publicKey = self->m_options.publicKey;
    settings.clock = clock;
    DownloadCallbacks callbacks;
    // A destroyed controller counts as a cancellation, so the download does not run on for nobody.
    callbacks.isCancelled = [self] { return !self || self->m_cancelRequested; };
    callbacks.progress = [self](qint64 received, qint64 total) {
        if (self)
            self->onProgress(received, total);
    };
    callbacks.verifying = [self] {
        if (!self)
            return;
        // Verifying has no percentage, so the progress is emptied before the stage is signalled.
        self->m_progress.reset();
        self->setStage(UpdateStage::verifying, UpdateText::verifying);
    };

    std::optional<QString> folder;
    std::exception_ptr failure;
    try {
        folder = host->makeDownloadFolder();
        auto downloading = downloadVerifiedRelease(self->httpClient(), *folder, callbacks, release, settings);
        const QString installer = co_await std::move(downloading);
        if (!self)
            co_return; // the folder stays for the next start's sweep
        self->setStage(UpdateStage::installing, UpdateText::installing);
        // Noted first: an installer that cannot start, or that never brings the program back at
        // this version, is known at the next start.
        host->noteAttempt(release.version);
        // Turns a failed launch into an install failure; as a plain exception it would end in the
        // last handler below and be shown as a network failure.
        try {
            host->launchInstaller(installer, allowedInstallerArguments(release.arguments(), kind));
        } catch (const std::exception& error) {
            throw UpdateException(UpdateFailure::install, QString::fromUtf8(error.what()));
        }
    } catch (...) {
        // Kept for later, so that the folder is removed first, with or without a controller, and
        // the kinds of failure are sorted out afterwards.
        failure = std::current_exception();
    }

    if (!failure) {
        qCInfo(lcUpdates) << "installer started for version" << release.version;
        // The stage stays at installing during this wait, which keeps a second install or a check
        // from starting. The controller is no longer used here.
        co_await core::delay(kQuitAfterLaunchMs, clock);
        if (endProgram)
            endProgram();
        co_return;
    }
    if (folder)
        host->deleteDownloadFolder(*folder);
    if (!self)
        co_return;
    self->m_progress.reset();
    try {
        std::rethrow_exception(failure);
    } catch (const UpdateCancelled&) {
        // Stopping is no failure: m_failure stays empty and the release is still offered.
        self->setStage(UpdateStage::available, UpdateText::stopped);
    } catch (const UpdateException& error) {
        qCWarning(lcUpdates) << error.text();
        self->m_failure = error.failure();
        self->setStage(UpdateStage::failed, UpdateText::failure(error.failure()));
    } catch (const std::exception& error) {
        qCWarning(lcUpdates) << "update failed:" << error.what();
        // The catch-all for exceptions that are not UpdateException, which includes one from
        // creating the download folder.
        self->m_failure = UpdateFailure::network;
        self->setStage(UpdateStage::failed, UpdateText::failure(UpdateFailure::network));
    }
}

void DesktopUpdates::onProgress(qint64 received, qint64 total)
{
    std::optional<double> fraction;
    if (total > 0)
        fraction = static_cast<double>(received) / static_cast<double>(total);
    // The views change at most once per whole percent.
    if (fraction && m_progress && wholePercent(*fraction) == wholePercent(*m_progress)) {
        // The exact value is stored without a signal. Of 1000 bytes, 421 and 429 both show 42, so
        // only a later report such as 435 reaches the views. A first report of 0 is silent too,
        // because runInstall() has already shown 0.
        m_progress = fraction;
        return;
    }
    // An unknown total always comes this way, as there is no percentage to compare.
    m_progress = fraction;
    setStage(UpdateStage::downloading, UpdateText::downloading(fraction));
}

QCoro::Task<> DesktopUpdates::runRetry(QPointer<DesktopUpdates> self)
{
    if (!self || !installsFromFeed(self->m_platform) || isBusy(self->m_stage))
        co_return;
    // The start-up checks may have failed, so the feed is asked once more; if it still offers
    // nothing, start-up ends and the program opens. A retry does not look at m_unfinishedAttempt,
    // because here the install was asked for.
    if (!self->m_release) {
        auto checking = runCheck(self, true);
        co_await std::move(checking);
        if (!self)
            co_return;
        if (!self->m_release) {
            self->finishStartup();
            co_return;
        }
    }
    auto installing = runInstall(self);
    co_await std::move(installing);
}

// ----- the platform's own updater (macOS hosts) -----------------------------------------------

QCoro::Task<> DesktopUpdates::startUpdater(QPointer<DesktopUpdates> self)
{
    bool started = false;
    try {
        // Thrown inside the try so that a missing updater, a refused address and an error from the
        // updater share one failure path.
        if (!self->m_updater)
            throw std::runtime_error("this host has no auto-updater");
        // The reports are connected before the first check, so that none of its answers is lost.
        self->connectUpdater();
        if (!isUpdateAddress(self->feedUri()))
            throw std::runtime_error("the update feed is not an https address");
        self->m_updater->setFeedUrl(self->feedUri());
        // Repeated checks come from m_hourlyTimer, which is started below after the first check.
        self->m_updater->setScheduledCheckInterval(0);
        self->m_checksEnabled = true;
        started = true;
    } catch (const std::exception& error) {
        qCWarning(lcUpdates) << "auto-updater not started:" << error.what();
    }
    if (!started) {
        self->m_failure = UpdateFailure::check;
        self->setStage(UpdateStage::failed, UpdateText::checkFailed);
        // Start-up ends despite the failure, so a broken updater does not keep the program from
        // opening.
        self->finishStartup();
        co_return;
    }
    auto checking = runCheck(self, true);
    co_await std::move(checking);
    if (self)
        self->m_hourlyTimer->startPeriodic(kHourlyMs);
}

void DesktopUpdates::connectUpdater()
{
    // The updater is not created here and may report after this controller is gone, so the
    // closures hold a QPointer instead of this.
    const QPointer<DesktopUpdates> self(this);
    platform::AutoUpdaterReports reports;
    reports.error = [self](const QString& message) {
        qCWarning(lcUpdates) << "auto-updater error:" << message;
        if (self)
            self->onUpdaterError();
    };
    reports.checking = [self] {
        // runCheck() has usually set this stage already; the test avoids a second signal and still
        // covers a check the updater begins itself.
        if (self && self->m_stage != UpdateStage::checking)
            self->setStage(UpdateStage::checking, QString());
    };
    reports.available = [self](const QString& displayVersion, const QString& version) {
        if (self)
            self->onUpdaterAvailable(displayVersion, version);
    };
    reports.notAvailable = [self] {
        if (!self)
            return;
        // An answer has come, so the watchdog must not fire later and end a start-up phase that is
        // still going on.
        self->m_watchdogTimer->stop();
        self->m_lastCheckedAt = self->clock().now();
        self->m_updaterVersion.reset();
        self->setStage(UpdateStage::upToDate, UpdateText::upToDate);
        self->finishStartup();
    };
    reports.downloaded = [self] {
        if (!self)
            return;
        // During start-up the install goes on unasked, and start-up stays pending until the
        // restart or until m_startupTimer fires. Later on, the version is only offered.
        if (self->m_startupPending)
            self->setStage(UpdateStage::installing, UpdateText::startupInstalling);
        else
            self->setStage(UpdateStage::available, UpdateText::available);
    };
    reports.willQuit = [self] {
        if (self)
            self->setStage(UpdateStage::installing, UpdateText::restarting);
    };
    m_updater->setReports(std::move(reports));
}

QCoro::Task<> DesktopUpdates::runUpdaterCheck(QPointer<DesktopUpdates> self, bool inBackground)
{
    // Started before the question, since an answer may arrive during the call and has to find a
    // running timer to stop. The end of the awaited call is not itself the answer: that comes
    // through the reports.
    self->m_watchdogTimer->startOnce(kWatchdogMs);
    bool failed = false;
    try {
        auto asking = self->m_updater->checkForUpdates(inBackground);
        co_await std::move(asking);
    } catch (...) {
        core::logDroppedFailure(u"updater check");
        // An exception is treated like a reported error, but only after the catch block and only
        // if the controller still exists.
        failed = true;
    }
    if (failed && self)
        self->onUpdaterError();
}

void DesktopUpdates::onUpdaterError()
{
    // A reported error and an exception from the same check may both come here; the second call
    // sets the same state again. An updater version already known is kept.
    m_watchdogTimer->stop();
    m_lastCheckedAt = clock().now();
    m_failure = UpdateFailure::check;
    setStage(UpdateStage::failed, UpdateText::checkFailed);
    finishStartup();
}

void DesktopUpdates::onUpdaterAvailable(const QString& displayVersion, const QString& version)
{
    m_watchdogTimer->stop();
    m_lastCheckedAt = clock().now();
    // The display version is preferred, and the plain one stands in when it is empty.
    const QString text = !displayVersion.isEmpty() ? displayVersion : version;
    if (!m_updaterVersion || *m_updaterVersion != text)
        m_bannerDismissed = false;
    m_updaterVersion = text;
    if (m_startupPending) {
        // Limits how long the download may hold up start-up. When it runs out, finishStartup()
        // opens the program and the download's later report leads to an offer instead of an
        // install.
        m_startupTimer->startOnce(kStartupWindowMs);
        setStage(UpdateStage::downloading, UpdateText::startupDownloading);
    } else {
        setStage(UpdateStage::available, UpdateText::available);
    }
}

void DesktopUpdates::onWatchdog()
{
    // Only a check still without an answer becomes a failure; another stage is left as it is.
    // Start-up ends either way, so a silent updater cannot block the program.
    if (m_stage == UpdateStage::checking)
        setStage(UpdateStage::failed, UpdateText::checkFailed);
    finishStartup();
}

} // namespace domain
