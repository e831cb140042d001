/*
 * Lays receipt lines out once in pixel coordinates and then paints them into images. layoutPass
 * walks the lines with a running height and leaves a ReceiptPicture: drawing operations with their
 * vertical extent, the rows where paper may be cut, and the total height. record replays that
 * picture for a given range of rows, so a long receipt can be painted strip by strip without being
 * laid out again. receiptPages later groups the cut rows into pages, and receiptBitmap joins the
 * strips into one bitmap for printing. Text is measured and painted at the same 72 dpi, which the
 * two steps must keep in common.
 */
#include "printing/receipt_renderer.h"

#include "printing/receipt_raster.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

Q_LOGGING_CATEGORY(lcReceiptRender, "velmora.printing.render")

namespace printing {

namespace {

const QString kFontFamily = QStringLiteral("Noto Sans");
// The faces ship inside the program: a receipt never falls back to whatever font a computer has.
const char* const kFontFiles[] = {
    ":/assets/fonts/NotoSans-Regular.ttf",
    ":/assets/fonts/NotoSans-Bold.ttf",
};

// Font sizes are given in pixels through a device of 72 dpi, where one point is one pixel; this
// keeps fractional sizes (29.6 px) that an integer pixel size would round away.
constexpr int kPointDotsPerMeter = 2835; // 72 dpi
constexpr QImage::Format kStripFormat = QImage::Format_RGBX8888;
// 2400 dpi; receipt printers print 180 to 300.
constexpr double kMaxDotsPerMm = 2400 / 25.4;
// 50 m of paper at 203 dpi.
constexpr double kMaxReceiptRows = 400000;

// A one-pixel image that is never painted on: it lends its resolution to text layout, so that
// measuring does not depend on the screen. It is built on first use.
QImage& referenceDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(kPointDotsPerMeter);
        image.setDotsPerMeterY(kPointDotsPerMeter);
        return image;
    }();
    return device;
}

// The enum value is the index into both tables, so their entries must follow the order of
// ReceiptSize, and a new size needs an entry in each.
double pointsOf(ReceiptSize size, ReceiptPaper paper)
{
    static const double wide[] = {9.5, 10.5, 14, 18};
    static const double narrow[] = {8, 9, 12, 15};
    return (paper == ReceiptPaper::mm58 ? narrow : wide)[int(size)];
}

// Rows from layout arithmetic, kept in int range before the cast (line heights are outside
// input and may be absurd); such a receipt is refused once its full height is known.
int toRow(double value)
{
    // Clamping does not remove NaN, and casting NaN to int is undefined behaviour.
    if (std::isnan(value))
        return 0;
    return int(std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// A laid-out text block with its measures in pixels. It can be drawn many times at different
// positions, because the layout itself starts at 0, 0.
struct Paragraph {
    // Shared, so copying a Paragraph into a drawing operation, and copying that operation, does
    // not repeat the layout.
    std::shared_ptr<QTextLayout> layout;
    double height = 0;
    double longestLine = 0;
    int lineCount = 0;

    void draw(QPainter& painter, QPointF at) const
    {
        painter.setPen(Qt::black);
        layout->draw(&painter, at);
    }
};

// One drawing step in coordinates of the whole receipt. The extent from top to bottom lets record
// skip steps that do not touch a strip, so it has to cover what `draw` paints.
struct DrawOp {
    double top = 0;
    double bottom = 0;
    std::function<void(QPainter&)> draw;
};

// The result of layoutPass. Its operations hold copies of what they need, so they stay usable
// after the receipt lines are gone.
struct ReceiptPicture {
    std::vector<int> breaks;
    int contentHeight = 0;
    int height = 1;
    std::vector<DrawOp> ops;
};

class ReceiptPainter {
public:
    // The content width never drops below one pixel, even when the two margins are wider than the
    // paper.
    ReceiptPainter(int widthPx, ReceiptPaper paper, bool dark, double dpi, int marginPx)
        : m_widthPx(widthPx)
        , m_paper(paper)
        , m_dark(dark)
        , m_pxPerMm(dpi / 25.4)
        , m_pxPerPoint(dpi / 72)
        , m_marginPx(marginPx)
        , m_contentWidth(std::max(widthPx - 2 * marginPx, 1))
    {
    }

    // width < 0 lays the text out unbounded: one line at its natural width.
    Paragraph paragraph(const QString& text, ReceiptSize size, bool bold, double width, ReceiptAlign align = ReceiptAlign::left) const
    {
        QFont font(receiptFontFamily());
        // Point sizes become pixels here: 10.5 points at 203 dpi is 10.5 × 203 / 72, about 29.6,
        // which the 72 dpi device then takes as pixels.
        font.setPointSizeF(pointsOf(size, m_paper) * m_pxPerPoint);
        font.setWeight(bold || m_dark ? QFont::Bold : QFont::Normal);
        font.setHintingPreference(QFont::PreferNoHinting);

        QString body = text;
        // QTextLayout does not break a line at '\n'; it does so at the Unicode line separator.
        body.replace(u'\n', QChar::LineSeparator);
        auto layout = std::make_shared<QTextLayout>(body, font, &referenceDevice());
        QTextOption option;
        const bool unbounded = width < 0;
        option.setWrapMode(unbounded ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        // Keeps the shaped glyphs after layout, since a paragraph that crosses a strip border is
        // drawn more than once.
        layout->setCacheEnabled(true);

        const double lineWidth = unbounded ? 1e7 : std::max(width, 1.0);
        const double lineBox = 1.55 * font.pointSizeF();
        Paragraph result;
        result.layout = layout;
        double y = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(lineWidth);
            // The extra height of the line box is shared between ascent and descent in their
            // proportion, so the glyphs sit where a 1.55 line height puts them.
            const double ascent = line.ascent();
            const double descent = line.descent();
            // With a font of 20 pixels the line box is 31. An ascent of 24 and a descent of 6 put
            // the baseline at 24 × 31 / 30 = 24.8, so the line is placed 0.8 below the top of its
            // box.
            const double baseline = ascent + descent > 0 ? ascent * lineBox / (ascent + descent) : lineBox;
            const double natural = line.naturalTextWidth();
            // Centring is skipped for unbounded text, whose nominal line width would push it far
            // off the paper.
            const double x = align == ReceiptAlign::center && !unbounded ? (lineWidth - natural) / 2 : 0;
            line.setPosition(QPointF(x, y + baseline - ascent));
            result.longestLine = std::max(result.longestLine, natural);
            y += lineBox;
            ++result.lineCount;
        }
        layout->endLayout();
        // Text that produced no line at all still takes the height of one line.
        result.height = std::max(y, result.lineCount == 0 ? lineBox : y);
        return result;
    }

    // Advances `y` line by line. Each kind of line measures itself, moves `y` past its own height
    // and records an operation for the span it covered; nothing is painted yet. Negative feeds
    // count as zero.
    ReceiptPicture layoutPass(const ReceiptLines& lines, double bottomFeedMm, double topFeedMm) const
    {
        // A resolution from a printer driver is outside input: nothing sensible prints at 0 dpi,
        // and an absurd one would ask for more paper than any roll holds.
        if (!std::isfinite(m_pxPerMm) || m_pxPerMm <= 0 || m_pxPerMm > kMaxDotsPerMm)
            throw ReceiptRenderError("receipt resolution out of range");
        ReceiptPicture picture;
        std::vector<int> cuts;
        double y = std::max(topFeedMm, 0.0) * m_pxPerMm;
        const ReceiptLine* previous = nullptr;
        // One millimetre, but at least one pixel; it is the space around rules and bands.
        const double s = std::max(m_pxPerMm, 1.0);
        const double w = m_dark ? 1.5 : 1.0;

        for (const ReceiptLine& line : lines) {
            // The cut is rounded down, so that a line starting within a pixel row keeps that whole
            // row on its own side.
            if (mayCutAbove(line, previous))
                cuts.push_back(toRow(std::floor(y)));
            // `add` takes this as the top of the operation, so it must be read before the branches
            // below move `y`.
            const double before = y;
            auto add = [&](std::function<void(QPainter&)> draw, double after) { picture.ops.push_back({before, after, std::move(draw)}); };

            if (const auto* text = std::get_if<ReceiptText>(&line)) {
                const double indent = text->indentMm * m_pxPerMm;
                const Paragraph p = paragraph(text->text, text->size, text->bold, m_contentWidth - indent, text->align);
                const QPointF at(m_marginPx + indent, y);
                y += p.height;
                add([p, at](QPainter& painter) { p.draw(painter, at); }, y);
            } else if (const auto* row = std::get_if<ReceiptRow>(&line)) {
                const double indent = row->indentMm * m_pxPerMm;
                // The amount is measured first, on a single unwrapped line, because the label gets
                // whatever width it leaves.
                const Paragraph amount = paragraph(row->amount, row->size, row->bold, -1);
                const double a = std::ceil(amount.longestLine);
                // Right-aligned to the content edge. An amount wider than the content starts at
                // the left margin instead of running off the left side.
                const double x = std::max<double>(m_marginPx, m_marginPx + m_contentWidth - a);
                // The widest amount that still leaves the label 35 % of the content and a gap of 2
                // mm. With 560 pixels of content, 8 pixels per mm and no indent this is 560 - 16 -
                // 196 = 348; a wider amount goes on its own line below the label.
                const double limit = m_contentWidth - indent - 2 * m_pxPerMm - 0.35 * m_contentWidth;
                if (a > limit) {
                    const Paragraph label = paragraph(row->label, row->size, row->bold, m_contentWidth - indent);
                    const QPointF labelAt(m_marginPx + indent, y);
                    const QPointF amountAt(x, y + label.height);
                    y += label.height + amount.height;
                    add(
                        [label, amount, labelAt, amountAt](QPainter& painter) {
                            label.draw(painter, labelAt);
                            amount.draw(painter, amountAt);
                        },
                        y);
                } else {
                    const Paragraph label = paragraph(row->label, row->size, row->bold, m_contentWidth - indent - a - 2 * m_pxPerMm);
                    const QPointF labelAt(m_marginPx + indent, y);
                    const QPointF amountAt(x, y);
                    // The label may wrap to several lines beside the amount, so the taller of the
                    // two decides the height.
                    y += std::max(label.height, amount.height);
                    add(
                        [label, amount, labelAt, amountAt](QPainter& painter) {
                            label.draw(painter, labelAt);
                            amount.draw(painter, amountAt);
                        },
                        y);
                }
            } else if (const auto* rule = std::get_if<ReceiptRule>(&line)) {
                // At 8 pixels per mm a solid rule in dark print is 0.45 × 1.5 × 8 = 5.4 pixels
                // thick and a normal dashed one 2. It never gets thinner than one pixel.
                const double t = std::max((rule->solid ? 0.45 : 0.25) * w * m_pxPerMm, 1.0);
                const double top = y + s;
                const double left = m_marginPx;
                const double width = m_contentWidth;
                // A local copy, so that the lambda below captures the value and not `this`.
                const double pxPerMm = m_pxPerMm;
                const bool solid = rule->solid;
                y += s + t + s;
                // At 8 pixels per mm a dash of 9.6 pixels starts every 16 pixels, and the last one
                // is cut off at the content edge. The step of at least one pixel makes the loop
                // advance at any resolution.
                add(
                    [=](QPainter& painter) {
                        if (solid) {
                            painter.fillRect(QRectF(left, top, width, t), Qt::black);
                            return;
                        }
                        // Dashes of 1.2 mm with gaps of 0.8 mm.
                        for (double x = 0; x < width; x += std::max(2 * pxPerMm, 1.0))
                            painter.fillRect(QRectF(left + x, top, std::min(1.2 * pxPerMm, width - x), t), Qt::black);
                    },
                    y);
            } else if (const auto* band = std::get_if<ReceiptBand>(&line)) {
                const double p = 0.8 * m_pxPerMm;
                const double f = std::max(0.45 * w * m_pxPerMm, 1.0);
                const double inner = m_contentWidth - 2 * p;
                std::vector<Paragraph> texts {paragraph(band->oneLine(), ReceiptSize::large, true, inner, ReceiptAlign::center)};
                // If label and amount together need more than one line, they are laid out as
                // separate paragraphs, so the wrap cannot fall inside the amount while the label
                // still shares its line.
                if (band->amount && texts.front().lineCount > 1) {
                    texts = {paragraph(band->label, ReceiptSize::large, true, inner, ReceiptAlign::center),
                             paragraph(*band->amount, ReceiptSize::large, true, inner, ReceiptAlign::center)};
                }
                double textHeight = 0;
                for (const Paragraph& t : texts)
                    textHeight += t.height;
                const double boxTop = y + s / 2;
                const double boxHeight = textHeight + 2 * p;
                // A pen paints half its width on each side of the path. Moving the frame in by f /
                // 2 keeps its outer edge on the box.
                const QRectF frame(m_marginPx + f / 2, boxTop + f / 2, m_contentWidth - f, boxHeight - f);
                const QPointF origin(m_marginPx + p, boxTop + p);
                y += s / 2 + boxHeight + s / 2;
                add(
                    [texts, frame, origin, f](QPainter& painter) {
                        QPen pen(Qt::black, f);
                        pen.setJoinStyle(Qt::MiterJoin);
                        painter.setPen(pen);
                        painter.setBrush(Qt::NoBrush);
                        painter.drawRect(frame);
                        // A fresh copy for each call: the operation may run for several strips and
                        // must start from the same point each time.
                        QPointF at = origin;
                        for (const Paragraph& t : texts) {
                            t.draw(painter, at);
                            at.ry() += t.height;
                        }
                    },
                    y);
            } else if (const auto* gap = std::get_if<ReceiptGap>(&line)) {
                // A gap only moves `y`; it has no operation because blank paper is already white.
                y += gap->heightMm * m_pxPerMm;
            }
            previous = &line;
        }

        const int contentEnd = toRow(std::ceil(y));
        // Lets a page end right below the last line, so that the feed can be left to a page of its
        // own.
        cuts.push_back(contentEnd);
        // The paper runs on for 4 mm below the content even without a feed: content ending at row
        // 800 with 8 pixels per mm gives a height of 832.
        const double fullHeight = std::ceil(y + (4 + std::max(bottomFeedMm, 0.0)) * m_pxPerMm);
        // Written as a negated comparison so that NaN is refused as well.
        if (!(fullHeight <= kMaxReceiptRows))
            throw ReceiptRenderError("receipt is longer than any roll");
        picture.height = std::max(int(fullHeight), 1);
        cuts.push_back(picture.height);
        // Leaves strictly ascending rows between 1 and the height. Duplicates and rows that went
        // backwards are dropped, and since the height was pushed last and nothing can exceed it,
        // it ends the list.
        for (int cut : cuts) {
            cut = std::clamp(cut, 0, picture.height);
            if (cut < 1 || (!picture.breaks.empty() && cut <= picture.breaks.back()))
                continue;
            picture.breaks.push_back(cut);
        }
        picture.contentHeight = std::min(contentEnd, picture.height);
        return picture;
    }

    // Paints the rows from `top` up to `top + rows` of the picture. An operation that crosses a
    // border is replayed in both strips, each showing its own part.
    QImage record(const ReceiptPicture& picture, int top, int rows) const
    {
        // Opaque red, green, blue bytes with alpha 255: the byte order the thresholding reads, so
        // the strips need no conversion before printing.
        QImage image(m_widthPx, rows, kStripFormat);
        if (image.isNull())
            throw ReceiptRenderError("receipt image of " + std::to_string(m_widthPx) + " x " + std::to_string(rows) + " pixels could not be made");
        // Must match referenceDevice: font sizes are in points, so another resolution would paint
        // the text larger or smaller than it was measured.
        image.setDotsPerMeterX(kPointDotsPerMeter);
        image.setDotsPerMeterY(kPointDotsPerMeter);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // Operations use receipt coordinates; this shifts row `top` to the first row of the image.
        painter.translate(0, -top);
        for (const DrawOp& op : picture.ops) {
            // One row of tolerance: antialiased edges may spill into the neighbouring row.
            if (op.bottom >= top - 1 && op.top <= double(top) + rows + 1)
                op.draw(painter);
        }
        painter.end();
        return image;
    }

private:
    // Rules, bands and gaps have no indent and so count as not indented.
    static bool isIndented(const ReceiptLine& line)
    {
        if (const auto* text = std::get_if<ReceiptText>(&line))
            return text->indentMm > 0;
        if (const auto* row = std::get_if<ReceiptRow>(&line))
            return row->indentMm > 0;
        return false;
    }

    // Decides whether paper may be cut between two neighbouring lines. An item row followed by two
    // indented texts stays in one piece: the first follows a row, the second an indented text. An
    // indented line after a gap or after plain text can be cut off from it.
    static bool mayCutAbove(const ReceiptLine& line, const ReceiptLine* previous)
    {
        if (!previous)
            return false;
        // A rule always stays with the line that follows it.
        if (std::holds_alternative<ReceiptRule>(*previous))
            return false;
        if (const auto* text = std::get_if<ReceiptText>(&line); text && text->keepWithPrevious)
            return false;
        if (const auto* row = std::get_if<ReceiptRow>(&line); row && row->keepWithPrevious)
            return false;
        if (const auto* gap = std::get_if<ReceiptGap>(&line); gap && gap->keepWithPrevious)
            return false;
        // Detail lines stay with their item row and with each other.
        if (isIndented(line)
            && (std::holds_alternative<ReceiptRow>(*previous) || (std::holds_alternative<ReceiptText>(*previous) && isIndented(*previous))))
            return false;
        return true;
    }

    int m_widthPx;
    ReceiptPaper m_paper;
    bool m_dark;
    double m_pxPerMm;
    double m_pxPerPoint;
    int m_marginPx;
    int m_contentWidth;
};

} // namespace

// Each paragraph gets its family name here, which registers the faces before the first font is
// built. call_once makes later and concurrent calls skip the loading; a face that fails to load is
// logged, and the name is returned all the same.
QString receiptFontFamily()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* file : kFontFiles) {
            if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0)
                qCWarning(lcReceiptRender) << "receipt font could not be loaded from" << file;
        }
    });
    return kFontFamily;
}

int RenderedReceipt::height() const
{
    int total = 0;
    for (const QImage& strip : strips)
        total += strip.height();
    return total;
}

void RenderedReceipt::dispose()
{
    strips.clear();
    // clear() destroys the images; this asks the vector to give back its own storage too. height()
    // is 0 afterwards, while breaks and contentHeight keep their values.
    strips.shrink_to_fit();
}

// Makes one layout and paints it in steps of kReceiptStripRows: a height of 5000 becomes strips of
// 2048, 2048 and 904 rows.
RenderedReceipt renderReceiptBands(const ReceiptLines& lines, bool dark, int marginPx, ReceiptPaper paper, int widthPx, double dpi,
                                   double bottomFeedMm, double topFeedMm)
{
    const ReceiptPainter painter(widthPx, paper, dark, dpi, marginPx);
    const ReceiptPicture picture = painter.layoutPass(lines, bottomFeedMm, topFeedMm);
    RenderedReceipt result;
    // A failure part-way leaves nothing behind: the strips made so far go with `result`.
    for (int top = 0; top < picture.height; top += kReceiptStripRows)
        result.strips.push_back(painter.record(picture, top, std::min(picture.height - top, kReceiptStripRows)));
    result.breaks = picture.breaks;
    result.contentHeight = picture.contentHeight;
    return result;
}

QImage renderReceipt(const ReceiptLines& lines, bool dark, int marginPx, ReceiptPaper paper, int widthPx, double dpi)
{
    const ReceiptPainter painter(widthPx, paper, dark, dpi, marginPx);
    const ReceiptPicture picture = painter.layoutPass(lines, 0, 0);
    // The whole height goes into a single image, so kReceiptStripRows does not limit it. The 4 mm
    // that layoutPass adds below the content are included.
    return painter.record(picture, 0, picture.height);
}

// Takes the furthest cut that fits on each page. Height 1000, pages of 400 and breaks at 150, 380
// and 700 give pages of rows 0 to 380, 380 to 700 and 700 to 1000.
std::vector<ReceiptPage> receiptPages(int height, const std::vector<int>& breaks, int pageHeight, int contentHeight)
{
    std::vector<ReceiptPage> pages;
    if (height < 1)
        return pages;
    // Without a usable page height, or when everything fits, the receipt is a single page.
    if (pageHeight < 1 || pageHeight >= height)
        return {{0, height}};

    std::vector<int> cuts;
    // Cuts at the edges would make empty pages. The rest is sorted and freed of duplicates, so the
    // caller's order does not matter.
    for (int cut : breaks) {
        if (cut > 0 && cut < height)
            cuts.push_back(cut);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::size_t next = 0;
    int from = 0;
    while (from < height) {
        if (height - from <= pageHeight) {
            pages.push_back({from, height - from});
            break;
        }
        // Added in 64 bits, since a start row plus a large page height can pass the int range.
        const qint64 limit = qint64(from) + pageHeight;
        int end = -1;
        // Each match overwrites the one before, leaving the largest cut within the page. `next` is
        // never reset, because later pages start further down.
        while (next < cuts.size() && cuts[next] <= limit) {
            if (cuts[next] > from)
                end = cuts[next];
            ++next;
        }
        if (end < 0)
            end = int(limit); // no cut row in reach: a hard cut
        pages.push_back({from, end - from});
        from = end;
    }

    // A last page holding nothing but the bottom feed is folded into the page before it.
    if (pages.size() > 1 && pages.back().start >= contentHeight) {
        pages.pop_back();
        ReceiptPage& last = pages.back();
        // The page grows to its full height to take in what it can of the feed; rows beyond that
        // belong to no page. In the example above, a content height of 690 drops the third page
        // and makes the second one 400 rows long.
        last.rows = int(std::min<qint64>(height, qint64(last.start) + pageHeight) - last.start);
    }
    return pages;
}

namespace {
// The strip's pixels as RGBA without copying when they are laid out that way already; the
// image must outlive the result.
QByteArray rgbaView(const QImage& strip, QImage& converted)
{
    // Rows must also follow each other without padding, because the readers step through the bytes
    // as width × 4 per row.
    const bool direct = (strip.format() == QImage::Format_RGBX8888 || strip.format() == QImage::Format_RGBA8888)
                        && strip.bytesPerLine() == qsizetype(strip.width()) * 4;
    // `converted` shares or owns the pixels that the returned array merely points to, so the
    // caller has to keep it alive as long as the array.
    converted = direct ? strip : strip.convertToFormat(QImage::Format_RGBA8888);
    return QByteArray::fromRawData(reinterpret_cast<const char*>(converted.constBits()), converted.sizeInBytes());
}
} // namespace

QByteArray receiptStripRgba(const QImage& strip)
{
    QImage converted;
    QByteArray view = rgbaView(strip, converted);
    view.detach(); // a copy of its own, independent of the image
    return view;
}

// Each strip's rows follow those of the one before. This makes one continuous bitmap because the
// strips have the same width and therefore the same stride.
QByteArray receiptBitmap(const RenderedReceipt& receipt, int threshold)
{
    QByteArray bits;
    for (const QImage& strip : receipt.strips) {
        QImage converted;
        bits.append(monochromeDib(rgbaView(strip, converted), strip.width(), strip.height(), threshold));
    }
    return bits;
}

} // namespace printing
