// The mouse wheel over a scrolled settings page scrolls the page: a drop-down, spin box or slider
// under the pointer changes its value by the wheel only once the user has given it the focus.

#include "ui/fields.h"
#include "ui/wheel_focus.h"

#include "support/app_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

/// One notch of the wheel turned down over the middle of `widget`, as the window system hands it
/// to the widget under the pointer.
void wheelDown(QWidget* widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    testing_support::flushEvents();
}

// A settings page taller than its window: a kit drop-down, a spin box and a slider among rows.
struct SettingsPage {
    QWidget window;
    QScrollArea* area = new QScrollArea(&window);
    ui::AppSelect* select = nullptr;
    QSpinBox* spin = new QSpinBox;
    QSlider* slider = new QSlider(Qt::Horizontal);
    int changes = 0;

    SettingsPage()
    {
        testing_support::applyTestTheme();
        ui::installWheelNeedsFocus(*qApp);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        ui::AppSelect::Options options;
        options.label = QStringLiteral("Yazdırma yöntemi");
        options.key = QStringLiteral("receipt-method");
        options.options = {{QStringLiteral("auto"), QStringLiteral("Otomatik")},
                           {QStringLiteral("driver"), QStringLiteral("Sürücü")},
                           {QStringLiteral("raw"), QStringLiteral("Ham (ESC/POS)")}};
        options.value = QStringLiteral("auto");
        options.onChanged = [this](const std::optional<QString>&) { ++changes; };
        select = new ui::AppSelect(options);
        layout->addSpacing(200);
        layout->addWidget(select);
        spin->setRange(0, 23);
        spin->setValue(4);
        layout->addWidget(spin);
        slider->setRange(0, 100);
        slider->setValue(50);
        layout->addWidget(slider);
        layout->addSpacing(1500);
        area->setWidget(column);
        area->setWidgetResizable(true);
        area->setGeometry(0, 0, 400, 500);
        window.resize(400, 500);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace

TEST(WheelNeedsFocus, TheWheelScrollsThePageOverControlsWithoutFocus)
{
    SettingsPage page;
    QComboBox* combo = page.select->comboBox();
    QScrollBar* bar = page.area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page scrolls";

    for (QWidget* control : {static_cast<QWidget*>(combo), static_cast<QWidget*>(page.spin), static_cast<QWidget*>(page.slider)}) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_NE(control->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << "the wheel gives it no focus";
        const int scrolled = bar->value();
        wheelDown(control);
        EXPECT_GT(bar->value(), scrolled) << "the page scrolled";
        EXPECT_FALSE(control->hasFocus());
    }
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(page.changes, 0) << "no setting was changed on the way";
    EXPECT_EQ(page.spin->value(), 4);
    EXPECT_EQ(page.slider->value(), 50);
    // The page's own scroll bar still takes the wheel.
    const int scrolled = bar->value();
    wheelDown(bar);
    EXPECT_GT(bar->value(), scrolled);
}

TEST(WheelNeedsFocus, AFocusedControlTakesTheWheel)
{
    SettingsPage page;
    QComboBox* combo = page.select->comboBox();
    QScrollBar* bar = page.area->verticalScrollBar();
    combo->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(combo->hasFocus());
    const int scrolled = bar->value();
    wheelDown(combo);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(page.select->value(), QStringLiteral("driver"));
    EXPECT_EQ(page.changes, 1);
    EXPECT_EQ(bar->value(), scrolled) << "the chosen control takes the wheel, the page stays";

    page.spin->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(page.spin->hasFocus());
    wheelDown(page.spin);
    EXPECT_EQ(page.spin->value(), 3);
}
