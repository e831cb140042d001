/*
 * Walks the chunks of a WAV buffer to find the sample format and the range of sound data, then
 * accepts only formats within fixed limits. The format chunk must come before the data chunk,
 * where the walk ends.
 */
#include "runner/platform/wav.h"

#include <QtEndian>

namespace runner {

namespace {
// Does no bounds check: the caller must know that four bytes exist at this offset.
quint32 u32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 u16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
} // namespace

std::optional<WavInfo> parseWav(const QByteArray& bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    WavInfo info;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = u32(bytes, at + 4);
        const qsizetype body = at + 8;
        const qsizetype available = bytes.size() - body;
        if (id == "fmt ") {
            // Sixteen bytes cover all fields up to the sample width at offset 14.
            if (size < 16 || qsizetype(size) > available)
                return std::nullopt;
            info.formatTag = u16(bytes, body);
            info.channels = u16(bytes, body + 2);
            info.sampleRate = int(u32(bytes, body + 4));
            info.bitsPerSample = u16(bytes, body + 14);
            if (info.formatTag == 0xfffe && size >= 26) // extensible: the sub-format's first two bytes
                info.formatTag = u16(bytes, body + 24);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return std::nullopt;
            // A truncated data chunk plays what is there.
            info.dataOffset = body;
            info.dataSize = std::min<qsizetype>(size, available);
            break;
        }
        // Chunks are padded to even length: a size of 5 takes up 6 bytes.
        const qsizetype next = body + qsizetype(size) + (size & 1);
        if (next <= at || next > bytes.size())
            return std::nullopt;
        at = next;
    }
    const bool pcm = info.formatTag == 1
                     && (info.bitsPerSample == 8 || info.bitsPerSample == 16 || info.bitsPerSample == 24 || info.bitsPerSample == 32);
    const bool real = info.formatTag == 3 && info.bitsPerSample == 32;
    // Offset 0 means no data chunk was found. A rate too big for int turned negative and fails the
    // lower limit.
    if (info.dataOffset == 0 || !(pcm || real) || info.channels < 1 || info.channels > 8 || info.sampleRate < 1000 || info.sampleRate > 384000)
        return std::nullopt;
    // The checks above keep the frame size above zero. With 16-bit stereo, 1003 bytes become 1000.
    info.dataSize -= info.dataSize % info.frameBytes();
    if (info.dataSize <= 0)
        return std::nullopt;
    return info;
}

} // namespace runner
