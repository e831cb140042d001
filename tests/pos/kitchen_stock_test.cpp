/*
 * Checks how kitchen and stock records are read from JSON and written back, and how stock amounts
 * turn into text and back again. Reading is tolerant: a missing or wrongly typed field takes its
 * default instead of failing the record. Several round trips compare dumped text, so the order of
 * the keys counts as well as the values. Stock amounts are whole thousandths of a unit, so 1500
 * stands for 1,5. The tests share no state, and each one parses its own literals.
 */
#include "pos/models/kitchen.h"
#include "pos/models/stock.h"

#include "pos_test_support.h"

#include <limits>

using namespace pos;
using pos_test::parse;
using pos_test::q;

TEST(PosKitchenRecords, TicketDefaultsAndRoundTrip)
{
    const PosKitchenTicket empty = PosKitchenTicket::fromJson(Json::object());
    EXPECT_EQ(empty.checkNumber, 1);
    EXPECT_EQ(empty.course, 1);
    EXPECT_EQ(empty.tableName, std::nullopt);
    EXPECT_EQ(empty.areaName, std::nullopt);
    EXPECT_EQ(empty.waiterName, std::nullopt);
    EXPECT_EQ(empty.orderType, PosOrderType::unknown);
    EXPECT_TRUE(empty.lines.isEmpty());
    // The absent names still count among the 11 keys: a ticket writes them as null instead of
    // leaving them out.
    EXPECT_EQ(empty.toJson().size(), 11u);

    const Json wire = parse(R"({"id":"tk-1","checkId":"c1","checkNumber":41,"tableName":"5","areaName":"Salon","orderType":"DINE_IN",)"
                            R"("waiterName":null,"stationId":"st-izgara","firedAt":"2025-03-05T18:05:00.000Z","course":2,)"
                            R"("lines":[{"lineId":"l1","name":"Adana Kebap","quantity":2,"options":["Acılı"],"note":null,)"
                            R"("kitchenStatus":"PREPARING","voided":false}]})");
    const PosKitchenTicket ticket = PosKitchenTicket::fromJson(wire);
    // The dumps match only if waiterName and the line's note come back as null and the keys keep
    // their order.
    EXPECT_EQ(ticket.toJson().dump(), wire.dump());
    EXPECT_EQ(ticket.lines[0].toJson().size(), 7u);
}

TEST(PosKitchenRecords, LineTolerance)
{
    struct Case {
        const char* json;
        qint64 quantity;
        bool voided;
        PosKitchenStatus status;
        QStringList options;
    };
    // A bad value costs its own field and nothing else. Options that are not strings are skipped
    // and the rest kept in order, while a plain string in place of the list gives no options. The
    // text "true" is not a boolean and the text "2" is not a number, so they fall back to false
    // and 1, but the number 2.0 counts as 2. A status that is not known becomes unknown.
    const Case cases[] = {
        {R"({"options":["Acı",3,null,"Büyük"]})", 1, false, PosKitchenStatus::unknown, {q("Acı"), q("Büyük")}},
        {R"({"voided":"true","quantity":2.0})", 2, false, PosKitchenStatus::unknown, {}},
        {R"({"voided":true,"quantity":"2","kitchenStatus":"BURNT"})", 1, true, PosKitchenStatus::unknown, {}},
        {R"({"kitchenStatus":"READY","options":"Acı"})", 1, false, PosKitchenStatus::ready, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto ticketLine = PosKitchenTicketLine::fromJson(parse(c.json));
        EXPECT_EQ(ticketLine.quantity, c.quantity);
        EXPECT_EQ(ticketLine.voided, c.voided);
        EXPECT_EQ(ticketLine.kitchenStatus, c.status);
        EXPECT_EQ(ticketLine.options, c.options);
        // Ticket lines and check lines are separate types, so the same JSON goes through both to
        // keep their tolerance alike.
        const auto line = PosKitchenLine::fromJson(parse(c.json));
        EXPECT_EQ(line.quantity, c.quantity);
        EXPECT_EQ(line.voided, c.voided);
        EXPECT_EQ(line.options, c.options);
    }
    const PosKitchenLine noStation = PosKitchenLine::fromJson(parse(R"({"id":"l1"})"));
    EXPECT_EQ(noStation.stationId, std::nullopt);
    const Json written = noStation.toJson();
    // The missing stationId is written as null and the missing course as its default 1, so the key
    // count does not depend on the input.
    EXPECT_EQ(written.size(), 14u);
    EXPECT_TRUE(written["stationId"].is_null());
    EXPECT_EQ(written["course"], 1);

    const PosKitchenCheckView view = PosKitchenCheckView::fromJson(parse(R"({"id":"c1","version":5,"hubEpoch":"2"})"));
    // The epoch comes first in the pair. Here it arrives as the text "2", which is not a number,
    // so it falls back to 1, while the version 5 is taken as sent.
    EXPECT_EQ(view.entityVersion(), (PosEntityVersion {1, 5}));
    EXPECT_EQ(view.toJson().size(), 11u);
}

TEST(PosStockText, FormatStockMilli)
{
    struct Case {
        qint64 milli;
        const char* text;
    };
    // The fraction is padded to three digits and then loses its trailing zeros: 50 has the
    // remainder 050 and gives "0,05", and 1000 has none left, so the comma goes too. Dots group
    // the whole part by thousands, as in 1234567, which is 1234 and 567 and gives "1.234,567".
    const Case cases[] = {
        {0, "0"},
        {5, "0,005"},
        {50, "0,05"},
        {500, "0,5"},
        {999, "0,999"},
        {1000, "1"},
        {1500, "1,5"},
        {-1, "-0,001"},
        {-250, "-0,25"},
        {1000000, "1.000"},
        {1234567, "1.234,567"},
        {12345678, "12.345,678"},
        {std::numeric_limits<qint64>::max(), "9.223.372.036.854.775,807"},
        // The magnitude of the most negative value does not fit in 64 signed bits.
        {std::numeric_limits<qint64>::min(), "-9.223.372.036.854.775,808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.milli);
        EXPECT_EQ(formatStockMilli(c.milli), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(formatStockQuantity(1500, PosStockUnit::kg), "1,5 kg");
    EXPECT_EQ(formatStockQuantity(2000, PosStockUnit::portion), "2 porsiyon");
    // An unknown unit adds neither a suffix nor a trailing space.
    EXPECT_EQ(formatStockQuantity(1500, PosStockUnit::unknown), "1,5");
}

TEST(PosStockText, ParseStockMilli)
{
    struct Case {
        const char* text;
        std::optional<qint64> milli;
    };
    // Comma and dot both mark the decimals, and a dot never groups thousands: "1.000" is one unit,
    // 1000 thousandths, and "1.000,5" is refused for having two marks. Spaces are dropped even
    // between digits, so " 1 2 " is 12. Digits are needed on both sides of the mark, with at most
    // three after it, and signs are refused. Thirteen whole digits pass and fourteen do not, which
    // keeps the product with 1000 well inside 64 bits.
    const Case cases[] = {
        {"1,5", 1500},
        {"2.25", 2250},
        {"7", 7000},
        {"0,005", 5},
        {" 1 2 ", 12000},
        {"1.000", 1000},
        {"1234567890123", 1234567890123000},
        {"1.000,5", std::nullopt},
        {"1,2345", std::nullopt},
        {",5", std::nullopt},
        {"5,", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"12345678901234", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"١٢", std::nullopt}, // digits of another script are not ASCII digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseStockMilli(QString::fromUtf8(c.text)), c.milli);
    }
    // What is formatted without grouping reads back.
    for (qint64 milli : {0LL, 5LL, 1500LL, 999999LL})
        EXPECT_EQ(parseStockMilli(formatStockMilli(milli)), milli);
}

TEST(PosStockRecords, ItemDefaultsCriticalAndCopy)
{
    // The text "no" is not a boolean, so active keeps its default, which is true.
    const PosStockItem empty = PosStockItem::fromJson(parse(R"({"active":"no"})"));
    EXPECT_TRUE(empty.active);
    EXPECT_FALSE(empty.autoSoldOut);
    EXPECT_EQ(empty.unit, PosStockUnit::unknown);
    EXPECT_EQ(empty.criticalLevelMilli, std::nullopt);
    // Unlike the nullable ticket fields, an unset critical level is left out of the JSON and not
    // written as null.
    EXPECT_FALSE(empty.toJson().contains("criticalLevelMilli"));
    EXPECT_EQ(empty.toJson().dump(), R"({"id":"","name":"","unit":"","autoSoldOut":false,"active":true,"sortOrder":0})");

    PosStockItem item = PosStockItem::fromJson(parse(R"({"id":"s","name":"Kıyma","unit":"KG","criticalLevelMilli":5000,"sortOrder":3})"));
    struct Case {
        qint64 level;
        bool critical;
    };
    // Critical means above zero and at or below the critical level, both ends included: with 5000
    // set, 1 and 5000 are critical, while 0, -5 and 5001 are not.
    for (const Case& c : {Case {0, false}, Case {-5, false}, Case {1, true}, Case {5000, true}, Case {5001, false}}) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(item.isCritical(c.level), c.critical);
    }
    // Without a critical level, even the smallest positive stock is not critical.
    EXPECT_FALSE(empty.isCritical(1));
    EXPECT_EQ(item.format(2500), "2,5 kg");

    // Arguments that are left out keep the item's present values; active is the one given here.
    const PosStockItem kept = item.copyWith(false);
    EXPECT_FALSE(kept.active);
    EXPECT_EQ(kept.criticalLevelMilli, 5000);
    EXPECT_EQ(kept.name, q("Kıyma"));
    // The critical level needs three states: left out keeps it, Opt null clears it and Opt with a
    // value sets it. A plain optional could not tell "keep" from "clear".
    const PosStockItem cleared = item.copyWith(true, QStringLiteral("Dana kıyma"), PosStockUnit::portion, true, Opt<qint64>::null());
    EXPECT_EQ(cleared.criticalLevelMilli, std::nullopt);
    EXPECT_EQ(cleared.unit, PosStockUnit::portion);
    EXPECT_TRUE(cleared.autoSoldOut);
    EXPECT_EQ(cleared.id, "s");
    EXPECT_EQ(cleared.sortOrder, 3);
    EXPECT_EQ(item.copyWith(true, {}, {}, {}, Opt<qint64>(100)).criticalLevelMilli, 100);
}

TEST(PosStockRecords, LevelsMovementsAndPages)
{
    const Json levelWire = parse(R"({"stockItemId":"s","levelMilli":-500,"startedAt":null,"lastCountAt":"2025-03-01T08:00:00.000Z",)"
                                 R"("lastMovementAt":null,"hubEpoch":2,"version":7,"updatedAt":"2025-03-05T18:00:00.000Z"})");
    const PosStockLevel level = PosStockLevel::fromJson(levelWire);
    // A level may be negative, and its unset times are written back as null.
    EXPECT_EQ(level.toJson().dump(), levelWire.dump());
    EXPECT_EQ(level.entityVersion(), (PosEntityVersion {2, 7}));

    const Json movementWire = parse(R"({"id":"m","stockItemId":"s","kind":"CONSUMPTION","quantityMilli":180,"deltaMilli":-180,)"
                                    R"("levelAfterMilli":1820,"unitCostKurus":null,"note":null,"checkId":"c1","consumptionId":"k1",)"
                                    R"("at":"2025-03-05T18:05:00.000Z","byUserId":"hub"})");
    // quantityMilli holds the size of the movement and deltaMilli its effect on the level, so
    // consuming 180 has a delta of -180.
    const PosStockMovement movement = PosStockMovement::fromJson(movementWire);
    EXPECT_EQ(movement.toJson().dump(), movementWire.dump());
    EXPECT_EQ(movement.kind, PosStockMovementKind::consumption);

    struct DeltaCase {
        qint64 delta;
        const char* text;
    };
    // A rise gets a plus sign and zero gets no sign; the minus comes with the formatted number.
    for (const DeltaCase& c : {DeltaCase {0, "0 kg"}, DeltaCase {-1500, "-1,5 kg"}, DeltaCase {250, "+0,25 kg"}, DeltaCase {1, "+0,001 kg"}}) {
        PosStockMovement m;
        m.deltaMilli = c.delta;
        EXPECT_EQ(m.formatDelta(PosStockUnit::kg), QString::fromLatin1(c.text));
    }

    const auto page = PosStockMovementPage::fromJson(parse(R"({"movements":[{"id":"a"},2],"nextBefore":42})"));
    // The bare 2 in the list is not an object and is skipped without losing the page, and a cursor
    // that is not text counts as no cursor.
    EXPECT_EQ(page.movements.size(), 1);
    EXPECT_EQ(page.nextBefore, std::nullopt);
    EXPECT_EQ(PosStockMovementPage::fromJson(parse(R"({"nextBefore":"cur-1"})")).nextBefore, QStringLiteral("cur-1"));

    const auto view = PosStockView::fromJson(parse(R"({"revision":4,"stockItems":[{"id":"s"}],"levels":[{"stockItemId":"s","levelMilli":3}]})"));
    // Stops the test here if the list is empty, since the next line indexes into it.
    ASSERT_EQ(view.levels.size(), 1);
    EXPECT_EQ(view.levels[0].levelMilli, 3);
}

TEST(PosStockRecords, SetupIndexesCardsAndRecipes)
{
    // The ids a and p2 appear twice on purpose, to fix what a repeated id does to lookups, to the
    // product index and to sorting.
    const PosStockSetup setup(
        {PosStockItem::fromJson(parse(R"({"id":"a","name":"zeytinyağı","sortOrder":1})")),
         PosStockItem::fromJson(parse(R"({"id":"b","name":"Un","sortOrder":0})")),
         PosStockItem::fromJson(parse(R"({"id":"c","name":"Ayran","sortOrder":1})")),
         PosStockItem::fromJson(parse(R"({"id":"a","name":"Zeytinyağı yeni","sortOrder":1,"active":false})"))},
        {PosRecipe::fromJson(
             parse(R"({"productId":"p1","components":[{"stockItemId":"a","quantityMilli":10},{"stockItemId":"a","quantityMilli":5}]})")),
         PosRecipe::fromJson(parse(R"({"productId":"p2","components":[{"stockItemId":"b","quantityMilli":100}]})")),
         PosRecipe::fromJson(parse(R"({"productId":"p3","components":[{"stockItemId":"a","quantityMilli":1}]})")),
         PosRecipe::fromJson(parse(R"({"productId":"p2","components":[]})"))});

    // The later record wins a lookup by id; the same goes for the p2 recipe below, whose second
    // version is empty.
    EXPECT_EQ(setup.item(QStringLiteral("a"))->name, q("Zeytinyağı yeni"));
    EXPECT_EQ(setup.item(QStringLiteral("zz")), std::nullopt);
    EXPECT_TRUE(setup.recipeOf(QStringLiteral("p2"))->components.isEmpty());
    // p1 has two components of a and is still listed once, and products come in recipe order.
    EXPECT_EQ(setup.productsUsing(QStringLiteral("a")), (QStringList {"p1", "p3"}));
    // p2 is still listed although its later recipe is empty: the index is built from all recipes
    // given, not just from the one that recipeOf returns.
    EXPECT_EQ(setup.productsUsing(QStringLiteral("b")), (QStringList {"p2"}));

    QStringList order;
    // Sorting goes by sortOrder and then by name without regard to case; by character code
    // "Zeytinyağı yeni" would come before "zeytinyağı". Both records with the id a stay in the
    // list.
    for (const auto& item : setup.sortedItems())
        order.push_back(item.id + QLatin1Char(':') + item.name);
    EXPECT_EQ(order, (QStringList {q("b:Un"), q("c:Ayran"), q("a:zeytinyağı"), q("a:Zeytinyağı yeni")}));

    // A fractional amount is cut off, not rounded: 1.9 becomes 1.
    EXPECT_EQ(PosRecipe::fromJson(parse(R"({"productId":"p","components":[{"stockItemId":"s","quantityMilli":1.9}]})")).toJson().dump(),
              R"({"productId":"p","components":[{"stockItemId":"s","quantityMilli":1}]})");
}
