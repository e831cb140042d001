/*
 * Runs the forgotten-password form as two stages in one widget: the first asks for a code by
 * e-mail, the second sends that code with a new password. The flags m_busy and m_codeSent hold the
 * state, and refresh() turns them into visible fields, labels and button actions. Both requests
 * take the same path: guards and validation, m_busy set, a detached coroutine, then finish() if
 * the view still exists. A confirmed reset leaves through the close callback with the trimmed
 * address, while going back passes none.
 */
#include "features/signin/password_reset_view.h"

#include "base/async.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/session_rules.h"
#include "features/signin/signin_common.h"
#include "ui/buttons.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace features::signin {

namespace {

constexpr int kCodeLength = 7; // six digits and one separator
constexpr int kPasswordLength = 128;

// Passes the same text as both arguments, so a comparison of the two cannot fail here. The repeat
// field makes that comparison in its own validator.
std::optional<QString> passwordLengthProblem(const QString& text)
{
    return cloud::newPasswordProblem(text, text);
}

} // namespace

PasswordResetView::PasswordResetView(cloud::Api& api, std::function<void(std::optional<QString>)> close, const QString& email, QWidget* parent)
    : QWidget(parent)
    , m_api(&api)
    , m_close(std::move(close))
{
    setObjectName(QStringLiteral("password-reset"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(ui::plainLabel(QStringLiteral("Şifremi Unuttum"), ui::appFont(ui::TextStyle::headlineSmall), ui::palette::ink));

    ui::AppTextField::Options emailOptions;
    emailOptions.label = QStringLiteral("E-posta");
    emailOptions.initialValue = email.trimmed();
    emailOptions.validator = signInEmailProblem;
    // Enter in this field acts in the first stage alone; once a code was sent, the same field
    // belongs to the second stage and must not ask for another.
    emailOptions.onSubmitted = [this](const QString&) {
        if (!m_codeSent)
            requestCode();
    };
    emailOptions.fieldKey = QStringLiteral("reset-email");
    m_email = new ui::AppTextField(emailOptions);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // The address is attached to both check groups. The first stage validates it without the still
    // empty code and password fields, and the second validates it again together with them.
    m_email->attachTo(m_emailChecks);
    m_email->attachTo(m_secondStageChecks);
    column->addWidget(m_email);

    ui::AppTextField::Options codeOptions;
    codeOptions.label = QStringLiteral("6 Haneli Kod");
    codeOptions.numeric = true;
    codeOptions.maxLength = kCodeLength;
    // Uses the same cloud::resetCode() call as confirm(), so a text accepted here also yields a
    // code there.
    codeOptions.validator = [](const QString& text) -> std::optional<QString> {
        if (!cloud::resetCode(text))
            return QStringLiteral("Kod 6 haneli olmalı.");
        return std::nullopt;
    };
    codeOptions.fieldKey = QStringLiteral("reset-code");
    m_code = new ui::AppTextField(codeOptions);
    QFont codeFont = ui::appFont(18, QFont::Bold);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_code->lineEdit()->setFont(codeFont);
    m_code->attachTo(m_secondStageChecks);
    column->addWidget(m_code);

    // Created before the password field because the field options take it as their suffix.
    m_eye = new PasswordEye(QStringLiteral("Şifreyi göster"), QStringLiteral("Şifreyi gizle"));
    m_eye->setObjectName(QStringLiteral("reset-password-eye"));
    ui::AppTextField::Options passwordOptions;
    passwordOptions.label = QStringLiteral("Yeni Şifre");
    passwordOptions.helper = QStringLiteral("En az 8 karakter");
    passwordOptions.maxLength = kPasswordLength;
    passwordOptions.obscureText = true;
    passwordOptions.suffix = m_eye;
    passwordOptions.validator = passwordLengthProblem;
    passwordOptions.fieldKey = QStringLiteral("reset-password");
    m_password = new ui::AppTextField(passwordOptions);
    m_password->attachTo(m_secondStageChecks);
    column->addWidget(m_password);

    ui::AppTextField::Options repeatOptions;
    repeatOptions.label = QStringLiteral("Yeni Şifre (Tekrar)");
    repeatOptions.maxLength = kPasswordLength;
    repeatOptions.obscureText = true;
    // Looks up m_password when the check runs, not when the options are built. The texts are
    // compared exactly, so a trailing space in one of them counts as a difference.
    repeatOptions.validator = [this](const QString& text) -> std::optional<QString> {
        if (text != m_password->text())
            return QStringLiteral("Yeni şifreler aynı değil.");
        return std::nullopt;
    };
    repeatOptions.onSubmitted = [this](const QString&) { confirm(); };
    repeatOptions.fieldKey = QStringLiteral("reset-repeat");
    m_repeat = new ui::AppTextField(repeatOptions);
    m_repeat->attachTo(m_secondStageChecks);
    column->addWidget(m_repeat);
    // One eye drives both fields, so the password and its repeat are shown or hidden together.
    m_eye->drive(m_password);
    m_eye->drive(m_repeat);
    for (ui::AppTextField* field : {m_password, m_repeat})
        field->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);

    m_noticeBanner = new BannerSlot(ui::StatusTone::success, QStringLiteral("reset-notice"));
    m_errorBanner = new BannerSlot(ui::StatusTone::danger, QStringLiteral("reset-error"));
    column->addWidget(m_noticeBanner);
    column->addWidget(m_errorBanner);

    // The buttons start without actions; refresh() installs them according to the current stage.
    m_main = mainButton(QStringLiteral("Kod gönder"), {}, QStringLiteral("reset-submit"));
    column->addWidget(m_main);

    auto* bottom = new QHBoxLayout();
    m_again = textButton(QStringLiteral("Kodu yeniden iste"), {}, QStringLiteral("reset-again"));
    m_back = textButton(QStringLiteral("Girişe dön"), {}, QStringLiteral("reset-back"));
    bottom->addWidget(m_again);
    bottom->addStretch();
    bottom->addWidget(m_back);
    column->addLayout(bottom);

    // Has to come after every widget exists, since refresh() touches them all. This first call
    // also hides the second-stage fields.
    refresh();
    m_email->lineEdit()->setFocus();
}

// Brings the widgets in line with the flags and messages. Code that changes m_busy, m_codeSent,
// m_error or m_notice has to call this afterwards, or the screen keeps showing the old state.
void PasswordResetView::refresh()
{
    m_email->setFieldEnabled(!m_busy && !m_codeSent);
    for (ui::AppTextField* field : {m_code, m_password, m_repeat}) {
        field->setVisible(m_codeSent);
        field->setFieldEnabled(!m_busy);
    }
    m_eye->setEnabled(!m_busy);
    m_noticeBanner->showText(m_notice);
    m_errorBanner->showText(m_error);
    m_main->setLabel(m_codeSent ? QStringLiteral("Şifreyi yenile") : QStringLiteral("Kod gönder"));
    // Stays empty while a request runs, so the main button has no action until finish() clears
    // m_busy.
    std::function<void()> mainAction;
    if (!m_busy) {
        if (m_codeSent)
            mainAction = [this] { confirm(); };
        else
            mainAction = [this] { requestCode(); };
    }
    m_main->setOnPressed(mainAction);
    m_main->setLoading(m_busy);
    m_again->setVisible(m_codeSent);
    m_again->setOnPressed(m_busy ? std::function<void()>() : std::function<void()>([this] { backToFirstStage(); }));
    m_back->setOnPressed(m_busy ? std::function<void()>() : std::function<void()>([this] {
        if (m_close)
            m_close(std::nullopt);
    }));
}

// Returns to asking for a code. The address stays in its field, where refresh() makes it editable
// again, while the old code is cleared because a new request follows.
void PasswordResetView::backToFirstStage()
{
    m_codeSent = false;
    m_notice.reset();
    m_error.reset();
    m_code->setText({});
    refresh();
    m_email->lineEdit()->setFocus();
}

void PasswordResetView::requestCode()
{
    // The state is tested before validate(), so a repeated call during a request returns without
    // running the field checks.
    if (m_busy || m_codeSent || !m_emailChecks.validate())
        return;
    m_busy = true;
    m_error.reset();
    m_notice.reset();
    refresh();
    // The coroutine gets guarded pointers and a copy of the address, since the view may be closed
    // before the answer arrives.
    core::fireAndForget(runRequest(QPointer<PasswordResetView>(this), m_api, m_email->text()), QStringLiteral("password reset request"));
}

void PasswordResetView::confirm()
{
    // Enter in the repeat field calls this directly, so the stage and busy checks cannot be left
    // to the button state.
    if (m_busy || !m_codeSent || !m_secondStageChecks.validate())
        return;
    m_busy = true;
    m_error.reset();
    refresh();
    // Sends the parsed form of the code rather than the typed text. The validator has already
    // accepted this text, so the empty fallback is not expected to be used.
    const QString code = cloud::resetCode(m_code->text()).value_or(QString());
    core::fireAndForget(runConfirm(QPointer<PasswordResetView>(this), m_api, code, m_email->text(), m_password->text()),
                        QStringLiteral("password reset"));
}

// Static with value parameters: they live in the coroutine frame, so the code after co_await
// depends on neither the view's members nor the caller's strings.
QCoro::Task<void> PasswordResetView::runRequest(QPointer<PasswordResetView> self, QPointer<cloud::Api> api, QString email)
{
    Outcome outcome;
    try {
        // Throwing inside the try sends a vanished client down the same path as a failed request,
        // so finish() still runs and ends the busy state.
        if (!api)
            throw core::ApiException(core::apiText::somethingWrong);
        auto task = api->requestPasswordReset(email);
        (void)co_await std::move(task); // the server's own wording is not shown
        outcome.ok = true;
    } catch (...) {
        outcome.error = core::reportFailure(u"password reset request");
    }
    // Tested after the await because the view can be destroyed while the request is pending; the
    // outcome is then dropped.
    if (self)
        self->finish(false, std::move(outcome));
}

// Works like runRequest(), but reports with confirming set to true, so that success closes the
// view instead of opening the second stage.
QCoro::Task<void> PasswordResetView::runConfirm(QPointer<PasswordResetView> self, QPointer<cloud::Api> api, QString code, QString email,
                                                QString password)
{
    Outcome outcome;
    try {
        if (!api)
            throw core::ApiException(core::apiText::somethingWrong);
        auto task = api->confirmPasswordReset(code, email, password);
        (void)co_await std::move(task);
        outcome.ok = true;
    } catch (...) {
        outcome.error = core::reportFailure(u"password reset confirmation");
    }
    if (self)
        self->finish(true, std::move(outcome));
}

// Common end of both requests. A failure keeps the current stage, so after a rejected code the
// typed values remain for another try.
void PasswordResetView::finish(bool confirming, Outcome outcome)
{
    m_busy = false;
    if (!outcome.ok) {
        m_error = outcome.error;
        refresh();
        return;
    }
    // The refresh comes before the callback because members must not be touched once the host has
    // replaced this view.
    if (confirming) {
        refresh();
        // The sign-in form takes over; this view is gone after the call.
        if (m_close)
            m_close(m_email->text().trimmed());
        return;
    }
    // The stage changes before refresh() so that the code field is visible and enabled when it
    // receives the focus.
    m_codeSent = true;
    m_notice = QStringLiteral("E-postanıza gelen 6 haneli kodu yazın.");
    refresh();
    m_code->lineEdit()->setFocus();
}

} // namespace features::signin
