#include "domain/notification_audio.h"
#include "platform/native_channels.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <QFile>

using domain::NotificationAudio;

namespace {

/// Installs a recording handler for the sound channel for the test's lifetime.
struct SoundChannelRecorder {
    SoundChannelRecorder()
    {
        channels.setHandler(QStringLiteral("velmora/notification_audio"), [this](const QString& method, const QVariant& args) {
            calls.append({method, args.toByteArray()});
            return answer;
        });
        previous = platform::setNativeChannels(&channels);
    }
    ~SoundChannelRecorder() { platform::setNativeChannels(previous); }

    engine::MethodChannels channels;
    engine::MethodChannels* previous = nullptr;
    QList<QPair<QString, QByteArray>> calls;
    engine::MethodResult answer = engine::MethodResult::success();
};

Json event(const QString& id, const char* type, Json payload = Json::object())
{
    return Json {{"id", id.toStdString()}, {"type", type}, {"payload", std::move(payload)}};
}

QByteArray asset(const char* name)
{
    QFile file(QStringLiteral(":/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

struct Audio {
    bool soundOn = true;
    std::function<bool(const Json&)> suppress = [](const Json&) { return false; };
    NotificationAudio audio {[this] { return soundOn; }, [this](const Json& e) { return suppress(e); }, [] { return QStringLiteral("u1"); }};
};

} // namespace

TEST(NotificationAudio, ShouldPlayTable)
{
    Audio a;
    struct Case {
        const char* type;
        Json payload;
        bool expected;
    };
    const Case cases[] = {
        {"order.status.updated", Json::object(), true},
        {"order.status.updated", {{"notificationKind", "NONE"}}, false},
        {"order.status.updated", {{"notifyRestaurant", false}}, false},
        {"order.status.updated", {{"notifyRestaurant", "false"}}, true},
        {"order.status.updated", {{"actorUserId", "u1"}}, false},
        {"order.message.created", Json::object(), true},
        {"order.message.created", {{"senderUserId", "u1"}}, false},
        {"order.message.created", {{"senderUserId", "u2"}}, true},
        {"restaurant.agreement.updated", Json::object(), true},
        {"broadcast-notification.published", {{"audience", "RESTAURANTS"}}, true},
        {"broadcast-notification.published", {{"audience", "COURIERS"}}, false},
        {"restaurant.balance.entry.created", Json::object(), true},
        {"restaurant.integration.updated", Json::object(), true},
        {"courier.support.updated", Json::object(), false},
        {"dispatch.intervention.updated", Json::object(), false},
        {"center.membership-request.created", Json::object(), false},
        {"something.else", Json::object(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(a.audio.shouldPlay(event(QStringLiteral("x"), c.type, c.payload)), c.expected) << c.type << c.payload.dump();
    // A payload that is no object reads as empty.
    EXPECT_TRUE(a.audio.shouldPlay(Json {{"id", "1"}, {"type", "order.message.created"}, {"payload", 5}}));
}

TEST(NotificationAudio, BurstGivesOneSoundWithTheAssetsExactBytes)
{
    testing_support::TestClock clock;
    SoundChannelRecorder recorder;
    Audio a;
    for (int i = 0; i < 10; ++i) {
        a.audio.onEvent(event(QString::number(i), "order.message.created"));
        clock.advance(10); // ten events within 100 ms
    }
    clock.advance(199);
    EXPECT_TRUE(recorder.calls.isEmpty());
    clock.advance(1); // 300 ms after the first
    ASSERT_EQ(recorder.calls.size(), 1);
    EXPECT_EQ(recorder.calls[0].first, QStringLiteral("play"));
    EXPECT_EQ(recorder.calls[0].second, asset("assets/sounds/notification.wav"));
    clock.advance(1000);
    EXPECT_EQ(recorder.calls.size(), 1);
}

TEST(NotificationAudio, EachIdSoundsOnceAndSuppressedOrMutedEventsAreRemembered)
{
    testing_support::TestClock clock;
    SoundChannelRecorder recorder;
    Audio a;
    a.audio.onEvent(event(QStringLiteral("a"), "order.message.created"));
    clock.advance(300);
    a.audio.onEvent(event(QStringLiteral("a"), "order.message.created"));
    clock.advance(300);
    EXPECT_EQ(recorder.calls.size(), 1);

    // The delivery alerts ring new orders themselves.
    a.suppress = [](const Json& e) { return core::textAt(core::field(e, "payload"), "notificationKind") == QLatin1String("NEW"); };
    a.audio.onEvent(event(QStringLiteral("n"), "order.status.updated", {{"notificationKind", "NEW"}}));
    clock.advance(300);
    EXPECT_EQ(recorder.calls.size(), 1);

    // Muted: the id is still remembered, so unmuting does not replay it.
    a.soundOn = false;
    a.audio.onEvent(event(QStringLiteral("m"), "order.message.created"));
    a.soundOn = true;
    a.audio.onEvent(event(QStringLiteral("m"), "order.message.created"));
    clock.advance(300);
    EXPECT_EQ(recorder.calls.size(), 1);

    // No id, no sound.
    a.audio.onEvent(event(QString(), "order.message.created"));
    clock.advance(300);
    EXPECT_EQ(recorder.calls.size(), 1);
}

TEST(NotificationAudio, ForgetsTheOldestIdPastTheLimit)
{
    testing_support::TestClock clock;
    SoundChannelRecorder recorder;
    Audio a;
    a.soundOn = false;
    for (int i = 0; i < 2049; ++i)
        a.audio.onEvent(event(QString::number(i), "order.message.created"));
    a.soundOn = true;
    a.audio.onEvent(event(QStringLiteral("1"), "order.message.created"));
    clock.advance(300);
    EXPECT_TRUE(recorder.calls.isEmpty()); // still remembered
    a.audio.onEvent(event(QStringLiteral("0"), "order.message.created"));
    clock.advance(300);
    EXPECT_EQ(recorder.calls.size(), 1); // forgotten, so it sounds again
}

TEST(NotificationAudio, DisposeCancelsThePendingSound)
{
    testing_support::TestClock clock;
    SoundChannelRecorder recorder;
    Audio a;
    a.audio.onEvent(event(QStringLiteral("a"), "order.message.created"));
    a.audio.dispose();
    clock.advance(1000);
    a.audio.onEvent(event(QStringLiteral("b"), "order.message.created"));
    clock.advance(1000);
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST(NotificationAudio, PlayAssetSwallowsChannelFailures)
{
    SoundChannelRecorder recorder;
    recorder.answer = engine::MethodResult::error(QStringLiteral("PLAYBACK_FAILED"), QStringLiteral("Ses çalınamadı"));
    EXPECT_NO_THROW(testing_support::runTask(NotificationAudio::playAsset(QStringLiteral("assets/sounds/new_order.wav"))));
    EXPECT_EQ(recorder.calls.size(), 1);
    EXPECT_NO_THROW(testing_support::runTask(NotificationAudio::playAsset(QStringLiteral("assets/sounds/missing.wav"))));
    EXPECT_EQ(recorder.calls.size(), 1);
    platform::setNativeChannels(nullptr); // no program: the call has no handler
    EXPECT_NO_THROW(testing_support::runTask(NotificationAudio::playSound()));
    platform::setNativeChannels(&recorder.channels);
}

TEST(NotificationAudio, PackagedSoundsArePlayableWavs)
{
    for (const char* name : {"assets/sounds/new_order.wav", "assets/sounds/notification.wav"}) {
        const QByteArray bytes = asset(name);
        EXPECT_TRUE(bytes.startsWith("RIFF")) << name;
        EXPECT_GT(bytes.size(), 1000);
        EXPECT_LE(bytes.size(), 2'000'000);
    }
}
