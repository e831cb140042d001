// The cloud's customer accounts of the point of sale ("cari hesap"): the restaurant's list and
// adding or changing one account by its client-made id. Balances move with charges and
// collections, which this sandbox seeds but does not book.

#include "cloud.h"
#include "seed.h"

#include <httplib.h>

#include <QString>

namespace sandbox {

namespace {

Json accountJson(const std::string& id, const std::string& name, const Json& phone, qint64 charged, qint64 collected, bool archived,
                 const std::string& lastChargeAt)
{
    return {{"id", id},
            {"name", name},
            {"phone", phone},
            {"note", nullptr},
            {"archived", archived},
            {"registered", true},
            {"chargedKurus", charged},
            {"collectedKurus", collected},
            {"balanceKurus", charged - collected},
            {"lastChargeAt", lastChargeAt.empty() ? Json(nullptr) : Json(lastChargeAt)},
            {"lastCollectionAt", nullptr}};
}

} // namespace

void Cloud::installPosAccounts(httplib::Server& server)
{
    using A = Access;
    using W = Write;
    auto id = [](const Call& call, std::size_t index) { return call.request.matches[index].str(); };
    auto ownRestaurant = [](const std::string& restaurantId) {
        if (restaurantId != kRestaurantId) {
            throw HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.");
        }
    };
    {
        std::lock_guard lock(m_mutex);
        const std::string yesterday = isoAt(nowMs() - 26LL * 60 * 60 * 1000);
        m_posAccounts = {
            accountJson("acc-0001-ahmet", "Ahmet Yılmaz", "05321234567", 125000, 50000, false, yesterday),
            accountJson("acc-0002-ofis", "Kadıköy Emlak Ofisi", "02163450011", 342050, 342050, false, yesterday),
            accountJson("acc-0003-selin", "Selin Aksoy", nullptr, 0, 5000, false, ""),
            accountJson("acc-0004-eski", "Eski Müşteri (kapalı)", "05559876543", 10000, 10000, true, ""),
        };
    }

    route(server, "GET", R"(/pos/restaurants/([^/]+)/accounts)", A::signedIn, W::none, [this, id, ownRestaurant](Call& call) {
        ownRestaurant(id(call, 1));
        require(*call.caller, {"POS_PAYMENT", "CASH_SHIFT", "FINANCE_VIEW", "CUSTOMERS"});
        return Json{{"accounts", Json(m_posAccounts)}};
    });
    route(server, "PUT", R"(/pos/restaurants/([^/]+)/accounts/([^/]+))", A::signedIn, W::idempotent, [this, id, ownRestaurant](Call& call) {
        ownRestaurant(id(call, 1));
        require(*call.caller, {"POS_PAYMENT", "CASH_SHIFT", "CUSTOMERS"});
        const std::string accountId = id(call, 2);
        const QString name = QString::fromStdString(str(call.body, "name")).trimmed();
        if (accountId.empty() || accountId.size() > 64 || name.isEmpty() || name.size() > 60) {
            throw HttpError(400, "VALIDATION_ERROR", "Müşteri adı 1 ile 60 karakter arasında olmalı.");
        }
        const Json phone = call.body.contains("phone") && call.body["phone"].is_string() && !call.body["phone"].get<std::string>().empty()
            ? call.body["phone"]
            : Json(nullptr);
        if (phone.is_string() && phone.get<std::string>().size() > 20) {
            throw HttpError(400, "VALIDATION_ERROR", "Telefon en fazla 20 karakter olabilir.");
        }
        for (Json& account : m_posAccounts) {
            if (str(account, "id") == accountId) {
                account["name"] = name.toStdString();
                account["phone"] = phone;
                if (call.body.contains("note")) account["note"] = call.body["note"];
                if (call.body.contains("archived") && call.body["archived"].is_boolean()) account["archived"] = call.body["archived"];
                return account;
            }
        }
        Json created = accountJson(accountId, name.toStdString(), phone, 0, 0, false, "");
        if (call.body.contains("note") && call.body["note"].is_string()) created["note"] = call.body["note"];
        m_posAccounts.push_back(created);
        return created;
    });
}

} // namespace sandbox
