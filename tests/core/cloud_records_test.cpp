/*
 * Checks how the cloud record types read from JSON. Each `fromJson` gives back either a record or
 * a problem text, and the tables pin both sides. A field of the wrong type reads as missing and
 * doesn't fail its record; what fails a record is a value that is no object or, for the types that
 * need one, a missing id. The member, restaurant and center are held whole and need no id: null or
 * `{}` gives an empty record that is not loaded. Other tests cover what is derived from the
 * fields, such as names, open state and ownership, and the `raw` copy of the input.
 */
#include "cloud/announcement.h"
#include "cloud/center.h"
#include "cloud/cloud_record.h"
#include "cloud/courier.h"
#include "cloud/courier_arrival.h"
#include "cloud/courier_availability.h"
#include "cloud/marketplace_connection.h"
#include "cloud/member.h"
#include "cloud/order.h"
#include "cloud/order_customer_summary.h"
#include "cloud/restaurant.h"

#include "record_read_cases.h"

#include <gtest/gtest.h>

using namespace core;
using namespace cloud;

namespace {

// Builds an expected record from positional arguments, so the table rows stay short. Five of the
// eight parameters after the first two are plain texts, and swapped ones would still compile: keep
// the order of the signature. `raw` is left unset here.
MarketplaceConnection connection(QString id, QString provider, QString status, std::optional<bool> storeOpen, QString closedBy, QString displayName,
                                 QString storeName, QString storeId)
{
    MarketplaceConnection c;
    c.id = std::move(id);
    c.provider = std::move(provider);
    c.status = std::move(status);
    c.storeOpen = storeOpen;
    c.storeClosedBy = std::move(closedBy);
    c.displayName = std::move(displayName);
    c.externalStoreName = std::move(storeName);
    c.externalStoreId = std::move(storeId);
    return c;
}

/// One case of a record the workspace holds whole (the member, the restaurant, the center).
template <typename T>
struct WholeRecordCase {
    const char* name;
    const char* json;
    /// `raw` is filled in from the input: the object as sent, or empty for no record.
    std::optional<T> expected;
    // Tells an empty record from one that was sent. `{}` and null read as a default record that
    // isn't loaded, while an object whose fields all have the wrong type gives the same field
    // values but does count as loaded.
    bool loaded;
    // Null when the read is expected to succeed.
    const char* problem;
};

// `T` can't be deduced from the nested braces of a table, so callers name it, as in
// `expectWholeRecordReads<Member>`.
template <typename T>
void expectWholeRecordReads(std::initializer_list<WholeRecordCase<T>> cases)
{
    for (const WholeRecordCase<T>& c : cases) {
        SCOPED_TRACE(c.name);
        // `checkRead` compares the record and the problem and hands the record back if there is
        // one. `loaded()` is checked only then, so the flag in a "not an object" row has no
        // effect.
        if (const std::optional<T> read = record_test::checkRead(parseJson(c.json), c.expected, c.problem)) {
            EXPECT_EQ(read->loaded(), c.loaded);
        }
    }
}

} // namespace

TEST(MarketplaceConnectionRecord, ReadTable)
{
    // Only the id is required, and it must be a text that isn't blank: the number 12 is refused
    // here, although an order accepts a whole number as its id. `externalStoreId` is more lenient
    // and turns 400105 into "400105", but drops 1.5. `storeOpen` keeps three states, so a missing
    // value or the text "false" stays unset instead of becoming false.
    record_test::expectReads<MarketplaceConnection>({
        {"complete",
         R"({"id":"k1","restaurantId":"r1","provider":"YEMEKSEPETI","status":"ACTIVE","storeOpen":false,"storeClosedBy":"CENTER",
             "displayName":"Kadıköy","externalStoreName":"Köfte Evi","externalStoreId":"400101"})",
         connection("k1", "YEMEKSEPETI", "ACTIVE", false, "CENTER", "Kadıköy", "Köfte Evi", "400101"), nullptr},
        {"only an id", R"({"id":"k2"})", connection("k2", "", "", std::nullopt, "", "", "", ""), nullptr},
        {"nulls read as missing", R"({"id":"k3","provider":null,"storeOpen":null,"displayName":null})",
         connection("k3", "", "", std::nullopt, "", "", "", ""), nullptr},
        {"wrong types read as missing", R"({"id":"k4","provider":7,"status":true,"storeOpen":"false","storeClosedBy":[],"displayName":{}})",
         connection("k4", "", "", std::nullopt, "", "", "", ""), nullptr},
        {"a whole store number", R"({"id":"k5","externalStoreId":400105})", connection("k5", "", "", std::nullopt, "", "", "", "400105"), nullptr},
        {"a fractional store number", R"({"id":"k6","externalStoreId":1.5})", connection("k6", "", "", std::nullopt, "", "", "", ""), nullptr},
        {"no id", R"({"provider":"UBER_EATS"})", std::nullopt, "no id"},
        {"a blank id", R"({"id":"  "})", std::nullopt, "no id"},
        {"a number id", R"({"id":12})", std::nullopt, "no id"},
        {"not an object", R"(["k1"])", std::nullopt, "not an object"},
        {"null", "null", std::nullopt, "not an object"},
    });
}

TEST(MarketplaceConnectionRecord, RawKeepsUnknownKeysInOrder)
{
    // `version` stands before `id` and two keys have no field of their own. Comparing the dumped
    // text, not just the values, makes a reordering of the keys fail as well.
    const Json json = parseJson(R"({"version":3,"id":"k1","provider":"UBER_EATS","vendorCode":"V-9","futureFlag":{"a":1}})");
    const auto read = MarketplaceConnection::fromJson(json);
    ASSERT_TRUE(read.record);
    EXPECT_EQ(read.record->raw.dump(), json.dump());
    EXPECT_EQ(read.record->raw["vendorCode"], "V-9");
}

TEST(MarketplaceConnectionRecord, OpenAndStoreName)
{
    struct Case {
        const char* json;
        bool open;
        const char* storeName;
    };
    // The first three rows cover `open()`: the status must be ACTIVE, and `storeOpen` closes the
    // store only when it is sent as false; missing counts as open. The last three cover the name,
    // which is the first text left after trimming out of display name, external store name and
    // external store id, so " 42 " is used as "42" once both names are blank.
    const Case cases[] = {
        {R"({"id":"a","status":"ACTIVE"})", true, ""},
        {R"({"id":"a","status":"ACTIVE","storeOpen":false})", false, ""},
        {R"({"id":"a","status":"PAUSED","storeOpen":true})", false, ""},
        {R"({"id":"a","displayName":" Moda ","externalStoreName":"Kadıköy"})", false, "Moda"},
        {R"({"id":"a","displayName":"  ","externalStoreName":"Kadıköy"})", false, "Kadıköy"},
        {R"({"id":"a","displayName":"","externalStoreName":" ","externalStoreId":" 42 "})", false, "42"},
    };
    for (const Case& c : cases) {
        const auto read = MarketplaceConnection::fromJson(parseJson(c.json));
        ASSERT_TRUE(read.record) << c.json;
        EXPECT_EQ(read.record->open(), c.open) << c.json;
        EXPECT_EQ(read.record->storeName(), QString::fromUtf8(c.storeName)) << c.json;
    }
}

TEST(CloudRecordList, KeepsTheEntriesThatReadAndNamesTheOthers)
{
    struct Case {
        const char* name;
        const char* json;
        std::vector<const char*> ids;
        QStringList problems;
    };
    // Problem texts count entries from zero by their place in the list as sent. With the 5 at
    // position 1 and the entry without an id at position 2, the records "a" and "d" survive in
    // order. A null answer is an empty list without a problem, whereas an object is reported, even
    // one that holds a list under `items`.
    const Case cases[] = {
        {"all good", R"([{"id":"a"},{"id":"b"}])", {"a", "b"}, {}},
        {"bad entries left out",
         R"([{"id":"a"},5,{"provider":"X"},{"id":"d"}])",
         {"a", "d"},
         {QStringLiteral("entry 1: not an object"), QStringLiteral("entry 2: no id")}},
        {"empty", "[]", {}, {}},
        {"no answer", "null", {}, {}},
        {"not a list", R"({"items":[{"id":"a"}]})", {}, {QStringLiteral("the answer is no list")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordList<MarketplaceConnection> list = readRecordList<MarketplaceConnection>(parseJson(c.json));
        std::vector<QString> ids;
        for (const MarketplaceConnection& record : list.records)
            ids.push_back(record.id);
        // The ids are turned into `QString` first, since a vector of `const char*` can't be
        // compared with a vector of `QString`.
        std::vector<QString> expected;
        for (const char* id : c.ids)
            expected.push_back(QString::fromUtf8(id));
        EXPECT_EQ(ids, expected);
        EXPECT_EQ(list.problems, c.problems);
    }
}

TEST(CourierAvailabilityRecord, ReadTable)
{
    struct Case {
        const char* name;
        const char* json;
        // Empty when the read must fail; the row then needs no problem text, as only its presence
        // is checked below.
        std::optional<CourierAvailability> expected;
    };
    // Sets the four fields that take part in the comparison. The complete row also sends
    // `restaurantId`, `available` and `availableCourierCount`, and still equals a record built
    // from these four.
    const auto availability = [](QString tone, std::optional<double> minutes, QString blocked, QString checkedAt) {
        CourierAvailability a;
        a.tone = std::move(tone);
        a.minutes = minutes;
        a.blockedReason = std::move(blocked);
        a.checkedAt = std::move(checkedAt);
        return a;
    };
    // No field is required, so any object reads, `{}` included. `minutes` must be a number: a
    // whole 4 becomes 4.0, but the text "7" leaves it unset rather than zero. A numeric
    // `checkedAt` isn't converted into a time; it reads as empty.
    const Case cases[] = {
        {"complete",
         R"({"restaurantId":"r1","tone":"YELLOW","minutes":12.5,"blockedReason":"PACKAGE_CREDITS_EXHAUSTED","checkedAt":"2025-03-05T09:00:00Z",
             "available":false,"availableCourierCount":0})",
         availability("YELLOW", 12.5, "PACKAGE_CREDITS_EXHAUSTED", "2025-03-05T09:00:00Z")},
        {"nothing told", "{}", availability("", std::nullopt, "", "")},
        {"nulls", R"({"tone":null,"minutes":null,"blockedReason":null})", availability("", std::nullopt, "", "")},
        {"wrong types", R"({"tone":3,"minutes":"7","blockedReason":false,"checkedAt":1741165200})", availability("", std::nullopt, "", "")},
        {"whole minutes", R"({"minutes":4})", availability("", 4.0, "", "")},
        {"not an object", "[]", std::nullopt},
        {"null", "null", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = CourierAvailability::fromJson(parseJson(c.json));
        EXPECT_EQ(read.record, c.expected);
        // A read has a problem text exactly when it has no record.
        EXPECT_EQ(read.problem.isEmpty(), c.expected.has_value());
    }
    const auto blocked = CourierAvailability::fromJson(parseJson(R"({"blockedReason":"PACKAGE_CREDITS_EXHAUSTED"})"));
    EXPECT_TRUE(blocked.record->packageCreditsExhausted());
    // A default record has no blocked reason, so unknown availability doesn't count as exhausted
    // credits.
    EXPECT_FALSE(CourierAvailability().packageCreditsExhausted());
}

TEST(AnnouncementRecord, ReadTable)
{
    struct Case {
        const char* name;
        const char* json;
        std::optional<Announcement> expected;
        const char* problem;
    };
    // `read` is passed as a flag because the record keeps only whether there was a read mark, not
    // its time.
    const auto announcement = [](QString id, QString title, QString body, QString center, QString published, bool read) {
        Announcement a;
        a.id = std::move(id);
        a.title = std::move(title);
        a.body = std::move(body);
        a.centerName = std::move(center);
        a.publishedAt = std::move(published);
        a.read = read;
        return a;
    };
    // `readAt` counts by being there: a time or even the number 1 marks the announcement as read,
    // while null and a missing key don't. The `\n` in the complete row is a JSON escape inside a
    // raw string, so the parser turns it into the real line break of the expected body.
    const Case cases[] = {
        {"complete",
         R"({"id":"b1","audience":"RESTAURANTS","title":"Hoş geldiniz","body":"İlk satır\nİkinci","centerName":"Kadıköy Takip",
             "publishedAt":"2025-03-05T10:00:00+03:00","readAt":"2025-03-05T10:05:00+03:00"})",
         announcement("b1", "Hoş geldiniz", "İlk satır\nİkinci", "Kadıköy Takip", "2025-03-05T10:00:00+03:00", true), nullptr},
        {"only an id", R"({"id":"b2"})", announcement("b2", "", "", "", "", false), nullptr},
        {"read mark null", R"({"id":"b3","readAt":null})", announcement("b3", "", "", "", "", false), nullptr},
        {"wrong types", R"({"id":"b4","title":5,"body":["x"],"centerName":true,"publishedAt":1741165200})", announcement("b4", "", "", "", "", false),
         nullptr},
        {"a read mark of any kind", R"({"id":"b5","readAt":1})", announcement("b5", "", "", "", "", true), nullptr},
        {"no id", R"({"title":"Duyuru"})", std::nullopt, "no id"},
        {"not an object", R"("b1")", std::nullopt, "not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = Announcement::fromJson(parseJson(c.json));
        EXPECT_EQ(read.record, c.expected);
        // A null `problem` stands for the empty text that a successful read leaves. `fromUtf8` is
        // needed because the table texts are UTF-8 literals.
        EXPECT_EQ(read.problem, QString::fromUtf8(c.problem ? c.problem : ""));
    }
}

TEST(CourierRecord, ReadTable)
{
    struct Case {
        const char* name;
        const char* json;
        std::optional<Courier> expected;
        const char* problem;
    };
    // The name is optional so that "not sent" and "sent empty" stay apart.
    const auto courier = [](QString id, std::optional<QString> name) { return Courier {std::move(id), std::move(name)}; };
    // Missing, null and a number all leave the name unset, but `""` sets it to an empty one.
    // `QString()` serves as the expected value there because Qt treats a null and an empty string
    // as equal in a comparison.
    const Case cases[] = {
        {"complete", R"({"id":"c1","fullName":"Mehmet Kurye","phone":"+905551112233","vehicle":"MOTORCYCLE"})",
         courier("c1", QStringLiteral("Mehmet Kurye")), nullptr},
        {"no name", R"({"id":"c2"})", courier("c2", std::nullopt), nullptr},
        {"a null name", R"({"id":"c3","fullName":null})", courier("c3", std::nullopt), nullptr},
        {"an empty name is a name", R"({"id":"c4","fullName":""})", courier("c4", QString()), nullptr},
        {"a name of the wrong type", R"({"id":"c5","fullName":42})", courier("c5", std::nullopt), nullptr},
        {"no id", R"({"fullName":"Ali"})", std::nullopt, "no id"},
        {"not an object", "7", std::nullopt, "not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = Courier::fromJson(parseJson(c.json));
        EXPECT_EQ(read.record, c.expected);
        EXPECT_EQ(read.problem, QString::fromUtf8(c.problem ? c.problem : ""));
    }
}

TEST(MemberRecord, ReadTable)
{
    // A missing or numeric id is no failure for the member, unlike for the list records: the
    // wrong-types row still reads, as a default record that is loaded. `restaurantStaffRole` stays
    // unset when it isn't sent or isn't a text, and holds an empty text when `""` was sent.
    // `permissions` and `lastLoginAt` have no field in the expected record.
    expectWholeRecordReads<Member>({
        {"complete",
         R"({"id":"user-1","fullName":"Ayşe Yılmaz","email":"ayse@example.com","role":"RESTAURANT_STAFF","restaurantId":"rest-1",
             "centerId":"center-1","restaurantStaffRole":"WAITER","permissions":["ORDERS"],"lastLoginAt":"2025-03-05T08:00:00Z"})",
         Member {.id = "user-1",
                 .fullName = "Ayşe Yılmaz",
                 .email = "ayse@example.com",
                 .role = "RESTAURANT_STAFF",
                 .restaurantId = "rest-1",
                 .centerId = "center-1",
                 .restaurantStaffRole = QStringLiteral("WAITER")},
         true, nullptr},
        {"no staff role is none, not the owner's", R"({"id":"user-2","role":"RESTAURANT_STAFF"})",
         Member {.id = "user-2", .role = "RESTAURANT_STAFF"}, true, nullptr},
        {"an empty staff role is sent", R"({"id":"user-3","restaurantStaffRole":""})", Member {.id = "user-3", .restaurantStaffRole = QString()},
         true, nullptr},
        {"wrong types read as absent",
         R"({"id":7,"fullName":null,"email":["a@b.c"],"role":{},"restaurantId":12,"centerId":true,"restaurantStaffRole":3})", Member {}, true,
         nullptr},
        {"an empty object is no member yet", "{}", Member {}, false, nullptr},
        {"a missing member is an empty record", "null", Member {}, false, nullptr},
        {"not an object", R"(["user-1"])", std::nullopt, false, "not an object"},
    });
    // The owner fallback is applied by this method and not while reading. That is why the table
    // above expects an unset role for staff without one: storing OWNER at read time would lose the
    // difference.
    EXPECT_EQ(Member {}.staffRoleOrOwner(), "OWNER");
    EXPECT_EQ(Member {.restaurantStaffRole = QStringLiteral("CASHIER")}.staffRoleOrOwner(), "CASHIER");
}

TEST(RestaurantRecord, ReadTable)
{
    // The address is flattened into a text and a point, each read by itself: in the rest-3 row the
    // text is a number and latitude 95 is outside the valid range, so both are dropped and the
    // restaurant still reads. Flags need a real JSON boolean; "true" and 1 leave them off.
    // `updatedAt` is the exception to the type rules and keeps whatever value was sent, a text
    // with milliseconds or a number, unchanged.
    expectWholeRecordReads<Restaurant>({
        {"complete",
         R"({"id":"rest-1","centerId":"center-1","status":"ACTIVE","name":"Köfte Evi","phone":"+902160000000",
             "pickupAddress":{"fullText":"Moda Cd. 1, Kadıköy","point":{"latitude":40.98,"longitude":29.02},"floor":"2"},
             "selfDeliveryEnabled":true,"marketplaceAutoAccept":true,"returnUndeliverableToRestaurant":true,
             "updatedAt":"2025-03-05T08:00:00.123Z","receiptSettings":{"copies":2},"deliveryFeeBands":[]})",
         Restaurant {.id = "rest-1",
                     .centerId = "center-1",
                     .status = "ACTIVE",
                     .name = "Köfte Evi",
                     .phone = "+902160000000",
                     .pickupAddressText = "Moda Cd. 1, Kadıköy",
                     .pickupPoint = core::MapPoint {40.98, 29.02},
                     .selfDeliveryEnabled = true,
                     .marketplaceAutoAccept = true,
                     .returnUndeliverableToRestaurant = true,
                     .updatedAt = "2025-03-05T08:00:00.123Z"},
         true, nullptr},
        {"only an id: flags off, no version", R"({"id":"rest-2"})", Restaurant {.id = "rest-2"}, true, nullptr},
        {"wrong types read as absent",
         R"({"id":7,"centerId":[],"status":["ACTIVE"],"name":5,"phone":null,"pickupAddress":"Moda","selfDeliveryEnabled":"true",
             "marketplaceAutoAccept":1,"returnUndeliverableToRestaurant":null})",
         Restaurant {}, true, nullptr},
        {"an address whose point does not read", R"({"id":"rest-3","pickupAddress":{"fullText":7,"point":{"latitude":95,"longitude":29}}})",
         Restaurant {.id = "rest-3"}, true, nullptr},
        {"the version as sent, of any kind", R"({"id":"rest-4","updatedAt":1741165200})", Restaurant {.id = "rest-4", .updatedAt = 1741165200}, true,
         nullptr},
        {"an empty object is no restaurant yet", "{}", Restaurant {}, false, nullptr},
        {"a missing restaurant is an empty record", "null", Restaurant {}, false, nullptr},
        {"not an object", R"("rest-1")", std::nullopt, false, "not an object"},
    });
}

TEST(CenterRecord, ReadTable)
{
    // All the fields are texts and none is converted: a phone sent as the number 2160000000 is
    // dropped, not turned into digits. As with the member, the wrong-types row is loaded although
    // it holds nothing, and only `{}` and null are not.
    expectWholeRecordReads<Center>({
        {"complete",
         R"({"id":"center-1","name":"Kadıköy Takip","logoUrl":"/center-logos/abcdefghijklmnopqrstuvwx","supportPhone":"+90 216 000 00 00",
             "operationsSetupStatus":"COMPLETED","brandColour":"#123456"})",
         Center {.id = "center-1",
                 .name = "Kadıköy Takip",
                 .logoUrl = "/center-logos/abcdefghijklmnopqrstuvwx",
                 .supportPhone = "+90 216 000 00 00",
                 .operationsSetupStatus = "COMPLETED"},
         true, nullptr},
        {"wrong types read as absent", R"({"id":3,"name":["Kadıköy"],"logoUrl":{},"supportPhone":2160000000,"operationsSetupStatus":true})",
         Center {}, true, nullptr},
        {"an empty object is no center", "{}", Center {}, false, nullptr},
        {"a missing center is an empty record", "null", Center {}, false, nullptr},
        {"not an object", "12", std::nullopt, false, "not an object"},
    });
}

TEST(CenterRecord, DisplayNameIsTheTidiedNameOrTheGenericOne)
{
    // Tidying trims the ends and turns each run of spaces, tabs or line breaks into one space, so
    // a name never spans two lines. When nothing is left, or the name isn't a text, the generic
    // "Takip merkezi" is shown.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"name":"  Kadıköy   Takip "})", "Kadıköy Takip"},
        {R"({"name":"Moda\tKurye\nMerkezi"})", "Moda Kurye Merkezi"},
        {R"({"name":"   "})", "Takip merkezi"},
        {R"({"name":5})", "Takip merkezi"},
        {"{}", "Takip merkezi"},
        {"null", "Takip merkezi"},
    };
    for (const auto& [json, shown] : cases) {
        const auto read = Center::fromJson(parseJson(json));
        // Holds for the null row too, because a missing center reads as an empty record.
        ASSERT_TRUE(read.record) << json;
        EXPECT_EQ(read.record->displayName(), QString::fromUtf8(shown)) << json;
    }
}

TEST(OrderRecord, ReadTable)
{
    struct Case {
        const char* name;
        const char* json;
        // Fields a row leaves out must come back with their defaults, since whole records are
        // compared.
        std::optional<Order> expected; // `raw` is always the input
        const char* problem;
    };
    // Optional fields keep "absent" apart from an empty text, false and 0, which the o5b row pins.
    // Real numbers are cut, not rounded: version 3.9 gives 3 and 1999.5 gives 1999. Order amounts
    // must be numbers, so "500" is dropped, while a line quantity may be a text: "3" gives 3 and
    // "many" gives 1. List entries that are no objects, such as the 7 among the items or the bare
    // "Acı" among the options, are skipped without failing the order.
    const Case cases[] = {
        {"complete",
         R"({"id":"o1","version":4,"restaurantId":"r1","status":"READY","source":"YEMEKSEPETI","customerId":"u1","createdAt":"2025-03-05T08:00:00Z",
             "readyAt":"2025-03-05T08:20:00Z","preparedAt":"2025-03-05T08:18:00Z","selfDeliveryStartedAt":"2025-03-05T08:21:00Z",
             "pickedUpAt":"2025-03-05T08:22:00Z","deliveredAt":"2025-03-05T08:40:00Z","preparationTimeExtendable":true,
             "dropoff":{"fullText":"Moda Cad. No:5","deliveryNote":"Zil bozuk"},"description":"2 koli","notes":"Kapıda ödeme",
             "orderAmountKurus":12550,"deliveryFeeKurus":2500,"collectionMethod":"CASH","activeCourierId":"c1","returnFlow":{"status":"RETURNING"},
             "items":[{"productId":"p1","productName":"Lahmacun","name":"lahmacun","quantity":2,"unitPriceKurus":4500,"totalKurus":9000,
                       "options":[{"name":"Acı","quantity":1},{"name":"Soğan","removed":true}],"note":"Sıcak olsun"},{"name":"Ayran"}]})",
         Order {.id = "o1",
                .version = 4,
                .restaurantId = "r1",
                .status = "READY",
                .source = "YEMEKSEPETI",
                .customerId = "u1",
                .createdAt = "2025-03-05T08:00:00Z",
                .readyAt = "2025-03-05T08:20:00Z",
                .preparedAt = "2025-03-05T08:18:00Z",
                .selfDeliveryStartedAt = "2025-03-05T08:21:00Z",
                .pickedUpAt = "2025-03-05T08:22:00Z",
                .deliveredAt = "2025-03-05T08:40:00Z",
                .preparationTimeExtendable = true,
                .deliveryNote = "Zil bozuk",
                .description = "2 koli",
                .notes = "Kapıda ödeme",
                .orderAmountKurus = 12550,
                .deliveryFeeKurus = 2500,
                .collectionMethod = "CASH",
                .activeCourierId = "c1",
                .hasReturnFlow = true,
                .items = {OrderItem {.quantity = 2,
                                     .productId = "p1",
                                     .productName = "Lahmacun",
                                     .name = "lahmacun",
                                     .unitPriceKurus = 4500,
                                     .totalKurus = 9000,
                                     .options = {{"Acı", 1, false}, {"Soğan", 0, true}},
                                     .note = "Sıcak olsun"},
                          OrderItem {.name = "Ayran"}}},
         nullptr},
        {"only an id", R"({"id":"o2"})", Order {.id = "o2"}, nullptr},
        {"nulls read as missing",
         R"({"id":"o3","version":null,"status":null,"customerId":null,"readyAt":null,"preparedAt":null,"selfDeliveryStartedAt":null,"pickedUpAt":null,
             "deliveredAt":null,"preparationTimeExtendable":null,"dropoff":{"deliveryNote":null},"description":null,"notes":null,
             "orderAmountKurus":null,"deliveryFeeKurus":null,"activeCourierId":null,"returnFlow":null,"items":null})",
         Order {.id = "o3"}, nullptr},
        {"wrong types read as missing",
         R"({"id":"o4","version":"9","restaurantId":7,"status":["READY"],"source":{},"customerId":5,"createdAt":1741161600,"readyAt":true,
             "preparedAt":1741161600,"selfDeliveryStartedAt":{},"pickedUpAt":[],"deliveredAt":false,"preparationTimeExtendable":"false",
             "dropoff":{"deliveryNote":5},"description":3,"notes":["Kapıda"],"orderAmountKurus":"500","deliveryFeeKurus":"2500",
             "collectionMethod":false,"activeCourierId":12,"returnFlow":"RETURNING","items":{"quantity":2}})",
         Order {.id = "o4"}, nullptr},
        {"a dropoff that is no object has no note", R"({"id":"o4b","dropoff":"Moda Cad. Zil bozuk"})", Order {.id = "o4b"}, nullptr},
        {"an empty text, false and 0 are not absent",
         R"({"id":"o5b","readyAt":"","preparationTimeExtendable":false,"dropoff":{"deliveryNote":""},"deliveryFeeKurus":0,
             "items":[{"unitPriceKurus":0,"totalKurus":0,"options":[]}]})",
         Order {.id = "o5b",
                .readyAt = "",
                .preparationTimeExtendable = false,
                .deliveryNote = "",
                .deliveryFeeKurus = 0,
                .items = {OrderItem {.unitPriceKurus = 0, .totalKurus = 0}}},
         nullptr},
        {"a real version and amounts are cut to whole numbers",
         R"({"id":"o5","version":3.9,"orderAmountKurus":1999.5,"deliveryFeeKurus":250.9,"items":[{"unitPriceKurus":99.9,"totalKurus":199.8}]})",
         Order {.id = "o5",
                .version = 3,
                .orderAmountKurus = 1999,
                .deliveryFeeKurus = 250,
                .items = {OrderItem {.unitPriceKurus = 99, .totalKurus = 199}}},
         nullptr},
        {"line quantities: a numeric text counts, anything else counts one",
         R"({"id":"o6","items":[{"quantity":"3"},{"quantity":"many"},{"quantity":0},7]})",
         Order {.id = "o6", .items = {OrderItem {.quantity = 3}, OrderItem {.quantity = 1}, OrderItem {.quantity = 0}}}, nullptr},
        {"line fields of the wrong type read as missing",
         R"({"id":"o7","items":[{"productId":12,"productName":5,"name":{},"unitPriceKurus":"4500","totalKurus":"9000","options":{"name":"Acı"},"note":7},
                                 {"productId":"  ","options":[{"name":5,"quantity":"2","removed":"true"},"Acı",{"quantity":1.5}]}]})",
         Order {.id = "o7", .items = {OrderItem {.productId = "12"}, OrderItem {.options = {{"", 2, false}, {"", 1, false}}}}}, nullptr},
        {"a whole number id reads as its text", R"({"id":42,"status":"CREATED"})", Order {.id = "42", .status = "CREATED"}, nullptr},
        {"no id", R"({"status":"CREATED","version":1})", std::nullopt, "no id"},
        {"an empty id", R"({"id":""})", std::nullopt, "no id"},
        {"a blank id", R"({"id":"   "})", std::nullopt, "no id"},
        {"a null id", R"({"id":null})", std::nullopt, "no id"},
        {"a fractional id", R"({"id":4.5})", std::nullopt, "no id"},
        {"an object id", R"({"id":{"value":"o1"}})", std::nullopt, "no id"},
        {"not an object", R"(["o1"])", std::nullopt, "not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json json = parseJson(c.json);
        // A broken literal would parse to null and then pass for a "not an object" case, so it is
        // caught before the read. No row may therefore use null as its input.
        ASSERT_FALSE(json.is_null()) << "the case's text is no JSON";
        // Reads from a named value, which must be left intact: the same `json` is used again for
        // the moved read, the expected `raw` and both `readAny` calls.
        const RecordRead<Order> read = Order::fromJson(json);
        // A list handed over moves each entry into its record: it must read the same.
        const RecordRead<Order> moved = Order::fromJson(Json(json));
        // Failure cases end here. `readAny` isn't tried on them, because it doesn't insist on an
        // id and would give a record for an input such as `{"status":"CREATED","version":1}`.
        if (!c.expected) {
            EXPECT_FALSE(read.record);
            EXPECT_EQ(read.problem, QString::fromUtf8(c.problem));
            EXPECT_FALSE(moved.record);
            continue;
        }
        ASSERT_TRUE(read.record) << read.problem.toStdString();
        EXPECT_TRUE(read.problem.isEmpty());
        // The row is const, so a copy receives `raw`. Equality of orders includes `raw`; without
        // this step even a correct read would differ from its row.
        Order expected = *c.expected;
        expected.raw = json;
        EXPECT_EQ(*read.record, expected);
        // The moving read is checked against the same expected record, `raw` included. A field
        // taken out of the JSON before `raw` is stored would show up here as a hole in it.
        ASSERT_TRUE(moved.record);
        EXPECT_EQ(*moved.record, expected);
        // For an order with a good id, `readAny` must agree with `fromJson`, both when it copies
        // and when it may move out of a temporary.
        EXPECT_EQ(Order::readAny(json), expected);
        EXPECT_EQ(Order::readAny(Json(json)), expected);
    }
}

TEST(OrderRecord, RawIsTheOrderAsSentUnknownKeysIncluded)
{
    // `marketplaceDecision`, `x-new` and the address text inside `dropoff` have no field in the
    // order; they survive only in `raw`.
    const Json json = parseJson(
        R"({"version":3,"id":"o1","status":"CREATED","marketplaceDecision":"PENDING","dropoff":{"fullText":"Moda Cad.","deliveryNote":"Zil bozuk"},"x-new":[1]})");
    const auto read = Order::fromJson(json);
    ASSERT_TRUE(read.record);
    EXPECT_EQ(read.record->raw.dump(), json.dump()) << "keys, values and their order as they came";
    // Two reads of the same order are equal; a change in a key no field names still tells them apart.
    Json changed = json;
    // The order takes just the delivery note from `dropoff`, so this edit leaves the fields alone
    // and changes nothing but `raw`.
    changed["dropoff"]["fullText"] = "Moda Cad. No:7";
    EXPECT_EQ(*read.record, *Order::fromJson(json).record);
    // Code that compares orders to detect a change thus also notices keys the record doesn't know.
    EXPECT_NE(*read.record, *Order::fromJson(changed).record);
}

TEST(OrderRecord, AnyOrderDocumentReadsWhateverItsId)
{
    // A past order may come without an id. `fromJson` would refuse it with "no id"; `readAny`
    // reads the other fields as usual and leaves the id empty.
    const Order history = Order::readAny(parseJson(
        R"({"status":"DELIVERED","orderAmountKurus":900,"deliveredAt":"2025-03-05T09:00:00Z","items":[{"productName":"Su","quantity":2,"totalKurus":900}]})"));
    EXPECT_TRUE(history.id.isEmpty());
    EXPECT_EQ(history.status, "DELIVERED");
    EXPECT_EQ(history.orderAmountKurus, 900);
    EXPECT_EQ(history.deliveredAt, "2025-03-05T09:00:00Z");
    ASSERT_EQ(history.items.size(), 1u);
    // The parentheses around the item are needed: the preprocessor doesn't group by braces and
    // would split the macro's arguments at the commas.
    EXPECT_EQ(history.items[0], (OrderItem {.quantity = 2, .productName = "Su", .totalKurus = 900}));
    // A value that is no object gives a default order and no problem text. As equality covers
    // `raw`, the array isn't kept there either.
    EXPECT_EQ(Order::readAny(Json::array()), Order {});
}

TEST(OrderCustomerSummaryRecord, ReadTable)
{
    struct Case {
        const char* name;
        const char* json;
        std::optional<OrderCustomerSummary> expected;
        const char* problem;
    };
    // No id is required here, so `{}` reads as an empty summary. Only `orderId` accepts a whole
    // number, 42 becoming "42"; a numeric `customerId` or phone reads as missing, and a blank
    // `orderId` as empty. The expected records are filled by position: order id, customer id,
    // name, phone.
    const Case cases[] = {
        {"complete", R"({"orderId":"o1","customerId":"u1","fullName":"Ayşe Yılmaz","phone":"+90 555 111 22 33","orderCount":4})",
         OrderCustomerSummary {"o1", "u1", "Ayşe Yılmaz", "+90 555 111 22 33"}, nullptr},
        {"a whole number order id reads as its text", R"({"orderId":42})", OrderCustomerSummary {"42"}, nullptr},
        {"wrong types read as missing", R"({"orderId":"  ","customerId":5,"fullName":["Ayşe"],"phone":905551112233})", OrderCustomerSummary {},
         nullptr},
        {"nothing known", "{}", OrderCustomerSummary {}, nullptr},
        {"not an object", R"(["o1"])", std::nullopt, "not an object"},
        {"null", "null", std::nullopt, "not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = OrderCustomerSummary::fromJson(parseJson(c.json));
        EXPECT_EQ(read.record, c.expected);
        EXPECT_EQ(read.problem, QString::fromUtf8(c.problem ? c.problem : ""));
    }
}

// Guards against showing one customer's name and phone on another order, or on the same order
// after its customer has changed.
TEST(OrderCustomerSummaryRecord, BelongsToItsOrderAndItsCustomerOnly)
{
    struct Case {
        const char* name;
        const char* summary;
        const char* order;
        bool belongs;
    };
    // Both ids must agree. A customer missing on both sides counts as agreement, but one missing
    // on a single side doesn't, whichever side it is. A summary that names no order belongs to
    // none, even when the customer is the same. The "42" row works because the order reads its
    // numeric id as a text too.
    const Case cases[] = {
        {"its order and customer", R"({"orderId":"o1","customerId":"u1"})", R"({"id":"o1","customerId":"u1"})", true},
        {"its order, neither naming a customer", R"({"orderId":"o1","fullName":"Ayşe"})", R"({"id":"o1"})", true},
        {"the order's id as a whole number", R"({"orderId":"42"})", R"({"id":42})", true},
        {"another order", R"({"orderId":"o2","customerId":"u1"})", R"({"id":"o1","customerId":"u1"})", false},
        {"another customer", R"({"orderId":"o1","customerId":"u2"})", R"({"id":"o1","customerId":"u1"})", false},
        {"no customer for an order with one", R"({"orderId":"o1"})", R"({"id":"o1","customerId":"u1"})", false},
        {"a customer for an order without one", R"({"orderId":"o1","customerId":"u1"})", R"({"id":"o1"})", false},
        {"no order named", R"({"customerId":"u1"})", R"({"id":"o1","customerId":"u1"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summary = OrderCustomerSummary::fromJson(parseJson(c.summary));
        const auto order = Order::fromJson(parseJson(c.order));
        // Both reads must succeed before either record is dereferenced; a broken row stops the
        // test here.
        ASSERT_TRUE(summary.record && order.record);
        EXPECT_EQ(summary.record->belongsTo(*order.record), c.belongs);
    }
}

TEST(CourierArrivalRecord, ReadTable)
{
    // The expected values are spelled out field by field instead of as a record, with `read`
    // telling whether there is one at all. In rows where `read` is false the remaining values are
    // placeholders that no check looks at.
    struct Case {
        const char* name;
        const char* json;
        bool read;
        const char* orderId;
        const char* courierId;
        const char* status;
        const char* target;
        std::optional<double> duration;
        const char* problem;
    };
    // The order id is the one required field, and its problem text names the key: "no orderId",
    // not "no id". Whole numbers are accepted for both ids, so courier 7 becomes "7", while a list
    // leaves the courier empty without failing the read. A duration sent as the text "60" stays
    // unset.
    const Case cases[] = {
        {"complete", R"({"orderId":"o1","courierId":"c1","generatedAt":"2025-03-05T09:00:00Z","status":"AVAILABLE","target":"RESTAURANT",
             "durationSeconds":61.5})",
         true, "o1", "c1", "AVAILABLE", "RESTAURANT", 61.5, ""},
        {"whole number ids read as their text", R"({"orderId":42,"courierId":7})", true, "42", "7", "", "", std::nullopt, ""},
        {"wrong types read as missing", R"({"orderId":"o2","courierId":[],"status":1,"target":{},"durationSeconds":"60"})", true, "o2", "", "", "",
         std::nullopt, ""},
        {"no order", R"({"courierId":"c1","status":"ARRIVED"})", false, "", "", "", "", std::nullopt, "no orderId"},
        {"a blank order", R"({"orderId":" "})", false, "", "", "", "", std::nullopt, "no orderId"},
        {"not an object", "null", false, "", "", "", "", std::nullopt, "not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json json = parseJson(c.json);
        const auto read = CourierArrival::fromJson(json);
        EXPECT_EQ(read.problem, QString::fromUtf8(c.problem));
        // Fatal on a mismatch, so the field checks below never touch a record that isn't there. A
        // row that is expected to fail leaves the loop body right after it.
        ASSERT_EQ(read.record.has_value(), c.read);
        if (!read.record)
            continue;
        EXPECT_EQ(read.record->orderId, QString::fromUtf8(c.orderId));
        EXPECT_EQ(read.record->courierId, QString::fromUtf8(c.courierId));
        EXPECT_EQ(read.record->status, QString::fromUtf8(c.status));
        EXPECT_EQ(read.record->target, QString::fromUtf8(c.target));
        EXPECT_EQ(read.record->durationSeconds, c.duration);
        // The arrival keeps its whole input as well, including `generatedAt`, which none of the
        // field checks above covers.
        EXPECT_EQ(read.record->raw, json);
    }
}
