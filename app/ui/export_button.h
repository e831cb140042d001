#pragma once

#include <QWidget>

#include <functional>

class QMenu;
class QPushButton;
class QToolButton;

namespace ui {

/// The split export button: "Excel'e aktar" (key "export-excel") and, joined to its right, a
/// menu part (key "export-more", tooltip "Diğer biçimler") whose one item "CSV olarak kaydet"
/// (key "export-csv") runs the CSV action.
class ExportButton final : public QWidget {
    Q_OBJECT

public:
    ExportButton(std::function<void()> onExcel, std::function<void()> onCsv, QWidget* parent = nullptr);

    /// The menu of further formats, while it is open (for tests and accessibility).
    [[nodiscard]] QMenu* menu() const { return m_menu; }

private:
    void openMenu();

    std::function<void()> m_onExcel;
    std::function<void()> m_onCsv;
    QPushButton* m_main;
    QToolButton* m_more;
    QMenu* m_menu;
};

} // namespace ui
