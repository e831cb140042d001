#pragma once

// The customer accounts page ("Cari hesaplar", the shell page `accounts`): the cloud's account
// list with search, the debt summary and the archive toggle, and one account's statement in a
// side panel (wide) or on a page of its own (narrow).

#include "pos/client/pos_cloud_api.h"
#include "pos/models/accounts.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace ui {
class AppButton;
class AppSearchField;
class ElidedLabel;
} // namespace ui

namespace features::accounts {

class AccountDetail;

/// One row of the list ("accounts-row-<id>").
class AccountListItem final : public QAbstractButton {
    Q_OBJECT
public:
    explicit AccountListItem(const QString& accountId, QWidget* parent = nullptr);
    /// Shows `account` in place (the list keeps one row per account).
    void setAccount(const pos::PosAccountView& account, bool selected);
    [[nodiscard]] bool isSelectedRow() const { return m_selected; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    ui::ElidedLabel* m_name;
    ui::ElidedLabel* m_detail;
    QLabel* m_balance;
};

class AccountsScreen final : public QWidget {
    Q_OBJECT
public:
    using CloudSource = std::function<std::optional<pos::client::PosCloudApi>()>;
    /// `workspace` may be null in tests that hand a cloud source of their own.
    explicit AccountsScreen(cloud::Workspace* workspace, CloudSource cloud = {}, QWidget* parent = nullptr);

    /// Loads the list again.
    void reload();
    /// Opens an account as a tap on its row does.
    void open(const QString& accountId);

    [[nodiscard]] const std::optional<QList<pos::PosAccountView>>& accounts() const { return m_accounts; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] qint64 loadCount() const { return m_loadCount; }
    [[nodiscard]] bool wide() const { return m_wide; }
    [[nodiscard]] bool showArchived() const { return m_showArchived; }
    [[nodiscard]] const std::optional<QString>& selectedId() const { return m_selectedId; }
    /// The ids of the rows shown now.
    [[nodiscard]] QStringList shownIds() const { return m_shownIds; }
    [[nodiscard]] AccountDetail* detail() const { return m_detail; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<void> load(QPointer<AccountsScreen> self);
    static QCoro::Task<void> create(QPointer<AccountsScreen> self);
    [[nodiscard]] pos::client::PosCloudApi cloud();
    void refresh();
    void refreshList();
    void refreshPanel();
    void relayout();

    CloudSource m_cloudSource;
    std::optional<pos::client::PosCloudApi> m_cloud;
    std::optional<QList<pos::PosAccountView>> m_accounts;
    std::optional<QString> m_error;
    bool m_showArchived = false;
    std::optional<QString> m_selectedId;
    qint64 m_loadCount = 0;
    qint64 m_loadNumber = 0;
    bool m_wide = false;
    bool m_started = false;
    QStringList m_shownIds;
    std::optional<QString> m_panelAccountId; // the account the panel shows (empty: none chosen)
    qint64 m_panelLoad = 0; // the list load it was last handed

    ui::AppSearchField* m_search;
    ui::AppButton* m_newButton = nullptr;
    QWidget* m_newSlot;
    QLabel* m_total;
    ui::AppButton* m_archiveToggle;
    QWidget* m_summaryRow;
    // The body shows a notice (the failure, the wait, an empty list) or the list, whose rows are
    // kept by account: a search, a selection or a reload moves and updates them in place, and the
    // list keeps its scroll position.
    QWidget* m_notice;
    std::optional<ui::KeyedRows<QWidget>> m_notices;
    QScrollArea* m_list;
    std::optional<ui::KeyedRows<AccountListItem>> m_rows;
    QWidget* m_listColumn;
    QWidget* m_divider;
    QWidget* m_panel;
    QVBoxLayout* m_panelSlot;
    AccountDetail* m_detail = nullptr;
};

} // namespace features::accounts
