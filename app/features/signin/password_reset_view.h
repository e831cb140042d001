#pragma once

// Forgotten password: ask for a 6-digit code by e-mail, then set a new password with it.

#include "ui/fields.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace cloud {
class Api;
}

namespace ui {
class AppButton;
} // namespace ui

namespace features::signin {

class BannerSlot;
class PasswordEye;

class PasswordResetView final : public QWidget {
    Q_OBJECT
public:
    /// `close` gets the e-mail address once the password was reset, none when the user went back.
    PasswordResetView(cloud::Api& api, std::function<void(std::optional<QString>)> close, const QString& email, QWidget* parent = nullptr);

    [[nodiscard]] bool codeSent() const { return m_codeSent; }
    [[nodiscard]] bool busy() const { return m_busy; }

    void requestCode();
    void confirm();

private:
    struct Outcome {
        bool ok = false;
        QString error;
    };
    void refresh();
    void backToFirstStage();
    void finish(bool confirming, Outcome outcome);
    static QCoro::Task<void> runRequest(QPointer<PasswordResetView> self, QPointer<cloud::Api> api, QString email);
    static QCoro::Task<void> runConfirm(QPointer<PasswordResetView> self, QPointer<cloud::Api> api, QString code, QString email, QString password);

    QPointer<cloud::Api> m_api;
    std::function<void(std::optional<QString>)> m_close;
    bool m_busy = false;
    bool m_codeSent = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;

    ui::Form m_emailChecks;
    ui::Form m_secondStageChecks;
    ui::AppTextField* m_email;
    ui::AppTextField* m_code;
    ui::AppTextField* m_password;
    ui::AppTextField* m_repeat;
    PasswordEye* m_eye;
    BannerSlot* m_noticeBanner;
    BannerSlot* m_errorBanner;
    ui::AppButton* m_main;
    ui::AppButton* m_again;
    ui::AppButton* m_back;
};

} // namespace features::signin
