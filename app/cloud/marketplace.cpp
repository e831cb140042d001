/*
 * Reads marketplace facts straight from an order's JSON, keeping no state, so the functions can be
 * called in any order. Small readers first reduce a field to known values or nothing, and the
 * label, badge and message functions build their Turkish texts on them. The outbound issue readers
 * all go through marketplaceOutboundIssue, which decides what counts as an issue. The rejection
 * reasons depend on both the marketplace and who delivers.
 */
#include "cloud/marketplace.h"

namespace cloud {

namespace {

bool textEquals(const Json& value, const char* expected)
{
    // The type test must come first, since get_ref needs a value that holds a string. The
    // comparison is exact, case included.
    return value.is_string() && value.get_ref<const std::string&>() == expected;
}

// Gives "FAILED", "RETRYING" or an empty text, as marketplaceOutboundIssue lets no other state
// through.
QString issueState(const Json& order)
{
    const auto issue = marketplaceOutboundIssue(order);
    return issue ? core::textAt(*issue, "state") : QString();
}

} // namespace

std::optional<QString> marketplaceStage(const Json& order)
{
    const QString stage = core::textAt(order, "marketplacePackageStatus").trimmed().toLower();
    if (stage.isEmpty())
        return std::nullopt;
    return stage;
}

std::optional<QString> marketplaceStageLabel(const Json& order)
{
    const auto stage = marketplaceStage(order);
    if (!stage)
        return std::nullopt;
    // The codes must be lower case to match what marketplaceStage returns.
    static const std::pair<const char*, const char*> labels[] = {
        {"created", "Pazaryerinde yeni"},
        {"picking", "Hazırlanıyor"},
        {"invoiced", "Teslim almaya hazır"},
        {"shipped", "Yola çıktı"},
        {"delivered", "Teslim edildi"},
        {"cancelled", "Pazaryerinde iptal edildi"},
        {"unsupplied", "Pazaryerinde reddedildi"},
    };
    for (const auto& [code, label] : labels) {
        if (*stage == QLatin1String(code))
            return QString::fromUtf8(label);
    }
    // A stage outside the table still gets a general label; only an order without a stage gets
    // none.
    return QStringLiteral("Pazaryeri durumu güncellendi");
}

std::optional<QString> marketplaceFulfillment(const Json& order)
{
    // Unlike the stage, this value is neither trimmed nor lower-cased before it is compared.
    const Json& value = core::field(order, "marketplaceFulfillment");
    if (textEquals(value, "MARKETPLACE_COURIER") || textEquals(value, "CUSTOMER_PICKUP"))
        return core::textOf(value);
    return std::nullopt;
}

std::optional<QString> marketplaceFulfillmentLabel(const Json& order)
{
    const auto fulfillment = marketplaceFulfillment(order);
    if (!fulfillment)
        return std::nullopt;
    return *fulfillment == QLatin1String("MARKETPLACE_COURIER") ? QStringLiteral("Trendyol Go kuryesi teslim alacak")
                                                                : QStringLiteral("Müşteri gelip alacak");
}

bool marketplaceFulfilled(const Json& order)
{
    return marketplaceFulfillment(order).has_value();
}

std::vector<std::pair<QString, qint64>> marketplaceMoneyLines(const Json& order)
{
    const qint64 discount = core::integerAt(order, "marketplaceDiscountKurus", 0);
    const Json& subtotal = core::field(order, "marketplaceSubtotalKurus");
    // Both lines or neither: a discount below 1 or a subtotal that is no number gives an empty
    // list. A discount of 500 on a subtotal of 12000 without a label gives ("Ara toplam", 12000)
    // and ("İndirim", -500).
    if (discount < 1 || !subtotal.is_number())
        return {};
    const QString label = core::textAt(order, "marketplaceDiscountLabel").trimmed();
    return {{QStringLiteral("Ara toplam"), core::integer(subtotal)}, {label.isEmpty() ? QStringLiteral("İndirim") : label, -discount}};
}

bool usesTgoRejectionReasons(const Json& order)
{
    // A match in either key is enough.
    for (const char* key : {"source", "marketplaceProvider"}) {
        const Json& value = core::field(order, key);
        if (textEquals(value, "UBER_EATS") || textEquals(value, "GETIR_YEMEK"))
            return true;
    }
    return false;
}

bool restaurantDeliversMarketplaceOrder(const Json& order)
{
    // Only a boolean true counts as store pickup. Any "marketplaceFulfillment" other than null
    // rules out restaurant delivery, even a value that marketplaceFulfillment() does not
    // recognise.
    const Json& pickup = core::field(order, "marketplaceStorePickupSelected");
    return textEquals(core::field(order, "marketplaceDeliveryType"), "STORE") && !(pickup.is_boolean() && pickup.get<bool>())
           && core::field(order, "marketplaceFulfillment").is_null();
}

std::vector<std::pair<QString, QString>> tgoRejectionReasonsFor(const Json& order)
{
    if (!usesTgoRejectionReasons(order))
        return {};
    const bool restaurantDelivers = restaurantDeliversMarketplaceOrder(order);
    struct Reason {
        int id;
        const char* label;
        bool onlyWhenRestaurantDelivers;
    };
    // The table order is the order offered, and the flag marks reasons that apply only when the
    // restaurant delivers. An order it delivers gets all six; another gets 621, 622, 623 and 627.
    static const Reason reasons[] = {
        {621, "Tedarik problemi", false},           {622, "Mağaza kapalı", false}, {623, "Mağaza siparişi hazırlayamıyor", false},
        {624, "Yüksek yoğunluk / Kurye yok", true}, {626, "Alan dışı", true},      {627, "Sipariş karışıklığı", false},
    };
    std::vector<std::pair<QString, QString>> result;
    for (const Reason& reason : reasons) {
        if (!reason.onlyWhenRestaurantDelivers || restaurantDelivers)
            result.emplace_back(QString::number(reason.id), QString::fromUtf8(reason.label));
    }
    return result;
}

std::optional<Json> marketplaceOutboundIssue(const Json& order)
{
    // The issue is held by value, as state refers into it and the caller receives its own object.
    Json issue = core::objAt(order, "marketplaceOutboundIssue");
    const Json& state = core::field(issue, "state");
    if (textEquals(state, "RETRYING") || textEquals(state, "FAILED"))
        return issue;
    return std::nullopt;
}

std::optional<QString> marketplaceIssueBadge(const Json& order)
{
    const QString state = issueState(order);
    if (state == QLatin1String("FAILED"))
        return QStringLiteral("Pazaryeri güncellenemedi");
    if (state == QLatin1String("RETRYING"))
        return QStringLiteral("Pazaryerine iletiliyor");
    return std::nullopt;
}

bool marketplaceIssueFailed(const Json& order)
{
    return issueState(order) == QLatin1String("FAILED");
}

std::optional<QString> marketplaceIssueMessage(const Json& order)
{
    const auto issue = marketplaceOutboundIssue(order);
    if (!issue)
        return std::nullopt;
    // The cloud's own message goes before the fixed texts unless it is blank.
    const QString message = core::textAt(*issue, "message").trimmed();
    if (!message.isEmpty())
        return message;
    // Anything but "FAILED" is "RETRYING" here, because marketplaceOutboundIssue accepts just
    // these two.
    return core::textAt(*issue, "state") == QLatin1String("FAILED")
               ? QStringLiteral("Bu siparişin durumu pazaryerine iletilemedi.")
               : QStringLiteral("Bu siparişin durumu pazaryerine iletiliyor; otomatik tekrar deneniyor.");
}

} // namespace cloud
