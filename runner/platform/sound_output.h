#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <memory>
#include <thread>

namespace runner {

/// Plays one WAV file from memory in the background, like the system's asynchronous sound call:
/// `play` returns at once; the player keeps its own share of the bytes while it plays.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    /// False when the sound cannot be started (not a playable WAV, no sound device).
    virtual bool play(const QByteArray& wav) = 0;
    /// Cuts off whatever plays now; returns when the bytes are no longer read.
    virtual void stop() = 0;
};

/// ALSA's default playback device (PipeWire and PulseAudio serve ALSA clients too).
class AlsaSoundOutput final : public SoundOutput {
public:
    ~AlsaSoundOutput() override;
    bool play(const QByteArray& wav) override;
    void stop() override;

private:
    std::thread m_worker;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

/// For tests: records what it was asked to play and can refuse.
class RecordingSoundOutput final : public SoundOutput {
public:
    bool play(const QByteArray& wav) override;
    void stop() override;

    bool refuse = false;
    QList<QByteArray> played;
    int stops = 0;
    bool playing = false;
};

} // namespace runner
