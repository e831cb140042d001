#pragma once

// The shell's customers page: the restaurant's saved customers, searched, added and changed,
// each customer's delivery addresses managed, a customer deleted (anonymised on the cloud), and
// a courier call started for a customer. Everything shown comes from the workspace.

#include "base/json.h"
#include "cloud/customer.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace core {
class Preferences;
} // namespace core

namespace cloud {
class Workspace;
} // namespace cloud

namespace ui {
class AppButton;
class AppSearchField;
class DataTableLite;
class EmptyState;
class PageHeading;
class PanelLayout;
class SidePanel;
} // namespace ui

namespace features::customers {

class CustomerDetail;
class CustomerPhoneCard;
struct CustomerPageParts;

class CustomersView final : public QWidget {
    Q_OBJECT
public:
    CustomersView(cloud::Workspace& workspace, core::Preferences& preferences, QWidget* parent = nullptr);

    void setQuery(const QString& query);
    void select(std::optional<QString> customerId);
    [[nodiscard]] const std::optional<QString>& selectedId() const { return m_selected; }
    [[nodiscard]] ui::DataTableLite* table() const { return m_table; }
    /// Opens the customer form (a new customer when none).
    void edit(std::optional<cloud::Customer> customer);
    void callCourier(const cloud::Customer& customer);
    /// The compact layout of phone-sized windows: a search row, the count and a list of cards;
    /// a card opens the customer's own page.
    [[nodiscard]] bool compactLayout() const { return m_compact; }
    /// How many times the page was drawn from the workspace (tests count redraws).
    [[nodiscard]] int redraws() const { return m_redraws; }
    /// Pushes the customer's page (compact layout).
    void openPhonePage(const QString& customerId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLayout();
    void redraw();
    void redrawPanel();
    void redrawPhoneList();
    void buildPhoneColumn();
    /// Shows the customer on its page `page`, whose widgets `parts` keeps.
    void fillPhonePage(QWidget* page, const QString& customerId, CustomerPageParts& parts);
    [[nodiscard]] std::optional<cloud::Customer> customerById(const QString& id) const;
    /// The customer's detail: in the side panel with its header and buttons, or the body of the
    /// customer page.
    CustomerDetail* makeDetail(bool panel);
    static QCoro::Task<void> runPhonePage(QPointer<CustomersView> self, QString customerId);
    void addressAction(const cloud::Customer& customer, const cloud::CustomerAddress& address, const QString& action);
    static QCoro::Task<void> runEdit(QPointer<CustomersView> self, std::optional<cloud::Customer> customer);
    static QCoro::Task<void> runAddressAction(QPointer<CustomersView> self, cloud::Customer customer, cloud::CustomerAddress address, QString action);
    /// `address` as the cloud sent it; none for a new address.
    static QCoro::Task<void> runAddressEditor(QPointer<CustomersView> self, cloud::Customer customer, std::optional<cloud::CustomerAddress> address);
    static QCoro::Task<void> runAnonymize(QPointer<CustomersView> self, cloud::Customer customer);

    cloud::Workspace& m_workspace;
    core::Preferences& m_preferences;
    QString m_query;
    std::optional<QString> m_selected;
    /// The customer the side panel was made for.
    QString m_panelCustomer;
    ui::PageHeading* m_heading;
    ui::AppSearchField* m_search;
    ui::AppButton* m_add;
    ui::DataTableLite* m_table;
    ui::PanelLayout* m_panelLayout;
    QPointer<ui::SidePanel> m_panel;
    QPointer<CustomerDetail> m_panelDetail;
    std::vector<cloud::Customer> m_shown;

    bool m_compact = false;
    int m_redraws = 0;
    QPointer<QWidget> m_phone;
    ui::AppSearchField* m_phoneSearch = nullptr;
    ui::AppButton* m_phoneAdd = nullptr;
    QLabel* m_phoneCount = nullptr;
    ui::EmptyState* m_phoneEmpty = nullptr;
    // The customers' cards, between the empty state and the stretch.
    std::optional<ui::KeyedRows<CustomerPhoneCard>> m_phoneCards;
};

} // namespace features::customers
