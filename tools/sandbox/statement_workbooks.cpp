// The statements' Excel files, worded by the sandbox itself.

#include "statement_workbooks.h"

#include "seed.h"

#include "domain/xlsx.h"

#include <QDateTime>

#include <string_view>
#include <utility>

namespace sandbox {

namespace {

using Words = std::initializer_list<std::pair<std::string_view, const char*>>;

// Looks the code up in a short list of pairs, where the first match wins. The fallback decides how
// an unknown code shows: some callers pass a word, others an empty string to leave the cell blank.
QString wordOf(Words words, const std::string& code, const char* fallback)
{
    for (const auto& [key, word] : words) {
        if (key == code)
            return QString::fromUtf8(word);
    }
    return QString::fromUtf8(fallback);
}

// An unknown group reads the same as OTHER, so its amount still appears under a readable name.
QString groupWord(const std::string& group)
{
    return wordOf({{"CASH", "Nakit"},
                   {"CARD", "Kart (POS)"},
                   {"ONLINE", "Online"},
                   {"MEAL_CARD_ONLINE", "Yemek kartı – online"},
                   {"MEAL_CARD_DOOR", "Yemek kartı – kapıda/salon"},
                   {"TRANSFER", "Havale/EFT"},
                   {"OTHER", "Diğer"},
                   {"UNSPECIFIED", "Belirtilmemiş"}},
                  group, "Diğer");
}

/// "Nakit · Kapıda", "Yemek kartı – online · Sodexo".
QString paymentWords(const Json& payment)
{
    // Payments carry a method and a place, while groupWord knows group codes. Meal cards are
    // therefore mapped to one of two codes by place; other methods are passed on as they are,
    // since CASH, CARD and ONLINE are group codes too.
    const std::string method = str(payment, "method");
    const std::string where = str(payment, "where");
    const QString group = method == "MEAL_CARD" ? groupWord(where == "ONLINE" ? "MEAL_CARD_ONLINE" : "MEAL_CARD_DOOR") : groupWord(method);
    QString extra;
    // A meal card shows its brand because its group word already names the place. Cash and card
    // show the place instead, and an ONLINE payment gets no addition.
    if (method == "MEAL_CARD") {
        extra = QString::fromStdString(str(payment, "mealCardBrand"));
    } else if (method == "CASH" || method == "CARD") {
        extra = wordOf({{"ONLINE", "Online"}, {"DOOR", "Kapıda"}, {"SALON", "Salon"}}, where, "");
    }
    // Without an addition the separator is dropped as well. A meal card of brand Ticket at the
    // door reads "Yemek kartı – kapıda/salon · Ticket".
    return extra.isEmpty() ? group : group + QStringLiteral(" · ") + extra;
}

// An unknown code gives an empty cell rather than the raw code.
QString fulfillmentWord(const std::string& fulfillment)
{
    return wordOf({{"COURIER", "Kurye"}, {"MARKETPLACE_COURIER", "Pazaryeri kuryesi"}, {"CUSTOMER_PICKUP", "Gel-al"}, {"RESTAURANT_SELF", "Kendim"}},
                  fulfillment, "");
}

QString outcomeWord(const std::string& outcome)
{
    return wordOf({{"OPEN", "Devam ediyor"},
                   {"DELIVERED", "Teslim edildi"},
                   {"CANCELLED", "İptal"},
                   {"RETURNED", "İade"},
                   {"REJECTED", "Reddedildi"},
                   {"PENDING", "Onay bekliyor"}},
                  outcome, "");
}

// Turns "2025-03-05" into "05.03.2025". Text that isn't a valid date in that form is passed
// through unchanged, so it remains visible in the file.
QString dayWords(const std::string& day)
{
    const QDate date = QDate::fromString(QString::fromStdString(day), QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString::fromStdString(day);
}

// A range of a single day is written as one date, not as the same date twice.
QString rangeTitle(const StatementRange& range)
{
    return range.from == range.to
               ? range.from.toString(QStringLiteral("dd.MM.yyyy"))
               : range.from.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" – ") + range.to.toString(QStringLiteral("dd.MM.yyyy"));
}

QString text(const Json& row, const char* key)
{
    return QString::fromStdString(str(row, key));
}

// Json's at and get throw when the key is missing or holds no number. A renamed figure therefore
// stops the export instead of being written as zero.
qint64 whole(const Json& row, const char* key)
{
    return row.at(key).get<qint64>();
}

QString orderCode(const Json& row, const char* key)
{
    return QStringLiteral("#") + text(row, key);
}

} // namespace

// Writes the business day, not the calendar date, so a time shortly after midnight can stand under
// the previous date while workbookClock shows its real hour.
QString workbookDay(const Json& instant)
{
    const std::optional<qint64> ms = parseIso(instant);
    return ms ? dayWords(dayText(businessDay(*ms))) : QStringLiteral("—");
}

// The zone is set explicitly, so the clock time doesn't depend on the time zone of the machine
// running the sandbox.
QString workbookClock(const Json& instant)
{
    const std::optional<qint64> ms = parseIso(instant);
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC).toTimeZone(istanbulZone()).toString(QStringLiteral("HH:mm")) : QStringLiteral("—");
}

// Gives the lines the signs with which they add up: opening plus the five lines between equals
// closing. The totals hold handed-over cash and fees as positive figures, so both are negated
// here.
std::vector<SettlementLine> settlementLinesOf(const Json& totals)
{
    const qint64 opening = whole(totals, "openingBalanceKurus");
    const qint64 collected = whole(totals, "cashCollectedKurus") + whole(totals, "posCollectedKurus");
    const qint64 handedOver = -whole(totals, "cashFromCourierKurus");
    const qint64 fees = -(whole(totals, "serviceFeeKurus") + whole(totals, "returnFeeKurus"));
    // Money received by the center raises the balance and money it sent lowers it, the same
    // direction as the seeded weekly settlements.
    const qint64 payments = whole(totals, "receivedKurus") - whole(totals, "sentKurus");
    const qint64 closing = whole(totals, "closingBalanceKurus");
    // The correction is what the other lines leave unexplained. With opening 10,000, collected
    // 50,000, handed over -15,000, fees -9,000 and payments -20,000 the sum is 16,000; a closing
    // balance of 16,500 makes it 500. Any new line must also be subtracted there, or its amount
    // would be counted twice.
    return {
        {QStringLiteral("Dönem başı"), opening},
        {QStringLiteral("+ Kuryenin sizin adınıza tahsil ettiği"), collected},
        {QStringLiteral("\u2212 Kuryeden elden aldığınız nakit"), handedOver},
        {QStringLiteral("\u2212 Hizmet bedeli"), fees},
        {QStringLiteral("± Düzeltme"), closing - opening - collected - handedOver - fees - payments},
        {QStringLiteral("± Ödemeler"), payments},
        {QStringLiteral("= Dönem sonu"), closing},
    };
}

QString salesFilterWords(const QStringList& sources, const QStringList& groups)
{
    // Takes the wording function as a plain pointer, so channels and payment groups share the
    // joining code.
    const auto wordsOf = [](const QStringList& codes, QString (*word)(const std::string&)) {
        QStringList words;
        for (const QString& code : codes)
            words << word(code.toStdString());
        return words.join(QStringLiteral(", "));
    };
    // Collecting the parts first means that the separator appears only when both filters are set.
    QStringList parts;
    if (!sources.isEmpty())
        parts << QStringLiteral("Kanal: ") + wordsOf(sources, channelLabel);
    if (!groups.isEmpty())
        parts << QStringLiteral("Ödeme tipi: ") + wordsOf(groups, groupWord);
    return parts.join(QStringLiteral(" · "));
}

// Builds five sheets from one result: order rows from result.orders, the other four from
// result.summary. The orders are pointers, so the sales they point to must stay alive and in place
// during the call.
QByteArray salesWorkbook(const SalesResult& result, const StatementRange& range, const QString& filterWords)
{
    using domain::XlsxKind;
    const Json& summary = result.summary;
    // Shared by the order and overview sheets. The filter words are added to the range line so
    // that a filtered file can be told from a full one.
    const QStringList titles {QString::fromUtf8(kRestaurantName) + QStringLiteral(" · Satışlar ve ciro"),
                              rangeTitle(range) + (filterWords.isEmpty() ? QString() : QStringLiteral(" · ") + filterWords)};

    domain::XlsxSheet orders;
    orders.name = QStringLiteral("Siparişler");
    orders.titleLines = titles;
    // Cells are matched to columns by position, so a change here needs the same change in the rows
    // pushed below.
    orders.columns = {{QStringLiteral("Gün"), XlsxKind::text},      {QStringLiteral("Saat"), XlsxKind::text},
                      {QStringLiteral("Sipariş"), XlsxKind::text},  {QStringLiteral("Kanal"), XlsxKind::text},
                      {QStringLiteral("Tutar"), XlsxKind::money},   {QStringLiteral("Ödeme tipi"), XlsxKind::text},
                      {QStringLiteral("Teslimat"), XlsxKind::text}, {QStringLiteral("Durum"), XlsxKind::text}};
    for (const SaleOrder* sale : result.orders) {
        const Json row = orderRow(*sale);
        QString channel = channelLabel(sale->source);
        // row is const, and the [] operator then needs an existing key; a sale without a store
        // name is expected to hold null here.
        if (!row["storeName"].is_null())
            channel += QStringLiteral(" · ") + text(row, "storeName");
        // The amount is handed over as whole kuruş in a money column, and the remaining cells as
        // ready text.
        orders.dataRows.push_back({workbookDay(row["createdAt"]), workbookClock(row["createdAt"]), orderCode(row, "displayCode"), channel,
                                   sale->amountKurus, paymentWords(sale->payment), fulfillmentWord(sale->fulfillment), outcomeWord(sale->outcome)});
    }

    domain::XlsxSheet overview;
    overview.name = QStringLiteral("Özet");
    overview.titleLines = titles;
    overview.columns = {
        {QStringLiteral("Kalem"), XlsxKind::text}, {QStringLiteral("Adet"), XlsxKind::integer}, {QStringLiteral("Tutar"), XlsxKind::money}};
    const Json& totals = summary["totals"];
    // Counts and amounts are taken from the summary and not added up again from the order rows.
    overview.dataRows.push_back({QStringLiteral("Ciro"), whole(totals, "orderCount"), whole(totals, "grossKurus")});
    overview.dataRows.push_back({QStringLiteral("İptal"), whole(totals, "cancelledCount"), whole(totals, "cancelledKurus")});
    // Rejected and returned orders have a count but no amount in this sheet. An empty optional
    // leaves the cell blank, where a 0 would read as a figure.
    overview.dataRows.push_back({QStringLiteral("Reddedilen"), whole(totals, "rejectedCount"), std::nullopt});
    overview.dataRows.push_back({QStringLiteral("İade"), whole(totals, "returnedCount"), std::nullopt});
    // The reverse case: a discount sum without a number of orders.
    overview.dataRows.push_back({QStringLiteral("Site indirimi"), std::nullopt, whole(totals, "discountKurus")});

    domain::XlsxSheet groups;
    groups.name = QStringLiteral("Ödeme tipi");
    groups.columns = {
        {QStringLiteral("Ödeme tipi"), XlsxKind::text}, {QStringLiteral("Adet"), XlsxKind::integer}, {QStringLiteral("Tutar"), XlsxKind::money}};
    for (const Json& row : summary["paymentDetail"]["groups"]) {
        groups.dataRows.push_back({groupWord(str(row, "group")), whole(row, "count"), whole(row, "amountKurus")});
    }
    // The total row repeats the summary's turnover instead of summing the groups, so a group
    // missing from the detail would show as a difference.
    groups.totals = domain::XlsxRow {QStringLiteral("Toplam"), whole(totals, "orderCount"), whole(totals, "grossKurus")};

    domain::XlsxSheet channels;
    channels.name = QStringLiteral("Kanallar");
    channels.columns = {
        {QStringLiteral("Kanal"), XlsxKind::text}, {QStringLiteral("Adet"), XlsxKind::integer}, {QStringLiteral("Ciro"), XlsxKind::money}};
    // Split by source rather than by payment; this sheet and the daily one have no total row.
    for (const Json& row : summary["paymentDetail"]["byChannel"]) {
        channels.dataRows.push_back({channelLabel(str(row, "source")), whole(row, "count"), whole(row, "amountKurus")});
    }

    domain::XlsxSheet days;
    days.name = QStringLiteral("Günler");
    days.columns = {{QStringLiteral("Gün"), XlsxKind::text}, {QStringLiteral("Adet"), XlsxKind::integer}, {QStringLiteral("Ciro"), XlsxKind::money}};
    for (const Json& row : summary["byDay"]) {
        days.dataRows.push_back({dayWords(str(row, "day")), whole(row, "count"), whole(row, "amountKurus")});
    }
    // This list sets the order of the sheets in the file: the overview comes first although the
    // orders are built before it.
    return domain::buildXlsx({overview, orders, groups, channels, days});
}

// Puts the settlement, the money movements and the orders behind them on three sheets. The titles
// stand on the first sheet alone.
QByteArray balanceWorkbook(const Json& statement, const StatementRange& range)
{
    using domain::XlsxKind;
    const QStringList titles {QString::fromUtf8(kRestaurantName) + QStringLiteral(" · Merkezle hesap"), rangeTitle(range)};
    domain::XlsxSheet account;
    account.name = QStringLiteral("Hesap");
    account.titleLines = titles;
    account.columns = {{QStringLiteral("Kalem"), XlsxKind::text}, {QStringLiteral("Tutar"), XlsxKind::money}};
    // Uses the same lines as other callers of settlementLinesOf, so the account sheet keeps its
    // signs and its correction line.
    for (const SettlementLine& line : settlementLinesOf(statement["totals"])) {
        account.dataRows.push_back({line.label, line.amountKurus});
    }

    domain::XlsxSheet movements;
    movements.name = QStringLiteral("Para hareketleri");
    movements.columns = {{QStringLiteral("Gün"), XlsxKind::text},    {QStringLiteral("Saat"), XlsxKind::text},
                         {QStringLiteral("İşlem"), XlsxKind::text},  {QStringLiteral("Not"), XlsxKind::text},
                         {QStringLiteral("Tutar"), XlsxKind::money}, {QStringLiteral("Sonraki bakiye"), XlsxKind::money}};
    for (const Json& m : statement["movements"]) {
        // Named from the restaurant's side: money the center received was paid by the restaurant.
        const std::string label = str(m, "label");
        // Two labels are turned round to the restaurant's point of view; others, such as "Kuryeden
        // elden nakit", pass through unchanged.
        const QString words = label == "Para Alındı"    ? QStringLiteral("Merkeze ödediğiniz")
                              : label == "Para Verildi" ? QStringLiteral("Merkezin size ödediği")
                                                        : QString::fromStdString(label);
        // Both amounts keep their sign, so a row's effect can be followed from one balance to the
        // next.
        movements.dataRows.push_back({workbookDay(m["occurredAt"]), workbookClock(m["occurredAt"]), words, text(m, "note"),
                                      whole(m, "balanceDeltaKurus"), whole(m, "balanceAfterKurus")});
    }

    domain::XlsxSheet orders;
    orders.name = QStringLiteral("Siparişler");
    orders.columns = {{QStringLiteral("Gün"), XlsxKind::text},           {QStringLiteral("Saat"), XlsxKind::text},
                      {QStringLiteral("Sipariş"), XlsxKind::text},       {QStringLiteral("Bölge"), XlsxKind::text},
                      {QStringLiteral("Durum"), XlsxKind::text},         {QStringLiteral("Kurye tahsilatı"), XlsxKind::text},
                      {QStringLiteral("Tahsil"), XlsxKind::money},       {QStringLiteral("Hizmet bedeli"), XlsxKind::money},
                      {QStringLiteral("Bakiye etkisi"), XlsxKind::money}};
    for (const Json& o : statement["orders"]) {
        const std::string outcome = str(o, "outcome");
        // Delivered, cancelled and returned are worded and any other outcome leaves the cell
        // empty. A collection method other than CASH or POS reads "Tahsilatsız". Service and
        // return fees share one column here, while serviceFeeWorkbook lists them apart.
        orders.dataRows.push_back({workbookDay(o["finishedAt"]), workbookClock(o["finishedAt"]), orderCode(o, "displayCode"), text(o, "dropoffArea"),
                                   outcome == "DELIVERED" || outcome == "CANCELLED" || outcome == "RETURNED" ? outcomeWord(outcome) : QString(),
                                   wordOf({{"CASH", "Nakit"}, {"POS", "Kart (POS)"}}, str(o, "collectionMethod"), "Tahsilatsız"),
                                   whole(o, "collectedKurus"), whole(o, "serviceFeeKurus") + whole(o, "returnFeeKurus"),
                                   whole(o, "balanceDeltaKurus")});
    }
    return domain::buildXlsx({account, movements, orders});
}

// One sheet with a row per order. The row sums and the totals come ready from the statement, so
// nothing is calculated here.
QByteArray serviceFeeWorkbook(const Json& statement, const StatementRange& range)
{
    using domain::XlsxKind;
    domain::XlsxSheet sheet;
    sheet.name = QStringLiteral("Hizmet bedeli");
    sheet.titleLines = {QString::fromUtf8(kRestaurantName) + QStringLiteral(" · Hizmet bedeli"), rangeTitle(range)};
    sheet.columns = {{QStringLiteral("Gün"), XlsxKind::text},           {QStringLiteral("Saat"), XlsxKind::text},
                     {QStringLiteral("Sipariş"), XlsxKind::text},       {QStringLiteral("Kanal"), XlsxKind::text},
                     {QStringLiteral("Mesafe (m)"), XlsxKind::integer}, {QStringLiteral("Hizmet bedeli"), XlsxKind::money},
                     {QStringLiteral("İade bedeli"), XlsxKind::money},  {QStringLiteral("Toplam"), XlsxKind::money}};
    for (const Json& order : statement["orders"]) {
        sheet.dataRows.push_back({workbookDay(order["finishedAt"]), workbookClock(order["finishedAt"]), orderCode(order, "displayCode"),
                                  text(order, "sourceLabel"), whole(order, "routeMeters"), whole(order, "serviceFeeKurus"),
                                  whole(order, "returnFeeKurus"), whole(order, "totalKurus")});
    }
    const Json& totals = statement["totals"];
    // Four empty cells fill the columns between the label and the amounts: 1 + 4 + 3 makes the
    // eight columns. The distance is among the empty ones and has no total.
    sheet.totals = domain::XlsxRow {QStringLiteral("Toplam"),   {}, {}, {}, {}, whole(totals, "serviceFeeKurus"), whole(totals, "returnFeeKurus"),
                                    whole(totals, "totalKurus")};
    return domain::buildXlsx({sheet});
}

} // namespace sandbox
