#pragma once

// One customer account's statement: the head with the balance and the collect and edit buttons,
// the entries newest first, voiding a collection; and the account form (`editAccount`).

#include "pos/client/pos_cloud_api.h"
#include "pos/models/accounts.h"

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace features {

/// Opens the account form ("Yeni cari müşteri" / "Cari müşteri") and PUTs the account; the
/// saved account, or none when the user cancels.
QCoro::Task<std::optional<pos::PosAccountView>> editAccount(QWidget* context, pos::PosCloudApi cloud, std::optional<pos::PosAccountView> account);

/// One statement entry ("account-entry-…").
class AccountEntryRow final : public QWidget {
    Q_OBJECT
public:
    AccountEntryRow(const pos::PosAccountEntry& entry, bool canVoid, std::function<void()> onVoid, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class AccountDetail final : public QWidget {
    Q_OBJECT
public:
    AccountDetail(pos::PosCloudApi cloud, pos::PosAccountView account, std::function<void()> onChanged, QWidget* parent = nullptr);

    void reload();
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

    pos::PosCloudApi m_cloud;
    pos::PosAccountView m_account;
    std::function<void()> m_onChanged;
    std::optional<pos::PosAccountStatement> m_statement;
    std::optional<QString> m_error;
    qint64 m_loads = 0;
    QVBoxLayout* m_head;
    QVBoxLayout* m_body;
    QString m_shownKey;
};

} // namespace features
