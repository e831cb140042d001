// The hub's answers to the point-of-sale screen kit: the best sellers of a business day for the
// product picker's quick row, and the retry of a failed print job.

#include "hub.h"

#include <httplib.h>

#include <algorithm>
#include <map>

namespace sandbox {

// Adds up the lines of the day's checks per product id, then ranks the sums and cuts the list at
// `limit`. Only "VOIDED" checks are left out, so a check that is still open already counts.
Json Hub::topProducts(const std::string& businessDate, int limit) const
{
    struct Sold {
        std::string name;
        qint64 quantity = 0;
    };
    std::map<std::string, Sold> sold;
    for (const Json& check : m_checks) {
        if (str(check, "businessDate") != businessDate || str(check, "status") == "VOIDED")
            continue;
        for (const Json& line : check.value("lines", Json::array())) {
            // A missing or null "void" marks a line that stands; any other value takes it out of
            // the sum.
            if (!line.value("void", Json()).is_null())
                continue;
            Sold& entry = sold[str(line, "productId")];
            // The name is overwritten each time, so the last line read names the product.
            entry.name = str(line, "name");
            entry.quantity += line.value("quantity", qint64(0));
        }
    }
    // The map hands the products over in id order, and the stable sort keeps that order where
    // quantity and name are both equal.
    std::vector<std::pair<std::string, Sold>> ranked(sold.begin(), sold.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second.quantity != b.second.quantity ? a.second.quantity > b.second.quantity : a.second.name < b.second.name;
    });
    Json items = Json::array();
    for (const auto& [productId, entry] : ranked) {
        // The limit is held against the items written, so a skipped entry without a product id
        // takes no place.
        if (int(items.size()) >= limit)
            break;
        if (productId.empty())
            continue;
        items.push_back({{"productId", productId}, {"name", entry.name}, {"quantity", entry.quantity}});
    }
    return {{"businessDate", businessDate}, {"items", items}};
}

void Hub::installKitRoutes(const DeviceRoute& route)
{
    route("GET", "/hub/v1/reports/top-products", [this](const httplib::Request& request, const Caller&) {
        const std::string date = request.has_param("businessDate") ? request.get_param_value("businessDate") : m_businessDate;
        int limit = 8;
        if (request.has_param("limit")) {
            // atoi gives 0 for text that is no number, which the range check then refuses.
            limit = std::atoi(request.get_param_value("limit").c_str());
            if (limit < 1 || limit > 50)
                throw HttpError(400, "VALIDATION_ERROR", "Liste sınırı 1 ile 50 arasında olmalı.");
        }
        return topProducts(date, limit);
    });
    // A retried job goes to the bridge again under a new id (hub_prints.cpp).
    route("POST", R"(/hub/v1/print-jobs/([^/]+)/retry)", [this](const httplib::Request& request, const Caller&) {
        return Json {{"jobId", retryPrint(request.matches[1].str())}};
    });
}

} // namespace sandbox
