#pragma once

// The drawing surface of the floor layout editor for one area: the area's canvas with its grid,
// floor items and tables, the selection and, for one selected element, its resize and rotation
// handles. It turns mouse, touch, stylus, wheel, key and drop input into selections, moves,
// resizes, rotations, marquee selections, panning and zooming (one finger on empty floor pans, two
// fingers pinch and pan at once, a long press toggles an element in the selection; touch pointers
// hit elements and handles from further away). It owns no layout data: the editor hands it the
// area's elements and the selection and receives every change through the callbacks; every edit
// is computed by the layout model from the state at the gesture's start and the total travel.

#include "pos/models/layout_draft.h"
#include "pos/widgets/floor_drawing.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QPainter;
class QPointingDevice;
class QTouchEvent;

namespace core {
class Timer;
}

namespace features::floor_layout {

/// Zoom (relative to the fitted scale, 0.5 to 4.0) and pan (pixels) shared by the canvas and the
/// toolbar.
class LayoutViewController final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] double zoom() const { return m_zoom; }
    [[nodiscard]] QPointF pan() const { return m_pan; }
    void fit();
    void set(QPointF pan, double zoom);

Q_SIGNALS:
    void changed();

private:
    double m_zoom = 1;
    QPointF m_pan;
};

/// The mime type of a palette entry dragged onto the canvas (its wire text as UTF-8).
inline constexpr const char* kLayoutEntryMime = "application/x-velmora-layout-entry";

class LayoutCanvas final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { none, move, resize, rotate, band, pan, pinch };
    /// The kind of the pointer last pressed (or tapped); it decides the hit sizes, whether a drag
    /// on empty floor draws a marquee (mouse) or pans (the others), and whether a long press
    /// counts (touch and stylus).
    enum class PointerKind { mouse, touch, stylus };
    /// How long a touch or stylus must rest before it counts as a long press.
    static constexpr qint64 kLongPressMs = 500;

    struct Callbacks {
        std::function<void(QSet<QString>)> onSelect;
        std::function<void()> onBeginChange;
        std::function<void(QList<pos::LayoutElement>)> onReplace;
        std::function<void(pos::LayoutPaletteEntry, QPointF)> onDropEntry;
        /// Key presses while the canvas has the focus; answers whether it was handled.
        std::function<bool(QKeyEvent*)> onKey;
    };

    LayoutCanvas(LayoutViewController* view, Callbacks callbacks, QWidget* parent = nullptr);
    ~LayoutCanvas() override;

    /// Takes the editor's state; repaints.
    void setContent(const pos::PosArea& area, const QList<pos::PosTable>& tables, const QList<pos::PosFloorItem>& items,
                    const QSet<QString>& selection, bool snap);

    [[nodiscard]] double fitScale() const;
    [[nodiscard]] double scale() const;
    [[nodiscard]] QPointF origin() const;
    [[nodiscard]] QPointF toUnit(QPointF pixel) const;
    [[nodiscard]] QPointF toPixel(QPointF unit) const;
    [[nodiscard]] std::optional<pos::LayoutElement> elementAt(QPointF unit) const;
    struct Handles {
        QList<QPair<pos::LayoutHandle, QPointF>> resize;
        QPointF rotate;
    };
    [[nodiscard]] Handles handlesOf(const pos::LayoutElement& element) const;
    /// The rotation handle (`rotate` true), a resize handle, or nothing under a pixel point.
    struct HandleHit {
        bool rotate = false;
        pos::LayoutHandle handle = pos::LayoutHandle::topLeft;
    };
    [[nodiscard]] std::optional<HandleHit> handleAt(QPointF pixel) const;
    void zoomAt(QPointF pixel, double zoom);
    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] PointerKind pointerKind() const { return m_pointer; }
    /// Side of a resize handle and the rotation handle's distance beyond the top edge, in pixels:
    /// larger under the touch-density theme.
    [[nodiscard]] static double handleSize();
    [[nodiscard]] static double rotateLever();
    [[nodiscard]] std::optional<QRectF> marquee() const { return m_marquee; }
    [[nodiscard]] bool dropHover() const { return m_dropHover; }
    /// A palette tile dragged over the canvas: the highlight while it hovers, the drop at a local
    /// pixel point.
    void setDropHover(bool hover);
    void dropEntryAt(const pos::LayoutPaletteEntry& entry, QPointF pixel);
    /// Paints the canvas into `painter` at the widget's size, only what reaches `dirty` (all of it
    /// for a null rectangle).
    void paintCanvas(QPainter& painter, const QRect& dirty = {});

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;

private:
    friend class LayoutCanvasAccessible;
    friend class LayoutElementAccessible;

    [[nodiscard]] QList<pos::LayoutElement> elements() const;
    /// The accessible child of the element with `id`, made on first use (an id of the
    /// accessibility cache).
    [[nodiscard]] unsigned accessibleChildId(const QString& id);
    void dropAccessibleChildren(bool all);
    [[nodiscard]] std::optional<pos::LayoutElement> single() const;
    void startGesture(QPointF start, Qt::KeyboardModifiers modifiers);
    void updateGesture(QPointF point);
    void endGesture(Qt::KeyboardModifiers modifiers);
    void tap(QPointF point, Qt::KeyboardModifiers modifiers);
    void touchInput(QTouchEvent* event);
    void beginPinch(const QList<QPointF>& points);
    void updatePinch(const QList<QPointF>& points);
    void startLongPress();
    void longPress();
    void endTouch();
    static PointerKind kindOf(const QPointingDevice* device);
    void refreshChairs();
    void refreshAccessibleName();

    LayoutViewController* m_view;
    Callbacks m_callbacks;
    pos::PosArea m_area;
    qint64 m_width = pos::kLayoutDefaultWidth;
    qint64 m_height = pos::kLayoutDefaultHeight;
    QList<pos::PosTable> m_tables;
    QList<pos::PosFloorItem> m_items;
    QSet<QString> m_selection;
    bool m_snap = true;
    QList<QList<pos::FloorChair>> m_chairs;
    QHash<QString, pos::kit::FloorTableShape> m_shapes;

    Mode m_mode = Mode::none;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_middlePan = false;
    QPointF m_pressPoint;
    QPointF m_startPixel;
    QPointF m_startUnit;
    QPointF m_startPan;
    QList<pos::LayoutElement> m_group;
    std::optional<pos::LayoutElement> m_anchor;
    pos::LayoutHandle m_handle = pos::LayoutHandle::topLeft;
    std::optional<QRectF> m_marquee;
    bool m_dropHover = false;

    PointerKind m_pointer = PointerKind::mouse;
    // Touch and stylus: the long-press timer, whether it fired (the release is then no tap) and
    // whether it took the rest of the touch (it did on an element); the fingers down at the last
    // touch event and whether more than one was down during this touch.
    core::Timer* m_longPress = nullptr;
    bool m_longPressed = false;
    bool m_longPressClaimed = false;
    bool m_touching = false;
    qsizetype m_fingers = 0;
    bool m_multiTouch = false;
    double m_startZoom = 1;
    double m_startSpan = 0;

    // The accessible children of the painted elements, by element id.
    QHash<QString, unsigned> m_accessibleChildren;
};

} // namespace features::floor_layout
