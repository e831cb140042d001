#pragma once

// What a widget shows as text, as it is drawn: its labels and whatever it paints itself (a row
// drawn by hand), read by drawing it onto a device that keeps the texts instead of pixels.

#include <QStringList>

class QWidget;

namespace testing_support {

/// The texts `widget` and its children draw now, in drawing order.
[[nodiscard]] QStringList drawnTexts(QWidget* widget);

/// The numbers in `text` ("6", "210,00", "1.234,50"), as written.
[[nodiscard]] QStringList numbersIn(const QString& text);

} // namespace testing_support
