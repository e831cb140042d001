// The single-instance hand-over: a later start's arguments reach the running instance, and a frame
// from another process that lies about its list's length is refused without reserving for it.

#include "runner/single_instance.h"

#include "support/run_task.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QUuid>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

QByteArray frameOf(const QByteArray& message)
{
    QByteArray framed;
    QDataStream frame(&framed, QIODevice::WriteOnly);
    frame << quint32(message.size());
    return framed + message;
}

} // namespace

TEST(SingleInstance, ForwardedArgumentsArriveAndALyingCountIsRefused)
{
    runner::SingleInstance running(QStringLiteral("velmora-test-") + QUuid::createUuid().toString(QUuid::Id128));
    ASSERT_TRUE(running.acquire());
    std::vector<QStringList> received;
    QObject::connect(&running, &runner::SingleInstance::forwardRequested, [&](const QStringList& arguments) { received.push_back(arguments); });

    // The magic, then a count near 2^31 in a frame of a dozen bytes.
    QByteArray hostile;
    {
        QDataStream out(&hostile, QIODevice::WriteOnly);
        out << quint32(0x56454c4d) << quint32(0x7fffffff) << quint32(0);
    }
    QLocalSocket socket;
    socket.connectToServer(running.socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(frameOf(hostile));
    socket.flush();
    ASSERT_TRUE(waitUntil([&] { return socket.bytesAvailable() > 0 || socket.waitForReadyRead(10); }));
    socket.disconnectFromServer();
    EXPECT_TRUE(received.empty());

    const QStringList arguments = {QStringLiteral("--show"), QStringLiteral("sipariş")};
    bool forwarded = false;
    // forwardToRunning waits for the answer, which needs this thread's loop: run it in steps.
    QLocalSocket client;
    client.connectToServer(running.socketPath());
    ASSERT_TRUE(client.waitForConnected(2000));
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out << quint32(0x56454c4d) << arguments;
    }
    client.write(frameOf(message));
    client.flush();
    forwarded = waitUntil([&] { return !received.empty(); });
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(received.front(), arguments);
}

TEST(SingleInstance, OnlyOneHoldsTheNameUntilItLetsGo)
{
    const QString name = QStringLiteral("velmora-test-") + QUuid::createUuid().toString(QUuid::Id128);
    runner::SingleInstance first(name);
    runner::SingleInstance second(name);
    ASSERT_TRUE(first.acquire());
    EXPECT_FALSE(second.acquire());
    // A restart gives the name up before the new process starts; so does the end of the first.
    first.release();
    EXPECT_TRUE(second.acquire());
    EXPECT_FALSE(first.acquire());
    second.release();
    {
        runner::SingleInstance third(name);
        EXPECT_TRUE(third.acquire());
    }
    EXPECT_TRUE(first.acquire());
}

TEST(SingleInstance, TheNameKeepsUsersAndHomesApart)
{
    const QString base = QStringLiteral("VelmoraDivavudaDesktop");
    const QString name = runner::instanceNameFor(base, 1000, QStringLiteral("/home/ayse"), QStringLiteral("/home/ayse/.config"));
    EXPECT_TRUE(name.startsWith(base + QStringLiteral("-1000-")));
    // The same user and home, written another way, is the same instance.
    EXPECT_EQ(runner::instanceNameFor(base, 1000, QStringLiteral("/home/ayse/"), QStringLiteral("/home/ayse/./.config")), name);
    struct Case {
        const char* what;
        uint user;
        const char* home;
        const char* config;
    };
    const std::vector<Case> others = {
        {"another user", 1001, "/home/ayse", "/home/ayse/.config"},
        {"another home", 1000, "/srv/garson", "/home/ayse/.config"},
        {"another configuration folder", 1000, "/home/ayse", "/tmp/kasa-2/.config"},
    };
    for (const Case& c : others)
        EXPECT_NE(runner::instanceNameFor(base, c.user, QString::fromUtf8(c.home), QString::fromUtf8(c.config)), name) << c.what;
    // A socket path stays far below the 108 bytes a local socket address holds.
    EXPECT_LT(name.size(), 60);
}

TEST(SingleInstance, AForwardWaitsForASocketThatIsNotListeningYet)
{
    const QString name = QStringLiteral("velmora-test-") + QUuid::createUuid().toString(QUuid::Id128);
    runner::SingleInstance running(name);
    runner::SingleInstance later(name);
    // Nobody listens: the hand-over gives up at its deadline and says so.
    EXPECT_FALSE(later.forwardToRunning({QStringLiteral("a")}, 150));
    ASSERT_TRUE(running.acquire());
    EXPECT_FALSE(later.acquire());
    EXPECT_FALSE(later.lockUnavailable());
}

TEST(SingleInstance, ALockFileThatCannotBeOpenedIsToldApartFromAHeldOne)
{
    const QString name = QStringLiteral("velmora-test-") + QUuid::createUuid().toString(QUuid::Id128);
    runner::SingleInstance blocked(name);
    // A folder where the lock file belongs cannot be opened for writing, not even by root.
    ASSERT_TRUE(QDir().mkpath(blocked.lockPath()));
    EXPECT_FALSE(blocked.acquire());
    EXPECT_TRUE(blocked.lockUnavailable());
    ASSERT_TRUE(QDir().rmdir(blocked.lockPath()));
    EXPECT_TRUE(blocked.acquire());
    EXPECT_FALSE(blocked.lockUnavailable());
    blocked.release();
    QFile::remove(blocked.lockPath());
}
