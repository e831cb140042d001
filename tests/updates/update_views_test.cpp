// What the user sees of the update: the start-up screen in the root view, the banner above the
// shell's pages, the dialog, and the settings hub's panel — driven by a real controller against a
// fake feed, read as a user reads them.

#include "domain/updates/desktop_updates.h"
#include "features/settings/settings_view.h"
#include "features/updates/update_parts.h"
#include "features/updates/update_startup_view.h"
#include "features/updates/update_views.h"

#include "base/async.h"
#include "base/preferences.h"
#include "cloud/workspace.h"
#include "domain/invite_links.h"
#include "features/signin/signin_view.h"
#include "net/http_client.h"
#include "platform/auto_updater.h"
#include "platform/installer_host.h"
#include "pos/client/pos_connection.h"
#include "shell/desktop_shell.h"
#include "shell/restaurant_app.h"
#include "ui/buttons.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"

#include "support/fake_cloud.h"
#include "support/fake_platform.h"
#include "support/net_fixtures.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "ui/ui_fixture.h"
#include "updates/update_fixture.h"

#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

using namespace testing_support;
using namespace updates_test;
using domain::DesktopUpdates;
using domain::UpdatePlatform;
using domain::UpdateStage;

namespace {

// Drives a real DesktopUpdates controller against a local HTTPS feed and reads the resulting
// widgets by key. offer() rewrites the feed text, make() builds a controller wired to the
// fixture's clock, installer host and signing key, and the test then runs a check and looks at the
// window through shown(), textOf() and buttonLabel(). The server's handlers read feedText and
// served when a request arrives, so both are changed under the mutex. Time moves only when a test
// advances the clock, which makes delays such as the pause before the program ends exact.
class UpdateViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::ensureTheme();
        // The handlers look up the feed and the package at each request instead of capturing a
        // copy, so a later offer() or a change to served takes effect without registering them
        // again.
        server.on("GET", "/updates/windows/appcast.xml", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::text(feedText.toStdString(), 200, "application/rss+xml");
        });
        server.on("GET", "/pkg/Velmora-Setup.exe", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::text(served.toStdString(), 200, "application/octet-stream");
        });
        // The feed starts with the very version that make() reports as installed, so a controller
        // finds nothing new until a test offers a higher one.
        offer(QStringLiteral("2.0.5"));
    }

    void TearDown() override
    {
        // The views go, then the waits the test's controller left on this clock (a retry, the
        // pause before the program ends after an installer started) run out while the fixture
        // they report to still lives.
        window.root.reset();
        clock.advance(DesktopUpdates::kHourlyMs);
    }

    // Replaces the whole feed with a single item. Length and signature are always taken from
    // package, not from served, so a test can damage what is downloaded while the feed still
    // describes the intact file.
    void offer(const QString& version, bool goodSignature = true, const QString& packageUrl = {})
    {
        FeedItem item;
        item.version = version;
        item.url = packageUrl.isEmpty() ? server.baseUrl() + QStringLiteral("/pkg/Velmora-Setup.exe") : packageUrl;
        item.length = package.size();
        // The bad signature is a well-formed one over the right bytes, made by a throwaway key. It
        // fails only because the controller holds the public half of the fixture's key.
        item.signature = goodSignature ? key.sign(package) : SigningKey().sign(package);
        // The markup is escaped so that it survives as text inside the XML description: the feed
        // parser turns it back into an HTML list, which the dialog shows as bullet lines.
        item.notes = QStringLiteral("&lt;ul&gt;&lt;li&gt;Hızlı sipariş&lt;/li&gt;&lt;li&gt;Yeni fiş&lt;/li&gt;&lt;/ul&gt;");
        // Signing is done before the lock is taken; the mutex covers only the text that the
        // server's threads read.
        std::lock_guard lock(mutex);
        feedText = appcast({item});
    }

    // Builds a controller that has not started yet: no request goes out until initialize() runs.
    // An empty feedBase means the fixture's own server; tests that need a stalled or unusable feed
    // pass another one. The controller keeps plain pointers to clock and host, so it must not
    // outlive the fixture.
    std::unique_ptr<DesktopUpdates> make(UpdatePlatform platform = UpdatePlatform::windows, const QString& feedBase = {})
    {
        DesktopUpdates::Options options;
        options.platform = platform;
        options.feedBase = feedBase.isEmpty() ? server.baseUrl() + QStringLiteral("/updates") : feedBase;
        options.readInstalledVersion = [] { return domain::InstalledVersion {QStringLiteral("2.0.5"), QStringLiteral("105")}; };
        // Counts instead of quitting, so a test can check that the program would have ended, and
        // that it happened once.
        options.endProgram = [this] { ++ended; };
        options.clock = &clock;
        options.host = &host;
        options.makeHttpClient = [] { return std::make_shared<net::HttpClient>(testClientOptions()); };
        options.publicKey = key.publicKey();
        return std::make_unique<DesktopUpdates>(std::move(options));
    }

    /// A controller past its start that knows of version 2.0.6.
    std::unique_ptr<DesktopUpdates> offering(const QString& packageUrl = {}, bool goodSignature = true)
    {
        // The order matters. initialize() runs while the feed still says 2.0.5, so the start
        // passes without an update; were 2.0.6 offered first, the start itself would download and
        // install it. The later check only reports the version and leaves the controller at
        // available.
        auto updates = make();
        runTask(updates->initialize());
        offer(QStringLiteral("2.0.6"), goodSignature, packageUrl);
        runTask(updates->check(false));
        EXPECT_EQ(updates->stage(), UpdateStage::available);
        return updates;
    }

    // Searches the whole tree below the root by object name and also returns hidden widgets,
    // unlike shown(). It gives null when no widget has both that name and that type.
    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        return window.root->findChild<T*>(key);
    }

    /// A widget of that key that a user can see now.
    QWidget* shown(const QString& key) const { return window.shown(key); }

    // Reads the text of a visible widget, trying each kind of text widget in turn. The result is
    // empty when the widget is missing, hidden or of another kind, so an empty result alone does
    // not tell these cases apart.
    QString textOf(const QString& key) const
    {
        QWidget* widget = shown(key);
        if (auto* label = qobject_cast<QLabel*>(widget))
            return label->text();
        if (auto* wrapped = qobject_cast<ui::WrappedText*>(widget))
            return wrapped->text();
        if (auto* elided = qobject_cast<ui::ElidedLabel*>(widget))
            return elided->text();
        return {};
    }

    // Gives an empty string for a button that is missing, hidden or not an AppButton, so comparing
    // with a label also checks that the user can see the button.
    QString buttonLabel(const QString& key) const
    {
        auto* button = qobject_cast<ui::AppButton*>(shown(key));
        return button ? button->label() : QString();
    }

    /// Saves what the window shows for review, beside the test program (build/tests).
    void review(const QString& name) const
    {
        // Every pending show and layout first, so the picture is what a user would see.
        window.settle(15);
        // Only the grab is checked; the saved picture is for a person to look at and is compared
        // with nothing.
        const QImage image = window.root->grab().toImage();
        EXPECT_FALSE(image.isNull());
        image.save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ui-update-") + name + QStringLiteral(".png")));
    }

    // Clicks as a user could: the button has to be visible and enabled. The window is settled
    // afterwards, so callers can read the new state at once. A failed ASSERT leaves this helper,
    // not the test that called it.
    void press(const QString& key)
    {
        QWidget* button = shown(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        ASSERT_TRUE(button->isEnabled()) << key.toStdString();
        uitest::click(button);
        window.settle();
    }

    // Declared ahead of the server and the window, so it is destroyed after them.
    TestClock clock;
    SigningKey key;
    QTemporaryDir dir;
    // Takes its path from dir, which therefore has to be declared before it.
    testing_support::FakeInstallerHost host {QDir(dir.path()).filePath(QStringLiteral("updates"))};
    // What the server's handlers read is declared before the server, so that it outlives the
    // server's threads (members are destroyed in reverse order).
    QByteArray package = packageBytes(120000);
    // What the server sends, at first the same bytes as package. Tests alter this copy to fake a
    // damaged download; package stays the signed reference.
    QByteArray served = package;
    std::mutex mutex;
    QString feedText;
    int ended = 0;
    FakeHttpServer server {FakeHttpServer::Mode::Https};
    uitest::Window window;
};

} // namespace

// Putting the banner away applies to the version it offered: finding 2.0.6 a second time must not
// bring it back.
TEST_F(UpdateViews, BannerOffersTheNewVersionUntilPutAway)
{
    auto updates = make();
    runTask(updates->initialize());
    auto* banner = new features::updates::UpdateBanner(*updates);
    // Adding the banner to the layout makes the page its parent, so it is deleted with the window
    // and the test never deletes it.
    window.page->layout()->addWidget(banner);
    window.settle();
    EXPECT_EQ(shown(QStringLiteral("update-banner")), nullptr); // nothing is offered

    offer(QStringLiteral("2.0.6"));
    runTask(updates->check(false));
    window.settle();
    ASSERT_NE(shown(QStringLiteral("update-banner")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("update-banner-text")), QStringLiteral("Yeni sürüm hazır: 2.0.6"));
    EXPECT_EQ(buttonLabel(QStringLiteral("update-banner-later")), QStringLiteral("Sonra"));
    EXPECT_EQ(buttonLabel(QStringLiteral("update-banner-install")), QStringLiteral("Güncelle"));

    press(QStringLiteral("update-banner-later"));
    EXPECT_EQ(shown(QStringLiteral("update-banner")), nullptr);
    runTask(updates->check(true)); // an hourly check finds the same version again
    window.settle();
    EXPECT_EQ(shown(QStringLiteral("update-banner")), nullptr);
}

// On macOS the outcomes come from the platform's updater, so the test reports them by hand through
// the fake: first that there is no update, then one with an empty version.
TEST_F(UpdateViews, BannerWithoutAVersionTextSaysOnlyThatOneIsReady)
{
    // Created before the controller, so it is also destroyed after it.
    testing_support::FakeAutoUpdater updater;
    auto updates = make(UpdatePlatform::macos);
    runTask(updates->initialize());
    updater.reports.notAvailable();
    auto* banner = new features::updates::UpdateBanner(*updates);
    window.page->layout()->addWidget(banner);
    updater.reports.available(QString(), QString());
    window.settle();
    EXPECT_EQ(textOf(QStringLiteral("update-banner-text")), QStringLiteral("Yeni sürüm hazır."));
    // On macOS the banner's button asks the platform's updater, without a dialog.
    press(QStringLiteral("update-banner-install"));
    EXPECT_EQ(updater.checks.back(), false);
    EXPECT_EQ(window.navigator->findRoute(QStringLiteral("update-dialog")), nullptr);
}

// Follows one update from offer to installer. The feed comes from the fixture's server but the
// package from a ScriptedServer, which sends nothing by itself; the test can therefore stop the
// download at 0 and at 50 percent and read the dialog there.
TEST_F(UpdateViews, DialogShowsTheChangeThenOnlyCancelWhileDownloadingThenNothing)
{
    ScriptedServer packages;
    auto updates = offering(packages.url(QStringLiteral("/Velmora-Setup.exe")));
    auto* banner = new features::updates::UpdateBanner(*updates);
    window.page->layout()->addWidget(banner);
    window.settle();
    press(QStringLiteral("update-banner-install"));
    ui::Route* route = window.navigator->findRoute(QStringLiteral("update-dialog"));
    ASSERT_NE(route, nullptr);

    EXPECT_EQ(textOf(QStringLiteral("dialog-title")), QStringLiteral("Yeni Sürüm Hazır"));
    // The installed chip joins version and build number, 2.0.5 and 105. The offered one shows the
    // version alone, as the feed item carries no build.
    EXPECT_EQ(find<features::updates::VersionChip>(QStringLiteral("update-version-installed"))->text(), QStringLiteral("2.0.5 (105)"));
    EXPECT_EQ(find<features::updates::VersionChip>(QStringLiteral("update-version-offered"))->text(), QStringLiteral("2.0.6"));
    EXPECT_EQ(textOf(QStringLiteral("update-notes")), QStringLiteral("• Hızlı sipariş\n• Yeni fiş"));
    review(QStringLiteral("dialog"));
    EXPECT_EQ(textOf(QStringLiteral("update-info")),
              QStringLiteral("Güncelleme indirildikten sonra uygulama kapanır ve yeni sürümle yeniden açılır. Kaydetmediğiniz bir iş varsa önce "
                             "kaydedin."));
    EXPECT_EQ(buttonLabel(QStringLiteral("update-dialog-later")), QStringLiteral("Sonra"));
    EXPECT_EQ(buttonLabel(QStringLiteral("update-dialog-install")), QStringLiteral("Şimdi güncelle"));
    EXPECT_EQ(shown(QStringLiteral("update-dialog-cancel")), nullptr);

    press(QStringLiteral("update-dialog-install"));
    // The request has arrived but no answer has been written, which holds the download at 0
    // percent for the checks below.
    ASSERT_TRUE(waitUntil([&] { return packages.requestCount() == 1; }));
    window.settle();
    EXPECT_EQ(textOf(QStringLiteral("update-status")), QStringLiteral("İndiriliyor… %0"));
    EXPECT_NE(shown(QStringLiteral("update-progress-bar")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("update-notes")), nullptr);
    EXPECT_EQ(buttonLabel(QStringLiteral("update-dialog-cancel")), QStringLiteral("Vazgeç"));
    EXPECT_EQ(shown(QStringLiteral("update-dialog-later")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("update-dialog-install")), nullptr);
    // The banner follows too: the status, no buttons.
    EXPECT_EQ(textOf(QStringLiteral("update-banner-text")), QStringLiteral("İndiriliyor… %0"));
    EXPECT_EQ(shown(QStringLiteral("update-banner-install")), nullptr);
    // Busy: Escape does not close it.
    QTest::keyClick(route->view(), Qt::Key_Escape);
    // A route that refuses to close makes maybePop() return false, so a back action cannot hide a
    // download that is still running.
    EXPECT_FALSE(window.navigator->maybePop());
    EXPECT_TRUE(route->isOpen());

    // The head announces all 120000 bytes and the first piece holds 60000 of them, so progress
    // becomes 60000 / 120000 = 0.5, shown as %50.
    packages.head(package.size());
    packages.write(package.left(60000));
    ASSERT_TRUE(waitUntil([&] { return updates->progress().value_or(0) >= 0.5; }));
    window.settle();
    EXPECT_EQ(textOf(QStringLiteral("update-status")), QStringLiteral("İndiriliyor… %50"));
    review(QStringLiteral("dialog-downloading"));

    // The second half completes the package. Only then can its signature be checked and the
    // installer started, which moves the stage to installing.
    packages.write(package.mid(60000));
    ASSERT_TRUE(waitUntil([&] { return updates->stage() == UpdateStage::installing; }));
    window.settle();
    EXPECT_EQ(textOf(QStringLiteral("update-status")), QStringLiteral("Kuruluyor… Uygulama birazdan yeniden açılacak."));
    EXPECT_EQ(shown(QStringLiteral("update-progress-bar")), nullptr); // the mark, not the bar
    EXPECT_EQ(shown(QStringLiteral("update-dialog-cancel")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("update-dialog-later")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("update-dialog-install")), nullptr);
    // Installing is as busy as downloading: there is no button left, and the dialog cannot be
    // popped.
    EXPECT_FALSE(window.navigator->maybePop());
    ASSERT_EQ(host.launches.size(), 1u);
    // The installer has already been launched, but the program ends only after a pause on the
    // test's clock; 600 ms is enough to pass it.
    clock.advance(600);
    EXPECT_EQ(ended, 1);
}

// The package itself is intact but signed by a foreign key, so the download succeeds and
// verification fails.
TEST_F(UpdateViews, DialogAfterAFailureOffersRetryAndClose)
{
    auto updates = offering({}, false);
    // Started without waiting for it, because the test has to press the dialog's buttons while it
    // is open.
    core::fireAndForget(features::updates::showUpdateDialog(window.page, updates.get()));
    window.settle();
    press(QStringLiteral("update-dialog-install"));
    ASSERT_TRUE(waitUntil([&] { return updates->stage() == UpdateStage::failed; }));
    window.settle();
    EXPECT_EQ(textOf(QStringLiteral("dialog-title")), QStringLiteral("Güncelleme Tamamlanamadı"));
    EXPECT_EQ(textOf(QStringLiteral("update-status")), QStringLiteral("Güncelleme doğrulanamadı."));
    EXPECT_NE(shown(QStringLiteral("update-status-box")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("update-info")), nullptr);
    EXPECT_EQ(buttonLabel(QStringLiteral("update-dialog-later")), QStringLiteral("Kapat"));
    EXPECT_EQ(buttonLabel(QStringLiteral("update-dialog-install")), QStringLiteral("Tekrar dene"));
    // The essential check: a package whose signature does not match never reaches the installer.
    EXPECT_TRUE(host.launches.empty());
    review(QStringLiteral("dialog-failed"));

    press(QStringLiteral("update-dialog-later"));
    EXPECT_EQ(window.navigator->findRoute(QStringLiteral("update-dialog")), nullptr);
    // Closing the dialog after a failure counts as putting the update away, so the banner does not
    // return for it.
    EXPECT_TRUE(updates->bannerDismissed());
}

// The feed still holds the installed version 2.0.5, so the dialog opens with nothing to offer.
TEST_F(UpdateViews, DialogWithoutAnOfferedVersionHasNoVersionRowOrUpdateButton)
{
    auto updates = make();
    runTask(updates->initialize());
    core::fireAndForget(features::updates::showUpdateDialog(window.page, updates.get()));
    window.settle();
    EXPECT_EQ(shown(QStringLiteral("update-version-offered")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("update-dialog-install")), nullptr);
    EXPECT_EQ(buttonLabel(QStringLiteral("update-dialog-later")), QStringLiteral("Sonra"));
    // Not busy: Escape closes it.
    EXPECT_TRUE(window.navigator->maybePop());
}

TEST_F(UpdateViews, PanelShowsTheLastCheckAndItsButton)
{
    // The clock starts at 09:00 UTC and moves 7 * 60 * 1000 = 420000 ms, to 09:07. The panel shows
    // 12:07 because it prints the time three hours ahead of UTC. This comes before initialize(),
    // whose check takes its time from this clock.
    clock.advance(7 * 60 * 1000); // 2025-03-05T09:07:00Z
    auto updates = make();
    runTask(updates->initialize());
    auto* panel = new features::updates::UpdatePanel(*updates);
    window.page->layout()->addWidget(panel);
    window.settle();
    EXPECT_EQ(textOf(QStringLiteral("update-panel-version")), QStringLiteral("Sürüm 2.0.5 (105)"));
    EXPECT_EQ(textOf(QStringLiteral("update-panel-status")), QStringLiteral("Uygulama güncel."));
    EXPECT_EQ(textOf(QStringLiteral("update-panel-checked")), QStringLiteral("Son kontrol: 5 Mart 12:07"));
    EXPECT_EQ(buttonLabel(QStringLiteral("update-panel-button")), QStringLiteral("Güncellemeleri Kontrol Et"));

    offer(QStringLiteral("2.0.6"));
    // The same button does two jobs: with nothing offered it runs a check, and once a version is
    // available it opens the dialog, as the second press shows.
    press(QStringLiteral("update-panel-button"));
    ASSERT_TRUE(waitUntil([&] { return updates->stage() == UpdateStage::available; }));
    window.settle();
    EXPECT_EQ(textOf(QStringLiteral("update-panel-status")), QStringLiteral("Yeni sürüm hazır: 2.0.6"));
    EXPECT_EQ(buttonLabel(QStringLiteral("update-panel-button")), QStringLiteral("Güncelle"));
    press(QStringLiteral("update-panel-button"));
    EXPECT_NE(window.navigator->findRoute(QStringLiteral("update-dialog")), nullptr);
}

TEST_F(UpdateViews, PanelButtonIsOffWhereChecksCannotRun)
{
    // With this plain http feed base the controller finishes its start without being able to
    // check: the status says so, the button is disabled and no time of a last check appears.
    auto updates = make(UpdatePlatform::windows, QStringLiteral("http://updates.example/divavuda"));
    runTask(updates->initialize());
    auto* panel = new features::updates::UpdatePanel(*updates);
    window.page->layout()->addWidget(panel);
    window.settle();
    EXPECT_EQ(textOf(QStringLiteral("update-panel-status")), QStringLiteral("Güncellemeler kontrol edilemedi."));
    // The button is looked at directly because press() would fail on a disabled one.
    QWidget* button = shown(QStringLiteral("update-panel-button"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(textOf(QStringLiteral("update-panel-checked")), QString()); // never checked
}

TEST_F(UpdateViews, StartupScreenOffersToSkipAfterTenSeconds)
{
    // A check that hangs: the screen waits, its skip button hidden for 10 s.
    FakeHttpServer slow(FakeHttpServer::Mode::Https);
    // The gate holds the handler on the server's thread until the test opens it, and waiting()
    // tells how many requests are held.
    auto gate = slow.gate();
    slow.on("GET", "/updates/windows/appcast.xml", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::text("", 500);
    });
    auto updates = make(UpdatePlatform::windows, slow.baseUrl() + QStringLiteral("/updates"));
    auto* view = new features::updates::UpdateStartupView(*updates);
    window.page->layout()->addWidget(view);
    // Started rather than run to its end: initialize() cannot finish while the gate is closed, so
    // waiting for it here would block the test.
    Started start(updates->initialize());
    // The request has to be held by the server before the clock moves, so that the check is really
    // under way while the ten seconds pass.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    window.settle();
    EXPECT_EQ(textOf(QStringLiteral("startup-update-title")), QStringLiteral("Velmora Divavuda"));
    EXPECT_EQ(view->statusText(), QString()); // checking: no status line
    EXPECT_EQ(shown(QStringLiteral("startup-update-skip")), nullptr);
    // 9999 ms is the last moment without the button; one more makes 10000 and reveals it. The pair
    // pins the exact limit.
    clock.advance(9999);
    window.settle();
    EXPECT_EQ(shown(QStringLiteral("startup-update-skip")), nullptr);
    clock.advance(1);
    window.settle();
    // Checking is not busy for this screen: the skip button appears.
    ASSERT_NE(shown(QStringLiteral("startup-update-skip")), nullptr);
    press(QStringLiteral("startup-update-skip"));
    // Skipping ends the start-up wait at once, although the request is still unanswered.
    EXPECT_FALSE(updates->startupPending());
    // Releases the held handler before slow goes out of scope. Its status 500 then ends the check
    // as failed, and waiting for that lets the check finish while the test's locals still exist.
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return updates->stage() == UpdateStage::failed; }));
}

TEST_F(UpdateViews, StartupScreenShowsAFailedInstallWithRetryAndContinue)
{
    // Offered before initialize(), so the start itself downloads and tries to install it.
    offer(QStringLiteral("2.0.6"));
    {
        std::lock_guard lock(mutex);
        // Flips the lowest bit of one byte: packageBytes() puts (500 * 131 + 7) & 0xFF = 0xE3
        // there, and it becomes 0xE2. The size stays 120000, so only the signature can reveal the
        // change. Writing to served detaches it from package, which keeps its bytes.
        served[500] = static_cast<char>(served[500] ^ 1); // the package does not verify
    }
    auto updates = make();
    auto* view = new features::updates::UpdateStartupView(*updates);
    window.page->layout()->addWidget(view);
    runTask(updates->initialize());
    window.settle();
    // A failed install does not let the program through by itself; the start stays pending until
    // the user chooses.
    EXPECT_TRUE(updates->startupPending());
    EXPECT_EQ(view->statusText(), QStringLiteral("Güncelleme doğrulanamadı."));
    EXPECT_EQ(buttonLabel(QStringLiteral("startup-update-retry")), QStringLiteral("Tekrar dene"));
    EXPECT_EQ(buttonLabel(QStringLiteral("startup-update-continue")), QStringLiteral("Şimdilik devam et"));
    EXPECT_EQ(shown(QStringLiteral("startup-update-skip")), nullptr);
    EXPECT_TRUE(host.launches.empty());
    review(QStringLiteral("startup-failed"));

    // Continue leaves the update for later.
    press(QStringLiteral("startup-update-continue"));
    EXPECT_FALSE(updates->startupPending());
}

TEST_F(UpdateViews, StartupRetryInstallsTheKnownRelease)
{
    offer(QStringLiteral("2.0.6"));
    {
        std::lock_guard lock(mutex);
        // Sends 1000 bytes where the feed announces 120000. The user sees the same message as for
        // a wrong signature.
        served = package.left(1000); // a broken download
    }
    auto updates = make();
    auto* view = new features::updates::UpdateStartupView(*updates);
    window.page->layout()->addWidget(view);
    runTask(updates->initialize());
    window.settle();
    EXPECT_EQ(view->statusText(), QStringLiteral("Güncelleme doğrulanamadı."));
    {
        std::lock_guard lock(mutex);
        // Only the download is repaired; the feed is unchanged, so the retry concerns the release
        // already found.
        served = package;
    }
    press(QStringLiteral("startup-update-retry"));
    ASSERT_TRUE(waitUntil([&] { return updates->stage() == UpdateStage::installing; }));
    window.settle();
    EXPECT_EQ(view->statusText(), QStringLiteral("Kuruluyor… Uygulama birazdan yeniden açılacak."));
    EXPECT_EQ(shown(QStringLiteral("startup-update-retry")), nullptr);
    EXPECT_EQ(host.launches.size(), 1u);
    // The start stays pending while the installer takes over, so the program does not open just
    // before it is ended.
    EXPECT_TRUE(updates->startupPending());
}

TEST_F(UpdateViews, StartupScreenOffersAnInstallThatDidNotComeBackInsteadOfStartingItAgain)
{
    // The noted attempt is for 2.0.6 while the installed version is still 2.0.5, which is how the
    // controller sees that the install did not come back. It has to be noted before initialize()
    // runs.
    host.noteAttempt(QStringLiteral("2.0.6")); // an earlier run started it; this one is still 2.0.5
    offer(QStringLiteral("2.0.6"));
    auto updates = make();
    auto* view = new features::updates::UpdateStartupView(*updates);
    window.page->layout()->addWidget(view);
    runTask(updates->initialize());
    window.settle();
    EXPECT_TRUE(updates->startupPending());
    EXPECT_EQ(view->statusText(), QStringLiteral("Kurulum başlatılamadı."));
    EXPECT_EQ(buttonLabel(QStringLiteral("startup-update-retry")), QStringLiteral("Tekrar dene"));
    EXPECT_EQ(buttonLabel(QStringLiteral("startup-update-continue")), QStringLiteral("Şimdilik devam et"));
    // Nothing is launched automatically after such an attempt; otherwise an installer that keeps
    // failing would be started again at every start. Only the user's retry below launches it.
    EXPECT_TRUE(host.launches.empty());
    review(QStringLiteral("startup-not-back"));

    press(QStringLiteral("startup-update-retry"));
    ASSERT_TRUE(waitUntil([&] { return updates->stage() == UpdateStage::installing; }));
    window.settle();
    EXPECT_EQ(view->statusText(), QStringLiteral("Kuruluyor… Uygulama birazdan yeniden açılacak."));
    EXPECT_EQ(host.launches.size(), 1u);
}

// ----- in the application -----------------------------------------------------------------------

TEST_F(UpdateViews, RootViewShowsTheStartupScreenThenTheShellWithBannerAndSettingsPanel)
{
    // Sets up a signed-in restaurant owner, so that the root view goes on to the shell once the
    // update check lets it.
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    SessionFields fields;
    Json session = FakeCloud::session(fields);
    session["user"]["restaurantStaffRole"] = "OWNER";
    cloud.signIn(session);
    cloud.serveQuietRestaurant();
    cloud.onJson("GET", "/auth/me", wrap(session["user"]));
    auto events = cloud.server.stream("/v1/realtime/events");

    FakeHttpServer slow(FakeHttpServer::Mode::Https);
    auto gate = slow.gate();
    slow.on("GET", "/updates/windows/appcast.xml", [&](const RecordedRequest&) {
        // Waits before taking the lock, so a held request does not keep the mutex from the test's
        // own thread.
        gate->wait();
        std::lock_guard lock(mutex);
        return FakeResponse::text(feedText.toStdString(), 200, "application/rss+xml");
    });
    auto updates = make(UpdatePlatform::windows, slow.baseUrl() + QStringLiteral("/updates"));
    core::MemoryPreferences prefs;
    domain::InviteLinks links;
    shell::RestaurantApp::Options options;
    options.preferences = &prefs;
    options.updates = updates.get();
    // Leaves out the proxy settings of the computer running the tests, which could otherwise
    // divert requests meant for the local server.
    options.shell.workspace.eventClientFactory = [] {
        net::HttpClientOptions plain;
        plain.useEnvironmentProxy = false;
        return std::make_shared<net::HttpClient>(plain);
    };
    options.shell.posConnection = [](core::Preferences&, pos::client::PosWorkspace*, QObject* parent) {
        return static_cast<pos::client::PosConnectionView*>(new pos::client::FixedPosConnectionView(parent));
    };
    auto* app = new shell::RestaurantApp(*cloud.api, links, std::move(options));
    window.page->layout()->addWidget(app);
    ASSERT_TRUE(waitUntil([&] { return app->booted(); }));
    window.settle();
    // The update check holds the start: its screen comes before the shell.
    ASSERT_NE(qobject_cast<features::updates::UpdateStartupView*>(app->firstScreen()), nullptr);
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    // The feed still says 2.0.5 when the gate opens, so the check finds nothing and the shell
    // follows without a banner. The gate stays open for the later check.
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return app->shell() != nullptr; }));
    shell::DesktopShell* shell = app->shell();
    ASSERT_TRUE(waitUntil([&] { return shell->workspace().restaurant().loaded(); }));
    window.settle();
    EXPECT_EQ(shown(QStringLiteral("update-banner")), nullptr);

    // A newer version found by a later check: the banner appears above the page.
    offer(QStringLiteral("2.0.6"));
    runTask(updates->check(true));
    window.settle();
    EXPECT_EQ(textOf(QStringLiteral("update-banner-text")), QStringLiteral("Yeni sürüm hazır: 2.0.6"));
    review(QStringLiteral("shell-banner"));

    // The settings page holds the panel, kept through the page's redraws.
    runTask(shell->go(domain::ShellDestination::settings));
    window.settle();
    QWidget* row = shown(QStringLiteral("settings-row-updates"));
    ASSERT_NE(row, nullptr);
    // A QPointer turns null when its widget is deleted, so the check after the refresh proves that
    // this same panel survived and was not built anew.
    QPointer<QWidget> panel = row->findChild<QWidget*>(QStringLiteral("update-panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(textOf(QStringLiteral("update-panel-status")), QStringLiteral("Yeni sürüm hazır: 2.0.6"));
    runTask(shell->workspace().refresh());
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("settings-row-version")) != nullptr; }));
    EXPECT_FALSE(panel.isNull());
    EXPECT_TRUE(panel->isVisibleTo(window.root.get()));
    // The version row reads the installed version as the checker read it.
    auto* version = qobject_cast<features::settings::SettingsRow*>(shown(QStringLiteral("settings-row-version")));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->value(), QStringLiteral("2.0.5 (105)"));
    // Scrolls the panel into view for the saved picture only; the checks above do not depend on
    // it.
    if (auto* scroll = window.root->findChild<QScrollArea*>(QStringLiteral("settings-content")))
        scroll->ensureWidgetVisible(panel);
    review(QStringLiteral("settings-panel"));
    // Deleted here because the app uses updates, prefs, links and cloud, which are locals of this
    // test and would be gone by the time TearDown deletes the window.
    delete app;
    window.settle();
}

TEST_F(UpdateViews, RootViewShowsTheInstallAtStartThenTheProgramEnds)
{
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    // Offered before the app exists. The test never calls initialize() itself: the app starts the
    // controller it was given, and the start installs the release.
    offer(QStringLiteral("2.0.6"));
    auto updates = make();
    core::MemoryPreferences prefs;
    domain::InviteLinks links;
    shell::RestaurantApp::Options options;
    options.preferences = &prefs;
    options.updates = updates.get();
    auto* app = new shell::RestaurantApp(*cloud.api, links, std::move(options));
    window.page->layout()->addWidget(app);
    ASSERT_TRUE(waitUntil([&] { return app->booted(); }));
    ASSERT_TRUE(waitUntil([&] { return updates->stage() == UpdateStage::installing; }));
    window.settle();
    // The start-up screen says what happens while the installer takes over.
    auto* screen = qobject_cast<features::updates::UpdateStartupView*>(app->firstScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisibleTo(window.root.get()));
    EXPECT_EQ(screen->statusText(), QStringLiteral("Kuruluyor… Uygulama birazdan yeniden açılacak."));
    EXPECT_EQ(host.launches.size(), 1u);
    review(QStringLiteral("startup-installing"));
    // Advances by exactly the pause that follows a launch, so the program's end has to come
    // neither later nor more than once.
    clock.advance(DesktopUpdates::kQuitAfterLaunchMs);
    EXPECT_EQ(ended, 1);
    delete app;
    window.settle();
}

TEST_F(UpdateViews, AProgramReopenedByItsInstallerWithoutAKeptSignInSaysWhyOnTheSignInPage)
{
    // The last run started the installer of 2.0.5, this very version: the install came back. The
    // computer keeps no sign-in (no secret store), so the program opens on the sign-in page.
    host.noteAttempt(QStringLiteral("2.0.5"));
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    auto updates = make();
    core::MemoryPreferences prefs;
    domain::InviteLinks links;
    shell::RestaurantApp::Options options;
    options.preferences = &prefs;
    options.updates = updates.get();
    auto* app = new shell::RestaurantApp(*cloud.api, links, std::move(options));
    window.page->layout()->addWidget(app);
    // The start-up check of the feed holds the first screen until it has answered.
    ASSERT_TRUE(waitUntil(
        [&] { return app->booted() && updates->reopenedAfterInstall() && qobject_cast<features::signin::LoginView*>(app->firstScreen()); }));
    window.settle();
    auto* login = qobject_cast<features::signin::LoginView*>(app->firstScreen());
    ASSERT_NE(login, nullptr);
    auto* banner = qobject_cast<ui::InlineBanner*>(shown(QStringLiteral("login-error")));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text(), QStringLiteral("Oturumunuz kapandı. Yeniden giriş yapın."));
    // The note is cleared once it has been reported, so the next ordinary start does not take
    // itself for a return from an installer.
    EXPECT_FALSE(host.attemptedVersion().has_value()) << "the attempt is settled once";
    delete app;
    window.settle();
}
