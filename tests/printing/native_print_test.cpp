/*
 * Drives raw jobs, driver jobs and printer queries against a spooler that records its calls, and
 * checks the calls, the documents and the failure texts that come out. A test sets conditions in
 * the shared state (printers, page size, which call fails, how much a write falls short), runs the
 * job, then reads calls and documents from the same state. Those records pile up over the jobs of
 * one test, so some tests clear them in between. The last test leaves the recorder aside and
 * prints through a real CUPS scheduler.
 */
#include "support/recording_spooler.h"
#include "printing/native_print.h"
#include "support/cups_sandbox.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace printing;
using testing_support::RecordingSpooler;

namespace {

// Installs the recorder with one printer before each test and removes it afterwards. Tests set
// conditions and read results through one state, while code that takes no spooler argument, such
// as listReceiptPrinters, reaches the same state through the factory.
class SpoolerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        state = RecordingSpooler::install();
        state->printers = {{QStringLiteral("Fiş"), QStringLiteral("Generic ESC/POS")}};
    }
    void TearDown() override { platform::setSpoolerFactory({}); }

    // Each handle works on the shared state, so a condition changed after the handle was made
    // still affects its next job.
    RecordingSpooler spooler() { return RecordingSpooler(state); }

    std::shared_ptr<RecordingSpooler::State> state;
};

// Splits total rows into pages given as first row and row count. 300 rows at 100 give {0,100},
// {100,100} and {200,100}; the last page takes what is left. A page height of 0 or less, or one
// that holds everything, gives a single page, which also keeps the loop from running forever at 0.
QList<RasterPage> evenPages(int total, int pageRows)
{
    QList<RasterPage> pages;
    if (pageRows <= 0 || pageRows >= total)
        return {{0, total}};
    for (int first = 0; first < total; first += pageRows)
        pages.append({first, std::min(pageRows, total - first)});
    return pages;
}

} // namespace

TEST(ReceiptFailure, TextCarriesMessageAndDetail)
{
    const QString text = receiptFailure(QStringLiteral("Mesaj"), QStringLiteral("Ayrıntı"));
    const auto e = ReceiptPrintException::fromFailure(text);
    EXPECT_EQ(e.message(), QStringLiteral("Mesaj"));
    EXPECT_EQ(e.detail(), QStringLiteral("Ayrıntı"));
    EXPECT_FALSE(ReceiptPrintException::fromFailure(QStringLiteral("Sadece mesaj")).detail());

    // The parts come in a fixed order: method, trimmed step, error code, then the named facts,
    // which are the first argument.
    EXPECT_EQ(receiptFailureDetail({{QStringLiteral("veri"), QStringLiteral("5 bayt")}}, QStringLiteral("Doğrudan"), QStringLiteral("  OpenPrinter "),
                                   1801),
              QStringLiteral("Doğrudan · OpenPrinter · CUPS hata 1801 · veri: 5 bayt"));
    // A code of 0 and an empty step leave their items out.
    EXPECT_EQ(receiptFailureDetail({}, QStringLiteral("Sürücü"), QStringLiteral("  "), 0), QStringLiteral("Sürücü"));
}

TEST_F(SpoolerFixture, RawStreamsAreWrittenInChunksOf64KiB)
{
    struct Case {
        int size;
        QStringList writes;
    };
    // One byte past 65536 must lead to a second write of just that byte, and an empty stream to no
    // write, though its document is still opened and ended.
    const Case cases[] = {
        {0, {}},
        {65536, {QStringLiteral("WritePrinter 65536")}},
        {65537, {QStringLiteral("WritePrinter 65536"), QStringLiteral("WritePrinter 1")}},
    };
    for (const auto& c : cases) {
        state->calls.clear();
        state->documents.clear();
        QByteArray bytes(c.size, '\0');
        for (int i = 0; i < c.size; ++i)
            bytes[i] = char(i * 7);
        auto s = spooler();
        const auto report = winRawJob(s, QStringLiteral("Fiş"), QStringLiteral("Fiş #A1"), bytes);
        EXPECT_EQ(report.outcome, RawJob::done) << c.size;
        QStringList writes;
        for (const auto& call : state->calls)
            if (call.startsWith(QStringLiteral("WritePrinter")))
                writes.append(call);
        EXPECT_EQ(writes, c.writes);
        ASSERT_EQ(state->documents.size(), 1);
        EXPECT_EQ(state->documents[0].bytes, bytes);
        EXPECT_TRUE(state->documents[0].ended);
        EXPECT_EQ(state->calls.last(), QStringLiteral("ClosePrinter"));
    }
}

TEST_F(SpoolerFixture, RawJobFailuresKeepTheFirstStep)
{
    {
        // The first chunk is 65536 bytes and is written 10 short, hence 65526. The step names
        // offset 0 because that chunk began there, and the total of 70000 is the whole job.
        state->shortWriteBy = 10;
        auto s = spooler();
        const auto report = winRawJob(s, QStringLiteral("Fiş"), QStringLiteral("j"), QByteArray(70000, 'x'));
        EXPECT_EQ(report.outcome, RawJob::failed);
        EXPECT_EQ(report.step, QStringLiteral("WritePrinter bayt 0/70000 (yazılan 65526)"));
        state->shortWriteBy = 0;
    }
    {
        state->calls.clear();
        // The page never starts, so nothing is written, yet page and document are still ended to
        // close the job down.
        state->failWhen = [](const QString& call) { return call == QLatin1String("StartPagePrinter"); };
        auto s = spooler();
        const auto report = winRawJob(s, QStringLiteral("Fiş"), QStringLiteral("j"), QByteArray(10, 'x'));
        EXPECT_EQ(report.outcome, RawJob::failed);
        EXPECT_EQ(report.step, QStringLiteral("StartPagePrinter"));
        EXPECT_EQ(report.code, 1722u);
        EXPECT_FALSE(state->calls.join(u',').contains(QStringLiteral("WritePrinter")));
        EXPECT_TRUE(state->calls.contains(QStringLiteral("EndPagePrinter")));
        EXPECT_TRUE(state->calls.contains(QStringLiteral("EndDocPrinter")));
    }
    {
        // Both closing calls fail, and the report keeps the earlier one, where the trouble began.
        state->failWhen = [](const QString& call) { return call == QLatin1String("EndPagePrinter") || call == QLatin1String("EndDocPrinter"); };
        auto s = spooler();
        const auto report = winRawJob(s, QStringLiteral("Fiş"), QStringLiteral("j"), QByteArray(10, 'x'));
        EXPECT_EQ(report.outcome, RawJob::failed);
        EXPECT_EQ(report.step, QStringLiteral("EndPagePrinter"));
    }
    {
        // A document that can't be started is refused rather than failed, which lets winPrintRaw
        // suggest the driver method instead; the printer handle is still closed.
        state->failWhen = [](const QString& call) { return call == QLatin1String("StartDocPrinter"); };
        auto s = spooler();
        EXPECT_EQ(winRawJob(s, QStringLiteral("Fiş"), QStringLiteral("j"), QByteArray(1, 'x')).outcome, RawJob::refused);
        EXPECT_EQ(state->calls.last(), QStringLiteral("ClosePrinter"));
    }
}

TEST_F(SpoolerFixture, RawReceiptAndBridgeTexts)
{
    auto s = spooler();
    const auto missing = winPrintRaw(s, QStringLiteral("Yok"), QStringLiteral("j"), QByteArray(5, 'x'));
    ASSERT_TRUE(missing);
    const auto e = ReceiptPrintException::fromFailure(*missing);
    EXPECT_EQ(e.message(), QStringLiteral("Yazıcı bulunamadı: Yok. Ayarlar › Fiş yazıcısı bölümünden yeniden seçin."));
    EXPECT_EQ(e.detail(), QStringLiteral("Doğrudan · OpenPrinter · CUPS hata 1801 · veri: 5 bayt"));

    state->failWhen = [](const QString& call) { return call == QLatin1String("StartDocPrinter"); };
    EXPECT_EQ(ReceiptPrintException::fromFailure(*winPrintRaw(s, QStringLiteral("Fiş"), QStringLiteral("j"), "x")).message(),
              QStringLiteral("Yazıcıya doğrudan yazılamadı. Yazdırma yöntemini 'Sürücü' yapın."));

    struct Case {
        QString printer;
        std::function<bool(const QString&)> fail;
        int shortWrite;
        std::optional<QString> error;
        bool started;
    };
    // started tells whether the document was opened, not whether the job succeeded: a write short
    // by 1 byte or a failed page start reports an error with started still true. Those two
    // failures share one text, while an unknown printer and a refused document each have their
    // own.
    const Case cases[] = {
        {QStringLiteral("Fiş"), {}, 0, std::nullopt, true},
        {QStringLiteral("Yok"), {}, 0, QStringLiteral("Yazıcı bu bilgisayarda bulunamadı: Yok."), false},
        {QStringLiteral("Fiş"), [](const QString& c) { return c == QLatin1String("StartDocPrinter"); }, 0,
         QStringLiteral("Yazıcı işi başlatılamadı (Fiş)."), false},
        {QStringLiteral("Fiş"), {}, 1, QStringLiteral("Yazıcıya veri gönderilemedi (Fiş)."), true},
        {QStringLiteral("Fiş"), [](const QString& c) { return c == QLatin1String("StartPagePrinter"); }, 0,
         QStringLiteral("Yazıcıya veri gönderilemedi (Fiş)."), true},
    };
    for (const auto& c : cases) {
        state->failWhen = c.fail;
        state->shortWriteBy = c.shortWrite;
        const auto result = testing_support::runTask(printRawToPrinter(c.printer, QByteArray(100, 'x'), QStringLiteral("köprü")));
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.started, c.started);
    }
}

TEST_F(SpoolerFixture, PrinterListPutsTheDefaultFirst)
{
    // A name listed twice becomes one entry with the later driver, here "new", but names differing
    // in case stay apart, so four entries become three. The default comes first and the rest
    // follow by name.
    state->printers = {{QStringLiteral("b"), std::nullopt},
                       {QStringLiteral("A"), QStringLiteral("old")},
                       {QStringLiteral("a"), std::nullopt},
                       {QStringLiteral("A"), QStringLiteral("new")}};
    state->defaultName = QStringLiteral("A");
    const auto printers = testing_support::runTask(listReceiptPrinters());
    ASSERT_EQ(printers.size(), 3);
    EXPECT_EQ(printers[0], (ReceiptPrinterInfo {QStringLiteral("A"), true, QStringLiteral("new")}));
    EXPECT_EQ(printers[1].name, QStringLiteral("a"));
    EXPECT_EQ(printers[2].name, QStringLiteral("b"));

    state->defaultName.reset();
    for (const auto& p : testing_support::runTask(listReceiptPrinters()))
        EXPECT_FALSE(p.isDefault);
    state->printers.clear();
    EXPECT_TRUE(testing_support::runTask(listReceiptPrinters()).isEmpty());
}

TEST_F(SpoolerFixture, PageFacts)
{
    const auto paper = testing_support::runTask(receiptPrinterPaper(QStringLiteral("Fiş")));
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->widthPx, 576);
    EXPECT_EQ(paper->dpi, 203.0);
    EXPECT_EQ(paper->driverName, QStringLiteral("Generic ESC/POS"));
    // Without page facts the driver is still told: it decides how the printer is fed.
    state->horzRes = 0;
    const auto noPage = testing_support::runTask(receiptPrinterPaper(QStringLiteral("Fiş")));
    ASSERT_TRUE(noPage);
    EXPECT_EQ(noPage->widthPx, 0);
    EXPECT_EQ(noPage->driverName, QStringLiteral("Generic ESC/POS"));
    EXPECT_FALSE(testing_support::runTask(receiptPrinterPaper(QStringLiteral("Yok"))));
}

TEST(DriverRules, RollWidthKeptAndLongerPaper)
{
    // Pixels turn into tenths of a millimetre as px * 254 / dpi: 463 * 254 / 203 is 579.3, so 579.
    // A width of 0 or one too wide for a roll gives the last argument back.
    EXPECT_EQ(winRollWidthTenths(0, 203, 580), 580);
    EXPECT_EQ(winRollWidthTenths(463, 203, 800), 579); // 57.93 mm
    EXPECT_EQ(winRollWidthTenths(1000, 203, 800), 800); // 125 mm is no roll
    EXPECT_EQ(winRollWidthTenths(320, 203, 580), 400); // 40.04 mm is still one

    struct Kept {
        int length, size, requestedLength, requestedWidth, width;
        bool kept;
    };
    // The paper counts as kept when its size is still 256, its width grew by no more than 10
    // tenths (590 passes for 580, 591 does not) and its length is at least 254 and not lengthened
    // too far.
    const Kept kept[] = {
        {1066, 256, 1066, 580, 580, true},  {254, 256, 1066, 580, 580, true}, // a shortened page still counts
        {1077, 256, 1066, 580, 580, false}, // lengthened by more than 1 mm
        {1066, 9, 1066, 580, 580, false},   {1066, 256, 1066, 580, 591, false}, {1066, 256, 1066, 580, 590, true}, {253, 256, 1066, 580, 580, false},
    };
    for (const auto& k : kept)
        EXPECT_EQ(winUserPaperKept(k.length, k.size, k.requestedLength, k.requestedWidth, k.width), k.kept) << k.length << " " << k.width;

    EXPECT_FALSE(winLongerUserPaperTenths(0, 1000, 800, 900, 1000));
    EXPECT_FALSE(winLongerUserPaperTenths(203, 800, 800, 700, 1000)); // the page already holds it
    EXPECT_FALSE(winLongerUserPaperTenths(203, 700, 700, 900, 1000)); // 876 tenths granted of 1000 asked
    // The page holds 800 of 1000 rows. The missing 200 are 200 * 254 / 203 = 250.2 tenths, rounded
    // up to 251, and 10 more are added on top of the 1000 asked before.
    EXPECT_EQ(winLongerUserPaperTenths(203, 800, 800, 1000, 1000), 1000 + 251 + 10);
    // Here the sum would be 32000 + 40040 + 10 = 72050, and the result is capped at 32760.
    EXPECT_EQ(winLongerUserPaperTenths(203, 32000, 32000, 64000, 32000), 32760);
}

TEST_F(SpoolerFixture, JobSettingsForceOneCopyAndAskForCustomPaper)
{
    auto s = spooler();
    const auto plain = winJobDevmode(s, QStringLiteral("Fiş"), std::nullopt, std::nullopt);
    ASSERT_TRUE(plain.devmode);
    EXPECT_FALSE(plain.userPaper);
    EXPECT_EQ(plain.devmode->fields, 0x8100u);
    EXPECT_EQ(plain.devmode->copies, 1);
    EXPECT_EQ(plain.devmode->collate, 0);

    const auto custom = winJobDevmode(s, QStringLiteral("Fiş"), 1066, 580);
    EXPECT_TRUE(custom.userPaper);
    EXPECT_EQ(custom.devmode->fields, 0x810Eu);
    EXPECT_EQ(custom.devmode->paperSize, 256);
    EXPECT_EQ(custom.devmode->paperLength, 1066);
    // The requested 580 gives way to the printer's own width: 576 * 254 / 203 = 720.7, rounded to
    // 721.
    EXPECT_EQ(custom.devmode->paperWidth, 721); // from the device's physical width: 576 px at 203 dpi

    // When the driver drops the custom paper, or changes its width by 11 tenths and so past the 10
    // allowed, userPaper is false and the caller can't count on the length it asked for.
    state->keepsCustomPaper = false;
    EXPECT_FALSE(winJobDevmode(s, QStringLiteral("Fiş"), 1066, 580).userPaper);
    state->keepsCustomPaper = true;
    state->customWidthChange = 11;
    EXPECT_FALSE(winJobDevmode(s, QStringLiteral("Fiş"), 1066, 580).userPaper);
    EXPECT_FALSE(winJobDevmode(s, QStringLiteral("Yok"), 1066, 580).devmode);
}

TEST_F(SpoolerFixture, DriverJobPagesBandsAndCopies)
{
    const int width = 576;
    const int rows = 2500;
    const QByteArray bits(dibStrideOf(width) * rows, '\xff');
    auto s = spooler();
    // The callback receives the page height in rows and returns the pages, so the caller decides
    // where the receipt is divided.
    const auto result = winPrint(
        s, QStringLiteral("Fiş"), QStringLiteral("Fiş #A1"), bits, width, rows, 9, [&](int pageRows) { return evenPages(rows, pageRows); },
        std::nullopt, std::nullopt);
    EXPECT_FALSE(result);
    ASSERT_EQ(state->documents.size(), 5); // nine copies are five
    const auto& doc = state->documents[0];
    ASSERT_EQ(doc.pages.size(), 1);
    // A page is sent in bands of at most 1024 rows: 1024 + 1024 + 452 = 2500.
    EXPECT_EQ(doc.bandRows, (QList<int> {1024, 1024, 452}));
    int height = 0;
    // Each band must begin exactly where the one before ended; a gap or overlap would show on
    // paper as missing or overwritten rows.
    for (const QRect& band : doc.pages[0]) {
        EXPECT_EQ(band.y(), height);
        EXPECT_EQ(band.width(), 576);
        height += band.height();
    }
    EXPECT_EQ(height, 2500);
}

TEST_F(SpoolerFixture, DriverJobScalesDownOnlyWiderImages)
{
    const QByteArray bits(dibStrideOf(576) * 10, '\xff');
    auto s = spooler();
    state->horzRes = 512;
    ASSERT_FALSE(winPrint(
        s, QStringLiteral("Fiş"), QStringLiteral("j"), bits, 576, 10, 1,
        [](int) {
            return QList<RasterPage> {{0, 10}};
        },
        std::nullopt, std::nullopt));
    EXPECT_EQ(state->documents.last().pages[0][0].width(), 512);
    EXPECT_EQ(state->documents.last().pages[0][0].height(), 9); // rows keep the physical scale: round(10 × 512/576)
    // A page wider than the image doesn't stretch it: it stays 576 dots wide and starts at the
    // left edge.
    state->horzRes = 640;
    ASSERT_FALSE(winPrint(
        s, QStringLiteral("Fiş"), QStringLiteral("j"), bits, 576, 10, 1,
        [](int) {
            return QList<RasterPage> {{0, 10}};
        },
        std::nullopt, std::nullopt));
    EXPECT_EQ(state->documents.last().pages[0][0], QRect(0, 0, 576, 10));
}

TEST_F(SpoolerFixture, DriverJobFailureOnPageTwoOfCopyTwo)
{
    const int width = 576;
    const int rows = 300;
    const QByteArray bits(dibStrideOf(width) * rows, '\x00');
    state->vertRes = 100; // three pages of 100 rows
    int docs = 0;
    int pagesInDoc = 0;
    // The recorder consults this as the job makes its calls, so the counters follow its progress.
    // pagesInDoc restarts with each document, which makes the condition true only while drawing
    // page 2 of copy 2.
    state->failWhen = [&](const QString& call) {
        if (call == QLatin1String("StartDoc")) {
            ++docs;
            pagesInDoc = 0;
        }
        if (call == QLatin1String("StartPage"))
            ++pagesInDoc;
        return call == QLatin1String("StretchDIBits") && docs == 2 && pagesInDoc == 2;
    };
    auto s = spooler();
    const auto text = winPrint(
        s, QStringLiteral("Fiş"), QStringLiteral("Fiş #A1"), bits, width, rows, 2, [&](int pageRows) { return evenPages(rows, pageRows); },
        std::nullopt, std::nullopt);
    ASSERT_TRUE(text);
    const auto e = ReceiptPrintException::fromFailure(*text);
    EXPECT_EQ(e.message(), QStringLiteral("Yazıcı fişi basamadı. Yazıcının açık ve bağlı olduğunu kontrol edin."));
    EXPECT_EQ(e.detail(),
              QStringLiteral("Sürücü · StretchDIBits sayfa 2/3 satır 100-200 kopya 2 · CUPS hata 1722 · alan: 576x100 px · dpi: 203/203 · "
                             "fiş: 576x300 px · özel boy: yok · kopya: 2"));
    // The first copy was complete before the failure and stays ended. The second is aborted
    // instead of ended.
    ASSERT_EQ(state->documents.size(), 2);
    EXPECT_TRUE(state->documents[0].ended);
    EXPECT_EQ(state->documents[0].pages.size(), 3);
    EXPECT_TRUE(state->documents[1].aborted);
    EXPECT_FALSE(state->documents[1].ended);
    // The failed page was still ended, and no further page started.
    EXPECT_EQ(state->documents[1].pages.size(), 2);
    EXPECT_EQ(state->calls.last(), QStringLiteral("DeleteDC"));
}

TEST_F(SpoolerFixture, DriverJobFailureTexts)
{
    const QByteArray bits(dibStrideOf(8) * 1, '\0');
    const auto single = [](int) { return QList<RasterPage> {{0, 1}}; };
    auto s = spooler();
    EXPECT_EQ(winPrint(s, QStringLiteral("Yok"), QStringLiteral("j"), bits, 8, 1, 1, single, std::nullopt, std::nullopt),
              QStringLiteral("Yazıcı bulunamadı: Yok. Ayarlar › Fiş yazıcısı bölümünden yeniden seçin."));
    state->horzRes = 0;
    EXPECT_EQ(ReceiptPrintException::fromFailure(
                  *winPrint(s, QStringLiteral("Fiş"), QStringLiteral("j"), bits, 8, 1, 1, single, std::nullopt, std::nullopt))
                  .message(),
              QStringLiteral("Yazıcı sürücüsü kağıt bilgisini vermedi."));
    state->horzRes = 576;
    state->failWhen = [](const QString& c) { return c == QLatin1String("EndDoc"); };
    // section(..., 1, 1) takes the second part of the detail, the step, so the test doesn't depend
    // on the facts around it.
    EXPECT_EQ(ReceiptPrintException::fromFailure(
                  *winPrint(s, QStringLiteral("Fiş"), QStringLiteral("j"), bits, 8, 1, 1, single, std::nullopt, std::nullopt))
                  .detail()
                  ->section(QStringLiteral(" · "), 1, 1),
              QStringLiteral("EndDoc kopya 1"));
}

TEST_F(SpoolerFixture, CustomPaperGrowsOnceWhenThePageIsShort)
{
    // 3000 rows need 3754 tenths; the first length asked gives a shorter page, so a longer one is asked.
    const int rows = 3000;
    const QByteArray bits(dibStrideOf(576) * rows, '\xff');
    auto s = spooler();
    ASSERT_FALSE(winPrint(
        s, QStringLiteral("Fiş"), QStringLiteral("j"), bits, 576, rows, 1, [&](int pageRows) { return evenPages(rows, pageRows); }, 580, 2000));
    ASSERT_GE(state->createdWith.size(), 3);
    // At 203 dpi, 2000 tenths hold 1598 rows. The other 1402 need 1754.2 tenths, rounded up to
    // 1755, so with the 10 extra the second request is 2000 + 1755 + 10 = 3765.
    const int firstPageRows = int(2000 / 254.0 * 203);
    EXPECT_EQ(state->createdWith.last().paperLength, 2000 + int(std::ceil((3000 - firstPageRows) / 203.0 * 254)) + 10);
    EXPECT_EQ(state->documents.last().pages.size(), 1);
}

TEST(CupsSpooler, RawBytesArriveUnchangedThroughARealScheduler)
{
    testing_support::CupsSandbox cups;
    if (!cups.start())
        GTEST_SKIP() << cups.error().toStdString();
    QByteArray bytes;
    // 251 does not divide the 65536-byte chunk size, so the second chunk starts at a different
    // value and a repeated or misplaced chunk would show.
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i % 251));
    // The empty factory selects the platform's own spooler, which this test needs to reach the
    // sandbox.
    platform::setSpoolerFactory({});
    const auto result = testing_support::runTask(printRawToPrinter(cups.rawQueue(), bytes, QStringLiteral("Fiş #TEST")), 20000);
    EXPECT_FALSE(result.error) << result.error.value_or(QString()).toStdString();
    EXPECT_TRUE(result.started);
    // The job call can return before the scheduler has passed all the data on, so the test waits
    // until the output has its full length.
    ASSERT_TRUE(testing_support::waitUntil([&] { return cups.rawOutput().size() >= bytes.size(); }, 15000));
    EXPECT_EQ(cups.rawOutput(), bytes);

    const auto printers = testing_support::runTask(listReceiptPrinters(), 20000);
    ASSERT_EQ(printers.size(), 1);
    EXPECT_EQ(printers[0].name, cups.rawQueue());
    EXPECT_TRUE(platform::isRawQueueModel(printers[0].driverName))
        << "the scheduler reports the queue as raw: " << printers[0].driverName.value_or(QStringLiteral("(none)")).toStdString();
    const auto missing = testing_support::runTask(printRawToPrinter(QStringLiteral("yok"), bytes, QStringLiteral("x")), 20000);
    EXPECT_EQ(missing.error, QStringLiteral("Yazıcı bu bilgisayarda bulunamadı: yok."));
    // A raw queue knows no paper, but says it is raw: the automatic method prints it directly.
    const auto raw = testing_support::runTask(receiptPrinterPaper(cups.rawQueue()), 20000);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->widthPx, 0);
    EXPECT_TRUE(platform::isRawQueueModel(raw->driverName));
    EXPECT_TRUE(receiptLayoutFor(ReceiptPaperMode::automatic, raw, {}).raw);
}
