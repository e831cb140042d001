#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {

/// Which options a slot is kept with: the application's own (on Apple hosts a keychain service
/// of the product, on Windows protected storage without the old layout), or the store's
/// defaults (slots written by earlier desktop versions).
enum class SecureStoreProfile { Application, Defaults };

class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The platform's secret store: one text per key. Failures are `SecureStoreError`s.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    /// The text under the key, or absent when there is none.
    virtual QCoro::Task<std::optional<QString>> read(QString key, SecureStoreProfile profile) = 0;
    virtual QCoro::Task<void> write(QString key, QString value, SecureStoreProfile profile) = 0;
    /// Removing a key that does not exist succeeds.
    virtual QCoro::Task<void> remove(QString key, SecureStoreProfile profile) = 0;
};

/// The desktop's secret service through QtKeychain. Never falls back to a plain file: when no
/// secret service is there, operations fail and callers keep their secrets in memory.
std::shared_ptr<SecureStore> desktopSecureStore();

/// An in-memory store for tests and for hosts without a secret service, with switchable failures.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key, SecureStoreProfile profile) override;
    QCoro::Task<void> write(QString key, QString value, SecureStoreProfile profile) override;
    QCoro::Task<void> remove(QString key, SecureStoreProfile profile) override;

    /// Direct access for tests (no waiting).
    [[nodiscard]] std::optional<QString> value(const QString& key, SecureStoreProfile profile = SecureStoreProfile::Application) const;
    void setValue(const QString& key, const QString& value, SecureStoreProfile profile = SecureStoreProfile::Application);

    bool failReads = false;
    bool failWrites = false;
    int writes = 0;
    int removes = 0;

private:
    std::map<std::pair<int, QString>, QString> m_values;
};

} // namespace platform
