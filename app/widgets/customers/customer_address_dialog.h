#pragma once

// Adds a delivery address to a saved customer or changes one: name, structured address with an
// optional map pin, delivery note. It writes the address itself; a version conflict reloads the
// workspace, adopts the customer's new `updatedAt` and keeps what the user typed.

#include "base/json.h"
#include "cloud/customer.h"
#include "ui/fields.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <optional>

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {
class AddressDraft;
} // namespace domain

namespace ui {
class AppButton;
class DialogFrame;
class ErrorText;
} // namespace ui

namespace widgets {

class StructuredAddressFields;

class CustomerAddressDialog final : public QWidget {
    Q_OBJECT
public:
    CustomerAddressDialog(cloud::Workspace& workspace, cloud::Customer customer, std::optional<cloud::CustomerAddress> address,
                          QWidget* parent = nullptr);
    ~CustomerAddressDialog() override;

    [[nodiscard]] domain::AddressDraft& draft() const { return *m_draft; }
    [[nodiscard]] const QString& version() const { return m_version; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    /// The address body of a save, keys in wire order.
    [[nodiscard]] Json addressBody() const;
    void save();
    /// Fills the route's action row.
    void addActions(ui::DialogFrame* frame);

private:
    static QCoro::Task<void> runSave(QPointer<CustomerAddressDialog> self);
    void refresh();

    cloud::Workspace& m_workspace;
    cloud::Customer m_customer;
    std::optional<cloud::CustomerAddress> m_address;
    domain::AddressDraft* m_draft;
    QString m_version;
    bool m_saving = false;
    std::optional<QString> m_error;
    ui::Form m_form;
    ui::AppTextField* m_name;
    StructuredAddressFields* m_fields;
    ui::AppTextField* m_note;
    QWidget* m_errorSlot;
    std::optional<ui::KeyedRows<ui::ErrorText>> m_errorText;
    QPointer<ui::AppButton> m_cancel;
    QPointer<ui::AppButton> m_save;
};

/// Opens the dialog; the customer as the write left it, or none when cancelled (or when the
/// cloud's answer was no customer).
QCoro::Task<std::optional<cloud::Customer>> showCustomerAddressDialog(QWidget* context, cloud::Workspace& workspace, cloud::Customer customer,
                                                                      std::optional<cloud::CustomerAddress> address);

} // namespace widgets
