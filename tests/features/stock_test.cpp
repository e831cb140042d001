// The stock pages: quantity rules, statuses and times; the movement dialog against a fake hub;
// the item panel's history loads when cards are switched quickly; the alert watch and its
// toasts; the stock page's rows and filters; the card, recipe and counted-product rules and the
// product picker's Turkish matching.

#include "features/stock/stock_alerts.h"
#include "features/stock/stock_cards_screen.h"
#include "features/stock/stock_common.h"
#include "features/stock/stock_destination.h"
#include "features/stock/stock_item_panel.h"
#include "features/stock/stock_movement_dialog.h"
#include "features/stock/stock_screen.h"
#include "pos/client/pos_connection.h"
#include "pos/models/commands.h"
#include "pos_widgets/kit_support.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "widgets/pos_scopes.h"

#include "support/fake_cloud.h"
#include "support/fake_pos_connection.h"
#include "support/run_task.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using kit_test::q;
using testing_support::FakePosConnection;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::waitUntil;
using namespace features::stock;
using pos::PosStockMovementKind;
using pos::PosStockUnit;

namespace {

// A card as the models hold it. Levels are in thousandths of the unit, so a critical level of 2000
// on a kg card is 2 kg; without one the card can never be critical.
pos::PosStockItem card(const char* id, const char* name, PosStockUnit unit, std::optional<qint64> critical = std::nullopt, bool active = true,
                       qint64 sortOrder = 0)
{
    pos::PosStockItem item;
    item.id = q(id);
    item.name = q(name);
    item.unit = unit;
    item.criticalLevelMilli = critical;
    item.active = active;
    item.sortOrder = sortOrder;
    return item;
}

// With started set to false the level has a number but no startedAt, as for a card that was sold
// before anyone entered its stock. The rules must then treat it as not entered, whatever the
// number says.
pos::PosStockLevel level(const char* id, qint64 milli, bool started = true, qint64 version = 1)
{
    pos::PosStockLevel l;
    l.stockItemId = q(id);
    l.levelMilli = milli;
    if (started)
        l.startedAt = q("2025-03-05T06:00:00.000Z");
    l.lastMovementAt = q("2025-03-05T08:00:00.000Z");
    l.version = version;
    return l;
}

// The same card as the hub sends it. Without a critical level the key is left out altogether, not
// sent as null.
Json cardJson(const char* id, const char* name, const char* unit, std::optional<qint64> critical = std::nullopt, bool active = true,
              int sortOrder = 0)
{
    Json json {{"id", id}, {"name", name}, {"unit", unit}, {"autoSoldOut", true}, {"active", active}, {"sortOrder", sortOrder}};
    if (critical)
        json["criticalLevelMilli"] = *critical;
    return json;
}

// The level as the hub sends it. Here a stock that was never entered is an explicit null in
// startedAt.
Json levelJson(const char* id, qint64 milli, bool started = true, qint64 version = 1)
{
    return Json {{"stockItemId", id},
                 {"levelMilli", milli},
                 {"startedAt", started ? Json("2025-03-05T06:00:00.000Z") : Json(nullptr)},
                 {"lastCountAt", nullptr},
                 {"lastMovementAt", "2025-03-05T08:00:00.000Z"},
                 {"hubEpoch", 1},
                 {"version", version},
                 {"updatedAt", "2025-03-05T08:00:00.000Z"}};
}

/// A hub bootstrap with stock cards, recipes and levels; the device user may manage stock.
Json stockBootstrap(Json cards, Json levels, Json recipes = Json::array())
{
    Json config {
        {"restaurantId", "rest-1"}, {"revision", 4}, {"stockItems", std::move(cards)}, {"recipes", std::move(recipes)}, {"settings", Json::object()}};
    Json b = kit_test::bootstrapJson(kit_test::menu(), config, Json::array(),
                                     Json {{"userId", "user-1"},
                                           {"fullName", "Ayşe"},
                                           {"restaurantStaffRole", "MANAGER"},
                                           {"permissions", Json::array({"POS_VIEW", "STOCK_MANAGE"})}});
    // Levels travel beside the configuration and not inside its cards, so a card can exist without
    // a level. Several tests below depend on that.
    b["stockLevels"] = std::move(levels);
    return b;
}

// Quantity, change and result are separate because they differ by kind: a count of 3000 on a level
// of 2000 has quantity 3000, delta 1000 and level after 3000.
Json movementJson(const std::string& id, const char* item, const char* kind, qint64 quantity, qint64 delta, qint64 after, const char* at)
{
    return Json {{"id", id},
                 {"stockItemId", item},
                 {"kind", kind},
                 {"quantityMilli", quantity},
                 {"deltaMilli", delta},
                 {"levelAfterMilli", after},
                 {"unitCostKurus", nullptr},
                 {"note", nullptr},
                 {"at", at},
                 {"byUserId", "user-1"}};
}

/// Applies a level as a hub event would.
void applyLevel(pos::client::PosStore& store, const pos::PosStockLevel& l, qint64 seq)
{
    // Callers raise both the level's version and the seq from one call to the next, so each level
    // is newer than what the store holds. Nothing on screen can be expected to follow before
    // notify.
    pos::PosHubOpAfter after;
    after.stockLevels = QList<pos::PosStockLevel> {l};
    store.applyAfter(after, seq);
    store.notify();
}

// Looks again for up to three seconds, for widgets such as dialogs that appear some turns later.
// It returns null when the time runs out, so callers assert the result before using it.
template <typename T = QWidget>
T* findIn(const kit_test::Window& window, const QString& key)
{
    T* found = nullptr;
    waitUntil(
        [&] {
            found = window.find<T>(key);
            return found != nullptr;
        },
        3000);
    return found;
}

/// Types into a search field as a user does: the old text selected and replaced.
void type(ui::AppSearchField* field, const QString& text)
{
    // Selecting first makes the first key replace the old text. An empty text sends no characters,
    // so the selection is removed by Backspace instead; in a field that is already empty this
    // changes nothing.
    field->lineEdit()->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    // One key event per character (Turkish letters have no key code of their own).
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field->lineEdit(), &press);
    }
}

QString labelText(const kit_test::Window& window, const QString& key)
{
    // A missing label gives an empty text, so the comparison in the test fails with a readable
    // message instead of a crash.
    auto* label = window.find<QLabel>(key);
    return label ? label->text() : QString();
}

} // namespace

// ----- quantities, statuses and times ---------------------------------------------------------

TEST(StockRulesTest, StatusOfACard)
{
    const pos::PosStockItem critical = card("a", "Kıyma", PosStockUnit::kg, 2000);
    const pos::PosStockItem plain = card("a", "Kıyma", PosStockUnit::kg);
    // The order of the checks decides. A stock never started is "not entered" even at -1500; then
    // zero or less is "out", though 0 is also below the critical 2000; only then comes the
    // critical level, which counts itself: 2000 is critical and 2001 is not.
    struct Case {
        const char* what;
        pos::PosStockItem item;
        std::optional<pos::PosStockLevel> level;
        StockStatus expected;
    } cases[] = {
        {"no level", critical, std::nullopt, StockStatus::notEntered},
        {"sold before any entry", critical, level("a", -1500, false), StockStatus::notEntered},
        {"zero with a critical level is out, not critical", critical, level("a", 0), StockStatus::out},
        {"below zero", critical, level("a", -1), StockStatus::out},
        {"at the critical level", critical, level("a", 2000), StockStatus::critical},
        {"just above it", critical, level("a", 2001), StockStatus::ok},
        {"positive without a critical level", plain, level("a", 1), StockStatus::ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stockStatusOf(c.item, c.level), c.expected) << c.what;
}

TEST(StockRulesTest, TypedQuantities)
{
    // The comma is the decimal sign and the result is in thousandths: "1,250" is 1 × 1000 + 250 =
    // 1250, not a thousand and more. A fourth decimal is refused and not rounded, and pieces take
    // no comma at all, not even a trailing one. The upper limit is inclusive: 1000000000 passes as
    // 1000000000000, and one thousandth more is refused.
    struct Case {
        const char* text;
        PosStockUnit unit;
        // No value means refused. That is different from 0, which is a valid quantity, so an empty
        // field must not read as zero.
        std::optional<qint64> expected;
    } cases[] = {
        {"12,", PosStockUnit::kg, 12000},
        {"12,", PosStockUnit::piece, std::nullopt},
        {"1.5", PosStockUnit::portion, std::nullopt},
        {"1,5", PosStockUnit::liter, 1500},
        {"1,250", PosStockUnit::kg, 1250},
        {"1,2345", PosStockUnit::kg, std::nullopt},
        {"0", PosStockUnit::kg, 0},
        {" 7 ", PosStockUnit::piece, 7000},
        {"", PosStockUnit::kg, std::nullopt},
        {"-3", PosStockUnit::piece, std::nullopt},
        {"1000000000", PosStockUnit::kg, 1000000000000LL},
        {"1000000000,001", PosStockUnit::kg, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseStockInput(q(c.text), c.unit), c.expected) << c.text;
}

TEST(StockRulesTest, KeypadPresses)
{
    // A press that would break the input returns the text unchanged: a second decimal sign, a
    // comma for pieces, a tenth whole digit, a fourth decimal, an unknown key or more than one
    // character at once. A comma on empty input becomes "0,", and a digit replaces a lone zero, so
    // "0" and "5" give "5". Nine whole digits and three decimals stay below the limit of
    // parseStockInput, so anything keyed can be read.
    struct Case {
        const char* text;
        const char* key;
        PosStockUnit unit;
        const char* expected;
    } cases[] = {
        {"", ",", PosStockUnit::kg, "0,"},         {"12,5", ".", PosStockUnit::kg, "12,5"},
        {"12", ",", PosStockUnit::piece, "12"},    {"123456789", "1", PosStockUnit::kg, "123456789"},
        {"1,250", "1", PosStockUnit::kg, "1,250"}, {"1,25", "0", PosStockUnit::kg, "1,250"},
        {"0", "5", PosStockUnit::kg, "5"},         {"0", "0", PosStockUnit::kg, "0"},
        {"", "⌫", PosStockUnit::kg, ""},           {"12", "⌫", PosStockUnit::kg, "1"},
        {"12,5", "C", PosStockUnit::kg, ""},       {"12", "12", PosStockUnit::kg, "12"},
        {"12", "x", PosStockUnit::kg, "12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stockInputPress(q(c.text), q(c.key), c.unit), q(c.expected)) << c.text << " + " << c.key;
    // The largest keyed value still reads back.
    EXPECT_EQ(parseStockInput(q("999999999,999"), PosStockUnit::kg), 999999999999LL);
}

TEST(StockRulesTest, KeypadTextAndLevelAfter)
{
    // The text that seeds an input: no grouping dots, no needless zeros and no sign, so -2500
    // becomes "2,5". A dot or a minus would be refused by parseStockInput.
    EXPECT_EQ(stockInputText(1234500), q("1234,5"));
    EXPECT_EQ(stockInputText(2000), q("2"));
    EXPECT_EQ(stockInputText(-2500), q("2,5"));
    // Writing and reading are inverse for a level that is not negative.
    EXPECT_EQ(parseStockInput(stockInputText(1234500), PosStockUnit::kg), 1234500);

    // Incoming stock is added, a count replaces the level whatever it was, and the other three are
    // subtracted. The result is not held at zero: 1000 - 1500 stays -500, so a shortage remains
    // visible.
    EXPECT_EQ(stockLevelAfter(1000, PosStockMovementKind::stockIn, 250), 1250);
    EXPECT_EQ(stockLevelAfter(1000, PosStockMovementKind::count, 0), 0);
    EXPECT_EQ(stockLevelAfter(1000, PosStockMovementKind::stockOut, 1500), -500);
    EXPECT_EQ(stockLevelAfter(1000, PosStockMovementKind::waste, 250), 750);
    EXPECT_EQ(stockLevelAfter(1000, PosStockMovementKind::consumption, 250), 750);
}

TEST(StockRulesTest, WhenTextsInIstanbulTime)
{
    // 10:00 in Istanbul on 2 March.
    const QDateTime now = QDateTime::fromString(q("2025-03-02T07:00:00.000Z"), Qt::ISODateWithMs);
    // The day is compared after moving to Istanbul time, three hours ahead of UTC. 21:30Z on 1
    // March is 00:30 on 2 March and so today, while 20:59Z is 23:59 on 1 March and so yesterday.
    // Other days show their date, a later one too, and another year adds the year. A missing or
    // unreadable instant gives a dash.
    struct Case {
        std::optional<QString> instant;
        const char* expected;
    } cases[] = {
        {q("2025-03-01T21:30:00.000Z"), "Bugün 00:30"},
        {q("2025-03-01T20:59:00.000Z"), "Dün 23:59"},
        {q("2025-02-27T11:05:00Z"), "27.02 14:05"},
        {q("2025-03-04T11:05:00.000Z"), "04.03 14:05"},
        {q("2024-03-07T11:05:00.000Z"), "07.03.2024 14:05"},
        {std::nullopt, "—"},
        {q("dün"), "—"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stockWhenText(c.instant, now), q(c.expected)) << c.instant.value_or(q("(none)")).toStdString();
}

// ----- cards, recipes and counted products ----------------------------------------------------

TEST(StockCardRulesTest, NamesAndSortOrder)
{
    // The card with the highest sort order stands first, so a rule that only looked at the last
    // card would give a different number below.
    const QList<pos::PosStockItem> cards {card("i", "IŞIK", PosStockUnit::piece, std::nullopt, true, 9999),
                                          card("c", "Çay", PosStockUnit::kg, std::nullopt, true, 3)};
    // Names are compared trimmed and by Turkish letter case, so "ışık" meets "IŞIK". Accents still
    // count, so "Cay" is free beside "Çay", unlike in the searches further down, where "cay" finds
    // "Çay". The third field is the id of the card being edited, which may keep its own name.
    // Forty characters pass and forty-one do not.
    struct Case {
        const char* name;
        std::optional<QString> own;
        std::optional<QString> expected;
    } cases[] = {
        {"   ", std::nullopt, q("Ad 1–40 karakter olmalı.")},
        {"ışık", std::nullopt, q("Bu adla bir stok kartı var.")},
        {"  Çay ", std::nullopt, q("Bu adla bir stok kartı var.")},
        {"Cay", std::nullopt, std::nullopt},
        {"Çay", q("c"), std::nullopt},
        {"1234567890123456789012345678901234567890", std::nullopt, std::nullopt},
        {"12345678901234567890123456789012345678901", std::nullopt, q("Ad 1–40 karakter olmalı.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stockNameProblem(q(c.name), cards, c.own), c.expected) << c.name;
    // One more than the highest order, held at 9999: a card already there makes the next one share
    // the number. An empty list starts at 0.
    EXPECT_EQ(nextStockSortOrder(cards), 9999);
    EXPECT_EQ(nextStockSortOrder({}), 0);
    EXPECT_EQ(nextStockSortOrder({card("a", "A", PosStockUnit::kg, std::nullopt, true, 4)}), 5);
}

TEST(StockCardRulesTest, RecipesWithoutACardAndTheirSummary)
{
    const pos::PosRecipe both {q("p-durum"), {{q("kiyma"), 150}, {q("lavas"), 1000}}};
    const pos::PosRecipe only {q("p-kofte"), {{q("kiyma"), 180}}};
    const QList<pos::PosRecipe> left = recipesWithout({both, only}, q("kiyma"));
    // One recipe is left of two: p-kofte had no other component, and a recipe without components
    // is dropped, not kept empty.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0], (pos::PosRecipe {q("p-durum"), {{q("lavas"), 1000}}}));

    // The setup knows only "kiyma". The component without a card keeps its quantity in the summary
    // but gets a placeholder name and no unit, because the unit was on the card.
    const pos::PosStockSetup setup({card("kiyma", "Kıyma", PosStockUnit::kg)}, {});
    EXPECT_EQ(recipeSummary(both, setup), q("0,15 kg Kıyma, 1 Silinmiş kalem"));
}

TEST(StockCardRulesTest, CountedProducts)
{
    pos::PosMenuProduct kola;
    kola.id = q("p-kola");
    kola.name = q("Kola");
    // A card of the same name kept in kg: a warning, nothing to write.
    const QList<pos::PosStockItem> kg {card("k", "kola", PosStockUnit::kg)};
    // The warning uses the card's own spelling, "kola", not the product's "Kola". It goes with the
    // missing setup below: one function says why, the other gives nothing to write.
    EXPECT_EQ(countedProductProblem(kola, kg), q("kola stok kartı kg ile tutuluyor; reçeteyi elle bağlayın."));
    EXPECT_FALSE(countedProductSetup(kola, kg, {}).has_value());

    // An inactive piece card of the name is made active in place and used.
    const QList<pos::PosStockItem> inactive {card("x", "Su", PosStockUnit::piece), card("k", "KOLA ", PosStockUnit::piece, std::nullopt, false, 7)};
    // "KOLA " matches "Kola" in spite of its capitals and trailing space. The card keeps its id
    // and its place at index 1, so recipes that refer to it stay valid, and the list does not
    // grow.
    const std::optional<CountedSetup> revived = countedProductSetup(kola, inactive, {});
    ASSERT_TRUE(revived.has_value());
    EXPECT_EQ(revived->card.id, q("k"));
    EXPECT_TRUE(revived->cards[1].active);
    EXPECT_EQ(revived->cards.size(), 2);
    // A counted product is a recipe with one component: 1000 thousandths, so one piece for each
    // one sold.
    EXPECT_EQ(revived->recipes, (QList<pos::PosRecipe> {{q("p-kola"), {{q("k"), 1000}}}}));

    // No card of the name: a new piece card, sold out when it runs out, after the others.
    pos::PosMenuProduct longName;
    // The name is trimmed first and then cut to 40 characters, the most a card name may have.
    // Cutting first would spend two of them on the leading spaces.
    longName.id = q("p-long");
    longName.name = q("  Ev yapımı limonata büyük bardak naneli ve buzlu  ");
    const std::optional<CountedSetup> fresh = countedProductSetup(longName, inactive, {});
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->card.name, q("Ev yapımı limonata büyük bardak naneli v"));
    EXPECT_EQ(fresh->card.unit, PosStockUnit::piece);
    EXPECT_TRUE(fresh->card.autoSoldOut);
    // The highest order is 7, on the inactive card, and the new card gets 7 + 1. Inactive cards
    // count as well.
    EXPECT_EQ(fresh->card.sortOrder, 8);
    EXPECT_EQ(fresh->cards.size(), 3);

    // A product that already has a recipe: nothing.
    EXPECT_FALSE(countedProductSetup(kola, {}, {{q("p-kola"), {{q("k"), 1}}}}).has_value());
}

// ----- the stock page's rows ----------------------------------------------------------------------

namespace {

// The owner's stock page over two cards: minced meat at 1.5 of its 2 kg minimum, ayran never counted.
StockScreen* openTwoCardStock(kit_test::Window& window, kit_test::HubStore& hub)
{
    // "s2" gets no level at all, which is what makes it a card not entered, and 1500 against a
    // critical 2000 makes "s1" critical.
    hub.connect(stockBootstrap(Json::array({cardJson("s1", "Dana kıyma", "KG", 2000, true, 0), cardJson("s2", "Ayran", "PIECE", 5000, true, 1)}),
                               Json::array({levelJson("s1", 1500)})));
    // The screen is handed neither the store nor the staff access, so both are put on the page
    // before the caller adds the screen to it.
    new widgets::PosStoreScope(window.page, hub.store.get());
    new ui::StaffAccessScope(window.page, core::StaffAccess(core::RestaurantStaffRole::owner));
    return new StockScreen(nullptr);
}

} // namespace

TEST(StockRowsTest, FilterAndSearchFoldTurkishNames)
{
    kit_test::HubStore hub;
    hub.connect(
        stockBootstrap(Json::array({cardJson("s1", "Dana kıyma", "KG", 2000, true, 0), cardJson("s2", "IŞIK ampul", "PIECE", 5000, true, 1),
                                    cardJson("s3", "Çay", "KG", std::nullopt, true, 2), cardJson("s4", "Eski", "KG", std::nullopt, false, 3)}),
                       Json::array({levelJson("s1", 1500), levelJson("s2", 0), levelJson("s3", 800)})));
    // The rows are built once and filtered afterwards. The filter works on the list it is given
    // and leaves it whole for the next case.
    const QList<StockRow> rows = stockRows(shownStockSetup(hub.store.get(), std::nullopt), hub.store.get());
    ASSERT_EQ(rows.size(), 3); // the inactive card never shows
    // Filter and search must both match: "cay" finds "s3" under all cards but nothing under "out",
    // since 800 without a critical level is fine. "s2" at 0 counts only as out, never as critical
    // too. The search is trimmed and folded on both sides, so "isik" finds "IŞIK" and "KIYMA"
    // finds "kıyma".
    struct Case {
        StockFilter filter;
        const char* search;
        QStringList ids;
    } cases[] = {
        {StockFilter::all, "", {q("s1"), q("s2"), q("s3")}},
        {StockFilter::critical, "", {q("s1")}},
        {StockFilter::out, "", {q("s2")}},
        {StockFilter::all, "  KIYMA ", {q("s1")}},
        {StockFilter::all, "isik", {q("s2")}},
        {StockFilter::all, "cay", {q("s3")}},
        {StockFilter::out, "cay", {}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const StockRow& row : filterStockRows(rows, c.filter, q(c.search)))
            ids.append(row.item.id);
        EXPECT_EQ(ids, c.ids) << stockFilterName(c.filter).toStdString() << " / " << c.search;
    }
}

TEST(StockScreenTest, ShowsRowsCountsAndEmptyResults)
{
    kit_test::Window window;
    kit_test::HubStore hub;
    StockScreen* screen = openTwoCardStock(window, hub);
    window.page->layout()->addWidget(screen);
    window.settle();

    ASSERT_EQ(screen->shownRows().size(), 2);
    EXPECT_EQ(screen->table()->rowKey(0), q("stock-row-s1"));
    // Of these cells, 2 is the level, 3 the critical level and 4 the status. A card without a
    // level shows a dash and not "0", because nobody has counted it.
    const std::vector<ui::TableCell> cells = screen->table()->cellsOf(0);
    EXPECT_EQ(cells[2].text, q("1,5 kg"));
    EXPECT_EQ(cells[3].text, q("2 kg"));
    EXPECT_EQ(cells[4].text, q("Kritik"));
    EXPECT_EQ(screen->table()->cellsOf(1)[2].text, q("—"));
    EXPECT_EQ(screen->table()->cellsOf(1)[4].text, q("Girilmedi"));

    auto* critical = findIn<ui::ChoiceChip>(window, q("stock-filter-critical"));
    ASSERT_NE(critical, nullptr);
    // Only the minced meat counts. The ayran has a critical level too, but a stock not entered is
    // not low.
    EXPECT_EQ(critical->countText(), q("1"));

    // With the filter "out" and no out card; then a search that matches nothing.
    screen->setFilter(StockFilter::out);
    window.settle();
    // Without a search the empty list speaks for its filter. Once something is typed, the search's
    // own message takes over, although the filter is still set.
    EXPECT_EQ(labelText(window, q("stock-no-match")), q("Biten kalem yok."));
    type(screen->searchField(), q("zzz"));
    window.settle();
    EXPECT_EQ(labelText(window, q("stock-no-match")), q("Aramaya uyan stok kalemi yok."));

    // Opening a row on a wide window shows its side panel.
    type(screen->searchField(), QString());
    screen->setFilter(StockFilter::all);
    // Both the search and the filter have to be reset before this: under them shownRows() is
    // empty, and its first element would be read past the end.
    screen->open(screen->shownRows()[0]);
    window.settle();
    EXPECT_NE(window.find<QWidget>(q("stock-panel-s1")), nullptr);
}

// The compact list keeps a row per card: a level that moves keeps every row, with the new level
// in place, and a card the search leaves out takes only its row.
TEST(StockScreenTest, CompactRowsAreKeptByCard)
{
    // This narrow width brings up the compact list; the default window of the test above shows the
    // table.
    kit_test::Window window {QSize(420, 800)};
    kit_test::HubStore hub;
    StockScreen* screen = openTwoCardStock(window, hub);
    window.page->layout()->addWidget(screen);
    window.settle();
    // Held as QPointers, so that a row deleted and built again under the same name does not pass
    // for the kept one.
    const QPointer<QWidget> mince = window.shown(q("stock-row-s1"));
    const QPointer<QWidget> ayran = window.shown(q("stock-row-s2"));
    ASSERT_TRUE(mince && ayran);
    // The rows carry the same keys in the table and in the compact list. Being inside this scroll
    // area proves which of the two is tested.
    ASSERT_TRUE(window.shown<QScrollArea>(q("stock-list"))->isAncestorOf(mince)) << "the compact list's row";

    // 500 is still at or below the critical 2000, so only the number on the row changes and not
    // the status.
    applyLevel(*hub.store, level("s1", 500, true, 2), 20);
    window.settle();
    EXPECT_EQ(window.shown(q("stock-row-s1")), mince.data());
    EXPECT_EQ(window.shown(q("stock-row-s2")), ayran.data());
    EXPECT_EQ(labelText(window, q("stock-level-s1")), q("0,5 kg"));

    type(screen->searchField(), q("ayran"));
    window.settle();
    // Deleted and not merely hidden, so the list does not collect rows that no search shows any
    // more.
    EXPECT_TRUE(mince.isNull()) << "the row of the card left out is deleted";
    EXPECT_EQ(window.shown(q("stock-row-s2")), ayran.data());
}

// A level that moves a card from critical to out keeps the filter tabs (and the focus on one)
// and shows the new counts on them.
TEST(StockScreenTest, TheFilterTabsStayAndCountInPlace)
{
    kit_test::Window window;
    kit_test::HubStore hub;
    StockScreen* screen = openTwoCardStock(window, hub);
    window.page->layout()->addWidget(screen);
    window.settle();
    // Keeping the same chip matters for more than speed: a chip built anew would lose the keyboard
    // focus, which is checked below.
    const QPointer<ui::ChoiceChip> critical = window.shown<ui::ChoiceChip>(q("stock-filter-critical"));
    const QPointer<ui::ChoiceChip> out = window.shown<ui::ChoiceChip>(q("stock-filter-out"));
    ASSERT_TRUE(critical && out);
    EXPECT_EQ(out->countText(), q("0"));
    critical->setFocus();
    // The focus may arrive only after some turns of the event loop. Going on earlier could blame
    // the level change for a focus that was never there.
    ASSERT_TRUE(waitUntil([&] { return critical->hasFocus(); }));

    // From 1500 to 0 the card leaves one count and enters the other: critical goes from 1 to 0 and
    // out from 0 to 1. No card is counted in both.
    applyLevel(*hub.store, level("s1", 0, true, 2), 20);
    window.settle();
    EXPECT_EQ(window.shown<ui::ChoiceChip>(q("stock-filter-critical")), critical.data());
    EXPECT_EQ(window.shown<ui::ChoiceChip>(q("stock-filter-out")), out.data());
    ASSERT_TRUE(critical && out);
    EXPECT_EQ(critical->countText(), q("0"));
    EXPECT_EQ(out->countText(), q("1"));
    EXPECT_TRUE(critical->hasFocus());

    screen->setFilter(StockFilter::out);
    window.settle();
    // Choosing a filter moves the selection between the existing chips and does not rebuild them
    // either.
    EXPECT_EQ(window.shown<ui::ChoiceChip>(q("stock-filter-out")), out.data());
    EXPECT_TRUE(out->isSelected());
    EXPECT_FALSE(critical->isSelected());
}

TEST(StockScreenTest, WithoutConfigurationAsksForTheHub)
{
    kit_test::Window window;
    // A bare store that never received a bootstrap, unlike the connected HubStore of the other
    // tests. Without a configuration there are no cards to list, so the page shows its notice
    // instead.
    pos::client::PosStore store;
    new widgets::PosStoreScope(window.page, &store);
    new ui::StaffAccessScope(window.page, core::StaffAccess(core::RestaurantStaffRole::owner));
    auto* screen = new StockScreen(nullptr);
    window.page->layout()->addWidget(screen);
    window.settle();
    auto* noHub = window.find<QWidget>(q("stock-no-hub"));
    ASSERT_NE(noHub, nullptr);
    EXPECT_TRUE(noHub->isVisible());
}

// ----- the movement dialog ------------------------------------------------------------------

namespace {

// A window and a connected hub for one movement dialog. open() starts the dialog without waiting
// for its end, the test keys and clicks in it, and the answer lands in result once the dialog
// closes.
struct DialogFixture {
    kit_test::Window window;
    kit_test::HubStore hub;
    // Atomic because the hub's handler reads it on a thread of its own while the test sets it.
    std::atomic<bool> refuse {false};
    // Stays empty while the dialog is open, which is how the tests tell a refused save from a
    // closed dialog. After a save it holds true.
    std::optional<bool> result;

    DialogFixture()
    {
        // Plays the hub for a received delivery only: whatever the kind, it answers with an "IN"
        // that adds the quantity to the 2000 of the bootstrap. A test that lets another kind
        // through, or a second movement, needs a different answer.
        hub.hub.on("POST", "/hub/v1/commands", [this](const RecordedRequest& request) {
            if (refuse)
                return FakeResponse::json(Json {{"code", "BUSINESS_DAY_CLOSED"}, {"message", "İş günü kapandı."}}, 409);
            const Json body = request.json();
            const Json& payload = body["payload"];
            const qint64 quantity = payload["quantityMilli"].get<qint64>();
            const qint64 after = 2000 + quantity;
            // Version 2 follows the bootstrap's 1, so the store has a newer level to take over.
            Json level = levelJson("s1", after, true, 2);
            // The movement id comes from the request: the client makes it and the hub only repeats
            // it.
            Json movement = movementJson(payload["movementId"].get<std::string>(), "s1", "IN", quantity, quantity, after, "2025-03-05T09:01:00.000Z");
            return FakeResponse::json(Json {{"seq", 11}, {"stockLevels", Json::array({level})}, {"stockMovements", Json::array({movement})}});
        });
        hub.connect(stockBootstrap(Json::array({cardJson("s1", "Dana kıyma", "KG", 1000)}), Json::array({levelJson("s1", 2000)})));
    }

    // Members are destroyed in reverse order, so without this the result and the hub would be gone
    // before the window, and the dialog's late answer would write into a dead member.
    ~DialogFixture()
    {
        // A dialog still open answers its opener when the window goes, on the next turn: both
        // happen while the fixture that the opener writes its result into still lives.
        window.root.reset();
        window.settle();
    }

    void open(PosStockMovementKind kind)
    {
        // Read without a check, since the constructor's bootstrap is sure to contain "s1".
        const pos::PosStockItem item = *hub.store->stockSetup().item(q("s1"));
        // The fixture, the card and the kind are passed as parameters and so are kept in the
        // coroutine's frame. The lambda object itself is gone after this statement, while the
        // dialog stays open much longer.
        core::fireAndForget([](DialogFixture* self, pos::PosStockItem c, PosStockMovementKind k) -> QCoro::Task<void> {
            auto showing = showStockMovementDialog(self->window.page, nullptr, c, k, self->hub.store.get());
            self->result = co_await std::move(showing);
        }(this, item, kind));
        window.settle();
    }

    void key(const char* k) { kit_test::click(window.find<QWidget>(q("stock-key-") + q(k))); }
};

TEST(StockKinds, EveryKindHasTheIconOfItsMeaning)
{
    // The unknown kind is in the table as well: a movement of a kind that this program does not
    // know still needs an icon in the history.
    const QList<QPair<PosStockMovementKind, ui::Icon>> expected {{PosStockMovementKind::stockIn, ui::Icon::addBox},
                                                                 {PosStockMovementKind::stockOut, ui::Icon::outbox},
                                                                 {PosStockMovementKind::waste, ui::Icon::trash},
                                                                 {PosStockMovementKind::count, ui::Icon::factCheck},
                                                                 {PosStockMovementKind::consumption, ui::Icon::restaurant},
                                                                 {PosStockMovementKind::unknown, ui::Icon::swapVertical}};
    for (const auto& [kind, icon] : expected)
        EXPECT_EQ(stockKindIcon(kind), icon) << int(kind);
}

} // namespace

TEST(StockMovementDialogTest, KeyedKilogramsAreSentInThousandths)
{
    DialogFixture f;
    f.open(PosStockMovementKind::stockIn);
    auto* dialog = findIn<StockMovementDialog>(f.window, q("stock-movement-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(labelText(f.window, q("stock-movement-current")), q("Şu an: 2 kg"));
    // The keys build the text "1,250" one after the other. The display keeps the final zero just
    // as it was keyed, while the preview formats the sum 2000 + 1250 = 3250 anew as "3,25 kg".
    for (const char* k : {"1", ",", "2", "5", "0"})
        f.key(k);
    EXPECT_EQ(labelText(f.window, q("stock-qty-text")), q("1,250 kg"));
    EXPECT_EQ(labelText(f.window, q("stock-preview-text")), q("Yeni stok: 3,25 kg"));
    // Money has two decimals and is sent in hundredths, so "45,50" becomes 4550, while quantities
    // are sent in thousandths. The note is sent trimmed.
    f.window.find<QLineEdit>(q("stock-cost"))->setText(q("45,50"));
    f.window.find<QLineEdit>(q("stock-note"))->setText(q("  Kasap Ali  "));
    kit_test::click(f.window.find<QWidget>(q("stock-movement-save")));
    // The result is written only after the dialog has closed, so by then the hub's answer has been
    // dealt with.
    ASSERT_TRUE(waitUntil([&] { return f.result.has_value(); }));
    EXPECT_TRUE(*f.result);

    const std::vector<RecordedRequest> sent = f.hub.hub.requests("POST", "/hub/v1/commands");
    // One click gives one command. A movement sent twice would change the stock twice.
    ASSERT_EQ(sent.size(), 1u);
    const Json body = sent[0].json();
    EXPECT_EQ(body["type"], "STOCK_MOVEMENT_RECORDED");
    EXPECT_EQ(body["payload"]["stockItemId"], "s1");
    EXPECT_EQ(body["payload"]["kind"], "IN");
    EXPECT_EQ(body["payload"]["quantityMilli"], 1250);
    EXPECT_EQ(body["payload"]["unitCostKurus"], 4550);
    EXPECT_EQ(body["payload"]["note"], "Kasap Ali");
    // The toast reads the level the store holds after the hub applied the movement.
    EXPECT_TRUE(f.window.toastTexts().contains(q("Giriş kaydedildi. Yeni stok: 3,25 kg")));
    // 3250 is the level in the hub's answer. It is what the store keeps from then on, and it
    // agrees with the preview.
    EXPECT_EQ(f.hub.store->stockLevelMilli(q("s1")), 3250);
}

TEST(StockMovementDialogTest, ARefusedMovementKeepsTheDialogAndItsInput)
{
    DialogFixture f;
    // Set before the dialog opens, although only the save reads it.
    f.refuse = true;
    f.open(PosStockMovementKind::stockOut);
    auto* dialog = findIn<StockMovementDialog>(f.window, q("stock-movement-dialog"));
    ASSERT_NE(dialog, nullptr);
    f.key("3");
    f.window.find<QLineEdit>(q("stock-note"))->setText(q("Bozuldu"));
    // 2000 - 3000 = -1000. The preview warns about it but does not block the save: goods can leave
    // before their delivery was entered.
    EXPECT_EQ(labelText(f.window, q("stock-preview-text")), q("Yeni stok: -1 kg (eksiye düşer)"));
    kit_test::click(f.window.find<QWidget>(q("stock-movement-save")));
    // A refusal gives no result to wait for, so the wait is on the message. The text is the hub's
    // own, passed on unchanged.
    ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value(); }));
    EXPECT_EQ(*dialog->error(), q("İş günü kapandı."));
    EXPECT_FALSE(dialog->saving());
    // Still empty, so the one who opened the dialog has not been told anything and the user can
    // try again.
    EXPECT_FALSE(f.result.has_value());
    EXPECT_EQ(dialog->input(), q("3"));
    EXPECT_EQ(f.window.find<QLineEdit>(q("stock-note"))->text(), q("Bozuldu"));
    EXPECT_TRUE(f.window.find<QWidget>(q("stock-movement-save"))->isEnabled());
    // The next key that changes the input clears the message.
    f.key("0");
    EXPECT_FALSE(dialog->error().has_value());
    // The new digit goes on from the kept "3", which shows that the refusal did not reset the
    // input behind the display.
    EXPECT_EQ(dialog->input(), q("30"));
}

TEST(StockMovementDialogTest, RefusalsBeforeSending)
{
    DialogFixture f;
    f.open(PosStockMovementKind::count);
    auto* dialog = findIn<StockMovementDialog>(f.window, q("stock-movement-dialog"));
    ASSERT_NE(dialog, nullptr);
    // Enter with nothing keyed.
    QTest::keyClick(dialog->display(), Qt::Key_Return);
    // Enter takes the same way as the save button, so the dialog itself must refuse an empty
    // quantity.
    EXPECT_EQ(dialog->error(), q("Sayılan miktarı yazın."));
    // A count of 0 is a valid quantity.
    QTest::keyClick(dialog->display(), Qt::Key_0);
    // Zero means that nothing is left, a real result of a count. As a count replaces the level,
    // the level after it is 0 and not the 2000 from before. The key that brought the zero also
    // cleared the message.
    EXPECT_TRUE(dialog->quantityOk());
    EXPECT_EQ(dialog->levelAfter(), 0);
    EXPECT_FALSE(dialog->error().has_value());
    // The keyboard's Delete clears the input.
    QTest::keyClick(dialog->display(), Qt::Key_Delete);
    EXPECT_EQ(dialog->input(), QString());
    f.hub.passMarker();
    // Neither the refused Enter nor the keys after it may have sent anything.
    EXPECT_EQ(f.hub.hub.count("POST", "/hub/v1/commands"), 0);
}

// ----- the item panel -----------------------------------------------------------------------

TEST(StockItemPanelTest, SwitchingCardsQuicklyDropsTheFirstCardsLateAnswer)
{
    kit_test::Window window;
    kit_test::HubStore hub;
    // Each gate holds back one card's answer until the test opens it, so the late arrival is
    // arranged and does not depend on timing.
    auto firstGate = hub.hub.gate();
    auto secondGate = hub.hub.gate();
    // Shared with the handler, which may still be running when the test goes on, and atomic
    // because the two run on different threads.
    auto firstAnswered = std::make_shared<std::atomic<bool>>(false);
    hub.hub.on("GET", "/hub/v1/stock/movements", [firstGate, secondGate, firstAnswered](const RecordedRequest& request) {
        // Taken without a check: the panel must name its card in every read, and the answer
        // depends on it.
        const std::string id = request.query.find("stockItemId")->second;
        if (id == "s1") {
            firstGate->wait();
            *firstAnswered = true;
            return FakeResponse::json(Json {{"code", "HUB_NOT_READY"}, {"message", "Hazır değil."}}, 503);
        }
        secondGate->wait();
        return FakeResponse::json(Json {{"movements", Json::array({movementJson("m2", "s2", "IN", 5000, 5000, 5000, "2025-03-05T08:00:00.000Z")})},
                                        {"nextBefore", nullptr}});
    });
    hub.connect(stockBootstrap(Json::array({cardJson("s1", "Dana kıyma", "KG"), cardJson("s2", "Ayran", "PIECE")}),
                               Json::array({levelJson("s1", 2000), levelJson("s2", 5000)})));
    // No cloud is given, so the panel can only read from the hub, where both gates are.
    StockItemPanel::Options options;
    options.store = hub.store.get();
    options.card = *hub.store->stockSetup().item(q("s1"));
    options.canManage = true;
    pos::client::PosStore* store = hub.store.get();
    options.setup = [store] { return store->stockSetup(); };
    options.onClose = [] {};
    auto* panel = new StockItemPanel(std::move(options));
    window.page->layout()->addWidget(panel);
    // The first read must have reached the hub before the card is switched. Otherwise there might
    // be no late answer to drop, and the test would pass without proving anything.
    ASSERT_TRUE(hub.hub.waitForRequests("GET", "/hub/v1/stock/movements", 1));
    auto* header = window.find<QWidget>(q("stock-panel-header"));
    ASSERT_NE(header, nullptr);

    panel->setCard(*hub.store->stockSetup().item(q("s2")));
    ASSERT_TRUE(hub.hub.waitForRequests("GET", "/hub/v1/stock/movements", 2));
    // The header stays and names the new card.
    EXPECT_EQ(window.find<QWidget>(q("stock-panel-header")), header);
    EXPECT_EQ(header->findChild<ui::ElidedLabel*>(q("panel-title"))->text(), q("Ayran"));
    // The first card's failure arrives while the second card is loading: it changes nothing.
    firstGate->open();
    ASSERT_TRUE(waitUntil([&] { return firstAnswered->load(); }));
    // The flag is set just before the answer leaves the handler, so the panel gets a little time
    // to receive it before its state is judged.
    window.settle(20);
    // Had the first answer been accepted, it would have ended the loading and set the error. Still
    // loading without an error means that the answer was recognised as the old card's and dropped.
    EXPECT_TRUE(panel->loading());
    EXPECT_FALSE(panel->error().has_value());
    EXPECT_FALSE(window.find<QWidget>(q("stock-panel-error"))->isVisible());

    secondGate->open();
    ASSERT_TRUE(waitUntil([&] { return !panel->loading(); }));
    window.settle(20);
    EXPECT_FALSE(panel->error().has_value());
    // Only the second card's movement: nothing of the first card is mixed into the list.
    ASSERT_EQ(panel->movements().size(), 1);
    EXPECT_EQ(panel->movements()[0].id, q("m2"));
    EXPECT_NE(window.find<QWidget>(q("stock-move-m2")), nullptr);
    // Read from the hub: "Daha fazla" is offered at once for the cloud's older pages.
    EXPECT_TRUE(panel->hasMore());
}

// Read from the hub, the history's older pages come from the cloud: first before the oldest shown
// movement; when the cloud knows nothing before that id, its first page; then by the cloud's own
// cursor until a page brings nothing new. A failed read says why and keeps the button.
TEST(StockItemPanelTest, OlderMovementsComeFromTheCloudUntilAPageBringsNothingNew)
{
    kit_test::Window window;
    kit_test::HubStore hub;
    testing_support::FakeCloud cloud;
    cloud.signIn();
    // The hub gives two movements and no cursor. By itself that would be the end of the list; the
    // panel still offers more because the cloud can hold older ones.
    hub.hub.onJson("GET", "/hub/v1/stock/movements",
                   Json {{"movements", Json::array({movementJson("m3", "s1", "IN", 1000, 1000, 3000, "2025-03-05T09:00:00.000Z"),
                                                    movementJson("m2", "s1", "IN", 1000, 1000, 2000, "2025-03-05T08:00:00.000Z")})},
                         {"nextBefore", nullptr}});
    // The number of reads that fail at the start.
    auto failures = std::make_shared<std::atomic<int>>(1);
    cloud.on("GET", "/pos/restaurants/rest-1/stock/movements", [failures](const RecordedRequest& request) {
        // fetch_sub returns the value before the subtraction: the first read sees 1 and fails, the
        // next sees 0 and passes, and the later ones see negative numbers and pass as well.
        if (failures->fetch_sub(1) > 0)
            return FakeResponse::json(Json {{"message", "Sunucu şu an yanıt veremiyor."}}, 500);
        const std::string before = request.queryValue("before");
        if (before == "m2") // the hub's ids are not the cloud's cursor
            return FakeResponse::json(Json {{"movements", Json::array()}, {"nextBefore", nullptr}});
        // The first page overlaps the hub's page in "m2", so the panel has to merge by id. The
        // last answer below repeats "m1" and still names a cursor, so only its lack of anything
        // new can end the paging.
        if (before.empty())
            return FakeResponse::json(
                Json {{"movements", Json::array({movementJson("m2", "s1", "IN", 1000, 1000, 2000, "2025-03-05T08:00:00.000Z"),
                                                 movementJson("m1", "s1", "IN", 1000, 1000, 1000, "2025-03-05T07:00:00.000Z")})},
                      {"nextBefore", "m1"}});
        return FakeResponse::json(
            Json {{"movements", Json::array({movementJson("m1", "s1", "IN", 1000, 1000, 1000, "2025-03-05T07:00:00.000Z")})}, {"nextBefore", "m0"}});
    });
    hub.connect(stockBootstrap(Json::array({cardJson("s1", "Dana kıyma", "KG")}), Json::array({levelJson("s1", 3000)})));
    StockItemPanel::Options options;
    options.store = hub.store.get();
    options.card = *hub.store->stockSetup().item(q("s1"));
    // The panel gets its own access to the cloud beside the hub's store; the older pages are read
    // through it.
    options.cloud = pos::client::PosCloudApi(cloud.api.get(), q("rest-1"));
    options.onClose = [] {};
    auto* panel = new StockItemPanel(std::move(options));
    window.page->layout()->addWidget(panel);
    ASSERT_TRUE(waitUntil([&] { return !panel->loading() && panel->movements().size() == 2; }));
    window.settle();
    ASSERT_TRUE(panel->hasMore()) << "the hub's page is offered more at once";
    // One press of the button, with the wait for everything it starts. A failed assertion in here
    // leaves only this lambda, and the test goes on.
    const auto more = [&] {
        kit_test::click(window.shown(q("stock-history-more")));
        ASSERT_TRUE(waitUntil([&] { return !panel->loadingMore(); }));
        window.settle();
    };

    more();
    // The panel's own sentence about the internet connection, not the server's message from the
    // answer.
    EXPECT_EQ(panel->error(), std::optional<QString>(q("Eski hareketler internet bağlantısıyla yüklenir.")));
    EXPECT_TRUE(panel->hasMore());
    ASSERT_NE(window.shown(q("stock-history-more")), nullptr) << "the button stays after a failure";

    // This single press makes two reads: the one before "m2" comes back empty, and the panel then
    // asks for the first page by itself. With the failed read that makes three.
    more();
    EXPECT_FALSE(panel->error().has_value());
    const std::vector<RecordedRequest> reads = cloud.requests("GET", "/pos/restaurants/rest-1/stock/movements");
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[1].queryValue("before"), "m2") << "before the oldest movement shown";
    EXPECT_EQ(reads[2].queryValue("before"), "") << "then the cloud's first page";
    // Two from the hub and two from the cloud, but "m2" is in both, which leaves three. The new
    // one is older and goes to the end.
    ASSERT_EQ(panel->movements().size(), 3);
    EXPECT_EQ(panel->movements()[2].id, q("m1"));
    EXPECT_NE(window.shown(q("stock-move-m1")), nullptr);
    // This page named "m1" as its cursor, so there may be more.
    EXPECT_TRUE(panel->hasMore());

    // The cursor leads to a page that only repeats "m1". The list stays at three, and the button
    // goes although the page names "m0" as a next cursor; following it could go on without end.
    more();
    ASSERT_EQ(cloud.requests("GET", "/pos/restaurants/rest-1/stock/movements").size(), 4u);
    EXPECT_EQ(cloud.requests("GET", "/pos/restaurants/rest-1/stock/movements")[3].queryValue("before"), "m1") << "the cloud's own cursor";
    EXPECT_EQ(panel->movements().size(), 3);
    EXPECT_FALSE(panel->hasMore()) << "a page that adds nothing ends the paging";
    EXPECT_EQ(window.shown(q("stock-history-more")), nullptr);
}

// The history keeps a row per movement: the same card shown again (here renamed and counted in
// pieces) keeps every row and shows the new texts in place.
TEST(StockItemPanelTest, TheHistoryKeepsItsRowsByMovement)
{
    kit_test::Window window;
    kit_test::HubStore hub;
    hub.hub.onJson("GET", "/hub/v1/stock/movements",
                   Json {{"movements", Json::array({movementJson("m2", "s1", "COUNT", 3000, 1000, 3000, "2025-03-05T09:00:00.000Z"),
                                                    movementJson("m1", "s1", "IN", 2000, 2000, 2000, "2025-03-05T08:00:00.000Z")})},
                         {"nextBefore", nullptr}});
    hub.connect(stockBootstrap(Json::array({cardJson("s1", "Dana kıyma", "KG")}), Json::array({levelJson("s1", 3000)})));
    StockItemPanel::Options options;
    options.store = hub.store.get();
    options.card = *hub.store->stockSetup().item(q("s1")); // shown as handed in: no setup to read it from
    options.onClose = [] {};
    auto* panel = new StockItemPanel(std::move(options));
    window.page->layout()->addWidget(panel);
    ASSERT_TRUE(waitUntil([&] { return !panel->loading() && panel->movements().size() == 2; }));
    window.settle();
    // The rows are named after the movement's id and not the card's, so a change to the card gives
    // no reason to replace them.
    const QPointer<QWidget> counted = window.shown(q("stock-move-m2"));
    const QPointer<QWidget> received = window.shown(q("stock-move-m1"));
    ASSERT_TRUE(counted && received);
    EXPECT_LT(counted->y(), received->y()) << "newest first";
    EXPECT_EQ(counted->findChild<QLabel*>(q("stock-move-title"))->text(), q("Sayım: 3 kg"));

    pos::PosStockItem pieces = *hub.store->stockSetup().item(q("s1"));
    // Same id, different unit: for the panel this is still the same card and not a switch to
    // another one.
    pieces.unit = PosStockUnit::piece;
    panel->setCard(pieces);
    window.settle();
    EXPECT_EQ(window.shown(q("stock-move-m2")), counted.data());
    EXPECT_EQ(window.shown(q("stock-move-m1")), received.data());
    ASSERT_TRUE(counted);
    // The stored 3000 thousandths did not change. The unit is taken from the card when the text is
    // made, so the old row has to be written again with "adet".
    EXPECT_EQ(counted->findChild<QLabel*>(q("stock-move-title"))->text(), q("Sayım: 3 adet"));
}

TEST(StockItemPanelTest, BannersAndButtonsFollowTheCardAndTheConnection)
{
    kit_test::Window window;
    kit_test::HubStore hub;
    hub.hub.onJson("GET", "/hub/v1/stock/movements", Json {{"movements", Json::array()}, {"nextBefore", nullptr}});
    // "s3" is inactive and has no level, so its buttons are off and the banner for a stock not
    // started shows at once.
    hub.connect(stockBootstrap(Json::array({cardJson("s1", "Dana kıyma", "KG", 1000), cardJson("s3", "Eski", "KG", std::nullopt, false)}),
                               Json::array({levelJson("s1", 500)})));
    FakePosConnection view;
    // Being pending outranks the other banners. The third card has no level either, yet it shows
    // neither "not started" nor, once the connection is lost, "read only": until the hub knows the
    // card there is nothing else to say about it.
    struct Case {
        const char* what;
        pos::PosStockItem card;
        bool enabled;
        bool pending;
        bool notStarted;
    } cases[] = {
        {"on the hub", *hub.store->stockSetup().item(q("s1")), true, false, false},
        {"inactive", *hub.store->stockSetup().item(q("s3")), false, false, true},
        {"saved, not on the hub yet", card("new", "Yeni", PosStockUnit::kg), false, true, false},
    };
    pos::client::PosStore* store = hub.store.get();
    for (const Case& c : cases) {
        // Each round ends offline, so the next one has to begin by going back to the hub.
        view.setState(pos::client::PosConnectionState::hub);
        StockItemPanel::Options options;
        options.store = store;
        options.card = c.card;
        options.view = &view;
        options.canManage = true;
        // A copy for the function below, which the panel keeps and calls later on.
        const pos::PosStockItem extra = c.card;
        // The shown cards are the store's plus the one at hand if the store lacks it. That is the
        // pending case: the panel finds its card in the setup but not in the store.
        options.setup = [store, extra] {
            QList<pos::PosStockItem> items = store->stockSetup().items();
            if (!store->stockSetup().item(extra.id))
                items.append(extra);
            return pos::PosStockSetup(items, {});
        };
        auto* panel = new StockItemPanel(std::move(options));
        window.page->layout()->addWidget(panel);
        window.settle();
        EXPECT_EQ(panel->findChild<QWidget*>(q("stock-action-IN"))->isEnabled(), c.enabled) << c.what;
        // isHidden asks whether the banner itself was switched off. isVisible would also be false
        // whenever something around it is not shown.
        EXPECT_EQ(!panel->findChild<QWidget*>(q("stock-panel-pending"))->isHidden(), c.pending) << c.what;
        EXPECT_EQ(!panel->findChild<QWidget*>(q("stock-panel-not-started"))->isHidden(), c.notStarted) << c.what;
        EXPECT_TRUE(panel->findChild<QWidget*>(q("stock-panel-read-only"))->isHidden()) << c.what;
        // The hub connection is lost: the buttons go off at once.
        view.setState(pos::client::PosConnectionState::offline);
        EXPECT_FALSE(panel->findChild<QWidget*>(q("stock-action-COUNT"))->isEnabled()) << c.what;
        // Losing the hub brings up the read-only banner on each card except the pending one, which
        // keeps its own message.
        EXPECT_EQ(!panel->findChild<QWidget*>(q("stock-panel-read-only"))->isHidden(), !c.pending) << c.what;
        // Deleted at once, so that the next round starts on an empty page and no old panel reacts
        // to the connection that all of them share.
        delete panel;
    }
}

// ----- alerts -------------------------------------------------------------------------------

TEST(StockAlertWatchTest, OneAlertPerRiseCardStatusAndDay)
{
    kit_test::HubStore hub;
    hub.connect(stockBootstrap(Json::array({cardJson("s1", "Dana kıyma", "KG", 2000)}), Json::array({levelJson("s1", 5000)})));
    pos::client::PosStore& store = *hub.store;
    StockAlertWatch watch;
    // Both numbers rise with every change made through the helper below, so each level is newer
    // than the one before it.
    qint64 version = 1;
    qint64 seq = 11;
    const auto set = [&](qint64 milli, bool started = true) { applyLevel(store, level("s1", milli, started, ++version), ++seq); };
    const auto statuses = [](const QList<StockAlert>& alerts) {
        QStringList names;
        for (const StockAlert& alert : alerts)
            names.append(stockStatusName(alert.status));
        return names;
    };
    // The day is handed in and not read from a clock, so the test can move on to the next day
    // whenever it wants.
    const QString day = q("2025-03-05");
    EXPECT_TRUE(watch.check(store, true, day).isEmpty()); // first sight only remembers
    set(1500);
    // 1500 is at or below the critical 2000 while the remembered status was fine: a step for the
    // worse, and so an alert.
    EXPECT_EQ(statuses(watch.check(store, true, day)), QStringList {q("critical")});
    set(5000);
    // A recovery is no alert, but it is remembered, which makes the next fall a new rise.
    EXPECT_TRUE(watch.check(store, true, day).isEmpty());
    set(1000);
    EXPECT_TRUE(watch.check(store, true, day).isEmpty()); // the same day's critical again
    set(0);
    // Out is a status of its own, so the critical alert from earlier that day does not hold it
    // back.
    EXPECT_EQ(statuses(watch.check(store, true, day)), QStringList {q("out")});
    set(500);
    EXPECT_TRUE(watch.check(store, true, day).isEmpty()); // out to critical never alerts
    set(5000);
    // The result is not needed but the call is: it lets the watch see the recovery. Without it the
    // status would go from critical at 500 to critical at 1500, and the new day would have no rise
    // to report.
    watch.check(store, true, day);
    set(1500);
    EXPECT_EQ(statuses(watch.check(store, true, q("2025-03-06"))), QStringList {q("critical")}); // a new day
    // Changes while disabled never alert later.
    set(5000);
    // While disabled the watch returns nothing but goes on remembering each status.
    watch.check(store, false, q("2025-03-07"));
    set(1500);
    EXPECT_TRUE(watch.check(store, false, q("2025-03-07")).isEmpty());
    // No alert had been returned on this day yet, so the daily limit is not the reason for the
    // silence. The card was already seen as critical by the disabled check, and nothing has risen
    // since.
    EXPECT_TRUE(watch.check(store, true, q("2025-03-07")).isEmpty());
}

TEST(StockAlertToastsTest, ALowStockAlertShowsOnceAsAToastAndInTheBadge)
{
    kit_test::Window window;
    kit_test::HubStore hub;
    // "s1" starts fine at 5000 against 2000. "s2" is low from the start, at 3000 against 10000.
    hub.connect(stockBootstrap(Json::array({cardJson("s1", "Dana kıyma", "KG", 2000), cardJson("s2", "Ayran", "PIECE", 10000)}),
                               Json::array({levelJson("s1", 5000), levelJson("s2", 3000)})));
    // Already critical at the start: counted in the badge, but no toast.
    EXPECT_EQ(stockAlertSummary(hub.store.get()), (StockAlertSummary {1, 0}));
    int shown = 0;
    bool enabled = true;
    // Created when one card is already low. The levels it finds at that moment are its starting
    // point and not news.
    new StockAlertToasts(
        window.page, hub.store.get(), [&] { return enabled; }, [&] { ++shown; });
    window.settle();
    EXPECT_TRUE(window.toastTexts().isEmpty());

    applyLevel(*hub.store, level("s1", 1800, true, 2), 11);
    window.settle();
    EXPECT_EQ(window.toastTexts(), QStringList {q("Dana kıyma kritik seviyede: 1,8 kg")});
    // The two numbers are the critical cards and the cards that are out. The badge counts each
    // card that is low now, while the toasts tell only of changes, so there are two in the badge
    // after a single toast.
    EXPECT_EQ(stockAlertSummary(hub.store.get()), (StockAlertSummary {2, 0}));
    EXPECT_EQ(stockAlertSummary(hub.store.get()).total(), 2);

    // Further sales keep it critical: no second toast.
    applyLevel(*hub.store, level("s1", 1600, true, 3), 12);
    window.settle();
    // From 1800 to 1600 the status stays critical. Without this rule each sale of a low item would
    // bring up another toast.
    EXPECT_EQ(window.toastTexts().size(), 1);

    // "Göster" opens the stock page.
    auto* action = window.toasts->cardOf(window.toasts->visibleIds().front())->findChild<QWidget*>(q("toast-button-0"));
    ASSERT_NE(action, nullptr);
    kit_test::click(action);
    EXPECT_EQ(shown, 1);
    // Without a store the summary is all zeros and not a failure.
    EXPECT_EQ(stockAlertSummary(nullptr), StockAlertSummary {});
}

// The stock page's badge is amber while its cards are only low, red once one has run out.
TEST(StockAlertToastsTest, TheBadgeIsAmberWhileLowAndRedOnceACardIsOut)
{
    kit_test::Window window;
    kit_test::HubStore hub;
    hub.connect(stockBootstrap(Json::array({cardJson("s1", "Dana kıyma", "KG", 2000), cardJson("s2", "Ayran", "PIECE", 10000)}),
                               Json::array({levelJson("s1", 5000), levelJson("s2", 3000)})));
    const widgets::ShellDestinationEntry entry = stockDestination();
    // Asserted before it is called below; an entry without a tone function could not be asked for
    // its colour.
    ASSERT_TRUE(entry.badgeToneOf);
    widgets::DestinationContext context;
    context.posStore = hub.store.get();
    // Only the ayran is low, at 3000 of 10000.
    EXPECT_EQ(entry.badge(context), 1);
    EXPECT_EQ(entry.badgeToneOf(context), ui::StatusTone::warning);

    applyLevel(*hub.store, level("s2", 0, true, 2), 11);
    window.settle();
    EXPECT_EQ(stockAlertSummary(hub.store.get()), (StockAlertSummary {0, 1}));
    // The card moved from low to out, so the number stays 1 while the tone changes. The number
    // alone would not tell the user that something has run out.
    EXPECT_EQ(entry.badge(context), 1);
    EXPECT_EQ(entry.badgeToneOf(context), ui::StatusTone::danger);
}

// ----- the product picker -------------------------------------------------------------------

TEST(StockProductPickerTest, FindsTurkishNamesByFolding)
{
    kit_test::Window window;
    QList<pos::PosMenuProduct> products;
    for (const Json& json : kit_test::menu())
        products.append(pos::PosMenuProduct::fromJson(json));
    pos::PosMenuProduct herbal;
    // A product whose name has nothing in common with the query "cay" and whose category does, so
    // that the search by category is proved on its own.
    herbal.id = q("p-ihlamur");
    herbal.name = q("Ihlamur");
    herbal.category = q("Çaylar");
    herbal.active = true;
    products.append(herbal);
    std::optional<pos::PosMenuProduct> picked;
    // Kept apart from the choice, because an empty choice alone would not show whether the picker
    // has closed or is still open.
    bool done = false;
    // The list is taken by value and so stays in the coroutine's frame for as long as the picker
    // is open. The two results are pointers to locals of the test, which therefore waits for the
    // end.
    core::fireAndForget(
        [](QWidget* context, QList<pos::PosMenuProduct> list, std::optional<pos::PosMenuProduct>* out, bool* finished) -> QCoro::Task<void> {
            // Only tea has a recipe. That gives it a mark in the list but does not remove it: it
            // is found below like any other product.
            std::function<bool(const QString&)> hasRecipe = [](const QString& id) { return id == QStringLiteral("p-cay"); };
            auto picking = pickStockProduct(context, list, hasRecipe);
            *out = co_await std::move(picking);
            *finished = true;
        }(window.page, products, &picked, &done));
    window.settle();
    ASSERT_NE(findIn(window, q("stock-product-picker")), nullptr);
    auto* picker = window.root->findChild<StockProductPicker*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_NE(window.find<QWidget>(q("stock-product-has-recipe-p-cay")), nullptr);
    EXPECT_EQ(window.find<QWidget>(q("stock-product-has-recipe-p-ayran")), nullptr);
    // Query and texts are folded in the same way, so it does not matter which side has the Turkish
    // letters or the capitals. The results follow the order of the list, with the category match
    // last because that product was added last.
    struct Case {
        const char* query;
        QStringList ids;
    } cases[] = {
        {"cay", {q("p-cay"), q("p-ihlamur")}}, // the name Çay and the category Çaylar
        {"  ÇAY ", {q("p-cay"), q("p-ihlamur")}},
        {"ispanak", {q("p-ispanak")}}, // "ISPANAK" folds to "ispanak"
        {"sutlac", {q("p-sutlac")}},
        {"ızgara", {q("p-kofte")}},
        {"kunefe", {q("p-kunefe")}},
        {"pizza", {}},
    };
    for (const Case& c : cases) {
        type(picker->search(), q(c.query));
        // Read right after typing, with no turn of the event loop between, so the list has to be
        // filtered within the key events themselves.
        EXPECT_EQ(picker->shownIds(), c.ids) << c.query;
        EXPECT_EQ(!window.find<QWidget>(q("stock-product-none"))->isHidden(), c.ids.isEmpty()) << c.query;
    }
    type(picker->search(), q("kofte"));
    kit_test::click(window.find<QWidget>(q("stock-product-choice-p-kofte")));
    // The picker hands over its choice only after it has closed, so the flag is awaited before the
    // choice is read.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->id, q("p-kofte"));
}

// ----- the recipe dialog --------------------------------------------------------------------

TEST(StockRecipeDialogTest, LinesAreCheckedInOrderBeforeAnyWrite)
{
    kit_test::Window window;
    int writes = 0;
    std::optional<pos::PosRecipe> written;
    // The dialog does not store anything itself: it checks its lines and hands a finished recipe
    // to onSave, which answers whether it was saved.
    StockRecipeDialog::Options options;
    options.product.id = q("p-durum");
    options.product.name = q("Adana Dürüm");
    // There is no card "gone" here, although the recipe below has a component of that id, as after
    // a card was deleted.
    options.cards = {card("kiyma", "Dana kıyma", PosStockUnit::kg), card("lavas", "Lavaş", PosStockUnit::piece)};
    options.recipe = pos::PosRecipe {q("p-durum"), {{q("kiyma"), 150}, {q("gone"), 2000}}};
    // Counts the calls and keeps the last recipe, so the test can prove both that nothing was
    // written and what was written in the end.
    options.onSave = [&](pos::PosRecipe recipe) -> QCoro::Task<bool> {
        ++writes;
        written = recipe;
        co_return true;
    };
    auto* dialog = new StockRecipeDialog(std::move(options));
    window.page->layout()->addWidget(dialog);
    window.settle();
    // The component without a card keeps its line and its place. Dropping it silently would change
    // the recipe on the next save.
    EXPECT_EQ(dialog->lineIds(), (QStringList {q("kiyma"), q("gone")}));
    // 150 thousandths in the form that the field accepts when it is read back.
    EXPECT_EQ(window.find<QLineEdit>(q("stock-component-qty-kiyma"))->text(), q("0,15"));
    // A product with a recipe is not offered the counted-product block.
    EXPECT_FALSE(window.find<QWidget>(q("stock-recipe-counted"))->isVisible());
    dialog->appendLine(q("lavas"));
    // The first line that fails gives the message. Zero, nothing and a fourth decimal ("0,0051")
    // are all refused alike; once "0,005" is accepted the check moves on to "Lavaş". The example
    // in the message follows the unit: decimals for kg and a whole number for pieces.
    struct Case {
        const char* kiyma;
        const char* lavas;
        std::optional<QString> error;
    } cases[] = {
        {"0", "1", q("Dana kıyma için miktarı yazın (kg; örn. 0,005).")},
        {"", "1", q("Dana kıyma için miktarı yazın (kg; örn. 0,005).")},
        {"0,0051", "1", q("Dana kıyma için miktarı yazın (kg; örn. 0,005).")},
        {"0,005", "", q("Lavaş için miktarı yazın (adet; örn. 1).")},
    };
    // The line between the other two gets a valid quantity, so that only "kiyma" or "lavas" can
    // fail.
    window.find<QLineEdit>(q("stock-component-qty-gone"))->setText(q("2"));
    for (const Case& c : cases) {
        window.find<QLineEdit>(q("stock-component-qty-kiyma"))->setText(q(c.kiyma));
        window.find<QLineEdit>(q("stock-component-qty-lavas"))->setText(q(c.lavas));
        dialog->save();
        EXPECT_EQ(dialog->error(), c.error) << c.kiyma << " / " << c.lavas;
    }
    // None of the four saves got as far as onSave: a recipe is handed over only when all its lines
    // are right.
    EXPECT_EQ(writes, 0);
    window.find<QLineEdit>(q("stock-component-qty-kiyma"))->setText(q("0,005"));
    window.find<QLineEdit>(q("stock-component-qty-lavas"))->setText(q("2"));
    // Now "0,005" is read as 5 and "2" as 2000. The components keep the order of the lines, the
    // appended one last.
    dialog->save();
    ASSERT_TRUE(waitUntil([&] { return writes == 1; }));
    // A component whose card was deleted is still saved.
    EXPECT_EQ(written->components, (QList<pos::PosRecipeComponent> {{q("kiyma"), 5}, {q("gone"), 2000}, {q("lavas"), 2000}}));
}

TEST(StockRecipeDialogTest, AddingComponentsWhenNoneAreLeft)
{
    kit_test::Window window;
    // The two messages tell the user different things. With no cards at all one has to be created
    // first; with cards present but none to offer, here because the only one is inactive, there is
    // nothing more to add.
    struct Case {
        QList<pos::PosStockItem> cards;
        const char* error;
    } cases[] = {
        {{}, "Önce \"Stok kartları\"ndan kalem ekleyin."},
        {{card("a", "A", PosStockUnit::kg, std::nullopt, false)}, "Eklenecek başka kalem yok."},
    };
    for (const Case& c : cases) {
        // onSave is left unset, so the save below must stop at its own check before it comes to
        // calling it.
        StockRecipeDialog::Options options;
        options.product.id = q("p");
        options.product.name = q("Ürün");
        options.cards = c.cards;
        auto* dialog = new StockRecipeDialog(std::move(options));
        window.page->layout()->addWidget(dialog);
        dialog->addComponent();
        EXPECT_EQ(dialog->error(), q(c.error));
        dialog->save();
        // The save reports its own problem in place of the one from adding. A recipe without
        // components cannot be saved, which matches recipesWithout dropping the empty ones.
        EXPECT_EQ(dialog->error(), q("En az bir malzeme ekleyin."));
        // Removed before the next round, so that two dialogs with the same widget names never
        // share the page.
        delete dialog;
    }
}
