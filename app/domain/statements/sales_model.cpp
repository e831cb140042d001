/*
 * Keeps a sales tab's orders in step with its selection by tagging what arrives with a text key.
 * The key combines restaurant, query and a counter, so a changed filter, a refresh or an order
 * event makes older data stop counting as current without clearing it. Requests run as coroutines
 * that carry the key they started with, and their answer is taken into the model only if that key
 * still matches. The first page comes with the summary and must be accepted before further pages
 * can be asked for; those go into a separate store that drops repeated ids, and both are read as
 * one list.
 */
#include "domain/statements/sales_model.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/reported_failure.h"
#include "base/timer.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/statement_words.h"

#include <algorithm>

namespace domain {

// --- SalesOrderPages ---------------------------------------------------------------------------

std::string salesOrderId(const Json& row)
{
    if (!row.is_object())
        return {};
    const auto it = row.find("id");
    if (it == row.end() || it->is_null())
        return {};
    // A numeric id 42 is written as the text "42", so string and number ids share one set. A
    // missing or null id gives an empty text, which the callers treat as "cannot be compared".
    return it->is_string() ? it->get_ref<const std::string&>() : it->dump();
}

// The counters go with the rows, since nextOffset() and moreAvailable() rely on them as soon as
// the key matches; a leftover m_fetched would skip orders of the new key.
void SalesOrderPages::startKey(const QString& key)
{
    m_key = key;
    m_rows.clear();
    m_ids.clear();
    m_fetched = 0;
    m_total.reset();
    m_exhausted = false;
}

// m_fetched keeps its value here: offsets count the rows the server handed out, not the rows still
// held.
void SalesOrderPages::dropIds(const SalesOrderIds& ids)
{
    // The ids are forgotten as their rows are found: the rows moved to the end are left empty.
    const auto gone = std::remove_if(m_rows.begin(), m_rows.end(), [&](const Json& row) {
        const std::string id = salesOrderId(row);
        if (id.empty() || ids.count(id) == 0)
            return false;
        m_ids.erase(id);
        return true;
    });
    m_rows.erase(gone, m_rows.end());
}

int SalesOrderPages::append(Json&& answer, const SalesOrderIds& shownIds)
{
    if (!answer.is_object())
        return 0;
    const auto orders = answer.find("orders");
    if (orders == answer.end() || !orders->is_object())
        return 0;
    if (const auto total = orders->find("total"); total != orders->end())
        m_total = core::integer(*total);
    const auto items = orders->find("items");
    if (items == orders->end() || !items->is_array() || items->empty()) {
        // Without this flag a total larger than what the server really returns would keep
        // moreAvailable() true, and the same offset could be asked for again and again.
        m_exhausted = true;
        return 0;
    }
    // Counted before repeats are dropped: a page of 20 with 3 known rows adds 17 to the list but
    // moves the next offset by 20.
    m_fetched += qint64(items->size());
    int added = 0;
    m_rows.reserve(m_rows.size() + items->size());
    for (Json& item : *items) {
        if (!item.is_object())
            continue;
        std::string id = salesOrderId(item);
        // Rows without an id cannot be matched and are kept. The first page is checked first, so
        // its ids do not enter m_ids, which holds only ids of rows stored here.
        if (!id.empty()) {
            if (shownIds.count(id) > 0 || !m_ids.insert(std::move(id)).second)
                continue;
        }
        m_rows.push_back(std::move(item));
        ++added;
    }
    return added;
}

// --- SalesModel --------------------------------------------------------------------------------

SalesModel::SalesModel(cloud::Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_reloadTimer(new core::Timer(this))
{
    connect(&workspace, &cloud::Workspace::realtimeEvent, this, [this](const Json& event) { onEvent(event); });
    connect(m_reloadTimer, &core::Timer::timeout, this, [this] {
        ++m_reloadCounter;
        keyMoved();
    });
}

SalesModel::~SalesModel() = default;

bool SalesModel::reloadPending() const
{
    return m_reloadTimer->isActive();
}

QString SalesModel::restaurantId() const
{
    return m_workspace.restaurantId();
}

SalesQuery SalesModel::selection() const
{
    SalesQuery query;
    query.paymentGroups = m_paymentGroups;
    query.period = m_period;
    query.sources = m_sources;
    query.custom = m_customRange;
    return query;
}

QString SalesModel::query() const
{
    return salesQuery(selection());
}

QString SalesModel::reloadKey() const
{
    // With restaurant 7, period TODAY and two reloads the text is "7|period=TODAY&…|2".
    return restaurantId() + u'|' + query() + u'|' + QString::number(m_reloadCounter);
}

QString SalesModel::filterWords() const
{
    return salesFilterWords(m_sources, m_paymentGroups);
}

Json SalesModel::excelBody() const
{
    return salesExportBody(restaurantId(), m_period, m_customRange, m_sources, m_paymentGroups);
}

void SalesModel::keyMoved()
{
    Q_EMIT changed();
    Q_EMIT reloadKeyChanged();
}

void SalesModel::setPeriod(const QString& code, std::optional<DayRange> range)
{
    // The key is compared rather than the fields: a range given with a period other than "CUSTOM"
    // is stored but does not enter the query, so it triggers changed() without a reload.
    const QString before = reloadKey();
    m_period = code;
    m_customRange = range;
    if (reloadKey() != before)
        keyMoved();
    else
        Q_EMIT changed();
}

void SalesModel::setSources(QStringList codes)
{
    const QString before = reloadKey();
    m_sources = std::move(codes);
    if (reloadKey() != before)
        keyMoved();
    else
        Q_EMIT changed();
}

void SalesModel::setPaymentGroups(QStringList codes)
{
    const QString before = reloadKey();
    m_paymentGroups = std::move(codes);
    if (reloadKey() != before)
        keyMoved();
    else
        Q_EMIT changed();
}

void SalesModel::setFilters(QStringList sources, QStringList paymentGroups)
{
    const QString before = reloadKey();
    m_sources = std::move(sources);
    m_paymentGroups = std::move(paymentGroups);
    if (reloadKey() != before)
        keyMoved();
    else
        Q_EMIT changed();
}

void SalesModel::refresh()
{
    ++m_reloadCounter;
    keyMoved();
}

void SalesModel::setExporting(bool on)
{
    if (m_exporting == on)
        return;
    m_exporting = on;
    Q_EMIT changed();
}

void SalesModel::setPrintingDayEnd(bool on)
{
    if (m_printingDayEnd == on)
        return;
    m_printingDayEnd = on;
    Q_EMIT changed();
}

void SalesModel::onEvent(const Json& event)
{
    // One reload per burst: later events while it is pending neither restart nor add one.
    if (!core::textAt(event, "type").startsWith(QStringLiteral("order.")) || m_reloadTimer->isActive())
        return;
    // Order events at 0, 2 and 4 seconds lead to one reload at about 5 seconds; an event at 6
    // seconds starts the next wait.
    m_reloadTimer->startOnce(kOrderEventReloadMs);
}

QCoro::Task<Json> SalesModel::load()
{
    return runLoad(QPointer<SalesModel>(this), QPointer<cloud::Api>(&m_workspace.api()), reloadKey(), salesPath(query()));
}

// Static with parameters by value, because the model or the api may be destroyed during co_await:
// the coroutine frame owns the key and path, and the QPointers turn null. A failed request is not
// caught here and reaches whoever awaits the task.
QCoro::Task<Json> SalesModel::runLoad(QPointer<SalesModel> self, QPointer<cloud::Api> api, QString key, QString path)
{
    if (!api)
        throw core::ApiException(core::apiText::somethingWrong);
    auto request = api->request(path);
    Json answer = co_await std::move(request);
    if (!answer.is_object())
        answer = Json::object();
    if (self && self->reloadKey() == key) {
        self->acceptFirstPage(key, answer);
        self->startPrevious(key, core::objAt(answer, "range"));
    }
    co_return answer;
}

void SalesModel::acceptFirstPage(const QString& key, const Json& summary)
{
    m_firstKey = key;
    const Json orders = core::objAt(summary, "orders");
    m_firstPage = core::rowsAt(orders, "items");
    m_firstTotal = core::integerAt(orders, "total");
    m_firstIds.clear();
    for (const Json& row : m_firstPage) {
        std::string id = salesOrderId(row);
        if (!id.empty())
            m_firstIds.insert(std::move(id));
    }
    // Back at a selection whose further pages are kept: rows that moved into the first page meanwhile
    // are shown there only.
    if (m_extra.key() == key)
        m_extra.dropIds(m_firstIds);
}

void SalesModel::startPrevious(const QString& key, const Json& range)
{
    const QString fromDate = core::textAt(range, "fromDate");
    const QString toDate = core::textAt(range, "toDate");
    if (fromDate.isEmpty() || toDate.isEmpty())
        return;
    const auto previous = salesPreviousRange(m_period, fromDate, toDate);
    if (!previous)
        return;
    SalesQuery query = selection();
    // Given as "CUSTOM" so that salesQuery() writes the two days; the filters stay as chosen, so
    // both periods are compared on the same channels and payment groups. One row is enough, as
    // only the totals are read.
    query.period = QStringLiteral("CUSTOM");
    query.custom.reset();
    query.from = previous->first;
    query.to = previous->second;
    query.limit = 1;
    core::fireAndForget(runPrevious(QPointer<SalesModel>(this), QPointer<cloud::Api>(&m_workspace.api()), key, salesPath(salesQuery(query))),
                        QStringLiteral("sales previous period"));
}

QCoro::Task<> SalesModel::runPrevious(QPointer<SalesModel> self, QPointer<cloud::Api> api, QString key, QString path)
{
    if (!api)
        co_return;
    Json answer;
    try {
        auto request = api->request(path);
        answer = co_await std::move(request);
    } catch (...) {
        // No comparison then: the tile simply shows none.
        core::logDroppedFailure(u"previous sales period");
        co_return;
    }
    if (!self || self->reloadKey() != key)
        co_return;
    self->m_previousGross.insert(key, core::integerAt(core::objAt(answer, "totals"), "grossKurus"));
    Q_EMIT self->previousGrossChanged();
}

std::optional<qint64> SalesModel::previousGross() const
{
    const auto it = m_previousGross.constFind(reloadKey());
    if (it == m_previousGross.constEnd())
        return std::nullopt;
    return *it;
}

// False while the stored first page belongs to another key. The readers below then report no
// orders, though the old rows are still stored.
bool SalesModel::firstPageIsCurrent() const
{
    return !m_firstKey.isEmpty() && m_firstKey == reloadKey();
}

std::vector<Json> SalesModel::shownOrders() const
{
    std::vector<Json> shown;
    shown.reserve(std::size_t(shownOrderCount()));
    visitShownOrders(0, [&shown](const Json& row) { shown.push_back(row); });
    return shown;
}

void SalesModel::visitShownOrders(qint64 start, const std::function<void(const Json&)>& visit) const
{
    if (!firstPageIsCurrent())
        return;
    const qint64 first = qint64(m_firstPage.size());
    const bool extra = m_extra.key() == m_firstKey;
    const qint64 total = first + (extra ? qint64(m_extra.rows().size()) : 0);
    // One index runs over both stores: with 20 first rows, 5 further rows and start 18, it visits
    // first rows 18 and 19, then further rows 0 to 4.
    for (qint64 i = std::max<qint64>(start, 0); i < total; ++i)
        visit(i < first ? m_firstPage[std::size_t(i)] : m_extra.rows()[std::size_t(i - first)]);
}

qint64 SalesModel::shownOrderCount() const
{
    if (!firstPageIsCurrent())
        return 0;
    return qint64(m_firstPage.size()) + (m_extra.key() == m_firstKey ? qint64(m_extra.rows().size()) : 0);
}

qint64 SalesModel::nextOffset() const
{
    if (!firstPageIsCurrent())
        return 0;
    qint64 offset = qint64(m_firstPage.size());
    if (m_extra.key() == m_firstKey)
        offset += m_extra.fetched();
    return offset;
}

bool SalesModel::moreAvailable() const
{
    if (!firstPageIsCurrent())
        return false;
    const bool extraHere = m_extra.key() == m_firstKey;
    if (extraHere && m_extra.exhausted())
        return false;
    const qint64 total = extraHere && m_extra.total() ? *m_extra.total() : m_firstTotal;
    return nextOffset() < total;
}

void SalesModel::loadMore()
{
    if (m_loadingMore || !firstPageIsCurrent())
        return;
    const QString key = reloadKey();
    SalesQuery page = selection();
    page.offset = nextOffset();
    // Set before the coroutine starts, so a second call cannot ask for the same offset.
    m_loadingMore = true;
    Q_EMIT changed();
    core::fireAndForget(runLoadMore(QPointer<SalesModel>(this), QPointer<cloud::Api>(&m_workspace.api()), key, salesPath(salesQuery(page))),
                        QStringLiteral("sales next page"));
}

QCoro::Task<> SalesModel::runLoadMore(QPointer<SalesModel> self, QPointer<cloud::Api> api, QString key, QString path)
{
    Json answer;
    std::optional<QString> failure;
    try {
        if (!api)
            throw core::ApiException(core::apiText::somethingWrong);
        auto request = api->request(path);
        answer = co_await std::move(request);
    } catch (...) {
        failure = core::reportFailure(u"sales next page");
    }
    if (!self)
        co_return;
    if (failure) {
        Q_EMIT self->loadMoreFailed(*failure);
    } else if (self->reloadKey() == key) {
        // The store switches keys only when a page of the new key arrives; until then it holds the
        // old key's rows, which is why the readers compare its key with m_firstKey.
        if (self->m_extra.key() != key)
            self->m_extra.startKey(key);
        self->m_extra.append(std::move(answer), self->m_firstIds);
        Q_EMIT self->ordersAppended();
    }
    // Reached after success, failure and a moved key alike; if one of them skipped it, loadMore()
    // would stay blocked.
    self->m_loadingMore = false;
    Q_EMIT self->changed();
}

} // namespace domain
