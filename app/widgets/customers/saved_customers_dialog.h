#pragma once

// Picking one of the restaurant's saved customers for a phone order, and on the way looking
// after a customer's addresses or deleting a customer. `deleteCustomer` serves this dialog and
// the customers page.

#include "base/json.h"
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
QCoro::Task<bool> deleteCustomer(QWidget* context, cloud::Workspace& workspace, Json customer);

class SavedCustomersDialog final : public QWidget {
    Q_OBJECT
public:
    SavedCustomersDialog(cloud::Workspace& workspace, std::function<void(const Json&)> onChanged, std::function<void(const QString&)> onRemoved,
                         bool mayDelete, QWidget* parent = nullptr);

    /// The customers shown now, in order.
    [[nodiscard]] std::vector<Json> shownCustomers() const;
    [[nodiscard]] ui::AppSearchField* searchField() const { return m_search; }
    void setQuery(const QString& query);
    void toggleAddresses(const QString& customerId);
    void choose(const Json& customer);
    void editAddress(const Json& customer, std::optional<Json> address);
    void remove(const Json& customer);

    /// As wide as the dialog lets it be; a narrow window makes it narrower.
    [[nodiscard]] QSize sizeHint() const override;

private:
    void redraw();
    static QCoro::Task<void> runEdit(QPointer<SavedCustomersDialog> self, Json customer, std::optional<Json> address);
    static QCoro::Task<void> runRemove(QPointer<SavedCustomersDialog> self, Json customer);

    cloud::Workspace& m_workspace;
    std::function<void(const Json&)> m_onChanged;
    std::function<void(const QString&)> m_onRemoved;
    bool m_mayDelete;
    QString m_query;
    std::optional<QString> m_expanded;
    std::set<QString> m_removed;
    std::map<QString, Json> m_latest;
    ui::AppSearchField* m_search;
    QWidget* m_list;
    QWidget* m_empty;
    std::optional<ui::KeyedRows<SavedCustomerRow>> m_rows;
};

/// Opens the dialog; the chosen customer, or none.
QCoro::Task<std::optional<Json>> showSavedCustomers(QWidget* context, cloud::Workspace& workspace, std::function<void(const Json&)> onChanged,
                                                    std::function<void(const QString&)> onRemoved, bool mayDelete);

} // namespace widgets
