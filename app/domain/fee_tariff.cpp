/*
 * Builds the Turkish texts of a restaurant's delivery fees and return charges straight from its
 * JSON record. Delivery fees come from the distance bands when at least one is usable, and
 * otherwise from the flat fee; the summary and the detailed lines make that choice the same way.
 * Return charges are read into a rule for each of the two cases, which is then worded as a label
 * and also decides whether the general note applies. Nothing is cached, so each call reads the
 * record afresh.
 */
#include "domain/fee_tariff.h"

#include "base/money.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace domain {

namespace {

const QString kEnDash = QStringLiteral(" – ");

// How one return case is charged. With mode FIXED only amountKurus counts; with any other mode the
// multiplier and extraKurus decide, and amountKurus is ignored.
struct ReturnRule {
    QString mode;
    qint64 amountKurus = 0;
    qint64 multiplier = 1;
    qint64 extraKurus = 0;
};

ReturnRule ruleOf(const Json& restaurant, std::string_view key)
{
    const Json pricing = core::objAt(restaurant, "returnPricing");
    const Json& value = core::field(pricing, key);
    // Without a rule object or a mode, the case falls back to multiplier 1 and no extra, which
    // ruleLabel words as "Ek ücret yok".
    if (!value.is_object() || core::field(value, "mode").is_null())
        return {QStringLiteral("ORDER_FEE"), 0, 1, 0};
    return {core::textAt(value, "mode"), core::integerAt(value, "amountKurus", 0), core::integerAt(value, "multiplier", 1),
            core::integerAt(value, "extraKurus", 0)};
}

bool isFixed(const ReturnRule& rule)
{
    return rule.mode == QLatin1String("FIXED");
}

QString ruleLabel(const ReturnRule& rule)
{
    // FIXED has to be tested first: such a rule usually still carries the default multiplier 1 and
    // would otherwise be worded as an extra fee.
    if (isFixed(rule))
        return rule.amountKurus > 0 ? QStringLiteral("Ücret: ") + core::moneyOf(rule.amountKurus) : QStringLiteral("Ücretsiz");
    // Multiplier 1 is the ordinary service fee, so only the extra on top is named.
    if (rule.multiplier == 1)
        return rule.extraKurus > 0 ? QStringLiteral("Ek ücret: ") + core::moneyOf(rule.extraKurus) : QStringLiteral("Ek ücret yok");
    if (rule.multiplier > 1) {
        return rule.extraKurus > 0 ? QStringLiteral("Ek ücret: hizmet bedeli + ") + core::moneyOf(rule.extraKurus)
                                   : QStringLiteral("Ek ücret: hizmet bedeli kadar");
    }
    // Reached with a multiplier of zero or less: no service fee is part of the price, so the extra
    // is the whole charge and is worded "Ücret" instead of "Ek ücret".
    return rule.extraKurus > 0 ? QStringLiteral("Ücret: ") + core::moneyOf(rule.extraKurus) : QStringLiteral("Ücretsiz");
}

// A band limit or fee truncated to an integer. A real beyond the 64-bit range (a centre writing
// 1e300 for "no limit") keeps its place at that end instead of collapsing to zero.
qint64 bandInteger(const Json& value)
{
    if (value.is_number_float()) {
        const double real = value.get<double>();
        // Truncation gives no value when the real does not fit 64 bits; the sign then picks the
        // end, so 1e300 becomes the largest qint64 and still sorts last.
        if (const auto whole = core::truncateToInt64(real))
            return *whole;
        if (std::isfinite(real))
            return real > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    // An unsigned value above the signed maximum is capped for the same reason: read as signed it
    // could turn negative and sort first.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return core::integer(value);
}

QString flatFee(const Json& restaurant)
{
    const Json& fee = core::field(restaurant, "deliveryFeeKurus");
    return fee.is_number() ? core::money(fee) : QStringLiteral("—");
}

} // namespace

std::vector<FeeBand> deliveryFeeBands(const Json& restaurant)
{
    std::vector<FeeBand> bands;
    for (const Json& band : core::rowsAt(restaurant, "deliveryFeeDistanceBands")) {
        const Json& upTo = core::field(band, "upToMeters");
        const Json& fee = core::field(band, "feeKurus");
        // A band missing either number is dropped whole, so the remaining bands close the gap: the
        // next one then starts at the previous usable limit.
        if (!upTo.is_number() || !fee.is_number())
            continue;
        // FeeBand holds the fee first and the limit second. Both are qint64, so swapping them
        // would still compile.
        bands.push_back({bandInteger(fee), bandInteger(upTo)});
    }
    // deliveryFeeLines takes each band's lower limit from its predecessor and relies on this
    // order. Being stable, the sort leaves bands with equal limits in record order.
    std::stable_sort(bands.begin(), bands.end(), [](const FeeBand& a, const FeeBand& b) { return a.upToMeters < b.upToMeters; });
    return bands;
}

QString feeTariffSummary(const Json& restaurant)
{
    if (!deliveryFeeBands(restaurant).empty())
        return QStringLiteral("Mesafeye göre");
    return flatFee(restaurant);
}

QString kilometresLabel(qint64 metres)
{
    // Tenths of a kilometre, halves away from zero.
    const qint64 tenths = static_cast<qint64>(std::llround(static_cast<long double>(metres) / 100.0L));
    // 2450 m rounds to 25 tenths, so whole is 2 and tenth is 5, giving "2,5"; 2000 m gives 20
    // tenths and plain "2".
    const qint64 whole = tenths / 10;
    const qint64 tenth = std::llabs(tenths % 10);
    if (tenth == 0)
        return QString::number(whole);
    return QString::number(whole) + QLatin1Char(',') + QString::number(tenth);
}

std::vector<TariffLine> deliveryFeeLines(const Json& restaurant)
{
    const auto bands = deliveryFeeBands(restaurant);
    if (bands.empty())
        return {{QStringLiteral("Her paket"), flatFee(restaurant)}};
    // A lone band applies to every distance here, so its own limit is not shown.
    if (bands.size() == 1)
        return {{QStringLiteral("Her mesafe"), core::moneyOf(bands.front().feeKurus)}};
    std::vector<TariffLine> lines;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        QString label;
        // Limits of 2000, 5000 and 9000 give "0 – 2 km", "2 – 5 km" and "5 km üzeri". The last
        // band is worded as open-ended and its own limit never appears. At least two bands exist
        // here, so the first is never also the last.
        if (i == 0)
            label = QStringLiteral("0") + kEnDash + kilometresLabel(bands[i].upToMeters) + QStringLiteral(" km");
        else if (i + 1 == bands.size())
            label = kilometresLabel(bands[i - 1].upToMeters) + QStringLiteral(" km üzeri");
        else
            label = kilometresLabel(bands[i - 1].upToMeters) + kEnDash + kilometresLabel(bands[i].upToMeters) + QStringLiteral(" km");
        lines.push_back({label, core::moneyOf(bands[i].feeKurus)});
    }
    return lines;
}

std::vector<TariffLine> returnPricingLines(const Json& restaurant)
{
    return {
        {QStringLiteral("Geri getirilen paket"), ruleLabel(ruleOf(restaurant, "withReturn"))},
        {QStringLiteral("Geri getirilmeyen paket"), ruleLabel(ruleOf(restaurant, "withoutReturn"))},
    };
}

std::optional<QString> returnPricingNote(const Json& restaurant)
{
    const ReturnRule with = ruleOf(restaurant, "withReturn");
    const ReturnRule without = ruleOf(restaurant, "withoutReturn");
    // The note holds only if the service fee is part of both cases, so one FIXED rule or one
    // multiplier of zero suppresses it. A record without return pricing gets the note, because
    // both fallback rules have multiplier 1.
    if (!isFixed(with) && !isFixed(without) && with.multiplier > 0 && without.multiplier > 0)
        return QStringLiteral("Hizmet bedeli her durumda alınır; ek ücret üstüne eklenir.");
    return std::nullopt;
}

} // namespace domain
