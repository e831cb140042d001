/*
 * Checks what assistive tools are told about scroll areas: the children are the viewport and the
 * container of the visible bar, and an index that is no longer valid gets a null answer. Item
 * views must keep their own table interface. Both tests install the support before they first ask
 * for an interface, since Qt caches an interface per object.
 */
#include "ui/scroll_area_accessible.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A visible scroll area whose content is `height` pixels tall inside a 200 px window.
struct Area {
    QScrollArea area;
    QWidget* content = new QWidget;

    // The fixed size decides which bar appears: 1000 px overflow the 200 px height, while 150 px
    // still fit beside a vertical bar.
    explicit Area(int height)
    {
        content->setFixedSize(150, height);
        area.setWidget(content);
        area.resize(200, 200);
        area.show();
    }

    QAccessibleInterface* accessible() { return QAccessible::queryAccessibleInterface(&area); }
};

} // namespace

TEST(ScrollAreaAccessible, ListsTheViewportAndTheVisibleBarAndAnswersNoChildOutOfRange)
{
    ui::installScrollAreaAccessible();
    Area tall(1000);
    QAccessibleInterface* iface = tall.accessible();
    ASSERT_NE(iface, nullptr);
    ASSERT_TRUE(tall.area.verticalScrollBar()->isVisible());
    ASSERT_EQ(iface->childCount(), 2) << "the viewport and the vertical bar's container";
    EXPECT_EQ(iface->child(0)->object(), tall.area.viewport());
    EXPECT_EQ(iface->child(1)->object(), tall.area.verticalScrollBar()->parentWidget());
    EXPECT_EQ(iface->indexOfChild(iface->child(1)), 1);

    // The content shrinks between an assistive tool's count and its question for the last child.
    tall.content->setFixedSize(150, 50);
    // Hiding the bar by hand drops the count from 2 to 1 without relying on a layout pass, so
    // index 1 is now stale.
    tall.area.verticalScrollBar()->hide();
    EXPECT_EQ(iface->childCount(), 1);
    EXPECT_EQ(iface->child(1), nullptr);
    EXPECT_EQ(iface->child(5), nullptr);
    EXPECT_EQ(iface->child(-1), nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Client);
}

TEST(ScrollAreaAccessible, LeavesItemViewsToTheirOwnInterfaces)
{
    ui::installScrollAreaAccessible();
    QStandardItemModel model(3, 2);
    QTableView table;
    table.setModel(&model);
    table.show();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&table);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Table);
    EXPECT_NE(iface->tableInterface(), nullptr);
}
