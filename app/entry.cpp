#include "core/native_channels.h"
#include "core/preferences.h"
#include "core/window_placement.h"
#include "engine/engine.h"

#include <QLabel>
#include <QMainWindow>

// The application's entry: the program hands over its main window and channels here.
extern "C" Q_DECL_EXPORT int velmora_app_entry(engine::EntryContext* context)
{
    if (!context || !context->mainWindow)
        return 1;
    core::setNativeChannels(context->channels);

    static core::SettingsPreferences preferences;
    core::Preferences::setCurrent(&preferences);

    auto* window = qobject_cast<QMainWindow*>(context->mainWindow);
    if (window) {
        auto* label = new QLabel(QStringLiteral("Velmora Divavuda"));
        label->setAlignment(Qt::AlignCenter);
        window->setCentralWidget(label);
    }
    core::showMainWindow(*context->mainWindow, QSizeF(1024, 680), preferences);
    new core::WindowFrameKeeper(context->mainWindow, preferences);
    return 0;
}
