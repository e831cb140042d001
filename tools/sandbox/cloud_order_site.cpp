// The restaurant's own order site: its record (status, look, delivery, discount, hours, product
// overrides, blocked phones) with partial updates checked against the record's version, its
// pictures (uploaded JPEGs served back under the API base), its QR picture and a plain public
// page, and the realtime event that announces a change.

#include "cloud.h"

#include <httplib.h>

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTimeZone>

#include <set>

namespace sandbox {

namespace {

// The site's addresses that name the service's own pages, its accent colours, and the largest
// picture of each kind the site takes.
const std::set<std::string> kReservedSlugs = {"api",    "admin",  "takip", "qr",     "qr-kart", "velmora", "siparis",
                                              "yardim", "destek", "giris", "uye-ol", "test",    "kvkk"};
// PATCH compares accentColor with these names exactly, so "coral" in lower case is refused.
const std::set<std::string> kAccents = {"VIOLET", "MINT", "CORAL", "BLUE", "GREEN", "ORANGE", "RED", "SLATE"};

// The limit applies to the decoded picture, not to its longer base64 text. LOGO gets 204800 bytes,
// COVER 512000, and whatever else is passed falls to 307200, so the caller must have checked the
// kind first.
qint64 imageLimitBytes(const std::string& kind)
{
    return kind == "LOGO" ? 200 * 1024 : kind == "COVER" ? 500 * 1024 : 300 * 1024;
}

// This text is both the start of the public route and the start of each key in m_siteImages. The
// stored path is therefore the lookup key itself, and the upload and the serving handler must keep
// using the same constant.
const std::string kSiteImagesPrefix = "/order-site-images/";
/// Slugs another restaurant already uses: choosing one is refused as taken.
const std::set<std::string> kTakenSlugs = {"kofte-evi", "kadikoy-kofte", "pide-salonu"};

// Builds seven entries, Monday first, which is also the length PATCH demands for hours. Sunday is
// marked closed but still carries its slot, so a reader has to look at "open" before using the
// slots.
Json weekOf(const char* opens, const char* closes)
{
    Json week = Json::array();
    for (const char* day : {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"}) {
        const bool sunday = std::string(day) == "SUNDAY";
        week.push_back({{"day", day}, {"open", !sunday}, {"slots", Json::array({{{"opensAt", opens}, {"closesAt", closes}}})}});
    }
    return week;
}

// Works on the digits alone, so plus signs, spaces and brackets in the stored number don't matter.
// It shows the first two digits, the next three and the last two.
std::string maskPhone(const std::string& phone)
{
    // "+905321234567" → "+90 532 *** ** 67"
    std::string digits;
    for (char c : phone) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    // The guard also keeps the slices below in range: with no digits at all, substr(2, 3) would
    // throw and size() - 2 would wrap around to a huge number.
    if (digits.size() < 6)
        return "***";
    return "+" + digits.substr(0, 2) + " " + digits.substr(2, 3) + " *** ** " + digits.substr(digits.size() - 2);
}

/// The end of today in Istanbul, as the cloud writes instants.
std::string endOfDayIstanbul()
{
    const QTimeZone istanbul("Europe/Istanbul");
    // The date must be taken after the move to Istanbul time. At 22:30 UTC on the 1st it is
    // already 01:30 on the 2nd there, so the result is 23:59:59 on the 2nd, which is 20:59:59 UTC.
    const QDateTime now = QDateTime::currentDateTimeUtc().toTimeZone(istanbul);
    const QDateTime end(now.date(), QTime(23, 59, 59), istanbul);
    return isoAt(end.toMSecsSinceEpoch());
}

/// A stand-in for the cloud's QR picture: finder squares and modules drawn from the address's
/// digest (not a readable code; the real cloud draws the real one).
QByteArray standInQr(const std::string& text)
{
    constexpr int modules = 25;
    constexpr int scale = 8;
    // The same address gives the same digest and so the same picture, while another slug or host
    // gives a different one.
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256);
    // Four blank modules surround the pattern on each side, which makes (25 + 8) * 8 = 264 pixels
    // per edge. The + 4 in the drawing calls below is this margin.
    QImage image((modules + 8) * scale, (modules + 8) * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    // Draws one finder as three nested squares of 7, 5 and 3 modules. The order matters, as each
    // one paints over the middle of the one before.
    const auto square = [&](int x, int y) {
        painter.setBrush(Qt::black);
        painter.drawRect((x + 4) * scale, (y + 4) * scale, 7 * scale, 7 * scale);
        painter.setBrush(Qt::white);
        painter.drawRect((x + 5) * scale, (y + 5) * scale, 5 * scale, 5 * scale);
        painter.setBrush(Qt::black);
        painter.drawRect((x + 6) * scale, (y + 6) * scale, 3 * scale, 3 * scale);
    };
    square(0, 0);
    square(modules - 7, 0);
    square(0, modules - 7);
    painter.setBrush(Qt::black);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Eight modules are kept free at each finder although it is seven wide; the extra row
            // and column stay white and set it apart from the data modules.
            const bool finder = (x < 8 && y < 8) || (x >= modules - 8 && y < 8) || (x < 8 && y >= modules - 8);
            // Modules are numbered row by row and each takes one digest bit. The 625 modules need
            // more than the 256 bits there are, so the byte index wraps: x = 12, y = 12 is bit
            // 312, byte 39, which becomes byte 7, bit 0.
            const int bit = y * modules + x;
            if (!finder && (quint8(digest[(bit / 8) % digest.size()]) >> (bit % 8) & 1))
                painter.drawRect((x + 4) * scale, (y + 4) * scale, scale, scale);
        }
    }
    // Drawing has to be finished before the image is encoded below.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool isJpeg(const std::string& bytes)
{
    // Looks at the start-of-image marker only and decodes nothing. The size test comes first so
    // that the indexing is valid, and the casts are needed because char may be signed, in which
    // case 0xFF would read as -1 and never match.
    return bytes.size() > 4 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8;
}

// Call it only after body.contains(key): at() throws the JSON library's own exception for a
// missing key, not an HttpError. Numbers such as 0 and 1 and the string "true" are refused.
void requireBoolean(const Json& body, const char* key)
{
    if (!body.at(key).is_boolean())
        throw HttpError(400, "VALIDATION_ERROR", std::string(key) + " açık ya da kapalı olmalı.");
}

// Both bounds are inclusive, and the key must already be known to exist. The type is tested before
// the value is read, so a string gives the 400 with the caller's text, and so does 15.0, which
// JSON holds as a float.
qint64 requireInteger(const Json& body, const char* key, qint64 low, qint64 high, const char* text)
{
    const Json& value = body.at(key);
    if (!value.is_number_integer() || value.get<qint64>() < low || value.get<qint64>() > high)
        throw HttpError(400, "VALIDATION_ERROR", text);
    return value.get<qint64>();
}

} // namespace

// Replaces the whole site record but appends to m_blockedPhones, so a second call would list the
// seeded number twice under the same id. Amounts are in kurus: the minimum order of 15000 is 150
// lira.
void Cloud::seedOrderSite()
{
    m_orderSite = {{"exists", true},
                   {"updatedAt", nowIso()},
                   {"enabled", true},
                   {"acceptingOrders", true},
                   {"pausedUntil", nullptr},
                   {"hours", weekOf("11:00", "23:00")},
                   {"displayName", kRestaurantName},
                   {"description", "Kadıköy'ün ızgara köftecisi; 1987'den beri aynı tarif."},
                   {"slug", "sandbox-kofte-evi"},
                   {"accentColor", "CORAL"},
                   {"showPhone", true},
                   {"logoPath", nullptr},
                   {"coverPath", nullptr},
                   {"minOrderKurus", 15000},
                   {"customerDeliveryFeeKurus", 2500},
                   {"freeDeliveryOverKurus", 60000},
                   {"maxDeliveryMeters", 4000},
                   {"paymentMethods", {{"cash", true}, {"card", true}}},
                   {"preparationMinutes", 25},
                   {"autoAccept", nullptr},
                   {"discount", {{"active", true}, {"type", "PERCENT"}, {"percent", 10}, {"minBasketKurus", 30000}, {"label", "Hafta içi indirimi"}}},
                   {"productOverrides", Json::object()},
                   {"categoryOrder", Json::array()}};
    // One number was blocked after a prank order.
    m_blockedPhones.push_back({{"id", "c0a80001-0000-4000-8000-000000000801"},
                               {"orderId", nullptr},
                               {"phone", "+905551112233"},
                               {"createdAt", isoAt(nowMs() - 3LL * 24 * 60 * 60 * 1000)}});
}

// The updatedAt stamp doubles as the record's version, so call this after every change to the site
// or its blocked phones, and before orderSiteRecord, so that the answer carries the new version.
// The event names only the restaurant; a listener has to fetch the record itself.
void Cloud::touchOrderSite()
{
    std::string stamp = nowIso();
    // Two writes can fall on the same clock stamp. Without the step ahead the second would leave
    // the version unchanged, and a client still holding the first one's record could overwrite it
    // unnoticed.
    if (stamp == str(m_orderSite, "updatedAt"))
        stamp = isoAt(nowMs() + 1);
    m_orderSite["updatedAt"] = stamp;
    publish("restaurant.order-site.updated", {{"restaurantId", kRestaurantId}});
}

// Works on a copy, so the addresses, open state, products and categories added here are derived on
// each read and never stored. The host comes from the request, which makes the addresses reachable
// the way the caller reached the service.
Json Cloud::orderSiteRecord(const std::string& host) const
{
    Json site = m_orderSite;
    const std::string base = "http://" + host;
    const std::string slug = str(site, "slug");
    site["url"] = base + "/siparis/" + slug;
    site["qrPngUrl"] = base + "/v1/order-site-qr/" + slug + ".png";
    site["tableCardUrl"] = base + "/siparis/" + slug + "/masa-karti";
    const bool paused = !str(site, "pausedUntil").empty();
    // A missing or null acceptingOrders counts as accepting, whereas enabled must be exactly true.
    // The text names the strongest reason first: a disabled site, then a pause, then not
    // accepting, so a paused site that also refuses orders reads "Bugünlük kapalı".
    const bool open = site["enabled"] == true && site["acceptingOrders"] != false && !paused;
    site["openState"] = {{"open", open},
                         {"text", open ? "Açık" : (site["enabled"] != true ? "Site kapalı" : (paused ? "Bugünlük kapalı" : "Sipariş almıyor"))}};

    // Products: the own menu with the site's overrides; categories in the site's order.
    const Json overrides = m_orderSite.value("productOverrides", Json::object());
    Json products = Json::array();
    std::vector<std::string> categories;
    // Only products of source MANUAL are offered on the site; others are left out together with
    // any category that only they use.
    for (const Json& product : m_products) {
        if (str(product, "source") != "MANUAL")
            continue;
        const std::string id = str(product, "id");
        // A product without an override gets an empty object, so the value() calls below fall to
        // their defaults. The defaults of type Json let a stored null through, which a string
        // default would answer with a type error.
        const Json productOverride = overrides.contains(id) ? overrides.at(id) : Json::object();
        products.push_back({{"productId", id},
                            {"name", product["name"]},
                            {"category", product["category"]},
                            {"priceKurus", product["priceKurus"]},
                            {"hidden", productOverride.value("hidden", false)},
                            {"imagePath", productOverride.value("imagePath", Json(nullptr))},
                            {"description", product.value("description", Json(""))},
                            {"siteDescription", productOverride.value("siteDescription", Json(nullptr))}});
        const std::string category = str(product, "category");
        // Collects each category once, in the order the menu first uses it. Products without a
        // category add nothing here.
        if (!category.empty() && std::find(categories.begin(), categories.end(), category) == categories.end())
            categories.push_back(category);
    }
    Json ordered = Json::array();
    // Each match is moved out of categories, so a repeated name is listed once and a name the menu
    // no longer uses is dropped. With categories Köfte, İçecek, Tatlı and the order Tatlı, Çorba,
    // Tatlı, the result is Tatlı, Köfte, İçecek.
    for (const Json& name : m_orderSite.value("categoryOrder", Json::array())) {
        // PATCH checks only that categoryOrder is an array, so an entry may be of another type,
        // and get<std::string>() would throw on it.
        if (!name.is_string())
            continue;
        const auto it = std::find(categories.begin(), categories.end(), name.get<std::string>());
        if (it != categories.end()) {
            // Copy before erasing, since erase invalidates the iterator.
            ordered.push_back(*it);
            categories.erase(it);
        }
    }
    // Categories the saved order doesn't mention go to the end, so a newly added one still shows
    // up.
    for (const std::string& rest : categories)
        ordered.push_back(rest);
    site["products"] = products;
    site["categories"] = ordered;

    Json blocked = Json::array();
    // The list in the record carries masked numbers; the entry's id is what a client sends back to
    // unblock it.
    for (const Json& entry : m_blockedPhones)
        blocked.push_back({{"id", entry["id"]}, {"maskedPhone", maskPhone(str(entry, "phone"))}, {"blockedAt", entry["createdAt"]}});
    site["blockedPhones"] = blocked;
    // Both have been worked into products and categories above, so the raw forms are taken out of
    // the answer.
    site.erase("productOverrides");
    site.erase("categoryOrder");
    return site;
}

void Cloud::installOrderSite(httplib::Server& server)
{
    using W = Write;
    // Gives the authority part of the record's links. A request without a Host header falls back
    // to the loopback address with no port.
    auto host = [](const Call& call) {
        const std::string value = call.request.get_header_value("Host");
        return value.empty() ? std::string("127.0.0.1") : value;
    };
    // A write of an existing site must name the version it changes.
    auto checkVersion = [this](const Json& body) {
        // The first save of a site that doesn't exist yet has no version to name, so it passes
        // without one.
        if (m_orderSite["exists"] != true)
            return;
        // contains() must come first, because reading a missing key from a const Json is
        // undefined. A missing stamp, one of another type and an outdated one all give the same
        // conflict.
        if (!body.contains("expectedUpdatedAt") || body["expectedUpdatedAt"] != m_orderSite["updatedAt"]) {
            throw HttpError(409, "ORDER_SITE_VERSION_CONFLICT", "Sipariş sitesi başka bir yerde değişti. Sayfayı yenileyip tekrar deneyin.");
        }
    };

    // The helpers are captured by copy here and below because the server keeps the handlers after
    // this function has returned; references to these locals would dangle.
    route(server, "GET", R"(/restaurants/([^/]+)/order-site)", W::none, [this, host](Call& call) {
        call.ownRestaurant();
        return orderSiteRecord(host(call));
    });

    route(server, "PATCH", R"(/restaurants/([^/]+)/order-site)", W::optional, [this, host, checkVersion](Call& call) {
        call.ownRestaurant();
        checkVersion(call.body);
        // All edits go to this copy, which replaces the record only once every check has passed. A
        // request with a good displayName and an unknown accentColor therefore changes neither.
        Json next = m_orderSite;
        const Json& body = call.body;
        // A key that isn't sent keeps its stored value, here and for the fields below.
        for (const char* key : {"enabled", "acceptingOrders", "showPhone"}) {
            if (body.contains(key)) {
                requireBoolean(body, key);
                next[key] = body[key];
            }
        }
        // "pause" is a command and not a stored field: null lifts the pause, and UNTIL_DAY_END is
        // turned into the instant kept in pausedUntil.
        if (body.contains("pause")) {
            if (body["pause"].is_null())
                next["pausedUntil"] = nullptr;
            else if (body["pause"] == "UNTIL_DAY_END")
                next["pausedUntil"] = endOfDayIstanbul();
            else
                throw HttpError(400, "VALIDATION_ERROR", "Ara verme seçeneği tanınmadı.");
        }
        if (body.contains("displayName")) {
            const QString name = QString::fromStdString(str(body, "displayName")).trimmed();
            // The length is taken after trimming and in QString units, not in UTF-8 bytes, so
            // "Çay" counts as 3 and not 4.
            if (name.size() < 2 || name.size() > 80)
                throw HttpError(400, "VALIDATION_ERROR", "Görünen ad 2 ile 80 karakter arasında olmalı.");
            next["displayName"] = name.toStdString();
        }
        if (body.contains("description")) {
            const QString text = QString::fromStdString(str(body, "description")).trimmed();
            if (text.size() > 300)
                throw HttpError(400, "VALIDATION_ERROR", "Açıklama en fazla 300 karakter olabilir.");
            next["description"] = text.toStdString();
        }
        if (body.contains("slug")) {
            const std::string slug = str(body, "slug");
            // One character, 1 to 38 more and a last one make 3 to 40 in all, and neither end can
            // be a hyphen. The pattern would allow "a--b", hence the separate search for a double
            // hyphen.
            static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9-]{1,38}[a-z0-9]$"));
            if (!pattern.match(QString::fromStdString(slug)).hasMatch() || slug.find("--") != std::string::npos || kReservedSlugs.contains(slug))
                throw HttpError(400, "ORDER_SITE_SLUG_INVALID", "Bu adres kullanılamaz.");
            // Comes after the form check, so that 409 means a well-formed address that is in use
            // and 400 one that can't be used at all.
            if (kTakenSlugs.contains(slug))
                throw HttpError(409, "ORDER_SITE_SLUG_TAKEN", "Bu adres başka bir restoranda kullanılıyor.");
            next["slug"] = slug;
        }
        if (body.contains("accentColor")) {
            if (!kAccents.contains(str(body, "accentColor")))
                throw HttpError(400, "VALIDATION_ERROR", "Renk tanınmadı.");
            next["accentColor"] = body["accentColor"];
        }
        if (body.contains("minOrderKurus"))
            next["minOrderKurus"] = requireInteger(body, "minOrderKurus", 0, 10000000, "Min sipariş tutarını kontrol edin.");
        if (body.contains("customerDeliveryFeeKurus"))
            next["customerDeliveryFeeKurus"] = requireInteger(body, "customerDeliveryFeeKurus", 0, 50000, "Teslimat ücretini kontrol edin.");
        if (body.contains("freeDeliveryOverKurus")) {
            // null removes the threshold; zero is refused, as the lowest accepted amount is 1.
            // Both branches are wrapped in Json to give the conditional a common type.
            next["freeDeliveryOverKurus"] = body["freeDeliveryOverKurus"].is_null()
                                                ? Json(nullptr)
                                                : Json(requireInteger(body, "freeDeliveryOverKurus", 1, 10000000,
                                                                      "Ücretsiz teslimat tutarını kontrol edin."));
        }
        if (body.contains("maxDeliveryMeters"))
            next["maxDeliveryMeters"] = requireInteger(body, "maxDeliveryMeters", 500, 15000, "Teslimat mesafesini kontrol edin.");
        if (body.contains("preparationMinutes"))
            next["preparationMinutes"] = requireInteger(body, "preparationMinutes", 5, 120, "Hazırlık süresi 5–120 dakika olmalı.");
        if (body.contains("paymentMethods")) {
            const Json& methods = body["paymentMethods"];
            // The null default makes a missing method fail the boolean test instead of throwing,
            // so both must be sent. Only after that are they compared, and at least one has to be
            // true.
            if (!methods.is_object() || !methods.value("cash", Json()).is_boolean() || !methods.value("card", Json()).is_boolean()
                || (methods["cash"] == false && methods["card"] == false))
                throw HttpError(400, "VALIDATION_ERROR", "En az bir ödeme yöntemi seçin.");
            // Built anew from the two known keys, which drops whatever else the client put in the
            // object.
            next["paymentMethods"] = {{"cash", methods["cash"]}, {"card", methods["card"]}};
        }
        if (body.contains("autoAccept")) {
            // Three states are kept: true, false and null, the last being what the seed starts
            // with.
            if (!body["autoAccept"].is_null() && !body["autoAccept"].is_boolean())
                throw HttpError(400, "VALIDATION_ERROR", "Oto onay seçeneği tanınmadı.");
            next["autoAccept"] = body["autoAccept"];
        }
        if (body.contains("hours")) {
            // The week is replaced as a whole, so changing one day still means sending all seven
            // entries.
            if (!body["hours"].is_array() || body["hours"].size() != 7)
                throw HttpError(400, "VALIDATION_ERROR", "Her gün bir kez gönderilmeli.");
            next["hours"] = body["hours"];
        }
        if (body.contains("discount")) {
            const Json& discount = body["discount"];
            if (!discount.is_object() || !discount.value("active", Json()).is_boolean())
                throw HttpError(400, "VALIDATION_ERROR", "İndirimi kontrol edin.");
            const std::string type = str(discount, "type");
            // The range depends on the type: percent runs from 1 to 90, amountKurus from 1 to
            // 10000000.
            if (type == "PERCENT" && discount.contains("percent"))
                requireInteger(discount, "percent", 1, 90, "İndirim %1–90 olmalı.");
            else if (type == "AMOUNT" && discount.contains("amountKurus"))
                requireInteger(discount, "amountKurus", 1, 10000000, "İndirim tutarını kontrol edin.");
            else if (type != "PERCENT" && type != "AMOUNT")
                throw HttpError(400, "VALIDATION_ERROR", "İndirim türü tanınmadı.");
            // The discount isn't merged: a label or minimum basket left out of the request is gone
            // afterwards.
            next["discount"] = discount;
        }
        if (body.contains("productOverrides")) {
            if (!body["productOverrides"].is_object())
                throw HttpError(400, "VALIDATION_ERROR", "Ürün ayarları okunamadı.");
            for (const auto& [productId, change] : body["productOverrides"].items()) {
                // Overrides are merged product by product. Only the two fields below are touched,
                // so an imagePath set through the images route survives. For a new product the
                // index creates a null, which the next step turns into an object.
                Json& productOverride = next["productOverrides"][productId];
                if (!productOverride.is_object())
                    productOverride = Json::object();
                if (change.contains("hidden")) {
                    requireBoolean(change, "hidden");
                    productOverride["hidden"] = change["hidden"];
                }
                if (change.contains("siteDescription")) {
                    const Json& text = change["siteDescription"];
                    // null clears the site's own text for the product. The string test has to come
                    // before get(), which throws on other types.
                    if (!text.is_null() && (!text.is_string() || QString::fromStdString(text.get<std::string>()).size() > 300))
                        throw HttpError(400, "VALIDATION_ERROR", "Site açıklaması en fazla 300 karakter olabilir.");
                    productOverride["siteDescription"] = text;
                }
            }
        }
        if (body.contains("categoryOrder")) {
            if (!body["categoryOrder"].is_array())
                throw HttpError(400, "VALIDATION_ERROR", "Kategori sırası okunamadı.");
            next["categoryOrder"] = body["categoryOrder"];
        }
        // From this save on, checkVersion demands a version.
        next["exists"] = true;
        // Must happen before touchOrderSite, which stamps m_orderSite; the other way round the
        // move would put the old stamp back.
        m_orderSite = std::move(next);
        touchOrderSite();
        return orderSiteRecord(host(call));
    });

    // Handles one picture per request, either storing a new one or, with remove set to true,
    // clearing the field. Both ways end in the same assignment below.
    route(server, "PUT", R"(/restaurants/([^/]+)/order-site/images)", W::optional, [this, host, checkVersion](Call& call) {
        call.ownRestaurant();
        checkVersion(call.body);
        const std::string kind = str(call.body, "kind");
        if (kind != "LOGO" && kind != "COVER" && kind != "PRODUCT")
            throw HttpError(400, "VALIDATION_ERROR", "Fotoğraf türü tanınmadı.");
        const std::string productId = str(call.body, "productId");
        // Only products need an id. Without this check, indexing productOverrides further down
        // would create an entry for whatever id was sent.
        if (kind == "PRODUCT") {
            const bool known = std::any_of(m_products.begin(), m_products.end(), [&](const Json& p) { return str(p, "id") == productId; });
            if (!known)
                throw HttpError(404, "PRODUCT_NOT_FOUND", "Ürün bulunamadı.");
        }
        // Stays null on removal, and writing that null is what clears the picture.
        Json path = nullptr;
        if (call.body.value("remove", Json(false)) != true) {
            if (str(call.body, "contentType") != "image/jpeg")
                throw HttpError(400, "VALIDATION_ERROR", "Fotoğraf JPEG olmalı.");
            // With the abort option a stray character yields an empty result instead of being
            // skipped, so isJpeg then fails and the client gets a 400 rather than a damaged
            // picture being stored.
            const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(str(call.body, "base64")),
                                                              QByteArray::AbortOnBase64DecodingErrors);
            const std::string bytes = decoded.toStdString();
            const qint64 limit = imageLimitBytes(kind);
            if (!isJpeg(bytes))
                throw HttpError(400, "VALIDATION_ERROR", "Fotoğraf okunamadı.");
            // Checked after the JPEG test, so a large file of another type is answered with 400
            // and not 413. A picture of exactly the limit is accepted.
            if (qint64(bytes.size()) > limit)
                throw HttpError(413, "IMAGE_TOO_LARGE", "Fotoğraf çok büyük.");
            // Each upload gets a new name, so a replaced picture has a new path and a client that
            // kept the old one in its cache will load it again. The name must stay lower-case hex
            // to match the serving route.
            const std::string name = kSiteImagesPrefix + randomHex(12) + ".jpg";
            m_siteImages[name] = bytes;
            path = name;
        }
        if (kind == "LOGO")
            m_orderSite["logoPath"] = path;
        else if (kind == "COVER")
            m_orderSite["coverPath"] = path;
        else
            m_orderSite["productOverrides"][productId]["imagePath"] = path;
        // Uploading a picture can be the first write, and it then creates the site just as a PATCH
        // does.
        m_orderSite["exists"] = true;
        touchOrderSite();
        return orderSiteRecord(host(call));
    });

    // No version is asked for, but the write still moves it on, so a client that held the previous
    // updatedAt has to reload before its next PATCH.
    route(server, "DELETE", R"(/restaurants/([^/]+)/order-site/blocked-phones/([^/]+))", W::idempotent, [this, host](Call& call) {
        call.ownRestaurant();
        const std::string entryId = call.id(2);
        const auto before = m_blockedPhones.size();
        Json kept = Json::array();
        for (const Json& entry : m_blockedPhones) {
            if (str(entry, "id") != entryId)
                kept.push_back(entry);
        }
        // Nothing was dropped, so the id is unknown or already unblocked; throwing here leaves the
        // list and the version as they were.
        if (kept.size() == before)
            throw HttpError(404, "NOT_FOUND", "Engellenen numara bulunamadı.");
        m_blockedPhones = kept;
        touchOrderSite();
        return orderSiteRecord(host(call));
    });

    // Pictures, the QR picture and the public page are public, as the real site's are.
    serveOpenFile(server, kSiteImagesPrefix + R"(([0-9a-f]+\.jpg))", [this](const httplib::Request& request, httplib::Response& response) {
        // The handler takes the lock itself because requests run on several server threads and an
        // upload may be changing m_siteImages. It is held until the bytes have been handed to the
        // response.
        std::lock_guard lock(m_mutex);
        const auto it = m_siteImages.find(kSiteImagesPrefix + request.matches[1].str());
        if (it == m_siteImages.end()) {
            response.status = 404;
            return;
        }
        response.set_content(it->second, "image/jpeg");
    });
    serveOpenFile(server, R"(/order-site-qr/([a-z0-9-]+)\.png)", [](const httplib::Request& request, httplib::Response& response) {
        // Builds the same kind of address as the record's url field, from the request alone. It
        // reads no member, so it needs no lock.
        const QByteArray png = standInQr("http://" + request.get_header_value("Host") + "/siparis/" + request.matches[1].str());
        response.set_content(png.toStdString(), "image/png");
    });
    serveOpenFile(server, R"(/siparis/([a-z0-9-]+)(/masa-karti)?)", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        // Only the current slug answers; once it is changed, the old address gives this 404.
        if (request.matches[1].str() != str(m_orderSite, "slug")) {
            response.status = 404;
            response.set_content("<!doctype html><meta charset=utf-8><title>Bulunamadı</title><p>Bu adreste sipariş sitesi yok.</p>",
                                 "text/html; charset=utf-8");
            return;
        }
        const QString name = QString::fromStdString(str(m_orderSite, "displayName")).toHtmlEscaped();
        // One handler serves both pages: the second group matches only when the address ends in
        // /masa-karti.
        const bool card = request.matches[2].matched;
        // The name and description are free text and are escaped before they enter the page; the
        // slug can hold only a-z, 0-9 and hyphens. Both values go into a single arg() call,
        // because chained calls would treat a "%2" inside the name as a placeholder.
        const QString body = card ? QStringLiteral("<h1>%1</h1><p>Masadan sipariş için QR kodu okutun.</p><img src=\"/v1/order-site-qr/%2.png\">")
                                        .arg(name, QString::fromStdString(str(m_orderSite, "slug")))
                                  : QStringLiteral("<h1>%1</h1><p>%2</p>")
                                        .arg(name, QString::fromStdString(str(m_orderSite, "description")).toHtmlEscaped());
        response.set_content(QStringLiteral("<!doctype html><meta charset=utf-8><title>%1</title>%2").arg(name, body).toStdString(),
                             "text/html; charset=utf-8");
    });
}

} // namespace sandbox
