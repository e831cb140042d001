// The cash a courier collected at the door for a delivered order, on its way back to the
// restaurant: the list of open cash, one order's record with what the restaurant may do, and the
// restaurant's decisions (received, confirmed, not received).

#include "cloud.h"

#include <httplib.h>

namespace sandbox {

namespace {

constexpr qint64 kMinute = 60 * 1000;
// One day in milliseconds, 24 * 60 * 60000 = 86400000. The limit is inclusive, since rightsOf
// compares with >=.
constexpr qint64 kOverdueMs = 24 * 60 * kMinute;

// Reads an amount leniently: a missing key, null, text or a fraction such as 12.5 counts as 0, so
// callers can add and compare without checking first.
qint64 kurus(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

/// The last return still waiting for the restaurant, or nullptr.
Json* openQuestion(Json& record)
{
    // The pointer handed back leads into the stored record, so a decision written through it
    // changes the record itself. Appending to the list can make it stale.
    Json& returns = record["returns"];
    // Walks from the back, so that among several waiting entries the latest is the one answered.
    for (auto it = returns.rbegin(); it != returns.rend(); ++it) {
        if (str(*it, "status") == "PENDING_CONFIRMATION") {
            return &*it;
        }
    }
    return nullptr;
}

/// The courier's report of handing the cash to the restaurant, not yet decided, or nullptr.
Json* reportToConfirm(Json& record)
{
    Json& returns = record["returns"];
    // back() on an empty array is undefined, and a record has no entries as long as nothing was
    // reported.
    if (returns.empty()) {
        return nullptr;
    }
    Json& last = returns.back();
    // Only the last entry can be a report; a later entry of another kind hides it. An entry
    // recorded by the restaurant, bound for the center or already decided does not qualify.
    // value() turns an absent decidedAt into null, so absent and null both mean undecided.
    const bool report = str(last, "status") == "APPLIED" && str(last, "destination") != "CENTER" && str(last, "recordedBy") == "COURIER"
                        && last.value("decidedAt", Json()).is_null();
    return report ? &last : nullptr;
}

// Looks at the latest entry alone. The record is const here, so "returns" must already be in it:
// the const operator[] does not create a missing key.
bool declaredToCenter(const Json& record)
{
    const Json& returns = record["returns"];
    return !returns.empty() && str(returns.back(), "status") == "DECLARED";
}

// Worked out anew by rightsOf from the record and not kept in it, so the flags follow every change
// of the returns and the pending amount.
struct Rights {
    bool canReceive = false;
    bool canConfirm = false;
    bool canDispute = false;
    bool overdue = false;
};

// Takes a writable record only because the two finders hand out writable pointers; nothing is
// changed here.
Rights rightsOf(Json& record)
{
    const bool question = openQuestion(record) != nullptr;
    const bool report = reportToConfirm(record) != nullptr;
    const bool declared = declaredToCenter(record);
    const qint64 pending = kurus(record, "pendingKurus");
    Rights rights;
    // An open question is answered before a report, in the same order as the decision route takes
    // them.
    rights.canConfirm = report && !question;
    // A courier's report of cash left at the restaurant is answered with the amount that really
    // arrived (received) or with "not received"; the flags say so, as the decisions accept them.
    rights.canDispute = report || question;
    // An open question does not block this flag. With 30000 pending and a PENDING_CONFIRMATION
    // entry last, receive and dispute are both true while confirm is false.
    rights.canReceive = pending > 0 && !report && !declared;
    // Cash declared to the center is not overdue, however old. A record without withCourierSinceMs
    // reads as 0, the epoch, and so counts as overdue while anything is pending.
    rights.overdue = pending > 0 && !declared && nowMs() - kurus(record, "withCourierSinceMs") >= kOverdueMs;
    return rights;
}

// The flags are computed at the moment of answering, so after a decision the client sees what is
// possible next and not what was possible before.
Json orderAnswer(Json& record)
{
    const Rights rights = rightsOf(record);
    return {{"collectedKurus", kurus(record, "collectedKurus")},
            {"pendingKurus", kurus(record, "pendingKurus")},
            {"returnedToRestaurantKurus", kurus(record, "returnedToRestaurantKurus")},
            {"differenceKurus", kurus(record, "differenceKurus")},
            {"courierName", record["courierName"]},
            {"overdue", rights.overdue},
            {"restaurantCanReceive", rights.canReceive},
            {"restaurantCanConfirm", rights.canConfirm},
            {"restaurantCanDispute", rights.canDispute},
            {"returns", record["returns"]}};
}

// Builds an undecided entry for the restaurant with no difference. Callers overwrite destination,
// differenceKurus or decidedAt where their case needs it. The amount is what was reported, applied
// is what counts of it, and due is what was outstanding at the time.
Json returnRecord(const char* status, qint64 amount, qint64 applied, qint64 due, qint64 atMs, const char* by)
{
    return {{"status", status},     {"destination", "RESTAURANT"}, {"amountKurus", amount}, {"appliedKurus", applied}, {"dueKurus", due},
            {"differenceKurus", 0}, {"recordedAt", isoAt(atMs)},   {"recordedBy", by},      {"decidedAt", nullptr}};
}

} // namespace

// Seeds the records first, then adds the routes. The seed reads m_orders and m_couriers, which the
// constructor has filled, and appends without clearing, so a second call would double the records.
void Cloud::installCashReturns(httplib::Server& server)
{
    using W = Write;

    {
        // The delivered orders of the seed were paid in cash at the door: the newest was handed
        // back by the courier and waits for confirmation, the next one was left short and waits
        // for an answer, the oldest is still with the courier after a day.
        std::lock_guard lock(m_mutex);
        const qint64 now = nowMs();
        // Indexes and not pointers, because the loop below appends to m_orders while this list is
        // in use.
        std::vector<std::size_t> delivered;
        for (std::size_t i = 0; i < m_orders.size(); ++i) {
            if (str(m_orders[i], "status") == "DELIVERED" && !str(m_orders[i], "activeCourierId").empty())
                delivered.push_back(i);
        }
        // Today's cash deliveries show the other kinds a record takes: cash still with the
        // courier (not yet a day), cash the courier says went to the center, cash taken at the
        // restaurant for less than the order (its total lowered), cash the center received, and
        // cash first refused and then confirmed.
        for (int k = 0; k < 5 && !m_couriers.empty(); ++k) {
            // From two hours ago for k = 0 to six hours ago for k = 4. The steps before it give 15
            // minutes to prepare and 40 from creation to delivery, like the history in seedOrders.
            const qint64 deliveredAt = now - (2 + k) * 60 * kMinute;
            Json order = makeOrder(k % 2 == 0 ? "ORDER_SITE" : "MANUAL", deliveredAt - 40 * kMinute);
            order["status"] = "DELIVERED";
            // The second courier, or the only one. The loop runs only with a courier present,
            // which keeps the unsigned size() - 1 from wrapping.
            order["activeCourierId"] = m_couriers[std::min<std::size_t>(1, m_couriers.size() - 1)]["id"];
            order["preparedAt"] = isoAt(deliveredAt - 25 * kMinute);
            order["pickedUpAt"] = isoAt(deliveredAt - 20 * kMinute);
            order["deliveredAt"] = isoAt(deliveredAt);
            order["version"] = 6;
            m_orders.push_back(order);
            delivered.push_back(m_orders.size() - 1);
        }
        const std::string courierName = m_couriers.size() > 1 ? str(m_couriers[1], "fullName") : std::string("Kurye");
        // The position in the list picks the case. Positions 2 and 3 match no branch: no entries,
        // and the whole total still pending.
        for (std::size_t i = 0; i < delivered.size() && i < 8; ++i) {
            Json& order = m_orders[delivered[i]];
            const qint64 total = kurus(order, "orderAmountKurus");
            const qint64 deliveredAt = parseIso(order["deliveredAt"]).value_or(now);
            // makeOrder gives marketplace orders the method NONE and the amount 0, so the history
            // orders are turned into cash orders here to match their record.
            order["collectionMethod"] = "CASH";
            order["collectionAmountKurus"] = total;
            Json returns = Json::array();
            qint64 pending = total;
            qint64 returned = 0;
            qint64 difference = 0;
            if (i == 0) {
                // Pending stays at the full total: a courier's report moves no money until the
                // restaurant confirms it.
                returns.push_back(returnRecord("APPLIED", total, total, total, now - 30 * kMinute, "COURIER"));
            } else if (i == 1) {
                // At most 500 short, leaving at least 100 reported: a total of 30000 gives 29500,
                // a total of 400 gives 100.
                const qint64 shortBy = std::min<qint64>(500, total - 100);
                returns.push_back(returnRecord("PENDING_CONFIRMATION", total - shortBy, 0, total, now - 45 * kMinute, "COURIER"));
            } else if (i == 4) {
                // The total stays pending, yet the DECLARED entry turns off receiving and the
                // overdue flag.
                Json toCenter = returnRecord("DECLARED", total, total, total, now - 50 * kMinute, "COURIER");
                toCenter["destination"] = "CENTER";
                returns.push_back(toCenter);
            } else if (i == 5) {
                // The courier first reported the full amount; the restaurant counted less, and the
                // order's total was lowered by the difference.
                const qint64 shortBy = std::min<qint64>(1000, total / 10);
                // With a total of 8000, shortBy is 800: the first entry applies 0, the second
                // 7200, and the record ends with 7200 returned, 800 difference and nothing
                // pending.
                returns.push_back(returnRecord("REPLACED", total, 0, total, now - 80 * kMinute, "COURIER"));
                Json taken = returnRecord("APPLIED", total - shortBy, total - shortBy, total, now - 70 * kMinute, "RESTAURANT");
                taken["differenceKurus"] = shortBy;
                taken["decidedAt"] = isoAt(now - 70 * kMinute);
                returns.push_back(taken);
                pending = 0;
                returned = total - shortBy;
                difference = shortBy;
            } else if (i == 6) {
                // Its destination keeps this undecided courier entry from being taken for a report
                // to the restaurant. Nothing is added to the returned amount, as the cash went
                // elsewhere.
                Json atCenter = returnRecord("APPLIED", total, total, total, now - 100 * kMinute, "COURIER");
                atCenter["destination"] = "CENTER";
                returns.push_back(atCenter);
                pending = 0;
            } else if (i == 7) {
                Json refused = returnRecord("REJECTED", total, 0, total, now - 150 * kMinute, "COURIER");
                refused["decidedAt"] = isoAt(now - 140 * kMinute);
                returns.push_back(refused);
                Json confirmed = returnRecord("APPLIED", total, total, total, now - 130 * kMinute, "COURIER");
                // The decision time marks the report as answered; without it the order would ask
                // for confirmation again.
                confirmed["decidedAt"] = isoAt(now - 120 * kMinute);
                returns.push_back(confirmed);
                pending = 0;
                returned = total;
            }
            // The order and the record each hold their own copy of the entries, so whoever changes
            // the record must copy them back to the order.
            order["cashReturns"] = returns;
            m_cashReturns.push_back({{"orderId", order["id"]},
                                     {"displayCode", order["displayCode"]},
                                     {"collectedKurus", total},
                                     {"pendingKurus", pending},
                                     {"returnedToRestaurantKurus", returned},
                                     {"differenceKurus", difference},
                                     {"courierName", courierName},
                                     {"withCourierSinceMs", deliveredAt},
                                     {"returns", returns}});
        }
    }

    // Hands out a reference into m_cashReturns, so the decision route edits the stored record. An
    // order without a record ends in the 404.
    auto recordOf = [this](const std::string& orderId) -> Json& {
        for (Json& record : m_cashReturns) {
            if (str(record, "orderId") == orderId) {
                return record;
            }
        }
        throw HttpError(404, "CASH_RETURN_NOT_FOUND", "Aradığınız kayıt bulunamadı.");
    };

    route(server, "GET", R"(/restaurants/([^/]+)/cash-returns)", W::none, [this](Call& call) {
        call.ownRestaurant();
        Json items = Json::array();
        qint64 pendingTotal = 0;
        for (Json& record : m_cashReturns) {
            const Rights rights = rightsOf(record);
            const qint64 pending = kurus(record, "pendingKurus");
            // A record stays listed while money is pending or an answer is due. Cash declared to
            // the center is therefore listed too, and counts in the total.
            if (pending <= 0 && !openQuestion(record) && !rights.canConfirm) {
                continue; // settled
            }
            pendingTotal += pending;
            items.push_back({{"orderId", record["orderId"]},
                             {"displayCode", record["displayCode"]},
                             {"pendingKurus", pending},
                             {"restaurantCanConfirm", rights.canConfirm},
                             {"overdue", rights.overdue},
                             {"returns", record["returns"]}});
        }
        return Json {{"pendingKurus", pendingTotal}, {"items", items}};
    });

    route(server, "GET", R"(/restaurants/([^/]+)/orders/([^/]+)/cash-return)", W::none, [this, recordOf](Call& call) {
        call.ownRestaurant();
        restaurantOrder(kRestaurantId, call.id(2));
        return orderAnswer(recordOf(call.id(2)));
    });

    // Checks the body before looking up the order, then changes the record, its amounts and the
    // order's copy together. Each refusal throws before anything is written.
    route(server, "POST", R"(/restaurants/([^/]+)/orders/([^/]+)/cash-return)", W::idempotent, [this, recordOf](Call& call) {
        call.ownRestaurant();
        const std::string decision = str(call.body, "decision");
        const bool hasAmount = call.body.contains("amountKurus");
        if (decision == "RECEIVED") {
            const Json& amount = call.body["amountKurus"];
            // The type is tested first, so get() runs only on an integer; null, text and 12.5 are
            // refused like 0.
            if (!amount.is_number_integer() || amount.get<qint64>() <= 0) {
                throw HttpError(400, "VALIDATION_ERROR", "Tutar kuruş olarak 1 veya daha büyük bir tam sayı olmalı.");
            }
        } else if (decision == "NOT_RECEIVED") {
            // The presence of the key is enough, so even a null amount is refused.
            if (hasAmount) {
                throw HttpError(400, "VALIDATION_ERROR", "Almadım kararı tutar taşımaz.");
            }
        } else {
            throw HttpError(400, "VALIDATION_ERROR", "Karar RECEIVED veya NOT_RECEIVED olmalı.");
        }
        Json& order = restaurantOrder(kRestaurantId, call.id(2));
        Json& record = recordOf(call.id(2));
        const Rights rights = rightsOf(record);
        const std::string decidedAt = nowIso();
        // Both pointers lead into the returns list. The branch that appends to it is reached only
        // when both are null.
        Json* question = openQuestion(record);
        Json* report = reportToConfirm(record);

        if (decision == "NOT_RECEIVED") {
            // The amounts stay as they are: the money still counts as with the courier. With
            // REJECTED as the last entry, the restaurant can then receive whatever is pending.
            Json* target = question ? question : report;
            if (!target) {
                throw HttpError(409, "CASH_RETURN_CLOSED", "Bu nakit için yapılacak bir işlem yok.");
            }
            (*target)["status"] = "REJECTED";
            (*target)["decidedAt"] = decidedAt;
        } else {
            const qint64 amount = call.body["amountKurus"].get<qint64>();
            const qint64 pending = kurus(record, "pendingKurus");
            if (question) {
                // The amount may differ from the courier's. With 30000 pending and 29500 reported,
                // 29000 is accepted and leaves 1000 pending.
                if (amount > pending) {
                    throw HttpError(400, "CASH_RETURN_AMOUNT_TOO_HIGH", "Tutar kuryedeki nakitten fazla olamaz.");
                }
                (*question)["status"] = "APPLIED";
                (*question)["appliedKurus"] = amount;
                (*question)["decidedAt"] = decidedAt;
            } else if (rights.canConfirm) {
                // Confirming means agreeing with the report, so the amount must be equal to it.
                if (amount != kurus(*report, "appliedKurus")) {
                    throw HttpError(409, "CASH_RETURN_AMOUNT_MISMATCH", "Tutar kuryenin bildirdiği tutarla aynı olmalı.");
                }
                if (amount > pending) {
                    throw HttpError(400, "CASH_RETURN_AMOUNT_TOO_HIGH", "Tutar kuryedeki nakitten fazla olamaz.");
                }
                (*report)["decidedAt"] = decidedAt;
            } else if (rights.canReceive) {
                if (amount > pending) {
                    throw HttpError(400, "CASH_RETURN_AMOUNT_TOO_HIGH", "Tutar kuryedeki nakitten fazla olamaz.");
                }
                // Part of the cash may be taken: the rest stays pending and can be received by a
                // further call. The due amount is the pending one before this entry.
                Json entry = returnRecord("APPLIED", amount, amount, pending, nowMs(), "RESTAURANT");
                entry["decidedAt"] = decidedAt;
                record["returns"].push_back(entry);
            } else {
                throw HttpError(409, "CASH_RETURN_CLOSED", "Bu nakit için yapılacak bir işlem yok.");
            }
            // Cannot fall below zero, as each branch above has refused an amount larger than
            // pending. What leaves pending is added to returned, so their sum stays the same.
            record["pendingKurus"] = pending - amount;
            record["returnedToRestaurantKurus"] = kurus(record, "returnedToRestaurantKurus") + amount;
        }
        // Runs after both kinds of decision, since a rejection changes the entries as well.
        order["cashReturns"] = record["returns"];
        return orderAnswer(record);
    });
}

} // namespace sandbox
