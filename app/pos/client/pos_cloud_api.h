/*
 * Gives the rest of the client typed coroutine calls for reading and changing one restaurant's
 * point-of-sale data and staff in the cloud. An object holds just a borrowed Api pointer and the
 * restaurant id, so copies are cheap and interchangeable. Parameters of the calls are taken by
 * value, because a coroutine goes on after the caller's own variables may be gone. Configuration
 * writes take the revision they expect and answer a whole PosRestaurantConfig, from which the next
 * write can go on.
 */
#pragma once

// The cloud's point-of-sale endpoints of one restaurant, and its staff endpoints. No state of its
// own: every call is one request through the signed-in `Api`; answers are read tolerantly.

#include "base/json.h"
#include "pos/models/accounts.h"
#include "pos/models/check.h"
#include "pos/models/config.h"
#include "pos/models/hub.h"
#include "pos/models/reports.h"
#include "pos/models/shift.h"
#include "pos/models/staff.h"
#include "pos/models/stock.h"

#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace cloud {
class Api;
}

namespace pos::client {

// One page of checks() together with the cursor that leads to the page after it.
struct PosCloudCheckPage {
    QList<PosCheck> items;
    // Has the same type as the `after` argument of checks(), so it can be handed back unchanged;
    // it may be missing.
    std::optional<QString> next;
};

/// A path segment with every character but ASCII letters, digits and - _ . ! ~ * ' ( ) escaped.
[[nodiscard]] QString cloudPathSegment(const QString& id);
/// "?k=v&…" of the pairs whose value is present and not empty; "" when none is left.
[[nodiscard]] QString cloudQuery(const QList<QPair<QString, std::optional<QString>>>& pairs);

// PosConnection keeps one and gives copies to its finder and its cloud fallback; all of them speak
// through the same Api.
class PosCloudApi final {
public:
    static constexpr int kCheckPageSize = 200;
    // At 200 checks a page, ten full pages come to 2000 checks.
    static constexpr int kMaxCheckPages = 10;

    // The pointer is not owned: the Api has to outlive this object and each copy made of it.
    PosCloudApi(cloud::Api* api, QString restaurantId);

    [[nodiscard]] cloud::Api* api() const { return m_api; }
    [[nodiscard]] const QString& restaurantId() const { return m_restaurantId; }

    // reads
    QCoro::Task<PosSyncStatusView> syncStatus() const;
    QCoro::Task<QList<PosHubView>> hubs() const;
    // An empty answer is a result, not a failure: PosConnection::activeHubCheck() leaves its hub
    // on one, while a failed call reaches it as an exception.
    QCoro::Task<std::optional<PosHubView>> activeHub() const;
    QCoro::Task<PosRestaurantConfig> config() const;
    // Answers a single page; a caller that wants more passes the cursor of the page it has.
    QCoro::Task<PosCloudCheckPage> checks(std::optional<QString> after) const;
    QCoro::Task<QList<PosCheck>> openChecks() const;
    QCoro::Task<QList<PosShift>> shifts() const;
    // Either bound may be left out; the cloud fallback calls it with neither.
    QCoro::Task<QList<PosDayClosure>> dayClosures(std::optional<QString> from = std::nullopt, std::optional<QString> to = std::nullopt) const;
    QCoro::Task<PosStockView> stock() const;
    QCoro::Task<PosStockMovementPage> stockMovements(QString stockItemId, std::optional<QString> before = std::nullopt) const;
    QCoro::Task<PosSalesReport> salesReport(QString from, QString to) const;
    QCoro::Task<QList<PosAccountView>> accounts() const;
    QCoro::Task<PosAccountStatement> accountStatement(QString accountId) const;
    QCoro::Task<QList<RestaurantStaffMember>> staff() const;

    // writes
    QCoro::Task<PosTicketView> registrationTicket(QString deviceId, QString deviceName, QString installId, PosDevicePlatform platform,
                                                  std::optional<QString> replaceHubId = std::nullopt,
                                                  std::optional<QString> confirmRestaurantName = std::nullopt) const;
    QCoro::Task<PosTicketView> pairTicket(QString deviceId, QString deviceName, QString hubId, PosDevicePlatform platform) const;
    QCoro::Task<PosHubView> createHostedHub(std::optional<QString> replaceHubId = std::nullopt,
                                            std::optional<QString> confirmRestaurantName = std::nullopt) const;
    QCoro::Task<PosRestaurantConfig> putLayout(qint64 expectedRevision, QList<PosArea> areas, QList<PosTable> tables,
                                               QList<PosFloorItem> floorItems) const;
    QCoro::Task<PosRestaurantConfig> putPrinters(qint64 expectedRevision, QList<PosPrinter> printers) const;
    QCoro::Task<PosRestaurantConfig> putOptionGroups(qint64 expectedRevision, QList<PosOptionGroup> optionGroups) const;
    QCoro::Task<PosRestaurantConfig> putStations(qint64 expectedRevision, QList<PosStation> stations, QList<PosCategorySetting> categorySettings,
                                                 QList<PosProductSetting> productSettings) const;
    QCoro::Task<PosRestaurantConfig> putStock(qint64 expectedRevision, QList<PosStockItem> stockItems, QList<PosRecipe> recipes) const;
    // The other configuration writes take typed lists, while here the caller builds the JSON
    // itself.
    QCoro::Task<PosRestaurantConfig> patchSettings(qint64 expectedRevision, Json settings) const;
    // `archived` has three states: nullopt, the default, can be told apart from an explicit false.
    QCoro::Task<PosAccountView> putAccount(QString accountId, QString name, std::optional<QString> phone, std::optional<QString> note = std::nullopt,
                                           std::optional<bool> archived = std::nullopt) const;
    /// Records money collected on an account (the optional members are sent only when given).
    QCoro::Task<void> addAccountCollection(QString accountId, QString collectionId, PosPaymentMethod method, qint64 amountKurus,
                                           std::optional<QString> mealVoucherBrand = std::nullopt, std::optional<QString> note = std::nullopt,
                                           std::optional<QString> shiftId = std::nullopt, std::optional<QString> cashMovementId = std::nullopt) const;
    QCoro::Task<void> voidAccountCollection(QString accountId, QString collectionId, QString reason) const;
    QCoro::Task<RestaurantStaffMember> createStaff(CreateRestaurantStaffInput input) const;
    QCoro::Task<RestaurantStaffMember> updateStaff(QString staffId, UpdateRestaurantStaffInput input) const;
    // Answers plain JSON, unlike the other staff writes, which answer the member concerned.
    QCoro::Task<Json> removeStaff(QString staffId, QString expectedUpdatedAt, QString reason) const;
    QCoro::Task<RestaurantStaffMember> resendStaffInvitation(QString staffId) const;

private:
    [[nodiscard]] QString posBase() const;
    [[nodiscard]] QString staffBase() const;
    // `method` is there for a configuration write that needs another HTTP verb than PUT.
    QCoro::Task<PosRestaurantConfig> putConfig(QString part, Json body, QString method = QStringLiteral("PUT")) const;

    cloud::Api* m_api;
    QString m_restaurantId;
};

} // namespace pos::client
