// The single-instance hand-over: a frame from another local process, at most 64 KB.

#include "fuzz.h"

#include "runner/single_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0; // larger frames are refused before they are read
    const QByteArray payload = fuzz::bytesOf(data, size);
    const std::optional<QStringList> arguments = runner::readHandOverArguments(payload);
    if (arguments && arguments->size() > payload.size() / 4)
        fuzz::fail("more arguments than the frame can hold");
    if (arguments && runner::readHandOverArguments(runner::handOverPayload(*arguments)) != arguments)
        fuzz::fail("the arguments do not travel back the same");
    return 0;
}

std::vector<QByteArray> fuzz::builtinSeeds()
{
    return {runner::handOverPayload({}), runner::handOverPayload({QStringLiteral("--minimized")}),
            runner::handOverPayload({QStringLiteral("velmora-restaurant://join?code=ABC123"), QStringLiteral("Şişli")})};
}
