#pragma once

// The root view: restores the stored session, then shows the start-up update screen while the
// update checker holds the start, the sign-in screen, or the desktop shell (a new one for every
// session), with the toast host and the navigator around every page.

#include "domain/push/restaurant_push.h"
#include "shell/desktop_shell.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace core {
class Preferences;
} // namespace core

namespace cloud {
class Api;
} // namespace cloud

namespace domain {
class DesktopUpdates;
class InviteLinks;
} // namespace domain

namespace ui {
class Navigator;
class ToastHost;
} // namespace ui

namespace shell {

class RestaurantApp final : public QWidget {
    Q_OBJECT
public:
    inline static const QString kRestoreFailed = QStringLiteral("Kaydedilmiş oturum açılamadı. Yeniden giriş yapabilirsiniz.");

    struct Options {
        /// The application's preferences store; none: `Preferences::current()`.
        core::Preferences* preferences = nullptr;
        /// The update checker handed to the shell; none where the host has none.
        domain::DesktopUpdates* updates = nullptr;
        /// How each signed-in shell is made (tests replace its outside facilities).
        DesktopShell::Options shell;
        /// The push controller's native side, token slot and host kind (tests force a phone).
        domain::RestaurantPush::Options push;
    };

    RestaurantApp(cloud::Api& api, domain::InviteLinks& links, QWidget* parent = nullptr);
    RestaurantApp(cloud::Api& api, domain::InviteLinks& links, Options options, QWidget* parent = nullptr);
    ~RestaurantApp() override;

    [[nodiscard]] bool booted() const { return m_booted; }
    [[nodiscard]] const std::optional<QString>& restoreError() const { return m_restoreError; }
    [[nodiscard]] ui::Navigator* navigator() const { return m_navigator; }
    [[nodiscard]] ui::ToastHost* toastHost() const { return m_toasts; }
    /// The first screen shown now (loading view, start-up update screen, sign-in screen or desktop shell).
    [[nodiscard]] QWidget* firstScreen() const { return m_screen; }
    /// The shell of the current session, or null.
    [[nodiscard]] DesktopShell* shell() const { return qobject_cast<DesktopShell*>(m_screen.data()); }
    /// The push controller (inert on desktop hosts).
    [[nodiscard]] domain::RestaurantPush* push() const { return m_push; }

private:
    void sessionChanged();
    void rebuild();
    /// What the sign-in screen says about why the user signs in (again), if anything.
    [[nodiscard]] std::optional<QString> signInNote() const;
    void setScreen(QWidget* screen);
    void finishBoot(std::optional<QString> error);
    static QCoro::Task<void> boot(QPointer<RestaurantApp> self, QPointer<cloud::Api> api);
    /// The push controller's prompt: the permission page as a full-screen dialog page.
    static QCoro::Task<void> showPushPrompt(QPointer<RestaurantApp> self);

    QPointer<cloud::Api> m_api;
    QPointer<domain::InviteLinks> m_links;
    core::Preferences& m_preferences;
    QPointer<domain::DesktopUpdates> m_updates;
    DesktopShell::Options m_shellOptions;
    bool m_booted = false;
    std::optional<QString> m_restoreError;
    bool m_signedInThisRun = false;
    quint64 m_seenGeneration = 0;

    ui::ToastHost* m_toasts;
    ui::Navigator* m_navigator;
    QWidget* m_firstPage;
    QVBoxLayout* m_firstColumn;
    QPointer<QWidget> m_screen;
    domain::RestaurantPush* m_push = nullptr;
};

} // namespace shell
