/*
 * Checks the parts of the runner that can be exercised inside the test process: argument
 * filtering, the choice between hardware and software rendering, WAV parsing and the sound
 * channel. The graphics tests replace the outside world through GraphicsEnvironment, whose
 * registry, log, probe and assumed level are in-memory objects and lambdas, so a decision is
 * judged by its return value, its log line and the entry it leaves. The WAV and channel tests
 * start from byte arrays built by makeWav. State left by one call is often the input of the next
 * check, so the order of statements inside a test matters.
 */
#include "runner/graphics_mode.h"
#include "runner/platform/sound_output.h"
#include "runner/platform/wav.h"
#include "runner/runner_args.h"
#include "runner/sound_channel.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QtEndian>

using namespace runner;

namespace {

// Builds a PCM file with a 44-byte header followed by identical sample bytes. makeWav(100, 2, 16,
// 44100) has 2 * 16 / 8 = 4 bytes a frame, so 400 data bytes and 444 in all. Tests patch the
// header by offset (fmt size at 16, channels at 22), so the order of the appends must stay as it
// is.
QByteArray makeWav(int frames, int channels = 1, int bits = 16, int rate = 22050)
{
    const int frameBytes = channels * bits / 8;
    QByteArray data(frames * frameBytes, '\x10');
    QByteArray wav;
    // WAV numbers are little-endian whatever the host is. The explicit length in append matters
    // because the bytes may contain zeros.
    auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes, so of the 44 header bytes 36 are counted.
    u32(36 + data.size());
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * frameBytes);
    u16(frameBytes);
    u16(bits);
    wav.append("data");
    u32(data.size());
    wav.append(data);
    return wav;
}

} // namespace

TEST(RunnerArguments, GraphicsSwitchesNeverReachTheApplication)
{
    // The expected rule is a case-sensitive prefix that includes the final hyphen:
    // "--velmora-graphic" stops short of it and the upper-case switch differs from it, so both
    // stay, while the unknown "-anything=1" form goes. The order of the remaining arguments is
    // kept.
    const QStringList given {QStringLiteral("--velmora-graphics-set"),
                             QStringLiteral("a"),
                             QStringLiteral("--velmora-graphic"),
                             QStringLiteral("--velmora-graphics-retry"),
                             QStringLiteral("--VELMORA-GRAPHICS-SET"),
                             QStringLiteral("--velmora-graphics-anything=1"),
                             QStringLiteral("b")};
    EXPECT_EQ(entryArguments(given), (QStringList {QStringLiteral("a"), QStringLiteral("--velmora-graphic"), QStringLiteral("--VELMORA-GRAPHICS-SET"),
                                                   QStringLiteral("b")}));
}

TEST(RunnerArguments, RetrySwitchIsFoundAnywhere)
{
    // The search is for a substring, so a switch with extra letters on both sides still counts as
    // found.
    EXPECT_TRUE(commandLineContains({QStringLiteral("x--velmora-graphics-retryy")}, QStringLiteral("--velmora-graphics-retry")));
    EXPECT_FALSE(commandLineContains({QStringLiteral("--velmora-graphics-set")}, QStringLiteral("--velmora-graphics-retry")));
}

TEST(Direct3DEntries, LookupTable)
{
    const QString exe = QStringLiteral("velmora_divavuda");
    const QString base = QStringLiteral("Software/Microsoft/Direct3D/Application");
    {
        MemoryUserRegistry empty;
        const auto found = findDirect3DEntry(empty, exe);
        EXPECT_EQ(found.entry, Direct3DEntry::noEntry);
        EXPECT_EQ(found.firstFree, 0);
    }
    {
        // Entries 0 and 2 exist, 1 does not: the first free number is 1.
        MemoryUserRegistry registry;
        registry.setValue(base + u'0', QStringLiteral("Name"), QStringLiteral("other.exe"));
        registry.setValue(base + u'2', QStringLiteral("Name"), QStringLiteral("else.exe"));
        const auto found = findDirect3DEntry(registry, exe);
        EXPECT_EQ(found.entry, Direct3DEntry::noEntry);
        EXPECT_EQ(found.firstFree, 1);
    }
    {
        // Other letter case still names this program; with the marker it is our own entry.
        MemoryUserRegistry registry;
        registry.setValue(base + u'7', QStringLiteral("Name"), QStringLiteral("VELMORA_Divavuda"));
        registry.setValue(base + u'7', QStringLiteral("VelmoraSoftwareRendering"), 1);
        EXPECT_EQ(findDirect3DEntry(registry, exe).entry, Direct3DEntry::ownEntry);
        // The same name with another marker value turns from own to foreign, so the value is
        // compared and the mere presence of the marker is not enough.
        registry.setValue(base + u'7', QStringLiteral("VelmoraSoftwareRendering"), 2);
        EXPECT_EQ(findDirect3DEntry(registry, exe).entry, Direct3DEntry::foreignEntry);
    }
    {
        // A name that is not text does not count as naming the program.
        MemoryUserRegistry registry;
        registry.setValue(base + u'0', QStringLiteral("Name"), 5);
        EXPECT_EQ(findDirect3DEntry(registry, exe).entry, Direct3DEntry::noEntry);
    }
}

TEST(GraphicsMode, DecisionTable)
{
    // One row of the table: what the environment answers, then the mode and the log line that must
    // follow. A null log means that nothing may be logged.
    struct Case {
        const char* assumed; // nullptr: probe
        int probed;
        bool refuseWrites;
        GraphicsMode expected;
        const char* log;
    };
    // The border lies between 0xa000, which switches to software, and 0xa100, which stays with
    // hardware. Text that is no hex number counts as level 0 and so ends in software. In the last
    // row the level is too low but the registry refuses the write, and the program goes on in
    // hardware mode.
    const Case cases[] = {
        {"a000", 0, false, GraphicsMode::softwareJustSet, "feature level 0xa000: software rendering set (Application0)"},
        {"0x9300", 0, false, GraphicsMode::softwareJustSet, "feature level 0x9300: software rendering set (Application0)"},
        {"a100", 0, false, GraphicsMode::hardware, nullptr},
        {"b000", 0, false, GraphicsMode::hardware, nullptr},
        {"zz", 0, false, GraphicsMode::softwareJustSet, "feature level 0x0000: software rendering set (Application0)"},
        {nullptr, 0, false, GraphicsMode::softwareJustSet, "feature level 0x0000: software rendering set (Application0)"},
        {nullptr, 0xb000, false, GraphicsMode::hardware, nullptr},
        {"9100", 0, true, GraphicsMode::hardware, "feature level 0x9100: software rendering could not be set"},
    };
    for (const auto& c : cases) {
        // A fresh registry for each row makes 0 the first free number, which is why the log lines
        // name Application0.
        MemoryUserRegistry registry;
        registry.refuseWrites = c.refuseWrites;
        QStringList logged;
        GraphicsEnvironment env;
        env.registry = &registry;
        env.log = [&logged](const QString& m) { logged.append(m); };
        env.probeFeatureLevel = [&c] { return c.probed; };
        env.assumedLevel = [&c]() -> std::optional<QString> {
            return c.assumed ? std::optional<QString>(QString::fromLatin1(c.assumed)) : std::nullopt;
        };
        EXPECT_EQ(chooseGraphicsMode(QStringLiteral("velmora_divavuda"), env), c.expected) << (c.assumed ? c.assumed : "probe");
        if (c.log)
            EXPECT_EQ(logged, QStringList {QString::fromLatin1(c.log)});
        else
            EXPECT_TRUE(logged.isEmpty());
        if (c.expected == GraphicsMode::softwareJustSet) {
            EXPECT_EQ(registry.value(QStringLiteral("Software/Microsoft/Direct3D/Application0"), QStringLiteral("D3DBehaviors")),
                      QVariant(QStringLiteral("ForceWARP=1")));
            // The next start finds its own entry and runs in software mode without probing.
            env.probeFeatureLevel = [] {
                ADD_FAILURE() << "probed again";
                return 0;
            };
            // The registry still holds the entry from the first call, so the answer changes from
            // softwareJustSet to software, the mode that asks for no restart. The failing probe
            // bites in the row without an assumed level, where a second decision would have to
            // call it.
            EXPECT_EQ(chooseGraphicsMode(QStringLiteral("velmora_divavuda"), env), GraphicsMode::software);
        }
    }
}

TEST(GraphicsMode, ForeignEntryIsLeftAloneWithoutProbing)
{
    MemoryUserRegistry registry;
    // The entry names the program but has no marker, which makes it foreign: somebody else's
    // setting, to be respected by staying with hardware.
    registry.setValue(QStringLiteral("Software/Microsoft/Direct3D/Application3"), QStringLiteral("Name"), QStringLiteral("velmora_divavuda"));
    GraphicsEnvironment env;
    env.registry = &registry;
    bool probed = false;
    env.probeFeatureLevel = [&probed] {
        probed = true;
        return 0;
    };
    EXPECT_EQ(chooseGraphicsMode(QStringLiteral("velmora_divavuda"), env), GraphicsMode::hardware);
    EXPECT_FALSE(probed);
}

TEST(GraphicsMode, NeverRestartsTwiceForSoftware)
{
    QStringList logged;
    GraphicsEnvironment env;
    env.log = [&logged](const QString& m) { logged.append(m); };
    // The flag tells whether this process is already the restarted one. A fresh software setting
    // is passed on the first time, but after a restart it falls back to hardware with one log
    // line, which breaks a possible restart loop. Plain software is passed through in either case,
    // since its entry was found and not just written.
    EXPECT_EQ(settleAfterRestart(GraphicsMode::softwareJustSet, false, env), GraphicsMode::softwareJustSet);
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_EQ(settleAfterRestart(GraphicsMode::softwareJustSet, true, env), GraphicsMode::hardware);
    EXPECT_EQ(logged.size(), 1);
    EXPECT_EQ(settleAfterRestart(GraphicsMode::software, true, env), GraphicsMode::software);
}

TEST(GraphicsMode, LevelsAndLogLine)
{
    EXPECT_EQ(parseAssumedLevel(QStringLiteral("0xb000")), 0xb000);
    // Reading stops at the first character that is no hex digit: "a1zz" gives 0xa1, which is 161
    // and far below 0xa100.
    EXPECT_EQ(parseAssumedLevel(QStringLiteral("a1zz")), 0xa1);
    EXPECT_EQ(parseAssumedLevel(QString()), 0);
    // OpenGL versions are mapped to the same scale as the Direct3D levels, so one threshold serves
    // both. With the border from the decision table, 3.3 is enough for hardware and 3.0 is not.
    EXPECT_EQ(featureLevelForOpenGl(4, 6, false), 0xb100);
    EXPECT_EQ(featureLevelForOpenGl(3, 3, false), 0xa100);
    EXPECT_EQ(featureLevelForOpenGl(3, 0, false), 0xa000);
    EXPECT_EQ(featureLevelForOpenGl(2, 1, false), 0x9300);
    EXPECT_EQ(featureLevelForOpenGl(2, 0, true), 0x9300);
    EXPECT_EQ(featureLevelForOpenGl(0, 0, false), 0);
    // Month, day and hour have one digit here, so the expected line also pins the zero padding.
    const QDateTime at(QDate(2025, 3, 5), QTime(9, 7, 3));
    EXPECT_EQ(graphicsLogLine(at, QStringLiteral("velmora_divavuda"), QStringLiteral("restart failed")),
              QStringLiteral("2025-03-05 09:07:03 velmora_divavuda: restart failed"));
}

// The bad files are variations of one good file of 444 bytes. Cut to 54 bytes it has 10 data bytes
// left, which is two whole frames of 4 bytes and a rest of 2, hence a data size of 8.
TEST(Wav, ReadsPcmAndRejectsHostileHeaders)
{
    const QByteArray good = makeWav(100, 2, 16, 44100);
    const auto info = parseWav(good);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->sampleRate, 44100);
    EXPECT_EQ(info->dataSize, 400);
    EXPECT_EQ(info->dataOffset, 44);

    // A data chunk that claims more than the file holds plays only what is there.
    EXPECT_EQ(parseWav(good.left(44 + 10))->dataSize, 8);
    // The fmt chunk ends at byte 36, so this cut falls inside it.
    EXPECT_FALSE(parseWav(good.left(30)));
    EXPECT_FALSE(parseWav(QByteArray("not a wav")));
    QByteArray hugeChunk = good;
    // Added to offset 20 in 32-bit arithmetic this size would wrap round to 4 and look as if it
    // fitted. Writing through data() detaches the copy, so the good file stays unchanged.
    qToLittleEndian<quint32>(0xfffffff0u, hugeChunk.data() + 16); // fmt chunk size past the end
    EXPECT_FALSE(parseWav(hugeChunk));
    QByteArray noChannels = good;
    // Without channels a frame has zero bytes, and rounding the data to whole frames would have
    // nothing to divide by.
    qToLittleEndian<quint16>(0, noChannels.data() + 22);
    EXPECT_FALSE(parseWav(noChannels));
}

TEST(SoundChannel, ArgumentChecksAndAnswers)
{
    RecordingSoundOutput output;
    SoundChannel channel(output);
    const QByteArray wav = makeWav(10);
    ASSERT_TRUE(channel.handle(QStringLiteral("play"), wav).ok());
    ASSERT_EQ(output.played.size(), 1);
    // The first play may already have stopped the output once, so the later check compares with
    // this count and not with zero.
    const int stopsBefore = output.stops;

    struct Case {
        QVariant argument;
        const char* code;
    };
    // No value, a wrong type, no bytes, and one byte above the limit of 2,000,000.
    const Case refused[] = {
        {QVariant(), "INVALID_SOUND"},
        {QVariant(QStringLiteral("text")), "INVALID_SOUND"},
        {QVariant(QByteArray()), "INVALID_SOUND"},
        {QVariant(QByteArray(2'000'001, 'x')), "INVALID_SOUND"},
    };
    for (const auto& c : refused) {
        const auto result = channel.handle(QStringLiteral("play"), c.argument);
        EXPECT_EQ(result.errorCode, QString::fromLatin1(c.code));
        EXPECT_EQ(result.errorMessage, QStringLiteral("Ses açılamadı"));
    }
    // A refused argument leaves the current sound playing from an untouched buffer.
    EXPECT_TRUE(output.playing);
    EXPECT_EQ(output.stops, stopsBefore);
    EXPECT_EQ(channel.buffer(), wav);

    // Type and size are acceptable here, so the argument check passes and the failure belongs to
    // the playing step, which has its own code and message.
    const auto notWav = channel.handle(QStringLiteral("play"), QByteArray("RIFF....junk"));
    EXPECT_EQ(notWav.errorCode, QStringLiteral("PLAYBACK_FAILED"));
    EXPECT_EQ(notWav.errorMessage, QStringLiteral("Ses çalınamadı"));

    EXPECT_TRUE(channel.handle(QStringLiteral("stop"), {}).notImplemented());
}

TEST(SoundChannel, ExactlyTwoMillionBytesAreAcceptedAndEachSoundCutsThePrevious)
{
    RecordingSoundOutput output;
    SoundChannel channel(output);
    // 999,978 frames of 2 bytes are 1,999,956 bytes, and the 44-byte header brings the file to the
    // limit exactly.
    QByteArray big = makeWav((2'000'000 - 44) / 2);
    ASSERT_EQ(big.size(), 2'000'000);
    EXPECT_TRUE(channel.handle(QStringLiteral("play"), big).ok());
    EXPECT_TRUE(channel.handle(QStringLiteral("play"), makeWav(5)).ok());
    EXPECT_EQ(output.stops, 2); // each play stops what was playing before the buffer changes
    EXPECT_EQ(output.played.size(), 2);
    // Closing has to end the sound as well as empty the buffer it was played from.
    channel.close();
    EXPECT_TRUE(channel.buffer().isEmpty());
    EXPECT_FALSE(output.playing);
}

TEST(AlsaSoundOutput, RefusesBytesThatAreNoWav)
{
    // With or without a sound device, bad bytes are refused cleanly and stop() is safe.
    AlsaSoundOutput output;
    EXPECT_FALSE(output.play(QByteArray("nope")));
    output.stop();
}
