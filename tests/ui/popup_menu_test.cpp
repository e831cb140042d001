// Pop-up menus of "⋯" controls stay inside the window, whichever edge their control sits at.

#include "ui_fixture.h"

#include "ui/buttons.h"
#include "ui/calendar_names.h"
#include "ui/popup_menu.h"
#include "ui/table.h"

#include "support/accessible_tree.h"

#include <QAccessible>
#include <QPointer>

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ui;

namespace {

TEST(PopupMenu, PositionKeepsTheMenuInsideTheWindow)
{
    const QRect window(100, 50, 1000, 700); // x 100..1099, y 50..749
    const QSize menu(200, 150);
    struct Case {
        const char* what;
        QRect anchor;
        QPoint expected;
    };
    const Case cases[] = {
        {"room below and to the right: below, at the left edge", QRect(300, 100, 32, 32), QPoint(300, 132)},
        {"at the right edge: flush with the control's right edge", QRect(1060, 100, 32, 32), QPoint(1092 - 200, 132)},
        {"at the bottom: above the control", QRect(300, 700, 32, 32), QPoint(300, 700 - 150)},
        {"bottom-right corner: above and flush right", QRect(1060, 700, 32, 32), QPoint(1092 - 200, 550)},
        {"a control wider than the window's room: pushed inside", QRect(50, 100, 20, 20), QPoint(100, 120)},
    };
    for (const Case& c : cases) {
        const QPoint at = popupMenuPosition(c.anchor, menu, window);
        EXPECT_EQ(at, c.expected) << c.what;
        EXPECT_TRUE(window.contains(QRect(at, menu))) << c.what;
    }
    // A menu taller than the room above and below opens below its control, as it always did.
    const QPoint tall = popupMenuPosition(QRect(300, 300, 32, 32), QSize(200, 900), window);
    EXPECT_EQ(tall.y(), 332);
}

TEST(PopupMenu, RowMenuAtTheWindowsRightEdgeOpensInsideIt)
{
    // Within the offscreen screen (800×600), so only the window decides where the menu fits.
    uitest::Window window(QSize(640, 480));
    window.root->move(0, 0);
    auto* row = new QWidget();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    auto* more = new RowMenuButton({{QStringLiteral("Müşteriyi düzenle"), Icon::edit, [] {}, false, QStringLiteral("row-edit")},
                                    {QStringLiteral("Müşteriyi sil"), Icon::trash, [] {}, true, QStringLiteral("row-delete")}});
    line->addWidget(more);
    window.page->layout()->addWidget(row);
    window.settle();

    uitest::click(more->button());
    window.settle();
    QMenu* menu = more->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    const QRect inWindow(window.root->mapToGlobal(QPoint(0, 0)), window.root->size());
    const QRect shown(menu->pos(), menu->size());
    EXPECT_TRUE(inWindow.contains(shown)) << "menu " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height()
                                          << " in window " << inWindow.width() << "x" << inWindow.height();
    const QRect control(more->button()->mapToGlobal(QPoint(0, 0)), more->button()->size());
    EXPECT_EQ(shown.right(), control.right()) << "flush with the control's right edge";
    menu->close();
}

// A pop-up is a window of its own, which the toolkit leaves out of the accessible tree: the root
// that lists its pop-ups reaches the open menu and each entry by its label, and the menu paints
// its surface (not a black box).
TEST(PopupMenu, AnOpenRowMenuIsReachedFromItsWindowsTreeAndPaintsItsSurface)
{
    uitest::Window window(QSize(640, 480));
    exposePopupMenus(window.root.get());
    auto* more = new RowMenuButton({{QStringLiteral("Daveti yeniden gönder"), Icon::send, [] {}, false, QStringLiteral("row-resend")},
                                    {QStringLiteral("Hesabı kaldır"), Icon::trash, [] {}, true, QStringLiteral("row-delete")}});
    window.page->layout()->addWidget(more);
    window.settle();
    uitest::click(more->button());
    window.settle();
    QMenu* menu = more->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(testing_support::reachableInTree(window.root.get(), menu));
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(tree, nullptr);
    QStringList names;
    for (int i = 0; i < tree->childCount(); ++i)
        names << tree->child(i)->text(QAccessible::Name);
    EXPECT_EQ(names, (QStringList {QStringLiteral("Daveti yeniden gönder"), QStringLiteral("Hesabı kaldır")}));

    const QImage drawn = menu->grab().toImage();
    const QWidget* entry = menu->findChild<QWidget*>(QStringLiteral("row-resend"));
    ASSERT_NE(entry, nullptr);
    const QPoint inside = entry->mapTo(menu, QPoint(entry->width() - 8, entry->height() / 2)) * drawn.devicePixelRatio();
    EXPECT_GT(qGray(drawn.pixel(inside)), 200) << "the menu's surface is light";
    const QPointer<QMenu> closed(menu);
    menu->close();
    window.settle();
    EXPECT_TRUE(!closed || !testing_support::reachableInTree(window.root.get(), closed.data())) << "a closed menu is no longer listed";
}

// A calendar is made and named before it is put in a window (a date picker's route): its month
// menu, which the month button opens by itself, is found in the tree of the window that shows it.
TEST(PopupMenu, ACalendarsMonthMenuIsReachedFromTheTreeOfTheWindowItOpensIn)
{
    uitest::Window window(QSize(640, 480));
    exposePopupMenus(window.root.get());
    auto* calendar = new QCalendarWidget();
    calendar->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    nameCalendarControls(calendar, QStringLiteral("Tarih"));
    window.page->layout()->addWidget(calendar);
    window.settle();
    auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_TRUE(month && month->menu());
    const QPointer<QMenu> menu = month->menu();
    // Opened as the button does, without the button's own event loop.
    menu->popup(month->mapToGlobal(QPoint(0, month->height())));
    window.settle();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(testing_support::reachableInTree(window.root.get(), menu.data()));
    menu->close();
    window.settle();
    // Opened again, it is still listed, and it goes with its calendar.
    menu->popup(month->mapToGlobal(QPoint(0, month->height())));
    window.settle();
    EXPECT_TRUE(testing_support::reachableInTree(window.root.get(), menu.data()));
    menu->close();
    delete calendar;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
}

} // namespace
