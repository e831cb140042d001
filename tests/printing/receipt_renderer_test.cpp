#include "printing/receipt_renderer.h"

#include <gtest/gtest.h>

#include <QFontInfo>

#include <cmath>

using namespace printing;

namespace {

// At 203.2 dpi a millimetre is exactly 8 pixels, which keeps heights whole in these tests.
constexpr double kDpi = 203.2;
constexpr int kWidth = 576;
constexpr int kMargin = 8;

RenderedReceipt bands(const ReceiptLines& lines, double bottom = 0, double top = 0, bool dark = false)
{
    return renderReceiptBands(lines, dark, kMargin, ReceiptPaper::mm80, kWidth, kDpi, bottom, top);
}

QImage preview(const ReceiptLines& lines, bool dark = false)
{
    return renderReceipt(lines, dark, kMargin, ReceiptPaper::mm80, kWidth, kDpi);
}

bool isBlack(QRgb pixel)
{
    return (299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel)) / 1000 < 160;
}

int blackPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += isBlack(image.pixel(x, y));
    }
    return count;
}

// Rows of column x that print black.
int blackRowsAt(const QImage& image, int x)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += isBlack(image.pixel(x, y));
    return count;
}

ReceiptLines manyRows(int count)
{
    ReceiptLines lines {ReceiptText {.text = QStringLiteral("Başlık"), .align = ReceiptAlign::center, .size = ReceiptSize::title, .bold = true}};
    for (int i = 1; i <= count; ++i) {
        lines.push_back(ReceiptRow {.label = QStringLiteral("%1. satır").arg(i), .amount = QStringLiteral("₺%1,50").arg(i)});
        if (i % 7 == 0)
            lines.push_back(ReceiptRule {.solid = i % 14 == 0});
        if (i % 9 == 0)
            lines.push_back(ReceiptBand {QStringLiteral("KAPIDA NAKİT"), QStringLiteral("₺12,00")});
    }
    return lines;
}

} // namespace

TEST(ReceiptRenderer, UsesTheReceiptFont)
{
    QFont font(receiptFontFamily());
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Noto Sans"));
    font.setBold(true);
    EXPECT_TRUE(QFontInfo(font).bold());
}

TEST(ReceiptRenderer, TurkishDottedAndDotlessLettersDiffer)
{
    const auto letter = [](const QString& text) { return preview({ReceiptText {.text = text, .size = ReceiptSize::title}}); };
    const QImage dotless = letter(QStringLiteral("ı")), dotted = letter(QStringLiteral("i"));
    const QImage capitalDotted = letter(QStringLiteral("İ")), capital = letter(QStringLiteral("I"));
    EXPECT_GT(blackPixels(dotless), 0);
    EXPECT_GT(blackPixels(capital), 0);
    EXPECT_NE(dotless, dotted);
    EXPECT_NE(capitalDotted, capital);
    // The dot is ink: the dotted forms carry more of it.
    EXPECT_GT(blackPixels(dotted), blackPixels(dotless));
    EXPECT_GT(blackPixels(capitalDotted), blackPixels(capital));
    // Other Turkish letters are drawn from the font, not as empty boxes of the same shape.
    EXPECT_NE(letter(QStringLiteral("ş")), letter(QStringLiteral("s")));
    EXPECT_NE(letter(QStringLiteral("ğ")), letter(QStringLiteral("g")));
}

TEST(ReceiptRenderer, EmptyReceiptIsFeedAndBottomMarginInWhite)
{
    const RenderedReceipt receipt = bands({}, 6, 25);
    // 25 mm top feed, then 4 mm margin and 6 mm bottom feed, 8 px a millimetre.
    EXPECT_EQ(receipt.height(), 280);
    EXPECT_EQ(receipt.breaks, (std::vector<int> {200, 280}));
    EXPECT_EQ(receipt.contentHeight, 200);
    ASSERT_EQ(receipt.strips.size(), 1u);
    EXPECT_EQ(receipt.strips[0].width(), kWidth);
    EXPECT_EQ(blackPixels(receipt.strips[0]), 0);

    // Without a top feed the content ends at row 0, which is no cut row.
    const RenderedReceipt bare = bands({});
    EXPECT_EQ(bare.breaks, (std::vector<int> {32}));
    EXPECT_EQ(bare.contentHeight, 0);
}

TEST(ReceiptRenderer, StripsAreAtMost2048Rows)
{
    struct Case {
        double gapMm;
        std::vector<int> strips;
    };
    // Full height = gap + 4 mm bottom margin.
    const Case cases[] = {
        {252, {2048}}, {252.125, {2048, 1}}, {508, {2048, 2048}}, {764, {2048, 2048, 2048}}, {764.125, {2048, 2048, 2048, 1}},
    };
    for (const Case& c : cases) {
        const RenderedReceipt receipt = bands({ReceiptGap {.heightMm = c.gapMm}});
        std::vector<int> heights;
        for (const QImage& strip : receipt.strips)
            heights.push_back(strip.height());
        EXPECT_EQ(heights, c.strips) << c.gapMm;
        EXPECT_EQ(receipt.breaks.back(), receipt.height());
    }
}

TEST(ReceiptRenderer, StripsJoinedEqualTheWholePreview)
{
    // Lines crossing a strip border must be drawn into both strips, as in one image.
    const ReceiptLines lines = manyRows(70);
    const QImage whole = preview(lines);
    const RenderedReceipt receipt = bands(lines);
    ASSERT_GT(receipt.strips.size(), 1u);
    ASSERT_EQ(receipt.height(), whole.height());
    int top = 0;
    for (const QImage& strip : receipt.strips) {
        // Compared as printed dots: the rasteriser may round an edge's coverage one level apart.
        const QImage part = whole.copy(0, top, kWidth, strip.height());
        int differing = 0;
        for (int y = 0; y < strip.height(); ++y) {
            for (int x = 0; x < kWidth; ++x)
                differing += isBlack(strip.pixel(x, y)) != isBlack(part.pixel(x, y));
        }
        EXPECT_EQ(differing, 0) << "strip at row " << top;
        EXPECT_GT(blackPixels(strip), 0);
        top += strip.height();
    }
    RenderedReceipt released = receipt;
    released.dispose();
    EXPECT_TRUE(released.strips.empty());
}

TEST(ReceiptRenderer, CutRowsKeepDetailsRulesAndKeptLinesTogether)
{
    const ReceiptText plain {.text = QStringLiteral("Metin")};
    const ReceiptText detail {.text = QStringLiteral("Ayrıntı"), .indentMm = 3};
    const ReceiptText kept {.text = QStringLiteral("Bağlı"), .keepWithPrevious = true};
    const ReceiptRow item {.label = QStringLiteral("1 x Ürün"), .amount = QStringLiteral("₺1,00"), .bold = true};
    const ReceiptRow indentedRow {.label = QStringLiteral("Alt satır"), .amount = QStringLiteral("₺1,00"), .indentMm = 3};
    const ReceiptRule rule {.solid = true};
    const ReceiptGap gap {.heightMm = 1};
    const ReceiptGap keptGap {.heightMm = 1, .keepWithPrevious = true};
    const ReceiptBand band {QStringLiteral("ONLINE ÖDENDİ"), std::nullopt};

    struct Case {
        const char* name;
        ReceiptLines lines;
        int cutsAboveLines; // cut rows besides the content end and the full height
    };
    const Case cases[] = {
        {"never above the first line", {plain}, 0},
        {"between ordinary lines", {plain, plain, plain}, 2},
        {"details stay with their item and each other", {item, detail, detail}, 0},
        {"indented rows stay with their item too", {item, indentedRow, detail}, 0},
        {"a detail after an unindented text may be cut", {plain, detail}, 1},
        {"an item after details may be cut", {item, detail, item}, 1},
        {"a line after a rule never starts a page", {plain, rule, plain}, 1},
        {"rules and bands do not hold to the line above", {plain, rule, band}, 1},
        {"bands may start a page", {plain, band}, 1},
        {"kept texts and gaps hold", {plain, kept, keptGap}, 0},
        {"gaps may be cut above", {plain, gap}, 1},
    };
    for (const Case& c : cases) {
        const RenderedReceipt receipt = bands(c.lines, 6);
        EXPECT_EQ(int(receipt.breaks.size()), c.cutsAboveLines + 2) << c.name;
        EXPECT_TRUE(std::is_sorted(receipt.breaks.begin(), receipt.breaks.end())) << c.name;
        EXPECT_EQ(std::adjacent_find(receipt.breaks.begin(), receipt.breaks.end()), receipt.breaks.end()) << c.name;
        EXPECT_GE(receipt.breaks.front(), 1) << c.name;
        EXPECT_EQ(receipt.breaks.back(), receipt.height()) << c.name;
    }
}

TEST(ReceiptRenderer, RowAmountStacksBelowAWideAmount)
{
    const QString label = QStringLiteral("Etiket");
    const ReceiptLines side {ReceiptRow {.label = label, .amount = QStringLiteral("₺5,00")}};
    const ReceiptLines stacked {ReceiptRow {.label = label, .amount = QStringLiteral("₺1.234.567.890.123.456,00 ve uzun açıklama")}};
    const QImage sideImage = preview(side);
    const QImage stackedImage = preview(stacked);
    // Stacked: label height + amount height, one line more than side by side.
    EXPECT_GT(stackedImage.height(), sideImage.height() + 40);

    // The amount is flush right on its own line: the lower line has ink near the right edge and
    // none where the label starts.
    const int lineRows = sideImage.height() - 32; // a side-by-side row is one line high
    const QImage lower = stackedImage.copy(0, lineRows, kWidth, lineRows);
    const QImage upper = stackedImage.copy(0, 0, kWidth, lineRows);
    EXPECT_GT(blackPixels(lower.copy(kWidth - 60, 0, 60 - kMargin, lineRows)), 0);
    EXPECT_GT(blackPixels(upper.copy(kMargin, 0, 40, lineRows)), 0);
    EXPECT_EQ(blackPixels(upper.copy(kWidth - 60, 0, 60, lineRows)), 0);
}

TEST(ReceiptRenderer, BandSplitsOnlyWhenItsOneLineTextWraps)
{
    const auto heightOf = [](const ReceiptBand& band) { return preview({band}).height(); };
    const int oneLine = heightOf({QStringLiteral("KAPIDA NAKİT"), QStringLiteral("₺12,00")});
    const int split = heightOf({QStringLiteral("KAPIDA YEMEK KARTI"), QStringLiteral("₺12.345,67")});
    const int wrappedNoAmount = heightOf({QStringLiteral("ÖDEME DURUMU BİLİNMİYOR, SORUN"), std::nullopt});
    const int lineBox = int(std::round(1.55 * 14 * kDpi / 72));
    EXPECT_NEAR(split - oneLine, lineBox, 1);
    EXPECT_NEAR(wrappedNoAmount - oneLine, lineBox, 1);
    // The frame is drawn: the left edge of the box is ink from top to bottom.
    const QImage framed = preview({ReceiptBand {QStringLiteral("ONLINE ÖDENDİ"), std::nullopt}});
    EXPECT_GT(blackRowsAt(framed, kMargin + 1), lineBox);
}

TEST(ReceiptRenderer, DarkPrintIsBoldAndHeavier)
{
    // Dark print makes every text bold.
    EXPECT_EQ(preview({ReceiptText {.text = QStringLiteral("Sipariş notu")}}, true),
              preview({ReceiptText {.text = QStringLiteral("Sipariş notu"), .bold = true}}, false));

    struct Case {
        bool solid;
        bool dark;
        double thicknessPx; // 0.45 or 0.25 mm, × 1.5 in dark print, 8 px a millimetre
    };
    const Case cases[] = {{true, false, 3.6}, {true, true, 5.4}, {false, false, 2.0}, {false, true, 3.0}};
    for (const Case& c : cases) {
        const QImage image = preview({ReceiptRule {.solid = c.solid}}, c.dark);
        // Column 1 px inside the first dash.
        const int rows = blackRowsAt(image, kMargin + 1);
        EXPECT_GE(rows, int(std::floor(c.thicknessPx))) << c.solid << c.dark;
        EXPECT_LE(rows, int(std::ceil(c.thicknessPx))) << c.solid << c.dark;
        // Rule height: spacing, thickness, spacing; plus the 4 mm bottom margin.
        EXPECT_EQ(image.height(), int(std::ceil(8 + c.thicknessPx + 8 + 32)));
    }

    // Dashed: 1.2 mm of ink, 0.8 mm of paper.
    const QImage dashed = preview({ReceiptRule {}});
    const int y = 8;
    EXPECT_TRUE(isBlack(dashed.pixel(kMargin + 4, y)));
    EXPECT_FALSE(isBlack(dashed.pixel(kMargin + 12, y)));
    EXPECT_TRUE(isBlack(dashed.pixel(kMargin + 16 + 4, y)));
    // Nothing outside the margins.
    EXPECT_FALSE(isBlack(dashed.pixel(kMargin - 1, y)));
    EXPECT_FALSE(isBlack(dashed.pixel(kWidth - kMargin, y)));
}

TEST(ReceiptRenderer, NarrowPaperUsesSmallerType)
{
    const ReceiptLines lines {ReceiptText {.text = QStringLiteral("Gövde")}};
    const QImage wide = renderReceipt(lines, false, kMargin, ReceiptPaper::mm80, 400, kDpi);
    const QImage narrow = renderReceipt(lines, false, kMargin, ReceiptPaper::mm58, 400, kDpi);
    // One line of 1.55 × size: 10.5 pt against 9 pt, plus the 4 mm margin.
    EXPECT_EQ(wide.height(), int(std::ceil(1.55 * 10.5 * kDpi / 72 + 32)));
    EXPECT_EQ(narrow.height(), int(std::ceil(1.55 * 9 * kDpi / 72 + 32)));
}

TEST(ReceiptRenderer, ToolkitFailureIsReported)
{
    EXPECT_THROW((void)renderReceiptBands({}, false, 0, ReceiptPaper::mm80, 0, kDpi, 0, 0), ReceiptRenderError);
    // A resolution that a broken driver may report never hangs or exhausts memory.
    for (const double dpi : {0.0, -203.0, std::nan(""), 1e9})
        EXPECT_THROW((void)renderReceipt({ReceiptRule {}}, false, 8, ReceiptPaper::mm80, 576, dpi), ReceiptRenderError) << dpi;
    // A negative gap lifts the rest above the paper; nothing of it prints.
    const RenderedReceipt lifted = renderReceiptBands({ReceiptGap {.heightMm = -1e300}, ReceiptText {.text = QStringLiteral("x")}}, false, 8,
                                                      ReceiptPaper::mm80, 576, kDpi, 0, 0);
    EXPECT_EQ(lifted.height(), 1);
    EXPECT_EQ(blackPixels(lifted.strips.front()), 0);
    for (const double gap : {1e7, 1e300})
        EXPECT_THROW((void)renderReceiptBands({ReceiptGap {.heightMm = gap}, ReceiptText {.text = QStringLiteral("x")}}, false, 8, ReceiptPaper::mm80,
                                              576, kDpi, 0, 0),
                     ReceiptRenderError)
            << gap;
}

TEST(ReceiptPages, Table)
{
    struct Case {
        const char* name;
        int height;
        std::vector<int> breaks;
        int page;
        int content;
        std::vector<ReceiptPage> pages;
    };
    const Case cases[] = {
        {"nothing to print", 0, {}, 100, 0, {}},
        {"no page height: one page", 500, {100}, 0, 400, {{0, 500}}},
        {"page taller than the receipt", 500, {100}, 500, 400, {{0, 500}}},
        {"cut at the last cut row in reach", 1500, {900, 1500}, 1000, 1400, {{0, 900}, {900, 600}}},
        {"hard cut without a cut row", 1500, {1500}, 1000, 1400, {{0, 1000}, {1000, 500}}},
        {"greatest cut row wins", 1500, {300, 600, 950, 1200, 1500}, 1000, 1400, {{0, 950}, {950, 550}}},
        {"cut rows at 0 and beyond are ignored", 1500, {0, 1600, -5}, 1000, 1400, {{0, 1000}, {1000, 500}}},
        {"several pages", 2500, {800, 1500, 2300}, 1000, 2400, {{0, 800}, {800, 700}, {1500, 1000}}},
        {"cut rows are never revisited", 3000, {500, 1400, 1450}, 1000, 2900, {{0, 500}, {500, 950}, {1450, 1000}, {2450, 550}}},
        {"a page of feed only folds into the page before", 1500, {900}, 1000, 900, {{0, 1000}}},
        {"a page with content is kept", 1500, {900}, 1000, 901, {{0, 900}, {900, 600}}},
        {"folding takes at most a page", 2200, {900, 1100}, 1000, 1100, {{0, 900}, {900, 200}, {1100, 1000}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(receiptPages(c.height, c.breaks, c.page, c.content), c.pages) << c.name;
}
