/*
 * Chooses the version to report: the installer's value if well formed, otherwise the built one.
 */
#include "runner/update_handoff.h"

#include <QRegularExpression>

namespace runner {

QString programVersion(const QString& builtVersion, const QString& installedVersion)
{
    // "1.2.3" passes; "v1.2", "1.2.3.4.5" and an empty value fall back to builtVersion.
    static const QRegularExpression plain(QStringLiteral("^[0-9]{1,6}(\\.[0-9]{1,6}){0,3}$"));
    const QString handedOver = installedVersion.trimmed();
    return plain.match(handedOver).hasMatch() ? handedOver : builtVersion;
}

QString programVersion(const QString& builtVersion)
{
    return programVersion(builtVersion, qEnvironmentVariable(kInstalledVersionVariable));
}

} // namespace runner
