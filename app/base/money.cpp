/*
 * Converts between whole kuruş counts and Turkish amount text. The formatters share one grouping
 * routine that ignores the sign, and each puts its own sign and symbol around the result. The two
 * parsers are separate and accept different input: one checks the whole text against patterns, the
 * other takes it apart piece by piece. Both work in integers throughout, so no amount is rounded.
 */
#include "base/money.h"

#include "base/json.h"

#include <QRegularExpression>

#include <limits>

namespace core {

QString groupedAmount(qint64 kurus)
{
    // Work on the magnitude as unsigned so that the most negative amount formats too.
    const quint64 magnitude = kurus < 0 ? quint64(0) - quint64(kurus) : quint64(kurus);
    const QString whole = QString::number(magnitude / 100);
    QString grouped;
    // A dot goes in wherever the digits still to come are a multiple of three: for "1234567" that
    // is before index 1 (six left) and index 4 (three left), giving "1.234.567".
    for (int i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += whole[i];
    }
    return grouped + u',' + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString moneyOf(qint64 kurus)
{
    return (kurus < 0 ? QStringLiteral("-₺") : QStringLiteral("₺")) + groupedAmount(kurus);
}

QString money(const Json& kurus)
{
    return moneyOf(integer(kurus, 0));
}

std::optional<qint64> parseMoney(const QString& input)
{
    // ASCII digits only: "\d" would take other scripts' digits, which toLongLong cannot read.
    static const QRegularExpression turkish(QStringLiteral("^-?([0-9]{1,3}(\\.[0-9]{3})+|[0-9]+)(,[0-9]{1,2})?$"));
    static const QRegularExpression dotted(QStringLiteral("^-?[0-9]+\\.[0-9]{1,2}$"));
    static const QRegularExpression whole(QStringLiteral("^-?([0-9]{1,3}(\\.[0-9]{3})+|[0-9]+)$"));
    static const QRegularExpression normal(QStringLiteral("^-?[0-9]+(\\.[0-9]{1,2})?$"));

    QString text = input.trimmed();
    text.remove(u'₺');
    text.remove(u' ');

    // A comma settles that dots are grouping. Without one, "12.50" is tried as a decimal first,
    // and "1.234" falls through to the grouped pattern and means 1234 lira.
    if (text.contains(u',')) {
        if (!turkish.match(text).hasMatch())
            return std::nullopt;
        text.remove(u'.');
        text.replace(u',', u'.');
    } else if (!dotted.match(text).hasMatch()) {
        if (!whole.match(text).hasMatch())
            return std::nullopt;
        text.remove(u'.');
    }
    if (!normal.match(text).hasMatch())
        return std::nullopt;

    // The sign is kept apart from the digits because "-0,50" has a lira part of 0, which cannot
    // carry it.
    const bool negative = text.startsWith(u'-');
    const QStringList parts = text.mid(negative ? 1 : 0).split(u'.');
    bool ok = false;
    const qint64 lira = parts[0].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // Padding on the right makes a single digit count as tens: "12,5" gives 50 kuruş, not 5.
    const qint64 kurus = parts.size() > 1 ? parts[1].leftJustified(2, u'0').toLongLong() : 0;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // Tested before multiplying, since signed overflow is undefined. The largest amount accepted
    // is 92233720368547758 lira and 7 kuruş; with 8 kuruş the limit drops by one lira and the text
    // is refused.
    if (lira > (kMax - kurus) / 100)
        return std::nullopt;
    const qint64 total = lira * 100 + kurus;
    return negative ? -total : total;
}

QString formatKurus(qint64 kurus, bool symbol)
{
    QString text = groupedAmount(kurus);
    if (kurus < 0)
        text.prepend(u'-');
    if (symbol)
        text += QStringLiteral(" TL");
    return text;
}

namespace {

bool asciiDigits(QStringView text, qsizetype least, qsizetype most)
{
    if (text.size() < least || text.size() > most)
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

std::optional<qint64> parseKurus(const QString& input)
{
    QString text = input.trimmed();
    if (text.endsWith(QStringLiteral("TL")))
        text.chop(2);
    else if (text.endsWith(u'₺'))
        text.chop(1);
    text = text.trimmed();
    text.remove(u' ');
    if (text.isEmpty())
        return std::nullopt;

    const bool negative = text.startsWith(u'-');
    if (negative)
        text.remove(0, 1);

    QString lira;
    QString kurus;
    if (text.contains(u',')) {
        const QStringList parts = text.split(u',');
        if (parts.size() != 2)
            return std::nullopt;
        lira = parts[0];
        lira.remove(u'.');
        kurus = parts[1];
    } else if (const qsizetype dot = text.indexOf(u'.'); dot >= 0 && text.count(u'.') == 1 && text.size() - dot - 1 <= 2) {
        // "12." arrives here with nothing after the dot, so the kuruş part stays empty and counts
        // as 0.
        lira = text.left(dot);
        kurus = text.mid(dot + 1);
    } else if (dot >= 0) {
        static const QRegularExpression thousands(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{3})+$"));
        if (!thousands.match(text).hasMatch())
            return std::nullopt;
        lira = text;
        lira.remove(u'.');
    } else {
        lira = text;
    }
    // Lets ",50" be read as 50 kuruş.
    if (lira.isEmpty())
        lira = QStringLiteral("0");
    // Thirteen digits keep the total below 10^15 kuruş, so the arithmetic below cannot overflow
    // and needs no check.
    if (!asciiDigits(lira, 1, 13) || !asciiDigits(kurus, 0, 2))
        return std::nullopt;
    const qint64 whole = lira.toLongLong() * 100;
    const qint64 cents = kurus.isEmpty() ? 0 : kurus.leftJustified(2, u'0').toLongLong();
    return negative ? -whole - cents : whole + cents;
}

} // namespace core
