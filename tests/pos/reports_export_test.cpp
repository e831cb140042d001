/*
 * Checks the sales report export from the CSV text and the workbook cells up to the files saved on
 * disk. Reports come from weekReport or are built from a few product rows, and the output is
 * compared as bytes, as cells read back by helpers, or as LibreOffice shows it. Amounts go in as
 * whole kuruş and come out in lira, so 130000 reads back as 1300. Tests that depend on openpyxl or
 * LibreOffice skip themselves when these are not installed. The saving test replaces the shared
 * export hooks and has to put them back.
 */
#include "features/pos_reports/reports_export.h"

#include "support/run_task.h"
#include "support/workbook_reader.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <limits>

using namespace features::pos_reports;
using namespace pos;
using testing_support::readWorkbook;

namespace {

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// The id is made from the name, and both amounts are in kuruş, gross before net.
PosSalesProduct product(const char* name, const char* category, qint64 quantity, qint64 gross, qint64 net)
{
    return {q("p-") + q(name), q(name), q(category), quantity, gross, net};
}

PosSalesReport weekReport()
{
    PosSalesReport r;
    r.from = q("2025-03-01");
    r.to = q("2025-03-07");
    r.totals = {2, 5, 130000, 5000, 2000, 1500, 100001, 1, 3000};
    r.openChecks = {3, 7000};
    r.products = {product("Ayran", "İçecek", 3, 4500, 4500), product("Dürüm; acılı", "Ana yemek", 2, 40000, 39000),
                  product("12\" pizza", "Ana yemek", 1, 500, -250)};
    r.categories = {{q("İçecek"), 3, 4500}, {q("Ana yemek"), 3, 38750}};
    // Two hours of the day have sales; the hours sheet has to fill in the other 22 with zeros.
    r.hours = {{12, 1, 50000}, {23, 1, 50001}};
    // The three waiters cover the three ways to label a row. An id with a name shows the name, an
    // id without a name shows "Bilinmeyen personel", and a missing id shows "Garson atanmamış"
    // even though the name "Eski" is there.
    r.waiters = {{q("u1"), q("Ayşe"), 1, 60000}, {q("u2"), std::nullopt, 1, 40001}, {std::nullopt, q("Eski"), 0, 0}};

    PosSalesAdjustment lineVoid;
    lineVoid.kind = PosSalesAdjustmentKind::lineVoid;
    // The sheet shows this as 00:30, three hours ahead of UTC and with the seconds cut, not
    // rounded up to 00:31. That is already the next calendar day, but the day column keeps the
    // business date, 07.03.2025.
    lineVoid.at = q("2025-03-07T21:30:59.999Z");
    lineVoid.checkNumber = 17;
    lineVoid.businessDate = q("2025-03-07");
    lineVoid.tableName = q("5");
    lineVoid.byName = q("Ayşe");
    lineVoid.lineName = q("Ayran");
    lineVoid.quantity = 3;
    lineVoid.amountKurus = 1500;
    lineVoid.reason = q("Yanlış sipariş");

    PosSalesAdjustment paymentVoid;
    paymentVoid.kind = PosSalesAdjustmentKind::paymentVoid;
    // Not a time at all, so the time cell must show a dash instead of failing the export.
    paymentVoid.at = q("bozuk");
    paymentVoid.checkNumber = 18;
    paymentVoid.businessDate = q("2025-03-06");
    paymentVoid.label = q("Paket 4");
    // There is a user id but no name, and the sheet leaves the "who" cell empty rather than
    // printing the id. The payment method goes into the product column as "Kart".
    paymentVoid.byUserId = q("u9");
    paymentVoid.amountKurus = 40000;
    paymentVoid.method = PosPaymentMethod::card;

    PosSalesAdjustment checkVoid;
    checkVoid.kind = PosSalesAdjustmentKind::checkVoid;
    checkVoid.at = q("2025-03-05T09:05:00Z");
    checkVoid.checkNumber = 19;
    checkVoid.businessDate = q("2025-03-05");
    checkVoid.tableName = q("");
    checkVoid.amountKurus = 3000;

    r.adjustments = {lineVoid, paymentVoid, checkVoid};
    r.payments = {{PosPaymentMethod::cash, 2, 60000}, {PosPaymentMethod::mealVoucher, 1, 40001}};
    return r;
}

// Returns a reference into book, so the workbook must outlive it. A missing sheet throws and fails
// the test there, instead of letting later checks read nulls.
const Json& sheetNamed(const Json& book, const char* name)
{
    for (const auto& sheet : book["sheets"])
        if (sheet["name"] == name)
            return sheet;
    throw std::runtime_error(std::string("no sheet ") + name);
}

// The values of one row as openpyxl reads them, null for empty cells.
Json rowOf(const Json& sheet, int row, int columns)
{
    // The workbook lists its cells one by one, so each column is searched for by row and column
    // number. Rows and columns count from 1, while the returned array counts from 0.
    Json values = Json::array();
    for (int c = 1; c <= columns; ++c) {
        Json value;
        for (const auto& cell : sheet["cells"])
            if (cell["row"] == row && cell["col"] == c)
                value = cell["value"];
        values.push_back(value);
    }
    return values;
}

Json cellFormat(const Json& sheet, const char* ref)
{
    for (const auto& cell : sheet["cells"])
        if (cell["ref"] == ref)
            return cell["format"];
    // Null for a missing cell cannot equal a format string, so the comparison in the test fails.
    return Json();
}

} // namespace

TEST(ReportExport, BaseNameNamesTheRange)
{
    PosSalesReport report = weekReport();
    EXPECT_EQ(reportExportBaseName(report), q("satis-raporu-2025-03-01-2025-03-07"));
    // A single day still puts both dates in the file name, unlike the sheet title, which shows the
    // date once.
    report.to = report.from;
    EXPECT_EQ(reportExportBaseName(report), q("satis-raporu-2025-03-01-2025-03-01"));
    // The slashes and the line break are dropped and the dots stay, so "../../x\n" becomes "....x"
    // and the result is a plain file name without folders.
    report.from = q("../../x\n");
    EXPECT_EQ(reportExportBaseName(report), q("satis-raporu-....x-2025-03-01"));
}

TEST(ReportExport, CsvIsByteExact)
{
    // A report without products still gives the byte order mark and the header row with its CRLF.
    EXPECT_EQ(reportProductsCsv(PosSalesReport {}), QByteArray("\xEF\xBB\xBF"
                                                               "\xC3\x9Cr\xC3\xBCn;Kategori;Adet;Net (TL)\r\n"));

    PosSalesReport report;
    // Net 123456789 kuruş becomes 1.234.567,89 and -250 becomes -2,50, with a dot between
    // thousands and a comma before the kuruş. Negative numbers get no apostrophe, unlike names
    // that start with a minus.
    report.products = {product("Ayran", "İçecek", 3, 4500, 123456789), product("Dürüm; acılı", "Ana", -2, 0, -250)};
    const QByteArray expected = QByteArray("\xEF\xBB\xBF")
                                + q("Ürün;Kategori;Adet;Net (TL)\r\nAyran;İçecek;3;1.234.567,89\r\n\"Dürüm; acılı\";Ana;-2;-2,50\r\n").toUtf8();
    EXPECT_EQ(reportProductsCsv(report), expected);
}

TEST(ReportExport, CsvQuotesOnlyFieldsThatNeedIt)
{
    // Two rules work together. A field is quoted when it holds a semicolon, comma, quote, tab, CR
    // or LF, and inner quotes are doubled. An apostrophe goes before =, +, -, @, tab or CR where a
    // cell could begin: at the start of the field or after a separator, with spaces skipped. So "
    // =1+2" gets an apostrophe but no quotes, while "Su=" and "Su - büyük" stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"Ayran", "Ayran"},
        {"Dürüm; acılı", "\"Dürüm; acılı\""},
        {"12\" pizza", "\"12\"\" pizza\""},
        {"Su, büyük", "\"Su, büyük\""},
        {"İki\nsatır", "\"İki\nsatır\""},
        // A bare carriage return would end the row in spreadsheet programs: it is quoted too.
        {"Çay\rBardak", "\"Çay\rBardak\""},
        {"1,5 L", "\"1,5 L\""},
        {"Tost 'özel'", "Tost 'özel'"},
        // Names that start like a formula open as text, not as a live formula.
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+90 menü", "'+90 menü"},
        {"-indirim", "'-indirim"},
        {"@kampanya", "'@kampanya"},
        {"\tsekme", "\"'\tsekme\""},
        {"\rsatır", "\"'\rsatır\""},
        {"Su=", "Su="},
        {"Su - büyük", "Su - büyük"},
        {" =1+2", " '=1+2"},
        // A cell can also begin inside the field, where a program that opens the file with other
        // separators, or does not take its quotes, splits it.
        {"Köfte\t=4+5", "\"Köfte\t'=4+5\""},
        {"İçecek\r=2+3,", "\"İçecek\r'=2+3,\""},
        {"a,+1", "\"a,'+1\""},
        {"a; @x", "\"a; '@x\""},
        {"a\n-1", "\"a\n'-1\""},
        {"a\t\tb", "\"a\t'\tb\""},
    };
    for (const auto& [name, field] : cases) {
        PosSalesReport report;
        report.products = {product(name, name, 1, 0, 100)};
        // Item 0 is the header and item 1 the product row. This holds as long as no name in the
        // cases contains CR and LF together, because the split would cut the row there.
        const QString line = QString::fromUtf8(reportProductsCsv(report)).split(q("\r\n"))[1];
        // The same text serves as name and category, so both columns are checked. The rest is
        // quantity 1 and 100 kuruş.
        EXPECT_EQ(line, q(field) + u';' + q(field) + q(";1;1,00")) << name;
    }
}

TEST(ReportExport, CsvReadsBackFieldForFieldInPython)
{
    if (!testing_support::hasOpenpyxl()) {
        GTEST_SKIP() << "python3 from Debian is needed (scripts/setup)";
    }
    PosSalesReport report;
    report.products = {product("Dürüm; acılı", "Ana, sıcak", 2, 0, -250), product("12\" pizza", "Çay\rBardak", 1, 0, 100000),
                       product("İki\nsatır", "", 0, 0, 0)};
    const Json rows = testing_support::readCsvRows(reportProductsCsv(report), ';');
    // The J delimiter is needed because the text contains a closing bracket followed by a quote,
    // which would end a plain raw string. The \r and \n inside are left for the JSON parser to
    // decode.
    const Json expected = Json::parse(R"J([["Ürün","Kategori","Adet","Net (TL)"],
        ["Dürüm; acılı","Ana, sıcak","2","-2,50"],
        ["12\" pizza","Çay\rBardak","1","1.000,00"],
        ["İki\nsatır","","0","0,00"]])J");
    EXPECT_EQ(rows, expected);
}

// Opened in LibreOffice with formulas evaluated, whichever separators the user picks, no cell of
// an export made from hostile names is a formula or starts like one.
TEST(ReportExport, NoCsvCellOpensAsAFormulaInLibreOffice)
{
    if (!testing_support::hasOpenpyxl() || !testing_support::hasLibreOffice()) {
        GTEST_SKIP() << "python3-openpyxl and LibreOffice are needed (scripts/setup)";
    }
    PosSalesReport report;
    // The formula signs stand at the start of a name, after a space, and after a tab, CR, LF,
    // comma or semicolon, so every way of splitting below meets some of them at the start of a
    // cell.
    report.products = {product("Köfte\t=4+5", "İçecek\r=2+3,", 1, 0, 100), product("=1+1", "a,+2+2", 2, 0, -250),
                       product("x\n=3+3", "y;-4+4", 3, 0, 0), product("\t@SUM(1)", " =5+5", 4, 0, 0), product("r\r\n=7+1", "\"q\"\t=8+8", 5, 0, 0)};
    const QByteArray csv = reportProductsCsv(report);
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    // The separators are given as character codes: 44 is the comma, 59 the semicolon and 9 the
    // tab. The last entry uses all three at once.
    for (const char* separators : {"44", "59", "9", "44/59/9"}) {
        const Json rows = testing_support::libreOfficeCsvCells(csv, QString::fromLatin1(separators));
        // One header and five products make at least six rows; line breaks inside names can add
        // more when quotes are not honoured.
        ASSERT_GE(rows.size(), 6u) << separators;
        for (const Json& row : rows) {
            for (const Json& cell : row) {
                const QString value = QString::fromStdString(cell["value"].get<std::string>());
                EXPECT_FALSE(cell["formula"].get<bool>()) << separators << ": " << value.toStdString();
                // Our own amounts ("-2,50") are numbers, split or not; nothing else may start so.
                static const QRegularExpression kNumber(QStringLiteral("^-?[0-9.,]+$"));
                // With the comma as separator, "-2,50" falls apart into "-2" and "50", and both
                // still match as numbers.
                const bool number = kNumber.match(value).hasMatch();
                // A cell of nothing but white space is judged by its first raw character, because
                // front() must not be called on the empty trimmed string.
                EXPECT_TRUE(value.isEmpty() || number
                            || !kFormulaStarts.contains(value.trimmed().isEmpty() ? value.front() : value.trimmed().front()))
                    << separators << ": " << value.toStdString();
            }
        }
    }
}

TEST(ReportExport, SevenSheetsAsOpenpyxlReadsThem)
{
    if (!testing_support::hasOpenpyxl()) {
        GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup installs it)";
    }
    const Json book = readWorkbook(domain::buildXlsx(reportSheets(weekReport())), false);
    EXPECT_EQ(book["sheetNames"], Json({"Özet", "Ürünler", "Kategoriler", "Saatler", "Garsonlar", "İptal-İkram-İndirim", "Ödemeler"}));
    for (const auto& sheet : book["sheets"]) {
        EXPECT_EQ(rowOf(sheet, 1, 1)[0], "Satış raporu · 01.03.2025 – 07.03.2025") << sheet["name"];
        // Freezing at A4 keeps rows 1 to 3 in view: the title in row 1 and the column heads in row
        // 3. Data starts at row 4 on every sheet.
        EXPECT_EQ(sheet["freeze"], "A4") << sheet["name"];
    }

    const Json& summary = sheetNamed(book, "Özet");
    EXPECT_EQ(rowOf(summary, 3, 2), Json({"Kalem", "Değer"}));
    // The average is 100001 / 2 = 50000.5 kuruş, rounded up to 50001, hence 500.01.
    const Json summaryRows = Json::parse(R"J([["Ciro",1000.01],["Brüt satış",1300],["Adisyon",2],["Kişi",5],
        ["Ortalama adisyon",500.01],["İndirim",50],["İkram",20],["Ürün iptali",15],["Adisyon iptali",1],
        ["Adisyon iptali tutarı",30],["Açık adisyon (rapora dahil değil)",3]])J");
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(rowOf(summary, 4 + i, 2), summaryRows[i]) << "row " << 4 + i;
    // B4 holds the turnover and takes the lira format; B6 holds the number of checks and takes a
    // plain whole number format.
    EXPECT_EQ(cellFormat(summary, "B4"), "#,##0.00\\ \"₺\"");
    EXPECT_EQ(cellFormat(summary, "B6"), "#,##0");
    // Eleven rows from row 4 end at row 14, so row 15 must be empty.
    EXPECT_TRUE(rowOf(summary, 15, 2)[0].is_null()) << "no totals row";

    const Json& products = sheetNamed(book, "Ürünler");
    EXPECT_EQ(rowOf(products, 3, 5), Json({"Ürün", "Kategori", "Adet", "Brüt", "Ciro"}));
    EXPECT_EQ(rowOf(products, 5, 5), Json({"Dürüm; acılı", "Ana yemek", 2, 400, 390}));
    EXPECT_EQ(rowOf(products, 6, 5), Json({"12\" pizza", "Ana yemek", 1, 5, -2.5}));
    // The totals carry the report's net (1000.01), not the rows' sum (435.5).
    EXPECT_EQ(rowOf(products, 7, 5), Json({"Toplam", nullptr, 6, 450, 1000.01}));

    const Json& categories = sheetNamed(book, "Kategoriler");
    EXPECT_EQ(rowOf(categories, 5, 3), Json({"Ana yemek", 3, 387.5}));

    const Json& hours = sheetNamed(book, "Saatler");
    // Hour h stands in row 4 + h, so 12 is in row 16 and 23 in row 27, where the range wraps to
    // 00:00. Hours without sales are written as 0, not left empty.
    EXPECT_EQ(rowOf(hours, 4, 3), Json({"00:00–01:00", 0, 0}));
    EXPECT_EQ(rowOf(hours, 16, 3), Json({"12:00–13:00", 1, 500}));
    EXPECT_EQ(rowOf(hours, 27, 3), Json({"23:00–00:00", 1, 500.01}));
    EXPECT_TRUE(rowOf(hours, 28, 1)[0].is_null()) << "exactly 24 hour rows";

    const Json& waiters = sheetNamed(book, "Garsonlar");
    EXPECT_EQ(rowOf(waiters, 4, 3), Json({"Ayşe", 1, 600}));
    EXPECT_EQ(rowOf(waiters, 5, 3), Json({"Bilinmeyen personel", 1, 400.01}));
    EXPECT_EQ(rowOf(waiters, 6, 3), Json({"Garson atanmamış", 0, 0}));

    const Json& adjustments = sheetNamed(book, "İptal-İkram-İndirim");
    EXPECT_EQ(rowOf(adjustments, 3, 9), Json({"Tür", "Gün", "Saat", "Adisyon", "Ürün", "Adet", "Tutar", "Kim", "Gerekçe"}));
    EXPECT_EQ(rowOf(adjustments, 4, 9),
              Json({"Ürün iptali", "07.03.2025", "00:30", "Masa 5 · Adisyon 17", "Ayran", 3, 15, "Ayşe", "Yanlış sipariş"}));
    EXPECT_EQ(rowOf(adjustments, 5, 9), Json({"Ödeme iptali", "06.03.2025", "—", "Paket 4 · Adisyon 18", "Kart", nullptr, 400, nullptr, nullptr}));
    // The time 09:05 UTC is shown as 12:05. Fields the adjustment does not have come back as null,
    // meaning the cells are empty and not zero.
    EXPECT_EQ(rowOf(adjustments, 6, 9), Json({"Adisyon iptali", "05.03.2025", "12:05", "Adisyon 19", nullptr, nullptr, 30, nullptr, nullptr}));

    const Json& payments = sheetNamed(book, "Ödemeler");
    EXPECT_EQ(rowOf(payments, 4, 3), Json({"Nakit", 2, 600}));
    EXPECT_EQ(rowOf(payments, 5, 3), Json({"Yemek kartı", 1, 400.01}));
}

TEST(ReportExport, ProductTotalsAreSummedWideAndClampedOnce)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    struct Case {
        std::vector<qint64> quantities;
        qint64 total;
    };
    // In the second case min - 1 + 5 gives min + 4, though the sum after two rows is already below
    // what qint64 can hold. When the final sum is out of range, as for two max values, the total
    // is cut to the nearest limit.
    const Case cases[] = {
        {{max, 1, -5}, max - 4}, // clamping at each step would give max - 5
        {{min, -1, 5}, min + 4}, {{max, max}, max}, {{min, min}, min}, {{3, -1}, 2},
    };
    for (const auto& c : cases) {
        PosSalesReport report;
        for (const qint64 quantity : c.quantities)
            report.products.push_back(product("Ayran", "İçecek", quantity, quantity, 0));
        const auto sheets = reportSheets(report);
        const auto products = std::find_if(sheets.begin(), sheets.end(), [](const domain::XlsxSheet& s) { return s.name == q("Ürünler"); });
        ASSERT_NE(products, sheets.end());
        // Checked before the totals are dereferenced below.
        ASSERT_TRUE(products->totals.has_value());
        const auto& totals = *products->totals;
        // Cells 2 and 3 count from 0 and are quantity and gross. Both were given the same numbers,
        // so both must reach the same total; the net total is left out because it comes from the
        // report and not from the rows.
        EXPECT_EQ(std::get<qint64>(totals.at(2).variant()), c.total);
        EXPECT_EQ(std::get<qint64>(totals.at(3).variant()), c.total);
    }
}

TEST(ReportExport, AverageCheckRoundsHalfUpAndSurvivesHugeFigures)
{
    if (!testing_support::hasOpenpyxl()) {
        GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup installs it)";
    }
    // 100001 / 2 rounds the half up to 500.01 and 100000 / 3 rounds down to 333.33. No checks
    // gives 0 instead of a division by zero. The largest net leaves no room in qint64 for doubling
    // it before the division.
    const std::pair<PosSalesTotals, double> cases[] = {
        {{2, 0, 0, 0, 0, 0, 100001, 0, 0}, 500.01},
        {{3, 0, 0, 0, 0, 0, 100000, 0, 0}, 333.33},
        {{0, 0, 0, 0, 0, 0, 5000, 0, 0}, 0},
        {{1, 0, 0, 0, 0, 0, std::numeric_limits<qint64>::max(), 0, 0}, 92233720368547758.07},
    };
    for (const auto& [totals, average] : cases) {
        PosSalesReport report;
        report.from = report.to = q("2025-03-07");
        report.totals = totals;
        const Json book = readWorkbook(domain::buildXlsx(reportSheets(report)), false);
        const Json& summary = sheetNamed(book, "Özet");
        EXPECT_EQ(rowOf(summary, 1, 1)[0], "Satış raporu · 07.03.2025") << "one day: the date once";
        // Row 8 is the fifth summary row, the average check. The comparison allows for double
        // rounding, since a double cannot hold the largest figure exactly.
        EXPECT_DOUBLE_EQ(rowOf(summary, 8, 2)[1].get<double>(), average) << totals.netKurus << " / " << totals.checks;
    }
}

TEST(ReportExport, ExportSavesTheHeldReportOnly)
{
    QTemporaryDir dir;
    // This is a copy, while hooks below is a reference to the shared object, so the assignments
    // change what exportReport uses.
    const domain::ExportHooks saved = domain::ExportHooks::current();
    std::vector<QString> suggested;
    auto& hooks = domain::ExportHooks::current();
    hooks.pickPath = [&](QWidget*, QString name, domain::ExportFormat) -> QCoro::Task<std::optional<QString>> {
        suggested.push_back(name);
        // The path is passed as a parameter so that the coroutine keeps its own copy. Captured in
        // this temporary lambda, it could be gone by the time the task is resumed.
        return [](QString path) -> QCoro::Task<std::optional<QString>> { co_return path; }(dir.filePath(name));
    };
    hooks.toast = [](QWidget*, const domain::ExportToast&) {};
    QWidget page;

    // Without a report the export returns no path and the picker is not called, which the empty
    // suggested list proves.
    EXPECT_EQ(testing_support::runTask(exportReport(&page, std::nullopt, domain::ExportFormat::excel)), std::nullopt);
    EXPECT_TRUE(suggested.empty()) << "no report held: nothing happens";

    const auto csvPath = testing_support::runTask(exportReport(&page, weekReport(), domain::ExportFormat::csv));
    const auto xlsxPath = testing_support::runTask(exportReport(&page, weekReport(), domain::ExportFormat::excel));
    // Restored before the first ASSERT below, which could leave the test early. The picker refers
    // to suggested and dir, and both end with this test.
    domain::ExportHooks::current() = saved;

    EXPECT_EQ(suggested, (std::vector<QString> {q("satis-raporu-2025-03-01-2025-03-07.csv"), q("satis-raporu-2025-03-01-2025-03-07.xlsx")}));
    ASSERT_TRUE(csvPath && xlsxPath);
    QFile csv(*csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The saved file must match the builder's bytes exactly, including the byte order mark and the
    // CRLF line ends.
    EXPECT_EQ(csv.readAll(), reportProductsCsv(weekReport()));
    QFile xlsx(*xlsxPath);
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    // An xlsx file is a zip archive, and those start with the letters PK.
    EXPECT_TRUE(xlsx.readAll().startsWith("PK"));
}
