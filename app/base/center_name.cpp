/*
 * Tidies a center's name for display; the record form reads the text and hands it to the other.
 */
#include "base/center_name.h"

#include "base/json.h"

#include <QRegularExpression>

namespace core {

QString centerDisplayName(const Json& center, const QString& fallback)
{
    return centerDisplayName(textAt(center, "name"), fallback);
}

QString centerDisplayName(const QString& text, const QString& fallback)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString name = text;
    name.replace(spaces, QStringLiteral(" "));
    name = name.trimmed();
    // A name of nothing but blanks is empty by now.
    return name.isEmpty() ? fallback : name;
}

} // namespace core
