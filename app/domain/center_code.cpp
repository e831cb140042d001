/*
 * Reduces typed or pasted text to its leading digits and, as a separate step, judges whether a
 * text is a complete code; normalizing alone does not make a code valid.
 */
#include "domain/center_code.h"

#include <QRegularExpression>

namespace domain {

QString normalizeCenterCode(const QString& text)
{
    static const QRegularExpression queryValue(QStringLiteral("[?&]kod=([^&#\\s]*)"));
    const QRegularExpressionMatch match = queryValue.match(text);
    const QString source = match.hasMatch() ? match.captured(1) : text;
    QString digits;
    // Only ASCII digits are taken, so "12 34-56" gives "1234".
    for (const QChar c : source) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(c);
            if (digits.size() == 4)
                break;
        }
    }
    return digits;
}

bool validCenterCode(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]{3}$"));
    return pattern.match(text.trimmed()).hasMatch();
}

} // namespace domain
