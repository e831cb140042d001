#include "widgets/customers/saved_customers_dialog.h"

#include "base/async.h"
#include "base/user_message.h"
#include "cloud/workspace.h"
#include "domain/manual_orders/customer_search.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/customers/customer_address_dialog.h"
#include "widgets/customers/customer_widgets_kit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

QCoro::Task<bool> deleteCustomer(QWidget* context, core::Workspace& workspace, Json customer)
{
    const QPointer<QWidget> guard(context);
    auto ask = confirm(context, QStringLiteral("Müşteriyi Sil"),
                       core::textAt(customer, "fullName") + QStringLiteral(" silinsin mi? Geçmiş siparişler isimsiz kalır."),
                       QStringLiteral("Müşteriyi Sil"), true);
    const bool yes = co_await std::move(ask);
    if (!yes)
        co_return false;
    std::optional<QString> failure;
    try {
        Json body = Json::object();
        body["expectedUpdatedAt"] = core::field(customer, "updatedAt");
        auto write = workspace.mutate(customerPath(workspace.root(), core::textOf(core::field(customer, "id"))) + QStringLiteral("/anonymize"),
                                      body, QStringLiteral("POST"));
        co_await std::move(write);
    } catch (...) {
        failure = core::userMessage(std::current_exception());
    }
    if (guard)
        notice(guard, failure.value_or(QStringLiteral("Müşteri silindi.")), failure.has_value());
    co_return !failure;
}

SavedCustomersDialog::SavedCustomersDialog(core::Workspace& workspace, std::function<void(const Json&)> onChanged,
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
    m_search = new AppSearchField(QStringLiteral("Ad veya telefon ara"), [this](const QString& text) { setQuery(text); });
    m_search->setObjectName(QStringLiteral("saved-customers-search"));
    m_search->lineEdit()->setObjectName(QStringLiteral("saved-customers-search-input"));
    m_search->lineEdit()->setAccessibleName(QStringLiteral("Ad veya telefon ara"));
    column->addWidget(m_search);

    m_list = new QWidget();
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const int height = std::clamp(int((screen ? screen->availableGeometry().height() : 800) * 0.8), 320, 680);
    setMinimumHeight(height - 120);
    connect(&workspace, &core::Workspace::changed, this, [this] { redraw(); });
    redraw();
    QMetaObject::invokeMethod(m_search->lineEdit(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

QSize SavedCustomersDialog::sizeHint() const
{
    return {620, QWidget::sizeHint().height()};
}

std::vector<Json> SavedCustomersDialog::shownCustomers() const
{
    std::vector<Json> source;
    for (const Json& customer : m_workspace.customers()) {
        const QString id = core::textOf(core::field(customer, "id"));
        if (m_removed.count(id))
            continue;
        const auto latest = m_latest.find(id);
        if (latest != m_latest.end() && core::textAt(latest->second, "updatedAt") >= core::textAt(customer, "updatedAt"))
            source.push_back(latest->second);
        else
            source.push_back(customer);
    }
    std::vector<Json> shown;
    for (const Json* customer : core::savedCustomers(source, m_query))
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
    if (m_expanded == customerId)
        m_expanded.reset();
    else
        m_expanded = customerId;
    redraw();
}

void SavedCustomersDialog::choose(const Json& customer)
{
    if (Route* route = enclosingRoute(this))
        route->close(QVariant::fromValue(customer));
}

void SavedCustomersDialog::editAddress(const Json& customer, std::optional<Json> address)
{
    auto task = runEdit(QPointer<SavedCustomersDialog>(this), customer, std::move(address));
    core::fireAndForget(std::move(task), QStringLiteral("saved customer address"));
}

QCoro::Task<void> SavedCustomersDialog::runEdit(QPointer<SavedCustomersDialog> self, Json customer, std::optional<Json> address)
{
    auto dialog = showCustomerAddressDialog(self, self->m_workspace, customer, std::move(address));
    const std::optional<Json> result = co_await std::move(dialog);
    if (!self || !result || core::field(*result, "id") != core::field(customer, "id"))
        co_return;
    self->m_latest[core::textOf(core::field(customer, "id"))] = *result;
    self->redraw();
    if (self->m_onChanged)
        self->m_onChanged(*result);
}

void SavedCustomersDialog::remove(const Json& customer)
{
    auto task = runRemove(QPointer<SavedCustomersDialog>(this), customer);
    core::fireAndForget(std::move(task), QStringLiteral("delete customer"));
}

QCoro::Task<void> SavedCustomersDialog::runRemove(QPointer<SavedCustomersDialog> self, Json customer)
{
    const QString id = core::textOf(core::field(customer, "id"));
    std::function<void(const QString&)> onRemoved = self->m_onRemoved;
    auto task = deleteCustomer(self, self->m_workspace, customer);
    const bool deleted = co_await std::move(task);
    if (!deleted)
        co_return;
    if (onRemoved)
        onRemoved(id);
    if (!self)
        co_return;
    self->m_removed.insert(id);
    self->redraw();
}

void SavedCustomersDialog::redraw()
{
    ui::clearLayout(m_rows);
    const std::vector<Json> shown = shownCustomers();
    const bool online = m_workspace.online();
    if (shown.empty()) {
        auto* empty = new EmptyState(QStringLiteral("Müşteri bulunamadı."));
        empty->setObjectName(QStringLiteral("saved-customers-empty"));
        m_rows->addWidget(empty);
        m_rows->addStretch();
        return;
    }
    for (const Json& customer : shown) {
        const QString id = core::textOf(core::field(customer, "id"));
        auto* row = new TapRow([this, customer] { choose(customer); });
        row->setObjectName(QStringLiteral("saved-customer-") + id);
        row->setAccessibleName(core::textAt(customer, "fullName"));
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(8, 8, 8, 8);
        rowColumn->setSpacing(6);
        auto* line = new QHBoxLayout();
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* name = new ElidedLabel(core::textAt(customer, "fullName"));
        name->setFont(appFont(TextStyle::titleSmall));
        texts->addWidget(name);
        auto* sub = new ElidedLabel(core::textAt(customer, "phone") + QStringLiteral(" · ") + QString::number(core::activeAddressCount(customer))
                                    + QStringLiteral(" adres"));
        sub->setColour(palette::muted);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        auto* edit = new AppIconButton(Icon::editLocation, QStringLiteral("Adresleri düzenle"), [this, id] { toggleAddresses(id); });
        edit->setObjectName(QStringLiteral("saved-customer-edit-") + id);
        edit->setAccessibleName(QStringLiteral("Adresleri düzenle"));
        edit->setSelected(m_expanded == id);
        line->addWidget(edit);
        if (m_mayDelete) {
            auto* del = new AppIconButton(Icon::trash, QStringLiteral("Müşteriyi Sil"), online ? std::function<void()>([this, customer] { remove(customer); })
                                                                                                  : std::function<void()>());
            del->setObjectName(QStringLiteral("saved-customer-delete-") + id);
            del->setAccessibleName(QStringLiteral("Müşteriyi Sil"));
            del->setIconColour(palette::danger);
            line->addWidget(del);
        }
        rowColumn->addLayout(line);
        if (m_expanded == id) {
            auto* box = new QFrame();
            box->setObjectName(QStringLiteral("saved-customer-addresses-") + id);
            auto* boxColumn = new QVBoxLayout(box);
            boxColumn->setContentsMargins(8, 4, 8, 4);
            for (const Json& address : core::rowsAt(customer, "addresses")) {
                if (!core::field(address, "archivedAt").is_null())
                    continue;
                auto* addressLine = new QHBoxLayout();
                auto* text = new WrappedText(core::textAt(address, "label") + QStringLiteral(" · ") + core::textAt(address, "fullText"), 2);
                addressLine->addWidget(text, 1);
                auto* change = new AppButton(QStringLiteral("Düzenle"), online ? std::function<void()>([this, customer, address] {
                    editAddress(customer, address);
                }) : std::function<void()>(), ButtonTone::ghost);
                change->setButtonSize(ButtonSize::small);
                change->setObjectName(QStringLiteral("saved-address-edit-") + core::textOf(core::field(address, "id")));
                addressLine->addWidget(change);
                boxColumn->addLayout(addressLine);
            }
            auto* add = new AppButton(QStringLiteral("Adres ekle"), online ? std::function<void()>([this, customer] { editAddress(customer, std::nullopt); })
                                                                         : std::function<void()>(),
                                      ButtonTone::secondary);
            add->setButtonSize(ButtonSize::small);
            add->setObjectName(QStringLiteral("saved-address-add-") + id);
            boxColumn->addWidget(add, 0, Qt::AlignLeft);
            rowColumn->addWidget(box);
        }
        m_rows->addWidget(row);
        auto* divider = new QFrame();
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hairline.name()));
        m_rows->addWidget(divider);
    }
    m_rows->addStretch();
}

QCoro::Task<std::optional<Json>> showSavedCustomers(QWidget* context, core::Workspace& workspace, std::function<void(const Json&)> onChanged,
                                                    std::function<void(const QString&)> onRemoved, bool mayDelete)
{
    auto* frame = new DialogFrame(QStringLiteral("Kayıtlı Müşteriler"));
    frame->setObjectName(QStringLiteral("saved-customers"));
    auto* body = new SavedCustomersDialog(workspace, std::move(onChanged), std::move(onRemoved), mayDelete);
    auto* close = new AppIconButton(Icon::close, QStringLiteral("Kapat"), [body] {
        if (Route* route = enclosingRoute(body))
            route->close();
    });
    close->setObjectName(QStringLiteral("saved-customers-close"));
    close->setAccessibleName(QStringLiteral("Kapat"));
    frame->setTitleTrailing(close);
    frame->setContent(body);
    RouteOptions options;
    options.kind = RouteKind::dialog;
    options.name = QStringLiteral("saved-customers");
    options.maxWidth = 620 + 2 * currentTheme().dialogInset;
    Route* route = openModal(context, frame, std::move(options));
    const std::optional<QVariant> result = co_await route->result();
    if (!result || !result->canConvert<Json>())
        co_return std::nullopt;
    co_return result->value<Json>();
}

} // namespace ui
