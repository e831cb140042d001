#pragma once

// Picking one of the restaurant's saved customers for a phone order, and on the way looking
// after a customer's addresses or deleting a customer. `deleteCustomer` serves this dialog and
// the customers page.

#include "base/json.h"
#include "cloud/customer.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace cloud {
class Workspace;
}

namespace ui {
class AppSearchField;
} // namespace ui

namespace widgets {

class SavedCustomerRow;

/// Asks, then anonymises the customer on the cloud; true when deleted. Tells the outcome as a
/// toast while `context` lives.
QCoro::Task<bool> deleteCustomer(QWidget* context, cloud::Workspace& workspace, cloud::Customer customer);

class SavedCustomersDialog final : public QWidget {
    Q_OBJECT
public:
    SavedCustomersDialog(cloud::Workspace& workspace, std::function<void(const cloud::Customer&)> onChanged,
                         std::function<void(const QString&)> onRemoved, bool mayDelete, QWidget* parent = nullptr);

    /// The customers shown now, in order.
    [[nodiscard]] std::vector<cloud::Customer> shownCustomers() const;
    [[nodiscard]] ui::AppSearchField* searchField() const { return m_search; }
    void setQuery(const QString& query);
    void toggleAddresses(const QString& customerId);
    /// Closes the dialog with the customer.
    void choose(const cloud::Customer& customer);
    void editAddress(const cloud::Customer& customer, std::optional<cloud::CustomerAddress> address);
    void remove(const cloud::Customer& customer);

    /// As wide as the dialog lets it be; a narrow window makes it narrower.
    [[nodiscard]] QSize sizeHint() const override;

private:
    void redraw();
    static QCoro::Task<void> runEdit(QPointer<SavedCustomersDialog> self, cloud::Customer customer, std::optional<cloud::CustomerAddress> address);
    static QCoro::Task<void> runRemove(QPointer<SavedCustomersDialog> self, cloud::Customer customer);

    cloud::Workspace& m_workspace;
    std::function<void(const cloud::Customer&)> m_onChanged;
    std::function<void(const QString&)> m_onRemoved;
    bool m_mayDelete;
    QString m_query;
    std::optional<QString> m_expanded;
    std::set<QString> m_removed;
    /// The customers as the address forms last answered, newer than the workspace's until it
    /// reloads.
    std::map<QString, cloud::Customer> m_latest;
    ui::AppSearchField* m_search;
    QWidget* m_list;
    QWidget* m_empty;
    std::optional<ui::KeyedRows<SavedCustomerRow>> m_rows;
};

/// Opens the dialog; the chosen customer, or none.
QCoro::Task<std::optional<cloud::Customer>> showSavedCustomers(QWidget* context, cloud::Workspace& workspace,
                                                               std::function<void(const cloud::Customer&)> onChanged,
                                                               std::function<void(const QString&)> onRemoved, bool mayDelete);

} // namespace widgets
