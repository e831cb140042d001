#pragma once

// The state of the point-of-sale reports page: the chosen period, the business "today", which
// source answers (the hub live for one day, the cloud copy for any range), the fallbacks and
// messages when a source is missing, and when the report loads again. Widgets observe `changed`.

#include "features/pos_reports/report_texts.h"
#include "pos/client/pos_cloud_api.h"
#include "pos/client/pos_store.h"
#include "pos/models/reports.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

namespace features::pos_reports {

/// A load that no source could answer, with the message to show.
struct ReportUnavailable final : std::exception {
    explicit ReportUnavailable(QString text)
        : message(std::move(text))
    {
    }
    [[nodiscard]] const char* what() const noexcept override { return "report unavailable"; }
    QString message;
};

namespace reportText {
inline const QString rangeNeedsInternet = QStringLiteral(
    "Bu aralık internetten gelir; şu an bağlantı yok. Bugün ve dün ana bilgisayardan görülebilir.");
inline const QString nothingReachable = QStringLiteral("Rapor alınamadı. Ana bilgisayara ve internete bağlantı yok.");
inline const QString rangeTooLong = QStringLiteral("En fazla 31 gün seçilebilir.");
} // namespace reportText

struct FetchedReport {
    pos::PosSalesReport report;
    ReportSource source = ReportSource::cloud;
};

/// Asks the hub (one day, reachable hub only) and then the cloud; raises `ReportUnavailable`
/// when neither gives the report. A fault (anything but an `ApiException`) passes through as it is.
/// `hub` is null when the hub may not be asked; `cloud` none when there is no cloud client.
QCoro::Task<FetchedReport> fetchSalesReport(ReportRange range, QString today, pos::client::PosStore::HubApiPtr hub,
                                            std::optional<pos::client::PosCloudApi> cloud);

class ReportsModel final : public QObject {
    Q_OBJECT
public:
    using CloudSource = std::function<std::optional<pos::client::PosCloudApi>()>;
    explicit ReportsModel(CloudSource cloud, QObject* parent = nullptr);

    /// Follows `store` (null: none). The first call also starts the first load.
    void follow(pos::client::PosStore* store);
    /// Selects a period other than `custom` and loads it.
    void choose(ReportPeriod period);
    /// Takes a picked range: false (nothing changes) when it is longer than 31 days.
    bool acceptCustom(const ReportRange& range);
    void load();

    [[nodiscard]] QString businessToday() const;
    [[nodiscard]] ReportRange currentRange() const;
    /// The caption: the range of the report shown (else of the period) and its source.
    [[nodiscard]] QString caption() const;

    [[nodiscard]] ReportPeriod period() const { return m_period; }
    [[nodiscard]] const std::optional<ReportRange>& customRange() const { return m_customRange; }
    [[nodiscard]] const std::optional<pos::PosSalesReport>& report() const { return m_report; }
    [[nodiscard]] const std::optional<ReportSource>& source() const { return m_source; }
    [[nodiscard]] const std::optional<ReportRange>& shownRange() const { return m_shownRange; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] qint64 loadSeq() const { return m_loadSeq; }
    [[nodiscard]] pos::client::PosStore* store() const { return m_store; }
    [[nodiscard]] bool started() const { return m_started; }
    /// Answers of superseded loads that arrived and were left unused.
    [[nodiscard]] qint64 droppedAnswers() const { return m_droppedAnswers; }

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> run(QPointer<ReportsModel> self, qint64 seq, ReportRange range, QString today, pos::client::PosStore::HubApiPtr hub,
                                 std::optional<pos::client::PosCloudApi> cloud);
    void onStoreChanged();
    [[nodiscard]] bool hubReachable() const;

    CloudSource m_cloudSource;
    std::optional<pos::client::PosCloudApi> m_cloud;
    ReportPeriod m_period = ReportPeriod::today;
    std::optional<ReportRange> m_customRange;
    std::optional<pos::PosSalesReport> m_report;
    std::optional<ReportSource> m_source;
    std::optional<ReportRange> m_shownRange;
    std::optional<QString> m_error;
    bool m_loading = false;
    qint64 m_loadSeq = 0;
    QPointer<pos::client::PosStore> m_store;
    QMetaObject::Connection m_storeConnection;
    std::optional<QString> m_lastToday;
    bool m_started = false;
    qint64 m_droppedAnswers = 0;
};

} // namespace features::pos_reports
