#pragma once

// The sign-up wizard a new restaurant walks through before it has an account: center code,
// restaurant, address with the entrance pin, account with the two consents; then the view that
// names the center which will approve the application. The sign-in screen shows it in place of
// its form (the composition root hands it over through the sign-in screen's registration hook).

#include "domain/registration/registration.h"
#include "ui/fields.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QPointer>
#include <QValidator>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QStackedWidget;

namespace core {
class Timer;
} // namespace core

namespace cloud {
class Api;
} // namespace cloud

namespace domain {
class AddressDraft;
} // namespace domain

namespace ui {
class AppButton;
class AppIconButton;
class ErrorLine;
class InlineBanner;
class VelmoraLoader;
class WrappedText;
} // namespace ui

namespace widgets {
class StructuredAddressFields;
} // namespace widgets

namespace features::registration {

/// The web addresses of the privacy notice and of the terms of use (build settings).
[[nodiscard]] QString privacyNoticeUrl();
[[nodiscard]] QString termsOfUseUrl();

/// The center code field's input formatter: every edit is replaced by its normalized code
/// (digits only, at most 4, a pasted invite link's "kod" value), the caret at the end.
class CenterCodeInputFormatter final : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

class RestaurantRegistrationView final : public QWidget {
    Q_OBJECT
public:
    /// Back to the sign-in form; with the e-mail address after a sent application.
    using Close = std::function<void(std::optional<QString> email)>;

    static constexpr qint64 kLookupDelayMs = 350;
    static constexpr qint64 kWaitAfterLostAnswerMs = 60000;

    RestaurantRegistrationView(cloud::Api& api, Close close, std::optional<QString> initialCode, qint64 lookupDelayMs = kLookupDelayMs,
                               QWidget* parent = nullptr);
    ~RestaurantRegistrationView() override;

    [[nodiscard]] int step() const { return m_step; }
    [[nodiscard]] bool submitting() const { return m_submitting; }
    [[nodiscard]] bool lookingUp() const { return m_lookingUp; }
    [[nodiscard]] bool waiting() const;
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const std::optional<domain::CenterPreview>& preview() const { return m_preview; }
    [[nodiscard]] const std::optional<domain::RegistrationResult>& result() const { return m_result; }
    [[nodiscard]] domain::AddressDraft* draft() const { return m_draft; }
    /// The found center whose code is the code field's text, or none.
    [[nodiscard]] std::optional<domain::CenterFound> center() const;
    /// The inputs as the registration rules read them.
    [[nodiscard]] domain::RestaurantRegistrationForm values() const;
    /// The center named on the sent view.
    [[nodiscard]] QString approverName() const;

    void next();
    void back();
    void submit();
    void codeChanged(const QString& text);
    void lookUp(const QString& code, std::optional<quint64> generation = std::nullopt);
    void openDocument(const QString& address);

private:
    QWidget* buildCenterStep();
    QWidget* buildRestaurantStep();
    QWidget* buildAddressStep();
    QWidget* buildAccountStep();
    QWidget* buildSuccess();
    void refresh();
    void refreshCenterState();
    void focusStep();
    void setShowPassword(bool shown);
    void handleSubmitFailure(const core::ApiException& error);
    static QCoro::Task<void> runLookUp(QPointer<RestaurantRegistrationView> self, QCoro::Task<domain::CenterPreview> task, QString code,
                                       quint64 generation);
    static QCoro::Task<void> runSubmit(QPointer<RestaurantRegistrationView> self, QCoro::Task<domain::RegistrationResult> task);

    QPointer<cloud::Api> m_api;
    Close m_close;
    qint64 m_lookupDelayMs;
    domain::RegistrationClient m_client;
    domain::AddressDraft* m_draft;

    int m_step = 0;
    quint64 m_lookupGeneration = 0;
    bool m_submitting = false;
    bool m_lookingUp = false;
    bool m_showPassword = false;
    bool m_privacy = false;
    bool m_terms = false;
    std::optional<domain::CenterPreview> m_preview;
    core::Timer* m_lookupTimer;
    core::Timer* m_waitTimer;
    QString m_pendingCode;
    quint64 m_pendingGeneration = 0;
    std::optional<QDateTime> m_waitUntil;
    std::optional<domain::RegistrationResult> m_result;
    std::optional<QString> m_error;

    std::array<ui::Form, 4> m_forms;
    QWidget* m_wizard;
    QWidget* m_progress;
    QLabel* m_stepCaption;
    QStackedWidget* m_steps;
    QWidget* m_errorSlot;
    QPointer<ui::InlineBanner> m_errorBanner;
    ui::AppButton* m_back;
    ui::AppButton* m_next;
    QWidget* m_success = nullptr;
    ui::WrappedText* m_successText = nullptr;

    ui::AppTextField* m_code;
    ui::VelmoraLoader* m_checking;
    QWidget* m_found;
    QLabel* m_foundText;
    QLabel* m_notFound;
    QWidget* m_failedSlot;
    QPointer<ui::ErrorLine> m_failed;

    ui::AppTextField* m_restaurantName;
    ui::AppTextField* m_fullName;
    ui::AppTextField* m_phone;
    widgets::StructuredAddressFields* m_address;
    ui::AppTextField* m_email;
    ui::AppTextField* m_password;
    ui::AppTextField* m_repeat;
    ui::AppIconButton* m_eye;
    QCheckBox* m_privacyBox;
    QCheckBox* m_termsBox;
};

} // namespace features::registration
