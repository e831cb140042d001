/*
 * Runs a four-step wizard that collects a restaurant's application to a center, sends it, and then
 * shows a page saying who has to approve it. Event handlers change the members and then call
 * refresh(), which brings the widgets in line with them. Typing a center code starts a delayed
 * look-up, and the first step can be left once the answer matches the code in the field. Each step
 * has its own form, checked by next() or, on the last step, by submit(). Requests run as
 * coroutines that hold the view through a QPointer and check it after the await, because the view
 * can be closed meanwhile.
 */
#include "features/registration/restaurant_registration_view.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/dropped_failure.h"
#include "base/timer.h"
#include "cloud/api.h"
#include "domain/address/address_draft.h"
#include "domain/center_code.h"
#include "platform/desktop_launcher.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/icons.h"
#include "ui/loader.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/structured_address_fields.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#ifndef VELMORA_PRIVACY_URL
// Used when the build defines no address of its own.
#define VELMORA_PRIVACY_URL "https://velmora.com.tr/kvkk-aydinlatma-metni"
#endif
#ifndef VELMORA_TERMS_URL
#define VELMORA_TERMS_URL "https://velmora.com.tr/kullanim-kosullari"
#endif

namespace features::registration {

using namespace ui;

namespace {

// Indexed by m_step, so the order must match the pages added to m_steps and the entries of
// m_forms.
const QString kStepCaptions[4] = {
    QStringLiteral("Merkez Kodu"),
    QStringLiteral("Divavuda Bilgileri"),
    QStringLiteral("Divavuda Adresi"),
    QStringLiteral("Giriş Bilgileri"),
};
// For a request whose answer never came: it may have been received, so the text asks for patience
// instead of a new attempt.
const QString kLostAnswer = QStringLiteral(
    "Başvurunuz merkeze ulaşmış olabilir. Tekrar göndermeden önce bir dakika bekleyin ve durumu merkezinize sorun.");
const QString kSendFailed = QStringLiteral("Başvuru gönderilemedi. Yeniden deneyin.");

/// A consent's text beside its check box: it wraps within the card instead of widening it, and a
/// press on it ticks the box as a press on the box's own text would.
class ConsentText final : public QLabel {
public:
    ConsentText(const QString& text, QCheckBox* box)
        : QLabel(text)
        , m_box(box)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The box is clicked when the button is released inside the label, so dragging off before
    // letting go cancels the press. A disabled box, as during sending, stays as it is. click()
    // raises the box's own toggled signal, so both ways of ticking run the same handler.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (m_box && m_box->isEnabled() && rect().contains(event->position().toPoint()))
            m_box->click();
    }

private:
    // Goes null if the box is destroyed before this label, which the release handler checks.
    QPointer<QCheckBox> m_box;
};

/// Four equal segments: those up to and including the current step in the brand green.
class StepProgress final : public QWidget {
public:
    explicit StepProgress(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setStep(int step)
    {
        m_step = step;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        constexpr double gap = 6;
        // Four segments share what three gaps leave. At a width of 418 that is (418 - 18) / 4 =
        // 100 each, starting at 0, 106, 212 and 318.
        const double segment = (width() - 3 * gap) / 4.0;
        for (int i = 0; i < 4; ++i) {
            painter.setBrush(i <= m_step ? palette::brand : palette::hairline);
            painter.drawRoundedRect(QRectF(i * (segment + gap), 0, segment, height()), 2, 2);
        }
    }

private:
    int m_step = 0;
};

// Attaching the field to the step's form is what makes that form's validate() run the field's
// validator. The accessible name comes from the visible caption and is empty without one.
AppTextField* textField(AppTextField::Options options, Form& form)
{
    auto* field = new AppTextField(std::move(options));
    field->lineEdit()->setAccessibleName(field->caption() ? field->caption()->text() : QString());
    field->attachTo(form);
    return field;
}

QWidget* column(QList<QWidget*> children, int spacing = 14)
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children)
        layout->addWidget(child);
    // Takes up the spare height, so a short step stays at the top of the stack instead of
    // spreading out.
    layout->addStretch();
    return page;
}

} // namespace

QString privacyNoticeUrl()
{
    return QStringLiteral(VELMORA_PRIVACY_URL);
}

QString termsOfUseUrl()
{
    return QStringLiteral(VELMORA_TERMS_URL);
}

// Rewrites the text in place and accepts whatever results, so typing is never refused here.
// Whether the code is complete is left to the field's own validator. The cursor goes to the end
// because its old position may not fit the rewritten text.
QValidator::State CenterCodeInputFormatter::validate(QString& input, int& position) const
{
    input = domain::normalizeCenterCode(input);
    position = static_cast<int>(input.size());
    return Acceptable;
}

// Builds all four steps at once, so moving between them keeps what was typed.
RestaurantRegistrationView::RestaurantRegistrationView(cloud::Api& api, Close close, std::optional<QString> initialCode, qint64 lookupDelayMs,
                                                       QWidget* parent)
    : QWidget(parent)
    , m_api(&api)
    , m_close(std::move(close))
    , m_lookupDelayMs(lookupDelayMs)
    , m_client(api)
    , m_draft(domain::AddressDraft::registration(api, this))
    , m_lookupTimer(new core::Timer(this))
    , m_waitTimer(new core::Timer(this))
{
    setObjectName(QStringLiteral("registration-view"));
    // Uses the code and generation stored when the timer was started, so the look-up belongs to
    // the edit that asked for it.
    connect(m_lookupTimer, &core::Timer::timeout, this, [this] { lookUp(m_pendingCode, m_pendingGeneration); });
    // Ends the wait after a lost answer. Without this refresh the send button would keep its
    // waiting label and have no handler until something else redrew the view.
    connect(m_waitTimer, &core::Timer::timeout, this, [this] {
        m_waitUntil.reset();
        refresh();
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_wizard = new QWidget();
    m_wizard->setObjectName(QStringLiteral("registration-wizard"));
    auto* wizard = new QVBoxLayout(m_wizard);
    wizard->setContentsMargins(0, 0, 0, 0);
    wizard->setSpacing(14);
    wizard->addWidget(plainLabel(QStringLiteral("Divavuda Hesabı Aç"), appFont(TextStyle::headlineSmall), palette::ink));
    m_progress = new StepProgress();
    m_progress->setObjectName(QStringLiteral("registration-progress"));
    wizard->addWidget(m_progress);
    m_stepCaption = plainLabel(kStepCaptions[0], appFont(TextStyle::titleSmall), palette::muted);
    m_stepCaption->setObjectName(QStringLiteral("registration-step"));
    wizard->addWidget(m_stepCaption);

    m_steps = new QStackedWidget();
    // The page order is the step number: refresh() passes m_step straight to setCurrentIndex().
    m_steps->addWidget(buildCenterStep());
    m_steps->addWidget(buildRestaurantStep());
    m_steps->addWidget(buildAddressStep());
    m_steps->addWidget(buildAccountStep());
    wizard->addWidget(m_steps);

    // An empty holder that refresh() fills with the error banner and hides when there is no error.
    m_errorSlot = new QWidget();
    new QVBoxLayout(m_errorSlot);
    m_errorSlot->layout()->setContentsMargins(0, 0, 0, 0);
    wizard->addWidget(m_errorSlot);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    m_back = new AppButton(QStringLiteral("Girişe dön"), {}, ButtonTone::secondary);
    m_back->setObjectName(QStringLiteral("registration-back"));
    m_next = new AppButton(QStringLiteral("Devam"), {}, ButtonTone::primary);
    m_next->setObjectName(QStringLiteral("registration-next"));
    buttons->addWidget(m_back);
    buttons->addStretch();
    buttons->addWidget(m_next);
    wizard->addLayout(buttons);
    outer->addWidget(m_wizard);

    // On creation: an invite link's valid code is filled in and looked up on the next turn.
    const QString code = domain::normalizeCenterCode(initialCode.value_or(QString()));
    // An incomplete or missing invite code leaves the field empty. A valid one skips the typing
    // delay, and m_lookingUp is set at once so that the first refresh already shows the check
    // running.
    if (domain::validCenterCode(code)) {
        m_code->setText(code);
        m_lookingUp = true;
        m_pendingCode = code;
        m_pendingGeneration = ++m_lookupGeneration;
        m_lookupTimer->startOnce(0);
    }
    // Must come after the steps and buttons are built, as refresh() uses them without null checks.
    refresh();
    focusStep();
}

RestaurantRegistrationView::~RestaurantRegistrationView()
{
    // The timers are stopped before the draft is disposed, so no late tick starts a look-up or a
    // redraw on a view being torn down. Coroutines still waiting end at their own QPointer check.
    m_lookupTimer->stop();
    m_waitTimer->stop();
    m_draft->dispose();
}

// --- steps ---------------------------------------------------------------------------------

QWidget* RestaurantRegistrationView::buildCenterStep()
{
    AppTextField::Options options;
    options.label = QStringLiteral("Merkez Kodu");
    options.hint = QStringLiteral("0000");
    options.helper = QStringLiteral("Takip merkezinizden alın.");
    options.numeric = true;
    options.autofocus = true;
    options.validator = [](const QString& text) { return domain::centerCodeError(text); };
    // Runs for edits of the code and restarts the look-up, while Enter goes through next() like
    // the button.
    options.onChanged = [this](const QString& text) { codeChanged(text); };
    options.onSubmitted = [this](const QString&) { next(); };
    options.fieldKey = QStringLiteral("registration-center-code");
    m_code = textField(options, m_forms[0]);
    // Normalizes the text as it is typed, so the look-up and the comparison in center() work on
    // the same form of the code.
    m_code->lineEdit()->setValidator(new CenterCodeInputFormatter(m_code->lineEdit()));
    QFont big = appFont(22, QFont::Bold);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    m_code->lineEdit()->setFont(big);
    // The height is measured from the enlarged font, so it has to follow setFont().
    m_code->lineEdit()->setFixedHeight(m_code->lineEdit()->fontMetrics().lineSpacing() + 2 * currentTheme().inputPadV);

    m_checking = new VelmoraLoader(28);
    m_checking->setObjectName(QStringLiteral("registration-center-checking"));

    m_found = new QFrame();
    m_found->setObjectName(QStringLiteral("registration-center-found"));
    const ToneColours success = toneColours(StatusTone::success);
    m_found->setStyleSheet(QStringLiteral("QFrame#registration-center-found { background: %1; border-radius: %2px; }")
                               .arg(success.background.name())
                               .arg(currentTheme().radius));
    auto* foundRow = new QHBoxLayout(m_found);
    foundRow->setContentsMargins(12, 10, 12, 10);
    foundRow->setSpacing(8);
    foundRow->addWidget(new IconView(Icon::checkCircle, 20, success.foreground), 0, Qt::AlignTop);
    m_foundText = plainLabel(QString(), appFont(13, QFont::DemiBold), success.foreground);
    m_foundText->setObjectName(QStringLiteral("registration-center-name"));
    m_foundText->setWordWrap(true);
    // The center's name comes from the look-up answer. As plain text, any markup in it is shown
    // literally instead of being rendered.
    m_foundText->setTextFormat(Qt::PlainText);
    foundRow->addWidget(m_foundText, 1);

    m_notFound = plainLabel(domain::registrationText::centerNotFound, appFont(TextStyle::bodySmall), palette::danger);
    m_notFound->setObjectName(QStringLiteral("registration-center-not-found"));
    m_notFound->setWordWrap(true);

    m_failedSlot = new QWidget();
    new QVBoxLayout(m_failedSlot);
    m_failedSlot->layout()->setContentsMargins(0, 0, 0, 0);

    // All of these sit in the page together. refreshCenterState() decides which of them is
    // visible.
    return column({m_code, m_checking, m_found, m_notFound, m_failedSlot}, 10);
}

QWidget* RestaurantRegistrationView::buildRestaurantStep()
{
    AppTextField::Options name;
    name.label = QStringLiteral("Divavuda Adı");
    name.autofocus = true;
    name.maxLength = 160;
    name.validator = [](const QString& text) { return domain::restaurantNameError(text); };
    name.fieldKey = QStringLiteral("registration-restaurant-name");
    m_restaurantName = textField(name, m_forms[1]);

    AppTextField::Options contact;
    contact.label = QStringLiteral("Yetkili Adı Soyadı");
    contact.maxLength = 120;
    contact.validator = [](const QString& text) { return domain::fullNameError(text); };
    contact.fieldKey = QStringLiteral("registration-full-name");
    m_fullName = textField(contact, m_forms[1]);

    AppTextField::Options phone;
    phone.label = QStringLiteral("Telefon");
    phone.optional = true;
    phone.hint = QStringLiteral("0532 000 00 00");
    phone.maxLength = 24;
    phone.validator = [](const QString& text) { return domain::phoneError(text); };
    // Enter in the last field of this step acts like the button and moves on.
    phone.onSubmitted = [this](const QString&) { next(); };
    phone.fieldKey = QStringLiteral("registration-phone");
    m_phone = textField(phone, m_forms[1]);
    m_phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);

    return column({m_restaurantName, m_fullName, m_phone});
}

QWidget* RestaurantRegistrationView::buildAddressStep()
{
    // The fields edit m_draft itself, so next() and values() read the address from the draft and
    // not from these widgets.
    m_address = new widgets::StructuredAddressFields(m_draft, true);
    m_address->attachTo(m_forms[2]);
    return column({m_address});
}

QWidget* RestaurantRegistrationView::buildAccountStep()
{
    AppTextField::Options email;
    email.label = QStringLiteral("E-posta");
    email.autofocus = true;
    email.maxLength = 254;
    email.validator = [](const QString& text) { return domain::emailError(text); };
    email.fieldKey = QStringLiteral("registration-email");
    m_email = textField(email, m_forms[3]);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);

    // Created before the password field because it is handed over as that field's suffix. One
    // press switches both password fields.
    m_eye = new AppIconButton(Icon::eye, QStringLiteral("Parolayı göster"), [this] { setShowPassword(!m_showPassword); });
    m_eye->setObjectName(QStringLiteral("registration-password-eye"));
    AppTextField::Options password;
    password.label = QStringLiteral("Parola");
    password.helper = QStringLiteral("En az 8 karakter.");
    password.maxLength = 128;
    password.obscureText = true;
    password.suffix = m_eye;
    password.validator = [](const QString& text) { return domain::registrationPasswordError(text); };
    password.fieldKey = QStringLiteral("registration-password");
    m_password = textField(password, m_forms[3]);

    AppTextField::Options repeat;
    repeat.label = QStringLiteral("Parola Tekrar");
    repeat.maxLength = 128;
    repeat.obscureText = true;
    // Reads the first password when the check runs, so a later change to it is compared too.
    repeat.validator = [this](const QString& text) { return domain::passwordAgainError(m_password->text(), text); };
    repeat.fieldKey = QStringLiteral("registration-password-repeat");
    m_repeat = textField(repeat, m_forms[3]);
    for (AppTextField* field : {m_password, m_repeat})
        field->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);

    auto* consents = new QFrame();
    consents->setObjectName(QStringLiteral("registration-consents"));
    consents->setStyleSheet(QStringLiteral("QFrame#registration-consents { border: 1px solid %1; border-radius: %2px; }")
                                .arg(palette::hairline.name())
                                .arg(currentTheme().radius));
    auto* consentColumn = new QVBoxLayout(consents);
    consentColumn->setContentsMargins(12, 8, 8, 8);
    consentColumn->setSpacing(4);
    // `tick` has to refer to a member of the view: the toggled handler keeps that reference and
    // writes to it long after this function has returned. The refresh after a tick brings the view
    // up to date.
    const auto consentRow = [this, consentColumn](const QString& label, const QString& key, const QString& address, bool& tick) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* box = new QCheckBox();
        box->setObjectName(key);
        box->setAccessibleName(label);
        connect(box, &QCheckBox::toggled, this, [this, &tick](bool checked) {
            tick = checked;
            refresh();
        });
        row->addWidget(box, 0, Qt::AlignVCenter);
        auto* text = new ConsentText(label, box);
        text->setFont(appFont(13, QFont::Medium));
        setTextColour(text, palette::ink);
        row->addWidget(text, 1);
        // Reading a document is separate from ticking its box: neither action triggers or requires
        // the other here.
        auto* read = new AppButton(
            QStringLiteral("Metni oku"), [this, address] { openDocument(address); }, ButtonTone::ghost);
        read->setButtonSize(ButtonSize::small);
        read->setObjectName(key + QStringLiteral("-read"));
        read->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(read);
        consentColumn->addLayout(row);
        return box;
    };
    m_privacyBox = consentRow(QStringLiteral("KVKK aydınlatma metnini okudum."), QStringLiteral("registration-privacy"), privacyNoticeUrl(),
                              m_privacy);
    m_termsBox = consentRow(QStringLiteral("Kullanım koşullarını okudum, kabul ediyorum."), QStringLiteral("registration-terms"), termsOfUseUrl(),
                            m_terms);

    return column({m_email, m_password, m_repeat, consents});
}

QWidget* RestaurantRegistrationView::buildSuccess()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("registration-success"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(new IconView(Icon::mail, 48, palette::brand), 0, Qt::AlignHCenter);
    auto* title = plainLabel(QStringLiteral("Başvurunuz Gönderildi"), appFont(TextStyle::headlineSmall), palette::ink);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    // Left empty because refresh() writes the approver's name into it right after the page is
    // built.
    m_successText = new WrappedText(QString());
    m_successText->setObjectName(QStringLiteral("registration-success-text"));
    m_successText->setAlignment(Qt::AlignHCenter);
    m_successText->setColour(palette::muted);
    layout->addWidget(m_successText);
    // Hands the e-mail back to the caller. It is still in its field then, since a successful
    // submit clears just the two passwords.
    auto* done = new AppButton(QStringLiteral("Giriş ekranına dön"), [this] {
        if (m_close)
            m_close(m_email->text().trimmed());
    });
    done->setObjectName(QStringLiteral("registration-done"));
    done->setButtonSize(ButtonSize::large);
    done->setFullWidth(true);
    layout->addWidget(done);
    return page;
}

// --- derived ---------------------------------------------------------------------------------

bool RestaurantRegistrationView::waiting() const
{
    // Compares with the clock rather than trusting the timer, so the wait is over at the stored
    // moment even if the tick comes late.
    return m_waitUntil && core::Clock::current().now() < *m_waitUntil;
}

std::optional<domain::CenterFound> RestaurantRegistrationView::center() const
{
    if (!m_preview)
        return std::nullopt;
    // A found center counts while its code equals the field's text. An answer for 1234 is ignored
    // once the field reads 1235, so an application cannot go out under a center that was not
    // confirmed for the typed code.
    if (const auto* found = std::get_if<domain::CenterFound>(&*m_preview); found && found->code == m_code->text())
        return *found;
    return std::nullopt;
}

domain::RestaurantRegistrationForm RestaurantRegistrationView::values() const
{
    // Takes the texts as typed; checking them is left to the form validators and to
    // buildRestaurantRegistration().
    domain::RestaurantRegistrationForm form;
    form.centerCode = m_code->text();
    form.restaurantName = m_restaurantName->text();
    form.fullName = m_fullName->text();
    form.phone = m_phone->text();
    form.components = m_draft->components();
    // The point stays unset when the draft has none, which keeps "no pin" apart from a pin at some
    // coordinate.
    if (m_draft->point)
        form.point = m_draft->pointJson();
    form.needsPin = m_draft->pinRequired();
    form.manualPin = m_draft->manualPin;
    form.email = m_email->text();
    form.password = m_password->text();
    form.passwordAgain = m_repeat->text();
    form.privacyAcknowledged = m_privacy;
    form.termsAccepted = m_terms;
    return form;
}

QString RestaurantRegistrationView::approverName() const
{
    // The name in the server's answer comes first, then the looked-up center's, then the general
    // "Merkeziniz". A name of blanks counts as missing in both places.
    QString name = m_result && !m_result->centerName.trimmed().isEmpty() ? m_result->centerName : QString();
    if (name.trimmed().isEmpty()) {
        if (const auto found = center())
            name = found->name;
    }
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Merkeziniz") : name;
}

// --- operations ------------------------------------------------------------------------------

void RestaurantRegistrationView::codeChanged(const QString& text)
{
    m_lookupTimer->stop();
    // Raised even when the new text is no valid code, because a request for the previous code may
    // still be running and its answer must no longer count.
    const quint64 generation = ++m_lookupGeneration;
    m_error.reset();
    m_preview.reset();
    // An unfinished code leaves m_lookingUp false and starts no timer, so no request is made for
    // it.
    m_lookingUp = domain::validCenterCode(text);
    if (m_lookingUp) {
        m_pendingCode = text;
        m_pendingGeneration = generation;
        // Each edit stops the old timer and starts it again, so quick typing leads to one look-up
        // after the last key.
        m_lookupTimer->startOnce(m_lookupDelayMs);
    }
    refresh();
}

void RestaurantRegistrationView::lookUp(const QString& code, std::optional<quint64> generation)
{
    // The timer passes the generation it was scheduled with. The retry on the error line passes
    // none and takes a new one, which outdates any earlier request.
    const quint64 g = generation ? *generation : ++m_lookupGeneration;
    m_lookingUp = true;
    refresh();
    core::fireAndForget(runLookUp(QPointer<RestaurantRegistrationView>(this), m_client.previewCenter(code), code, g),
                        QStringLiteral("center look-up"));
}

QCoro::Task<void> RestaurantRegistrationView::runLookUp(QPointer<RestaurantRegistrationView> self, QCoro::Task<domain::CenterPreview> task,
                                                        QString code, quint64 generation)
{
    // A failed look-up can come back as a CenterLookupFailed value, which refreshCenterState()
    // shows with a retry. If generation 4 is answered after an edit has raised the count to 5, the
    // answer is dropped and m_lookingUp keeps what codeChanged() set for the newer text.
    domain::CenterPreview answer = co_await std::move(task);
    // Only the answer for the latest code, while the field still holds exactly that code.
    if (!self || generation != self->m_lookupGeneration || self->m_code->text() != code)
        co_return;
    self->m_preview = std::move(answer);
    self->m_lookingUp = false;
    self->refresh();
}

void RestaurantRegistrationView::next()
{
    if (m_submitting)
        return;
    m_error.reset();
    // Checks the current step's form alone, so errors on later steps do not appear early.
    if (!m_forms[static_cast<std::size_t>(m_step)].validate()) {
        refresh();
        return;
    }
    // A well-formed code is not enough: the center must have been found for it. The banner is left
    // out while a look-up is running or its answer is in, since the step then shows that state
    // itself.
    if (m_step == 0 && !center()) {
        if (!m_lookingUp && !m_preview)
            m_error = domain::registrationText::centerNotFound;
        refresh();
        return;
    }
    // The pin is not a text field, so the address is checked again here together with the point
    // and whether one is required.
    if (m_step == 2) {
        const std::optional<Json> point = m_draft->point ? std::optional<Json>(m_draft->pointJson()) : std::nullopt;
        if (const std::optional<QString> problem = domain::addressError(m_draft->components(), point, m_draft->pinRequired())) {
            m_error = problem;
            refresh();
            return;
        }
    }
    // On the last step this validates but does not advance, so m_step stays a valid index from 0
    // to 3.
    if (m_step < 3)
        ++m_step;
    refresh();
    focusStep();
}

void RestaurantRegistrationView::back()
{
    if (m_submitting)
        return;
    // Leaving from the first step closes the view with no e-mail, unlike the success page. The
    // function returns straight after the callback without touching the view again.
    if (m_step == 0) {
        if (m_close)
            m_close(std::nullopt);
        return;
    }
    --m_step;
    m_error.reset();
    refresh();
    focusStep();
}

void RestaurantRegistrationView::submit()
{
    // Stops a second request while one is running, and any request during the wait after a lost
    // answer.
    if (m_submitting || waiting())
        return;
    m_error.reset();
    if (!m_forms[3].validate()) {
        refresh();
        return;
    }
    // The consent boxes are not part of m_forms[3]; they reach the builder through values(). If it
    // throws an ApiException, its message goes to the banner and nothing is sent.
    Json body;
    try {
        body = domain::buildRestaurantRegistration(values());
    } catch (const core::ApiException& problem) {
        m_error = problem.message();
        refresh();
        return;
    }
    // Set before the request starts, so the refresh locks the fields and buttons first.
    m_submitting = true;
    refresh();
    core::fireAndForget(runSubmit(QPointer<RestaurantRegistrationView>(this), m_client.submit(std::move(body))), QStringLiteral("registration"));
}

QCoro::Task<void> RestaurantRegistrationView::runSubmit(QPointer<RestaurantRegistrationView> self, QCoro::Task<domain::RegistrationResult> task)
{
    // The outcome is kept in locals so that the view is touched in one place, after the check that
    // it still exists. A failure of unknown kind is logged even when the view is gone.
    std::optional<domain::RegistrationResult> result;
    std::optional<core::ApiException> failure;
    bool otherFailure = false;
    try {
        result = co_await std::move(task);
    } catch (const core::ApiException& error) {
        failure = error;
    } catch (...) {
        // Shown as "could not be sent"; a fault behind it is written to the log.
        core::logDroppedFailure(u"restaurant registration");
        otherFailure = true;
    }
    if (!self)
        co_return;
    if (result) {
        // The passwords are no longer needed once the application is in, so they do not stay in
        // the hidden wizard. After a failure they remain for another attempt.
        self->m_password->setText(QString());
        self->m_repeat->setText(QString());
        self->m_result = std::move(result);
    } else if (failure) {
        self->handleSubmitFailure(*failure);
    } else if (otherFailure) {
        self->m_error = kSendFailed;
    }
    // Cleared after the outcome is stored, so one refresh shows the result or the error together
    // with the unlocked form.
    self->m_submitting = false;
    self->refresh();
}

void RestaurantRegistrationView::handleSubmitFailure(const core::ApiException& error)
{
    if (error.code() == QLatin1String("TIMEOUT") || error.code() == QLatin1String("NETWORK")) {
        // The application may have arrived: no second one for a minute.
        m_waitUntil = core::Clock::current().now().addMSecs(kWaitAfterLostAnswerMs);
        // m_waitUntil decides whether sending is allowed, and the timer only triggers the redraw
        // at its end. Both use the same length, so the button returns when the wait is over.
        m_waitTimer->stop();
        m_waitTimer->startOnce(kWaitAfterLostAnswerMs);
        m_error = kLostAnswer;
    } else if (error.statusCode() == 404) {
        // The center is unknown to the server, so the earlier positive answer is replaced.
        // center() is then empty and next() holds the user on the first step until a look-up
        // succeeds.
        m_preview = domain::CenterNotFound {};
        m_step = 0;
        m_error = domain::registrationText::centerNotFound;
    } else {
        m_error = domain::registrationErrorMessage(error);
    }
}

void RestaurantRegistrationView::openDocument(const QString& address)
{
    const QUrl url(address);
    // Other schemes never reach the launcher, because the && below skips the call.
    const bool web = url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    bool opened = false;
    try {
        opened = web && platform::DesktopLauncher::current().openUrl(url);
    } catch (...) {
        core::logDroppedFailure(u"opening a document");
        opened = false;
    }
    // Covers a rejected address, a launcher that reports failure and one that throws. The message
    // includes the address so the user can open it by hand.
    if (!opened) {
        m_error = QStringLiteral("Metin açılamadı. ") + address + QStringLiteral(" adresini tarayıcıda açın.");
        refresh();
    }
}

void RestaurantRegistrationView::setShowPassword(bool shown)
{
    m_showPassword = shown;
    for (AppTextField* field : {m_password, m_repeat})
        field->lineEdit()->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    // The tip names what the next press will do, and the accessible name is copied from it so the
    // two cannot differ.
    m_eye->setToolTip(shown ? QStringLiteral("Parolayı gizle") : QStringLiteral("Parolayı göster"));
    m_eye->setAccessibleName(m_eye->toolTip());
    m_eye->setSelected(shown);
}

// --- view ------------------------------------------------------------------------------------

void RestaurantRegistrationView::focusStep()
{
    QPointer<RestaurantRegistrationView> self(this);
    // Waits for the next turn of the event loop, when the page switched to by refresh() can take
    // the focus. The step is read at that moment, so the focus follows the latest one.
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_result)
            return;
        // The address step has no entry, so no focus is set there. The success page is ruled out
        // above by m_result.
        AppTextField* first[4] = {self->m_code, self->m_restaurantName, nullptr, self->m_email};
        if (AppTextField* field = first[self->m_step]; field && field->lineEdit()->isEnabled())
            field->lineEdit()->setFocus();
    });
}

void RestaurantRegistrationView::refreshCenterState()
{
    const std::optional<domain::CenterFound> found = center();
    // Look-up states exclude each other: while a request runs, the found, not-found and failed
    // parts are all hidden and the loader is shown.
    const bool failed = m_preview && std::holds_alternative<domain::CenterLookupFailed>(*m_preview);
    m_checking->setVisible(m_lookingUp);
    m_found->setVisible(!m_lookingUp && found.has_value());
    if (found)
        m_foundText->setText(found->name + QStringLiteral(" merkezine başvuruyorsunuz."));
    // Shown for a code of four characters, so the message does not stand under a half-typed one.
    m_notFound->setVisible(!m_lookingUp && !found && m_preview && std::holds_alternative<domain::CenterNotFound>(*m_preview)
                           && m_code->text().size() == 4);
    const QString failedText = failed ? std::get<domain::CenterLookupFailed>(*m_preview).message : QString();
    const bool showFailed = !m_lookingUp && failed;
    // The line is kept while its message is the same, and rebuilt when the message changes or the
    // failure is over.
    if (m_failed && (!showFailed || m_failed->message() != failedText)) {
        ui::dropWidget(m_failed);
        m_failed = nullptr;
    }
    if (showFailed && !m_failed) {
        QPointer<RestaurantRegistrationView> self(this);
        // The retry calls lookUp(), whose refresh drops this very line while its handler is still
        // running. The handler must therefore not use the line afterwards.
        m_failed = new ErrorLine(failedText, [self] {
            if (self)
                self->lookUp(self->m_code->text());
        });
        m_failed->setObjectName(QStringLiteral("registration-center-failed"));
        m_failedSlot->layout()->addWidget(m_failed);
    }
    m_failedSlot->setVisible(showFailed);
}

void RestaurantRegistrationView::refresh()
{
    // With a result the success page replaces the wizard for good: nothing here resets m_result.
    // The page is built on the first such refresh and reused later.
    if (m_result) {
        if (!m_success) {
            m_success = buildSuccess();
            layout()->addWidget(m_success);
        }
        m_successText->setText(approverName() + QStringLiteral(" onaylayınca giriş yapabilirsiniz."));
        m_wizard->hide();
        m_success->show();
        return;
    }

    // The cast holds because the constructor stores a StepProgress in m_progress. A different
    // widget there would make it undefined behaviour.
    static_cast<StepProgress*>(m_progress)->setStep(m_step);
    m_stepCaption->setText(kStepCaptions[m_step]);
    m_steps->setCurrentIndex(m_step);
    refreshCenterState();

    const QString shownError = m_error.value_or(QString());
    // Like the look-up failure line, the banner survives a refresh as long as its text is
    // unchanged.
    if (m_errorBanner && (!m_error || m_errorBanner->text() != shownError)) {
        ui::dropWidget(m_errorBanner);
        m_errorBanner = nullptr;
    }
    if (m_error && !m_errorBanner) {
        m_errorBanner = new InlineBanner(shownError, StatusTone::danger);
        m_errorBanner->setObjectName(QStringLiteral("registration-error"));
        m_errorSlot->layout()->addWidget(m_errorBanner);
    }
    m_errorSlot->setVisible(m_error.has_value());

    // Everything that feeds values() is locked while sending, so the form on screen remains what
    // was sent.
    const bool editable = !m_submitting;
    for (AppTextField* field : {m_code, m_restaurantName, m_fullName, m_phone, m_email, m_password, m_repeat})
        field->setFieldEnabled(editable);
    m_eye->setEnabled(editable);
    m_address->setFieldsEnabled(editable);
    m_privacyBox->setEnabled(editable);
    m_termsBox->setEnabled(editable);

    m_back->setLabel(m_step == 0 ? QStringLiteral("Girişe dön") : QStringLiteral("Geri"));
    // While sending, the handler is empty, and back() also checks m_submitting itself.
    m_back->setOnPressed(editable ? std::function<void()>([this] { back(); }) : std::function<void()>());
    const bool last = m_step == 3;
    const bool wait = waiting();
    if (!last)
        m_next->setLabel(QStringLiteral("Devam"));
    else
        m_next->setLabel(wait && !m_submitting ? QStringLiteral("Bir dakika bekleyin") : QStringLiteral("Başvuruyu gönder"));
    m_next->setLeadingIcon(last ? Icon::send : Icon::none);
    m_next->setLoading(m_submitting);
    // The wait blocks sending alone. During that minute the user can still go back, correct the
    // data and step forward again.
    const bool pressable = editable && !(last && wait);
    // The same button moves on or submits depending on the step, so its handler is set anew on
    // each refresh of the wizard.
    m_next->setOnPressed(pressable ? (last ? std::function<void()>([this] { submit(); }) : std::function<void()>([this] { next(); }))
                                   : std::function<void()>());
}

} // namespace features::registration
