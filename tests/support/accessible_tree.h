#pragma once

// Walks the accessible tree that a screen reader sees (QAccessible interfaces, as the AT-SPI bridge
// reads them) and reports the controls a user could not tell apart: interactive ones without a
// name, drop-downs and spin boxes named only by their value, and row controls that share one name.

#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace testing_support {

struct AccessibleCheck {
    /// Control-key prefixes of controls repeated once per row ("menu-product-edit-"): controls whose
    /// keys share a prefix must not share a name.
    QStringList rowKeyPrefixes;
};

/// One line per problem found under `root` ("unnamed PushButton 'order-accept-7'", "named by its
/// value ComboBox 'pos-day-start': "04:00"", "duplicate name 'Düzenle' among
/// 'menu-product-edit-'"); empty when every shown control can be told apart.
[[nodiscard]] QStringList accessibleProblems(QWidget* root, const AccessibleCheck& check = {});

/// Whether `object` is reached by walking the accessible tree down from `root` (a popup menu
/// opened from a control of `root`'s window, say).
[[nodiscard]] bool reachableInTree(QWidget* root, const QObject* object);

/// The names of the shown, enabled interactive controls under `root` whose accessible action
/// "press" (or the check/toggle action) could be invoked over the bus.
[[nodiscard]] QStringList pressableControls(QWidget* root);

} // namespace testing_support
