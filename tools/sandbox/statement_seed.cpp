// The seeded history of the statements: some seventy-five days of delivery orders of every
// channel, table checks and the money that moved with the center, the same at every start.

#include "statement_figures.h"

#include "order_rules.h"
#include "seed.h"

#include <algorithm>
#include <random>

namespace sandbox {

namespace {

// As a qint64 it makes products with plain ints 64-bit; thirty days of minutes come to
// 2,592,000,000 ms, which is past a 32-bit int.
constexpr qint64 kMinuteMs = 60 * 1000;
// Counted back from today's business day. The day loop includes both ends, so it walks 76 days.
constexpr int kHistoryDays = 75;

const char* const kMealBrands[] = {"Multinet", "Sodexo", "Ticket", "Metropol"};
/// Where the packages go: the district, a street of it and its point (the road from the
/// restaurant prices the package; Fenerbahçe and Suadiye lie beyond the nearest band).
struct Area {
    const char* name;
    const char* street;
    double lat;
    double lng;
};
const Area kAreas[] = {
    {"Moda", "Caferağa Mah. Moda Cad. No:48, Kadıköy/İstanbul", 40.9820, 29.0260},
    {"Caferağa", "Caferağa Mah. Mühürdar Cad. No:15, Kadıköy/İstanbul", 40.9885, 29.0240},
    {"Osmanağa", "Osmanağa Mah. Kuşdili Cad. No:22, Kadıköy/İstanbul", 40.9920, 29.0310},
    {"Rasimpaşa", "Rasimpaşa Mah. Karakolhane Cad. No:9, Kadıköy/İstanbul", 40.9985, 29.0225},
    {"Fenerbahçe", "Fenerbahçe Mah. Fener Kalamış Cad. No:60, Kadıköy/İstanbul", 40.9680, 29.0500},
    {"Suadiye", "Suadiye Mah. Bağdat Cad. No:402, Kadıköy/İstanbul", 40.9620, 29.0850},
};
/// Getir Yemek closed this long ago; since then its customers order through Trendyol Go.
constexpr qint64 kGetirClosedForMs = 30LL * 24 * 60 * kMinuteMs;

// One seeded engine feeds the whole history, so a value depends on how many draws came before it.
// Adding, removing or reordering a draw changes everything generated after it.
class Dice {
public:
    explicit Dice(unsigned seed)
        : m_engine(seed)
    {
    }
    // Both ends are included, and low must not exceed high: an empty list drawn with between(0,
    // size - 1) would break that.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }
    // Uses up one draw whatever the answer; 0 can't succeed and 100 can't fail.
    bool chance(int percent) { return between(1, 100) <= percent; }
    // N comes from the array type, so the range follows the table when entries are added. An entry
    // listed twice is twice as likely.
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N])
    {
        return items[std::size_t(between(0, int(N) - 1))];
    }

private:
    std::mt19937 m_engine;
};

// Draws one to three lines and gives their sum back through total, which is reset first. Two lines
// may carry the same product, since they are drawn independently.
Json orderItems(Dice& dice, qint64& total)
{
    // The local copy has to outlive the loop, because product below is a reference into it.
    const std::vector<SeedProduct> products = activeSeedProducts();
    Json items = Json::array();
    total = 0;
    const int lines = dice.between(1, 3);
    for (int i = 0; i < lines; ++i) {
        const SeedProduct& product = products[std::size_t(dice.between(0, int(products.size()) - 1))];
        const int quantity = dice.between(1, 2);
        items.push_back({{"productId", product.id},
                         {"productName", product.name},
                         {"name", product.name},
                         {"quantity", quantity},
                         {"unitPriceKurus", product.priceKurus},
                         {"totalKurus", product.priceKurus * quantity},
                         {"options", Json::array()},
                         {"note", nullptr}});
        total += product.priceKurus * quantity;
    }
    return items;
}

// One roll decides the method, with shares that depend on the source; a meal card costs a second
// draw for its brand.
Json paymentFor(Dice& dice, const std::string& source)
{
    // The mealCardBrand key is left out, not set to null, when no brand is passed.
    auto payment = [](const char* method, const char* where, const std::string& brand = {}) {
        Json p = {{"method", method}, {"where", where}};
        if (!brand.empty()) {
            p["mealCardBrand"] = brand;
        }
        return p;
    };
    const int roll = dice.between(1, 100);
    // The limits are cumulative: 70% paid online, 15% by meal card online, 10% cash at the door
    // and the last 5% by card at the door.
    if (marketplace(source)) {
        if (roll <= 70)
            return payment("ONLINE", "ONLINE");
        if (roll <= 85)
            return payment("MEAL_CARD", "ONLINE", dice.pick(kMealBrands));
        if (roll <= 95)
            return payment("CASH", "DOOR");
        return payment("CARD", "DOOR");
    }
    // Nothing is paid online here: 50% cash, 30% card and 20% meal card, taken at the door.
    if (source == "ORDER_SITE") {
        if (roll <= 50)
            return payment("CASH", "DOOR");
        if (roll <= 80)
            return payment("CARD", "DOOR");
        return payment("MEAL_CARD", "DOOR", dice.pick(kMealBrands));
    }
    return roll <= 70 ? payment("CASH", "DOOR") : payment("CARD", "DOOR");
}

// Writes the parts of the order JSON that follow from the outcome and the finishing time, so that
// status and timestamps can't disagree with the sale's own fields.
void finishOrderJson(SaleOrder& sale)
{
    Json& order = sale.order;
    // REJECTED has no status of its own and falls through to CANCELLED, as would an outcome not
    // named here.
    const std::string status = sale.outcome == "DELIVERED"  ? "DELIVERED"
                               : sale.outcome == "RETURNED" ? "RETURNED"
                               : sale.outcome == "OPEN"     ? "PREPARING"
                               : sale.outcome == "PENDING"  ? "CREATED"
                                                            : "CANCELLED";
    order["status"] = status;
    order["deliveredAt"] = sale.outcome == "DELIVERED" ? Json(isoAt(sale.finishedMs)) : Json(nullptr);
    // A rejected order gets a cancellation time too, in line with its status; a returned one has
    // neither this nor deliveredAt.
    order["cancelledAt"] = sale.outcome == "CANCELLED" || sale.outcome == "REJECTED" ? Json(isoAt(sale.finishedMs)) : Json(nullptr);
    order["updatedAt"] = isoAt(sale.finishedMs);
}

// Builds the sale's fields first and the order JSON from them afterwards. The group needs the
// payment, the amount needs the items and discount, and the JSON copies the collection and service
// fee, so these steps can't trade places freely.
SaleOrder seededOrder(Dice& dice, int number, qint64 createdMs, qint64 getirClosedMs)
{
    // Repeats are weights out of 14: UBER_EATS, YEMEKSEPETI and ORDER_SITE have 3 each,
    // GETIR_YEMEK and MANUAL 2 each, MIGROS_YEMEK 1.
    static const char* const sources[] = {"UBER_EATS",   "UBER_EATS",    "UBER_EATS",  "YEMEKSEPETI", "YEMEKSEPETI", "YEMEKSEPETI", "GETIR_YEMEK",
                                          "GETIR_YEMEK", "MIGROS_YEMEK", "ORDER_SITE", "ORDER_SITE",  "ORDER_SITE",  "MANUAL",      "MANUAL"};
    SaleOrder sale;
    sale.source = dice.pick(sources);
    // The source is replaced, not drawn again, so UBER_EATS takes over GETIR_YEMEK's share and has
    // 5 chances in 14 from the closing on. It must happen before the payment and store name are
    // derived from the source.
    if (sale.source == "GETIR_YEMEK" && createdMs >= getirClosedMs) {
        sale.source = "UBER_EATS";
    }
    sale.createdMs = createdMs;
    sale.finishedMs = createdMs + dice.between(25, 55) * kMinuteMs;
    const int roll = dice.between(1, 100);
    // Out of a hundred orders about 86 are delivered, 6 cancelled, 4 rejected and 4 returned.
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
        // The discount is 10 to 25 lira, capped at a quarter of the subtotal: with a subtotal of
        // 6,000 kuruş and a draw of 20, the cap of 1,500 wins over 2,000.
        sale.discountKurus = std::min<qint64>(subtotal / 4, dice.between(10, 25) * 100);
    }
    sale.amountKurus = subtotal - sale.discountKurus;
    sale.collection = collectionFor(sale);
    const Area& area = dice.pick(kAreas);
    sale.area = area.name;
    priceDelivery(sale, seedRouteMeters(area.lat, area.lng));

    const auto& customers = seedCustomers();
    const SeedCustomer& customer = customers[std::size_t(dice.between(0, int(customers.size()) - 1))];
    Json order = Json::object();
    order["id"] = "sale-" + std::to_string(number);
    order["displayCode"] = orderCodePrefix(sale.source) + "-" + std::to_string(number);
    order["restaurantId"] = kRestaurantId;
    order["centerId"] = kCenterId;
    order["source"] = sale.source;
    order["marketplaceProvider"] = marketplace(sale.source) ? Json(sale.source) : Json(nullptr);
    order["marketplaceStoreName"] = marketplace(sale.source) ? Json(saleStore(sale.source)) : Json(nullptr);
    // Cancelled and returned orders count as accepted, because they went wrong after the
    // marketplace order had been taken.
    order["marketplaceDecision"] = marketplace(sale.source) ? Json(sale.outcome == "REJECTED" ? "REJECTED" : "ACCEPTED") : Json(nullptr);
    order["customerId"] = customer.id;
    order["dropoff"] = {{"fullText", area.street}, {"point", {{"lat", area.lat}, {"lng", area.lng}}}};
    order["items"] = items;
    order["orderAmountKurus"] = sale.amountKurus;
    order["deliveryFeeKurus"] = sale.serviceFeeKurus;
    order["collectionMethod"] = sale.collection;
    // Nothing is due from the customer when the method is NONE, although orderAmountKurus still
    // holds the full amount.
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
    // The move comes before finishOrderJson, which writes into sale.order; the other way round the
    // move would overwrite the status and times.
    sale.order = std::move(order);
    finishOrderJson(sale);
    return sale;
}

// Draws a table check: the lines are summed up rather than kept, then discounts, voiding and
// payments follow. Needs at least two active products, as products[1] is read for a voided item.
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
    // Complimentary and voided items are recorded beside the total and don't lower it. A gross of
    // 40,000 with a line discount of 4,000 and a check discount of 500 gives 35,500; the floor at
    // 0 covers a gross smaller than its discounts.
    check.totalKurus = std::max<qint64>(0, gross - check.lineDiscountKurus - check.checkDiscountKurus);
    check.voided = dice.chance(3);
    // A voided check keeps its total but returns before a payment or fiscal amount is added.
    if (check.voided) {
        return check;
    }
    const int roll = dice.between(1, 100);
    if (roll <= 10) {
        // The card takes the remainder, so an odd kuruş isn't lost: 12,345 splits into 6,172 cash
        // and 6,173 card.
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
        // Meal vouchers, transfers and sales on account stay out of the fiscal amount.
        if (payment.method == "CASH" || payment.method == "CARD") {
            check.fiscalKurus += payment.amountKurus;
        }
    }
    return check;
}

} // namespace

// Walks the business days from oldest to today, appending orders, checks and movements to state
// while a running balance with the center is kept. A positive balance is what the center owes the
// restaurant. Records at or after now are drawn but not stored; the vectors are not cleared first.
void seedStatementHistory(StatementState& state, qint64 now)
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
                // The right side is built in full before the assignment, so it can still read
                // payment's own id and time. The delta is the balance negated: 42,000 owed becomes
                // -42,000 and leaves 0.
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
        // Sorted before numbering, so that order numbers rise with time and the balance is built
        // up in order.
        std::sort(times.begin(), times.end());
        for (qint64 at : times) {
            // Drawn before the test against now, so an order still to come uses up its number and
            // its draws, and the day's checks don't depend on the hour of the start.
            SaleOrder sale = seededOrder(dice, number++, at, now - kGetirClosedForMs);
            if (at >= now) {
                continue;
            }
            balance += orderBalanceDelta(sale);
            // This must read the sale before it is moved into state below.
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
        // 23:45, after the last possible order (23:00) and check (23:30). The amount is half the
        // day's cash cut to whole lira: 12,345 gives 6,100.
        const qint64 handoverAt = opening + (12 * 60 + 45) * kMinuteMs;
        if (handover > 0 && handoverAt < now) {
            state.movements.push_back({"movement-" + std::to_string(movementNumber++), handoverAt, "Kuryeden elden nakit", "Gün sonu kurye teslimi",
                                       -handover, "CASH_FROM_COURIER"});
            // Cash already in the restaurant's hands is no longer owed to it by the center.
            balance -= handover;
        }
    }
    // Check times are drawn unsorted within a day. Orders and movements were appended in time
    // order and need no sorting.
    std::sort(state.checks.begin(), state.checks.end(), [](const SaleCheck& a, const SaleCheck& b) { return a.closedMs < b.closedMs; });
}

} // namespace sandbox
