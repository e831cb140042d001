/*
 * Turns an order held as JSON into the list of printable lines of a receipt, and supplies sample
 * data for test prints. orderReceipt drives the work: it pushes lines in print order and calls the
 * small helpers for the payment band, order number, timing, items, money rows, phones and address.
 * Helpers with nothing to show return an empty string or no value, and the caller then leaves that
 * line out. receiptHeader chooses the title separately, and its result is passed to orderReceipt
 * as text. No state is kept between calls; amounts are integers in kuruş until core::money or
 * core::moneyOf formats them.
 */
#include "printing/receipt_content.h"

#include "base/clock.h"
#include "base/day_input.h"
#include "base/instant.h"
#include "base/money.h"
#include "cloud/courier_arrival.h"
#include "cloud/marketplace.h"
#include "domain/distance.h"
#include "domain/order_facts.h"
#include "domain/order_site.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace printing {

using core::field;
using core::integer;
using core::integerAt;
using core::objAt;
using core::textAt;

namespace {

// Indent in millimetres, shared by real item details and the long test receipt, so both show the
// same layout.
constexpr double kDetailIndentMm = 3;

// The comparison is exact and case-sensitive. The result decides several things at once: the
// wording of the payment band, the source line, whether the order number and timing appear, and
// whether receiptHeader may use a store name.
bool isManual(const Json& order)
{
    return textAt(order, "source") == QLatin1String("MANUAL");
}

ReceiptText centered(const QString& text, ReceiptSize size, bool bold = false)
{
    return {.text = text, .align = ReceiptAlign::center, .size = size, .bold = bold};
}

// Pass `keep` for a line that belongs to the one above it, such as the phone under the customer
// name; it sets keepWithPrevious on the line.
ReceiptText leftText(const QString& text, bool bold = false, bool keep = false)
{
    return {.text = text, .bold = bold, .keepWithPrevious = keep};
}

// Item amounts come from the cloud; a product of two large numbers is brought back into range
// instead of overflowing.
qint64 lineAmount(qint64 unitPrice, qint64 quantity)
{
    // The product of two 64-bit values always fits in 128 bits, so the range checks below see the
    // exact result. Multiplying in qint64 first would overflow before any check could run.
    const __int128 product = __int128(unitPrice) * quantity;
    if (product > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (product < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(product);
}

// Takes the first non-blank of the three keys, then appends the order code if it says something
// different. Number "1084229155" with code "A7" gives "1084229155 · A7"; when the number was
// itself taken from the code, the two are equal and it is printed once. Returns an empty string
// when all three are blank.
QString providerOrderNumber(const Json& order)
{
    QString number;
    for (const char* key : {"marketplaceOrderNumber", "marketplaceOrderCode", "externalOrderId"}) {
        number = textAt(order, key).trimmed();
        if (!number.isEmpty())
            break;
    }
    if (number.isEmpty())
        return {};
    const QString code = textAt(order, "marketplaceOrderCode").trimmed();
    if (!code.isEmpty() && code != number)
        number += QStringLiteral(" · ") + code;
    return number;
}

// Writes one bold row per item, followed by its indented details. The gap goes before each item
// except the first, so the list neither starts nor ends with blank space.
void appendItems(ReceiptLines& lines, const std::vector<Json>& items)
{
    bool first = true;
    for (const Json& item : items) {
        if (!first)
            lines.push_back(ReceiptGap {.heightMm = 5});
        first = false;
        const qint64 quantity = integerAt(item, "quantity", 0);
        // productName comes first because "name" can already contain the options in its text, as
        // in sampleReceiptOrder, and those are printed again as detail lines below.
        QString name = textAt(item, "productName").trimmed();
        if (name.isEmpty())
            name = textAt(item, "name");
        const Json& lineTotal = field(item, "lineTotalKurus");
        // A line total that is present wins, even when it is 0; only a null one is computed. For
        // example, unit price 4500 and quantity 3 give 13500.
        const qint64 amount = lineTotal.is_null() ? lineAmount(integerAt(item, "unitPriceKurus", 0), quantity) : integer(lineTotal);
        lines.push_back(
            ReceiptRow {.label = QString::number(quantity) + QStringLiteral(" x ") + name, .amount = core::moneyOf(amount), .bold = true});
        for (const cloud::OrderLineDetail& detail : cloud::orderLineDetails(item)) {
            lines.push_back(
                ReceiptText {.text = detail.text, .bold = detail.kind == cloud::OrderLineDetailKind::removed, .indentMm = kDetailIndentMm});
        }
    }
}

// Adds the rows that stand above the total. `anyRow` is both input and output: the first row added
// sees false and starts the block, later rows see true and are kept with the row before. The
// caller then uses the final value for the TOPLAM row.
void appendMoneyRows(ReceiptLines& lines, const Json& order, bool& anyRow)
{
    auto add = [&](const QString& label, qint64 amount) {
        lines.push_back(ReceiptRow {.label = label, .amount = core::moneyOf(amount), .keepWithPrevious = anyRow});
        anyRow = true;
    };
    // The TOTAL line is skipped because orderReceipt prints its own total from orderAmountKurus;
    // letting it through would show the total twice. Lines without an amount are skipped too.
    for (const domain::OrderSiteLine& line : domain::orderSiteReceiptLines(order)) {
        if (line.amountKurus && line.kind != QLatin1String("TOTAL"))
            add(line.label, *line.amountKurus);
    }
    for (const auto& [label, amount] : cloud::marketplaceMoneyLines(order))
        add(label, amount);
}

} // namespace

// Falls back to "source" when the provider field is null, so the result can be compared with a
// connection's "provider" in receiptHeader.
QString marketplaceOf(const Json& order)
{
    const Json& provider = field(order, "marketplaceProvider");
    return provider.is_null() ? textAt(order, "source") : core::textOf(provider);
}

// Only CASH and POS put an amount in the band, as these are collected at the door. Any other
// method, including a missing one, gives a band without an amount, whose text depends on whether
// the order is manual.
ReceiptBand paymentBand(const Json& order)
{
    const QString method = textAt(order, "collectionMethod");
    const QString amount = core::money(field(order, "collectionAmountKurus"));
    if (method == QLatin1String("CASH"))
        return {QStringLiteral("KAPIDA NAKİT"), amount};
    if (method == QLatin1String("POS")) {
        const bool mealCard = textAt(objAt(order, "customerPayment"), "method") == QLatin1String("MEAL_CARD");
        return {mealCard ? QStringLiteral("KAPIDA YEMEK KARTI") : QStringLiteral("KAPIDA KART"), amount};
    }
    return {isManual(order) ? QStringLiteral("TAHSİLAT YOK") : QStringLiteral("ONLINE ÖDENDİ"), std::nullopt};
}

// Returns an empty string when the instant can't be parsed, which makes orderReceipt leave the
// date out. Conversion to Istanbul time can change the day: 21:30 UTC on 1 May prints as 00:30 on
// 2 May.
QString receiptDate(const Json& createdAt)
{
    const auto instant = core::parseInstant(core::textOf(createdAt));
    if (!instant)
        return {};
    return instant->toTimeZone(core::istanbulZone()).toString(QStringLiteral("dd.MM.yyyy · HH:mm"));
}

// Returns a number worth printing, or nothing for placeholder values and texts with fewer than 7
// digits. Turkish numbers are brought to the form +90 and ten digits, which receiptPhone expects:
// "0532 000 00 00" becomes "+905320000000". Other numbers come back as written, only trimmed.
std::optional<QString> dialableReceiptPhone(const QString& phone)
{
    static const QRegularExpression masked(QStringLiteral("^([a-z]+-yok-|anonim:)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    static const QRegularExpression separators(QStringLiteral("[ \\-().]"));
    static const QRegularExpression national(QStringLiteral("^0([0-9]{10})$"));
    static const QRegularExpression withCountry(QStringLiteral("^90[0-9]{10}$"));
    static const QRegularExpression mobile(QStringLiteral("^5[0-9]{9}$"));
    static const QRegularExpression turkish(QStringLiteral("^\\+90[0-9]{10}$"));

    const QString trimmed = phone.trimmed();
    if (masked.match(trimmed).hasMatch() || trimmed.count(digit) < 7)
        return std::nullopt;
    QString compact = trimmed;
    // The patterns below are anchored and expect bare digits, so separators must go first. At most
    // one branch can match, since the accepted forms start with 0, 9 and 5; a number that already
    // has +90 passes through unchanged.
    compact.remove(separators);
    if (const auto m = national.match(compact); m.hasMatch())
        compact = QStringLiteral("+90") + m.captured(1);
    else if (withCountry.match(compact).hasMatch())
        compact = u'+' + compact;
    else if (mobile.match(compact).hasMatch())
        compact = QStringLiteral("+90") + compact;
    // The compacted form is used only if it is a complete Turkish number. Otherwise the trimmed
    // original is returned, so a foreign number keeps its own spacing.
    return turkish.match(compact).hasMatch() ? compact : trimmed;
}

// Formats the +90 form for reading: "+905320000000" prints as "0532 000 00 00". Text in any other
// form is returned unchanged, so it can be called on every result of dialableReceiptPhone.
QString receiptPhone(const QString& phone)
{
    static const QRegularExpression turkish(QStringLiteral("^\\+90([0-9]{3})([0-9]{3})([0-9]{2})([0-9]{2})$"));
    const auto m = turkish.match(phone);
    if (!m.hasMatch())
        return phone;
    return QStringLiteral("0%1 %2 %3 %4").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
}

// Cleans the address part by part between commas: blank parts and parts made of a label, a colon
// and the marker text are dropped. "A Sok. 5, , Kat 2" becomes "A Sok. 5, Kat 2". The result is
// empty when nothing remains, and the caller then prints no address.
QString receiptAddress(const QString& address)
{
    static const QRegularExpression marker(QStringLiteral("^[^:]*:\\s*TGO Yemek$"), QRegularExpression::CaseInsensitiveOption);
    QStringList kept;
    for (const QString& part : address.split(u',')) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty() && !marker.match(trimmed).hasMatch())
            kept << trimmed;
    }
    return kept.join(QStringLiteral(", "));
}

// Requires the same two conditions under which paymentBand shows the meal card text, so the brand
// line can't appear below a different band.
std::optional<QString> mealCardBrand(const Json& order)
{
    const Json payment = objAt(order, "customerPayment");
    if (textAt(payment, "method") != QLatin1String("MEAL_CARD") || textAt(order, "collectionMethod") != QLatin1String("POS"))
        return std::nullopt;
    const QString brand = textAt(payment, "mealCardBrand").trimmed();
    if (brand.isEmpty())
        return std::nullopt;
    return brand;
}

// Joins the preparation time and the delivery estimate, either of which may be missing. 15 minutes
// and "25 - 35" give "Hazırlık 15 dk · Teslim 25 - 35 dk".
std::optional<QString> marketplaceTiming(const Json& order)
{
    QStringList parts;
    const Json& preparation = field(order, "marketplacePreparationMinutes");
    if (preparation.is_number() && preparation.get<double>() > 0) {
        const double minutes = std::round(preparation.get<double>());
        parts << QStringLiteral("Hazırlık ") + QString::number(minutes, 'f', 0) + QStringLiteral(" dk");
    }
    const QString eta = textAt(order, "marketplaceEta").trimmed();
    if (!eta.isEmpty()) {
        // The unit is added only after a digit; an estimate such as "30 dk" already ends in its
        // own unit and would otherwise show it twice. Reading back() relies on the emptiness check
        // above.
        const bool endsInDigit = eta.back() >= u'0' && eta.back() <= u'9';
        parts << QStringLiteral("Teslim ") + eta + (endsInDigit ? QStringLiteral(" dk") : QString());
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

// Picks the receipt title. Manual orders, and any header setting other than kPlatformName, use the
// restaurant's name. Otherwise the search goes from specific to general: the order's own
// connection, the store name on the order, the first named connection of the same provider, and
// last the restaurant.
QString receiptHeader(const Json& connections, const Json& order, const Json& restaurant, const ReceiptSettings& settings)
{
    const QString restaurantName = textAt(restaurant, "name", QStringLiteral("Divavuda"));
    if (settings.header != ReceiptSettings::kPlatformName || isManual(order))
        return restaurantName;

    const std::vector<Json> list = core::rows(connections);
    const QString connectionId = textAt(order, "marketplaceConnectionId").trimmed();
    const QString storeName = textAt(order, "marketplaceStoreName").trimmed();
    if (!connectionId.isEmpty()) {
        // Points into `list`, so that vector must stay alive and unmodified while `found` is in
        // use.
        const Json* found = nullptr;
        for (const Json& connection : list) {
            if (textAt(connection, "id") == connectionId) {
                found = &connection;
                break;
            }
        }
        if (found) {
            const QString external = textAt(*found, "externalStoreName").trimmed();
            if (!external.isEmpty())
                return external;
        }
        if (!storeName.isEmpty())
            return storeName;
        // The order's connection is known but has no store name. Stopping here avoids the provider
        // search below, which could title the receipt with the name of another store on the same
        // marketplace.
        if (found)
            return restaurantName;
    } else if (!storeName.isEmpty()) {
        return storeName;
    }

    // Reached when the order has no store name and its connection id is blank or matches nothing.
    // The first connection with the same provider and a non-blank name wins, so the order of the
    // list matters.
    const QString provider = marketplaceOf(order);
    for (const Json& connection : list) {
        const QString external = textAt(connection, "externalStoreName").trimmed();
        if (textAt(connection, "provider") == provider && !external.isEmpty())
            return external;
    }
    return restaurantName;
}

// Builds the whole receipt; the order of the pushes is the order on paper. Optional lines are
// tested one by one, while the title, source, label, payment band, total and customer name are
// pushed for every order.
ReceiptLines orderReceipt(const QString& customerName, const QString& customerPhone, const QString& header, const Json& order, bool showDistance,
                          bool showTiming)
{
    const bool manual = isManual(order);
    const QString provider = domain::providerName(field(order, "source"));
    const QString storeName = textAt(order, "marketplaceStoreName").trimmed();
    ReceiptLines lines;

    lines.push_back(centered(header, ReceiptSize::title, true));
    QString source;
    if (manual)
        source = QStringLiteral("Telefon siparişi");
    else if (domain::isOrderSiteOrder(order))
        source = domain::OrderSiteContracts::sourceLabel();
    else
        source = provider + QStringLiteral(" siparişi") + (storeName.isEmpty() ? QString() : QStringLiteral(" · ") + storeName);
    lines.push_back(centered(source, ReceiptSize::small));
    lines.push_back(ReceiptRule {.solid = true});
    lines.push_back(centered(u'#' + domain::orderLabel(order), ReceiptSize::large, true));

    if (const QString number = providerOrderNumber(order); !manual && !number.isEmpty())
        lines.push_back(centered(provider + QStringLiteral(" No: ") + number, ReceiptSize::body));
    if (const QString date = receiptDate(field(order, "createdAt")); !date.isEmpty())
        lines.push_back(centered(date, ReceiptSize::body));
    if (!manual && showTiming) {
        if (const auto timing = marketplaceTiming(order))
            lines.push_back(centered(*timing, ReceiptSize::body));
    }
    if (const auto fulfillment = cloud::marketplaceFulfillmentLabel(order))
        lines.push_back(centered(*fulfillment, ReceiptSize::body, true));
    lines.push_back(paymentBand(order));
    if (const auto brand = mealCardBrand(order)) {
        // centered() has no parameter for keepWithPrevious, so the flag is set on a named copy; it
        // ties the brand to the payment band just above.
        ReceiptText line = centered(QStringLiteral("Yemek kartı: ") + *brand, ReceiptSize::body, true);
        line.keepWithPrevious = true;
        lines.push_back(line);
    }
    lines.push_back(ReceiptRule {});

    const std::vector<Json> items = core::rowsAt(order, "items");
    const QString description = textAt(order, "description").trimmed();
    // The description stands in for the item list and is printed only when there are no items.
    if (items.empty() && !description.isEmpty())
        lines.push_back(leftText(description));
    appendItems(lines, items);
    // This rule closes the item block. With neither items nor description it is omitted, because
    // the rule after the payment band would otherwise be followed directly by a second one.
    if (!items.empty() || !description.isEmpty())
        lines.push_back(ReceiptRule {});

    // Must be filled by appendMoneyRows before the TOPLAM row is built: the total is kept with the
    // previous line only if a money row was added, and otherwise follows the rule on its own.
    bool anyMoneyRow = false;
    appendMoneyRows(lines, order, anyMoneyRow);
    lines.push_back(ReceiptRow {.label = QStringLiteral("TOPLAM"),
                                .amount = core::money(field(order, "orderAmountKurus")),
                                .size = ReceiptSize::large,
                                .bold = true,
                                .keepWithPrevious = anyMoneyRow});
    lines.push_back(ReceiptRule {});

    // From here to the distance, each line and gap carries keepWithPrevious, which chains the
    // delivery details to the customer name. A new line in this block needs the flag too, or the
    // chain breaks at that point.
    lines.push_back(leftText(customerName, true));
    if (const auto phone = dialableReceiptPhone(customerPhone))
        lines.push_back(leftText(QStringLiteral("Tel: ") + receiptPhone(*phone), false, true));
    if (const auto support = dialableReceiptPhone(textAt(order, "marketplaceCallCenterPhone")))
        lines.push_back(leftText(provider + QStringLiteral(" destek: ") + receiptPhone(*support), false, true));

    const Json dropoff = objAt(order, "dropoff");
    if (const QString address = receiptAddress(textAt(dropoff, "fullText")); !address.isEmpty()) {
        // The gap carries the flag as well as the text after it; both are pushed only when there
        // is an address, so no stray space is left.
        lines.push_back(ReceiptGap {.heightMm = 2.5, .keepWithPrevious = true});
        lines.push_back(leftText(QStringLiteral("Adres: ") + address, false, true));
    }
    if (const QString directions = textAt(dropoff, "deliveryNote").trimmed(); !directions.isEmpty()) {
        lines.push_back(ReceiptGap {.heightMm = 2.5, .keepWithPrevious = true});
        lines.push_back(leftText(QStringLiteral("Tarif: ") + directions, true, true));
    }
    if (showDistance) {
        if (const auto distance = domain::orderDistanceLabel(order))
            lines.push_back(leftText(QStringLiteral("Mesafe: ") + *distance, false, true));
    }
    if (const QString notes = textAt(order, "notes").trimmed(); !notes.isEmpty()) {
        lines.push_back(ReceiptRule {});
        lines.push_back(leftText(QStringLiteral("Sipariş notu:"), true));
        lines.push_back(leftText(notes));
    }
    return lines;
}

// An order for a trial print that exercises the marketplace branches: provider number, timing,
// items with options, address, directions and notes. With method "NONE" and a source other than
// MANUAL, the payment band takes its paid-online form.
Json sampleReceiptOrder()
{
    Json order = Json::object();
    order["id"] = "deneme";
    order["displayCode"] = "DENEME1";
    order["source"] = "UBER_EATS";
    order["marketplaceProvider"] = "UBER_EATS";
    order["marketplaceOrderNumber"] = "1084229155";
    order["marketplacePreparationMinutes"] = 15;
    order["marketplaceEta"] = "25 - 35";
    order["routeDistanceMeters"] = 2400;
    // Stored as UTC ISO text, the form receiptDate parses, so the trial receipt shows the current
    // Istanbul time.
    order["createdAt"] = core::Clock::current().now().toUTC().toString(Qt::ISODateWithMs).toStdString();
    order["collectionMethod"] = "NONE";
    // Equals the sum of the line totals below: 64000 + 9500 + 4500 = 78000, or 780 lira. Change
    // them together to keep the sample consistent.
    order["orderAmountKurus"] = 78000;
    // The first item has both names and structured options, including a removed one; the other two
    // lack productName and so exercise the fallback to "name" in appendItems.
    order["items"] = Json::array({
        Json {{"name", "Izgara Köfte (Büyük porsiyon, Acı sos, Soğan çıkarıldı)"},
              {"productName", "Izgara Köfte"},
              {"options", Json::array({Json {{"name", "Büyük porsiyon"}}, Json {{"name", "Acı sos"}}, Json {{"name", "Soğan"}, {"removed", true}}})},
              {"quantity", 2},
              {"lineTotalKurus", 64000}},
        Json {{"name", "Mercimek Çorbası"}, {"quantity", 1}, {"lineTotalKurus", 9500}},
        Json {{"name", "Ayran"}, {"quantity", 1}, {"lineTotalKurus", 4500}},
    });
    order["dropoff"] = Json {{"fullText", "Atatürk Mah. Çınar Sok. No 12 D 5, Altıeylül / Balıkesir"}, {"deliveryNote", "Eczanenin üstü, 2. kat"}};
    order["notes"] = "Zile basmayın, kapıyı çalın.";
    return order;
}

// Builds its lines directly instead of going through orderReceipt, so it tests the printing of a
// long receipt independently of any order data.
ReceiptLines longTestReceiptLines(const QString& title)
{
    // Shared by the payment band and the TOPLAM row so that the two agree. It is a fixed figure,
    // not a sum: the rows themselves come to 886000.
    const qint64 total = 1234567;
    ReceiptLines lines {
        centered(title, ReceiptSize::title, true),
        centered(QStringLiteral("Uzun deneme fişi"), ReceiptSize::large, true),
        centered(QStringLiteral("Tek parça çıkmalı; satırlar 1-40 sırayla gelmeli."), ReceiptSize::small),
        ReceiptRule {.solid = true},
        ReceiptBand {QStringLiteral("KAPIDA NAKİT"), core::moneyOf(total)},
        ReceiptRule {},
        ReceiptRow {.label = QStringLiteral("2 x Izgara Köfte"), .amount = core::moneyOf(64000), .bold = true},
        ReceiptText {.text = QStringLiteral("Büyük porsiyon, Acı sos"), .indentMm = kDetailIndentMm},
        ReceiptText {.text = QStringLiteral("Çıkar: Soğan"), .bold = true, .indentMm = kDetailIndentMm},
        ReceiptText {.text = QStringLiteral("Not: İyi pişsin"), .indentMm = kDetailIndentMm},
    };
    // The count of 40 is also written in the opening and closing texts, so all three must change
    // together. Numbered rows make a lost or swapped stretch of paper visible; every fourth row is
    // followed by an indented line, ten in total.
    for (int n = 1; n <= 40; ++n) {
        // arg(n) replaces both occurrences of %1, so the row and product numbers match. Amounts
        // differ from row to row: n = 4 gives 4050 kuruş.
        lines.push_back(ReceiptRow {.label = QStringLiteral("%1. satır · 1 x Ürün %1").arg(n), .amount = core::moneyOf(n * 1000 + 50)});
        if (n % 4 == 0)
            lines.push_back(ReceiptText {.text = QStringLiteral("Seçim %1").arg(n), .indentMm = kDetailIndentMm});
    }
    lines.push_back(ReceiptRule {});
    lines.push_back(ReceiptRow {.label = QStringLiteral("TOPLAM"), .amount = core::moneyOf(total), .size = ReceiptSize::large, .bold = true});
    lines.push_back(ReceiptRule {});
    lines.push_back(leftText(kSampleCustomerName, true));
    lines.push_back(leftText(QStringLiteral("Atatürk Mah. Çınar Sok. No 12 D 5, Kat 2, Altıeylül / Balıkesir, Eczanenin üstü, "
                                            "yeşil kapı, zil çalışmıyor"),
                             false, true));
    lines.push_back(ReceiptRule {});
    // Printed last, so its presence on paper shows that the receipt was not cut short.
    lines.push_back(centered(QStringLiteral("Fişin sonu: 40 satırın hepsi yukarıda olmalı."), ReceiptSize::body, true));
    return lines;
}

} // namespace printing
