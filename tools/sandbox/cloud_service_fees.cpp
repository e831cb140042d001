// The service-fee statement of the delivery center: for a period, the packages its couriers
// carried for the restaurant, priced by the one tariff the restaurant record carries, with
// returns, breakdowns by band, channel and day and the account with the center; and the
// statement's Excel file, prepared on request and served once under a random address. The
// packages are the statements' own orders (statement_figures.cpp), so this statement, the
// balance with the center and the orders themselves tell one story.

#include "cloud.h"
#include "seed.h"
#include "statement_figures.h"
#include "statement_workbooks.h"

#include <httplib.h>

#include <optional>

namespace sandbox {

namespace {

std::optional<std::string> param(const httplib::Request& request, const char* name)
{
    if (!request.has_param(name))
        return std::nullopt;
    return request.get_param_value(name);
}

std::optional<std::string> bodyText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

StatementRange feeRange(const std::string& period, const std::optional<std::string>& from, const std::optional<std::string>& to, qint64 now,
                        const QDate& firstDay)
{
    if (!knownPeriod(period))
        throw HttpError(400, "VALIDATION_ERROR", "Dönem tanınmadı.");
    return rangeOf(period, from, to, now, firstDay);
}

} // namespace

void Cloud::installServiceFees(httplib::Server& server)
{
    using W = Write;
    route(server, "GET", R"(/statements/restaurants/([^/]+)/service-fees)", W::none, [this](Call& call) {
        call.ownRestaurant();
        const qint64 now = nowMs();
        const StatementRange range = feeRange(param(call.request, "period").value_or("THIS_MONTH"), param(call.request, "from"),
                                              param(call.request, "to"), now, m_statements->firstDay);
        return serviceFeesOf(*m_statements, liveSales(), range, now);
    });
    // The browser fetches the prepared file by its unguessable address, without a session.
    serveOpenFile(server, R"(/statement-exports/([0-9a-f]+)\.xlsx)", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        const auto it = m_exports.find(request.matches[1].str());
        if (it == m_exports.end()) {
            response.status = 404;
            return;
        }
        response.set_header("Content-Disposition", "attachment; filename=\"hizmet-bedeli.xlsx\"");
        response.set_content(it->second, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });
}

// The service-fee statement's workbook, prepared for the browser to fetch; the statements'
// export route hands this kind here.
Json Cloud::serviceFeeExport(Call& call)
{
    if (str(call.body, "id") != kRestaurantId)
        throw HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.");
    if (str(call.body, "kind") != "RESTAURANT_FEES")
        throw HttpError(400, "EXPORT_KIND_UNSUPPORTED", "Bu rapor bu ortamda hazırlanamıyor.");
    const qint64 now = nowMs();
    const StatementRange range = feeRange(str(call.body, "period"), bodyText(call.body, "from"), bodyText(call.body, "to"), now,
                                          m_statements->firstDay);
    const std::string token = randomHex(16);
    m_exports[token] = serviceFeeWorkbook(serviceFeesOf(*m_statements, liveSales(), range, now), range).toStdString();
    return Json {{"path", "/statement-exports/" + token + ".xlsx"}};
}

} // namespace sandbox
