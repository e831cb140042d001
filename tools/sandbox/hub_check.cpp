// The hub's rules for what the check screen and the payment view send beyond the plain command
// handlers: a move or merge refused when the target check changed since the user chose it, a
// check that leaves its table for the counter, a close refused while lines are held back from
// the kitchen, lines with paid units that cannot be removed, and no change that would leave a
// check's payments above its total.

#include "hub.h"
#include "hub_payload.h"

#include <set>

namespace sandbox {

namespace {

Json* findCheck(std::deque<Json>& checks, const std::string& id)
{
    for (Json& check : checks) {
        if (str(check, "id") == id)
            return &check;
    }
    return nullptr;
}

/// The operations that can lower what a check is worth.
bool lowersTotal(const std::string& type)
{
    static const std::set<std::string> kLowering = {"CHECK_LINE_VOIDED",       "CHECK_LINES_REMOVED",          "CHECK_LINE_UPDATED",
                                                    "CHECK_LINE_DISCOUNT_SET", "CHECK_LINE_COMPLIMENTARY_SET", "CHECK_DISCOUNT_SET",
                                                    "CHECK_LINES_MOVED"};
    return kLowering.contains(type);
}

bool paidAboveTotal(const Json& check)
{
    const Json& totals = check["totals"];
    return totals.value("paidKurus", qint64(0)) > totals.value("totalKurus", qint64(0));
}

} // namespace

Json Hub::keepingPaymentsCovered(const Caller& caller, const std::string& type, const Json& payload, const Json& expectedVersion)
{
    // Money taken stays covered by what the check is worth: a void, a removal, a smaller
    // quantity, a treat, a discount or a move that would leave the payments above the total
    // would close the check with the excess nowhere. Such a change is refused and the check
    // stays as it was; voiding a payment first makes room for it.
    Json* check = findCheck(m_checks, str(payload, "checkId"));
    if (!check || str(*check, "status") != "OPEN" || check->value("payments", Json::array()).empty())
        return apply(caller, type, payload, expectedVersion);
    const Json before = *check;
    Json* target = findCheck(m_checks, str(payload, "targetCheckId"));
    const std::optional<Json> targetBefore = target ? std::optional<Json>(*target) : std::nullopt;
    const std::size_t checkCount = m_checks.size();
    const qint64 nextNumber = m_nextCheckNumber;
    Json after = apply(caller, type, payload, expectedVersion);
    if (!paidAboveTotal(*check))
        return after;
    *check = before;
    if (target && targetBefore)
        *target = *targetBefore;
    while (m_checks.size() > checkCount)
        m_checks.pop_back(); // a check the move made for its lines
    m_nextCheckNumber = nextNumber;
    throw HttpError(409, "PAYMENTS_EXCEED_TOTAL", "Ödenen tutar adisyon toplamını aşacak. Önce ödemeyi iptal edin.", {{"check", before}});
}

Json Hub::applyChecked(const Caller& caller, const Json& body)
{
    const std::string type = str(body, "type");
    const Json& payload = body["payload"];
    const Json expectedVersion = body.value("expectedVersion", Json(nullptr));
    const Json targetExpected = body.value("targetExpectedVersion", Json(nullptr));
    if (!targetExpected.is_null() && !isInteger(targetExpected)) {
        throw HttpError(400, "VALIDATION_ERROR", "Hedef adisyonun beklenen sürümü okunamadı.");
    }

    // The target of a move or merge must still be the check the user chose.
    if ((type == "CHECK_MERGED" || type == "CHECK_LINES_MOVED") && !targetExpected.is_null()) {
        if (Json* target = findCheck(m_checks, str(payload, "targetCheckId"))) {
            if ((*target)["version"].get<qint64>() != targetExpected.get<qint64>()) {
                throw HttpError(409, "CHECK_VERSION_CONFLICT", "Hedef adisyon başka bir cihazda değişti.", {{"check", *target}});
            }
        }
    }

    if (type == "CHECK_TABLE_CHANGED" && payload.contains("tableId") && payload["tableId"].is_null()) {
        Json& check = openCheckFor(requiredText(payload, "checkId"), expectedVersion);
        // Off its table the check is served at the counter.
        check["orderType"] = "TAKEAWAY";
        check["tableId"] = nullptr;
        check["tableName"] = nullptr;
        check["areaName"] = nullptr;
        return afterChange({&check});
    }

    if (type == "CHECK_CLOSED") {
        Json& check = openCheckFor(requiredText(payload, "checkId"), expectedVersion);
        for (const Json& line : check["lines"]) {
            if (line["void"].is_null() && str(line, "sendState") == "HELD") {
                throw HttpError(409, "CHECK_HAS_HELD_LINES", "Adisyonda bekletilen ürünler var. Kapatmadan önce mutfağa gönderin ya da silin.",
                                {{"check", check}});
            }
        }
    }

    if (type == "CHECK_LINES_REMOVED" && payload.value("lineIds", Json()).is_array()) {
        Json& check = openCheckFor(requiredText(payload, "checkId"), expectedVersion);
        const std::vector<std::string> ids = requiredIdList(payload, "lineIds");
        const std::set<std::string> wanted(ids.begin(), ids.end());
        for (const Json& line : check["lines"]) {
            if (wanted.contains(str(line, "id")) && line.value("paidQuantity", qint64(0)) > 0) {
                throw HttpError(409, "LINE_PAID", "Ödenmiş ürün silinemez.", {{"check", check}});
            }
        }
    }

    if (lowersTotal(type))
        return keepingPaymentsCovered(caller, type, payload, expectedVersion);
    return apply(caller, type, payload, expectedVersion);
}

} // namespace sandbox
