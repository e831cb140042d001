#pragma once

#include "engine/engine.h"
#include "runner/platform/sound_output.h"
#include "runner/sound_channel.h"

#include <QMainWindow>

#include <memory>

namespace runner {

/// The program's main window: it owns the channels, the plug-in registrar and the sound buffer,
/// and hands itself to the application. The application places and shows it.
class RunnerWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit RunnerWindow(std::unique_ptr<SoundOutput> sound, QWidget* parent = nullptr);
    ~RunnerWindow() override;

    [[nodiscard]] engine::MethodChannels& channels() { return m_channels; }
    [[nodiscard]] engine::PluginRegistrar& plugins() { return m_plugins; }
    /// Brings the window to the front (a later start asked for it).
    void comeForward();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void registerPlugins();
    void shutDownSound();

    engine::MethodChannels m_channels;
    engine::PluginRegistrar m_plugins {m_channels};
    std::unique_ptr<SoundOutput> m_sound;
    std::unique_ptr<SoundChannel> m_soundChannel;
};

} // namespace runner
