// The hub's live sales report of one business day: the seeded checks of the day up to now and
// the checks this hub closed or voided, with its open checks counted apart.

#include "hub.h"
#include "pos_sales.h"

#include <httplib.h>

#include <QDate>

namespace sandbox {

void Hub::installReportRoutes(const DeviceRoute& route)
{
    route("GET", "/hub/v1/reports/sales", [this](const httplib::Request& request, const Caller&) {
        const std::string date = request.has_param("businessDate") ? request.get_param_value("businessDate") : m_businessDate;
        if (!QDate::fromString(QString::fromStdString(date), QStringLiteral("yyyy-MM-dd")).isValid()) {
            throw HttpError(400, "VALIDATION_ERROR", "İş günü okunamadı.");
        }
        std::vector<Json> checks = seededDayChecks(date, nowMs());
        qint64 openCount = 0;
        qint64 openTotal = 0;
        for (const Json& check : m_checks) {
            if (str(check, "businessDate") != date)
                continue;
            if (str(check, "status") == "OPEN") {
                ++openCount;
                openTotal += check["totals"].value("totalKurus", qint64(0));
                continue;
            }
            checks.push_back(check);
        }
        return salesReportJson(date, date, checks, openCount, openTotal, [this](const std::string& userId) {
            const std::optional<SeedStaff> staff = m_cloud.staffMember(userId);
            return staff ? staff->fullName : std::string();
        });
    });
}

} // namespace sandbox
