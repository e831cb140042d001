// The cloud copy of the point-of-sale sales report: any range of at most 31 business days,
// built from the seeded history (the cloud copy has no open checks).

#include "cloud.h"
#include "pos_sales.h"
#include "seed.h"

#include <httplib.h>

namespace sandbox {

void Cloud::installPosReports(httplib::Server& server)
{
    route(server, "GET", R"(/pos/restaurants/([^/]+)/reports/sales)", Access::signedIn, Write::none, [this](Call& call) {
        if (call.request.matches[1].str() != kRestaurantId) throw HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.");
        require(*call.caller, {"REPORTS_VIEW", "FINANCE_VIEW"});
        const std::string from = call.request.has_param("from") ? call.request.get_param_value("from") : std::string();
        const std::string to = call.request.has_param("to") ? call.request.get_param_value("to") : from;
        const std::vector<std::string> dates = businessDatesOf(from, to);
        if (dates.empty()) throw HttpError(400, "VALIDATION_ERROR", "Tarih aralığı okunamadı.");
        if (dates.size() > 62) throw HttpError(400, "VALIDATION_ERROR", "Tarih aralığı çok uzun.");
        std::vector<Json> checks;
        const qint64 now = nowMs();
        for (const std::string& date : dates) {
            std::vector<Json> day = seededDayChecks(date, now);
            checks.insert(checks.end(), std::make_move_iterator(day.begin()), std::make_move_iterator(day.end()));
        }
        return salesReportJson(from, to, checks, 0, 0, [](const std::string& userId) {
            for (const SeedStaff& staff : seedStaff()) {
                if (staff.id == userId) return staff.fullName;
            }
            return std::string();
        });
    });
}

} // namespace sandbox
