// The desktop's secret store on a machine without a secret service: nothing can have been stored,
// so a read finds nothing instead of failing (which showed a red error at the very first start).

#include "platform/secure_store.h"

#include "support/run_task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <gtest/gtest.h>

using namespace testing_support;

TEST(DesktopSecureStore, WithoutASecretServiceAReadFindsNothing)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()) {
        const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
        if (bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value()
            || (activatable.isValid() && activatable.value().contains(QStringLiteral("org.freedesktop.secrets"))))
            GTEST_SKIP() << "this session has a secret service";
    }
    auto store = platform::desktopSecureStore();
    std::optional<QString> value = QStringLiteral("not read");
    EXPECT_NO_THROW(value = runTask(store->read(QStringLiteral("session"), platform::SecureStoreProfile::Application)));
    EXPECT_EQ(value, std::nullopt);
    // Writing still fails: the caller keeps its secret in memory rather than in a plain file.
    EXPECT_THROW(runTask(store->write(QStringLiteral("session"), QStringLiteral("secret"), platform::SecureStoreProfile::Application)),
                 platform::SecureStoreError);
}
