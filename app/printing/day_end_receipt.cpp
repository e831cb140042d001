/*
 * Turns a sales summary in JSON into the list of lines for a printed day-end report. dayEndReceipt
 * lays out the whole: heading, turnover, payments, channels, table service, cancellations and
 * print time. The presence of a "paymentDetail" object selects between two sets of fields and
 * labels, and that choice holds through the entire receipt. Amounts stay whole kuruş until a row
 * is built, where they become text. Unknown codes receive a general label, so their amounts still
 * appear.
 */
#include "printing/day_end_receipt.h"

#include "base/clock.h"
#include "base/day_input.h"
#include "base/instant.h"
#include "base/json.h"
#include "domain/order_site.h"
#include "domain/statement_words.h"

#include <QLocale>

#include <limits>

namespace printing {

using core::field;
using core::integerAt;
using core::objAt;
using core::rowsAt;
using core::textAt;

namespace {

constexpr double kSubRowIndentMm = 3;

QString money(qint64 kurus)
{
    return domain::formatOrderSiteMoney(kurus);
}

// Amounts from the server are added wide and brought back into range, so no sum overflows.
qint64 saturatingSum(qint64 a, qint64 b)
{
    // The 128-bit sum cannot overflow for two 64-bit values. The largest qint64 plus 1 therefore
    // comes back as the largest qint64 instead of wrapping to a negative amount.
    const __int128 sum = __int128(a) + b;
    if (sum > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (sum < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(sum);
}

// Puts the entry's count behind its label: "Nakit" with a count of 3 becomes "Nakit (3)".
QString counted(const QString& label, const Json& entry)
{
    return label + QStringLiteral(" (") + QString::number(integerAt(entry, "count")) + u')';
}

// The right-hand column is plain text, so the same row serves money and bare counts; callers
// format the value first.
ReceiptRow row(const QString& label, const QString& amount, bool bold = false, double indentMm = 0, ReceiptSize size = ReceiptSize::body)
{
    return {.label = label, .amount = amount, .size = size, .bold = bold, .indentMm = indentMm};
}

ReceiptText centered(const QString& text, ReceiptSize size, bool bold = false)
{
    return {.text = text, .align = ReceiptAlign::center, .size = size, .bold = bold};
}

// Converts to Istanbul time before formatting, so the result does not depend on the computer's own
// zone. The Turkish locale supplies the weekday names.
QString istanbulText(const QDateTime& instant, const QString& pattern)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(instant.toTimeZone(core::istanbulZone()), pattern);
}

QString plainSourceLabel(const QString& source)
{
    // `label` refers into this object, so it must be a named local that lives until the text has
    // been read.
    const Json labels = domain::OrderSiteContracts::salesSourceLabels();
    const Json& label = field(labels, source.toStdString());
    if (!label.is_null())
        return core::textOf(label);
    // Reached when the shared labels have no entry: table service has its own name here, and other
    // sources fall under "Diğer".
    return source == QLatin1String("TABLE") ? QStringLiteral("Salon / Masa") : QStringLiteral("Diğer");
}

} // namespace

// The shared labels come first; the card and meal-voucher names below apply only when those have
// no entry for the kind.
QString salesPaymentLabel(const QString& kind)
{
    const Json labels = domain::OrderSiteContracts::salesPaymentLabels();
    const Json& label = field(labels, kind.toStdString());
    if (!label.is_null())
        return core::textOf(label);
    if (kind == QLatin1String("CARD"))
        return QStringLiteral("Kart (salon)");
    if (kind == QLatin1String("MEAL_VOUCHER"))
        return QStringLiteral("Yemek kartı");
    return QStringLiteral("Diğer");
}

QString salesSalonPaymentLabel(const Json& payment)
{
    static const std::pair<const char*, const char*> labels[] = {
        {"CASH", "Nakit"}, {"CARD", "Kart (POS)"}, {"MEAL_VOUCHER", "Yemek kartı"}, {"TRANSFER", "Havale/EFT"}, {"ON_ACCOUNT", "Cari hesap"},
    };
    const QString method = textAt(payment, "method");
    QString label = QStringLiteral("Diğer");
    // The codes are ASCII, but texts such as "Yemek kartı" are not, hence the UTF-8 conversion. A
    // method without a match keeps "Diğer".
    for (const auto& [code, text] : labels) {
        if (method == QLatin1String(code))
            label = QString::fromUtf8(text);
    }
    const Json& brand = field(payment, "mealVoucherBrand");
    // The brand is added whatever the method is; the type test must come before get_ref, which
    // demands a string. A voucher of brand X reads "Yemek kartı · X".
    if (brand.is_string() && !brand.get_ref<const std::string&>().empty())
        label += QStringLiteral(" · ") + core::textOf(brand);
    return label;
}

QString salesRangeLine(const Json& range)
{
    const auto from = core::parseInstant(field(range, "from"));
    const auto to = core::parseInstant(field(range, "to"));
    // Half a range would mislead, so one unreadable bound empties the whole line.
    if (!from || !to)
        return {};
    return istanbulText(*from, QStringLiteral("dd.MM.yyyy dddd HH:mm")) + QStringLiteral(" – ")
           + istanbulText(*to, QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Builds the block with its own leading rule, so an absent table section leaves no stray divider
// in the report that appends it.
ReceiptLines salesSalonReceiptLines(const Json& summary)
{
    const Json& table = field(summary, "table");
    if (!table.is_object())
        return {};
    ReceiptLines lines {
        ReceiptRule {},
        ReceiptText {.text = QStringLiteral("SALON"), .bold = true},
        row(QStringLiteral("Adisyon (") + QString::number(integerAt(table, "checkCount")) + u')', money(integerAt(table, "totalKurus")), true),
        row(QStringLiteral("Kişi"), QString::number(integerAt(table, "guestCount"))),
    };
    for (const Json& payment : rowsAt(table, "byPayment"))
        lines.push_back(row(counted(salesSalonPaymentLabel(payment), payment), money(integerAt(payment, "amountKurus")), false, kSubRowIndentMm));
    // Complimentary items, discounts and voids get a row only when above zero. The check count,
    // guests and fiscal receipts are printed even at zero.
    if (const qint64 complimentary = integerAt(table, "complimentaryKurus"); complimentary > 0)
        lines.push_back(row(QStringLiteral("İkram"), money(complimentary)));
    // Line and check discounts share one row with a minus sign: 500 and 250 kuruş print as -750.
    // The test for a positive sum also keeps the smallest qint64, which has no positive
    // counterpart, from being negated.
    const qint64 discount = saturatingSum(integerAt(table, "lineDiscountKurus"), integerAt(table, "checkDiscountKurus"));
    if (discount > 0)
        lines.push_back(row(QStringLiteral("İndirim"), money(-discount)));
    if (const qint64 voided = integerAt(table, "voidKurus"); voided > 0)
        lines.push_back(row(QStringLiteral("Ürün iptali"), money(voided)));
    if (const qint64 voidedChecks = integerAt(table, "voidedCheckCount"); voidedChecks > 0)
        lines.push_back(row(QStringLiteral("Adisyon iptali"), QString::number(voidedChecks)));
    lines.push_back(row(QStringLiteral("Yazarkasa fişi"), money(integerAt(table, "fiscalIssuedKurus"))));
    return lines;
}

ReceiptLines dayEndReceipt(const Json& summary, const QString& filterLine, const QString& title)
{
    const Json totals = objAt(summary, "totals");
    const Json& detail = field(summary, "paymentDetail");
    // This flag decides the wording, the fields read and the label functions throughout; both
    // shapes share the same totals.
    const bool detailed = detail.is_object();

    // The range line is added even when it is empty, whereas an empty filter line is left out.
    ReceiptLines lines {
        centered(title, ReceiptSize::title, true),
        centered(QStringLiteral("GÜN SONU RAPORU"), ReceiptSize::large, true),
        centered(salesRangeLine(objAt(summary, "range")), ReceiptSize::small),
    };
    if (!filterLine.isEmpty())
        lines.push_back(centered(filterLine, ReceiptSize::small));
    lines.push_back(ReceiptRule {.solid = true});
    lines.push_back(row(QStringLiteral("CİRO"), money(integerAt(totals, "grossKurus")), true, 0, ReceiptSize::large));
    lines.push_back(
        row(detailed ? QStringLiteral("Sipariş + adisyon") : QStringLiteral("Sipariş"), QString::number(integerAt(totals, "orderCount"))));

    // Detailed summaries list payment groups, plain ones payment kinds. Each row shows how many
    // payments it covers and their sum.
    if (detailed) {
        for (const Json& group : rowsAt(detail, "groups"))
            lines.push_back(row(counted(domain::paymentGroupLabel(textAt(group, "group")), group), money(integerAt(group, "amountKurus"))));
    } else {
        for (const Json& payment : rowsAt(summary, "byPayment"))
            lines.push_back(row(counted(salesPaymentLabel(textAt(payment, "kind")), payment), money(integerAt(payment, "amountKurus"))));
    }

    lines.push_back(ReceiptRule {});
    lines.push_back(ReceiptText {.text = detailed ? QStringLiteral("KANALLAR") : QStringLiteral("PLATFORMLAR"), .bold = true});
    // Both shapes are read into one list, so a single loop prints them; only the labels and the
    // nested rows differ.
    const std::vector<Json> channels = detailed ? rowsAt(detail, "byChannel") : rowsAt(summary, "bySource");
    for (const Json& channel : channels) {
        const QString source = textAt(channel, "source");
        const QString label = detailed ? domain::channelLabel(source) : plainSourceLabel(source);
        lines.push_back(row(counted(label, channel), money(integerAt(channel, "amountKurus")), true));
        // Beneath a channel, the detailed form lists group amounts without counts, while the plain
        // form shows a count with each payment kind.
        if (detailed) {
            for (const Json& group : rowsAt(channel, "byGroup"))
                lines.push_back(
                    row(domain::paymentGroupLabel(textAt(group, "group")), money(integerAt(group, "amountKurus")), false, kSubRowIndentMm));
        } else {
            for (const Json& payment : rowsAt(channel, "byPayment"))
                lines.push_back(row(counted(salesPaymentLabel(textAt(payment, "kind")), payment), money(integerAt(payment, "amountKurus")), false,
                                    kSubRowIndentMm));
        }
    }
    if (channels.empty())
        lines.push_back(ReceiptText {.text = QStringLiteral("Sipariş yok.")});

    // The block comes back by value and the loop keeps it alive, so its lines can be moved instead
    // of copied. Without table service there is nothing to append.
    for (ReceiptLine& line : salesSalonReceiptLines(summary))
        lines.push_back(std::move(line));

    lines.push_back(ReceiptRule {});
    // Cancellations are printed even at zero, unlike the counts that follow, which appear only
    // when above zero.
    lines.push_back(
        row(QStringLiteral("İptal (") + QString::number(integerAt(totals, "cancelledCount")) + u')', money(integerAt(totals, "cancelledKurus"))));
    const std::pair<const char*, QString> counts[] = {
        {"rejectedCount", QStringLiteral("Reddedilen")},
        {"returnedCount", QStringLiteral("İade")},
        {"pendingCount", QStringLiteral("Onay bekliyor")},
    };
    for (const auto& [key, label] : counts) {
        if (const qint64 count = integerAt(totals, key); count > 0)
            lines.push_back(row(label, QString::number(count)));
    }
    if (const qint64 discount = integerAt(totals, "discountKurus"); discount > 0)
        lines.push_back(row(domain::OrderSiteContracts::defaultDiscountLabel(), money(-discount)));
    lines.push_back(ReceiptRule {});
    // The time is taken while the lines are built, so lines kept and printed later still carry
    // this earlier moment.
    lines.push_back(centered(QStringLiteral("Yazdırıldı: ") + istanbulText(core::Clock::current().now(), QStringLiteral("dd.MM.yyyy HH:mm")),
                             ReceiptSize::small));
    return lines;
}

} // namespace printing
