#pragma once

// The small input sheets of the check screen and the payment view: a discount for a line or the
// whole check, a reason (with a quantity for a void), the guest count, a free text (label or
// note), and the dialog that asks why a payment is voided. Each returns its value, or none when
// it is dismissed, and sends nothing; invalid input only keeps the submit button disabled.

#include "pos/models/commands.h"
#include "pos/models/settings.h"
#include "pos/widgets/pos_sheet.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace ui {
class AppButton;
class AppTextField;
} // namespace ui

namespace pos::kit {

class PosChoiceChip;
class PosTextField;
class QuantityStepper;

/// Replaces whatever `slot`'s layout holds by `fresh` (the old widgets are deleted later).
void replaceSlot(QWidget* slot, QWidget* fresh);

/// Opens a sheet whose content `make` builds around a callback that closes the sheet with a
/// value; completes with that value, or none when the sheet is dismissed.
template <typename T>
QCoro::Task<std::optional<T>> runPosSheet(QWidget* context, std::function<QWidget*(std::function<void(const T&)>)> make)
{
    auto chosen = std::make_shared<std::optional<T>>();
    auto builder = [make, chosen]() -> QWidget* {
        auto holder = std::make_shared<QPointer<QWidget>>();
        QWidget* content = make([holder, chosen](const T& value) {
            *chosen = value;
            if (*holder)
                closePosSheet(*holder, QVariant(true));
        });
        *holder = content;
        return content;
    };
    auto opening = showPosSheet(context, builder);
    std::optional<QVariant> closed = co_await std::move(opening);
    if (!closed || !*chosen)
        co_return std::nullopt;
    co_return **chosen;
}

// ----- reason picker

/// "Gerekçe" over one chip per reason ("reason-<index>") and "Diğer…" ("reason-other"); in free
/// text mode a field ("reason-other-field") follows. Reports the reason (the chosen one, or the
/// trimmed free text of 2 to 120 code units) or none on every change.
class ReasonPicker final : public QWidget {
    Q_OBJECT
public:
    ReasonPicker(QStringList reasons, std::function<void(const std::optional<QString>&)> onChanged, std::optional<QString> initialText = std::nullopt,
                 QWidget* parent = nullptr);
    [[nodiscard]] std::optional<QString> value() const;
    [[nodiscard]] bool freeText() const { return m_freeText; }

private:
    void refresh();
    void report();

    QStringList m_reasons;
    std::function<void(const std::optional<QString>&)> m_onChanged;
    std::optional<int> m_selected;
    bool m_freeText = false;
    QString m_text;
    QList<PosChoiceChip*> m_chips;
    PosChoiceChip* m_other = nullptr;
    PosTextField* m_field = nullptr;
};

// ----- discount sheet

/// The discount sheet's answer: a discount to set, or none to remove the one there is.
struct DiscountSheetResult {
    std::optional<PosDiscountInput> discount;
};

class DiscountSheet final : public QWidget {
    Q_OBJECT
public:
    DiscountSheet(QString title, std::optional<QString> subtitle, std::optional<PosDiscount> current, QList<PosDiscountPreset> presets,
                  QStringList reasons, std::function<void(const DiscountSheetResult&)> onDone, QWidget* parent = nullptr);
    /// The value of the text for the sheet's kind, or none.
    [[nodiscard]] std::optional<qint64> parsedValue() const;
    [[nodiscard]] PosDiscountKind kind() const { return m_kind; }
    [[nodiscard]] const std::optional<QString>& reason() const { return m_reason; }
    [[nodiscard]] ui::AppButton* applyButton() const { return m_apply; }

private:
    void setKind(PosDiscountKind kind);
    void applyPreset(const PosDiscountPreset& preset);
    void rebuildKind();
    void rebuildReason();
    void refresh();

    QList<PosDiscountPreset> m_presets;
    QStringList m_reasons;
    std::function<void(const DiscountSheetResult&)> m_onDone;
    PosDiscountKind m_kind;
    QString m_text;
    std::optional<QString> m_presetId;
    std::optional<QString> m_reason;
    QList<QPair<QString, PosChoiceChip*>> m_presetChips;
    QList<QPair<qint64, PosChoiceChip*>> m_rateChips;
    QWidget* m_kindSlot;
    QWidget* m_rateBox;
    QWidget* m_fieldSlot;
    ui::AppTextField* m_field = nullptr;
    QWidget* m_reasonSlot;
    ui::AppButton* m_apply;
};

/// Opens the discount sheet on `current` (the line's or check's discount, if any).
QCoro::Task<std::optional<DiscountSheetResult>> showDiscountSheet(QWidget* context, QString title, std::optional<QString> subtitle,
                                                                  std::optional<PosDiscount> current, QList<PosDiscountPreset> presets,
                                                                  QStringList reasons);

// ----- reason sheet

struct ReasonSheetResult {
    qint64 quantity = 1;
    QString reason;
};

struct ReasonSheetOptions {
    QString title;
    QString subtitle;
    QString actionLabel;
    QStringList reasons;
    bool danger = false;
    /// Above 1: a quantity stepper from 1 to this, starting at it.
    qint64 maxQuantity = 1;
};

QCoro::Task<std::optional<ReasonSheetResult>> showReasonSheet(QWidget* context, ReasonSheetOptions options);

/// The payment-void dialog ("payment-void-dialog"): the reason, trimmed, or none.
QCoro::Task<std::optional<QString>> askPaymentVoidReason(QWidget* context, QString title, QStringList reasons);

// ----- guest count and text sheets

QCoro::Task<std::optional<qint64>> showGuestCountSheet(QWidget* context, qint64 guestCount, bool required, QString subtitle);

/// The trimmed text (possibly empty), or none when dismissed.
QCoro::Task<std::optional<QString>> showTextSheet(QWidget* context, QString initialText, QString label, int greatest, QString title);

} // namespace pos::kit
