/*
 * Shows a split export button and counts the calls of its two callbacks: a click on the main part
 * runs the Excel one at once, while the narrow part opens a menu whose single item runs the CSV
 * one.
 */
#include "ui/export_button.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using ui::ExportButton;
using testing_support::waitUntil;

TEST(ExportButton, MainPartRunsExcelAndTheMenuItemRunsCsv)
{
    int excel = 0;
    int csv = 0;
    ExportButton button([&] { ++excel; }, [&] { ++csv; });
    button.show();

    auto* main = button.findChild<QPushButton*>(QStringLiteral("export-excel"));
    auto* more = button.findChild<QToolButton*>(QStringLiteral("export-more"));
    ASSERT_NE(main, nullptr);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(main->text(), QStringLiteral("Excel'e aktar"));
    EXPECT_EQ(main->height(), 36);
    EXPECT_EQ(more->size(), QSize(30, 36));
    EXPECT_EQ(more->toolTip(), QStringLiteral("Diğer biçimler"));
    // QRect::right() is left + width - 1, so one more is the first column past the main part; if
    // that equals the other part's left edge, there is neither a gap nor an overlap.
    EXPECT_EQ(main->geometry().right() + 1, more->geometry().left()) << "the two parts are joined";

    QTest::mouseClick(main, Qt::LeftButton);
    EXPECT_EQ(excel, 1);
    EXPECT_EQ(csv, 0);

    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return button.menu()->isVisible(); }));
    const auto actions = button.menu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->objectName(), QStringLiteral("export-csv"));
    EXPECT_EQ(actions[0]->text(), QStringLiteral("CSV olarak kaydet"));
    EXPECT_GE(button.menu()->pos().y(), more->mapToGlobal(QPoint(0, more->height())).y() - 1) << "opens under the button";
    actions[0]->trigger();
    EXPECT_EQ(csv, 1);
    EXPECT_EQ(excel, 1);
}
