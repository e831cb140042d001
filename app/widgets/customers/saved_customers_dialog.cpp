/*
 * Lists the saved customers with a search, lets the user choose one, and edits their addresses or
 * deletes them in place. User actions and workspace signals end in redraw, which asks
 * shownCustomers for the current list and syncs keyed rows to it. Rows call back into the dialog,
 * which runs edits and deletions as detached coroutines. Their results are kept in m_latest and
 * m_removed, laid over the workspace's list, so a change shows before that list has caught up.
 * Choosing a customer closes the route with it, and showSavedCustomers hands it to the caller.
 */
#include "widgets/customers/saved_customers_dialog.h"

#include "base/async.h"
#include "base/reported_failure.h"
#include "cloud/workspace.h"
#include "domain/manual_orders/customer_search.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/keyed_rows.h"
#include "ui/navigator.h"
#include "ui/row_texts.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/customers/customer_address_dialog.h"
#include "widgets/customers/customer_widgets_kit.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

// Asks for confirmation and then has the cloud anonymise the customer, sending the version the
// caller saw. The answer is true only when the user agreed and the write threw nothing; declining
// gives false without a notice, a failure gives false with one.
QCoro::Task<bool> deleteCustomer(QWidget* context, cloud::Workspace& workspace, cloud::Customer customer)
{
    // The context may be destroyed while the question or the write is pending. The notice is then
    // skipped, but the result still reaches the caller.
    const QPointer<QWidget> guard(context);
    auto ask = ui::confirm(context, QStringLiteral("Müşteriyi Sil"),
                           customer.name() + QStringLiteral(" silinsin mi? Geçmiş siparişler isimsiz kalır."), QStringLiteral("Müşteriyi Sil"), true);
    const bool yes = co_await std::move(ask);
    if (!yes)
        co_return false;
    std::optional<QString> failure;
    try {
        Json body = Json::object();
        body["expectedUpdatedAt"] = customer.updatedAt;
        auto write = workspace.mutate(customerPath(workspace.root(), customer.id) + QStringLiteral("/anonymize"), body, QStringLiteral("POST"));
        co_await std::move(write);
    } catch (...) {
        failure = core::reportFailure(u"customer anonymisation");
    }
    if (guard)
        ui::notice(guard, failure.value_or(QStringLiteral("Müşteri silindi.")), failure.has_value());
    co_return !failure;
}

/// One address of an opened customer: its text and its edit button.
class SavedAddressLine final : public QWidget {
public:
    // customer is a getter, not a value: it is called at the click, so the edit starts from the
    // customer the row holds then. The lambda keeps its own copy of the function, as the parameter
    // is a reference that ends with the constructor.
    SavedAddressLine(SavedCustomersDialog* dialog, const QString& id, const std::function<cloud::Customer()>& customer)
    {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        m_text = new ui::WrappedText(QString(), 2);
        line->addWidget(m_text, 1);
        m_change = new ui::AppButton(
            QStringLiteral("Düzenle"), [this, dialog, customer] { dialog->editAddress(customer(), m_address); }, ui::ButtonTone::ghost);
        m_change->setButtonSize(ui::ButtonSize::small);
        m_change->setObjectName(QStringLiteral("saved-address-edit-") + id);
        line->addWidget(m_change);
    }

    void setAddress(const cloud::CustomerAddress& address, bool online)
    {
        m_address = address;
        m_text->setText(address.label + QStringLiteral(" · ") + address.fullText);
        // Editing writes to the cloud, so it is disabled while offline.
        m_change->setEnabled(online);
    }

private:
    cloud::CustomerAddress m_address;
    ui::WrappedText* m_text;
    ui::AppButton* m_change;
};

/// One saved customer: name and phone, the address and delete buttons, and, while opened, the
/// customer's addresses. Made once per customer and updated in place.
class SavedCustomerRow final : public QWidget {
public:
    // Builds the widgets from the id alone; setCustomer must run before the row can be used, since
    // the texts and the customer passed to choose and remove come from there.
    SavedCustomerRow(SavedCustomersDialog* dialog, const QString& id, bool mayDelete)
        : m_dialog(dialog)
        , m_id(id)
    {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        // The edit and delete buttons lie inside this row but take their own clicks, so pressing
        // them does not also choose the customer.
        auto* row = new TapRow([this] { m_dialog->choose(m_customer); });
        row->setObjectName(QStringLiteral("saved-customer-") + id);
        m_tap = row;
        m_column = new QVBoxLayout(row);
        m_column->setContentsMargins(8, 8, 8, 8);
        m_column->setSpacing(6);
        auto* line = new QHBoxLayout();
        const ui::RowTexts texts = ui::rowTexts();
        m_name = texts.title;
        m_sub = texts.subtitle;
        line->addLayout(texts.layout, 1);
        m_edit = new ui::AppIconButton(ui::Icon::editLocation, QStringLiteral("Adresleri düzenle"), [this] { m_dialog->toggleAddresses(m_id); });
        m_edit->setObjectName(QStringLiteral("saved-customer-edit-") + id);
        m_edit->setAccessibleName(QStringLiteral("Adresleri düzenle"));
        line->addWidget(m_edit);
        // Without the right to delete, m_delete stays null, and setCustomer tests for that.
        if (mayDelete) {
            m_delete = new ui::AppIconButton(ui::Icon::trash, QStringLiteral("Müşteriyi Sil"), [this] { m_dialog->remove(m_customer); });
            m_delete->setObjectName(QStringLiteral("saved-customer-delete-") + id);
            m_delete->setAccessibleName(QStringLiteral("Müşteriyi Sil"));
            m_delete->setIconColour(ui::palette::danger);
            line->addWidget(m_delete);
        }
        m_column->addLayout(line);
        outer->addWidget(row);
        auto* divider = new QFrame();
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: %1;").arg(ui::palette::hairline.name()));
        outer->addWidget(divider);
    }

    void setCustomer(const cloud::Customer& customer, bool expanded, bool online)
    {
        m_customer = customer;
        m_tap->setAccessibleName(customer.name());
        m_name->setText(customer.name());
        m_sub->setText(customer.phone + QStringLiteral(" · ") + QString::number(domain::activeAddressCount(customer)) + QStringLiteral(" adres"));
        m_edit->setSelected(expanded);
        if (m_delete)
            m_delete->setEnabled(online);
        // The addresses are made when the customer is opened and go when it is closed.
        if (!expanded) {
            // The keyed lines live in the box's layout, so m_addresses is reset together with the
            // box. m_add keeps its old pointer, but it is not used again until the block below has
            // made a new button.
            ui::dropWidget(m_box);
            m_box = nullptr;
            m_addresses.reset();
            return;
        }
        if (!m_box) {
            m_box = new QFrame();
            m_box->setObjectName(QStringLiteral("saved-customer-addresses-") + m_id);
            auto* boxColumn = new QVBoxLayout(m_box);
            boxColumn->setContentsMargins(8, 4, 8, 4);
            m_add = new ui::AppButton(
                QStringLiteral("Adres ekle"), [this] { m_dialog->editAddress(m_customer, std::nullopt); }, ui::ButtonTone::secondary);
            m_add->setButtonSize(ui::ButtonSize::small);
            m_add->setObjectName(QStringLiteral("saved-address-add-") + m_id);
            boxColumn->addWidget(m_add, 0, Qt::AlignLeft);
            m_addresses.emplace(boxColumn);
            m_column->addWidget(m_box);
        }
        m_add->setEnabled(online);
        std::vector<cloud::CustomerAddress> active;
        // Archived addresses get no line here.
        for (const cloud::CustomerAddress& address : customer.addresses) {
            if (!address.archived)
                active.push_back(address);
        }
        // Lines are matched by address id, so a line that stays is updated rather than rebuilt.
        // The getter returns this row's m_customer, which setCustomer has just replaced, so older
        // lines see the new version as well.
        m_addresses->sync(
            active, [](const cloud::CustomerAddress& address) { return address.id; },
            [this](const cloud::CustomerAddress& address) { return new SavedAddressLine(m_dialog, address.id, [this] { return m_customer; }); },
            [online](SavedAddressLine& line, const cloud::CustomerAddress& address) { line.setAddress(address, online); });
    }

private:
    SavedCustomersDialog* m_dialog;
    QString m_id;
    cloud::Customer m_customer;
    TapRow* m_tap;
    QVBoxLayout* m_column;
    ui::ElidedLabel* m_name;
    ui::ElidedLabel* m_sub;
    ui::AppIconButton* m_edit;
    ui::AppIconButton* m_delete = nullptr;
    QPointer<QFrame> m_box;
    ui::AppButton* m_add = nullptr;
    std::optional<ui::KeyedRows<SavedAddressLine>> m_addresses;
};

SavedCustomersDialog::SavedCustomersDialog(cloud::Workspace& workspace, std::function<void(const cloud::Customer&)> onChanged,
                                           std::function<void(const QString&)> onRemoved, bool mayDelete, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_onChanged(std::move(onChanged))
    , m_onRemoved(std::move(onRemoved))
    , m_mayDelete(mayDelete)
{
    setObjectName(QStringLiteral("saved-customers-body"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_search = new ui::AppSearchField(QStringLiteral("Ad veya telefon ara"), [this](const QString& text) { setQuery(text); });
    m_search->setObjectName(QStringLiteral("saved-customers-search"));
    m_search->lineEdit()->setObjectName(QStringLiteral("saved-customers-search-input"));
    m_search->lineEdit()->setAccessibleName(QStringLiteral("Ad veya telefon ara"));
    column->addWidget(m_search);

    m_list = new QWidget();
    auto* rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_empty = new ui::EmptyState(QStringLiteral("Müşteri bulunamadı."));
    m_empty->setObjectName(QStringLiteral("saved-customers-empty"));
    rows->addWidget(m_empty);
    rows->addStretch();
    // The rows go between the empty state and the stretch.
    m_rows.emplace(rows, 1);
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);

    const QScreen* screen = QGuiApplication::primaryScreen();
    // Four fifths of the screen's height, held between 320 and 680, less 120. With 1000 available
    // this gives 800, cut to 680, so a minimum of 560; with 600 it gives 480 and a minimum of 360.
    // Without a screen 800 is assumed.
    const int height = std::clamp(int((screen ? screen->availableGeometry().height() : 800) * 0.8), 320, 680);
    setMinimumHeight(height - 120);
    // The saved customers, and the online flag that enables the writes.
    cloud::connectParts(workspace, {&cloud::Workspace::lookupsChanged, &cloud::Workspace::onlineChanged}, this, [this] { redraw(); });
    redraw();
    // Queued because the body is not yet inside its frame while the constructor runs; the focus is
    // set once the event loop gets control again.
    QMetaObject::invokeMethod(m_search->lineEdit(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

QSize SavedCustomersDialog::sizeHint() const
{
    return {620, QWidget::sizeHint().height()};
}

// Builds the list to show from three sources: the workspace's customers, the edits made here and
// the deletions made here. A customer that has left the workspace's list is not shown, even if
// m_latest still has it.
std::vector<cloud::Customer> SavedCustomersDialog::shownCustomers() const
{
    std::vector<cloud::Customer> source;
    for (const cloud::Customer& customer : m_workspace.customers()) {
        if (m_removed.count(customer.id))
            continue;
        const auto latest = m_latest.find(customer.id);
        // The edited copy wins when it is as new as the workspace's or newer; once the workspace
        // has a later version, that one is shown. The versions are compared as text, so this
        // relies on their text sorting in order of time.
        if (latest != m_latest.end() && latest->second.updatedAtText() >= customer.updatedAtText())
            source.push_back(latest->second);
        else
            source.push_back(customer);
    }
    std::vector<cloud::Customer> shown;
    // The search answers with pointers, so the matches are copied before the local list goes out
    // of scope.
    for (const cloud::Customer* customer : domain::savedCustomers(source, m_query))
        shown.push_back(*customer);
    return shown;
}

void SavedCustomersDialog::setQuery(const QString& query)
{
    m_query = query;
    redraw();
}

void SavedCustomersDialog::toggleAddresses(const QString& customerId)
{
    // One customer is open at a time: opening a second closes the first, and toggling the open one
    // leaves none.
    if (m_expanded == customerId)
        m_expanded.reset();
    else
        m_expanded = customerId;
    redraw();
}

void SavedCustomersDialog::choose(const cloud::Customer& customer)
{
    if (ui::Route* route = ui::enclosingRoute(this))
        route->close(QVariant::fromValue(customer));
}

void SavedCustomersDialog::editAddress(const cloud::Customer& customer, std::optional<cloud::CustomerAddress> address)
{
    auto task = runEdit(QPointer<SavedCustomersDialog>(this), customer, std::move(address));
    core::fireAndForget(std::move(task), QStringLiteral("saved customer address"));
}

// The customer is taken by value because the caller's reference points into a row, which a redraw
// can change or remove while the address dialog is open.
QCoro::Task<void> SavedCustomersDialog::runEdit(QPointer<SavedCustomersDialog> self, cloud::Customer customer,
                                                std::optional<cloud::CustomerAddress> address)
{
    auto dialog = showCustomerAddressDialog(self, self->m_workspace, customer, std::move(address));
    const std::optional<cloud::Customer> updated = co_await std::move(dialog);
    // The form answers with the customer as the write left it.
    if (!self || !updated || updated->id != customer.id)
        co_return;
    // Recorded before the redraw so that shownCustomers already finds the new version; otherwise
    // the row would keep the old addresses until the workspace reloads.
    self->m_latest[customer.id] = *updated;
    self->redraw();
    if (self->m_onChanged)
        self->m_onChanged(*updated);
}

void SavedCustomersDialog::remove(const cloud::Customer& customer)
{
    auto task = runRemove(QPointer<SavedCustomersDialog>(this), customer);
    core::fireAndForget(std::move(task), QStringLiteral("delete customer"));
}

QCoro::Task<void> SavedCustomersDialog::runRemove(QPointer<SavedCustomersDialog> self, cloud::Customer customer)
{
    const QString id = customer.id;
    // Copied before the wait, so the owner still hears of the deletion when this dialog has been
    // closed in the meantime.
    std::function<void(const QString&)> onRemoved = self->m_onRemoved;
    auto task = deleteCustomer(self, self->m_workspace, customer);
    const bool deleted = co_await std::move(task);
    if (!deleted)
        co_return;
    if (onRemoved)
        onRemoved(id);
    if (!self)
        co_return;
    // Hides the customer for as long as this dialog lives, even while the workspace's list still
    // contains it.
    self->m_removed.insert(id);
    self->redraw();
}

// The one place that brings the widgets in line with the state. Rows are matched by customer id,
// so a search or a workspace change updates the rows that remain, and m_expanded decides which of
// them shows its addresses.
void SavedCustomersDialog::redraw()
{
    const std::vector<cloud::Customer> shown = shownCustomers();
    const bool online = m_workspace.online();
    m_empty->setVisible(shown.empty());
    m_rows->sync(
        shown, [](const cloud::Customer& customer) { return customer.id; },
        [this](const cloud::Customer& customer) { return new SavedCustomerRow(this, customer.id, m_mayDelete); },
        [this, online](SavedCustomerRow& row, const cloud::Customer& customer) { row.setCustomer(customer, m_expanded == customer.id, online); });
}

QCoro::Task<std::optional<cloud::Customer>> showSavedCustomers(QWidget* context, cloud::Workspace& workspace,
                                                               std::function<void(const cloud::Customer&)> onChanged,
                                                               std::function<void(const QString&)> onRemoved, bool mayDelete)
{
    auto* frame = new ui::DialogFrame(QStringLiteral("Kayıtlı Müşteriler"));
    frame->setObjectName(QStringLiteral("saved-customers"));
    auto* body = new SavedCustomersDialog(workspace, std::move(onChanged), std::move(onRemoved), mayDelete);
    // Closes the route without a value, which the caller receives as no choice.
    auto* close = new ui::AppIconButton(ui::Icon::close, QStringLiteral("Kapat"), [body] {
        if (ui::Route* route = ui::enclosingRoute(body))
            route->close();
    });
    close->setObjectName(QStringLiteral("saved-customers-close"));
    close->setAccessibleName(QStringLiteral("Kapat"));
    frame->setTitleTrailing(close);
    frame->setContent(body);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("saved-customers");
    options.maxWidth = 620 + 2 * ui::currentTheme().dialogInset;
    ui::Route* route = ui::openModal(context, frame, std::move(options));
    const std::optional<QVariant> result = co_await route->result();
    // A dismissed dialog yields no result or one that holds no customer; both become none.
    if (!result || !result->canConvert<cloud::Customer>())
        co_return std::nullopt;
    co_return result->value<cloud::Customer>();
}

} // namespace widgets
