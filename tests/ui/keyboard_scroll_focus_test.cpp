#include "ui_fixture.h"

#include "ui/keyboard_scroll.h"

#include <QLineEdit>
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
