#pragma once

// Label text shaping. A candidate's text is laid out with the toolkit's text layout in the style
// its layer gives it ("text-font" selects only weight and slant; the family is the process-wide
// label font), always at a base size of 16 pixels, and scaled when drawn. Laid-out texts and the
// painters of single graphemes (for labels bent along lines) live in two least-recently-used
// caches, so a label is shaped once and reused across frames, tiles and zoom levels. Evicted
// painters are kept until the start of the next frame, so that a frame never loses what it drew.

#include "map_tiles/cache/lru_cache.h"
#include "map_tiles/labels/symbol_memo.h"
#include "map_tiles/render/symbol_instance.h"
#include "map_tiles/style/eval_context.h"
#include "map_tiles/style/theme.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextLayout;

namespace maps {

/// The process-wide family of label text; empty (the default) selects the toolkit's default family.
void setLabelFontFamily(const QString& family);
[[nodiscard]] QString labelFontFamily();
/// Makes Noto Sans the label font, unless a family was set before.
void useNotoSansForLabels();

/// Base size of shaped label text, pixels.
inline constexpr double kLabelBaseSize = 16;
/// Line height of label text, in base sizes.
inline constexpr double kLabelLineHeight = 1.15;

struct LabelTextStyle {
    QFont font;
    QColor color;
};

/// The label text style of an evaluated "text-font" list: weight and slant from the names, the
/// base size, letter spacing in ems, the colour and the label font family.
[[nodiscard]] LabelTextStyle labelTextStyle(const QStringList& fonts, const QColor& color, double letterSpacing);

/// One laid-out text in one style: the glyphs to fill, or for a halo their outlines stroked,
/// kept as an image: filling stroked outlines costs about a millisecond per label and frame, while
/// the image is made once (by dilating the glyphs' coverage) and drawn in a few microseconds.
class LabelTextPainter final {
public:
    /// Lays `text` out left to right with centred lines, each at most `maxWidth` base pixels wide
    /// (infinite: no wrapping), and keeps at most `maxLines` lines.
    [[nodiscard]] static std::shared_ptr<const LabelTextPainter> layOut(const QString& text, const LabelTextStyle& style, double maxWidth,
                                                                        int maxLines);
    /// Halo images hold this many pixels per base pixel (a label is usually drawn at 0.7 to 1.5
    /// device pixels per base pixel; a halo is soft, and the text cache holds up to 2,500 of them).
    static constexpr double kHaloOversample = 1;

    /// The halo of this text: its glyph outlines stroked `width` base pixels wide with round joins.
    [[nodiscard]] std::shared_ptr<const LabelTextPainter> stroked(const QColor& color, double width) const;

    ~LabelTextPainter();

    [[nodiscard]] QSizeF size() const { return m_size; }
    [[nodiscard]] int lineCount() const { return m_lines; }
    [[nodiscard]] bool isStroke() const { return m_stroke; }
    [[nodiscard]] const QColor& color() const { return m_color; }
    [[nodiscard]] const std::vector<QGlyphRun>& glyphRuns() const { return m_runs; }
    /// Paints with the text's top left at `topLeft`.
    void paint(QPainter& painter, const QPointF& topLeft) const;
    /// The smallest left and largest right of the boxes of the text range [from, to); none when
    /// the range shows nothing.
    [[nodiscard]] std::optional<std::pair<double, double>> extentOf(int from, int to) const;

private:
    LabelTextPainter() = default;

    std::unique_ptr<QTextLayout> m_layout;
    std::vector<QGlyphRun> m_runs;
    /// A halo's pixels and where they lie in base pixels from the text's top left.
    QImage m_halo;
    QRectF m_haloRect;
    QColor m_color;
    QSizeF m_size;
    int m_lines = 0;
    bool m_stroke = false;
};

using TextPainterPtr = std::shared_ptr<const LabelTextPainter>;

/// One grapheme cluster of a laid-out text: its text, its centre and its width in base pixels.
struct LabelCluster {
    QString grapheme;
    double centerX = 0;
    double width = 0;
};

/// A candidate's text laid out: the fill painter and, with a halo, the halo painter.
class LaidOutText final {
public:
    QString text;
    TextPainterPtr fill;
    TextPainterPtr halo;
    /// Of the fill layout, base pixels.
    QSizeF size;
    QString styleKey;
    LabelTextStyle fillStyle;
    /// The halo's colour and stroke width (base pixels); none without halo.
    std::optional<std::pair<QColor, double>> haloStyle;

    /// The text's grapheme clusters that show something, white space left out; computed once.
    [[nodiscard]] const std::vector<LabelCluster>& clusters() const;

private:
    mutable std::optional<std::vector<LabelCluster>> m_clusters;
};

using LaidOutTextPtr = std::shared_ptr<const LaidOutText>;

/// The painters of one grapheme in one style.
struct GlyphText {
    TextPainterPtr fill;
    TextPainterPtr halo;
};

using GlyphTextPtr = std::shared_ptr<const GlyphText>;

/// Shapes candidates' texts and keeps them.
class LabelTextShaper final {
public:
    static constexpr int kTextCacheEntries = 2500;
    static constexpr int kGlyphCacheEntries = 4000;

    LabelTextShaper();
    ~LabelTextShaper();
    LabelTextShaper(const LabelTextShaper&) = delete;
    LabelTextShaper& operator=(const LabelTextShaper&) = delete;

    /// The laid-out text of a candidate; `context` is the candidate's at the frame's eighth-quantised
    /// zoom, `size` the evaluated "text-size" clamped to 1..96.
    [[nodiscard]] LaidOutTextPtr layoutText(const SymbolInstance& instance, const SymbolThemeLayer& layer, const EvalContext& context, double size);
    /// The cached painters of one grapheme in the text's style.
    [[nodiscard]] GlyphTextPtr glyphPainters(const QString& grapheme, const LaidOutText& text);
    /// Shapes candidates from `start` on; before each one after the first asks `shouldStop` and,
    /// when it says so, answers that candidate's index; else the list's length.
    int prewarm(const SymbolList& instances, int start, const std::function<bool()>& shouldStop, double zoom);
    /// Releases the painters evicted since the last call.
    void disposeRetired();
    /// Empties both caches and releases everything.
    void dispose();

    [[nodiscard]] int textCacheSize() const { return m_textCache ? m_textCache->size() : 0; }
    [[nodiscard]] int glyphCacheSize() const { return m_glyphCache ? m_glyphCache->size() : 0; }
    [[nodiscard]] std::size_t retiredCount() const { return m_retired.size(); }

private:
    LaidOutTextPtr cachedOrShaped(const SymbolInstance& instance, const TextStyleMemo& memo);
    LaidOutTextPtr shape(const SymbolInstance& instance, const TextStyleMemo& memo);
    LruCache<QString, LaidOutTextPtr>& textCache();
    LruCache<QString, GlyphTextPtr>& glyphCache();

    std::unique_ptr<LruCache<QString, LaidOutTextPtr>> m_textCache;
    std::unique_ptr<LruCache<QString, GlyphTextPtr>> m_glyphCache;
    std::vector<std::shared_ptr<const void>> m_retired;
};

/// `zoom` to the nearest eighth.
[[nodiscard]] double quantizedZoom(double zoom);

} // namespace maps
