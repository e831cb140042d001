#pragma once

#include <QByteArray>

#include <optional>

namespace runner {

/// What a player needs of a RIFF WAVE file held in memory.
struct WavInfo {
    int formatTag = 0; // 1 integer PCM, 3 IEEE float
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qsizetype dataOffset = 0;
    qsizetype dataSize = 0; // whole frames only
    [[nodiscard]] int frameBytes() const { return channels * bitsPerSample / 8; }
};

/// Reads the header chunks without ever looking past the buffer; empty for anything that is not
/// a playable PCM WAV file.
[[nodiscard]] std::optional<WavInfo> parseWav(const QByteArray& bytes);

} // namespace runner
