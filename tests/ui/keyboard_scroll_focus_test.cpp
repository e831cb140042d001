#include "ui_fixture.h"

#include "ui/keyboard_scroll.h"

#include <QLineEdit>
#include <QScroller>
#include <QScrollBar>

// Disabling the focused field hands the focus to the scroll area itself; the reveal that the
// focus change schedules must leave it alone (it once measured the area against its own
// viewport and crashed).
TEST(KeyboardSafeScroll, FocusOnTheScrollAreaItselfIsLeftAlone)
{
    uitest::ensureTheme();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* content = new QWidget();
    auto* fields = new QVBoxLayout(content);
    auto* first = new QLineEdit();
    fields->addWidget(first);
    auto* scroll = new ui::KeyboardSafeScroll(content);
    scroll->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(scroll);
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();

    first->setFocus();
    scroll->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), scroll);
    scroll->revealNow();
    ui::KeyboardMetrics::instance().setInset(200);
    scroll->revealNow();
    ui::KeyboardMetrics::instance().setInset(-1);
    QApplication::processEvents();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

// A finger dragging the content puts the on-screen keyboard away, as the scroll bar's handle
// does.
TEST(KeyboardSafeScroll, DraggingTheContentPutsTheKeyboardAway)
{
    uitest::ensureTheme();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* content = new QWidget();
    auto* fields = new QVBoxLayout(content);
    for (int i = 0; i < 30; ++i)
        fields->addWidget(new QLineEdit());
    auto* scroll = new ui::KeyboardSafeScroll(content);
    column->addWidget(scroll);
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);

    ui::KeyboardMetrics::instance().setInset(200);
    QScroller* scroller = QScroller::scroller(scroll->viewport());
    scroller->handleInput(QScroller::InputPress, QPointF(100, 200), 0);
    EXPECT_EQ(ui::KeyboardMetrics::instance().inset(), 200) << "a touch alone leaves it";
    scroller->handleInput(QScroller::InputMove, QPointF(100, 150), 40);
    scroller->handleInput(QScroller::InputMove, QPointF(100, 100), 80);
    ASSERT_EQ(scroller->state(), QScroller::Dragging);
    EXPECT_EQ(ui::KeyboardMetrics::instance().inset(), 0);
    scroller->handleInput(QScroller::InputRelease, QPointF(100, 100), 120);
    scroller->stop();
    ui::KeyboardMetrics::instance().setInset(-1);
}
