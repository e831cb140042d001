#include "domain/order_facts.h"

#include "base/clock.h"
#include "base/format.h"
#include "base/instant.h"
#include "base/money.h"
#include "cloud/marketplace_connection.h"
#include "domain/order_facts_internal.h"

#include <QUrl>

namespace core {

using namespace order_detail;

namespace {

bool isNone(const Json& method)
{
    return method.is_null() || codeIs(method, "NONE");
}

// The marketplace's package stage, trimmed and lower-cased; empty when there is none.
QString marketplaceStage(const Json& order)
{
    return textAt(order, "marketplacePackageStatus").trimmed().toLower();
}

QString marketplaceStageLabel(const QString& stage)
{
    if (stage == u"created")
        return QStringLiteral("Pazaryerinde yeni");
    if (stage == u"picking")
        return QStringLiteral("Hazırlanıyor");
    if (stage == u"invoiced")
        return QStringLiteral("Teslim almaya hazır");
    if (stage == u"shipped")
        return QStringLiteral("Yola çıktı");
    if (stage == u"delivered")
        return QStringLiteral("Teslim edildi");
    if (stage == u"cancelled")
        return QStringLiteral("Pazaryerinde iptal edildi");
    if (stage == u"unsupplied")
        return QStringLiteral("Pazaryerinde reddedildi");
    return QStringLiteral("Pazaryeri durumu güncellendi");
}

// Two identifiers are the same only when both are there: two missing ids never make a match.
bool sameId(const Json& a, const Json& b)
{
    if (a.is_null() || b.is_null())
        return false;
    if (a.is_string() && b.is_string())
        return !a.get_ref<const std::string&>().empty() && a == b;
    const QString ta = textOf(a);
    return !ta.isEmpty() && ta == textOf(b);
}

QString encodeQueryComponent(const QString& text)
{
    // Form encoding of a query value: a space is "+".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral(" ")).replace(' ', '+'));
}

} // namespace

namespace order_detail {

bool marketplaceFulfilled(const Json& order)
{
    const Json& fulfillment = field(order, "marketplaceFulfillment");
    return codeIs(fulfillment, "MARKETPLACE_COURIER") || codeIs(fulfillment, "CUSTOMER_PICKUP");
}

bool automaticallyReadyAt(const Json& order, qint64 nowMs)
{
    if (!canPrepare(order))
        return false;
    const auto readyAt = parseInstantMs(field(order, "readyAt"));
    return readyAt && *readyAt <= nowMs;
}

bool readyForPickupAt(const Json& order, qint64 nowMs)
{
    return !field(order, "preparedAt").is_null() || automaticallyReadyAt(order, nowMs);
}

} // namespace order_detail

QString orderLabel(const Json& order)
{
    const Json& code = field(order, "displayCode");
    return code.is_null() ? textAt(order, "id") : textOf(code);
}

QString address(const Json& order)
{
    return textAt(field(order, "dropoff"), "fullText", QStringLiteral("Adres bilgisi yok"));
}

QString providerName(const Json& source)
{
    if (!source.is_string())
        return source.is_null() ? QString() : QStringLiteral("Diğer");
    const std::string& code = source.get_ref<const std::string&>();
    if (code.empty())
        return {};
    if (code == "UBER_EATS")
        return QStringLiteral("Trendyol Go");
    if (code == "YEMEKSEPETI")
        return QStringLiteral("Yemeksepeti");
    if (code == "MIGROS_YEMEK")
        return QStringLiteral("Migros Yemek");
    if (code == "GETIR_YEMEK")
        return QStringLiteral("Getir Yemek");
    if (code == "MANUAL")
        return QStringLiteral("Telefon / doğrudan");
    if (code == "ORDER_SITE")
        return QStringLiteral("Sipariş Sitesi");
    return QStringLiteral("Diğer");
}

QString orderSourceName(const Json& order)
{
    const Json& source = field(order, "source");
    QString name = providerName(source);
    if (!codeIs(source, "MANUAL")) {
        const QString store = textAt(order, "marketplaceStoreName").trimmed();
        if (!store.isEmpty())
            name += QStringLiteral(" · ") + store;
    }
    return name;
}

QString collectionMethodLabel(const Json& method)
{
    if (isNone(method))
        return QStringLiteral("Tahsilat yok");
    if (codeIs(method, "CASH"))
        return QStringLiteral("Kapıda Nakit");
    if (codeIs(method, "POS"))
        return QStringLiteral("Kapıda Kredi Kartı (POS)");
    return label(textOf(method));
}

QString collectionText(const Json& order)
{
    const Json& method = field(order, "collectionMethod");
    const QString text = collectionMethodLabel(method);
    if (isNone(method))
        return text;
    return text + QStringLiteral(" · ") + money(field(order, "collectionAmountKurus"));
}

QString orderStatus(const Json& order, const QDateTime& now)
{
    if (const Json& returnFlow = field(order, "returnFlow"); !returnFlow.is_null())
        return label(textAt(returnFlow, "status"));
    const Json& status = field(order, "status");
    if (!activeOrder(order))
        return label(textOf(status));
    if (pendingMarketplace(order))
        return QStringLiteral("Onay bekliyor");
    const bool prepared = !field(order, "preparedAt").is_null();
    if (marketplaceFulfilled(order)) {
        const QString stage = marketplaceStage(order);
        if (!stage.isEmpty() && stage != u"created" && stage != u"picking")
            return marketplaceStageLabel(stage);
        return prepared ? QStringLiteral("Paket hazır") : QStringLiteral("Hazırlanıyor");
    }
    if (codeIs(status, "ASSIGNED") || codeIs(status, "EN_ROUTE_TO_PICKUP") || codeIs(status, "AT_PICKUP") || codeIs(status, "PICKED_UP")
        || codeIs(status, "EN_ROUTE_TO_DROPOFF"))
        return label(textOf(status));
    if (prepared)
        return QStringLiteral("Paket hazır");
    const qint64 nowMs = now.toMSecsSinceEpoch();
    if (automaticallyReadyAt(order, nowMs))
        return QStringLiteral("Otomatik hazır");
    if (flagIs(order, "isScheduled", true)) {
        const auto readyAt = parseInstantMs(field(order, "readyAt"));
        if (readyAt && *readyAt > nowMs)
            return QStringLiteral("Planlı");
    }
    return QStringLiteral("Hazırlanıyor");
}

QString orderStatus(const Json& order)
{
    return orderStatus(order, Clock::current().now());
}

QString connectionDisplayName(const Json& connection)
{
    for (const char* key : {"displayName", "externalStoreName", "externalStoreId"}) {
        const QString text = textAt(connection, key).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString connectionLabel(const Json& connection)
{
    QString text = providerName(field(connection, "provider"));
    const QString name = connectionDisplayName(connection);
    if (!name.isEmpty())
        text += QStringLiteral(" · ") + name;
    return text;
}

QString connectionLabel(const MarketplaceConnection& connection)
{
    QString text = providerName(connection.provider.isEmpty() ? Json() : Json(toStd(connection.provider)));
    const QString name = connection.storeName();
    if (!name.isEmpty())
        text += QStringLiteral(" · ") + name;
    return text;
}

bool activeOrder(const Json& order)
{
    const Json& status = field(order, "status");
    return !codeIs(status, "DELIVERED") && !codeIs(status, "CANCELLED");
}

bool pendingMarketplace(const Json& order)
{
    return !codeIs(field(order, "source"), "MANUAL") && codeIs(field(order, "marketplaceDecision"), "PENDING") && activeOrder(order);
}

bool canPrepare(const Json& order)
{
    if (!activeOrder(order) || pendingMarketplace(order))
        return false;
    if (!field(order, "preparedAt").is_null() || !field(order, "pickedUpAt").is_null())
        return false;
    const Json& status = field(order, "status");
    return !codeIs(status, "PICKED_UP") && !codeIs(status, "EN_ROUTE_TO_DROPOFF");
}

bool automaticallyReady(const Json& order, const QDateTime& now)
{
    return automaticallyReadyAt(order, now.toMSecsSinceEpoch());
}

bool automaticallyReady(const Json& order)
{
    return automaticallyReadyAt(order, Clock::current().nowMs());
}

bool readyForPickup(const Json& order, const QDateTime& now)
{
    return readyForPickupAt(order, now.toMSecsSinceEpoch());
}

bool readyForPickup(const Json& order)
{
    return readyForPickupAt(order, Clock::current().nowMs());
}

bool canAdjustPreparation(const Json& order)
{
    return canPrepare(order) && !marketplaceFulfilled(order) && !flagIs(order, "preparationTimeEditable", false);
}

bool canRequestCancellation(const Json& order)
{
    return activeOrder(order) && !pendingMarketplace(order) && !marketplaceFulfilled(order);
}

bool showsCourier(const Json& order)
{
    return !marketplaceFulfilled(order);
}

bool canRateCourier(const Json& order)
{
    return codeIs(field(order, "status"), "DELIVERED") && !field(order, "activeCourierId").is_null()
        && field(order, "courierRating").is_null() && !marketplaceFulfilled(order);
}

bool canSplit(const Json& order)
{
    if (!activeOrder(order) || marketplaceFulfilled(order))
        return false;
    const Json& status = field(order, "status");
    if (!codeIs(status, "CREATED") && !codeIs(status, "SCHEDULED"))
        return false;
    for (const char* key : {"activeCourierId", "courierPoolPublishedAt", "fulfillingCenterId", "splitGroupId"}) {
        if (!field(order, key).is_null())
            return false;
    }
    if (flagIs(order, "sharedToPool", true))
        return false;
    return codeIs(field(order, "source"), "MANUAL") || codeIs(field(order, "marketplaceDecision"), "ACCEPTED");
}

bool canSend(const Json& thread, const Json& order)
{
    if (!flagIs(thread, "canSend", true) || !activeOrder(order))
        return false;
    if (!sameId(field(order, "id"), field(thread, "orderId")))
        return false;
    if (!sameId(field(order, "restaurantId"), field(field(thread, "restaurant"), "id")))
        return false;
    const Json& participant = field(thread, "participantId");
    if (codeIs(field(thread, "channel"), "RESTAURANT_COURIER"))
        return sameId(participant, field(order, "activeCourierId"));
    const Json& fulfillingCenter = field(order, "fulfillingCenterId");
    return sameId(participant, fulfillingCenter.is_null() ? field(order, "centerId") : fulfillingCenter);
}

QString threadPath(const Json& thread)
{
    return QStringLiteral("/orders/") + encodeUriComponent(textAt(thread, "orderId")) + QStringLiteral("/messages?channel=")
        + encodeQueryComponent(textAt(thread, "channel")) + QStringLiteral("&participantId=")
        + encodeQueryComponent(textAt(thread, "participantId"));
}

bool messageBelongs(const Json& event, const Json& thread)
{
    if (!sameId(field(event, "orderId"), field(thread, "orderId")))
        return false;
    if (!sameId(field(event, "restaurantId"), field(field(thread, "restaurant"), "id")))
        return false;
    const Json& eventChannel = field(event, "channel");
    const QString channel = eventChannel.is_null() ? QStringLiteral("RESTAURANT_CENTER") : textOf(eventChannel);
    if (channel != textAt(thread, "channel"))
        return false;
    const Json& participant = field(thread, "participantId");
    if (codeIs(field(thread, "channel"), "RESTAURANT_COURIER"))
        return sameId(participant, field(event, "courierId"));
    return sameId(participant, field(event, "centerId"));
}

QString customerAnonymizePath(const QString& restaurantRoot, const QString& customerId)
{
    return restaurantRoot + QStringLiteral("/customers/") + encodeUriComponent(customerId) + QStringLiteral("/anonymize");
}

QString customerAddressResolvePath(const QString& restaurantRoot, const QString& customerId, const QString& addressId)
{
    return restaurantRoot + QStringLiteral("/customers/") + encodeUriComponent(customerId) + QStringLiteral("/addresses/")
        + encodeUriComponent(addressId) + QStringLiteral("/resolve");
}

QString encodeUriComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

} // namespace core
