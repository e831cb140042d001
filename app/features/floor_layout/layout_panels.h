#pragma once

// The controls around the floor layout canvas: the palette of table shapes and decor kinds
// (tapped to add at the first free spot, or dragged sideways onto the canvas), the table panel
// (also the body of the compact sheet), the floor item panel and the multi-selection panel.
// The panels own no layout data: they hand changed copies back through their callbacks.

#include "pos/models/layout_draft.h"
#include "ui/icons.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace ui {
class AppButton;
class AppSelect;
class AppTextField;
} // namespace ui

namespace pos::kit {
class SettingsSwitch;
} // namespace pos::kit

class QScrollBar;

namespace features::floor_layout {

/// One palette tile ("layout-palette-" + wire text): a tap adds, a sideways drag carries the entry.
class PaletteTile final : public QAbstractButton {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(pos::LayoutPaletteEntry)> onAdd;
        /// The drag is over a global point (hover) or was released there (drop); answers whether
        /// the point lies on the canvas.
        std::function<bool(pos::LayoutPaletteEntry, QPoint global, bool drop)> onDrag;
    };
    PaletteTile(pos::LayoutPaletteEntry entry, const QString& label, Callbacks callbacks, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    /// The icon drawn above the label (each entry has its own).
    [[nodiscard]] ui::Icon icon() const;
    /// The label as drawn at the current width: at most two lines, the last cut with an
    /// ellipsis when the words need more room.
    [[nodiscard]] QStringList labelLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] QScrollBar* listScrollBar() const;

    pos::LayoutPaletteEntry m_entry;
    QString m_label;
    Callbacks m_callbacks;
    QPoint m_pressAt;
    bool m_dragging = false;
    QPointer<QWidget> m_card;
    // A finger or pen moving up or down scrolls the list it lies in.
    bool m_fingerPress = false;
    bool m_scrolling = false;
    int m_pressGlobalY = 0;
    int m_pressScroll = 0;
};

/// "layout-palette": the table shapes, then the decor kinds.
class LayoutPalette final : public QWidget {
    Q_OBJECT
public:
    explicit LayoutPalette(PaletteTile::Callbacks callbacks, QWidget* parent = nullptr);
};

/// The panel of one table; `sheet` puts shape, area, active and remove first.
class TableProperties final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(pos::PosTable)> onChange;
        std::function<void(bool)> onSeatValid;
        std::function<void(qint64)> onRotate; // none: no rotate buttons
        std::function<void()> onRemove;
    };
    TableProperties(pos::PosTable table, QList<pos::PosArea> areas, Callbacks callbacks, bool sheet, std::optional<QString> nameError,
                    QWidget* parent = nullptr);
    /// Takes the page's record (never overwriting a focused field).
    void setTable(const pos::PosTable& table, const QList<pos::PosArea>& areas, const std::optional<QString>& nameError);
    [[nodiscard]] const pos::PosTable& table() const { return m_table; }

private:
    void edit(const pos::PosTable& copy);
    void refreshShape();

    pos::PosTable m_table;
    QList<pos::PosArea> m_areas;
    Callbacks m_callbacks;
    ui::AppTextField* m_name;
    ui::AppTextField* m_seats;
    QList<QPair<pos::PosTableShape, ui::AppButton*>> m_shapes;
    ui::AppSelect* m_area;
    pos::kit::SettingsSwitch* m_active;
    QLabel* m_activeNote;
    bool m_seatError = false;
    bool m_syncing = false;
};

/// The panel of one floor item; returns a refresher that takes the page's newer record.
QWidget* floorItemProperties(const pos::PosFloorItem& item, std::function<void(pos::PosFloorItem)> onChange, std::function<void(qint64)> onRotate,
                             std::function<void()> onRemove, std::function<void()>* refresher,
                             std::function<std::optional<pos::PosFloorItem>()> current);

/// The panel of two or more selected elements.
QWidget* selectionProperties(int count, std::function<void(pos::LayoutAlign)> onAlign, std::function<void(bool)> onDistribute,
                             std::function<void()> onDuplicate, std::function<void()> onRemove);
/// Shows another number of selected elements on a panel of `selectionProperties`, in place.
void showSelectionCount(QWidget* panel, int count);

} // namespace features::floor_layout
