/*
 * Builds a form from a request's list of fields and answers with the entered values as JSON, or
 * with nothing when the user backs out. openFieldsEditor shows it as a sheet in a compact layout
 * and as a modal dialog otherwise, then waits for the result. Saving validates the form, gathers
 * the values into one object and hands them to the request's coroutine, while a busy flag locks
 * the editor. A change of the busy flags or of the error becomes visible through refresh(). The
 * request is shared by the opener, the widget and the running coroutines, so it survives a dialog
 * destroyed during a wait.
 */
#include "ui/fields_dialog.h"

#include "base/dropped_failure.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/keyboard_scroll.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// Also part of the route's maximum width in openFieldsEditor, so the dialog and its route grow
// together.
constexpr int kDialogContentWidth = 460;
constexpr int kSheetClearance = 72;
// Used when the request has an extra action, whose button takes a row of its own under the other
// two.
constexpr int kSheetClearanceWithExtra = 128;

QString notAnAmount()
{
    return QStringLiteral("Geçerli bir TL tutarı girin.");
}

} // namespace

// --- EntryField --------------------------------------------------------------------------

QString EntryField::prepared(const QString& text) const
{
    // Both validate() and valueOf() read the text through here, so what was checked is what gets
    // stored.
    return keepSpaces ? text : text.trimmed();
}

// The first kind that applies decides: options, then an empty optional field, amount, whole
// number, and last the minimum length. A minLength on an amount or number field therefore has no
// effect.
std::optional<QString> EntryField::validate(const QString& raw) const
{
    const QString text = prepared(raw);
    if (options) {
        bool known = false;
        for (const auto& option : *options)
            known = known || option.first == text;
        // An empty text fails even if the list holds an option with an empty key, because empty
        // stands for "nothing chosen".
        if (text.isEmpty() || !known)
            return QStringLiteral("Seçim yapın.");
        return std::nullopt;
    }
    if (optional && text.isEmpty())
        return std::nullopt;
    if (amount) {
        const std::optional<qint64> kurus = core::parseMoney(text);
        // Both ends are allowed: 0 and kAmountMaxKurus pass.
        if (!kurus || *kurus < 0 || *kurus > kAmountMaxKurus)
            return notAnAmount();
        return std::nullopt;
    }
    if (min) {
        // The range check hangs on `min`; a `max` alone is not looked at. With min 1 and max 12,
        // "13" is refused with "1–12 arasında tam sayı girin."; without max the message names
        // kWholeNumberMax as the upper end.
        const qint64 upper = max.value_or(kWholeNumberMax);
        const std::optional<qint64> n = core::parseWholeNumber(text);
        if (!n || *n < *min || *n > upper)
            return QString::number(*min) + QStringLiteral("–") + QString::number(upper) + QStringLiteral(" arasında tam sayı girin.");
        return std::nullopt;
    }
    // Counts after preparation: with minLength 3, "  ab " trims to 2 characters and fails, but
    // passes with 5 when keepSpaces is set.
    if (text.size() < minLength)
        return QStringLiteral("En az ") + QString::number(minLength) + QStringLiteral(" karakter girin.");
    return std::nullopt;
}

// Nothing returned means the key is left out of the saved object. Ranges are not checked again
// here, so validate() must have passed first.
std::optional<Json> EntryField::valueOf(const QString& raw) const
{
    const QString text = prepared(raw);
    if (optional && text.isEmpty())
        return std::nullopt;
    // Options win over amount and min, as in validate(): a chosen key that looks like a number is
    // still stored as text.
    if (!options && amount) {
        if (auto kurus = core::parseMoney(text))
            return Json(*kurus);
        return std::nullopt;
    }
    if (!options && min) {
        if (auto n = core::parseWholeNumber(text))
            return Json(*n);
        return std::nullopt;
    }
    return Json(core::toStd(text));
}

namespace {

/// Keeps a scroll area as tall as its content, up to `cap`: a line that appears under a field
/// (a validation message) makes the dialog taller instead of hiding behind a scroll bar.
class FollowContentHeight final : public QObject {
public:
    // Parented to the scroll area, which thereby deletes it; the caller keeps no pointer.
    FollowContentHeight(QScrollArea* scroll, QWidget* content, int cap)
        : QObject(scroll)
        , m_scroll(scroll)
        , m_content(content)
        , m_cap(cap)
    {
        content->installEventFilter(this);
        // Sets the starting height without waiting for a first layout request.
        follow();
    }

protected:
    // Qt sends LayoutRequest to the content when something inside it changes size or visibility.
    // Answering false lets the content handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_content && event->type() == QEvent::LayoutRequest)
            follow();
        return false;
    }

private:
    void follow()
    {
        // With a cap of 520, content of 300 gives a minimum of 300, while content of 700 gives 520
        // and the rest scrolls.
        const int height = std::min(m_content->sizeHint().height(), m_cap);
        if (m_scroll->minimumHeight() != height)
            m_scroll->setMinimumHeight(height);
    }

    QScrollArea* m_scroll;
    QWidget* m_content;
    int m_cap;
};

} // namespace

// --- FieldsDialog ------------------------------------------------------------------------

FieldsDialog::FieldsDialog(std::shared_ptr<FieldsRequest> request, bool sheet, QWidget* parent)
    : QWidget(parent)
    , m_request(std::move(request))
    , m_sheet(sheet)
{
    // Read through the member, since the parameter was already moved from in the initialiser list.
    const FieldsRequest& req = *m_request;
    auto* fieldsHost = new QWidget();
    auto* fieldsColumn = new QVBoxLayout(fieldsHost);
    fieldsColumn->setContentsMargins(0, 0, 0, 0);
    fieldsColumn->setSpacing(14);
    if (!req.detail.isEmpty()) {
        auto* detail = new WrappedText(req.detail, 0, fieldsHost);
        detail->setObjectName(QStringLiteral("fields-detail"));
        detail->setFont(appFont(TextStyle::bodyMedium));
        detail->setColour(palette::muted);
        fieldsColumn->addWidget(detail);
    }
    for (std::size_t i = 0; i < req.fields.size(); ++i)
        fieldsColumn->addWidget(buildField(req.fields[i], i == 0));
    // An empty holder after the last field; refresh() puts the error view in it, so the column
    // itself need not be rearranged.
    m_errorSlot = new QWidget(fieldsHost);
    auto* errorLayout = new QVBoxLayout(m_errorSlot);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    fieldsColumn->addWidget(m_errorSlot);

    // The pointer turns null when the dialog is destroyed, so a callback that runs later does
    // nothing.
    QPointer<FieldsDialog> self(this);
    m_cancel = new AppButton(
        QStringLiteral("Vazgeç"),
        [self] {
            if (self)
                self->cancel();
        },
        ButtonTone::secondary);
    m_cancel->setObjectName(QStringLiteral("fields-cancel"));
    m_saveButton = new AppButton(
        req.action,
        [self] {
            if (self)
                self->save();
        },
        ButtonTone::primary);
    m_saveButton->setObjectName(QStringLiteral("fields-save"));
    if (req.extraAction) {
        m_extraButton = new AppButton(
            req.extraAction->label,
            [self] {
                if (self)
                    self->extra();
            },
            ButtonTone::dangerGhost);
        m_extraButton->setLeadingIcon(req.extraAction->icon);
        m_extraButton->setObjectName(req.extraAction->key);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (m_sheet) {
        auto* column = new QWidget(this);
        column->setObjectName(QStringLiteral("fields-sheet"));
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        auto* titleRow = new QHBoxLayout();
        auto* title = plainLabel(req.title, appFont(18, QFont::Bold), palette::ink, column);
        title->setObjectName(QStringLiteral("dialog-title"));
        title->setWordWrap(true);
        titleRow->addWidget(title, 1);
        if (req.titleTrailing) {
            if (QWidget* trailing = req.titleTrailing())
                titleRow->addWidget(trailing);
        }
        layout->addLayout(titleRow);
        layout->addWidget(fieldsHost);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(8);
        m_cancel->setFullWidth(true);
        m_saveButton->setFullWidth(true);
        buttons->addWidget(m_cancel, 1);
        buttons->addWidget(m_saveButton, 1);
        layout->addLayout(buttons);
        if (m_extraButton) {
            m_extraButton->setFullWidth(true);
            layout->addWidget(m_extraButton);
        }
        outer->addWidget(column);
    } else {
        auto* frame = new DialogFrame(req.title, this);
        frame->setObjectName(QStringLiteral("fields-dialog"));
        if (req.titleTrailing)
            frame->setTitleTrailing(req.titleTrailing());
        auto* scroll = new QScrollArea();
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(fieldsHost);
        // Must follow setWidget(), which switches the content's background filling on; the frame's
        // own surface should show through.
        fieldsHost->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        fieldsHost->setAutoFillBackground(false);
        fieldsHost->setFixedWidth(kDialogContentWidth);
        // Room for the vertical scroll bar beside the fixed-width fields, which would otherwise be
        // cut off, as the horizontal bar is off.
        scroll->setMinimumWidth(kDialogContentWidth + currentTheme().scrollbarThickness + 4);
        new FollowContentHeight(scroll, fieldsHost, 520);
        frame->setContent(scroll);
        if (m_extraButton)
            frame->addAction(m_extraButton, true);
        frame->addAction(m_cancel);
        frame->addAction(m_saveButton);
        outer->addWidget(frame);
    }
    refresh();
}

FieldsDialog::~FieldsDialog() = default;

// Makes a select or a text field and joins it to m_form, so save() validates it. Choices are
// tracked in m_choices by key, while text stays in its widget until textOf() reads it.
QWidget* FieldsDialog::buildField(const EntryField& field, bool first)
{
    QPointer<FieldsDialog> self(this);
    if (field.options) {
        AppSelect::Options options;
        options.label = field.label;
        options.hint = QStringLiteral("Seçin");
        for (const auto& [key, label] : *field.options)
            options.options.push_back({key, label});
        options.value = field.initial;
        // refresh() cuts this prefix off the object name to get the key back, so both places must
        // use the same one.
        options.key = QStringLiteral("field-") + field.key;
        const QString key = field.key;
        options.onChanged = [self, key](const std::optional<QString>& chosen) {
            if (self)
                self->m_choices[key] = chosen.value_or(QString());
        };
        // A choice must be made, also in an optional field.
        options.validator = [field](const QString& chosen) { return field.validate(chosen); };
        auto* select = new AppSelect(std::move(options));
        // Taken from the select rather than from field.initial, so the map starts with what is
        // really chosen; empty means none.
        m_choices[field.key] = select->value().value_or(QString());
        select->attachTo(m_form);
        m_selects.emplace_back(select);
        return select;
    }
    AppTextField::Options options;
    options.fieldKey = QStringLiteral("field-") + field.key;
    options.label = field.label;
    options.optional = field.optional;
    options.initialValue = field.initial;
    // The field is copied into the validator, which then does not depend on the request's
    // lifetime.
    options.validator = [field](const QString& text) { return field.validate(text); };
    options.obscureText = field.obscure;
    options.autofocus = first;
    options.maxLength = field.maxLength;
    // Hidden text stays on one line whatever `lines` says, and a `lines` of 0 or less becomes 1.
    options.maxLines = field.obscure ? 1 : std::max(1, field.lines);
    // A multi-line field gets equal minimum and maximum: 4 lines give 4 and 4, 1 line gives 0 and
    // 1.
    options.minLines = options.maxLines >= 2 ? options.maxLines : 0;
    options.numeric = field.amount || field.min.has_value();
    // Submitting saves from single-line fields; a multi-line one needs Enter for line breaks.
    if (options.maxLines < 2) {
        options.onSubmitted = [self](const QString&) {
            if (self)
                self->save();
        };
    }
    auto* text = new AppTextField(std::move(options));
    // textOf() finds the widget by this property.
    text->setProperty("fieldKey", field.key);
    text->attachTo(m_form);
    m_textFields.emplace_back(text);
    return text;
}

// Looks among the choices first, then the text fields; an unknown key gives an empty text.
QString FieldsDialog::textOf(const QString& key) const
{
    if (auto it = m_choices.find(key); it != m_choices.end())
        return it->second;
    for (const auto& field : m_textFields) {
        if (field && field->property("fieldKey").toString() == key)
            return field->text();
    }
    return {};
}

// Done on show because the dialog is constructed before it is handed to its route.
void FieldsDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Back and Escape close the editor only while it is idle.
    if (Route* route = enclosingRoute(this)) {
        QPointer<FieldsDialog> self(this);
        // A destroyed dialog does not hold its route back.
        route->setCanPop([self] { return !self || !self->m_busy; });
    }
}

// Without an enclosing route the editor counts as open until closeWith() has run.
bool FieldsDialog::isOpen() const
{
    if (m_closed)
        return false;
    Route* route = enclosingRoute(this);
    return !route || route->isOpen();
}

void FieldsDialog::closeWith(std::optional<Json> value)
{
    if (m_closed)
        return;
    // Set before the route closes, so a second call, even one made during closing, does nothing.
    m_closed = true;
    if (Route* route = enclosingRoute(this)) {
        // A value travels as a QVariant holding Json, which openFieldsEditor unwraps; no value
        // means cancelled.
        if (value)
            route->close(QVariant::fromValue(*value));
        else
            route->close(std::nullopt);
    }
}

void FieldsDialog::cancel()
{
    if (m_busy)
        return;
    closeWith(std::nullopt);
}

void FieldsDialog::save()
{
    if (m_busy || !isOpen())
        return;
    // On failure the fields show their own messages and the editor stays idle.
    if (!m_form.validate())
        return;
    // Set before the coroutine starts: it may finish without suspending and clear the flag itself,
    // and setting it afterwards would lock the form for good.
    m_busy = true;
    m_error.reset();
    refresh();
    Json values = Json::object();
    for (const EntryField& field : m_request->fields) {
        // An optional "note" left empty beside a "title" of "A" gives {"title": "A"}, with no key
        // for the note.
        if (auto value = field.valueOf(textOf(field.key)))
            values[core::toStd(field.key)] = *value;
    }
    (void)runSave(QPointer<FieldsDialog>(this), m_request, std::move(values));
}

// The parameters are held by value in the coroutine's frame, so the request stays alive across the
// wait even if the dialog does not.
QCoro::Task<> FieldsDialog::runSave(QPointer<FieldsDialog> self, std::shared_ptr<FieldsRequest> request, Json values)
{
    std::exception_ptr failure;
    std::optional<Json> result;
    try {
        if (request->onSave)
            result = co_await request->onSave(std::move(values));
    } catch (...) {
        // Kept for later, because whether the dialog still exists has to be checked before the
        // failure can be shown.
        failure = std::current_exception();
    }
    // The editor may have been closed meanwhile (a sign-out, say): then it is left alone.
    if (!self || !self->isOpen())
        co_return;
    if (failure) {
        self->m_error = core::reportFailure(QStringLiteral("saving the form ") + request->title, failure);
        self->m_busy = false;
        self->refresh();
        co_return;
    }
    // Cleared before closing, so the guard set in showEvent() no longer holds the route.
    self->m_busy = false;
    // A save that returns no value still closes with true, which keeps it apart from a cancel.
    self->closeWith(result ? std::move(result) : std::optional<Json>(Json(true)));
}

void FieldsDialog::extra()
{
    if (m_busy || !m_request->extraAction || !isOpen())
        return;
    (void)runExtra(QPointer<FieldsDialog>(this), m_request);
}

// Asks first, then runs. The editor is not busy during the question, so its state is checked again
// afterwards. A failure is shown, a result closes the editor, and no result leaves it open.
QCoro::Task<> FieldsDialog::runExtra(QPointer<FieldsDialog> self, std::shared_ptr<FieldsRequest> request)
{
    // The reference stays valid because the frame holds the shared request; extra() has checked
    // that the action exists.
    const FieldsExtraAction& action = *request->extraAction;
    bool go = true;
    try {
        if (action.ask)
            go = co_await action.ask();
    } catch (...) {
        // A question that fails counts as a "no": it is logged and not shown to the user.
        core::logDroppedFailure(u"extra action question");
        go = false;
    }
    // While the question was open the user may have closed the editor or started a save.
    if (!go || !self || !self->isOpen() || self->m_busy)
        co_return;
    self->m_busy = true;
    // Moves the loading mark from the save button to the extra one.
    self->m_extraBusy = true;
    self->m_error.reset();
    self->refresh();
    std::exception_ptr failure;
    std::optional<Json> result;
    try {
        if (action.run)
            result = co_await action.run();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isOpen())
        co_return;
    self->m_busy = false;
    self->m_extraBusy = false;
    if (failure) {
        self->m_error = core::reportFailure(QStringLiteral("extra action of the form ") + request->title, failure);
    } else if (result) {
        self->closeWith(std::move(result));
        co_return;
    }
    // Reached after a failure or a run without a result: unlocks the form and shows the error, if
    // there is one.
    self->refresh();
}

// Derives the widgets' state from m_busy, m_extraBusy and m_error, so it can be called repeatedly.
void FieldsDialog::refresh()
{
    for (const auto& field : m_textFields) {
        if (field)
            field->setFieldEnabled(!m_busy);
    }
    QPointer<FieldsDialog> self(this);
    for (const auto& select : m_selects) {
        if (!select)
            continue;
        if (m_busy) {
            // A select without a callback is disabled, which is how it is locked; the idle branch
            // gives it a new one.
            select->setOnChanged({});
        } else {
            // "field-city" becomes "city".
            const QString key = select->comboBox()->objectName().mid(QStringLiteral("field-").size());
            select->setOnChanged([self, key](const std::optional<QString>& chosen) {
                if (self)
                    self->m_choices[key] = chosen.value_or(QString());
            });
        }
    }
    m_cancel->setOnPressed(m_busy ? std::function<void()>() : [self] {
        if (self)
            self->cancel();
    });
    m_saveButton->setLoading(m_busy && !m_extraBusy);
    m_saveButton->setOnPressed(m_busy ? std::function<void()>() : [self] {
        if (self)
            self->save();
    });
    if (m_extraButton) {
        m_extraButton->setLoading(m_extraBusy);
        m_extraButton->setOnPressed(m_busy ? std::function<void()>() : [self] {
            if (self)
                self->extra();
        });
    }
    if (m_errorView) {
        // The old view is dropped and a new one built, so an error cleared by a new attempt
        // disappears.
        ui::dropWidget(m_errorView);
        m_errorView = nullptr;
    }
    if (m_error) {
        m_errorView = new ErrorText(*m_error, m_errorSlot);
        m_errorView->setObjectName(QStringLiteral("fields-error"));
        m_errorSlot->layout()->addWidget(m_errorView);
        // A child created after its parent is already visible does not appear at once by itself.
        m_errorView->show();
    }
}

// --- opening -----------------------------------------------------------------------------

QCoro::Task<std::optional<Json>> openFieldsEditor(QWidget* context, FieldsRequest request)
{
    // Shared because the dialog and its coroutines go on using the request beside this function.
    auto shared = std::make_shared<FieldsRequest>(std::move(request));
    std::optional<QVariant> result;
    if (layoutClassOf(context) == LayoutClass::compact) {
        const int clearance = shared->extraAction ? kSheetClearanceWithExtra : kSheetClearance;
        // Named before the co_await: g++ 12 destroys a lambda temporary of the co_await's
        // full-expression twice, which would drop a reference to the request the dialog holds.
        std::function<QWidget*()> builder = [shared] { return new FieldsDialog(shared, true); };
        result = co_await showKeyboardSafeSheet(context, std::move(builder), clearance, false);
    } else {
        RouteOptions options;
        options.kind = RouteKind::dialog;
        options.name = QStringLiteral("fields");
        // A click outside must not discard what was typed.
        options.barrierDismissible = false;
        // The content width plus the same scroll bar allowance as in the dialog, and the inset on
        // both sides; a smaller limit would squeeze the fields.
        options.maxWidth = kDialogContentWidth + 2 * currentTheme().dialogInset + currentTheme().scrollbarThickness + 4;
        Route* route = openModal(context, new FieldsDialog(shared, false), std::move(options));
        result = co_await route->result();
    }
    // Cancelling and closing without a value both end here.
    if (!result || !result->isValid())
        co_return std::nullopt;
    if (result->canConvert<Json>())
        co_return result->value<Json>();
    // Some other valid result still counts as done.
    co_return Json(true);
}

// Goes through the current dialog service instead of opening the editor directly, so that service
// decides how the request is answered.
QCoro::Task<std::optional<Json>> editFields(QWidget* context, FieldsRequest request)
{
    co_return co_await DialogService::current().editFields(context, std::move(request));
}

} // namespace ui
