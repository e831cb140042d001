#pragma once

// "Masa planı düzeni": the settings page on which the restaurant draws its floor layout (areas,
// tables, decor) on a snapping canvas with undo and redo, and saves it as the layout part of the
// point-of-sale configuration with the loaded revision. Wide windows show the palette, the
// canvas with its toolbar and the property card; narrow ones (under 600) a list of the area's
// tables, each edited in a sheet. All of them edit one working copy (`pos::LayoutDraft`).

#include "features/floor_layout/layout_canvas.h"
#include "pos/models/layout_draft.h"
#include "pos/widgets/pos_config_page.h"
#include "ui/keyed_rows.h"
#include "ui/layout.h"

#include <QPointer>

class QGridLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace ui {
class AppButton;
class AppIconButton;
class InlineBanner;
class WrappedText;
} // namespace ui

class QMenu;

namespace features::floor_layout {

class LayoutListRow;
class LayoutPalette;
class TableProperties;

/// Asks for an area's canvas size (at least `minimum`); none when cancelled.
QCoro::Task<std::optional<QSize>> askCanvasSize(QWidget* context, pos::PosArea area, QSize minimum);

class LayoutEditorScreen final : public pos::kit::PosConfigPage {
    Q_OBJECT
public:
    explicit LayoutEditorScreen(cloud::Workspace& workspace, QWidget* parent = nullptr);

    [[nodiscard]] pos::LayoutDraft& draft() { return m_draft; }
    [[nodiscard]] const pos::LayoutDraft& draft() const { return m_draft; }
    [[nodiscard]] LayoutViewController& view() { return m_view; }
    [[nodiscard]] LayoutCanvas* canvas() const { return m_canvas; }
    [[nodiscard]] bool dirty() const { return m_draft.dirty(); }
    [[nodiscard]] ui::LayoutClass layoutClass() const { return m_class; }

    void save();
    void discard();
    void useTemplate();
    void addEntry(const pos::LayoutPaletteEntry& entry, std::optional<QPointF> point = std::nullopt);
    void duplicate();
    void removeSelection();
    void addArea();
    void renameArea();
    void removeArea();
    void resizeArea();
    void autoNumber();
    /// The canvas's key handling; answers whether the key was used.
    bool onKey(QKeyEvent* event);
    /// Selects the table and opens its sheet (compact layout).
    void editInSheet(const QString& tableId);

protected:
    void configLoaded(const pos::PosRestaurantConfig& config) override;
    QWidget* buildEditor() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> runUseTemplate(QPointer<LayoutEditorScreen> self);
    static QCoro::Task<void> runRemoveSelection(QPointer<LayoutEditorScreen> self, QString closeSheetOf);
    static QCoro::Task<void> runAddArea(QPointer<LayoutEditorScreen> self);
    static QCoro::Task<void> runRenameArea(QPointer<LayoutEditorScreen> self, QString areaId, QString name);
    static QCoro::Task<void> runRemoveArea(QPointer<LayoutEditorScreen> self, QString areaId);
    static QCoro::Task<void> runResizeArea(QPointer<LayoutEditorScreen> self, pos::PosArea area, QSize minimum);
    static QCoro::Task<void> runAutoNumber(QPointer<LayoutEditorScreen> self, QString areaId);
    static QCoro::Task<void> runSheet(QPointer<LayoutEditorScreen> self, QString tableId);

    /// Opens the compact bar's "Masa ekle" menu of table shapes under its button.
    void openAddTableMenu();
    void refresh();
    void refreshAreaBar();
    void refreshToolbar();
    void refreshBody();
    void refreshProperties();
    void refreshList();
    void placeEditorParts();
    void toast(const std::optional<QString>& refusal);
    void onTableChange(const pos::PosTable& copy);
    QWidget* buildAreaBar();
    QWidget* buildToolbar();
    QWidget* buildCanvasEditor();
    QWidget* buildList();

    pos::LayoutDraft m_draft;
    LayoutViewController m_view;
    ui::LayoutClass m_class = ui::LayoutClass::expanded;
    pos::kit::UnsavedChangesGuard* m_guard = nullptr;
    bool m_guardAttached = false;
    QPointer<QWidget> m_sheetContent;
    QString m_sheetTableId;
    std::function<void()> m_refreshSheet;

    // frame
    pos::kit::SettingsSaveBar* m_bar = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_empty = nullptr;
    // areas bar
    QWidget* m_chips = nullptr;
    std::optional<ui::KeyedRows<ui::AppButton>> m_areaChips;
    ui::AppButton* m_loadTemplate = nullptr;
    QWidget* m_areaControls = nullptr;
    ui::AppButton* m_toggleArea = nullptr;
    ui::AppButton* m_areaSize = nullptr;
    ui::AppButton* m_autoNumber = nullptr;
    ui::AppIconButton* m_areaLeft = nullptr;
    ui::AppIconButton* m_areaRight = nullptr;
    ui::AppButton* m_addTable = nullptr;
    QPointer<QMenu> m_addTableMenu;
    // canvas editor
    QWidget* m_editor = nullptr;
    QGridLayout* m_editorGrid = nullptr;
    QWidget* m_paletteHolder = nullptr;
    QWidget* m_canvasColumn = nullptr;
    QWidget* m_propsCard = nullptr;
    ui::InlineBanner* m_inactiveBanner = nullptr;
    LayoutCanvas* m_canvas = nullptr;
    ui::AppIconButton* m_undo = nullptr;
    ui::AppIconButton* m_redo = nullptr;
    ui::AppIconButton* m_duplicate = nullptr;
    ui::AppIconButton* m_delete = nullptr;
    ui::AppIconButton* m_snap = nullptr;
    QLabel* m_zoomText = nullptr;
    QLabel* m_sizeText = nullptr;
    QVBoxLayout* m_props = nullptr;
    QString m_propsKey;
    QPointer<QWidget> m_selectionPanel;
    QPointer<TableProperties> m_tablePanel;
    std::function<void()> m_refreshItemPanel;
    // compact list
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listRows = nullptr;
    ui::InlineBanner* m_listNote = nullptr;
    ui::InlineBanner* m_listInactive = nullptr;
    QLabel* m_listEmpty = nullptr;
    std::optional<ui::KeyedRows<LayoutListRow>> m_tableRows;
    QLabel* m_listCount = nullptr;
};

} // namespace features::floor_layout
