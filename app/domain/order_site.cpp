/*
 * Keeps two sections of a JSON contracts document in process-wide storage and answers settings
 * from them, with receipt lines and tariff texts built on top. load() passes a document that was
 * read to use(), which replaces both sections, and the getters look their key up again on each
 * call, so a later use() takes effect at once. Scalar settings fall back one key at a time, while
 * label maps are taken whole. Money is in whole kuruş, a hundredth of a TL, until a formatter
 * turns it into text.
 */
#include "domain/order_site.h"

#include "base/money.h"
#include "domain/contracts_asset.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace domain {

namespace {

// The function-local static is built on first use, so a getter called during start-up finds an
// empty object and not an unbuilt one. The reference is mutable because use() assigns through it.
Json& siteStore()
{
    static Json section = Json::object();
    return section;
}

Json& salesStore()
{
    static Json section = Json::object();
    return section;
}

// Entries go in one by one, so the listed order is the iteration order that label maps promise.
Json orderedMap(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    Json map = Json::object();
    for (const auto& [key, value] : entries)
        map[key] = value;
    return map;
}

// A label map of the asset replaces the built-in one whole, unless it is empty or no map.
Json labelMap(const Json& section, std::string_view key, const Json& builtIn)
{
    // The two maps are not merged: an asset that names only "CASH" leaves "POS" without a label.
    const Json map = core::objAt(section, key);
    return map.empty() ? builtIn : map;
}

QString siteText(std::string_view key, const QString& fallback)
{
    return core::textAt(siteStore(), key, fallback);
}

qint64 siteInteger(std::string_view key, qint64 fallback)
{
    return core::integerAt(siteStore(), key, fallback);
}

// Digits of a whole number with "." between groups of three.
QString groupedWhole(quint64 value)
{
    const QString digits = QString::number(value);
    QString grouped;
    for (int i = 0; i < digits.size(); ++i) {
        // A dot goes in where a multiple of three digits is left: "1234567" gets one at i = 1 (6
        // left) and i = 4 (3 left), giving "1.234.567". The i > 0 test keeps "123456" from
        // starting with a dot.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += digits[i];
    }
    return grouped;
}

// Negates in unsigned arithmetic, because -value overflows for the smallest qint64, whose
// magnitude of 2^63 fits only in quint64.
quint64 magnitude(qint64 value)
{
    return value < 0 ? quint64(0) - quint64(value) : quint64(value);
}

// Whole amounts lose their decimals: 1000 gives "10 TL" and 1250 gives "12,50 TL". The minus here
// is a plain hyphen, while formatOrderSiteMoney writes U+2212.
QString tariffAmount(qint64 kurus)
{
    const QString sign = kurus < 0 ? QStringLiteral("-") : QString();
    const quint64 m = magnitude(kurus);
    const QString amount = m % 100 != 0 ? core::groupedAmount(kurus) : groupedWhole(m / 100);
    return sign + amount + QStringLiteral(" TL");
}

// Works in tenths of a kilometre and writes the decimal only when it isn't zero: 1500 m is 15
// tenths, "1,5"; 3000 m is "3"; 1250 m rounds from 12.5 to 13 tenths, "1,3".
QString bandDistance(qint64 meters)
{
    // Tenths of a kilometre, halves away from zero.
    const double tenths = std::round(double(meters) / 100);
    const qint64 t = std::isfinite(tenths) ? qint64(std::clamp(tenths, -9.0e15, 9.0e15)) : 0;
    const QString whole = QString::number(t / 10);
    const qint64 digit = t % 10;
    return digit != 0 ? whole + u',' + QString::number(digit < 0 ? -digit : digit) : whole;
}

} // namespace

void OrderSiteContracts::load()
{
    const Json document = readContractsAsset();
    if (document.is_object())
        use(document);
}

// Nothing is merged with the earlier content: a document without a "sales" section empties that
// store, and its settings return to their built-in values.
void OrderSiteContracts::use(const Json& document)
{
    siteStore() = core::objAt(document, "orderSite");
    salesStore() = core::objAt(document, "sales");
}

// The reference is to the live store. It stays valid, but use() replaces what it holds, so don't
// keep references to members inside it across that call.
const Json& OrderSiteContracts::siteSection()
{
    return siteStore();
}

const Json& OrderSiteContracts::salesSection()
{
    return salesStore();
}

QString OrderSiteContracts::sourceLabel()
{
    return siteText("ORDER_SITE_SOURCE_LABEL", QStringLiteral("Sipariş Sitesi"));
}

QString OrderSiteContracts::defaultDiscountLabel()
{
    return siteText("ORDER_SITE_DEFAULT_DISCOUNT_LABEL", QStringLiteral("Site indirimi"));
}

Json OrderSiteContracts::doorPaymentLabels()
{
    static const Json builtIn = orderedMap({{"CASH", "Kapıda nakit"}, {"POS", "Kapıda kart"}});
    return labelMap(siteStore(), "ORDER_PAYMENT_KIND_DOOR_LABELS", builtIn);
}

QStringList OrderSiteContracts::accents()
{
    const Json& value = core::field(siteStore(), "ORDER_SITE_ACCENTS");
    // An empty array counts as not set, so the list of accents is never empty.
    if (value.is_array() && !value.empty()) {
        QStringList result;
        for (const Json& item : value)
            result << core::textOf(item);
        return result;
    }
    return {QStringLiteral("VIOLET"), QStringLiteral("MINT"),   QStringLiteral("CORAL"), QStringLiteral("BLUE"),
            QStringLiteral("GREEN"),  QStringLiteral("ORANGE"), QStringLiteral("RED"),   QStringLiteral("SLATE")};
}

// There is no built-in table here. With an empty result, orderSiteAccentLabel shows the code
// itself and orderSiteAccentColour uses its fixed colour.
Json OrderSiteContracts::accentLabels()
{
    return core::objAt(siteStore(), "ORDER_SITE_ACCENT_LABELS");
}

Json OrderSiteContracts::accentColors()
{
    return core::objAt(siteStore(), "ORDER_SITE_ACCENT_COLORS");
}

QSet<QString> OrderSiteContracts::reservedSlugs()
{
    const Json& value = core::field(siteStore(), "ORDER_SITE_RESERVED_SLUGS");
    // Unlike accents(), an empty array is accepted here and means that no address is reserved; the
    // built-in set is used only when the value is no array.
    if (value.is_array()) {
        QSet<QString> result;
        for (const Json& item : value)
            result.insert(core::textOf(item));
        return result;
    }
    return {QStringLiteral("api"),     QStringLiteral("admin"),   QStringLiteral("takip"),  QStringLiteral("qr"),     QStringLiteral("qr-kart"),
            QStringLiteral("velmora"), QStringLiteral("siparis"), QStringLiteral("yardim"), QStringLiteral("destek"), QStringLiteral("giris"),
            QStringLiteral("uye-ol"),  QStringLiteral("test"),    QStringLiteral("kvkk")};
}

// The slug check also applies a fixed pattern of 3 to 40 characters, so this setting and slugMax()
// can narrow the range but not widen it.
qint64 OrderSiteContracts::slugMin()
{
    return siteInteger("ORDER_SITE_SLUG_MIN_LENGTH", 3);
}

qint64 OrderSiteContracts::slugMax()
{
    return siteInteger("ORDER_SITE_SLUG_MAX_LENGTH", 40);
}

OrderSiteImageLimits OrderSiteContracts::imageLimits(const QString& kind)
{
    OrderSiteImageLimits builtIn;
    // The values follow the member order of OrderSiteImageLimits: bytes, width range, height
    // range, aspect range. A new member in the middle would shift them without a compile error
    // where the types convert. Kinds other than "LOGO" and "COVER" get the last set.
    if (kind == QLatin1String("LOGO"))
        builtIn = {204800, 128, 1024, 128, 1024, 0.95, 1.05};
    else if (kind == QLatin1String("COVER"))
        builtIn = {512000, 800, 2000, 200, 1400, 1.5, 3.5};
    else
        builtIn = {307200, 320, 1200, 240, 1600, 0.75, 1.34};

    // Asset limits are merged field by field, unlike label maps: an entry for "LOGO" that holds
    // only "maxBytes" keeps the built-in widths, heights and aspects.
    const Json limits = core::objAt(core::objAt(siteStore(), "ORDER_SITE_IMAGE_LIMITS"), kind.toStdString());
    if (limits.empty())
        return builtIn;
    return {
        core::integerAt(limits, "maxBytes", builtIn.maxBytes),
        core::integerAt(limits, "minWidth", builtIn.minWidth),
        core::integerAt(limits, "maxWidth", builtIn.maxWidth),
        core::integerAt(limits, "minHeight", builtIn.minHeight),
        core::integerAt(limits, "maxHeight", builtIn.maxHeight),
        core::number(core::field(limits, "minAspect"), builtIn.minAspect),
        core::number(core::field(limits, "maxAspect"), builtIn.maxAspect),
    };
}

qint64 OrderSiteContracts::minDeliveryMeters()
{
    return siteInteger("ORDER_SITE_MIN_DELIVERY_METERS", 500);
}

qint64 OrderSiteContracts::maxDeliveryMeters()
{
    return siteInteger("ORDER_SITE_MAX_DELIVERY_METERS", 15000);
}

qint64 OrderSiteContracts::minPreparationMinutes()
{
    return siteInteger("ORDER_SITE_MIN_PREPARATION_MINUTES", 5);
}

qint64 OrderSiteContracts::maxPreparationMinutes()
{
    return siteInteger("ORDER_SITE_MAX_PREPARATION_MINUTES", 120);
}

qint64 OrderSiteContracts::maxOrderKurus()
{
    // In kuruş, so the default is 100.000 TL.
    return siteInteger("ORDER_SITE_MAX_ORDER_KURUS", 10000000);
}

qint64 OrderSiteContracts::maxDeliveryFeeKurus()
{
    // In kuruş, so the default is 500 TL.
    return siteInteger("ORDER_SITE_MAX_DELIVERY_FEE_KURUS", 50000);
}

Json OrderSiteContracts::salesSourceLabels()
{
    static const Json builtIn = orderedMap({{"MANUAL", "Telefon (Manuel)"},
                                            {"ORDER_SITE", "Sipariş Sitesi"},
                                            {"YEMEKSEPETI", "Yemeksepeti"},
                                            {"UBER_EATS", "Trendyol Go"},
                                            {"GETIR_YEMEK", "Getir Yemek"},
                                            {"MIGROS_YEMEK", "Migros Yemek"}});
    // The override comes from the sales section, not from the order site's.
    return labelMap(salesStore(), "SALES_SOURCE_LABELS", builtIn);
}

Json OrderSiteContracts::salesPaymentLabels()
{
    static const Json builtIn = orderedMap({{"ONLINE", "Online"}, {"CASH", "Kapıda Nakit"}, {"POS", "Kapıda Kart"}, {"NONE", "Tahsilatsız"}});
    return labelMap(salesStore(), "SALES_PAYMENT_LABELS", builtIn);
}

qint64 OrderSiteContracts::salesDefaultLimit()
{
    return core::integerAt(salesStore(), "SALES_DEFAULT_LIMIT", 100);
}

qint64 OrderSiteContracts::maxRangeDays()
{
    return core::integerAt(salesStore(), "STATEMENT_MAX_RANGE_DAYS", 366);
}

bool isOrderSiteOrder(const Json& order)
{
    const Json& source = core::field(order, "source");
    // The type test must come first, since get_ref throws on a value that is not a string. Such a
    // source simply answers false.
    return source.is_string() && source.get_ref<const std::string&>() == "ORDER_SITE";
}

std::vector<OrderSiteLine> orderSiteReceiptLines(const Json& order)
{
    const Json& subtotal = core::field(order, "subtotalKurus");
    if (!subtotal.is_number_integer())
        return {};
    const qint64 discount = core::integerAt(order, "discountKurus", 0);
    const Json& paymentKindValue = core::field(order, "paymentKind");
    // "collectionMethod" is read only when "paymentKind" is null. An order with "paymentKind"
    // "ONLINE" and "collectionMethod" "CASH" therefore gets no payment line.
    const QString paymentKind = paymentKindValue.is_null() ? core::textAt(order, "collectionMethod") : core::textOf(paymentKindValue);
    QString doorLabel;
    // Only payment at the door is printed; for other kinds the label stays empty and the line is
    // left out below.
    if (paymentKind == QLatin1String("CASH") || paymentKind == QLatin1String("POS"))
        doorLabel = core::textAt(OrderSiteContracts::doorPaymentLabels(), paymentKind.toStdString());
    const QString note = core::textAt(order, "customerNote").trimmed();

    std::vector<OrderSiteLine> lines;
    lines.push_back({QStringLiteral("SUBTOTAL"), QStringLiteral("Ara toplam"), core::integer(subtotal), std::nullopt});
    // The order stores the discount as a positive number and the line shows it negated: 500
    // becomes -500. Zero or less gives no line.
    if (discount > 0) {
        const QString label = core::textAt(order, "discountLabel").trimmed();
        lines.push_back({QStringLiteral("DISCOUNT"), label.isEmpty() ? OrderSiteContracts::defaultDiscountLabel() : label, -discount, std::nullopt});
    }
    // This line is added even when the fee is 0, unlike the discount.
    lines.push_back(
        {QStringLiteral("DELIVERY_FEE"), QStringLiteral("Teslimat ücreti"), core::integerAt(order, "customerDeliveryFeeKurus", 0), std::nullopt});
    // The total is the stored amount and is not summed from the lines above, so a change to those
    // lines doesn't alter it.
    lines.push_back({QStringLiteral("TOTAL"), QStringLiteral("Toplam"), core::integerAt(order, "orderAmountKurus", 0), std::nullopt});
    if (!doorLabel.isEmpty())
        lines.push_back({QStringLiteral("PAYMENT"), QStringLiteral("Ödeme"), std::nullopt, doorLabel});
    if (!note.isEmpty())
        lines.push_back({QStringLiteral("NOTE"), QStringLiteral("Müşteri notu"), std::nullopt, note});
    return lines;
}

QString formatOrderSiteMoney(qint64 kurus, bool shortForm)
{
    const QString sign = kurus < 0 ? QStringLiteral("\u2212") : QString();
    const quint64 m = magnitude(kurus);
    // The short form applies only to whole amounts: 5000000 gives "50.000 ₺", but 123456 still
    // gives "1.234,56 ₺", so no kuruş are hidden.
    if (shortForm && m % 100 == 0)
        return sign + groupedWhole(m / 100) + QStringLiteral(" ₺");
    return sign + core::groupedAmount(kurus) + QStringLiteral(" ₺");
}

QString restaurantHelpTariffLine(const Json& restaurant)
{
    std::vector<Json> bands = core::rowsAt(restaurant, "deliveryFeeDistanceBands");
    // Sorts a local copy, so the restaurant keeps its stored order. The sort is stable: two bands
    // with the same distance stay in the order they were stored.
    std::stable_sort(bands.begin(), bands.end(),
                     [](const Json& a, const Json& b) { return core::integerAt(a, "upToMeters") < core::integerAt(b, "upToMeters"); });
    // The flat fee is shown only when there are no bands; otherwise the bands replace it.
    if (bands.empty())
        return QStringLiteral("Tarifeniz: ") + tariffAmount(core::integerAt(restaurant, "deliveryFeeKurus", 0));
    QStringList parts;
    for (const Json& band : bands) {
        parts << bandDistance(core::integerAt(band, "upToMeters")) + QStringLiteral(" km'ye kadar ")
                     + tariffAmount(core::integerAt(band, "feeKurus"));
    }
    return QStringLiteral("Tarifeniz: ") + parts.join(QStringLiteral(" · "));
}

} // namespace domain
