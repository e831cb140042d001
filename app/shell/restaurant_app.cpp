#include "shell/restaurant_app.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/preferences.h"
#include "base/timer.h"
#include "cloud/api.h"
#include "domain/invite_links.h"
#include "domain/updates/desktop_updates.h"
#include "features/notification_settings/notification_settings_view.h"
#include "features/registration/restaurant_registration_view.h"
#include "features/signin/registration_hook.h"
#include "features/signin/signin_view.h"
#include "features/updates/update_startup_view.h"
#include "platform/host_os.h"
#include "shell/alert_host.h"
#include "ui/clear_layout.h"
#include "ui/first_frame.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/popup_menu.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QVBoxLayout>

namespace shell {

namespace {
const char* const kGenerationProperty = "sessionGeneration";

/// The sign-up wizard behind the sign-in screen's "Ücretsiz üye ol" and invite links.
QWidget* makeRegistrationWizard(cloud::Api& api, features::signin::RegistrationClose close, std::optional<QString> inviteCode)
{
    return new features::registration::RestaurantRegistrationView(api, std::move(close), std::move(inviteCode));
}
} // namespace

RestaurantApp::RestaurantApp(cloud::Api& api, domain::InviteLinks& links, QWidget* parent)
    : RestaurantApp(api, links, Options {}, parent)
{
}

RestaurantApp::RestaurantApp(cloud::Api& api, domain::InviteLinks& links, Options options, QWidget* parent)
    : QWidget(parent)
    , m_api(&api)
    , m_links(&links)
    , m_preferences(options.preferences ? *options.preferences : core::Preferences::current())
    , m_updates(options.updates)
    , m_shellOptions(std::move(options.shell))
    , m_seenGeneration(api.generation())
{
    // Pop-up menus opened anywhere in the application stay in its accessible tree, under it.
    ui::exposePopupMenus(this);
    setObjectName(QStringLiteral("restaurant-app"));
    // The sign-in screen opens the sign-up wizard through its hook (a maker a test installed
    // first stays).
    if (!features::signin::registrationViewMaker())
        features::signin::setRegistrationViewMaker(makeRegistrationWizard);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_navigator = new ui::Navigator();
    // Toasts outermost, then the delivery alert cards, both above every route.
    m_toasts = new ui::ToastHost(new AlertHost(m_navigator));
    column->addWidget(m_toasts);

    m_firstPage = new QWidget();
    m_firstPage->setObjectName(QStringLiteral("root-page"));
    m_firstPage->setAutoFillBackground(true);
    QPalette background = m_firstPage->palette();
    background.setColor(QPalette::Window, ui::palette::page);
    m_firstPage->setPalette(background);
    m_firstColumn = new QVBoxLayout(m_firstPage);
    m_firstColumn->setContentsMargins(0, 0, 0, 0);
    m_navigator->push(m_firstPage, {ui::RouteKind::page, QStringLiteral("/")});

    connect(&api, &cloud::Api::sessionChanged, this, [this] { sessionChanged(); });
    if (m_updates)
        connect(m_updates, &domain::DesktopUpdates::changed, this, [this] { rebuild(); });
    rebuild();
    core::fireAndForget(boot(QPointer<RestaurantApp>(this), m_api), QStringLiteral("session restore"));

    // Push handling: started here, active on phone hosts only.
    m_push = new domain::RestaurantPush(api, m_preferences, std::move(options.push), this);
    const QPointer<RestaurantApp> self(this);
    m_push->setPromptAction([self]() { return showPushPrompt(self); });
    m_push->start();
}

RestaurantApp::~RestaurantApp()
{
    m_push->dispose();
}

QCoro::Task<void> RestaurantApp::showPushPrompt(QPointer<RestaurantApp> self)
{
    // After the current frame.
    co_await core::delay(0);
    if (!self || !self->m_navigator || !self->m_api || !self->m_api->signedIn() || !self->m_push)
        co_return;
    ui::RouteOptions options;
    options.kind = ui::RouteKind::page;
    options.name = QStringLiteral("push-permission");
    ui::Route* route = self->m_navigator->push(new features::notification_settings::PushPermissionView(*self->m_push), std::move(options));
    co_await route->result();
}

QCoro::Task<void> RestaurantApp::boot(QPointer<RestaurantApp> self, QPointer<cloud::Api> api)
{
    std::optional<QString> error;
    try {
        if (api) {
            auto task = api->restore();
            co_await std::move(task);
        }
    } catch (...) {
        core::logDroppedFailure(u"session restore");
        error = kRestoreFailed;
    }
    if (self)
        self->finishBoot(std::move(error));
}

void RestaurantApp::finishBoot(std::optional<QString> error)
{
    m_restoreError = std::move(error);
    m_booted = true;
    rebuild();
    // The update checker starts once the session is back and the first frame is out, without
    // being waited for.
    if (m_updates && platform::isDesktopHost()) {
        ui::afterFirstFrame(this, [this] {
            if (m_updates)
                core::fireAndForget(m_updates->initialize(), QStringLiteral("update start-up"));
        });
    }
}

void RestaurantApp::sessionChanged()
{
    if (!m_api)
        return;
    if (m_api->generation() != m_seenGeneration) {
        m_seenGeneration = m_api->generation();
        // A new or ended session leaves nothing of the old one open above the first page.
        m_navigator->popToFirst();
    }
    rebuild();
}

void RestaurantApp::rebuild()
{
    if (!m_api)
        return;
    if (!m_booted) {
        if (!m_screen)
            setScreen(new ui::VelmoraLoadingView(64));
        return;
    }
    // While the update checker holds the start, its screen comes first.
    if (m_updates && m_updates->startupPending()) {
        if (!qobject_cast<features::updates::UpdateStartupView*>(m_screen.data()))
            setScreen(new features::updates::UpdateStartupView(*m_updates));
        return;
    }
    if (!m_api->signedIn()) {
        if (auto* login = qobject_cast<features::signin::LoginView*>(m_screen.data()))
            login->setStartupMessage(signInNote());
        else
            setScreen(new features::signin::LoginView(*m_api, signInNote(), m_links ? *m_links : domain::InviteLinks::instance()));
        return;
    }
    // A session opened: the note about the stored session that could not be opened is moot, and
    // so is the one about a session an update's restart did not keep.
    m_restoreError.reset();
    m_signedInThisRun = true;
    const QVariant shownGeneration = m_screen ? m_screen->property(kGenerationProperty) : QVariant();
    if (shownGeneration.isValid() && shownGeneration.toULongLong() == m_api->generation())
        return;
    // Keyed by the session generation: a new session never reuses the shell of an old one.
    auto* page = new DesktopShell(*m_api, m_updates, m_preferences, m_shellOptions);
    page->setProperty(kGenerationProperty, QVariant::fromValue<qulonglong>(m_api->generation()));
    setScreen(page);
}

std::optional<QString> RestaurantApp::signInNote() const
{
    if (m_restoreError)
        return m_restoreError;
    // A session the server ended, or one an update's restart did not keep (without a secret
    // store the sign-in lives only as long as the program): the user learns why they are here.
    if (m_api && m_api->endedNotice())
        return m_api->endedNotice();
    if (m_updates && m_updates->reopenedAfterInstall() && !m_signedInThisRun)
        return core::apiText::sessionClosed;
    return std::nullopt;
}

void RestaurantApp::setScreen(QWidget* screen)
{
    if (m_screen) {
        m_firstColumn->removeWidget(m_screen);
        ui::dropWidget(m_screen);
    }
    m_screen = screen;
    m_firstColumn->addWidget(screen);
    screen->show();
}

} // namespace shell
