/*
 * Collects and checks the values for adding or editing a staff member, and asks for a reason
 * before a removal. In StaffForm, user actions change m_role, m_method or m_selected, and
 * refresh() brings the widgets in line; syncChips() must run first when the offered stations may
 * have changed. submit() validates, builds a StaffDraft, sets m_busy and awaits the caller's task
 * in runSubmit(), which reports back through finishSubmit(). The removal dialog returns its reason
 * as the result of its route, which askStaffRemovalReason() awaits and turns into an optional
 * string.
 */
#include "features/staff/staff_form.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/reported_failure.h"
#include "domain/staff/staff_rules.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QVBoxLayout>

namespace features::staff {

using namespace ui;

namespace {

constexpr int kChipSpacing = 8;

/// A filter chip: its label, a tick while chosen.
class StationChip final : public QAbstractButton {
public:
    StationChip(const QString& label, QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(appFont(13, QFont::Medium));
    }
    // The width depends on the checked state, so whoever changes that state must also call
    // updateGeometry(). A label 60 pixels wide gives 60 + 24 = 84 unchecked and 84 + 22 = 106
    // checked.
    [[nodiscard]] QSize sizeHint() const override
    {
        const int advance = fontMetrics().horizontalAdvance(text());
        return {advance + 24 + (isChecked() ? 22 : 0), 32};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moving the edges in by half a pixel centres the 1-pixel outline on whole pixels, which
        // keeps it sharp and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, currentTheme().radius, currentTheme().radius);
        painter.fillPath(shape, isChecked() ? palette::brandTint : palette::surface);
        painter.setPen(QPen(isChecked() ? palette::brand : palette::strongLine, 1));
        painter.drawPath(shape);
        const QColor ink = !isEnabled() ? palette::faint : (isChecked() ? palette::brand : palette::ink);
        // These offsets must agree with sizeHint(). For a 60-pixel label the unchecked chip is 84
        // wide and leaves 84 - 12 - 10 = 62 pixels for the text; the checked one is 106 wide,
        // starts the text at 34 and again leaves 62.
        int x = 12;
        if (isChecked()) {
            paintIcon(painter, Icon::check, QRectF(10, (height() - 16) / 2.0, 16, 16), ink);
            x += 22;
        }
        painter.setPen(ink);
        painter.drawText(QRect(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

QWidget* sectionLabel(const QString& text)
{
    return new FieldLabel(text);
}

} // namespace

StaffForm::StaffForm(std::optional<pos::RestaurantStaffMember> member, std::vector<core::RestaurantStaffRole> roles, QList<pos::PosStation> stations,
                     Submit onSubmit, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
    , m_member(std::move(member))
    , m_roles(std::move(roles))
    , m_stations(std::move(stations))
    , m_onSubmit(std::move(onSubmit))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("staff-form"));
    // The first role: the member's, else waiter when offered, else the first offered.
    if (m_member) {
        m_role = m_member->restaurantStaffRole;
    } else if (std::find(m_roles.begin(), m_roles.end(), core::RestaurantStaffRole::waiter) != m_roles.end()) {
        m_role = core::RestaurantStaffRole::waiter;
    } else if (!m_roles.empty()) {
        m_role = m_roles.front();
    }
    if (m_member) {
        // Takes over every station id of the member, including ids that are not in m_stations;
        // those get no chip and are dropped in submit().
        for (const QString& id : m_member->kitchenStationIds)
            m_selected.insert(id);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // A permanent holder at the top of the column; refresh() adds and removes the banner inside
    // it, so the banner keeps its place above the fields.
    m_errorSlot = new QWidget();
    (new QVBoxLayout(m_errorSlot))->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_errorSlot);

    AppTextField::Options name;
    name.label = QStringLiteral("Ad soyad");
    name.initialValue = m_member ? m_member->fullName : QString();
    name.maxLength = 120;
    name.validator = [](const QString& text) { return domain::staffNameError(text); };
    name.fieldKey = QStringLiteral("staff-name");
    m_name = new AppTextField(name);
    m_name->lineEdit()->setAccessibleName(name.label);
    m_name->attachTo(m_form);
    column->addWidget(m_name);

    AppTextField::Options email;
    email.label = QStringLiteral("E-posta");
    email.initialValue = m_member ? m_member->email : QString();
    email.maxLength = 254;
    email.validator = [](const QString& text) { return domain::staffEmailError(text); };
    email.fieldKey = QStringLiteral("staff-email");
    m_email = new AppTextField(email);
    m_email->lineEdit()->setAccessibleName(email.label);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_email->attachTo(m_form);
    column->addWidget(m_email);

    AppSelect::Options select;
    select.label = QStringLiteral("Rol");
    // Each option's value is the role's enum number as text, which onChanged below converts back
    // with toInt(). The two conversions have to stay in step.
    for (core::RestaurantStaffRole role : m_roles)
        select.options.push_back({QString::number(static_cast<int>(role)), core::roleLabel(role)});
    if (m_role)
        select.value = QString::number(static_cast<int>(*m_role));
    select.onChanged = [this](const std::optional<QString>& value) {
        if (m_busy)
            return;
        setRole(value ? std::optional<core::RestaurantStaffRole>(static_cast<core::RestaurantStaffRole>(value->toInt())) : std::nullopt);
    };
    select.key = QStringLiteral("staff-role");
    m_roleSelect = new AppSelect(select);
    column->addWidget(m_roleSelect);

    m_stationsBox = new QWidget();
    auto* stationsColumn = new QVBoxLayout(m_stationsBox);
    stationsColumn->setContentsMargins(0, 0, 0, 0);
    stationsColumn->setSpacing(8);
    stationsColumn->addWidget(sectionLabel(QStringLiteral("İstasyonlar")));
    m_noStations = plainLabel(QStringLiteral("Henüz istasyon tanımlanmadı. Ayarlar › İstasyonlar bölümünden ekledikten sonra burada "
                                             "seçebilirsiniz."),
                              appFont(TextStyle::bodySmall), palette::muted);
    m_noStations->setObjectName(QStringLiteral("staff-no-stations"));
    m_noStations->setWordWrap(true);
    stationsColumn->addWidget(m_noStations);
    m_chips = new QWidget();
    // Filled only now because the keyed rows need the flow layout, which in turn needs m_chips.
    m_chipRows.emplace(new ui::FlowLayout(m_chips, kChipSpacing, kChipSpacing, ui::FlowLayout::SizeHint::widestItem));
    stationsColumn->addWidget(m_chips);
    column->addWidget(m_stationsBox);

    if (!m_member) {
        auto* methodBox = new QWidget();
        auto* methodColumn = new QVBoxLayout(methodBox);
        methodColumn->setContentsMargins(0, 0, 0, 0);
        methodColumn->setSpacing(6);
        methodColumn->addWidget(sectionLabel(QStringLiteral("Giriş yöntemi")));
        auto* group = new QButtonGroup(methodBox);
        m_invite = new QRadioButton(QStringLiteral("Davet e-postası gönder (önerilir)"));
        m_invite->setObjectName(QStringLiteral("staff-method-invite"));
        m_invite->setAccessibleName(m_invite->text());
        // Matches the initial value of m_method. It is set before the toggled signals are
        // connected: otherwise setMethod() would call refresh() while the password box and the
        // buttons are still unassigned.
        m_invite->setChecked(true);
        group->addButton(m_invite);
        methodColumn->addWidget(m_invite);
        auto* inviteLine = plainLabel(QStringLiteral("Kişi e-postadaki kodla parolasını kendisi belirler."), appFont(TextStyle::bodySmall),
                                      palette::muted);
        inviteLine->setContentsMargins(26, 0, 0, 0);
        inviteLine->setWordWrap(true);
        methodColumn->addWidget(inviteLine);
        m_passwordMethod = new QRadioButton(QStringLiteral("Parolayı ben belirleyeceğim"));
        m_passwordMethod->setObjectName(QStringLiteral("staff-method-password"));
        m_passwordMethod->setAccessibleName(m_passwordMethod->text());
        group->addButton(m_passwordMethod);
        methodColumn->addWidget(m_passwordMethod);
        // Switching makes both radio buttons emit toggled, one with false and one with true.
        // Acting only on true gives one setMethod() call per switch.
        connect(m_invite, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                setMethod(StaffLoginMethod::invite);
        });
        connect(m_passwordMethod, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                setMethod(StaffLoginMethod::password);
        });
        column->addWidget(methodBox);
    } else {
        // When editing, the radio buttons are not created and m_invite and m_passwordMethod stay
        // null, which is why refresh() and setMethod() test them.
        auto* note = plainLabel(QStringLiteral("Parolayı değiştirmek istemiyorsanız aşağıdaki alanları boş bırakın."), appFont(TextStyle::bodySmall),
                                palette::muted);
        note->setObjectName(QStringLiteral("staff-password-note"));
        note->setWordWrap(true);
        column->addWidget(note);
    }

    m_passwordBox = new QWidget();
    auto* passwordColumn = new QVBoxLayout(m_passwordBox);
    passwordColumn->setContentsMargins(0, 0, 0, 0);
    passwordColumn->setSpacing(14);
    // Captured by value in the validators below. It tells the password rules whether a new member
    // is being added or an existing one edited, where empty fields mean that the password stays as
    // it is.
    const bool adding = !m_member;
    AppTextField::Options password;
    password.label = adding ? QStringLiteral("Parola") : QStringLiteral("Yeni parola");
    password.optional = !adding;
    password.obscureText = true;
    password.maxLength = 128;
    // Reads m_repeat, which is assigned further down, so this validator must not run before the
    // constructor has created both fields.
    password.validator = [this, adding](const QString& text) {
        // Hidden fields (the invitation chosen) check nothing.
        if (!askPassword())
            return std::optional<QString>();
        return domain::staffPasswordError(text, m_repeat->text(), adding);
    };
    password.fieldKey = QStringLiteral("staff-password");
    m_password = new AppTextField(password);
    m_password->lineEdit()->setAccessibleName(password.label);
    AppTextField::Options repeat;
    repeat.label = adding ? QStringLiteral("Parola (tekrar)") : QStringLiteral("Yeni parola (tekrar)");
    repeat.optional = !adding;
    repeat.obscureText = true;
    repeat.maxLength = 128;
    repeat.validator = [this, adding](const QString& text) {
        if (!askPassword())
            return std::optional<QString>();
        return domain::staffRepeatError(m_password->text(), text, adding);
    };
    repeat.onSubmitted = [this](const QString&) { submit(); };
    repeat.fieldKey = QStringLiteral("staff-password-repeat");
    m_repeat = new AppTextField(repeat);
    m_repeat->lineEdit()->setAccessibleName(repeat.label);
    for (AppTextField* field : {m_password, m_repeat}) {
        field->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        field->attachTo(m_form);
        passwordColumn->addWidget(field);
    }
    column->addWidget(m_passwordBox);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch();
    // Gets its handler from refresh(), which also takes it away while saving.
    m_cancel = new AppButton(QStringLiteral("Vazgeç"), {}, ButtonTone::secondary);
    m_cancel->setObjectName(QStringLiteral("staff-cancel"));
    // The label and icon are set in refresh() because they depend on the login method. The handler
    // stays in place while saving; submit() returns early in that case.
    m_save = new AppButton(
        QString(), [this] { submit(); }, ButtonTone::primary);
    m_save->setObjectName(QStringLiteral("staff-save"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // The chips have to exist before refresh(), which sets the enabled state of those it finds
    // under m_chips.
    syncChips();
    refresh();
}

StaffForm::~StaffForm() = default;

// Keeps the order of m_stations. With A active, B inactive but chosen and C inactive and not
// chosen, the result is A and B; once B is unticked, only A is left.
QList<pos::PosStation> StaffForm::offered() const
{
    QList<pos::PosStation> shown;
    for (const pos::PosStation& station : m_stations) {
        if (station.active || m_selected.contains(station.id))
            shown.append(station);
    }
    return shown;
}

// Leaves m_selected alone, so changing from kitchen to another role and back brings the same
// stations up again. submit() decides whether they are handed over.
void StaffForm::setRole(std::optional<core::RestaurantStaffRole> role)
{
    if (m_busy)
        return;
    m_role = role;
    refresh();
}

// Called from the toggled signal, when the radio button has already changed. While saving, the
// buttons are therefore set back to m_method, with their signals blocked so that the correction
// doesn't call this method again. QSignalBlocker accepts a null pointer, so the blockers also work
// when editing.
void StaffForm::setMethod(StaffLoginMethod method)
{
    if (m_busy) {
        // Changes of the login method are ignored while saving.
        QSignalBlocker inviteBlock(m_invite);
        QSignalBlocker passwordBlock(m_passwordMethod);
        if (m_invite)
            m_invite->setChecked(m_method == StaffLoginMethod::invite);
        if (m_passwordMethod)
            m_passwordMethod->setChecked(m_method == StaffLoginMethod::password);
        return;
    }
    m_method = method;
    refresh();
}

void StaffForm::toggleStation(const QString& id, bool chosen)
{
    if (m_busy)
        return;
    // m_selected is a set, so choosing a station twice or removing one that isn't there changes
    // nothing.
    if (chosen)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    // An inactive station leaves the chips once it is no longer chosen.
    syncChips();
    refresh();
}

void StaffForm::syncChips()
{
    // The chips are kept by station: a choice (made from inside a chip's own click) touches only
    // its mark, and an inactive station's chip goes once it is no longer chosen.
    m_chipRows->sync(
        offered(), [](const pos::PosStation& station) { return station.id; },
        [this](const pos::PosStation& station) {
            // Starts without a label; the update function below writes the name and the checked
            // state, so both are handled in one place.
            auto* chip = new StationChip(QString(), m_chips);
            chip->setObjectName(QStringLiteral("staff-station-") + station.id);
            const QString id = station.id;
            // Uses clicked, not toggled: clicked comes from a user's action, while toggled would
            // also fire on setChecked() below and lead back into toggleStation(). The id is copied
            // because `station` is only a reference valid during this call.
            connect(chip, &QAbstractButton::clicked, this, [this, id](bool checked) { toggleStation(id, checked); });
            return chip;
        },
        [this](QAbstractButton& chip, const pos::PosStation& station) {
            const QString label = station.active ? station.name : station.name + QStringLiteral(" (kapalı)");
            // Writes only on a real difference, so chips that did not change cause no new layout.
            if (chip.text() != label) {
                chip.setText(label);
                chip.setAccessibleName(label);
                chip.updateGeometry();
            }
            const bool chosen = m_selected.contains(station.id);
            if (chip.isChecked() != chosen) {
                chip.setChecked(chosen);
                chip.updateGeometry(); // a chosen chip is wider by its check mark
            }
        });
    // The chips' container must report its size anew too, since added, removed or widened chips
    // can change the number of lines.
    m_chips->updateGeometry();
}

// Derives the whole view from the state fields and can be called at any time after construction;
// calling it twice in a row changes nothing more.
void StaffForm::refresh()
{
    const QString shownError = m_error.value_or(QString());
    // Drops the banner when there is no error or its text differs. If saving without a role fails
    // twice in a row, the text is the same at both refreshes and the existing banner stays.
    if (m_errorBanner && (!m_error || m_errorBanner->text() != shownError)) {
        ui::dropWidget(m_errorBanner);
        // Cleared by hand so that the next check creates the new banner in this same call,
        // regardless of when the old widget is actually destroyed.
        m_errorBanner = nullptr;
    }
    if (m_error && !m_errorBanner) {
        m_errorBanner = new InlineBanner(shownError, StatusTone::danger);
        m_errorBanner->setObjectName(QStringLiteral("staff-form-error"));
        m_errorSlot->layout()->addWidget(m_errorBanner);
    }
    m_errorSlot->setVisible(m_error.has_value());

    // An empty m_role compares unequal to kitchen, so the station box is also hidden while no role
    // is chosen.
    const bool kitchen = m_role == core::RestaurantStaffRole::kitchen;
    const bool anyOffered = !offered().isEmpty();
    m_stationsBox->setVisible(kitchen);
    m_noStations->setVisible(!anyOffered);
    m_chips->setVisible(anyOffered);
    // The chips are direct children of m_chips, so limiting the search to one level finds them
    // without touching buttons nested deeper.
    for (QAbstractButton* chip : m_chips->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
        chip->setEnabled(!m_busy);

    // Hiding keeps the typed texts. The validators and submit() therefore ask askPassword()
    // themselves and do not go by whether the fields are empty.
    m_passwordBox->setVisible(askPassword());
    for (AppTextField* field : {m_name, m_email, m_password, m_repeat})
        field->setFieldEnabled(!m_busy);
    m_roleSelect->setEnabled(!m_busy);
    if (m_invite)
        m_invite->setEnabled(!m_busy);
    if (m_passwordMethod)
        m_passwordMethod->setEnabled(!m_busy);
    m_cancel->setOnPressed(m_busy ? std::function<void()>() : std::function<void()>([this] {
        if (m_onCancel)
            m_onCancel();
    }));

    // The editing() test is needed because m_method keeps its initial value, invite, when a member
    // is edited; without it the save button would offer to send an invitation.
    const bool invitation = !editing() && m_method == StaffLoginMethod::invite;
    m_save->setLabel(invitation ? QStringLiteral("Davet gönder") : QStringLiteral("Kaydet"));
    m_save->setLeadingIcon(invitation ? Icon::send : Icon::check);
    m_save->setLoading(m_busy);
}

// Checks the fields first, then the role, then the stations, and stops at the first step that
// fails. m_error is reset at the start, so a message from an earlier attempt doesn't remain when
// only a field is wrong.
void StaffForm::submit()
{
    if (m_busy)
        return;
    m_error.reset();
    if (!m_form.validate()) {
        refresh();
        return;
    }
    if (!m_role) {
        m_error = domain::staffText::noRole;
        refresh();
        return;
    }
    // The chosen stations that are still in the list, in its order.
    QStringList collected;
    // Goes through m_stations because a QSet has no fixed order and can hold ids that are not in
    // the list. With the list A, B, C and the selection C, A, X, the result is A, C.
    for (const pos::PosStation& station : m_stations) {
        if (m_selected.contains(station.id))
            collected << station.id;
    }
    // Passes how many stations are offered and how many are chosen. An inactive station that is
    // still chosen counts in both numbers.
    if (const auto problem = domain::staffStationsProblem(*m_role, static_cast<int>(offered().size()), static_cast<int>(collected.size()))) {
        m_error = problem;
        refresh();
        return;
    }
    StaffDraft draft;
    draft.fullName = m_name->text();
    draft.email = m_email->text();
    draft.role = *m_role;
    // Stations ticked earlier remain in m_selected after a change of role, so they are left out
    // here for a role that takes none.
    draft.kitchenStationIds = domain::roleTakesStations(*m_role) ? collected : QStringList();
    // A password typed before switching back to the invitation is still in the hidden field;
    // askPassword() keeps it out of the draft. When editing, an empty field leaves draft.password
    // unset.
    if (askPassword() && !m_password->text().isEmpty())
        draft.password = m_password->text();
    // Set before the caller's function runs, so a second press or Enter during the save returns at
    // the top of submit().
    m_busy = true;
    refresh();
    // Without a handler the form goes through the same ending as a successful save and unlocks at
    // once.
    if (!m_onSubmit) {
        finishSubmit(std::nullopt);
        return;
    }
    core::fireAndForget(runSubmit(QPointer<StaffForm>(this), m_onSubmit(std::move(draft))), QStringLiteral("staff form"));
}

// Static and holding a QPointer because the form may be destroyed while the task is awaited, for
// instance when its page closes. The task is taken by value, so the coroutine's frame keeps it
// until it ends.
QCoro::Task<void> StaffForm::runSubmit(QPointer<StaffForm> self, QCoro::Task<void> task)
{
    std::optional<QString> error;
    try {
        co_await std::move(task);
    } catch (const core::ApiException& failure) {
        // An ApiException brings its own message for the form; any other exception goes through
        // reportFailure(), whose text is shown instead.
        error = failure.message();
    } catch (...) {
        error = core::reportFailure(u"staff form");
    }
    if (self)
        self->finishSubmit(std::move(error));
}

// Unlocks the form after success and failure alike and keeps what was typed, so a failed save can
// be repeated. Closing the form after a success is not done here.
void StaffForm::finishSubmit(std::optional<QString> error)
{
    m_busy = false;
    m_error = std::move(error);
    refresh();
}

// --- RemoveStaffDialog -----------------------------------------------------------------------

RemoveStaffDialog::RemoveStaffDialog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("staff-remove-dialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* text = new WrappedText(QStringLiteral("Kişi artık giriş yapamaz ve açık oturumları kapanır. Geçmiş adisyon ve kayıtlarda adı kalır."));
    text->setColour(palette::muted);
    column->addWidget(text);
    AppTextField::Options reason;
    reason.label = QStringLiteral("Neden");
    reason.hint = QStringLiteral("Örneğin: işten ayrıldı");
    reason.autofocus = true;
    reason.maxLength = 300;
    reason.validator = [](const QString& value) { return domain::staffRemovalReasonError(value); };
    reason.onSubmitted = [this](const QString&) { submit(); };
    reason.fieldKey = QStringLiteral("staff-remove-reason");
    m_reason = new AppTextField(reason);
    m_reason->lineEdit()->setAccessibleName(reason.label);
    m_reason->attachTo(m_form);
    column->addWidget(m_reason);
}

void RemoveStaffDialog::submit()
{
    // An invalid reason leaves the dialog open. It is validated as typed and trimmed only when it
    // is handed over.
    if (!m_form.validate())
        return;
    // The reason travels as the route's result; if the dialog is not inside a route, nothing
    // happens.
    if (Route* route = enclosingRoute(this))
        route->close(QVariant(m_reason->text().trimmed()));
}

QCoro::Task<std::optional<QString>> askStaffRemovalReason(QWidget* context, QString name)
{
    auto* frame = new DialogFrame(name + QStringLiteral(" hesabı kaldırılsın mı?"));
    frame->setObjectName(QStringLiteral("staff-remove"));
    auto* dialog = new RemoveStaffDialog();
    frame->setContent(dialog);
    // The buttons belong to the frame, not to the dialog body, so their handlers hold a guarded
    // pointer and do nothing once the body is gone.
    QPointer<RemoveStaffDialog> guard(dialog);
    auto* cancel = new AppButton(
        QStringLiteral("Vazgeç"),
        [guard] {
            // Closes the route without a value, which the end of this function reads as a
            // cancellation.
            if (Route* route = guard ? enclosingRoute(guard) : nullptr)
                route->close();
        },
        ButtonTone::secondary);
    cancel->setObjectName(QStringLiteral("staff-remove-cancel"));
    auto* confirm = new AppButton(
        QStringLiteral("Hesabı kaldır"),
        [guard] {
            // Goes through submit(), just like Enter in the reason field, so both ways validate
            // before closing.
            if (guard)
                guard->submit();
        },
        ButtonTone::danger);
    confirm->setObjectName(QStringLiteral("staff-remove-confirm"));
    frame->addAction(cancel);
    frame->addAction(confirm);

    RouteOptions options;
    options.kind = RouteKind::dialog;
    options.name = QStringLiteral("staff-remove");
    options.barrierDismissible = true;
    options.maxWidth = 420;
    // `context` is a plain pointer and is used only up to here, before the first suspension; it
    // may be destroyed while the dialog is awaited.
    Route* route = openModal(context, frame, std::move(options));
    const std::optional<QVariant> result = co_await route->result();
    // Both a missing result and an invalid QVariant mean that no reason was given. A confirmed
    // reason arrives as a valid QVariant holding a string.
    if (!result || !result->isValid())
        co_return std::nullopt;
    co_return result->toString();
}

} // namespace features::staff
