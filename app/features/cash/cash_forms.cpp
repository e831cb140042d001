/*
 * Collects cash amounts and drawer counts, and turns them into either a plain result or a command
 * that closes the shift. The amount form only collects: showCashAmountForm opens it in a sheet or
 * dialog, and the form's callback fills a shared result before closing that route, which resumes
 * the waiting coroutine. The close form sends by itself: changes of mode, pieces or typed amount
 * go through redraw(), which takes the total from counted(), and runSubmit() sends the total from
 * that same method. Amounts are whole kuruş in qint64, and a difference is counted minus expected,
 * so a shortage is negative.
 */
#include "features/cash/cash_forms.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "pos/client/pos_store.h"
#include "pos/models/commands.h"
#include "pos/models/ids.h"
#include "pos/models/shift_cash.h"
#include "pos/widgets/figure_tiles.h"
#include "pos/widgets/money_widgets.h"
#include "pos/widgets/pos_connection_chip.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_sheet.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/figures.h"
#include "ui/keyboard_scroll.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace features::cash {

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(ui::css(ui::palette::hairline)));
    return line;
}

// Asks for the whole height of what it scrolls: a scroll area alone asks for a couple of dozen
// lines at most, and the dialog made that small cut the form's buttons off.
class FittedScrollBody final : public QWidget {
public:
    FittedScrollBody(QWidget* content, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_scroll(new ui::KeyboardSafeScroll(content, {}, 208, this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_scroll);
    }

    // The frame is added for both sides: content asking for 400 x 600 inside a frame of width 1
    // gives 402 x 602. Without it the viewport would be slightly smaller than the content and
    // would have to scroll even when there is room.
    [[nodiscard]] QSize sizeHint() const override
    {
        const int frame = 2 * m_scroll->frameWidth();
        return m_scroll->widget()->sizeHint() + QSize(frame, frame);
    }

private:
    ui::KeyboardSafeScroll* m_scroll;
};

} // namespace

QWidget* cashDialogBody(QWidget* content, const QString& key)
{
    // The body has no parent when it is returned, so the caller has to hand it on, as
    // showCashAmountForm does with ui::openModal.
    auto* body = new FittedScrollBody(content);
    body->setObjectName(key);
    return body;
}

// ----- difference --------------------------------------------------------------------------------

CashDifference::CashDifference(qint64 differenceKurus, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_chip = new pos::kit::StatusChip(QString(), ui::StatusTone::neutral, ui::Icon::none, this);
    pos::kit::MoneyText::Options options;
    options.redWhenNegative = true;
    options.alignment = Qt::AlignRight | Qt::AlignVCenter;
    m_amount = new pos::kit::MoneyText(differenceKurus, options, this);
    row->addWidget(m_chip);
    row->addWidget(m_amount);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    setDifference(differenceKurus);
}

// The sign alone picks tone and icon. Counted 95000 against expected 100000 gives -5000, shown as
// danger with a falling trend; 0 is success with a check; a surplus such as 5000 is a warning, not
// a success, because the drawer does not match either way.
void CashDifference::setDifference(qint64 differenceKurus)
{
    const ui::StatusTone tone = differenceKurus < 0    ? ui::StatusTone::danger
                                : differenceKurus == 0 ? ui::StatusTone::success
                                                       : ui::StatusTone::warning;
    const ui::Icon icon = differenceKurus < 0 ? ui::Icon::trendingDown : differenceKurus == 0 ? ui::Icon::check : ui::Icon::trendingUp;
    m_chip->setStatus(pos::cashDifferenceLabel(differenceKurus), tone, icon);
    m_amount->setAmount(differenceKurus);
    // Comes after setAmount, because the accessible name takes the formatted text back from
    // m_amount and would otherwise announce the previous amount.
    setAccessibleName(pos::cashDifferenceLabel(differenceKurus) + QLatin1Char(' ') + m_amount->text());
}

// ----- amount form -------------------------------------------------------------------------------

CashAmountForm::CashAmountForm(const QString& amountLabel, const QString& actionLabel, const QString& title, CashAmountOptions options,
                               std::function<void(std::optional<CashAmountResult>)> onDone, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_onDone(std::move(onDone))
    , m_amount(std::clamp<qint64>(m_options.initialKurus, 0, kLargest))
{
    // Reads the stored options, since the constructor's argument has already been moved from. The
    // starting amount was clamped from the same member: -500 starts at 0, and 2000000000 starts at
    // kLargest, 1000000000. This relies on m_options being declared before m_amount.
    const QString& p = m_options.keyPrefix;
    setObjectName(p + QStringLiteral("-form"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = ui::plainLabel(title, ui::appFont(20, QFont::ExtraBold), ui::palette::ink, this);
    column->addWidget(heading);
    column->addWidget(ui::plainLabel(amountLabel, ui::appFont(12, QFont::Medium), ui::palette::muted, this));
    pos::kit::PosKeypad::Options keypad;
    keypad.largest = kLargest;
    // Enter does not pass through the action button, so its disabled state does not stop it;
    // submit() therefore checks valid() again.
    keypad.onEnter = [this] { submit(); };
    m_keypad = new pos::kit::PosKeypad(
        m_amount,
        [this](qint64 value) {
            // The form's m_amount is the value that counts: it is stored first, then pushed back
            // to the keypad for display, and then the action button is re-evaluated.
            m_amount = value;
            m_keypad->setValue(value);
            recheck();
        },
        keypad, this);
    m_keypad->setObjectName(p + QStringLiteral("-keypad"));
    column->addWidget(m_keypad);
    // m_reason stays null when no label was given, and valid() and submit() read that null as "no
    // reason wanted". Once a label is given, the reason is mandatory.
    if (m_options.reasonLabel) {
        pos::kit::PosTextField::Options field;
        field.label = *m_options.reasonLabel;
        field.greatest = 140;
        field.key = p + QStringLiteral("-reason");
        field.onChanged = [this](const QString&) { recheck(); };
        m_reason = new pos::kit::PosTextField(field, this);
        column->addWidget(m_reason);
    }
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    auto* cancel = new ui::AppButton(
        QStringLiteral("Vazgeç"),
        [this] {
            if (m_onDone)
                m_onDone(std::nullopt);
        },
        ui::ButtonTone::secondary);
    cancel->setObjectName(p + QStringLiteral("-cancel"));
    m_submit = new ui::AppButton(
        actionLabel, [this] { submit(); }, ui::ButtonTone::primary);
    m_submit->setObjectName(p + QStringLiteral("-submit"));
    buttons->addWidget(cancel, 1);
    buttons->addWidget(m_submit, 1);
    column->addLayout(buttons);
    // Has to come after m_submit is created, because recheck() dereferences it. With a starting
    // amount of 0 and allowZero off, the form opens with its action button disabled.
    recheck();
}

// The smallest accepted amount is 0 with allowZero and 1 kuruş without it. A reason made only of
// spaces counts as empty, matching the trimming in submit().
bool CashAmountForm::valid() const
{
    if (m_amount < (m_options.allowZero ? 0 : 1))
        return false;
    return !m_reason || !m_reason->text().trimmed().isEmpty();
}

void CashAmountForm::submit()
{
    if (!valid() || !m_onDone)
        return;
    CashAmountResult result;
    result.amountKurus = m_amount;
    if (m_reason)
        result.reason = m_reason->text().trimmed();
    // Calls a local copy, because the callback may close the dialog and destroy this form, and
    // m_onDone with it, while the function is still running.
    auto done = m_onDone;
    done(result);
}

void CashAmountForm::recheck()
{
    m_submit->setEnabled(valid());
}

QCoro::Task<std::optional<CashAmountResult>> showCashAmountForm(QWidget* context, QString amountLabel, QString actionLabel, QString title,
                                                                CashAmountOptions options)
{
    if (!context)
        co_return std::nullopt;
    // Copied now because options is moved into the form below, while the prefix is needed again
    // for the route's name.
    const QString prefix = options.keyPrefix;
    // Shared between this coroutine and the form's callback, so neither depends on the other still
    // being alive when it reads or writes the value.
    auto result = std::make_shared<std::optional<CashAmountResult>>();
    auto* inner = new QWidget();
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(16, 16, 16, 16);
    QWidget* holder = cashDialogBody(inner, prefix + QStringLiteral("-dialog"));
    const QPointer<QWidget> guard(holder);
    // Stores the value before closing, since closing the route lets the coroutine below go on and
    // read it. Cancel takes the same path with an empty value, so the route closes with true in
    // both cases and only the shared result tells them apart. The guard skips the close when the
    // holder is already gone.
    auto* form = new CashAmountForm(
        amountLabel, actionLabel, title, std::move(options),
        [guard, result](std::optional<CashAmountResult> value) {
            *result = std::move(value);
            if (guard)
                pos::kit::closePosSheet(guard, QVariant(true));
        },
        inner);
    innerColumn->addWidget(form);
    ui::RouteOptions route;
    const bool compact = ui::layoutClassOf(context) == ui::LayoutClass::compact;
    route.kind = compact ? ui::RouteKind::sheet : ui::RouteKind::dialog;
    route.name = prefix + QStringLiteral("-dialog");
    route.maxWidth = 420;
    ui::Route* opened = ui::openModal(context, holder, std::move(route));
    if (!opened)
        co_return std::nullopt;
    // Suspends until the route ends. An empty QVariant result means it ended without the form's
    // callback closing it, which counts as a cancel. After resuming, only the shared result is
    // read, never context or the form, as either may have been destroyed meanwhile.
    const std::optional<QVariant> closed = co_await opened->result();
    if (!closed)
        co_return std::nullopt;
    co_return *result;
}

// ----- close form --------------------------------------------------------------------------------

ShiftCloseForm::ShiftCloseForm(pos::client::PosStore* store, std::optional<qint64> expectedKurus, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_expected(expectedKurus)
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("cash-close-form"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(ui::plainLabel(QStringLiteral("Kasayı kapat"), ui::appFont(20, QFont::ExtraBold), ui::palette::ink, this));
    // The callbacks below capture this guarded pointer instead of this, so one that arrives after
    // the form is destroyed does nothing.
    const QPointer<ShiftCloseForm> self(this);
    m_toggle = new ui::SegmentedToggle(
        {{QStringLiteral("count"), QStringLiteral("Adet ile say")}, {QStringLiteral("amount"), QStringLiteral("Tutarı gir")}}, m_mode,
        [self](const QString& mode) {
            if (!self)
                return;
            self->m_mode = mode;
            self->m_modes->setCurrentWidget(mode == QLatin1String("amount") ? self->m_amountPage : self->m_countPage);
            self->redraw();
        },
        QStringLiteral("cash-close-mode-"), true, this);
    column->addWidget(m_toggle);

    auto* modes = new QWidget(this);
    m_modes = new QStackedLayout(modes);
    m_countPage = new QWidget(modes);
    auto* counts = new QVBoxLayout(m_countPage);
    counts->setContentsMargins(0, 0, 0, 0);
    counts->setSpacing(6);
    const QRegularExpression digits(QStringLiteral("\\d{0,6}"));
    // One row per denomination. Its value in kuruş is the key of both m_counts and m_subtotals;
    // redraw() walks the first and looks up the second without a null check, so a row must be
    // entered in both.
    for (qint64 value : pos::cashDenominations()) {
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        QLabel* label = ui::plainLabel(pos::cashDenominationLabel(value), ui::appFont(15, QFont::Bold), ui::palette::ink, m_countPage);
        label->setFixedWidth(72);
        auto* edit = new QLineEdit(m_countPage);
        edit->setObjectName(QStringLiteral("cash-count-") + QString::number(value));
        edit->setAccessibleName(pos::cashDenominationLabel(value));
        edit->setPlaceholderText(QStringLiteral("0"));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setFixedWidth(96);
        // Six digits allow at most 999999 pieces. For a denomination of 20000 kuruş that is
        // 19999980000, too large for 32 bits but far inside qint64, so the products in redraw()
        // cannot overflow for values of this size.
        edit->setMaxLength(6);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        edit->setValidator(new QRegularExpressionValidator(digits, edit));
        connect(edit, &QLineEdit::textChanged, this, [self] {
            if (self)
                self->redraw();
        });
        QLabel* subtotal = ui::plainLabel(QString(), ui::tabularFigures(ui::appFont(13, QFont::Medium)), ui::palette::muted, m_countPage);
        subtotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(label);
        row->addWidget(edit);
        row->addWidget(subtotal, 1);
        counts->addLayout(row);
        m_counts.insert(value, edit);
        m_subtotals.insert(value, subtotal);
    }
    m_amountPage = new QWidget(modes);
    auto* amount = new QVBoxLayout(m_amountPage);
    amount->setContentsMargins(0, 0, 0, 0);
    pos::kit::PosKeypad::Options keypad;
    keypad.largest = kLargest;
    // Enter on the keypad is a second way to submit beside the button, which is disabled during a
    // send; the keypad is not, hence the check here.
    keypad.onEnter = [self] {
        if (self && !self->m_submitting)
            core::fireAndForget(self->submit(), QStringLiteral("shift close"));
    };
    // The keypad keeps no value of its own: the form stores it and sets it back.
    auto* pad = new pos::kit::PosKeypad(
        0,
        [self](qint64 value) {
            if (!self)
                return;
            self->m_typed = value;
            if (self->m_pad)
                self->m_pad->setValue(value);
            self->redraw();
        },
        keypad, m_amountPage);
    m_pad = pad;
    pad->setObjectName(QStringLiteral("cash-close-keypad"));
    amount->addWidget(pad);
    amount->addStretch(1);
    // The first page added to a QStackedLayout becomes the current one, so the count page must go
    // in first to match the initial m_mode, "count".
    m_modes->addWidget(m_countPage);
    m_modes->addWidget(m_amountPage);
    column->addWidget(modes);

    column->addWidget(divider(this));
    pos::kit::PosAmountRow::Options strong;
    strong.strong = true;
    m_countedRow = new pos::kit::PosAmountRow(QStringLiteral("Sayılan"), 0, strong, this);
    m_countedRow->setObjectName(QStringLiteral("cash-close-counted"));
    m_expectedRow = new pos::kit::PosAmountRow(QStringLiteral("Beklenen"), 0, this);
    m_expectedRow->setObjectName(QStringLiteral("cash-close-expected"));
    m_differenceRow = new QWidget(this);
    m_differenceRow->setObjectName(QStringLiteral("cash-close-difference"));
    auto* diffRow = new QHBoxLayout(m_differenceRow);
    diffRow->setContentsMargins(0, 5, 0, 5);
    diffRow->setSpacing(8);
    diffRow->addWidget(ui::plainLabel(QStringLiteral("Fark"), ui::appFont(14, QFont::Medium), ui::palette::ink, m_differenceRow), 1);
    m_difference = new CashDifference(0, m_differenceRow);
    diffRow->addWidget(m_difference);
    column->addWidget(m_countedRow);
    column->addWidget(m_expectedRow);
    column->addWidget(m_differenceRow);

    pos::kit::PosTextField::Options note;
    note.label = QStringLiteral("Not");
    note.optional = true;
    note.greatest = 140;
    note.key = QStringLiteral("cash-close-note");
    m_note = new pos::kit::PosTextField(note, this);
    column->addWidget(m_note);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    m_cancel = new ui::AppButton(
        QStringLiteral("Vazgeç"),
        [self] {
            if (self && self->m_onDone)
                self->m_onDone();
        },
        ui::ButtonTone::secondary);
    m_cancel->setObjectName(QStringLiteral("cash-close-cancel"));
    m_submit = new ui::AppButton(
        QStringLiteral("Kasayı kapat"),
        [self] {
            if (!self)
                return;
            auto task = self->submit();
            core::fireAndForget(std::move(task), QStringLiteral("shift close"));
        },
        ui::ButtonTone::primary);
    m_submit->setObjectName(QStringLiteral("cash-close-submit"));
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_submit, 1);
    column->addLayout(buttons);
    // Runs last because redraw() uses the rows, the difference display and both buttons, which are
    // uninitialised pointers until created above.
    redraw();
}

// Replaces only the expectation: entered pieces, the typed amount and the mode stay, so the host
// may call this in the middle of a count.
void ShiftCloseForm::setExpected(std::optional<qint64> expectedKurus)
{
    m_expected = expectedKurus;
    redraw();
}

// Only the current mode counts; the two inputs are never added together. Switching mode keeps the
// other page's input, so going back restores its total. Empty or unreadable text counts as 0
// pieces, so a partly filled list is valid and an untouched one totals 0.
qint64 ShiftCloseForm::counted() const
{
    if (m_mode == QLatin1String("amount"))
        return m_typed;
    QMap<qint64, qint64> count;
    for (auto it = m_counts.constBegin(); it != m_counts.constEnd(); ++it) {
        bool ok = false;
        const qint64 pieces = it.value()->text().trimmed().toLongLong(&ok);
        count.insert(it.key(), ok && pieces > 0 ? pieces : 0);
    }
    return pos::cashCountTotal(count);
}

// Derives everything shown from the inputs and m_submitting, so it can be called at any time after
// construction. Three pieces of 5000 give a subtotal of 15000. The parsing here must follow the
// same rule as counted(), or the subtotals would no longer add up to the total.
void ShiftCloseForm::redraw()
{
    for (auto it = m_counts.constBegin(); it != m_counts.constEnd(); ++it) {
        bool ok = false;
        const qint64 pieces = it.value()->text().trimmed().toLongLong(&ok);
        m_subtotals.value(it.key())->setText(core::formatKurus(it.key() * (ok && pieces > 0 ? pieces : 0)));
    }
    const qint64 total = counted();
    m_countedRow->setAmount(total);
    // Without an expected amount, both rows are hidden instead of showing a difference against 0;
    // closing the shift remains possible.
    m_expectedRow->setVisible(m_expected.has_value());
    m_differenceRow->setVisible(m_expected.has_value());
    if (m_expected) {
        m_expectedRow->setAmount(*m_expected);
        m_difference->setDifference(total - *m_expected);
    }
    m_submit->setLoading(m_submitting);
    m_cancel->setEnabled(!m_submitting);
    m_submit->setEnabled(!m_submitting);
}

QCoro::Task<> ShiftCloseForm::submit()
{
    return runSubmit(QPointer<ShiftCloseForm>(this), m_store);
}

// Static, with guarded pointers held in the coroutine's own frame, because form and store may both
// be destroyed while the send is pending. It returns silently when either is gone, no shift is
// open or a send is already running.
QCoro::Task<> ShiftCloseForm::runSubmit(QPointer<ShiftCloseForm> self, QPointer<pos::client::PosStore> store)
{
    if (!self || !store || !store->openShift() || self->m_submitting)
        co_return;
    // A copy, so that the id and version sent, and the id compared with the answer, belong to one
    // shift even if the store's open shift changes during the wait.
    const pos::PosShift shift = *store->openShift();
    // Set before the first suspension, so a second press or Enter finds it set and cannot send the
    // close twice.
    self->m_submitting = true;
    self->redraw();
    pos::ShiftClosedPayload payload;
    payload.shiftId = shift.id;
    payload.countedCashKurus = self->counted();
    const QString note = self->m_note->text().trimmed();
    if (!note.isEmpty())
        payload.note = note;
    // The exception is kept and handled only after the check that the form still exists, so
    // success and failure share the same cleanup.
    std::optional<pos::PosCommandResult> result;
    std::exception_ptr failure;
    try {
        auto send = store->sendCommand(payload.command(), shift.version);
        result = co_await std::move(send);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->m_submitting = false;
    self->redraw();
    // A failure leaves the form open with its count intact and does not call m_onDone, so the
    // cashier can submit again.
    if (failure) {
        ui::showToast(self, core::reportFailure(u"cash movement", failure), ui::StatusTone::danger);
        co_return;
    }
    // The closing message uses the difference from the command's answer, not the one on screen,
    // which rests on the expectation this form was given. It stays empty when the answer does not
    // contain this shift, and the toast then has the success tone.
    std::optional<qint64> difference;
    if (result && result->after.shifts) {
        for (const pos::PosShift& changed : *result->after.shifts) {
            if (changed.id == shift.id)
                difference = changed.differenceKurus;
        }
    }
    ui::showToast(self, pos::shiftClosedText(difference), difference && *difference < 0 ? ui::StatusTone::warning : ui::StatusTone::success);
    if (self->m_onDone)
        self->m_onDone();
}

} // namespace features::cash
