#include "runner/runner_window.h"

#include <QCloseEvent>

namespace runner {

RunnerWindow::RunnerWindow(std::unique_ptr<SoundOutput> sound, QWidget* parent)
    : QMainWindow(parent)
    , m_sound(std::move(sound))
{
    setObjectName(QString::fromLatin1(engine::kMainWindowObjectName));
    setWindowTitle(QString::fromUtf8(engine::kMainWindowTitle));
    setGeometry(10, 10, 1280, 720);
    registerPlugins();
    m_soundChannel = std::make_unique<SoundChannel>(*m_sound);
    m_channels.setHandler(QString::fromLatin1(kSoundChannel), [this](const QString& method, const QVariant& arguments) {
        return m_soundChannel ? m_soundChannel->handle(method, arguments) : engine::MethodResult::notImplementedResult();
    });
}

RunnerWindow::~RunnerWindow()
{
    shutDownSound();
}

void RunnerWindow::registerPlugins()
{
    // In the program's fixed order. There is no auto-updater plug-in on this platform; the others
    // are served inside the application by the toolkit, so they only announce themselves here.
    for (const char* name : {"file_dialogs", "secure_storage", "screen_information", "url_launcher", "window_manager"})
        m_plugins.registerPlugin(QString::fromLatin1(name));
}

void RunnerWindow::comeForward()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void RunnerWindow::shutDownSound()
{
    // No sound may outlive its bytes: stop, drop the channel, then empty the buffer.
    m_channels.setHandler(QString::fromLatin1(kSoundChannel), {});
    if (m_soundChannel) {
        m_soundChannel->close();
        m_soundChannel.reset();
    }
}

void RunnerWindow::closeEvent(QCloseEvent* event)
{
    shutDownSound();
    QMainWindow::closeEvent(event);
}

} // namespace runner
