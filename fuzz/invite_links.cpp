// Sign-up links handed to the program by the desktop or another instance.

#include "fuzz.h"

#include "domain/invite_links.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString link = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QString> code = domain::inviteCenterCode(link);
    // A code found once is found again in the same link, and never holds a line break.
    if (code && (domain::inviteCenterCode(link) != code || code->contains(QLatin1Char('\n'))))
        fuzz::fail("an unstable or multi-line centre code");
    return 0;
}

std::vector<QByteArray> fuzz::builtinSeeds()
{
    return {QByteArrayLiteral("velmora-restaurant://register?center=ABC123"), QByteArrayLiteral("velmora-restaurant://join/ABC123"),
            QByteArrayLiteral("https://example.com/?center=ABC123")};
}
