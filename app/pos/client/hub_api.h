#pragma once

// The HTTP client of the point-of-sale hub ("/hub/v1/"). Every hub request goes through `HubApi`:
// it adds the device credentials, applies a deadline and turns every failure into an
// `ApiException` whose message can be shown unchanged.

#include "base/api_exception.h"
#include "base/json.h"
#include "pos/models/bootstrap.h"
#include "pos/models/commands.h"
#include "pos/models/config.h"
#include "pos/models/hub.h"
#include "pos/models/kitchen.h"
#include "pos/models/reports.h"
#include "pos/models/shift.h"
#include "pos/models/stock.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace net {
class HttpClient;
struct HttpClientOptions;
class ResilientDns;
class TlsTrust;
} // namespace net

namespace pos::client {

/// Texts of the hub client's own failures.
namespace hubText {
inline const QString notPaired = QStringLiteral("Bu cihaz ana bilgisayara bağlı değil.");
inline const QString timeout = QStringLiteral("Ana bilgisayar geç yanıt verdi.");
inline const QString unreachable = QStringLiteral("Ana bilgisayara ulaşılamadı.");
} // namespace hubText

/// The hub's fixed text for an HTTP status that came without a plain message.
[[nodiscard]] QString hubStatusText(int status);

/// The canonical hub address ("http://192.168.1.40:7480", "https://hub.example.com:443/prefix"),
/// or nothing when the text is not an acceptable hub address.
[[nodiscard]] std::optional<QString> normalizeHubAddress(const QString& text);
/// Whether the hub is reached over the internet: the address begins with "https://".
[[nodiscard]] bool isPublicHubAddress(const QString& text);

/// The answer of pairing and of hub set-up. The token is a credential: the text form leaves it out.
struct HubPairResult {
    QString deviceToken;
    PosHubMe me;
    std::optional<PosHubInfo> info;

    static HubPairResult fromJson(const Json& json, bool withInfo);
    [[nodiscard]] QString toString() const;
};

struct HubSetupInfo {
    QString installId;
    QString version;
};

/// Ordered query parameters (the hub's order of keys is kept on the wire).
using HubQuery = QList<QPair<QString, QString>>;

class HubApi final {
public:
    static constexpr qint64 kDefaultTimeoutMs = 8000;
    static constexpr qint64 kSetupClaimTimeoutMs = 30000;
    static constexpr qint64 kPairTimeoutMs = 15000;
    static constexpr qint64 kBootstrapTimeoutMs = 20000;
    static constexpr qint64 kCommandTimeoutMs = 8000;

    HubApi(QString address, std::shared_ptr<net::HttpClient> client, QString deviceId, std::optional<QString> deviceToken = std::nullopt,
           qint64 timeoutMs = kDefaultTimeoutMs);

    [[nodiscard]] const QString& baseAddress() const { return m_base; }
    [[nodiscard]] const QString& deviceId() const { return m_deviceId; }
    [[nodiscard]] const std::optional<QString>& deviceToken() const { return m_deviceToken; }
    [[nodiscard]] qint64 timeoutMs() const { return m_timeoutMs; }
    [[nodiscard]] const std::shared_ptr<net::HttpClient>& client() const { return m_client; }
    [[nodiscard]] QString toString() const { return QStringLiteral("HubApi(") + m_base + QLatin1Char(')'); }

    struct SendOptions {
        bool authenticated = true;
        std::optional<Json> body;
        HubQuery query;
        std::optional<qint64> timeoutMs;
    };

    /// One request; the decoded JSON of a 2xx answer (nothing when the body is empty or not JSON).
    QCoro::Task<std::optional<Json>> send(QByteArray method, QString path, SendOptions options) const;
    QCoro::Task<std::optional<Json>> send(QByteArray method, QString path) const;

    QCoro::Task<PosHubInfo> info() const;
    QCoro::Task<HubSetupInfo> setupInfo() const;
    QCoro::Task<HubPairResult> setupClaim(QString deviceName, QString hubName, PosDevicePlatform platform, QString registrationTicket) const;
    QCoro::Task<HubPairResult> pair(QString deviceName, QString pairTicket, PosDevicePlatform platform) const;
    QCoro::Task<PosBootstrap> bootstrap() const;
    /// Posts one command; its deadline is `timeoutMs`, else the command deadline of 8 s.
    QCoro::Task<PosCommandResult> command(QString commandId, std::optional<qint64> expectedVersion, Json payload,
                                          std::optional<qint64> targetExpectedVersion, PosOpType type,
                                          std::optional<qint64> timeoutMs = std::nullopt) const;
    QCoro::Task<PosHubSyncStatus> syncStatus() const;
    QCoro::Task<QList<PosKitchenTicket>> kitchen(std::optional<QString> stationId) const;
    QCoro::Task<QList<PosShift>> shifts(std::optional<QString> businessDate) const;
    QCoro::Task<PosDaySummary> daySummary(QString businessDate) const;
    QCoro::Task<QList<PosDayClosure>> dayClosures() const;
    QCoro::Task<PosSalesReport> salesReport(QString businessDate) const;
    QCoro::Task<PosTopProducts> topProducts(std::optional<QString> businessDate) const;
    QCoro::Task<PosStockMovementPage> stockMovements(QString stockItemId) const;
    QCoro::Task<QList<PosHubDevice>> devices() const;
    QCoro::Task<void> revokeDevice(QString deviceRecordId) const;
    QCoro::Task<void> unpair() const;
    QCoro::Task<QList<PosLocalPrinter>> localPrinters() const;
    QCoro::Task<QString> testPrinter(QString printerId) const;
    QCoro::Task<QString> openDrawer() const;
    QCoro::Task<QString> printShift(QString shiftId) const;
    QCoro::Task<QString> printDay(QString businessDate) const;
    QCoro::Task<QString> retryPrintJob(QString jobId) const;
    QCoro::Task<void> confirmClock(QDateTime shownTime) const;

    /// An identifier as one path segment.
    [[nodiscard]] static QString pathSegment(const QString& id);

private:
    QString m_base;
    std::shared_ptr<net::HttpClient> m_client;
    QString m_deviceId;
    std::optional<QString> m_deviceToken;
    qint64 m_timeoutMs;
};

/// How hub traffic goes out, requests and sockets alike: the roots (the application's, unless
/// others are given), 8 s connection timeout, the resilient resolver (the application's, unless
/// one is given) for "https" hubs only; a hub of the local network is reached by its address or
/// by the name that network resolves.
[[nodiscard]] net::HttpClientOptions hubIoOptions(net::ResilientDns* dns = nullptr, std::shared_ptr<net::TlsTrust> trust = {});
/// A low-level client for hub traffic, with `hubIoOptions`.
[[nodiscard]] std::shared_ptr<net::HttpClient> createHubIoClient(net::ResilientDns* dns = nullptr, std::shared_ptr<net::TlsTrust> trust = {});
/// The request client that a connection makes for its whole life.
[[nodiscard]] std::shared_ptr<net::HttpClient> createHubHttpClient();

} // namespace pos::client
