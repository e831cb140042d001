/*
 * Encodes values to bytes and back, then feeds the decoder damaged bytes, and sends calls through
 * method channels to see which answer comes back. The tests share no state.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(ValueCodec, RoundTripsEveryKind)
{
    const QVariantMap map {{QStringLiteral("ad"), QStringLiteral("Işık")}, {QStringLiteral("n"), qint64(-7)}};
    const QVariant values[] = {
        QVariant(),
        QVariant(true),
        QVariant(false),
        QVariant(qint64(1) << 40),
        QVariant(2.5),
        QVariant(QStringLiteral("çay")),
        QVariant(QByteArray("\x00\x01\xff", 3)),
        QVariant(QVariantList {1, QStringLiteral("x"), QVariantList {}}),
        QVariant(map),
    };
    for (const QVariant& value : values) {
        const QVariant back = decodeValue(encodeValue(value));
        // QVariant compares numbers across numeric types, so the int 1 in the list would still
        // match if it came back as a qint64.
        EXPECT_EQ(back, value) << value.typeName();
    }
}

// Refusal shows as an invalid QVariant, which is also what a null value decodes to, so isValid()
// cannot tell the two apart.
TEST(ValueCodec, MalformedInputDecodesToNothing)
{
    const QByteArray good = encodeValue(QVariantMap {{QStringLiteral("k"), QVariantList {1, 2, 3}}});
    for (int cut = 1; cut < good.size(); ++cut)
        EXPECT_FALSE(decodeValue(good.left(cut)).isValid()) << cut;
    EXPECT_FALSE(decodeValue(QByteArray("\x09", 1)).isValid()); // unknown tag
    EXPECT_FALSE(decodeValue(good + QByteArray(1, '\0')).isValid()); // trailing bytes
    // A list that claims more elements than there are bytes ends at the input's end.
    EXPECT_FALSE(decodeValue(QByteArray("\x07\xff\xff\xff\xff", 5)).isValid());
    // Nesting deeper than the codec allows is refused rather than exhausting the stack.
    QByteArray deep;
    // Each pass adds a list tag and a count of 1, so every list holds the next one, 100 deep in
    // 500 bytes.
    for (int i = 0; i < 100; ++i)
        deep.append(QByteArray("\x07\x00\x00\x00\x01", 5));
    // Fills the innermost list's one slot, so the input is not refused merely for ending early.
    deep.append('\x00');
    EXPECT_FALSE(decodeValue(deep).isValid());
}

TEST(MethodChannels, OneAnswerPerCall)
{
    MethodChannels channels;
    EXPECT_EQ(channels.invoke(QStringLiteral("a"), QStringLiteral("m"), {}).errorCode, QStringLiteral("MISSING_PLUGIN"));
    channels.setHandler(QStringLiteral("a"), [](const QString& method, const QVariant& args) {
        return method == QLatin1String("echo") ? MethodResult::success(args) : MethodResult::notImplementedResult();
    });
    EXPECT_EQ(channels.invoke(QStringLiteral("a"), QStringLiteral("echo"), 5).value, QVariant(5));
    EXPECT_TRUE(channels.invoke(QStringLiteral("a"), QStringLiteral("other"), {}).notImplemented());
    // An empty handler unregisters the channel.
    channels.setHandler(QStringLiteral("a"), {});
    EXPECT_FALSE(channels.hasHandler(QStringLiteral("a")));

    PluginRegistrar registrar(channels);
    int installs = 0;
    registrar.registerPlugin(QStringLiteral("url_launcher"), [&](MethodChannels&) { ++installs; });
    // The repeated name is ignored, so its installer never runs and the count stays at 1.
    registrar.registerPlugin(QStringLiteral("url_launcher"), [&](MethodChannels&) { ++installs; });
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(registrar.has(QStringLiteral("url_launcher")));
}
