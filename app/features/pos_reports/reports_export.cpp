#include "features/pos_reports/reports_export.h"

#include "base/money.h"
#include "features/pos_reports/report_texts.h"
#include "pos/models/display_texts.h"

#include <QStringList>

#include <algorithm>

#include <limits>

namespace features::pos_reports {

namespace {

using domain::XlsxCell;
using domain::XlsxColumn;
using domain::XlsxKind;
using domain::XlsxRow;
using domain::XlsxSheet;
using domain::XlsxValue;

// Report figures are outside data: sums are made in 128 bits and clamped once at the end, so a
// huge row followed by a negative one still gives the true total when it fits.
qint64 clampedToInt64(__int128 sum)
{
    if (sum > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (sum < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(sum);
}

// A CSV text field. Names come from outside, and spreadsheet programs run a cell that starts like
// a formula ("=HYPERLINK(…)", "+", "-", "@", a tab or a carriage return). Which cells a program
// makes of a line depends on the separators the user picks when opening it (comma, semicolon,
// tab), and one that does not take the field's quotes as quotes also splits it at a line break.
// So an apostrophe goes before such a start wherever a cell could begin: at the field's start and
// after every separator or line break inside it; the program then shows the rest as text.
// The field is quoted, with inner quotes doubled, when it holds the quote, a separator or a line
// break. Numbers are written by their own columns and never pass here.
QString csvField(const QString& value)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    static const QString kCellBreaks = QStringLiteral(",;\t\r\n");
    QString text;
    text.reserve(value.size() + 2);
    bool cellStart = true;
    for (const QChar c : value) {
        if (cellStart && kFormulaStarts.contains(c))
            text += u'\'';
        text += c;
        // Leading spaces do not stop a program from reading what follows them as a formula.
        cellStart = kCellBreaks.contains(c) || (cellStart && c == u' ');
    }
    static const QString kNeedsQuotes = QStringLiteral("\",;\t\r\n");
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return kNeedsQuotes.contains(c); }))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString amountText(qint64 kurus)
{
    return (kurus < 0 ? QStringLiteral("-") : QString()) + core::groupedAmount(kurus);
}

XlsxSheet sheet(const char* name, std::vector<XlsxColumn> columns, const QString& title)
{
    XlsxSheet result;
    result.name = QString::fromUtf8(name);
    result.columns = std::move(columns);
    result.titleLines = {title};
    return result;
}

XlsxColumn column(const char* heading, XlsxKind kind)
{
    return {QString::fromUtf8(heading), kind};
}

XlsxValue optionalText(const std::optional<QString>& text)
{
    return text ? XlsxValue(*text) : XlsxValue();
}

} // namespace

QString reportExportBaseName(const pos::PosSalesReport& report)
{
    QString name = QStringLiteral("satis-raporu-") + report.from + u'-' + report.to;
    QString safe;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            continue;
        safe += c;
    }
    return safe;
}

QByteArray reportProductsCsv(const pos::PosSalesReport& report)
{
    QStringList lines {QStringLiteral("Ürün;Kategori;Adet;Net (TL)")};
    for (const pos::PosSalesProduct& product : report.products) {
        lines << csvField(product.name) + u';' + csvField(product.category) + u';' + QString::number(product.quantity) + u';'
                     + amountText(product.netKurus);
    }
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

std::vector<XlsxSheet> reportSheets(const pos::PosSalesReport& report)
{
    const QString title = QStringLiteral("Satış raporu · ") + reportRangeText(report.from, report.to);
    const pos::PosSalesTotals& t = report.totals;
    std::vector<XlsxSheet> sheets;

    XlsxSheet summary = sheet("Özet", {column("Kalem", XlsxKind::text), column("Değer", XlsxKind::text)}, title);
    const std::pair<const char*, XlsxCell> figures[] = {
        {"Ciro", {t.netKurus, XlsxKind::money, false}},
        {"Brüt satış", {t.grossKurus, XlsxKind::money, false}},
        {"Adisyon", {t.checks, XlsxKind::integer, false}},
        {"Kişi", {t.guests, XlsxKind::integer, false}},
        {"Ortalama adisyon", {reportAverageCheckKurus(t), XlsxKind::money, false}},
        {"İndirim", {t.discountKurus, XlsxKind::money, false}},
        {"İkram", {t.complimentaryKurus, XlsxKind::money, false}},
        {"Ürün iptali", {t.voidKurus, XlsxKind::money, false}},
        {"Adisyon iptali", {t.voidedChecks, XlsxKind::integer, false}},
        {"Adisyon iptali tutarı", {t.voidedChecksKurus, XlsxKind::money, false}},
        {"Açık adisyon (rapora dahil değil)", {report.openChecks.count, XlsxKind::integer, false}},
    };
    for (const auto& [label, cell] : figures)
        summary.dataRows.push_back({QString::fromUtf8(label), cell});
    sheets.push_back(std::move(summary));

    XlsxSheet products = sheet("Ürünler",
                               {column("Ürün", XlsxKind::text), column("Kategori", XlsxKind::text), column("Adet", XlsxKind::integer),
                                column("Brüt", XlsxKind::money), column("Ciro", XlsxKind::money)},
                               title);
    __int128 quantity = 0;
    __int128 gross = 0;
    for (const pos::PosSalesProduct& p : report.products) {
        products.dataRows.push_back({p.name, p.category, p.quantity, p.grossKurus, p.netKurus});
        quantity += p.quantity;
        gross += p.grossKurus;
    }
    // The report's own net, not the sum of the rows: check discounts are not in the rows.
    products.totals = XlsxRow {QStringLiteral("Toplam"), XlsxValue(), clampedToInt64(quantity), clampedToInt64(gross), t.netKurus};
    sheets.push_back(std::move(products));

    XlsxSheet categories = sheet("Kategoriler",
                                 {column("Kategori", XlsxKind::text), column("Adet", XlsxKind::integer), column("Ciro", XlsxKind::money)}, title);
    for (const pos::PosSalesCategory& c : report.categories)
        categories.dataRows.push_back({c.category, c.quantity, c.netKurus});
    sheets.push_back(std::move(categories));

    XlsxSheet hours = sheet("Saatler", {column("Saat", XlsxKind::text), column("Adisyon", XlsxKind::integer), column("Ciro", XlsxKind::money)},
                            title);
    for (const pos::PosSalesHour& h : report.dayHours())
        hours.dataRows.push_back({reportHourText(h.hour), h.checks, h.netKurus});
    sheets.push_back(std::move(hours));

    XlsxSheet waiters = sheet("Garsonlar", {column("Garson", XlsxKind::text), column("Adisyon", XlsxKind::integer), column("Ciro", XlsxKind::money)},
                              title);
    for (const pos::PosSalesWaiter& w : report.waiters) {
        waiters.dataRows.push_back({reportWaiterName(w), w.checks, w.netKurus});
    }
    sheets.push_back(std::move(waiters));

    XlsxSheet adjustments = sheet("İptal-İkram-İndirim",
                                  {column("Tür", XlsxKind::text), column("Gün", XlsxKind::text), column("Saat", XlsxKind::text),
                                   column("Adisyon", XlsxKind::text), column("Ürün", XlsxKind::text), column("Adet", XlsxKind::integer),
                                   column("Tutar", XlsxKind::money), column("Kim", XlsxKind::text), column("Gerekçe", XlsxKind::text)},
                                  title);
    for (const pos::PosSalesAdjustment& a : report.adjustments) {
        XlsxValue what;
        if (a.lineName)
            what = *a.lineName;
        else if (a.method)
            what = pos::labelOf(*a.method);
        adjustments.dataRows.push_back({pos::labelOf(a.kind), pos::posBusinessDateText(a.businessDate), pos::posClockText(a.at), reportCheckText(a),
                                        what, a.quantity ? XlsxValue(*a.quantity) : XlsxValue(), a.amountKurus, optionalText(a.byName),
                                        optionalText(a.reason)});
    }
    sheets.push_back(std::move(adjustments));

    XlsxSheet payments = sheet("Ödemeler", {column("Yöntem", XlsxKind::text), column("Adet", XlsxKind::integer), column("Tutar", XlsxKind::money)},
                               title);
    for (const pos::PosSalesPayment& p : report.payments)
        payments.dataRows.push_back({pos::labelOf(p.method), p.count, p.amountKurus});
    sheets.push_back(std::move(payments));

    return sheets;
}

QCoro::Task<std::optional<QString>> exportReport(QWidget* context, std::optional<pos::PosSalesReport> report, domain::ExportFormat format)
{
    if (!report)
        co_return std::nullopt;
    // Named locals only: g++ 12 mishandles temporaries with destructors inside a co_await.
    const pos::PosSalesReport held = std::move(*report);
    QString baseName = reportExportBaseName(held);
    std::function<QByteArray()> csv = [held] { return reportProductsCsv(held); };
    std::function<std::vector<domain::XlsxSheet>()> sheets = [held] { return reportSheets(held); };
    auto save = domain::saveExport(context, std::move(baseName), std::move(csv), format, std::move(sheets));
    std::optional<QString> path = co_await std::move(save);
    co_return path;
}

} // namespace features::pos_reports
