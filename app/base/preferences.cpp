/*
 * Holds per-user values behind one interface, backed either by an INI file or by a map in memory.
 * Callers reach the store in use through a shared slot, which falls back to a process-wide memory
 * store while nothing is installed. The file store writes each change through to disk at once, and
 * its keys pass through one conversion on every access.
 */
#include "base/preferences.h"

#include "base/current.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace core {

namespace {
core::CurrentSlot<Preferences> g_current;

MemoryPreferences& fallbackStore()
{
    static MemoryPreferences store;
    return store;
}

// QSettings treats "/" as a group separator; our keys are dotted paths, kept flat.
QString settingsKey(const QString& key)
{
    // Works on a copy, because replace() changes the string it is called on.
    return QString(key).replace(u'/', u'\\');
}
} // namespace

Preferences& Preferences::current()
{
    return g_current.get(fallbackStore());
}

Preferences* Preferences::setCurrent(Preferences* store)
{
    return g_current.install(store);
}

SettingsPreferences::SettingsPreferences(const QString& file)
    : m_settings(std::make_unique<QSettings>(file, QSettings::IniFormat))
{
}

// Defined here, where QSettings is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
SettingsPreferences::~SettingsPreferences() = default;

QString SettingsPreferences::defaultFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("Velmora/velmora_divavuda.ini"));
}

QVariant SettingsPreferences::value(const QString& key, const QVariant& fallback) const
{
    return m_settings->value(settingsKey(key), fallback);
}

void SettingsPreferences::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(settingsKey(key), value);
    // QSettings would otherwise write later from the event loop; syncing now also brings a write
    // error into status().
    m_settings->sync();
}

bool SettingsPreferences::store(const QString& key, const QVariant& value)
{
    setValue(key, value);
    // Meaningful only after the sync in setValue(), which is what attempts the write.
    return m_settings->status() == QSettings::NoError;
}

void SettingsPreferences::remove(const QString& key)
{
    m_settings->remove(settingsKey(key));
    m_settings->sync();
}

bool SettingsPreferences::contains(const QString& key) const
{
    return m_settings->contains(settingsKey(key));
}

QVariant MemoryPreferences::value(const QString& key, const QVariant& fallback) const
{
    return m_values.value(key, fallback);
}

void MemoryPreferences::setValue(const QString& key, const QVariant& value)
{
    m_values.insert(key, value);
}

void MemoryPreferences::remove(const QString& key)
{
    m_values.remove(key);
}

bool MemoryPreferences::contains(const QString& key) const
{
    return m_values.contains(key);
}

} // namespace core
