#pragma once

// What the user sees when an outside address could not be handed to a program (no web browser,
// no handler for the file): the reason, and the address itself to copy and open elsewhere.

#include <QString>
#include <QUrl>

class QWidget;

namespace ui {

/// Opens, over the window of `context`, a dialog with `message`, the address `url` in a
/// read-only field that can be selected, and the buttons "Adresi kopyala" and "Kapat". Keys:
/// "launch-failure", "launch-failure-address", "launch-failure-copy", "launch-failure-close".
void showLaunchFailure(QWidget* context, const QString& message, const QUrl& url);

/// Opens `url` with the desktop's program for it; a failed launch opens `showLaunchFailure` with
/// `message`. Answers whether the address was opened.
bool openOrShowAddress(QWidget* context, const QUrl& url, const QString& message);

} // namespace ui
