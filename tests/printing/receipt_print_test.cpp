/*
 * Checks how a rendered receipt turns into printed output, from paper sizes and the joined raster
 * up to whole print jobs. Receipts are built from synthetic strips and printed through a recording
 * spooler, whose shared state offers the printers and keeps the calls and documents for the
 * assertions. The fixture installs that spooler before a print and hands a failure back as a
 * value, so its texts can be compared. The last test goes through a CUPS sandbox instead and
 * compares the bytes that arrive with the expected stream.
 */
#include "support/escpos_decoder.h"
#include "support/recording_spooler.h"
#include "printing/native_print.h"
#include "printing/receipt_content.h"
#include "printing/receipt_print.h"
#include "printing/receipt_raster.h"
#include "support/cups_sandbox.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace printing;
using testing_support::RecordingSpooler;

namespace {

// A white strip with a black bar across its middle rows.
QImage strip(int width, int rows)
{
    QImage image(width, rows, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // With 10 rows the bar covers 3 rows from row 3. Below 3 rows the division gives 0, so
    // std::max keeps at least one black row.
    painter.fillRect(QRect(8, rows / 3, width - 16, std::max(1, rows / 3)), Qt::black);
    return image;
}

// Offers a single break, after the last row. A test that needs several pages sets its own breaks
// afterwards.
RenderedReceipt receiptOf(std::vector<int> stripRows, int width = 576)
{
    RenderedReceipt receipt;
    int total = 0;
    for (int rows : stripRows) {
        receipt.strips.push_back(strip(width, rows));
        total += rows;
    }
    receipt.breaks = {total};
    receipt.contentHeight = total;
    return receipt;
}

class ReceiptPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state is shared with the installed spooler: what a test sets in it steers the print,
        // and what the print did is read back from it.
        state = RecordingSpooler::install();
        state->printers = {{QStringLiteral("Fiş"), QStringLiteral("Generic ESC/POS")}};
    }
    void TearDown() override { platform::setSpoolerFactory({}); }

    // Prints and answers the failure, if any.
    std::optional<ReceiptPrintException> print(RenderedReceipt receipt, int copies, ReceiptMethod method,
                                               ReceiptPageMode pageMode = ReceiptPageMode::receipt, bool customPaper = false,
                                               QString printer = QStringLiteral("Fiş"), ReceiptPaper paper = ReceiptPaper::mm80)
    {
        // Only a ReceiptPrintException becomes a return value. Any other exception leaves this
        // method and fails the test, so it cannot pass for a refused print.
        try {
            testing_support::runTask(
                printReceiptImages(printer, std::move(receipt), copies, false, QStringLiteral("Fiş #A1"), method, 203, pageMode, paper, customPaper),
                20000);
        } catch (const ReceiptPrintException& e) {
            return e;
        }
        return std::nullopt;
    }

    std::shared_ptr<RecordingSpooler::State> state;
};

} // namespace

// Lengths are tenths of a millimetre, 254 to the inch, plus a fixed 50. 812 rows at 203 dpi are 4
// inches: 1016 + 50 = 1066. One row comes to about 52 and is raised to 254.
TEST(ReceiptPaperProposal, LengthAndRollWidth)
{
    struct Case {
        int rows;
        double dpi;
        int tenths;
    };
    const Case cases[] = {
        {812, 203, 1066}, // ceil(812 / 203 × 254 + 50)
        {1, 203, 254}, // never shorter than an inch
        {100000, 203, 32760}, // the paper fields hold no more
        {0, 0, 32760}, // no resolution: the longest paper, never a division by zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(receiptPaperLengthTenths(c.rows, c.dpi), c.tenths) << c.rows << " rows at " << c.dpi;
    EXPECT_EQ(receiptRollWidthTenths(ReceiptPaper::mm58), 580);
    EXPECT_EQ(receiptRollWidthTenths(ReceiptPaper::mm80), 800);
}

TEST(ReceiptRasterTest, StripsJoinAndBadStripsAreRefused)
{
    const RenderedReceipt good = receiptOf({2048, 100});
    const ReceiptRaster raster = receiptRaster(good, false);
    EXPECT_EQ(raster.width, 576);
    EXPECT_EQ(raster.rows, 2148);
    EXPECT_EQ(raster.dibBits.size(), dibStride(576) * 2148);
    EXPECT_EQ(raster.contentEnd, 2148);

    struct Case {
        const char* name;
        RenderedReceipt receipt;
        QString message;
    };
    RenderedReceipt mixed = receiptOf({10, 10});
    // The receipt still begins with a valid 576-pixel strip; the one of another width comes only
    // after it.
    mixed.strips[1] = strip(384, 10);
    RenderedReceipt empty = receiptOf({10});
    empty.strips.push_back(QImage());
    RenderedReceipt transparent = receiptOf({10});
    QImage clear(576, 10, QImage::Format_ARGB32);
    // Right in size, but alpha is 0 throughout. On white paper it would come out blank, so it is
    // refused, with a text of its own that asks the user to restart the application.
    clear.fill(Qt::transparent);
    transparent.strips.push_back(clear);
    const Case cases[] = {
        {"widths differ", mixed, QStringLiteral("Fiş görüntüsü hazırlanamadı.")},
        {"no pixels", empty, QStringLiteral("Fiş görüntüsü hazırlanamadı.")},
        {"never drawn", transparent, QStringLiteral("Fiş görüntüsü hazırlanamadı. Uygulamayı kapatıp açın ve yeniden deneyin.")},
    };
    for (const auto& c : cases) {
        try {
            (void)receiptRaster(c.receipt, false);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const ReceiptPrintException& e) {
            EXPECT_EQ(e.message(), c.message) << c.name;
            EXPECT_FALSE(e.detail()) << c.name;
        }
    }
}

// A receipt without strips counts as success on both paths. The empty call list shows that the
// spooler was not even asked to open the printer.
TEST_F(ReceiptPrintTest, NoStripsPrintNothing)
{
    EXPECT_FALSE(print(RenderedReceipt {}, 1, ReceiptMethod::driver));
    EXPECT_FALSE(print(RenderedReceipt {}, 1, ReceiptMethod::raw));
    EXPECT_TRUE(state->documents.isEmpty());
    EXPECT_TRUE(state->calls.isEmpty());
}

// On the driver path each copy is a document of its own, and the number asked for is held between
// 1 and 5.
TEST_F(ReceiptPrintTest, CopiesAreSeparateDocumentsWithinOneToFive)
{
    const std::pair<int, int> cases[] = {{0, 1}, {2, 2}, {9, 5}};
    for (const auto& [asked, printed] : cases) {
        // The state outlives a pass of the loop; without this the sizes would add up to 1, 3 and
        // 8.
        state->documents.clear();
        ASSERT_FALSE(print(receiptOf({50}), asked, ReceiptMethod::driver)) << asked;
        EXPECT_EQ(state->documents.size(), printed) << asked;
        for (const auto& document : state->documents) {
            EXPECT_EQ(document.name, QStringLiteral("Fiş #A1"));
            EXPECT_TRUE(document.ended);
        }
    }
}

// Unlike the driver path, two copies travel inside one document, because the stream itself repeats
// the picture. The expected bytes come from the same raster and encoder functions, so this checks
// that the job passes them on unchanged.
TEST_F(ReceiptPrintTest, RawPathSendsTheEscPosOfTheRaster)
{
    const RenderedReceipt receipt = receiptOf({300});
    ASSERT_FALSE(print(receipt, 2, ReceiptMethod::raw));
    ASSERT_EQ(state->documents.size(), 1);
    const auto& document = state->documents[0];
    EXPECT_TRUE(document.raw);
    const ReceiptRaster raster = receiptRaster(receipt, false);
    EXPECT_EQ(document.bytes, escPosRaster(raster.dibBits, raster.width, raster.rows, 2));
}

TEST_F(ReceiptPrintTest, CustomPaperOnlyForReceiptPagesWhenAllowed)
{
    struct Case {
        ReceiptPageMode pageMode;
        bool customPaper;
        bool asked;
    };
    const Case cases[] = {
        {ReceiptPageMode::receipt, true, true},
        {ReceiptPageMode::driver, true, false},
        {ReceiptPageMode::receipt, false, false},
    };
    for (const auto& c : cases) {
        state->createdWith.clear();
        ASSERT_FALSE(print(receiptOf({812}, 384), 1, ReceiptMethod::driver, c.pageMode, c.customPaper, QStringLiteral("Fiş"), ReceiptPaper::mm58));
        // A print can leave several settings records, so one with the user-defined paper is enough
        // to count as a request.
        const bool asked = std::any_of(state->createdWith.begin(), state->createdWith.end(),
                                       [](const platform::JobSettings& s) { return s.paperSize == platform::kDmPaperUser; });
        EXPECT_EQ(asked, c.asked) << int(c.pageMode) << c.customPaper;
        if (c.asked) {
            // The length is ceil(812 / 203 × 254 + 50) = 1066. The width is 576 / 203 × 254 =
            // 720.7, taken as 721, although mm58 was passed and would give 580.
            const platform::JobSettings& used = state->createdWith.last();
            EXPECT_EQ(used.paperLength, 1066);
            // The roll width comes from the device's physical width (576 dots at 203 dpi).
            EXPECT_EQ(used.paperWidth, 721);
        }
        // Copies are made by sending documents again, so the driver is told one uncollated copy;
        // otherwise it would multiply them.
        for (const auto& settings : state->createdWith) {
            EXPECT_EQ(settings.copies, 1);
            EXPECT_EQ(settings.collate, 0);
        }
    }
}

TEST_F(ReceiptPrintTest, DriverFailureOnPageTwoOfCopyTwoEndsCopyOneAndAbortsCopyTwo)
{
    // Three pages of 100 rows, cut where the receipt allows it.
    RenderedReceipt receipt = receiptOf({300});
    receipt.breaks = {100, 200, 300};
    // A device page of 100 rows together with the three breaks gives three pages per copy.
    state->vertRes = 100;
    int docs = 0;
    int pagesInDoc = 0;
    // The hook gets the spooler calls by name and returns true for the one that is to fail. It
    // counts documents and pages to find its place: page 2 of document 2, the rows 100-200 named
    // in the expected detail. The counters are captured by reference and must live as long as the
    // print.
    state->failWhen = [&](const QString& call) {
        if (call == QLatin1String("StartDoc")) {
            ++docs;
            pagesInDoc = 0;
        }
        if (call == QLatin1String("StartPage"))
            ++pagesInDoc;
        return call == QLatin1String("StretchDIBits") && docs == 2 && pagesInDoc == 2;
    };
    const auto failure = print(receipt, 2, ReceiptMethod::driver);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), QStringLiteral("Yazıcı fişi basamadı. Yazıcının açık ve bağlı olduğunu kontrol edin."));
    ASSERT_TRUE(failure->detail());
    // Only the beginning is compared, which pins the call, page, rows, copy and error number and
    // leaves the rest of the text free.
    EXPECT_TRUE(failure->detail()->startsWith(QStringLiteral("Sürücü · StretchDIBits sayfa 2/3 satır 100-200 kopya 2 · CUPS hata 1722")))
        << failure->detail()->toStdString();
    ASSERT_EQ(state->documents.size(), 2);
    EXPECT_TRUE(state->documents[0].ended);
    EXPECT_EQ(state->documents[0].pages.size(), 3);
    // A half-printed copy is aborted and must not also be closed as if it were complete.
    EXPECT_TRUE(state->documents[1].aborted);
    EXPECT_FALSE(state->documents[1].ended);
}

// Both paths show the user the same message, but only the raw path adds a detail, naming the call
// that failed.
TEST_F(ReceiptPrintTest, UnknownPrinterTextsOnBothPaths)
{
    const QString message = QStringLiteral("Yazıcı bulunamadı: Yok. Ayarlar › Fiş yazıcısı bölümünden yeniden seçin.");
    const auto driver = print(receiptOf({10}), 1, ReceiptMethod::driver, ReceiptPageMode::receipt, false, QStringLiteral("Yok"));
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->message(), message);
    EXPECT_FALSE(driver->detail());
    const auto raw = print(receiptOf({10}), 1, ReceiptMethod::raw, ReceiptPageMode::receipt, false, QStringLiteral("Yok"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->message(), message);
    ASSERT_TRUE(raw->detail());
    EXPECT_TRUE(raw->detail()->startsWith(QStringLiteral("Doğrudan · OpenPrinter"))) << raw->detail()->toStdString();
}

TEST(CupsReceipt, WholeRenderedReceiptArrivesAsEscPos)
{
    testing_support::CupsSandbox cups;
    if (!cups.start())
        GTEST_SKIP() << cups.error().toStdString();
    // With no factory set, the job goes to CUPS and not to a recording spooler.
    platform::setSpoolerFactory({});
    const ReceiptLines lines = longTestReceiptLines(QStringLiteral("Köfte Evi"));
    const ReceiptLayout layout = receiptLayoutFor(ReceiptPaperMode::mm80, std::nullopt, {ReceiptMethod::raw});
    RenderedReceipt receipt = renderReceiptBands(lines, false, layout.marginPx, layout.paper, layout.widthPx, layout.dpi, 6, 25);
    ASSERT_GT(receipt.strips.size(), 1u); // long enough to span strips
    const ReceiptRaster raster = receiptRaster(receipt, false);
    const QByteArray expected = escPosRaster(raster.dibBits, raster.width, raster.rows, 2);

    testing_support::runTask(printReceiptImages(cups.rawQueue(), receipt, 2, false, QStringLiteral("Uzun deneme fişi"), ReceiptMethod::raw,
                                                layout.dpi, ReceiptPageMode::receipt, layout.paper, false),
                             30000);
    // The output may arrive in parts after the print call has returned, so the test waits for the
    // full length. A surplus ends the wait too, and the size check below reports it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return cups.rawOutput().size() >= expected.size(); }, 20000));
    const QByteArray arrived = cups.rawOutput();
    EXPECT_EQ(arrived.size(), expected.size());
    EXPECT_TRUE(arrived == expected);
    // Read back as a printer would: the picture is the receipt's raster, twice.
    const auto decoded = testing_support::decodeEscPos(arrived);
    ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
    ASSERT_EQ(decoded.copies.size(), 2u);
    EXPECT_EQ(decoded.copies[0].rows, raster.rows);
    EXPECT_EQ(decoded.copies[0].black, decoded.copies[1].black);
    EXPECT_FALSE(decoded.trailingBytes);
    receipt.dispose();
}
