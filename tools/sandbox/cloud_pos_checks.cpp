// The cloud copy of the point-of-sale checks. The hub syncs every check to the cloud, so the
// copy answers from the hub stand-in's own checks; the program reads it while the hub is away
// (the read-only table plan). Pages follow the opening order; the cursor is the id of the last
// check of the page before.

#include "cloud.h"

#include "base/json.h"

#include <httplib.h>

#include <QString>

#include <algorithm>

namespace sandbox {

namespace {

constexpr int kDefaultLimit = 200;
constexpr int kMaxLimit = 500;

std::string param(const httplib::Request& request, const char* name)
{
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

int limitOf(const httplib::Request& request)
{
    const std::string text = param(request, "limit");
    if (text.empty())
        return kDefaultLimit;
    const auto parsed = core::parseWholeNumber(QString::fromStdString(text));
    if (!parsed || *parsed < 1)
        throw HttpError(400, "VALIDATION_ERROR", "Sayfa bilgisi hatalı: limit.");
    return static_cast<int>(std::min<qint64>(*parsed, kMaxLimit));
}

/// The checks after the cursor that pass the query's filters, one page of them, and the next cursor.
Json checkPage(const std::vector<Json>& checks, const httplib::Request& request)
{
    const std::string status = param(request, "status");
    const std::string businessDate = param(request, "businessDate");
    const std::string from = param(request, "from");
    const std::string to = param(request, "to");
    const std::string after = param(request, "after");
    const int limit = limitOf(request);

    std::size_t start = 0;
    if (!after.empty()) {
        const auto cursor = std::find_if(checks.begin(), checks.end(), [&](const Json& check) { return str(check, "id") == after; });
        if (cursor == checks.end())
            throw HttpError(400, "VALIDATION_ERROR", "Sayfa bilgisi hatalı: after.");
        start = static_cast<std::size_t>(cursor - checks.begin()) + 1;
    }
    auto passes = [&](const Json& check) {
        const std::string date = str(check, "businessDate");
        return (status.empty() || str(check, "status") == status) && (businessDate.empty() || date == businessDate) && (from.empty() || date >= from)
               && (to.empty() || date <= to);
    };
    Json items = Json::array();
    Json next = nullptr;
    for (std::size_t i = start; i < checks.size(); ++i) {
        if (!passes(checks[i]))
            continue;
        if (static_cast<int>(items.size()) == limit) {
            next = str(items.back(), "id");
            break;
        }
        items.push_back(checks[i]);
    }
    return {{"items", std::move(items)}, {"next", std::move(next)}};
}

} // namespace

void Cloud::setPosChecksSource(PosChecksSource source)
{
    std::lock_guard lock(m_mutex);
    m_posChecks = std::move(source);
}

void Cloud::installPosChecks(httplib::Server& server)
{
    // Not through route(): the hub's lock is taken after the cloud's is released, as the hub
    // takes the cloud's lock while holding its own.
    static const std::string kChecksPattern = R"(/pos/restaurants/([^/]+)/checks)";
    noteServed("GET", kChecksPattern);
    server.Get("(?:/v1)?" + kChecksPattern, [this](const httplib::Request& request, httplib::Response& response) {
        try {
            PosChecksSource source;
            {
                std::lock_guard lock(m_mutex);
                const Caller caller = authenticate(request);
                admit(caller, "GET", kChecksPattern, request, Json());
                ownRestaurant(request);
                source = m_posChecks;
            }
            const std::vector<Json> checks = source ? source() : std::vector<Json>();
            response.status = 200;
            response.set_content(Json {{"data", checkPage(checks, request)}}.dump(), "application/json");
        } catch (const HttpError& error) {
            response.status = error.status;
            response.set_content(errorBody(error).dump(), "application/json");
        }
    });
}

} // namespace sandbox
