/*
 * Loads the sales report of the chosen period and holds the state the page draws. The first
 * follow(), a picked period, a new business day and a reachable hub after a failure all end in
 * load(), which numbers the attempt and starts run() without waiting for it. run() awaits
 * fetchSalesReport(), which tries the hub and then the cloud, and stores the outcome only while
 * its number is still the newest. Observers hear `changed` when a load starts and again when its
 * outcome is stored.
 */
#include "features/pos_reports/reports_model.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/not_reached.h"
#include "base/reported_failure.h"
#include "pos/client/hub_api.h"

namespace features::pos_reports {

QCoro::Task<FetchedReport> fetchSalesReport(ReportRange range, QString today, pos::client::PosStore::HubApiPtr hub,
                                            std::optional<pos::client::PosCloudApi> cloud)
{
    std::optional<pos::PosSalesReport> fallback;
    std::optional<QString> hubMessage;
    if (range.from == range.to && hub) {
        try {
            auto asking = hub->salesReport(range.from);
            pos::PosSalesReport report = co_await std::move(asking);
            // An empty hub report is final only for today. For an earlier day it waits as the
            // fallback while the cloud is asked: any cloud report wins over it, and it is returned
            // only when the cloud gives none.
            if (!reportIsEmpty(report) || range.from == today)
                co_return FetchedReport {std::move(report), ReportSource::hub};
            fallback = std::move(report);
        } catch (const core::ApiException& error) {
            // The hub's own answer (a refusal, a fault, more than can be read) is its message;
            // only a hub not reached reads as away.
            if (!core::isNotReached(error))
                hubMessage = error.message();
        }
        // Anything else is a fault here, not a hub that is away: it goes to the caller as it is,
        // and the cloud is not asked in its place.
    }

    std::optional<core::ApiException> cloudError;
    if (cloud) {
        try {
            auto asking = cloud->salesReport(range.from, range.to);
            pos::PosSalesReport report = co_await std::move(asking);
            co_return FetchedReport {std::move(report), ReportSource::cloud};
        } catch (const core::ApiException& error) {
            cloudError = error;
        }
    }

    if (fallback)
        co_return FetchedReport {std::move(*fallback), ReportSource::hub};
    // A cloud that was reached but refused ends the search here. If the hub had refused too, its
    // message is the one shown.
    if (cloudError && !core::isNotReached(*cloudError))
        throw ReportUnavailable(hubMessage.value_or(cloudError->message()));
    // From here on the cloud was not reached or there is no client for it. The hub is never asked
    // for several days, so only the internet could have answered.
    if (reportRangeDays(range) > 1)
        throw ReportUnavailable(reportText::rangeNeedsInternet);
    if (!hubMessage)
        throw ReportUnavailable(reportText::nothingReachable);
    throw ReportUnavailable(*hubMessage);
}

ReportsModel::ReportsModel(CloudSource cloud, QObject* parent)
    : QObject(parent)
    , m_cloudSource(std::move(cloud))
{
}

void ReportsModel::follow(pos::client::PosStore* store)
{
    if (store != m_store) {
        disconnect(m_storeConnection);
        m_store = store;
        if (store)
            m_storeConnection = connect(store, &pos::client::PosStore::changed, this, &ReportsModel::onStoreChanged);
    }
    if (!m_started) {
        m_started = true;
        m_lastToday = businessToday();
        load();
    }
}

QString ReportsModel::businessToday() const
{
    if (m_store && m_store->openBusinessDate())
        return *m_store->openBusinessDate();
    // Without an open business date the day comes from the clock, the hub's own if there is a
    // store, with 4 as the start hour until a configuration is there.
    const QDateTime now = m_store ? m_store->hubNow() : core::Clock::current().now();
    const int startHour = m_store && m_store->config() ? int(m_store->config()->settings.businessDayStartHour) : 4;
    return reportToday(now, startHour);
}

ReportRange ReportsModel::currentRange() const
{
    return reportRangeOf(m_period, businessToday(), m_customRange);
}

QString ReportsModel::caption() const
{
    // While another period loads, the caption keeps naming the range of the figures still on
    // screen.
    const ReportRange range = m_shownRange.value_or(currentRange());
    QString text = reportRangeText(range.from, range.to);
    if (m_source)
        text += QStringLiteral(" · ") + reportSourceLabel(*m_source);
    return text;
}

void ReportsModel::choose(ReportPeriod period)
{
    if (period == ReportPeriod::custom)
        return;
    m_period = period;
    load();
}

bool ReportsModel::acceptCustom(const ReportRange& range)
{
    if (reportRangeDays(range) > 31 || reportRangeDays(range) < 1)
        return false;
    m_customRange = range;
    m_period = ReportPeriod::custom;
    load();
    return true;
}

bool ReportsModel::hubReachable() const
{
    return m_store && m_store->hubApi() && m_store->dataSource() == pos::client::PosDataSource::hub;
}

void ReportsModel::load()
{
    // Read once and handed on, so the range and the hub's "is it today" test agree even if the
    // business day turns during the load.
    const QString today = businessToday();
    const ReportRange range = reportRangeOf(m_period, today, m_customRange);
    const qint64 seq = ++m_loadSeq;
    m_loading = true;
    m_error.reset();
    // The source is asked again at each load until it gives a client, which is then kept.
    if (!m_cloud && m_cloudSource)
        m_cloud = m_cloudSource();
    pos::client::PosStore::HubApiPtr hub = hubReachable() ? m_store->hubApi() : nullptr;
    Q_EMIT changed();
    core::fireAndForget(run(QPointer<ReportsModel>(this), seq, range, today, std::move(hub), m_cloud), QStringLiteral("sales report"));
}

QCoro::Task<void> ReportsModel::run(QPointer<ReportsModel> self, qint64 seq, ReportRange range, QString today, pos::client::PosStore::HubApiPtr hub,
                                    std::optional<pos::client::PosCloudApi> cloud)
{
    std::optional<FetchedReport> fetched;
    std::optional<QString> failure;
    try {
        auto fetching = fetchSalesReport(range, today, std::move(hub), std::move(cloud));
        fetched = co_await std::move(fetching);
    } catch (const ReportUnavailable& unavailable) {
        failure = unavailable.message;
    } catch (...) {
        failure = core::reportFailure(u"sales report");
    }
    if (!self)
        co_return; // the page is gone
    // If load 1 answers after load 2 has started, it is only counted. m_loading stays true,
    // because load 2 is still to clear it.
    if (self->m_loadSeq != seq) {
        ++self->m_droppedAnswers; // a later load made this one void
        co_return;
    }
    if (fetched) {
        self->m_report = std::move(fetched->report);
        self->m_source = fetched->source;
        self->m_shownRange = range;
    } else {
        self->m_error = failure;
        // A failed load drops the old report, so an error and a report are never held together and
        // there is nothing to export.
        self->m_report.reset();
    }
    self->m_loading = false;
    Q_EMIT self->changed();
}

void ReportsModel::onStoreChanged()
{
    const QString today = businessToday();
    if (today != m_lastToday) {
        m_lastToday = today;
        load();
        return;
    }
    if (m_error && hubReachable() && !m_loading)
        load();
}

} // namespace features::pos_reports
