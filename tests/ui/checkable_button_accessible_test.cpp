/*
 * Checks what assistive tools are told about buttons and what happens when they act on one. A
 * table of checkable buttons, built in different ways, goes through one sequence: query the
 * interface, compare role, name and state, toggle through the action interface, and count the
 * signals that follow. Two further tests mark the limits: a disabled button takes no toggle, and a
 * button that is not checkable keeps Qt's own interface with its press action.
 */
#include "ui_fixture.h"

#include "ui/buttons.h"

#include <QAccessible>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <memory>
#include <typeinfo>

// The interface is installed by the tests' main, as by the program's entry: nothing here installs it.

namespace {

// Like the bottom bar's entries: a bare button that gets its name before it is made checkable.
class BareEntry final : public QAbstractButton {
public:
    explicit BareEntry(const QString& name, QWidget* parent)
        : QAbstractButton(parent)
    {
        // The order matters to the case: the name is set while the button is not yet checkable and
        // must still be reported afterwards.
        setAccessibleName(name);
        setCheckable(true);
    }

protected:
    // Needed even though it draws nothing: paintEvent is pure virtual in QAbstractButton, so
    // without it the class could not be created.
    void paintEvent(QPaintEvent*) override { }
};

// Gives null both when the widget has no accessible interface and when that interface has no
// actions, so a caller needs one check before using it.
QAccessibleActionInterface* actionsOf(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->actionInterface() : nullptr;
}

struct Case {
    const char* what;
    // The maker gets the window as parent, so each button is owned by its own case's window and
    // goes away with it.
    std::function<QAbstractButton*(QWidget* parent)> make;
    QAccessible::Role role;
    QString name;
};

} // namespace

TEST(CheckableButtonAccessible, ToggleClicksAsTheMouseDoesAndKeepsTheRoleAndName)
{
    const Case cases[] = {
        {"kit button made checkable",
         [](QWidget* parent) {
             auto* button = new ui::AppButton(
                 QStringLiteral("Paket servis"), [] {}, ui::ButtonTone::ghost, parent);
             button->setCheckable(true);
             return button;
         },
         QAccessible::CheckBox, QStringLiteral("Paket servis")},
        {"push button named by its text",
         [](QWidget* parent) {
             // In a button's text "&&" stands for a real ampersand and a single "&" marks the
             // shortcut letter, so the name read out must be "Çay & Kahve".
             auto* button = new QPushButton(QStringLiteral("Çay && &Kahve"), parent);
             button->setCheckable(true);
             return button;
         },
         QAccessible::CheckBox, QStringLiteral("Çay & Kahve")},
        {"bare button named first", [](QWidget* parent) { return new BareEntry(QStringLiteral("Diğer"), parent); }, QAccessible::CheckBox,
         QStringLiteral("Diğer")},
        {"exclusive button", [](QWidget* parent) { return new QRadioButton(QStringLiteral("&Nakit"), parent); }, QAccessible::RadioButton,
         QStringLiteral("Nakit")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        QAbstractButton* button = c.make(&window);
        // The two signals are counted apart because setChecked() would emit toggled without
        // clicked. One of each shows that the action went through a real click, on which a
        // screen's handlers may depend.
        int clicks = 0;
        int toggles = 0;
        QObject::connect(button, &QAbstractButton::clicked, &window, [&] { ++clicks; });
        QObject::connect(button, &QAbstractButton::toggled, &window, [&] { ++toggles; });
        window.show();
        testing_support::flushEvents();

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), c.role);
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
        EXPECT_TRUE(accessible->state().checkable);
        EXPECT_FALSE(accessible->state().checked);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_FALSE(actions->actionNames().isEmpty());
        // Qt expects action names in order of preference, so toggle has to come first and not
        // merely be in the list.
        EXPECT_EQ(actions->actionNames().first(), QAccessibleActionInterface::toggleAction());

        actions->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(toggles, 1);
        EXPECT_TRUE(button->isChecked());
        EXPECT_TRUE(accessible->state().checked);
        EXPECT_EQ(accessible->role(), c.role);
    }
}

TEST(CheckableButtonAccessible, ADisabledButtonOffersNoToggleAndIgnoresIt)
{
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Kapalı"), &window);
    button->setCheckable(true);
    button->setEnabled(false);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, &window, [&] { ++clicks; });
    window.show();
    testing_support::flushEvents();

    QAccessibleActionInterface* actions = actionsOf(button);
    ASSERT_NE(actions, nullptr);
    EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // Asked for although it is not offered: a tool may still hold the action's name from before
    // the button was disabled.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->isChecked());
}

TEST(CheckableButtonAccessible, APlainButtonKeepsTheToolkitsInterface)
{
    QWidget window;
    // The empty handler is there to keep the button enabled; an AppButton made without one is
    // disabled.
    auto* button = new ui::AppButton(
        QStringLiteral("Kaydet"), [] {}, ui::ButtonTone::primary, &window);
    window.show();
    testing_support::flushEvents();

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    // typeid names differ between compilers, so the test looks for the class name inside the text
    // instead of comparing the whole.
    EXPECT_NE(std::string(typeid(*accessible).name()).find("QAccessibleButton"), std::string::npos) << typeid(*accessible).name();
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Kaydet"));
    EXPECT_EQ(accessible->actionInterface()->actionNames().first(), QAccessibleActionInterface::pressAction());
}
