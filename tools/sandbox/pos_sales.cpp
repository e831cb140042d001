// The sandbox's point-of-sale sales: seeded days of table service and the report over them.

#include "pos_sales.h"

#include "seed.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <map>
#include <random>

namespace sandbox {

namespace {

constexpr qint64 kHourMs = 60LL * 60 * 1000;

// Text in another form gives an invalid QDate rather than an error, so callers test isValid().
QDate dateOf(const std::string& text)
{
    return QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd"));
}

// User id first, display name second. The row order matters: a check's waiter is drawn from all
// three, while row 1 stamps mistaken card payments and row 2 stamps complimentary lines, check
// discounts and voided checks.
const char* const kWaiters[][2] = {
    {"c0a80001-0000-4000-8000-000000000104", "Gökhan Garson"},
    {"c0a80001-0000-4000-8000-000000000103", "Kader Kasiyer"},
    {"c0a80001-0000-4000-8000-000000000102", "Mert Müdür"},
};

// The report looks for exactly these keys in a "void" or "complimentary" object. Discounts are
// stamped differently, with "appliedAt" and "appliedByUserId".
Json stampOf(const std::string& at, const std::string& userId, const std::string& reason)
{
    return {{"at", at}, {"byUserId", userId}, {"reason", reason}};
}

} // namespace

// Both ends are included, so equal dates give one entry and the 3rd to the 5th give three. An
// unreadable date or a reversed range gives an empty list.
std::vector<std::string> businessDatesOf(const std::string& from, const std::string& to)
{
    std::vector<std::string> dates;
    QDate day = dateOf(from);
    const QDate last = dateOf(to);
    if (!day.isValid() || !last.isValid() || day > last)
        return dates;
    for (; day <= last; day = day.addDays(1))
        dates.push_back(day.toString(QStringLiteral("yyyy-MM-dd")).toStdString());
    return dates;
}

// Adding three hours and taking off four means the date changes at 01:00 UTC: 00:30 UTC, 03:30 in
// Istanbul, still belongs to the day before. The value is worked out on the first call and kept,
// so the end of the history does not move while the program runs past a turn of the day.
const std::string& seededHistoryEnd()
{
    // Istanbul keeps UTC+3 all year; the business day turns at 04:00.
    static const std::string end =
        QDateTime::fromMSecsSinceEpoch(nowMs() + 3 * kHourMs - 4 * kHourMs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    return end;
}

// Draws everything from a generator seeded by the date, so asking again for a day in the same run
// gives the same checks, and untilMs only cuts off the later ones. The order of the draws is part
// of the result: a below() call added, removed or moved changes what follows it.
std::vector<Json> seededDayChecks(const std::string& businessDate, qint64 untilMs)
{
    std::vector<Json> checks;
    const QDate day = dateOf(businessDate);
    // The day the hub opened with is the hub's own: its report and its day end count the same
    // checks, those the hub closed.
    if (!day.isValid() || day >= dateOf(seededHistoryEnd()))
        return checks;
    // The generator's sequence is fixed by the C++ standard, but std::hash only promises equal
    // values within one run of a program, so figures may differ between builds with different
    // libraries.
    std::mt19937 random(std::uint32_t(std::hash<std::string> {}("velmora-sales-" + businessDate)));
    // Gives 0 to bound - 1 and advances the one shared generator. The bound must be above zero, so
    // the product draw below relies on a list that is not empty.
    auto below = [&random](int bound) { return int(random() % std::uint32_t(bound)); };
    const std::vector<SeedProduct> products = activeSeedProducts();
    // Qt counts Monday as 1 and Sunday as 7, so Friday is treated as weekend too. That gives 30 to
    // 41 checks from Friday to Sunday and 18 to 29 on other days.
    const bool weekend = day.dayOfWeek() >= 5;
    const int count = (weekend ? 30 : 18) + below(12);
    // Istanbul midnight of the business date, in UTC milliseconds.
    const qint64 midnight = QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() - 3 * kHourMs;
    // All closing times are drawn and sorted before a check is built, so check numbers rise with
    // the time of closing.
    std::vector<qint64> closings;
    for (int i = 0; i < count; ++i) {
        // Lunch (12–14) and dinner (19–22) are busier.
        const int pick = below(10);
        // Picks 0 to 2 give hours 12 to 14, picks 3 to 7 give 19 to 22, and the last two spread
        // over 10 to 23: three, five and two chances in ten.
        const int hour = pick < 3 ? 12 + below(3) : pick < 8 ? 19 + below(4) : 10 + below(14);
        closings.push_back(midnight + std::min(hour, 23) * kHourMs + below(60) * 60000LL + below(60) * 1000LL);
    }
    std::sort(closings.begin(), closings.end());
    int number = 1;
    for (qint64 closedMs : closings) {
        // The times are sorted, so the first one at or past the limit ends the day; a check
        // closing exactly at untilMs is left out.
        if (closedMs >= untilMs)
            break;
        const std::string closedAt = isoAt(closedMs);
        // A check stays open for 20 to 89 minutes.
        const std::string openedAt = isoAt(closedMs - (20 + below(70)) * 60000LL);
        const bool takeaway = below(6) == 0;
        const auto& waiter = kWaiters[below(3)];
        // A takeaway check has no waiter, yet a row is drawn all the same, and that person still
        // signs the voided lines below.
        const std::string waiterId = takeaway ? std::string() : waiter[0];
        Json lines = Json::array();
        // gross leaves out voided lines but includes complimentary ones, so gross = charged +
        // complimentary holds after each line. voided is kept apart and never enters the total.
        qint64 gross = 0, voided = 0, complimentary = 0, charged = 0;
        const int lineCount = 1 + below(5);
        for (int l = 0; l < lineCount; ++l) {
            const SeedProduct& product = products[std::size_t(below(int(products.size())))];
            // Three times in four the quantity is 1; otherwise it is drawn from 1 to 3.
            const qint64 quantity = 1 + (below(4) == 0 ? below(3) : 0);
            const qint64 amount = product.priceKurus * quantity;
            Json line = {{"id", businessDate + "-" + std::to_string(number) + "-" + std::to_string(l)},
                         {"productId", product.id},
                         {"name", product.name},
                         {"category", product.category},
                         {"unitPriceKurus", product.priceKurus},
                         {"quantity", quantity},
                         {"grossKurus", amount},
                         {"lineDiscountKurus", 0},
                         {"checkDiscountShareKurus", 0},
                         {"netKurus", amount},
                         {"void", nullptr},
                         {"complimentary", nullptr},
                         {"discount", nullptr}};
            // Of 40 outcomes two void the line, one makes it complimentary and 37 charge it. The
            // line keeps its grossKurus in each case, which is where the report reads the worth of
            // what was voided or given away; only netKurus drops to 0.
            const int fate = below(40);
            if (fate < 2) {
                line["void"] = stampOf(openedAt, waiter[0], fate == 0 ? "Müşteri vazgeçti" : "Yanlış giriş");
                line["netKurus"] = 0;
                voided += amount;
            } else if (fate == 2) {
                line["complimentary"] = stampOf(openedAt, kWaiters[2][0], "Müdavim");
                line["netKurus"] = 0;
                gross += amount;
                complimentary += amount;
            } else {
                gross += amount;
                charged += amount;
            }
            lines.push_back(std::move(line));
        }
        // A check with only complimentary lines has nothing charged but a gross above zero, so it
        // does not stop here: it goes on to be closed with a total of 0.
        if (charged == 0 && gross == 0) {
            // Every line voided: the check itself is voided.
            Json check = {{"id", "seed-" + businessDate + "-" + std::to_string(number)},
                          {"number", number},
                          {"businessDate", businessDate},
                          {"status", "VOIDED"},
                          {"tableName", takeaway ? Json(nullptr) : Json(std::to_string(1 + below(12)))},
                          {"label", takeaway ? Json("Paket " + std::to_string(number)) : Json(nullptr)},
                          {"guestCount", 0},
                          {"waiterUserId", waiterId.empty() ? Json(nullptr) : Json(waiterId)},
                          {"openedAt", openedAt},
                          {"closedAt", closedAt},
                          {"voidReason", "Müşteri vazgeçti"},
                          {"voidedByUserId", kWaiters[2][0]},
                          {"lines", lines},
                          {"discount", nullptr},
                          {"payments", Json::array()},
                          {"totals",
                           {{"grossKurus", 0},
                            {"complimentaryKurus", 0},
                            {"lineDiscountKurus", 0},
                            {"checkDiscountKurus", 0},
                            {"voidKurus", voided},
                            {"totalKurus", 0}}}};
            checks.push_back(std::move(check));
            // A voided check uses up its number like a closed one, so the day's numbers run on
            // without a gap.
            ++number;
            continue;
        }
        Json discount = nullptr;
        qint64 checkDiscount = 0;
        // One check in eight with at least 20000 kurus charged gets ten percent off, rounded down
        // to a whole kurus: 25990 charged gives 2599. The "value" of 1000 stands for the same ten
        // percent, in hundredths of a percent.
        if (charged >= 20000 && below(8) == 0) {
            checkDiscount = charged / 10;
            discount = {{"kind", "PERCENT"}, {"value", 1000}, {"reason", "Müdavim"}, {"appliedByUserId", kWaiters[2][0]}, {"appliedAt", closedAt}};
            // The last charged line carries the check discount, as the hub spreads it.
            for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
                // Voided and complimentary lines are passed over because their net is already 0.
                // Taking the whole discount from one charged line keeps the sum of the lines'
                // netKurus equal to the check's total.
                if ((*it)["void"].is_null() && (*it)["complimentary"].is_null()) {
                    (*it)["checkDiscountShareKurus"] = checkDiscount;
                    (*it)["netKurus"] = (*it)["netKurus"].get<qint64>() - checkDiscount;
                    break;
                }
            }
        }
        // The same as charged less the check discount. With 30000 gross, 5000 of it complimentary,
        // 25000 is charged; a discount of 2500 leaves 22500.
        const qint64 total = gross - complimentary - checkDiscount;
        Json payments = Json::array();
        // Out of a hundred: 40 cash, 45 card, 8 meal voucher, 4 on account and 3 transfer.
        const int methodPick = below(100);
        const char* method = methodPick < 40   ? "CASH"
                             : methodPick < 85 ? "CARD"
                             : methodPick < 93 ? "MEAL_VOUCHER"
                             : methodPick < 97 ? "ON_ACCOUNT"
                                               : "TRANSFER";
        // One check in thirty carries this extra payment. Its "void" stamp keeps it out of the
        // money received, so the live payment below still covers the whole total alone.
        if (below(30) == 0) {
            // A card payment taken by mistake and voided before the cash.
            payments.push_back({{"id", "pay-" + businessDate + "-" + std::to_string(number) + "-v"},
                                {"method", "CARD"},
                                {"amountKurus", total},
                                {"void", stampOf(closedAt, kWaiters[1][0], "Yanlış yöntem")}});
            method = "CASH";
        }
        // A check with nothing to pay gets no live payment, rather than one of 0.
        if (total > 0)
            payments.push_back(
                {{"id", "pay-" + businessDate + "-" + std::to_string(number)}, {"method", method}, {"amountKurus", total}, {"void", nullptr}});
        Json check = {{"id", "seed-" + businessDate + "-" + std::to_string(number)},
                      {"number", number},
                      {"businessDate", businessDate},
                      {"status", "CLOSED"},
                      {"tableName", takeaway ? Json(nullptr) : Json(std::to_string(1 + below(12)))},
                      {"label", takeaway ? Json("Paket " + std::to_string(number)) : Json(nullptr)},
                      {"guestCount", takeaway ? 1 : 1 + below(5)},
                      {"waiterUserId", waiterId.empty() ? Json(nullptr) : Json(waiterId)},
                      {"openedAt", openedAt},
                      {"closedAt", closedAt},
                      {"lines", lines},
                      {"discount", discount},
                      {"payments", payments},
                      {"totals",
                       {{"grossKurus", gross},
                        {"complimentaryKurus", complimentary},
                        {"lineDiscountKurus", 0},
                        {"checkDiscountKurus", checkDiscount},
                        {"voidKurus", voided},
                        {"totalKurus", total}}}};
        checks.push_back(std::move(check));
        ++number;
    }
    return checks;
}

// Adds the checks up in one pass, then turns the sums into lists. Only closed and voided checks
// inside the range count, both ends included; the figures for open checks are handed through as
// given. The money totals come from each check's own "totals", while products, payments and
// adjustments come from its lines and payments, so the two sides agree only if the checks are
// consistent in themselves.
Json salesReportJson(const std::string& from, const std::string& to, const std::vector<Json>& checks, qint64 openCount, qint64 openTotalKurus,
                     const std::function<std::string(const std::string&)>& staffName)
{
    // An absent, null or non-integer field counts as 0, a floating-point number included, so a
    // check lacking some figures still adds up.
    auto integer = [](const Json& object, const char* key) -> qint64 {
        const auto it = object.find(key);
        return it != object.end() && it->is_number_integer() ? it->get<qint64>() : 0;
    };
    auto text = [](const Json& object, const char* key) -> Json {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? *it : Json(nullptr);
    };
    // A null id and an id staffName answers with an empty string both come out as null.
    auto nameOf = [&staffName](const Json& userId) -> Json {
        if (!userId.is_string())
            return nullptr;
        const std::string name = staffName(userId.get<std::string>());
        return name.empty() ? Json(nullptr) : Json(name);
    };
    // The hour on an Istanbul clock: 21:30 UTC gives 0. A time that cannot be read also gives 0
    // and is counted in the midnight hour.
    auto hourOf = [](const std::string& at) -> int {
        const QDateTime moment = QDateTime::fromString(QString::fromStdString(at), Qt::ISODateWithMs);
        if (!moment.isValid())
            return 0;
        return moment.toUTC().addSecs(3 * 3600).time().hour();
    };

    qint64 checksCount = 0, guests = 0, gross = 0, discount = 0, complimentary = 0, voidKurus = 0, net = 0, voidedChecks = 0, voidedKurus = 0;
    struct ProductRow {
        Json name, category;
        qint64 quantity = 0, gross = 0, net = 0;
    };
    // A std::map iterates by key, so these vectors remember the order in which products, waiters
    // and methods first appear. Hours need none, since key order is clock order. In the pairs the
    // first number is a count and the second an amount in kurus.
    std::vector<std::string> productOrder;
    std::map<std::string, ProductRow> products;
    std::map<int, std::pair<qint64, qint64>> hours;
    std::vector<std::string> waiterOrder;
    std::map<std::string, std::pair<qint64, qint64>> waiters;
    std::vector<std::string> methodOrder;
    std::map<std::string, std::pair<qint64, qint64>> payments;
    Json adjustments = Json::array();

    for (const Json& check : checks) {
        const std::string status = str(check, "status");
        if (status != "CLOSED" && status != "VOIDED")
            continue;
        const std::string businessDate = str(check, "businessDate");
        // Comparing as text works because yyyy-MM-dd sorts the same way as the dates themselves.
        if (businessDate < from || businessDate > to)
            continue;
        const Json base = {{"checkId", text(check, "id")},
                           {"checkNumber", integer(check, "number")},
                           {"businessDate", businessDate},
                           {"tableName", text(check, "tableName")},
                           {"label", text(check, "label")}};
        // Every kind of adjustment goes through here, so each entry has the same keys, with null
        // where one does not apply, and the name is looked up from the user id. Captures the
        // current check's base by reference, so it is only good within this turn of the loop.
        auto adjustment = [&](const char* kind, const Json& at, const Json& byUserId, const Json& lineName, const Json& quantity, qint64 amount,
                              const Json& reason, const Json& method) {
            Json a = {{"kind", kind}, {"at", at}};
            for (const auto& [key, value] : base.items())
                a[key] = value;
            a["byUserId"] = byUserId;
            a["byName"] = nameOf(byUserId);
            a["lineName"] = lineName;
            a["quantity"] = quantity;
            a["amountKurus"] = amount;
            a["reason"] = reason;
            a["method"] = method;
            adjustments.push_back(std::move(a));
        };
        // Reading an absent key of a const Json is not allowed, hence the contains() test. The
        // conditional yields a temporary, which the const reference keeps alive to the end of this
        // turn.
        const Json& totals = check.contains("totals") ? check["totals"] : Json::object();
        if (status == "VOIDED") {
            ++voidedChecks;
            // Worth is added up from the lines because a seeded voided check has a grossKurus of 0
            // in its totals. Lines voided earlier count too. Nothing else of the check reaches the
            // sales, product, hour, waiter or payment figures.
            qint64 worth = 0;
            for (const Json& line : check.value("lines", Json::array()))
                worth += integer(line, "grossKurus");
            voidedKurus += worth;
            adjustment("CHECK_VOID", text(check, "closedAt"), text(check, "voidedByUserId"), nullptr, nullptr, worth, text(check, "voidReason"),
                       nullptr);
            continue;
        }
        ++checksCount;
        guests += integer(check, "guestCount");
        const qint64 checkNet = integer(totals, "totalKurus");
        net += checkNet;
        gross += integer(totals, "grossKurus");
        complimentary += integer(totals, "complimentaryKurus");
        discount += integer(totals, "lineDiscountKurus") + integer(totals, "checkDiscountKurus");
        voidKurus += integer(totals, "voidKurus");
        for (const Json& line : check.value("lines", Json::array())) {
            const qint64 lineGross = integer(line, "grossKurus");
            const Json quantity = integer(line, "quantity");
            // A voided line is listed but never becomes a sale: it adds nothing to its product's
            // row. Its money reaches voidKurus through the check's totals above.
            if (line.contains("void") && line["void"].is_object()) {
                const Json& stamp = line["void"];
                adjustment("VOID", text(stamp, "at"), text(stamp, "byUserId"), text(line, "name"), quantity, lineGross, text(stamp, "reason"),
                           nullptr);
                continue;
            }
            const std::string productId = str(line, "productId");
            // Name and category come from the first line seen for the product; later lines under
            // the same id add to that row even if they are named differently.
            if (!products.contains(productId)) {
                productOrder.push_back(productId);
                products[productId] = {text(line, "name"), text(line, "category")};
            }
            ProductRow& row = products[productId];
            row.quantity += integer(line, "quantity");
            row.gross += lineGross;
            row.net += integer(line, "netKurus");
            // No continue here: a complimentary line was served, so it stays in the product's
            // quantity and gross as well as being listed.
            if (line.contains("complimentary") && line["complimentary"].is_object()) {
                const Json& stamp = line["complimentary"];
                adjustment("COMPLIMENTARY", text(stamp, "at"), text(stamp, "byUserId"), text(line, "name"), quantity, lineGross,
                           text(stamp, "reason"), nullptr);
            }
            // Looks at the line's own discount only. A share of the check's discount is not listed
            // per line, as the whole of it is entered once, after the lines.
            if (integer(line, "lineDiscountKurus") > 0 && line.contains("discount") && line["discount"].is_object()) {
                const Json& applied = line["discount"];
                adjustment("DISCOUNT", text(applied, "appliedAt"), text(applied, "appliedByUserId"), text(line, "name"), quantity,
                           integer(line, "lineDiscountKurus"), text(applied, "reason"), nullptr);
            }
        }
        if (integer(totals, "checkDiscountKurus") > 0 && check.contains("discount") && check["discount"].is_object()) {
            const Json& applied = check["discount"];
            adjustment("DISCOUNT", text(applied, "appliedAt"), text(applied, "appliedByUserId"), nullptr, nullptr,
                       integer(totals, "checkDiscountKurus"), text(applied, "reason"), nullptr);
        }
        for (const Json& payment : check.value("payments", Json::array())) {
            const std::string method = str(payment, "method");
            // A voided payment is listed with its method and skipped, so the payment sums hold
            // only money that was kept.
            if (payment.contains("void") && payment["void"].is_object()) {
                const Json& stamp = payment["void"];
                adjustment("PAYMENT_VOID", text(stamp, "at"), text(stamp, "byUserId"), nullptr, nullptr, integer(payment, "amountKurus"),
                           text(stamp, "reason"), method);
                continue;
            }
            // This test has to come before the operator[] below, which creates the entry it looks
            // for.
            if (!payments.contains(method))
                methodOrder.push_back(method);
            payments[method].first += 1;
            payments[method].second += integer(payment, "amountKurus");
        }
        auto& hour = hours[hourOf(str(check, "closedAt"))];
        hour.first += 1;
        hour.second += checkNet;
        // Checks without a waiter gather under the empty key and end up as one row with a null id
        // and a null name.
        const std::string waiterKey = check.contains("waiterUserId") && check["waiterUserId"].is_string() ? str(check, "waiterUserId")
                                                                                                          : std::string();
        if (!waiters.contains(waiterKey))
            waiterOrder.push_back(waiterKey);
        waiters[waiterKey].first += 1;
        waiters[waiterKey].second += checkNet;
    }

    Json productList = Json::array();
    // Built from the finished product rows rather than the lines, so all of a product's sales fall
    // under the category it was first seen with.
    std::map<std::string, std::pair<qint64, qint64>> categories;
    std::vector<std::string> categoryOrder;
    for (const std::string& id : productOrder) {
        const ProductRow& row = products[id];
        productList.push_back({{"productId", id},
                               {"name", row.name},
                               {"category", row.category},
                               {"quantity", row.quantity},
                               {"grossKurus", row.gross},
                               {"netKurus", row.net}});
        // A product without a category is grouped under this name here, while its own row keeps
        // the null.
        const std::string category = row.category.is_string() ? row.category.get<std::string>() : std::string("Diğer");
        if (!categories.contains(category))
            categoryOrder.push_back(category);
        categories[category].first += row.quantity;
        categories[category].second += row.net;
    }
    // Best sellers first, as the hub lists them.
    std::stable_sort(productList.begin(), productList.end(),
                     [](const Json& a, const Json& b) { return a["netKurus"].get<qint64>() > b["netKurus"].get<qint64>(); });
    // Categories keep the order in which their products were first sold; the sort above touches
    // the product list alone.
    Json categoryList = Json::array();
    for (const std::string& category : categoryOrder)
        categoryList.push_back({{"category", category}, {"quantity", categories[category].first}, {"netKurus", categories[category].second}});
    // Ascending by hour, and only hours in which a check was closed appear; a quiet hour has no
    // row of 0.
    Json hourList = Json::array();
    for (const auto& [hour, figures] : hours)
        hourList.push_back({{"hour", hour}, {"checks", figures.first}, {"netKurus", figures.second}});
    Json waiterList = Json::array();
    for (const std::string& key : waiterOrder) {
        waiterList.push_back({{"userId", key.empty() ? Json(nullptr) : Json(key)},
                              {"name", key.empty() ? Json(nullptr) : nameOf(Json(key))},
                              {"checks", waiters[key].first},
                              {"netKurus", waiters[key].second}});
    }
    Json paymentList = Json::array();
    for (const std::string& method : methodOrder)
        paymentList.push_back({{"method", method}, {"count", payments[method].first}, {"amountKurus", payments[method].second}});
    // Noted before the list is cut, as its size says nothing afterwards. The first 5000 entries
    // stay, in the order the checks were given; the totals were summed separately and lose
    // nothing.
    const bool truncated = adjustments.size() > 5000;
    if (truncated)
        adjustments.erase(adjustments.begin() + 5000, adjustments.end());

    return {{"from", from},
            {"to", to},
            {"totals",
             {{"checks", checksCount},
              {"guests", guests},
              {"grossKurus", gross},
              {"discountKurus", discount},
              {"complimentaryKurus", complimentary},
              {"voidKurus", voidKurus},
              {"netKurus", net},
              {"voidedChecks", voidedChecks},
              {"voidedChecksKurus", voidedKurus}}},
            {"openChecks", {{"count", openCount}, {"totalKurus", openTotalKurus}}},
            {"products", productList},
            {"categories", categoryList},
            {"hours", hourList},
            {"waiters", waiterList},
            {"adjustments", adjustments},
            {"adjustmentsTruncated", truncated},
            {"payments", paymentList}};
}

} // namespace sandbox
