// The service-fee statement of the delivery center: for a period, the deliveries made with the
// center's couriers, priced by distance band, with returns, breakdowns by band, channel and day,
// the tariff and payment terms; and the statement's Excel file, prepared on request and served
// once under a random address.

#include "cloud.h"
#include "seed.h"

#include "domain/xlsx.h"

#include <httplib.h>

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <map>

namespace sandbox {

namespace {

struct Channel {
    const char* source;
    const char* label;
};

const Channel kChannels[] = {
    {"MANUAL", "Telefon (Manuel)"},
    {"ORDER_SITE", "Sipariş Sitesi"},
    {"YEMEKSEPETI", "Yemeksepeti"},
    {"UBER_EATS", "Trendyol Go"},
};

/// The period's first and last calendar days in Istanbul; none for an unknown code.
std::optional<std::pair<QDate, QDate>> periodDays(const std::string& period, const std::string& from, const std::string& to)
{
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Europe/Istanbul")).date();
    if (period == "TODAY")
        return std::make_pair(today, today);
    if (period == "YESTERDAY")
        return std::make_pair(today.addDays(-1), today.addDays(-1));
    if (period == "THIS_WEEK")
        return std::make_pair(today.addDays(1 - today.dayOfWeek()), today);
    if (period == "THIS_MONTH")
        return std::make_pair(QDate(today.year(), today.month(), 1), today);
    if (period == "LAST_MONTH") {
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        return std::make_pair(first, first.addMonths(1).addDays(-1));
    }
    if (period == "ALL")
        return std::make_pair(today.addDays(-120), today);
    if (period == "CUSTOM") {
        const QDate first = QDate::fromString(QString::fromStdString(from), Qt::ISODate);
        const QDate last = QDate::fromString(QString::fromStdString(to), Qt::ISODate);
        if (!first.isValid() || !last.isValid() || last < first || first.daysTo(last) > 366)
            throw HttpError(400, "VALIDATION_ERROR", "Tarih aralığını kontrol edin.");
        return std::make_pair(first, last);
    }
    return std::nullopt;
}

/// The charged deliveries of the days: about nine a day, the same for the same day every time.
std::vector<Json> deliveriesOf(const QDate& first, const QDate& last)
{
    std::vector<Json> orders;
    const QTimeZone istanbul("Europe/Istanbul");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        quint32 seed = quint32(day.toJulianDay()) * 2654435761u;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        const int count = 6 + int(next() % 7);
        for (int i = 0; i < count; ++i) {
            const QDateTime finished(day, QTime(11 + int(next() % 11), int(next() % 60)), istanbul);
            if (finished > now)
                continue;
            const qint64 meters = 600 + qint64(next() % 6800);
            const SeedFeeBand* band = &seedFeeBandOf(meters);
            const Channel& channel = kChannels[next() % 4];
            const bool returned = next() % 23 == 0;
            const qint64 serviceFee = band->feeKurus;
            const qint64 returnFee = returned ? kSeedReturnFeeKurus : 0;
            const std::string id = "fee-" + day.toString(QStringLiteral("yyyyMMdd")).toStdString() + "-" + std::to_string(i);
            orders.push_back({{"orderId", id},
                              {"displayCode", "K-" + std::to_string(1000 + (day.dayOfYear() * 13 + i) % 9000)},
                              {"source", channel.source},
                              {"sourceLabel", channel.label},
                              {"finishedAt", isoAt(finished.toMSecsSinceEpoch())},
                              {"routeMeters", meters},
                              {"bandKey", band->key},
                              {"bandLabel", band->label},
                              {"serviceFeeKurus", serviceFee},
                              {"returnFeeKurus", returnFee},
                              {"totalKurus", serviceFee + returnFee}});
        }
    }
    // Newest first, as a statement lists them.
    std::reverse(orders.begin(), orders.end());
    return orders;
}

Json statementOf(const QDate& first, const QDate& last)
{
    const std::vector<Json> orders = deliveriesOf(first, last);
    qint64 service = 0;
    qint64 returns = 0;
    qint64 returnCount = 0;
    std::map<std::string, std::pair<qint64, qint64>> bands; // key → count, fees
    std::map<std::string, std::pair<qint64, qint64>> channels; // source → count, total
    std::map<std::string, std::tuple<qint64, qint64, qint64>> days;
    for (const Json& order : orders) {
        const qint64 fee = order["serviceFeeKurus"].get<qint64>();
        const qint64 ret = order["returnFeeKurus"].get<qint64>();
        service += fee;
        returns += ret;
        returnCount += ret > 0 ? 1 : 0;
        auto& band = bands[str(order, "bandKey")];
        band.first += 1;
        band.second += fee;
        auto& channel = channels[str(order, "source")];
        channel.first += 1;
        channel.second += fee + ret;
        const std::string day = str(order, "finishedAt").substr(0, 10);
        auto& [count, total, dayReturns] = days[day];
        count += 1;
        total += fee + ret;
        dayReturns += ret;
    }
    Json byBand = Json::array();
    for (const SeedFeeBand& band : seedFeeBands()) {
        const auto it = bands.find(band.key);
        if (it == bands.end())
            continue;
        byBand.push_back({{"key", band.key},
                          {"label", band.label},
                          {"count", it->second.first},
                          {"unitFeeKurus", band.feeKurus},
                          {"serviceFeeKurus", it->second.second}});
    }
    Json byChannel = Json::array();
    for (const Channel& channel : kChannels) {
        const auto it = channels.find(channel.source);
        if (it == channels.end())
            continue;
        byChannel.push_back(
            {{"source", channel.source}, {"label", channel.label}, {"deliveryCount", it->second.first}, {"totalKurus", it->second.second}});
    }
    Json byDay = Json::array();
    for (const auto& [day, values] : days) {
        byDay.push_back(
            {{"day", day}, {"deliveryCount", std::get<0>(values)}, {"totalKurus", std::get<1>(values)}, {"returnFeeKurus", std::get<2>(values)}});
    }
    Json distanceBands = Json::array();
    for (const SeedFeeBand& band : seedFeeBands())
        distanceBands.push_back({{"upToMeters", band.upToMeters}, {"feeKurus", band.feeKurus}});
    const QDate today = QDate::currentDate();
    const QDate due = QDate(today.year(), today.month(), 1).addMonths(1).addDays(6);
    const qint64 correction = orders.size() > 40 ? -1500 : 0;
    return {{"totals",
             {{"deliveryCount", orders.size()},
              {"serviceFeeKurus", service},
              {"returnFeeKurus", returns},
              {"returnCount", returnCount},
              {"correctionKurus", correction},
              {"totalKurus", service + returns + correction}}},
            {"tariff", {{"distanceBands", distanceBands}, {"deliveryFeeKurus", kSeedFlatDeliveryFeeKurus}, {"settlementTermDays", 7}}},
            {"account",
             {{"paymentDueAt", due.toString(Qt::ISODate).toStdString()}, {"balanceKurus", service + returns + correction}, {"overdue", false}}},
            {"notBilled", {{"count", int(orders.size() / 5)}}},
            {"byBand", byBand},
            {"byChannel", byChannel},
            {"byDay", byDay},
            {"orders", orders}};
}

QByteArray workbookOf(const Json& statement, const QString& title)
{
    domain::XlsxSheet sheet;
    sheet.name = QStringLiteral("Hizmet bedeli");
    sheet.titleLines = {title};
    sheet.columns = {{QStringLiteral("Saat"), domain::XlsxKind::text},           {QStringLiteral("Sipariş"), domain::XlsxKind::text},
                     {QStringLiteral("Kanal"), domain::XlsxKind::text},          {QStringLiteral("Mesafe (m)"), domain::XlsxKind::integer},
                     {QStringLiteral("Hizmet bedeli"), domain::XlsxKind::money}, {QStringLiteral("İade bedeli"), domain::XlsxKind::money},
                     {QStringLiteral("Toplam"), domain::XlsxKind::money}};
    for (const Json& order : statement["orders"]) {
        sheet.dataRows.push_back({QString::fromStdString(str(order, "finishedAt")), QString::fromStdString(str(order, "displayCode")),
                                  QString::fromStdString(str(order, "sourceLabel")), order["routeMeters"].get<qint64>(),
                                  order["serviceFeeKurus"].get<qint64>(), order["returnFeeKurus"].get<qint64>(), order["totalKurus"].get<qint64>()});
    }
    const Json& totals = statement["totals"];
    sheet.totals = domain::XlsxRow {
        QStringLiteral("Toplam"),          {}, {}, {}, totals["serviceFeeKurus"].get<qint64>(), totals["returnFeeKurus"].get<qint64>(),
        totals["totalKurus"].get<qint64>()};
    return domain::buildXlsx({sheet});
}

} // namespace

void Cloud::installServiceFees(httplib::Server& server)
{
    using W = Write;
    route(server, "GET", R"(/statements/restaurants/([^/]+)/service-fees)", W::none, [this](Call& call) {
        call.ownRestaurant();
        const auto days = periodDays(call.request.get_param_value("period"), call.request.get_param_value("from"),
                                     call.request.get_param_value("to"));
        if (!days)
            throw HttpError(400, "VALIDATION_ERROR", "Dönem tanınmadı.");
        return statementOf(days->first, days->second);
    });
    // The browser fetches the prepared file by its unguessable address, without a session.
    serveOpenFile(server, R"(/statement-exports/([0-9a-f]+)\.xlsx)", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        const auto it = m_exports.find(request.matches[1].str());
        if (it == m_exports.end()) {
            response.status = 404;
            return;
        }
        response.set_header("Content-Disposition", "attachment; filename=\"hizmet-bedeli.xlsx\"");
        response.set_content(it->second, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });
}

// The service-fee statement's workbook, prepared for the browser to fetch; the statements'
// export route hands this kind here.
Json Cloud::serviceFeeExport(Call& call)
{
    if (str(call.body, "id") != kRestaurantId)
        throw HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.");
    if (str(call.body, "kind") != "RESTAURANT_FEES")
        throw HttpError(400, "EXPORT_KIND_UNSUPPORTED", "Bu rapor bu ortamda hazırlanamıyor.");
    const auto days = periodDays(str(call.body, "period"), str(call.body, "from"), str(call.body, "to"));
    if (!days)
        throw HttpError(400, "VALIDATION_ERROR", "Dönem tanınmadı.");
    const QString title = QStringLiteral("Hizmet bedeli · %1 – %2")
                              .arg(days->first.toString(QStringLiteral("dd.MM.yyyy")), days->second.toString(QStringLiteral("dd.MM.yyyy")));
    const std::string token = randomHex(16);
    m_exports[token] = workbookOf(statementOf(days->first, days->second), title).toStdString();
    return Json {{"path", "/statement-exports/" + token + ".xlsx"}};
}

} // namespace sandbox
