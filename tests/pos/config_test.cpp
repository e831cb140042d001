/*
 * Checks how point-of-sale configuration records are read from JSON and written back, and how the
 * built-in floor plan is generated. Most tests parse a small JSON text, look at the resulting
 * fields, and compare what toJson writes, often as dumped text so that key order counts as well.
 * Together they fix the tolerance rules: missing or wrongly typed values fall back to defaults or
 * are dropped, and unknown floor item kinds, connection kinds and payment methods survive a round
 * trip. The layout tests instead derive the expected identifiers on their own and use them to find
 * and compare the generated items.
 */
#include "pos/models/config.h"
#include "pos/models/default_layout.h"
#include "pos/models/settings.h"

#include "pos_test_support.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

using namespace pos;
using pos_test::fixture;
using pos_test::parse;
using pos_test::q;

TEST(PosConfig, FullConfigurationRoundTripsKeyForKey)
{
    const Json wire = fixture("config.json");
    const PosRestaurantConfig config = PosRestaurantConfig::fromJson(wire);
    // Comparing the dumped text and not the parsed values makes key order and number formatting
    // part of the check. A key that is dropped, added or moved shows up as a difference.
    EXPECT_EQ(config.toJson().dump(2), wire.dump(2));

    EXPECT_EQ(config.revision, 12);
    EXPECT_EQ(config.tables[1].shape, PosTableShape::round);
    EXPECT_EQ(config.floorItems[1].kind, PosFloorItemKind::text);
    // A kind without an enum value maps to unknown while its original text is kept beside it,
    // which is what lets the comparison above succeed for FOUNTAIN.
    EXPECT_EQ(config.floorItems[2].kind, PosFloorItemKind::unknown);
    EXPECT_EQ(config.floorItems[2].kindText, "FOUNTAIN");
    EXPECT_EQ(config.printers[0].connection.port, 9100);
    EXPECT_EQ(config.printers[1].connection.printerName, QStringLiteral("EPSON TM-T20III"));
    EXPECT_EQ(config.settings.defaultVatRatePercent, 20);
    EXPECT_EQ(config.settings.discountPresets.size(), 2);
    EXPECT_EQ(config.stock().item(QStringLiteral("stk-kiyma"))->criticalLevelMilli, 2000);
    // The layout is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(config.mobileLayout.has_value());
    EXPECT_EQ((*config.mobileLayout)["columns"], 2);
}

// An empty object is valid input and gives a usable configuration. Stock items, recipes and the
// mobile layout are written only when they were supplied, so the fourteen keys are the ones that
// are written even when nothing was read.
TEST(PosConfig, EmptyObjectReadsDefaultsAndWritesFourteenKeys)
{
    const PosRestaurantConfig config = PosRestaurantConfig::fromJson(Json::object());
    EXPECT_EQ(config.revision, 0);
    EXPECT_EQ(config.settings, PosSettings::defaults());
    EXPECT_FALSE(config.mobileLayout.has_value());
    const Json written = config.toJson();
    EXPECT_EQ(written.size(), 14u);
    EXPECT_FALSE(written.contains("stockItems"));
    EXPECT_FALSE(written.contains("recipes"));
    EXPECT_FALSE(written.contains("mobileLayout"));

    // Each value here tests one fallback: a real list of stock items is kept, recipes as a string
    // counts as absent, a mobile layout that is an array and not an object is dropped, and
    // settings of the wrong type become the defaults.
    const auto withStock = PosRestaurantConfig::fromJson(parse(R"({"stockItems":[{"id":"s"}],"recipes":"x","mobileLayout":[1],"settings":7})"));
    EXPECT_TRUE(withStock.toJson().contains("stockItems"));
    EXPECT_FALSE(withStock.toJson().contains("recipes"));
    EXPECT_FALSE(withStock.mobileLayout.has_value());
    EXPECT_EQ(withStock.settings, PosSettings::defaults());
}

TEST(PosConfig, FloorItemKeepsItsKindText)
{
    struct Case {
        const char* json;
        PosFloorItemKind kind;
        const char* writtenKind;
    };
    // Unknown text is kept exactly, including its case, while a number cannot be kept as kind text
    // and leaves it empty. LABEL is the wire name of the text kind.
    const Case cases[] = {
        {R"({"kind":"FOUNTAIN"})", PosFloorItemKind::unknown, "FOUNTAIN"},
        {R"({"kind":5})", PosFloorItemKind::unknown, ""},
        {R"({"kind":"plant"})", PosFloorItemKind::unknown, "plant"},
        {R"({"kind":"LABEL"})", PosFloorItemKind::text, "LABEL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const PosFloorItem item = PosFloorItem::fromJson(parse(c.json));
        EXPECT_EQ(item.kind, c.kind);
        EXPECT_EQ(item.toJson()["kind"], c.writtenKind);
        // No row gives a size, so both sides take the default of 5. A missing label stays out of
        // the written object instead of appearing as null.
        EXPECT_EQ(item.w, 5);
        EXPECT_EQ(item.h, 5);
        EXPECT_FALSE(item.toJson().contains("label"));
    }

    const PosFloorItem unknown = PosFloorItem::fromJson(parse(R"({"id":"f","areaId":"a","kind":"FOUNTAIN","label":"Havuz","x":3})"));
    // Setting a kind must also replace the remembered wire text. Otherwise the item would be a
    // wall in memory and still be written as FOUNTAIN.
    const PosFloorItem wall = unknown.copyWith({.kind = PosFloorItemKind::wall, .x = 9});
    EXPECT_EQ(wall.toJson()["kind"], "WALL");
    EXPECT_EQ(wall.x, 9);
    EXPECT_EQ(wall.label, QStringLiteral("Havuz"));
    EXPECT_EQ(wall.areaId, "a");
    // A copy that does not mention the kind keeps the unknown text, so moving an item this client
    // cannot interpret does not destroy it.
    const PosFloorItem moved = unknown.copyWith({.y = 4});
    EXPECT_EQ(moved.toJson()["kind"], "FOUNTAIN");
    // An absent label in the change set means that the label stays as it is, so removing it takes
    // a separate flag. When both are given, clearing wins over the new text.
    const PosFloorItem cleared = unknown.copyWith({.label = QStringLiteral("Yeni"), .clearLabel = true});
    EXPECT_EQ(cleared.label, std::nullopt);
    EXPECT_EQ(unknown.copyWith({.label = QStringLiteral("Yeni")}).label, QStringLiteral("Yeni"));
}

TEST(PosConfig, TablePrinterAndProductDefaults)
{
    // A table without sizes becomes 20 by 20 with one seat. Unlike a floor item, it does not
    // remember an unknown shape: OVAL is written back as an empty string.
    const PosTable table = PosTable::fromJson(parse(R"({"shape":"OVAL"})"));
    EXPECT_EQ(table.w, 20);
    EXPECT_EQ(table.h, 20);
    EXPECT_EQ(table.seats, 1);
    EXPECT_EQ(table.shape, PosTableShape::unknown);
    EXPECT_EQ(table.toJson()["shape"], "");

    // A printer read from an empty object has an unknown connection, and just the empty kind is
    // written for it, with no host, port or printer name made up.
    const PosPrinter printer = PosPrinter::fromJson(Json::object());
    EXPECT_EQ(printer.connection.kind, PosPrinterConnectionKind::unknown);
    EXPECT_EQ(printer.toJson()["connection"].dump(), R"({"kind":""})");
    EXPECT_EQ(printer.paperWidthMm, 80);
    EXPECT_EQ(printer.codePageCommand, 13);
    EXPECT_TRUE(printer.cut);
    EXPECT_EQ(printer.copies, 1);
    EXPECT_FALSE(printer.cashDrawer);

    struct ConnectionCase {
        const char* json;
        const char* written;
    };
    // A network connection is completed with an empty host and port 9100, also when the port is a
    // string and so not usable. A Windows connection writes its printer name and drops the host.
    // For an unknown kind no defaults are added, and only the fields that were read are written.
    const ConnectionCase connections[] = {
        {R"({"kind":"NETWORK","host":"10.0.0.9"})", R"({"kind":"NETWORK","host":"10.0.0.9","port":9100})"},
        {R"({"kind":"NETWORK","port":"9101"})", R"({"kind":"NETWORK","host":"","port":9100})"},
        {R"({"kind":"WINDOWS","host":"10.0.0.9","printerName":"Kasa"})", R"({"kind":"WINDOWS","printerName":"Kasa"})"},
        {R"({"kind":"WINDOWS"})", R"({"kind":"WINDOWS","printerName":""})"},
        // A kind this client does not know is written back as it was read.
        {R"({"kind":"USB","host":"h","port":1,"printerName":"p"})", R"({"kind":"USB","host":"h","port":1,"printerName":"p"})"},
        {R"({"kind":"USB","printerName":"p"})", R"({"kind":"USB","printerName":"p"})"},
        {R"({"kind":7,"host":"h"})", R"({"kind":"","host":"h"})"},
    };
    for (const ConnectionCase& c : connections) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(PosPrinterConnection::fromJson(parse(c.json)).toJson().dump(), c.written);
    }
    // The host of a Windows connection is already dropped while reading, not just left out when
    // writing, so code that looks at the record cannot come across it.
    const auto windows = PosPrinterConnection::fromJson(parse(R"({"kind":"WINDOWS","host":"10.0.0.9"})"));
    EXPECT_EQ(windows.host, std::nullopt);
    const auto usb = PosPrinterConnection::fromJson(parse(R"({"kind":"USB","host":"h","port":1})"));
    EXPECT_EQ(usb.host, QStringLiteral("h"));
    EXPECT_EQ(usb.port, 1);

    // A product without a category is placed under Diğer, so grouping by category has a name to
    // work with. The other missing fields become an empty name, a price of 0 and inactive.
    EXPECT_EQ(PosMenuProduct::fromJson(parse(R"({"id":"p"})")).category, q("Diğer"));
    EXPECT_EQ(PosMenuProduct::fromJson(parse(R"({"category":"Tatlı"})")).category, q("Tatlı"));
    EXPECT_EQ(PosMenuProduct::fromJson(parse(R"({"id":"p"})")).toJson().dump(),
              q(R"({"id":"p","name":"","category":"Diğer","priceKurus":0,"active":false})").toStdString());

    // Values of the wrong type are not converted: the number does not become a name, and the text
    // "yes" does not count as true.
    const auto local = PosLocalPrinter::fromJson(parse(R"({"name":7,"isDefault":"yes"})"));
    EXPECT_EQ(local.name, "");
    EXPECT_FALSE(local.isDefault);
}

// The station distinguishes three states: a value, an explicit null and no key at all. Merging the
// last two would change routing, because null means no kitchen and a missing key means that the
// category decides.
TEST(PosConfig, ProductSettingStationIsAnOpt)
{
    struct Case {
        const char* json;
        const char* written;
    };
    // A station of the wrong type is read as null and not as missing. The other fields are left
    // out when unusable, except that 2.5 is accepted as 2. In the list of option groups only the
    // non-text entry is skipped, so g and h remain.
    const Case cases[] = {
        {R"({"productId":"p","stationId":null})", R"({"productId":"p","stationId":null})"},
        {R"({"productId":"p"})", R"({"productId":"p"})"},
        {R"({"productId":"p","stationId":5})", R"({"productId":"p","stationId":null})"},
        {R"({"productId":"p","stationId":"s"})", R"({"productId":"p","stationId":"s"})"},
        {R"({"productId":"p","optionGroupIds":"g","posHidden":"no","sortOrder":2.5,"vatRatePercent":"8"})", R"({"productId":"p","sortOrder":2})"},
        {R"({"productId":"p","optionGroupIds":["g",1,"h"],"posHidden":true})", R"({"productId":"p","optionGroupIds":["g","h"],"posHidden":true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(PosProductSetting::fromJson(parse(c.json)).toJson().dump(), c.written);
    }
}

TEST(PosConfig, Lookups)
{
    // The text contains a repeated area id, an option group id that does not exist and a group
    // listed twice, so that the lookups below show what they do with each.
    const PosRestaurantConfig config = PosRestaurantConfig::fromJson(parse(R"({
        "areas":[{"id":"a1","name":"Salon"},{"id":"a1","name":"Kopya"}],
        "tables":[{"id":"t1","name":"1"}],
        "stations":[{"id":"s1","name":"Izgara"}],
        "floorItems":[{"id":"f1","areaId":"a1"},{"id":"f2","areaId":"a2"},{"id":"f3","areaId":"a1"}],
        "optionGroups":[{"id":"g1","name":"Acı"},{"id":"g2","name":"Yan"}],
        "productSettings":[{"productId":"p1","optionGroupIds":["g2","missing","g1","g2"]},{"productId":"p2"}],
        "categorySettings":[{"category":"Kebaplar","stationId":"s1"}]})"));
    // With two areas sharing the id a1, the first one wins. Ids and category names are matched by
    // exact case, so A1 and kebaplar find nothing.
    EXPECT_EQ(config.area(QStringLiteral("a1"))->name, "Salon");
    EXPECT_EQ(config.area(QStringLiteral("A1")), std::nullopt);
    EXPECT_EQ(config.table(QStringLiteral("t1"))->name, "1");
    EXPECT_EQ(config.station(QStringLiteral("s1"))->name, "Izgara");
    EXPECT_EQ(config.categorySetting(QStringLiteral("Kebaplar"))->stationId, QStringLiteral("s1"));
    EXPECT_EQ(config.categorySetting(QStringLiteral("kebaplar")), std::nullopt);
    EXPECT_FALSE(config.productSetting(QStringLiteral("p2"))->stationId.present());

    QStringList groups;
    // The groups follow the order in the product's own list, not that of the configuration. The id
    // without a group is skipped and the repeated one stays, so g2, missing, g1, g2 gives g2, g1,
    // g2.
    for (const auto& group : config.optionGroupsOf(QStringLiteral("p1")))
        groups.push_back(group.id);
    EXPECT_EQ(groups, (QStringList {"g2", "g1", "g2"}));
    EXPECT_TRUE(config.optionGroupsOf(QStringLiteral("p2")).isEmpty());
    EXPECT_TRUE(config.optionGroupsOf(QStringLiteral("none")).isEmpty());

    QStringList items;
    for (const auto& item : config.floorItemsOf(QStringLiteral("a1")))
        items.push_back(item.id);
    // Items of one area keep their order in the configuration; f2 belongs to a2 and is passed
    // over.
    EXPECT_EQ(items, (QStringList {"f1", "f3"}));
    EXPECT_EQ(PosOptionGroup::fromJson(Json::object()).maxSelect, 1);
}

// Reading an empty object must give a complete set of settings, because the configuration falls
// back to it when its settings are missing or malformed.
TEST(PosSettingsRecord, EmptyObjectGivesTheDefaults)
{
    const PosSettings settings = PosSettings::fromJson(Json::object());
    EXPECT_EQ(settings.defaultVatRatePercent, 10);
    EXPECT_EQ(settings.businessDayStartHour, 4);
    EXPECT_EQ(settings.receiptFooter, q("Bilgi fişidir. Mali değeri yoktur."));
    EXPECT_EQ(settings.mealVoucherBrands.size(), 7);
    EXPECT_EQ(settings.voidReasons, (QStringList {q("Müşteri vazgeçti"), q("Yanlış giriş"), q("Ürün bozuk"), q("Geç kaldı")}));
    EXPECT_EQ(settings.complimentaryReasons.at(1), q("Şikâyet"));
    EXPECT_TRUE(settings.waiterSeesAllTables);
    EXPECT_TRUE(settings.printBillOnRequest);
    EXPECT_FALSE(settings.requireGuestCount);

    const Json written = settings.toJson();
    // All twenty keys are written, including the unset station and printer as null. This differs
    // from product settings, where an unset value has no key.
    EXPECT_EQ(written.size(), 20u);
    EXPECT_EQ(written["paymentMethods"].dump(), R"(["CASH","CARD","MEAL_VOUCHER","TRANSFER","ON_ACCOUNT","OTHER"])");
    EXPECT_TRUE(written["defaultStationId"].is_null());
    EXPECT_TRUE(written["receiptPrinterId"].is_null());
    EXPECT_EQ(PosSettings::fromJson(written), settings);
    // Checking the first and last key guards the writing order, which equality of the two records
    // above cannot show.
    EXPECT_EQ(written.begin().key(), "defaultVatRatePercent");
    EXPECT_EQ((--written.end()).key(), "quickProductIds");
}

// An empty list is a deliberate choice and stays empty, while a value that is no list at all
// brings back the defaults. Inside a list, entries that are not text are dropped without affecting
// the rest.
TEST(PosSettingsRecord, ListsKeepTheirDefaultOnlyWhenNotAList)
{
    const PosSettings settings = PosSettings::fromJson(parse(R"({
        "voidReasons": [],
        "discountReasons": "Müdavim",
        "complimentaryReasons": ["Tadım", 3, null],
        "paymentMethods": ["CASH", "BITCOIN", 7],
        "quickProductIds": ["p2", "", 5, "p1"],
        "receiptFooter": 5,
        "defaultStationId": 3})"));
    EXPECT_TRUE(settings.voidReasons.isEmpty());
    EXPECT_EQ(settings.discountReasons.size(), 3);
    EXPECT_EQ(settings.complimentaryReasons, (QStringList {q("Tadım")}));
    // Unknown payment methods stay as placeholders instead of being dropped, so positions are
    // preserved. Their original values are kept beside the enum, which is why even the number 7
    // comes back unchanged and the record still equals itself after another round trip.
    EXPECT_EQ(settings.paymentMethods, (QList<PosPaymentMethod> {PosPaymentMethod::cash, PosPaymentMethod::unknown, PosPaymentMethod::unknown}));
    // Methods this client does not know are written back in their places.
    EXPECT_EQ(settings.toJson()["paymentMethods"].dump(), R"(["CASH","BITCOIN",7])");
    EXPECT_EQ(PosSettings::fromJson(settings.toJson()), settings);
    // Empty and non-text ids are removed, and the remaining ones keep the order in which they were
    // given.
    EXPECT_EQ(settings.quickProductIds, (QStringList {"p2", "p1"}));
    EXPECT_EQ(settings.receiptFooter, q("Bilgi fişidir. Mali değeri yoktur."));
    EXPECT_EQ(settings.defaultStationId, std::nullopt);
}

TEST(PosSettingsRecord, OnlyValidDiscountPresetsRemain)
{
    struct Case {
        const char* json;
        bool valid;
    };
    // Percentages are valid from 1 to 100, so 101 and 0 fail on either side. Names are trimmed
    // before counting, so "  P  " has one character and is too short, while Öğ passes with two
    // because characters are counted, not UTF-8 bytes. An empty id, an unknown kind and a negative
    // amount also make a preset invalid.
    const Case cases[] = {
        {R"({"id":"a","name":"Personel","kind":"PERCENT","value":100})", true},
        {R"({"id":"a","name":"Personel","kind":"PERCENT","value":101})", false},
        {R"({"id":"a","name":"Personel","kind":"PERCENT","value":0})", false},
        {R"({"id":"a","name":"P","kind":"AMOUNT","value":5})", false},
        {R"({"id":"a","name":"  P  ","kind":"AMOUNT","value":5})", false},
        {R"({"id":"a","name":"Öğ","kind":"AMOUNT","value":5})", true},
        {R"({"id":"a","name":"Toptan","kind":"AMOUNT","value":500000})", true},
        {R"({"id":"","name":"Toptan","kind":"AMOUNT","value":5})", false},
        {R"({"id":"a","name":"Toptan","kind":"FIXED","value":5})", false},
        {R"({"id":"a","name":"Toptan","kind":"AMOUNT","value":-5})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(PosDiscountPreset::fromJson(parse(c.json)).valid(), c.valid);
    }
    // Presets that fail the check are removed while the settings are read. The one named X is too
    // short and 4 is no object, so a and c remain in their order.
    const PosSettings settings = PosSettings::fromJson(parse(R"({"discountPresets":[
        {"id":"a","name":"Bir","kind":"AMOUNT","value":5}, {"id":"b","name":"X","kind":"AMOUNT","value":5}, 4,
        {"id":"c","name":"Üç","kind":"PERCENT","value":10}]})"));
    ASSERT_EQ(settings.discountPresets.size(), 2);
    EXPECT_EQ(settings.discountPresets[0].id, "a");
    EXPECT_EQ(settings.discountPresets[1].id, "c");
    EXPECT_EQ(settings.discountPresets[1].toJson().dump(), q(R"({"id":"c","name":"Üç","kind":"PERCENT","value":10})").toStdString());
}

namespace {

// The derivation written out independently of the code under test.
QString expectedLayoutId(const QString& restaurantId, const QString& key)
{
    // SHA-256 yields 64 hex digits, of which the first 32 fill one identifier. The same restaurant
    // and key therefore give the same id everywhere, and changing either of them changes it.
    QByteArray hex = QCryptographicHash::hash((QStringLiteral("velmora-pos-default-layout:") + restaurantId + ':' + key).toUtf8(),
                                              QCryptographicHash::Sha256)
                         .toHex()
                         .left(32);
    // Digit 12 opens the third group, where a UUID carries its version, so it is fixed to 8.
    hex[12] = '8';
    // Digit 16 opens the fourth group and carries the UUID variant, whose top two bits must be 10.
    // Keeping the low two bits and setting the 8 does that: f is 15, 15 & 3 is 3, and 3 | 8 is 11,
    // giving b; 4 becomes 8.
    const int v = QByteArray(1, hex[16]).toInt(nullptr, 16);
    hex[16] = "0123456789abcdef"[(v & 3) | 8];
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' + hex.mid(20));
}

} // namespace

TEST(PosDefaultLayoutTemplate, CountsNamesAndPlacement)
{
    const PosDefaultLayout layout = posDefaultLayout(QStringLiteral("rest-7"));
    // The area count is asserted because both areas are indexed below. The totals split by area:
    // 12 of the 18 tables and 20 of the 53 floor items belong to Salon, the rest to Bahçe.
    ASSERT_EQ(layout.areas.size(), 2);
    EXPECT_EQ(layout.tables.size(), 18);
    EXPECT_EQ(layout.floorItems.size(), 53);
    EXPECT_EQ(layout.areas[0].name, q("Salon"));
    EXPECT_EQ(layout.areas[1].name, q("Bahçe"));
    for (const PosArea& area : layout.areas) {
        EXPECT_TRUE(area.active);
        EXPECT_EQ(area.width, 1000);
        EXPECT_EQ(area.height, 625);
    }
    const QString salonId = layout.areas[0].id;
    const QString bahceId = layout.areas[1].id;
    EXPECT_EQ(std::count_if(layout.tables.cbegin(), layout.tables.cend(), [&](const PosTable& t) { return t.areaId == salonId; }), 12);
    EXPECT_EQ(std::count_if(layout.floorItems.cbegin(), layout.floorItems.cend(), [&](const PosFloorItem& f) { return f.areaId == salonId; }), 20);
    EXPECT_EQ(std::count_if(layout.floorItems.cbegin(), layout.floorItems.cend(), [&](const PosFloorItem& f) { return f.areaId == bahceId; }), 33);

    const PosTable& nine = layout.tables[8];
    EXPECT_EQ(nine.name, "9");
    EXPECT_EQ(nine.rotation, 90);
    EXPECT_EQ(nine.seats, 2);
    // The twelve Salon tables come first, so index 12 is the first table of Bahçe. Comparing its
    // full text checks the id, the link to its area, the placement and the key order at once.
    EXPECT_EQ(layout.tables[12].toJson().dump(),
              "{\"id\":\"" + expectedLayoutId("rest-7", "bahce/table/B1").toStdString() + "\",\"areaId\":\"" + bahceId.toStdString()
                  + R"(","name":"B1","seats":8,"shape":"RECT","x":170,"y":110,"w":200,"h":80,"rotation":0,"active":true})");

    // Items keep their kind's wire text; only the named ones carry a label.
    const auto itemWithKey = [&](const char* key) {
        // Generated items do not carry their key, so the key is turned into the expected id and
        // searched for. A hit also proves that the id was derived as expected.
        const QString id = expectedLayoutId(QStringLiteral("rest-7"), QString::fromLatin1(key));
        for (const PosFloorItem& item : layout.floorItems) {
            if (item.id == id)
                return item;
        }
        // The lambda returns a value, so a fatal assertion cannot be used in it. The failure is
        // recorded and an empty item is returned, which lets the remaining checks run.
        ADD_FAILURE() << "no item " << key;
        return PosFloorItem {};
    };
    EXPECT_EQ(itemWithKey("salon/cay").label, q("Çay ocağı"));
    EXPECT_EQ(itemWithKey("salon/cay").toJson()["kind"], "BAR");
    EXPECT_EQ(itemWithKey("bahce/door-label").toJson()["kind"], "LABEL");
    EXPECT_EQ(itemWithKey("bahce/door").rotation, 180);
    EXPECT_EQ(itemWithKey("salon/door").label, std::nullopt);
    // The eighth item of the left hedge and the sixth of the front one both sit at y 578, so
    // checking these high-numbered pieces exposes an error in the spacing that the first pieces
    // would not show.
    const PosFloorItem left8 = itemWithKey("bahce/hedge-left-8");
    EXPECT_EQ(left8.x, 14);
    EXPECT_EQ(left8.y, 578);
    const PosFloorItem front6 = itemWithKey("bahce/hedge-front-6");
    EXPECT_EQ(front6.x, 582);
    EXPECT_EQ(front6.y, 578);
    EXPECT_EQ(front6.w, 34);
    EXPECT_EQ(itemWithKey("bahce/gate").label, q("Bahçe girişi"));
}

TEST(PosDefaultLayoutTemplate, IdentifiersAreStableAndDistinct)
{
    // The same restaurant is generated twice to show that nothing random or time-dependent enters
    // the result, and a second restaurant shows that its id is part of the derivation.
    const PosDefaultLayout first = posDefaultLayout(QStringLiteral("rest-7"));
    const PosDefaultLayout again = posDefaultLayout(QStringLiteral("rest-7"));
    const PosDefaultLayout other = posDefaultLayout(QStringLiteral("rest-8"));
    const PosDefaultLayout unnamed = posDefaultLayout(QString()); // still well-formed ids
    EXPECT_EQ(first.tables, again.tables);
    EXPECT_EQ(first.floorItems, again.floorItems);
    EXPECT_NE(first.areas[0].id, other.areas[0].id);
    EXPECT_EQ(first.areas[0].id, expectedLayoutId("rest-7", "salon"));
    EXPECT_EQ(first.tables[0].id, expectedLayoutId("rest-7", "salon/table/1"));

    // The pattern demands lower-case hex in groups of 8, 4, 4, 4 and 12, with an 8 opening the
    // third group and 8, 9, a or b opening the fourth.
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> ids;
    // The repeated layout is left out because its ids equal those of the first and would add
    // nothing to the set.
    for (const PosDefaultLayout* layout : {&first, &other, &unnamed}) {
        for (const auto& a : layout->areas)
            ids.insert(a.id);
        for (const auto& t : layout->tables)
            ids.insert(t.id);
        for (const auto& f : layout->floorItems)
            ids.insert(f.id);
    }
    // A set drops duplicates, so any clash within a layout or between restaurants would lower the
    // count. Each layout contributes 2 + 18 + 53 = 73 ids, which makes 219 for the three.
    EXPECT_EQ(ids.size(), 3 * (2 + 18 + 53));
    for (const QString& id : ids)
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
}
