#pragma once

#include "platform/secure_store.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace cloud {

/// One text slot in the secure store. Writing absent deletes the slot.
class SessionVault {
public:
    virtual ~SessionVault() = default;
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    virtual QCoro::Task<void> write(std::optional<QString> text) = 0;
};

inline const QString kSessionKey = QStringLiteral("velmora.divavuda.v2.session.v1");
inline const QString kLegacyDesktopSessionKey = QStringLiteral("velmora.divavuda.desktop.session.v1");

/// The secure store's value under one key.
class SecureVault final : public SessionVault {
public:
    SecureVault(std::shared_ptr<platform::SecureStore> store, QString key,
                platform::SecureStoreProfile profile = platform::SecureStoreProfile::Application);
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<void> write(std::optional<QString> text) override;
    [[nodiscard]] const QString& key() const { return m_key; }

private:
    std::shared_ptr<platform::SecureStore> m_store;
    QString m_key;
    platform::SecureStoreProfile m_profile;
};

/// A current slot that takes over the value of a legacy slot on first read and clears it.
class MigratingVault final : public SessionVault {
public:
    MigratingVault(std::unique_ptr<SecureVault> current, std::unique_ptr<SecureVault> legacy);
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<void> write(std::optional<QString> text) override;
    [[nodiscard]] bool legacyCleared() const { return m_legacyCleared; }

private:
    QCoro::Task<void> clearLegacy();

    std::unique_ptr<SecureVault> m_current;
    std::unique_ptr<SecureVault> m_legacy;
    bool m_legacyCleared = false;
};

/// The vault of a key: for the session key on desktop hosts a migrating vault from the earlier
/// desktop key, otherwise a plain secure vault. `store` defaults to the desktop secret store.
[[nodiscard]] std::unique_ptr<SessionVault> createVault(const QString& key = kSessionKey, std::shared_ptr<platform::SecureStore> store = {});

} // namespace cloud
