// The restaurant's own settings (profile, delivery, marketplace auto-accept, receipts), the
// account deletion request and the receipt print failures a desktop reports.

#include "cloud.h"

#include <httplib.h>

#include <QString>

namespace sandbox {

// Registers the writes that change the restaurant's record and two that only add to a list. The
// settings handlers work on the one record in m_restaurants[0] through a reference, under the lock
// route holds, and return the whole record. Each checks its input before the first assignment, so
// a refused request changes nothing, and sets updatedAt last. That time serves as the record's
// version: profile, delivery and receipt writes must send the one they last saw. Deletion requests
// and print failures leave the record alone.
void Cloud::installRestaurantSettings(httplib::Server& server)
{
    using W = Write;
    // Both writes carry the record's time they were made against; a newer record refuses them.
    const auto checkVersion = [](const Call& call, const Json& restaurant) {
        // A missing expectedUpdatedAt is answered like an old one, with 409. The two are compared
        // as JSON values, so the client has to send back the text exactly as it received it.
        if (!call.body.contains("expectedUpdatedAt") || call.body["expectedUpdatedAt"] != restaurant["updatedAt"]) {
            throw HttpError(409, "RESTAURANT_VERSION_CONFLICT", "Ayarlar başka bir yerde değişti. Sayfayı yenileyip tekrar deneyin.");
        }
    };
    route(server, "PATCH", R"(/restaurants/([^/]+)/profile)", W::idempotent, [this, checkVersion](Call& call) {
        call.ownRestaurant();
        Json& restaurant = m_restaurants[0];
        checkVersion(call, restaurant);
        const QString name = QString::fromStdString(str(call.body, "name")).trimmed();
        // Measured after trimming, so a single letter surrounded by spaces has size 1 and is
        // refused.
        if (name.size() < 2 || name.size() > 160) {
            throw HttpError(400, "VALIDATION_ERROR", "Restoran adı 2-160 karakter olmalı.");
        }
        // The phone is optional: without the key the stored number stays as it is.
        if (call.body.contains("phone")) {
            const std::string phone = QString::fromStdString(str(call.body, "phone")).trimmed().toStdString();
            if (phone.size() < 7 || phone.size() > 24) {
                throw HttpError(400, "VALIDATION_ERROR", "Telefon numarası geçersiz.");
            }
            restaurant["phone"] = phone;
        }
        restaurant["name"] = name.toStdString();
        // This makes the previous version stale. The next write has to carry the time found in
        // this answer.
        restaurant["updatedAt"] = nowIso();
        return restaurant;
    });
    route(server, "PATCH", R"(/restaurants/([^/]+)/delivery-settings)", W::idempotent, [this, checkVersion](Call& call) {
        call.ownRestaurant();
        Json& restaurant = m_restaurants[0];
        checkVersion(call, restaurant);
        // Only a JSON boolean passes; the text "true" is refused. The check also guarantees that
        // the stored field keeps its type.
        if (!call.body.contains("returnUndeliverableToRestaurant") || !call.body["returnUndeliverableToRestaurant"].is_boolean()) {
            throw HttpError(400, "VALIDATION_ERROR", "Ayar değeri geçersiz.");
        }
        restaurant["returnUndeliverableToRestaurant"] = call.body["returnUndeliverableToRestaurant"];
        restaurant["updatedAt"] = nowIso();
        return restaurant;
    });

    // The home strip's "Oto Onay" light: whether marketplace orders are accepted without a tap.
    route(server, "PATCH", R"(/restaurants/([^/]+)/marketplace-auto-accept)", W::idempotent, [this](Call& call) {
        // No expectedUpdatedAt is asked for here, so of two switches the later one stands. The
        // write still moves updatedAt, and a settings form loaded before it will get a conflict
        // when saved.
        call.ownRestaurant();
        if (!call.body.contains("enabled") || !call.body["enabled"].is_boolean()) {
            throw HttpError(400, "VALIDATION_ERROR", "Ayar değeri geçersiz.");
        }
        Json& restaurant = m_restaurants[0];
        restaurant["marketplaceAutoAccept"] = call.body["enabled"];
        restaurant["updatedAt"] = nowIso();
        return restaurant;
    });
    // An owner's request to delete the account is only recorded: a person at the service reviews it.
    route(server, "POST", "/account/deletion-requests", W::idempotent, [this](Call& call) {
        // Only the JSON value true confirms; "true" as text or the number 1 does not.
        if (!call.body.contains("confirmed") || call.body["confirmed"] != true) {
            throw HttpError(400, "VALIDATION_ERROR", "Silme isteği onaylanmadı.");
        }
        // The entry takes its user from the session, not from the body. A second request under a
        // new idempotency key adds a second entry.
        Json request = {{"id", newUuid()}, {"userId", call.caller->staff.id}, {"status", "PENDING"}, {"createdAt", nowIso()}};
        m_deletionRequests.push_back(request);
        return request;
    });

    // --- Receipts ---------------------------------------------------------------------------------------
    route(server, "PATCH", R"(/restaurants/([^/]+)/receipt-settings)", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        Json& restaurant = m_restaurants[0];
        if (!call.body.contains("expectedUpdatedAt") || call.body["expectedUpdatedAt"] != restaurant["updatedAt"]) {
            throw HttpError(409, "RESTAURANT_VERSION_CONFLICT", "Ayarlar başka bir yerde değişti. Sayfayı yenileyip tekrar deneyin.");
        }
        // The changes are made on a copy. A later check may still refuse the request after some
        // keys were set, and the stored settings must then stay untouched.
        Json settings = restaurant.value("receiptSettings", Json::object());
        int changes = 0;
        for (const char* key : {"autoPrint", "showTiming", "showDistance"}) {
            if (call.body.contains(key)) {
                if (!call.body[key].is_boolean()) {
                    throw HttpError(400, "VALIDATION_ERROR", "Ayar değeri geçersiz.");
                }
                settings[key] = call.body[key];
                ++changes;
            }
        }
        if (call.body.contains("header")) {
            const std::string header = str(call.body, "header");
            if (header != "RESTAURANT_NAME" && header != "PLATFORM_NAME") {
                throw HttpError(400, "VALIDATION_ERROR", "Fiş başlığı geçersiz.");
            }
            settings["header"] = header;
            ++changes;
        }
        if (call.body.contains("copies")) {
            settings["copies"] = wholeNumber(call.body, "copies", 1, 3);
            ++changes;
        }
        // Counts the known keys that were sent, not the values that differ. {"copies": 2} gives 1
        // and passes even if 2 is already stored; {"copies": 2, "autoPrint": true} gives 2 and an
        // empty body 0, and both are refused.
        if (changes != 1) {
            throw HttpError(400, "VALIDATION_ERROR", "Her istekte tek bir fiş ayarı değiştirilebilir.");
        }
        restaurant["receiptSettings"] = settings;
        restaurant["updatedAt"] = nowIso();
        return restaurant;
    });
    // Print failures are kept so that a tester can read what a desktop reported.
    route(server, "POST", R"(/restaurants/([^/]+)/receipt-print-failures)", W::none, [this](Call& call) {
        // The route is not keyed, so a report sent twice is kept twice.
        call.ownRestaurant();
        if (!call.body.is_object() || str(call.body, "message").empty()) {
            throw HttpError(400, "VALIDATION_ERROR", "Hata raporu eksik.");
        }
        Json report = call.body;
        // Set after the body is copied, so the server's time and the session's user replace fields
        // of the same names sent by the client.
        report["receivedAt"] = nowIso();
        report["userId"] = call.caller->staff.id;
        m_printFailures.push_back(report);
        // Keeps the newest 200 reports: the 201st is added at the back and the oldest is then
        // taken from the front.
        if (m_printFailures.size() > 200) {
            m_printFailures.erase(m_printFailures.begin());
        }
        return Json {{"received", true}};
    });
}

} // namespace sandbox
