// Saved customers as the cloud keeps them: adding and changing a customer, adding, changing,
// defaulting, archiving and restoring its delivery addresses, saving an address's location, and
// anonymising a customer, each with `expectedUpdatedAt` (409 when the customer moved on); and
// manual phone orders, which become new orders on the board (announced on the event stream, so
// the program rings and can print them).

#include "cloud.h"
#include "seed.h"

#include "base/text.h"

#include <httplib.h>

#include <QString>

#include <cmath>

namespace sandbox {

namespace {

const char* const kConflict = "Müşteri bilgileri başka bir yerde değişti. Yenileyip tekrar deneyin.";

// Points are built here with the keys "latitude" and "longitude", the same two that readPoint
// demands. The seeded addresses start out with "lat" and "lng" instead, which is why
// seedCustomerBook converts them.
Json point(double latitude, double longitude)
{
    return {{"latitude", latitude}, {"longitude", longitude}};
}

/// A map point of the wire, or null when unreadable.
Json readPoint(const Json& value)
{
    // Every kind of bad input ends in the same null, so callers need one test: addressFrom stores
    // the address without a location, while the resolve route and manual orders refuse.
    if (!value.is_object() || !value.contains("latitude") || !value.contains("longitude"))
        return nullptr;
    const Json& lat = value["latitude"];
    const Json& lng = value["longitude"];
    if (!lat.is_number() || !lng.is_number())
        return nullptr;
    const double latitude = lat.get<double>();
    const double longitude = lng.get<double>();
    // The limits themselves are accepted: latitude 90 and longitude -180 pass, 90.1 gives null.
    // The result is rebuilt from the two numbers, so extra keys sent with the point are dropped.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90 || std::abs(longitude) > 180)
        return nullptr;
    return point(latitude, longitude);
}

// Trimming happens before any length check, so a name of blanks counts as empty and " A " counts
// as one character.
QString text(const Json& body, const char* key)
{
    return QString::fromStdString(str(body, key)).trimmed();
}

// Expects text that is already trimmed. QString counts UTF-16 units, not UTF-8 bytes, so "Şü" has
// size 2 and passes. Callers run this before their first change to a record, so a refusal leaves
// nothing half written.
void checkName(const QString& fullName, const QString& phone)
{
    if (fullName.size() < 2 || fullName.size() > 120)
        throw HttpError(400, "VALIDATION_ERROR", "Ad soyad 2 ile 120 karakter arasında olmalı.");
    if (phone.size() < 7 || phone.size() > 24)
        throw HttpError(400, "VALIDATION_ERROR", "Telefon 7 ile 24 karakter arasında olmalı.");
}

/// The stored form of an address body of the program.
Json addressFrom(const Json& body, const std::string& id)
{
    const QString fullText = text(body, "fullText");
    if (fullText.isEmpty() || fullText.size() > 500)
        throw HttpError(400, "VALIDATION_ERROR", "Adres metni boş veya çok uzun.");
    // Components that are missing or not an object become an empty object, so a stored address has
    // an object here whatever was sent.
    const Json components = body.contains("components") && body["components"].is_object() ? body["components"] : Json::object();
    const Json at = readPoint(body.value("point", Json()));
    Json address = Json::object();
    address["id"] = id;
    // The trimmed text only decides whether the label is blank. A label of spaces becomes "Ev";
    // any other is stored as it was sent.
    address["label"] = text(body, "label").isEmpty() ? "Ev" : str(body, "label");
    address["fullText"] = fullText.toStdString();
    address["components"] = components;
    address["point"] = at;
    // The status follows from the point and is not read from the body, so a client cannot mark an
    // address as located without sending usable coordinates.
    address["resolutionStatus"] = at.is_null() ? "PENDING" : "RESOLVED";
    // Anything other than exactly "MANUAL" counts as automatic, including a missing or misspelt
    // value.
    address["pinSource"] = str(body, "pinSource") == "MANUAL" ? "MANUAL" : "AUTOMATIC";
    address["deliveryNote"] = str(body, "deliveryNote");
    // The result always starts as not archived. A caller that replaces an existing address has to
    // carry its archive time over, as the UPDATE action does.
    address["archivedAt"] = nullptr;
    return address;
}

} // namespace

// Rewrites the seeded customers in place, so it must run once, on fresh seed data: it reads the
// coordinates under "lat" and "lng" and leaves them under "latitude" and "longitude", and a second
// pass would no longer find them.
void Cloud::seedCustomerBook()
{
    const qint64 now = nowMs();
    struct Book {
        const char* neighborhood;
        const char* street;
        const char* building;
        const char* apartment;
    };
    // Rows are matched to customers by position, so the order here must follow the order of
    // m_customers. An empty apartment means that the component is left out.
    const Book books[] = {
        {"Caferağa", "Moda Caddesi", "12", "3"},
        {"Osmanağa", "Söğütlüçeşme Caddesi", "40", ""},
        {"Rasimpaşa", "Rıhtım Caddesi", "5", ""},
        {"Fenerbahçe", "Bağdat Caddesi", "210", ""},
    };
    // Manual orders copy their pickup text and point from here, so this must be in place before
    // the first one is taken.
    m_restaurants[0]["pickupAddress"] = {{"fullText", "Caferağa, General Asım Gündüz Caddesi, No: 20, Kadıköy/İstanbul"},
                                         {"components",
                                          {{"province", "İstanbul"},
                                           {"district", "Kadıköy"},
                                           {"neighborhood", "Caferağa"},
                                           {"street", "General Asım Gündüz Caddesi"},
                                           {"buildingNumber", "20"}}},
                                         {"point", point(40.98712, 29.02671)}};
    std::size_t index = 0;
    for (Json& customer : m_customers) {
        // Uses the index before it is advanced: the first customer gets exactly three days ago,
        // the second one second later, and so on, which gives each a different version stamp.
        customer["updatedAt"] = isoAt(now - 3LL * 24 * 60 * 60 * 1000 + qint64(index) * 1000);
        // A skipped customer still uses up its position, so the customers after it keep their own
        // rows. Customers beyond the last row get a version stamp and no default address.
        if (str(customer, "phone").rfind("anonim:", 0) == 0 || index >= std::size(books)) {
            customer["defaultAddressId"] = nullptr;
            ++index;
            continue;
        }
        // The index is advanced here, so below this line it counts from one: 1 is the first
        // customer, with books[0], and the tests for 3 and 4 mean the third and fourth customers.
        const Book& book = books[index++];
        Json addresses = Json::array();
        // Each address is taken as a copy and collected in a new array, which replaces the
        // customer's old one at the end of the loop body.
        for (Json address : customer["addresses"]) {
            const Json old = address["point"];
            address["point"] = point(old.value("lat", 0.0), old.value("lng", 0.0));
            Json components = {{"province", "İstanbul"},
                               {"district", "Kadıköy"},
                               {"neighborhood", book.neighborhood},
                               {"street", book.street},
                               {"buildingNumber", book.building}};
            if (*book.apartment)
                components["apartmentNumber"] = book.apartment;
            address["components"] = components;
            address["resolutionStatus"] = "RESOLVED";
            address["pinSource"] = "AUTOMATIC";
            address["deliveryNote"] = index == 1 ? "Zili çalmayın, arayın." : "";
            address["archivedAt"] = nullptr;
            addresses.push_back(address);
        }
        // Chosen before the extra addresses below are appended, so neither the one without a point
        // nor the archived one can become the default.
        customer["defaultAddressId"] = addresses.empty() ? Json(nullptr) : addresses[0]["id"];
        if (index == 3) {
            // A work address the catalogue can still locate: no point yet.
            addresses.push_back({{"id", str(customer, "id") + "-work"},
                                 {"label", "İş"},
                                 {"fullText", "Caferağa, Bahariye Caddesi, No: 34, Kadıköy/İstanbul"},
                                 {"components",
                                  {{"province", "İstanbul"},
                                   {"district", "Kadıköy"},
                                   {"neighborhood", "Caferağa"},
                                   {"street", "Bahariye Caddesi"},
                                   {"buildingNumber", "34"}}},
                                 {"point", nullptr},
                                 {"resolutionStatus", "PENDING"},
                                 {"pinSource", "AUTOMATIC"},
                                 {"deliveryNote", ""},
                                 {"archivedAt", nullptr}});
        }
        if (index == 4) {
            // An old address, archived.
            addresses.push_back({{"id", str(customer, "id") + "-old"},
                                 {"label", "Eski ev"},
                                 {"fullText", "Osmanağa, Mühürdar Caddesi, No: 8, Kadıköy/İstanbul"},
                                 {"components",
                                  {{"province", "İstanbul"},
                                   {"district", "Kadıköy"},
                                   {"neighborhood", "Osmanağa"},
                                   {"street", "Mühürdar Caddesi"},
                                   {"buildingNumber", "8"}}},
                                 {"point", point(40.9921, 29.0262)},
                                 {"resolutionStatus", "RESOLVED"},
                                 {"pinSource", "MANUAL"},
                                 {"deliveryNote", ""},
                                 {"archivedAt", isoAt(now - 10LL * 24 * 60 * 60 * 1000)}});
        }
        customer["addresses"] = addresses;
    }
}

// The helpers are local lambdas that return references into m_customers or change what they are
// given. Handlers copy them, so they outlive this function, but they hold `this`, so the Cloud
// must outlive the server's use of its routes. Writes to a saved customer keep one order: own
// restaurant, find the customer, check the version, validate, change, then stamp and publish.
void Cloud::installCustomers(httplib::Server& server)
{
    using W = Write;
    // The live customer of this restaurant (anonymised ones are gone for good).
    auto customerOf = [this](const std::string& customerId) -> Json& {
        for (Json& customer : m_customers) {
            // An anonymised customer is recognised by its phone prefix alone. It stays in the
            // array but is answered as not found, so no route here can change it again.
            if (str(customer, "id") == customerId && str(customer, "restaurantId") == kRestaurantId
                && str(customer, "phone").rfind("anonim:", 0) != 0)
                return customer;
        }
        throw HttpError(404, "CUSTOMER_NOT_FOUND", "Aradığınız kayıt bulunamadı.");
    };
    auto checkVersion = [](const Json& customer, const Json& body) {
        // The version is compared as plain text, so the client must send back the exact string it
        // received. A missing version is a malformed request (400); a different one means that the
        // record has changed since it was read (409).
        const std::string expected = str(body, "expectedUpdatedAt");
        if (expected.empty())
            throw HttpError(400, "EXPECTED_UPDATED_AT_REQUIRED", "Kaydın sürümü eksik; işlem yapılmadı.");
        if (expected != str(customer, "updatedAt"))
            throw HttpError(409, "CUSTOMER_VERSION_CONFLICT", kConflict);
    };
    auto addressOf = [](Json& customer, const std::string& addressId) -> Json& {
        // Archived addresses are found too, so a caller that needs an active one has to test
        // "archivedAt" itself.
        for (Json& address : customer["addresses"]) {
            if (str(address, "id") == addressId)
                return address;
        }
        throw HttpError(404, "ADDRESS_NOT_FOUND", "Aradığınız kayıt bulunamadı.");
    };
    auto touched = [this](Json& customer) {
        // The stamp comes first, so the returned customer carries the version the client needs for
        // its next write. The lambda returns a copy, not a reference, so the answer does not
        // depend on the stored record staying where it is. The event names only the restaurant and
        // the customer, not what changed.
        customer["updatedAt"] = nextUpdatedAt();
        publish("restaurant.customers.updated", {{"restaurantId", kRestaurantId}, {"customerId", customer["id"]}});
        return customer;
    };

    route(server, "POST", R"(/restaurants/([^/]+)/customers)", W::idempotent, [this, touched](Call& call) {
        call.ownRestaurant();
        const QString fullName = text(call.body, "fullName");
        const QString phone = text(call.body, "phone");
        checkName(fullName, phone);
        Json customer = {{"id", newUuid()},
                         {"restaurantId", kRestaurantId},
                         {"fullName", fullName.toStdString()},
                         {"phone", phone.toStdString()},
                         {"defaultAddressId", nullptr},
                         {"addresses", Json::array()},
                         {"createdAt", nowIso()}};
        // The array keeps its own copy, so the stored element is the one to stamp. Stamping the
        // local variable would leave the saved customer without "updatedAt", and no later write
        // could pass the version check.
        m_customers.push_back(customer);
        return touched(m_customers.back());
    });

    route(server, "PATCH", R"(/restaurants/([^/]+)/customers/([^/]+))", W::idempotent, [this, customerOf, checkVersion, touched](Call& call) {
        call.ownRestaurant();
        Json& customer = customerOf(call.id(2));
        checkVersion(customer, call.body);
        // Name and phone are both read, checked and written each time; this is not a partial
        // update of whichever field was sent.
        const QString fullName = text(call.body, "fullName");
        const QString phone = text(call.body, "phone");
        checkName(fullName, phone);
        customer["fullName"] = fullName.toStdString();
        customer["phone"] = phone.toStdString();
        return touched(customer);
    });

    route(server, "POST", R"(/restaurants/([^/]+)/customers/([^/]+)/anonymize)", W::idempotent, [this, customerOf, checkVersion](Call& call) {
        call.ownRestaurant();
        Json& customer = customerOf(call.id(2));
        checkVersion(customer, call.body);
        customer["fullName"] = "Anonim";
        // The prefix is the mark that customerOf and the seeding test for, so it must stay the
        // same in all three places. The random part keeps anonymised rows apart.
        customer["phone"] = "anonim:" + randomHex(4);
        customer["addresses"] = Json::array();
        customer["defaultAddressId"] = nullptr;
        // Stamps and publishes by itself instead of through touched, because the answer is only
        // the id and a flag, not the customer record.
        customer["updatedAt"] = nextUpdatedAt();
        publish("restaurant.customers.updated", {{"restaurantId", kRestaurantId}, {"customerId", customer["id"]}});
        return Json {{"id", customer["id"]}, {"anonymized", true}};
    });

    route(server, "POST", R"(/restaurants/([^/]+)/customers/([^/]+)/addresses)", W::idempotent,
          [this, customerOf, checkVersion, touched](Call& call) {
              call.ownRestaurant();
              Json& customer = customerOf(call.id(2));
              checkVersion(customer, call.body);
              // An address without a readable point is accepted here and waits as PENDING until
              // the resolve route or an UPDATE gives it one. A manual order cannot use it before
              // that.
              Json address = addressFrom(call.body, newUuid());
              customer["addresses"].push_back(address);
              // A customer without a default takes the new address. That covers the first address
              // and also the case where the earlier ones were all archived.
              if (customer["defaultAddressId"].is_null())
                  customer["defaultAddressId"] = address["id"];
              return touched(customer);
          });

    route(server, "PATCH", R"(/restaurants/([^/]+)/customers/([^/]+)/addresses/([^/]+))", W::idempotent,
          [this, customerOf, checkVersion, addressOf, touched](Call& call) {
              call.ownRestaurant();
              Json& customer = customerOf(call.id(2));
              checkVersion(customer, call.body);
              Json& address = addressOf(customer, call.id(3));
              const std::string action = str(call.body, "action");
              if (action == "UPDATE") {
                  // The address is replaced as a whole under its old id, so references such as the
                  // default stay valid. Leaving out the point sends a located address back to
                  // PENDING.
                  const Json next = addressFrom(call.body.value("address", Json::object()), str(address, "id"));
                  // Copied before the overwrite, because addressFrom sets the archive time to
                  // null. Without this, editing an archived address would also restore it.
                  const Json archived = address["archivedAt"];
                  address = next;
                  address["archivedAt"] = archived;
              } else if (action == "MAKE_DEFAULT") {
                  if (!address["archivedAt"].is_null())
                      throw HttpError(400, "ADDRESS_ARCHIVED", "Arşivdeki adres varsayılan yapılamaz.");
                  customer["defaultAddressId"] = address["id"];
              } else if (action == "ARCHIVE") {
                  // The archive time is set before the search for a new default, so the loop
                  // cannot pick this same address again.
                  address["archivedAt"] = nowIso();
                  if (customer["defaultAddressId"] == address["id"]) {
                      customer["defaultAddressId"] = nullptr;
                      // The first address still active takes over. With A as default, B archived
                      // and C active, archiving A skips A and B and makes C the default; if none
                      // is active, the default stays null.
                      for (const Json& other : customer["addresses"]) {
                          if (other["archivedAt"].is_null()) {
                              customer["defaultAddressId"] = other["id"];
                              break;
                          }
                      }
                  }
              } else if (action == "RESTORE") {
                  address["archivedAt"] = nullptr;
                  // A restored address becomes the default only when there is none; it does not
                  // take the place back from a later choice.
                  if (customer["defaultAddressId"].is_null())
                      customer["defaultAddressId"] = address["id"];
              } else {
                  throw HttpError(400, "VALIDATION_ERROR", "Adres işlemi tanınmadı.");
              }
              return touched(customer);
          });

    // A capture stops at a slash, so a path ending in "/resolve" does not match the address route
    // above. Only the point, its status and the pin source change here; the text, components and
    // archive time stay.
    route(server, "PATCH", R"(/restaurants/([^/]+)/customers/([^/]+)/addresses/([^/]+)/resolve)", W::idempotent,
          [this, customerOf, checkVersion, addressOf, touched](Call& call) {
              call.ownRestaurant();
              Json& customer = customerOf(call.id(2));
              checkVersion(customer, call.body);
              Json& address = addressOf(customer, call.id(3));
              const Json at = readPoint(call.body.value("point", Json()));
              if (at.is_null())
                  throw HttpError(400, "VALIDATION_ERROR", "Konum hatalı.");
              address["point"] = at;
              address["resolutionStatus"] = "RESOLVED";
              address["pinSource"] = str(call.body, "pinSource") == "MANUAL" ? "MANUAL" : "AUTOMATIC";
              return touched(customer);
          });

    // --- Manual phone orders ----------------------------------------------------------------------
    route(server, "POST", R"(/restaurants/([^/]+)/manual-orders)", W::idempotent, [this, customerOf, addressOf, touched](Call& call) {
        call.ownRestaurant();
        const Json& body = call.body;
        // The mere presence of either field is refused, even with a value of zero.
        if (body.contains("deliveryFeeKurus") || body.contains("courierEarningKurus"))
            throw HttpError(400, "FEE_NOT_EDITABLE", "Ücret değiştirilemez.");
        // Any other value, or none, means a courier order and so needs a credit.
        const bool self = str(body, "fulfillment") == "RESTAURANT_SELF";
        // Without credits no courier can be called, and carrying the order oneself is the way
        // left, whether or not the restaurant delivers by itself otherwise.
        const bool exhausted = courierCreditsExhausted();
        // Self-delivery that is switched off is refused only while courier calls are still
        // possible. With 0 credits left, a self-carried order passes whatever the setting and a
        // courier order gets 402. With no credit limit set, the credits never count as exhausted.
        if (self && !exhausted && !m_restaurants[0].value("selfDeliveryEnabled", false))
            throw HttpError(409, "SELF_DELIVERY_DISABLED", "Divavudaınız için kendi teslimatınız kapalı.");
        if (!self && exhausted)
            throw HttpError(402, "PACKAGE_CREDITS_EXHAUSTED", "Kurye kontörünüz bitti.");
        const auto amount = [&](const char* key) {
            // Only JSON integers pass, so 12.5 and "12" are refused, as is a missing key. Zero and
            // 1,000,000,000 are both still accepted.
            if (!body.contains(key) || !body[key].is_number_integer())
                throw HttpError(400, "VALIDATION_ERROR", "Tutarlar hatalı.");
            const qint64 value = body[key].get<qint64>();
            if (value < 0 || value > 1'000'000'000)
                throw HttpError(400, "VALIDATION_ERROR", "Tutarlar hatalı.");
            return value;
        };
        const qint64 orderAmount = amount("orderAmountKurus");
        const std::string collection = str(body, "collectionMethod");
        if (collection != "NONE" && collection != "CASH" && collection != "POS")
            throw HttpError(400, "VALIDATION_ERROR", "Tahsilat yöntemi hatalı.");
        const qint64 collectionAmount = amount("collectionAmountKurus");
        const auto readyAt = parseIso(body.value("readyAt", Json()));
        if (!readyAt)
            throw HttpError(400, "VALIDATION_ERROR", "Hazır olma zamanı okunamadı.");

        // The customer: a saved one, or a new one made from the order. Nothing is kept
        // until the whole request has been read: a refused order leaves no customer or
        // address behind.
        Json* customer = nullptr;
        // Stays null for a saved customer, which is how the code below tells whether there is a
        // new record to store.
        Json newCustomer;
        if (body.contains("customerId")) {
            // This pointer into m_customers stays good to the end, because the array grows only on
            // the path for a new customer, where the pointer is set again.
            customer = &customerOf(str(body, "customerId"));
        } else {
            const Json given = body.value("customer", Json::object());
            const QString fullName = text(given, "fullName");
            const QString phone = text(given, "phone");
            checkName(fullName, phone);
            newCustomer = {{"id", newUuid()},
                           {"restaurantId", kRestaurantId},
                           {"fullName", fullName.toStdString()},
                           {"phone", phone.toStdString()},
                           {"defaultAddressId", nullptr},
                           {"addresses", Json::array()},
                           {"createdAt", nowIso()},
                           {"updatedAt", nowIso()}};
            customer = &newCustomer;
        }
        Json address;
        const bool newAddress = !body.contains("addressId");
        if (!newAddress) {
            // A copy, so the order keeps the address as it is now. A new customer has no addresses
            // yet, so an address id sent with one ends in 404.
            address = addressOf(*customer, str(body, "addressId"));
            if (!address["archivedAt"].is_null())
                throw HttpError(400, "ADDRESS_ARCHIVED", "Arşivdeki adrese sipariş verilemez.");
        } else {
            address = addressFrom(body.value("address", Json::object()), newUuid());
            // Replaces whatever label the request carried.
            address["label"] = "Teslimat";
        }
        // Applies to saved and new addresses alike, since the delivery fee below is worked out
        // from the point.
        if (address["point"].is_null())
            throw HttpError(400, "ADDRESS_NOT_RESOLVED", "Teslimat noktası eksik. Adresi haritada işaretleyin.");

        Json items = Json::array();
        // A missing list counts as empty, and an order without items is accepted. One bad item
        // refuses the whole order.
        for (const Json& item : body.value("items", Json::array())) {
            const std::string productId = str(item, "productId");
            const Json* product = nullptr;
            for (const Json& candidate : m_products) {
                // Only products whose source is "MANUAL" can be ordered here; an id found under
                // another source counts as unavailable.
                if (str(candidate, "id") == productId && str(candidate, "source") == "MANUAL")
                    product = &candidate;
            }
            const int quantity = item.value("quantity", 0);
            if (!product || !product->value("active", false) || quantity < 1 || quantity > 99)
                throw HttpError(400, "PRODUCT_UNAVAILABLE", "Seçilen ürünün fiyatı veya durumu değişti.");
            // The price comes from the menu, not from the request, and is copied into the item, so
            // a later menu change leaves the order alone. At 12500 kuruş and quantity 3 the total
            // is 37500.
            const qint64 price = product->value("priceKurus", qint64(0));
            items.push_back({{"productId", productId},
                             {"productName", (*product)["name"]},
                             {"name", (*product)["name"]},
                             {"quantity", quantity},
                             {"unitPriceKurus", price},
                             {"totalKurus", price * quantity},
                             {"options", Json::array()},
                             {"note", nullptr}});
        }

        // The request is sound: now the new customer and address are kept.
        if (!newCustomer.is_null()) {
            // The pointer referred to the local record, which is empty after the move, so it must
            // be aimed at the stored element before it is used again.
            m_customers.push_back(std::move(newCustomer));
            customer = &m_customers.back();
        }
        if (newAddress) {
            (*customer)["addresses"].push_back(address);
            if ((*customer)["defaultAddressId"].is_null())
                (*customer)["defaultAddressId"] = address["id"];
        }

        Json order = makeOrder("MANUAL", nowMs());
        order["customerId"] = (*customer)["id"];
        // Copies of the address text, note and point, so editing or archiving the address later
        // does not alter the order.
        order["dropoff"] = {{"fullText", address["fullText"]}, {"deliveryNote", address["deliveryNote"]}, {"point", address["point"]}};
        order["pickup"] = {{"fullText", m_restaurants[0]["pickupAddress"]["fullText"]}, {"point", m_restaurants[0]["pickupAddress"]["point"]}};
        order["items"] = items;
        // The center prices the delivery by its tariff; the restaurant cannot set it.
        {
            const Json& point = address["point"];
            // Accepts both spellings of the keys: "latitude" is used when present, otherwise
            // "lat", otherwise 0.
            const double lat = point.value("latitude", point.value("lat", 0.0));
            const double lng = point.value("longitude", point.value("lng", 0.0));
            order["deliveryFeeKurus"] = seedFeeBandOf(seedRouteMeters(lat, lng)).feeKurus;
        }
        order["description"] = str(body, "description").empty() ? Json(nullptr) : Json(str(body, "description"));
        order["orderAmountKurus"] = orderAmount;
        order["collectionMethod"] = collection;
        // The amount has to be sent and valid even for "NONE", but is then stored as 0.
        order["collectionAmountKurus"] = collection == "NONE" ? 0 : collectionAmount;
        order["customerPayment"] = body.value("customerPayment", Json());
        order["isScheduled"] = body.value("isScheduled", false);
        // Written from the parsed time, not from the client's own text.
        order["readyAt"] = isoAt(*readyAt);
        order["selfDelivery"] = self;
        order["fulfillment"] = self ? "RESTAURANT_SELF" : "COURIER";
        order["status"] = "CREATED";
        m_orders.push_back(order);
        // Taken only after every check has passed and the order is stored, so a refused order
        // costs nothing. The exhausted test above keeps the count from going below zero: with 1
        // left this order takes it to 0, and the next courier order gets 402.
        if (!self && m_courierCredits)
            --*m_courierCredits;
        // Ordering gives a saved customer a new version too, even when nothing else about it
        // changed. The answer therefore includes the customer, whose "updatedAt" the client needs
        // for its next write.
        Json answerCustomer = touched(*customer);
        announceOrder(order, "NEW", "");
        return Json {{"order", order}, {"customer", answerCustomer}};
    });
}

} // namespace sandbox
