/*
 * Installs Qt's Turkish texts and, when that fails, reports the folder searched and lets the
 * program go on.
 */
#include "runner/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

namespace runner {

QTranslator* installQtTurkish(QCoreApplication& application)
{
    auto* translator = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_tr"), folder) || !QCoreApplication::installTranslator(translator)) {
        std::fprintf(stderr, "velmora_divavuda: Qt's Turkish texts (qtbase_tr.qm) not found in %s\n", qPrintable(folder));
        // Its parent, the application, would otherwise keep the useless translator until exit.
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace runner
