#pragma once

// "Does this text fit its widget?" for layout tests at a given window size. A one-line text is
// cut when it is wider than the room its widget has (an elided label, a chip, a button's label,
// a plain label that would clip); a wrapping text is cut when it needs more lines or height
// than it has. Texts cut on purpose, with the whole text in the tooltip and the accessible
// description, count as fitting.

#include <QString>
#include <QStringList>

class QWidget;

namespace testing_support {

/// Whether `widget` shows all of its own text at its current size (true for widgets without
/// text of their own).
[[nodiscard]] bool textFits(const QWidget* widget);

/// Whether a user can read all of `widget`'s text: it fits, or it is cut on purpose and the
/// pointer gets the whole text as the tooltip (of the control under it) while a screen reader
/// reads it too. Looser than `textFits`, which layout tests use where a text (a figure, a
/// caption) must be whole.
[[nodiscard]] bool textOffered(const QWidget* widget);

/// The texts of `root` and its visible descendants that do not fit, each as
/// "objectName (class): text", in tree order. Empty when everything fits.
[[nodiscard]] QStringList cutTexts(const QWidget* root);

} // namespace testing_support
