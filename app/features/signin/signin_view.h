#pragma once

// The screen shown whenever no session is open: the sign-in form, and in its place the password
// reset, the staff invitation and the sign-up wizard.

#include "ui/fields.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <optional>

class QFrame;
class QVBoxLayout;

namespace cloud {
class Api;
} // namespace cloud

namespace domain {
class InviteLinks;
} // namespace domain

namespace ui {
class AppButton;
class KeyboardSafeScroll;
} // namespace ui

namespace features::signin {

class BannerSlot;
class PasswordEye;

class LoginView final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { signIn, reset, invitation, registration };

    /// `startupMessage`: why the stored session could not be opened, if it could not.
    LoginView(cloud::Api& api, std::optional<QString> startupMessage, domain::InviteLinks& links, QWidget* parent = nullptr);
    ~LoginView() override;

    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const std::optional<QString>& notice() const { return m_notice; }
    /// Why the user is signing in again (a stored session that could not be opened, a session
    /// the server ended), shown in the error banner while no error is.
    [[nodiscard]] const std::optional<QString>& startupMessage() const { return m_startupMessage; }
    void setStartupMessage(std::optional<QString> message);
    [[nodiscard]] const std::optional<QString>& inviteCode() const { return m_inviteCode; }
    /// The view shown in place of the form, or null on the form.
    [[nodiscard]] QWidget* hostedView() const { return m_hosted; }

    void submit();
    /// Back from the password reset; with the e-mail address after a successful reset.
    void closeReset(std::optional<QString> email = std::nullopt);
    /// Back from the sign-up wizard; with the e-mail address after a successful sign-up.
    void closeRegistration(std::optional<QString> email = std::nullopt);
    void closeInvitation();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] bool configured() const;
    void applyDensity();
    [[nodiscard]] bool locked() const { return m_busy || !configured(); }
    void openMode(Mode mode);
    void openInvite();
    void showHosted();
    void refresh();
    void finishSubmit(std::optional<QString> error);
    static QCoro::Task<void> runSubmit(QPointer<LoginView> self, QPointer<cloud::Api> api, QString email, QString password);

    QPointer<cloud::Api> m_api;
    std::optional<QString> m_startupMessage;
    QPointer<domain::InviteLinks> m_links;

    Mode m_mode = Mode::signIn;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    std::optional<QString> m_inviteCode;

    ui::KeyboardSafeScroll* m_scroll;
    QFrame* m_card;
    QVBoxLayout* m_cardColumn;
    QWidget* m_form;
    QPointer<QWidget> m_hosted;
    ui::Form m_formChecks;
    ui::AppTextField* m_email;
    ui::AppTextField* m_password;
    PasswordEye* m_eye;
    ui::AppButton* m_invitation;
    ui::AppButton* m_forgot;
    BannerSlot* m_missingServer;
    BannerSlot* m_noticeBanner;
    BannerSlot* m_errorBanner;
    QWidget* m_invitationHint;
    ui::AppButton* m_submit;
    QWidget* m_signUpLine;
    ui::AppButton* m_openRegistration;
};

} // namespace features::signin
