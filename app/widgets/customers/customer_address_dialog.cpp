/*
 * Edits one delivery address in a form and writes it to the cloud, either as a new address of the
 * customer or as a change to an existing one. The constructor fills an AddressDraft and the
 * fields; addActions must follow to put the buttons into the surrounding frame. save validates and
 * starts runSave, which sends the body with the customer version last seen and closes the route
 * with the answer. m_saving and m_error hold the state of the write, and refresh carries both into
 * the widgets.
 */
#include "widgets/customers/customer_address_dialog.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/format.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/address/address_draft.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/theme.h"
#include "widgets/customers/customer_widgets_kit.h"
#include "widgets/restaurant_help_view.h"
#include "widgets/structured_address_fields.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace widgets {

// m_version is read from m_customer because the parameter has already been moved from; this relies
// on m_customer being declared before m_version.
CustomerAddressDialog::CustomerAddressDialog(cloud::Workspace& workspace, cloud::Customer customer, std::optional<cloud::CustomerAddress> address,
                                             QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_customer(std::move(customer))
    , m_address(std::move(address))
    , m_draft(new domain::AddressDraft(&workspace.api(), domain::AddressDraft::kDefaultOptionsPath, {}, this))
    , m_version(m_customer.updatedAtText())
{
    setObjectName(QStringLiteral("customer-address-dialog"));
    if (!m_address) {
        m_draft->initialize(workspace.restaurant().raw);
    } else {
        // The draft takes the parts in the order sent, whatever keys they have.
        const Json components = core::objAt(m_address->raw, "components");
        for (const auto& [key, member] : components.items())
            m_draft->values.append({QString::fromStdString(key), core::textOf(member)});
        m_draft->point = m_address->point;
        m_draft->manualPin = m_address->manualPin;
        m_draft->restaurantPoint = workspace.restaurant().pickupPoint;
        m_draft->notify();
    }

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    ui::AppTextField::Options name;
    name.label = QStringLiteral("Adres Adı");
    name.hint = QStringLiteral("Ev, iş…");
    name.maxLength = 80;
    const QString label = m_address ? m_address->label : QString();
    // A stored address with an empty label also starts as "Ev", so the name validator does not
    // stop an edit of its other parts.
    name.initialValue = label.isEmpty() ? QStringLiteral("Ev") : label;
    name.fieldKey = QStringLiteral("address-label");
    name.validator = [](const QString& text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return QStringLiteral("Adres adı girin.");
        return std::nullopt;
    };
    m_name = new ui::AppTextField(name);
    m_name->attachTo(m_form);
    column->addWidget(m_name);

    m_fields = new StructuredAddressFields(m_draft, false);
    m_fields->attachTo(m_form);
    column->addWidget(m_fields);

    ui::AppTextField::Options note;
    note.label = QStringLiteral("Teslimat Notu");
    note.optional = true;
    note.maxLength = 500;
    note.maxLines = 3;
    note.minLines = 2;
    note.initialValue = m_address ? m_address->deliveryNote : QString();
    note.fieldKey = QStringLiteral("address-note");
    m_note = new ui::AppTextField(note);
    column->addWidget(m_note);

    m_errorSlot = new QWidget();
    auto* errorColumn = new QVBoxLayout(m_errorSlot);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_errorText.emplace(errorColumn);
    column->addWidget(m_errorSlot);
    column->addStretch();

    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    setMinimumWidth(560);
    setMinimumHeight(420);
    // The buttons do not exist yet at this point, so refresh skips them; addActions calls it again
    // once they do.
    refresh();
}

CustomerAddressDialog::~CustomerAddressDialog()
{
    // The draft is a child of the dialog and is deleted later, by the base class destructor, so it
    // still exists here.
    m_draft->dispose();
}

// The buttons go to the frame rather than to this widget, so their lifetime is not tied to the
// dialog's; the members that hold them are QPointers for that reason.
void CustomerAddressDialog::addActions(ui::DialogFrame* frame)
{
    m_cancel = new ui::AppButton(
        QStringLiteral("Vazgeç"),
        [this] {
            if (m_saving)
                return;
            if (ui::Route* route = ui::enclosingRoute(this))
                route->close();
        },
        ui::ButtonTone::secondary);
    m_cancel->setObjectName(QStringLiteral("address-cancel"));
    frame->addAction(m_cancel);
    m_save = new ui::AppButton(QStringLiteral("Adresi kaydet"), [this] { save(); });
    m_save->setObjectName(QStringLiteral("address-save"));
    frame->addAction(m_save);
    refresh();
}

Json CustomerAddressDialog::addressBody() const
{
    Json body = Json::object();
    body["label"] = core::toStd(m_name->text().trimmed());
    body["fullText"] = core::toStd(m_draft->fullText());
    body["components"] = m_draft->components();
    body["point"] = m_draft->pointJson();
    // Without a point the address is sent as PENDING and AUTOMATIC, even if manualPin is set. With
    // a point it is RESOLVED, and MANUAL when the user placed the pin.
    const bool pinned = m_draft->point.has_value();
    body["resolutionStatus"] = pinned ? "RESOLVED" : "PENDING";
    body["pinSource"] = pinned && m_draft->manualPin ? "MANUAL" : "AUTOMATIC";
    body["deliveryNote"] = core::toStd(m_note->text().trimmed());
    return body;
}

void CustomerAddressDialog::save()
{
    // The m_saving test keeps a second click from sending the address twice while the first write
    // is still open.
    if (m_saving || !m_form.validate())
        return;
    auto task = runSave(QPointer<CustomerAddressDialog>(this));
    core::fireAndForget(std::move(task), QStringLiteral("customer address"));
}

// A QCoro task runs at once up to its first suspension, so self is still valid for the steps
// before the write. After each co_await the dialog may be gone and self is tested again.
QCoro::Task<void> CustomerAddressDialog::runSave(QPointer<CustomerAddressDialog> self)
{
    self->m_saving = true;
    self->m_error.reset();
    self->refresh();
    cloud::Workspace* workspace = &self->m_workspace;
    const QString customerId = self->m_customer.id;
    std::optional<QString> failure;
    bool conflict = false;
    try {
        Json body;
        QString path;
        QString method;
        if (!self->m_address) {
            body = self->addressBody();
            body["expectedUpdatedAt"] = core::toStd(self->m_version);
            path = customerPath(workspace->root(), customerId) + QStringLiteral("/addresses");
            method = QStringLiteral("POST");
        } else {
            // For a change the expected version stands beside the nested address; for a new
            // address it is a key of the address body itself.
            body = Json::object();
            body["action"] = "UPDATE";
            body["address"] = self->addressBody();
            body["expectedUpdatedAt"] = core::toStd(self->m_version);
            path = customerAddressPath(workspace->root(), customerId, self->m_address->id);
            method = QStringLiteral("PATCH");
        }
        auto write = workspace->mutate(path, body, method);
        const Json answer = co_await std::move(write);
        if (!self)
            co_return;
        // The save went through even when the answer is no customer: the dialog closes.
        const std::optional<cloud::Customer> saved = cloud::Customer::fromJson(answer).record;
        // An answer that is no customer closes the route with an empty QVariant, which
        // showCustomerAddressDialog reports as none, the same as a cancel.
        if (ui::Route* route = ui::enclosingRoute(self))
            route->close(saved ? QVariant::fromValue(*saved) : QVariant());
        co_return;
    } catch (const core::ApiException& e) {
        failure = e.message() + QStringLiteral(" Taslağınız korundu; kontrol edip yeniden kaydedin.");
        conflict = e.statusCode() == 409;
    } catch (...) {
        failure = core::reportFailure(u"saving the customer address");
    }
    if (!self)
        co_return;
    // C++ allows no co_await inside a catch handler, so the handler only sets the flag and the
    // reload happens here.
    if (conflict) {
        auto reload = workspace->refresh();
        co_await std::move(reload);
        if (!self)
            co_return;
        // Only the version is taken over, not the customer's other data, so the next save sends
        // the typed values against the new version. If the customer is no longer in the list, the
        // old version stays.
        for (const cloud::Customer& customer : workspace->customers()) {
            if (customer.id == customerId)
                self->m_version = customer.updatedAtText();
        }
    }
    self->m_error = failure;
    self->m_saving = false;
    self->refresh();
}

void CustomerAddressDialog::refresh()
{
    m_name->setFieldEnabled(!m_saving);
    m_note->setFieldEnabled(!m_saving);
    m_fields->setFieldsEnabled(!m_saving);
    if (m_save) {
        m_save->setLoading(m_saving);
        m_save->setEnabled(!m_saving);
    }
    if (m_cancel)
        m_cancel->setEnabled(!m_saving);
    m_errorText->syncText(m_error, [](const QString& text) {
        auto* error = new ui::ErrorText(text);
        error->setObjectName(QStringLiteral("address-error"));
        return error;
    });
}

QCoro::Task<std::optional<cloud::Customer>> showCustomerAddressDialog(QWidget* context, cloud::Workspace& workspace, cloud::Customer customer,
                                                                      std::optional<cloud::CustomerAddress> address)
{
    // Must be read before the address is moved into the dialog below.
    const bool fresh = !address.has_value();
    auto* frame = new ui::DialogFrame(fresh ? QStringLiteral("Adres Ekle") : QStringLiteral("Adresi Düzenle"));
    frame->setObjectName(QStringLiteral("customer-address"));
    frame->setTitleTrailing(new widgets::RestaurantHelpButton(QStringLiteral("addressPin")));
    auto* dialog = new CustomerAddressDialog(workspace, std::move(customer), std::move(address));
    frame->setContent(dialog);
    dialog->addActions(frame);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("customer-address");
    // A click beside the dialog must not discard a half-typed address; closing goes through the
    // buttons.
    options.barrierDismissible = false;
    options.maxWidth = 560 + 2 * ui::currentTheme().dialogInset;
    ui::Route* route = ui::openModal(context, frame, std::move(options));
    const std::optional<QVariant> result = co_await route->result();
    if (!result || !result->canConvert<cloud::Customer>())
        co_return std::nullopt;
    co_return result->value<cloud::Customer>();
}

} // namespace widgets
