/*
 * Draws two buttons as one split control: the wide part runs the Excel callback at once, the
 * narrow one opens a menu whose single entry runs the CSV callback. Both callbacks are kept as
 * members and tested when used, so an empty one makes its button or entry do nothing. The buttons
 * and the menu are children of the widget and are destroyed with it.
 */
#include "ui/export_button.h"

#include "ui/icons.h"
#include "ui/popup_menu.h"
#include "ui/theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace ui {

namespace {
// Both parts take the same height and radius, so their outlines meet as one shape.
constexpr int kHeight = 36;
constexpr int kMenuPartWidth = 30;
constexpr int kRadius = 8;
} // namespace

ExportButton::ExportButton(std::function<void()> onExcel, std::function<void()> onCsv, QWidget* parent)
    : QWidget(parent)
    , m_onExcel(std::move(onExcel))
    , m_onCsv(std::move(onCsv))
    , m_main(new QPushButton(this))
    , m_more(new QToolButton(this))
    , m_menu(new QMenu(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without spacing the two parts touch. The main part draws no right border, so the menu part's
    // left border serves as the single dividing line.
    layout->setSpacing(0);

    m_main->setObjectName(QStringLiteral("export-excel"));
    m_main->setText(QStringLiteral("Excel'e aktar"));
    m_main->setIcon(ui::makeIcon(ui::Icon::table, ui::palette::ink, 18));
    m_main->setIconSize(QSize(18, 18));
    m_main->setFixedHeight(kHeight);
    // Maximum keeps the button from growing past its natural width, so extra room does not stretch
    // it.
    m_main->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Outlined, rounded on the left only: the menu part closes the shape on the right.
    m_main->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid palette(mid); border-right: none;"
                                         " border-top-left-radius: %1px; border-bottom-left-radius: %1px;"
                                         " padding: 0 12px; }")
                              .arg(kRadius));
    connect(m_main, &QPushButton::clicked, this, [this] {
        if (m_onExcel)
            m_onExcel();
    });

    m_more->setObjectName(QStringLiteral("export-more"));
    m_more->setToolTip(QStringLiteral("Diğer biçimler"));
    // The part shows only an arrow, so a screen reader needs this name to announce it.
    m_more->setAccessibleName(QStringLiteral("Diğer biçimler"));
    m_more->setArrowType(Qt::DownArrow);
    m_more->setFixedSize(kMenuPartWidth, kHeight);
    m_more->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid palette(mid);"
                                         " border-top-right-radius: %1px; border-bottom-right-radius: %1px; }")
                              .arg(kRadius));
    connect(m_more, &QToolButton::clicked, this, &ExportButton::openMenu);

    m_menu->setObjectName(QStringLiteral("export-menu"));
    QAction* csv = m_menu->addAction(ui::makeIcon(ui::Icon::note, ui::palette::muted, 18), QStringLiteral("CSV olarak kaydet"));
    csv->setObjectName(QStringLiteral("export-csv"));
    csv->setData(QStringLiteral("csv"));
    connect(csv, &QAction::triggered, this, [this] {
        if (m_onCsv)
            m_onCsv();
    });

    layout->addWidget(m_main);
    layout->addWidget(m_more);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Anchors the menu to the arrow part, not to the whole control. The call returns while the menu is
// still open; a choice arrives later through the action's `triggered` signal.
void ExportButton::openMenu()
{
    // popup(), not exec(): the menu runs in the application's own event loop.
    ui::popupMenuBelow(m_menu, m_more);
}

} // namespace ui
