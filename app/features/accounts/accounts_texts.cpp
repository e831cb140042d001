/*
 * Turns account and statement-entry models into the strings the account pages display. The row and
 * entry builders gather the parts that are present into a list and join them with " · ", so an
 * absent or empty field leaves no stray separator. Full timestamps go through posAccountTimeText,
 * which the row detail and the entry detail share, and money goes through core::formatKurus.
 */
#include "features/accounts/accounts_texts.h"

#include "base/money.h"
#include "pos/models/display_texts.h"

#include <QStringList>

namespace features::accounts {

QString posAccountTimeText(const std::optional<QString>& instant)
{
    const std::optional<QDateTime> local = pos::posIstanbulTime(instant);
    if (!local)
        return QStringLiteral("—");
    // The day comes from the converted time, not from UTC: 22:30 UTC on 7 March is already
    // 08.03.2025 in Istanbul.
    const QDate day = local->date();
    return pos::posTwoDigits(day.day()) + u'.' + pos::posTwoDigits(day.month()) + u'.' + QString::number(day.year()) + u' '
           + pos::posClockText(instant);
}

QString accountsTotalText(const QList<pos::PosAccountView>& accounts)
{
    qint64 count = 0;
    qint64 sum = 0;
    for (const pos::PosAccountView& account : accounts) {
        // A credit balance does not offset the debts of others: balances of 5000, -2000 and 0
        // kuruş give a count of 1 and a sum of 5000.
        if (account.balanceKurus > 0) {
            ++count;
            sum += account.balanceKurus;
        }
    }
    if (count == 0)
        return QStringLiteral("Borçlu müşteri yok.");
    return QString::number(count) + QStringLiteral(" müşteride toplam alacak ") + core::formatKurus(sum);
}

QString accountRowDetail(const pos::PosAccountView& account)
{
    QStringList parts;
    if (account.phone && !account.phone->isEmpty())
        parts << *account.phone;
    if (account.lastChargeAt)
        parts << QStringLiteral("Son yazılan ") + posAccountTimeText(account.lastChargeAt);
    if (!account.registered)
        parts << QStringLiteral("kaydedilmedi");
    return parts.join(QStringLiteral(" · "));
}

QString accountEntryKey(const pos::PosAccountEntry& entry)
{
    // An empty id counts as absent here, so the key falls through to the next candidate.
    if (entry.paymentId && !entry.paymentId->isEmpty())
        return QStringLiteral("account-entry-") + *entry.paymentId;
    if (entry.collectionId && !entry.collectionId->isEmpty())
        return QStringLiteral("account-entry-") + *entry.collectionId;
    return QStringLiteral("account-entry-") + entry.at;
}

QString accountEntryTitle(const pos::PosAccountEntry& entry)
{
    QStringList parts;
    if (entry.kind == pos::PosAccountEntryKind::charge) {
        parts << QStringLiteral("Adisyon ") + (entry.checkNumber ? QString::number(*entry.checkNumber) : QStringLiteral("—"));
        if (entry.tableName && !entry.tableName->isEmpty())
            parts << QStringLiteral("Masa ") + *entry.tableName;
        if (entry.label && !entry.label->isEmpty())
            parts << *entry.label;
    } else {
        parts << QStringLiteral("Tahsilat");
        if (entry.method)
            parts << pos::posPaymentMethodText(*entry.method, entry.mealVoucherBrand);
        if (entry.note && !entry.note->isEmpty())
            parts << *entry.note;
    }
    return parts.join(QStringLiteral(" · "));
}

QString accountEntryAmount(const pos::PosAccountEntry& entry)
{
    // The sign follows the kind alone. A voided entry keeps its sign and is marked in
    // accountEntryDetail instead.
    if (entry.kind == pos::PosAccountEntryKind::charge)
        return u'+' + core::formatKurus(entry.amountKurus);
    return QStringLiteral("−") + core::formatKurus(entry.amountKurus);
}

QString accountEntryDetail(const pos::PosAccountEntry& entry)
{
    QStringList parts;
    // A charge without a business date falls back to the full time, as a collection does.
    if (entry.kind == pos::PosAccountEntryKind::charge && entry.businessDate)
        parts << pos::posBusinessDateText(entry.businessDate) + u' ' + pos::posClockText(entry.at);
    else
        parts << posAccountTimeText(entry.at);
    if (entry.byName && !entry.byName->isEmpty())
        parts << *entry.byName;
    if (entry.voided)
        parts << (entry.voidReason && !entry.voidReason->isEmpty() ? QStringLiteral("iptal: ") + *entry.voidReason : QStringLiteral("iptal"));
    return parts.join(QStringLiteral(" · "));
}

QString posCollectionCashReason(const QString& accountName)
{
    const QString reason = QStringLiteral("Cari tahsilat: ") + accountName;
    // The prefix takes 15 of the 120 characters, which leaves 105 for the name: a name of 110
    // characters loses its last 5.
    return reason.size() > 120 ? reason.left(120) : reason;
}

} // namespace features::accounts
