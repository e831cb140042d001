#include "features/orders/order_dialog.h"

#include "base/api_exception.h"
#include "base/dropped_failure.h"
#include "base/format.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/courier_arrival.h"
#include "cloud/marketplace.h"
#include "cloud/workspace.h"
#include "domain/cash_returns.h"
#include "domain/distance.h"
#include "domain/order_actions.h"
#include "domain/order_facts.h"
#include "domain/order_site.h"
#include "domain/order_timer.h"
#include "domain/order_tone.h"
#include "features/orders/cash_return_views.h"
#include "features/orders/order_cells.h"
#include "features/orders/order_decisions.h"
#include "features/orders/order_editors.h"
#include "printing/native_print.h"
#include "printing/receipt_printing.h"
#include "ui/buttons.h"
#include "ui/loader.h"
#include "ui/side_panel.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace features::orders {

namespace {

enum Editor { preparationEditorKind, splitKind, ratingKind, cancellationKind, acceptKind, rejectKind };

QLabel* caption(const QString& text)
{
    return ui::plainLabel(text, ui::appFont(ui::TextStyle::labelSmall), ui::palette::muted);
}

QWidget* line(const QString& label, const QString& value)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = ui::plainLabel(label, ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
    name->setFixedWidth(130);
    auto* shown = ui::plainLabel(value.isEmpty() ? QStringLiteral("—") : value, ui::appFont(ui::TextStyle::bodyMedium), ui::palette::ink);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setWordWrap(true);
    shown->setObjectName(QStringLiteral("detail-line-") + label);
    layout->addWidget(name);
    layout->addWidget(shown, 1);
    return row;
}

QString messageOf(QStringView what, std::exception_ptr error)
{
    if (const auto failure = core::failureAs<printing::ReceiptPrintException>(error))
        return QString::fromUtf8(failure->what());
    return core::reportFailure(what, error);
}

} // namespace

OrderMessagesOpener& orderMessagesOpener()
{
    static OrderMessagesOpener opener;
    return opener;
}

OrderDialog::OrderDialog(cloud::Workspace& workspace, printing::ReceiptPrinting* receipts, const Json& order, std::function<void()> onClose,
                         bool asPage, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_receipts(receipts)
    , m_o(order)
    , m_onClose(std::move(onClose))
    , m_asPage(asPage)
    , m_selfDeliveryOffered(workspace.selfDeliveryOffered())
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (asPage)
        setObjectName(QStringLiteral("order-detail-page"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setObjectName(asPage ? QStringLiteral("order-detail-list") : QStringLiteral("order-detail-body"));
    m_layout->addWidget(m_scroll);
    // A newer version of the order, or self-delivery offered or withdrawn.
    cloud::connectParts(m_workspace,
                        {&cloud::Workspace::ordersChanged, &cloud::Workspace::restaurantChanged, &cloud::Workspace::courierAvailabilityChanged}, this,
                        &OrderDialog::liveChanged);
    refresh();
    core::fireAndForget(reload(), QStringLiteral("order reload"));
}

OrderDialog::~OrderDialog() = default;

bool OrderDialog::enabled() const
{
    return m_workspace.online() && !m_busy;
}

QCoro::Task<void> OrderDialog::reload()
{
    return runReload(QPointer<OrderDialog>(this));
}

QCoro::Task<void> OrderDialog::runReload(QPointer<OrderDialog> self)
{
    if (!self)
        co_return;
    const QString path = domain::orderPath(self->m_o);
    const QString restaurant = self->m_workspace.restaurantId();
    try {
        cloud::Api& api = self->m_workspace.api();
        QString orderPath = path;
        QString summaryPath = path + QStringLiteral("/customer-summary");
        auto orderTask = api.request(std::move(orderPath));
        auto summaryTask = api.request(std::move(summaryPath));
        Json orderAnswer = co_await std::move(orderTask);
        Json summaryAnswer = co_await std::move(summaryTask);
        if (!self)
            co_return;
        const Json fresh = core::obj(orderAnswer);
        if (core::textAt(fresh, "restaurantId") != restaurant)
            throw core::ApiException(QStringLiteral("Sipariş restoranınızla eşleşmiyor."));
        self->m_o = fresh;
        const Json summary = core::obj(summaryAnswer);
        const bool belongs = core::textAt(summary, "orderId") == core::textAt(fresh, "id")
                             && core::textAt(summary, "customerId") == core::textAt(fresh, "customerId");
        self->m_summary = belongs ? summary : Json::object();
        self->m_error.reset();
    } catch (...) {
        if (self)
            self->m_error = core::reportFailure(u"order read");
    }
    if (self)
        self->refresh();
}

QCoro::Task<void> OrderDialog::run(QString subPath, Json body)
{
    return runAction(QPointer<OrderDialog>(this), std::move(subPath), std::move(body));
}

QCoro::Task<void> OrderDialog::runAction(QPointer<OrderDialog> self, QString subPath, Json body)
{
    if (!self || self->m_busy)
        co_return;
    self->m_busy = true;
    self->m_error.reset();
    self->refresh();
    try {
        QString path = domain::orderPath(self->m_o) + QLatin1Char('/') + subPath;
        auto task = self->m_workspace.mutate(std::move(path), std::move(body));
        co_await std::move(task);
        if (self) {
            auto again = runReload(self);
            co_await std::move(again);
        }
    } catch (...) {
        if (self) {
            selfDeliveryRefused(self->m_workspace, std::current_exception());
            self->m_error = core::reportFailure(u"order action");
        }
    }
    if (self) {
        self->m_busy = false;
        self->refresh();
    }
}

QCoro::Task<void> OrderDialog::decide(bool accept)
{
    return runEditor(QPointer<OrderDialog>(this), accept ? acceptKind : rejectKind, true);
}

QCoro::Task<void> OrderDialog::runEditor(QPointer<OrderDialog> self, int which, bool reloadAfter)
{
    if (!self)
        co_return;
    std::optional<QString> fault;
    try {
        QWidget* context = self;
        cloud::Workspace& workspace = self->m_workspace;
        Json order = self->m_o;
        std::optional<QCoro::Task<std::optional<Json>>> task;
        switch (which) {
        case acceptKind:
        case rejectKind:
            task.emplace(decideOrder(context, workspace, order, which == acceptKind));
            break;
        case preparationEditorKind:
            task.emplace(editPreparation(context, workspace, order));
            break;
        case splitKind:
            task.emplace(splitOrder(context, workspace, order));
            break;
        case ratingKind:
            task.emplace(rateCourier(context, workspace, order));
            break;
        default:
            task.emplace(requestCancellation(context, workspace, order));
            break;
        }
        co_await std::move(*task);
    } catch (...) {
        // A failure of a write is shown inside the editor and never comes out here: what does is
        // a fault of the editor itself, shown on the order (after the reload, which clears it).
        fault = core::reportFailure(u"order editor");
    }
    if (self && reloadAfter) {
        auto again = runReload(self);
        co_await std::move(again);
    }
    if (self && fault) {
        self->m_error = fault;
        self->refresh();
    }
}

QCoro::Task<void> OrderDialog::printReceipt()
{
    QPointer<OrderDialog> self(this);
    const QPointer<printing::ReceiptPrinting> service = m_receipts;
    if (!service || m_printing)
        co_return;
    m_printing = true;
    refresh();
    try {
        auto task = service->printOrder(core::textAt(m_o, "id"), domain::orderLabel(m_o));
        co_await std::move(task);
        if (self)
            ui::showToast(self, QStringLiteral("Fiş yazdırıldı"), core::StatusTone::success);
    } catch (...) {
        if (self)
            ui::showToast(self, messageOf(u"order receipt print", std::current_exception()), core::StatusTone::danger);
    }
    if (self) {
        self->m_printing = false;
        self->refresh();
    }
}

QCoro::Task<void> OrderDialog::blockPhone()
{
    QPointer<OrderDialog> self(this);
    if (m_busy)
        co_return;
    m_busy = true;
    refresh();
    try {
        auto task = blockOrderSitePhone(this, m_workspace, m_o);
        const bool blocked = co_await std::move(task);
        if (self && blocked)
            ui::showToast(self, QStringLiteral("Numara engellendi"), core::StatusTone::success);
    } catch (...) {
        if (self)
            self->m_error = core::reportFailure(u"blocking the order's phone number");
    }
    if (self) {
        self->m_busy = false;
        self->refresh();
    }
}

void OrderDialog::liveOrder(const Json& live)
{
    if (core::textAt(live, "id") != core::textAt(m_o, "id") || core::integerAt(live, "version") <= core::integerAt(m_o, "version"))
        return;
    Json merged = m_o;
    for (const auto& [key, value] : live.items())
        merged[key] = value;
    m_o = std::move(merged);
    refresh();
}

void OrderDialog::liveChanged()
{
    const QString id = core::textAt(m_o, "id");
    const bool offered = m_workspace.selfDeliveryOffered();
    for (const cloud::Order& order : m_workspace.orders()) {
        if (order.id == id && order.version.value_or(0) > core::integerAt(m_o, "version")) {
            m_selfDeliveryOffered = offered;
            liveOrder(order.raw);
            return;
        }
    }
    if (offered != m_selfDeliveryOffered) {
        m_selfDeliveryOffered = offered;
        refresh();
    }
}

void OrderDialog::close()
{
    if (m_onClose)
        m_onClose();
}

std::string OrderDialog::contentKey() const
{
    // What the content is drawn from, except the busy and printing states (updated in place).
    const Json& o = m_o;
    const cloud::Order record = cloud::Order::readAny(o);
    const auto customer = m_workspace.customer(o);
    const auto arrival = m_workspace.detailArrival(record);
    const QString derived = m_workspace.customerName(o) + QLatin1Char('\n') + (customer ? core::textAt(*customer, "phone") : QString())
                            + QLatin1Char('\n') + m_workspace.courierName(record) + QLatin1Char('\n') + (arrival ? arrival->text() : QString())
                            + QLatin1Char('\n') + m_error.value_or(QString()) + QLatin1Char('\n') + QString::number(m_error.has_value())
                            + QString::number(m_selfDeliveryOffered) + QString::number(m_receipts != nullptr)
                            + QString::number(static_cast<bool>(orderMessagesOpener()));
    return o.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n' + m_summary.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n'
           + derived.toStdString();
}

void OrderDialog::refresh()
{
    // The content is made again only when what it shows changed; a busy or printing change only
    // updates the buttons in place (one of them may be the sender), and the scroll position stays.
    const std::string key = contentKey();
    if (key != m_contentKey || !m_scroll->widget()) {
        m_contentKey = key;
        const int scrolled = m_scroll->verticalScrollBar()->value();
        if (QWidget* old = m_scroll->takeWidget()) {
            // Kept owned here until the event loop deletes it: a sender may be inside.
            old->hide();
            old->setParent(this);
            old->deleteLater();
        }
        m_gated.clear();
        m_print = nullptr;
        m_scroll->setWidget(buildContent());
        m_scroll->verticalScrollBar()->setValue(scrolled);
    }
    const bool on = enabled();
    for (const QPointer<QWidget>& gated : m_gated) {
        if (gated)
            gated->setEnabled(on);
    }
    if (m_print) {
        m_print->setLoading(m_printing);
        m_print->setEnabled(!m_printing);
    }
    if (m_busyMark)
        m_busyMark->setVisible(m_busy);
    for (QWidget* idle : {m_refreshButton.data(), m_closeButton.data()}) {
        if (idle)
            idle->setVisible(!m_busy);
    }
}

QWidget* OrderDialog::buildContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    const Json& o = m_o;
    // The cells read the order as a record.
    const cloud::Order record = cloud::Order::readAny(o);
    const QString id = core::textAt(o, "id");
    QPointer<OrderDialog> self(this);

    // header
    auto* header = new QHBoxLayout;
    auto* title = ui::plainLabel(QStringLiteral("Sipariş #") + domain::orderLabel(o), ui::appFont(ui::TextStyle::titleMedium), ui::palette::ink);
    title->setObjectName(QStringLiteral("order-detail-title"));
    header->addWidget(title);
    header->addWidget(new ui::StatusPill(domain::orderStatus(o), domain::orderTone(o)));
    header->addStretch(1);
    auto* loader = new ui::VelmoraLoader(20);
    loader->setObjectName(QStringLiteral("order-detail-busy"));
    header->addWidget(loader);
    m_busyMark = loader;
    auto* refresh = new ui::AppIconButton(ui::Icon::refresh, QStringLiteral("Yenile"), [self] {
        if (self)
            core::fireAndForget(self->reload(), QStringLiteral("order reload"));
    });
    refresh->setObjectName(QStringLiteral("order-detail-refresh"));
    header->addWidget(refresh);
    m_refreshButton = refresh;
    auto* closeButton = new ui::AppButton(
        QStringLiteral("Kapat"),
        [self] {
            if (self)
                self->close();
        },
        ui::ButtonTone::ghost);
    closeButton->setObjectName(QStringLiteral("order-detail-close"));
    header->addWidget(closeButton);
    m_closeButton = closeButton;
    column->addLayout(header);

    if (auto* notice = marketplaceIssueNotice(record))
        column->addWidget(notice);
    if (m_error) {
        auto* banner = new ui::InlineBanner(*m_error, core::StatusTone::danger);
        banner->setObjectName(QStringLiteral("order-detail-error"));
        column->addWidget(banner);
    }

    // lead actions
    const auto step = domain::selfDeliveryNextStep(o);
    if (domain::pendingMarketplace(o)) {
        column->addWidget(new DecisionCountdown(record));
        auto* approve = new ui::AppButton(QStringLiteral("Onayla"), [self] {
            if (self)
                core::fireAndForget(self->decide(true), QStringLiteral("order accept"));
        });
        approve->setButtonSize(ui::ButtonSize::large);
        approve->setFullWidth(true);
        approve->setLeadingIcon(ui::Icon::check);
        approve->setObjectName(QStringLiteral("order-detail-approve"));
        m_gated.emplace_back(approve);
        auto* reject = new ui::AppButton(
            QStringLiteral("Reddet"),
            [self] {
                if (self)
                    core::fireAndForget(self->decide(false), QStringLiteral("order reject"));
            },
            ui::ButtonTone::secondary);
        reject->setButtonSize(ui::ButtonSize::large);
        reject->setObjectName(QStringLiteral("order-detail-reject"));
        m_gated.emplace_back(reject);
        column->addWidget(approve);
        column->addWidget(reject);
    }
    if (step) {
        const QString next = *step;
        auto* stepButton = new ui::AppButton(domain::selfDeliveryStepLabel(next), [self, next] {
            if (self)
                core::fireAndForget(self->run(QStringLiteral("self-delivery/status"), domain::selfDeliveryStepBody(self->m_o, next)),
                                    QStringLiteral("order self delivery step"));
        });
        stepButton->setFullWidth(true);
        stepButton->setLeadingIcon(selfDeliveryStepIcon(next));
        stepButton->setObjectName(QStringLiteral("detail-self-delivery-step"));
        m_gated.emplace_back(stepButton);
        column->addWidget(stepButton);
    } else if (domain::canPrepare(o)) {
        auto* ready = new ui::AppButton(QStringLiteral("Paket hazır"), [self] {
            if (self)
                core::fireAndForget(self->run(QStringLiteral("prepared"), domain::versionBody(self->m_o)), QStringLiteral("order prepared"));
        });
        ready->setButtonSize(ui::ButtonSize::large);
        ready->setFullWidth(true);
        ready->setLeadingIcon(ui::Icon::check);
        ready->setObjectName(QStringLiteral("order-detail-ready"));
        m_gated.emplace_back(ready);
        column->addWidget(ready);
    }
    if (domain::offersSelfDelivery(m_selfDeliveryOffered, o)) {
        auto* own = new ui::AppButton(
            QStringLiteral("Kendim Götüreceğim"),
            [self] {
                if (!self)
                    return;
                auto ask = [](QPointer<OrderDialog> dialog) -> QCoro::Task<> {
                    ui::ConfirmRequest request;
                    request.title = QStringLiteral("Kendim Götüreceğim");
                    request.body = QStringLiteral(
                        "Siparişiniz sistemden çıkarılacak. Kendiniz teslimat yapıp Yola çıktı ve Teslim edildi'ye basmanız gerekecektir.");
                    auto confirm = ui::DialogService::current().confirm(dialog, request);
                    const bool agreed = co_await std::move(confirm);
                    if (!agreed || !dialog)
                        co_return;
                    auto task = dialog->run(QStringLiteral("self-delivery"), domain::versionBody(dialog->m_o));
                    co_await std::move(task);
                };
                core::fireAndForget(ask(self), QStringLiteral("order self delivery"));
            },
            ui::ButtonTone::secondary);
        own->setFullWidth(true);
        own->setObjectName(QStringLiteral("detail-self-delivery"));
        own->setLeadingIcon(ui::Icon::storefront);
        m_gated.emplace_back(own);
        column->addWidget(own);
    }

    column->addWidget(details());

    // more actions
    std::vector<ui::AppButton*> extra;
    auto add = [&](const QString& label, const QString& key, std::function<void()> action, ui::ButtonTone tone, bool gated) {
        auto* button = new ui::AppButton(label, std::move(action), tone);
        button->setObjectName(key);
        if (gated)
            m_gated.emplace_back(button);
        extra.push_back(button);
        return button;
    };
    if (m_receipts) {
        auto* print = add(
            QStringLiteral("Fişi yazdır"), QStringLiteral("order-print-receipt"),
            [self] {
                if (self)
                    core::fireAndForget(self->printReceipt(), QStringLiteral("order receipt"));
            },
            ui::ButtonTone::secondary, false);
        print->setLeadingIcon(ui::Icon::print);
        m_print = print;
    }
    auto editor = [self](int which, bool reloadAfter) {
        return [self, which, reloadAfter] {
            if (self)
                core::fireAndForget(runEditor(self, which, reloadAfter), QStringLiteral("order editor"));
        };
    };
    if (domain::canSplit(o))
        add(QStringLiteral("Paketi böl"), QStringLiteral("order-split"), editor(splitKind, true), ui::ButtonTone::secondary, true);
    if (domain::canRateCourier(o))
        add(QStringLiteral("Kuryeyi değerlendir"), QStringLiteral("order-rate"), editor(ratingKind, true), ui::ButtonTone::secondary, true);
    if (domain::showsCourier(o) && orderMessagesOpener()) {
        add(
            QStringLiteral("Mesajlar"), QStringLiteral("order-messages"),
            [self, id] {
                if (self && orderMessagesOpener())
                    orderMessagesOpener()(self, id);
            },
            ui::ButtonTone::secondary, false);
    }
    if (domain::isOrderSiteOrder(o)) {
        add(
            QStringLiteral("Numarayı engelle"), QStringLiteral("order-block-phone"),
            [self] {
                if (self)
                    core::fireAndForget(self->blockPhone(), QStringLiteral("order block phone"));
            },
            ui::ButtonTone::dangerGhost, true);
    }
    if (domain::canRequestCancellation(o))
        add(QStringLiteral("İptal talebi"), QStringLiteral("order-cancel-request"), editor(cancellationKind, false), ui::ButtonTone::dangerGhost,
            true);
    if (!extra.empty()) {
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        for (auto* button : extra)
            column->addWidget(button);
    }
    column->addStretch(1);
    return content;
}

QWidget* OrderDialog::details()
{
    const Json& o = m_o;
    // The cells read the order as a record.
    const cloud::Order record = cloud::Order::readAny(o);
    QPointer<OrderDialog> self(this);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    if (domain::activeOrder(o) && domain::orderTimer(o)) {
        auto* row = new QHBoxLayout;
        row->addWidget(new ui::Ticking(20'000, [record] { return new TimerChip(record); }));
        if (!core::field(o, "readyAt").is_null())
            row->addWidget(ui::plainLabel(QStringLiteral("Hazır saati ") + domain::clockLabel(core::field(o, "readyAt")),
                                          ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted));
        row->addStretch(1);
        column->addLayout(row);
    }

    if (domain::canAdjustPreparation(o)) {
        column->addWidget(caption(QStringLiteral("HAZIRLIK")));
        auto* row = new QHBoxLayout;
        const Json& extendable = core::field(o, "preparationTimeExtendable");
        if (core::field(o, "readyAt").is_null() || !(extendable.is_boolean() && !extendable.get<bool>())) {
            for (auto& choice : preparationChoices(o)) {
                const QString subPath = choice.subPath;
                const Json body = choice.body;
                auto* quickButton = new ui::AppButton(
                    choice.label,
                    [self, subPath, body] {
                        if (self)
                            core::fireAndForget(self->run(subPath, body), QStringLiteral("order preparation"));
                    },
                    ui::ButtonTone::secondary);
                quickButton->setButtonSize(ui::ButtonSize::small);
                quickButton->setObjectName(QStringLiteral("preparation-") + choice.label);
                m_gated.emplace_back(quickButton);
                row->addWidget(quickButton);
            }
        }
        auto* edit = new ui::AppButton(
            QStringLiteral("Hazırlık süresi"),
            [self] {
                if (self)
                    core::fireAndForget(runEditor(self, preparationEditorKind, true), QStringLiteral("order preparation editor"));
            },
            ui::ButtonTone::ghost);
        edit->setObjectName(QStringLiteral("preparation-edit"));
        edit->setLeadingIcon(ui::Icon::timer);
        m_gated.emplace_back(edit);
        row->addWidget(edit);
        row->addStretch(1);
        column->addLayout(row);
    }

    column->addWidget(caption(QStringLiteral("MÜŞTERİ")));
    const auto customer = m_workspace.customer(o);
    const QString fullName = core::textAt(m_summary, "fullName");
    const QString phone = core::textAt(m_summary, "phone");
    column->addWidget(line(QStringLiteral("Ad Soyad"), fullName.isEmpty() ? m_workspace.customerName(o) : fullName));
    column->addWidget(line(QStringLiteral("Telefon"), phone.isEmpty() ? (customer ? core::textAt(*customer, "phone") : QString()) : phone));
    column->addWidget(line(QStringLiteral("Teslimat Adresi"), domain::address(o)));
    if (const auto distance = domain::orderDistanceLabel(o))
        column->addWidget(line(QStringLiteral("Mesafe"), *distance));
    const Json dropoff = core::objAt(o, "dropoff");
    if (!core::field(dropoff, "deliveryNote").is_null())
        column->addWidget(line(QStringLiteral("Adres Tarifi"), core::textAt(dropoff, "deliveryNote")));

    column->addWidget(caption(QStringLiteral("TESLİMAT")));
    if (const auto fulfilment = cloud::marketplaceFulfillmentLabel(o)) {
        column->addWidget(line(QStringLiteral("Teslim Alma"), *fulfilment));
        column->addWidget(new MarketplaceStages(record));
    } else {
        column->addWidget(line(QStringLiteral("Kurye"), m_workspace.courierName(record)));
        if (const auto arrival = m_workspace.detailArrival(record))
            column->addWidget(line(QStringLiteral("Kurye Varışı"), arrival->text()));
    }
    column->addWidget(line(QStringLiteral("Kaynak"), domain::orderSourceName(o)));
    column->addWidget(line(QStringLiteral("Oluşturuldu"), core::dateLabel(core::field(o, "createdAt"))));
    const std::pair<const char*, const char*> instants[] = {
        {"readyAt", "Hazır Saati"}, {"preparedAt", "Hazır İşaretlendi"}, {"selfDeliveryStartedAt", "KG Alındı"}};
    for (const auto& [key, label] : instants) {
        if (!core::field(o, key).is_null())
            column->addWidget(line(QString::fromUtf8(label), core::dateLabel(core::field(o, key))));
    }
    if (domain::isSelfDeliveryOrder(o)) {
        if (!core::field(o, "pickedUpAt").is_null())
            column->addWidget(line(QStringLiteral("Yola Çıktı"), core::dateLabel(core::field(o, "pickedUpAt"))));
        if (!core::field(o, "deliveredAt").is_null())
            column->addWidget(line(QStringLiteral("Teslim Edildi"), core::dateLabel(core::field(o, "deliveredAt"))));
    }

    column->addWidget(caption(QStringLiteral("ÜRÜNLER")));
    const auto items = core::rowsAt(o, "items");
    const QString description = core::textAt(o, "description").trimmed();
    if (items.empty() && description.isEmpty())
        column->addWidget(ui::plainLabel(QStringLiteral("Ürün bilgisi yok"), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted));
    for (const auto& item : items) {
        const qint64 quantity = core::integerAt(item, "quantity", 1);
        const Json& total = core::field(item, "totalKurus");
        const qint64 amount = total.is_null() ? core::integerAt(item, "unitPriceKurus") * quantity : core::integer(total);
        QString text = QString::number(quantity) + QStringLiteral("× ") + cloud::orderLineTitle(item);
        for (const auto& detail : cloud::orderLineDetails(item))
            text += QStringLiteral("\n   ") + detail.text;
        column->addWidget(line(text, core::moneyOf(amount)));
    }
    if (!description.isEmpty())
        column->addWidget(line(QStringLiteral("Paket"), description));
    const QString notes = core::textAt(o, "notes").trimmed();
    if (!notes.isEmpty())
        column->addWidget(line(QStringLiteral("Not"), notes));

    column->addWidget(caption(QStringLiteral("TUTAR")));
    for (const auto& siteLine : domain::orderSiteReceiptLines(o)) {
        if (siteLine.kind == QLatin1String("TOTAL") || (siteLine.kind == QLatin1String("NOTE") && siteLine.text.value_or(QString()) == notes))
            continue;
        column->addWidget(
            line(siteLine.label, siteLine.amountKurus ? domain::formatOrderSiteMoney(*siteLine.amountKurus) : siteLine.text.value_or(QString())));
    }
    for (const auto& [label, amount] : cloud::marketplaceMoneyLines(o))
        column->addWidget(line(label, domain::formatOrderSiteMoney(amount)));
    column->addWidget(line(QStringLiteral("Sipariş Tutarı"), core::money(core::field(o, "orderAmountKurus"))));
    column->addWidget(line(QStringLiteral("Tahsilat"), domain::collectionText(o)));
    if (domain::showsCourier(o))
        column->addWidget(line(QStringLiteral("Hizmet Bedeli"), core::money(core::field(o, "deliveryFeeKurus"))));

    if (domain::orderHasCashReturn(o))
        column->addWidget(new CashReturnSection(m_workspace, record));
    return box;
}

} // namespace features::orders
