#pragma once

// The receipt printer service of one signed-in restaurant on this computer: it prints each
// order that becomes printable while the program runs (once, remembered across restarts),
// it is the one print path of order receipts, reports and test receipts, and it reports every
// failed print to the cloud.

#include "base/async.h"
#include "base/json.h"
#include "printing/receipt_layout.h"
#include "printing/receipt_line.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace core {
class Preferences;
} // namespace core

namespace cloud {
class Api;
class Workspace;
} // namespace cloud

namespace printing {

/// An active order that is printed by itself: an accepted outside order that was not imported
/// from a marketplace's history, or a manual order with at least one item.
[[nodiscard]] bool receiptPrintable(const Json& order);
/// The instant (ms since the epoch) from which the order counts as printable, or none.
[[nodiscard]] std::optional<qint64> receiptPrintableAtMs(const Json& order);
/// The order's "displayCode", or its "id" without one.
[[nodiscard]] QString receiptOrderLabel(const Json& order);

class ReceiptPrinting final : public QObject {
    Q_OBJECT
public:
    using FailureReporter = std::function<void(const QString&)>;

    static inline const QString kNoPrinterForOrders = QStringLiteral("Önce Ayarlar › Fiş Ayarları bölümünden yazıcı seçin.");
    static inline const QString kNoPrinterForTests = QStringLiteral("Önce bir yazıcı seçin.");
    static constexpr qint64 kPrintWindowMs = 30LL * 60 * 1000;
    static constexpr qint64 kMemoryMs = 48LL * 3600 * 1000;
    static constexpr qint64 kConnectionsFreshMs = 300LL * 1000;

    ReceiptPrinting(cloud::Workspace& workspace, core::Preferences& preferences, FailureReporter onFailure, QObject* parent = nullptr);
    ~ReceiptPrinting() override;

    /// Listens to the workspace and takes the first look at its orders (which only records them).
    void start();
    /// Stops listening; the workspace is not touched again. A print in hand completes and the
    /// queue is printed to its end: orders taken for printing are never left unprinted.
    void dispose();
    /// The session's end: disposes of the service and deletes it now when no queue is being
    /// printed, else once the queue is empty (until then the cloud client holds it).
    static void release(ReceiptPrinting* service);
    [[nodiscard]] bool isStarted() const { return m_started; }
    [[nodiscard]] bool isDisposed() const { return m_disposed; }

    // ----- preferences of this computer and the restaurant's settings
    [[nodiscard]] ReceiptPreferences preferences() const;
    [[nodiscard]] std::optional<QString> printer() const { return preferences().printer(); }
    [[nodiscard]] ReceiptSettings settings() const;
    [[nodiscard]] ReceiptLayout browserLayout() const { return preferences().browserLayout(); }

    void setPrinter(const std::optional<QString>& name);
    void setPaperMode(ReceiptPaperMode mode);
    void setWidthMode(ReceiptWidthMode mode);
    void setPageMode(ReceiptPageMode mode);
    void setMethod(ReceiptMethod method);
    void setDark(bool dark);
    void setExtend(bool extend);

    // ----- printing (failures: ReceiptPrintException or core::ApiException)
    QCoro::Task<void> printOrder(QString orderId, std::optional<QString> label = std::nullopt);
    QCoro::Task<void> printReport(ReceiptLines lines, QString jobName);
    QCoro::Task<void> printTest(bool longReceipt = false);

    QCoro::Task<ReceiptLines> orderLines(QString orderId);
    [[nodiscard]] ReceiptLines sampleLines() const;
    [[nodiscard]] ReceiptLines longTestLines() const;
    /// The layout of the named printer with this computer's settings.
    QCoro::Task<ReceiptLayout> layout(QString printerName);
    /// The restaurant's marketplace connection records, cached for five minutes.
    QCoro::Task<Json> connections();

    /// The print-failure report object sent to the cloud.
    QCoro::Task<Json> failureReport(std::exception_ptr error, QString printerName, QString jobName, std::optional<int> copies);

    /// The preference key of the printed-order memory of a restaurant.
    [[nodiscard]] static QString printedKey(const QString& restaurantId);
    /// The printed-order memory as stored: order id → ms since the epoch.
    [[nodiscard]] QMap<QString, qint64> printed() const;
    /// Orders waiting for automatic printing (id, label).
    [[nodiscard]] const std::vector<std::pair<QString, QString>>& queue() const { return m_queue; }

private:
    struct Job;
    void changed();
    static QCoro::Task<void> drain(QPointer<ReceiptPrinting> self);
    /// The receipt lines of a queued order, read once and shared by the drain and the sign-out.
    core::SharedResult<ReceiptLines> linesOf(const QString& orderId);
    /// Before the session closes: the orders still to print are read while the cloud answers.
    static QCoro::Task<void> readQueueAhead(QPointer<ReceiptPrinting> self);
    static QCoro::Task<void> printQueued(QPointer<ReceiptPrinting> self, QString orderId, QString label);
    /// The restaurant record: the workspace's while it lives, else the last one it had.
    [[nodiscard]] Json restaurantRecord() const;
    void remember(const QString& orderId);
    [[nodiscard]] cloud::Workspace* liveWorkspace() const;
    [[nodiscard]] Job jobFor(QString printerName, ReceiptLines lines, QString jobName, std::optional<int> copies) const;
    static QCoro::Task<void> printHere(Job job);
    static QCoro::Task<void> printHereOnce(Job job);
    static QCoro::Task<void> reportFailure(Job job, std::exception_ptr error);
    static QCoro::Task<Json> buildFailureReport(Job job, std::exception_ptr error);

    QPointer<cloud::Workspace> m_workspace;
    core::Preferences& m_preferences;
    FailureReporter m_onFailure;
    QPointer<cloud::Api> m_api;
    QString m_restaurantId; // the restaurant last seen, kept for a print that outlives the workspace
    Json m_restaurant; // its record, for the settings of prints that outlive the workspace

    std::optional<Json> m_connections;
    std::optional<qint64> m_connectionsAtMs;
    std::optional<QSet<QString>> m_seen;
    std::vector<std::pair<QString, QString>> m_queue;
    QHash<QString, core::SharedResult<ReceiptLines>> m_reading;
    std::optional<quint64> m_logoutHook;
    bool m_draining = false;
    bool m_released = false;
    bool m_started = false;
    bool m_disposed = false;
    QList<QMetaObject::Connection> m_listening;
};

} // namespace printing
