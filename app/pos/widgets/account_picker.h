#pragma once

// The customer-account picker of an on-account payment ("Cari hesap"): search the restaurant's
// accounts or add a new customer on the spot, and return the choice. A new customer gets a
// client-made id at once and is chosen even when the cloud cannot be reached. Also the balance
// wording that the account pages share.

#include "pos/client/pos_cloud_api.h"
#include "pos/models/accounts.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace ui {
class AppButton;
class AppSearchField;
class AppTextField;
class InlineBanner;
} // namespace ui

namespace pos::kit {

class AccountRow;

/// "Borç 12,50 TL" in red above 0, "Alacak 50,00 TL" in green below 0, "Borcu yok" in grey at 0.
struct AccountBalanceLook {
    QString text;
    QColor colour;
};
[[nodiscard]] AccountBalanceLook accountBalanceLook(qint64 balanceKurus);
/// The balance as a one-line label (13 px medium unless a font is given).
[[nodiscard]] QLabel* accountBalanceText(qint64 balanceKurus, std::optional<QFont> font = std::nullopt, QWidget* parent = nullptr);
/// Shows another balance on a label made by `accountBalanceText`; answers the text shown.
QString showAccountBalance(QLabel& label, qint64 balanceKurus);

namespace accountPickerText {
inline const QString noCloud = QStringLiteral("İnternet yok: müşteri listesi okunamadı.");
inline const QString savedLater = QStringLiteral("Müşteri internete bağlanınca listeye eklenecek.");
inline const QString noMatch = QStringLiteral("Bu aramaya uyan müşteri yok.");
inline const QString noneYet = QStringLiteral("Henüz cari müşteri yok. \"Yeni müşteri\" ile ekleyin.");
/// "Müşteri listesi okunamadı (<why>). Yeni müşteri yine de eklenebilir."
[[nodiscard]] QString loadFailed(const QString& why);
} // namespace accountPickerText

/// The picker ("account-picker"). Loads the accounts once when made; `onChoose` receives the
/// choice, `onClose` the close button.
class AccountPicker final : public QWidget {
    Q_OBJECT
public:
    AccountPicker(std::optional<client::PosCloudApi> cloud, std::function<void(const PosAccountChoice&)> onChoose, std::function<void()> onClose,
                  QWidget* parent = nullptr);

    [[nodiscard]] bool creating() const { return m_creating; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] const std::optional<QList<PosAccountView>>& accounts() const { return m_accounts; }
    [[nodiscard]] const std::optional<QString>& loadError() const { return m_loadError; }
    /// The ids of the rows shown now.
    [[nodiscard]] QStringList shownIds() const { return m_shownIds; }

private:
    static QCoro::Task<void> load(QPointer<AccountPicker> self, client::PosCloudApi cloud);
    static QCoro::Task<void> save(QPointer<AccountPicker> self, std::optional<client::PosCloudApi> cloud, QString id, QString name, QString phone);
    void refresh();
    void refreshList();
    void startCreating();
    void addCustomer();
    void choose(const PosAccountChoice& choice);

    std::optional<client::PosCloudApi> m_cloud;
    std::function<void(const PosAccountChoice&)> m_onChoose;
    std::function<void()> m_onClose;
    std::optional<QList<PosAccountView>> m_accounts;
    std::optional<QString> m_loadError;
    bool m_loading = false;
    bool m_creating = false;
    bool m_saving = false;
    QStringList m_shownIds;

    QWidget* m_searchMode;
    ui::AppSearchField* m_search;
    ui::InlineBanner* m_banner;
    QWidget* m_loader;
    QWidget* m_listBox;
    // One row per account, kept while the search narrows and widens the list.
    std::optional<ui::KeyedRows<AccountRow>> m_rows;
    QLabel* m_emptyLine;
    QWidget* m_createMode;
    ui::AppTextField* m_newName;
    ui::AppTextField* m_newPhone;
    ui::AppButton* m_cancel;
    ui::AppButton* m_saveButton;
};

/// Shows the picker as a keyboard-safe bottom sheet on compact layouts, else as a dialog
/// ("account-picker-dialog") 480 wide; completes with the choice, or none when closed.
QCoro::Task<std::optional<PosAccountChoice>> showAccountPicker(QWidget* context, std::optional<client::PosCloudApi> cloud);

} // namespace pos::kit
