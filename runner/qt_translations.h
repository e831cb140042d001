#pragma once

class QCoreApplication;
class QTranslator;

namespace runner {

/// Loads Qt's own Turkish texts (qtbase_tr.qm from Qt's translations folder) into the
/// application, so the toolkit's standard dialogs (file pickers, message boxes, context menus)
/// speak the program's language. Answers the installed translator (owned by the application),
/// or nullptr when the file is missing; the program then runs with Qt's English texts.
QTranslator* installQtTurkish(QCoreApplication& application);

} // namespace runner
