#pragma once

#include "engine/engine.h"
#include "runner/platform/sound_output.h"

namespace runner {

inline constexpr char kSoundChannel[] = "velmora/notification_audio";
inline constexpr qsizetype kMaxSoundBytes = 2'000'000;

/// The alert-sound channel of the main window: "play" with the bytes of a WAV file. The window
/// keeps a copy of the bytes that play now until the next sound or until it closes.
class SoundChannel final {
public:
    explicit SoundChannel(SoundOutput& output);
    ~SoundChannel();
    SoundChannel(const SoundChannel&) = delete;
    SoundChannel& operator=(const SoundChannel&) = delete;

    engine::MethodResult handle(const QString& method, const QVariant& arguments);
    /// Stops the sound and empties the buffer (the window is going away).
    void close();
    [[nodiscard]] const QByteArray& buffer() const { return m_buffer; }

private:
    SoundOutput& m_output;
    QByteArray m_buffer;
};

} // namespace runner
