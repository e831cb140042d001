#include "cloud/session_vault.h"

#include "base/dropped_failure.h"
#include "platform/host_os.h"

namespace cloud {

SecureVault::SecureVault(std::shared_ptr<platform::SecureStore> store, QString key, platform::SecureStoreProfile profile)
    : m_store(std::move(store))
    , m_key(std::move(key))
    , m_profile(profile)
{
}

QCoro::Task<std::optional<QString>> SecureVault::read()
{
    return m_store->read(m_key, m_profile);
}

QCoro::Task<void> SecureVault::write(std::optional<QString> text)
{
    if (text)
        return m_store->write(m_key, *text, m_profile);
    return m_store->remove(m_key, m_profile);
}

MigratingVault::MigratingVault(std::unique_ptr<SecureVault> current, std::unique_ptr<SecureVault> legacy)
    : m_current(std::move(current))
    , m_legacy(std::move(legacy))
{
}

QCoro::Task<std::optional<QString>> MigratingVault::read()
{
    std::optional<QString> value = co_await m_current->read();
    if (value || m_legacyCleared)
        co_return value;
    std::optional<QString> legacy;
    try {
        legacy = co_await m_legacy->read();
    } catch (const std::exception&) {
        // Signed out for this start; the old store is asked again at the next one.
        core::logDroppedFailure(u"reading the old session store");
        co_return std::nullopt;
    }
    if (!legacy) {
        m_legacyCleared = true;
        co_return std::nullopt;
    }
    bool copied = true;
    try {
        co_await m_current->write(legacy);
    } catch (const std::exception&) {
        core::logDroppedFailure(u"copying the session to the new store");
        copied = false;
    }
    // Not copied: use the old value for this start and keep it for the next try.
    if (copied)
        co_await clearLegacy();
    co_return legacy;
}

QCoro::Task<void> MigratingVault::write(std::optional<QString> text)
{
    co_await m_current->write(text);
    co_await clearLegacy();
}

QCoro::Task<void> MigratingVault::clearLegacy()
{
    if (m_legacyCleared)
        co_return;
    try {
        co_await m_legacy->write(std::nullopt);
        m_legacyCleared = true;
    } catch (const std::exception&) {
        // The next write tries again.
        core::logDroppedFailure(u"clearing the old session store");
    }
}

std::unique_ptr<SessionVault> createVault(const QString& key, std::shared_ptr<platform::SecureStore> store)
{
    if (!store)
        store = platform::desktopSecureStore();
    if (key == kSessionKey && platform::isDesktopHost())
        return std::make_unique<MigratingVault>(
            std::make_unique<SecureVault>(store, key, platform::SecureStoreProfile::Application),
            std::make_unique<SecureVault>(store, kLegacyDesktopSessionKey, platform::SecureStoreProfile::Defaults));
    return std::make_unique<SecureVault>(store, key, platform::SecureStoreProfile::Application);
}

} // namespace cloud
