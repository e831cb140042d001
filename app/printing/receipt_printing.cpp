/*
 * Watches a workspace's orders, prints the newly printable ones, and carries queued and on-demand
 * prints down one path to the printer. `changed` compares the printable orders with those it saw
 * before and queues the new ones, and `drain` takes them one at a time through `printQueued`.
 * Order, report and test prints fill a `Job` with `jobFor` and hand it to `printHere`, which lays
 * out, renders and prints it and sends the cloud a report when that fails. Work that may outlast
 * the service runs in static coroutines on a `Job` or a guarded pointer, which is tested again
 * after a wait. Nothing is queued before `start`, and `dispose` ends the listening but not a drain
 * under way.
 */
#include "printing/receipt_printing.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/dropped_failure.h"
#include "base/instant.h"
#include "base/preferences.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/order_facts.h"
#include "platform/host_os.h"
#include "printing/native_print.h"
#include "printing/receipt_content.h"
#include "printing/receipt_print.h"
#include "printing/receipt_renderer.h"

#include <QCoreApplication>

#include <algorithm>

namespace printing {

namespace {

bool manualOrder(const Json& order)
{
    return core::textAt(order, "source") == QStringLiteral("MANUAL");
}

// Null and the empty string count as no value. Anything else counts as one, so 0, false and an
// empty array give true.
bool hasValue(const Json& value)
{
    if (value.is_null())
        return false;
    if (value.is_string())
        return !value.get<std::string>().empty();
    return true;
}

// The limit counts UTF-16 units, not bytes: a text of 300 Turkish letters passes a limit of 300
// uncut although its UTF-8 form is longer.
QString cut(const QString& text, qsizetype length)
{
    return text.size() > length ? text.left(length) : text;
}

// A free function that takes its settings by value, so a `Job` can be laid out after the service
// is gone. The paper may be unknown; the empty optional is then passed on for `receiptLayoutFor`
// to deal with.
QCoro::Task<ReceiptLayout> layoutWith(QString printerName, ReceiptPaperMode paperMode, ReceiptWidthMode widthMode, ReceiptMethod method)
{
    auto facts = receiptPrinterPaper(printerName);
    const std::optional<ReceiptPrinterPaper> paper = co_await std::move(facts);
    ReceiptLayoutOptions options;
    options.method = method;
    options.printerName = printerName;
    options.width = widthMode;
    co_return receiptLayoutFor(paperMode, paper, options);
}

} // namespace

bool receiptPrintable(const Json& order)
{
    if (!domain::activeOrder(order))
        return false;
    // An outside order is judged by its acceptance and import mark alone; its items are not looked
    // at.
    if (!manualOrder(order)) {
        return core::textAt(order, "marketplaceDecision") == QStringLiteral("ACCEPTED")
               && !hasValue(core::field(order, "marketplaceHistoryImportedAt"));
    }
    const Json& items = core::field(order, "items");
    if (!items.is_array())
        return false;
    // One object among the items is enough, so an empty array or one such as [null] leaves a
    // manual order unprintable.
    return std::any_of(items.begin(), items.end(), [](const Json& item) { return item.is_object(); });
}

std::optional<qint64> receiptPrintableAtMs(const Json& order)
{
    const Json& decisionAt = core::field(order, "marketplaceDecisionAt");
    // `changed` measures the print window from this instant. Taking the decision time lets an
    // outside order created two hours ago but accepted a minute ago still print; without a
    // decision time the creation time is used.
    const Json& at = manualOrder(order) || !hasValue(decisionAt) ? core::field(order, "createdAt") : decisionAt;
    return core::parseInstantMs(at);
}

QString receiptOrderLabel(const Json& order)
{
    const QString code = core::textAt(order, "displayCode");
    return code.isEmpty() ? core::textAt(order, "id") : code;
}

// Everything one print needs, taken when it starts: the print then runs to its end without
// going back to the service or the workspace, which may both be gone by then.
struct ReceiptPrinting::Job {
    QString printerName;
    // Empty at first for an order print, which takes its settings before the order is read, and
    // filled in just before printing.
    ReceiptLines lines;
    QString jobName;
    // None means the restaurant's own count, `restaurantCopies`. Reports and tests set 1 here, so
    // a restaurant set to 3 copies still gets a single test receipt.
    std::optional<int> copies;
    int restaurantCopies = 1;
    ReceiptPaperMode paperMode = ReceiptPaperMode::automatic;
    ReceiptWidthMode widthMode = ReceiptWidthMode::normal;
    ReceiptPageMode pageMode = ReceiptPageMode::receipt;
    ReceiptMethod method = ReceiptMethod::automatic;
    bool dark = false;
    double extraFeedMm = 0;
    double topFeedMm = 0;
    // Names the restaurant in the path of the failure report; when it is empty, no report is sent.
    QString restaurantId;
    // A guarded pointer, because the client may be destroyed while the print runs. The print
    // itself does not need it, only the failure report does.
    QPointer<cloud::Api> api;
};

// Copies the restaurant's id and record at once, so settings can be answered from the copies when
// the workspace is no longer live. Listening begins only with `start`.
ReceiptPrinting::ReceiptPrinting(cloud::Workspace& workspace, core::Preferences& preferences, FailureReporter onFailure, QObject* parent)
    : QObject(parent)
    , m_workspace(&workspace)
    , m_preferences(preferences)
    , m_onFailure(std::move(onFailure))
    , m_api(&workspace.api())
    , m_restaurantId(workspace.restaurantId())
    , m_restaurant(workspace.restaurant().raw)
{
}

ReceiptPrinting::~ReceiptPrinting()
{
    // May follow an explicit `dispose`: the second call finds no connections and no hook left and
    // changes nothing.
    dispose();
}

void ReceiptPrinting::start()
{
    // A second call does nothing, and a disposed service cannot be started again.
    if (m_started || m_disposed)
        return;
    cloud::Workspace* workspace = liveWorkspace();
    if (!workspace)
        return;
    // Set before the first call of `changed`, which returns at once while this is false and would
    // then miss its first look at the orders.
    m_started = true;
    // New orders to print, and the restaurant whose settings say whether to.
    m_listening = cloud::connectParts(*workspace, {&cloud::Workspace::restaurantChanged, &cloud::Workspace::ordersChanged}, this,
                                      &ReceiptPrinting::changed);
    // Orders waiting to print when the user signs out are still printed afterwards: they are
    // read while the session stands, since the cloud answers no one once it has closed.
    if (m_api) {
        // The hook holds a guarded pointer, not `this`, so a call that comes after the service is
        // destroyed finds null and returns.
        const QPointer<ReceiptPrinting> self(this);
        m_logoutHook = m_api->addLogoutHook([self] { return readQueueAhead(self); });
    }
    // The first look: with `m_seen` still unset, it records the printable orders and queues none.
    changed();
}

void ReceiptPrinting::dispose()
{
    if (m_started) {
        for (const QMetaObject::Connection& connection : std::as_const(m_listening))
            disconnect(connection);
        m_listening.clear();
    }
    if (m_logoutHook && m_api)
        m_api->removeLogoutHook(*m_logoutHook);
    m_logoutHook.reset();
    m_started = false;
    // From here `liveWorkspace` answers null and settings come from the stored record. The queue
    // is deliberately not cleared, since a running drain still works through it.
    m_disposed = true;
}

void ReceiptPrinting::release(ReceiptPrinting* service)
{
    if (!service)
        return;
    service->dispose();
    // With no drain under way nothing else will delete the service, so it goes now. In either case
    // the caller must not use the pointer afterwards.
    if (!service->m_draining) {
        delete service;
        return;
    }
    // The queue is printed to its end after the session: the cloud client, which outlives
    // every session, holds the service until then, and the drain lets it go.
    service->m_released = true;
    // As a child of the client the service is deleted with it, should the client go first; the
    // drain then finds its guarded pointer null and stops. Otherwise `finish` in `drain` sees
    // `m_released` and deletes the service.
    service->setParent(service->m_api.data());
}

Json ReceiptPrinting::restaurantRecord() const
{
    if (const cloud::Workspace* workspace = liveWorkspace())
        return workspace->restaurant().raw;
    return m_restaurant;
}

// Null as soon as the service or the workspace is disposed, even while the workspace object still
// exists. Callers must handle null, usually by falling back to `m_restaurantId` and
// `m_restaurant`.
cloud::Workspace* ReceiptPrinting::liveWorkspace() const
{
    if (m_disposed || !m_workspace || m_workspace->disposed())
        return nullptr;
    return m_workspace.data();
}

ReceiptPreferences ReceiptPrinting::preferences() const
{
    core::Preferences* store = &m_preferences;
    // The lambda captures the store rather than the service, so it depends on the life of the
    // store alone.
    return ReceiptPreferences([store](const QString& key) { return store->value(key); });
}

ReceiptSettings ReceiptPrinting::settings() const
{
    return ReceiptSettings::of(restaurantRecord());
}

void ReceiptPrinting::setPrinter(const std::optional<QString>& name)
{
    // An empty name means no printer, just as none does: the key is removed instead of storing an
    // empty text.
    if (!name || name->isEmpty())
        m_preferences.remove(ReceiptPreferences::kPrinter);
    else
        m_preferences.setValue(ReceiptPreferences::kPrinter, *name);
}

void ReceiptPrinting::setPaperMode(ReceiptPaperMode mode)
{
    m_preferences.setValue(ReceiptPreferences::kPaper, storedText(mode));
}

void ReceiptPrinting::setWidthMode(ReceiptWidthMode mode)
{
    m_preferences.setValue(ReceiptPreferences::kWidth, storedText(mode));
}

void ReceiptPrinting::setPageMode(ReceiptPageMode mode)
{
    m_preferences.setValue(ReceiptPreferences::kPageMode, storedText(mode));
}

void ReceiptPrinting::setMethod(ReceiptMethod method)
{
    m_preferences.setValue(ReceiptPreferences::kMethod, storedText(method));
}

void ReceiptPrinting::setDark(bool dark)
{
    m_preferences.setValue(ReceiptPreferences::kDark, dark);
}

void ReceiptPrinting::setExtend(bool extend)
{
    m_preferences.setValue(ReceiptPreferences::kExtend, extend);
}

QString ReceiptPrinting::printedKey(const QString& restaurantId)
{
    // The restaurant's id is part of the key, so two restaurants used on one computer keep
    // separate memories.
    return QStringLiteral("receipt.printed.") + restaurantId;
}

QMap<QString, qint64> ReceiptPrinting::printed() const
{
    QMap<QString, qint64> memory;
    const QString text = m_preferences.value(printedKey(m_restaurantId), QStringLiteral("{}")).toString();
    const Json value = core::parseJson(text.toStdString());
    // A stored value that is not an object counts as an empty memory, and below, an entry whose
    // time is not an integer is skipped without losing the others.
    if (!value.is_object())
        return memory;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.value().is_number_integer())
            memory.insert(QString::fromStdString(it.key()), it.value().get<qint64>());
    }
    return memory;
}

void ReceiptPrinting::remember(const QString& orderId)
{
    const qint64 now = core::Clock::current().nowMs();
    QMap<QString, qint64> memory = printed();
    for (auto it = memory.begin(); it != memory.end();) {
        // Drops entries older than 48 hours (172,800,000 ms) so the stored text does not grow
        // without end; one of exactly that age stays. The span must remain well above the
        // 30-minute print window, or an order could be forgotten while it may still be queued.
        if (it.value() < now - kMemoryMs)
            it = memory.erase(it);
        else
            ++it;
    }
    memory.insert(orderId, now);
    Json object = Json::object();
    for (auto it = memory.cbegin(); it != memory.cend(); ++it)
        object[it.key().toStdString()] = it.value();
    m_preferences.setValue(printedKey(m_restaurantId), QString::fromStdString(object.dump()));
}

void ReceiptPrinting::changed()
{
    const cloud::Workspace* workspace = liveWorkspace();
    if (!workspace || !m_started)
        return;
    // Until the restaurant is loaded nothing is recorded, so `m_seen` stays unset and the first
    // call with loaded data becomes the baseline.
    if (!workspace->restaurant().loaded() || workspace->restaurantId().isEmpty())
        return;
    // Refreshed on each pass that gets this far, so prints that outlive the workspace use the
    // latest id and settings.
    m_restaurantId = workspace->restaurantId();
    m_restaurant = workspace->restaurant().raw;

    const std::vector<cloud::Order>& orders = workspace->orders();
    // Points into the workspace's own list. The pointers are used only within this call, which
    // never suspends; what the queue needs is copied.
    std::vector<const cloud::Order*> collected;
    QSet<QString> present;
    for (const cloud::Order& order : orders) {
        present.insert(order.id);
        if (receiptPrintable(order.raw))
            collected.push_back(&order);
    }
    // Unset means no look has been taken yet, which differs from an empty set: after a first look
    // without printable orders, the next one that appears is new and may print.
    const std::optional<QSet<QString>> previous = m_seen;
    QSet<QString> seen = previous.value_or(QSet<QString> {});
    for (const cloud::Order* order : collected)
        seen.insert(order->id);
    // Forgets orders that left the workspace, keeping the set no larger than its list. One that is
    // still present but no longer printable stays, so it does not count as new when it becomes
    // printable again.
    for (auto it = seen.begin(); it != seen.end();) {
        if (present.contains(*it))
            ++it;
        else
            it = seen.erase(it);
    }
    m_seen = seen;
    // Orders that are printable when the service starts were decided before: never printed here.
    if (!previous)
        return;
    // Tested after `m_seen` is stored: orders that arrive while automatic printing is off or no
    // printer is chosen count as seen, and switching it on later does not print them all.
    if (!settings().autoPrint || !printer())
        return;

    const QMap<QString, qint64> memory = printed();
    const qint64 now = core::Clock::current().nowMs();
    bool queued = false;
    for (const cloud::Order* order : collected) {
        const QString& id = order->id;
        if (previous->contains(id) || memory.contains(id))
            continue;
        const std::optional<qint64> at = receiptPrintableAtMs(order->raw);
        // The window is 30 minutes to either side of now, which also allows for an instant ahead
        // of this computer's clock. A difference of exactly 1,800,000 ms still prints, 31 minutes
        // does not. An order passed over here is already in `m_seen`, so later passes skip it
        // while it stays in the workspace.
        if (!at || std::llabs(*at - now) > kPrintWindowMs)
            continue;
        // An order that left the workspace and came back while waiting is new to `m_seen` and not
        // yet in the memory, so the queue itself must be searched to avoid a second entry.
        const bool already = std::any_of(m_queue.begin(), m_queue.end(), [&](const auto& pair) { return pair.first == id; });
        if (already)
            continue;
        m_queue.emplace_back(id, receiptOrderLabel(order->raw));
        queued = true;
    }
    // A running drain tests the queue again after each order and picks up the new entries itself;
    // a second one would print alongside it.
    if (queued && !m_draining)
        core::fireAndForget(drain(QPointer<ReceiptPrinting>(this)), QStringLiteral("receipt queue"));
}

QCoro::Task<void> ReceiptPrinting::drain(QPointer<ReceiptPrinting> self)
{
    // Only one drain runs at a time, which keeps the prints in queue order.
    if (!self || self->m_draining)
        co_return;
    self->m_draining = true;
    // Has to run on both ways out. If `m_draining` stayed set, no later order would start a drain
    // and a released service would never be deleted.
    const auto finish = [&self] {
        if (!self)
            return;
        self->m_draining = false;
        if (self->m_released)
            self->deleteLater();
    };
    try {
        // Also after dispose: an order taken for printing is remembered as printed, so one left
        // in the queue would never print, not even after the next sign-in.
        while (self && !self->m_queue.empty()) {
            // Copies the pair, because the next line erases the entry and a reference to it would
            // dangle.
            const auto [id, label] = self->m_queue.front();
            self->m_queue.erase(self->m_queue.begin());
            // Reads the stored memory anew for each order, so an id recorded after it was queued
            // is not printed again.
            if (self->printed().contains(id))
                continue;
            self->remember(id); // first, so a failed print is never tried again
            // The failure is kept and handled after the catch, so one order that cannot be printed
            // does not stop those behind it.
            std::exception_ptr failure;
            try {
                auto print = printQueued(self, id, label);
                co_await std::move(print);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure)
                continue;
            // With the session gone there is no one to tell: the failure is logged (and reported
            // to the cloud by the print when it got that far).
            const QString message = core::reportFailure(u"order receipt print", failure);
            if (self && !self->m_disposed && self->m_onFailure)
                self->m_onFailure(QStringLiteral("Sipariş #") + label + QStringLiteral(" fişi yazdırılamadı: ") + message);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// The first caller starts the read and later ones share its result, so the sign-out and the drain
// do not request the same order twice. `printQueued` removes the entry once it has the outcome.
core::SharedResult<ReceiptLines> ReceiptPrinting::linesOf(const QString& orderId)
{
    if (const auto found = m_reading.constFind(orderId); found != m_reading.constEnd())
        return *found;
    auto reading = core::SharedResult<ReceiptLines>::start(orderLines(orderId));
    m_reading.insert(orderId, reading);
    return reading;
}

QCoro::Task<void> ReceiptPrinting::readQueueAhead(QPointer<ReceiptPrinting> self)
{
    if (!self)
        co_return;
    // The queued orders and the one in hand, if its read is still under way.
    for (const auto& [id, label] : self->m_queue)
        (void)self->linesOf(id);
    // Starts all reads before waiting for one, so they run side by side. The list is a copy
    // because `printQueued` may remove entries from `m_reading`, or the service may go, during the
    // waits below.
    const QList<core::SharedResult<ReceiptLines>> reads = self->m_reading.values();
    for (const core::SharedResult<ReceiptLines>& read : reads) {
        try {
            co_await read;
        } catch (...) {
            // The drain meets the same failure when it takes the order, and tells it then.
            core::logDroppedFailure(u"receipt read before sign-out");
        }
    }
}

QCoro::Task<void> ReceiptPrinting::printQueued(QPointer<ReceiptPrinting> self, QString orderId, QString label)
{
    if (!self)
        co_return;
    const std::optional<QString> printerName = self->printer();
    if (!printerName)
        throw ReceiptPrintException(kNoPrinterForOrders);
    // As a print on demand: the job's settings are taken now, the order's lines when read.
    Job job = self->jobFor(*printerName, {}, QStringLiteral("Fiş #") + label, std::nullopt);
    const core::SharedResult<ReceiptLines> reading = self->linesOf(orderId);
    // Held back so the entry is removed after a failure as well as a success; a later read of the
    // same order then asks the cloud afresh.
    std::exception_ptr failure;
    try {
        job.lines = co_await reading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->m_reading.remove(orderId);
    if (failure)
        std::rethrow_exception(failure);
    // From here on only the job is used, so the print no longer depends on the service.
    auto printing = printHere(std::move(job));
    co_await std::move(printing);
}

// Must be called before the first wait, while the service certainly exists. `copies` is passed on
// as given: none lets an order use the restaurant's count, a number overrides it.
ReceiptPrinting::Job ReceiptPrinting::jobFor(QString printerName, ReceiptLines lines, QString jobName, std::optional<int> copies) const
{
    const ReceiptPreferences prefs = preferences();
    Job job;
    job.printerName = std::move(printerName);
    job.lines = std::move(lines);
    job.jobName = std::move(jobName);
    job.copies = copies;
    job.restaurantCopies = settings().copies;
    job.paperMode = prefs.paperMode();
    job.widthMode = prefs.widthMode();
    job.pageMode = prefs.pageMode();
    job.method = prefs.method();
    job.dark = prefs.dark();
    job.extraFeedMm = prefs.extraFeedMm();
    job.topFeedMm = prefs.topFeedMm();
    const cloud::Workspace* workspace = liveWorkspace();
    job.restaurantId = workspace ? workspace->restaurantId() : m_restaurantId;
    job.api = m_api;
    return job;
}

// Goes past the queue and neither reads nor writes the printed-order memory, so an order can be
// printed on demand as often as wanted.
QCoro::Task<void> ReceiptPrinting::printOrder(QString orderId, std::optional<QString> label)
{
    const std::optional<QString> printerName = printer();
    if (!printerName)
        throw ReceiptPrintException(kNoPrinterForOrders);
    // The job's settings are taken now: a print in hand ends as it began, even when the
    // service or the workspace goes away while the order is read.
    Job job = jobFor(*printerName, {}, QStringLiteral("Fiş #") + label.value_or(orderId), std::nullopt);
    auto reading = orderLines(orderId);
    job.lines = co_await std::move(reading);
    auto printing = printHere(std::move(job));
    co_await std::move(printing);
}

QCoro::Task<void> ReceiptPrinting::printReport(ReceiptLines lines, QString jobName)
{
    const std::optional<QString> printerName = printer();
    if (!printerName)
        throw ReceiptPrintException(kNoPrinterForOrders);
    // One copy, whatever the restaurant's setting for orders.
    Job job = jobFor(*printerName, std::move(lines), std::move(jobName), 1);
    auto printing = printHere(std::move(job));
    co_await std::move(printing);
}

QCoro::Task<void> ReceiptPrinting::printTest(bool longReceipt)
{
    const std::optional<QString> printerName = printer();
    if (!printerName)
        throw ReceiptPrintException(kNoPrinterForTests);
    // Both sets of lines are made without asking the cloud, so a test print does not depend on the
    // connection.
    Job job = longReceipt ? jobFor(*printerName, longTestLines(), QStringLiteral("Uzun deneme fişi"), 1)
                          : jobFor(*printerName, sampleLines(), QStringLiteral("Deneme fişi"), 1);
    auto printing = printHere(std::move(job));
    co_await std::move(printing);
}

QCoro::Task<ReceiptLines> ReceiptPrinting::orderLines(QString orderId)
{
    // What is needed from the service is copied before the first wait; after it only the guarded
    // pointers may be used, since the service can be destroyed meanwhile.
    QPointer<ReceiptPrinting> self(this);
    QPointer<cloud::Api> api = m_api;
    const cloud::Workspace* atStart = liveWorkspace();
    const QString restaurantId = atStart ? atStart->restaurantId() : m_restaurantId;
    const Json restaurant = restaurantRecord();
    if (!api)
        throw ReceiptPrintException(core::apiText::somethingWrong);
    const QString path = QStringLiteral("/orders/") + domain::encodeUriComponent(orderId);
    auto reading = api->request(path);
    const Json order = core::obj(co_await std::move(reading));
    // Compared with the restaurant at the start of the read, so a receipt is never made from an
    // order that belongs to another one.
    if (core::textAt(order, "restaurantId") != restaurantId)
        throw ReceiptPrintException(QStringLiteral("Sipariş restoranınızla eşleşmiyor."));

    std::optional<Json> summary;
    if (api) {
        try {
            auto summaryReading = api->request(path + QStringLiteral("/customer-summary"));
            Json answer = core::obj(co_await std::move(summaryReading));
            // An answer for a different order is ignored, and the name and phone then come from
            // the workspace as if there were no summary.
            if (core::textAt(answer, "orderId") == core::textAt(order, "id"))
                summary = std::move(answer);
        } catch (...) {
            // The summary is optional: the workspace's customer stands in for it.
            core::logDroppedFailure(u"customer summary read");
        }
    }
    const ReceiptSettings settings = ReceiptSettings::of(restaurant);
    Json connections = Json::array();
    // The connections are needed only for a header that shows the platform's name, and a manual
    // order has no platform; in other cases the request is spared and an empty list is passed.
    if (self && settings.header == ReceiptSettings::kPlatformName && !manualOrder(order)) {
        auto reading2 = self->connections();
        connections = co_await std::move(reading2);
    }
    // Only a live workspace is asked for the saved customer; a disposed one is never touched.
    const cloud::Workspace* workspace = self ? self->liveWorkspace() : nullptr;
    const QString header = receiptHeader(connections, order, restaurant, settings);

    QString name;
    QString phone;
    // The summary wins as a whole: an empty phone in it is not filled from the workspace. With
    // neither source both texts stay empty.
    if (summary) {
        name = core::textAt(*summary, "fullName");
        phone = core::textAt(*summary, "phone");
    } else if (workspace) {
        name = workspace->customerName(order);
        if (const std::optional<cloud::Customer> customer = workspace->customer(order))
            phone = customer->phone;
    }
    co_return orderReceipt(name, phone, header, order, settings.showDistance, settings.showTiming);
}

ReceiptLines ReceiptPrinting::sampleLines() const
{
    const Json restaurant = restaurantRecord();
    const ReceiptSettings settings = ReceiptSettings::of(restaurant);
    const Json order = sampleReceiptOrder();
    // The sample never reads the cloud: the cached connections or none.
    const Json connections = m_connections.value_or(Json::array());
    const QString header = receiptHeader(connections, order, restaurant, settings);
    return orderReceipt(kSampleCustomerName, kSampleCustomerPhone, header, order, settings.showDistance, settings.showTiming);
}

ReceiptLines ReceiptPrinting::longTestLines() const
{
    const QString name = core::textAt(restaurantRecord(), "name");
    // A restaurant record without a name still gives the test receipt a heading.
    return longTestReceiptLines(name.isEmpty() ? QStringLiteral("Divavuda") : name);
}

QCoro::Task<ReceiptLayout> ReceiptPrinting::layout(QString printerName)
{
    const ReceiptPreferences prefs = preferences();
    auto computing = layoutWith(printerName, prefs.paperMode(), prefs.widthMode(), prefs.method());
    co_return co_await std::move(computing);
}

QCoro::Task<Json> ReceiptPrinting::connections()
{
    QPointer<ReceiptPrinting> self(this);
    const qint64 now = core::Clock::current().nowMs();
    // Answers from the cache while it is under 300,000 ms old. Both the list and its time must be
    // set, because the fallback below stores an empty list without a time.
    if (m_connections && m_connectionsAtMs && now - *m_connectionsAtMs < kConnectionsFreshMs)
        co_return *m_connections;
    const cloud::Workspace* workspace = liveWorkspace();
    QPointer<cloud::Api> api = m_api;
    std::optional<Json> fresh;
    if (workspace && api) {
        const QString path = workspace->integrationRoot() + QStringLiteral("/connections");
        try {
            auto reading = api->request(path);
            const Json answer = co_await std::move(reading);
            Json list = Json::array();
            for (const Json& row : core::rows(answer))
                list.push_back(row);
            fresh = std::move(list);
        } catch (...) {
            // Falls back to the cached list below; the time stays, so the next call tries again.
            core::logDroppedFailure(u"marketplace connections read");
        }
    }
    // The service went away during the request: the answer is returned without touching its
    // members.
    if (!self)
        co_return fresh.value_or(Json::array());
    if (fresh) {
        self->m_connections = fresh;
        // Read again rather than taken from `now`, so the five minutes count from the arrival of
        // the answer and not from the request.
        self->m_connectionsAtMs = core::Clock::current().nowMs();
        co_return *fresh;
    }
    // Reached when no request was made or it failed. An older list is returned whatever its age,
    // and an empty one if there has been none.
    if (!self->m_connections)
        self->m_connections = Json::array();
    co_return *self->m_connections;
}

QCoro::Task<void> ReceiptPrinting::printHere(Job job)
{
    std::exception_ptr failure;
    try {
        // The print gets a copy because the original is still needed for the report if it fails.
        Job copy = job;
        auto once = printHereOnce(std::move(copy));
        co_await std::move(once);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Reported without waiting; the report never fails the print a second time.
        core::fireAndForget(reportFailure(std::move(job), failure), QStringLiteral("receipt failure report"));
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ReceiptPrinting::printHereOnce(Job job)
{
    auto computing = layoutWith(job.printerName, job.paperMode, job.widthMode, job.method);
    const ReceiptLayout layout = co_await std::move(computing);
    // The job's own count comes first: a report with 1 prints once where the restaurant is set to
    // 3, while an order without a count prints 3.
    const int copies = job.copies.value_or(job.restaurantCopies);
    RenderedReceipt rendered;
    try {
        rendered = renderReceiptBands(job.lines, job.dark, layout.marginPx, layout.paper, layout.widthPx, layout.dpi, job.extraFeedMm, job.topFeedMm);
    } catch (const ReceiptRenderError&) {
        // Turned into the exception type that callers of a print expect, with a message fit to
        // show the user.
        throw ReceiptPrintException(QStringLiteral("Fiş görüntüsü hazırlanamadı."));
    }
    // Paper cut to the receipt's length suits rolls only: a width of 80 mm gives true, while 210
    // mm or an unknown width gives false and leaves the driver its own paper.
    const bool customPaper = layout.paperMm && *layout.paperMm <= 90;
    std::exception_ptr failure;
    try {
        // The method comes from the layout, not from the job, since the job's may be `automatic`;
        // by now the layout has settled on raw or driver.
        auto printing = printReceiptImages(job.printerName, rendered, copies, job.dark, job.jobName,
                                           layout.raw ? ReceiptMethod::raw : ReceiptMethod::driver, layout.dpi, job.pageMode, layout.paper,
                                           customPaper);
        co_await std::move(printing);
    } catch (...) {
        failure = std::current_exception();
    }
    // `printReceiptImages` leaves the receipt to its caller, so it is disposed of here after
    // success and failure alike, before the failure is thrown on.
    rendered.dispose();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ReceiptPrinting::reportFailure(Job job, std::exception_ptr error)
{
    try {
        if (job.restaurantId.isEmpty() || !job.api)
            co_return;
        const QString path = QStringLiteral("/restaurants/") + job.restaurantId + QStringLiteral("/receipt-print-failures");
        // Taken, like the path above, before the job is moved away in the next line, and tested
        // again after the wait.
        QPointer<cloud::Api> api = job.api;
        auto building = buildFailureReport(std::move(job), error);
        Json report = co_await std::move(building);
        if (!api)
            co_return;
        auto posting = api->request(path, QStringLiteral("POST"), std::optional<Json>(std::move(report)));
        co_await std::move(posting);
    } catch (...) {
        // A failed report is dropped: it must never become a failure of its own.
        core::logDroppedFailure(u"print failure report");
    }
}

// Builds the same report that a failed print sends, without sending it.
QCoro::Task<Json> ReceiptPrinting::failureReport(std::exception_ptr error, QString printerName, QString jobName, std::optional<int> copies)
{
    Job job = jobFor(std::move(printerName), {}, std::move(jobName), copies);
    auto building = buildFailureReport(std::move(job), error);
    co_return co_await std::move(building);
}

QCoro::Task<Json> ReceiptPrinting::buildFailureReport(Job job, std::exception_ptr error)
{
    std::optional<ReceiptLayout> layout;
    // The layout is an extra. A printer that just failed may not answer here either, and the
    // report then goes out without driver, dpi and width.
    if (!job.printerName.isEmpty()) {
        try {
            auto computing = layoutWith(job.printerName, job.paperMode, job.widthMode, job.method);
            layout = co_await std::move(computing);
        } catch (...) {
            core::logDroppedFailure(u"receipt layout of a failure report");
            layout.reset();
        }
    }

    QString message;
    std::optional<QString> detail;
    try {
        // Thrown again only to sort it by type. The two specific types stand before
        // `std::exception` so their own message, and the detail of a print failure, are used.
        std::rethrow_exception(error);
    } catch (const ReceiptPrintException& e) {
        message = e.message();
        detail = e.detail();
    } catch (const core::ApiException& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message.clear();
    }
    // A message of blanks alone counts as none, so the report always says something.
    if (message.trimmed().isEmpty())
        message = QStringLiteral("Bilinmeyen hata");

    Json report = Json::object();
    report["message"] = cut(message, 300).toStdString();
    if (detail)
        report["detail"] = cut(*detail, 1000).toStdString();
    report["job"] = cut(job.jobName, 120).toStdString();
    // Must match the prefix that `printOrder` and `printQueued` put in the job name. "Fiş #A12"
    // gives "A12"; a report's or test's name, or the bare prefix, adds no field.
    const QString orderPrefix = QStringLiteral("Fiş #");
    if (job.jobName.startsWith(orderPrefix) && job.jobName.size() > orderPrefix.size())
        report["orderId"] = cut(job.jobName.mid(orderPrefix.size()), 64).toStdString();
    if (!job.printerName.isEmpty())
        report["printer"] = cut(job.printerName, 200).toStdString();
    if (layout && layout->driver)
        report["driver"] = cut(*layout->driver, 200).toStdString();
    // Without a layout this says "driver", as it also does for any layout that is not raw.
    report["method"] = layout && layout->raw ? "raw" : "driver";
    // Keeps what follows the last dot, so a text such as "Mode.receipt" becomes "receipt"; a text
    // without a dot is kept whole.
    report["pageMode"] = enumText(job.pageMode).section(QLatin1Char('.'), -1).toStdString();
    report["paper"] = enumText(job.paperMode).section(QLatin1Char('.'), -1).toStdString();
    if (layout) {
        report["dpi"] = double(layout->dpi);
        report["widthPx"] = layout->widthPx;
    }
    // The count asked for, held within 1..10. Printing itself uses 1..5, so a request for 7 is
    // reported as 7 although fewer are printed.
    report["copies"] = std::clamp(job.copies.value_or(job.restaurantCopies), 1, 10);
    report["dark"] = job.dark;
    // The platform this program really runs on, so support sees Linux reports as such.
    report["platform"] = platform::hostOsName(platform::hostOs()).toStdString();
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        report["appVersion"] = cut(version, 40).toStdString();
    co_return report;
}

} // namespace printing
