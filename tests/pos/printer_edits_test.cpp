// The printer form's check and start values, the card texts and the printer list a save writes.

#include "pos/models/printer_edits.h"
#include "pos_test_support.h"

#include <gtest/gtest.h>

using namespace pos;

namespace {

// The fields not set here keep PrinterDraft's defaults. Those pass the check, as the accepted rows
// below show, so a case fails for the field it changes and not for one it left out.
PrinterDraft networkDraft(QString host, QString port)
{
    PrinterDraft draft;
    draft.name = QStringLiteral("Kasa");
    draft.host = std::move(host);
    draft.port = std::move(port);
    return draft;
}

// An accepted printer gives a null QString, which compares equal to the empty text that marks an
// accepted case. A problem with an empty message would look the same as acceptance.
QString problemOf(const std::variant<PosPrinter, PrinterProblem>& result)
{
    const auto* problem = std::get_if<PrinterProblem>(&result);
    return problem ? problem->message : QString();
}

} // namespace

TEST(PrinterForm, NetworkFieldsAreCheckedInTheFormsOrder)
{
    const QString portText = QStringLiteral("Port 1–65535 arasında olmalı.");
    const QString hostText = QStringLiteral("Yazıcının IP adresini yazın.");
    const QString invalidText = QStringLiteral("IP adresi geçersiz. Örnek: 192.168.1.50");
    struct Case {
        const char* name;
        const char* host;
        const char* port;
        QString problem; // empty: accepted
    };
    // The name is checked first: the row with all three fields at fault expects the name's text.
    // The ports run over both edges, 1 and 65535 accepted, 0 and 65536 refused, and "91OO" ends in
    // two letters. A space inside the host gets the "write the address" text, not the "invalid"
    // one. "3com-printer" passes as a host name although it starts with a digit, while
    // "192.168.1.x" and "192.168.1" are refused. The long name has 53 characters against a limit
    // of 40.
    const std::vector<Case> cases = {
        {"Kasa", "192.168.1.50", "9100", {}},
        {"Kasa", "192.168.1.50", "65535", {}},
        {"Kasa", "192.168.1.50", "1", {}},
        {"Kasa", "192.168.1.50", "0", portText},
        {"Kasa", "192.168.1.50", "65536", portText},
        {"Kasa", "192.168.1.50", "", portText},
        {"Kasa", "192.168.1.50", "91OO", portText},
        {"Kasa", "", "9100", hostText},
        {"Kasa", "192.168 .1.50", "9100", hostText},
        {"Kasa", "999.1.2.abc", "9100", invalidText},
        {"Kasa", "999.1.2.3", "9100", invalidText},
        {"Kasa", "192.168.1", "9100", invalidText},
        {"Kasa", "192.168.1.x", "9100", invalidText},
        {"Kasa", "192.168..50", "9100", invalidText},
        {"Kasa", "yazici_kasa", "9100", invalidText},
        {"Kasa", "-kasa.local", "9100", invalidText},
        {"Kasa", "fe80::1::2", "9100", invalidText},
        {"Kasa", "10.0.0.255", "9100", {}},
        {"Kasa", "epson-kasa.local", "9100", {}},
        {"Kasa", "3com-printer", "9100", {}},
        {"Kasa", "fe80::1", "9100", {}},
        {"Kasa", "::ffff:192.168.1.50", "9100", {}},
        {"   ", "192.168.1.50", "9100", QStringLiteral("Yazıcı adı 1–40 karakter olmalı.")},
        {"", "", "0", QStringLiteral("Yazıcı adı 1–40 karakter olmalı.")},
        {"Bu ad kırk karakterden uzun olduğu için kabul edilmez", "192.168.1.50", "9100", QStringLiteral("Yazıcı adı 1–40 karakter olmalı.")},
    };
    for (const Case& c : cases) {
        PrinterDraft draft = networkDraft(QString::fromUtf8(c.host), QString::fromUtf8(c.port));
        draft.name = QString::fromUtf8(c.name);
        EXPECT_EQ(problemOf(printerFromDraft(QStringLiteral("p-1"), draft)), c.problem) << c.name << " " << c.host << ":" << c.port;
    }
}

TEST(PrinterForm, EveryFieldAtFaultIsNamedWithItsOwnReason)
{
    // The host and the port are wrong from the start and the code page, 300, is above 255, so
    // three problems come back in the order host, port, code page.
    PrinterDraft draft = networkDraft(QStringLiteral("999.1.2.abc"), QStringLiteral("99999"));
    draft.codePage = QStringLiteral("300");
    const QList<PrinterProblem> problems = printerDraftProblems(draft);
    // Stops the test on a wrong count, because the lines below index the list up to 2.
    ASSERT_EQ(problems.size(), 3);
    EXPECT_EQ(problems[0].field, PrinterField::host);
    EXPECT_EQ(problems[1].field, PrinterField::port);
    EXPECT_EQ(problems[1].message, QStringLiteral("Port 1–65535 arasında olmalı."));
    EXPECT_EQ(problems[2].field, PrinterField::codePage);
    EXPECT_TRUE(problems[2].openAdvanced);
    // The first one is the form's own line.
    EXPECT_EQ(problemOf(printerFromDraft(QStringLiteral("p"), draft)), problems[0].message);
    // A windows printer's host and port are not checked.
    draft.kind = PosPrinterConnectionKind::windows;
    draft.windowsName = QStringLiteral("EPSON");
    // The host and port still hold 999.1.2.abc and 99999 here. With a windows name set and the
    // code page back in range, the empty list shows that those two are skipped for this kind.
    draft.codePage = QStringLiteral("13");
    EXPECT_TRUE(printerDraftProblems(draft).isEmpty());
}

TEST(PrinterForm, AnAcceptedDraftIsTrimmedAndKeepsOnlyItsKind)
{
    // The spaces around the name, host and port must be gone from the stored printer, and the port
    // text " 9101 " must become the number 9101.
    PrinterDraft draft = networkDraft(QStringLiteral("  10.0.0.7 "), QStringLiteral(" 9101 "));
    draft.name = QStringLiteral("  Mutfak  ");
    draft.windowsName = QStringLiteral("EPSON TM-T20"); // typed earlier under the other kind
    draft.paperWidthMm = 58;
    draft.encoding = PosPrinterEncoding::raster;
    draft.codePage = QStringLiteral("0");
    draft.copies = 2;
    draft.cashDrawer = true;
    auto result = printerFromDraft(QStringLiteral("p-9"), draft);
    ASSERT_TRUE(std::holds_alternative<PosPrinter>(result));
    const PosPrinter printer = std::get<PosPrinter>(result);
    // The whole record is compared, so a windows name that leaked into the network connection
    // would fail here. The code page text "0", the lowest value allowed, is written as a number;
    // cut and active come from the draft's defaults.
    EXPECT_EQ(printer.toJson(), pos_test::parse(R"({"id":"p-9","name":"Mutfak","connection":{"kind":"NETWORK","host":"10.0.0.7","port":9101},
        "paperWidthMm":58,"encoding":"RASTER","codePageCommand":0,"cut":true,"copies":2,"cashDrawer":true,"active":true})"));

    draft.kind = PosPrinterConnectionKind::windows;
    draft.windowsName = QStringLiteral("  EPSON TM-T20 ");
    const PosPrinter windows = std::get<PosPrinter>(printerFromDraft(QStringLiteral("p-9"), draft));
    EXPECT_EQ(windows.connection.toJson(), pos_test::parse(R"({"kind":"WINDOWS","printerName":"EPSON TM-T20"})"));
    // A name of spaces trims to nothing, so it counts as no printer chosen.
    draft.windowsName = QStringLiteral(" ");
    EXPECT_EQ(problemOf(printerFromDraft(QStringLiteral("p-9"), draft)), QStringLiteral("Ana bilgisayardaki yazıcıyı seçin."));
}

TEST(PrinterForm, ACodePageOutsideAByteOpensTheAdvancedSection)
{
    for (const char* text : {"256", "", "-1"}) {
        PrinterDraft draft = networkDraft(QStringLiteral("10.0.0.7"), QStringLiteral("9100"));
        draft.codePage = QString::fromUtf8(text);
        // Kept in a variable because problem points into it; a temporary would be gone before the
        // checks below.
        const auto result = printerFromDraft(QStringLiteral("p"), draft);
        const auto* problem = std::get_if<PrinterProblem>(&result);
        // Must stop the test when the draft was accepted, since the next lines dereference
        // problem.
        ASSERT_NE(problem, nullptr) << text;
        EXPECT_EQ(problem->message, QStringLiteral("Kod sayfası komutu 0–255 arasında olmalı."));
        EXPECT_TRUE(problem->openAdvanced);
    }
}

TEST(PrinterForm, StoredOddValuesOpenAsTheFormsChoices)
{
    // fromJson takes a connection kind, paper width, encoding and copy count that the form does
    // not offer. PrinterDraft::of maps them to choices it has: PARALLEL becomes network with port
    // 9100, 76 mm becomes 80, UTF8 becomes cp857 and 5 copies become 3. Code page 19 fits in a
    // byte and is kept as text.
    const PosPrinter stored = PosPrinter::fromJson(pos_test::parse(
        R"({"id":"p","name":"Bar","connection":{"kind":"PARALLEL"},"paperWidthMm":76,"encoding":"UTF8","copies":5,"codePageCommand":19})"));
    const PrinterDraft draft = PrinterDraft::of(stored);
    EXPECT_EQ(draft.kind, PosPrinterConnectionKind::network);
    EXPECT_EQ(draft.port, QStringLiteral("9100"));
    EXPECT_EQ(draft.paperWidthMm, 80);
    EXPECT_EQ(draft.encoding, PosPrinterEncoding::cp857);
    EXPECT_EQ(draft.copies, 3);
    EXPECT_EQ(draft.codePage, QStringLiteral("19"));

    const PosPrinter fresh = newPrinter();
    EXPECT_FALSE(fresh.id.isEmpty());
    // Two new printers must differ in id, because withPrinter finds the entry to replace by id and
    // a repeated one would overwrite an earlier printer.
    EXPECT_NE(newPrinter().id, fresh.id);
    // The random part, the id, is spliced into the expected text. That text is parsed and dumped
    // again so that its line break and indentation do not count.
    EXPECT_EQ(fresh.toJson().dump(),
              Json::parse(R"({"id":")" + fresh.id.toStdString() + R"(","name":"","connection":{"kind":"NETWORK","host":"","port":9100},
        "paperWidthMm":80,"encoding":"CP857","codePageCommand":13,"cut":true,"copies":1,"cashDrawer":false,"active":true})")
                  .dump());
}

TEST(PrinterCard, TextsOfEachConnectionAndCharacterSet)
{
    struct Case {
        const char* json;
        const char* connection;
        const char* paper;
    };
    // The first case leaves out the port and the paper width and still shows 9100 and 80 mm, the
    // values used when a field is missing. The last two show that a card names an unknown or
    // missing encoding as unknown, where the form's draft would turn an unknown one into cp857.
    const std::vector<Case> cases = {
        {R"({"connection":{"kind":"NETWORK","host":"192.168.1.50"},"encoding":"CP857"})", "Ağ yazıcısı · 192.168.1.50:9100",
         "80 mm · Türkçe (CP857)"},
        {R"({"connection":{"kind":"NETWORK","host":"kasa","port":9101},"paperWidthMm":58,"encoding":"RASTER"})", "Ağ yazıcısı · kasa:9101",
         "58 mm · Görüntü olarak (yavaş, her yazıcıda çalışır)"},
        {R"({"connection":{"kind":"WINDOWS","printerName":"EPSON"},"encoding":"X"})", "Ana bilgisayar · EPSON", "80 mm · Bilinmeyen karakter seti"},
        {R"({"connection":{"kind":"USB"}})", "Bilinmeyen bağlantı", "80 mm · Bilinmeyen karakter seti"},
    };
    for (const Case& c : cases) {
        const PosPrinter printer = PosPrinter::fromJson(pos_test::parse(c.json));
        EXPECT_EQ(printerConnectionLabel(printer), QString::fromUtf8(c.connection)) << c.json;
        EXPECT_EQ(printerPaperLine(printer), QString::fromUtf8(c.paper)) << c.json;
    }
}

TEST(PrinterList, AnEditKeepsItsPlaceANewPrinterGoesLastARemovalKeepsTheOrder)
{
    QList<PosPrinter> printers;
    for (const char* id : {"a", "b", "c"}) {
        PosPrinter printer;
        printer.id = QString::fromLatin1(id);
        // The name is the id in upper case, so an untouched entry reads a=A and a changed one
        // stands out.
        printer.name = printer.id.toUpper();
        printers.append(printer);
    }
    // Puts the list into one string such as "a=A,b=B", so a single comparison covers order, ids
    // and names.
    const auto ids = [](const QList<PosPrinter>& list) {
        QStringList result;
        for (const PosPrinter& printer : list)
            result << printer.id + QLatin1Char('=') + printer.name;
        return result.join(QLatin1Char(','));
    };
    // A copy, so the edit does not reach the list. The later expectations still find b=B, which
    // shows that withPrinter returns a new list and leaves its argument alone.
    PosPrinter edited = printers[1];
    edited.name = QStringLiteral("Bar");
    EXPECT_EQ(ids(withPrinter(printers, edited)), QStringLiteral("a=A,b=Bar,c=C"));
    PosPrinter added;
    added.id = QStringLiteral("d");
    added.name = QStringLiteral("D");
    EXPECT_EQ(ids(withPrinter(printers, added)), QStringLiteral("a=A,b=B,c=C,d=D"));
    EXPECT_EQ(ids(withoutPrinter(printers, QStringLiteral("b"))), QStringLiteral("a=A,c=C"));
    // Removing an id that is not in the list gives the same list back.
    EXPECT_EQ(ids(withoutPrinter(printers, QStringLiteral("x"))), QStringLiteral("a=A,b=B,c=C"));
}
