#include "engine/engine.h"

#include <QLabel>
#include <QMainWindow>

// The application's entry: the program hands over its main window and channels here.
extern "C" Q_DECL_EXPORT int velmora_app_entry(engine::EntryContext* context)
{
    if (!context || !context->mainWindow)
        return 1;
    auto* window = qobject_cast<QMainWindow*>(context->mainWindow);
    auto* label = new QLabel(QStringLiteral("Velmora Divavuda"));
    label->setAlignment(Qt::AlignCenter);
    if (window)
        window->setCentralWidget(label);
    return 0;
}
