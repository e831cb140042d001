/*
 * Stores named values under slash-joined paths, in an INI file or in memory, behind one interface.
 * The INI variant keeps only the file's path and makes a new QSettings for each access, so a
 * lookup sees what an earlier call wrote. In both variants a key exists only through values at or
 * below it.
 */
#include "runner/platform/user_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace runner {

IniUserRegistry::IniUserRegistry(QString file)
    : m_file(std::move(file))
{
}

QString IniUserRegistry::defaultFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("Velmora/user-registry.ini"));
}

bool IniUserRegistry::keyExists(const QString& path) const
{
    QSettings settings(m_file, QSettings::IniFormat);
    settings.beginGroup(path);
    // allKeys also lists subgroups, so a parent path exists as soon as one of its Application
    // entries holds a value.
    return !settings.allKeys().isEmpty();
}

std::optional<QVariant> IniUserRegistry::value(const QString& path, const QString& name) const
{
    QSettings settings(m_file, QSettings::IniFormat);
    const QString key = path + u'/' + name;
    if (!settings.contains(key))
        return std::nullopt;
    return settings.value(key);
}

bool IniUserRegistry::setValue(const QString& path, const QString& name, const QVariant& value)
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSettings settings(m_file, QSettings::IniFormat);
    settings.setValue(path + u'/' + name, value);
    // Writes to disk now, so that status can report a failure to the caller.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool MemoryUserRegistry::keyExists(const QString& path) const
{
    // The added slash keeps "Application1" from matching "Application10".
    const QString prefix = path + u'/';
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        if ((it.key() == path || it.key().startsWith(prefix)) && !it.value().isEmpty())
            return true;
    }
    return false;
}

std::optional<QVariant> MemoryUserRegistry::value(const QString& path, const QString& name) const
{
    auto key = keys.constFind(path);
    if (key == keys.cend() || !key->contains(name))
        return std::nullopt;
    return key->value(name);
}

bool MemoryUserRegistry::setValue(const QString& path, const QString& name, const QVariant& value)
{
    if (refuseWrites)
        return false;
    keys[path].insert(name, value);
    return true;
}

} // namespace runner
