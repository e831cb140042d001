#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace runner {

/// The current user's key-value registry as this program uses it: keys are paths joined by "/",
/// each holding named values. On Linux it is an INI file in the user's configuration folder.
class UserRegistry {
public:
    virtual ~UserRegistry() = default;
    [[nodiscard]] virtual bool keyExists(const QString& path) const = 0;
    [[nodiscard]] virtual std::optional<QVariant> value(const QString& path, const QString& name) const = 0;
    virtual bool setValue(const QString& path, const QString& name, const QVariant& value) = 0;
};

/// Backed by "Velmora/user-registry.ini" in the user's configuration folder (or a given file).
class IniUserRegistry final : public UserRegistry {
public:
    explicit IniUserRegistry(QString file = defaultFile());
    [[nodiscard]] bool keyExists(const QString& path) const override;
    [[nodiscard]] std::optional<QVariant> value(const QString& path, const QString& name) const override;
    bool setValue(const QString& path, const QString& name, const QVariant& value) override;
    [[nodiscard]] static QString defaultFile();

private:
    QString m_file;
};

/// For tests: values in memory, with an optional refusal to write.
class MemoryUserRegistry final : public UserRegistry {
public:
    [[nodiscard]] bool keyExists(const QString& path) const override;
    [[nodiscard]] std::optional<QVariant> value(const QString& path, const QString& name) const override;
    bool setValue(const QString& path, const QString& name, const QVariant& value) override;
    bool refuseWrites = false;
    QMap<QString, QMap<QString, QVariant>> keys;
};

} // namespace runner
