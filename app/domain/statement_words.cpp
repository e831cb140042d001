/*
 * Supplies the labels and code lists for sales and payments, and turns sales figures and account
 * totals into display text. Each table or list is looked up in the contracts asset's sales section
 * on every call, with the built-in one as the fallback. Label functions read codes through those
 * tables, while the settlement functions turn a statement's JSON into signed lines and a sentence
 * about who owes whom. Amounts are whole kuruş, and a positive balance means the center owes the
 * restaurant.
 */
#include "domain/statement_words.h"

#include "base/instant.h"
#include "domain/order_site.h"

#include <QDate>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace domain {

namespace {

Json orderedMap(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    Json map = Json::object();
    for (const auto& [key, value] : entries)
        map[key] = value;
    return map;
}

QString labelIn(const Json& table, const QString& code)
{
    return core::textAt(table, code.toStdString(), QStringLiteral("Diğer"));
}

// Totals come from the server: sums are taken wide and brought back into range, so no input
// can overflow.
qint64 saturate(__int128 value)
{
    // The clamp has to happen before the cast, since narrowing first would lose the high bits. The
    // longest sum passed in has nine 64-bit terms, which fits easily in 128 bits.
    constexpr __int128 lo = std::numeric_limits<qint64>::min();
    constexpr __int128 hi = std::numeric_limits<qint64>::max();
    return qint64(value < lo ? lo : value > hi ? hi : value);
}

std::optional<QDate> dayOf(const QString& text)
{
    const QStringList parts = text.split(u'-');
    if (parts.size() != 3)
        return std::nullopt;
    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto value = core::parseWholeNumber(parts[i]);
        // The range check must precede the cast to int; otherwise a huge number could wrap into a
        // plausible year, month or day.
        if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
            return std::nullopt;
        numbers[i] = int(*value);
    }
    const QDate date(numbers[0], numbers[1], numbers[2]);
    // Rejects dates that have three numbers but are not in the calendar, such as 2024-02-30.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString dayText(const QDate& date)
{
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace

Json StatementWords::map(std::string_view key, const Json& builtIn)
{
    const Json& value = core::field(OrderSiteContracts::salesSection(), key);
    // A usable asset table replaces the built-in one whole; the two are not merged. A code left
    // out of the asset table therefore gets "Diğer" from labelIn, even if the built-in table knows
    // it.
    return value.is_object() && !value.empty() ? value : builtIn;
}

QStringList StatementWords::list(std::string_view key, const QStringList& builtIn)
{
    const Json& value = core::field(OrderSiteContracts::salesSection(), key);
    // An empty array counts as unusable, so it cannot be used to hide every entry. Lists and label
    // tables have separate keys and are replaced independently, so a code added to a list needs
    // its label in the matching table too.
    if (!value.is_array() || value.empty())
        return builtIn;
    QStringList result;
    for (const Json& item : value)
        result << core::textOf(item);
    return result;
}

Json StatementWords::paymentGroupLabels()
{
    // Meal cards are split into online and door groups here, whereas customerPaymentLabels has a
    // single MEAL_CARD code. paymentDetailLabel translates between the two.
    static const Json builtIn = orderedMap({{"CASH", "Nakit"},
                                            {"CARD", "Kart (POS)"},
                                            {"ONLINE", "Online"},
                                            {"MEAL_CARD_ONLINE", "Yemek kartı – online"},
                                            {"MEAL_CARD_DOOR", "Yemek kartı – kapıda/salon"},
                                            {"TRANSFER", "Havale/EFT"},
                                            {"OTHER", "Diğer"},
                                            {"UNSPECIFIED", "Belirtilmemiş"}});
    return map("SALES_PAYMENT_GROUP_LABELS", builtIn);
}

Json StatementWords::channelLabels()
{
    static const Json builtIn = orderedMap({{"TABLE", "Salon"},
                                            {"MANUAL", "Telefon/manuel"},
                                            {"ORDER_SITE", "Sipariş sitesi"},
                                            {"UBER_EATS", "Trendyol Go"},
                                            {"GETIR_YEMEK", "Getir"},
                                            {"YEMEKSEPETI", "Yemeksepeti"},
                                            {"MIGROS_YEMEK", "Migros"}});
    return map("SALES_CHANNEL_LABELS", builtIn);
}

Json StatementWords::customerPaymentLabels()
{
    static const Json builtIn = orderedMap({{"CASH", "Nakit"},
                                            {"CARD", "Kart (POS)"},
                                            {"ONLINE", "Online / önceden ödendi"},
                                            {"MEAL_CARD", "Yemek kartı"},
                                            {"TRANSFER", "Havale/EFT"},
                                            {"OTHER", "Diğer"}});
    return map("ORDER_CUSTOMER_PAYMENT_LABELS", builtIn);
}

Json StatementWords::paymentPlaceLabels()
{
    static const Json builtIn = orderedMap({{"ONLINE", "Online"}, {"DOOR", "Kapıda"}, {"SALON", "Salon"}});
    return map("SALES_PAYMENT_PLACE_LABELS", builtIn);
}

Json StatementWords::collectionLabels()
{
    static const Json builtIn = orderedMap({{"CASH", "Nakit"}, {"POS", "Kart (POS)"}, {"NONE", "Tahsilatsız"}});
    return map("STATEMENT_COLLECTION_TEXT", builtIn);
}

QStringList StatementWords::paymentGroups()
{
    return list("SALES_PAYMENT_GROUPS",
                {QStringLiteral("CASH"), QStringLiteral("CARD"), QStringLiteral("ONLINE"), QStringLiteral("MEAL_CARD_ONLINE"),
                 QStringLiteral("MEAL_CARD_DOOR"), QStringLiteral("TRANSFER"), QStringLiteral("OTHER"), QStringLiteral("UNSPECIFIED")});
}

QStringList StatementWords::channels()
{
    return list("SALES_CHANNEL_SOURCE_ORDER",
                {QStringLiteral("TABLE"), QStringLiteral("MANUAL"), QStringLiteral("ORDER_SITE"), QStringLiteral("UBER_EATS"),
                 QStringLiteral("GETIR_YEMEK"), QStringLiteral("YEMEKSEPETI"), QStringLiteral("MIGROS_YEMEK")});
}

QStringList StatementWords::customerPaymentMethods()
{
    return list("ORDER_CUSTOMER_PAYMENT_METHODS", {QStringLiteral("CASH"), QStringLiteral("CARD"), QStringLiteral("ONLINE"),
                                                   QStringLiteral("MEAL_CARD"), QStringLiteral("TRANSFER"), QStringLiteral("OTHER")});
}

QString channelLabel(const QString& code)
{
    return labelIn(StatementWords::channelLabels(), code);
}

QString paymentGroupLabel(const QString& code)
{
    return labelIn(StatementWords::paymentGroupLabels(), code);
}

QString paymentDetailLabel(const Json& detail)
{
    const QString method = core::textAt(detail, "method");
    const QString where = core::textAt(detail, "where");
    QString group = method;
    if (method == QLatin1String("MEAL_CARD"))
        group = where == QLatin1String("ONLINE") ? QStringLiteral("MEAL_CARD_ONLINE") : QStringLiteral("MEAL_CARD_DOOR");
    const QString label = paymentGroupLabel(group);

    QString extra;
    // Meal cards add the brand, because their group label already tells the place; cash and card
    // add the place. Other methods add nothing. With the built-in tables, {CARD, SALON} gives
    // "Kart (POS) · Salon".
    if (method == QLatin1String("MEAL_CARD"))
        extra = core::textAt(detail, "mealCardBrand");
    else if (method == QLatin1String("CASH") || method == QLatin1String("CARD"))
        extra = core::textAt(StatementWords::paymentPlaceLabels(), where.toStdString());
    return extra.isEmpty() ? label : label + QStringLiteral(" · ") + extra;
}

QString salesComparison(qint64 currentKurus, qint64 previousKurus)
{
    // A percentage needs a positive base: zero would divide by zero and a negative one would turn
    // the sign round. The previous amount is shown instead.
    if (previousKurus <= 0)
        return QStringLiteral("Önceki dönem: ") + formatOrderSiteMoney(previousKurus);
    // Both amounts become double before the subtraction, so it cannot overflow qint64. 15000
    // against 10000 gives 50, and 7500 against 10000 gives -25.
    const double change = std::round((double(currentKurus) - double(previousKurus)) * 100.0 / double(previousKurus));
    // The value is already rounded to a whole number, so nothing lies between 0 and 1: 10040
    // against 10000 is 0.4, rounds to 0 and shows "±0%". The sign is written here, which is why
    // the number below is printed as an absolute value.
    const QString sign = change >= 1 ? QStringLiteral("+") : change == 0 ? QStringLiteral("±") : QStringLiteral("\u2212");
    return QStringLiteral("Önceki döneme göre ") + sign + QString::number(std::abs(change), 'f', 0) + u'%';
}

std::optional<std::pair<QString, QString>> salesPreviousRange(const QString& period, const QString& from, const QString& to)
{
    const auto start = dayOf(from);
    const auto end = dayOf(to);
    if (!start || !end)
        return std::nullopt;
    const qint64 span = start->daysTo(*end);
    // Counted from the first of the month that holds `from`, so the month step cannot land on a
    // day the earlier month lacks.
    const QDate monthBefore = QDate(start->year(), start->month(), 1).addMonths(-1);
    const QDate lastOfMonthBefore = monthBefore.addDays(monthBefore.daysInMonth() - 1);
    if (period == QLatin1String("THIS_MONTH")) {
        // Covers the same number of days from the start of the earlier month, cut at its end.
        // 2024-03-01 to 2024-03-10 gives 2024-02-01 to 2024-02-10; with 2024-03-31 as the end, 30
        // days on would be 2024-03-02, so it stops at 2024-02-29.
        QDate last = monthBefore.addDays(span);
        if (last > lastOfMonthBefore)
            last = lastOfMonthBefore;
        return std::pair {dayText(monthBefore), dayText(last)};
    }
    if (period == QLatin1String("LAST_MONTH"))
        return std::pair {dayText(monthBefore), dayText(lastOfMonthBefore)};
    // Both ends are inclusive, hence the extra day. 2024-03-11 to 2024-03-17 is 7 days and gives
    // 2024-03-04 to 2024-03-10, ending the day before `from`.
    const qint64 days = span + 1;
    return std::pair {dayText(start->addDays(-days)), dayText(start->addDays(-1))};
}

std::vector<SettlementLine> settlementLines(const Json& totals)
{
    const auto total = [&](std::string_view key) -> __int128 {
        const Json& value = core::field(totals, key);
        // A total that is absent or not a number counts as 0, so the seven lines are produced for
        // any input.
        return value.is_number() ? core::integer(value) : 0;
    };
    const __int128 o = total("openingBalanceKurus"), a = total("cashCollectedKurus"), b = total("posCollectedKurus"),
                   c = total("cashFromCourierKurus"), d = total("serviceFeeKurus"), e = total("returnFeeKurus"), f = total("receivedKurus"),
                   g = total("sentKurus"), h = total("closingBalanceKurus");
    // The correction is whatever the closing balance holds beyond the opening balance and the
    // other movements. With o=1000, a=5000, b=2000, c=3000, d=500, e=100, f=0, g=1000 and h=3500,
    // the lines are 1000, 7000, -3000, -600, 100, -1000 and 3500. A new movement line must also
    // enter the correction with the opposite sign, or the lines stop adding up.
    return {
        {saturate(o), true, QStringLiteral("OPENING"), QStringLiteral("Dönem başı")},
        {saturate(a + b), false, QStringLiteral("COLLECTED"), QStringLiteral("+ Kuryenin sizin adınıza tahsil ettiği")},
        {saturate(-c), false, QStringLiteral("CASH_FROM_COURIER"), QStringLiteral("\u2212 Kuryeden elden aldığınız nakit")},
        {saturate(-(d + e)), false, QStringLiteral("SERVICE_FEE"), QStringLiteral("\u2212 Hizmet bedeli")},
        {saturate(h + c + d + e + g - o - a - b - f), false, QStringLiteral("CORRECTION"), QStringLiteral("± Düzeltme")},
        {saturate(f - g), false, QStringLiteral("PAYMENTS"), QStringLiteral("± Ödemeler")},
        {saturate(h), true, QStringLiteral("CLOSING"), QStringLiteral("= Dönem sonu")},
    };
}

QString settlementSentence(qint64 balanceKurus)
{
    if (balanceKurus == 0)
        return QStringLiteral("Hesap kapalı.");
    if (balanceKurus < 0) {
        // Formatted while still negative, which avoids negating the lowest qint64. Removing one
        // character relies on the formatter putting a single-character minus first.
        QString owed = formatOrderSiteMoney(balanceKurus);
        owed.remove(0, 1); // the minus sign: the sentence says who owes whom
        return QStringLiteral("Merkeze ") + owed + QStringLiteral(" ödeyeceksiniz.");
    }
    return QStringLiteral("Merkez size ") + formatOrderSiteMoney(balanceKurus) + QStringLiteral(" ödeyecek.");
}

std::pair<qint64, QString> settlementSentenceOf(const Json& statement)
{
    const auto end = core::parseInstantMs(core::field(core::objAt(statement, "range"), "to"));
    const auto generated = core::parseInstantMs(core::field(statement, "generatedAt"));
    const Json account = core::objAt(statement, "account");
    // Refers into `account`, which is kept in a local so that it outlives this reference.
    const Json& balance = core::field(account, "balanceKurus");
    // Once the period has ended by the time the statement was generated, equal instants included,
    // the account's own balance is used and marked "Bugün: ". If either instant cannot be read or
    // the balance is not a number, the period's closing balance is used.
    if (end && generated && *end <= *generated && balance.is_number()) {
        const qint64 amount = core::integer(balance);
        return {amount, QStringLiteral("Bugün: ") + settlementSentence(amount)};
    }
    // A missing closing balance becomes 0, which reads as "Hesap kapalı."
    const qint64 closing = core::integerAt(core::objAt(statement, "totals"), "closingBalanceKurus", 0);
    return {closing, settlementSentence(closing)};
}

} // namespace domain
