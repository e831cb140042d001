#pragma once

// The system's table for wide windows: a fixed header, rows of equal height built only while in
// view (Qt's model/view with a painting delegate), keyboard navigation with the arrow keys and
// Enter, hover actions, a touch slot, sideways scrolling and an optional page navigation. Also
// the row menu button and the page navigation.

#include "ui/icons.h"
#include "ui/status.h"

#include <QAbstractListModel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace ui {

class AppIconButton;

/// One column of a table.
struct TableCol {
    QString label;
    int flex = 1;
    std::optional<int> width; // fixed width; flex then unused
    std::optional<int> minWidth; // only for the table's narrowest width
    bool alignEnd = false;
};

/// A small rounded mark in a tone's colours: an icon and a short text.
struct TableBadge {
    QString text;
    StatusTone tone = StatusTone::neutral;
    Icon icon = Icon::none;
};

/// What one cell shows: a line of text (with an optional second, muted line), or a status
/// pill of the text when `pill` is set (with the second line and `badge` under it).
struct TableCell {
    QString text;
    QString secondary;
    std::optional<StatusTone> pill;
    bool strong = false;
    bool muted = false;
    bool tabular = false;
    /// The main line's colour in place of the ink (or muted) colour.
    std::optional<QColor> colour;
    /// Shown while the pointer rests on the cell (the full text of a shortened label).
    QString tooltip;
    /// Under a pill, after the second line.
    std::optional<TableBadge> badge;
};

/// The narrowest width of a table: 32, plus 48 with a touch slot, plus per column its width,
/// else its minimum width, else 40 × flex.
[[nodiscard]] int narrowestTableWidth(const std::vector<TableCol>& columns, bool touchSlot);

/// Left edge and width of each column inside a row of `rowWidth`.
struct ColumnSpan {
    int x;
    int width;
};
[[nodiscard]] std::vector<ColumnSpan> layoutColumns(const std::vector<TableCol>& columns, int rowWidth, bool touchSlot, bool header);

class DataTableLite;

/// The rows as the list view sees them; the table's callbacks give their content.
class TableRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TableRowsModel(DataTableLite* table);
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    void reset(int count);

private:
    DataTableLite* m_table;
    int m_count = 0;
};

/// The scrolling list of rows with the table's keyboard and pointer handling.
class TableRowsView final : public QListView {
    Q_OBJECT
public:
    explicit TableRowsView(DataTableLite* table, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    DataTableLite* m_table;
};

/// A light table of `rowCount` rows; the callbacks are asked by row index.
class DataTableLite final : public QWidget {
    Q_OBJECT
public:
    using Cells = std::function<std::vector<TableCell>(int row)>;
    using RowKey = std::function<QString(int row)>;
    using RowView = std::function<QWidget*(int row)>;

    explicit DataTableLite(std::vector<TableCol> columns, QWidget* parent = nullptr);
    ~DataTableLite() override;

    /// The rows: their count, their cells and their keys ("order-" + id, say).
    void setRows(int count, Cells cells, RowKey rowKey);
    /// Typed form over a list of records.
    template <typename T>
    void setRowData(std::vector<T> rows, std::function<std::vector<TableCell>(const T&)> cells, std::function<QString(const T&)> key)
    {
        auto shared = std::make_shared<std::vector<T>>(std::move(rows));
        m_rowData = shared;
        const int count = static_cast<int>(shared->size());
        setRows(
            count, [shared, cells](int row) { return cells((*shared)[static_cast<std::size_t>(row)]); },
            [shared, key](int row) { return key((*shared)[static_cast<std::size_t>(row)]); });
    }

    /// What assistive tools announce for a row (the order number and state, say); without it
    /// the texts of the row's cells, joined.
    void setRowName(RowKey rowName) { m_rowName = std::move(rowName); }
    [[nodiscard]] QString rowName(int row) const;
    /// The cell under `pos` in the list's viewport, as the column index; none off the rows.
    [[nodiscard]] std::optional<std::pair<int, int>> cellAt(const QPoint& pos) const;
    void setOnOpen(std::function<void(int row)> onOpen) { m_onOpen = std::move(onOpen); }
    void setSelected(std::function<bool(int row)> selected);
    void setHoverActions(RowView hoverActions) { m_hoverActions = std::move(hoverActions); }
    void setTouchSlot(RowView touchSlot);
    void setRowHeight(int height);
    /// The view shown when there are no rows (default: "Kayıt yok.").
    void setEmpty(QWidget* empty);
    /// The page navigation below the rows.
    void setFooter(QWidget* footer);
    /// A change of key builds the list anew (scroll position back to the top).
    void setListKey(const QString& key);

    [[nodiscard]] const std::vector<TableCol>& columns() const { return m_columns; }
    [[nodiscard]] int rowCount() const { return m_count; }
    [[nodiscard]] int rowHeight() const { return m_rowHeight; }
    [[nodiscard]] std::optional<int> cursorRow() const { return m_cursor; }
    [[nodiscard]] std::optional<int> hoveredRow() const { return m_hovered; }
    [[nodiscard]] bool touchSlotInUse() const;
    [[nodiscard]] int narrowestWidth() const;
    /// Whether the table is laid out in its sideways scroll now.
    [[nodiscard]] bool scrollsSideways() const;
    [[nodiscard]] QString rowKey(int row) const;
    /// The row whose key is `key`, or none.
    [[nodiscard]] std::optional<int> rowOfKey(const QString& key) const;
    /// Where row `row` lies inside the list's viewport (for pointer input).
    [[nodiscard]] QRect rowRect(int row) const;
    [[nodiscard]] TableRowsView* list() const { return m_view; }
    [[nodiscard]] QWidget* hoverOverlay() const { return m_hoverOverlay; }
    /// The header labels as shown (upper-cased the Turkish way).
    [[nodiscard]] QStringList headerLabels() const;
    /// The cells of a row (as the callbacks give them).
    [[nodiscard]] std::vector<TableCell> cellsOf(int row) const;
    [[nodiscard]] bool isRowSelected(int row) const;
    /// The background a row is drawn with now.
    [[nodiscard]] QColor rowColour(int row) const;
    /// Whether the row's left stripe is drawn.
    [[nodiscard]] bool rowHasStripe(int row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TableRowsView;
    friend class TableRowsModel;
    friend class TableRowDelegate;

    bool handleKey(QKeyEvent* event);
    void tapRow(int row);
    void setHovered(std::optional<int> row);
    void revealRow(int row);
    void refreshBody();
    void relayout();
    void placeHoverOverlay();
    void syncTouchSlots();

    std::vector<TableCol> m_columns;
    int m_count = 0;
    Cells m_cells;
    RowKey m_rowKey;
    RowKey m_rowName;
    std::shared_ptr<void> m_rowData;
    std::function<void(int)> m_onOpen;
    std::function<bool(int)> m_selected;
    RowView m_hoverActions;
    RowView m_touchSlot;
    int m_rowHeight = 52;
    QString m_listKey;
    std::optional<int> m_cursor;
    std::optional<int> m_hovered;

    QScrollArea* m_sideways;
    QWidget* m_frame;
    QWidget* m_header;
    TableRowsModel* m_model;
    TableRowsView* m_view;
    QPointer<QWidget> m_empty;
    QPointer<QWidget> m_defaultEmpty;
    QPointer<QWidget> m_footer;
    QWidget* m_footerLine;
    QVBoxLayout* m_frameLayout;
    QPointer<QWidget> m_hoverOverlay;
    std::optional<int> m_overlayRow;
    std::map<int, QPointer<QWidget>> m_touchWidgets;
};

/// One entry of a row menu.
struct RowAction {
    QString label;
    Icon icon = Icon::none;
    std::function<void()> onSelected; // none: shown disabled
    bool danger = false;
    QString key;
};

/// The "more" button of a row that opens a menu of its actions; enabled only when at least one
/// action can be chosen.
class RowMenuButton final : public QWidget {
    Q_OBJECT
public:
    explicit RowMenuButton(std::vector<RowAction> actions, const QString& tooltip = QStringLiteral("İşlemler"), QWidget* parent = nullptr);
    ~RowMenuButton() override;
    [[nodiscard]] AppIconButton* button() const { return m_button; }
    /// Takes the actions a later opening lists (the button follows whether any can be chosen).
    void setActions(std::vector<RowAction> actions);
    /// Opens the menu (without waiting for it) and answers it.
    QMenu* openMenu();
    [[nodiscard]] QMenu* menu() const { return m_menu; }

private:
    std::vector<RowAction> m_actions;
    AppIconButton* m_button;
    QPointer<QMenu> m_menu;
};

/// Page numbers shown for `page` of `pageCount`: 1, the last, and page − 2 .. page + 2.
[[nodiscard]] std::vector<int> shownPageNumbers(int page, int pageCount);
/// Ten items a page; at least 1 and at most 1,000,000 pages.
[[nodiscard]] int pageCountOf(qint64 total);
/// "0 paket", or "11–20 / 37 paket".
[[nodiscard]] QString pageRangeText(int page, qint64 total);

/// Pages a list ten items at a time.
class PageNavigation final : public QWidget {
    Q_OBJECT
public:
    PageNavigation(int page, qint64 total, QString keyPrefix, std::function<void(int)> onPage, QWidget* parent = nullptr);
    [[nodiscard]] AppIconButton* previousButton() const { return m_previous; }
    [[nodiscard]] AppIconButton* nextButton() const { return m_next; }

private:
    AppIconButton* m_previous;
    AppIconButton* m_next;
};

} // namespace ui
