/*
 * Shows one order in full, as a dialog or as a phone page, and starts the actions on it. The
 * widgets are made once in the constructor; from then on refresh writes the current order into
 * them, and keyed row lists add or drop single rows. The order changes by two routes: runReload
 * reads it from the cloud with the customer summary, and liveChanged merges newer copies held by
 * the workspace. Writes go through runAction or an editor and are followed by a read where the
 * order may have changed. Coroutines hold a QPointer to the dialog and test it after each wait,
 * since it can be closed meanwhile.
 */
#include "features/orders/order_dialog.h"

#include "base/api_exception.h"
#include "base/dropped_failure.h"
#include "base/format.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "base/timer.h"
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
#include "ui/navigator.h"
#include "ui/phone.h"
#include "ui/side_panel.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/restaurant_help_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace features::orders {

/// A label and its value on one line; the value's object name follows the label, so that a line
/// is found by what it says ("detail-line-Telefon").
class OrderDetailLine final : public QWidget {
public:
    OrderDetailLine()
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_name = ui::plainLabel({}, ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
        // A fixed width for the names makes the values of all lines start at the same x; the value
        // takes the rest of the row and wraps.
        m_name->setFixedWidth(130);
        m_value = ui::plainLabel({}, ui::appFont(ui::TextStyle::bodyMedium), ui::palette::ink);
        m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_value->setWordWrap(true);
        layout->addWidget(m_name);
        layout->addWidget(m_value, 1);
    }

    // Writes only what differs, so an unchanged line is not laid out again and a text selection in
    // it survives a refresh. An empty value is shown as a dash: setLine("Telefon", "") gives "—"
    // in the label named "detail-line-Telefon".
    void setLine(const QString& label, const QString& value)
    {
        if (m_name->text() != label) {
            m_name->setText(label);
            m_value->setObjectName(QStringLiteral("detail-line-") + label);
        }
        const QString shown = value.isEmpty() ? QStringLiteral("—") : value;
        if (m_value->text() != shown)
            m_value->setText(shown);
    }

    /// Shows the line with `value`, or hides it when there is none.
    void setValue(const std::optional<QString>& value)
    {
        // Only nullopt hides the line. An empty string still shows it, with the dash, which tells
        // "not known" from "does not apply". A hidden line keeps its last text until a value comes
        // again.
        if (value)
            setLine(m_name->text(), *value);
        setVisible(value.has_value());
    }

private:
    QLabel* m_name;
    QLabel* m_value;
};

namespace {

// Tells runEditor which editor to open. The type is local to this file, so the value travels as an
// int, and a value without a case of its own there opens the cancellation request.
enum Editor { preparationEditorKind, splitKind, ratingKind, cancellationKind, acceptKind, rejectKind };

QLabel* caption(const QString& text)
{
    return ui::plainLabel(text, ui::appFont(ui::TextStyle::labelSmall), ui::palette::muted);
}

/// The line of `label` at the end of `column`; its value comes with the order.
OrderDetailLine* addLine(QBoxLayout* column, const QString& label)
{
    auto* line = new OrderDetailLine;
    line->setLine(label, {});
    column->addWidget(line);
    return line;
}

/// Many lines may share a base key (the same product twice): the n-th of them is "key#n".
QString numbered(QHash<QString, int>& seen, const QString& base)
{
    // A new key starts at 0 and the count goes up after it is read. Three lines with the base "p1"
    // get "p1", "p1#1" and "p1#2", so a product that appears once keeps its plain key.
    const int n = seen[base]++;
    return n == 0 ? base : base + QLatin1Char('#') + QString::number(n);
}

// A print failure brings its own text for the user, as UTF-8. Any other failure goes through
// reportFailure under the name given in `what`, and the text it returns is shown.
QString messageOf(QStringView what, std::exception_ptr error)
{
    if (const auto failure = core::failureAs<printing::ReceiptPrintException>(error))
        return QString::fromUtf8(failure->what());
    return core::reportFailure(what, error);
}

} // namespace

OrderMessagesOpener& orderMessagesOpener()
{
    // One hook for the whole process, empty until it is assigned. While it is empty the messages
    // buttons are left out and openMessages does nothing.
    static OrderMessagesOpener opener;
    return opener;
}

// The order of the steps matters. The widgets must exist before the first refresh, because the
// show methods use most of them without a null test, and the phone page adds its own status pill,
// busy mark, refresh button and action bar to those made by buildContent. The signals are
// connected before the read starts, so a change that arrives during it is not missed.
OrderDialog::OrderDialog(cloud::Workspace& workspace, printing::ReceiptPrinting* receipts, const Json& order, std::function<void()> onClose,
                         bool asPage, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_receipts(receipts)
    , m_o(cloud::Order::readAny(order))
    , m_onClose(std::move(onClose))
    , m_asPage(asPage)
    , m_selfDeliveryOffered(workspace.selfDeliveryOffered())
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setObjectName(asPage ? QStringLiteral("order-detail-list") : QStringLiteral("order-detail-body"));
    // The content is made once; every change after is taken in place.
    m_scroll->setWidget(buildContent());
    if (asPage) {
        // The phone page: titles, state and refresh on the top bar, the order in the list, and
        // what can be done with it on the bar at the bottom.
        setObjectName(QStringLiteral("order-detail-page"));
        QPointer<OrderDialog> self(this);
        m_status = new ui::StatusPill(domain::orderStatus(m_o.raw), domain::orderTone(m_o.raw));
        auto* loader = new ui::VelmoraLoader(20);
        loader->setObjectName(QStringLiteral("order-detail-busy"));
        m_busyMark = loader;
        auto* refresh = new ui::AppIconButton(ui::Icon::refresh, QStringLiteral("Yenile"), [self] {
            if (self)
                core::fireAndForget(self->reload(), QStringLiteral("order reload"));
        });
        refresh->setObjectName(QStringLiteral("order-detail-refresh"));
        m_refreshButton = refresh;
        auto* barRow = new QWidget;
        auto* row = new QHBoxLayout(barRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_bar.emplace(row);
        m_actionBar = new ui::PhoneActionBar({barRow});
        ui::PhonePage::Options page;
        page.status = m_status;
        page.actions = {loader, refresh};
        page.body = m_scroll;
        page.actionBar = m_actionBar;
        m_page = new ui::PhonePage(std::move(page));
        m_layout->addWidget(m_page);
    } else {
        m_layout->addWidget(m_scroll);
    }
    // A newer version of the order, or self-delivery offered or withdrawn.
    cloud::connectParts(m_workspace,
                        {&cloud::Workspace::ordersChanged, &cloud::Workspace::restaurantChanged, &cloud::Workspace::courierAvailabilityChanged}, this,
                        &OrderDialog::liveChanged);
    // Shows the order the caller already had, so the view is filled while the read below is still
    // waiting for its answers.
    refresh();
    core::fireAndForget(reload(), QStringLiteral("order reload"));
}

OrderDialog::~OrderDialog() = default;

// What the gated controls follow. m_busy is set by runAction and blockPhone; a plain reload and a
// receipt print leave it alone, so the other actions stay usable during them.
bool OrderDialog::enabled() const
{
    return m_workspace.online() && !m_busy;
}

// The work is in a static coroutine that gets a guard instead of `this`, so a read that ends after
// the dialog has closed finds a null pointer and stops.
QCoro::Task<void> OrderDialog::reload()
{
    return runReload(QPointer<OrderDialog>(this));
}

// Reads the order and the customer summary, and takes both or neither. Whatever goes wrong on the
// way leaves the order and summary on screen as they were and only sets the error. No exception
// leaves this coroutine from the read, so callers can await it without a catch for that.
QCoro::Task<void> OrderDialog::runReload(QPointer<OrderDialog> self)
{
    if (!self)
        co_return;
    const QString path = domain::orderPath(self->m_o.raw);
    // Remembered before the wait: the answer is checked against the restaurant for which it was
    // asked, even if the workspace has moved on by then.
    const QString restaurant = self->m_workspace.restaurantId();
    try {
        cloud::Api& api = self->m_workspace.api();
        QString orderPath = path;
        QString summaryPath = path + QStringLiteral("/customer-summary");
        // Both requests are made before either is awaited, so the summary does not have to wait
        // for the order's answer.
        auto orderTask = api.request(std::move(orderPath));
        auto summaryTask = api.request(std::move(summaryPath));
        Json orderAnswer = co_await std::move(orderTask);
        Json summaryAnswer = co_await std::move(summaryTask);
        if (!self)
            co_return;
        // Any answer that is not an object, such as null or a list, is read as an order without
        // fields and then has to pass the restaurant check like every other.
        if (!orderAnswer.is_object())
            orderAnswer = Json::object();
        cloud::Order fresh = cloud::Order::readAny(std::move(orderAnswer));
        // An order of another restaurant counts as a failed read: the throw goes to the handler
        // below, the copy on screen stays and the message appears in the error banner.
        if (fresh.restaurantId != restaurant)
            throw core::ApiException(QStringLiteral("Sipariş restoranınızla eşleşmiyor."));
        // A summary of another order or customer (an answer that crossed a change) is not shown.
        auto summary = cloud::OrderCustomerSummary::fromJson(summaryAnswer).record;
        if (summary && !summary->belongsTo(fresh))
            summary.reset();
        // Nothing is awaited between these lines, so no refresh can show the new order beside the
        // old summary. Clearing the error here means that a successful read also removes the
        // message of an earlier failed action.
        self->m_o = std::move(fresh);
        self->m_summary = std::move(summary);
        self->m_error.reset();
    } catch (...) {
        if (self)
            self->m_error = core::reportFailure(u"order read");
    }
    // Refreshes after success and failure alike; without it a failed read would set the error and
    // never show it.
    if (self)
        self->refresh();
}

QCoro::Task<void> OrderDialog::run(QString subPath, Json body)
{
    return runAction(QPointer<OrderDialog>(this), std::move(subPath), std::move(body));
}

// Does one write under the order's path, then reads the order again, with the dialog busy from
// start to end. A call that comes while another is running is dropped without a message. The
// controls are normally disabled by then, and this test covers a press that slipped in before.
QCoro::Task<void> OrderDialog::runAction(QPointer<OrderDialog> self, QString subPath, Json body)
{
    if (!self || self->m_busy)
        co_return;
    // Set before the first wait, and shown at once by the refresh below, so a quick second press
    // finds it and returns.
    self->m_busy = true;
    self->m_error.reset();
    self->refresh();
    try {
        // The sub-path has no leading slash: "prepared" becomes the order's path followed by
        // "/prepared".
        QString path = domain::orderPath(self->m_o.raw) + QLatin1Char('/') + subPath;
        auto task = self->m_workspace.mutate(std::move(path), std::move(body));
        co_await std::move(task);
        if (self) {
            // The read belongs to the busy span. The bodies of the actions are built from the
            // order at hand, so letting the controls go before the new copy is there would let the
            // next press send an outdated version.
            auto again = runReload(self);
            co_await std::move(again);
        }
    } catch (...) {
        if (self) {
            // runReload keeps its read failures to itself, so what arrives here is normally the
            // write's. If self delivery was refused because it is off, the workspace is re-read,
            // and liveChanged takes the offer away once the workspace reports the change.
            selfDeliveryRefused(self->m_workspace, std::current_exception());
            self->m_error = core::reportFailure(u"order action");
        }
    }
    // Reached after success and failure alike; a path that skipped it would leave the controls
    // disabled and the phone page unable to go back.
    if (self) {
        self->m_busy = false;
        self->refresh();
    }
}

QCoro::Task<void> OrderDialog::decide(bool accept)
{
    return runEditor(QPointer<OrderDialog>(this), accept ? acceptKind : rejectKind, true);
}

// Opens one editor, waits until it closes and then reads the order again if asked to. The read
// follows a cancelled editor too, since the editor's result is not looked at. The dialog is not
// marked busy while an editor is open.
QCoro::Task<void> OrderDialog::runEditor(QPointer<OrderDialog> self, int which, bool reloadAfter)
{
    if (!self)
        co_return;
    std::optional<QString> fault;
    try {
        QWidget* context = self;
        cloud::Workspace& workspace = self->m_workspace;
        // The editor works on its own copy. A live change may replace the dialog's order while it
        // is open, but what the user is editing stays as it was opened.
        Json order = self->m_o.raw;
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
        // Takes every remaining number, so the task is set on each path and can be dereferenced
        // below without a test.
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

// Printing has a flag of its own beside m_busy, so a slow printer does not hold up the actions on
// the order. The outcome is told in a toast, not in the error banner, which the next successful
// read would clear.
QCoro::Task<void> OrderDialog::printReceipt()
{
    QPointer<OrderDialog> self(this);
    const QPointer<printing::ReceiptPrinting> service = m_receipts;
    // The service is held by a guarded pointer, so this covers both a dialog opened without one
    // and one that has gone since. A second press during a print is dropped.
    if (!service || m_printing)
        co_return;
    m_printing = true;
    refresh();
    try {
        auto task = service->printOrder(m_o.id, domain::orderLabel(m_o.raw));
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

// Busy from before the question, so the gated controls stay disabled while the user is being
// asked. No read follows, as the block is not written under the order's own path.
QCoro::Task<void> OrderDialog::blockPhone()
{
    QPointer<OrderDialog> self(this);
    if (m_busy)
        co_return;
    m_busy = true;
    refresh();
    try {
        auto task = blockOrderSitePhone(this, m_workspace, m_o.id);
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

// Only a strictly newer copy of the same order is taken. With version 7 on screen, 8 is taken
// while 7 and 6 are not. A missing version counts as 0, so a copy without one does not replace
// version 7, while an order shown without a version accepts any copy from 1 up.
bool OrderDialog::takesCopy(const QString& id, std::optional<qint64> version) const
{
    return id == m_o.id && version.value_or(0) > m_o.version.value_or(0);
}

// Lays the live copy over the full record key by key. Keys that the live copy lacks keep their
// value from the last full read, and keys it has are replaced whole, nested objects and nulls
// included. Assigning the live copy directly would lose the fields that only the full read brings.
void OrderDialog::takeCopy(const Json& live)
{
    Json merged = m_o.raw;
    for (const auto& [key, value] : live.items())
        merged[key] = value;
    m_o = cloud::Order::readAny(std::move(merged));
    refresh();
}

void OrderDialog::liveOrder(const Json& live)
{
    // The id and version tell whether the copy is taken; the rest is read once merged.
    if (takesCopy(cloud::recordIdText(live, "id"), cloud::recordWhole(live, "version")))
        takeCopy(live);
}

void OrderDialog::liveOrder(const cloud::Order& live)
{
    if (takesCopy(live.id, live.version))
        takeCopy(live.raw);
}

// One slot for three signals, none of which says which order changed, so it compares for itself.
// Changes to other orders cost a pass through the list and no refresh.
void OrderDialog::liveChanged()
{
    const bool offered = m_workspace.selfDeliveryOffered();
    for (const cloud::Order& order : m_workspace.orders()) {
        if (takesCopy(order.id, order.version)) {
            // Stored before the copy is taken, so the single refresh in takeCopy shows the new
            // order and the new offer together. That is also why the copy is tested here and not
            // just in liveOrder.
            m_selfDeliveryOffered = offered;
            liveOrder(order);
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

void OrderDialog::refresh()
{
    // Every part takes the order in place: a change that keeps the structure touches texts,
    // visibility and enabled states only, so focus, hover, open menus and the scroll position
    // stay; a row that comes or goes is made or dropped alone (one of them may be the sender).
    showHeader();
    showMessages();
    showLeadActions();
    showTimer();
    showPreparation();
    showCustomer();
    showDelivery();
    showProducts();
    showAmounts();
    showMoreActions();
    // Must stay last: the parts above may have made new buttons and entered them in m_gated, and
    // this is what gives them their enabled state.
    showStates();
}

// Makes the fixed frame of the view and leaves nearly all texts empty for the refresh that follows
// in the constructor. The order in which slots and lines are added is their order on screen, so
// the empty slots have to be reserved here even if they get no row for a long time.
QWidget* OrderDialog::buildContent()
{
    ++m_builds;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    QPointer<OrderDialog> self(this);
    // A list of rows sits in a slot of its own, spaced as the column: an empty slot takes no
    // room and no spacing, as a row that is not there.
    const auto slot = [column](int spacing) {
        auto* box = new QVBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(spacing);
        column->addLayout(box);
        return box;
    };

    // header (the phone page has its own top bar)
    if (!m_asPage) {
        auto* header = new QHBoxLayout;
        m_title = ui::plainLabel({}, ui::appFont(ui::TextStyle::titleMedium), ui::palette::ink);
        m_title->setObjectName(QStringLiteral("order-detail-title"));
        header->addWidget(m_title);
        m_status = new ui::StatusPill(domain::orderStatus(m_o.raw), domain::orderTone(m_o.raw));
        header->addWidget(m_status);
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
        // Set in this branch only. The phone page has no such button, which is why showStates
        // tests the pointer before using it.
        m_closeButton = closeButton;
        column->addLayout(header);
    }

    m_notice.emplace(slot(10));
    m_errorRow.emplace(slot(10));
    // lead actions
    m_lead.emplace(slot(10));

    column->addWidget(details());

    // more actions, under a divider (on the phone page they are on its bottom bar)
    if (!m_asPage) {
        QVBoxLayout* more = slot(10);
        m_moreDivider = new QFrame;
        m_moreDivider->setFrameShape(QFrame::HLine);
        more->addWidget(m_moreDivider);
        // The divider already sits at position 0 of this slot, hence the 1: the action rows come
        // after it.
        m_more.emplace(more, 1);
    }
    column->addStretch(1);
    return content;
}

// Builds the sections from the timer down to the amounts. Lines that may not apply are made all
// the same and are hidden later by setValue, so a value that appears later turns up in its right
// place.
QWidget* OrderDialog::details()
{
    QPointer<OrderDialog> self(this);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const auto slot = [column] {
        auto* rows = new QVBoxLayout;
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        column->addLayout(rows);
        return rows;
    };

    // timer
    auto* timerRow = new QHBoxLayout;
    m_timerChip = new TimerChip(m_o);
    timerRow->addWidget(m_timerChip);
    m_readyAt = ui::plainLabel({}, ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
    timerRow->addWidget(m_readyAt);
    timerRow->addStretch(1);
    column->addLayout(timerRow);
    // The timer's reading moves with the clock: it is read again every 20 s.
    m_timerTick = new core::Timer(this);
    // The tick runs showTimer alone and not a whole refresh, since nothing else here depends on
    // the clock. The timer is a child of the dialog and ends with it.
    connect(m_timerTick, &core::Timer::timeout, this, &OrderDialog::showTimer);
    m_timerTick->startPeriodic(20'000);

    // preparation
    m_preparationCaption = caption(QStringLiteral("HAZIRLIK"));
    column->addWidget(m_preparationCaption);
    auto* preparationRow = new QHBoxLayout;
    // Tied to the row while it is still empty, so the quick choices stand in front of the edit
    // button and the stretch that are added next.
    m_preparationChoices.emplace(preparationRow);
    m_preparationEdit = new ui::AppButton(
        QStringLiteral("Hazırlık süresi"),
        [self] {
            if (self)
                core::fireAndForget(runEditor(self, preparationEditorKind, true), QStringLiteral("order preparation editor"));
        },
        ui::ButtonTone::ghost);
    m_preparationEdit->setObjectName(QStringLiteral("preparation-edit"));
    m_preparationEdit->setLeadingIcon(ui::Icon::timer);
    // Entered once, as this button lives as long as the view. Buttons made for a row list enter
    // themselves when they are made.
    m_gated.emplace_back(m_preparationEdit);
    preparationRow->addWidget(m_preparationEdit);
    preparationRow->addStretch(1);
    column->addLayout(preparationRow);

    // customer
    column->addWidget(caption(QStringLiteral("MÜŞTERİ")));
    m_customerName = addLine(column, QStringLiteral("Ad Soyad"));
    m_phone = addLine(column, QStringLiteral("Telefon"));
    m_address = addLine(column, QStringLiteral("Teslimat Adresi"));
    m_distance = addLine(column, QStringLiteral("Mesafe"));
    m_addressNote = addLine(column, QStringLiteral("Adres Tarifi"));

    // delivery
    column->addWidget(caption(QStringLiteral("TESLİMAT")));
    m_fulfilment = addLine(column, QStringLiteral("Teslim Alma"));
    m_stages.emplace(slot());
    m_courier = addLine(column, QStringLiteral("Kurye"));
    m_arrival = addLine(column, QStringLiteral("Kurye Varışı"));
    m_source = addLine(column, QStringLiteral("Kaynak"));
    m_created = addLine(column, QStringLiteral("Oluşturuldu"));
    // The position links each line to its entry in the `instants` array of showDelivery: 0 to 2
    // are ready time, marked ready and self delivery started, 3 and 4 are on the way and
    // delivered. A label added or moved here needs the same change there, or a time appears under
    // the wrong name.
    for (const char* label : {"Hazır Saati", "Hazır İşaretlendi", "KG Alındı", "Yola Çıktı", "Teslim Edildi"})
        m_instants.push_back(addLine(column, QString::fromUtf8(label)));

    // products
    column->addWidget(caption(QStringLiteral("ÜRÜNLER")));
    m_noProducts = ui::plainLabel(QStringLiteral("Ürün bilgisi yok"), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
    column->addWidget(m_noProducts);
    m_products.emplace(slot());
    m_package = addLine(column, QStringLiteral("Paket"));
    m_notes = addLine(column, QStringLiteral("Not"));

    // amounts
    column->addWidget(caption(QStringLiteral("TUTAR")));
    m_amountLines.emplace(slot());
    m_orderAmount = addLine(column, QStringLiteral("Sipariş Tutarı"));
    m_collection = addLine(column, QStringLiteral("Tahsilat"));
    m_serviceFee = addLine(column, QStringLiteral("Hizmet Bedeli"));
    m_cashReturn.emplace(slot());
    return box;
}

void OrderDialog::showHeader()
{
    const QString title = QStringLiteral("Sipariş #") + domain::orderLabel(m_o.raw);
    // Exactly one of the two exists: the phone page writes the titles on its top bar and has no
    // title label, the dialog has the label and no page.
    if (m_page)
        m_page->setTitles(title, domain::orderSourceName(m_o.raw));
    else
        m_title->setText(title);
    m_status->setStatus(domain::orderStatus(m_o.raw), domain::orderTone(m_o.raw));
}

void OrderDialog::showMessages()
{
    // A notice of another kind or text is made anew: its tone is fixed when it is made.
    std::vector<QString> notices;
    if (const auto message = cloud::marketplaceIssueMessage(m_o.raw))
        notices.push_back((cloud::marketplaceIssueFailed(m_o.raw) ? QStringLiteral("failed\n") : QStringLiteral("retried\n")) + *message);
    // The update function is empty because the key already holds everything the banner shows. An
    // unchanged key means an unchanged banner.
    m_notice->sync(
        notices, [](const QString& key) { return key; }, [this](const QString&) { return marketplaceIssueNotice(m_o); },
        [](QWidget&, const QString&) {});
    m_errorRow->syncText(m_error, [](const QString& text) {
        auto* banner = new ui::InlineBanner(text, core::StatusTone::danger);
        banner->setObjectName(QStringLiteral("order-detail-error"));
        return banner;
    });
}

// Makes the row for a key when the list first needs it; showStates then sets the enabled state of
// its button through m_gated. The phone page's bottom bar uses it too, for approve, reject, step
// and ready. A key without a branch of its own gets the self delivery button, so a new key needs
// its branch before the end.
QWidget* OrderDialog::makeLeadAction(const QString& key)
{
    QPointer<OrderDialog> self(this);
    if (key == QLatin1String("countdown"))
        return new DecisionCountdown(m_o);
    if (key == QLatin1String("approve")) {
        auto* approve = new ui::AppButton(QStringLiteral("Onayla"), [self] {
            if (self)
                core::fireAndForget(self->decide(true), QStringLiteral("order accept"));
        });
        approve->setButtonSize(ui::ButtonSize::large);
        approve->setFullWidth(true);
        approve->setLeadingIcon(ui::Icon::check);
        approve->setObjectName(QStringLiteral("order-detail-approve"));
        m_gated.emplace_back(approve);
        return approve;
    }
    if (key == QLatin1String("reject")) {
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
        return reject;
    }
    if (key == QLatin1String("step")) {
        // The step is read when pressed: the button shows the order's next one (see showLeadActions).
        const QString next = domain::selfDeliveryNextStep(m_o.raw).value_or(QString());
        auto* stepButton = new ui::AppButton(domain::selfDeliveryStepLabel(next), [self] {
            if (!self)
                return;
            if (const auto step = domain::selfDeliveryNextStep(self->m_o.raw))
                core::fireAndForget(self->run(QStringLiteral("self-delivery/status"), domain::selfDeliveryStepBody(self->m_o.raw, *step)),
                                    QStringLiteral("order self delivery step"));
        });
        stepButton->setFullWidth(true);
        stepButton->setLeadingIcon(selfDeliveryStepIcon(next));
        stepButton->setObjectName(QStringLiteral("detail-self-delivery-step"));
        m_gated.emplace_back(stepButton);
        return stepButton;
    }
    if (key == QLatin1String("ready")) {
        // The body is built when the button is pressed, from the order shown at that moment, so a
        // kept button needs no update when a newer version comes in.
        auto* ready = new ui::AppButton(QStringLiteral("Paket hazır"), [self] {
            if (self)
                core::fireAndForget(self->run(QStringLiteral("prepared"), domain::versionBody(self->m_o.raw)), QStringLiteral("order prepared"));
        });
        ready->setButtonSize(ui::ButtonSize::large);
        ready->setFullWidth(true);
        ready->setLeadingIcon(ui::Icon::check);
        ready->setObjectName(QStringLiteral("order-detail-ready"));
        m_gated.emplace_back(ready);
        return ready;
    }
    auto* own = new ui::AppButton(
        QStringLiteral("Kendim Götüreceğim"),
        [self] {
            if (self)
                self->startOwnDelivery();
        },
        ui::ButtonTone::secondary);
    own->setFullWidth(true);
    own->setObjectName(QStringLiteral("detail-self-delivery"));
    own->setLeadingIcon(ui::Icon::storefront);
    // The button itself is gated, not the wrapper returned below, so disabling the action does not
    // disable the help that stands with it.
    m_gated.emplace_back(own);
    return widgets::withRestaurantHelp(own, QStringLiteral("selfDelivery"), 1);
}

// Asks, then goes through run, so that the busy state, the error banner and the read afterwards
// are those of every other action in this view.
void OrderDialog::startOwnDelivery()
{
    // The lambda captures nothing and takes the dialog as a parameter. A parameter is kept in the
    // coroutine's frame, whereas a capture would be lost with the lambda object, which is gone as
    // soon as this function returns.
    auto ask = [](QPointer<OrderDialog> dialog) -> QCoro::Task<> {
        ui::ConfirmRequest request;
        request.title = QStringLiteral("Kendim Götüreceğim");
        request.body = QStringLiteral(
            "Siparişiniz sistemden çıkarılacak. Kendiniz teslimat yapıp Yola çıktı ve Teslim edildi'ye basmanız gerekecektir.");
        auto confirm = ui::DialogService::current().confirm(dialog, request);
        const bool agreed = co_await std::move(confirm);
        // The dialog may have been closed while the question was open. The body below is built
        // only after the answer, so it uses the order as it stands by then.
        if (!agreed || !dialog)
            co_return;
        auto task = dialog->run(QStringLiteral("self-delivery"), domain::versionBody(dialog->m_o.raw));
        co_await std::move(task);
    };
    core::fireAndForget(ask(QPointer<OrderDialog>(this)), QStringLiteral("order self delivery"));
}

void OrderDialog::openMessages()
{
    if (orderMessagesOpener())
        orderMessagesOpener()(this, m_o.id, domain::orderLabel(m_o.raw));
}

// Works out which rows the order calls for and lets the list make or drop the difference. In the
// dialog, an order waiting for a decision gives "countdown", "approve" and "reject"; "step" and
// "ready" exclude each other, with the step first; "own" can join any of them.
void OrderDialog::showLeadActions()
{
    const Json& o = m_o.raw;
    const auto step = domain::selfDeliveryNextStep(o);
    QStringList keys;
    if (m_asPage) {
        // The decisions and steps are on the page's bottom bar; the countdown stays in the list.
        if (domain::pendingMarketplace(o))
            keys << QStringLiteral("countdown");
    } else {
        if (domain::pendingMarketplace(o))
            keys << QStringLiteral("countdown") << QStringLiteral("approve") << QStringLiteral("reject");
        if (step)
            keys << QStringLiteral("step");
        else if (domain::canPrepare(o))
            keys << QStringLiteral("ready");
        if (domain::offersSelfDelivery(m_selfDeliveryOffered, o))
            keys << QStringLiteral("own");
    }
    m_lead->sync(
        keys, [](const QString& key) { return key; }, [this](const QString& key) { return makeLeadAction(key); },
        [&](QWidget& row, const QString& key) {
            // Only the countdown and the step show something of the order and need the new one.
            // The other buttons have fixed labels and read the order when pressed.
            if (key == QLatin1String("countdown")) {
                static_cast<DecisionCountdown&>(row).setOrder(m_o);
            } else if (key == QLatin1String("step")) {
                auto& button = static_cast<ui::AppButton&>(row);
                // The dereference holds because the key "step" is in the list only when `step` has
                // a value.
                button.setLabel(domain::selfDeliveryStepLabel(*step));
                button.setLeadingIcon(selfDeliveryStepIcon(*step));
            }
        });
}

// Called by every refresh and by the 20-second tick, so it must work from the order alone and bear
// being repeated.
void OrderDialog::showTimer()
{
    const Json& o = m_o.raw;
    const bool timed = domain::activeOrder(o) && domain::orderTimer(o);
    m_timerChip->setOrder(m_o);
    // Comes after setOrder, because the chip settles its own visibility from the reading there.
    // Hidden first, the chip of an order that is no longer active could come back.
    if (!timed)
        m_timerChip->hide();
    const bool readyAt = timed && m_o.readyAt;
    if (readyAt)
        m_readyAt->setText(QStringLiteral("Hazır saati ") + domain::clockLabel(*m_o.readyAt));
    m_readyAt->setVisible(readyAt);
}

void OrderDialog::showPreparation()
{
    const bool adjustable = domain::canAdjustPreparation(m_o.raw);
    m_preparationCaption->setVisible(adjustable);
    m_preparationEdit->setVisible(adjustable);
    std::vector<PreparationChoice> choices;
    // Only a set ready time the cloud says may not be put off leaves no choice to offer.
    if (adjustable && (!m_o.readyAt || m_o.preparationTimeExtendable.value_or(true)))
        choices = preparationChoices(m_o);
    QPointer<OrderDialog> self(this);
    // The label is the key, so a choice whose label stays keeps its button, and with it focus and
    // hover, while its body changes underneath.
    m_preparationChoices->sync(
        choices, [](const PreparationChoice& choice) { return choice.label; },
        [this](const PreparationChoice& choice) {
            // Made without an action; the update function below sets it, for a new button as for a
            // kept one.
            auto* quickButton = new ui::AppButton(choice.label, {}, ui::ButtonTone::secondary);
            quickButton->setButtonSize(ui::ButtonSize::small);
            quickButton->setObjectName(QStringLiteral("preparation-") + choice.label);
            m_gated.emplace_back(quickButton);
            return quickButton;
        },
        [self](ui::AppButton& button, const PreparationChoice& choice) {
            // The body carries the order's version: a kept button sends the newest one.
            button.setOnPressed([self, subPath = choice.subPath, body = choice.body] {
                if (self)
                    core::fireAndForget(self->run(subPath, body), QStringLiteral("order preparation"));
            });
        });
}

// The summary from the last full read comes first, then what the workspace knows of the customer.
// If the summary has no phone but the workspace's record does, that one is shown; with neither,
// the empty text leaves the line visible with a dash.
void OrderDialog::showCustomer()
{
    const Json& o = m_o.raw;
    const auto customer = m_workspace.customer(o);
    const QString fullName = m_summary ? m_summary->fullName : QString();
    const QString phone = m_summary ? m_summary->phone : QString();
    m_customerName->setValue(fullName.isEmpty() ? m_workspace.customerName(o) : fullName);
    m_phone->setValue(phone.isEmpty() ? (customer ? customer->phone : QString()) : phone);
    m_address->setValue(domain::address(o));
    m_distance->setValue(domain::orderDistanceLabel(o));
    m_addressNote->setValue(m_o.deliveryNote);
}

// A fulfilment label means that the marketplace delivers: its stages are shown and the lines for
// courier and arrival are hidden. Without a label it is the other way round.
void OrderDialog::showDelivery()
{
    const Json& o = m_o.raw;
    const auto fulfilment = cloud::marketplaceFulfillmentLabel(o);
    m_fulfilment->setValue(fulfilment);
    // A list of one element or none stands for "there or not": the widget is made when the label
    // appears, takes newer orders in place while it stays, and is dropped when the label goes.
    m_stages->sync(
        std::vector<bool>(fulfilment ? 1 : 0, true), [](bool) { return QStringLiteral("stages"); }, [&o](bool) { return new MarketplaceStages(o); },
        [&o](MarketplaceStages& stages, bool) { stages.setOrder(o); });
    m_courier->setValue(fulfilment ? std::nullopt : std::optional<QString>(m_workspace.courierName(m_o)));
    const auto arrival = fulfilment ? std::nullopt : m_workspace.detailArrival(m_o);
    m_arrival->setValue(arrival ? std::optional<QString>(arrival->text()) : std::nullopt);
    m_source->setValue(domain::orderSourceName(o));
    m_created->setValue(core::instantLabel(m_o.createdAt));
    // The last two belong to a self-delivery only.
    const std::optional<QString>* instants[] = {&m_o.readyAt, &m_o.preparedAt, &m_o.selfDeliveryStartedAt, &m_o.pickedUpAt, &m_o.deliveredAt};
    const bool selfDelivery = domain::isSelfDeliveryOrder(o);
    for (size_t i = 0; i < m_instants.size(); ++i) {
        const std::optional<QString>& instant = *instants[i];
        // Both conditions count. On an order that is not a self-delivery, pickedUpAt has index 3
        // and stays hidden even if it is set, while readyAt at index 0 shows whenever it has a
        // value.
        const bool shown = instant && (i < 3 || selfDelivery);
        m_instants[i]->setValue(shown ? std::optional<QString>(core::instantLabel(*instant)) : std::nullopt);
    }
}

void OrderDialog::showProducts()
{
    const std::vector<cloud::OrderItem>& items = m_o.items;
    const QString description = m_o.description.trimmed();
    m_noProducts->setVisible(items.empty() && description.isEmpty());
    // A line keeps its row while its product stays: a new quantity or option is shown in place.
    QHash<QString, int> seen;
    // The pointers lead into m_o.items and hold only until the order is replaced. They are used up
    // by the sync below and must not be kept in a row.
    std::vector<std::pair<QString, const cloud::OrderItem*>> lines;
    for (const cloud::OrderItem& item : items) {
        // Lines without a product id are keyed by title, and the prefix keeps a title from
        // matching another line's id. Two lines of product "p1" become "p1" and "p1#1", so each
        // has its own row.
        QString base = item.productId;
        if (base.isEmpty())
            base = QStringLiteral("name:") + cloud::orderLineTitle(item);
        lines.emplace_back(numbered(seen, base), &item);
    }
    m_products->sync(
        lines, [](const auto& line) { return line.first; }, [](const auto&) { return new OrderDetailLine; },
        [](OrderDetailLine& row, const auto& line) {
            const cloud::OrderItem& item = *line.second;
            const qint64 quantity = item.quantity;
            // A line without its amount counts its unit price once for each of its quantity.
            const qint64 amount = item.totalKurus ? *item.totalKurus : item.unitPriceKurus.value_or(0) * quantity;
            QString text = QString::number(quantity) + QStringLiteral("× ") + cloud::orderLineTitle(item);
            for (const auto& detail : cloud::orderLineDetails(item))
                text += QStringLiteral("\n   ") + detail.text;
            row.setLine(text, core::moneyOf(amount));
        });
    // Trimmed first, so a description of spaces alone hides the line. The same text decides above
    // whether "Ürün bilgisi yok" is shown.
    m_package->setValue(description.isEmpty() ? std::nullopt : std::optional<QString>(description));
    const QString notes = m_o.notes.trimmed();
    m_notes->setValue(notes.isEmpty() ? std::nullopt : std::optional<QString>(notes));
}

// Collects the lines that depend on where the order came from into one list, then fills the fixed
// lines below it.
void OrderDialog::showAmounts()
{
    const Json& o = m_o.raw;
    const QString notes = m_o.notes.trimmed();
    struct AmountLine {
        QString key;
        QString label;
        QString value;
    };
    std::vector<AmountLine> lines;
    for (const auto& siteLine : domain::orderSiteReceiptLines(o)) {
        // The total is skipped because the order amount has its own line further down. A note is
        // skipped only when it equals the order's trimmed notes, which showProducts already shows;
        // a different one stays.
        if (siteLine.kind == QLatin1String("TOTAL") || (siteLine.kind == QLatin1String("NOTE") && siteLine.text.value_or(QString()) == notes))
            continue;
        lines.push_back({QStringLiteral("site-") + siteLine.kind, siteLine.label,
                         siteLine.amountKurus ? domain::formatOrderSiteMoney(*siteLine.amountKurus) : siteLine.text.value_or(QString())});
    }
    int index = 0;
    // Keyed by position, "marketplace-0", "marketplace-1" and so on. If a line drops out, the rows
    // after it are not moved but rewritten with the next label and amount.
    for (const auto& [label, amount] : cloud::marketplaceMoneyLines(o))
        lines.push_back({QStringLiteral("marketplace-") + QString::number(index++), label, domain::formatOrderSiteMoney(amount)});
    m_amountLines->sync(
        lines, [](const AmountLine& line) { return line.key; }, [](const AmountLine&) { return new OrderDetailLine; },
        [](OrderDetailLine& row, const AmountLine& line) { row.setLine(line.label, line.value); });
    // A missing amount is shown as zero and not hidden, unlike the service fee, whose line
    // disappears on orders that show no courier.
    m_orderAmount->setValue(core::moneyOf(m_o.orderAmountKurus.value_or(0)));
    m_collection->setValue(domain::collectionText(o));
    m_serviceFee->setValue(domain::showsCourier(o) ? std::optional<QString>(core::moneyOf(m_o.deliveryFeeKurus.value_or(0))) : std::nullopt);
    // Kept while the order has a cash return, so a refresh hands the section the newer order in
    // place of building it again.
    m_cashReturn->sync(
        std::vector<bool>(domain::orderHasCashReturn(o) ? 1 : 0, true), [](bool) { return QStringLiteral("cash-return"); },
        [this](bool) { return new CashReturnSection(m_workspace, m_o); }, [this](CashReturnSection& section, bool) { section.setOrder(m_o); });
}

// The key is also the button's object name, and showStates finds the print button by it. Any key
// without a branch becomes the cancellation request.
ui::AppButton* OrderDialog::makeMoreAction(const QString& key)
{
    QPointer<OrderDialog> self(this);
    const auto editor = [self](int which, bool reloadAfter) -> std::function<void()> {
        return [self, which, reloadAfter] {
            if (self)
                core::fireAndForget(runEditor(self, which, reloadAfter), QStringLiteral("order editor"));
        };
    };
    QString label;
    std::function<void()> action;
    ui::ButtonTone tone = ui::ButtonTone::secondary;
    // Print and messages opt out: print follows its own flag in showStates, and messages only
    // opens another view, so neither depends on the connection or on a running action here.
    bool gated = true;
    if (key == QLatin1String("order-print-receipt")) {
        label = QStringLiteral("Fişi yazdır");
        action = [self] {
            if (self)
                core::fireAndForget(self->printReceipt(), QStringLiteral("order receipt"));
        };
        gated = false;
    } else if (key == QLatin1String("order-split")) {
        label = QStringLiteral("Paketi böl");
        action = editor(splitKind, true);
    } else if (key == QLatin1String("order-rate")) {
        label = QStringLiteral("Kuryeyi değerlendir");
        action = editor(ratingKind, true);
    } else if (key == QLatin1String("order-messages")) {
        label = QStringLiteral("Mesajlar");
        action = [self] {
            if (self)
                self->openMessages();
        };
        gated = false;
    } else if (key == QLatin1String("order-block-phone")) {
        label = QStringLiteral("Numarayı engelle");
        action = [self] {
            if (self)
                core::fireAndForget(self->blockPhone(), QStringLiteral("order block phone"));
        };
        tone = ui::ButtonTone::dangerGhost;
    } else {
        label = QStringLiteral("İptal talebi");
        // False because the request is sent as a message to the order's conversation and not as a
        // change of the order, so there is nothing new to read afterwards.
        action = editor(cancellationKind, false);
        tone = ui::ButtonTone::dangerGhost;
    }
    auto* button = new ui::AppButton(label, std::move(action), tone);
    button->setObjectName(key);
    if (key == QLatin1String("order-print-receipt"))
        button->setLeadingIcon(ui::Icon::print);
    if (gated)
        m_gated.emplace_back(button);
    return button;
}

void OrderDialog::showMoreActions()
{
    // On the phone page m_more and its divider are not made, so everything below must be skipped
    // there.
    if (m_asPage) {
        showActionBar();
        return;
    }
    const Json& o = m_o.raw;
    QStringList keys;
    if (m_receipts)
        keys << QStringLiteral("order-print-receipt");
    if (domain::canSplit(o))
        keys << QStringLiteral("order-split");
    if (domain::canRateCourier(o))
        keys << QStringLiteral("order-rate");
    if (domain::showsCourier(o) && orderMessagesOpener())
        keys << QStringLiteral("order-messages");
    if (domain::isOrderSiteOrder(o))
        keys << QStringLiteral("order-block-phone");
    if (domain::canRequestCancellation(o))
        keys << QStringLiteral("order-cancel-request");
    m_moreDivider->setVisible(!keys.isEmpty());
    // Nothing to update: labels are fixed and each action reads the order when pressed.
    m_more->sync(
        keys, [](const QString& key) { return key; }, [this](const QString& key) { return makeMoreAction(key); },
        [](ui::AppButton&, const QString&) {});
}

void OrderDialog::showStates()
{
    // What the connection and a running action allow.
    const bool on = enabled();
    // A row dropped by its list leaves a null guard behind. Clearing these first keeps the list
    // from growing with every order change and makes the loop below free of null tests.
    std::erase_if(m_gated, [](const QPointer<QWidget>& gated) { return gated.isNull(); });
    for (const QPointer<QWidget>& gated : m_gated)
        gated->setEnabled(on);
    // m_more is empty on the phone page and the row is missing without a receipt service; both
    // give null. The phone page's menu deals with a running print in moreMenu.
    if (ui::AppButton* print = m_more ? m_more->row(QStringLiteral("order-print-receipt")) : nullptr) {
        print->setLoading(m_printing);
        print->setEnabled(!m_printing);
    }
    // The busy mark takes the place of the refresh button, and in the dialog the close button goes
    // as well until the action has ended. A plain reload does not set m_busy and changes none of
    // them.
    m_busyMark->setVisible(m_busy);
    m_refreshButton->setVisible(!m_busy);
    if (m_closeButton)
        m_closeButton->setVisible(!m_busy);
}

// Makes the bar's version of an action and borrows the lead action where there is one, so both
// layouts share the same behaviour, object names and gating.
QWidget* OrderDialog::makeBarAction(const QString& key)
{
    QPointer<OrderDialog> self(this);
    if (key == QLatin1String("reject")) {
        // Side by side with "Onayla", as wide as it.
        QWidget* reject = makeLeadAction(key);
        // The cast rests on makeLeadAction returning the bare button for "reject". If that button
        // were ever wrapped, as the self delivery one is, this line would have to change with it.
        static_cast<ui::AppButton*>(reject)->setFullWidth(true);
        return reject;
    }
    if (key == QLatin1String("approve") || key == QLatin1String("step") || key == QLatin1String("ready"))
        return makeLeadAction(key);
    if (key == QLatin1String("chat")) {
        auto* chat = new ui::AppIconButton(ui::Icon::chat, QStringLiteral("Mesajlar"), [self] {
            if (self)
                self->openMessages();
        });
        chat->setObjectName(QStringLiteral("order-detail-messages"));
        return chat;
    }
    if (key == QLatin1String("messages")) {
        auto* messages = new ui::AppButton(
            QStringLiteral("Mesajlar"),
            [self] {
                if (self)
                    self->openMessages();
            },
            ui::ButtonTone::secondary);
        messages->setFullWidth(true);
        messages->setLeadingIcon(ui::Icon::chat);
        messages->setObjectName(QStringLiteral("order-detail-messages"));
        return messages;
    }
    if (key == QLatin1String("more")) {
        // The menu given here is only the first one; showActionBar replaces it on later refreshes
        // through setActions.
        auto* more = new ui::RowMenuButton(moreMenu(), QStringLiteral("Diğer işlemler"));
        more->setObjectName(QStringLiteral("order-detail-more"));
        return more;
    }
    // Alone on the bar, the menu button sits at its far end.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

// Built anew at each refresh, because whether an entry can be used is fixed in it when it is made:
// an entry without a function has nothing to run. Messages are not in here, as the bar has a
// button of its own for them.
std::vector<ui::RowAction> OrderDialog::moreMenu()
{
    const Json& o = m_o.raw;
    QPointer<OrderDialog> self(this);
    // The entries that change the order are enabled as the page's other controls are.
    const bool on = enabled();
    const auto gated = [on](std::function<void()> action) { return on ? std::move(action) : std::function<void()>(); };
    const auto editor = [self](int which, bool reloadAfter) -> std::function<void()> {
        return [self, which, reloadAfter] {
            if (self)
                core::fireAndForget(runEditor(self, which, reloadAfter), QStringLiteral("order editor"));
        };
    };
    std::vector<ui::RowAction> actions;
    if (domain::offersSelfDelivery(m_selfDeliveryOffered, o)) {
        actions.push_back({QStringLiteral("Kendim Götüreceğim"), ui::Icon::storefront, gated([self] {
                               if (self)
                                   self->startOwnDelivery();
                           }),
                           false, QStringLiteral("detail-self-delivery")});
    }
    if (m_receipts) {
        std::function<void()> print;
        // Left empty during a print, so the entry stays in the menu without an action. It does not
        // go through `gated`, so it works offline and while another action runs.
        if (!m_printing) {
            print = [self] {
                if (self)
                    core::fireAndForget(self->printReceipt(), QStringLiteral("order receipt"));
            };
        }
        actions.push_back({QStringLiteral("Fişi yazdır"), ui::Icon::print, std::move(print), false, QStringLiteral("order-print-receipt")});
    }
    if (domain::canSplit(o))
        actions.push_back({QStringLiteral("Paketi böl"), ui::Icon::none, gated(editor(splitKind, true)), false, QStringLiteral("order-split")});
    if (domain::canRateCourier(o))
        actions.push_back(
            {QStringLiteral("Kuryeyi değerlendir"), ui::Icon::none, gated(editor(ratingKind, true)), false, QStringLiteral("order-rate")});
    if (domain::isOrderSiteOrder(o)) {
        actions.push_back({QStringLiteral("Numarayı engelle"), ui::Icon::none, gated([self] {
                               if (self)
                                   core::fireAndForget(self->blockPhone(), QStringLiteral("order block phone"));
                           }),
                           true, QStringLiteral("order-block-phone")});
    }
    if (domain::canRequestCancellation(o))
        actions.push_back(
            {QStringLiteral("İptal talebi"), ui::Icon::none, gated(editor(cancellationKind, false)), true, QStringLiteral("order-cancel-request")});
    return actions;
}

// Fills the phone page's bottom bar from the left: the main action, messages, then the menu. A
// pending order with a courier conversation gives "reject", "approve", "chat", "more"; an order
// with nothing left but its menu gives "spacer", "more". Unlike in the dialog, a decision, a step
// and "ready" exclude one another, as the bar has room for one main action.
void OrderDialog::showActionBar()
{
    const Json& o = m_o.raw;
    QStringList keys;
    if (domain::pendingMarketplace(o))
        keys << QStringLiteral("reject") << QStringLiteral("approve");
    else if (const auto step = domain::selfDeliveryNextStep(o))
        keys << QStringLiteral("step");
    else if (domain::canPrepare(o))
        keys << QStringLiteral("ready");
    const bool action = !keys.isEmpty();
    const bool messages = domain::showsCourier(o) && orderMessagesOpener();
    // Beside an action the messages shrink to an icon; alone they get a button of full width. The
    // two have different keys, so a change from one to the other makes a new widget.
    if (messages)
        keys << (action ? QStringLiteral("chat") : QStringLiteral("messages"));
    std::vector<ui::RowAction> more = moreMenu();
    if (!more.empty()) {
        if (!action && !messages)
            keys << QStringLiteral("spacer");
        keys << QStringLiteral("more");
    }
    m_bar->sync(
        keys, [](const QString& key) { return key; }, [this](const QString& key) { return makeBarAction(key); },
        [&](QWidget& row, const QString& key) {
            if (key == QLatin1String("step")) {
                const QString next = domain::selfDeliveryNextStep(o).value_or(QString());
                auto& button = static_cast<ui::AppButton&>(row);
                button.setLabel(domain::selfDeliveryStepLabel(next));
                button.setLeadingIcon(selfDeliveryStepIcon(next));
            } else if (key == QLatin1String("more")) {
                // The fresh entries carry the present enabled state and print state; without this
                // a menu made while offline would stay without its actions.
                static_cast<ui::RowMenuButton&>(row).setActions(more);
            }
        });
    // Hidden when there is no key at all, so that the order does not stand above an empty bar.
    m_actionBar->setVisible(!keys.isEmpty());
}

// The guard is set here and not in the constructor, since the enclosing route can only be found
// once the dialog has been placed in it. The flag is raised only after a route was found, so a
// show without one tries again next time.
void OrderDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_asPage || m_backGuarded)
        return;
    // On its page, going back waits for a running action and its reload to end.
    if (ui::Route* route = ui::enclosingRoute(this)) {
        m_backGuarded = true;
        const QPointer<OrderDialog> self(this);
        // The route may outlive the dialog, so a dialog that is gone allows going back; otherwise
        // the answer is read from m_busy each time the route asks.
        route->setCanPop([self] { return !self || !self->m_busy; });
    }
}

} // namespace features::orders
