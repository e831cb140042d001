#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace core {

/// The preferences store: small per-user values under dotted keys ("window.width",
/// "receipt.paper"). The application opens one at start; tests install a memory store.
class Preferences {
public:
    virtual ~Preferences() = default;
    [[nodiscard]] virtual QVariant value(const QString& key, const QVariant& fallback = {}) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    /// Writes `value` and answers whether the store kept it; a store that keeps nothing on a disk
    /// always does.
    [[nodiscard]] virtual bool store(const QString& key, const QVariant& value)
    {
        setValue(key, value);
        return true;
    }
    virtual void remove(const QString& key) = 0;
    [[nodiscard]] virtual bool contains(const QString& key) const = 0;

    /// The store in use; a memory store until the application installs its own.
    static Preferences& current();
    /// Installs `store` (nullptr restores the default memory store); returns the previous one.
    static Preferences* setCurrent(Preferences* store);
};

/// Kept in an INI file in the user's configuration folder.
class SettingsPreferences final : public Preferences {
public:
    explicit SettingsPreferences(const QString& file = defaultFile());
    ~SettingsPreferences() override;
    [[nodiscard]] QVariant value(const QString& key, const QVariant& fallback = {}) const override;
    void setValue(const QString& key, const QVariant& value) override;
    /// False when the file could not be written (a folder that cannot be made, a read-only disk).
    [[nodiscard]] bool store(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    [[nodiscard]] bool contains(const QString& key) const override;
    [[nodiscard]] static QString defaultFile();

private:
    std::unique_ptr<QSettings> m_settings;
};

class MemoryPreferences final : public Preferences {
public:
    [[nodiscard]] QVariant value(const QString& key, const QVariant& fallback = {}) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    [[nodiscard]] bool contains(const QString& key) const override;

private:
    QMap<QString, QVariant> m_values;
};

} // namespace core
