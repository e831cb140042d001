/*
 * Walks the accessible tree below a widget depth first and hands each shown node to a visitor. The
 * three public functions differ in their visitor: one collects naming problems, one looks for a
 * given object, one lists the controls that can be pressed. A node that is invalid or invisible is
 * left out together with everything below it, so none of them reports on hidden parts. Nothing is
 * kept between calls.
 */
#include "support/accessible_tree.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QMetaEnum>
#include <QWidget>

#include <functional>
#include <map>

namespace testing_support {

namespace {

// Rows and list items count as well, so an entry in a list needs a name just as a button does. A
// node with another role is passed over, but its children are still visited.
bool interactive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::Row:
    case QAccessible::ListItem:
        return true;
    default:
        return false;
    }
}

QString roleName(QAccessible::Role role)
{
    // valueToKey() gives null for a value the enum has no key for; the number is shown then.
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(role);
}

// Expects `name` already trimmed, as the value is trimmed here. A spin box with value "04:00" and
// name "04:00" is caught, one named "Day start" is not, and an empty value never counts.
bool namedByItsValue(QAccessibleInterface* node, const QString& name)
{
    const QAccessible::Role role = node->role();
    if (role != QAccessible::ComboBox && role != QAccessible::SpinBox && role != QAccessible::Slider)
        return false;
    // A name that is the value and nothing else, as the reader hears it (the toolkit's own
    // drop-down reads its value as its name even where a caption was given).
    const QString value = node->text(QAccessible::Value).trimmed();
    return !value.isEmpty() && name == value;
}

QString keyOf(QAccessibleInterface* node)
{
    // Some accessible nodes have no QObject behind them; their key is empty and they take no part
    // in the row check.
    QObject* object = node->object();
    return object ? object->objectName() : QString();
}

/// Visits every shown node under `node`, depth first.
void walk(QAccessibleInterface* node, const std::function<void(QAccessibleInterface*)>& visit, int depth = 0)
{
    // The depth limit ends the recursion should the tree lead back into itself.
    if (!node || !node->isValid() || depth > 200)
        return;
    if (node->state().invisible)
        return;
    visit(node);
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), visit, depth + 1);
}

} // namespace

QStringList accessibleProblems(QWidget* root, const AccessibleCheck& check)
{
    QStringList problems;
    // An ordered map, so the duplicates are reported by prefix and then by name, the same way on
    // each run.
    std::map<std::pair<QString, QString>, QStringList> byPrefixAndName;
    walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* node) {
        const QAccessible::Role role = node->role();
        if (!interactive(role))
            return;
        const QString name = node->text(QAccessible::Name).trimmed();
        const QString key = keyOf(node);
        // Reported once and left: a control without a name is not also counted among the
        // duplicates.
        if (name.isEmpty()) {
            problems << QStringLiteral("unnamed %1 '%2'").arg(roleName(role), key);
            return;
        }
        // A drop-down or spin box without a caption of its own is read by its value ("04:00"):
        // the listener hears a value and never learns what it is the value of.
        if (namedByItsValue(node, name)) {
            problems << QStringLiteral("named by its value %1 '%2': \"%3\"").arg(roleName(role), key, name);
            return;
        }
        // A key that begins with two of the prefixes is entered under both.
        for (const QString& prefix : check.rowKeyPrefixes) {
            if (!key.isEmpty() && key.startsWith(prefix))
                byPrefixAndName[{prefix, name}] << key;
        }
    });
    for (const auto& [prefixAndName, keys] : byPrefixAndName) {
        // Keys "menu-product-edit-1" and "menu-product-edit-2" both named "Düzenle" make one
        // problem that lists the two keys.
        if (keys.size() > 1)
            problems << QStringLiteral("duplicate name '%1' among '%2': %3").arg(prefixAndName.second, prefixAndName.first, keys.join(u' '));
    }
    return problems;
}

bool reachableInTree(QWidget* root, const QObject* object)
{
    bool found = false;
    // The walk cannot be cut short, so a match is held while the remaining nodes are visited.
    walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* node) { found = found || node->object() == object; });
    return found;
}

QStringList pressableControls(QWidget* root)
{
    QStringList found;
    walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* node) {
        if (!interactive(node->role()) || node->state().disabled)
            return;
        QAccessibleActionInterface* actions = node->actionInterface();
        if (!actions)
            return;
        const QStringList names = actions->actionNames();
        // Check boxes and the like may offer toggle instead of press; either is enough.
        if (names.contains(QAccessibleActionInterface::pressAction()) || names.contains(QAccessibleActionInterface::toggleAction()))
            found << node->text(QAccessible::Name);
    });
    return found;
}

} // namespace testing_support
