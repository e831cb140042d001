/*
 * Reads a typed percentage into basis points and builds the chip text of a discount preset, two
 * separate jobs that share no state. The parser normalises the text, splits it at the decimal
 * point and gives no value at the first broken rule. The label builder searches the preset's name
 * for its value, so that the value is not shown twice.
 */
#include "pos/models/discount_entry.h"

#include "base/money.h"

namespace pos {

namespace {

// Takes ASCII digits only, while QChar::isDigit also accepts those of other scripts. An empty text
// passes, so callers test for emptiness themselves.
bool asciiDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

std::optional<qint64> parsePercentBasisPoints(const QString& text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char('%'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // Dropping the sign can leave a blank at the edge: "% 10" is " 10" by now.
    t = t.trimmed();
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? t : t.left(point);
    const QString fraction = point < 0 ? QString() : t.mid(point + 1);
    if (whole.isEmpty() || whole.size() > 3 || !asciiDigits(whole))
        return std::nullopt;
    if (point >= 0 && (fraction.isEmpty() || fraction.size() > 2 || !asciiDigits(fraction)))
        return std::nullopt;
    const qint64 w = whole.toLongLong();
    // Pads to two decimals, so "5" counts as 50 and "25" stays 25: "12,5" gives 12 * 100 + 50 =
    // 1250.
    const qint64 f = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("0")).left(2).toLongLong();
    const qint64 basisPoints = w * 100 + f;
    if (basisPoints < 1 || basisPoints > 10000)
        return std::nullopt;
    return basisPoints;
}

QString discountPresetLabel(const PosDiscountPreset& preset)
{
    const bool percent = preset.kind == PosDiscountKind::percent;
    const QString valueText = percent ? QLatin1Char('%') + QString::number(preset.value) : core::formatKurus(preset.value);
    const QString name = preset.name.trimmed();
    QString squeezed;
    for (const QChar c : name) {
        if (!c.isSpace())
            squeezed.append(c);
    }
    squeezed = squeezed.toLower();
    if (percent) {
        const QString value = QString::number(preset.value);
        if (squeezed.contains(QLatin1Char('%') + value) || squeezed.contains(value + QLatin1Char('%')))
            return name;
    } else if (preset.value % 100 == 0) {
        const QString lira = QString::number(preset.value / 100);
        // Tries each place where the amount occurs. For 5000 kuruş, "50tl" matches, but "150tl"
        // fails on the digit before it and "500tl" on what follows.
        for (qsizetype at = squeezed.indexOf(lira); at >= 0; at = squeezed.indexOf(lira, at + 1)) {
            const QChar before = at == 0 ? QChar() : squeezed.at(at - 1);
            const bool startOk = at == 0 || before < QLatin1Char('0') || before > QLatin1Char('9');
            const QString rest = squeezed.mid(at + lira.size());
            if (startOk && (rest.startsWith(QStringLiteral("tl")) || rest.startsWith(QStringLiteral("₺")) || rest.startsWith(QStringLiteral(",00"))))
                return name;
        }
    }
    return name + QStringLiteral(" · ") + valueText;
}

} // namespace pos
