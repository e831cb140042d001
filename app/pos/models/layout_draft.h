#pragma once

// The working copy of the floor layout editor: the areas, tables and floor items being edited,
// the current area, the selection, the undo and redo history, the grid switch, the seat fields
// that hold no valid number, and every editing operation on them. The editor's widgets call the
// operations and redraw on `changed()`; questions to the user (removing saved tables, removing an
// area, numbering, the default layout) are asked by the editor before it calls the operation, and
// refusals come back as the message to show.

#include "pos/models/config.h"
#include "pos/models/layout_model.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>

#include <optional>

namespace pos {

/// What the palette hands out: one table shape or one floor item kind.
struct LayoutPaletteEntry {
    std::optional<PosTableShape> shape;
    std::optional<PosFloorItemKind> kind;

    static LayoutPaletteEntry table(PosTableShape shape) { return {shape, std::nullopt}; }
    static LayoutPaletteEntry item(PosFloorItemKind kind) { return {std::nullopt, kind}; }
    /// The wire text of the shape or kind ("SQUARE", "LABEL", …).
    [[nodiscard]] QString wire() const;
    /// Parses what `wire()` gave; none for an unknown text.
    [[nodiscard]] static std::optional<LayoutPaletteEntry> fromWire(const QString& text);
    friend bool operator==(const LayoutPaletteEntry&, const LayoutPaletteEntry&) = default;
};

/// The depth of the undo history.
inline constexpr int kLayoutHistoryDepth = 100;

class LayoutDraft final : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QList<PosArea> areas;
        QList<PosTable> tables;
        QList<PosFloorItem> floorItems;
    };

    explicit LayoutDraft(QObject* parent = nullptr);

    // ----- state
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] const QList<PosArea>& areas() const { return m_areas; }
    [[nodiscard]] const QList<PosTable>& tables() const { return m_tables; }
    [[nodiscard]] const QList<PosFloorItem>& floorItems() const { return m_items; }
    [[nodiscard]] const std::optional<QString>& currentAreaId() const { return m_currentAreaId; }
    [[nodiscard]] std::optional<PosArea> area() const;
    [[nodiscard]] QSize canvas() const;
    [[nodiscard]] QList<PosTable> areaTables() const;
    [[nodiscard]] QList<PosFloorItem> areaItems() const;
    [[nodiscard]] const QSet<QString>& selection() const { return m_selection; }
    /// The selected floor items in list order, then the selected tables in list order.
    [[nodiscard]] QList<LayoutElement> selectedElements() const;
    [[nodiscard]] const QSet<QString>& savedTableIds() const { return m_savedTableIds; }
    [[nodiscard]] const QSet<QString>& invalidSeatIds() const { return m_invalidSeatIds; }
    [[nodiscard]] const std::optional<QString>& saveBarNotice() const { return m_notice; }
    [[nodiscard]] bool snap() const { return m_snap; }
    [[nodiscard]] int undoDepth() const { return int(m_undo.size()); }
    [[nodiscard]] int redoDepth() const { return int(m_redo.size()); }
    [[nodiscard]] std::optional<PosTable> table(const QString& id) const;
    [[nodiscard]] std::optional<PosFloorItem> item(const QString& id) const;

    // ----- the page
    /// Takes a loaded or saved configuration in (history emptied; tables outside their area are
    /// brought inside after the snapshot, so the page then counts as changed).
    void takeIn(const PosRestaurantConfig& config);
    [[nodiscard]] QString snapshot() const;
    [[nodiscard]] QList<PosArea> sortedAreas() const;
    [[nodiscard]] bool dirty() const;
    void remember(const std::optional<QString>& coalesce = std::nullopt);
    void undo();
    void redo();
    /// The first problem that keeps the layout from being saved, or none.
    [[nodiscard]] std::optional<QString> validate() const;
    /// The lists to send: areas in order with trimmed names, tables with trimmed names, items
    /// with trimmed labels.
    [[nodiscard]] Entry requestLists() const;
    void setNotice(std::optional<QString> notice);
    void setSnap(bool snap);
    /// Replaces the layout with `layout` (one undo step).
    void useLayout(const Entry& layout);

    // ----- selection and the canvas
    void setCurrentArea(const QString& areaId);
    /// A selection reported by the canvas (clears the history key).
    void select(QSet<QString> ids);
    void selectAll();
    void clearSelection();
    /// The start of a canvas move, resize or rotation: one history entry for the whole gesture.
    void beginGesture();

    // ----- element operations; a refusal answers the message to show
    std::optional<QString> addEntry(const LayoutPaletteEntry& entry, std::optional<QPointF> point = std::nullopt);
    std::optional<QString> duplicate();
    /// The selected tables that exist on the server (removing them asks first).
    [[nodiscard]] QList<PosTable> savedTablesInSelection() const;
    void removeSelection();
    void changeTable(const PosTable& copy, const std::optional<QString>& key);
    void changeItem(const PosFloorItem& copy, const std::optional<QString>& key);
    void replaceElements(const QList<LayoutElement>& elements);
    /// `elements` with each one that an alignment pushed out of the area's canvas moved back in.
    [[nodiscard]] QList<LayoutElement> keptOnCanvas(QList<LayoutElement> elements) const;
    void rotateSelection(qint64 step);
    void align(LayoutAlign align);
    void distribute(bool horizontal);
    void nudge(qint64 dx, qint64 dy);
    void setSeatValid(const QString& tableId, bool valid);
    /// "Bu bölümde aynı adlı bir masa var." when another table of the area has the same folded name.
    [[nodiscard]] std::optional<QString> nameErrorOf(const PosTable& table) const;

    // ----- area operations
    std::optional<QString> addArea(const QString& name);
    void renameArea(const QString& areaId, const QString& name);
    void toggleArea(const QString& areaId);
    void removeArea(const QString& areaId);
    void moveArea(int step);
    /// False when the size equals the present one (nothing recorded).
    bool resizeArea(const QString& areaId, qint64 width, qint64 height);
    void autoNumber(const QString& areaId);

Q_SIGNALS:
    void changed();
    /// The view should fit the canvas again (area chosen, added, removed, resized; default layout).
    void fitRequested();

private:
    [[nodiscard]] Entry current() const;
    void restore(const Entry& entry);
    void keepSelectionIn(bool currentAreaOnly);
    [[nodiscard]] std::optional<QString> roomFor(int tables, int items) const;
    void emitChanged() { Q_EMIT changed(); }

    bool m_loaded = false;
    QList<PosArea> m_areas;
    QList<PosTable> m_tables;
    QList<PosFloorItem> m_items;
    QSet<QString> m_savedTableIds;
    QSet<QString> m_invalidSeatIds;
    std::optional<QString> m_currentAreaId;
    QSet<QString> m_selection;
    QString m_savedSnapshot;
    std::optional<QString> m_notice;
    bool m_snap = true;
    QList<Entry> m_undo;
    QList<Entry> m_redo;
    std::optional<QString> m_lastCoalesce;
};

} // namespace pos
