#pragma once

// The drawing of a floor plan's tables (body and chairs) and floor items (walls, bar, cashier,
// door, window, kitchen, WC, plant, pillar, free text), shared by the table plan and the floor
// layout editor. Drawing works in pixel space: a caller places each box at `floorPixelRect` of
// its `FloorBox` (floor_geometry.h), the box's rotated bounds scaled and moved into its
// viewport, and the painters draw the turned shape about that rectangle's centre. Every length is
// canvas units times `scale` (pixels per canvas unit), so drawings follow the zoom.
//
// The painters are plain functions of a QPainter so that a canvas can draw a whole floor in one
// paint event; `FloorTableShape` caches a table's body outline and chair rectangles in pixels and
// answers the tap outline, so a canvas keeps one per table and rebuilds it only when the table,
// its chairs or the scale change.

#include "pos/models/floor_geometry.h"
#include "ui/icons.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <utility>

class QPainter;

namespace pos::kit {

/// The colours of the floor (state colours of tables are the table plan's to choose).
namespace floorColours {
inline const QColor floor {Qt::white};
inline const QColor floorFrame {0xF8, 0xFA, 0xF9};
inline const QColor floorBorder {0xE3, 0xE8, 0xE5};
inline const QColor wall {0x4A, 0x55, 0x51};
inline const QColor counterFill {0xEE, 0xF1, 0xEF};
inline const QColor counterLine {0xD5, 0xDC, 0xD8};
inline const QColor cashierFill {0xE3, 0xEE, 0xF8};
inline const QColor glass {0xDD, 0xEC, 0xF7};
inline const QColor glassLine {0x9A, 0xA8, 0xA3};
inline const QColor plantFill {0xE3, 0xF2, 0xE1};
inline const QColor plantLine {0x4E, 0x9A, 0x57};
inline const QColor pillar {0xA9, 0xB3, 0xAF};
inline const QColor pillarLine {0x4A, 0x55, 0x51};
inline const QColor decorInk {0x2B, 0x36, 0x32};
inline const QColor decorMuted {0x6F, 0x7D, 0x78};
inline const QColor faintLine {0xCB, 0xD5, 0xD0};
} // namespace floorColours

/// The colours of one drawn table.
struct FloorTableStyle {
    QColor fill;
    QColor border;
    QColor chair;
    double borderWidth = 1;
    friend bool operator==(const FloorTableStyle&, const FloorTableStyle&) = default;
};

/// The default corner radius of a drawn table: min(width, height) · 0.14, at most 12.
[[nodiscard]] double floorDefaultRadius(double width, double height);

/// A closed outline of `width` × `height` pixels (an oval for round tables, else a rounded
/// rectangle of `radius`, the default radius when none), turned by `degrees` and centred on the
/// centre of `rect` (only the centre of `rect` is used).
[[nodiscard]] QPainterPath floorShapePath(const QRectF& rect, PosTableShape shape, qint64 degrees, double width, double height,
                                          std::optional<double> radius = std::nullopt);

/// The box in which a table's label is shown (pixels): the table's pixel size less 4 (0.74 of it
/// for round tables), sides swapped at 90°/270°; a square of min / √2 (· 0.95 round) otherwise.
[[nodiscard]] QSizeF floorTableContentSize(PosTableShape shape, double w, double h, qint64 rotation, double scale);

/// A table prepared for drawing at one scale: its outline and chair rectangles in pixels,
/// relative to the centre of the rectangle it is placed in.
class FloorTableShape {
public:
    FloorTableShape() = default;
    FloorTableShape(const PosTable& table, QList<FloorChair> chairs, double scale);

    /// Paints chairs, then the body (filled, then stroked), about the centre of `rect`.
    void paint(QPainter& painter, const QRectF& rect, const FloorTableStyle& style) const;
    /// The body outline about the centre of `rect`, grown by `margin` pixels on every side.
    [[nodiscard]] QPainterPath outline(const QRectF& rect, double margin = 0) const;
    /// Whether a tap at `point` lands on the table: inside `rect` and inside the outline grown
    /// by `margin` (chairs outside the body take no taps).
    [[nodiscard]] bool hits(const QRectF& rect, QPointF point, double margin) const;
    [[nodiscard]] bool sameAs(const PosTable& table, const QList<FloorChair>& chairs, double scale) const;
    [[nodiscard]] double pixelWidth() const { return m_width; }
    [[nodiscard]] double pixelHeight() const { return m_height; }

private:
    PosTableShape m_shape = PosTableShape::square;
    qint64 m_rotation = 0;
    qint64 m_seats = 0;
    double m_scale = 0;
    double m_width = 0;
    double m_height = 0;
    double m_tableW = 0;
    double m_tableH = 0;
    QList<FloorChair> m_chairs;
    QPainterPath m_body; // about (0, 0), turned
    QList<QPainterPath> m_chairPaths; // about (0, 0), turned
};

/// Paints one table (chairs beneath the body) about the centre of `rect` (convenience for one-off
/// drawing; canvases keep a `FloorTableShape`).
void paintFloorTable(QPainter& painter, const QRectF& rect, const PosTable& table, const QList<FloorChair>& chairs, double scale,
                     const FloorTableStyle& style);

/// The item's trimmed label when not empty, else "Bar", "Kasa", "Mutfak", "WC" for those kinds.
[[nodiscard]] std::optional<QString> floorItemText(const PosFloorItem& item);
/// The accessible name of an item: its kind's label, followed by ": " and its text when it has
/// one that differs from the label.
[[nodiscard]] QString floorItemAccessibleName(const PosFloorItem& item);
/// The icon of a kind (none for wall, door, window, pillar and text).
[[nodiscard]] ui::Icon floorItemIcon(PosFloorItemKind kind);

/// Paints one floor item in `rect` (its pixel rectangle): the turned body, then its icon and
/// caption upright, side by side in wide items and stacked otherwise, left out when too small.
void paintFloorDecor(QPainter& painter, const QRectF& rect, const PosFloorItem& item, double scale);

} // namespace pos::kit
