/*
 * Keeps one process-wide list of packaged text names behind a mutex and reads a text from the Qt
 * resources on request. Only names added beforehand can be read, so registration has to come
 * before lookup.
 */
#include "base/licenses.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace core {

namespace {

// Licence texts are a few kilobytes; a larger asset is not one of them.
constexpr qint64 kMaxLicenseBytes = 1 << 20;

QMutex& registryLock()
{
    static QMutex lock;
    return lock;
}

QStringList& registered()
{
    static QStringList assets;
    return assets;
}

} // namespace

void LicenseRegistry::add(const QString& asset)
{
    QMutexLocker lock(&registryLock());
    if (!registered().contains(asset))
        registered().push_back(asset);
}

QStringList LicenseRegistry::assets()
{
    QMutexLocker lock(&registryLock());
    return registered();
}

std::optional<QString> LicenseRegistry::text(const QString& asset)
{
    // assets() returns a copy and has released the mutex by then, so the file is read without
    // holding it.
    if (!assets().contains(asset))
        return std::nullopt;
    QFile file(QStringLiteral(":/") + asset);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLicenseBytes)
        return std::nullopt;
    return QString::fromUtf8(file.read(kMaxLicenseBytes));
}

void registerPackagedLicenses()
{
    LicenseRegistry::add(QStringLiteral("assets/native-licenses.txt"));
    LicenseRegistry::add(QStringLiteral("assets/fonts/LICENSE-Manrope.txt"));
    LicenseRegistry::add(QStringLiteral("assets/fonts/LICENSE-NotoSans.txt"));
}

} // namespace core
