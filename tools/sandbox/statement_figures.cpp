// The figures of the sales and balance statements, reckoned from the seeded records and the
// live board's orders with nothing but sums: the client's statement code never runs here.

#include "statement_figures.h"

#include "seed.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>

namespace sandbox {

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr int kDayStartHour = 4; // a business day runs from 04:00 to 04:00 Istanbul time

// These lists do two jobs: they are the codes a request may filter by, and their order is the
// order of the rows in the statements. A new code has to be added here, or filters refuse it and
// its row is left out while its sums still count in the totals.
const char* const kGroups[] = {"CASH", "CARD", "ONLINE", "MEAL_CARD_ONLINE", "MEAL_CARD_DOOR", "TRANSFER", "OTHER", "UNSPECIFIED"};
const char* const kChannels[] = {"TABLE", "MANUAL", "ORDER_SITE", "UBER_EATS", "GETIR_YEMEK", "YEMEKSEPETI", "MIGROS_YEMEK"};
// Each period here needs its own branch in rangeOf.
const char* const kPeriods[] = {"TODAY", "YESTERDAY", "THIS_WEEK", "THIS_MONTH", "LAST_MONTH", "ALL", "CUSTOM"};

// Throws a 400 at the first unknown code, naming it in the message. An empty list passes, since it
// means no filter.
void checkCodes(const QStringList& codes, const char* const* known, std::size_t count, const char* what)
{
    for (const QString& code : codes) {
        const bool found = std::any_of(known, known + count, [&](const char* k) { return code == QLatin1String(k); });
        if (!found) {
            throw HttpError(400, "VALIDATION_ERROR", std::string("Tanınmayan ") + what + ": " + code.toStdString() + ".");
        }
    }
}

// Compares business days, both ends included, so a sale at 02:00 belongs to the day before.
bool inRange(const StatementRange& range, qint64 ms)
{
    const QDate day = businessDay(ms);
    return day >= range.from && day <= range.to;
}

bool orderSelected(const SalesSelection& s, const SaleOrder& sale)
{
    // An empty source or group list restricts nothing. An order belongs to the day it was created,
    // not the day it was finished.
    return s.delivery && inRange(s.range, sale.createdMs) && (s.sources.isEmpty() || s.sources.contains(QString::fromStdString(sale.source)))
           && (s.groups.isEmpty() || s.groups.contains(QString::fromStdString(sale.group)));
}

bool checkSelected(const SalesSelection& s, const SaleCheck& check)
{
    // A check belongs to the day it was closed. Checks have no source of their own, so a source
    // filter lets them in only when it names TABLE.
    if (!s.table || !inRange(s.range, check.closedMs) || (!s.sources.isEmpty() && !s.sources.contains(QStringLiteral("TABLE")))) {
        return false;
    }
    if (s.groups.isEmpty()) {
        return true;
    }
    // One payment in a chosen group is enough to select the check; salesOf then counts only the
    // matching payments.
    return std::any_of(check.payments.begin(), check.payments.end(),
                       [&](const CheckPayment& p) { return s.groups.contains(QString::fromStdString(checkGroupOf(p.method))); });
}

// An open order counts as a sale already, while a pending, cancelled, rejected or returned one
// does not.
bool counted(const SaleOrder& sale)
{
    return sale.outcome == "DELIVERED" || sale.outcome == "OPEN";
}

// Shared by three tallies: the payment groups fill byBrand, and the channels and days fill
// byGroup.
struct Sums {
    qint64 count = 0;
    qint64 amount = 0;
    std::map<std::string, std::pair<qint64, qint64>> byBrand; // brand -> count, amount
    std::map<std::string, qint64> byGroup;
};

// Walks kGroups instead of the map, so rows keep the fixed order and not the alphabetical one.
// Groups without a sale get no row.
Json groupRows(const std::map<std::string, Sums>& groups, bool withBrands)
{
    Json rows = Json::array();
    for (const char* code : kGroups) {
        const auto it = groups.find(code);
        if (it == groups.end() || it->second.count == 0) {
            continue;
        }
        Json row = {{"group", code}, {"count", it->second.count}, {"amountKurus", it->second.amount}};
        // With brands asked for, "byBrand" is present even when no payment named a brand, as an
        // empty array.
        if (withBrands) {
            Json brands = Json::array();
            for (const auto& [brand, sums] : it->second.byBrand) {
                brands.push_back({{"brand", brand}, {"count", sums.first}, {"amountKurus", sums.second}});
            }
            row["byBrand"] = brands;
        }
        rows.push_back(row);
    }
    return rows;
}

Json byGroupRows(const std::map<std::string, qint64>& groups)
{
    Json rows = Json::array();
    for (const char* code : kGroups) {
        const auto it = groups.find(code);
        // Presence in the map decides here, so a group whose amounts add up to zero keeps its row.
        if (it != groups.end()) {
            rows.push_back({{"group", code}, {"amountKurus", it->second}});
        }
    }
    return rows;
}

} // namespace

QString channelLabel(const std::string& source)
{
    if (source == "TABLE")
        return QStringLiteral("Salon");
    if (source == "MANUAL")
        return QStringLiteral("Telefon/manuel");
    if (source == "ORDER_SITE")
        return QStringLiteral("Sipariş sitesi");
    if (source == "UBER_EATS")
        return QStringLiteral("Trendyol Go");
    if (source == "GETIR_YEMEK")
        return QStringLiteral("Getir");
    if (source == "YEMEKSEPETI")
        return QStringLiteral("Yemeksepeti");
    if (source == "MIGROS_YEMEK")
        return QStringLiteral("Migros");
    return QStringLiteral("Diğer");
}

std::string saleStore(const std::string& source)
{
    if (source == "UBER_EATS")
        return "Trendyol Go Kadıköy";
    if (source == "YEMEKSEPETI")
        return "Yemeksepeti Moda";
    if (source == "GETIR_YEMEK")
        return "Getir Yemek Kadıköy";
    if (source == "MIGROS_YEMEK")
        return "Migros Yemek Kadıköy";
    // Empty means that the source has no marketplace store; orderRow writes it as null.
    return {};
}

// Everything but the two own channels counts as a marketplace, an empty or unknown source
// included. liveSale relies on this when it guesses the carrier and the payment.
bool marketplace(const std::string& source)
{
    return source != "MANUAL" && source != "ORDER_SITE";
}

std::string groupOf(const Json& payment)
{
    const std::string method = str(payment, "method");
    if (method == "MEAL_CARD") {
        // A meal card is split by where it was used; any place other than ONLINE, even a missing
        // one, counts as the door.
        return str(payment, "where") == "ONLINE" ? "MEAL_CARD_ONLINE" : "MEAL_CARD_DOOR";
    }
    if (method == "CASH" || method == "CARD" || method == "ONLINE" || method == "TRANSFER" || method == "OTHER") {
        return method;
    }
    return "UNSPECIFIED";
}

// Maps a check's payment methods, which differ from an order's: the meal voucher is called
// MEAL_VOUCHER and is always taken on the spot. An unknown method becomes OTHER here, where
// groupOf answers UNSPECIFIED.
std::string checkGroupOf(const std::string& method)
{
    if (method == "CASH")
        return "CASH";
    if (method == "CARD")
        return "CARD";
    if (method == "MEAL_VOUCHER")
        return "MEAL_CARD_DOOR";
    if (method == "TRANSFER")
        return "TRANSFER";
    return "OTHER";
}

qint64 dayStartMs(const QDate& day)
{
    // The day opens at 04:00 Istanbul time: 2025-03-01 starts at 2025-03-01T01:00:00.000Z.
    return QDateTime(day, QTime(kDayStartHour, 0), istanbulZone()).toMSecsSinceEpoch();
}

QDate businessDay(qint64 ms)
{
    // Moving the local time back four hours lets the plain calendar date give the business day:
    // 03:59 on 2 March falls on 1 March, and 04:00 on 2 March. The shift must stay equal to the
    // hour dayStartMs uses, or day totals and period limits would disagree.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toTimeZone(istanbulZone()).addSecs(-kDayStartHour * 3600).date();
}

std::string dayText(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

std::string collectionFor(const SaleOrder& sale)
{
    // The center's courier collects only at the door and only for packages it carries itself;
    // everything else leaves nothing to collect.
    if (sale.fulfillment != "COURIER" || str(sale.payment, "where") != "DOOR") {
        return "NONE";
    }
    // Whatever is paid at the door other than in cash, a meal card included, counts as POS.
    return str(sale.payment, "method") == "CASH" ? "CASH" : "POS";
}

// Sets the route and its tariff fee together; liveSale may replace the fee afterwards.
void priceDelivery(SaleOrder& sale, qint64 routeMeters)
{
    sale.routeMeters = routeMeters;
    sale.serviceFeeKurus = seedFeeBandOf(routeMeters).feeKurus;
}

bool chargedDelivery(const SaleOrder& sale)
{
    // A returned package is charged as well, because the courier made the trip. A cancelled or
    // still open one is not, nor is one that somebody else carried.
    return sale.fulfillment == "COURIER" && (sale.outcome == "DELIVERED" || sale.outcome == "RETURNED");
}

qint64 returnFeeOf(const SaleOrder& sale)
{
    return sale.outcome == "RETURNED" ? kSeedReturnFeeKurus : 0;
}

// The change is seen from the restaurant's side: positive when the center owes it money, negative
// when it owes the center.
qint64 orderBalanceDelta(const SaleOrder& sale)
{
    if (!chargedDelivery(sale)) {
        return 0;
    }
    // Nothing is kept from a returned package. A cash order of 32000 with a fee of 4000 gives
    // +28000 when delivered, and 0 - 4000 - 2500 = -6500 when returned. Paid online and delivered,
    // it gives -4000.
    const qint64 collected = sale.collection == "NONE" || sale.outcome == "RETURNED" ? 0 : sale.amountKurus;
    return collected - sale.serviceFeeKurus - returnFeeOf(sale);
}

bool knownPeriod(const std::string& period)
{
    return std::any_of(std::begin(kPeriods), std::end(kPeriods), [&](const char* p) { return period == p; });
}

StatementRange rangeOf(const std::string& period, const std::optional<std::string>& from, const std::optional<std::string>& to, qint64 now,
                       const QDate& firstDay)
{
    // Starts from the business day, so at 02:00 "today" is still the day that opened the previous
    // morning.
    const QDate today = businessDay(now);
    if (period == "TODAY")
        return {today, today};
    if (period == "YESTERDAY")
        return {today.addDays(-1), today.addDays(-1)};
    // dayOfWeek is 1 on Monday, so a Wednesday (3) goes back two days.
    if (period == "THIS_WEEK")
        return {today.addDays(1 - today.dayOfWeek()), today};
    if (period == "THIS_MONTH")
        return {QDate(today.year(), today.month(), 1), today};
    if (period == "LAST_MONTH") {
        // Going to the 1st before stepping back a month avoids month lengths: from 31 March it
        // reaches 1 February, and adding 28 - 1 days in a common year ends on 28 February.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        return {first, first.addDays(first.daysInMonth() - 1)};
    }
    // The caller supplies the first day of the records.
    if (period == "ALL")
        return {firstDay, today};
    if (period == "CUSTOM") {
        if (!from || !to) {
            throw HttpError(400, "VALIDATION_ERROR", "Tarih aralığı eksik.");
        }
        const QDate first = QDate::fromString(QString::fromStdString(*from), QStringLiteral("yyyy-MM-dd"));
        const QDate last = QDate::fromString(QString::fromStdString(*to), QStringLiteral("yyyy-MM-dd"));
        // A text that is no real date is invalid after parsing. The same date twice is allowed and
        // means a single day.
        if (!first.isValid() || !last.isValid() || last < first) {
            throw HttpError(400, "VALIDATION_ERROR", "Tarih aralığı okunamadı.");
        }
        // Both ends count, so 1 to 3 March is 2 + 1 = 3 days.
        if (first.daysTo(last) + 1 > kStatementMaxRangeDays) {
            throw HttpError(400, "RANGE_TOO_LONG", "En fazla 1 yıl seçebilirsiniz.");
        }
        return {first, last};
    }
    throw HttpError(400, "VALIDATION_ERROR", "Dönem tanınmadı.");
}

SalesSelection selectionOf(const std::string& period, const std::optional<std::string>& from, const std::optional<std::string>& to,
                           QStringList sources, QStringList channels, QStringList groups, qint64 now, const QDate& firstDay)
{
    if (!knownPeriod(period)) {
        throw HttpError(400, "VALIDATION_ERROR", "Dönem tanınmadı.");
    }
    SalesSelection selection;
    selection.period = period;
    selection.range = rangeOf(period, from, to, now, firstDay);
    // The lists are checked before they are moved into the selection, since they may be empty
    // afterwards.
    checkCodes(sources, kChannels, std::size(kChannels), "kanal");
    checkCodes(groups, kGroups, std::size(kGroups), "ödeme tipi");
    selection.sources = std::move(sources);
    selection.groups = std::move(groups);
    // Without channels the selection keeps its default flags. With them, a channel that is not
    // named is switched off: DELIVERY alone leaves the checks out.
    if (!channels.isEmpty()) {
        selection.delivery = channels.contains(QStringLiteral("DELIVERY"));
        selection.table = channels.contains(QStringLiteral("TABLE"));
    }
    return selection;
}

// Turns a board order into the same record the seeded history uses, so that the statements can
// treat both alike. The steps depend on each other: the source decides the carrier and the
// payment, the payment decides the group, and carrier and payment together decide the collection.
SaleOrder liveSale(const Json& order)
{
    SaleOrder sale;
    sale.order = order;
    sale.source = str(order, "source");
    // An order without a readable creation time lands at the epoch, outside any recent period.
    sale.createdMs = parseIso(order.value("createdAt", Json())).value_or(0);
    const std::string status = str(order, "status");
    const char* finishedKey = status == "DELIVERED" ? "deliveredAt" : status == "CANCELLED" ? "cancelledAt" : "updatedAt";
    // Falls back step by step: the time that fits the status, then the last update, then the
    // creation.
    sale.finishedMs = parseIso(order.value(finishedKey, Json())).value_or(parseIso(order.value("updatedAt", Json())).value_or(sale.createdMs));
    if (status == "DELIVERED") {
        sale.outcome = "DELIVERED";
    } else if (status == "CANCELLED") {
        // A rejected order is also CANCELLED on the board; only the marketplace decision tells
        // them apart. The statements count the two separately.
        sale.outcome = str(order, "marketplaceDecision") == "REJECTED" ? "REJECTED" : "CANCELLED";
    } else if (str(order, "marketplaceDecision") == "PENDING") {
        // The pending decision matters only while the order is neither delivered nor cancelled.
        sale.outcome = "PENDING";
    } else {
        sale.outcome = "OPEN";
    }
    // A package the marketplace's courier, the customer or the restaurant itself carried is none
    // of the center's; every other one went with the center's courier.
    const std::string carried = str(order, "marketplaceFulfillment");
    if (carried == "MARKETPLACE_COURIER" || carried == "CUSTOMER_PICKUP" || carried == "RESTAURANT_SELF") {
        sale.fulfillment = carried;
    } else {
        // Without a usable carrier, an assigned courier or an own channel means the center's
        // courier. A marketplace order with no courier assigned is taken as carried by the
        // marketplace.
        sale.fulfillment = order.value("activeCourierId", Json()).is_string() || !marketplace(sale.source) ? "COURIER" : "MARKETPLACE_COURIER";
    }
    // What the courier collects at the door is what the customer pays there.
    const std::string collection = str(order, "collectionMethod");
    if (collection == "CASH") {
        sale.payment = {{"method", "CASH"}, {"where", "DOOR"}};
    } else if (collection == "POS") {
        sale.payment = {{"method", "CARD"}, {"where", "DOOR"}};
    } else if (marketplace(sale.source)) {
        // A marketplace order with nothing to collect was paid for in the marketplace.
        sale.payment = {{"method", "ONLINE"}, {"where", "ONLINE"}};
    } else {
        // An own order that states no collection method is still paid at the door, in cash unless
        // its payment kind is POS.
        sale.payment = {{"method", str(order, "paymentKind") == "POS" ? "CARD" : "CASH"}, {"where", "DOOR"}};
    }
    sale.group = groupOf(sale.payment);
    const auto amount = order.find("orderAmountKurus");
    // A missing or fractional amount counts as 0 instead of failing the whole statement.
    sale.amountKurus = amount != order.end() && amount->is_number_integer() ? amount->get<qint64>() : 0;
    // Needs both the fulfillment and the payment, so it has to follow them.
    sale.collection = collectionFor(sale);
    sale.area = "Kadıköy";
    const Json point = order.value("dropoff", Json::object()).value("point", Json::object());
    // Both coordinates must be numbers; otherwise the route keeps its default and no tariff fee is
    // worked out.
    if (point.value("lat", Json()).is_number() && point.value("lng", Json()).is_number()) {
        priceDelivery(sale, seedRouteMeters(point["lat"].get<double>(), point["lng"].get<double>()));
    }
    // The order carries the fee it was priced at; that is the one charged.
    const auto fee = order.find("deliveryFeeKurus");
    // Only the fee is replaced. The route stays, so serviceFeesOf still files the package under
    // its distance band, whatever fee it carried.
    if (fee != order.end() && fee->is_number_integer()) {
        sale.serviceFeeKurus = fee->get<qint64>();
    }
    return sale;
}

Json orderRow(const SaleOrder& sale)
{
    Json row = Json::object();
    row["id"] = sale.order.value("id", Json(""));
    row["displayCode"] = sale.order.value("displayCode", Json(""));
    row["status"] = sale.order.value("status", Json(""));
    row["source"] = sale.source;
    const std::string store = saleStore(sale.source);
    row["storeName"] = store.empty() ? Json(nullptr) : Json(store);
    row["createdAt"] = isoAt(sale.createdMs);
    row["amountKurus"] = sale.amountKurus;
    row["paymentDetail"] = sale.payment;
    row["fulfillment"] = sale.fulfillment;
    row["outcome"] = sale.outcome;
    return row;
}

// Selects orders and checks first, then adds both up in the same group, channel and day tallies,
// and finally writes the tallies out as rows. Gross and order count therefore cover deliveries and
// tables together.
SalesResult salesOf(const StatementState& state, const std::vector<SaleOrder>& live, const SalesSelection& s, qint64 now)
{
    // These point into state.orders and live and are handed on with the result, so both must
    // outlive it unchanged.
    std::vector<const SaleOrder*> orders;
    for (const SaleOrder& sale : state.orders) {
        if (orderSelected(s, sale))
            orders.push_back(&sale);
    }
    for (const SaleOrder& sale : live) {
        if (orderSelected(s, sale))
            orders.push_back(&sale);
    }
    // Newest first; at the same millisecond the seeded orders stay ahead of the live ones.
    std::stable_sort(orders.begin(), orders.end(), [](const SaleOrder* a, const SaleOrder* b) { return a->createdMs > b->createdMs; });
    std::vector<const SaleCheck*> checks;
    for (const SaleCheck& check : state.checks) {
        if (checkSelected(s, check))
            checks.push_back(&check);
    }

    Json totals = {{"grossKurus", 0},    {"orderCount", 0},    {"cancelledCount", 0}, {"cancelledKurus", 0},
                   {"rejectedCount", 0}, {"returnedCount", 0}, {"pendingCount", 0},   {"discountKurus", 0}};
    qint64 gross = 0, orderCount = 0, cancelledCount = 0, cancelledKurus = 0, rejected = 0, returned = 0, pending = 0, discount = 0;
    std::map<std::string, Sums> groups;
    std::map<std::string, Sums> channels;
    std::map<QDate, Sums> days;
    for (const SaleOrder* sale : orders) {
        if (sale->outcome == "CANCELLED") {
            ++cancelledCount;
            cancelledKurus += sale->amountKurus;
        }
        if (sale->outcome == "REJECTED")
            ++rejected;
        if (sale->outcome == "RETURNED")
            ++returned;
        if (sale->outcome == "PENDING")
            ++pending;
        // The counters above take in every selected order, but only delivered and open ones go on
        // to the money sums. A returned order thus raises its count and leaves the gross alone.
        if (!counted(*sale))
            continue;
        gross += sale->amountKurus;
        discount += sale->discountKurus;
        ++orderCount;
        Sums& group = groups[sale->group];
        ++group.count;
        group.amount += sale->amountKurus;
        const std::string brand = str(sale->payment, "mealCardBrand");
        if (!brand.empty()) {
            auto& b = group.byBrand[brand];
            ++b.first;
            b.second += sale->amountKurus;
        }
        Sums& channel = channels[sale->source];
        ++channel.count;
        channel.amount += sale->amountKurus;
        channel.byGroup[sale->group] += sale->amountKurus;
        // Uses the creation time, as orderSelected does, so no day outside the range can appear.
        Sums& day = days[businessDay(sale->createdMs)];
        ++day.count;
        day.amount += sale->amountKurus;
        day.byGroup[sale->group] += sale->amountKurus;
    }

    Json table = Json::object();
    // The same source test as in checkSelected. When it holds, the table section appears even with
    // no checks, filled with zeros.
    const bool withTable = s.table && (s.sources.isEmpty() || s.sources.contains(QStringLiteral("TABLE")));
    if (withTable) {
        qint64 checkCount = 0, voided = 0, tableTotal = 0, guests = 0, complimentary = 0, lineDiscount = 0, checkDiscount = 0, voidKurus = 0,
               fiscal = 0;
        std::map<std::pair<std::string, std::string>, std::pair<qint64, qint64>> byPayment;
        for (const SaleCheck* check : checks) {
            // Added before voided checks are skipped, so a voided check still brings in these two
            // sums but no sale, guest or payment.
            complimentary += check->complimentaryKurus;
            voidKurus += check->voidKurus;
            if (check->voided) {
                ++voided;
                continue;
            }
            // Narrowed to some payment groups, a check counts with its payments of those groups.
            std::vector<CheckPayment> payments;
            qint64 amount = 0;
            for (const CheckPayment& payment : check->payments) {
                // Narrowed to CASH, a check of 50000 paid with 30000 in cash and 20000 by card
                // counts as 30000.
                if (s.groups.isEmpty() || s.groups.contains(QString::fromStdString(checkGroupOf(payment.method)))) {
                    payments.push_back(payment);
                    amount += payment.amountKurus;
                }
            }
            // Without a group filter the check's own total is used, not the sum of its payments.
            if (s.groups.isEmpty()) {
                amount = check->totalKurus;
            }
            ++checkCount;
            // A check counts as one order in the overall totals too.
            ++orderCount;
            tableTotal += amount;
            gross += amount;
            // Guests, discounts and fiscal amounts are taken whole, even when a group filter
            // narrows the amount.
            guests += check->guests;
            lineDiscount += check->lineDiscountKurus;
            checkDiscount += check->checkDiscountKurus;
            fiscal += check->fiscalKurus;
            Sums& channel = channels["TABLE"];
            ++channel.count;
            channel.amount += amount;
            Sums& day = days[businessDay(check->closedMs)];
            ++day.count;
            day.amount += amount;
            for (const CheckPayment& payment : payments) {
                const std::string group = checkGroupOf(payment.method);
                Sums& g = groups[group];
                // Groups count payments while channels and days count checks: one check split into
                // two cash payments adds 2 to CASH but 1 to TABLE.
                ++g.count;
                g.amount += payment.amountKurus;
                if (!payment.brand.empty()) {
                    auto& b = g.byBrand[payment.brand];
                    ++b.first;
                    b.second += payment.amountKurus;
                }
                channel.byGroup[group] += payment.amountKurus;
                day.byGroup[group] += payment.amountKurus;
                // Keyed by the check's own method and brand, which is finer than the group:
                // methods that share OTHER stay apart here.
                auto& p = byPayment[{payment.method, payment.brand}];
                ++p.first;
                p.second += payment.amountKurus;
            }
        }
        Json payments = Json::array();
        for (const auto& [key, sums] : byPayment) {
            payments.push_back({{"method", key.first}, {"mealVoucherBrand", key.second}, {"count", sums.first}, {"amountKurus", sums.second}});
        }
        table = {{"checkCount", checkCount},
                 {"voidedCheckCount", voided},
                 {"totalKurus", tableTotal},
                 {"guestCount", guests},
                 {"byPayment", payments},
                 {"complimentaryKurus", complimentary},
                 {"lineDiscountKurus", lineDiscount},
                 {"checkDiscountKurus", checkDiscount},
                 {"voidKurus", voidKurus},
                 {"fiscalIssuedKurus", fiscal}};
    }
    // Has to follow the table section, which adds the checks to gross and order count.
    totals = {{"grossKurus", gross},       {"orderCount", orderCount},  {"cancelledCount", cancelledCount}, {"cancelledKurus", cancelledKurus},
              {"rejectedCount", rejected}, {"returnedCount", returned}, {"pendingCount", pending},          {"discountKurus", discount}};

    Json channelRows = Json::array();
    for (const char* code : kChannels) {
        const auto it = channels.find(code);
        if (it == channels.end() || it->second.count == 0)
            continue;
        channelRows.push_back(
            {{"source", code}, {"count", it->second.count}, {"amountKurus", it->second.amount}, {"byGroup", byGroupRows(it->second.byGroup)}});
    }
    Json dayRows = Json::array();
    // The map is sorted by day, so walking it backwards puts the newest day first. Days without a
    // counted sale have no row.
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        dayRows.push_back({{"day", dayText(it->first)},
                           {"count", it->second.count},
                           {"amountKurus", it->second.amount},
                           {"byGroup", byGroupRows(it->second.byGroup)}});
    }

    // A period that is still running ends now; a finished one ends at 04:00 after its last day.
    const qint64 toMs = std::min(now, dayStartMs(s.range.to.addDays(1)));
    Json summary = Json::object();
    // The larger of the two times keeps "to" from falling before "from" when the range lies in the
    // future.
    summary["range"] = {{"fromDate", dayText(s.range.from)},
                        {"toDate", dayText(s.range.to)},
                        {"from", isoAt(dayStartMs(s.range.from))},
                        {"to", isoAt(std::max(toMs, dayStartMs(s.range.from)))}};
    summary["totals"] = totals;
    summary["paymentDetail"] = {{"groups", groupRows(groups, true)}, {"byChannel", channelRows}};
    summary["byDay"] = dayRows;
    // The total covers every selected order, cancelled ones too, so it can exceed the delivery
    // part of "orderCount". The items stay empty because the orders themselves travel beside the
    // summary.
    summary["orders"] = {{"items", Json::array()}, {"total", orders.size()}};
    if (withTable) {
        summary["table"] = table;
    }
    summary["restaurantName"] = kRestaurantName;
    return {std::move(summary), std::move(orders)};
}

namespace {

/// A change of the balance with the center: a finished courier order or a money movement.
struct BalanceEvent {
    qint64 atMs;
    // Positive when it raises what the center owes the restaurant.
    qint64 delta;
    // Exactly one of the two pointers is set, and balanceOf tells the kinds apart by the movement.
    // They point into the lists given to balanceEvents, which must outlive the events.
    const SaleOrder* order;
    const Movement* movement;
};

/// Every change of the balance up to now, oldest first: the seeded history's and the live board's.
std::vector<BalanceEvent> balanceEvents(const StatementState& state, const std::vector<SaleOrder>& live, qint64 now)
{
    std::vector<BalanceEvent> events;
    for (const std::vector<SaleOrder>* orders : {&state.orders, &live}) {
        for (const SaleOrder& sale : *orders) {
            // A cancelled courier order changes the balance by 0 but is kept, so that balanceOf
            // can list and count it.
            const bool finished = sale.outcome == "DELIVERED" || sale.outcome == "RETURNED" || sale.outcome == "CANCELLED";
            // An order whose finish time has not come yet stays out of the balance.
            if (sale.fulfillment == "COURIER" && finished && sale.finishedMs < now) {
                events.push_back({sale.finishedMs, orderBalanceDelta(sale), &sale, nullptr});
            }
        }
    }
    for (const Movement& movement : state.movements) {
        events.push_back({movement.atMs, movement.deltaKurus, nullptr, &movement});
    }
    // balanceOf keeps a running balance and depends on this order. At the same instant orders come
    // before movements, as they were added.
    std::stable_sort(events.begin(), events.end(), [](const BalanceEvent& a, const BalanceEvent& b) { return a.atMs < b.atMs; });
    return events;
}

/// Today's account with the center: the balance of every event so far and, when the restaurant
/// owes, the Monday it is due.
Json accountOf(const std::vector<BalanceEvent>& events, qint64 now)
{
    qint64 today = 0;
    for (const BalanceEvent& event : events) {
        today += event.delta;
    }
    Json account = {{"balanceKurus", today}, {"overdue", false}};
    if (today < 0) {
        // Lands on the Monday after today, never on today: a Monday adds 7 days and a Sunday adds
        // 1.
        const QDate due = businessDay(now).addDays(8 - businessDay(now).dayOfWeek());
        // Eight hours after the 04:00 start, which is noon in Istanbul.
        account["paymentDueAt"] = isoAt(dayStartMs(due) + 8 * 60 * kMinuteMs);
    } else {
        account["paymentDueAt"] = nullptr;
    }
    return account;
}

} // namespace

// Runs once through the events in time order. Those before the period build the opening balance,
// those inside it are listed and summed, and later ones reach only today's account.
Json balanceOf(const StatementState& state, const std::vector<SaleOrder>& live, const StatementRange& range, qint64 now)
{
    const std::vector<BalanceEvent> events = balanceEvents(state, live, now);
    const qint64 startMs = dayStartMs(range.from);
    // The end is the first instant after the period, so an event exactly at it belongs to the next
    // one.
    const qint64 endMs = dayStartMs(range.to.addDays(1));
    qint64 balance = 0, opening = 0;
    qint64 cash = 0, pos = 0, fromCourier = 0, fees = 0, returnFees = 0, received = 0, sent = 0;
    qint64 delivered = 0, cancelled = 0, returned = 0;
    Json movements = Json::array();
    Json orders = Json::array();
    for (const BalanceEvent& event : events) {
        if (event.atMs < startMs) {
            balance += event.delta;
            // Overwritten by each earlier event, so the last one leaves the opening balance; with
            // none before the period it stays 0.
            opening = balance;
            continue;
        }
        if (event.atMs >= endMs) {
            continue;
        }
        balance += event.delta;
        // Money sent and cash handed over by the courier carry negative deltas and are reported as
        // positive sums: a SENT movement of -50000 adds 50000 to "sentKurus".
        if (event.movement) {
            const Movement& m = *event.movement;
            if (m.kind == "RECEIVED")
                received += m.deltaKurus;
            if (m.kind == "SENT")
                sent += -m.deltaKurus;
            if (m.kind == "CASH_FROM_COURIER")
                fromCourier += -m.deltaKurus;
            // The balance after the movement is right only while the events run oldest first, so
            // the list is reversed after the loop and not before it.
            movements.push_back({{"id", m.id},
                                 {"occurredAt", isoAt(m.atMs)},
                                 {"label", m.label},
                                 {"note", m.note},
                                 {"balanceDeltaKurus", m.deltaKurus},
                                 {"balanceAfterKurus", balance}});
            continue;
        }
        const SaleOrder& sale = *event.order;
        const bool charged = chargedDelivery(sale);
        // Follows the rule of orderBalanceDelta, so on each row the collected amount less both
        // fees equals the balance change.
        const qint64 collected = sale.outcome == "DELIVERED" && sale.collection != "NONE" ? sale.amountKurus : 0;
        const qint64 fee = charged ? sale.serviceFeeKurus : 0;
        const qint64 returnFee = returnFeeOf(sale);
        // Orders with nothing to collect also reach the second branch, but add 0 there.
        if (sale.collection == "CASH")
            cash += collected;
        else
            pos += collected;
        fees += fee;
        returnFees += returnFee;
        if (sale.outcome == "DELIVERED")
            ++delivered;
        if (sale.outcome == "CANCELLED")
            ++cancelled;
        if (sale.outcome == "RETURNED")
            ++returned;
        orders.push_back({{"orderId", sale.order.value("id", Json(""))},
                          {"displayCode", sale.order.value("displayCode", Json(""))},
                          {"finishedAt", isoAt(sale.finishedMs)},
                          {"dropoffArea", sale.area},
                          {"outcome", sale.outcome},
                          {"collectionMethod", sale.collection},
                          {"collectedKurus", collected},
                          {"serviceFeeKurus", fee},
                          {"returnFeeKurus", returnFee},
                          {"balanceDeltaKurus", event.delta}});
    }
    // Newest first, as a statement is read.
    std::reverse(movements.begin(), movements.end());
    std::reverse(orders.begin(), orders.end());

    Json statement = Json::object();
    statement["generatedAt"] = isoAt(now);
    // The end of the period itself, also while it runs: a statement whose period has not ended yet
    // settles on its closing balance, one of an ended period on today's.
    statement["range"] = {{"from", isoAt(startMs)}, {"to", isoAt(endMs)}};
    // Takes all events, not just the period's, so the account shows today's balance even for an
    // old period.
    statement["account"] = accountOf(events, now);
    // With only the three movement kinds summed above, closing = opening + cash + POS - fees -
    // return fees + received - sent - cash from courier. From 0, a cash order of 32000 with a fee
    // of 4000 and a courier handover of 20000 close at 8000.
    statement["totals"] = {{"openingBalanceKurus", opening},      {"cashCollectedKurus", cash},  {"posCollectedKurus", pos},
                           {"cashFromCourierKurus", fromCourier}, {"serviceFeeKurus", fees},     {"returnFeeKurus", returnFees},
                           {"receivedKurus", received},           {"sentKurus", sent},           {"closingBalanceKurus", balance},
                           {"deliveredCount", delivered},         {"cancelledCount", cancelled}, {"returnedCount", returned}};
    statement["movements"] = movements;
    statement["orders"] = orders;
    return statement;
}

// Gathers the chargeable packages that finished within the period, then tallies them by band,
// channel and day in one pass. The account at the end is today's, built from all events.
Json serviceFeesOf(const StatementState& state, const std::vector<SaleOrder>& live, const StatementRange& range, qint64 now)
{
    const qint64 startMs = dayStartMs(range.from);
    const qint64 endMs = dayStartMs(range.to.addDays(1));
    std::vector<const SaleOrder*> charged;
    qint64 notBilled = 0;
    for (const std::vector<SaleOrder>* orders : {&state.orders, &live}) {
        for (const SaleOrder& sale : *orders) {
            // Goes by the finish time, unlike the sales statement, and leaves out finishes that
            // still lie ahead.
            if (sale.finishedMs < startMs || sale.finishedMs >= endMs || sale.finishedMs >= now) {
                continue;
            }
            // Returned packages are billed. Of the rest only delivered ones count as not billed;
            // cancelled and open ones appear nowhere.
            if (chargedDelivery(sale)) {
                charged.push_back(&sale);
            } else if (sale.outcome == "DELIVERED") {
                ++notBilled; // the marketplace's courier, the customer or the restaurant carried it
            }
        }
    }
    // Newest first, as a statement lists them.
    std::stable_sort(charged.begin(), charged.end(), [](const SaleOrder* a, const SaleOrder* b) { return a->finishedMs > b->finishedMs; });

    qint64 service = 0, returns = 0, returnCount = 0;
    std::map<std::string, std::pair<qint64, qint64>> bands; // band key -> count, fees
    std::map<std::string, std::pair<qint64, qint64>> channels; // source -> count, total
    std::map<QDate, std::tuple<qint64, qint64, qint64>> days; // business day -> count, total, return fees
    Json orders = Json::array();
    for (const SaleOrder* sale : charged) {
        const qint64 fee = sale->serviceFeeKurus;
        const qint64 returnFee = returnFeeOf(*sale);
        // The band comes from the distance, not from the fee, so a package priced differently
        // still falls in its distance band.
        const SeedFeeBand& band = seedFeeBandOf(sale->routeMeters);
        service += fee;
        returns += returnFee;
        returnCount += returnFee > 0 ? 1 : 0;
        auto& [bandCount, bandFees] = bands[band.key];
        ++bandCount;
        // Bands sum the service fee alone, while channels and days add the return fee: a returned
        // package with a fee of 5500 puts 5500 in its band and 8000 in its channel and day.
        bandFees += fee;
        auto& [channelCount, channelTotal] = channels[sale->source];
        ++channelCount;
        channelTotal += fee + returnFee;
        auto& [dayCount, dayTotal, dayReturns] = days[businessDay(sale->finishedMs)];
        ++dayCount;
        dayTotal += fee + returnFee;
        dayReturns += returnFee;
        orders.push_back({{"orderId", sale->order.value("id", Json(""))},
                          {"displayCode", sale->order.value("displayCode", Json(""))},
                          {"source", sale->source},
                          {"sourceLabel", channelLabel(sale->source).toStdString()},
                          {"finishedAt", isoAt(sale->finishedMs)},
                          {"routeMeters", sale->routeMeters},
                          {"bandKey", band.key},
                          {"bandLabel", band.label},
                          {"serviceFeeKurus", fee},
                          {"returnFeeKurus", returnFee},
                          {"totalKurus", fee + returnFee}});
    }
    Json byBand = Json::array();
    Json distanceBands = Json::array();
    for (const SeedFeeBand& band : seedFeeBands()) {
        // The tariff lists every band; "byBand" below skips those without a package.
        distanceBands.push_back({{"upToMeters", band.upToMeters}, {"feeKurus", band.feeKurus}});
        const auto it = bands.find(band.key);
        if (it == bands.end())
            continue;
        // The unit fee is the tariff's and the sum is what the orders carried, so count times unit
        // fee need not equal it.
        byBand.push_back({{"key", band.key},
                          {"label", band.label},
                          {"count", it->second.first},
                          {"unitFeeKurus", band.feeKurus},
                          {"serviceFeeKurus", it->second.second}});
    }
    Json byChannel = Json::array();
    for (const char* source : kChannels) {
        const auto it = channels.find(source);
        if (it == channels.end())
            continue;
        byChannel.push_back({{"source", source},
                             {"label", channelLabel(source).toStdString()},
                             {"deliveryCount", it->second.first},
                             {"totalKurus", it->second.second}});
    }
    Json byDay = Json::array();
    // Days run oldest first here, the opposite of the sales statement.
    for (const auto& [day, sums] : days) {
        byDay.push_back(
            {{"day", dayText(day)}, {"deliveryCount", std::get<0>(sums)}, {"totalKurus", std::get<1>(sums)}, {"returnFeeKurus", std::get<2>(sums)}});
    }
    // The center corrects nothing here: what it charges is the tariff's, package by package.
    return {{"totals",
             {{"deliveryCount", charged.size()},
              {"serviceFeeKurus", service},
              {"returnFeeKurus", returns},
              {"returnCount", returnCount},
              {"correctionKurus", 0},
              {"totalKurus", service + returns}}},
            {"tariff", {{"distanceBands", distanceBands}, {"deliveryFeeKurus", kSeedFlatDeliveryFeeKurus}, {"settlementTermDays", 7}}},
            {"account", accountOf(balanceEvents(state, live, now), now)},
            {"notBilled", {{"count", notBilled}}},
            {"byBand", byBand},
            {"byChannel", byChannel},
            {"byDay", byDay},
            {"orders", orders}};
}

} // namespace sandbox
