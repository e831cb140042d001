// The cloud's statements: the sales statement of a period (delivery orders of every channel with
// the table checks of the point-of-sale side, by channel, payment group and day, with the order
// list paged), the restaurant's balance statement with its center (settlement, money movements,
// finished courier orders), and Excel files of both, written with the application's own workbook
// writer and downloaded once through an unguessable address. The history is seeded at start:
// some seventy days of orders and checks, the same at every start; the live board's orders join
// today's figures as they come.

#include "cloud.h"

#include "base/day_input.h"
#include "base/format.h"
#include "domain/order_site.h"
#include "domain/statement_words.h"
#include "domain/statements/balance_statement.h"
#include "domain/statements/sales_summary.h"
#include "domain/xlsx.h"

#include <httplib.h>

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace sandbox {

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr int kDayStartHour = 4; // a business day runs from 04:00 to 04:00 Istanbul time
constexpr int kHistoryDays = 75;
constexpr qint64 kServiceFeeKurus = 4500;
constexpr qint64 kReturnFeeKurus = 2500;
constexpr qint64 kExportLifetimeMs = 15 * kMinuteMs;

const char* const kGroups[] = {"CASH", "CARD", "ONLINE", "MEAL_CARD_ONLINE", "MEAL_CARD_DOOR", "TRANSFER", "OTHER", "UNSPECIFIED"};
const char* const kChannels[] = {"TABLE", "MANUAL", "ORDER_SITE", "UBER_EATS", "GETIR_YEMEK", "YEMEKSEPETI", "MIGROS_YEMEK"};
const char* const kPeriods[] = {"TODAY", "YESTERDAY", "THIS_WEEK", "THIS_MONTH", "LAST_MONTH", "ALL", "CUSTOM"};
const char* const kMealBrands[] = {"Multinet", "Sodexo", "Ticket", "Metropol"};
const char* const kAreas[] = {"Moda", "Caferağa", "Osmanağa", "Rasimpaşa", "Fenerbahçe", "Koşuyolu"};

std::string salePrefix(const std::string& source)
{
    if (source == "UBER_EATS") return "TGO";
    if (source == "YEMEKSEPETI") return "YS";
    if (source == "GETIR_YEMEK") return "GY";
    if (source == "MIGROS_YEMEK") return "MY";
    if (source == "ORDER_SITE") return "WEB";
    return "TEL";
}

std::string saleStore(const std::string& source)
{
    if (source == "UBER_EATS") return "Trendyol Go Kadıköy";
    if (source == "YEMEKSEPETI") return "Yemeksepeti Moda";
    if (source == "GETIR_YEMEK") return "Getir Yemek Kadıköy";
    if (source == "MIGROS_YEMEK") return "Migros Yemek Kadıköy";
    return {};
}

bool marketplace(const std::string& source)
{
    return source != "MANUAL" && source != "ORDER_SITE";
}

std::string groupOf(const Json& payment)
{
    const std::string method = str(payment, "method");
    if (method == "MEAL_CARD") {
        return str(payment, "where") == "ONLINE" ? "MEAL_CARD_ONLINE" : "MEAL_CARD_DOOR";
    }
    if (method == "CASH" || method == "CARD" || method == "ONLINE" || method == "TRANSFER" || method == "OTHER") {
        return method;
    }
    return "UNSPECIFIED";
}

std::string checkGroupOf(const std::string& method)
{
    if (method == "CASH") return "CASH";
    if (method == "CARD") return "CARD";
    if (method == "MEAL_VOUCHER") return "MEAL_CARD_DOOR";
    if (method == "TRANSFER") return "TRANSFER";
    return "OTHER";
}

qint64 dayStartMs(const QDate& day)
{
    return QDateTime(day, QTime(kDayStartHour, 0), core::istanbulZone()).toMSecsSinceEpoch();
}

QDate businessDay(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toTimeZone(core::istanbulZone()).addSecs(-kDayStartHour * 3600).date();
}

std::string dayText(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

QStringList listParam(const httplib::Request& request, const char* name)
{
    QStringList list;
    if (!request.has_param(name)) {
        return list;
    }
    for (const QString& part : QString::fromStdString(request.get_param_value(name)).split(u',', Qt::SkipEmptyParts)) {
        list << part.trimmed();
    }
    return list;
}

QStringList listOf(const Json& body, const char* key)
{
    QStringList list;
    const auto it = body.find(key);
    if (it == body.end()) {
        return list;
    }
    if (!it->is_array()) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Liste bekleniyordu: ") + key + ".");
    }
    for (const Json& item : *it) {
        if (!item.is_string()) {
            throw HttpError(400, "VALIDATION_ERROR", std::string("Liste bekleniyordu: ") + key + ".");
        }
        list << QString::fromStdString(item.get<std::string>());
    }
    return list;
}

} // namespace

/// One delivery order of the sales statement.
struct SaleOrder {
    Json order;           ///< the order as "/orders/{id}" answers it
    qint64 createdMs = 0;
    qint64 finishedMs = 0;
    std::string source;
    std::string outcome;  ///< DELIVERED, CANCELLED, REJECTED, RETURNED, OPEN, PENDING
    std::string fulfillment;
    Json payment;         ///< {method, where, mealCardBrand}
    std::string group;
    qint64 amountKurus = 0;
    qint64 discountKurus = 0;
    std::string collection; ///< how the center's courier collected: CASH, POS, NONE
    std::string area;
};

struct CheckPayment {
    std::string method;
    std::string brand;
    qint64 amountKurus = 0;
};

/// One closed (or voided) table check.
struct SaleCheck {
    qint64 closedMs = 0;
    qint64 totalKurus = 0;
    int guests = 0;
    std::vector<CheckPayment> payments;
    bool voided = false;
    qint64 complimentaryKurus = 0;
    qint64 lineDiscountKurus = 0;
    qint64 checkDiscountKurus = 0;
    qint64 voidKurus = 0;
    qint64 fiscalKurus = 0;
};

/// A money movement between the restaurant and its center.
struct Movement {
    std::string id;
    qint64 atMs = 0;
    std::string label;
    std::string note;
    qint64 deltaKurus = 0;
    std::string kind; ///< RECEIVED, SENT, CASH_FROM_COURIER
};

struct StoredExport {
    QByteArray bytes;
    std::string fileName;
    qint64 expiresMs = 0;
};

struct StatementState {
    std::vector<SaleOrder> orders; ///< seeded history, oldest first
    std::vector<SaleCheck> checks;
    std::vector<Movement> movements;
    std::map<std::string, StoredExport> exports;
    QDate firstDay;
};

namespace {

// --- seeding -------------------------------------------------------------------------------

class Dice {
public:
    explicit Dice(unsigned seed) : m_engine(seed) {}
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template<typename T, std::size_t N> const T& pick(const T (&items)[N]) { return items[std::size_t(between(0, int(N) - 1))]; }

private:
    std::mt19937 m_engine;
};

Json orderItems(Dice& dice, qint64& total)
{
    const std::vector<SeedProduct> products = activeSeedProducts();
    Json items = Json::array();
    total = 0;
    const int lines = dice.between(1, 3);
    for (int i = 0; i < lines; ++i) {
        const SeedProduct& product = products[std::size_t(dice.between(0, int(products.size()) - 1))];
        const int quantity = dice.between(1, 2);
        items.push_back({{"productId", product.id}, {"productName", product.name}, {"name", product.name}, {"quantity", quantity},
                         {"unitPriceKurus", product.priceKurus}, {"totalKurus", product.priceKurus * quantity},
                         {"options", Json::array()}, {"note", nullptr}});
        total += product.priceKurus * quantity;
    }
    return items;
}

Json paymentFor(Dice& dice, const std::string& source)
{
    auto payment = [](const char* method, const char* where, const std::string& brand = {}) {
        Json p = {{"method", method}, {"where", where}};
        if (!brand.empty()) {
            p["mealCardBrand"] = brand;
        }
        return p;
    };
    const int roll = dice.between(1, 100);
    if (marketplace(source)) {
        if (roll <= 70) return payment("ONLINE", "ONLINE");
        if (roll <= 85) return payment("MEAL_CARD", "ONLINE", dice.pick(kMealBrands));
        if (roll <= 95) return payment("CASH", "DOOR");
        return payment("CARD", "DOOR");
    }
    if (source == "ORDER_SITE") {
        if (roll <= 50) return payment("CASH", "DOOR");
        if (roll <= 80) return payment("CARD", "DOOR");
        return payment("MEAL_CARD", "DOOR", dice.pick(kMealBrands));
    }
    return roll <= 70 ? payment("CASH", "DOOR") : payment("CARD", "DOOR");
}

std::string collectionFor(const SaleOrder& sale)
{
    if (sale.fulfillment != "COURIER" || str(sale.payment, "where") != "DOOR") {
        return "NONE";
    }
    return str(sale.payment, "method") == "CASH" ? "CASH" : "POS";
}

void finishOrderJson(SaleOrder& sale)
{
    Json& order = sale.order;
    const std::string status = sale.outcome == "DELIVERED" ? "DELIVERED"
                             : sale.outcome == "RETURNED"  ? "RETURNED"
                             : sale.outcome == "OPEN"      ? "PREPARING"
                             : sale.outcome == "PENDING"   ? "CREATED"
                                                           : "CANCELLED";
    order["status"] = status;
    order["deliveredAt"] = sale.outcome == "DELIVERED" ? Json(isoAt(sale.finishedMs)) : Json(nullptr);
    order["cancelledAt"] = sale.outcome == "CANCELLED" || sale.outcome == "REJECTED" ? Json(isoAt(sale.finishedMs)) : Json(nullptr);
    order["updatedAt"] = isoAt(sale.finishedMs);
}

SaleOrder seededOrder(Dice& dice, int number, qint64 createdMs)
{
    static const char* const sources[] = {"UBER_EATS", "UBER_EATS", "UBER_EATS", "YEMEKSEPETI", "YEMEKSEPETI", "YEMEKSEPETI",
                                          "GETIR_YEMEK", "GETIR_YEMEK", "MIGROS_YEMEK", "ORDER_SITE", "ORDER_SITE", "ORDER_SITE",
                                          "MANUAL", "MANUAL"};
    SaleOrder sale;
    sale.source = dice.pick(sources);
    sale.createdMs = createdMs;
    sale.finishedMs = createdMs + dice.between(25, 55) * kMinuteMs;
    const int roll = dice.between(1, 100);
    sale.outcome = roll <= 86 ? "DELIVERED" : roll <= 92 ? "CANCELLED" : roll <= 96 ? "REJECTED" : "RETURNED";
    if (marketplace(sale.source)) {
        sale.fulfillment = dice.chance(50) ? "MARKETPLACE_COURIER" : "COURIER";
    } else {
        sale.fulfillment = dice.chance(80) ? "COURIER" : "CUSTOMER_PICKUP";
    }
    sale.payment = paymentFor(dice, sale.source);
    sale.group = groupOf(sale.payment);
    qint64 subtotal = 0;
    Json items = orderItems(dice, subtotal);
    if (sale.source == "ORDER_SITE" && dice.chance(30)) {
        sale.discountKurus = std::min<qint64>(subtotal / 4, dice.between(10, 25) * 100);
    }
    sale.amountKurus = subtotal - sale.discountKurus;
    sale.collection = collectionFor(sale);
    sale.area = dice.pick(kAreas);

    const auto& customers = seedCustomers();
    const SeedCustomer& customer = customers[std::size_t(dice.between(0, int(customers.size()) - 1))];
    Json order = Json::object();
    order["id"] = "sale-" + std::to_string(number);
    order["displayCode"] = salePrefix(sale.source) + "-" + std::to_string(number);
    order["restaurantId"] = kRestaurantId;
    order["centerId"] = kCenterId;
    order["source"] = sale.source;
    order["marketplaceProvider"] = marketplace(sale.source) ? Json(sale.source) : Json(nullptr);
    order["marketplaceStoreName"] = marketplace(sale.source) ? Json(saleStore(sale.source)) : Json(nullptr);
    order["marketplaceDecision"] = marketplace(sale.source) ? Json(sale.outcome == "REJECTED" ? "REJECTED" : "ACCEPTED") : Json(nullptr);
    order["customerId"] = customer.id;
    order["dropoff"] = {{"fullText", customer.address}, {"point", {{"lat", customer.lat}, {"lng", customer.lng}}}};
    order["items"] = items;
    order["orderAmountKurus"] = sale.amountKurus;
    order["deliveryFeeKurus"] = seedFeeBandOf(seedRouteMeters(customer.lat, customer.lng)).feeKurus;
    order["collectionMethod"] = sale.collection;
    order["collectionAmountKurus"] = sale.collection == "NONE" ? 0 : sale.amountKurus;
    if (sale.source == "ORDER_SITE") {
        order["subtotalKurus"] = subtotal;
        order["discountKurus"] = sale.discountKurus;
        order["customerDeliveryFeeKurus"] = 0;
        order["paymentKind"] = str(sale.payment, "method") == "CARD" ? "POS" : "CASH";
        order["customerPhone"] = customer.phone;
    }
    order["createdAt"] = isoAt(createdMs);
    order["version"] = 5;
    sale.order = std::move(order);
    finishOrderJson(sale);
    return sale;
}

SaleCheck seededCheck(Dice& dice, qint64 closedMs)
{
    const std::vector<SeedProduct> products = activeSeedProducts();
    SaleCheck check;
    check.closedMs = closedMs;
    check.guests = dice.between(1, 6);
    qint64 gross = 0;
    const int lines = dice.between(2, 6);
    for (int i = 0; i < lines; ++i) {
        gross += products[std::size_t(dice.between(0, int(products.size()) - 1))].priceKurus * dice.between(1, 2);
    }
    if (dice.chance(8)) {
        check.complimentaryKurus = products[0].priceKurus;
    }
    if (dice.chance(10)) {
        check.lineDiscountKurus = gross / 10;
    }
    if (dice.chance(6)) {
        check.checkDiscountKurus = 500;
    }
    if (dice.chance(5)) {
        check.voidKurus = products[1].priceKurus;
    }
    check.totalKurus = std::max<qint64>(0, gross - check.lineDiscountKurus - check.checkDiscountKurus);
    check.voided = dice.chance(3);
    if (check.voided) {
        return check;
    }
    const int roll = dice.between(1, 100);
    if (roll <= 10) {
        const qint64 cash = check.totalKurus / 2;
        check.payments = {{"CASH", "", cash}, {"CARD", "", check.totalKurus - cash}};
    } else if (roll <= 45) {
        check.payments = {{"CASH", "", check.totalKurus}};
    } else if (roll <= 85) {
        check.payments = {{"CARD", "", check.totalKurus}};
    } else if (roll <= 95) {
        check.payments = {{"MEAL_VOUCHER", dice.pick(kMealBrands), check.totalKurus}};
    } else if (roll <= 97) {
        check.payments = {{"TRANSFER", "", check.totalKurus}};
    } else {
        check.payments = {{"ON_ACCOUNT", "", check.totalKurus}};
    }
    for (const CheckPayment& payment : check.payments) {
        if (payment.method == "CASH" || payment.method == "CARD") {
            check.fiscalKurus += payment.amountKurus;
        }
    }
    return check;
}

qint64 orderBalanceDelta(const SaleOrder& sale)
{
    if (sale.fulfillment != "COURIER" || (sale.outcome != "DELIVERED" && sale.outcome != "RETURNED")) {
        return 0;
    }
    qint64 delta = sale.collection == "NONE" || sale.outcome == "RETURNED" ? 0 : sale.amountKurus;
    delta -= kServiceFeeKurus;
    if (sale.outcome == "RETURNED") {
        delta -= kReturnFeeKurus;
    }
    return delta;
}

void seedHistory(StatementState& state, qint64 now)
{
    Dice dice(20250305);
    const QDate today = businessDay(now);
    state.firstDay = today.addDays(-kHistoryDays);
    int number = 5001;
    int movementNumber = 1;
    qint64 balance = 0;
    for (QDate day = state.firstDay; day <= today; day = day.addDays(1)) {
        // Monday: the week's account is settled, whichever way it stands.
        if (day.dayOfWeek() == Qt::Monday && balance != 0) {
            Movement payment;
            payment.id = "movement-" + std::to_string(movementNumber++);
            payment.atMs = dayStartMs(day) + 5 * 60 * kMinuteMs; // 09:00, before the first order
            if (balance > 0) {
                payment = {payment.id, payment.atMs, "Para Verildi", "Haftalık hesap kapama", -balance, "SENT"};
            } else {
                payment = {payment.id, payment.atMs, "Para Alındı", "Haftalık ödeme (havale)", -balance, "RECEIVED"};
            }
            if (payment.atMs < now) {
                balance += payment.deltaKurus;
                state.movements.push_back(payment);
            }
        }
        const qint64 opening = dayStartMs(day) + 7 * 60 * kMinuteMs; // 11:00
        const int orders = dice.between(6, 12);
        qint64 dayCash = 0;
        std::vector<qint64> times;
        for (int i = 0; i < orders; ++i) {
            times.push_back(opening + dice.between(0, 12 * 60) * kMinuteMs);
        }
        std::sort(times.begin(), times.end());
        for (qint64 at : times) {
            SaleOrder sale = seededOrder(dice, number++, at);
            if (at >= now) {
                continue;
            }
            balance += orderBalanceDelta(sale);
            if (sale.collection == "CASH" && sale.outcome == "DELIVERED") {
                dayCash += sale.amountKurus;
            }
            state.orders.push_back(std::move(sale));
        }
        const int checks = dice.between(5, 10);
        for (int i = 0; i < checks; ++i) {
            const qint64 at = opening + dice.between(30, 12 * 60 + 30) * kMinuteMs;
            SaleCheck check = seededCheck(dice, at);
            if (at < now) {
                state.checks.push_back(std::move(check));
            }
        }
        // At the end of the evening the couriers hand part of the day's cash over in person.
        const qint64 handover = (dayCash / 2 / 100) * 100;
        const qint64 handoverAt = opening + (12 * 60 + 45) * kMinuteMs;
        if (handover > 0 && handoverAt < now) {
            state.movements.push_back({"movement-" + std::to_string(movementNumber++), handoverAt, "Kuryeden elden nakit",
                                       "Gün sonu kurye teslimi", -handover, "CASH_FROM_COURIER"});
            balance -= handover;
        }
    }
    std::sort(state.checks.begin(), state.checks.end(), [](const SaleCheck& a, const SaleCheck& b) { return a.closedMs < b.closedMs; });
}

// --- selection -----------------------------------------------------------------------------

struct Range {
    QDate from;
    QDate to;
};

Range rangeOf(const std::string& period, const std::optional<std::string>& from, const std::optional<std::string>& to,
              qint64 now, const QDate& firstDay)
{
    const QDate today = businessDay(now);
    if (period == "TODAY") return {today, today};
    if (period == "YESTERDAY") return {today.addDays(-1), today.addDays(-1)};
    if (period == "THIS_WEEK") return {today.addDays(1 - today.dayOfWeek()), today};
    if (period == "THIS_MONTH") return {QDate(today.year(), today.month(), 1), today};
    if (period == "LAST_MONTH") {
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        return {first, first.addDays(first.daysInMonth() - 1)};
    }
    if (period == "ALL") return {firstDay, today};
    if (period == "CUSTOM") {
        if (!from || !to) {
            throw HttpError(400, "VALIDATION_ERROR", "Tarih aralığı eksik.");
        }
        const QDate first = QDate::fromString(QString::fromStdString(*from), QStringLiteral("yyyy-MM-dd"));
        const QDate last = QDate::fromString(QString::fromStdString(*to), QStringLiteral("yyyy-MM-dd"));
        if (!first.isValid() || !last.isValid() || last < first) {
            throw HttpError(400, "VALIDATION_ERROR", "Tarih aralığı okunamadı.");
        }
        if (first.daysTo(last) + 1 > core::OrderSiteContracts::maxRangeDays()) {
            throw HttpError(400, "RANGE_TOO_LONG", "En fazla 1 yıl seçebilirsiniz.");
        }
        return {first, last};
    }
    throw HttpError(400, "VALIDATION_ERROR", "Dönem tanınmadı.");
}

struct Selection {
    Range range;
    std::string period;
    QStringList sources;
    QStringList groups;
    bool delivery = true;
    bool table = true;
};

void checkCodes(const QStringList& codes, const char* const* known, std::size_t count, const char* what)
{
    for (const QString& code : codes) {
        const bool found = std::any_of(known, known + count, [&](const char* k) { return code == QLatin1String(k); });
        if (!found) {
            throw HttpError(400, "VALIDATION_ERROR", std::string("Tanınmayan ") + what + ": " + code.toStdString() + ".");
        }
    }
}

Selection selectionOf(const std::string& period, const std::optional<std::string>& from, const std::optional<std::string>& to,
                      QStringList sources, QStringList channels, QStringList groups, qint64 now, const QDate& firstDay)
{
    if (std::none_of(std::begin(kPeriods), std::end(kPeriods), [&](const char* p) { return period == p; })) {
        throw HttpError(400, "VALIDATION_ERROR", "Dönem tanınmadı.");
    }
    Selection selection;
    selection.period = period;
    selection.range = rangeOf(period, from, to, now, firstDay);
    checkCodes(sources, kChannels, std::size(kChannels), "kanal");
    checkCodes(groups, kGroups, std::size(kGroups), "ödeme tipi");
    selection.sources = std::move(sources);
    selection.groups = std::move(groups);
    if (!channels.isEmpty()) {
        selection.delivery = channels.contains(QStringLiteral("DELIVERY"));
        selection.table = channels.contains(QStringLiteral("TABLE"));
    }
    return selection;
}

bool inRange(const Range& range, qint64 ms)
{
    const QDate day = businessDay(ms);
    return day >= range.from && day <= range.to;
}

bool orderSelected(const Selection& s, const SaleOrder& sale)
{
    return s.delivery && inRange(s.range, sale.createdMs)
        && (s.sources.isEmpty() || s.sources.contains(QString::fromStdString(sale.source)))
        && (s.groups.isEmpty() || s.groups.contains(QString::fromStdString(sale.group)));
}

bool checkSelected(const Selection& s, const SaleCheck& check)
{
    if (!s.table || !inRange(s.range, check.closedMs) || (!s.sources.isEmpty() && !s.sources.contains(QStringLiteral("TABLE")))) {
        return false;
    }
    if (s.groups.isEmpty()) {
        return true;
    }
    return std::any_of(check.payments.begin(), check.payments.end(),
                       [&](const CheckPayment& p) { return s.groups.contains(QString::fromStdString(checkGroupOf(p.method))); });
}

bool counted(const SaleOrder& sale)
{
    return sale.outcome == "DELIVERED" || sale.outcome == "OPEN";
}

/// The live board's order as the sales statement sees it.
SaleOrder liveSale(const Json& order)
{
    SaleOrder sale;
    sale.order = order;
    sale.source = str(order, "source");
    sale.createdMs = parseIso(order.value("createdAt", Json())).value_or(0);
    sale.finishedMs = parseIso(order.value("updatedAt", Json())).value_or(sale.createdMs);
    const std::string status = str(order, "status");
    if (status == "DELIVERED") {
        sale.outcome = "DELIVERED";
    } else if (status == "CANCELLED") {
        sale.outcome = str(order, "marketplaceDecision") == "REJECTED" ? "REJECTED" : "CANCELLED";
    } else if (str(order, "marketplaceDecision") == "PENDING") {
        sale.outcome = "PENDING";
    } else {
        sale.outcome = "OPEN";
    }
    sale.fulfillment = order.value("activeCourierId", Json()).is_string() || !marketplace(sale.source) ? "COURIER" : "MARKETPLACE_COURIER";
    if (marketplace(sale.source)) {
        sale.payment = {{"method", "ONLINE"}, {"where", "ONLINE"}};
    } else {
        sale.payment = {{"method", str(order, "paymentKind") == "POS" ? "CARD" : "CASH"}, {"where", "DOOR"}};
    }
    sale.group = groupOf(sale.payment);
    const auto amount = order.find("orderAmountKurus");
    sale.amountKurus = amount != order.end() && amount->is_number_integer() ? amount->get<qint64>() : 0;
    sale.collection = collectionFor(sale);
    sale.area = "Kadıköy";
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

struct Sums {
    qint64 count = 0;
    qint64 amount = 0;
    std::map<std::string, std::pair<qint64, qint64>> byBrand; // brand -> count, amount
    std::map<std::string, qint64> byGroup;
};

Json groupRows(const std::map<std::string, Sums>& groups, bool withBrands)
{
    Json rows = Json::array();
    for (const char* code : kGroups) {
        const auto it = groups.find(code);
        if (it == groups.end() || it->second.count == 0) {
            continue;
        }
        Json row = {{"group", code}, {"count", it->second.count}, {"amountKurus", it->second.amount}};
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
        if (it != groups.end()) {
            rows.push_back({{"group", code}, {"amountKurus", it->second}});
        }
    }
    return rows;
}

} // namespace

// ---------------------------------------------------------------------------------------------

namespace {

/// Everything the sales statement computes for one selection; the orders newest first.
struct SalesResult {
    Json summary;
    std::vector<const SaleOrder*> orders;
};

SalesResult salesOf(const StatementState& state, const std::vector<SaleOrder>& live, const Selection& s, qint64 now)
{
    std::vector<const SaleOrder*> orders;
    for (const SaleOrder& sale : state.orders) {
        if (orderSelected(s, sale)) orders.push_back(&sale);
    }
    for (const SaleOrder& sale : live) {
        if (orderSelected(s, sale)) orders.push_back(&sale);
    }
    std::stable_sort(orders.begin(), orders.end(), [](const SaleOrder* a, const SaleOrder* b) { return a->createdMs > b->createdMs; });
    std::vector<const SaleCheck*> checks;
    for (const SaleCheck& check : state.checks) {
        if (checkSelected(s, check)) checks.push_back(&check);
    }

    Json totals = {{"grossKurus", 0}, {"orderCount", 0}, {"cancelledCount", 0}, {"cancelledKurus", 0}, {"rejectedCount", 0},
                   {"returnedCount", 0}, {"pendingCount", 0}, {"discountKurus", 0}};
    qint64 gross = 0, orderCount = 0, cancelledCount = 0, cancelledKurus = 0, rejected = 0, returned = 0, pending = 0, discount = 0;
    std::map<std::string, Sums> groups;
    std::map<std::string, Sums> channels;
    std::map<QDate, Sums> days;
    for (const SaleOrder* sale : orders) {
        if (sale->outcome == "CANCELLED") { ++cancelledCount; cancelledKurus += sale->amountKurus; }
        if (sale->outcome == "REJECTED") ++rejected;
        if (sale->outcome == "RETURNED") ++returned;
        if (sale->outcome == "PENDING") ++pending;
        if (!counted(*sale)) continue;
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
        Sums& day = days[businessDay(sale->createdMs)];
        ++day.count;
        day.amount += sale->amountKurus;
        day.byGroup[sale->group] += sale->amountKurus;
    }

    Json table = Json::object();
    const bool withTable = s.table && (s.sources.isEmpty() || s.sources.contains(QStringLiteral("TABLE")));
    if (withTable) {
        qint64 checkCount = 0, voided = 0, tableTotal = 0, guests = 0, complimentary = 0, lineDiscount = 0, checkDiscount = 0,
               voidKurus = 0, fiscal = 0;
        std::map<std::pair<std::string, std::string>, std::pair<qint64, qint64>> byPayment;
        for (const SaleCheck* check : checks) {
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
                if (s.groups.isEmpty() || s.groups.contains(QString::fromStdString(checkGroupOf(payment.method)))) {
                    payments.push_back(payment);
                    amount += payment.amountKurus;
                }
            }
            if (s.groups.isEmpty()) {
                amount = check->totalKurus;
            }
            ++checkCount;
            ++orderCount;
            tableTotal += amount;
            gross += amount;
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
                ++g.count;
                g.amount += payment.amountKurus;
                if (!payment.brand.empty()) {
                    auto& b = g.byBrand[payment.brand];
                    ++b.first;
                    b.second += payment.amountKurus;
                }
                channel.byGroup[group] += payment.amountKurus;
                day.byGroup[group] += payment.amountKurus;
                auto& p = byPayment[{payment.method, payment.brand}];
                ++p.first;
                p.second += payment.amountKurus;
            }
        }
        Json payments = Json::array();
        for (const auto& [key, sums] : byPayment) {
            payments.push_back({{"method", key.first}, {"mealVoucherBrand", key.second}, {"count", sums.first}, {"amountKurus", sums.second}});
        }
        table = {{"checkCount", checkCount}, {"voidedCheckCount", voided}, {"totalKurus", tableTotal}, {"guestCount", guests},
                 {"byPayment", payments}, {"complimentaryKurus", complimentary}, {"lineDiscountKurus", lineDiscount},
                 {"checkDiscountKurus", checkDiscount}, {"voidKurus", voidKurus}, {"fiscalIssuedKurus", fiscal}};
    }
    totals = {{"grossKurus", gross}, {"orderCount", orderCount}, {"cancelledCount", cancelledCount}, {"cancelledKurus", cancelledKurus},
              {"rejectedCount", rejected}, {"returnedCount", returned}, {"pendingCount", pending}, {"discountKurus", discount}};

    Json channelRows = Json::array();
    for (const char* code : kChannels) {
        const auto it = channels.find(code);
        if (it == channels.end() || it->second.count == 0) continue;
        channelRows.push_back({{"source", code}, {"count", it->second.count}, {"amountKurus", it->second.amount},
                               {"byGroup", byGroupRows(it->second.byGroup)}});
    }
    Json dayRows = Json::array();
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        dayRows.push_back({{"day", dayText(it->first)}, {"count", it->second.count}, {"amountKurus", it->second.amount},
                           {"byGroup", byGroupRows(it->second.byGroup)}});
    }

    const qint64 toMs = std::min(now, dayStartMs(s.range.to.addDays(1)));
    Json summary = Json::object();
    summary["range"] = {{"fromDate", dayText(s.range.from)}, {"toDate", dayText(s.range.to)},
                        {"from", isoAt(dayStartMs(s.range.from))}, {"to", isoAt(std::max(toMs, dayStartMs(s.range.from)))}};
    summary["totals"] = totals;
    summary["paymentDetail"] = {{"groups", groupRows(groups, true)}, {"byChannel", channelRows}};
    summary["byDay"] = dayRows;
    summary["orders"] = {{"items", Json::array()}, {"total", orders.size()}};
    if (withTable) {
        summary["table"] = table;
    }
    summary["restaurantName"] = kRestaurantName;
    return {std::move(summary), std::move(orders)};
}

/// The balance statement of a range: settlement totals, movements and finished courier orders.
Json balanceOf(const StatementState& state, const Range& range, qint64 now)
{
    struct Event {
        qint64 atMs;
        qint64 delta;
        const SaleOrder* order;
        const Movement* movement;
    };
    std::vector<Event> events;
    for (const SaleOrder& sale : state.orders) {
        if (sale.fulfillment == "COURIER" && sale.outcome != "REJECTED" && sale.finishedMs < now) {
            events.push_back({sale.finishedMs, orderBalanceDelta(sale), &sale, nullptr});
        }
    }
    for (const Movement& movement : state.movements) {
        events.push_back({movement.atMs, movement.deltaKurus, nullptr, &movement});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.atMs < b.atMs; });

    const qint64 startMs = dayStartMs(range.from);
    const qint64 endMs = dayStartMs(range.to.addDays(1));
    qint64 balance = 0, opening = 0;
    qint64 cash = 0, pos = 0, fromCourier = 0, fees = 0, returnFees = 0, received = 0, sent = 0;
    qint64 delivered = 0, cancelled = 0, returned = 0;
    Json movements = Json::array();
    Json orders = Json::array();
    for (const Event& event : events) {
        if (event.atMs < startMs) {
            balance += event.delta;
            opening = balance;
            continue;
        }
        if (event.atMs >= endMs) {
            continue;
        }
        balance += event.delta;
        if (event.movement) {
            const Movement& m = *event.movement;
            if (m.kind == "RECEIVED") received += m.deltaKurus;
            if (m.kind == "SENT") sent += -m.deltaKurus;
            if (m.kind == "CASH_FROM_COURIER") fromCourier += -m.deltaKurus;
            movements.push_back({{"id", m.id}, {"occurredAt", isoAt(m.atMs)}, {"label", m.label}, {"note", m.note},
                                 {"balanceDeltaKurus", m.deltaKurus}, {"balanceAfterKurus", balance}});
            continue;
        }
        const SaleOrder& sale = *event.order;
        const bool finished = sale.outcome == "DELIVERED" || sale.outcome == "RETURNED";
        const qint64 collected = finished && sale.outcome == "DELIVERED" && sale.collection != "NONE" ? sale.amountKurus : 0;
        const qint64 fee = finished ? kServiceFeeKurus : 0;
        const qint64 returnFee = sale.outcome == "RETURNED" ? kReturnFeeKurus : 0;
        if (sale.collection == "CASH") cash += collected; else pos += collected;
        fees += fee;
        returnFees += returnFee;
        if (sale.outcome == "DELIVERED") ++delivered;
        if (sale.outcome == "CANCELLED") ++cancelled;
        if (sale.outcome == "RETURNED") ++returned;
        orders.push_back({{"orderId", sale.order.value("id", Json(""))}, {"displayCode", sale.order.value("displayCode", Json(""))},
                          {"finishedAt", isoAt(sale.finishedMs)}, {"dropoffArea", sale.area}, {"outcome", sale.outcome},
                          {"collectionMethod", sale.collection}, {"collectedKurus", collected}, {"serviceFeeKurus", fee},
                          {"returnFeeKurus", returnFee}, {"balanceDeltaKurus", event.delta}});
    }
    qint64 today = 0;
    for (const Event& event : events) {
        today += event.delta;
    }
    // Newest first, as a statement is read.
    std::reverse(movements.begin(), movements.end());
    std::reverse(orders.begin(), orders.end());

    Json account = {{"balanceKurus", today}, {"overdue", false}};
    if (today < 0) {
        const QDate due = businessDay(now).addDays(8 - businessDay(now).dayOfWeek());
        account["paymentDueAt"] = isoAt(dayStartMs(due) + 8 * 60 * kMinuteMs);
    } else {
        account["paymentDueAt"] = nullptr;
    }
    Json statement = Json::object();
    statement["generatedAt"] = isoAt(now);
    statement["range"] = {{"from", isoAt(startMs)}, {"to", isoAt(std::min(endMs, std::max(now, startMs)))}};
    statement["account"] = account;
    statement["totals"] = {{"openingBalanceKurus", opening}, {"cashCollectedKurus", cash}, {"posCollectedKurus", pos},
                           {"cashFromCourierKurus", fromCourier}, {"serviceFeeKurus", fees}, {"returnFeeKurus", returnFees},
                           {"receivedKurus", received}, {"sentKurus", sent}, {"closingBalanceKurus", balance},
                           {"deliveredCount", delivered}, {"cancelledCount", cancelled}, {"returnedCount", returned}};
    statement["movements"] = movements;
    statement["orders"] = orders;
    return statement;
}

// --- workbooks ---------------------------------------------------------------------------------

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QString rangeTitle(const Range& range)
{
    return range.from == range.to ? range.from.toString(QStringLiteral("dd.MM.yyyy"))
                                  : range.from.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" – ")
                                        + range.to.toString(QStringLiteral("dd.MM.yyyy"));
}

QByteArray salesWorkbook(const SalesResult& result, const Range& range, const QString& filterWords)
{
    using core::XlsxKind;
    const Json& summary = result.summary;
    const QStringList titles {QStringLiteral("Sandbox Köfte Evi · Satışlar ve ciro"),
                              rangeTitle(range) + (filterWords.isEmpty() ? QString() : QStringLiteral(" · ") + filterWords)};

    core::XlsxSheet orders;
    orders.name = QStringLiteral("Siparişler");
    orders.titleLines = titles;
    orders.columns = {{QStringLiteral("Saat"), XlsxKind::text}, {QStringLiteral("Sipariş"), XlsxKind::text},
                      {QStringLiteral("Kanal"), XlsxKind::text}, {QStringLiteral("Tutar"), XlsxKind::money},
                      {QStringLiteral("Ödeme tipi"), XlsxKind::text}, {QStringLiteral("Teslimat"), XlsxKind::text},
                      {QStringLiteral("Durum"), XlsxKind::text}};
    for (const SaleOrder* sale : result.orders) {
        const Json row = orderRow(*sale);
        orders.dataRows.push_back({core::salesOrderTime(row), QStringLiteral("#") + core::textAt(row, "displayCode"),
                                   core::salesOrderChannel(row), sale->amountKurus, core::paymentDetailLabel(sale->payment),
                                   core::salesFulfillmentLabel(qs(sale->fulfillment)), core::salesOutcomeLabel(qs(sale->outcome))});
    }

    core::XlsxSheet overview;
    overview.name = QStringLiteral("Özet");
    overview.titleLines = titles;
    overview.columns = {{QStringLiteral("Kalem"), XlsxKind::text}, {QStringLiteral("Adet"), XlsxKind::integer},
                        {QStringLiteral("Tutar"), XlsxKind::money}};
    const Json totals = core::objAt(summary, "totals");
    overview.dataRows.push_back({QStringLiteral("Ciro"), core::integerAt(totals, "orderCount"), core::integerAt(totals, "grossKurus")});
    overview.dataRows.push_back({QStringLiteral("İptal"), core::integerAt(totals, "cancelledCount"), core::integerAt(totals, "cancelledKurus")});
    overview.dataRows.push_back({QStringLiteral("Reddedilen"), core::integerAt(totals, "rejectedCount"), std::nullopt});
    overview.dataRows.push_back({QStringLiteral("İade"), core::integerAt(totals, "returnedCount"), std::nullopt});
    overview.dataRows.push_back({QStringLiteral("Site indirimi"), std::nullopt, core::integerAt(totals, "discountKurus")});

    core::XlsxSheet groups;
    groups.name = QStringLiteral("Ödeme tipi");
    groups.columns = {{QStringLiteral("Ödeme tipi"), XlsxKind::text}, {QStringLiteral("Adet"), XlsxKind::integer},
                      {QStringLiteral("Tutar"), XlsxKind::money}};
    for (const Json& row : core::rowsAt(core::objAt(summary, "paymentDetail"), "groups")) {
        groups.dataRows.push_back({core::paymentGroupLabel(core::textAt(row, "group")), core::integerAt(row, "count"),
                                   core::integerAt(row, "amountKurus")});
    }
    groups.totals = core::XlsxRow {QStringLiteral("Toplam"), core::integerAt(totals, "orderCount"), core::integerAt(totals, "grossKurus")};

    core::XlsxSheet channels;
    channels.name = QStringLiteral("Kanallar");
    channels.columns = {{QStringLiteral("Kanal"), XlsxKind::text}, {QStringLiteral("Adet"), XlsxKind::integer},
                        {QStringLiteral("Ciro"), XlsxKind::money}};
    for (const Json& row : core::rowsAt(core::objAt(summary, "paymentDetail"), "byChannel")) {
        channels.dataRows.push_back({core::channelLabel(core::textAt(row, "source")), core::integerAt(row, "count"),
                                     core::integerAt(row, "amountKurus")});
    }

    core::XlsxSheet days;
    days.name = QStringLiteral("Günler");
    days.columns = {{QStringLiteral("Gün"), XlsxKind::text}, {QStringLiteral("Adet"), XlsxKind::integer},
                    {QStringLiteral("Ciro"), XlsxKind::money}};
    for (const Json& row : core::rowsAt(summary, "byDay")) {
        days.dataRows.push_back({core::salesDayLabel(core::textAt(row, "day")), core::integerAt(row, "count"), core::integerAt(row, "amountKurus")});
    }
    return core::buildXlsx({overview, orders, groups, channels, days});
}

QByteArray balanceWorkbook(const Json& statement, const Range& range)
{
    using core::XlsxKind;
    const QStringList titles {QStringLiteral("Sandbox Köfte Evi · Merkezle hesap"), rangeTitle(range)};
    core::XlsxSheet account;
    account.name = QStringLiteral("Hesap");
    account.titleLines = titles;
    account.columns = {{QStringLiteral("Kalem"), XlsxKind::text}, {QStringLiteral("Tutar"), XlsxKind::money}};
    for (const core::SettlementLine& line : core::settlementLines(core::objAt(statement, "totals"))) {
        account.dataRows.push_back({line.label, line.amountKurus});
    }

    core::XlsxSheet movements;
    movements.name = QStringLiteral("Para hareketleri");
    movements.columns = {{QStringLiteral("Saat"), XlsxKind::text}, {QStringLiteral("İşlem"), XlsxKind::text},
                         {QStringLiteral("Not"), XlsxKind::text}, {QStringLiteral("Tutar"), XlsxKind::money},
                         {QStringLiteral("Sonraki bakiye"), XlsxKind::money}};
    for (const Json& m : core::rowsAt(statement, "movements")) {
        movements.dataRows.push_back({core::dateLabel(core::field(m, "occurredAt")), core::movementLabel(core::textAt(m, "label")),
                                      core::textAt(m, "note"), core::integerAt(m, "balanceDeltaKurus"),
                                      core::integerAt(m, "balanceAfterKurus")});
    }

    core::XlsxSheet orders;
    orders.name = QStringLiteral("Siparişler");
    orders.columns = {{QStringLiteral("Saat"), XlsxKind::text}, {QStringLiteral("Sipariş"), XlsxKind::text},
                      {QStringLiteral("Bölge"), XlsxKind::text}, {QStringLiteral("Durum"), XlsxKind::text},
                      {QStringLiteral("Kurye tahsilatı"), XlsxKind::text}, {QStringLiteral("Tahsil"), XlsxKind::money},
                      {QStringLiteral("Hizmet bedeli"), XlsxKind::money}, {QStringLiteral("Bakiye etkisi"), XlsxKind::money}};
    for (const Json& o : core::rowsAt(statement, "orders")) {
        orders.dataRows.push_back({core::dateLabel(core::field(o, "finishedAt")), core::textAt(o, "displayCode"), core::textAt(o, "dropoffArea"),
                                   core::balanceOutcomeLabel(core::textAt(o, "outcome")),
                                   core::collectionLabel(core::textAt(o, "collectionMethod")), core::integerAt(o, "collectedKurus"),
                                   core::integerAt(o, "serviceFeeKurus") + core::integerAt(o, "returnFeeKurus"),
                                   core::integerAt(o, "balanceDeltaKurus")});
    }
    return core::buildXlsx({account, movements, orders});
}

qint64 pageNumber(const httplib::Request& request, const char* name, qint64 fallback)
{
    if (!request.has_param(name)) {
        return fallback;
    }
    const auto parsed = core::parseWholeNumber(QString::fromStdString(request.get_param_value(name)));
    if (!parsed || *parsed < 0) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Sayfa bilgisi hatalı: ") + name + ".");
    }
    return *parsed;
}

std::optional<std::string> param(const httplib::Request& request, const char* name)
{
    if (!request.has_param(name)) {
        return std::nullopt;
    }
    return request.get_param_value(name);
}

std::optional<std::string> bodyText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Metin bekleniyordu: ") + key + ".");
    }
    return it->get<std::string>();
}

} // namespace

void Cloud::installStatements(httplib::Server& server)
{
    using W = Write;
    {
        std::lock_guard lock(m_mutex);
        m_statements = std::make_shared<StatementState>();
        seedHistory(*m_statements, nowMs());
    }
    auto live = [this] {
        std::vector<SaleOrder> sales;
        for (const Json& order : m_orders) {
            if (str(order, "restaurantId") == kRestaurantId) {
                sales.push_back(liveSale(order));
            }
        }
        return sales;
    };

    route(server, "GET", "/statements/sales", W::none, [this, live](Call& call) {
        const httplib::Request& request = call.request;
        const std::string period = param(request, "period").value_or("TODAY");
        const qint64 now = nowMs();
        const Selection selection = selectionOf(period, param(request, "from"), param(request, "to"), listParam(request, "sources"),
                                                listParam(request, "channels"), listParam(request, "paymentGroups"), now,
                                                m_statements->firstDay);
        const qint64 limit = std::clamp<qint64>(pageNumber(request, "limit", 100), 1, 200);
        const qint64 offset = pageNumber(request, "offset", 0);
        const std::vector<SaleOrder> liveSales = live();
        SalesResult result = salesOf(*m_statements, liveSales, selection, now);
        Json items = Json::array();
        for (qint64 i = offset; i < qint64(result.orders.size()) && i < offset + limit; ++i) {
            items.push_back(orderRow(*result.orders[std::size_t(i)]));
        }
        result.summary["orders"]["items"] = items;
        return result.summary;
    });

    route(server, "GET", R"(/statements/restaurants/([^/]+))", W::none, [this](Call& call) {
        if (call.request.matches[1].str() != kRestaurantId) {
            throw HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.");
        }
        const std::string period = param(call.request, "period").value_or("THIS_MONTH");
        if (std::none_of(std::begin(kPeriods), std::end(kPeriods), [&](const char* p) { return period == p; })) {
            throw HttpError(400, "VALIDATION_ERROR", "Dönem tanınmadı.");
        }
        const qint64 now = nowMs();
        const Range range = rangeOf(period, param(call.request, "from"), param(call.request, "to"), now, m_statements->firstDay);
        return balanceOf(*m_statements, range, now);
    });

    // A seeded order of the sales history opens like any other order.
    route(server, "GET", R"(/orders/(sale-[0-9]+))", W::none, [this](Call& call) {
        const std::string id = call.request.matches[1].str();
        for (const SaleOrder& sale : m_statements->orders) {
            if (str(sale.order, "id") == id) {
                return sale.order;
            }
        }
        throw HttpError(404, "NOT_FOUND", "Sipariş bulunamadı.");
    });

    route(server, "POST", "/statements/exports", W::idempotent, [this, live](Call& call) {
        const Json& body = call.body;
        const std::string kind = str(body, "kind");
        if (kind == "RESTAURANT_FEES") {
            return serviceFeeExport(call);
        }
        if (str(body, "id") != kRestaurantId) {
            throw HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.");
        }
        const std::string period = bodyText(body, "period").value_or("");
        const qint64 now = nowMs();
        // Downloads not taken in time are forgotten.
        for (auto it = m_statements->exports.begin(); it != m_statements->exports.end();) {
            it = it->second.expiresMs <= now ? m_statements->exports.erase(it) : std::next(it);
        }
        StoredExport stored;
        stored.expiresMs = now + kExportLifetimeMs;
        if (kind == "SALES") {
            const QStringList sources = listOf(body, "sources");
            const QStringList groups = listOf(body, "paymentGroups");
            const Selection selection = selectionOf(period, bodyText(body, "from"), bodyText(body, "to"), sources,
                                                    listOf(body, "channels"), groups, now, m_statements->firstDay);
            const std::vector<SaleOrder> liveSales = live();
            const SalesResult result = salesOf(*m_statements, liveSales, selection, now);
            stored.bytes = salesWorkbook(result, selection.range, core::salesFilterWords(sources, groups));
            stored.fileName = "satislar-" + dayText(selection.range.from) + ".xlsx";
        } else if (kind == "RESTAURANT") {
            if (std::none_of(std::begin(kPeriods), std::end(kPeriods), [&](const char* p) { return period == p; })) {
                throw HttpError(400, "VALIDATION_ERROR", "Dönem tanınmadı.");
            }
            const Range range = rangeOf(period, bodyText(body, "from"), bodyText(body, "to"), now, m_statements->firstDay);
            stored.bytes = balanceWorkbook(balanceOf(*m_statements, range, now), range);
            stored.fileName = "hesap-ozeti-" + dayText(range.from) + ".xlsx";
        } else {
            throw HttpError(400, "VALIDATION_ERROR", "Bu rapor türü tanınmadı.");
        }
        const std::string token = randomHex(16);
        const std::string path = "/statements/exports/" + token + "/" + stored.fileName;
        const std::string expiresAt = isoAt(stored.expiresMs);
        m_statements->exports[token] = std::move(stored);
        return Json {{"path", path}, {"expiresAt", expiresAt}};
    });

    // The browser downloads the file without the session: the unguessable address is the right
    // to it, for a quarter of an hour.
    serveOpenFile(server, R"(/statements/exports/([0-9a-f]{32})/([A-Za-z0-9._-]+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   std::lock_guard lock(m_mutex);
                   const auto it = m_statements->exports.find(request.matches[1].str());
                   if (it == m_statements->exports.end() || it->second.expiresMs <= nowMs()
                       || it->second.fileName != request.matches[2].str()) {
                       response.status = 404;
                       response.set_content(errorBody(HttpError(404, "NOT_FOUND", "Dosya bulunamadı ya da süresi doldu.")).dump(),
                                            "application/json");
                       return;
                   }
                   response.status = 200;
                   response.set_header("Content-Disposition", "attachment; filename=\"" + it->second.fileName + "\"");
                   response.set_header("Cache-Control", "no-store");
                   response.set_content(std::string(it->second.bytes.constData(), std::size_t(it->second.bytes.size())),
                                        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
               });
}

} // namespace sandbox
