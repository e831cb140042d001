/*
 * Checks the workbook writer behind buildXlsx from the outside: sheets go in, bytes come out, and
 * the assertions look at those bytes as a reader would. Two small tests call xlsxColumnName and
 * xmlText directly. The workbook tests build XlsxSheet values, usually with sheetOf, pass the
 * bytes to readWorkbook and query the resulting Json through sheetNamed and cellAt, or through
 * rawCell where the exact written text or style index matters. Tests that need openpyxl or
 * LibreOffice skip themselves when the tool is absent. No state is shared between tests, so they
 * can run in any order.
 */
#include "domain/xlsx.h"

#include "support/test_clock.h"
#include "support/utf8.h"
#include "support/workbook_reader.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

using namespace core;
using namespace domain;
using testing_support::readWorkbook;

namespace {

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used directly in
// the test body; wrapped in a helper function, it would leave only the helper and the test would
// carry on. The do/while shape makes it a single statement that takes a semicolon.
#define REQUIRE_OPENPYXL()                                                                                                                           \
    do {                                                                                                                                             \
        if (!testing_support::hasOpenpyxl()) {                                                                                                       \
            GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup installs it)";                                                         \
        }                                                                                                                                            \
    } while (false)

// Sets only the name, columns and data rows; a test that needs title lines or a totals row assigns
// them on the returned sheet before building.
XlsxSheet sheetOf(const char* name, std::vector<XlsxColumn> columns, std::vector<XlsxRow> rows = {})
{
    XlsxSheet sheet;
    sheet.name = q(name);
    sheet.columns = std::move(columns);
    sheet.dataRows = std::move(rows);
    return sheet;
}

// Looks a sheet up by the name in the finished workbook, which may differ from the requested one:
// "Kasa/Rapor" is stored as "Kasa Rapor". The result refers into book, so book must outlive it. A
// missing name throws, which GoogleTest reports as a failure of that test.
const Json& sheetNamed(const Json& book, const QString& name)
{
    for (const auto& sheet : book["sheets"])
        if (textOf(sheet["name"]) == name)
            return sheet;
    throw std::runtime_error("no sheet " + name.toStdString());
}

// Returns a copy of the cell, or a null Json when the sheet has no such cell. Tests rely on that
// null to prove that an empty value wrote no cell at all.
Json cellAt(const Json& sheet, const char* ref)
{
    for (const auto& cell : sheet["cells"])
        if (cell["ref"] == ref)
            return cell;
    return Json();
}

// A style of -1 means the cell was not found, since a written index is never negative. When shared
// is true, v holds an index into the shared strings and not the text itself; sharedText resolves
// it.
struct RawCell {
    int style = -1;
    bool shared = false;
    QString v;
};

// The cell as written in the worksheet part: its style index, string flag and <v> text.
RawCell rawCell(const Json& book, int sheetNumber, const QString& ref)
{
    // sheetNumber counts from 1 and follows the order in which the sheets were passed to
    // buildXlsx, not their names.
    const QString part = textOf(book["parts"][QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheetNumber).toStdString()]);
    // The pattern is strict on purpose of exactness: r, s and an optional t="s" in that order,
    // then a <v> element. A cell written in another shape, or without a value, does not match and
    // comes back with style -1. The captured text is still XML-escaped.
    const QRegularExpression cell(QStringLiteral("<c r=\"%1\" s=\"(\\d+)\"( t=\"s\")?><v>([^<]*)</v></c>").arg(ref));
    const auto match = cell.match(part);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toInt(), !match.captured(2).isEmpty(), match.captured(3)};
}

// Only meaningful for a cell whose shared flag is set. toInt yields 0 for text that is not a
// number, so a plain numeric cell would silently resolve to some unrelated string.
QString sharedText(const Json& book, const RawCell& cell)
{
    return textOf(book["sst"]["items"][cell.v.toInt()]["text"]);
}

} // namespace

TEST(XlsxWriter, RefusesAnEmptyWorkbook)
{
    // Written as try/catch because the message is checked as well as the exception type. An
    // exception of another type is not caught here and fails the test by itself.
    try {
        (void)buildXlsx({});
        FAIL() << "an empty list of sheets must be refused";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), q("En az bir sayfa gerekir."));
    }
}

TEST(XlsxWriter, ColumnNamesAreBijectiveBase26)
{
    // The letters have no zero digit, so each length starts again at A: 26 one-letter names cover
    // 0 to 25, 676 two-letter names cover 26 to 701, and 702 is the first with three. 16383 is the
    // last column an xlsx sheet can have. Indexes count from 0, unlike sheet rows.
    const std::pair<int, const char*> cases[] = {
        {0, "A"}, {1, "B"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"},
    };
    for (const auto& [index, letters] : cases)
        EXPECT_EQ(xlsxColumnName(index), q(letters)) << index;
}

TEST(XlsxWriter, XmlTextEscapesMarkupAndDropsWhatXmlCannotCarry)
{
    // The two UTF-16 halves of 😀. Apart they are not characters and XML cannot carry them; side by
    // side they form a valid pair that must survive.
    const QString loneHigh = QString(QChar(0xD83D));
    const QString loneLow = QString(QChar(0xDE00));
    // Tab, line feed and carriage return are the control characters XML 1.0 allows, so they stay
    // while the others vanish without a replacement. The zero is appended as a QChar because it
    // would end a C string literal. In the last case a stray low half stands right before a valid
    // pair: only the stray one may go.
    const std::pair<QString, QString> cases[] = {
        {q("A&B <c> \"q\" 'a'"), q("A&amp;B &lt;c&gt; &quot;q&quot; &apos;a&apos;")},
        {q("a\vb\fc"), q("abc")},
        {q("t\tl\nr\r"), q("t\tl\nr\r")},
        {q("nul") + QChar(0) + q("x") + QChar(0x1F), q("nulx")},
        {q("x") + QChar(0xFFFE) + QChar(0xFFFF) + q("y"), q("xy")},
        {q("a") + loneHigh + q("b") + loneLow, q("ab")},
        {q("😀 İşçi ₺"), q("😀 İşçi ₺")},
        {loneLow + q("😀"), q("😀")},
    };
    // Printing the input identifies the failing case, though characters that cannot be displayed
    // may make it look like its expected text.
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(xmlText(input), expected) << input.toStdString();
}

TEST(XlsxWorkbook, PackageHasTheFixedPartsInOrder)
{
    REQUIRE_OPENPYXL();
    // Must be in place before buildXlsx runs, because the creation time ends up in
    // docProps/core.xml. The .456 is there to show that fractions of a second are left out.
    testing_support::TestClock clock(QDateTime::fromString(QStringLiteral("2025-03-05T09:07:08.456Z"), Qt::ISODate));
    std::vector<XlsxSheet> sheets = {sheetOf("Bir", {{q("A"), XlsxKind::text}}), sheetOf("İki & <üç>", {})};
    const Json book = readWorkbook(buildXlsx(sheets));

    // Arrays compare element by element, so this pins the order of the package entries as well as
    // their names. One worksheet part is expected for each of the two sheets.
    const Json expectedEntries = {
        "[Content_Types].xml",        "_rels/.rels",   "docProps/app.xml",         "docProps/core.xml",        "xl/workbook.xml",
        "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/sharedStrings.xml"};
    EXPECT_EQ(book["entries"], expectedEntries);
    EXPECT_TRUE(book["wellFormed"].get<bool>());

    for (const auto& [name, text] : book["parts"].items()) {
        const std::string body = text.get<std::string>();
        const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
        // rfind with position 0 can match only at the very start, which makes this a "starts with"
        // check.
        EXPECT_EQ(body.rfind(declaration, 0), 0u) << name;
        // The search begins after the declaration's own line feed. It holds here because no text
        // in these sheets contains a line break; a shared string with one would put it in the
        // part.
        EXPECT_EQ(body.find('\n', declaration.size()), std::string::npos) << name << " must be one line";
    }

    const QString core = textOf(book["parts"]["docProps/core.xml"]);
    EXPECT_TRUE(core.contains(q("<dc:creator>Velmora</dc:creator>")));
    // The pattern ends at the shared prefix of the closing tags, so one search counts both the
    // created and the modified time.
    EXPECT_EQ(core.count(q(">2025-03-05T09:07:08Z</dcterms:")), 2) << core.toStdString();

    const QString app = textOf(book["parts"]["docProps/app.xml"]);
    EXPECT_TRUE(app.contains(q("<Application>Velmora</Application>")));
    // The name with & and < > appears escaped inside the part, while sheetNames further down has
    // it back in its plain form.
    EXPECT_TRUE(app.contains(q("<vt:vector size=\"2\" baseType=\"lpstr\"><vt:lpstr>Bir</vt:lpstr>"
                               "<vt:lpstr>İki &amp; &lt;üç&gt;</vt:lpstr></vt:vector>")))
        << app.toStdString();

    const QString types = textOf(book["parts"]["[Content_Types].xml"]);
    for (const char* part : {"/xl/workbook.xml", "/xl/worksheets/sheet1.xml", "/xl/worksheets/sheet2.xml", "/xl/styles.xml", "/xl/sharedStrings.xml",
                             "/docProps/core.xml", "/docProps/app.xml"})
        EXPECT_TRUE(types.contains(q("PartName=\"%1\"").arg(q(part)))) << part;

    const QString rels = textOf(book["parts"]["xl/_rels/workbook.xml.rels"]);
    EXPECT_TRUE(rels.contains(q("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\"")));
    EXPECT_TRUE(rels.contains(q("Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\"")));
    EXPECT_EQ(book["sheetNames"], Json({"Bir", "İki & <üç>"}));
}

TEST(XlsxWorkbook, SheetNamesAreCleanedShortenedAndMadeUnique)
{
    REQUIRE_OPENPYXL();
    const QString forty = q("Çok uzun bir sayfa adı ki Excel sığmaz!!");
    // The expected values below cut this text at 31 and 27 characters, so its length is confirmed
    // first; an edit to the literal then fails here and not in a confusing comparison.
    ASSERT_EQ(forty.size(), 40);
    // 30 letters and then an emoji: cutting at 31 units would split its surrogate pair.
    const QString emojiAt31 = QString(30, u'x') + q("😀yz");
    struct Case {
        QStringList requested;
        QStringList expected;
    };
    // Forbidden characters become spaces, then spaces and apostrophes are trimmed from the ends,
    // and a name left empty becomes "Sayfa". Names are limited to 31 UTF-16 units, and a suffix
    // has to fit within that: " (2)" takes 4, so 27 units of the long name remain. The number
    // rises until the name is free, hence "ÖZET (3)" once "özet (2)" is taken.
    const Case cases[] = {
        {{q("Kasa/Rapor"), q("'Özet'"), q("???"), q("")}, {q("Kasa Rapor"), q("Özet"), q("Sayfa"), q("Sayfa (2)")}},
        {{q("Özet"), q("özet"), q("ÖZET")}, {q("Özet"), q("özet (2)"), q("ÖZET (3)")}},
        {{forty, forty}, {forty.left(31), forty.left(27) + q(" (2)")}},
        {{q(" [a]:b*c "), q("''' x '''"), q("\\")}, {q("a  b c"), q("x"), q("Sayfa")}},
        {{emojiAt31}, {QString(30, u'x')}},
        // Cleaned before made unique; names compared with simple lower-casing.
        {{q("Rapor"), q("Rap\x01or")}, {q("Rapor"), q("Rapor (2)")}},
        {{q("İSTANBUL"), q("istanbul")}, {q("İSTANBUL"), q("istanbul (2)")}},
        // A name Excel keeps for itself is taken from the start.
        {{q("History"), q("history"), q("Historyx")}, {q("History (2)"), q("history (3)"), q("Historyx")}},
    };
    // Each case gets a workbook of its own, since uniqueness is judged among the sheets of one
    // workbook and names from another case would otherwise collide.
    for (const auto& c : cases) {
        std::vector<XlsxSheet> sheets;
        for (const QString& name : c.requested)
            sheets.push_back({name, {}, {}, std::nullopt, {}});
        const Json book = readWorkbook(buildXlsx(sheets), false);
        Json expected = Json::array();
        for (const QString& name : c.expected)
            expected.push_back(name.toStdString());
        EXPECT_EQ(book["sheetNames"], expected) << c.requested.join(u'|').toStdString();
    }
}

TEST(XlsxWorkbook, ValuesKindsAndVariantsAsReadersSeeThem)
{
    REQUIRE_OPENPYXL();
    // Money is given in hundredths, so 12345 is 123.45, and a percent in points, so 12.5 is stored
    // as 0.125. A bare value takes its column's kind, while an XlsxCell brings its own: 5000 in
    // the text column still becomes 50.00 ₺. Text in a numeric column is converted if it reads as
    // a number after trimming, and stays text otherwise, as "12,5" does because of its comma.
    XlsxSheet sheet = sheetOf("Satış",
                              {{q("Ürün"), XlsxKind::text},
                               {q("Adet"), XlsxKind::integer},
                               {q("Tutar"), XlsxKind::money},
                               {q("Oran"), XlsxKind::percent},
                               {q("Süre"), XlsxKind::minutes},
                               {q("Ort"), XlsxKind::decimal}},
                              {
                                  {q("Ayran"), 3, 12345, 12.5, 30, 1.5},
                                  {q("Çay"), q("12,5"), 12300, q(" 7 "), 2.25, q("abc")},
                                  {XlsxCell {5000, XlsxKind::money, false}, 2.5, q("150"), std::nullopt, q(""), -2.5},
                              });
    // Totals are written as given, not summed: the Tutar column holds 12345 + 12300 + 150 = 24795
    // hundredths, yet 24645 is expected back.
    sheet.totals = XlsxRow {q("Toplam"), XlsxCell {5000, XlsxKind::money, false}, 24645};
    sheet.titleLines = {q("Satış raporu · 01.03.2025"), q("İkinci satır")};
    const Json book = readWorkbook(buildXlsx({sheet}));
    const Json& s = sheetNamed(book, q("Satış"));

    // Layout: title row 1 (20 high), second title line row 2, empty row 3, header row 4.
    EXPECT_EQ(s["freeze"], "A5");
    // Only the first title line gets its own row height; the second has no entry, which leaves it
    // at the default.
    EXPECT_EQ(s["heights"]["1"], 20.0);
    EXPECT_FALSE(s["heights"].contains("2"));
    EXPECT_EQ(cellAt(s, "A1")["value"], "Satış raporu · 01.03.2025");
    EXPECT_TRUE(cellAt(s, "A1")["bold"].get<bool>());
    EXPECT_EQ(cellAt(s, "A1")["size"], 13.0);
    EXPECT_EQ(cellAt(s, "A2")["value"], "İkinci satır");
    EXPECT_FALSE(cellAt(s, "A2")["bold"].get<bool>());
    for (const char* ref : {"A3", "B3"})
        EXPECT_TRUE(cellAt(s, ref).is_null()) << ref;

    // Header: bold on the pale green fill with a thin bottom rule; numbers right-aligned.
    const Json header = cellAt(s, "C4");
    EXPECT_EQ(header["value"], "Tutar");
    EXPECT_TRUE(header["bold"].get<bool>());
    EXPECT_EQ(header["fill"], "FFE6F3EE");
    EXPECT_EQ(header["bottom"], "thin");
    EXPECT_EQ(header["halign"], "right");
    EXPECT_EQ(header["format"], "General");
    EXPECT_TRUE(cellAt(s, "A4")["halign"].is_null());

    // value and format are what openpyxl reports; style is the raw index in the worksheet part,
    // which openpyxl's view does not show.
    struct Expect {
        const char* ref;
        Json value;
        const char* format;
        int style;
    };
    // Style indexes run in groups of six, one per kind in the order text, integer, money, percent,
    // minutes, decimal. Data rows use the group from 0 and the totals row the group from 12, so a
    // money cell is 2 in a data row and 12 + 2 = 14 in the totals. A value that falls back to text
    // takes the text style, so B6 has 0 and not 1.
    const Expect expects[] = {
        {"A5", "Ayran", "General", 0},
        {"B5", 3, "#,##0", 1},
        {"C5", 123.45, "#,##0.00\\ \"₺\"", 2},
        {"D5", 0.125, "0.0%", 3},
        {"E5", 30, "0.0\\ \"dk\"", 4},
        {"F5", 1.5, "#,##0.00", 5},
        {"B6", "12,5", "General", 0}, // not a number: a text cell in the text format
        {"C6", 123, "#,##0.00\\ \"₺\"", 2}, // whole lira are written without a decimal mark
        {"D6", 0.07, "0.0%", 3}, // numeric text is read as a number
        {"E6", 2.25, "0.0\\ \"dk\"", 4},
        {"F6", "abc", "General", 0},
        {"A7", 50, "#,##0.00\\ \"₺\"", 2}, // a money cell in a text column
        {"B7", 3, "#,##0", 1}, // 2.5 rounds half away from zero
        {"C7", 1.5, "#,##0.00\\ \"₺\"", 2},
        {"F7", -2.5, "#,##0.00", 5},
        {"A8", "Toplam", "General", 12},
        {"B8", 50, "#,##0.00\\ \"₺\"", 14}, // the same money cell in the totals row
        {"C8", 246.45, "#,##0.00\\ \"₺\"", 14},
    };
    for (const auto& e : expects) {
        const Json cell = cellAt(s, e.ref);
        EXPECT_EQ(cell["value"], e.value) << e.ref;
        EXPECT_EQ(cell["format"], e.format) << e.ref;
        EXPECT_EQ(rawCell(book, 1, q(e.ref)).style, e.style) << e.ref;
    }
    // Compares the written characters, where 123 and 123.0 differ even though they are the same
    // number once parsed.
    EXPECT_EQ(rawCell(book, 1, q("C6")).v, q("123"));
    EXPECT_EQ(rawCell(book, 1, q("D5")).v, q("0.125"));
    // A missing value and an empty string both leave no cell behind, even though their columns
    // have a format.
    EXPECT_TRUE(cellAt(s, "D7").is_null());
    EXPECT_TRUE(cellAt(s, "E7").is_null());
    EXPECT_TRUE(cellAt(s, "A8")["bold"].get<bool>());
    EXPECT_EQ(cellAt(s, "C8")["top"], "thin");
    // The area reaches column F because the sheet has six columns, although the totals row fills
    // only three. Header row 4, three data rows and the totals give row 8.
    EXPECT_EQ(s["dimension"], "A1:F8");
}

TEST(XlsxWorkbook, FrozenRowsFollowTheTitleLines)
{
    REQUIRE_OPENPYXL();
    // One title line plus the empty row puts the header in row 3, so three rows are frozen and
    // scrolling starts at A4. Without title lines there is no empty row either: the header is row
    // 1 and the split is at A2.
    XlsxSheet titled = sheetOf("Başlıklı", {{q("Ad"), XlsxKind::text}}, {{q("x")}});
    titled.titleLines = {q("Başlık")};
    const XlsxSheet plain = sheetOf("Düz", {{q("Ad"), XlsxKind::text}, {q("N"), XlsxKind::integer}}, {{q("x"), 1}});
    const Json book = readWorkbook(buildXlsx({titled, plain}));

    const Json& t = sheetNamed(book, q("Başlıklı"));
    EXPECT_EQ(t["freeze"], "A4");
    EXPECT_EQ(cellAt(t, "A3")["value"], "Ad");
    EXPECT_EQ(cellAt(t, "A4")["value"], "x");
    // Only the first sheet is selected. For the other one the attribute is left out entirely,
    // which the last check of this test confirms on the raw part.
    EXPECT_TRUE(t["selected"].get<bool>());
    const QString part1 = textOf(book["parts"]["xl/worksheets/sheet1.xml"]);
    EXPECT_TRUE(part1.contains(q("<pane ySplit=\"3\" topLeftCell=\"A4\" activePane=\"bottomLeft\" state=\"frozen\"/>")));
    EXPECT_TRUE(part1.contains(q("<dimension ref=\"A1:A4\"/>")));

    const Json& p = sheetNamed(book, q("Düz"));
    EXPECT_EQ(p["freeze"], "A2");
    EXPECT_EQ(cellAt(p, "B1")["value"], "N");
    EXPECT_FALSE(p["selected"].get<bool>());
    EXPECT_FALSE(textOf(book["parts"]["xl/worksheets/sheet2.xml"]).contains(q("tabSelected")));
}

TEST(XlsxWorkbook, ColumnWidthsFollowTheContent)
{
    REQUIRE_OPENPYXL();
    const QString hundred(100, u'ş');
    XlsxSheet sheet = sheetOf("Genişlik",
                              {{q("Adet"), XlsxKind::integer},
                               {q("Not"), XlsxKind::text},
                               {q("Ciro"), XlsxKind::money},
                               {q("Oran"), XlsxKind::percent},
                               {q("Süre"), XlsxKind::minutes},
                               {q("Çok satırlı başlık metni"), XlsxKind::text},
                               {q("Ort"), XlsxKind::decimal}},
                              {
                                  {99999, hundred, 1234567, -12.5, 123456, q("kısa\nbu satır başlıktan da uzun olan"), 1234567.891},
                                  {-5, q("x"), -10, 0.4, 5, q("a"), 0.5},
                              });
    sheet.titleLines = {QString(200, u'T')}; // the title never widens a column
    // The first seven values are short and cannot widen their columns, so the expected widths come
    // from the header and data rows alone.
    sheet.totals = XlsxRow {1, 2, 3, 4, 5, 6, 7, QString(70, u'z')}; // past the last column: no width
    const Json book = readWorkbook(buildXlsx({sheet}));
    const Json& s = sheetNamed(book, q("Genişlik"));
    // A width is the length of the longest displayed text plus 2, held between 8 and 60. The
    // display length is worked out for the value as shown, with grouping, decimals and unit, not
    // for the number as stored.
    const std::pair<const char*, double> widths[] = {
        {"A", 8.0}, // "Adet" and 99.999 stay under the minimum
        {"B", 60.0}, // 100 characters are capped
        {"C", 13.0}, // 12.345,67 ₺: 6 grouped digits + 5, + 2
        {"D", 8.0}, // -12,5 %: the rounded hundredths "-13" + 3, + 2
        {"E", 13.0}, // 123456 dk: 6 digits + 5, + 2
        {"F", 33.0}, // the longest line (31) beats the header (24) and the first line, + 2
        {"G", 14.0}, // 1.234.567,89: 9 grouped digits + 3, + 2
    };
    for (const auto& [letter, width] : widths)
        EXPECT_EQ(s["widths"][letter], width) << letter;
    EXPECT_FALSE(s["widths"].contains("H"));
}

TEST(XlsxWorkbook, PercentDisplayLengthWidensItsColumn)
{
    REQUIRE_OPENPYXL();
    // 123456.7 points → 1234.567 → "123457" + 3 = 9, + 2 = 11.
    const XlsxSheet sheet = sheetOf("Yüzde", {{q("%"), XlsxKind::percent}}, {{123456.7}, {12.5}});
    const Json book = readWorkbook(buildXlsx({sheet}));
    const Json& s = sheetNamed(book, q("Yüzde"));
    EXPECT_EQ(s["widths"]["A"], 11.0);
    // The value is divided by 100 in floating point, so it is compared with a tolerance.
    EXPECT_NEAR(cellAt(s, "A2")["value"].get<double>(), 1234.567, 1e-9);
}

TEST(XlsxWorkbook, SharedStringsCountEveryUseAndPreserveSpaces)
{
    REQUIRE_OPENPYXL();
    // "Ad" is used three times, as both headers and as a data value on the first sheet, and "düz"
    // twice. Eight uses less three repeats leave five distinct strings, shared across the two
    // sheets.
    const XlsxSheet first = sheetOf("A", {{q("Ad"), XlsxKind::text}}, {{q(" baştaki boşluk")}, {q("satır\nsonu")}, {q("Ad")}});
    const XlsxSheet second = sheetOf("B", {{q("Ad"), XlsxKind::text}}, {{q("sondaki boşluk ")}, {q("düz")}, {q("düz")}});
    const Json book = readWorkbook(buildXlsx({first, second}));
    // String cells: header + 3 rows on each sheet.
    EXPECT_EQ(book["sst"]["count"], 8);
    EXPECT_EQ(book["sst"]["uniqueCount"], 5);
    // Strings are listed in order of first use, header before data and first sheet before second,
    // because cells refer to them by position. Space at either end or a line break needs the
    // preserve flag; without it a reader may drop or alter that whitespace.
    const Json expected = Json::array({
        {{"text", "Ad"}, {"preserve", false}},
        {{"text", " baştaki boşluk"}, {"preserve", true}},
        {{"text", "satır\nsonu"}, {"preserve", true}},
        {{"text", "sondaki boşluk "}, {"preserve", true}},
        {{"text", "düz"}, {"preserve", false}},
    });
    EXPECT_EQ(book["sst"]["items"], expected);
    EXPECT_EQ(cellAt(sheetNamed(book, q("A")), "A2")["value"], " baştaki boşluk");
    EXPECT_EQ(cellAt(sheetNamed(book, q("B")), "A2")["value"], "sondaki boşluk ");
}

TEST(XlsxWorkbook, NumberTextsAndFallbacks)
{
    REQUIRE_OPENPYXL();
    struct Case {
        XlsxValue value;
        XlsxKind kind;
        const char* written; // the <v> text
        bool asString; // written as a shared string instead
    };
    // Covers the edges of number writing. Negative zero loses its sign. Hexadecimal text is
    // accepted with a sign, but 0x10000000000000000 is 2^64, too large for 64 bits, and stays
    // text. NaN and infinities have no numeric form in a cell and become text. -2.5 hundredths
    // round away from zero to -3, written -0.03. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, so it shows that integers are not passed through one.
    const Case cases[] = {
        {0.1 + 0.2, XlsxKind::decimal, "0.30000000000000004", false},
        {1e-7, XlsxKind::decimal, "0.0000001000", false},
        {-1e-7, XlsxKind::decimal, "-0.0000001000", false},
        {1e20, XlsxKind::decimal, "100000000000000000000.0", false},
        {1e21, XlsxKind::decimal, "1e+21", false},
        {123456789012345.0, XlsxKind::decimal, "123456789012345", false},
        {-0.0, XlsxKind::decimal, "0", false},
        {q("0x1F"), XlsxKind::integer, "31", false},
        {q("-0x10"), XlsxKind::integer, "-16", false},
        {q("0x10000000000000000"), XlsxKind::integer, "0x10000000000000000", true},
        {q("1e3"), XlsxKind::integer, "1000", false},
        {q("+.5"), XlsxKind::decimal, "0.5", false},
        {q("99999999999999999999"), XlsxKind::decimal, "100000000000000000000.0", false},
        {q("12.5%"), XlsxKind::percent, "12.5%", true},
        {q("Infinity"), XlsxKind::decimal, "Infinity", true},
        {std::nan(""), XlsxKind::money, "NaN", true},
        {HUGE_VAL, XlsxKind::integer, "Infinity", true},
        {2.0, XlsxKind::text, "2.0", true}, // a whole real keeps ".0" as text
        {-2.5, XlsxKind::money, "-0.03", false},
        {9007199254740993LL, XlsxKind::integer, "9007199254740993", false},
        {XlsxCell {-250, XlsxKind::text, false}, XlsxKind::integer, "-250", true},
        {XlsxCell {7, XlsxKind::minutes, false}, XlsxKind::text, "7", false},
    };
    std::vector<XlsxSheet> sheets;
    // Every sheet asks for the name "S" and gets a unique one from the writer, so cases are found
    // by position: case i is sheet i + 1. The value under test is always in B2, after a fixed text
    // in column A.
    for (const auto& c : cases)
        sheets.push_back(sheetOf("S", {{q("A"), XlsxKind::text}, {q("B"), c.kind}}, {{q("x"), c.value}}));
    const Json book = readWorkbook(buildXlsx(sheets));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const RawCell cell = rawCell(book, int(i + 1), q("B2"));
        // A style of -1 means rawCell found no match. Stopping here avoids comparing an empty
        // result.
        ASSERT_NE(cell.style, -1) << "case " << i;
        EXPECT_EQ(cell.shared, cases[i].asString) << "case " << i;
        EXPECT_EQ(cell.shared ? sharedText(book, cell) : cell.v, q(cases[i].written)) << "case " << i;
        // Whatever kind was asked for, a value written as a string must carry the plain text
        // style; a number format on it would be misleading.
        if (cell.shared) {
            EXPECT_EQ(cell.style, 0) << "case " << i;
        }
    }
}

TEST(XlsxWorkbook, EmptySheetAndValuesPastTheColumns)
{
    REQUIRE_OPENPYXL();
    // With no columns the sheet still reports A1:A1 and freezes below row 1. It must leave out the
    // column list, since an empty <cols> element is not allowed by the format.
    const XlsxSheet bare = sheetOf("Boş", {});
    // The two extra values are written, but they have no column and hence no kind, so 2 becomes
    // the text "2". The dimension still ends at column A because it follows the declared columns.
    const XlsxSheet wide = sheetOf("Taşan", {{q("Tek"), XlsxKind::integer}}, {{1, 2, q("üç")}});
    const Json book = readWorkbook(buildXlsx({bare, wide}));
    const QString part1 = textOf(book["parts"]["xl/worksheets/sheet1.xml"]);
    EXPECT_TRUE(part1.contains(q("<dimension ref=\"A1:A1\"/>")));
    EXPECT_FALSE(part1.contains(q("<cols>")));
    EXPECT_EQ(sheetNamed(book, q("Boş"))["freeze"], "A2");

    const Json& w = sheetNamed(book, q("Taşan"));
    EXPECT_EQ(cellAt(w, "A2")["value"], 1);
    EXPECT_EQ(cellAt(w, "B2")["value"], "2"); // past the last column: text
    EXPECT_EQ(cellAt(w, "C2")["value"], "üç");
    EXPECT_TRUE(textOf(book["parts"]["xl/worksheets/sheet2.xml"]).contains(q("<dimension ref=\"A1:A2\"/>")));
}

TEST(XlsxWorkbook, StylesHoldTheThirtyFormats)
{
    REQUIRE_OPENPYXL();
    // A sheet without columns is enough, since the style table is the same whatever the cells use.
    const Json book = readWorkbook(buildXlsx({sheetOf("S", {})}), false);
    const QString styles = textOf(book["parts"]["xl/styles.xml"]);
    EXPECT_TRUE(styles.contains(q("<cellXfs count=\"30\">")));
    EXPECT_EQ(styles.count(q("<xf ")), 31); // 30 cell formats + the one cell style format
    EXPECT_TRUE(styles.contains(q("formatCode=\"#,##0.00\\ &quot;₺&quot;\"")));
    // The bold variant's formats (24..29) are written even though no row takes them.
    const QRegularExpression xf(QStringLiteral("<xf numFmtId=\"(\\d+)\" fontId=\"(\\d+)\" fillId=\"(\\d+)\" borderId=\"(\\d+)\" xfId=\"0\""));
    QList<QStringList> formats;
    for (auto it = xf.globalMatch(styles); it.hasNext();) {
        const auto m = it.next();
        formats << QStringList {m.captured(1), m.captured(2), m.captured(3), m.captured(4)};
    }
    // Stops the test before the fixed indexes below could reach past the end of the list.
    ASSERT_EQ(formats.size(), 30);
    // Each list holds number format, font, fill and border ids. The index is the group's start
    // plus the kind: 26 is 24 + 2, bold money, and 17 is 12 + 5, a decimal total with the built-in
    // format 4. 164 is the first id open to custom formats. Entry 8 is 6 + 2, a money header: its
    // number format is 0 because a header is text.
    EXPECT_EQ(formats[26], (QStringList {q("164"), q("1"), q("0"), q("0")}));
    EXPECT_EQ(formats[8], (QStringList {q("0"), q("1"), q("2"), q("1")}));
    EXPECT_EQ(formats[18], (QStringList {q("0"), q("2"), q("0"), q("0")}));
    EXPECT_EQ(formats[17], (QStringList {q("4"), q("1"), q("0"), q("2")}));
}

TEST(XlsxWorkbook, LibreOfficeShowsTheValuesInTheirFormats)
{
    if (!testing_support::hasLibreOffice()) {
        GTEST_SKIP() << "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
    }
    XlsxSheet sales = sheetOf("Kasa/Rapor",
                              {{q("Ürün"), XlsxKind::text},
                               {q("Adet"), XlsxKind::integer},
                               {q("Ciro"), XlsxKind::money},
                               {q("Oran"), XlsxKind::percent},
                               {q("Süre"), XlsxKind::minutes},
                               {q("Ort"), XlsxKind::decimal}},
                              {
                                  {q("Ayran"), 1234567, 12345, 12.5, 30, 1.5},
                                  {q("A&B \"özel\" <x>"), -3, -250, q("7"), 2.25, 1234.567},
                                  {q("12,5"), q("12,5"), XlsxCell {5000, XlsxKind::money, false}, std::nullopt, q(""), q("yok")},
                              });
    sales.titleLines = {q("Satış raporu · 01.03.2025 – 07.03.2025")};
    // These totals do match the rows: 1234567 - 3 = 1234564 pieces, and 12345 - 250 + 5000 = 17095
    // hundredths, shown as 170.95 ₺.
    sales.totals = XlsxRow {q("Toplam"), 1234564, 17095};
    const XlsxSheet other = sheetOf("özet", {{q("Kalem"), XlsxKind::text}, {q("Değer"), XlsxKind::text}},
                                    {{q("Ciro"), XlsxCell {100001, XlsxKind::money, false}}, {q("Adisyon"), XlsxCell {2, XlsxKind::integer, false}}});
    const QByteArray bytes = buildXlsx({sales, other});

    // The result is keyed by the final sheet name, so the first sheet is looked up with a space
    // where the requested name had a slash.
    const auto shown = testing_support::libreOfficeCsv(bytes, true);
    ASSERT_EQ(shown.size(), 2) << shown.keys().join(u',').toStdString();
    // Values appear as a user would see them, rounded by their format: 2.25 minutes show as 2.3
    // and 1234.567 as 1,234.57. Fields containing a comma or a quote are quoted by the CSV export,
    // and shorter rows are padded to six fields.
    EXPECT_EQ(shown.value(q("Kasa Rapor")), q("Satış raporu · 01.03.2025 – 07.03.2025,,,,,\n"
                                              ",,,,,\n"
                                              "Ürün,Adet,Ciro,Oran,Süre,Ort\n"
                                              "Ayran,\"1,234,567\",123.45 ₺,12.5%,30.0 dk,1.50\n"
                                              "\"A&B \"\"özel\"\" <x>\",-3,-2.50 ₺,7.0%,2.3 dk,\"1,234.57\"\n"
                                              "\"12,5\",\"12,5\",50.00 ₺,,,yok\n"
                                              "Toplam,\"1,234,564\",170.95 ₺,,,\n"));
    EXPECT_EQ(shown.value(q("özet")), q("Kalem,Değer\nCiro,\"1,000.01 ₺\"\nAdisyon,2\n"));

    const auto raw = testing_support::libreOfficeCsv(bytes, false);
    // Raw values: lira as plain numbers; LibreOffice keeps the percent sign even here.
    EXPECT_TRUE(raw.value(q("Kasa Rapor")).contains(q("Ayran,1234567,123.45,12.5%,30,1.5\n"))) << raw.value(q("Kasa Rapor")).toStdString();
}

// Texts that the readers would otherwise change: a literal "_xHHHH_" run, which they unescape,
// and a carriage return, which XML reading turns into a line feed.
TEST(XlsxWorkbook, TextsThatLookEscapedAndCarriageReturnsReadBackAsWritten)
{
    REQUIRE_OPENPYXL();
    // "_x0041_" would be read as "A" if written as it stands. The next ones cover the escape for
    // the underscore itself, lower-case digits next to a run with no closing underscore, and runs
    // that are not valid escapes and must stay untouched.
    const QString texts[] = {q("_x0041_ escaped?"), q("_x005F_"), q("a_x00e7_b_x0041"), q("_xZZZZ_ _x12_"), q("satır\r\nsonu"), q("tek\rdönüş")};
    std::vector<XlsxRow> rows;
    for (const QString& text : texts)
        rows.push_back({text});
    const QByteArray bytes = buildXlsx({sheetOf("Metin", {{q("Metin"), XlsxKind::text}}, rows)});

    const Json book = readWorkbook(bytes);
    const Json& sheet = sheetNamed(book, q("Metin"));
    for (size_t i = 0; i < std::size(texts); ++i) {
        // openpyxl drops every "x005F_" instead of unescaping it, so it cannot read the escaped
        // underscore itself back; LibreOffice below does.
        if (texts[i].contains(q("_x005F_")))
            continue;
        // Row 1 is the header and i counts from 0, so text i stands in row i + 2.
        const std::string ref = "A" + std::to_string(i + 2);
        EXPECT_EQ(cellAt(sheet, ref.c_str())["value"], texts[i].toStdString()) << "openpyxl, " << ref;
    }

    // A plain return and not a skip: the openpyxl half has already run, and its result should
    // count as a pass.
    if (!testing_support::hasLibreOffice())
        return;
    const QString csv = testing_support::libreOfficeCsv(bytes, false).value(q("Metin"));
    // The rows need a real CSV parser, because a field with a line break spans several lines and
    // splitting on line feeds would tear it apart.
    const Json read = testing_support::readCsvRows(csv.toUtf8(), ',');
    // One row per text plus the header. The check must stop the test, since the loop below indexes
    // read by position.
    ASSERT_EQ(read.size(), std::size(texts) + 1) << csv.toStdString();
    for (size_t i = 0; i < std::size(texts); ++i) {
        // LibreOffice keeps a lone carriage return but holds a cell's lines as paragraphs, so a
        // carriage return and line feed come back as one line break.
        QString expected = texts[i];
        expected.replace(q("\r\n"), q("\n"));
        EXPECT_EQ(read[i + 1][0], expected.toStdString()) << "LibreOffice, row " << i + 2;
    }
}
