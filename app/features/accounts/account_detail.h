#pragma once

// One customer account's statement: the head with the balance and the collect and edit buttons,
// the entries newest first, voiding a collection; and the account form (`editAccount`).

#include "pos/client/pos_cloud_api.h"
#include "pos/models/accounts.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace ui {
class AppButton;
class AppIconButton;
class IconView;
} // namespace ui

namespace features::accounts {

/// Opens the account form ("Yeni cari müşteri" / "Cari müşteri") and PUTs the account; the
/// saved account, or none when the user cancels.
QCoro::Task<std::optional<pos::PosAccountView>> editAccount(QWidget* context, pos::client::PosCloudApi cloud,
                                                            std::optional<pos::PosAccountView> account);

/// One statement entry ("account-entry-…"), shown again in place when the statement is read
/// again; `onVoid` gets the entry the row shows at the time of the press.
class AccountEntryRow final : public QWidget {
    Q_OBJECT
public:
    AccountEntryRow(const pos::PosAccountEntry& entry, bool canVoid, std::function<void(const pos::PosAccountEntry&)> onVoid,
                    QWidget* parent = nullptr);
    void setEntry(const pos::PosAccountEntry& entry, bool canVoid);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    pos::PosAccountEntry m_entry;
    std::function<void(const pos::PosAccountEntry&)> m_onVoid;
    QHBoxLayout* m_row;
    ui::IconView* m_icon;
    QLabel* m_title;
    QLabel* m_detail;
    QLabel* m_amount;
    ui::AppIconButton* m_void = nullptr;
};

class AccountDetail final : public QWidget {
    Q_OBJECT
public:
    AccountDetail(pos::client::PosCloudApi cloud, pos::PosAccountView account, std::function<void()> onChanged, QWidget* parent = nullptr);

    void reload();
    /// The same account as the list now gives it: shown at once, and its statement read again.
    void showAccount(const pos::PosAccountView& account);
    [[nodiscard]] const std::optional<pos::PosAccountStatement>& statement() const { return m_statement; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    /// The statement's account once loaded, else the one handed in.
    [[nodiscard]] const pos::PosAccountView& account() const;
    /// The change step after a void, a saved edit or a collection: the statement, then the list.
    QCoro::Task<void> changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> load(QPointer<AccountDetail> self);
    static QCoro::Task<void> collect(QPointer<AccountDetail> self);
    static QCoro::Task<void> edit(QPointer<AccountDetail> self);
    static QCoro::Task<void> voidCollection(QPointer<AccountDetail> self, pos::PosAccountEntry entry);
    void refresh();

    pos::client::PosCloudApi m_cloud;
    pos::PosAccountView m_account;
    std::function<void()> m_onChanged;
    std::optional<pos::PosAccountStatement> m_statement;
    std::optional<QString> m_error;
    qint64 m_loads = 0;
    // The head is made once and shown in place; the buttons are there only for a user who
    // takes payments.
    QVBoxLayout* m_head;
    QLabel* m_name;
    QLabel* m_extra;
    QLabel* m_balance;
    QLabel* m_sums;
    QWidget* m_buttons = nullptr;
    ui::AppButton* m_editButton = nullptr;
    // The body shows the error, the loading mark, "no entries" or the entries; only a change
    // between those makes it again, the entries are kept by key.
    enum class Body { none, error, loading, empty, entries };
    Body m_bodyKind = Body::none;
    std::optional<QString> m_shownError;
    QVBoxLayout* m_body;
    std::optional<ui::KeyedRows<AccountEntryRow>> m_entries;
    QLabel* m_truncated = nullptr;
};

} // namespace features::accounts
