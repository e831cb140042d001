#pragma once

// A staff member invited by the restaurant sets a first password with the invitation's 6-digit
// code; accepting opens the session at once.

#include "ui/fields.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace cloud {
class Api;
}

namespace ui {
class AppButton;
} // namespace ui

namespace features::signin {

class BannerSlot;
class PasswordEye;

class StaffInvitationView final : public QWidget {
    Q_OBJECT
public:
    StaffInvitationView(cloud::Api& api, std::function<void()> close, const QString& email, QWidget* parent = nullptr);

    [[nodiscard]] bool busy() const { return m_busy; }
    void submit();

private:
    [[nodiscard]] bool configured() const;
    void refresh();
    void finish(std::optional<QString> error);
    static QCoro::Task<void> runAccept(QPointer<StaffInvitationView> self, QPointer<cloud::Api> api, QString code, QString email, QString password);

    QPointer<cloud::Api> m_api;
    std::function<void()> m_close;
    bool m_busy = false;
    std::optional<QString> m_error;

    ui::Form m_checks;
    ui::AppTextField* m_email;
    ui::AppTextField* m_code;
    ui::AppTextField* m_password;
    ui::AppTextField* m_repeat;
    PasswordEye* m_eye;
    BannerSlot* m_missingServer;
    BannerSlot* m_errorBanner;
    ui::AppButton* m_submit;
    ui::AppButton* m_back;
};

} // namespace features::signin
