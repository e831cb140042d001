// The cloud's side of the hub administration: the restaurant's sync status (its active hub and
// the sync warnings), a registration ticket for setting up a hub on a restaurant computer, and
// a hosted hub. The sandbox's own hub is the active one and stays online, so a new hub is
// refused first with POS_HUB_ACTIVE_EXISTS and then, naming the hub to replace, with
// POS_HUB_REPLACE_CONFIRMATION_REQUIRED until the restaurant's name is typed.

#include "cloud.h"
#include "seed.h"

#include <httplib.h>

#include <QString>

namespace sandbox {

namespace {

Json activeHubJson(int hubPort)
{
    return {{"id", kHubId},
            {"name", "Sandbox Kasa"},
            {"epoch", 1},
            {"status", "ACTIVE"},
            {"platform", "linux"},
            {"version", "0.3.0"},
            {"lanAddresses", Json::array({{{"ip", "127.0.0.1"}, {"port", hubPort}}})},
            {"hostName", "localhost"},
            {"clockSuspect", false},
            {"lastSeenAt", nowIso()},
            {"online", true},
            {"lastSeq", nullptr},
            {"cloudAckedSeq", 0},
            {"pendingOps", 0},
            {"createdAt", isoAt(nowMs() - 90LL * 24 * 60 * 60 * 1000)},
            {"kind", "LAN"}};
}

std::string trimmed(const Json& body, const char* key)
{
    if (!body.is_object() || !body.contains(key) || !body[key].is_string())
        return {};
    return QString::fromStdString(body[key].get<std::string>()).trimmed().toStdString();
}

} // namespace

void Cloud::installHubAdmin(httplib::Server& server)
{
    using W = Write;
    // Read at each request (under the cloud's lock): the hub's port is known only once it listens,
    // after these routes are installed.
    auto hubPort = [this] { return m_options.hubPort; };
    // A new hub replaces the active one only when the request names it and, because it is still
    // online, carries the restaurant's name as typed confirmation.
    auto replacementAllowed = [hubPort](const Json& body) {
        const std::string replace = trimmed(body, "replaceHubId");
        if (replace.empty()) {
            throw HttpError(409, "POS_HUB_ACTIVE_EXISTS", "Bu restoranın etkin bir ana bilgisayarı var.", {{"activeHub", activeHubJson(hubPort())}});
        }
        if (replace != kHubId) {
            throw HttpError(409, "POS_HUB_ACTIVE_EXISTS", "Bu restoranın etkin ana bilgisayarı değişti.", {{"activeHub", activeHubJson(hubPort())}});
        }
        const std::string typed = trimmed(body, "confirmRestaurantName");
        if (typed.empty()) {
            throw HttpError(409, "POS_HUB_REPLACE_CONFIRMATION_REQUIRED", "Eski ana bilgisayarın işlemleri kaybolabilir; onay gerekiyor.",
                            {{"activeHub", activeHubJson(hubPort())}});
        }
        if (QString::fromStdString(typed).toLower() != QString::fromUtf8(kRestaurantName).toLower()) {
            throw HttpError(400, "POS_HUB_CONFIRMATION_MISMATCH", "Yazılan ad restoranın adıyla aynı değil.");
        }
    };

    route(server, "GET", R"(/pos/restaurants/([^/]+)/sync-status)", W::none, [this, hubPort](Call& call) {
        call.ownRestaurant();
        return Json {
            {"activeHub", activeHubJson(hubPort())},
            // A day and a bit old: an age of whole hours would read, beside the hub's last-seen
            // time, like a clock of another zone.
            {"anomalies",
             Json::array({{{"code", "STALE_EPOCH_WRITE"}, {"opId", "op-sbx-1"}, {"createdAt", isoAt(nowMs() - (26LL * 60 + 35) * 60 * 1000)}}})},
            {"lastOpReceivedAt", nowIso()}};
    });
    route(server, "POST", R"(/pos/restaurants/([^/]+)/hubs/registration-tickets)", W::idempotent, [this, replacementAllowed](Call& call) {
        call.ownRestaurant();
        for (const char* key : {"installId", "deviceId", "deviceName", "platform"}) {
            if (trimmed(call.body, key).empty()) {
                throw HttpError(400, "VALIDATION_ERROR", "Kurulum bilgileri eksik.");
            }
        }
        replacementAllowed(call.body);
        return Json {{"ticket", "sbx-rt-" + randomHex(16)}, {"expiresAt", isoAt(nowMs() + 10LL * 60 * 1000)}};
    });
    route(server, "POST", R"(/pos/restaurants/([^/]+)/hubs/hosted)", W::idempotent, [this, replacementAllowed, hubPort](Call& call) {
        call.ownRestaurant();
        replacementAllowed(call.body);
        // The sandbox keeps serving its one hub; the answer describes it as the hosted hub.
        Json hub = activeHubJson(hubPort());
        hub["kind"] = "HOSTED";
        hub["lanAddresses"] = Json::array();
        hub["publicUrl"] = "http://127.0.0.1:" + std::to_string(hubPort());
        return hub;
    });
}

// The hubs as the cloud lists them (the sandbox's own, online) and their pairing tickets.
void Cloud::installHubList(httplib::Server& server)
{
    using W = Write;
    route(server, "GET", R"(/pos/restaurants/([^/]+)/hubs)", W::none, [this](Call& call) {
        call.ownRestaurant();
        return Json::array({activeHubJson(m_options.hubPort)});
    });
    // The client asks for a pairing ticket with a plain request (no idempotency key): each call
    // issues a new single-use ticket.
    route(server, "POST", R"(/pos/restaurants/([^/]+)/hubs/([^/]+)/pair-tickets)", W::none, [this](Call& call) {
        call.ownRestaurant();
        if (call.id(2) != kHubId) {
            throw HttpError(404, "HUB_NOT_FOUND", "Aradığınız kayıt bulunamadı.");
        }
        const std::string deviceId = str(call.body, "deviceId");
        if (deviceId.empty() || str(call.body, "deviceName").empty()) {
            throw HttpError(400, "VALIDATION_ERROR", "Cihaz bilgileri eksik.");
        }
        const std::string ticket = "sbx-pt-" + randomHex(16);
        const qint64 expires = nowMs() + 5 * 60 * 1000;
        m_pairTickets[ticket] = {call.caller->staff.id, deviceId, expires};
        return Json {{"ticket", ticket}, {"expiresAt", isoAt(expires)}};
    });
}

} // namespace sandbox
