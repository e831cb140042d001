#pragma once

// The forms of the cash shift: one amount on a keypad with an optional reason (opening cash,
// pay-in, pay-out), the count of the drawer that closes the shift, and the display of a signed
// difference between counted and expected cash.

#include <QCoro/QCoroTask>

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

namespace ui {
class AppButton;
class SegmentedToggle;
} // namespace ui

namespace pos::kit {
class MoneyText;
class PosAmountRow;
class PosKeypad;
class PosTextField;
class StatusChip;
} // namespace pos::kit

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace features::cash {

/// A status chip ("Kasa açığı", "Fark yok", "Kasa fazlası") beside the signed amount, red when
/// negative; only as wide as it needs.
class CashDifference final : public QWidget {
    Q_OBJECT
public:
    explicit CashDifference(qint64 differenceKurus, QWidget* parent = nullptr);
    void setDifference(qint64 differenceKurus);
    [[nodiscard]] pos::kit::StatusChip* chip() const { return m_chip; }
    [[nodiscard]] pos::kit::MoneyText* amount() const { return m_amount; }

private:
    pos::kit::StatusChip* m_chip;
    pos::kit::MoneyText* m_amount;
};

struct CashAmountResult {
    qint64 amountKurus = 0;
    std::optional<QString> reason;
};

struct CashAmountOptions {
    std::optional<QString> reasonLabel;
    qint64 initialKurus = 0;
    bool allowZero = false;
    QString keyPrefix = QStringLiteral("cash-amount");
};

/// A dialog's body that scrolls `content` and asks for the content's whole size, so a dialog
/// or sheet with the room shows all of it (its buttons included) without a scroll bar; where
/// the window is smaller, it scrolls. Keyed `key`.
[[nodiscard]] QWidget* cashDialogBody(QWidget* content, const QString& key);

/// The cash amount form as a widget (its host closes it through `onDone`).
class CashAmountForm final : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kLargest = 1000000000;
    CashAmountForm(const QString& amountLabel, const QString& actionLabel, const QString& title, CashAmountOptions options,
                   std::function<void(std::optional<CashAmountResult>)> onDone, QWidget* parent = nullptr);
    [[nodiscard]] bool valid() const;
    [[nodiscard]] qint64 amount() const { return m_amount; }

    /// The action button's press (also Enter on the keypad): closes with the result when valid.
    void submit();

private:
    void recheck();
    CashAmountOptions m_options;
    std::function<void(std::optional<CashAmountResult>)> m_onDone;
    qint64 m_amount;
    pos::kit::PosKeypad* m_keypad;
    pos::kit::PosTextField* m_reason = nullptr;
    ui::AppButton* m_submit;
};

/// Shows the form (a bottom sheet on a compact layout, else a dialog at most 420 wide) and
/// completes with the result, or none when cancelled or dismissed.
QCoro::Task<std::optional<CashAmountResult>> showCashAmountForm(QWidget* context, QString amountLabel, QString actionLabel, QString title,
                                                                CashAmountOptions options = {});

/// Counts the drawer (by denominations or as one amount) and closes the open shift.
class ShiftCloseForm final : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kLargest = 1000000000000;
    ShiftCloseForm(pos::client::PosStore* store, std::optional<qint64> expectedKurus, std::function<void()> onDone, QWidget* parent = nullptr);

    /// The host redraws the form with the expected cash computed anew.
    void setExpected(std::optional<qint64> expectedKurus);
    [[nodiscard]] qint64 counted() const;
    [[nodiscard]] bool submitting() const { return m_submitting; }
    QCoro::Task<> submit();

private:
    void redraw();
    static QCoro::Task<> runSubmit(QPointer<ShiftCloseForm> self, QPointer<pos::client::PosStore> store);

    QPointer<pos::client::PosStore> m_store;
    std::optional<qint64> m_expected;
    std::function<void()> m_onDone;
    QString m_mode = QStringLiteral("count");
    QMap<qint64, QLineEdit*> m_counts;
    qint64 m_typed = 0;
    bool m_submitting = false;
    ui::SegmentedToggle* m_toggle;
    QStackedLayout* m_modes;
    QWidget* m_countPage;
    QWidget* m_amountPage;
    pos::kit::PosKeypad* m_pad = nullptr;
    QMap<qint64, QLabel*> m_subtotals;
    pos::kit::PosAmountRow* m_countedRow;
    pos::kit::PosAmountRow* m_expectedRow;
    QWidget* m_differenceRow;
    CashDifference* m_difference;
    pos::kit::PosTextField* m_note;
    ui::AppButton* m_cancel;
    ui::AppButton* m_submit;
};

} // namespace features::cash
