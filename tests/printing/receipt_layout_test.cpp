/*
 * Checks how the paper choice, the width choice and what a printer reports combine into a layout
 * of width, margin, resolution and method. The tables feed receiptLayoutFor directly, while the
 * preference tests reach the same widths through stored values and browserLayout, which has no
 * printer facts. Receipt settings come from the restaurant's JSON and preferences from a key
 * lookup, and in both unusable values fall back to defaults.
 */
#include "printing/receipt_layout.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace printing;

namespace {

// Returns a filled optional; a case without printer facts passes std::nullopt itself. The driver
// defaults to unknown, which under the automatic method means printing through the driver.
std::optional<ReceiptPrinterPaper> facts(int widthPx, double dpi, std::optional<QString> driver = std::nullopt)
{
    return ReceiptPrinterPaper {widthPx, dpi, std::move(driver)};
}

} // namespace

TEST(ReceiptLayoutFor, Table)
{
    struct Case {
        const char* name;
        ReceiptPaperMode mode;
        ReceiptWidthMode width;
        std::optional<ReceiptPrinterPaper> paper;
        ReceiptMethod method;
        ReceiptPaper expectedPaper;
        int widthPx;
        int marginPx;
        double dpi;
        bool raw;
    };
    const auto A = ReceiptPaperMode::automatic;
    const auto N = ReceiptWidthMode::normal;
    const auto Nw = ReceiptWidthMode::narrow;
    const auto Auto = ReceiptMethod::automatic;
    // Without facts the widths are about 74 mm, or 66 mm narrow, on 80 paper and 50 mm, or 47 mm
    // narrow, on 58 paper: 74 / 25.4 × 203 gives 591. A roll narrower than that limits the width,
    // even when 80 is chosen by hand. The margin is about 1 mm, so 8 px at 203 dpi and 12 px at
    // 300. The raw method works at 203 dpi whatever the printer reports.
    const Case cases[] = {
        {"browser layout", A, N, std::nullopt, Auto, ReceiptPaper::mm80, 591, 8, 203, false},
        {"narrow, no facts", A, Nw, std::nullopt, Auto, ReceiptPaper::mm80, 527, 8, 203, false},
        {"58 chosen, no facts", ReceiptPaperMode::mm58, N, std::nullopt, Auto, ReceiptPaper::mm58, 400, 8, 203, false},
        {"58 narrow, no facts", ReceiptPaperMode::mm58, Nw, std::nullopt, Auto, ReceiptPaper::mm58, 376, 8, 203, false},
        {"80 roll", A, N, facts(576, 203), Auto, ReceiptPaper::mm80, 576, 8, 203, false},
        {"58 roll", A, N, facts(384, 203), Auto, ReceiptPaper::mm58, 384, 8, 203, false},
        {"wider roll keeps the head width", A, N, facts(640, 203), Auto, ReceiptPaper::mm80, 576, 8, 203, false},
        {"58 chosen on an 80 roll", ReceiptPaperMode::mm58, N, facts(576, 203), Auto, ReceiptPaper::mm58, 400, 8, 203, false},
        {"80 chosen on a 58 roll", ReceiptPaperMode::mm80, N, facts(384, 203), Auto, ReceiptPaper::mm80, 384, 8, 203, false},
        {"300 dpi", A, N, facts(832, 300), Auto, ReceiptPaper::mm80, 832, 12, 300, false},
        {"generic text driver goes raw", A, N, facts(576, 203, QStringLiteral("Generic / Text Only")), Auto, ReceiptPaper::mm80, 576, 8, 203, true},
        {"raw asked, 58 narrow", ReceiptPaperMode::mm58, Nw, facts(832, 300), ReceiptMethod::raw, ReceiptPaper::mm58, 360, 8, 203, true},
        {"driver asked on a text driver", A, N, facts(576, 203, QStringLiteral("generic / text only")), ReceiptMethod::driver, ReceiptPaper::mm80,
         576, 8, 203, false},
        {"A4 page", A, N, facts(1654, 200), Auto, ReceiptPaper::mm80, 583, 8, 200, false},
        {"dpi 0: infinitely wide, 203 dpi", A, N, facts(576, 0), Auto, ReceiptPaper::mm80, 591, 8, 203, false},
    };
    for (const Case& c : cases) {
        // Adds the name of the row to each failure inside the loop, which would otherwise show
        // just the numbers.
        SCOPED_TRACE(c.name);
        const ReceiptLayout layout = receiptLayoutFor(c.mode, c.paper, {.method = c.method, .width = c.width});
        EXPECT_EQ(layout.paper, c.expectedPaper) << enumText(layout.paper).toStdString();
        EXPECT_EQ(layout.widthPx, c.widthPx);
        EXPECT_EQ(layout.marginPx, c.marginPx);
        EXPECT_DOUBLE_EQ(layout.dpi, c.dpi);
        EXPECT_EQ(layout.raw, c.raw);
    }
}

TEST(ReceiptLayoutFor, PaperWidthAndThermalWarning)
{
    const ReceiptLayout roll = receiptLayoutFor(ReceiptPaperMode::automatic, facts(576, 203));
    // The value is dereferenced next, which is undefined for an empty optional, so the test has to
    // stop here if it is missing.
    ASSERT_TRUE(roll.paperMm);
    // 576 px at 203 dpi is 576 / 203 × 25.4 = 72.07 mm.
    EXPECT_NEAR(*roll.paperMm, 72.07, 0.01);

    // A receipt printer whose driver reports A4 paper is flagged; an office printer is not.
    const auto a4 = facts(1654, 200, QStringLiteral("EPSON Driver"));
    // Both printers get the same facts and differ in name alone, so the flag must come from the
    // name. It is a warning and nothing more: the width is 583 px, 74 mm at 200 dpi, either way.
    const ReceiptLayout pos = receiptLayoutFor(ReceiptPaperMode::automatic, a4, {.printerName = QStringLiteral("Kasa pos-1")});
    EXPECT_TRUE(pos.thermalWide);
    EXPECT_EQ(pos.widthPx, 583);
    const ReceiptLayout office = receiptLayoutFor(ReceiptPaperMode::automatic, a4, {.printerName = QStringLiteral("Ofis Lazer")});
    EXPECT_FALSE(office.thermalWide);
    EXPECT_EQ(office.widthPx, 583);
    EXPECT_EQ(office.driver, QStringLiteral("EPSON Driver"));
    // A roll is never "thermal wide", whatever its name.
    EXPECT_FALSE(receiptLayoutFor(ReceiptPaperMode::automatic, facts(576, 203), {.printerName = QStringLiteral("TM-T20")}).thermalWide);

    // A zero width says nothing about the page, but its resolution and driver still count.
    const ReceiptLayout zero = receiptLayoutFor(ReceiptPaperMode::automatic, facts(0, 300, QStringLiteral("D")));
    EXPECT_FALSE(zero.paperMm);
    EXPECT_EQ(zero.driver, QStringLiteral("D"));
    EXPECT_DOUBLE_EQ(zero.dpi, 300);
    EXPECT_EQ(zero.widthPx, 874); // 74 mm at 300 dpi
}

TEST(ReceiptLayoutFor, TinyPrinterWidthKeepsAtLeastOnePixel)
{
    // A margin of 1 mm would be 8 px on each side, more than the 2 px there are. The margin drops
    // to 0, which leaves the printable width above zero.
    const ReceiptLayout layout = receiptLayoutFor(ReceiptPaperMode::mm80, facts(2, 203));
    EXPECT_EQ(layout.widthPx, 2);
    EXPECT_EQ(layout.marginPx, 0);
}

TEST(ReceiptMethods, GenericTextDriverDecidesAuto)
{
    // The driver name is looked for inside the text and in either case, but with its slash:
    // "Generic Text" is not enough.
    EXPECT_TRUE(isGenericTextDriver(QStringLiteral("Generic / Text Only")));
    EXPECT_TRUE(isGenericTextDriver(QStringLiteral("XYZ GENERIC / TEXT ONLY v2")));
    EXPECT_FALSE(isGenericTextDriver(std::nullopt));
    EXPECT_FALSE(isGenericTextDriver(QStringLiteral("Generic Text")));
    EXPECT_EQ(effectiveReceiptMethod(ReceiptMethod::automatic, QStringLiteral("Generic / Text Only")), ReceiptMethod::raw);
    EXPECT_EQ(effectiveReceiptMethod(ReceiptMethod::automatic, std::nullopt), ReceiptMethod::driver);
    // A method chosen by hand wins over the driver name in both directions; the name matters to
    // the automatic method alone.
    EXPECT_EQ(effectiveReceiptMethod(ReceiptMethod::driver, QStringLiteral("Generic / Text Only")), ReceiptMethod::driver);
    EXPECT_EQ(effectiveReceiptMethod(ReceiptMethod::raw, std::nullopt), ReceiptMethod::raw);
    // A CUPS raw queue takes the bytes as they are: the automatic method sends ESC/POS to it.
    EXPECT_EQ(effectiveReceiptMethod(ReceiptMethod::automatic, QStringLiteral("Local Raw Printer")), ReceiptMethod::raw);
    EXPECT_EQ(effectiveReceiptMethod(ReceiptMethod::driver, QStringLiteral("Local Raw Printer")), ReceiptMethod::driver);
    // Unlike the generic text driver, this name has to match as a whole, so a longer name that
    // begins the same way stays with the driver.
    EXPECT_EQ(effectiveReceiptMethod(ReceiptMethod::automatic, QStringLiteral("Local Raw Printer Deluxe")), ReceiptMethod::driver);
}

TEST(ReceiptSettingsOf, ReadsTolerantly)
{
    struct Case {
        const char* json;
        ReceiptSettings expected;
    };
    // An empty expectation means all defaults. Copies of 0 and 4 are out of range and "2x" is no
    // number, so they are ignored, not clamped; 2.7 is cut to 2. The header must match in case,
    // and flags must be JSON booleans: "true" and 1 do not switch anything on.
    const Case cases[] = {
        {R"({})", {}},
        {R"({"receiptSettings": 5})", {}},
        {R"({"receiptSettings": {"copies": 0}})", {}},
        {R"({"receiptSettings": {"copies": 4}})", {}},
        {R"({"receiptSettings": {"copies": "2x"}})", {}},
        {R"({"receiptSettings": {"copies": 2.7}})", {.copies = 2}},
        {R"({"receiptSettings": {"copies": "2"}})", {.copies = 2}},
        {R"({"receiptSettings": {"copies": 3, "header": "PLATFORM_NAME"}})", {.header = ReceiptSettings::kPlatformName, .copies = 3}},
        {R"({"receiptSettings": {"header": "platform_name"}})", {}},
        {R"({"receiptSettings": {"autoPrint": "true", "showTiming": 1, "showDistance": true}})", {.showDistance = true}},
        {R"({"receiptSettings": {"autoPrint": true, "showTiming": true}})", {.autoPrint = true, .showTiming = true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReceiptSettings::of(Json::parse(c.json)), c.expected) << c.json;
}

TEST(ReceiptPreferencesTest, ReadingsAndDerivedValues)
{
    QHash<QString, QVariant> store;
    // The lookup holds a reference to store, which is declared first and so outlives prefs. Values
    // are read at the time of each call, which is why the later changes to store show up in the
    // same object.
    const ReceiptPreferences prefs([&store](const QString& key) { return store.value(key); });

    // Nothing stored: the defaults.
    EXPECT_EQ(prefs.printer(), std::nullopt);
    EXPECT_EQ(prefs.paperMode(), ReceiptPaperMode::automatic);
    EXPECT_EQ(prefs.widthMode(), ReceiptWidthMode::normal);
    EXPECT_EQ(prefs.pageMode(), ReceiptPageMode::receipt);
    EXPECT_EQ(prefs.method(), ReceiptMethod::automatic);
    EXPECT_FALSE(prefs.dark());
    EXPECT_TRUE(prefs.extend());
    EXPECT_EQ(prefs.extraFeedMm(), 6);
    EXPECT_EQ(prefs.topFeedMm(), 25);
    EXPECT_FALSE(prefs.compatChanged());
    EXPECT_EQ(prefs.browserLayout().widthPx, 591);

    // Just the exact texts "80" and "58" choose a paper; anything else, "80mm" included, means
    // automatic.
    const struct {
        QString stored;
        ReceiptPaperMode mode;
    } papers[] = {{"80", ReceiptPaperMode::mm80},
                  {"58", ReceiptPaperMode::mm58},
                  {"auto", ReceiptPaperMode::automatic},
                  {"", ReceiptPaperMode::automatic},
                  {"80mm", ReceiptPaperMode::automatic}};
    for (const auto& p : papers) {
        store[ReceiptPreferences::kPaper] = p.stored;
        EXPECT_EQ(prefs.paperMode(), p.mode) << p.stored.toStdString();
    }

    // An empty name counts as no printer chosen, the same as a missing key.
    store[ReceiptPreferences::kPrinter] = QString();
    EXPECT_EQ(prefs.printer(), std::nullopt);
    store[ReceiptPreferences::kPrinter] = QStringLiteral("TM-T20");
    EXPECT_EQ(prefs.printer(), QStringLiteral("TM-T20"));

    // Switching the extension off brings both feeds to 0, whatever their defaults of 6 and 25 mm.
    store[ReceiptPreferences::kExtend] = false;
    EXPECT_EQ(prefs.extraFeedMm(), 0);
    EXPECT_EQ(prefs.topFeedMm(), 0);

    // Each compatibility setting alone turns the compatibility section on.
    const std::pair<QString, QVariant> changes[] = {
        {ReceiptPreferences::kWidth, QStringLiteral("narrow")},
        {ReceiptPreferences::kDark, true},
        {ReceiptPreferences::kPageMode, QStringLiteral("driver")},
        {ReceiptPreferences::kMethod, QStringLiteral("raw")},
    };
    for (const auto& [key, value] : changes) {
        // A fresh store with one key per round, so that no earlier setting can be what turns the
        // section on.
        QHash<QString, QVariant> single {{key, value}};
        const ReceiptPreferences one([&single](const QString& k) { return single.value(k); });
        EXPECT_TRUE(one.compatChanged()) << key.toStdString();
    }

    store[ReceiptPreferences::kPaper] = QStringLiteral("58");
    store[ReceiptPreferences::kWidth] = QStringLiteral("narrow");
    // The stored printer plays no part here: 58 paper and narrow give 376 px, as in the layout
    // table's row without facts.
    EXPECT_EQ(prefs.browserLayout().widthPx, 376);
}

TEST(ReceiptPreferencesTest, StoredTextsRoundTrip)
{
    // What is written must be read back as the same value, or a saved choice would turn into
    // another one. The values are listed by hand in each loop, so a new enumerator has to be added
    // here as well.
    for (auto mode : {ReceiptPaperMode::automatic, ReceiptPaperMode::mm80, ReceiptPaperMode::mm58})
        EXPECT_EQ(paperModeOfStored(storedText(mode)), mode);
    for (auto method : {ReceiptMethod::automatic, ReceiptMethod::driver, ReceiptMethod::raw})
        EXPECT_EQ(methodOfStored(storedText(method)), method);
    for (auto width : {ReceiptWidthMode::normal, ReceiptWidthMode::narrow})
        EXPECT_EQ(widthModeOfStored(storedText(width)), width);
    for (auto page : {ReceiptPageMode::receipt, ReceiptPageMode::driver})
        EXPECT_EQ(pageModeOfStored(storedText(page)), page);
    // This form carries the type name and is not the stored one, which is "80" for this paper. The
    // automatic value is written as "auto" in it.
    EXPECT_EQ(enumText(ReceiptPaperMode::mm80), QStringLiteral("ReceiptPaperMode.mm80"));
    EXPECT_EQ(enumText(ReceiptMethod::automatic), QStringLiteral("ReceiptMethod.auto"));
}
