/*
 * Builds the Turkish texts that screens show for checks, lines, discounts, payments, times and
 * failures. Most functions pick the first filled field in a fixed order and end in a general text,
 * so absent data still gives something to show. Failures arrive as exception pointers and are
 * rethrown locally to learn their type, and the hub's error codes go through one lookup table.
 * Times pass through a single shift to Istanbul time before they are formatted.
 */
#include "pos/models/display_texts.h"

#include "base/api_exception.h"
#include "base/dropped_failure.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "pos/models/wire.h"

#include <QHash>
#include <QStringList>

#include <cstdlib>

namespace pos {

QString posCheckTitle(const PosCheck& check)
{
    if (check.tableName && !check.tableName->isEmpty())
        return QStringLiteral("Masa ") + *check.tableName;
    if (check.label && !check.label->isEmpty())
        return *check.label;
    if (check.orderType == PosOrderType::takeaway)
        return QStringLiteral("Hızlı satış");
    return QStringLiteral("Adisyon");
}

QString posSeparateCheckChipText(const PosCheck& check)
{
    QString text = QLatin1Char('#') + QString::number(check.number);
    if (check.label && !check.label->isEmpty())
        text += QLatin1Char(' ') + *check.label;
    if (check.totals.totalKurus >= 1)
        text += QStringLiteral(" · ") + core::formatKurus(check.totals.totalKurus);
    return text;
}

bool posLineHoldLocked(const PosCheckLine& line)
{
    return line.paidQuantity >= 1 || line.complimentary.has_value() || line.discount.has_value();
}

// Names keep the order of the line's options.
QString posLineOptionsText(const PosCheckLine& line)
{
    QStringList names;
    for (const PosLineOption& option : line.options)
        names.append(option.name);
    return names.join(QStringLiteral(", "));
}

QString posPercentText(qint64 basisPoints)
{
    const bool negative = basisPoints < 0;
    // Negating in unsigned arithmetic keeps the smallest qint64 well defined, as its magnitude
    // does not fit a signed value.
    const quint64 magnitude = negative ? quint64(0) - quint64(basisPoints) : quint64(basisPoints);
    const quint64 whole = magnitude / 100;
    const quint64 rest = magnitude % 100;
    QString text = negative ? QStringLiteral("-") : QString();
    text += QString::number(whole);
    if (rest == 0)
        return text;
    // A trailing zero is dropped: 1250 leaves rest 50, shown as "5". A rest such as 5 needs its
    // leading zero instead, so 1205 reads "12,05" and not "12,5".
    if (rest % 10 == 0)
        return text + QLatin1Char(',') + QString::number(rest / 10);
    return text + QLatin1Char(',') + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
}

QString posDiscountLabel(const PosDiscount& discount)
{
    const QString minus = QStringLiteral("\u2212");
    if (discount.kind == PosDiscountKind::percent)
        return minus + QLatin1Char('%') + posPercentText(discount.value);
    return minus + core::formatKurus(discount.value);
}

std::optional<QString> posErrorCodeText(const QString& code)
{
    // Built once, on the first call, and shared by later calls. A code without an entry is no
    // error here: posErrorMessage then falls back to the exception's own message.
    static const QHash<QString, QString> texts {
        {QStringLiteral("CHECK_NOT_OPEN"), QStringLiteral("Adisyon artık açık değil.")},
        {QStringLiteral("CHECK_NOT_FOUND"), QStringLiteral("Adisyon bulunamadı.")},
        {QStringLiteral("LINE_NOT_FOUND"), QStringLiteral("Ürün adisyonda bulunamadı.")},
        {QStringLiteral("PRODUCT_NOT_FOUND"), QStringLiteral("Ürün bulunamadı.")},
        {QStringLiteral("TABLE_NOT_FOUND"), QStringLiteral("Masa bulunamadı.")},
        {QStringLiteral("PRODUCT_INACTIVE"), QStringLiteral("Bu ürün satışta değil.")},
        {QStringLiteral("OPTION_SELECTION_INVALID"), QStringLiteral("Seçenekler geçersiz. Yeniden seçin.")},
        {QStringLiteral("DISCOUNT_EXCEEDS_TOTAL"), QStringLiteral("İndirim tutarı toplamı aşıyor.")},
        {QStringLiteral("CHECK_HAS_PAYMENTS"), QStringLiteral("Ödemesi olan adisyon iptal edilemez; önce ödemeleri iptal edin.")},
        {QStringLiteral("BUSINESS_DAY_CLOSED"), QStringLiteral("İş günü kapandı.")},
        {QStringLiteral("HUB_NOT_READY"), QStringLiteral("Ana bilgisayar henüz hazır değil.")},
        {kPaymentsExceedTotalCode, kPaymentsExceedTotalText},
    };
    const auto it = texts.constFind(code);
    return it == texts.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QString posErrorMessage(std::exception_ptr error)
{
    // std::rethrow_exception must not be given a null pointer, so this test has to come first.
    if (!error)
        return core::apiText::somethingWrong;
    try {
        std::rethrow_exception(error);
    } catch (const core::ApiException& api) {
        // A message text sent in the details wins over the table; the table is asked only when
        // there is none.
        if (!at(api.details(), "message").is_string()) {
            if (auto text = posErrorCodeText(api.code()))
                return *text;
        }
        return api.message();
    } catch (...) {
        return core::apiText::somethingWrong;
    }
}

QString reportPosFailure(QStringView what, std::exception_ptr failure)
{
    // An ApiException is turned into text here and does not reach core::reportFailure, which takes
    // the other failures.
    if (core::failureAs<core::ApiException>(failure))
        return posErrorMessage(failure);
    return core::reportFailure(what, failure);
}

// Rethrows to reach the code, as posErrorMessage does. Null and other exception types count as no
// conflict.
bool isPosVersionConflict(std::exception_ptr error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const core::ApiException& api) {
        return api.code() == QLatin1String("CHECK_VERSION_CONFLICT");
    } catch (...) {
        return false;
    }
}

QString posBusinessDateText(const std::optional<QString>& businessDate)
{
    if (!businessDate)
        return QStringLiteral("—");
    const QStringList parts = businessDate->split(QLatin1Char('-'));
    // Only the number of parts is checked, not that they are digits; three parts are joined in
    // reverse order.
    if (parts.size() != 3)
        return *businessDate;
    return parts[2] + QLatin1Char('.') + parts[1] + QLatin1Char('.') + parts[0];
}

QString posTwoDigits(qint64 number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> posIstanbulTime(const std::optional<QString>& instant)
{
    const std::optional<QDateTime> parsed = parseInstant(instant);
    if (!parsed)
        return std::nullopt;
    // The three hours are added to the value itself while its spec stays UTC, so 22:30 UTC reads
    // 01:30 on the next day. Read the fields directly: another time-zone conversion would shift
    // them again.
    return parsed->toUTC().addSecs(3 * 3600);
}

QString posClockText(const std::optional<QString>& instant)
{
    const std::optional<QDateTime> wall = posIstanbulTime(instant);
    if (!wall)
        return QStringLiteral("—");
    // Hour and minute come from the shifted time, so 21:05:59 UTC reads "00:05".
    return posTwoDigits(wall->time().hour()) + QLatin1Char(':') + posTwoDigits(wall->time().minute());
}

QString posNumberedCheckTitle(const PosCheck& check)
{
    if (check.tableName && !check.tableName->isEmpty())
        return QStringLiteral("Masa ") + *check.tableName;
    if (check.label && !check.label->isEmpty())
        return *check.label;
    // Unlike posCheckTitle, there is no separate text for takeaway: such a check without table
    // name and label shows its number.
    return QStringLiteral("Adisyon ") + QString::number(check.number);
}

QString posPaymentMethodText(PosPaymentMethod method, const std::optional<QString>& mealVoucherBrand)
{
    QString text = labelOf(method);
    // The brand is added whatever the method is; callers decide when to pass one.
    if (mealVoucherBrand && !mealVoucherBrand->isEmpty())
        text += QStringLiteral(" · ") + *mealVoucherBrand;
    return text;
}

QString posPaymentText(const PosPayment& payment)
{
    // An on-account payment without an account name falls through to the plain method text.
    if (payment.method == PosPaymentMethod::onAccount && payment.accountName && !payment.accountName->isEmpty())
        return labelOf(PosPaymentMethod::onAccount) + QStringLiteral(" · ") + *payment.accountName;
    return posPaymentMethodText(payment.method, payment.mealVoucherBrand);
}

} // namespace pos
