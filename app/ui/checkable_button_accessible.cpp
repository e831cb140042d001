#include "ui/checkable_button_accessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace ui {

namespace {

const char* const kTabProperty = "velmoraTab";

// "&Kaydet" is shown as "Kaydet" with the K underlined; "&&" is one '&'.
QString withoutMnemonic(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain += text.at(i);
    }
    return plain;
}

// A menu button keeps the toolkit's interface, whose action opens the menu.
bool opensMenu(const QAbstractButton* button)
{
    if (const auto* push = qobject_cast<const QPushButton*>(button))
        return push->menu() != nullptr;
    if (const auto* tool = qobject_cast<const QToolButton*>(button))
        return tool->menu() != nullptr;
    return false;
}

class CheckableButtonAccessible final : public QAccessibleWidget {
public:
    explicit CheckableButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::CheckBox)
    {
    }

    [[nodiscard]] QAccessible::Role role() const override
    {
        if (!button()->isCheckable())
            return QAccessible::Button;
        if (button()->property(kTabProperty).toBool())
            return QAccessible::PageTab;
        return button()->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
    }

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (button()->property(kTabProperty).toBool()) {
            // A tab is selected, not ticked.
            state.selectable = true;
            state.selected = button()->isChecked();
            state.pressed = button()->isDown();
            return state;
        }
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        return state;
    }

    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        QString text;
        if (kind == QAccessible::Name) {
            text = widget()->accessibleName();
            if (text.isEmpty())
                text = withoutMnemonic(button()->text());
        } else if (kind == QAccessible::Accelerator) {
            text = QKeySequence::mnemonic(button()->text()).toString(QKeySequence::NativeText);
        }
        return text.isEmpty() ? QAccessibleWidget::text(kind) : text;
    }

    [[nodiscard]] QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << ownAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (name != ownAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // As the space key does: a click that emits `clicked` and `toggled`, and nothing on a
        // disabled button.
        if (widget()->isEnabled())
            button()->click();
    }

private:
    [[nodiscard]] QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    [[nodiscard]] QString ownAction() const
    {
        return button()->isCheckable() && !button()->property(kTabProperty).toBool() ? toggleAction() : pressAction();
    }
};

// The toolkit asks for an interface as soon as a button gets its text or name, which happens in
// the constructors, before the button is made checkable; the toolkit's interface answered then
// stays in its cache. Such a button is looked at again once it is constructed and polished (which
// happens before it is first shown): if it turned out checkable, the cached interface goes and
// the next question gets this one.
class PolishWatch final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Polish)
            return false;
        watched->removeEventFilter(this);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->isCheckable() || opensMenu(button))
            return false;
        QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(button);
        if (cached && !dynamic_cast<CheckableButtonAccessible*>(cached))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
        return false;
    }
};

QPointer<PolishWatch>& polishWatch()
{
    static QPointer<PolishWatch> watch;
    return watch;
}

// Asked with each class name of the object from the most derived up, before the toolkit's own
// factory for each. The toolkit's factory takes its button classes by name, so this one answers at
// the first name asked, whatever it is: a `QPushButton` would otherwise go to the toolkit.
QAccessibleInterface* checkableButtonFactory(const QString&, QObject* object)
{
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (!button || opensMenu(button))
        return nullptr;
    if (button->isCheckable())
        return new CheckableButtonAccessible(button);
    if (!button->testAttribute(Qt::WA_WState_Polished) && polishWatch())
        button->installEventFilter(polishWatch());
    return nullptr;
}

} // namespace

void installCheckableButtonAccessible()
{
    if (polishWatch())
        return;
    polishWatch() = new PolishWatch(QCoreApplication::instance());
    QAccessible::installFactory(checkableButtonFactory);
}

void markAsTab(QAbstractButton* button)
{
    // Read by the interface each time it is asked, so a mark set after the interface was made
    // (in the button's constructor, say) still counts.
    if (button)
        button->setProperty(kTabProperty, true);
}

} // namespace ui
