#pragma once

// The plan mode of the table plan: the selected area's floor, decor and tables fitted into the
// space the screen gives it, zoomable from the fitted size to four times it and pannable, with
// taps and long presses on a table's body handed to the screen. Tables are small button widgets
// (each keyed "table-{id}", read as one node with the table's label) that repaint alone when
// their table changes; the floor and its decor are painted by the canvas into a cached image.

#include "features/table_plan/table_view.h"
#include "pos/widgets/floor_drawing.h"

#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <optional>

namespace core {
class Timer;
}
namespace ui {
class AppIconButton;
class CountBadge;
} // namespace ui

class QVariantAnimation;

namespace features::table_plan {

/// How long a press must be held to count as a long press.
inline constexpr qint64 kLongPressMs = 500;

/// One table on the canvas.
class TableTile final : public QAbstractButton {
    Q_OBJECT
public:
    using Action = std::function<void(const TableView& view, bool longPress)>;
    TableTile(TableView view, Action action, QWidget* parent = nullptr);

    /// Takes the table's new state; repaints only when what is drawn changed.
    void setView(const TableView& view);
    /// Places the tile: `placed` is the table's pixel rectangle in the canvas, `scale` pixels per
    /// floor unit, `chairs` its fitted chairs.
    void place(const QRectF& placed, double scale, const QList<pos::FloorChair>& chairs);
    [[nodiscard]] const TableView& view() const { return m_view; }
    [[nodiscard]] QRectF placedInCanvas() const { return m_placed; }
    /// Runs the long-press action as a held press or a right click would.
    void longPress();
    [[nodiscard]] int paints() const { return m_paints; }
    /// How strongly the touch ink shows now (1 while pressed, fading to 0 after).
    [[nodiscard]] double inkStrength() const;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] QRectF placedLocal() const;
    void refreshMarks();
    void paintLabel(QPainter& painter, const QRectF& body) const;
    /// The touch ink: a highlight and a splash growing from the press, kept within the table's
    /// outline, so a round or turned table answers a tap in its own shape.
    void paintInk(QPainter& painter, const QRectF& body) const;
    void startInk(QPointF at);
    void endInk();

    TableView m_view;
    Action m_action;
    pos::kit::FloorTableShape m_shape;
    QRectF m_placed;
    double m_scale = 0;
    double m_margin = 0;
    core::Timer* m_longPress;
    bool m_longFired = false;
    QWidget* m_readyDot;
    ui::CountBadge* m_badge;
    QPointF m_inkAt;
    QVariantAnimation* m_splash; // 0 → 1: the splash's growth
    QVariantAnimation* m_inkFade; // 1 → 0 after the press ends
    int m_paints = 0;
};

/// A floor item's place on the plan, for assistive tools: it paints nothing (the canvas draws the
/// floor) and takes no input, but is read as a picture named after the item.
class FloorItemMark final : public QWidget {
    Q_OBJECT
public:
    explicit FloorItemMark(QWidget* parent = nullptr);
};

class TablePlanCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit TablePlanCanvas(TableTile::Action action, QWidget* parent = nullptr);

    /// The selected area (none: an empty canvas), its tables' views in order and its floor items.
    void setContent(std::optional<pos::PosArea> area, const QList<TableView>& views, const QList<pos::PosFloorItem>& items);
    /// Back to the fitted plan.
    void resetZoom();
    /// Zooms about the viewport's centre by `factor` (kept within 1..4; back to fitted at 1).
    void scaleBy(double factor);
    [[nodiscard]] double zoom() const { return m_zoom.m11(); }
    [[nodiscard]] const QTransform& zoomTransform() const { return m_zoom; }
    /// Pixels per floor unit of the fitted plan (0 when nothing can be drawn).
    [[nodiscard]] double fitScale() const { return m_scale; }
    [[nodiscard]] QPointF fitOrigin() const { return m_origin; }
    [[nodiscard]] QRectF floorBounds() const { return m_bounds; }
    [[nodiscard]] TableTile* tile(const QString& tableId) const;
    [[nodiscard]] QList<TableTile*> tiles() const { return m_tiles; }
    [[nodiscard]] QWidget* viewer() const { return m_viewer; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void clampPan();
    void paintFloor();
    void placeItemMarks();

    TableTile::Action m_action;
    std::optional<pos::PosArea> m_area;
    QList<TableView> m_views;
    QList<pos::PosFloorItem> m_items;
    QList<QList<pos::FloorChair>> m_chairs;
    QRectF m_bounds;
    double m_scale = 0;
    QPointF m_origin;
    QTransform m_zoom;
    QWidget* m_viewer; // the zoomable area (key "tables-zoom-{areaId}")
    QWidget* m_floor; // floor and decor, painted from m_floorImage (key "tables-decor")
    QImage m_floorImage;
    /// One accessible mark per floor item over its place (key "floor-item-{id}"), kept by id.
    QHash<QString, QWidget*> m_decorMarks;
    QList<TableTile*> m_tiles;
    QWidget* m_zoomBar;
    std::optional<QPointF> m_panFrom;
};

} // namespace features::table_plan
