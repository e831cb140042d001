/*
 * Checks how customer JSON becomes Customer and CustomerAddress values, from complete records down
 * to input that is no object. Two builders make the expected values for the read table, while the
 * later tests read JSON directly and look at the raw copy, the default address, the anonymised
 * mark and the address parts, point and pin. In these tables a record is refused for an unusable
 * id or for input that is no object; other bad fields fall back to their empty value.
 */
#include "cloud/customer.h"

#include "record_read_cases.h"

#include <gtest/gtest.h>

using namespace core;
using namespace cloud;

namespace {

// Parts, point and manualPin are not set here and keep their defaults; AddressPartsPointAndPin
// covers them.
CustomerAddress address(QString id, QString label, QString fullText, QString note, bool archived, const char* raw)
{
    CustomerAddress a;
    a.id = std::move(id);
    a.label = std::move(label);
    a.fullText = std::move(fullText);
    a.deliveryNote = std::move(note);
    a.archived = archived;
    // Parsed from its own text, so the expected raw holds the whole source object and not just the
    // members set above.
    a.raw = parseJson(raw);
    return a;
}

// The two optional arguments keep "absent" (nullopt) apart from "present but empty" (an empty
// QString). The customer's raw is not filled in; RawKeepsUnknownKeysInOrder looks at that member.
Customer customer(QString id, QString restaurantId, std::optional<QString> fullName, QString phone, std::optional<QString> defaultAddressId,
                  std::vector<CustomerAddress> addresses, Json updatedAt)
{
    Customer c;
    c.id = std::move(id);
    c.restaurantId = std::move(restaurantId);
    c.fullName = std::move(fullName);
    c.phone = std::move(phone);
    c.defaultAddressId = std::move(defaultAddressId);
    c.addresses = std::move(addresses);
    c.updatedAt = std::move(updatedAt);
    return c;
}

} // namespace

TEST(CustomerRecord, ReadTable)
{
    // Both texts repeat the address objects inside the "complete" row, because they become the
    // expected raw of those addresses. Change a value in one place and the other must follow.
    const char* home = R"({"id":"a1","label":"Ev","fullText":"Moda Cd. 5","deliveryNote":"Zil bozuk","point":{"lat":40.98,"lng":29.02}})";
    const char* office = R"({"id":"a2","label":"İş","fullText":"Rıhtım Cd. 1","archivedAt":"2025-02-01T10:00:00Z"})";
    // Each row gives a name, the input text, the expected record and the expected refusal text; a
    // row has either a record or a refusal, never both. Values are not converted between kinds:
    // the phone 5321112233 given as a number reads as an empty text, and the id 12 counts as no
    // id. The exception is updatedAt, which keeps a number as a number.
    record_test::expectReads<Customer>({
        {"complete",
         R"({"id":"c1","restaurantId":"r1","fullName":"Ayşe Yılmaz","phone":"0532 111 22 33","defaultAddressId":"a1",
             "addresses":[{"id":"a1","label":"Ev","fullText":"Moda Cd. 5","deliveryNote":"Zil bozuk","point":{"lat":40.98,"lng":29.02}},
                          {"id":"a2","label":"İş","fullText":"Rıhtım Cd. 1","archivedAt":"2025-02-01T10:00:00Z"}],
             "updatedAt":"2025-03-01T09:00:00.000Z"})",
         customer("c1", "r1", QStringLiteral("Ayşe Yılmaz"), "0532 111 22 33", QStringLiteral("a1"),
                  {address("a1", "Ev", "Moda Cd. 5", "Zil bozuk", false, home), address("a2", "İş", "Rıhtım Cd. 1", "", true, office)},
                  "2025-03-01T09:00:00.000Z"),
         nullptr},
        {"only an id", R"({"id":"c2"})", customer("c2", "", std::nullopt, "", std::nullopt, {}, nullptr), nullptr},
        {"nulls read as missing", R"({"id":"c3","fullName":null,"phone":null,"defaultAddressId":null,"addresses":null,"updatedAt":null})",
         customer("c3", "", std::nullopt, "", std::nullopt, {}, nullptr), nullptr},
        {"wrong types read as missing",
         R"({"id":"c4","restaurantId":5,"fullName":7,"phone":5321112233,"defaultAddressId":{"id":"a1"},"addresses":"none"})",
         customer("c4", "", std::nullopt, "", std::nullopt, {}, nullptr), nullptr},
        {"an empty name is a name", R"({"id":"c5","fullName":""})", customer("c5", "", QString(""), "", std::nullopt, {}, nullptr), nullptr},
        {"address entries that are no object are left out, wrong-typed address keys read as missing",
         R"({"id":"c6","addresses":[5,"x",{"id":9,"label":true,"fullText":["Moda"],"archivedAt":null},null]})",
         customer("c6", "", std::nullopt, "", std::nullopt,
                  {address("", "", "", "", false, R"({"id":9,"label":true,"fullText":["Moda"],"archivedAt":null})")}, nullptr),
         nullptr},
        {"an update stamp is kept whatever its kind", R"({"id":"c7","updatedAt":1740819600})",
         customer("c7", "", std::nullopt, "", std::nullopt, {}, 1740819600), nullptr},
        {"no id", R"({"fullName":"Ayşe"})", std::nullopt, "no id"},
        {"an empty id", R"({"id":""})", std::nullopt, "no id"},
        {"a blank id", R"({"id":"  "})", std::nullopt, "no id"},
        {"a number id", R"({"id":12})", std::nullopt, "no id"},
        {"not an object", R"(["c1"])", std::nullopt, "not an object"},
        {"null", "null", std::nullopt, "not an object"},
    });
}

TEST(CustomerRecord, RawKeepsUnknownKeysInOrder)
{
    // Unknown keys stand before, between and after the known ones. A raw rebuilt from the known
    // fields alone would lose version, loyaltyTier, marketing and buildingNo.
    const Json json = parseJson(R"({"version":3,"id":"c1","loyaltyTier":"GOLD","fullName":"Ayşe","marketing":{"sms":true},
                                    "addresses":[{"id":"a1","buildingNo":"12","point":{"lat":41,"lng":29}}]})");
    const auto read = Customer::fromJson(json);
    ASSERT_TRUE(read.record);
    // Comparing the dumped text makes the order of the keys count as well as their values.
    EXPECT_EQ(read.record->raw.dump(), json.dump());
    EXPECT_EQ(read.record->raw["loyaltyTier"], "GOLD");
    ASSERT_EQ(read.record->addresses.size(), 1u);
    EXPECT_EQ(read.record->addresses[0].raw.dump(), json["addresses"][0].dump());
}

TEST(CustomerRecord, DefaultAddressAndAnonymised)
{
    // The default address is compared by id, so a row needs no full address.
    struct Case {
        const char* json;
        const char* defaultId; // nullptr: none
        bool anonymized;
    };
    // An archived address can still be the default, and an id that matches no address (a9) gives
    // none. In the row with an empty default id the address has no id either, so both would read
    // as empty text; that must not count as a match. The last row shows that the phone is not
    // trimmed before its "anonim:" beginning is looked for.
    const Case cases[] = {
        {R"({"id":"c","defaultAddressId":"a2","addresses":[{"id":"a1"},{"id":"a2"}]})", "a2", false},
        {R"({"id":"c","defaultAddressId":"a2","addresses":[{"id":"a2","archivedAt":"2025-01-01T00:00:00Z"}]})", "a2", false},
        {R"({"id":"c","defaultAddressId":"a9","addresses":[{"id":"a1"}]})", nullptr, false},
        {R"({"id":"c","addresses":[{"id":"a1"}]})", nullptr, false},
        {R"({"id":"c","defaultAddressId":"","addresses":[{"label":"no id"}]})", nullptr, false},
        {R"({"id":"c","phone":"anonim:7f2c"})", nullptr, true},
        {R"({"id":"c","phone":" anonim:7f2c"})", nullptr, false},
    };
    for (const Case& c : cases) {
        const auto read = Customer::fromJson(parseJson(c.json));
        // A fatal check, because the lines below dereference the record.
        ASSERT_TRUE(read.record) << c.json;
        const CustomerAddress* found = read.record->defaultAddress();
        // Turns both null pointers into nullopt, so "none" compares equal to "none" and found is
        // read only when it points to an address.
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.defaultId ? std::optional<QString>(c.defaultId) : std::nullopt)
            << c.json;
        EXPECT_EQ(read.record->anonymized(), c.anonymized) << c.json;
    }
}

TEST(CustomerRecord, AddressPartsPointAndPin)
{
    struct Case {
        const char* name;
        const char* json;
        bool hasParts;
        AddressParts parts;
        std::optional<MapPoint> point;
        bool manualPin;
    };
    // The parts are listed in the order of the first row's components, so "7" in sixth place is
    // the building number. Coordinates may be numbers or numeric text ("41.01" reads as 41.01),
    // but latitude 91 leaves no point. None of these addresses has an id, and they are read all
    // the same.
    const Case cases[] = {
        {"everything",
         R"({"components":{"province":"İstanbul","district":"Kadıköy","neighborhood":"Caferağa","street":"Moda Caddesi",
             "buildingName":"Deniz Apt.","buildingNumber":"12","apartmentNumber":"4","additionalText":"Kat 2"},
             "point":{"latitude":40.98,"longitude":29.02},"pinSource":"MANUAL"})",
         true,
         {"İstanbul", "Kadıköy", "Caferağa", "Moda Caddesi", "Deniz Apt.", "12", "4", "Kat 2"},
         MapPoint {40.98, 29.02},
         true},
        {"a one-line address has no parts and no point", R"({"fullText":"Moda"})", false, {}, std::nullopt, false},
        {"an empty parts object is none", R"({"components":{},"point":null,"pinSource":"AUTOMATIC"})", false, {}, std::nullopt, false},
        {"parts of the wrong type read as empty; any key makes parts",
         R"({"components":{"street":5,"buildingNumber":"7","floor":"3"},"point":{"latitude":"41.01","longitude":"28.97"}})",
         true,
         {"", "", "", "", "", "7", "", ""},
         MapPoint {41.01, 28.97},
         false},
        {"parts that are no object are none, a point out of range is none",
         R"({"components":"Moda","point":{"latitude":91,"longitude":29},"pinSource":"manual"})",
         false,
         {},
         std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CustomerAddress read = CustomerAddress::read(parseJson(c.json));
        EXPECT_EQ(read.hasParts, c.hasParts);
        EXPECT_EQ(read.parts, c.parts);
        EXPECT_EQ(read.point, c.point);
        EXPECT_EQ(read.manualPin, c.manualPin);
    }
}
