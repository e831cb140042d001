/*
 * Stores secrets as keychain entries through QtKeychain, or in a map for the in-memory variant.
 * Each keychain operation creates a job, sets it up in prepare, starts it and suspends until it
 * has finished; the outcome is copied out before the job is scheduled for deletion. Errors surface
 * as SecureStoreError, except that a missing entry is a normal result for read and remove.
 */
#include "platform/secure_store.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QLoggingCategory>

#include <atomic>

namespace platform {

namespace {

const QString kService = QStringLiteral("velmora.divavuda");

Q_LOGGING_CATEGORY(secureStoreLog, "velmora.secure-store")

// Whether a secret service (the freedesktop one or KWallet) is on the session bus or can be
// started there. The keychain library answers a plain "Unknown error" without one, which would
// read as a broken store although nothing can have been stored.
bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList names = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"), QStringLiteral("org.kde.kwalletd5")};
    for (const QString& name : names) {
        if (bus.interface()->isServiceRegistered(name).value())
            return true;
    }
    // A wallet that is installed but not running still counts, because D-Bus can start an
    // activatable service on demand.
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    if (activatable.isValid()) {
        for (const QString& name : names) {
            if (activatable.value().contains(name))
                return true;
        }
    }
    return false;
}

// The profile argument is ignored here: both profiles reach the same entry for a given key.
class KeychainSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key, SecureStoreProfile) override
    {
        // Without a secret service nothing was ever stored: that is no stored value, not a failure.
        if (!secretServiceReachable()) {
            // exchange returns the old value, so just the first caller logs, even when several
            // threads read at once.
            static std::atomic_bool told {false};
            if (!told.exchange(true))
                qCInfo(secureStoreLog) << "no secret service on the session bus: secrets are kept in memory only";
            co_return std::nullopt;
        }
        auto* job = new QKeychain::ReadPasswordJob(kService);
        prepare(job, key);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        // The results are copied to locals first, since the code below returns or throws and the
        // job must be handed to deleteLater on each of those paths.
        const QKeychain::Error error = job->error();
        const QString text = job->textData();
        const QString why = job->errorString();
        job->deleteLater();
        // Checked before the general error test, so that an absent key gives no value instead of
        // an exception.
        if (error == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (error != QKeychain::NoError)
            throw SecureStoreError(why.toStdString());
        co_return text;
    }

    QCoro::Task<void> write(QString key, QString value, SecureStoreProfile) override
    {
        // There is no reachability check as in read: a write that cannot be kept has to fail, so
        // the caller learns that the secret was not stored.
        auto* job = new QKeychain::WritePasswordJob(kService);
        prepare(job, key);
        job->setTextData(value);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        const QKeychain::Error error = job->error();
        const QString why = job->errorString();
        job->deleteLater();
        if (error != QKeychain::NoError)
            throw SecureStoreError(why.toStdString());
    }

    QCoro::Task<void> remove(QString key, SecureStoreProfile) override
    {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        prepare(job, key);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        const QKeychain::Error error = job->error();
        const QString why = job->errorString();
        job->deleteLater();
        // A missing entry is already the state the caller wants, so removing twice succeeds.
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
            throw SecureStoreError(why.toStdString());
    }

private:
    static void prepare(QKeychain::Job* job, const QString& key)
    {
        // With auto-delete on, the job would schedule its own deletion when finished, while the
        // resumed coroutine still reads its error and text and then calls deleteLater itself.
        job->setAutoDelete(false);
        job->setKey(key);
        // A secret that the platform cannot keep is never written to a plain file.
        job->setInsecureFallback(false);
    }
};

} // namespace

std::shared_ptr<SecureStore> desktopSecureStore()
{
    // One store is shared by all callers and lives at least until static destruction, longer if a
    // caller still holds the pointer.
    static std::shared_ptr<SecureStore> shared = std::make_shared<KeychainSecureStore>();
    return shared;
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key, SecureStoreProfile profile)
{
    // Thrown inside a coroutine, so the caller meets the error when it awaits the task, not at the
    // call.
    if (failReads)
        throw SecureStoreError("secure store unavailable");
    co_return value(key, profile);
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value, SecureStoreProfile profile)
{
    if (failWrites)
        throw SecureStoreError("secure store unavailable");
    ++writes;
    // The profile is part of the map key, so the same key under Application and Defaults names two
    // separate values. Writing an existing pair replaces its text.
    m_values[{static_cast<int>(profile), key}] = value;
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key, SecureStoreProfile profile)
{
    if (failWrites)
        throw SecureStoreError("secure store unavailable");
    // Counts the calls that were let through, including those for a key that was not there.
    ++removes;
    m_values.erase({static_cast<int>(profile), key});
    co_return;
}

std::optional<QString> MemorySecureStore::value(const QString& key, SecureStoreProfile profile) const
{
    auto it = m_values.find({static_cast<int>(profile), key});
    return it == m_values.end() ? std::nullopt : std::optional<QString>(it->second);
}

void MemorySecureStore::setValue(const QString& key, const QString& value, SecureStoreProfile profile)
{
    // Bypasses failWrites and leaves the writes counter alone, so a test can prepare contents
    // without disturbing what it measures.
    m_values[{static_cast<int>(profile), key}] = value;
}

} // namespace platform
