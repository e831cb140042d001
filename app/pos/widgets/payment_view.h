#pragma once

// The payment view: takes payments on one open check (the whole balance, a typed amount, one
// equal share, or chosen units of lines), shows what was paid, voids a payment with a reason and
// closes the check when its balance reaches zero. It reads the check from the store on every
// change and sends each change as a hub command with the check's version as expected version.
// Opened by the check screen and by the day-end view.

#include "pos/client/pos_connection.h"
#include "pos/models/accounts.h"
#include "pos/models/check.h"
#include "pos/widgets/money_widgets.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace core {
class Preferences;
}

namespace ui {
class AppButton;
class ElidedLabel;
} // namespace ui

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace pos::kit {

class PaymentBody;
class PaymentEntry;
class PaymentFooter;
class PaymentKeypadSlot;
class PaymentLines;
class PaymentList;

enum class PaymentMode { full, amount, equal, items };
[[nodiscard]] QString paymentModeName(PaymentMode mode);
[[nodiscard]] QString paymentModeLabel(PaymentMode mode);
enum class KeypadTarget { amount, tendered };

/// "3 kişiden 2. pay", or "Tüm paylar ödendi" once every part of that split is paid.
[[nodiscard]] QString equalSplitPartText(const PosCheck& check, qint64 parts);

class PaymentView final : public QWidget {
    Q_OBJECT
public:
    PaymentView(QString checkId, bool page, QWidget* parent = nullptr);

    // The state (read by tests).
    [[nodiscard]] PaymentMode mode() const { return m_mode; }
    [[nodiscard]] std::optional<PosPaymentMethod> method() const { return m_method; }
    [[nodiscard]] qint64 tendered() const { return m_tendered; }
    [[nodiscard]] qint64 enteredAmount() const { return m_entered; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] std::optional<KeypadTarget> keypadTarget() const;
    /// The amount of the next payment, or none.
    [[nodiscard]] std::optional<qint64> amount() const;
    /// The first problem of the entry, or none.
    [[nodiscard]] std::optional<QString> problem() const;
    [[nodiscard]] PosKeypad* keypad() const { return m_keypad; }

    void setMode(PaymentMode mode);
    void chooseMethod(PosPaymentMethod method);
    void chooseBrand(const QString& brand);
    void setParts(qint64 parts);
    void setItemCount(const QString& lineId, qint64 count);
    void setKeypadValue(qint64 value);
    void save();
    void closeCheck();

    [[nodiscard]] QSize sizeHint() const override;
    /// With a preferred height the box keeps that height (within the room it has) whatever
    /// its wrapping texts would need.
    [[nodiscard]] bool hasHeightForWidth() const override { return m_preferredHeight > 0 ? false : QWidget::hasHeightForWidth(); }
    /// The height the dialog asks for (its box's height); 0 for the natural height.
    void setPreferredHeight(int height);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] std::optional<PosCheck> check() const;
    [[nodiscard]] bool can(core::RestaurantPermission permission) const;
    [[nodiscard]] qint64 shownParts(const PosCheck& check) const;
    [[nodiscard]] QList<PosPaymentMethod> offeredMethods() const;
    [[nodiscard]] QStringList brands() const;
    void bind();
    void refresh();
    void resetEntry();
    void writePreference(const QString& key, bool value);
    void showError(QStringView what, std::exception_ptr failure);

    PaymentBody* makeBody(const QString& shape);
    void showBody(PaymentBody& body, const PosCheck& check);
    PaymentEntry* makeEntry(bool withKeypad);
    void showEntry(PaymentEntry& entry, const PosCheck& check);
    void showKeypad(PaymentKeypadSlot& slot, const PosCheck& check);
    PaymentFooter* makeFooter();
    void showFooter(PaymentFooter& footer, const PosCheck& check);
    void showLines(PaymentLines& lines, const PosCheck& check);
    void showPayments(PaymentList& payments, const PosCheck& check, bool canVoid);
    void updateAmounts();

    static QCoro::Task<void> runSave(QPointer<PaymentView> self);
    static QCoro::Task<void> runClose(QPointer<PaymentView> self, bool touchBusy);
    static QCoro::Task<void> runVoid(QPointer<PaymentView> self, PosPayment payment);
    static QCoro::Task<void> runAccount(QPointer<PaymentView> self);
    static QCoro::Task<void> offerHeldLines(QPointer<PaymentView> self, QString message);

    QString m_checkId;
    bool m_page;
    QPointer<client::PosStore> m_store;
    QPointer<client::PosConnectionView> m_connection;
    core::Preferences* m_preferences = nullptr;
    bool m_prefsRead = false;

    PaymentMode m_mode = PaymentMode::full;
    std::optional<PosPaymentMethod> m_method;
    std::optional<QString> m_brand;
    std::optional<PosAccountChoice> m_account;
    qint64 m_entered = 0;
    qint64 m_tendered = 0;
    KeypadTarget m_target = KeypadTarget::amount;
    std::optional<qint64> m_parts;
    QList<QPair<QString, qint64>> m_items;
    bool m_fiscal = false;
    bool m_autoClose = true;
    bool m_printReceipt = false;
    bool m_busy = false;
    int m_preferredHeight = 0;

    ui::ElidedLabel* m_title;
    QLabel* m_message;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    // The body's one shape, kept by key.
    std::optional<ui::KeyedRows<PaymentBody>> m_shapes;
    // Parts of the shown shape that typing updates.
    QPointer<MoneyText> m_amountText;
    QPointer<MoneyText> m_tenderedText;
    QPointer<MoneyText> m_changeText;
    QPointer<QLabel> m_problemText;
    QPointer<ui::AppButton> m_saveButton;
    QPointer<PosKeypad> m_keypad;
};

/// Opens the payment view for the check (a full page on compact layouts, else a dialog);
/// completes when it is closed.
QCoro::Task<void> showPaymentView(QWidget* context, QString checkId);

} // namespace pos::kit
