#pragma once

// Taking a collection on a customer account: amount, method (and meal-voucher brand), note.
// A cash collection is first booked into the open cash shift as a pay-in on the hub, then
// recorded in the cloud with the pay-in's ids; a retry after a failed cloud write never books
// the cash a second time, and once the pay-in has gone out its amount and method stay fixed.

#include "pos/client/pos_cloud_api.h"
#include "pos/models/accounts.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {
class AppButton;
class AppTextField;
class InlineBanner;
} // namespace ui

namespace pos::kit {
class PosChoiceChip;
} // namespace pos::kit

namespace features::accounts {

namespace collectionText {
inline const QString noAmount = QStringLiteral("Tutarı girin.");
inline const QString noBrand = QStringLiteral("Yemek kartı markasını seçin.");
inline const QString cashNotBooked = QStringLiteral(" Nakit kasaya işlenmedi (kasa kapalı ya da yetki yok).");
inline const QString cashBooked = QStringLiteral(" Kasaya para girişi yapıldı.");
/// "Kasa girişi yapıldı ama tahsilat kaydedilemedi (<why>). Tekrar deneyin; kasa girişi ikinci kez yapılmaz."
[[nodiscard]] QString afterPayIn(const QString& why);
} // namespace collectionText

/// The dialog's content ("collection-dialog"). `onDone` receives true after a saved collection
/// and false for "Vazgeç".
class AccountCollectionDialog final : public QWidget {
    Q_OBJECT
public:
    AccountCollectionDialog(pos::PosAccountView account, pos::client::PosCloudApi cloud, std::function<void(bool)> onDone, QWidget* parent = nullptr);

    void save();
    void chooseMethod(pos::PosPaymentMethod method);
    void chooseBrand(const QString& brand);

    [[nodiscard]] pos::PosPaymentMethod method() const { return m_method; }
    [[nodiscard]] const std::optional<QString>& brand() const { return m_brand; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] const std::optional<QString>& problem() const { return m_problem; }
    [[nodiscard]] const QString& collectionId() const { return m_collectionId; }
    [[nodiscard]] const std::optional<QString>& shiftId() const { return m_shiftId; }
    [[nodiscard]] const std::optional<QString>& cashMovementId() const { return m_cashMovementId; }
    /// True once a pay-in has gone out (accepted, or sent without a sure answer): the amount and
    /// the method may no longer change.
    [[nodiscard]] bool frozen() const { return m_cashMovementId.has_value() || m_payInUncertain; }
    [[nodiscard]] ui::AppTextField* amountField() const { return m_amount; }

private:
    static QCoro::Task<void> run(QPointer<AccountCollectionDialog> self);
    void refresh();
    [[nodiscard]] QStringList brands() const;

    pos::PosAccountView m_account;
    pos::client::PosCloudApi m_cloud;
    std::function<void(bool)> m_onDone;
    pos::PosPaymentMethod m_method = pos::PosPaymentMethod::cash;
    std::optional<QString> m_brand;
    bool m_saving = false;
    std::optional<QString> m_problem;
    std::optional<QString> m_shiftId;
    std::optional<QString> m_cashMovementId;
    bool m_payInUncertain = false;
    std::optional<qint64> m_sentAmount; // the amount of the pay-in that went out
    QString m_collectionId;

    ui::AppTextField* m_amount;
    ui::AppTextField* m_note;
    QList<QPair<pos::PosPaymentMethod, pos::kit::PosChoiceChip*>> m_methodChips;
    QWidget* m_brandRow;
    QList<QPair<QString, pos::kit::PosChoiceChip*>> m_brandChips;
    bool m_brandsBuilt = false;
    QWidget* m_problemSlot;
    std::optional<ui::KeyedRows<ui::InlineBanner>> m_problemBanner;
    ui::AppButton* m_cancel;
    ui::AppButton* m_saveButton;
};

/// Shows the dialog modally (a tap outside does not close it) in the point-of-sale scopes of
/// `context`; true when a collection was saved, false on "Vazgeç".
QCoro::Task<bool> showCollectionDialog(QWidget* context, pos::PosAccountView account, pos::client::PosCloudApi cloud);

} // namespace features::accounts
