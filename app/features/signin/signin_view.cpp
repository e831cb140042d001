/*
 * Shows the sign-in form in a centred card and swaps in the password reset, staff invitation or
 * sign-up view when asked. The form is built once and merely hidden during a swap, so its text
 * survives. m_mode names the wanted view, showHosted() builds it and drops the previous one, and
 * the close methods lead back to the form. Signing in goes from submit() through a detached
 * coroutine to finishSubmit(). Changes to the busy flag, messages or session reach the widgets
 * through refresh().
 */
#include "features/signin/signin_view.h"

#include "base/async.h"
#include "cloud/api.h"
#include "cloud/session_rules.h"
#include "domain/invite_links.h"
#include "features/signin/password_reset_view.h"
#include "features/signin/registration_hook.h"
#include "features/signin/signin_common.h"
#include "features/signin/staff_invitation_view.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/keyboard_scroll.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>

namespace features::signin {

namespace {

const QString kStartupTitle = QStringLiteral("Velmora Divavuda");
constexpr int kCardWidth = 420;
constexpr int kWizardCardWidth = 560;

/// The brand mark in a rounded 32 × 32 tile.
class BrandTile final : public QWidget {
public:
    explicit BrandTile(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        // The rounded path serves as clip and as fill, so the mark cannot paint over the corners.
        tile.addRoundedRect(QRectF(rect()), ui::currentTheme().radius, ui::currentTheme().radius);
        painter.setClipPath(tile);
        painter.fillPath(tile, ui::palette::brandTint);
        // Centres the 24-pixel mark in the 32-pixel tile, leaving 4 pixels on each side.
        painter.translate(4, 4);
        ui::paintMark(painter, QSizeF(24, 24), std::nullopt);
    }
};

} // namespace

LoginView::LoginView(cloud::Api& api, std::optional<QString> startupMessage, domain::InviteLinks& links, QWidget* parent)
    : QWidget(parent)
    , m_api(&api)
    , m_startupMessage(std::move(startupMessage))
    , m_links(&links)
{
    setObjectName(QStringLiteral("login-view"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, ui::palette::page);
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget();
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 20, 24, 8);
    headerRow->setSpacing(10);
    headerRow->addWidget(new BrandTile());
    headerRow->addWidget(ui::plainLabel(kStartupTitle, ui::appFont(ui::TextStyle::titleMedium), ui::palette::ink));
    headerRow->addStretch();
    column->addWidget(header);

    // The card, centred in a scroll that keeps the focused field above an on-screen keyboard.
    auto* centre = new QWidget();
    auto* centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(16, 24, 16, 24);
    m_card = new QFrame();
    m_card->setObjectName(QStringLiteral("login-card"));
    // The selector names this one frame, so frames nested in the card do not inherit its border
    // and background.
    m_card->setStyleSheet(QStringLiteral("QFrame#login-card { background: %1; border: 1px solid %2; border-radius: %3px; }")
                              .arg(ui::palette::surface.name(), ui::palette::hairline.name())
                              .arg(ui::currentTheme().radiusCard));
    m_card->setMaximumWidth(kCardWidth);
    // The card widens up to its maximum width, but does not grow taller than its content needs.
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_cardColumn = new QVBoxLayout(m_card);
    centreRow->addStretch();
    // With stretch 1 the card takes the width first; what remains beyond its maximum goes to the
    // two stretches, which keeps it centred.
    centreRow->addWidget(m_card, 1, Qt::AlignTop);
    centreRow->addStretch();
    m_scroll = new ui::KeyboardSafeScroll(centre);
    m_scroll->setObjectName(QStringLiteral("login-scroll"));
    column->addWidget(m_scroll, 1);

    // The sign-in form.
    m_form = new QWidget();
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(14);
    form->addWidget(ui::plainLabel(QStringLiteral("Giriş Yapın"), ui::appFont(ui::TextStyle::headlineSmall), ui::palette::ink));

    ui::AppTextField::Options email;
    email.label = QStringLiteral("E-posta");
    email.hint = kSampleEmail;
    email.autofocus = true;
    email.validator = signInEmailProblem;
    email.fieldKey = QStringLiteral("login-email");
    m_email = new ui::AppTextField(email);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_email->attachTo(m_formChecks);
    form->addWidget(m_email);

    m_eye = new PasswordEye(QStringLiteral("Parolayı göster"), QStringLiteral("Parolayı gizle"));
    m_eye->setObjectName(QStringLiteral("login-password-eye"));
    ui::AppTextField::Options password;
    password.label = QStringLiteral("Parola");
    password.obscureText = true;
    password.suffix = m_eye;
    // Checks for emptiness alone, since length rules concern new passwords. The text is not
    // trimmed, so a password of spaces is passed on as typed.
    password.validator = [](const QString& text) -> std::optional<QString> {
        if (text.isEmpty())
            return QStringLiteral("Parolanızı yazın.");
        return std::nullopt;
    };
    password.onSubmitted = [this](const QString&) { submit(); };
    password.fieldKey = QStringLiteral("login-password");
    m_password = new ui::AppTextField(password);
    m_password->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_password->attachTo(m_formChecks);
    m_eye->drive(m_password);
    form->addWidget(m_password);

    auto* linkRow = new QHBoxLayout();
    linkRow->setContentsMargins(0, 0, 0, 0);
    // Built without an action, like the other buttons here; refresh() adds one while the form may
    // be used.
    m_invitation = textButton(QStringLiteral("Davet kodum var"), {}, QStringLiteral("login-invitation"));
    m_forgot = textButton(QStringLiteral("Şifremi unuttum"), {}, QStringLiteral("login-forgot"));
    linkRow->addWidget(m_invitation);
    linkRow->addStretch();
    linkRow->addWidget(m_forgot);
    form->addLayout(linkRow);

    m_missingServer = new BannerSlot(ui::StatusTone::danger, QStringLiteral("login-api-base-missing"));
    m_noticeBanner = new BannerSlot(ui::StatusTone::success, QStringLiteral("login-notice"));
    m_errorBanner = new BannerSlot(ui::StatusTone::danger, QStringLiteral("login-error"));
    form->addWidget(m_missingServer);
    form->addWidget(m_noticeBanner);
    form->addWidget(m_errorBanner);
    auto* hint = new ui::WrappedText(QStringLiteral("Davet aldıysanız önce 'Davet kodum var' ile parolanızı belirleyin."));
    hint->setFont(ui::appFont(ui::TextStyle::bodySmall));
    hint->setColour(ui::palette::muted);
    hint->setObjectName(QStringLiteral("login-invitation-hint"));
    m_invitationHint = hint;
    form->addWidget(m_invitationHint);

    m_submit = mainButton(QStringLiteral("Giriş yap"), {}, QStringLiteral("login-submit"));
    form->addWidget(m_submit);

    m_signUpLine = new QWidget();
    auto* signUp = new QHBoxLayout(m_signUpLine);
    signUp->setContentsMargins(0, 0, 0, 0);
    signUp->addStretch();
    signUp->addWidget(ui::plainLabel(QStringLiteral("Hesabınız yok mu?"), ui::appFont(ui::TextStyle::bodyMedium), ui::palette::muted));
    m_openRegistration = textButton(QStringLiteral("Ücretsiz üye ol"), {}, QStringLiteral("open-registration"));
    signUp->addWidget(m_openRegistration);
    signUp->addStretch();
    form->addWidget(m_signUpLine);

    m_cardColumn->addWidget(m_form);

    // A session change can alter what configured() returns, so the buttons and the missing-server
    // banner are worked out again.
    if (m_api)
        connect(m_api, &cloud::Api::sessionChanged, this, [this] { refresh(); });
    // Handles codes that arrive while the screen is already open; the direct call further down
    // handles those that came earlier.
    connect(&links, &domain::InviteLinks::changed, this, [this] { openInvite(); });

    // Gives the widgets their first state, and must follow their creation. It runs before
    // openInvite(), which may replace the form straight away.
    refresh();
    // A code that arrived before this screen opens the wizard at once.
    openInvite();
    // Focus waits for the event loop. By then an invite may have opened the wizard, hence the mode
    // test, and passing this as context cancels the call if the view is gone.
    QTimer::singleShot(0, this, [this] {
        if (m_mode == Mode::signIn && m_email->lineEdit()->isEnabled())
            m_email->lineEdit()->setFocus();
    });
}

LoginView::~LoginView() = default;

// A client that has been destroyed counts as not configured, so callers need no separate null
// test.
bool LoginView::configured() const
{
    return m_api && m_api->configured();
}

// Clears the messages of the form before leaving it, so an old error does not reappear when the
// user comes back.
void LoginView::openMode(Mode mode)
{
    m_error.reset();
    m_notice.reset();
    m_mode = mode;
    showHosted();
}

void LoginView::openInvite()
{
    // Without a wizard to open, the code waits for the next screen that has one.
    if (!m_links || !registrationViewMaker())
        return;
    // Taken after the maker test, so a code is not removed from the store while no wizard could
    // use it.
    std::optional<QString> code = m_links->take();
    if (!code)
        return;
    // Stored before openMode(), because showHosted() hands m_inviteCode to the maker during that
    // call.
    m_inviteCode = std::move(code);
    openMode(Mode::registration);
}

// Makes the card match m_mode. Call it after changing the mode: it drops the current hosted view,
// builds the new one if the mode needs it, and shows the form when there is none.
void LoginView::showHosted()
{
    // The old view leaves the layout before it is dropped. This also applies when the mode is
    // unchanged, so a second invite gets a fresh wizard.
    if (m_hosted) {
        m_cardColumn->removeWidget(m_hosted);
        ui::dropWidget(m_hosted);
        m_hosted = nullptr;
    }
    QWidget* hosted = nullptr;
    // The typed address is passed to the reset and invitation views, so the user need not enter it
    // again.
    const QString email = m_email->text();
    switch (m_mode) {
    // This case and the next need a non-null m_api. refresh() gives their buttons an action while
    // configured() holds, which includes that test.
    case Mode::reset:
        hosted = new PasswordResetView(
            *m_api, [this](std::optional<QString> confirmed) { closeReset(std::move(confirmed)); }, email);
        break;
    case Mode::invitation:
        hosted = new StaffInvitationView(
            *m_api, [this] { closeInvitation(); }, email);
        break;
    case Mode::registration: {
        const RegistrationViewMaker& maker = registrationViewMaker();
        if (maker && m_api) {
            // The maker may return null, which is handled below like a missing maker.
            hosted = maker(
                *m_api, [this](std::optional<QString> done) { closeRegistration(std::move(done)); }, m_inviteCode);
            // Puts the invite code into the object name: code ABC gives registration-ABC, and no
            // code gives registration- alone.
            if (hosted)
                hosted->setObjectName(QStringLiteral("registration-") + m_inviteCode.value_or(QString()));
        }
        // Falls back to the form when no wizard was made. Otherwise the mode would still say
        // registration, and submit() would refuse to run on the visible form.
        if (!hosted)
            m_mode = Mode::signIn;
        break;
    }
    case Mode::signIn:
        break;
    }
    m_hosted = hosted;
    if (hosted)
        m_cardColumn->addWidget(hosted);
    m_form->setVisible(!hosted);
    // Read after the switch, since the fallback above may have changed the mode and with it the
    // width.
    m_card->setMaximumWidth(m_mode == Mode::registration ? kWizardCardWidth : kCardWidth);
    refresh();
}

// Without an address this just returns to the form. With one, it fills in the address and empties
// the password field, whose content predates the reset.
void LoginView::closeReset(std::optional<QString> email)
{
    m_mode = Mode::signIn;
    if (email && !email->isEmpty()) {
        m_email->setText(*email);
        m_password->setText({});
        m_error.reset();
        m_notice = QStringLiteral("Şifreniz yenilendi.");
    }
    // Comes last so that its refresh() shows the new notice; it also removes the reset view that
    // made this call.
    showHosted();
}

void LoginView::closeRegistration(std::optional<QString> email)
{
    m_mode = Mode::signIn;
    // Forgotten on success and on cancel alike, so a later sign-up opened from the form does not
    // reuse the code of an earlier invite.
    m_inviteCode.reset();
    if (email && !email->isEmpty()) {
        m_email->setText(*email);
        m_password->setText({});
        m_notice = QStringLiteral("Başvurunuz merkezinize iletildi.");
    }
    showHosted();
}

// Carries no result, so the form comes back with its text as it was.
void LoginView::closeInvitation()
{
    m_mode = Mode::signIn;
    showHosted();
}

// Derives the state of the form from m_busy, configured() and the messages. Fields are disabled
// during a request alone, so without a configured server they can still be edited although the
// buttons have no action.
void LoginView::refresh()
{
    const bool canAct = !locked();
    m_email->setFieldEnabled(!m_busy);
    m_password->setFieldEnabled(!m_busy);
    m_eye->setEnabled(!m_busy);
    m_invitation->setOnPressed(canAct ? std::function<void()>([this] { openMode(Mode::invitation); }) : std::function<void()>());
    m_forgot->setOnPressed(canAct ? std::function<void()>([this] { openMode(Mode::reset); }) : std::function<void()>());
    m_submit->setOnPressed(canAct ? std::function<void()>([this] { submit(); }) : std::function<void()>());
    m_submit->setLoading(m_busy);
    // Asked again on each refresh, because a maker can be registered after this screen was built;
    // the sign-up line then appears at the next refresh.
    const bool wizard = static_cast<bool>(registrationViewMaker());
    m_signUpLine->setVisible(wizard);
    m_openRegistration->setOnPressed(canAct && wizard ? std::function<void()>([this] { openMode(Mode::registration); }) : std::function<void()>());

    m_missingServer->showText(configured() ? std::nullopt : std::optional<QString>(core::apiText::baseMissing));
    m_noticeBanner->showText(m_notice);
    // An error takes precedence over the startup message. When submit() clears the error, the
    // startup message shows again if there is one.
    m_errorBanner->showText(m_error ? m_error : m_startupMessage);
    // Follows m_error and not the banner, so a startup message by itself does not bring up the
    // hint.
    m_invitationHint->setVisible(m_error.has_value());
    applyDensity();
}

void LoginView::setStartupMessage(std::optional<QString> message)
{
    // An unchanged message returns early and spares a full refresh.
    if (message == m_startupMessage)
        return;
    m_startupMessage = std::move(message);
    refresh();
}

void LoginView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyDensity();
}

void LoginView::applyDensity()
{
    // Phones and narrow windows get tighter spacing around and inside the card.
    const bool compact = ui::layoutClassForWidth(width()) == ui::LayoutClass::compact;
    // For example, a compact window gets 16 pixels at the sides and 18 above and below, others 28
    // all round.
    const int inner = compact ? 16 : 28;
    m_cardColumn->setContentsMargins(inner, compact ? 18 : 28, inner, compact ? 18 : 28);
    m_form->layout()->setSpacing(compact ? 10 : 14);
}

// Repeats the conditions that refresh() applies to the button, because Enter in the password field
// arrives here without passing through it.
void LoginView::submit()
{
    if (m_busy || !configured() || m_mode != Mode::signIn)
        return;
    if (!m_formChecks.validate())
        return;
    // Set before the coroutine starts, so a second Enter returns at the guard instead of sending
    // another login.
    m_busy = true;
    m_error.reset();
    m_notice.reset();
    refresh();
    core::fireAndForget(runSubmit(QPointer<LoginView>(this), m_api, m_email->text(), m_password->text()), QStringLiteral("sign-in"));
}

// Static, and owning copies of its arguments, so it can finish after the view is gone. An empty
// error stands for success.
QCoro::Task<void> LoginView::runSubmit(QPointer<LoginView> self, QPointer<cloud::Api> api, QString email, QString password)
{
    std::optional<QString> error;
    try {
        if (!api)
            throw core::ApiException(core::apiText::somethingWrong);
        auto task = api->login(email, password);
        co_await std::move(task);
    } catch (...) {
        // The current exception has to be fetched inside the handler, where it is still active.
        error = cloud::loginErrorMessage(u"sign-in", std::current_exception());
    }
    // The view may have been destroyed during the await, in which case the result is dropped.
    if (self)
        self->finishSubmit(std::move(error));
}

// Ends the busy state for both results. Success sets no message here; submit() has already cleared
// the old ones.
void LoginView::finishSubmit(std::optional<QString> error)
{
    m_busy = false;
    if (error)
        m_error = std::move(error);
    refresh();
}

} // namespace features::signin
