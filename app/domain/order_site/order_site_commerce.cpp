/*
 * Turns the stored delivery and discount settings into editable texts, checks those texts and
 * turns them back into JSON. A form starts in fromSite(), is edited, and is then compared with the
 * same site object by changes() or hasChanges(). Since these comparisons also report unreadable
 * input as a change, problem() or Built::problem has to be consulted before the result is sent.
 * The discount arithmetic at the end works on whole kuruş and takes the same JSON shape that
 * build() produces.
 */
#include "domain/order_site/order_site_commerce.h"

#include "base/money.h"
#include "domain/order_site.h"

#include <algorithm>
#include <cmath>

namespace domain {

namespace {

// Blank text means 0, while unreadable text stays empty, so callers can tell "no amount" from a
// typing error.
std::optional<qint64> moneyOrZero(const QString& text)
{
    const QString trimmed = text.trimmed();
    return core::parseMoney(trimmed.isEmpty() ? QStringLiteral("0") : trimmed);
}

/// "is an integer" of a stored value: a JSON whole number.
std::optional<qint64> storedInteger(const Json& site, std::string_view key)
{
    const Json& value = core::field(site, key);
    // The test is on the JSON type, not the value: a stored 15.0 is a floating-point number and
    // counts as absent.
    if (value.is_number_integer())
        return value.get<qint64>();
    return std::nullopt;
}

// Only a stored false switches the flag off; a missing key, null or another type counts as on.
bool notFalse(const Json& object, std::string_view key)
{
    const Json& value = core::field(object, key);
    return !(value.is_boolean() && !value.get<bool>());
}

// An absent value becomes an explicit null, so the key still appears among the changes.
Json optionalInteger(const std::optional<qint64>& value)
{
    Json out(nullptr);
    if (value.has_value())
        out = value.value_or(0);
    return out;
}

} // namespace

QString tlInput(qint64 kurus)
{
    const bool negative = kurus < 0;
    // The sign is split off first, because the division would lose it for small amounts: -5 has
    // magnitude 5 and becomes "-0,05". The unsigned negation also covers the smallest qint64.
    const quint64 m = negative ? quint64(0) - quint64(kurus) : quint64(kurus);
    QString text = QString::number(m / 100);
    // The kuruş are padded to two digits: 1505 gives "15,05", where an unpadded "15,5" would read
    // as 15,50.
    if (m % 100 != 0)
        text += u',' + QString::number(m % 100).rightJustified(2, u'0');
    return negative ? QStringLiteral("-") + text : text;
}

QString orderSiteKilometres(qint64 meters)
{
    if (meters % 1000 == 0)
        return QString::number(meters / 1000);
    // Rounds to tenths: 2740 m gives 27, "2,7". 2960 m rounds up to 30, whose last digit is 0, so
    // the result is "3" and not "3,0".
    const qint64 tenths = std::llround(double(meters) / 100.0);
    const QString whole = QString::number(tenths / 10);
    const qint64 digit = std::abs(tenths % 10);
    return digit == 0 ? whole : whole + u',' + QString::number(digit);
}

qint64 orderSiteSnapMeters(double value)
{
    // 2740 / 500 is 5.48 and rounds to 5, giving 2500; 2750 gives 5.5, which rounds to 6, giving
    // 3000.
    return std::llround(value / 500.0) * 500;
}

// The checks run in a fixed order and the first failure is returned, so moving a check changes
// which message the user sees. The radius is not among the arguments and is not checked here.
std::optional<QString> orderSiteDeliveryProblem(bool card, bool cash, const QString& fee, const QString& freeOver, const QString& minOrder,
                                                const QString& preparation)
{
    const qint64 maxOrder = OrderSiteContracts::maxOrderKurus();
    const auto min = moneyOrZero(minOrder);
    if (!min || *min < 0 || *min > maxOrder)
        return QStringLiteral("Min sipariş tutarını kontrol edin.");
    const auto feeKurus = moneyOrZero(fee);
    if (!feeKurus || *feeKurus < 0)
        return QStringLiteral("Teslimat ücretini kontrol edin.");
    const qint64 maxFee = OrderSiteContracts::maxDeliveryFeeKurus();
    // Kept apart from the check above so that the message can name the limit; a fee equal to the
    // limit passes.
    if (*feeKurus > maxFee)
        return QStringLiteral("Teslimat ücreti en fazla ") + formatOrderSiteMoney(maxFee, true) + QStringLiteral(" olabilir.");
    const QString free = freeOver.trimmed();
    // Blank means that no free-delivery threshold is wanted. A typed "0" is refused, because a
    // threshold has to be at least 1 kuruş.
    if (!free.isEmpty()) {
        const auto freeKurus = core::parseMoney(free);
        if (!freeKurus || *freeKurus < 1 || *freeKurus > maxOrder)
            return QStringLiteral("Ücretsiz teslimat tutarını kontrol edin.");
    }
    const qint64 minPrep = OrderSiteContracts::minPreparationMinutes();
    const qint64 maxPrep = OrderSiteContracts::maxPreparationMinutes();
    // Blank text is not turned into 0 here, unlike the minimum order and the fee. Both ends of the
    // range are allowed, 5 and 120 by default.
    const auto minutes = core::parseWholeNumber(preparation.trimmed());
    if (!minutes || *minutes < minPrep || *minutes > maxPrep) {
        return QStringLiteral("Hazırlık süresi ") + QString::number(minPrep) + QChar(0x2013) + QString::number(maxPrep)
               + QStringLiteral(" dakika olmalı.");
    }
    if (!cash && !card)
        return QStringLiteral("En az bir ödeme yöntemi seçin.");
    return std::nullopt;
}

QString orderSiteAutoAcceptChoice(const Json& site)
{
    // Three states share one key: true, false, and anything else, including a missing key, which
    // means "FOLLOW".
    const Json& value = core::field(site, "autoAccept");
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("ON") : QStringLiteral("OFF");
    return QStringLiteral("FOLLOW");
}

// The fallbacks used here (0 for the money fields, 20 minutes, 5000 metres) must match those in
// changes(). If they differed, an untouched form of a site without the key would report a change.
OrderSiteDeliveryForm OrderSiteDeliveryForm::fromSite(const Json& site)
{
    OrderSiteDeliveryForm form;
    form.minOrder = tlInput(core::integerAt(site, "minOrderKurus", 0));
    form.fee = tlInput(core::integerAt(site, "customerDeliveryFeeKurus", 0));
    const auto free = storedInteger(site, "freeDeliveryOverKurus");
    form.freeOver = free ? tlInput(*free) : QString();
    form.preparation = QString::number(core::integerAt(site, "preparationMinutes", 20));
    form.radius = core::integerAt(site, "maxDeliveryMeters", 5000);
    const Json methods = core::objAt(site, "paymentMethods");
    form.cash = notFalse(methods, "cash");
    form.card = notFalse(methods, "card");
    form.autoAccept = orderSiteAutoAcceptChoice(site);
    return form;
}

// A null in the result can stand for an unreadable text as well as for a cleared value, so call
// problem() before sending it.
Json OrderSiteDeliveryForm::changes(const Json& site) const
{
    Json changes = Json::object();
    const auto money = [&](const char* key, const QString& text) {
        const auto parsed = moneyOrZero(text);
        // Parsed values are compared, not texts, so "15" and "15,00" both equal a stored 1500.
        // Blank equals a missing key, as both count as 0.
        if (!parsed || *parsed != core::integerAt(site, key, 0))
            changes[key] = optionalInteger(parsed);
    };
    money("minOrderKurus", minOrder);
    money("customerDeliveryFeeKurus", fee);

    const QString free = freeOver.trimmed();
    std::optional<qint64> freeKurus;
    if (!free.isEmpty())
        freeKurus = core::parseMoney(free);
    // Unreadable text needs its own flag: with nothing stored, both sides of the comparison below
    // would be empty and the error would pass as no change. Blank text with 20000 stored differs
    // by itself and sends null, which clears the threshold.
    const bool freeUnreadable = !free.isEmpty() && !freeKurus;
    if (freeUnreadable || freeKurus != storedInteger(site, "freeDeliveryOverKurus"))
        changes["freeDeliveryOverKurus"] = optionalInteger(freeKurus);

    if (radius != core::integerAt(site, "maxDeliveryMeters", 5000))
        changes["maxDeliveryMeters"] = radius;

    const Json methods = core::objAt(site, "paymentMethods");
    // Both methods are sent even if only one changed, so the object is complete.
    if (cash != notFalse(methods, "cash") || card != notFalse(methods, "card"))
        changes["paymentMethods"] = Json {{"cash", cash}, {"card", card}};

    const auto minutes = core::parseWholeNumber(preparation.trimmed());
    if (!minutes || *minutes != core::integerAt(site, "preparationMinutes", 20))
        changes["preparationMinutes"] = optionalInteger(minutes);

    if (autoAccept != orderSiteAutoAcceptChoice(site)) {
        // "FOLLOW" is sent as null, which orderSiteAutoAcceptChoice() reads back as "FOLLOW".
        changes["autoAccept"] = autoAccept == QLatin1String("ON") ? Json(true) : autoAccept == QLatin1String("OFF") ? Json(false) : Json(nullptr);
    }
    return changes;
}

std::optional<QString> OrderSiteDeliveryForm::problem() const
{
    // The order is card before cash and fee before minimum order, unlike the members. Swapped
    // arguments would still compile, because their types are the same.
    return orderSiteDeliveryProblem(card, cash, fee, freeOver, minOrder, preparation);
}

OrderSiteDiscountForm OrderSiteDiscountForm::fromSite(const Json& site)
{
    const Json stored = core::objAt(site, "discount");
    OrderSiteDiscountForm form;
    const Json& active = core::field(stored, "active");
    form.active = active.is_boolean() && active.get<bool>();
    // A missing or unknown type is treated as a percentage, the same choice
    // orderSiteDiscountNormal() makes.
    form.type = core::textAt(stored, "type") == QLatin1String("AMOUNT") ? QStringLiteral("AMOUNT") : QStringLiteral("PERCENT");
    if (form.type == QLatin1String("PERCENT")) {
        const auto percent = storedInteger(stored, "percent");
        form.value = percent ? QString::number(*percent) : QString();
    } else {
        const auto amount = storedInteger(stored, "amountKurus");
        form.value = amount ? tlInput(*amount) : QString();
    }
    const auto minBasket = storedInteger(stored, "minBasketKurus");
    // A minimum of 0 is shown as blank, which build() takes as no minimum.
    form.minBasket = minBasket && *minBasket >= 1 ? tlInput(*minBasket) : QString();
    form.label = core::textAt(stored, "label");
    return form;
}

// Building goes on after a problem, so the discount object is filled as far as the texts can be
// read, and a number out of range is still put in: "95" sets both the problem and "percent" 95. A
// blank value is a problem only while the discount is active.
OrderSiteDiscountForm::Built OrderSiteDiscountForm::build() const
{
    Built built;
    built.discount = Json {{"active", active}, {"type", core::toStd(type)}};
    // Keeps only the first problem. Unreadable text in an active discount fails twice below, and
    // the more exact range message wins.
    const auto fail = [&built](const QString& text) {
        if (!built.problem)
            built.problem = text;
    };
    const QString valueText = value.trimmed();
    if (type == QLatin1String("PERCENT")) {
        const auto percent = core::parseWholeNumber(valueText);
        if (!valueText.isEmpty() && (!percent || *percent < 1 || *percent > 90))
            fail(QStringLiteral("İndirim %1–90 olmalı."));
        if (percent)
            built.discount["percent"] = *percent;
        else if (active)
            fail(QStringLiteral("İndirim yüzdesini girin."));
    } else {
        const auto amount = valueText.isEmpty() ? std::nullopt : core::parseMoney(valueText);
        if (!valueText.isEmpty() && (!amount || *amount < 1))
            fail(QStringLiteral("İndirim tutarını kontrol edin."));
        if (amount)
            built.discount["amountKurus"] = *amount;
        else if (active)
            fail(QStringLiteral("İndirim tutarını girin."));
    }
    const QString basket = minBasket.trimmed();
    if (!basket.isEmpty()) {
        const auto kurus = core::parseMoney(basket);
        if (!kurus || *kurus < 0)
            fail(QStringLiteral("En az sepeti kontrol edin."));
        else if (*kurus > 0)
            built.discount["minBasketKurus"] = *kurus;
    }
    const QString labelText = label.trimmed();
    if (!labelText.isEmpty())
        built.discount["label"] = core::toStd(labelText);
    return built;
}

// Fills in defaults and drops the value key of the other type. A stored percentage discount with a
// leftover "amountKurus", or with a missing minimum instead of 0, therefore compares equal to what
// the form builds.
Json orderSiteDiscountNormal(const Json& discount)
{
    const Json& active = core::field(discount, "active");
    const bool amount = core::textAt(discount, "type") == QLatin1String("AMOUNT");
    Json normal = Json::object();
    normal["active"] = active.is_boolean() && active.get<bool>();
    normal["type"] = amount ? "AMOUNT" : "PERCENT";
    const char* valueKey = amount ? "amountKurus" : "percent";
    normal[valueKey] = core::field(discount, valueKey);
    normal["minBasketKurus"] = core::integerAt(discount, "minBasketKurus", 0);
    normal["label"] = core::toStd(core::textAt(discount, "label"));
    return normal;
}

bool OrderSiteDiscountForm::hasChanges(const Json& site) const
{
    const Built built = build();
    if (built.problem)
        return true;
    // Comparing the dumped text works because both sides come from the same function, which adds
    // the keys in the same order.
    return orderSiteDiscountNormal(built.discount).dump() != orderSiteDiscountNormal(core::objAt(site, "discount")).dump();
}

qint64 orderSiteDiscountKurus(qint64 basketKurus, const Json& discount)
{
    const qint64 b = std::max<qint64>(basketKurus, 0);
    const Json& active = core::field(discount, "active");
    // The minimum is inclusive: a basket of exactly "minBasketKurus" gets the discount. A negative
    // minimum counts as 0.
    if (!(active.is_boolean() && active.get<bool>()) || b < 1 || b < std::max<qint64>(core::integerAt(discount, "minBasketKurus", 0), 0))
        return 0;
    // The multiplication comes before the division, which rounds down to whole kuruş: 15 percent
    // of 999 is 14985 / 100, so 149. The percentage is held between 0 and 90 even if the stored
    // one is not.
    if (core::textAt(discount, "type") == QLatin1String("PERCENT"))
        return b * std::clamp<qint64>(core::integerAt(discount, "percent", 0), 0, 90) / 100;
    // The amount is capped at the basket, so 5000 off a basket of 3000 takes 3000 and the total
    // stops at 0.
    return std::min(std::max<qint64>(core::integerAt(discount, "amountKurus", 0), 0), b);
}

OrderSitePricing orderSitePricing(const Json& discount, qint64 basketKurus)
{
    const qint64 off = orderSiteDiscountKurus(basketKurus, discount);
    // With 10 percent, a basket of 20000 gives a discount of 2000 and a total of 18000.
    return {off, basketKurus - off};
}

QString orderSiteDiscountExample(const Json& discount)
{
    // The sample basket is 200 ₺, raised to the minimum if that is higher, so the minimum never
    // rules the discount out. With a minimum of 35000 and 10 percent the text names 350 ₺ and 315
    // ₺.
    const qint64 basket = std::max<qint64>(core::integerAt(discount, "minBasketKurus", 0), 20000);
    const qint64 total = basket - orderSiteDiscountKurus(basket, discount);
    return formatOrderSiteMoney(basket, true) + QStringLiteral(" sepette müşteri ") + formatOrderSiteMoney(total, true) + QStringLiteral(" öder");
}

} // namespace domain
