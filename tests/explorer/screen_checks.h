#pragma once

// What the explorer checks on every screen it reaches, as a user would see it: controls without
// a name for a screen reader (or named only by their value, or by a name that no longer says what
// they show), texts cut by their room, raw wire codes and addresses with port 0 shown to the
// user, controls cut off at the window's edge, and controls under a misplaced alert card.

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace explorer {

struct Finding {
    QString kind; ///< "unnamed", "value-named", "stale-name", "popup-missing", "duplicate", "clipped", "raw-code", "port-0",
        ///< "cut-off", "covered", "moved", "dropped", "unreachable", "stuck", "fault"
    QString where; ///< role, size, screen and the presses that led there
    QString detail; ///< the control and what is wrong with it
};

/// One line that says what the widget is for a reader of the report: its class, key and text.
[[nodiscard]] QString describe(const QWidget* widget);

/// The checks on everything visible in `window`; `where` goes into each finding.
[[nodiscard]] std::vector<Finding> checkScreen(QWidget* window, const QString& where);

/// The visible, enabled controls of `root` that a user can press, in reading order.
[[nodiscard]] std::vector<QWidget*> pressableControls(QWidget* root);

/// The visible line and text editors of `root`.
[[nodiscard]] std::vector<QWidget*> editableFields(QWidget* root);

/// Whether pressing the control would end the run (sign-out, quit, installing an update,
/// deleting the account).
[[nodiscard]] bool endsTheRun(const QWidget* control);

/// The texts shown to the user that hold a raw code ("OPEN_NOW") or an address with port 0.
[[nodiscard]] QStringList rawTexts(const QString& text);

} // namespace explorer
