#pragma once

// "Masalar", the table plan of the service side: the tables of one floor area at a time, drawn
// on the floor plan or listed, each marked by its state; the open checks that stand on no shown
// table; opening a table's check, new checks for free tables or as a separate check at an
// occupied table, and quick sale. It reads everything from the point-of-sale store and writes
// only the check-opening command; the check screen (through `PosRoutes`) does the rest.

#include "features/table_plan/table_view.h"
#include "pos/models/config.h"
#include "ui/keyed_rows.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;

namespace core {
class Timer;
} // namespace core

namespace cloud {
class Workspace;
} // namespace cloud
namespace pos::kit {
class PosChoiceChip;
} // namespace pos::kit

namespace pos::client {
class PosStore;
} // namespace pos::client
namespace ui {
class AppButton;
class DataTableLite;
class EmptyState;
class FilterTabs;
class PageHeading;
} // namespace ui

namespace features::table_plan {

class TablePlanCanvas;

/// How often the plan redraws by itself, so minutes and idle marks advance.
inline constexpr qint64 kTablePlanRepaintMs = 30000;

class TablePlanScreen final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { plan, list };
    /// The loose checks' row on wide layouts: as high as one chip.
    static constexpr int kLooseStripHeight = 48;

    /// The workspace is kept for the shell's sake; everything shown comes from the store in scope.
    explicit TablePlanScreen(cloud::Workspace* workspace = nullptr, QWidget* parent = nullptr);
    ~TablePlanScreen() override;

    /// A tap (`longPress` false) or long press on a table.
    void onTable(const TableView& view, bool longPress);
    /// Opens a new check: at `table` (dine-in) or as a takeaway quick sale without one.
    void openNew(std::optional<pos::PosTable> table = std::nullopt, std::optional<QString> label = std::nullopt);

    [[nodiscard]] bool opening() const { return m_opening; }
    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] std::optional<QString> selectedArea() const { return m_areaId; }
    [[nodiscard]] TablePlanCanvas* canvas() const { return m_canvas; }
    /// Rebuilds from the store now (done on every store change and every 30 seconds).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct TablePlanOpen;
    void follow();
    void scheduleRefresh();
    void setOpening(bool opening);
    [[nodiscard]] bool canWrite() const;
    void showPlaceholder(const QString& text);
    void placeQuickSale(QWidget* holder, bool floating);
    void openCheck(const QString& checkId);
    void chooseCheck(const TableView& view, bool canWrite);

    cloud::Workspace* m_workspace; // kept, not read: the plan shows what the store holds
    std::optional<QString> m_areaId;
    Mode m_mode = Mode::plan;
    bool m_opening = false;
    bool m_following = false;
    bool m_refreshQueued = false;
    core::Timer* m_repaint;

    QStackedWidget* m_pages;
    // placeholder and loading
    QWidget* m_placeholderPage;
    ui::PageHeading* m_placeholderHeading;
    QVBoxLayout* m_placeholderColumn;
    QPointer<ui::EmptyState> m_placeholder;
    QString m_placeholderText;
    QWidget* m_loadingPage;
    // empty plan
    QWidget* m_emptyPage;
    ui::PageHeading* m_emptyHeading;
    QWidget* m_emptyActions;
    QWidget* m_emptyAction;
    // wide content
    QWidget* m_widePage;
    ui::PageHeading* m_heading;
    QWidget* m_headingActions;
    QWidget* m_modeToggleHolder;
    QWidget* m_tabsHolder;
    /// The areas (ids and names) and the layout the area tabs were made for.
    QPointer<ui::FilterTabs> m_areaTabs;
    QScrollArea* m_looseStrip;
    // The loose checks' chips, kept by check id.
    std::optional<ui::KeyedRows<pos::kit::PosChoiceChip>> m_looseChips;
    QStackedWidget* m_modeStack;
    TablePlanCanvas* m_canvas;
    ui::DataTableLite* m_list;
    // compact content
    QWidget* m_compactPage;
    QWidget* m_compactTabsHolder;
    QLabel* m_counter;
    QLabel* m_compactFreshness;
    QScrollArea* m_rows;
    // Loose checks ("check:" + id) then the selected area's tables ("table:" + id), kept by key;
    // below them the room the floating quick sale button covers.
    std::optional<ui::KeyedRows<QWidget>> m_compactRows;
    QSpacerItem* m_rowsEnd;
    ui::AppButton* m_quickSale;
    bool m_quickSaleFloating = false;
};

} // namespace features::table_plan
