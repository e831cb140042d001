#pragma once

// The real root view signed in through its own sign-in screen against a cloud on loopback (the
// sandbox program), as the explorer and the memory benchmark drive it.

#include <QSize>
#include <QString>

#include <memory>

class QWidget;

namespace cloud {
class Api;
} // namespace cloud

namespace domain {
class InviteLinks;
} // namespace domain
namespace shell {
class RestaurantApp;
}

namespace testing_support {

/// A cloud client of the cloud at http://127.0.0.1:<port>/v1 with its own HTTP client (no proxy
/// of the environment) and the session kept in memory.
[[nodiscard]] std::unique_ptr<cloud::Api> loopbackApi(int cloudPort);

/// The root view as the whole content of `window`, with the tests' workspace options, shown at
/// `size`; the window owns it.
shell::RestaurantApp* showRootView(QWidget& window, cloud::Api& api, domain::InviteLinks& links, QSize size);

/// Lets the loop run until nothing in `window` shows that it is loading (or `timeoutMs` pass),
/// then delivers what that posted.
void waitUntilLoaded(const QWidget* window, int timeoutMs = 8000);

/// Types the e-mail and password into the sign-in screen of `app` once it has booted and signs
/// in; true once the shell's workspace has loaded the restaurant.
[[nodiscard]] bool signInThrough(QWidget* window, shell::RestaurantApp& app, const QString& email, const QString& password);

} // namespace testing_support
