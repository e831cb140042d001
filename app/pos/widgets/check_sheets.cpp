/*
 * Builds the modal sheets in which a discount, a reason with a quantity, a payment void reason, a
 * guest count or a short text is entered, and returns the entry as the result of a coroutine.
 * Apart from the void dialog, which opens its own route and reads a `QVariant` back, the functions
 * hand `runPosSheet` a factory whose `done` callback delivers the typed result. `ReasonPicker` is
 * embedded in both the discount sheet and the reason sheet and tells its owner about changes
 * through a callback. `DiscountSheet` keeps its input in `m_kind`, `m_text` and `m_reason`;
 * handlers change these and then call `refresh()`, which derives the chip highlights and the state
 * of the apply button from them. An absent outer result means nothing was submitted, so callers
 * must tell it apart from a submitted empty text, a zero or a removed discount.
 */
#include "pos/widgets/check_sheets.h"

#include "base/money.h"
#include "pos/models/discount_entry.h"
#include "pos/models/display_texts.h"
#include "pos/models/wire.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_sheet.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/flow_layout.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>

namespace pos::kit {

using ui::AppButton;
using ui::ButtonSize;
using ui::ButtonTone;

// Puts `fresh` in the slot in place of whatever it held. The layout is created on first use and
// emptied before the new widget goes in, so a slot never shows two generations of its content. A
// null `fresh` just leaves the slot empty.
void replaceSlot(QWidget* slot, QWidget* fresh)
{
    if (!slot->layout()) {
        auto* layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    ui::clearLayout(slot->layout());
    if (fresh)
        slot->layout()->addWidget(fresh);
}

namespace {

// Makes an empty placeholder that keeps its position in the surrounding column, so `replaceSlot`
// can exchange its content later without disturbing the order of the neighbours.
QWidget* slotWidget(QWidget* parent)
{
    auto* slot = new QWidget(parent);
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return slot;
}

// The button is created without a parent, so the caller has to place it in a layout or hand it to
// a frame. `key` becomes the object name, while the visible label doubles as the accessible name.
AppButton* largeButton(const QString& label, std::function<void()> onPressed, ButtonTone tone, const QString& key, bool fullWidth = true)
{
    auto* button = new AppButton(label, std::move(onPressed), tone);
    button->setButtonSize(ButtonSize::large);
    button->setFullWidth(fullWidth);
    button->setObjectName(key);
    button->setAccessibleName(label);
    return button;
}

} // namespace

// ----- ReasonPicker -------------------------------------------------------------------------

ReasonPicker::ReasonPicker(QStringList reasons, std::function<void(const std::optional<QString>&)> onChanged, std::optional<QString> initialText,
                           QWidget* parent)
    : QWidget(parent)
    , m_reasons(std::move(reasons))
    , m_onChanged(std::move(onChanged))
{
    // With no listed reasons there are no chips to tap, not even "Diğer…", so free text has to be
    // on from the start or no reason could be entered.
    if (m_reasons.isEmpty())
        m_freeText = true;
    // An initial text found in the list selects its chip, otherwise it becomes free text. With the
    // reasons {"A", "B"}, "B" gives `m_selected` 1, while "C" opens the field with "C" in it.
    if (initialText) {
        const qsizetype at = m_reasons.indexOf(*initialText);
        if (at >= 0) {
            m_selected = int(at);
            m_freeText = false;
        } else {
            m_freeText = true;
            m_text = *initialText;
        }
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(sheetLabel(QStringLiteral("Gerekçe"), this));
    auto* chips = new QWidget(this);
    auto* flow = new ui::FlowLayout(chips, 8, 8, ui::FlowLayout::SizeHint::widestItem);
    // Chips are appended in list order, so a chip's position in `m_chips` is also its index in
    // `m_reasons`; `refresh()` and `value()` both rely on that.
    for (int i = 0; i < m_reasons.size(); ++i) {
        auto* chip = new PosChoiceChip(
            m_reasons[i], false,
            [this, i] {
                // `m_text` is left alone here, so text typed earlier is still in the field when
                // the user returns to "Diğer…".
                m_selected = i;
                m_freeText = false;
                refresh();
                report();
            },
            chips);
        chip->setObjectName(QStringLiteral("reason-") + QString::number(i));
        chip->setAccessibleName(m_reasons[i]);
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    if (!m_reasons.isEmpty()) {
        m_other = new PosChoiceChip(
            QStringLiteral("Diğer…"), false,
            [this] {
                m_freeText = true;
                refresh();
                // The field shows now: the user goes on typing the reason in it.
                m_field->field()->editor()->setFocus(Qt::OtherFocusReason);
                // Choosing "Diğer…" already changes the value: the owner now gets the text in the
                // field, or none while that text does not fit, in place of the reason of the chip
                // chosen before.
                report();
            },
            chips);
        m_other->setObjectName(QStringLiteral("reason-other"));
        m_other->setAccessibleName(QStringLiteral("Diğer…"));
        flow->addWidget(m_other);
    }
    column->addWidget(chips);
    PosTextField::Options field;
    field.label = QStringLiteral("Gerekçe yazın");
    field.hint = QStringLiteral("En az 2 karakter");
    field.greatest = 120;
    field.autofocus = !m_reasons.isEmpty();
    field.key = QStringLiteral("reason-other-field");
    field.initialValue = m_text;
    field.onChanged = [this](const QString& text) {
        m_text = text;
        report();
    };
    m_field = new PosTextField(field, this);
    m_text = m_field->text(); // the initial text as the field keeps it (within its limit)
    column->addWidget(m_field);
    refresh();
}

// The mode decides which input counts. In free-text mode a text that fails the bounds of 2 and 120
// gives no value, even if a chip was chosen earlier; `m_selected` is remembered but ignored.
std::optional<QString> ReasonPicker::value() const
{
    if (m_freeText) {
        if (fitsPosText(m_text, 120, 2))
            return jsTrim(m_text);
        return std::nullopt;
    }
    // This tests whether an index is present, not whether it is non-zero, so the first reason at
    // index 0 counts as chosen.
    if (m_selected)
        return m_reasons.value(*m_selected);
    return std::nullopt;
}

// Derives the highlights from `m_freeText` and `m_selected`, so that a reason chip and "Diğer…"
// are never lit together. An empty `m_selected` equals no index and lights no chip.
void ReasonPicker::refresh()
{
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(!m_freeText && m_selected == i);
    if (m_other)
        m_other->setSelected(m_freeText);
    m_field->setVisible(m_freeText);
}

// A missing value is reported too, since the owner has to learn that a reason it accepted earlier
// no longer holds and disable its button.
void ReasonPicker::report()
{
    if (m_onChanged)
        m_onChanged(value());
}

// ----- DiscountSheet ------------------------------------------------------------------------

DiscountSheet::DiscountSheet(QString title, std::optional<QString> subtitle, std::optional<PosDiscount> current, QList<PosDiscountPreset> presets,
                             QStringList reasons, std::function<void(const DiscountSheetResult&)> onDone, QWidget* parent)
    : QWidget(parent)
    , m_presets(std::move(presets))
    , m_reasons(std::move(reasons))
    , m_onDone(std::move(onDone))
    , m_kind(current && current->kind == PosDiscountKind::amount ? PosDiscountKind::amount : PosDiscountKind::percent)
{
    // A current discount decides the starting kind, the default subtitle and whether removal is
    // offered. Its value and reason are not filled in, so changing it means entering both again.
    setObjectName(QStringLiteral("discount-sheet"));
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (!m_presets.isEmpty()) {
        column->addWidget(sheetLabel(QStringLiteral("Hazır indirimler"), body));
        auto* row = new QWidget(body);
        row->setObjectName(QStringLiteral("discount-presets"));
        auto* flow = new ui::FlowLayout(row, 8, 8, ui::FlowLayout::SizeHint::widestItem);
        // Each callback captures its own copy of the preset, so it does not depend on the loop
        // variable once the constructor has returned.
        for (const PosDiscountPreset& preset : m_presets) {
            const QString label = discountPresetLabel(preset);
            auto* chip = new PosChoiceChip(
                label, false, [this, preset] { applyPreset(preset); }, row);
            chip->setObjectName(QStringLiteral("discount-preset-") + preset.id);
            chip->setAccessibleName(label);
            flow->addWidget(chip);
            m_presetChips.append({preset.id, chip});
        }
        column->addWidget(row);
    }
    // The kind toggle, the value field and the reason picker sit in slots because they are built
    // anew later. The slots must exist before `rebuildKind()` and `rebuildReason()` run at the end
    // of the constructor.
    m_kindSlot = slotWidget(body);
    column->addWidget(m_kindSlot);
    m_rateBox = new QWidget(body);
    auto* rateColumn = new QVBoxLayout(m_rateBox);
    rateColumn->setContentsMargins(0, 0, 0, 0);
    rateColumn->addWidget(sheetLabel(QStringLiteral("Oran"), m_rateBox));
    auto* rates = new QWidget(m_rateBox);
    auto* rateFlow = new ui::FlowLayout(rates, 8, 8, ui::FlowLayout::SizeHint::widestItem);
    // These are whole percentages. `refresh()` multiplies them by 100 to compare them with the
    // parsed basis points, so 15 matches 1500.
    for (qint64 rate : {5, 10, 15, 20, 25, 50}) {
        const QString label = QStringLiteral("%") + QString::number(rate);
        auto* chip = new PosChoiceChip(
            label, false,
            [this, rate] {
                // `m_text` is the source of truth and the field is brought in line with it. The
                // reason and `m_presetId` stay as they are; a preset chip whose value no longer
                // matches goes dark in `refresh()`.
                m_text = QString::number(rate);
                if (m_field)
                    m_field->setText(m_text);
                refresh();
            },
            rates);
        chip->setObjectName(QStringLiteral("discount-percent-") + QString::number(rate));
        chip->setAccessibleName(label);
        rateFlow->addWidget(chip);
        m_rateChips.append({rate, chip});
    }
    rateColumn->addWidget(rates);
    column->addWidget(m_rateBox);
    m_fieldSlot = slotWidget(body);
    column->addWidget(m_fieldSlot);
    m_reasonSlot = slotWidget(body);
    column->addWidget(m_reasonSlot);
    column->addStretch(1);

    auto* footer = new QWidget();
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(8);
    // Removal is a result of its own: a `DiscountSheetResult` holding no input. It must not be
    // confused with `showDiscountSheet` returning no result at all.
    if (current) {
        footerRow->addWidget(largeButton(
            QStringLiteral("İndirimi kaldır"),
            [this] {
                if (m_onDone)
                    m_onDone(DiscountSheetResult {std::nullopt});
            },
            ButtonTone::dangerGhost, QStringLiteral("discount-remove"), false));
    }
    m_apply = largeButton(
        QStringLiteral("Uygula"),
        [this] {
            // The value is parsed from the current text at the moment of the press. It goes out as
            // basis points for a percentage and as kuruş for an amount, so "15" becomes 1500 with
            // the percent kind.
            const std::optional<qint64> value = parsedValue();
            if (!value || !m_reason || !m_onDone)
                return;
            m_onDone(DiscountSheetResult {PosDiscountInput {m_kind, *value, *m_reason}});
        },
        ButtonTone::primary, QStringLiteral("discount-apply"));
    footerRow->addWidget(m_apply, 1);

    QString shownSubtitle = subtitle.value_or(QString());
    if (!subtitle && current)
        shownSubtitle = QStringLiteral("Şu an: ") + posDiscountLabel(*current);
    auto* frame = new PosSheetFrame(title, shownSubtitle, body, footer, QString(), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    // `refresh()` comes last because it needs the text and the apply button as well as the reason
    // that `rebuildReason()` reads from the new picker.
    rebuildKind();
    rebuildReason();
    refresh();
}

// Turns the text into the unit of the current kind, or none if it is unusable. Amounts must lie
// between 1 and 1,000,000,000 kuruş, that is from 0,01 to 10,000,000 TL, so a zero amount is
// refused.
std::optional<qint64> DiscountSheet::parsedValue() const
{
    if (m_kind == PosDiscountKind::percent)
        return parsePercentBasisPoints(m_text);
    const std::optional<qint64> kurus = core::parseKurus(m_text);
    if (kurus && *kurus >= 1 && *kurus <= 1'000'000'000)
        return kurus;
    return std::nullopt;
}

// The text is dropped because the same digits mean something else in the other kind: "15" would
// turn from 15 percent into 15 TL. It has to be cleared before `rebuildKind()`, which gives the
// new field `m_text` as its initial value. The reason is kept.
void DiscountSheet::setKind(PosDiscountKind kind)
{
    m_kind = kind;
    m_text.clear();
    rebuildKind();
    refresh();
}

// Fills in kind, value and reason from the preset. All fields are set before the rebuilds, since
// `rebuildKind()` reads `m_kind` and `m_text`, and `rebuildReason()` looks up the preset by
// `m_presetId`. A percent preset stores whole percentages and an amount preset stores kuruş, hence
// the two ways of writing the text.
void DiscountSheet::applyPreset(const PosDiscountPreset& preset)
{
    m_presetId = preset.id;
    m_kind = preset.kind == PosDiscountKind::amount ? PosDiscountKind::amount : PosDiscountKind::percent;
    m_text = m_kind == PosDiscountKind::percent ? QString::number(preset.value) : core::formatKurus(preset.value, false);
    m_reason = preset.name;
    rebuildKind();
    rebuildReason();
    refresh();
}

// Builds the toggle and the value field anew from `m_kind` and `m_text`, because label, hint and
// permitted characters all differ between the kinds. `m_field` points to the new field afterwards.
void DiscountSheet::rebuildKind()
{
    const bool percent = m_kind == PosDiscountKind::percent;
    std::vector<ui::SegmentedToggle::Segment> segments {{QStringLiteral("percent"), QStringLiteral("Yüzde"), ui::Icon::percent},
                                                        {QStringLiteral("amount"), QStringLiteral("Tutar"), ui::Icon::payments}};
    // The callbacks hold a guarded pointer that becomes null when the sheet is destroyed, so a
    // late report from the toggle, the field or their successors does nothing.
    const QPointer<DiscountSheet> self(this);
    auto* toggle = new ui::SegmentedToggle(
        segments, percent ? QStringLiteral("percent") : QStringLiteral("amount"),
        [self](const QString& value) {
            if (!self)
                return;
            const PosDiscountKind kind = value == QLatin1String("amount") ? PosDiscountKind::amount : PosDiscountKind::percent;
            // Without this check, tapping the segment that is already active would go through
            // `setKind()` and wipe the typed value.
            if (kind != self->m_kind)
                self->setKind(kind);
        },
        QStringLiteral("discount-kind-"), true);
    replaceSlot(m_kindSlot, toggle);
    m_rateBox->setVisible(percent);
    ui::AppTextField::Options field;
    field.label = percent ? QStringLiteral("Yüzde (%)") : QStringLiteral("Tutar (TL)");
    field.hint = percent ? QStringLiteral("Örn. 15") : QStringLiteral("Örn. 25,00");
    field.initialValue = m_text;
    field.fieldKey = QStringLiteral("discount-value");
    field.onChanged = [self](const QString& text) {
        if (!self)
            return;
        self->m_text = text;
        self->refresh();
    };
    m_field = new ui::AppTextField(field);
    // Only what a value can be made of gets in: digits, the separators, blanks and, for a
    // percentage, the percent sign (a minus sign or letters never reach the field).
    const QRegularExpression allowed(percent ? QStringLiteral("[0-9%., ]*") : QStringLiteral("[0-9., ]*(TL|₺)?"));
    // The pattern limits characters, not values: "1,2,3" gets through and is left to
    // `parsedValue()`. A lone "T" can be typed on the way to "TL" because the validator treats a
    // partial match as intermediate. The line edit owns the validator, so both go together when
    // the field is replaced.
    m_field->lineEdit()->setValidator(new QRegularExpressionValidator(allowed, m_field->lineEdit()));
    replaceSlot(m_fieldSlot, m_field);
}

// Replaces the picker at construction and whenever a preset is applied, starting it with the
// preset's name. If that name is not among the reasons, the picker shows it as free text, and it
// has to meet the same length bounds to count as a reason.
void DiscountSheet::rebuildReason()
{
    std::optional<QString> initial;
    for (const PosDiscountPreset& preset : m_presets) {
        if (m_presetId && preset.id == *m_presetId)
            initial = preset.name;
    }
    const QPointer<DiscountSheet> self(this);
    auto* picker = new ReasonPicker(
        m_reasons,
        [self](const std::optional<QString>& reason) {
            if (!self)
                return;
            self->m_reason = reason;
            self->refresh();
        },
        initial);
    // The picker reports changes only; the reason it starts with is read here.
    m_reason = picker->value();
    picker->setObjectName(QStringLiteral("discount-reason-") + m_presetId.value_or(QStringLiteral("null")));
    replaceSlot(m_reasonSlot, picker);
}

// Recomputes every highlight and the apply button from the current input. Call it after any change
// to `m_kind`, `m_text`, `m_reason` or `m_presetId`.
void DiscountSheet::refresh()
{
    const std::optional<qint64> value = parsedValue();
    for (const auto& [id, chip] : m_presetChips) {
        bool selected = false;
        for (const PosDiscountPreset& preset : m_presets) {
            // A preset lights up only if it was the one tapped, so of two presets with the same
            // value just one is marked. It must also still match the input: after tapping 10
            // percent, typing 12 turns it off and typing 10 again turns it back on.
            if (preset.id != id || !m_presetId || *m_presetId != id)
                continue;
            // Brings the preset to the unit of `parsedValue()`: a 10 percent preset becomes 1000
            // basis points, while an amount is already in kuruş. An unparsable text has no value
            // and therefore matches nothing.
            const qint64 wanted = preset.kind == PosDiscountKind::percent ? preset.value * 100 : preset.value;
            selected = preset.kind == m_kind && value == wanted;
        }
        chip->setSelected(selected);
    }
    // The text is read as a percentage whatever the kind. In amount mode this has no visible
    // effect, because the box with the rate chips is hidden.
    const std::optional<qint64> percent = parsePercentBasisPoints(m_text);
    for (const auto& [rate, chip] : m_rateChips)
        chip->setSelected(percent == rate * 100);
    // A value out of range or a missing reason only keeps "Uygula" disabled: the field's hint is
    // the guidance, and no message is shown.
    m_apply->setEnabled(value.has_value() && m_reason.has_value());
}

// The parameters are taken by value because they live in the coroutine frame across the wait;
// references could dangle once the caller's expression has ended. The factory copies them again
// for the same reason.
QCoro::Task<std::optional<DiscountSheetResult>> showDiscountSheet(QWidget* context, QString title, std::optional<QString> subtitle,
                                                                  std::optional<PosDiscount> current, QList<PosDiscountPreset> presets,
                                                                  QStringList reasons)
{
    std::function<QWidget*(std::function<void(const DiscountSheetResult&)>)> make =
        [title, subtitle, current, presets, reasons](std::function<void(const DiscountSheetResult&)> done) -> QWidget* {
        return new DiscountSheet(title, subtitle, current, presets, reasons, std::move(done));
    };
    auto task = runPosSheet<DiscountSheetResult>(context, make);
    co_return co_await std::move(task);
}

// ----- reason sheet -------------------------------------------------------------------------

QCoro::Task<std::optional<ReasonSheetResult>> showReasonSheet(QWidget* context, ReasonSheetOptions options)
{
    std::function<QWidget*(std::function<void(const ReasonSheetResult&)>)> make =
        [options](std::function<void(const ReasonSheetResult&)> done) -> QWidget* {
        struct State {
            qint64 quantity = 1;
            std::optional<QString> reason;
        };
        // The callbacks share this state and keep it alive, since the factory returns before the
        // user touches the sheet.
        auto state = std::make_shared<State>();
        // The quantity starts at the maximum, so submitting untouched covers everything: a maximum
        // of 3 starts at 3 and can be lowered to 1. Zero or a negative maximum becomes 1, and the
        // stepper is left out unless there is a choice to make.
        state->quantity = options.maxQuantity <= 0 ? 1 : options.maxQuantity;
        auto* body = new QWidget();
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto* submit = largeButton(options.actionLabel, {}, options.danger ? ButtonTone::danger : ButtonTone::primary,
                                   QStringLiteral("reason-submit"));
        submit->setOnPressed([state, done] {
            if (state->reason)
                done(ReasonSheetResult {state->quantity, *state->reason});
        });
        // The picker below starts without a reason and does not report that, so the button has to
        // be disabled explicitly to match.
        submit->setEnabled(false);
        if (options.maxQuantity > 1) {
            column->addWidget(sheetLabel(QStringLiteral("Adet"), body));
            // The stepper's callback needs the stepper itself, which does not exist until its
            // constructor returns. The shared holder is captured empty and filled right
            // afterwards.
            auto holder = std::make_shared<QPointer<QuantityStepper>>();
            auto* stepper = new QuantityStepper(
                state->quantity, 1, options.maxQuantity,
                [state, holder](qint64 value) {
                    state->quantity = value;
                    if (*holder)
                        (*holder)->setValue(value);
                },
                QStringLiteral("reason-qty"), {}, body);
            *holder = stepper;
            column->addWidget(stepper, 0, Qt::AlignLeft);
        }
        // The button sits in the footer and the picker in the body, so the picker's callback
        // checks that the button still exists.
        const QPointer<AppButton> guard(submit);
        column->addWidget(new ReasonPicker(
            options.reasons,
            [state, guard](const std::optional<QString>& reason) {
                state->reason = reason;
                if (guard)
                    guard->setEnabled(reason.has_value());
            },
            std::nullopt, body));
        column->addStretch(1);
        return new PosSheetFrame(options.title, options.subtitle, body, submit, QStringLiteral("reason-sheet"));
    };
    auto task = runPosSheet<ReasonSheetResult>(context, make);
    co_return co_await std::move(task);
}

// ----- payment void dialog ------------------------------------------------------------------

QCoro::Task<std::optional<QString>> askPaymentVoidReason(QWidget* context, QString title, QStringList reasons)
{
    // A tapped reason and a typed one exclude each other: setting one clears the other, and
    // `reason()` uses `chosen` if it is present. The widgets' callbacks own the state, while the
    // state merely points at the widgets, so no ownership cycle arises.
    struct State {
        std::optional<QString> chosen;
        QString text;
        QList<QPair<QString, PosChoiceChip*>> chips;
        QPointer<ui::AppTextField> field;
        QPointer<AppButton> submit;
        bool quiet = false;
        [[nodiscard]] QString reason() const { return chosen ? chosen->trimmed() : text.trimmed(); }
        void refresh()
        {
            for (const auto& [reason, chip] : chips)
                chip->setSelected(chosen && *chosen == reason);
            if (submit)
                submit->setEnabled(!reason().isEmpty());
        }
    };
    auto state = std::make_shared<State>();
    auto* frame = new ui::DialogFrame(title);
    frame->setObjectName(QStringLiteral("payment-void-dialog"));
    auto* content = new QWidget();
    content->setMinimumWidth(420);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* chipBox = new QWidget(content);
    auto* flow = new ui::FlowLayout(chipBox, 8, 8, ui::FlowLayout::SizeHint::widestItem);
    for (const QString& reason : reasons) {
        auto* chip = new PosChoiceChip(reason, false, {}, chipBox);
        chip->setOnTap([state, reason] {
            // A second tap on the chosen chip takes the choice back. The text was emptied when the
            // chip was chosen, so no reason is left and the submit button is disabled.
            if (state->chosen && *state->chosen == reason) {
                state->chosen.reset();
            } else {
                state->chosen = reason;
                // While `quiet` is set, the field's change callback returns at once. Otherwise
                // emptying the field could be taken for typing and reset the reason just chosen.
                state->quiet = true;
                state->text.clear();
                if (state->field)
                    state->field->setText(QString());
                state->quiet = false;
            }
            state->refresh();
        });
        chip->setObjectName(QStringLiteral("reason-") + reason);
        chip->setAccessibleName(reason);
        flow->addWidget(chip);
        state->chips.append({reason, chip});
    }
    column->addWidget(chipBox);
    ui::AppTextField::Options field;
    field.label = QStringLiteral("Gerekçe");
    field.maxLength = 140;
    field.fieldKey = QStringLiteral("reason-text");
    // Any edit by the user takes over from the chips, even one that empties the field, so the
    // reason then comes from the text alone.
    field.onChanged = [state](const QString& text) {
        if (state->quiet)
            return;
        state->text = text;
        state->chosen.reset();
        state->refresh();
    };
    state->field = new ui::AppTextField(field, content);
    column->addWidget(state->field);
    frame->setContent(content);
    auto* cancel = new AppButton(
        QStringLiteral("Vazgeç"),
        [frame] {
            if (ui::Route* route = ui::enclosingRoute(frame))
                route->close();
        },
        ButtonTone::secondary);
    cancel->setObjectName(QStringLiteral("reason-cancel"));
    auto* submit = new AppButton(
        QStringLiteral("İptal et"),
        [frame, state] {
            if (state->reason().isEmpty())
                return;
            if (ui::Route* route = ui::enclosingRoute(frame))
                route->close(QVariant(state->reason()));
        },
        ButtonTone::danger);
    submit->setObjectName(QStringLiteral("reason-submit"));
    submit->setAccessibleName(QStringLiteral("İptal et"));
    state->submit = submit;
    frame->addAction(cancel);
    frame->addAction(submit);
    state->refresh();
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("payment-void-dialog");
    options.maxWidth = 480;
    ui::Route* route = ui::openModal(context, rescopePos(context, frame), options);
    const std::optional<QVariant> value = co_await route->result();
    // The route returns a loose `QVariant`. Cancelling, a value of another type and a blank text
    // all end as no result, so the caller gets either nothing or a trimmed, non-empty reason.
    if (!value || !value->canConvert<QString>())
        co_return std::nullopt;
    const QString reason = value->toString().trimmed();
    if (reason.isEmpty())
        co_return std::nullopt;
    co_return reason;
}

// ----- guest count and text sheets ----------------------------------------------------------

QCoro::Task<std::optional<qint64>> showGuestCountSheet(QWidget* context, qint64 guestCount, bool required, QString subtitle)
{
    // Returns the count on "Kaydet". If the count is not required, 0 is a valid result meaning
    // that none is given, which differs from no result at all.
    std::function<QWidget*(std::function<void(const qint64&)>)> make = [guestCount, required,
                                                                        subtitle](std::function<void(const qint64&)> done) -> QWidget* {
        struct State {
            qint64 count = 0;
            QList<QPair<qint64, QPointer<PosChoiceChip>>> chips;
            QPointer<QuantityStepper> stepper;
            QPointer<AppButton> submit;
            bool required = false;
            // One count drives all the controls, whichever of them changed it. A count of 12 shows
            // in the stepper and lights no chip, since the chips end at 8. The pointers are
            // checked because they are filled in one after another.
            void refresh()
            {
                for (const auto& [n, chip] : chips) {
                    if (chip)
                        chip->setSelected(n == count);
                }
                if (stepper)
                    stepper->setValue(count);
                if (submit)
                    submit->setEnabled(!required || count >= 1);
            }
        };
        auto state = std::make_shared<State>();
        // Uses the same bounds as the stepper, so a stored count of 120 starts at 99 and a
        // negative one at 0.
        state->count = std::clamp<qint64>(guestCount, 0, 99);
        state->required = required;
        auto* body = new QWidget();
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(sheetLabel(required ? QStringLiteral("Kişi sayısı") : QStringLiteral("Kişi sayısı (isteğe bağlı)"), body));
        auto* chipBox = new QWidget(body);
        auto* flow = new ui::FlowLayout(chipBox, 8, 8, ui::FlowLayout::SizeHint::widestItem);
        for (qint64 n = 1; n <= 8; ++n) {
            auto* chip = new PosChoiceChip(
                QString::number(n), false,
                [state, n] {
                    state->count = n;
                    state->refresh();
                },
                chipBox);
            chip->setObjectName(QStringLiteral("guest-") + QString::number(n));
            chip->setAccessibleName(QString::number(n));
            flow->addWidget(chip);
            state->chips.append({n, chip});
        }
        column->addWidget(chipBox);
        state->stepper = new QuantityStepper(
            state->count, 0, 99,
            [state](qint64 value) {
                state->count = value;
                state->refresh();
            },
            QStringLiteral("guest"),
            [](qint64 value) -> std::optional<QString> {
                // Zero is shown as a dash because it stands for no count; for other values the
                // callback supplies no text of its own.
                if (value == 0)
                    return QStringLiteral("—");
                return std::nullopt;
            },
            body);
        column->addWidget(state->stepper, 0, Qt::AlignLeft);
        column->addStretch(1);
        auto* submit = largeButton(
            QStringLiteral("Kaydet"),
            [state, done] {
                // Repeats the rule by which `refresh()` enables the button, so the two conditions
                // have to be changed together.
                if (!state->required || state->count >= 1)
                    done(state->count);
            },
            ButtonTone::primary, QStringLiteral("guest-submit"));
        state->submit = submit;
        // Runs once the chips, the stepper and the button are all registered, which gives them
        // their starting state; a required count of 0 thus begins with the button disabled.
        state->refresh();
        return new PosSheetFrame(QStringLiteral("Kişi sayısı"), subtitle, body, submit, QStringLiteral("guest-sheet"));
    };
    auto task = runPosSheet<qint64>(context, make);
    co_return co_await std::move(task);
}

// Saving a blank field returns an empty string, which lets a caller tell clearing the text from
// leaving the sheet without saving. There is no minimum length; `greatest` is passed to the field
// as its limit.
QCoro::Task<std::optional<QString>> showTextSheet(QWidget* context, QString initialText, QString label, int greatest, QString title)
{
    std::function<QWidget*(std::function<void(const QString&)>)> make = [initialText, label, greatest,
                                                                         title](std::function<void(const QString&)> done) -> QWidget* {
        auto* body = new QWidget();
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        PosTextField::Options field;
        field.label = label;
        field.greatest = greatest;
        field.lines = 3;
        field.autofocus = true;
        field.key = QStringLiteral("text-sheet-field");
        field.initialValue = initialText;
        auto* text = new PosTextField(field, body);
        column->addWidget(text);
        column->addStretch(1);
        const QPointer<PosTextField> guard(text);
        auto* submit = largeButton(
            QStringLiteral("Kaydet"),
            [guard, done] {
                if (guard)
                    done(jsTrim(guard->text()));
            },
            ButtonTone::primary, QStringLiteral("text-sheet-submit"));
        return new PosSheetFrame(title, QString(), body, submit, QStringLiteral("text-sheet"));
    };
    auto task = runPosSheet<QString>(context, make);
    co_return co_await std::move(task);
}

} // namespace pos::kit
