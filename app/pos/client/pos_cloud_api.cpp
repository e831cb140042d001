/*
 * Builds the paths, queries and JSON bodies of a restaurant's cloud calls and turns the answers
 * into typed records. Typically a method puts its path together, starts the call through `request`
 * or `mutate`, and hands the pending task to a small coroutine that awaits and decodes it. Those
 * coroutines own the task and don't touch the `PosCloudApi`, so that object may go away while an
 * answer is awaited; the paged read of open checks works on its own copy. Nothing here catches an
 * exception: a failed call reaches whoever awaits the returned task.
 */
#include "pos/client/pos_cloud_api.h"

#include "cloud/api.h"
#include "pos/models/wire.h"

#include <QUrl>

namespace pos::client {

namespace {

// For answers that are one record. The task is taken by value, so it lives in the coroutine's
// frame until the answer is there.
template <typename T>
QCoro::Task<T> recordAnswer(QCoro::Task<Json> task)
{
    const Json answer = co_await std::move(task);
    co_return T::fromJson(wireObject(answer));
}

// For answers that are themselves the list. Where the list sits under a key of an object, as with
// accounts and check pages, `readList` is used instead.
template <typename T>
QCoro::Task<QList<T>> listAnswer(QCoro::Task<Json> task)
{
    const Json answer = co_await std::move(task);
    co_return wireList<T>([](const Json& element) { return T::fromJson(element); }, answer);
}

// Drops the answer's content but still awaits it, so the caller learns when the call is done and
// gets its exception if it fails.
QCoro::Task<void> ignoredAnswer(QCoro::Task<Json> task)
{
    co_await std::move(task);
}

template <typename T>
Json jsonList(const QList<T>& values)
{
    // Starts as an array, not as a default `Json`, which would be null: an empty list is sent as
    // [] and so still says "no entries".
    Json list = Json::array();
    for (const T& value : values)
        list.push_back(value.toJson());
    return list;
}

// The trim of the hub's texts plus U+0085 (NEL), which the staff service also removes.
QString trimReason(const QString& text)
{
    QString result = text;
    bool again = true;
    // Taking away one kind of character can bare the other, so both trims repeat until a pass
    // changes nothing. With space, NEL, space, "x", the first pass removes the space and the NEL,
    // the second the other space, and the third finds "x" unchanged and ends the loop.
    while (again) {
        again = false;
        const QString trimmed = jsTrim(result);
        if (trimmed != result) {
            result = trimmed;
            again = true;
        }
        if (result.startsWith(QChar(0x85))) {
            result.remove(0, 1);
            again = true;
        }
        if (result.endsWith(QChar(0x85))) {
            result.chop(1);
            again = true;
        }
    }
    return result;
}

} // namespace

QString cloudPathSegment(const QString& id)
{
    // A slash inside an id is encoded, so the id stays one path segment: "a/b" becomes "a%2Fb".
    // The five extra characters are left as they are, which gives the same result as JavaScript's
    // `encodeURIComponent`. The encoded text is pure ASCII, so reading it as Latin-1 loses
    // nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArrayLiteral("!*'()")));
}

QString cloudQuery(const QList<QPair<QString, std::optional<QString>>>& pairs)
{
    QStringList parts;
    // Form encoding, with "+" for a space. The replacement can't be mistaken for a real plus sign,
    // which is "%2B" by then: "a b+c" becomes "a+b%2Bc".
    const auto form = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text).replace("%20", "+")); };
    for (const auto& [key, value] : pairs) {
        // An unset or empty value drops the whole pair, so callers can pass optional filters
        // without testing them. The pairs a=1, b unset and c=2 give "?a=1&c=2".
        if (!value || value->isEmpty())
            continue;
        parts.append(form(key) + QLatin1Char('=') + form(*value));
    }
    // With no pair left there is no "?" either, so the result can be appended to a path as it is.
    return parts.isEmpty() ? QString() : QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

// `api` comes as a plain pointer and has to outlive this object, and also the copy that
// `openChecks` works on.
PosCloudApi::PosCloudApi(cloud::Api* api, QString restaurantId)
    : m_api(api)
    , m_restaurantId(std::move(restaurantId))
{
}

QString PosCloudApi::posBase() const
{
    // The restaurant id is encoded here, so callers append their part to the result and must not
    // encode the whole again.
    return QStringLiteral("/pos/restaurants/") + cloudPathSegment(m_restaurantId);
}

QString PosCloudApi::staffBase() const
{
    // Staff paths lack the "/pos" prefix, so they can't be built from `posBase`.
    return QStringLiteral("/restaurants/") + cloudPathSegment(m_restaurantId) + QStringLiteral("/staff");
}

QCoro::Task<PosSyncStatusView> PosCloudApi::syncStatus() const
{
    return recordAnswer<PosSyncStatusView>(m_api->request(posBase() + QStringLiteral("/sync-status")));
}

QCoro::Task<QList<PosHubView>> PosCloudApi::hubs() const
{
    return listAnswer<PosHubView>(m_api->request(posBase() + QStringLiteral("/hubs")));
}

namespace {
QCoro::Task<std::optional<PosHubView>> firstActive(QCoro::Task<QList<PosHubView>> task)
{
    const QList<PosHubView> hubs = co_await std::move(task);
    // The service's order decides when several hubs are active: the first one wins. No active hub
    // is an empty result, not an error.
    for (const PosHubView& hub : hubs) {
        if (hub.status == PosHubStatus::active)
            co_return hub;
    }
    co_return std::nullopt;
}

QCoro::Task<PosCloudCheckPage> checkPage(QCoro::Task<Json> task)
{
    const Json object = wireObject(co_await std::move(task));
    PosCloudCheckPage page;
    page.items = readList<PosCheck>(object, "items");
    page.next = readTextOrNull(object, "next");
    co_return page;
}

// Takes the client by value because the loop goes on after the caller's `PosCloudApi` may be gone;
// a reference would then dangle at the second page. If one page fails, the exception ends the read
// and the pages gathered so far are lost with it.
QCoro::Task<QList<PosCheck>> allOpenChecks(PosCloudApi cloud)
{
    QList<PosCheck> result;
    std::optional<QString> cursor;
    // The page limit ends the loop even if the service keeps naming a next page. Checks past the
    // limit are not in the result.
    for (int page = 0; page < PosCloudApi::kMaxCheckPages; ++page) {
        auto task = cloud.checks(cursor);
        const PosCloudCheckPage answer = co_await std::move(task);
        result.append(answer.items);
        // An empty cursor has to stop the loop like a missing one: `cloudQuery` would leave it
        // out, and the next round would read the first page again.
        if (!answer.next || answer.next->isEmpty())
            break;
        cursor = answer.next;
    }
    co_return result;
}

QCoro::Task<QList<PosAccountView>> accountList(QCoro::Task<Json> task)
{
    const Json answer = co_await std::move(task);
    co_return readList<PosAccountView>(wireObject(answer), "accounts");
}
} // namespace

QCoro::Task<std::optional<PosHubView>> PosCloudApi::activeHub() const
{
    return firstActive(hubs());
}

QCoro::Task<PosRestaurantConfig> PosCloudApi::config() const
{
    return recordAnswer<PosRestaurantConfig>(m_api->request(posBase() + QStringLiteral("/config")));
}

QCoro::Task<PosCloudCheckPage> PosCloudApi::checks(std::optional<QString> after) const
{
    // Without `after` the pair is left out and the first page is asked for. Later pages pass the
    // `next` of the page before.
    const QString path = posBase() + QStringLiteral("/checks")
                         + cloudQuery({{QStringLiteral("status"), QStringLiteral("OPEN")},
                                       {QStringLiteral("limit"), QString::number(kCheckPageSize)},
                                       {QStringLiteral("after"), after}});
    return checkPage(m_api->request(path));
}

QCoro::Task<QList<PosCheck>> PosCloudApi::openChecks() const
{
    return allOpenChecks(*this);
}

QCoro::Task<QList<PosShift>> PosCloudApi::shifts() const
{
    return listAnswer<PosShift>(
        m_api->request(posBase() + QStringLiteral("/shifts") + cloudQuery({{QStringLiteral("status"), QStringLiteral("OPEN")}})));
}

QCoro::Task<QList<PosDayClosure>> PosCloudApi::dayClosures(std::optional<QString> from, std::optional<QString> to) const
{
    // Either bound may be unset; its pair is then missing from the query.
    return listAnswer<PosDayClosure>(
        m_api->request(posBase() + QStringLiteral("/day-closures") + cloudQuery({{QStringLiteral("from"), from}, {QStringLiteral("to"), to}})));
}

QCoro::Task<PosStockView> PosCloudApi::stock() const
{
    return recordAnswer<PosStockView>(m_api->request(posBase() + QStringLiteral("/stock")));
}

QCoro::Task<PosStockMovementPage> PosCloudApi::stockMovements(QString stockItemId, std::optional<QString> before) const
{
    // The page size is fixed at 50 here. `before` is left out when unset.
    return recordAnswer<PosStockMovementPage>(m_api->request(
        posBase() + QStringLiteral("/stock/movements")
        + cloudQuery(
            {{QStringLiteral("stockItemId"), stockItemId}, {QStringLiteral("before"), before}, {QStringLiteral("limit"), QStringLiteral("50")}})));
}

QCoro::Task<PosSalesReport> PosCloudApi::salesReport(QString from, QString to) const
{
    return recordAnswer<PosSalesReport>(
        m_api->request(posBase() + QStringLiteral("/reports/sales") + cloudQuery({{QStringLiteral("from"), from}, {QStringLiteral("to"), to}})));
}

QCoro::Task<QList<PosAccountView>> PosCloudApi::accounts() const
{
    // The accounts come under the key "accounts" of an object, so `listAnswer` doesn't fit here.
    return accountList(m_api->request(posBase() + QStringLiteral("/accounts")));
}

QCoro::Task<PosAccountStatement> PosCloudApi::accountStatement(QString accountId) const
{
    return recordAnswer<PosAccountStatement>(
        m_api->request(posBase() + QStringLiteral("/accounts/") + cloudPathSegment(accountId) + QStringLiteral("/statement")));
}

QCoro::Task<QList<RestaurantStaffMember>> PosCloudApi::staff() const
{
    return listAnswer<RestaurantStaffMember>(m_api->request(staffBase()));
}

QCoro::Task<PosTicketView> PosCloudApi::registrationTicket(QString deviceId, QString deviceName, QString installId, PosDevicePlatform platform,
                                                           std::optional<QString> replaceHubId, std::optional<QString> confirmRestaurantName) const
{
    // The device id, device name and install id are all plain strings, so the compiler won't
    // notice two of them swapped at a call.
    Json body = newObject(6);
    put(body, "installId", installId);
    put(body, "deviceId", deviceId);
    put(body, "deviceName", deviceName);
    put(body, "platform", platform);
    // An unset option leaves its key out of the body altogether; it is not sent as null.
    if (replaceHubId)
        put(body, "replaceHubId", *replaceHubId);
    if (confirmRestaurantName)
        put(body, "confirmRestaurantName", *confirmRestaurantName);
    return recordAnswer<PosTicketView>(m_api->mutate(posBase() + QStringLiteral("/hubs/registration-tickets"), std::move(body)));
}

QCoro::Task<PosTicketView> PosCloudApi::pairTicket(QString deviceId, QString deviceName, QString hubId, PosDevicePlatform platform) const
{
    // The hub's id goes into the path, not into the body.
    Json body = newObject(3);
    put(body, "deviceId", deviceId);
    put(body, "deviceName", deviceName);
    put(body, "platform", platform);
    // A pairing ticket is single-use: no idempotency key, a repeat asks for a new ticket.
    return recordAnswer<PosTicketView>(m_api->request(
        posBase() + QStringLiteral("/hubs/") + cloudPathSegment(hubId) + QStringLiteral("/pair-tickets"), QStringLiteral("POST"), std::move(body)));
}

QCoro::Task<PosHubView> PosCloudApi::createHostedHub(std::optional<QString> replaceHubId, std::optional<QString> confirmRestaurantName) const
{
    Json body = newObject(2);
    if (replaceHubId)
        put(body, "replaceHubId", *replaceHubId);
    if (confirmRestaurantName)
        put(body, "confirmRestaurantName", *confirmRestaurantName);
    return recordAnswer<PosHubView>(m_api->mutate(posBase() + QStringLiteral("/hubs/hosted"), std::move(body)));
}

// The common end of the configuration writes: sends `body` and decodes the answer as the
// configuration. It adds no revision itself, so a new caller has to put `expectedRevision` into
// its body as the present ones do. `part` goes into the path unencoded and must be a plain segment
// such as "layout".
QCoro::Task<PosRestaurantConfig> PosCloudApi::putConfig(QString part, Json body, QString method) const
{
    return recordAnswer<PosRestaurantConfig>(m_api->mutate(posBase() + QStringLiteral("/config/") + part, std::move(body), method));
}

QCoro::Task<PosRestaurantConfig> PosCloudApi::putLayout(qint64 expectedRevision, QList<PosArea> areas, QList<PosTable> tables,
                                                        QList<PosFloorItem> floorItems) const
{
    Json body = newObject(4);
    put(body, "expectedRevision", expectedRevision);
    putJson(body, "areas", jsonList(areas));
    // Areas and floor items are sent as their own `toJson` gives them, but tables are written out
    // key by key. A new field of `PosTable` isn't sent until it is added here.
    Json tableList = Json::array();
    for (const PosTable& table : tables) {
        Json item = newObject(11);
        put(item, "id", table.id);
        put(item, "areaId", table.areaId);
        put(item, "name", table.name);
        put(item, "seats", table.seats);
        put(item, "shape", table.shape);
        put(item, "x", table.x);
        put(item, "y", table.y);
        put(item, "w", table.w);
        put(item, "h", table.h);
        put(item, "rotation", table.rotation);
        put(item, "active", table.active);
        tableList.push_back(std::move(item));
    }
    putJson(body, "tables", std::move(tableList));
    putJson(body, "floorItems", jsonList(floorItems));
    return putConfig(QStringLiteral("layout"), std::move(body));
}

QCoro::Task<PosRestaurantConfig> PosCloudApi::putPrinters(qint64 expectedRevision, QList<PosPrinter> printers) const
{
    Json body = newObject(2);
    put(body, "expectedRevision", expectedRevision);
    putJson(body, "printers", jsonList(printers));
    return putConfig(QStringLiteral("printers"), std::move(body));
}

QCoro::Task<PosRestaurantConfig> PosCloudApi::putOptionGroups(qint64 expectedRevision, QList<PosOptionGroup> optionGroups) const
{
    Json body = newObject(2);
    put(body, "expectedRevision", expectedRevision);
    putJson(body, "optionGroups", jsonList(optionGroups));
    return putConfig(QStringLiteral("option-groups"), std::move(body));
}

QCoro::Task<PosRestaurantConfig> PosCloudApi::putStations(qint64 expectedRevision, QList<PosStation> stations,
                                                          QList<PosCategorySetting> categorySettings, QList<PosProductSetting> productSettings) const
{
    Json body = newObject(4);
    put(body, "expectedRevision", expectedRevision);
    // As with the tables of the layout, stations and category settings are written key by key, so
    // a new field must be added here by hand. Product settings use their own `toJson`.
    Json stationList = Json::array();
    for (const PosStation& station : stations) {
        Json item = newObject(5);
        put(item, "id", station.id);
        put(item, "name", station.name);
        put(item, "sortOrder", station.sortOrder);
        put(item, "active", station.active);
        put(item, "printerId", station.printerId);
        stationList.push_back(std::move(item));
    }
    putJson(body, "stations", std::move(stationList));
    Json categoryList = Json::array();
    for (const PosCategorySetting& setting : categorySettings) {
        Json item = newObject(3);
        put(item, "category", setting.category);
        put(item, "stationId", setting.stationId);
        put(item, "sortOrder", setting.sortOrder);
        categoryList.push_back(std::move(item));
    }
    putJson(body, "categorySettings", std::move(categoryList));
    putJson(body, "productSettings", jsonList(productSettings));
    return putConfig(QStringLiteral("stations"), std::move(body));
}

QCoro::Task<PosRestaurantConfig> PosCloudApi::putStock(qint64 expectedRevision, QList<PosStockItem> stockItems, QList<PosRecipe> recipes) const
{
    // Stock items and recipes travel in one body under one expected revision, so a caller that
    // changes one list passes the other as well.
    Json body = newObject(3);
    put(body, "expectedRevision", expectedRevision);
    putJson(body, "stockItems", jsonList(stockItems));
    putJson(body, "recipes", jsonList(recipes));
    return putConfig(QStringLiteral("stock"), std::move(body));
}

QCoro::Task<PosRestaurantConfig> PosCloudApi::patchSettings(qint64 expectedRevision, Json settings) const
{
    // `settings` is passed on as given, with no check of its keys. This is the one configuration
    // write here that names its method, PATCH.
    Json body = newObject(2);
    put(body, "expectedRevision", expectedRevision);
    putJson(body, "settings", std::move(settings));
    return putConfig(QStringLiteral("settings"), std::move(body), QStringLiteral("PATCH"));
}

QCoro::Task<PosAccountView> PosCloudApi::putAccount(QString accountId, QString name, std::optional<QString> phone, std::optional<QString> note,
                                                    std::optional<bool> archived) const
{
    Json body = newObject(4);
    put(body, "name", name);
    // `phone` and `note` are handed over even when unset, so `put` settles how that is written.
    // `archived` is tested here, and its key is left out when unset.
    put(body, "phone", phone);
    put(body, "note", note);
    if (archived)
        put(body, "archived", *archived);
    return recordAnswer<PosAccountView>(
        m_api->mutate(posBase() + QStringLiteral("/accounts/") + cloudPathSegment(accountId), std::move(body), QStringLiteral("PUT")));
}

QCoro::Task<void> PosCloudApi::addAccountCollection(QString accountId, QString collectionId, PosPaymentMethod method, qint64 amountKurus,
                                                    std::optional<QString> mealVoucherBrand, std::optional<QString> note,
                                                    std::optional<QString> shiftId, std::optional<QString> cashMovementId) const
{
    // The caller chooses the collection's id and should keep it: `voidAccountCollection` needs the
    // same id to name the collection in its path.
    Json body = newObject(7);
    put(body, "collectionId", collectionId);
    put(body, "method", method);
    if (mealVoucherBrand)
        put(body, "mealVoucherBrand", *mealVoucherBrand);
    put(body, "amountKurus", amountKurus);
    if (note)
        put(body, "note", *note);
    if (shiftId)
        put(body, "shiftId", *shiftId);
    if (cashMovementId)
        put(body, "cashMovementId", *cashMovementId);
    return ignoredAnswer(
        m_api->mutate(posBase() + QStringLiteral("/accounts/") + cloudPathSegment(accountId) + QStringLiteral("/collections"), std::move(body)));
}

QCoro::Task<void> PosCloudApi::voidAccountCollection(QString accountId, QString collectionId, QString reason) const
{
    // The reason is sent as typed; `trimReason` is applied in `removeStaff` alone.
    Json body = newObject(1);
    put(body, "reason", reason);
    return ignoredAnswer(m_api->mutate(posBase() + QStringLiteral("/accounts/") + cloudPathSegment(accountId) + QStringLiteral("/collections/")
                                           + cloudPathSegment(collectionId) + QStringLiteral("/void"),
                                       std::move(body)));
}

QCoro::Task<RestaurantStaffMember> PosCloudApi::createStaff(CreateRestaurantStaffInput input) const
{
    return recordAnswer<RestaurantStaffMember>(m_api->mutate(staffBase(), input.toJson()));
}

QCoro::Task<RestaurantStaffMember> PosCloudApi::updateStaff(QString staffId, UpdateRestaurantStaffInput input) const
{
    return recordAnswer<RestaurantStaffMember>(
        m_api->mutate(staffBase() + QLatin1Char('/') + cloudPathSegment(staffId), input.toJson(), QStringLiteral("PATCH")));
}

// Gives back the raw JSON of the answer, without decoding it as a staff member as the other staff
// calls do.
QCoro::Task<Json> PosCloudApi::removeStaff(QString staffId, QString expectedUpdatedAt, QString reason) const
{
    Json body = newObject(2);
    // This text is passed on unchanged: it isn't parsed or reformatted here, so the caller should
    // give it just as it was received.
    put(body, "expectedUpdatedAt", expectedUpdatedAt);
    put(body, "reason", trimReason(reason));
    return m_api->mutate(staffBase() + QLatin1Char('/') + cloudPathSegment(staffId) + QStringLiteral("/remove"), std::move(body));
}

QCoro::Task<RestaurantStaffMember> PosCloudApi::resendStaffInvitation(QString staffId) const
{
    // There is nothing to tell beyond the path, so the body is an explicit empty object; a default
    // `Json` would be null.
    return recordAnswer<RestaurantStaffMember>(
        m_api->mutate(staffBase() + QLatin1Char('/') + cloudPathSegment(staffId) + QStringLiteral("/invitation"), Json::object()));
}

} // namespace pos::client
