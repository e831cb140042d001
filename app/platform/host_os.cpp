/*
 * Works out the host system from Qt's product and kernel names, once per process, and sorts the
 * result into desktop and mobile; web counts as neither.
 */
#include "platform/host_os.h"

#include <QSysInfo>

namespace platform {

HostOs hostOs()
{
    static const HostOs detected = [] {
        const QString kernel = QSysInfo::kernelType();
        const QString product = QSysInfo::productType();
        // Android has to be recognised by product, since its kernel reports itself as "linux".
        if (product == QLatin1String("android"))
            return HostOs::android;
        if (product == QLatin1String("ios"))
            return HostOs::ios;
        if (product == QLatin1String("macos") || product == QLatin1String("osx"))
            return HostOs::macos;
        if (kernel == QLatin1String("winnt"))
            return HostOs::windows;
        if (product == QLatin1String("wasm"))
            return HostOs::web;
        // The fallback: on Linux the product type is the distribution's name, such as "debian", so
        // there is no single value to compare with.
        return HostOs::linux;
    }();
    return detected;
}

bool isDesktopHost(HostOs os)
{
    return os == HostOs::windows || os == HostOs::macos || os == HostOs::linux;
}

bool isMobileHost(HostOs os)
{
    return os == HostOs::android || os == HostOs::ios;
}

QString hostOsName(HostOs os)
{
    switch (os) {
    case HostOs::android:
        return QStringLiteral("android");
    case HostOs::ios:
        return QStringLiteral("ios");
    case HostOs::macos:
        return QStringLiteral("macos");
    case HostOs::windows:
        return QStringLiteral("windows");
    case HostOs::web:
        return QStringLiteral("web");
    case HostOs::linux:
        return QStringLiteral("linux");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace platform
