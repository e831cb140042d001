/*
 * Paints the small update widgets by hand and formats the time of a check. The glyph, tile, bar
 * and version chip each keep their state in a field; their setters ignore an unchanged value and
 * otherwise schedule a repaint, which draws from that field and the theme. The glyph and the tile
 * share one icon helper. `UpdateProgress` paints nothing itself: it swaps its bar and loader and
 * hands the fraction on to the bar.
 */
#include "features/updates/update_parts.h"

#include "base/day_input.h"
#include "ui/icons.h"
#include "ui/loader.h"
#include "ui/status.h"
#include "ui/theme.h"

#include <QHBoxLayout>

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

#include <algorithm>

namespace features::updates {

namespace {

constexpr double kGrid = 24.0;

/// The update icon in `box`: an arrow down into a tray, drawn on the kit's 24-unit grid.
void paintUpdateIcon(QPainter& painter, const QRectF& box, const QColor& colour)
{
    // The painter belongs to the caller, so its state is saved before it is moved and scaled;
    // without the restore, anything drawn afterwards would be shifted and resized.
    painter.save();
    painter.translate(box.topLeft());
    // The scale comes from the width alone, so the box should be square. A 48-pixel box gives a
    // unit of 2: the point (12, 4) lands 24 right and 8 down from the corner, and the pen becomes
    // 4 pixels wide.
    const double unit = box.width() / kGrid;
    painter.scale(unit, unit);
    QPen pen(colour, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(12, 4), QPointF(12, 14.5));
    painter.drawPolyline(QPolygonF({QPointF(7.5, 10), QPointF(12, 14.5), QPointF(16.5, 10)}));
    painter.drawPolyline(QPolygonF({QPointF(4.5, 14), QPointF(4.5, 19.5), QPointF(19.5, 19.5), QPointF(19.5, 14)}));
    painter.restore();
}

} // namespace

// ----- the icon and its tile ----------------------------------------------------------------------

UpdateGlyph::UpdateGlyph(int size, const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_colour(colour)
{
    setFixedSize(size, size);
    // Mouse events pass through to what lies beneath, so an icon placed on a clickable widget
    // doesn't swallow its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UpdateGlyph::setColour(const QColor& colour)
{
    if (m_colour == colour)
        return;
    m_colour = colour;
    update();
}

void UpdateGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintUpdateIcon(painter, QRectF(rect()), m_colour);
}

UpdateTile::UpdateTile(int size, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
}

void UpdateTile::setLook(Look look)
{
    if (m_look == look)
        return;
    m_look = look;
    update();
}

void UpdateTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::ToneColours failedColours = ui::toneColours(ui::StatusTone::danger);
    const bool failed = m_look == Look::failed;
    const QColor background = failed ? failedColours.background : ui::palette::brandTint;
    const QColor foreground = failed ? failedColours.foreground : ui::palette::brand;
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(rect(), ui::currentTheme().radius + 2, ui::currentTheme().radius + 2);
    // The icon takes 55% of the width and is centred: a 40-pixel tile gets a 22-pixel icon with 9
    // pixels on each side.
    const double icon = width() * 0.55;
    const QRectF box((width() - icon) / 2, (height() - icon) / 2, icon, icon);
    if (m_look == Look::update) {
        paintUpdateIcon(painter, box, foreground);
        return;
    }
    ui::paintIcon(painter, failed ? ui::Icon::error : ui::Icon::checkCircle, box, foreground);
}

// ----- progress ------------------------------------------------------------------------------------

UpdateBar::UpdateBar(int width, int height, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("update-progress-bar"));
    // A width of zero or less fixes only the height and leaves the width to the layout.
    if (width > 0)
        setFixedSize(width, height);
    else
        setFixedHeight(height);
    setAccessibleName(QStringLiteral("İndirme ilerlemesi"));
}

void UpdateBar::setFraction(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    // `qFuzzyCompare` compares relative to the size of the values and doesn't work against zero,
    // so both sides are moved up by one.
    if (qFuzzyCompare(m_fraction + 1, fraction + 1))
        return;
    m_fraction = fraction;
    update();
}

void UpdateBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = height() / 2.0;
    painter.setBrush(ui::palette::hairline);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    // Zero has to stop here, because the minimum width below would still draw a dot.
    if (m_fraction <= 0)
        return;
    painter.setBrush(ui::palette::brand);
    // The fill is at least as wide as it is high, so its round ends keep their shape. In a bar of
    // 180 by 3, a fraction of 0.01 would be 1.8 wide and is drawn 3 wide.
    painter.drawRoundedRect(QRectF(0, 0, std::max<double>(height(), width() * m_fraction), height()), radius, radius);
}

UpdateProgress::UpdateProgress(int barWidth, int barHeight, int markSize, QWidget* parent)
    : QWidget(parent)
    , m_bar(new UpdateBar(barWidth, barHeight, this))
    , m_mark(new ui::VelmoraLoader(markSize, this, QStringLiteral("Yükleniyor")))
{
    setObjectName(QStringLiteral("update-progress"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // A bar of fixed width leaves the spare room to the trailing stretch; a bar without one takes
    // that room itself.
    row->addWidget(m_bar, barWidth > 0 ? 0 : 1, Qt::AlignVCenter);
    row->addWidget(m_mark, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addStretch(barWidth > 0 ? 1 : 0);
    // Until a first fraction arrives the progress is unknown, so the loader shows.
    setFraction(std::nullopt);
}

void UpdateProgress::setFraction(std::optional<double> fraction)
{
    m_bar->setVisible(fraction.has_value());
    m_mark->setVisible(!fraction.has_value());
    if (fraction)
        m_bar->setFraction(*fraction);
}

// ----- chips -----------------------------------------------------------------------------------------

VersionChip::VersionChip(bool offered, QWidget* parent)
    : QWidget(parent)
    , m_offered(offered)
{
    setObjectName(offered ? QStringLiteral("update-version-offered") : QStringLiteral("update-version-installed"));
    setFont(ui::appFont(13, QFont::Bold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VersionChip::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size hint follows the text and the size policy is fixed, so the layout must be told to
    // ask again; otherwise a longer version would be cut off at the old width.
    updateGeometry();
    update();
}

QSize VersionChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Leaves 12 pixels at each side of the text and 6 above and below.
    return {metrics.horizontalAdvance(m_text) + 24, metrics.height() + 12};
}

void VersionChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border is centred on the outline, so half a pixel of inset keeps the one-pixel line
    // inside the widget and sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor border = m_offered ? ui::palette::withAlpha(ui::palette::brand, 0.25) : ui::palette::hairline;
    painter.setPen(QPen(border, 1));
    painter.setBrush(m_offered ? ui::palette::brandTint : ui::palette::hover);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(m_offered ? ui::palette::brand : ui::palette::muted);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

// The instant is converted before formatting, so its own zone doesn't matter: 09:07 UTC on 5 March
// reads "5 Mart 12:07".
QString updateCheckedLabel(const QDateTime& instant)
{
    static const QString pattern = QStringLiteral("d MMMM HH:mm");
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(instant.toTimeZone(core::istanbulZone()), pattern);
}

} // namespace features::updates
