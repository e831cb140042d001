/*
 * Builds a client for a local cloud, puts the real root view in a window and drives its sign-in
 * form as a user would. The steps go in that order, and each wait runs the event loop so that
 * network answers and view changes can arrive.
 */
#include "support/signed_in_root.h"

#include "cloud/api.h"
#include "cloud/session_vault.h"
#include "net/http_client.h"
#include "platform/secure_store.h"
#include "shell/desktop_shell.h"
#include "shell/restaurant_app.h"
#include "ui/loader.h"

#include "support/app_window.h"
#include "support/run_task.h"
#include "support/test_workspace.h"

#include <QVBoxLayout>

namespace testing_support {

std::unique_ptr<cloud::Api> loopbackApi(int cloudPort)
{
    net::HttpClientOptions clientOptions;
    clientOptions.useEnvironmentProxy = false;
    cloud::Api::Options options;
    options.baseUrl = QStringLiteral("http://127.0.0.1:%1/v1").arg(cloudPort);
    options.client = std::make_shared<net::HttpClient>(clientOptions);
    // Each client gets a new store, so no session carries over from one to another.
    options.vault = cloud::createVault(cloud::kSessionKey, std::make_shared<platform::MemorySecureStore>());
    return std::make_unique<cloud::Api>(options);
}

shell::RestaurantApp* showRootView(QWidget& window, cloud::Api& api, domain::InviteLinks& links, QSize size)
{
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    shell::RestaurantApp::Options options;
    options.shell.workspace = testWorkspaceOptions();
    auto* app = new shell::RestaurantApp(api, links, std::move(options));
    // The layout already belongs to `window`, so adding the view makes it the window's child.
    column->addWidget(app);
    window.resize(size);
    window.show();
    return app;
}

// The outcome of the wait is dropped: a timeout returns just like a finished load, so callers must
// check what they need themselves.
void waitUntilLoaded(const QWidget* window, int timeoutMs)
{
    waitUntil(
        [window] {
            for (QWidget* w : window->findChildren<QWidget*>()) {
                // `isVisible()` is false under a hidden parent, so a loader on a page that is not
                // shown does not hold up the wait.
                if ((qobject_cast<ui::VelmoraLoader*>(w) || qobject_cast<ui::VelmoraLoadingView*>(w)) && w->isVisible())
                    return false;
            }
            return true;
        },
        timeoutMs);
    flushEvents(5);
}

bool signInThrough(QWidget* window, shell::RestaurantApp& app, const QString& email, const QString& password)
{
    if (!waitUntil([&app] { return app.booted(); }, 10000))
        return false;
    flushEvents(5);
    typeIn(window, QStringLiteral("login-email"), email);
    typeIn(window, QStringLiteral("login-password"), password);
    pressIn(window, QStringLiteral("login-submit"));
    // The shell is tested first on each poll because it can still be null here. With the boot
    // wait, a failing sign-in can take about 30 seconds.
    return waitUntil([&app] { return app.shell() && app.shell()->workspace().restaurant().loaded() && !app.shell()->workspace().loading(); }, 20000);
}

} // namespace testing_support
