/*
 * Sends synthetic touch and mouse input to scrollable widgets and checks which of it scrolls them.
 * A Page puts a tall column into a small window, drag() plays a finger moving over it, and the
 * scroll bar's value tells the outcome. Scrolling may go on after the finger is lifted, so
 * positive results are awaited with waitUntil(), while the absence of scrolling is checked after a
 * fixed pause.
 */
#include "ui/keyboard_scroll.h"
#include "ui/touch_scrolling.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

using testing_support::waitUntil;

// Made on first use and kept for the whole run, so the press, moves and release of a gesture come
// from the same device.
QPointingDevice* touchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// A finger put down at `from` and dragged straight to `to` in small steps, then lifted.
void drag(QWidget* window, QPoint from, QPoint to)
{
    // The temporary sequence sends its event when it is destroyed at the end of the statement, so
    // press, moves and release arrive one by one.
    QTest::touchEvent(window, touchScreen()).press(0, from, window);
    constexpr int steps = 12;
    // Starts at 1 because the press was already at `from`. Dragging from y 250 to 50, step 6 is at
    // 250 - 200 * 6 / 12 = 150 and step 12 exactly at `to`.
    for (int i = 1; i <= steps; ++i) {
        QTest::qWait(10); // the glide is measured from the finger's speed
        QTest::touchEvent(window, touchScreen()).move(0, from + (to - from) * i / steps, window);
    }
    QTest::touchEvent(window, touchScreen()).release(0, to, window);
}

// A 300 × 300 window whose scroll area holds a column `height` pixels tall; `top` goes first in it.
struct Page {
    // Must stay the first member: members are initialised in the order of declaration, and the
    // scroll area takes the window as its parent.
    QWidget window;
    QScrollArea* area = new QScrollArea(&window);
    QWidget* column = new QWidget;

    explicit Page(int height, QWidget* top = nullptr)
    {
        // Runs again for each Page on the same application, so repeated installing has to be
        // harmless.
        ui::installTouchScrolling(*qApp);
        auto* layout = new QVBoxLayout(column);
        if (top)
            layout->addWidget(top);
        // Takes up the spare height, so that `top` stays at the upper end of the column.
        layout->addStretch();
        column->setFixedSize(260, height);
        area->setWidget(column);
        area->setGeometry(0, 0, 300, 300);
        window.resize(300, 300);
        window.show();
        // An ASSERT cannot be used in a constructor, so a window that fails to appear is reported
        // and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    [[nodiscard]] int scrolled() const { return area->verticalScrollBar()->value(); }
};

} // namespace

TEST(TouchScrolling, AFingerScrollsAPageAndTheMouseDoesNot)
{
    Page page(2000);
    QTest::mousePress(page.area->viewport(), Qt::LeftButton, {}, QPoint(150, 250));
    QTest::mouseMove(page.area->viewport(), QPoint(150, 50));
    QTest::mouseRelease(page.area->viewport(), Qt::LeftButton, {}, QPoint(150, 50));
    EXPECT_EQ(page.scrolled(), 0) << "a mouse drag is no scroll";

    drag(&page.window, QPoint(150, 250), QPoint(150, 50));
    // The finger travels 200 px. The bound is lower because a drag is recognised only after some
    // movement, which need not count as scrolling.
    EXPECT_TRUE(waitUntil([&] { return page.scrolled() >= 150; })) << page.scrolled();
    EXPECT_LE(page.scrolled(), page.area->verticalScrollBar()->maximum());

    const int down = page.scrolled();
    drag(&page.window, QPoint(150, 60), QPoint(150, 260));
    EXPECT_TRUE(waitUntil([&] { return page.scrolled() < down; })) << "and back: " << page.scrolled();
}

TEST(TouchScrolling, ListsScrollByPixelsUnderAFingerAndStopAtTheirEnd)
{
    // No Page is built here, so touch scrolling is installed directly, before the list exists. The
    // test never sets the scroll mode it checks below.
    ui::installTouchScrolling(*qApp);
    QListWidget list;
    for (int i = 0; i < 200; ++i)
        list.addItem(QStringLiteral("Ürün %1").arg(i));
    list.resize(300, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);

    for (int i = 0; i < 6; ++i)
        drag(&list, QPoint(150, 280), QPoint(150, 20));
    QScrollBar* bar = list.verticalScrollBar();
    EXPECT_TRUE(waitUntil([&] { return bar->value() > 0; }));
    // The value is final only when the scroller is at rest; until then a glide may still change
    // it.
    EXPECT_TRUE(waitUntil([&] { return QScroller::scroller(list.viewport())->state() == QScroller::Inactive; }));
    EXPECT_LE(bar->value(), bar->maximum()) << "no rubber band past the end";
}

TEST(TouchScrolling, AFingerOnAWidgetWithItsOwnTouchInputIsLeftToIt)
{
    // The map of the address pin picker sits in an exclusion; the floor canvas takes touch itself.
    struct Case {
        const char* name;
        // A factory rather than a widget, since each Page destroys the widget it was given
        // together with its column.
        std::function<QWidget*()> make;
    };
    const Case cases[] = {
        {"map region",
         [] {
             auto* map = new QWidget;
             map->setFixedHeight(250);
             return new ui::PageZoomExclusion(map);
         }},
        {"touch canvas",
         [] {
             auto* canvas = new QWidget;
             canvas->setAttribute(Qt::WA_AcceptTouchEvents);
             canvas->setFixedHeight(250);
             return canvas;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* top = c.make();
        top->setMinimumHeight(250);
        Page page(2000, top);
        // Begins at y 200, within the 250 px of the top widget, so the finger lands on it and not
        // on the empty column below.
        drag(&page.window, QPoint(150, 200), QPoint(150, 20));
        QTest::qWait(100); // asserting that nothing scrolls: give a glide time to show
        EXPECT_EQ(page.scrolled(), 0);
    }
}

TEST(TouchScrolling, ATapStillPressesAButtonInside)
{
    auto* button = new QPushButton(QStringLiteral("Onayla"));
    button->setFixedHeight(60);
    Page page(2000, button);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // Touch points are given relative to the window, so the button's centre is mapped there. Press
    // and release share this point, which leaves no movement to be taken for a drag.
    const QPoint centre = button->mapTo(&page.window, button->rect().center());
    QTest::touchEvent(&page.window, touchScreen()).press(0, centre, &page.window);
    QTest::touchEvent(&page.window, touchScreen()).release(0, centre, &page.window);
    EXPECT_TRUE(waitUntil([&] { return clicks == 1; }));
    EXPECT_EQ(page.scrolled(), 0);
}
