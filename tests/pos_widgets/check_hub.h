/*
 * Commands reach this code as JSON posted to one route of a fake HTTP server and are answered from
 * checks kept in memory. A body is recorded first. An opening command then makes a new check; for
 * other commands the named check is looked up, its expected version compared, and a branch chosen
 * by the command's type edits the JSON in place. Checks touched this way get a higher version and
 * fresh totals before copies go back in the reply. Tests can also read copies or change a check
 * directly, and one mutex guards both paths.
 */
#pragma once

// A small hub for the check screen's tests: it keeps checks, carries out the commands the check
// screen and the payment view send (adding, raising, sending and removing lines, moving lines and
// checks between tables, guests, payments with equal splits and items, voiding payments, closing,
// merging), refuses a close while lines are held and a stale expected version with the current
// check, and records every command it was sent.

#include "kit_support.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kit_test {

// Checks are kept as plain JSON, so a test can compare or alter single fields. The mutex is not
// recursive: a method that holds it must not call another that locks, and the private helpers rely
// on their caller to hold it where they touch members.
class CheckHub {
public:
    explicit CheckHub(testing_support::FakeHttpServer& server)
    {
        // The handler holds a bare pointer to this hub, so the hub has to outlive the last request
        // the server passes to it.
        server.on("POST", "/hub/v1/commands", [this](const testing_support::RecordedRequest& request) { return handle(request.json()); });
    }

    /// A check of the hub (also handed to the bootstrap).
    Json addCheck(const std::string& id, qint64 number, Json lines = Json::array(), const char* tableId = "t-5")
    {
        std::lock_guard lock(m_mutex);
        Json check = {{"id", id},
                      {"hubEpoch", 1},
                      {"version", 1},
                      {"status", "OPEN"},
                      {"number", number},
                      {"orderType", "DINE_IN"},
                      {"tableId", tableId},
                      {"tableName", "5"},
                      {"businessDate", "2025-03-05"},
                      {"guestCount", 0},
                      {"lines", std::move(lines)},
                      {"payments", Json::array()},
                      {"equalSplit", nullptr},
                      {"totals", Json::object()}};
        // The totals start as an empty object and are filled here, before the check is stored, so
        // the kept and the returned copy agree.
        recompute(check);
        m_checks.push_back(check);
        return check;
    }

    // Builds a line with the fields that the handler and recompute read later. A line starts with
    // no paid units and in course 1; callers overwrite those fields when they need something else.
    static Json line(const std::string& id, const std::string& productId, const std::string& name, qint64 unit, qint64 quantity,
                     const char* sendState = "UNSENT")
    {
        return Json {
            {"id", id},    {"productId", productId}, {"name", name}, {"unitPriceKurus", unit}, {"quantity", quantity}, {"sendState", sendState},
            {"course", 1}, {"paidQuantity", 0}};
    }

    [[nodiscard]] std::vector<Json> commands() const
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    [[nodiscard]] std::vector<Json> commandsOf(const std::string& type) const
    {
        std::vector<Json> out;
        // commands() takes the lock itself and hands back a copy, so this method must not lock as
        // well. The loop keeps that copy alive until it ends.
        for (const Json& command : commands()) {
            if (command.value("type", std::string()) == type)
                out.push_back(command);
        }
        return out;
    }
    // The result is a copy and does not follow later commands. An unknown id gives a null JSON
    // value rather than an error.
    [[nodiscard]] Json check(const std::string& id) const
    {
        std::lock_guard lock(m_mutex);
        for (const Json& c : m_checks) {
            if (c["id"] == id)
                return c;
        }
        return Json();
    }
    /// Changes a check as another device would (its version goes up).
    void touch(const std::string& id, const std::function<void(Json&)>& change)
    {
        std::lock_guard lock(m_mutex);
        for (Json& c : m_checks) {
            if (c["id"] == id) {
                // The callback runs under the lock, so it must not call back into the hub. The
                // version rises after it, from 1 to 2 on a fresh check, and a command that still
                // expects 1 is then refused with a 409.
                change(c);
                c["version"] = c["version"].get<qint64>() + 1;
                recompute(c);
            }
        }
    }
    /// The names of the tables a check may move to, by table id.
    std::map<std::string, std::string> tableNames = {{"t-5", "5"}, {"t-9", "9"}};
    // Name and unit price by product id. A command that adds lines sends just the product id, so a
    // product has to be listed here for its new line to get a name and a price.
    std::map<std::string, std::pair<std::string, qint64>> menu = {
        {"p-ayran", {"Ayran", 2500}}, {"p-cay", {"Çay", 1500}}, {"p-kofte", {"Izgara Köfte", 24000}}};

private:
    // Derives the money fields from the lines and payments, so it has to run after either changes.
    // Two çay at 1500 and one ayran at 2500 give a gross of 5500; a payment of 2000 leaves a
    // balance of 3500.
    static void recompute(Json& check)
    {
        qint64 gross = 0;
        for (Json& line : check["lines"]) {
            const qint64 amount = line.value("unitPriceKurus", qint64(0)) * line.value("quantity", qint64(0));
            // The field counts when it holds an object; a null does not. Such a line still shows
            // its full gross, but its net is 0 and it adds nothing to the check's total.
            const bool complimentary = line.contains("complimentary") && line["complimentary"].is_object();
            line["grossKurus"] = amount;
            line["netKurus"] = complimentary ? 0 : amount;
            if (complimentary)
                continue;
            // A voided line keeps its own amounts and is left out of the sum.
            if (!line.contains("void") || line["void"].is_null())
                gross += amount;
        }
        qint64 paid = 0;
        for (const Json& payment : check["payments"]) {
            if (!payment.contains("void") || payment["void"].is_null())
                paid += payment.value("amountKurus", qint64(0));
        }
        check["totals"] = Json {{"grossKurus", gross}, {"totalKurus", gross}, {"paidKurus", paid}, {"balanceKurus", gross - paid}};
    }

    // Call with the lock held. The pointer leads into m_checks, so edits through it change the
    // stored check; it is null for an unknown id.
    Json* find(const std::string& id)
    {
        for (Json& c : m_checks) {
            if (c["id"] == id)
                return &c;
        }
        return nullptr;
    }

    testing_support::FakeResponse handle(const Json& body)
    {
        std::lock_guard lock(m_mutex);
        // Recording comes before any refusal, so a command answered with 404 or 409 shows up in
        // commands() too.
        m_commands.push_back(body);
        const std::string type = body.value("type", std::string());
        const Json& payload = body["payload"];
        if (type == "CHECK_OPENED") {
            // The number follows from how many checks are kept: with two already there, the new
            // one is 42. It returns at version 1, before the common version step at the end.
            Json check = {{"id", payload["checkId"]},
                          {"hubEpoch", 1},
                          {"version", 1},
                          {"status", "OPEN"},
                          {"number", 40 + qint64(m_checks.size())},
                          {"orderType", payload["orderType"]},
                          {"tableId", payload.value("tableId", Json())},
                          {"tableName", "5"},
                          {"label", payload.value("label", Json())},
                          {"businessDate", "2025-03-05"},
                          {"guestCount", payload.value("guestCount", 0)},
                          {"lines", Json::array()},
                          {"payments", Json::array()},
                          {"totals", Json::object()}};
            recompute(check);
            m_checks.push_back(check);
            return reply({check});
        }
        Json* check = find(payload.value("checkId", std::string()));
        if (!check)
            return testing_support::FakeResponse::json(Json {{"code", "CHECK_NOT_FOUND"}, {"message", "Adisyon bulunamadı."}}, 404);
        const Json expected = body.value("expectedVersion", Json());
        // A missing or null expected version skips the comparison. The refusal happens before any
        // edit and carries the current check, from which the sender can bring its copy up to date.
        if (!expected.is_null() && expected.get<qint64>() != (*check)["version"].get<qint64>()) {
            return testing_support::FakeResponse::json(
                Json {{"code", "CHECK_VERSION_CONFLICT"}, {"message", "Adisyon başka bir cihazda değişti."}, {"check", *check}}, 409);
        }
        // Whatever is listed here gets a new version, fresh totals and a place in the reply. The
        // named check comes first; moving and merging append their target.
        std::vector<Json*> changed {check};
        if (type == "CHECK_LINES_ADDED") {
            for (const Json& input : payload["lines"]) {
                const auto product = menu[input["productId"].get<std::string>()];
                Json newLine = line(input["lineId"].get<std::string>(), input["productId"].get<std::string>(), product.first, product.second,
                                    input["quantity"].get<qint64>(), input.value("hold", false) ? "HELD" : "UNSENT");
                newLine["course"] = input.value("course", 1);
                (*check)["lines"].push_back(newLine);
            }
        } else if (type == "CHECK_LINE_UPDATED") {
            for (Json& l : (*check)["lines"]) {
                if (l["id"] == payload["lineId"] && payload.contains("quantity") && !payload["quantity"].is_null())
                    l["quantity"] = payload["quantity"];
            }
        } else if (type == "CHECK_LINES_FIRED") {
            // Without line ids, the unsent lines go out and held ones stay back. With ids, exactly
            // the named lines go out, whatever their state, which is how a held course is sent.
            const bool all = !payload.contains("lineIds") || payload["lineIds"].is_null();
            for (Json& l : (*check)["lines"]) {
                bool wanted = all && l["sendState"] == "UNSENT";
                if (!all) {
                    for (const Json& id : payload["lineIds"])
                        wanted = wanted || id == l["id"];
                }
                if (wanted) {
                    l["sendState"] = "FIRED";
                    l["kitchenStatus"] = "QUEUED";
                }
            }
        } else if (type == "CHECK_DETAILS_UPDATED") {
            if (payload.contains("guestCount"))
                (*check)["guestCount"] = payload["guestCount"];
        } else if (type == "CHECK_PAYMENT_ADDED") {
            const Json allocation = payload.value("allocation", Json {{"kind", "FULL"}});
            if (allocation.value("kind", std::string()) == "EQUAL") {
                const qint64 parts = allocation.value("parts", qint64(2));
                Json split = (*check)["equalSplit"];
                // The count of paid parts goes on only while the number of parts stays the same.
                // Two payments with 3 parts give 1 and then 2 paid parts; a next one with 4 parts
                // starts again at 1.
                qint64 paidParts = split.is_object() && split.value("parts", qint64(0)) == parts ? split.value("paidParts", qint64(0)) : 0;
                (*check)["equalSplit"] = Json {{"id", "split-1"}, {"parts", parts}, {"paidParts", paidParts + 1}};
            }
            if (allocation.value("kind", std::string()) == "ITEMS") {
                // Paying for items marks units on their lines: 2 of 3 çay take paidQuantity from 0
                // to 2.
                for (const Json& item : allocation["items"]) {
                    for (Json& l : (*check)["lines"]) {
                        if (l["id"] == item["lineId"])
                            l["paidQuantity"] = l.value("paidQuantity", qint64(0)) + item["quantity"].get<qint64>();
                    }
                }
            }
            Json payment = {{"id", payload["paymentId"]},
                            {"method", payload["method"]},
                            {"amountKurus", payload["amountKurus"]},
                            {"tenderedKurus", payload.value("tenderedKurus", Json())},
                            {"allocation", allocation},
                            {"createdAt", "2025-03-05T10:00:00.000Z"},
                            {"createdByUserId", "user-1"}};
            (*check)["payments"].push_back(payment);
        } else if (type == "CHECK_PAYMENT_VOIDED") {
            // The payment is marked and stays in the list; the recompute at the end then drops it
            // from the paid sum.
            for (Json& payment : (*check)["payments"]) {
                if (payment["id"] == payload["paymentId"])
                    payment["void"] = Json {{"at", "2025-03-05T10:05:00.000Z"}, {"byUserId", "user-1"}, {"reason", payload["reason"]}};
            }
        } else if (type == "CHECK_LINES_REMOVED") {
            Json kept = Json::array();
            for (const Json& l : (*check)["lines"]) {
                bool removed = false;
                for (const Json& id : payload["lineIds"])
                    removed = removed || id == l["id"];
                if (!removed)
                    kept.push_back(l);
            }
            (*check)["lines"] = kept;
        } else if (type == "CHECK_TABLE_CHANGED") {
            // A missing table id and an explicit null both take the check off its table. An id
            // that tableNames lacks leaves the name null.
            const Json tableId = payload.value("tableId", Json());
            (*check)["tableId"] = tableId;
            (*check)["tableName"] = tableId.is_string() && tableNames.count(tableId.get<std::string>()) ? Json(tableNames[tableId.get<std::string>()])
                                                                                                        : Json();
        } else if (type == "CHECK_LINES_MOVED") {
            Json* target = find(payload.value("targetCheckId", std::string()));
            if (!target) {
                const Json create = payload.value("createTarget", Json());
                if (!create.is_object())
                    return testing_support::FakeResponse::json(Json {{"code", "CHECK_NOT_FOUND"}, {"message", "Adisyon bulunamadı."}}, 404);
                // Version 0 is deliberate: the common step at the end raises it, so the new check
                // goes out at version 1.
                Json fresh = {{"id", payload["targetCheckId"]},
                              {"hubEpoch", 1},
                              {"version", 0},
                              {"status", "OPEN"},
                              {"number", 40 + qint64(m_checks.size())},
                              {"orderType", create["orderType"]},
                              {"tableId", create.value("tableId", Json())},
                              {"tableName", (*check)["tableName"]},
                              {"businessDate", "2025-03-05"},
                              {"guestCount", create.value("guestCount", 0)},
                              {"lines", Json::array()},
                              {"payments", Json::array()},
                              {"totals", Json::object()}};
                m_checks.push_back(fresh);
                // Adding at the end of a deque leaves references to its elements valid, so the
                // pointer already held in the changed list still points to the source check.
                check = find(payload.value("checkId", std::string()));
                target = &m_checks.back();
            } else {
                // An existing target has its own expected version. It is compared before any line
                // moves, so a refusal leaves both checks as they were.
                const Json expectedTarget = body.value("targetExpectedVersion", Json());
                if (!expectedTarget.is_null() && expectedTarget.get<qint64>() != (*target)["version"].get<qint64>()) {
                    return testing_support::FakeResponse::json(
                        Json {{"code", "CHECK_VERSION_CONFLICT"}, {"message", "Adisyon başka bir cihazda değişti."}, {"check", *target}}, 409);
                }
            }
            for (const Json& moved : payload["lines"]) {
                for (Json& l : (*check)["lines"]) {
                    if (l["id"] != moved["lineId"])
                        continue;
                    // Moving 2 of 3 çay puts a copy with the new id and quantity 2 on the target
                    // and leaves 1 on the source line.
                    const qint64 quantity = moved["quantity"].get<qint64>();
                    Json copy = l;
                    copy["id"] = moved["newLineId"];
                    copy["quantity"] = quantity;
                    (*target)["lines"].push_back(copy);
                    l["quantity"] = l["quantity"].get<qint64>() - quantity;
                }
            }
            // Lines that were moved whole are now at quantity 0 and are dropped; the others keep
            // their order.
            Json kept = Json::array();
            for (const Json& l : (*check)["lines"]) {
                if (l["quantity"].get<qint64>() > 0)
                    kept.push_back(l);
            }
            (*check)["lines"] = kept;
            changed.push_back(target);
        } else if (type == "CHECK_CLOSED") {
            for (const Json& l : (*check)["lines"]) {
                // A held line that was voided does not block closing.
                if ((!l.contains("void") || l["void"].is_null()) && l["sendState"] == "HELD") {
                    return testing_support::FakeResponse::json(
                        Json {{"code", "CHECK_HAS_HELD_LINES"},
                              {"message", "Adisyonda bekletilen ürünler var. Kapatmadan önce mutfağa gönderin ya da silin."}},
                        409);
                }
            }
            (*check)["status"] = "CLOSED";
        } else if (type == "CHECK_MERGED") {
            Json* target = find(payload.value("targetCheckId", std::string()));
            if (!target)
                return testing_support::FakeResponse::json(Json {{"code", "CHECK_NOT_FOUND"}}, 404);
            // The lines keep their ids on the target. The emptied source stays in the hub, marked
            // as merged, and goes back in the reply together with the target.
            for (const Json& l : (*check)["lines"])
                (*target)["lines"].push_back(l);
            (*check)["lines"] = Json::array();
            (*check)["status"] = "MERGED";
            (*check)["mergedIntoCheckId"] = payload["targetCheckId"];
            changed.push_back(target);
        }
        Json checks = Json::array();
        // Version and totals are set before the copy is taken, so the reply shows the state after
        // the command.
        for (Json* c : changed) {
            (*c)["version"] = (*c)["version"].get<qint64>() + 1;
            recompute(*c);
            checks.push_back(*c);
        }
        return reply(checks);
    }

    // Call with the lock held, since it advances the shared counter. The first reply carries 21.
    testing_support::FakeResponse reply(Json checks)
    {
        return testing_support::FakeResponse::json(Json {{"seq", ++m_seq}, {"checks", std::move(checks)}});
    }

    mutable std::mutex m_mutex;
    // A deque, because pointers from find must survive a check being added at the end while a
    // command is carried out.
    std::deque<Json> m_checks;
    std::vector<Json> m_commands;
    qint64 m_seq = 20;
};

} // namespace kit_test
