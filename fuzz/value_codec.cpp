// The engine's channel value codec: anything decodes to a value or to nothing, and a value
// that decodes is written and read back the same.

#include "fuzz.h"

#include "engine/engine.h"

#include <QVariant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QVariant value = engine::decodeValue(fuzz::bytesOf(data, size));
    if (!value.isValid())
        return 0;
    const QByteArray written = engine::encodeValue(value);
    const QVariant back = engine::decodeValue(written);
    if (engine::encodeValue(back) != written)
        fuzz::fail("a decoded value does not encode the same twice");
    return 0;
}

std::vector<QByteArray> fuzz::builtinSeeds()
{
    const QVariantMap map {{QStringLiteral("ad"), QStringLiteral("Işık")}, {QStringLiteral("n"), qint64(-7)}};
    std::vector<QByteArray> seeds;
    for (const QVariant& value :
         {QVariant(), QVariant(true), QVariant(qint64(1) << 40), QVariant(2.5), QVariant(QStringLiteral("çay")),
          QVariant(QByteArray("\x00\x01\xff", 3)), QVariant(QVariantList {1, QStringLiteral("x"), QVariantList {}}), QVariant(map)})
        seeds.push_back(engine::encodeValue(value));
    return seeds;
}
