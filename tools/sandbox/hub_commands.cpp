// The hub's table of operations (every command applied goes through it), and the operations that
// change lines already on a check, move or merge checks, report kitchen progress, run the cash
// drawer's shifts, close the business day and record stock movements. Each validates its payload
// as the hub does and answers the entities it changed.

#include "hub.h"
#include "hub_payload.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <set>

namespace sandbox {

namespace {

constexpr qint64 kMaxKurus = 100000000; // one million lira
// Stock quantities are kept in thousandths of a unit: 1000000000 / 1000 is the million units named
// here. A stored 2500 therefore means 2.5 KG or 2.5 pieces, depending on the card's unit.
constexpr qint64 kMaxStockMilli = 1000000000; // one million units

// One built-in stock card. criticalLevelMilli is in thousandths like every stock quantity here,
// and 0 means the card has no critical level.
struct SeedStockItem {
    const char* id;
    const char* name;
    const char* unit;
    qint64 criticalLevelMilli;
};

// In whole units the critical levels are 2 KG for the first card, 24 pieces for the second and
// none for the third. The order of the rows becomes the cards' sortOrder.
constexpr SeedStockItem kStockItems[] = {
    {"stock-kiyma", "Dana kıyma", "KG", 2000},
    {"stock-ayran", "Ayran (şişe)", "PIECE", 24000},
    {"stock-lavas", "Lavaş", "PIECE", 0},
};

// Finds a line by id whether or not it is voided; callers that need a live one go through
// activeLine. The pointer leads into the check's own array, so it must not be kept once lines are
// added or the array is replaced.
Json* lineIn(Json& check, const std::string& lineId)
{
    for (Json& line : check["lines"]) {
        if (str(line, "id") == lineId)
            return &line;
    }
    return nullptr;
}

/// An active line of the check: one that exists and carries no void stamp.
Json& activeLine(Json& check, const std::string& lineId)
{
    Json* line = lineIn(check, lineId);
    // A voided line is answered exactly like an unknown one, so no handler that comes through here
    // can edit, move, discount or pay for it.
    if (!line || !(*line)["void"].is_null()) {
        throw HttpError(404, "LINE_NOT_FOUND", "Ürün adisyonda bulunamadı.", {{"check", check}});
    }
    return *line;
}

// Looks at the send state alone. A line voided after it was fired still counts as having reached
// the kitchen, which is what keeps it in kitchenViewOf.
bool reachedKitchen(const Json& line)
{
    return str(line, "sendState") == "FIRED";
}

/// The discount input of a payload as the hub keeps it, or null to remove one.
Json discountFrom(const Json& payload, qint64 base, const Hub::Caller& caller, const Json& check)
{
    const auto it = payload.find("discount");
    // A missing field and a null one differ: leaving out discount is an error, while an explicit
    // null is the request to remove the discount.
    if (it == payload.end()) {
        throw HttpError(400, "VALIDATION_ERROR", "Eksik alan: discount.");
    }
    if (it->is_null())
        return nullptr;
    if (!it->is_object())
        throw HttpError(400, "VALIDATION_ERROR", "İndirim bilgisi okunamadı.");
    const std::string kind = str(*it, "kind");
    if (kind != "PERCENT" && kind != "AMOUNT")
        throw HttpError(400, "VALIDATION_ERROR", "İndirim türü tanınmadı.");
    const qint64 value = requiredInteger(*it, "value", 1, kind == "PERCENT" ? 10000 : kMaxKurus);
    // Only a fixed amount is held against the base, and it may equal it: with a base of 5000, an
    // AMOUNT of 5000 passes and 5001 is refused. A PERCENT is bounded by its range alone.
    if (kind == "AMOUNT" && value > base) {
        throw HttpError(422, "DISCOUNT_EXCEEDS_TOTAL", "İndirim tutarı toplamı aşıyor.", {{"check", check}});
    }
    const Json reason = optionalText(*it, "reason");
    // The rule is stored as entered, not the kurus it takes off, and a missing reason becomes an
    // empty text so the field is a string whenever a discount exists.
    return {{"kind", kind},
            {"value", value},
            {"reason", reason.is_null() ? std::string() : reason.get<std::string>()},
            {"appliedByUserId", caller.staff.id},
            {"appliedAt", nowIso()}};
}

/// The open shift of that id: 404 when unknown, 409 when closed.
Json& openShiftIn(std::vector<Json>& shifts, const std::string& id)
{
    for (Json& shift : shifts) {
        // The id is settled before the status, so a closed shift is told apart from one that never
        // existed.
        if (str(shift, "id") == id) {
            if (str(shift, "status") != "OPEN")
                throw HttpError(409, "SHIFT_NOT_OPEN", "Kasa vardiyası kapalı.");
            return shift;
        }
    }
    throw HttpError(404, "SHIFT_NOT_FOUND", "Kasa vardiyası bulunamadı.");
}

// Finishes a change to a shift. The answer holds a copy, so callers must set every other field
// before calling this, or the answer would lack it.
Json touchedShift(Json& shift, const std::string& now)
{
    shift["version"] = shift["version"].get<qint64>() + 1;
    shift["updatedAt"] = now;
    return Json {{"shifts", Json::array({shift})}};
}

} // namespace

Json Hub::stockItemsJson() const
{
    Json items = Json::array();
    int order = 0;
    for (const SeedStockItem& item : kStockItems) {
        Json card = {{"id", item.id}, {"name", item.name}, {"unit", item.unit}};
        // The key is left out rather than sent as 0. Of the seed cards, the third has no
        // criticalLevelMilli in its JSON.
        if (item.criticalLevelMilli > 0)
            card["criticalLevelMilli"] = item.criticalLevelMilli;
        card["autoSoldOut"] = false;
        card["active"] = true;
        card["sortOrder"] = order++;
        items.push_back(card);
    }
    return items;
}

// The common entry of the handlers that change an open check. It returns the stored check itself,
// not a copy, and nothing in the handlers undoes a partial edit, so each must finish its refusals
// before its first write.
Json& Hub::openCheckFor(const std::string& id, const Json& expectedVersion)
{
    Json& check = checkById(id);
    // The version is compared before the status, so a caller with a stale copy hears of the
    // conflict even if the check has been closed meanwhile. A null expected version skips the
    // comparison.
    if (!expectedVersion.is_null() && expectedVersion.get<qint64>() != check["version"].get<qint64>()) {
        throw HttpError(409, "CHECK_VERSION_CONFLICT", "Adisyon başka bir cihazda değişti.", {{"check", check}});
    }
    if (str(check, "status") != "OPEN") {
        throw HttpError(409, "CHECK_NOT_OPEN", "Adisyon artık açık değil.", {{"check", check}});
    }
    return check;
}

// Last step of the handlers that change checks. keepingPaymentsCovered compares a check's payments
// with its totals as soon as apply returns, so the totals have to be current by the time a handler
// ends.
Json Hub::afterChange(const std::vector<Json*>& checks)
{
    Json changed = Json::array();
    Json occupancy = Json::array();
    for (Json* check : checks) {
        // Touching comes before the two reads below; the other way round, the answer would
        // describe the check as it was before the touch.
        touch(*check);
        changed.push_back(*check);
        occupancy.push_back(occupancyOf(*check));
    }
    return {{"checks", changed}, {"occupancy", occupancy}};
}

// Builds the kitchen's picture of a check: fired lines only, with no prices or payments. Lines
// voided after firing stay in the list with voided set to true instead of disappearing.
Json Hub::kitchenViewOf(const Json& check) const
{
    Json lines = Json::array();
    for (const Json& line : check["lines"]) {
        if (!reachedKitchen(line))
            continue;
        Json options = Json::array();
        // Only the option names go to the kitchen; an option without a name yields an empty text,
        // so the list keeps its length.
        for (const Json& option : line["options"]) {
            options.push_back(option.value("name", std::string()));
        }
        // The line is const here, so reading with [] cannot add a missing key. Each of these keys
        // must already exist on a fired line, with null where a stage has not been reached.
        lines.push_back({{"id", line["id"]},
                         {"name", line["name"]},
                         {"quantity", line["quantity"]},
                         {"options", options},
                         {"note", line["note"]},
                         {"course", line["course"]},
                         {"stationId", line["stationId"]},
                         {"fireBatchId", line["fireBatchId"]},
                         {"kitchenStatus", line["kitchenStatus"]},
                         {"firedAt", line["firedAt"]},
                         {"preparingAt", line["preparingAt"]},
                         {"readyAt", line["readyAt"]},
                         {"servedAt", line["servedAt"]},
                         {"voided", !line["void"].is_null()}});
    }
    return {{"id", check["id"]},
            {"number", check["number"]},
            {"businessDate", check["businessDate"]},
            {"orderType", check["orderType"]},
            {"tableName", check["tableName"]},
            {"areaName", check["areaName"]},
            {"waiterName", check["waiterName"]},
            {"status", check["status"]},
            {"hubEpoch", check["hubEpoch"]},
            {"version", check["version"]},
            {"lines", lines}};
}

// Checks how a payment is to be shared and returns the form to be kept, without changing the
// check. settleAllocation later reads the same form to count units or shares as paid, so the keys
// written here and read there must agree.
Json Hub::allocationOf(const Json& check, const Json& allocation) const
{
    if (!allocation.is_object())
        throw HttpError(400, "VALIDATION_ERROR", "Ödeme paylaşımı okunamadı.");
    const std::string kind = str(allocation, "kind");
    // These two kinds keep nothing but their name, and settleAllocation does nothing for them: no
    // line and no share is marked as paid.
    if (kind == "FULL" || kind == "AMOUNT")
        return {{"kind", kind}};
    if (kind == "EQUAL") {
        const qint64 parts = requiredInteger(allocation, "parts", 2, 50);
        const Json& split = check["equalSplit"];
        // A split goes on only while the number of parts is the same. With a split of 4 under way,
        // another request for 4 shares its splitId, and is refused once paidParts is 4; a request
        // for 3 falls through and gets a new id.
        if (split.is_object() && split["parts"] == parts) {
            if (split["paidParts"].get<qint64>() >= parts) {
                throw HttpError(409, "EQUAL_SPLIT_PAID", "Bütün paylar ödendi.", {{"check", check}});
            }
            return {{"kind", kind}, {"parts", parts}, {"splitId", split["id"]}};
        }
        // The new splitId is not written to the check here. settleAllocation sees that it differs
        // from the stored split and starts the count afresh.
        return {{"kind", kind}, {"parts", parts}, {"splitId", newUuid()}};
    }
    if (kind == "ITEMS") {
        const Json items = allocation.value("items", Json());
        if (!items.is_array() || items.empty() || items.size() > 200) {
            throw HttpError(400, "VALIDATION_ERROR", "Ödenecek ürün yok.");
        }
        // Quantities are added up per line before they are compared. With 3 units unpaid, two
        // entries of 2 for the same line would each pass alone, but their sum of 4 is refused.
        std::map<std::string, qint64> wanted;
        Json kept = Json::array();
        for (const Json& item : items) {
            if (!item.is_object())
                throw HttpError(400, "VALIDATION_ERROR", "Ödenecek ürün okunamadı.");
            const std::string lineId = requiredText(item, "lineId");
            const qint64 quantity = requiredInteger(item, "quantity", 1, 999);
            wanted[lineId] += quantity;
            kept.push_back({{"lineId", lineId}, {"quantity", quantity}});
        }
        // activeLine needs a check it could change, and this method has only a const one. The copy
        // serves the lookup alone; errors still carry the original.
        Json copy = check;
        for (const auto& [lineId, quantity] : wanted) {
            const Json& line = activeLine(copy, lineId);
            // Only unpaid units can be paid for: a line of 3 with 1 already paid accepts up to 2.
            if (quantity > line["quantity"].get<qint64>() - line["paidQuantity"].get<qint64>()) {
                throw HttpError(409, "LINE_ALREADY_PAID", "Ürünün bu kadarı ödenmemiş.", {{"check", check}});
            }
        }
        return {{"kind", kind}, {"items", kept}};
    }
    throw HttpError(400, "VALIDATION_ERROR", "Ödeme paylaşımı tanınmadı.");
}

// Applies a kept allocation to the check or takes it back. The sign of direction decides: 1 adds
// the paid units or the share, -1 removes them.
void Hub::settleAllocation(Json& check, const Json& allocation, int direction) const
{
    const std::string kind = str(allocation, "kind");
    if (kind == "ITEMS") {
        for (const Json& item : allocation["items"]) {
            // A line that is no longer on the check is passed over without an error, and a voided
            // one is still found, since lineIn ignores the void stamp.
            if (Json* line = lineIn(check, str(item, "lineId"))) {
                // The clamp on the next line holds the result between 0 and the line's quantity.
                // For a line of 3 with 2 paid, adding 2 gives 4 and is stored as 3; taking back 3
                // gives -1 and is stored as 0.
                const qint64 paid = (*line)["paidQuantity"].get<qint64>() + direction * item["quantity"].get<qint64>();
                (*line)["paidQuantity"] = std::clamp<qint64>(paid, 0, (*line)["quantity"].get<qint64>());
            }
        }
    } else if (kind == "EQUAL") {
        Json& split = check["equalSplit"];
        // The allocation belongs to another split than the stored one, or none is stored. Taking
        // back a share of a replaced split must not lower the count of the current one, so that
        // case ends here; a new share starts a split at 0 paid parts.
        if (!split.is_object() || split["id"] != allocation["splitId"]) {
            if (direction < 0)
                return;
            split = {{"id", allocation["splitId"]}, {"parts", allocation["parts"]}, {"paidParts", 0}};
        }
        // Each payment counts as one share, so a fresh split stands at 1 after its first. The
        // floor keeps a withdrawal from going below 0; the upper limit is enforced earlier, in
        // allocationOf.
        split["paidParts"] = std::max<qint64>(0, split["paidParts"].get<qint64>() + direction);
    }
}

// shiftOpened refuses a second shift while one is open, so the first match is the only one. The
// pointer leads into a vector and must not be kept across adding a shift.
const Json* Hub::openShift() const
{
    for (const Json& shift : m_shifts) {
        if (str(shift, "status") == "OPEN")
            return &shift;
    }
    return nullptr;
}

const std::map<std::string, Hub::OperationHandler>& Hub::operations()
{
    // Built once, on the first call. An operation needs an entry here to be reachable, and apply
    // answers 422 for a name that is not in the table. The extra rules for some of these names run
    // before it, in applyChecked.
    static const std::map<std::string, OperationHandler> table = {
        {"CHECK_OPENED", &Hub::checkOpened},
        {"CHECK_DETAILS_UPDATED", &Hub::checkDetailsUpdated},
        {"CHECK_LINES_ADDED", &Hub::checkLinesAdded},
        {"CHECK_LINES_FIRED", &Hub::checkLinesFired},
        {"CHECK_LINE_VOIDED", &Hub::checkLineVoided},
        {"CHECK_BILL_REQUESTED", &Hub::checkBillRequested},
        {"CHECK_PAYMENT_ADDED", &Hub::checkPaymentAdded},
        {"CHECK_PAYMENT_VOIDED", &Hub::checkPaymentVoided},
        {"CHECK_CLOSED", &Hub::checkClosed},
        {"CHECK_VOIDED", &Hub::checkVoided},
        {"PRODUCT_SOLD_OUT_SET", &Hub::productSoldOutSet},
        {"CHECK_LINE_UPDATED", &Hub::checkLineUpdated},
        {"CHECK_LINES_REMOVED", &Hub::checkLinesRemoved},
        {"CHECK_LINE_COMPLIMENTARY_SET", &Hub::checkLineComplimentarySet},
        {"CHECK_LINE_DISCOUNT_SET", &Hub::checkLineDiscountSet},
        {"CHECK_DISCOUNT_SET", &Hub::checkDiscountSet},
        {"CHECK_LINES_MOVED", &Hub::checkLinesMoved},
        {"CHECK_TABLE_CHANGED", &Hub::checkTableChanged},
        {"CHECK_MERGED", &Hub::checkMerged},
        {"KITCHEN_STATUS_SET", &Hub::kitchenStatusSet},
        {"STOCK_MOVEMENT_RECORDED", &Hub::stockMovementRecorded},
        {"SHIFT_OPENED", &Hub::shiftOpened},
        {"SHIFT_CASH_MOVEMENT_ADDED", &Hub::shiftCashMovementAdded},
        {"SHIFT_CLOSED", &Hub::shiftClosed},
        {"DAY_CLOSED", &Hub::dayClosed},
    };
    return table;
}

Json Hub::apply(const Caller& caller, const std::string& type, const Json& payload, const Json& expectedVersion)
{
    const auto handler = operations().find(type);
    if (handler == operations().end()) {
        throw HttpError(422, "UNSUPPORTED_OPERATION", "Bu işlem deneme ana bilgisayarında desteklenmiyor.");
    }
    // The clock is read once per operation, so all stamps a handler takes from op.now are
    // identical, for instance a movement's time and its stock level's lastMovementAt.
    const Operation op {caller, payload, expectedVersion, nowIso()};
    // The handler is a pointer to a member function. The outer parentheses are required, because a
    // call binds tighter than the ->* operator.
    return (this->*handler->second)(op);
}

// Edits a line that has not been fired. Everything is read into locals and every refusal comes
// first; the stored line is written only from the quantity assignment on, so a refused edit leaves
// it whole.
Json Hub::checkLineUpdated(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    Json& line = activeLine(check, requiredText(op.payload, "lineId"));
    // The payload's shape first, then whether the line may still change.
    const qint64 quantity = optionalInteger(op.payload, "quantity", line["quantity"].get<qint64>(), 1, 999);
    const qint64 course = optionalInteger(op.payload, "course", line["course"].get<qint64>(), 1, 9);
    // Without a note key the old note stays. This is why the key's presence is tested instead of
    // only reading the value.
    const Json note = op.payload.contains("note") ? optionalText(op.payload, "note") : line["note"];
    if (op.payload.contains("optionIds") && !op.payload["optionIds"].is_null() && !op.payload["optionIds"].is_array()) {
        throw HttpError(400, "VALIDATION_ERROR", "Hatalı alan: optionIds.");
    }
    // What the kitchen already has is changed by voiding, not by editing.
    if (reachedKitchen(line)) {
        throw HttpError(409, "LINE_ALREADY_FIRED", "Mutfağa gönderilmiş ürün değiştirilemez.", {{"check", check}});
    }
    // Null or absent optionIds leave the options and the price alone, whereas an empty array
    // counts as a change and replaces them.
    const bool optionsChange = op.payload.contains("optionIds") && op.payload["optionIds"].is_array();
    const Json options = optionsChange ? chosenOptions(str(line, "productId"), op.payload["optionIds"]) : line["options"];
    // Going down to exactly the paid units is allowed: with 2 of 3 paid, a new quantity of 2
    // passes and 1 is refused.
    if (quantity < line["paidQuantity"].get<qint64>()) {
        throw HttpError(409, "LINE_PAID", "Ödenmiş adetin altına inilemez.", {{"check", check}});
    }
    line["quantity"] = quantity;
    line["course"] = course;
    line["note"] = note;
    if (optionsChange) {
        line["options"] = options;
        // The price is rebuilt from the base price, not adjusted from the current one, so the
        // extras of earlier options do not pile up. With a base of 10000, going from extras of
        // 1500 to extras of 500 gives 10500, not 12000.
        line["unitPriceKurus"] = line["unitBasePriceKurus"].get<qint64>() + optionsDelta(options);
    }
    return afterChange({&check});
}

// Deletes lines outright, leaving no void stamp, which is why fired ones are refused. Paid units
// are not looked at here; applyChecked refuses those before this handler runs.
Json Hub::checkLinesRemoved(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    const std::vector<std::string> ids = requiredIdList(op.payload, "lineIds");
    // As a set, an id sent twice counts once, and the lookup while rebuilding the list is quick.
    const std::set<std::string> wanted(ids.begin(), ids.end());
    // All ids are checked before the list is rebuilt, so one unknown, voided or fired line refuses
    // the whole request and nothing is removed.
    for (const std::string& id : wanted) {
        const Json& line = activeLine(check, id);
        if (reachedKitchen(line)) {
            throw HttpError(409, "LINE_ALREADY_FIRED", "Mutfağa gönderilmiş ürün silinemez; iptal edin.", {{"check", check}});
        }
    }
    Json kept = Json::array();
    for (Json& line : check["lines"]) {
        // Moving leaves emptied entries in the old array, so it is unusable until the kept lines
        // replace it right after the loop. Nothing in between may read the check's lines.
        if (!wanted.contains(str(line, "id")))
            kept.push_back(std::move(line));
    }
    check["lines"] = std::move(kept);
    return afterChange({&check});
}

// Marks a line as a treat or takes the mark off. Fired lines are accepted as well, since what the
// kitchen prepares does not change.
Json Hub::checkLineComplimentarySet(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    Json& line = activeLine(check, requiredText(op.payload, "lineId"));
    const bool complimentary = requiredBoolean(op.payload, "complimentary");
    const Json reason = optionalText(op.payload, "reason");
    line["complimentary"] = complimentary ? Json {{"at", op.now},
                                                  {"byUserId", op.caller.staff.id},
                                                  {"reason", reason.is_null() ? std::string() : reason.get<std::string>()}}
                                          : Json(nullptr);
    // A treated line carries no discount; checkLineDiscountSet guards the same rule from the other
    // side. The discount is dropped for good, so taking the treat back does not restore it.
    if (complimentary)
        line["discount"] = nullptr;
    return afterChange({&check});
}

Json Hub::checkLineDiscountSet(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    Json& line = activeLine(check, requiredText(op.payload, "lineId"));
    if (!line["complimentary"].is_null()) {
        throw HttpError(409, "LINE_COMPLIMENTARY", "İkram edilen ürüne indirim uygulanamaz.", {{"check", check}});
    }
    // The limit for a fixed amount is the gross of this line, not of the check. If discountFrom
    // throws, the earlier discount stays in place.
    line["discount"] = discountFrom(op.payload, line["grossKurus"].get<qint64>(), op.caller, check);
    return afterChange({&check});
}

Json Hub::checkDiscountSet(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    const Json& totals = check["totals"];
    // The check's discount applies to what is left after treats and line discounts. With a gross
    // of 50000, treats of 8000 and line discounts of 2000 the base is 40000, so a fixed amount of
    // 40001 is refused. The check's present discount is not subtracted, because the new one
    // replaces it.
    const qint64 base = totals["grossKurus"].get<qint64>() - totals["complimentaryKurus"].get<qint64>() - totals["lineDiscountKurus"].get<qint64>();
    check["discount"] = discountFrom(op.payload, base, op.caller, check);
    return afterChange({&check});
}

// Moves whole lines or part of their units to another check, which may be created on the way. One
// pass over the moves only checks them, then the target is settled, and a second pass changes both
// checks.
Json Hub::checkLinesMoved(const Operation& op)
{
    const std::string sourceId = requiredText(op.payload, "checkId");
    const std::string targetId = requiredText(op.payload, "targetCheckId");
    if (sourceId == targetId)
        throw HttpError(400, "VALIDATION_ERROR", "Ürünler aynı adisyona taşınamaz.");
    const Json moves = op.payload.value("lines", Json());
    if (!moves.is_array() || moves.empty() || moves.size() > 200) {
        throw HttpError(400, "VALIDATION_ERROR", "Taşınacak ürün yok.");
    }
    Json& source = openCheckFor(sourceId, op.expectedVersion);
    // Check every line before anything changes, so a refused move leaves both checks as they were.
    std::set<std::string> seen;
    for (const Json& move : moves) {
        if (!move.is_object())
            throw HttpError(400, "VALIDATION_ERROR", "Taşınacak ürün okunamadı.");
        const std::string lineId = requiredText(move, "lineId");
        // Called only for its refusal: the second pass reads newLineId without checking it again.
        requiredText(move, "newLineId");
        // Each move is measured against the line's full movable count. If a line could appear
        // twice, two moves of 2 from a line of 3 would both pass.
        if (!seen.insert(lineId).second)
            throw HttpError(400, "VALIDATION_ERROR", "Aynı ürün iki kez taşınamaz.");
        const Json& line = activeLine(source, lineId);
        // Paid units stay with the check whose payment covers them. A line of 5 with 2 paid lets 3
        // go.
        const qint64 movable = line["quantity"].get<qint64>() - line["paidQuantity"].get<qint64>();
        if (movable < 1)
            throw HttpError(409, "LINE_PAID", "Ödenmiş ürün taşınamaz.", {{"check", source}});
        requiredInteger(move, "quantity", 1, movable);
    }
    // The target is searched for here instead of through openCheckFor, because a missing one is no
    // error as long as the payload says how to create it.
    Json* target = nullptr;
    for (Json& check : m_checks) {
        if (str(check, "id") == targetId)
            target = &check;
    }
    if (target) {
        if (str(*target, "status") != "OPEN") {
            throw HttpError(409, "CHECK_NOT_OPEN", "Adisyon artık açık değil.", {{"check", *target}});
        }
    } else {
        const Json create = op.payload.value("createTarget", Json());
        if (!create.is_object())
            throw HttpError(404, "CHECK_NOT_FOUND", "Adisyon bulunamadı.");
        // Reached only after all moves have passed, so a refused move leaves no empty check
        // behind. The checks live in a deque, where adding one at the end keeps the source
        // reference valid; a vector would not promise that.
        target = &createCheck(op.caller, targetId, create);
    }
    for (const Json& move : moves) {
        Json& line = activeLine(source, str(move, "lineId"));
        const qint64 quantity = move["quantity"].get<qint64>();
        // The copy brings along price, options, note and kitchen state, so a fired line arrives as
        // fired. Only the id, the quantity and the paid count are set anew.
        Json moved = line;
        moved["id"] = str(move, "newLineId");
        moved["quantity"] = quantity;
        moved["paidQuantity"] = 0;
        // This is true only for a line with nothing paid, as paid units lower the movable count.
        // Such a line leaves entirely: its id is blanked as a mark and the loop below drops it.
        // Otherwise the line is split, so moving 1 of 3 leaves 2 here and puts 1 on the target.
        if (quantity == line["quantity"].get<qint64>()) {
            line["id"] = "";
        } else {
            line["quantity"] = line["quantity"].get<qint64>() - quantity;
        }
        (*target)["lines"].push_back(std::move(moved));
    }
    // Lines are dropped after the moves and not during them, so the array does not shift while
    // lines are still being looked up. Voided lines keep their ids and stay on the source.
    Json kept = Json::array();
    for (Json& line : source["lines"]) {
        if (!str(line, "id").empty())
            kept.push_back(std::move(line));
    }
    source["lines"] = std::move(kept);
    return afterChange({&source, target});
}

// Seats a check at a known table. A payload with a null tableId does not get this far through
// applyChecked, which takes the check off its table itself.
Json Hub::checkTableChanged(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    const SeedTable* table = tableById(requiredText(op.payload, "tableId"));
    if (!table)
        throw HttpError(422, "TABLE_NOT_FOUND", "Masa bulunamadı.");
    // Giving a takeaway check a table turns it into a dine-in one, the reverse of what
    // applyChecked does when the table is removed.
    check["orderType"] = "DINE_IN";
    check["tableId"] = table->id;
    check["tableName"] = table->name;
    check["areaName"] = areaNameOf(*table);
    return afterChange({&check});
}

Json Hub::checkMerged(const Operation& op)
{
    const std::string sourceId = requiredText(op.payload, "checkId");
    const std::string targetId = requiredText(op.payload, "targetCheckId");
    if (sourceId == targetId)
        throw HttpError(400, "VALIDATION_ERROR", "Adisyon kendisiyle birleştirilemez.");
    Json& source = openCheckFor(sourceId, op.expectedVersion);
    // Null skips the version comparison, because expectedVersion speaks of the source. The
    // target's own version is compared in applyChecked when the caller sends one.
    Json& target = openCheckFor(targetId, nullptr);
    for (const Json& payment : source["payments"]) {
        // Only payments still in force stop a merge; a voided payment stays on the source as a
        // record.
        if (payment["void"].is_null()) {
            throw HttpError(409, "CHECK_HAS_PAYMENTS", "Ödemesi olan adisyon birleştirilemez; önce ödemeleri iptal edin.", {{"check", source}});
        }
    }
    // All lines go over, voided ones included, with their ids and paid counts unchanged.
    for (Json& line : source["lines"]) {
        target["lines"].push_back(std::move(line));
    }
    source["lines"] = Json::array();
    // With this status openCheckFor refuses further changes, the check no longer blocks closing
    // the day, and daySummary skips it, so its sales are counted once, through the target.
    source["status"] = "MERGED";
    source["mergedIntoCheckId"] = targetId;
    source["closedAt"] = op.now;
    source["closedByUserId"] = op.caller.staff.id;
    // Parties of 2 and 3 make 5 guests. The source keeps its own number, which daySummary does not
    // add because the check is not CLOSED.
    target["guestCount"] = target["guestCount"].get<qint64>() + source["guestCount"].get<qint64>();
    return afterChange({&source, &target});
}

Json Hub::kitchenStatusSet(const Operation& op)
{
    // Uses checkById instead of openCheckFor, so progress needs no expected version and can still
    // be reported for a check that has been closed.
    Json& check = checkById(requiredText(op.payload, "checkId"));
    const std::vector<std::string> ids = requiredIdList(op.payload, "lineIds");
    const std::string status = str(op.payload, "status");
    // Serves both as the list of accepted statuses and as the field each one stamps. QUEUED has no
    // time of its own, hence the null.
    static const std::map<std::string, const char*> kStamps = {
        {"QUEUED", nullptr}, {"PREPARING", "preparingAt"}, {"READY", "readyAt"}, {"SERVED", "servedAt"}};
    const auto stamp = kStamps.find(status);
    if (stamp == kStamps.end())
        throw HttpError(400, "VALIDATION_ERROR", "Mutfak durumu tanınmadı.");
    // All lines are checked before the first is stamped, so one that was not fired leaves the
    // whole batch unchanged.
    for (const std::string& id : ids) {
        if (!reachedKitchen(activeLine(check, id))) {
            throw HttpError(409, "LINE_NOT_FIRED", "Ürün henüz mutfağa gönderilmedi.", {{"check", check}});
        }
    }
    for (const std::string& id : ids) {
        Json& line = activeLine(check, id);
        line["kitchenStatus"] = status;
        // Stamps of other stages are left alone: setting a READY line back to PREPARING renews
        // preparingAt and keeps readyAt.
        if (stamp->second)
            line[stamp->second] = op.now;
    }
    Json after = afterChange({&check});
    // Taken after afterChange, so the kitchen's view shows the check as touched, the same state as
    // in the checks list of the answer.
    after["kitchenChecks"] = Json::array({kitchenViewOf(check)});
    return after;
}

// Records one stock movement and the level it leads to. All validation comes before the level is
// looked up, because that lookup creates an entry for an item that has none.
Json Hub::stockMovementRecorded(const Operation& op)
{
    const std::string movementId = requiredText(op.payload, "movementId");
    const std::string itemId = requiredText(op.payload, "stockItemId");
    if (!stockItemKnown(itemId))
        throw HttpError(404, "STOCK_ITEM_NOT_FOUND", "Stok kartı bulunamadı.");
    for (const Json& movement : m_stockMovements) {
        if (str(movement, "id") == movementId)
            throw HttpError(409, "MOVEMENT_EXISTS", "Bu hareket zaten kaydedildi.");
    }
    const std::string kind = str(op.payload, "kind");
    if (kind != "IN" && kind != "OUT" && kind != "WASTE" && kind != "COUNT") {
        throw HttpError(400, "VALIDATION_ERROR", "Hareket türü tanınmadı.");
    }
    // A count may find nothing, so 0 is valid there; an entry, an exit or waste must be at least
    // one thousandth of a unit. The sign comes from the kind and not from the quantity.
    const qint64 quantity = requiredInteger(op.payload, "quantityMilli", kind == "COUNT" ? 0 : 1, kMaxStockMilli);
    // A cost is kept only for incoming stock. For other kinds the field is ignored without being
    // validated.
    const Json unitCost = kind == "IN" && op.payload.contains("unitCostKurus") && !op.payload["unitCostKurus"].is_null()
                              ? Json(requiredInteger(op.payload, "unitCostKurus", 0, kMaxKurus))
                              : Json(nullptr);
    const Json note = optionalText(op.payload, "note");
    // The first movement of an item creates a null entry here, which the block below turns into a
    // level of 0 at version 0.
    Json& level = m_stockLevels[itemId];
    if (level.is_null()) {
        level = {{"stockItemId", itemId},     {"levelMilli", 0},     {"startedAt", nullptr}, {"lastCountAt", nullptr},
                 {"lastMovementAt", nullptr}, {"hubEpoch", m_epoch}, {"version", 0},         {"updatedAt", op.now}};
    }
    // An entry or a count starts a level; sales before it leave it "not started".
    if (level["startedAt"].is_null() && (kind == "IN" || kind == "COUNT"))
        level["startedAt"] = op.now;
    const qint64 before = level["levelMilli"].get<qint64>();
    // From a level of 5000, an IN of 2000 gives 7000, an OUT or WASTE of 2000 gives 3000, and a
    // COUNT of 2000 sets 2000, recorded as a delta of -3000. Nothing stops at zero: an OUT of 2000
    // from 1000 leaves -1000.
    const qint64 after = kind == "IN" ? before + quantity : kind == "COUNT" ? quantity : before - quantity;
    level["levelMilli"] = after;
    level["lastMovementAt"] = op.now;
    if (kind == "COUNT")
        level["lastCountAt"] = op.now;
    level["version"] = level["version"].get<qint64>() + 1;
    level["updatedAt"] = op.now;
    Json movement = {{"id", movementId},
                     {"stockItemId", itemId},
                     {"kind", kind},
                     {"quantityMilli", quantity},
                     {"deltaMilli", after - before},
                     {"levelAfterMilli", after},
                     {"unitCostKurus", unitCost},
                     {"note", note},
                     {"checkId", nullptr},
                     {"consumptionId", nullptr},
                     {"at", op.now},
                     {"byUserId", op.caller.staff.id}};
    m_stockMovements.push_back(movement);
    m_cloud.recordStockMovements(Json::array({movement}));
    Json changed = {{"stockLevels", Json::array({level})}, {"stockMovements", Json::array({movement})}};
    // Runs after the new level is stored, so it can follow the changed stock. The soldOut key
    // appears in the answer only when there are marks.
    if (Json marks = followAutoSoldOut(op.now); !marks.empty())
        changed["soldOut"] = std::move(marks);
    return changed;
}

Json Hub::shiftOpened(const Operation& op)
{
    const std::string id = requiredText(op.payload, "shiftId");
    const qint64 opening = requiredInteger(op.payload, "openingCashKurus", 0, kMaxKurus);
    if (openShift())
        throw HttpError(409, "SHIFT_ALREADY_OPEN", "Açık bir kasa vardiyası var.");
    // Closed shifts remain in the list, so an id stays taken after its shift has ended.
    for (const Json& shift : m_shifts) {
        if (str(shift, "id") == id)
            throw HttpError(409, "SHIFT_EXISTS", "Bu vardiya zaten açılmış.");
    }
    // The shift takes the business day open at this moment, and daySummary groups shifts by it.
    // The null fields are filled by shiftClosed, whose absence of a counted amount daySummary
    // recognises.
    m_shifts.push_back({{"id", id},
                        {"restaurantId", kRestaurantId},
                        {"hubId", kHubId},
                        {"hubEpoch", m_epoch},
                        {"businessDate", m_businessDate},
                        {"status", "OPEN"},
                        {"openedAt", op.now},
                        {"openedByUserId", op.caller.staff.id},
                        {"openingCashKurus", opening},
                        {"movements", Json::array()},
                        {"closedAt", nullptr},
                        {"closedByUserId", nullptr},
                        {"countedCashKurus", nullptr},
                        {"expectedCashKurus", nullptr},
                        {"differenceKurus", nullptr},
                        {"note", nullptr},
                        {"version", 1},
                        {"updatedAt", op.now}});
    return {{"shifts", Json::array({m_shifts.back()})}};
}

Json Hub::shiftCashMovementAdded(const Operation& op)
{
    Json& shift = openShiftIn(m_shifts, requiredText(op.payload, "shiftId"));
    const std::string movementId = requiredText(op.payload, "movementId");
    const std::string kind = str(op.payload, "kind");
    if (kind != "PAY_IN" && kind != "PAY_OUT")
        throw HttpError(400, "VALIDATION_ERROR", "Para hareketi türü tanınmadı.");
    const qint64 amount = requiredInteger(op.payload, "amountKurus", 1, kMaxKurus);
    const Json reason = optionalText(op.payload, "reason");
    // The shared helper treats the reason as optional, but here it is required: money put into or
    // taken from the drawer must say why.
    if (reason.is_null())
        throw HttpError(400, "VALIDATION_ERROR", "Eksik alan: reason.");
    // A repeated id is answered as a success without adding the amount again, so resending cannot
    // count the cash twice. The shift's version still goes up.
    for (const Json& movement : shift["movements"]) {
        if (str(movement, "id") == movementId)
            return touchedShift(shift, op.now); // the same movement sent again
    }
    shift["movements"].push_back(
        {{"id", movementId}, {"kind", kind}, {"amountKurus", amount}, {"reason", reason}, {"at", op.now}, {"byUserId", op.caller.staff.id}});
    return touchedShift(shift, op.now);
}

Json Hub::shiftClosed(const Operation& op)
{
    Json& shift = openShiftIn(m_shifts, requiredText(op.payload, "shiftId"));
    const qint64 counted = requiredInteger(op.payload, "countedCashKurus", 0, kMaxKurus);
    const Json note = optionalText(op.payload, "note");
    // The drawer holds the opening cash, the cash taken in this shift and the pay-ins, less the pay-outs.
    qint64 expected = shift["openingCashKurus"].get<qint64>();
    for (const Json& check : m_checks) {
        for (const Json& payment : check["payments"]) {
            // Payments are matched by the shift that took them, whatever the status or business
            // day of their check. Voided ones no longer count as cash in the drawer.
            if (payment["void"].is_null() && str(payment, "method") == "CASH" && payment["shiftId"] == shift["id"]) {
                expected += payment["amountKurus"].get<qint64>();
            }
        }
    }
    for (const Json& movement : shift["movements"]) {
        const qint64 amount = movement["amountKurus"].get<qint64>();
        // Plain subtraction is enough for the other case, as shiftCashMovementAdded admits only
        // PAY_IN and PAY_OUT.
        expected += str(movement, "kind") == "PAY_IN" ? amount : -amount;
    }
    shift["status"] = "CLOSED";
    shift["closedAt"] = op.now;
    shift["closedByUserId"] = op.caller.staff.id;
    shift["countedCashKurus"] = counted;
    shift["expectedCashKurus"] = expected;
    // Negative means cash is missing. An opening of 50000, sales of 120000, pay-ins of 10000 and
    // pay-outs of 30000 give 150000 expected; counting 149000 makes the difference -1000.
    shift["differenceKurus"] = counted - expected;
    shift["note"] = note;
    return touchedShift(shift, op.now);
}

// Closes the open business day, stores its summary and moves the hub on to the next day. The date
// is changed last, after every refusal and after the closure has been stored and printed.
Json Hub::dayClosed(const Operation& op)
{
    const std::string id = requiredText(op.payload, "dayClosureId");
    const std::string date = requiredText(op.payload, "businessDate");
    if (!QDate::fromString(QString::fromStdString(date), QStringLiteral("yyyy-MM-dd")).isValid()) {
        throw HttpError(400, "VALIDATION_ERROR", "İş günü tarihi okunamadı.");
    }
    Json fiscal = nullptr;
    if (op.payload.contains("fiscalZTotalKurus") && !op.payload["fiscalZTotalKurus"].is_null()) {
        fiscal = requiredInteger(op.payload, "fiscalZTotalKurus", 0, kMaxKurus);
    }
    // Must come before the comparison with the open day. The hub's date has already moved on after
    // a close, so a repeated request would otherwise be told of a mismatch instead of a closed
    // day.
    for (const Json& closure : m_dayClosures) {
        if (str(closure, "businessDate") == date)
            throw HttpError(409, "BUSINESS_DAY_CLOSED", "İş günü kapandı.");
    }
    if (date != m_businessDate)
        throw HttpError(409, "BUSINESS_DAY_MISMATCH", "Açık iş günü " + m_businessDate + ".");
    // Open checks of any business day block the close, not only those of the date being closed.
    for (const Json& check : m_checks) {
        if (str(check, "status") == "OPEN")
            throw HttpError(409, "OPEN_CHECKS_EXIST", "Açık adisyonlar kapatılmadan gün kapatılamaz.");
    }
    if (openShift())
        throw HttpError(409, "SHIFT_OPEN", "Açık kasa vardiyası kapatılmadan gün kapatılamaz.");
    Json closure = {{"id", id},
                    {"restaurantId", kRestaurantId},
                    {"hubId", kHubId},
                    {"businessDate", date},
                    {"closedAt", op.now},
                    {"closedByUserId", op.caller.staff.id},
                    {"summary", daySummary(date)},
                    {"fiscalZTotalKurus", fiscal},
                    {"version", 1}};
    m_dayClosures.push_back(closure);
    // Closing the day prints its report (Z) on the report printer, as the day-end screen promises.
    printOnBridge("DAY", dayReportPage(closure));
    // What happens from now on belongs to the next business day.
    m_businessDate =
        QDate::fromString(QString::fromStdString(date), QStringLiteral("yyyy-MM-dd")).addDays(1).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    return {{"dayClosures", Json::array({closure})}};
}

// Adds up a business day from its checks and shifts, selected by their stored businessDate and not
// by their time stamps. Sales come from CLOSED checks only.
Json Hub::daySummary(const std::string& businessDate) const
{
    qint64 checks = 0, voidedChecks = 0, guests = 0, voidedChecksKurus = 0, fiscalIssued = 0, notFiscal = 0, cashSales = 0, outsideShift = 0;
    std::map<std::string, qint64> sums;
    std::map<std::string, std::pair<qint64, qint64>> byMethod; // method -> count, amount
    std::map<std::string, std::pair<qint64, qint64>> byOrderType;
    std::map<qint64, std::array<qint64, 3>> vat;
    for (const Json& check : m_checks) {
        if (str(check, "businessDate") != businessDate)
            continue;
        const std::string status = str(check, "status");
        const Json& totals = check["totals"];
        // A voided check adds to its own count and amount and to nothing else, neither guests,
        // sales, VAT nor payments.
        if (status == "VOIDED") {
            ++voidedChecks;
            voidedChecksKurus += totals["totalKurus"].get<qint64>();
            continue;
        }
        // Leaves out open checks and merged ones, whose lines were handed to the target.
        if (status != "CLOSED")
            continue;
        ++checks;
        guests += check["guestCount"].get<qint64>();
        for (const char* key : {"grossKurus", "complimentaryKurus", "lineDiscountKurus", "checkDiscountKurus", "voidKurus", "totalKurus"}) {
            sums[key] += totals[key].get<qint64>();
        }
        auto& type = byOrderType[str(check, "orderType")];
        ++type.first;
        type.second += totals["totalKurus"].get<qint64>();
        for (const Json& group : totals["vat"]) {
            // One row per VAT rate across all checks, holding amount, VAT and base in that order;
            // the loop that builds the groups reads the same positions.
            auto& row = vat[group["ratePercent"].get<qint64>()];
            row[0] += group["amountKurus"].get<qint64>();
            row[1] += group["vatKurus"].get<qint64>();
            row[2] += group["baseKurus"].get<qint64>();
        }
        for (const Json& payment : check["payments"]) {
            if (!payment["void"].is_null())
                continue;
            // The conditional expressions below choose which counter receives this amount, so each
            // payment goes to exactly one of the two fiscal sums, and a cash payment also to one
            // of the two cash sums.
            const qint64 amount = payment["amountKurus"].get<qint64>();
            auto& method = byMethod[str(payment, "method")];
            ++method.first;
            method.second += amount;
            (payment.value("fiscalReceiptIssued", false) ? fiscalIssued : notFiscal) += amount;
            // Cash taken while no shift was open went into no drawer a shift counted: it stands
            // apart, outside the expected cash, never as a shortage of the counted drawers.
            if (str(payment, "method") == "CASH")
                (payment["shiftId"].is_null() ? outsideShift : cashSales) += amount;
        }
    }
    // The lists follow the order of their maps, by method and order type as text and by VAT rate
    // ascending, so the same data gives the same report.
    Json payments = Json::array();
    for (const auto& [method, row] : byMethod) {
        payments.push_back({{"method", method}, {"mealVoucherBrand", nullptr}, {"count", row.first}, {"amountKurus", row.second}});
    }
    Json types = Json::array();
    for (const auto& [orderType, row] : byOrderType) {
        types.push_back({{"orderType", orderType}, {"checkCount", row.first}, {"totalKurus", row.second}});
    }
    Json groups = Json::array();
    for (const auto& [rate, row] : vat) {
        groups.push_back({{"ratePercent", rate}, {"amountKurus", row[0]}, {"vatKurus", row[1]}, {"baseKurus", row[2]}});
    }
    qint64 opening = 0, payIn = 0, payOut = 0;
    Json counted = nullptr;
    for (const Json& shift : m_shifts) {
        if (str(shift, "businessDate") != businessDate)
            continue;
        opening += shift["openingCashKurus"].get<qint64>();
        for (const Json& movement : shift["movements"]) {
            (str(movement, "kind") == "PAY_IN" ? payIn : payOut) += movement["amountKurus"].get<qint64>();
        }
        // Stays null until some shift has been counted, which keeps "not counted" apart from a
        // count of 0. Several shifts add up: 149000 and 80000 give 229000.
        if (shift["countedCashKurus"].is_number_integer()) {
            counted = (counted.is_null() ? 0 : counted.get<qint64>()) + shift["countedCashKurus"].get<qint64>();
        }
    }
    // The day's drawers taken together, with the cash taken outside a shift left out. Openings of
    // 50000, sales of 120000, pay-ins of 10000 and pay-outs of 30000 make 150000.
    const qint64 expected = opening + cashSales + payIn - payOut;
    return {{"businessDate", businessDate},
            {"checkCount", checks},
            {"voidedCheckCount", voidedChecks},
            {"guestCount", guests},
            {"grossKurus", sums["grossKurus"]},
            {"complimentaryKurus", sums["complimentaryKurus"]},
            {"lineDiscountKurus", sums["lineDiscountKurus"]},
            {"checkDiscountKurus", sums["checkDiscountKurus"]},
            {"voidKurus", sums["voidKurus"]},
            {"voidedChecksKurus", voidedChecksKurus},
            {"totalKurus", sums["totalKurus"]},
            {"byPayment", payments},
            {"vat", groups},
            {"byOrderType", types},
            {"fiscalIssuedKurus", fiscalIssued},
            {"notFiscalKurus", notFiscal},
            {"cash",
             {{"openingKurus", opening},
              {"cashSalesKurus", cashSales},
              {"payInKurus", payIn},
              {"payOutKurus", payOut},
              {"expectedKurus", expected},
              {"countedKurus", counted},
              {"differenceKurus", counted.is_null() ? Json(nullptr) : Json(counted.get<qint64>() - expected)},
              {"outsideShiftKurus", outsideShift}}}};
}

} // namespace sandbox
