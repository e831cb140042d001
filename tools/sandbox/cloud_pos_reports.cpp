// The cloud copy of the point-of-sale sales report: any range of at most 62 business days, built
// from the seeded history and the checks the hub synced up (the cloud copy has no open checks),
// so the cloud and the hub count the same checks for the same day.

#include "cloud.h"
#include "pos_sales.h"
#include "seed.h"

#include <httplib.h>

namespace sandbox {

void Cloud::installPosReports(httplib::Server& server)
{
    // Not through route(): the hub's checks are read after the cloud's lock is released, as the
    // hub takes the cloud's lock while holding its own.
    static const std::string kReportPattern = R"(/pos/restaurants/([^/]+)/reports/sales)";
    noteServed("GET", kReportPattern);
    server.Get("(?:/v1)?" + kReportPattern, [this](const httplib::Request& request, httplib::Response& response) {
        try {
            PosChecksSource source;
            {
                std::lock_guard lock(m_mutex);
                const Caller caller = authenticate(request);
                admit(caller, "GET", kReportPattern, request, Json());
                ownRestaurant(request);
                source = m_posChecks;
            }
            const std::string from = request.has_param("from") ? request.get_param_value("from") : std::string();
            const std::string to = request.has_param("to") ? request.get_param_value("to") : from;
            const std::vector<std::string> dates = businessDatesOf(from, to);
            if (dates.empty())
                throw HttpError(400, "VALIDATION_ERROR", "Tarih aralığı okunamadı.");
            if (dates.size() > 62)
                throw HttpError(400, "VALIDATION_ERROR", "Tarih aralığı çok uzun.");
            std::vector<Json> checks;
            const qint64 now = nowMs();
            for (const std::string& date : dates) {
                std::vector<Json> day = seededDayChecks(date, now);
                checks.insert(checks.end(), std::make_move_iterator(day.begin()), std::make_move_iterator(day.end()));
            }
            if (source) {
                for (Json& check : source()) {
                    const std::string date = str(check, "businessDate");
                    const std::string status = str(check, "status");
                    if (date >= dates.front() && date <= dates.back() && (status == "CLOSED" || status == "VOIDED")) {
                        checks.push_back(std::move(check));
                    }
                }
            }
            const Json report = salesReportJson(from, to, checks, 0, 0, [](const std::string& userId) {
                for (const SeedStaff& staff : seedStaff()) {
                    if (staff.id == userId)
                        return staff.fullName;
                }
                return std::string();
            });
            response.status = 200;
            response.set_content(Json {{"data", report}}.dump(), "application/json");
        } catch (const HttpError& error) {
            response.status = error.status;
            response.set_content(errorBody(error).dump(), "application/json");
        }
    });
}

} // namespace sandbox
