// The hub's reads and prints of the kitchen display, the cash screen and the day end: kitchen
// tickets per station (one fired batch of a check for one station), the shifts of a day, the
// day summary, the closed days, and the drawer, shift and day prints.

#include "hub.h"
#include "hub_payload.h"

#include <httplib.h>

#include <QDate>
#include <QDateTime>

#include <map>

namespace sandbox {

namespace {

// Works out to 900,000 ms. The LL suffix keeps the product in 64 bits, like the millisecond
// difference it is compared with.
constexpr qint64 kDoneWindowMs = 15LL * 60 * 1000;

// Null, non-string and unreadable times all become 0, which is 1970. Measured against the current
// time, such a value falls far outside kDoneWindowMs, so a line without a usable readyAt never
// counts as recently finished.
qint64 msOf(const Json& value)
{
    if (!value.is_string())
        return 0;
    const QDateTime at = QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs);
    return at.isValid() ? at.toMSecsSinceEpoch() : 0;
}

// A missing parameter becomes an empty string and fails the same date check as a malformed one, so
// both answer 400. The text itself is returned, not a QDate, because the callers compare it with
// stored businessDate strings.
std::string validDate(const httplib::Request& request, const char* name)
{
    const std::string date = request.has_param(name) ? request.get_param_value(name) : std::string();
    if (!QDate::fromString(QString::fromStdString(date), QStringLiteral("yyyy-MM-dd")).isValid()) {
        throw HttpError(400, "VALIDATION_ERROR", "İş günü tarihi okunamadı.");
    }
    return date;
}

// An empty body counts as an object without fields, leaving the missing field to the caller's
// requiredText.
Json bodyOf(const httplib::Request& request)
{
    if (request.body.empty())
        return Json::object();
    // With exceptions switched off, broken JSON comes back as a discarded value. The check below
    // turns that into a 400, as it does for valid JSON that is not an object, such as an array.
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        throw HttpError(400, "INVALID_BODY", "Gönderilen bilgi okunamadı.");
    return body;
}

} // namespace

// Groups the fired lines of the current business day's checks into tickets, then decides per
// ticket whether it is still shown. An empty stationId means every station. No lock is taken here,
// so m_checks must not change while it runs.
Json Hub::kitchenTickets(const std::string& stationId) const
{
    const qint64 now = nowMs();
    Json tickets = Json::array();
    for (const Json& check : m_checks) {
        if (str(check, "businessDate") != m_businessDate)
            continue;
        // One ticket per fired batch and station, in the order the lines were fired.
        std::vector<std::pair<std::string, std::string>> order;
        // The map is sorted by key and serves only for lookup; `order` keeps the sequence in which
        // keys first appeared. Lines of batch b2, then b1, come out as b2, b1, although the map
        // holds b1 first.
        std::map<std::pair<std::string, std::string>, Json> byTicket;
        for (const Json& line : check["lines"]) {
            if (str(line, "sendState") != "FIRED")
                continue;
            const std::string station = str(line, "stationId");
            if (station.empty() || (!stationId.empty() && station != stationId))
                continue;
            const auto key = std::make_pair(str(line, "fireBatchId"), station);
            // operator[] inserts a null value for a new key, so null marks the first line of a
            // ticket. That line also supplies the ticket's firedAt and course. Batch "b1" at
            // station "grill" gets the id "b1:grill".
            Json& ticket = byTicket[key];
            if (ticket.is_null()) {
                order.push_back(key);
                ticket = {{"id", key.first + ":" + station},           {"checkId", check["id"]},        {"checkNumber", check["number"]},
                          {"tableName", check["tableName"]},           {"areaName", check["areaName"]}, {"orderType", check["orderType"]},
                          {"waiterName", check["waiterName"]},         {"stationId", station},          {"firedAt", line["firedAt"]},
                          {"course", line.value("course", qint64(1))}, {"lines", Json::array()}};
            }
            Json options = Json::array();
            for (const Json& option : line["options"])
                options.push_back(option.value("name", std::string()));
            // Voided lines stay on the ticket with a flag, so the display can show what was
            // cancelled.
            ticket["lines"].push_back({{"lineId", line["id"]},
                                       {"name", line["name"]},
                                       {"quantity", line["quantity"]},
                                       {"options", options},
                                       {"note", line["note"]},
                                       {"kitchenStatus", line["kitchenStatus"]},
                                       {"voided", !line["void"].is_null()}});
        }
        for (const auto& key : order) {
            const Json& ticket = byTicket[key];
            // These flags ignore voided lines for `open` and `live`: one queued or preparing line
            // keeps the whole ticket up, whatever the state of the others.
            bool open = false, live = false, recent = false;
            for (const Json& line : ticket["lines"]) {
                if (line["voided"] == true)
                    continue;
                live = true;
                const std::string status = str(line, "kitchenStatus");
                if (status == "QUEUED" || status == "PREPARING")
                    open = true;
            }
            // A finished ticket stays for 15 minutes after its last line became ready.
            for (const Json& line : check["lines"]) {
                // The check's own lines are searched because the ticket's copies carry no readyAt.
                // One line inside the window is enough: with lines ready 20 and 5 minutes ago, the
                // ticket stays for about 10 more minutes.
                if (str(line, "fireBatchId") == key.first && str(line, "stationId") == key.second && str(line, "kitchenStatus") == "READY"
                    && now - msOf(line["readyAt"]) <= kDoneWindowMs) {
                    recent = true;
                }
            }
            // When every line is voided, neither `open` nor `live` can hold, so the ticket depends
            // on the check instead and disappears once that is no longer OPEN.
            const bool voidedTicket = !live && !ticket["lines"].empty();
            if (open || (live && recent) || (voidedTicket && str(check, "status") == "OPEN"))
                tickets.push_back(ticket);
        }
    }
    return tickets;
}

void Hub::installBackOfficeRoutes(const DeviceRoute& route)
{
    route("GET", "/hub/v1/kitchen", [this](const httplib::Request& request, const Caller&) {
        return kitchenTickets(request.has_param("stationId") ? request.get_param_value("stationId") : std::string());
    });
    route("GET", "/hub/v1/shifts", [this](const httplib::Request& request, const Caller&) {
        // The date is optional here: without it all shifts are listed, but one that is present and
        // unreadable is still refused.
        const std::string date = request.has_param("businessDate") ? validDate(request, "businessDate") : std::string();
        Json list = Json::array();
        for (const Json& shift : m_shifts) {
            if (date.empty() || str(shift, "businessDate") == date)
                list.push_back(shift);
        }
        return list;
    });
    route("GET", "/hub/v1/day-summary",
          [this](const httplib::Request& request, const Caller&) { return daySummary(validDate(request, "businessDate")); });
    route("GET", "/hub/v1/day-closures", [this](const httplib::Request&, const Caller&) {
        Json list = Json::array();
        // Walks backwards, so the closure stored last comes first.
        for (auto it = m_dayClosures.rbegin(); it != m_dayClosures.rend(); ++it)
            list.push_back(*it);
        return list;
    });
    // The drawer kick goes to the report printer when a drawer hangs on it; the shift and day
    // reports go to the report printer; all through the print bridge (hub_prints.cpp). Without a
    // printer to take them they are refused, not taken as jobs that can never print.
    route("POST", "/hub/v1/print/drawer", [this](const httplib::Request&, const Caller&) {
        const std::optional<Json> printer = reportPrinter();
        // The empty optional is tested first, so it is never dereferenced. A printer without a
        // "cashDrawer" entry counts as having no drawer.
        if (!printer || printer->value("cashDrawer", false) != true)
            throw HttpError(409, "CASH_DRAWER_NOT_SET", "Para çekmecesi bağlı bir fiş yazıcısı yok.");
        // ESC p: a pulse on the drawer's pin 2.
        return Json {{"jobId", submitPrint("DRAWER", *printer, QByteArray("\x1bp\x00\x19\xfa", 5))}};
    });
    const auto printed = [](const std::optional<std::string>& jobId) {
        if (!jobId)
            throw HttpError(409, "PRINTER_NOT_SET", "Raporu yazdıracak yazıcı yok. Ayarlar › Yazıcılar'dan bir yazıcı ekleyin.");
        return Json {{"jobId", *jobId}};
    };
    // `printed` is captured by value because the handler runs after this function has returned and
    // its locals are gone.
    route("POST", "/hub/v1/print/shift", [this, printed](const httplib::Request& request, const Caller&) {
        const std::string id = requiredText(bodyOf(request), "shiftId");
        for (const Json& shift : m_shifts) {
            if (str(shift, "id") == id)
                return printed(printOnBridge("SHIFT", shiftReportPage(shift)));
        }
        throw HttpError(404, "SHIFT_NOT_FOUND", "Kasa vardiyası bulunamadı.");
    });
    // The date's format is not checked here; text that matches no stored closure ends in the 404
    // below.
    route("POST", "/hub/v1/print/day", [this, printed](const httplib::Request& request, const Caller&) {
        const std::string date = requiredText(bodyOf(request), "businessDate");
        for (const Json& closure : m_dayClosures) {
            if (str(closure, "businessDate") == date)
                return printed(printOnBridge("DAY", dayReportPage(closure)));
        }
        throw HttpError(404, "BUSINESS_DAY_NOT_CLOSED", "Bu iş günü kapanmamış.");
    });
}

} // namespace sandbox
