// Keeping the screen awake over a real D-Bus: a private bus daemon, a stand-in for the desktop's
// screen saver service on it, and the service layer talking to it.

#include "platform/screen_awake.h"
#include "pos/client/pos_screen_awake.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

class ScreenSaverStandIn final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QList<QPair<QString, QString>> inhibits;
    QList<uint> releases;

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason)
    {
        inhibits.append({application, reason});
        return 40 + static_cast<uint>(inhibits.size());
    }
    void UnInhibit(uint cookie) { releases.append(cookie); }
};

class ScreenAwakeBusTest : public ::testing::Test {
protected:
    QProcess daemon;
    QString address;
    ScreenSaverStandIn standIn;

    void SetUp() override
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        daemon.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return daemon.canReadLine(); }));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("screen-saver-service"));
        ASSERT_TRUE(service.isConnected());
    }

    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("screen-saver-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("screen-awake-client"));
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(3000);
        }
    }

    void offerService()
    {
        QDBusConnection service(QStringLiteral("screen-saver-service"));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &standIn, QDBusConnection::ExportAllSlots));
    }

    QDBusConnection client() { return QDBusConnection::connectToBus(address, QStringLiteral("screen-awake-client")); }

    /// Calls `method` of `service` through the client's connection and waits for the answer. The
    /// bus keeps a connection's messages in order, and answers reach the waiting code in the order
    /// they came: whatever the code under test asked of that service (or of the bus) before has
    /// been done and answered by then.
    void passBusMarker(const QString& service, const QString& path, const QString& interface, const QString& method)
    {
        QDBusPendingCallWatcher watcher(client().asyncCall(QDBusMessage::createMethodCall(service, path, interface, method)));
        bool answered = false;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &watcher, [&answered] { answered = true; });
        ASSERT_TRUE(waitUntil([&] { return answered; })) << "the marker call was never answered";
    }
};

TEST_F(ScreenAwakeBusTest, InhibitsOnceAndReleasesWithTheCookie)
{
    offerService();
    platform::DbusScreenAwake awake(client());
    awake.setAwake(true);
    ASSERT_TRUE(waitUntil([&] { return awake.cookie().has_value(); }));
    awake.setAwake(true); // repeating is harmless
    passBusMarker(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                  QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    ASSERT_EQ(standIn.inhibits.size(), 1);
    EXPECT_EQ(standIn.inhibits[0].first, QStringLiteral("Velmora"));
    EXPECT_EQ(*awake.cookie(), 41u);
    awake.setAwake(false);
    ASSERT_TRUE(waitUntil([&] { return standIn.releases.size() == 1; }));
    EXPECT_EQ(standIn.releases[0], 41u);
    EXPECT_FALSE(awake.cookie());
}

TEST_F(ScreenAwakeBusTest, ReleaseAskedBeforeTheAnswerIsDoneWhenItComes)
{
    offerService();
    platform::DbusScreenAwake awake(client());
    awake.setAwake(true);
    awake.setAwake(false); // the Inhibit answer has not arrived yet
    ASSERT_TRUE(waitUntil([&] { return standIn.releases.size() == 1; }));
    EXPECT_EQ(standIn.releases[0], 41u);
    EXPECT_FALSE(awake.cookie());
}

TEST_F(ScreenAwakeBusTest, MissingServiceOrBusIsIgnored)
{
    platform::DbusScreenAwake awake(client()); // nobody offers the screen saver on this bus
    awake.setAwake(true);
    // The bus refuses the call to the missing service before it answers a call of its own.
    passBusMarker(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                  QStringLiteral("GetId"));
    EXPECT_FALSE(awake.cookie());
    awake.setAwake(false);

    platform::DbusScreenAwake nowhere(QDBusConnection(QStringLiteral("no-such-connection")));
    nowhere.setAwake(true);
    nowhere.setAwake(false);
    EXPECT_FALSE(nowhere.cookie());
}

TEST(PosScreenAwake, GoesThroughTheInstalledService)
{
    testing_support::RecordingScreenAwake recording;
    platform::ScreenAwake* previous = platform::ScreenAwake::setCurrent(&recording);
    pos::client::setPosScreenAwake(true);
    EXPECT_TRUE(recording.awake());
    pos::client::setPosScreenAwake(false);
    EXPECT_EQ(recording.calls, (QList<bool> {true, false}));
    platform::ScreenAwake::setCurrent(previous);
}

} // namespace

#include "screen_awake_test.moc"
