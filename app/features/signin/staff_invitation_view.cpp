/*
 * Lets an invited person enter an e-mail, a code and a new password, and sends them to the cloud
 * API as one acceptance. The constructor builds the fields and buttons, and refresh() then derives
 * what is enabled, shown or clickable from m_busy, m_error and configured(). submit() checks the
 * input, sets m_busy and starts the runAccept() coroutine, which ends in finish() if the view
 * still exists. Code that changes m_busy or m_error has to call refresh() afterwards, because the
 * widgets don't follow these fields by themselves.
 */
#include "features/signin/staff_invitation_view.h"

#include "base/async.h"
#include "cloud/api.h"
#include "cloud/session_rules.h"
#include "features/signin/signin_common.h"
#include "ui/buttons.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace features::signin {

StaffInvitationView::StaffInvitationView(cloud::Api& api, std::function<void()> close, const QString& email, QWidget* parent)
    : QWidget(parent)
    , m_api(&api)
    , m_close(std::move(close))
{
    setObjectName(QStringLiteral("staff-invitation-form"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(ui::plainLabel(QStringLiteral("Davet kodum var"), ui::appFont(ui::TextStyle::headlineSmall), ui::palette::ink));
    auto* subtitle = new ui::WrappedText(QStringLiteral("Davet e-postasındaki kodla parolanızı belirleyin."));
    subtitle->setFont(ui::appFont(ui::TextStyle::bodyMedium));
    subtitle->setColour(ui::palette::muted);
    column->addWidget(subtitle);

    ui::AppTextField::Options emailOptions;
    emailOptions.label = QStringLiteral("E-posta");
    emailOptions.hint = kSampleEmail;
    emailOptions.initialValue = email.trimmed();
    emailOptions.validator = signInEmailProblem;
    emailOptions.fieldKey = QStringLiteral("invitation-email");
    m_email = new ui::AppTextField(emailOptions);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_email->attachTo(m_checks);
    column->addWidget(m_email);

    ui::AppTextField::Options codeOptions;
    codeOptions.label = QStringLiteral("Davet kodu (6 haneli)");
    codeOptions.hint = QStringLiteral("123456");
    codeOptions.numeric = true;
    // Uses the same cloud::resetCode() that submit() uses to extract the code, so a text accepted
    // here also yields a code to send.
    codeOptions.validator = [](const QString& text) -> std::optional<QString> {
        if (!cloud::resetCode(text))
            return QStringLiteral("Davet kodu 6 haneli olmalı.");
        return std::nullopt;
    };
    codeOptions.fieldKey = QStringLiteral("invitation-code");
    m_code = new ui::AppTextField(codeOptions);
    m_code->attachTo(m_checks);
    column->addWidget(m_code);

    // Created before the password field because it is handed to that field as its suffix; it is
    // connected to both password fields further down, once they exist.
    m_eye = new PasswordEye(QStringLiteral("Parolayı göster"), QStringLiteral("Parolayı gizle"));
    m_eye->setObjectName(QStringLiteral("invitation-password-eye"));
    ui::AppTextField::Options passwordOptions;
    passwordOptions.label = QStringLiteral("Yeni parola");
    passwordOptions.obscureText = true;
    passwordOptions.suffix = m_eye;
    // The text is passed as its own repetition, so this field judges the password alone and a
    // difference between the two entries is reported under the repeat field.
    passwordOptions.validator = [](const QString& text) { return cloud::newPasswordProblem(text, text); };
    passwordOptions.fieldKey = QStringLiteral("invitation-password");
    m_password = new ui::AppTextField(passwordOptions);
    m_password->attachTo(m_checks);
    column->addWidget(m_password);

    ui::AppTextField::Options repeatOptions;
    repeatOptions.label = QStringLiteral("Yeni parola (tekrar)");
    repeatOptions.obscureText = true;
    // Reads the password field when the check runs, not when the lambda is made, so it compares
    // against the current text.
    repeatOptions.validator = [this](const QString& text) -> std::optional<QString> {
        if (text != m_password->text())
            return QStringLiteral("Yeni parolalar aynı değil.");
        return std::nullopt;
    };
    repeatOptions.onSubmitted = [this](const QString&) { submit(); };
    repeatOptions.fieldKey = QStringLiteral("invitation-repeat");
    m_repeat = new ui::AppTextField(repeatOptions);
    m_repeat->attachTo(m_checks);
    column->addWidget(m_repeat);
    m_eye->drive(m_password);
    m_eye->drive(m_repeat);
    for (ui::AppTextField* field : {m_password, m_repeat})
        field->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);

    m_missingServer = new BannerSlot(ui::StatusTone::danger, QStringLiteral("invitation-api-base-missing"));
    m_errorBanner = new BannerSlot(ui::StatusTone::danger, QStringLiteral("invitation-error"));
    column->addWidget(m_missingServer);
    column->addWidget(m_errorBanner);

    // Both buttons start with an empty handler; refresh() at the end of the constructor installs
    // the real ones.
    m_submit = mainButton(QStringLiteral("Parolamı belirle ve giriş yap"), {}, QStringLiteral("invitation-submit"));
    column->addWidget(m_submit);
    m_back = textButton(QStringLiteral("Girişe dön"), {}, QStringLiteral("invitation-back"));
    m_back->setFullWidth(true);
    column->addWidget(m_back);

    refresh();
}

// m_api is a QPointer, so this also turns false once the Api object has been destroyed.
bool StaffInvitationView::configured() const
{
    return m_api && m_api->configured();
}

void StaffInvitationView::refresh()
{
    for (ui::AppTextField* field : {m_email, m_code, m_password, m_repeat})
        field->setFieldEnabled(!m_busy);
    m_eye->setEnabled(!m_busy);
    m_missingServer->showText(configured() ? std::nullopt : std::optional<QString>(core::apiText::baseMissing));
    m_errorBanner->showText(m_error);
    // An empty function leaves the button without an action while a request runs or no server is
    // configured. submit() repeats both checks because the repeat field's onSubmitted calls it
    // directly, past this button.
    m_submit->setOnPressed(!m_busy && configured() ? std::function<void()>([this] { submit(); }) : std::function<void()>());
    m_submit->setLoading(m_busy);
    m_back->setOnPressed(m_busy ? std::function<void()>() : std::function<void()>([this] {
        if (m_close)
            m_close();
    }));
}

// The checks run from left to right, so the fields are not validated while a request runs or
// without a configured server. The previous error is cleared before refresh(), so its banner is
// gone during the new attempt.
void StaffInvitationView::submit()
{
    if (m_busy || !configured() || !m_checks.validate())
        return;
    m_busy = true;
    m_error.reset();
    refresh();
    // Validation has just passed, so resetCode() gives a value here and the empty fallback only
    // satisfies the optional.
    const QString code = cloud::resetCode(m_code->text()).value_or(QString());
    core::fireAndForget(runAccept(QPointer<StaffInvitationView>(this), m_api, code, m_email->text(), m_password->text()),
                        QStringLiteral("staff invitation"));
}

// Static, with its parameters taken by value, because the coroutine can outlive the view: they
// live in the coroutine's frame, and `self` turns null if the view is destroyed during the wait.
// Use no member of the view here except through a checked `self`.
QCoro::Task<void> StaffInvitationView::runAccept(QPointer<StaffInvitationView> self, QPointer<cloud::Api> api, QString code, QString email,
                                                 QString password)
{
    std::optional<QString> error;
    try {
        // An Api that has already gone is thrown as an ApiException, so it takes the same route to
        // a message as a failed request.
        if (!api)
            throw core::ApiException(core::apiText::somethingWrong);
        auto task = api->acceptStaffInvitation(code, email, password);
        co_await std::move(task);
    } catch (...) {
        error = cloud::loginErrorMessage(u"staff invitation acceptance", std::current_exception());
    }
    if (self)
        self->finish(std::move(error));
}

// Runs after success as well as failure. An empty error clears the banner and unlocks the fields;
// m_close is not called, so leaving this view after a success is not done here.
void StaffInvitationView::finish(std::optional<QString> error)
{
    m_busy = false;
    m_error = std::move(error);
    refresh();
}

} // namespace features::signin
