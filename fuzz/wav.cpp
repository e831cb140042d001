// WAV headers of sound files: never read past the buffer, and what is answered fits in it.

#include "fuzz.h"

#include "runner/platform/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const std::optional<runner::WavInfo> info = runner::parseWav(bytes);
    if (info) {
        if (info->dataOffset < 0 || info->dataSize < 0 || info->dataOffset > bytes.size() || info->dataSize > bytes.size() - info->dataOffset)
            fuzz::fail("the sound data lies outside the file");
        if (info->frameBytes() > 0 && info->dataSize % info->frameBytes() != 0)
            fuzz::fail("the sound data is not whole frames");
    }
    return 0;
}

std::vector<QByteArray> fuzz::builtinSeeds()
{
    return {};
}
