/*
 * Shapes label text at one base size and keeps the results for reuse at other sizes. layoutText
 * evaluates a symbol's style into a memo on the symbol, whose key finds the laid-out text in a
 * cache; on a miss shape() lays out the fill and grows a halo from its glyphs. For names bent
 * along a line, clusters() splits a text into graphemes and glyphPainters makes a painter for
 * each. What the caches drop is parked in m_retired until disposeRetired is called.
 */
#include "map_tiles/labels/label_text.h"

#include "map_tiles/render/tile_rasterizer.h"
#include "map_tiles/style/conversions.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace maps {

namespace {

QString& fontFamilySetting()
{
    static QString family;
    return family;
}

// Kept apart from the family, so that an empty family set on purpose still counts as set.
bool& fontFamilySet()
{
    static bool set = false;
    return set;
}

// Expects lower-case names. The compound names come first because they contain "bold": "noto sans
// semibold" must give 600, not 700.
int weightOf(const QString& joined)
{
    if (joined.contains(QLatin1String("extrabold")) || joined.contains(QLatin1String("extra bold")))
        return 800;
    if (joined.contains(QLatin1String("semibold")) || joined.contains(QLatin1String("semi bold")))
        return 600;
    if (joined.contains(QLatin1String("bold")))
        return 700;
    if (joined.contains(QLatin1String("medium")))
        return 500;
    if (joined.contains(QLatin1String("light")))
        return 300;
    if (joined.contains(QLatin1String("thin")))
        return 200;
    return 400;
}

double clamp01(double value)
{
    // NaN would pass through std::clamp, so it becomes 0 here.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

QString keyNumber(double value)
{
    return numberText(value);
}

/// The coverage grown by a disc of `radius` pixels: each pixel takes the largest coverage within
/// the disc around it. Rows of the disc are spans of half-widths h; a running maximum over 2h + 1
/// pixels is made for every h from the one for h − 1 (shifted one pixel either way).
std::vector<quint8> dilated(const QImage& coverage, double radius)
{
    // Reads one byte per pixel, so the image must be in an 8-bit format such as Alpha8.
    const int w = coverage.width();
    const int h = coverage.height();
    const std::size_t n = std::size_t(w) * std::size_t(h);
    const int reach = int(std::round(radius));
    std::vector<int> halfWidth(std::size_t(2 * reach + 1));
    int widest = 0;
    for (int dy = -reach; dy <= reach; ++dy) {
        const double span = radius * radius - double(dy) * dy;
        // Half-width of the disc at row dy. For radius 2 the rows −2 to 2 get 0, 2, 2, 2, 0, as √3
        // rounds to 2.
        halfWidth[std::size_t(dy + reach)] = span > 0 ? int(std::round(std::sqrt(span))) : 0;
        widest = std::max(widest, halfWidth[std::size_t(dy + reach)]);
    }
    // One full copy of the image per half-width, so memory grows with the radius.
    std::vector<std::vector<quint8>> rows(std::size_t(widest + 1), std::vector<quint8>(n, 0));
    // Copied row by row because QImage may pad its scan lines, while these buffers are packed.
    for (int y = 0; y < h; ++y)
        std::memcpy(rows[0].data() + std::size_t(y) * std::size_t(w), coverage.constScanLine(y), std::size_t(w));
    for (int k = 1; k <= widest; ++k) {
        const std::vector<quint8>& previous = rows[std::size_t(k - 1)];
        std::vector<quint8>& next = rows[std::size_t(k)];
        for (int y = 0; y < h; ++y) {
            const quint8* in = previous.data() + std::size_t(y) * std::size_t(w);
            quint8* out = next.data() + std::size_t(y) * std::size_t(w);
            for (int x = 0; x < w; ++x) {
                // Pixels beyond the edge count as empty.
                const quint8 left = x > 0 ? in[x - 1] : 0;
                const quint8 right = x + 1 < w ? in[x + 1] : 0;
                // Each pass widens the reach by one pixel: rows[1] holds the maximum over 3
                // pixels, rows[2] over 5.
                out[x] = std::max({in[x], left, right});
            }
        }
    }
    std::vector<quint8> grown(n, 0);
    for (int y = 0; y < h; ++y) {
        quint8* out = grown.data() + std::size_t(y) * std::size_t(w);
        // Joins the spans of the disc's rows; those falling outside the image add nothing.
        for (int dy = -reach; dy <= reach; ++dy) {
            const int sy = y + dy;
            if (sy < 0 || sy >= h)
                continue;
            const quint8* in = rows[std::size_t(halfWidth[std::size_t(dy + reach)])].data() + std::size_t(sy) * std::size_t(w);
            for (int x = 0; x < w; ++x)
                out[x] = std::max(out[x], in[x]);
        }
    }
    return grown;
}

bool sameFonts(const QStringList& a, const QStringList& b)
{
    // Sizes are compared first, because this form of std::equal would read past a shorter second
    // list.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace

void setLabelFontFamily(const QString& family)
{
    // Applies to the whole process. The family is not part of the shaper's cache keys, so set it
    // before the first text is shaped.
    fontFamilySetting() = family;
    fontFamilySet() = true;
}

QString labelFontFamily()
{
    return fontFamilySetting();
}

void useNotoSansForLabels()
{
    // A default only: a family set earlier stays.
    if (!fontFamilySet())
        setLabelFontFamily(QStringLiteral("Noto Sans"));
}

double quantizedZoom(double zoom)
{
    // Steps of one eighth: 12.07 becomes 12.125. Nearby zooms thus share one evaluated style.
    return std::round(zoom * 8) / 8;
}

// The layer's font names choose only the weight and the slant; the family comes from the
// process-wide setting, or from Qt's default if that is empty.
LabelTextStyle labelTextStyle(const QStringList& fonts, const QColor& color, double letterSpacing)
{
    const QString joined = fonts.join(u' ').toLower();
    QFont font;
    const QString family = labelFontFamily();
    if (!family.isEmpty())
        font.setFamilies({family});
    font.setPixelSize(int(kLabelBaseSize));
    font.setWeight(QFont::Weight(weightOf(joined)));
    font.setItalic(joined.contains(QLatin1String("italic")));
    // Letter spacing is given in multiples of the text size, so it is scaled to the base size
    // here.
    if (letterSpacing != 0 && std::isfinite(letterSpacing))
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing * kLabelBaseSize);
    // Shaped once and scaled when drawn: outlines without hinting scale evenly.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return {font, color};
}

// ---- painters ----

LabelTextPainter::~LabelTextPainter() = default;

// Lays the text out in centred lines whose top left corner is the origin. A width that is not
// finite means no wrapping, and text beyond maxLines is left out.
std::shared_ptr<const LabelTextPainter> LabelTextPainter::layOut(const QString& text, const LabelTextStyle& style, double maxWidth, int maxLines)
{
    std::shared_ptr<LabelTextPainter> painter(new LabelTextPainter());
    painter->m_color = style.color;
    QString shown = text;
    // QTextLayout does not break at '\n', but it does at the line separator character.
    shown.replace(u'\n', QChar::LineSeparator);
    painter->m_layout = std::make_unique<QTextLayout>(shown, style.font);
    QTextLayout& layout = *painter->m_layout;
    const bool unlimited = !std::isfinite(maxWidth);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    option.setWrapMode(unlimited ? QTextOption::NoWrap : QTextOption::WordWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    std::vector<QTextLine> lines;
    layout.beginLayout();
    while (int(lines.size()) < std::max(1, maxLines)) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Without a limit the line still needs some width, so it gets one far beyond any label.
        line.setLineWidth(unlimited ? 1e7 : std::max(1.0, maxWidth));
        lines.push_back(line);
    }
    layout.endLayout();

    double width = 0;
    for (const QTextLine& line : lines)
        width = std::max(width, line.naturalTextWidth());
    const double lineHeight = kLabelBaseSize * kLabelLineHeight;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QTextLine& line = lines[i];
        const double ascent = line.ascent();
        const double descent = line.descent();
        // The line box is 1.15 sizes high, its extra or missing space shared by ascent and descent.
        const double baseline = ascent + descent > 0 ? lineHeight * ascent / (ascent + descent) : lineHeight * 0.8;
        // Centres the line within the widest one: 60 wide in 100 starts at 20. The position is the
        // line's top, so the ascent is taken off the baseline.
        line.setPosition(QPointF((width - line.naturalTextWidth()) / 2, double(i) * lineHeight + baseline - ascent));
    }
    painter->m_lines = int(lines.size());
    painter->m_size = QSizeF(width, double(lines.size()) * lineHeight);
    // Fetched after the lines have their positions, since the runs carry them.
    const QList<QGlyphRun> runs = layout.glyphRuns();
    painter->m_runs.assign(runs.begin(), runs.end());
    return painter;
}

// Returns a painter holding an image of the glyphs widened by half the stroke width on every side.
// It keeps the size of the fill, so both are painted at the same top left corner.
std::shared_ptr<const LabelTextPainter> LabelTextPainter::stroked(const QColor& color, double width) const
{
    std::shared_ptr<LabelTextPainter> halo(new LabelTextPainter());
    halo->m_color = color;
    halo->m_size = m_size;
    halo->m_lines = m_lines;
    // Set before the early return, so a halo with nothing to show paints nothing.
    halo->m_stroke = true;
    if (m_runs.empty() || m_size.isEmpty() || !(width > 0))
        return halo;

    // The glyphs' coverage, oversampled, with room for the halo around it.
    const double k = kHaloOversample;
    // Half the width lies outside the outline, measured in oversampled pixels.
    const double radius = width / 2 * k;
    // Room for the halo, plus one pixel for rounding and smooth edges.
    const int margin = int(std::ceil(radius)) + 1;
    const int w = int(std::ceil(m_size.width() * k)) + 2 * margin;
    const int h = int(std::ceil(m_size.height() * k)) + 2 * margin;
    QImage coverage(w, h, QImage::Format_Alpha8);
    // A new QImage holds undefined pixels.
    coverage.fill(0);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&coverage);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.translate(margin, margin);
        p.scale(k, k);
        p.setPen(Qt::black);
        for (const QGlyphRun& run : m_runs)
            p.drawGlyphRun(QPointF(0, 0), run);
    }
    const std::vector<quint8> grown = dilated(coverage, radius);

    // Coloured and premultiplied.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    const QRgb c = color.rgba();
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const quint8* a = grown.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            // Alpha 128 at coverage 128 gives 64, and the colours are scaled by the same 64: a
            // premultiplied channel must not exceed its alpha.
            const int alpha = qAlpha(c) * a[x] / 255;
            line[x] = qRgba(qRed(c) * alpha / 255, qGreen(c) * alpha / 255, qBlue(c) * alpha / 255, alpha);
        }
    }
    halo->m_halo = std::move(image);
    // Back in layout units, starting one margin left of and above the text, so the glyphs in the
    // image fall on those of the fill.
    halo->m_haloRect = QRectF(-margin / k, -margin / k, w / k, h / k);
    return halo;
}

void LabelTextPainter::paint(QPainter& painter, const QPointF& topLeft) const
{
    if (m_stroke) {
        if (!m_halo.isNull())
            painter.drawImage(m_haloRect.translated(topLeft), m_halo);
        return;
    }
    painter.setPen(m_color);
    for (const QGlyphRun& run : m_runs)
        painter.drawGlyphRun(topLeft, run);
}

// The horizontal reach of the characters from `from` up to but not including `to`, joined over all
// lines they touch. Halos have no layout and give nothing, as does an empty range.
std::optional<std::pair<double, double>> LabelTextPainter::extentOf(int from, int to) const
{
    if (!m_layout)
        return std::nullopt;
    std::optional<std::pair<double, double>> extent;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        const int start = std::max(from, line.textStart());
        const int end = std::min(to, line.textStart() + line.textLength());
        if (start >= end)
            continue;
        const double a = line.cursorToX(start);
        const double b = line.cursorToX(end);
        // In right-to-left text the end lies left of the start, so the two are sorted.
        const double left = std::min(a, b);
        const double right = std::max(a, b);
        if (!extent)
            extent = std::make_pair(left, right);
        else
            extent = std::make_pair(std::min(extent->first, left), std::max(extent->second, right));
    }
    return extent;
}

const std::vector<LabelCluster>& LaidOutText::clusters() const
{
    // Worked out on the first call and kept, so later calls cost nothing.
    if (m_clusters)
        return *m_clusters;
    std::vector<LabelCluster> out;
    if (fill) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        int start = 0;
        // Stops at the end of the text, where the finder returns −1.
        for (int end = finder.toNextBoundary(); end != -1 && end > start; start = end, end = finder.toNextBoundary()) {
            const QString grapheme = text.mid(start, end - start);
            // Blanks get no cluster, but their space remains, since the positions of the others
            // are measured in the whole line.
            if (std::all_of(grapheme.begin(), grapheme.end(), [](QChar c) { return c.isSpace(); }))
                continue;
            const auto extent = fill->extentOf(start, end);
            if (!extent)
                continue;
            // Stores the centre and the width: a grapheme reaching from 10 to 18 has centre 14 and
            // width 8.
            out.push_back({grapheme, (extent->first + extent->second) / 2, extent->second - extent->first});
        }
    }
    m_clusters = std::move(out);
    return *m_clusters;
}

// ---- the shaper ----

LabelTextShaper::LabelTextShaper() = default;

LabelTextShaper::~LabelTextShaper()
{
    dispose();
}

// Made on first use. The callback moves dropped texts to m_retired, so they outlive the moment of
// eviction; it captures `this`, so the shaper must stay at its address while the cache exists.
LruCache<QString, LaidOutTextPtr>& LabelTextShaper::textCache()
{
    if (!m_textCache) {
        m_textCache = std::make_unique<LruCache<QString, LaidOutTextPtr>>(
            kTextCacheEntries, nullptr, std::nullopt, [this](const QString&, const LaidOutTextPtr& text) { m_retired.push_back(text); });
    }
    return *m_textCache;
}

// Works like textCache(), with single graphemes and a limit of its own; both share m_retired.
LruCache<QString, GlyphTextPtr>& LabelTextShaper::glyphCache()
{
    if (!m_glyphCache) {
        m_glyphCache = std::make_unique<LruCache<QString, GlyphTextPtr>>(
            kGlyphCacheEntries, nullptr, std::nullopt, [this](const QString&, const GlyphTextPtr& glyph) { m_retired.push_back(glyph); });
    }
    return *m_glyphCache;
}

// Expects a size of at least 1, as it divides by it; both callers clamp to 1 to 96. The result is
// in base-size units, and the caller scales it when drawing.
LaidOutTextPtr LabelTextShaper::layoutText(const SymbolInstance& instance, const SymbolThemeLayer& layer, const EvalContext& context, double size)
{
    SymbolMemo& memo = memoOf(instance);
    // At an unchanged zoom no style expression is evaluated, which makes this the usual path for a
    // still map.
    if (memo.style && memo.style->zoom == context.zoom())
        return cachedOrShaped(instance, *memo.style);

    const double opacity = clamp01(layer.textOpacity.eval(context));
    // Opacity is rounded to 32nds, so a gradual change with zoom yields few distinct texts: 0.51
    // becomes 0.5.
    const double factor = std::round(opacity * 32) / 32;
    const QColor color = withOpacity(layer.textColor.eval(context), factor);
    const QColor haloColor = withOpacity(layer.textHaloColor.eval(context), factor);
    double haloWidth = layer.textHaloWidth.eval(context);
    haloWidth = std::isnan(haloWidth) ? 0 : std::clamp(haloWidth, 0.0, 8.0);
    // The halo is stored relative to the text size, in whole steps: width 1.5 at size 12 is 0.125,
    // or 16 steps. Sizes with the same ratio share one text.
    const int haloSteps = haloColor.alpha() > 0 ? int(std::lround(haloWidth / size * 128)) : 0;
    const quint32 colorArgb = color.rgba();
    // Without a halo its colour is set to 0, so that an unseen difference does not make a second
    // cache entry.
    const quint32 haloArgb = haloSteps != 0 ? haloColor.rgba() : 0;
    const QStringList fonts = layer.textFont.eval(context);
    const double letterSpacing = layer.textLetterSpacing.eval(context);
    const double maxWidth = layer.textMaxWidth.eval(context);

    if (memo.style && memo.style->colorArgb == colorArgb && memo.style->haloArgb == haloArgb && memo.style->haloSteps == haloSteps
        && memo.style->letterSpacing == letterSpacing && memo.style->maxWidth == maxWidth && sameFonts(memo.style->fonts, fonts)) {
        // The zoom changed but the look did not: noting the new zoom saves building the keys
        // again.
        memo.style->zoom = context.zoom();
        return cachedOrShaped(instance, *memo.style);
    }
    TextStyleMemo style;
    style.colorArgb = colorArgb;
    style.haloArgb = haloArgb;
    style.haloSteps = haloSteps;
    style.fonts = fonts;
    style.letterSpacing = letterSpacing;
    style.maxWidth = maxWidth;
    // Holds what one glyph's look depends on. Text and width are left out, so glyphPainters can
    // share graphemes between labels.
    style.styleKey = QStringList {QString::number(colorArgb), QString::number(haloArgb), QString::number(haloSteps), fonts.join(u','),
                                  keyNumber(letterSpacing)}
                         .join(u'|');
    // Adds what shapes the whole label; `alongLine` belongs here because it switches wrapping off.
    style.textKey = QStringList {instance.text, style.styleKey, keyNumber(maxWidth),
                                 instance.alongLine ? QStringLiteral("true") : QStringLiteral("false")}
                        .join(u'|');
    style.zoom = context.zoom();
    memo.style = std::move(style);
    return cachedOrShaped(instance, *memo.style);
}

// After an eviction the text is shaped again from the memo, without evaluating the style.
LaidOutTextPtr LabelTextShaper::cachedOrShaped(const SymbolInstance& instance, const TextStyleMemo& memo)
{
    if (auto cached = textCache().get(memo.textKey))
        return *cached;
    return shape(instance, memo);
}

LaidOutTextPtr LabelTextShaper::shape(const SymbolInstance& instance, const TextStyleMemo& memo)
{
    // Names along a line stay on one unbroken line. Other labels wrap at a width given in
    // multiples of the text size, but not below 32 units, and get up to 4 lines.
    const double maxWidth = instance.alongLine ? std::numeric_limits<double>::infinity() : std::max(memo.maxWidth * kLabelBaseSize, 32.0);
    auto text = std::make_shared<LaidOutText>();
    text->text = instance.text;
    text->fillStyle = labelTextStyle(memo.fonts, QColor::fromRgba(memo.colorArgb), memo.letterSpacing);
    text->fill = LabelTextPainter::layOut(instance.text, text->fillStyle, maxWidth, instance.alongLine ? 1 : 4);
    if (memo.haloSteps >= 1) {
        // Turns the steps into a stroke width at the base size: 16 steps give 4.
        text->haloStyle = std::make_pair(QColor::fromRgba(memo.haloArgb), memo.haloSteps / 4.0);
        text->halo = text->fill->stroked(text->haloStyle->first, text->haloStyle->second);
    }
    // The halo's overhang is not counted, so collision boxes follow the fill.
    text->size = text->fill->size();
    text->styleKey = memo.styleKey;
    LaidOutTextPtr shared = text;
    textCache().put(memo.textKey, shared);
    return shared;
}

GlyphTextPtr LabelTextShaper::glyphPainters(const QString& grapheme, const LaidOutText& text)
{
    // The style key comes first, so the same letter in another colour, weight or halo is a
    // separate entry.
    const QString key = text.styleKey + u'#' + grapheme;
    if (auto cached = glyphCache().get(key))
        return *cached;
    auto glyph = std::make_shared<GlyphText>();
    glyph->fill = LabelTextPainter::layOut(grapheme, text.fillStyle, std::numeric_limits<double>::infinity(), 1);
    if (text.haloStyle)
        glyph->halo = glyph->fill->stroked(text.haloStyle->first, text.haloStyle->second);
    GlyphTextPtr shared = glyph;
    glyphCache().put(key, shared);
    return shared;
}

// Shapes texts ahead of painting and returns where to go on: a run from 40 that stops before 57
// returns 57, and a finished run returns the count.
int LabelTextShaper::prewarm(const SymbolList& instances, int start, const std::function<bool()>& shouldStop, double zoom)
{
    const double zoomQ = quantizedZoom(zoom);
    const int count = int(instances.size());
    for (int i = std::max(0, start); i < count; ++i) {
        // The first item is done before asking, so with a start of 0 or more each call makes
        // progress even when the time is already up.
        if (i > start && shouldStop && shouldStop())
            return i;
        const SymbolInstance& instance = *instances[std::size_t(i)];
        if (instance.text.isEmpty() || !instance.layer)
            continue;
        const SymbolThemeLayer& layer = *instance.layer;
        // Uses the same stepped zoom, opacity check and size clamp as painting, so the texts are
        // found under the same keys later.
        const EvalContext context(zoomQ, *instance.properties, instance.geometryType, instance.featureId);
        if (!(layer.textOpacity.eval(context) > 0))
            continue;
        const double size = layer.textSize.eval(context);
        if (!(size >= 1))
            continue;
        const LaidOutTextPtr text = layoutText(instance, layer, context, std::clamp(size, 1.0, 96.0));
        // Single graphemes are needed only for names that may be bent along their path.
        if (instance.alongLine && instance.path && memoOf(instance).curveSafe) {
            for (const LabelCluster& cluster : text->clusters())
                (void)glyphPainters(cluster.grapheme, *text);
        }
    }
    return count;
}

void LabelTextShaper::disposeRetired()
{
    std::vector<std::shared_ptr<const void>> retired;
    // Swapped out first, so m_retired is already empty and usable while the old texts are
    // destroyed.
    retired.swap(m_retired);
    retired.clear();
}

void LabelTextShaper::dispose()
{
    if (m_textCache)
        m_textCache->clear();
    if (m_glyphCache)
        m_glyphCache->clear();
    // Comes last, so that entries the caches hand over while being cleared are released as well.
    disposeRetired();
}

} // namespace maps
