// Restaurant sign-up before any session: the look-up of a delivery center by its 4-digit code,
// the address catalogue of the sign-up form (provinces down to building numbers, with points),
// and the applications themselves, which wait for the center's approval.

#include "cloud.h"

#include "base/text.h"

#include <httplib.h>

#include <QRegularExpression>
#include <QString>

#include <cctype>
#include <cmath>

namespace sandbox {

namespace {

/// The code under which the seeded center takes applications.
constexpr const char* kCenterCode = "1234";

// One node of the address tree. The level is not stored: it follows from the depth at which the
// node sits. Labels are bare pointers, so they must point to text that outlives the tree, as
// string literals do.
struct Place {
    const char* label;
    double latitude; // NAN: the catalogue knows no point
    double longitude;
    std::vector<Place> children;
};

// NAN compares unequal even to itself, so a missing point has to be detected with std::isnan, not
// with ==.
constexpr double kNoPoint = NAN;

/// Provinces › districts › neighbourhoods › streets › building numbers. Streets and buildings
/// without a point make the sign-up ask for a pin on the map.
const std::vector<Place>& catalogue()
{
    // Built once on the first call and constant afterwards, so pointers to its nodes and child
    // lists stay valid for the whole run.
    static const std::vector<Place> provinces {
        {"İstanbul",
         41.0082,
         28.9784,
         {
             {"Kadıköy",
              40.9903,
              29.0290,
              {
                  {"Caferağa",
                   40.9868,
                   29.0255,
                   {
                       {"General Asım Gündüz Caddesi",
                        40.9872,
                        29.0268,
                        {{"18", 40.98705, 29.02650, {}}, {"20", 40.98712, 29.02671, {}}, {"22", kNoPoint, kNoPoint, {}}}},
                       {"Moda Caddesi",
                        40.9840,
                        29.0262,
                        {{"1", 40.98521, 29.02588, {}}, {"5", 40.98468, 29.02601, {}}, {"12", 40.98395, 29.02632, {}}}},
                       {"Bahariye Caddesi", 40.9897, 29.0300, {{"12", 40.98921, 29.02968, {}}, {"34", 40.99010, 29.03044, {}}}},
                   }},
                  {"Osmanağa",
                   40.9917,
                   29.0265,
                   {
                       {"Söğütlüçeşme Caddesi", 40.9912, 29.0299, {{"10", 40.99108, 29.02955, {}}}},
                       {"Mühürdar Caddesi", kNoPoint, kNoPoint, {}},
                   }},
                  {"Fenerbahçe",
                   40.9705,
                   29.0410,
                   {
                       {"Fener Kalamış Caddesi", 40.9730, 29.0380, {{"45", 40.97312, 29.03788, {}}}},
                   }},
              }},
             {"Beşiktaş",
              41.0422,
              29.0070,
              {
                  {"Sinanpaşa",
                   41.0430,
                   29.0045,
                   {
                       {"Barbaros Bulvarı", 41.0437, 29.0080, {{"3", 41.04295, 29.00721, {}}}},
                       {"Şair Nedim Caddesi", kNoPoint, kNoPoint, {}},
                   }},
                  {"Abbasağa",
                   41.0455,
                   29.0035,
                   {
                       {"Ihlamurdere Caddesi", 41.0460, 29.0020, {{"7", 41.04588, 29.00212, {}}}},
                   }},
              }},
         }},
        {"Ankara",
         39.9334,
         32.8597,
         {
             {"Çankaya",
              39.9179,
              32.8627,
              {
                  {"Kızılay", 39.9208, 32.8541, {{"Atatürk Bulvarı", 39.9200, 32.8540, {{"101", 39.92011, 32.85395, {}}}}}},
                  {"Bahçelievler", 39.9230, 32.8230, {{"7. Cadde", 39.9235, 32.8245, {{"15", 39.92361, 32.82441, {}}}}}},
              }},
         }},
        {"İzmir",
         38.4237,
         27.1428,
         {
             {"Konak",
              38.4189,
              27.1287,
              {
                  {"Alsancak", 38.4380, 27.1420, {{"Kıbrıs Şehitleri Caddesi", 38.4375, 27.1425, {{"60", 38.43752, 27.14238, {}}}}}},
              }},
         }},
    };
    return provinces;
}

// Compares the labels byte for byte, so case and Turkish letters must match exactly. The result
// points into the given list, and is null when no label matches.
const Place* childNamed(const std::vector<Place>& places, const std::string& label)
{
    for (const Place& place : places) {
        if (label == place.label) {
            return &place;
        }
    }
    return nullptr;
}

// Leaves "point" out altogether when there is none, as a number field could not carry NAN in JSON.
// Only the latitude is tested, so a catalogue entry must give both coordinates or neither.
Json optionOf(const Place& place)
{
    Json option = {{"label", place.label}};
    if (!std::isnan(place.latitude)) {
        option["point"] = {{"latitude", place.latitude}, {"longitude", place.longitude}};
    }
    return option;
}

QString trimmedText(const Json& body, const char* key)
{
    return QString::fromStdString(str(body, key)).trimmed();
}

/// A query parameter of the request's own target, form-decoded ("+" is a space, %XX a byte), as
/// the application encodes its address queries; "" when absent.
std::string formParam(const httplib::Request& request, const std::string& name)
{
    const std::size_t mark = request.target.find('?');
    if (mark == std::string::npos) {
        return {};
    }
    // "%C4%B0" becomes the two bytes of "İ". A percent sign without two hex digits after it is
    // kept as it stands, so "100%" stays "100%" and std::stoi is only given valid digits.
    const auto decode = [](const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                out.push_back(' ');
            } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
                       && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    };
    std::size_t start = mark + 1;
    // The bound includes the size itself, where the substring is merely empty, as after a trailing
    // "&". After the last pair, start becomes size + 1 and the loop ends.
    while (start <= request.target.size()) {
        std::size_t end = request.target.find('&', start);
        if (end == std::string::npos) {
            end = request.target.size();
        }
        // The pair is cut at "&" and the first "=" before anything is decoded, so an encoded "%26"
        // or "%3D" stays part of the value. The first parameter with the name wins.
        const std::string pair = request.target.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (decode(pair.substr(0, equals)) == name) {
            return equals == std::string::npos ? std::string() : decode(pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return {};
}

// Always throws, so the checks that call it need no return after it. Every malformed field of an
// application gets this same answer.
void invalid()
{
    throw HttpError(400, "VALIDATION_FAILED", "İstek alanları geçersiz.");
}

} // namespace

/// The options of one catalogue level under the given parents ({"status", "options"}).
Json addressCatalogueOptions(const httplib::Request& request)
{
    // The two arrays go together: parents[i] names the parameter that picks the entry at
    // levels[i], whose children form levels[i + 1]. Building numbers have no children, hence one
    // parent fewer. Reordering one array means reordering the other.
    static const char* const levels[] = {"PROVINCE", "DISTRICT", "NEIGHBORHOOD", "STREET", "BUILDING_NUMBER"};
    static const char* const parents[] = {"province", "district", "neighborhood", "street"};
    const std::string level = formParam(request, "level");
    int depth = -1;
    for (int i = 0; i < 5; ++i) {
        if (level == levels[i]) {
            depth = i;
        }
    }
    if (depth < 0) {
        throw HttpError(400, "VALIDATION_ERROR", "Adres seviyesi hatalı.");
    }
    const std::vector<Place>* places = &catalogue();
    // Goes down one level per parent. For DISTRICT with province=İzmir, depth is 1, so one step
    // finds İzmir and places becomes its children, here just Konak. An unknown or absent parent
    // sets places to null, which stops the walk and gives an empty list instead of an error.
    for (int i = 0; i < depth && places; ++i) {
        const Place* parent = childNamed(*places, QString::fromStdString(formParam(request, parents[i])).trimmed().toStdString());
        places = parent ? &parent->children : nullptr;
    }
    // Both the query and the label pass through searchKey(), so they are compared in the same
    // form. An empty query lists the whole level.
    const QString query = core::searchKey(QString::fromStdString(formParam(request, "query")).trimmed());
    Json options = Json::array();
    if (places) {
        for (const Place& place : *places) {
            if (query.isEmpty() || core::searchKey(QString::fromUtf8(place.label)).contains(query)) {
                options.push_back(optionOf(place));
            }
        }
    }
    return {{"status", "AVAILABLE"}, {"options", options}};
}

void Cloud::installRegistration(httplib::Server& server)
{
    using W = Write;

    route(server, "GET", R"(/registration/centers/([^/]+))", W::none, [this](Call& call) {
        const std::string code = call.request.matches[1].str();
        // The first digit may not be zero: "0123" is refused with 400, while "1235" has the right
        // form and goes on to the 404 below.
        static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]{3}$"));
        if (!pattern.match(QString::fromStdString(code)).hasMatch()) {
            throw HttpError(400, "VALIDATION_ERROR", "Merkez kodu 4 haneli olmalı.");
        }
        if (code != kCenterCode) {
            throw HttpError(404, "CENTER_NOT_FOUND", "Bu kodla bir merkez bulunamadı.");
        }
        // The known code stands for the first entry of m_centers, so that list must not be empty
        // when this route or the application route answers.
        return Json {{"code", code}, {"name", m_centers[0]["name"]}};
    });

    route(server, "GET", "/registration/address-options", W::none, [](Call& call) { return addressCatalogueOptions(call.request); });

    route(server, "POST", "/registration/restaurants", W::none, [this](Call& call) {
        const Json& body = call.body;
        const std::string centerCode = trimmedText(body, "centerCode").toStdString();
        static const QRegularExpression codePattern(QStringLiteral("^[1-9][0-9]{3}$"));
        static const QRegularExpression emailPattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
        // The checks run from form to content: malformed fields give 400, then an unknown center
        // 404, then a used e-mail address 409. A client therefore hears about the center only once
        // the whole form is valid.
        if (!codePattern.match(QString::fromStdString(centerCode)).hasMatch()) {
            invalid();
        }
        const QString restaurantName = trimmedText(body, "restaurantName");
        const QString fullName = trimmedText(body, "fullName");
        const QString email = trimmedText(body, "email");
        // Not trimmed, unlike the other fields, so spaces at either end belong to the password and
        // count towards its length.
        const QString password = QString::fromStdString(str(body, "password"));
        if (restaurantName.size() < 2 || restaurantName.size() > 160 || fullName.size() < 2 || fullName.size() > 120
            || !emailPattern.match(email).hasMatch() || email.size() > 254 || password.size() < 8 || password.size() > 128) {
            invalid();
        }
        // value() throws on anything but an object, so each nested part is tested with is_object()
        // before it is read. A pickupAddress of another type counts as having no components.
        const Json address = body.value("pickupAddress", Json::object());
        const Json components = address.is_object() ? address.value("components", Json::object()) : Json::object();
        // The building number is not in this list, so an address without one is accepted.
        for (const char* key : {"province", "district", "neighborhood", "street"}) {
            if (trimmedText(components, key).size() < 2) {
                invalid();
            }
        }
        // A missing point or coordinate becomes a null Json, which then fails the same type tests
        // as a wrong value.
        const Json point = address.is_object() ? address.value("point", Json()) : Json();
        if (!point.is_object() || !point.value("latitude", Json()).is_number() || !point.value("longitude", Json()).is_number()) {
            invalid();
        }
        // Compared as Json values, so only the boolean true passes; the string "true" and the
        // number 1 are both refused.
        const Json acknowledgement = body.value("acknowledgement", Json::object());
        if (!acknowledgement.is_object() || acknowledgement.value("privacyNoticeAcknowledged", Json(false)) != Json(true)
            || acknowledgement.value("termsAccepted", Json(false)) != Json(true) || str(acknowledgement, "version").empty()) {
            invalid();
        }
        if (centerCode != kCenterCode) {
            throw HttpError(404, "CENTER_NOT_FOUND", "Bu kodla bir merkez bulunamadı.");
        }
        const std::string wanted = email.toLower().toStdString();
        bool taken = accountByEmail(wanted) != nullptr;
        // Earlier applications are searched as well as accounts, so an address is taken from the
        // moment somebody applies with it.
        for (const Json& earlier : m_registrations) {
            taken = taken || str(earlier, "email") == wanted;
        }
        if (taken) {
            throw HttpError(409, "EMAIL_TAKEN", "E-posta zaten kayıtlı.");
        }
        // The application as the center sees it; the password is not kept in the listing.
        Json application = {{"id", newUuid()},
                            {"centerId", kCenterId},
                            {"centerCode", centerCode},
                            {"restaurantName", restaurantName.toStdString()},
                            {"fullName", fullName.toStdString()},
                            {"email", wanted},
                            {"phone", body.value("phone", Json(nullptr))},
                            {"pickupAddress", address},
                            {"status", "PENDING_APPROVAL"},
                            {"createdAt", nowIso()}};
        // Stored as a copy, since the answer below still reads the id from application.
        m_registrations.push_back(application);
        return Json {{"id", application["id"]}, {"status", "PENDING_APPROVAL"}, {"center", {{"id", kCenterId}, {"name", m_centers[0]["name"]}}}};
    });

    route(server, "GET", "/sandbox/registrations", W::none, [this](Call&) { return m_registrations; });

    // The same catalogue for signed-in address entry, and the province and district of a point
    // (the nearest district of the catalogue).
    route(server, "GET", "/maps/restaurant-address-options", W::none, [](Call& call) { return addressCatalogueOptions(call.request); });
    route(server, "GET", "/maps/address-context", W::none, [](Call& call) {
        bool latitudeRead = false;
        bool longitudeRead = false;
        const double latitude = QString::fromStdString(formParam(call.request, "latitude")).toDouble(&latitudeRead);
        const double longitude = QString::fromStdString(formParam(call.request, "longitude")).toDouble(&longitudeRead);
        if (!latitudeRead || !longitudeRead || std::abs(latitude) > 90 || std::abs(longitude) > 180) {
            throw HttpError(400, "VALIDATION_ERROR", "Konum hatalı.");
        }
        const Place* bestProvince = nullptr;
        const Place* bestDistrict = nullptr;
        double best = 0;
        for (const Place& province : catalogue()) {
            for (const Place& district : province.children) {
                // Plain distance in degrees, used only for ranking. For 41.04, 29.01 Beşiktaş is
                // about 0.004 away and Kadıköy about 0.053, so Beşiktaş wins. Each district needs
                // a point, because a NAN distance cannot be ranked.
                const double d = std::hypot(district.latitude - latitude, district.longitude - longitude);
                // The null test lets the first district set the starting distance; on a tie the
                // earlier district stays.
                if (!bestDistrict || d < best) {
                    best = d;
                    bestProvince = &province;
                    bestDistrict = &district;
                }
            }
        }
        // There is no distance limit, so a point far outside the catalogue still gets its nearest
        // district. Both pointers are set as long as the catalogue holds at least one district.
        return Json {{"context", {{"province", bestProvince->label}, {"district", bestDistrict->label}}}};
    });
}

} // namespace sandbox
