#include "engine/engine.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora_divavuda"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmora Divavuda"));
    window.resize(1280, 800);

    const QString dataFolder = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    QLibrary library(QDir(dataFolder).filePath(QStringLiteral("libapp.so")));
    auto entry = reinterpret_cast<engine::AppEntry>(library.resolve(engine::kAppEntrySymbol));
    if (!entry) {
        std::fprintf(stderr, "velmora_divavuda: cannot load the application: %s\n", qPrintable(library.errorString()));
        return 1;
    }

    engine::MethodChannels channels;
    engine::EntryContext context;
    context.arguments = QApplication::arguments().mid(1);
    context.mainWindow = &window;
    context.channels = &channels;
    context.dataFolder = dataFolder;
    const int started = entry(&context);
    if (started != 0)
        return started;
    window.show();
    return QApplication::exec();
}
