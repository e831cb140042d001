/*
 * Builds receipts from small JSON orders and checks the lines that come out: their order, wording,
 * amounts and layout flags. Many orders go through receiptOf, which fixes the customer and
 * restaurant names, so a case states just the keys it is about and leaves the others to their
 * fallbacks. The result is a sequence of variants, which linesOf filters by kind, hasText searches
 * for an exact text and expectLines compares in full. The payment, phone, date, address, timing
 * and header rules are also called directly, partly from tables of inputs and expected results.
 */
#include "printing/receipt_content.h"

#include "base/money.h"
#include "domain/order_site.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

using namespace printing;

namespace printing {
// Readable failures: gtest prints each line through this.
void PrintTo(const ReceiptLine& line, std::ostream* os)
{
    *os << describe(line).toStdString();
}
} // namespace printing

namespace {

ReceiptText text(const QString& t, ReceiptAlign align, ReceiptSize size, bool bold = false, bool keep = false, double indent = 0)
{
    // Designated initializers must follow the order in which the members are declared, so indentMm
    // comes before keepWithPrevious here although the parameters run the other way round.
    return {.text = t, .align = align, .size = size, .bold = bold, .indentMm = indent, .keepWithPrevious = keep};
}
ReceiptText center(const QString& t, ReceiptSize size, bool bold = false, bool keep = false)
{
    return text(t, ReceiptAlign::center, size, bold, keep);
}
// Fixed at body size; a left line of another size has to go through text(). The trailing arguments
// are positional: left(t, true, false, 3) is bold, not held to the line above, and indented by 3
// mm.
ReceiptText left(const QString& t, bool bold = false, bool keep = false, double indent = 0)
{
    return text(t, ReceiptAlign::left, ReceiptSize::body, bold, keep, indent);
}
// The size comes after both flags, so a large total has to spell them out first, as in row(label,
// amount, true, false, ReceiptSize::large).
ReceiptRow row(const QString& label, const QString& amount, bool bold = false, bool keep = false, ReceiptSize size = ReceiptSize::body)
{
    return {.label = label, .amount = amount, .size = size, .bold = bold, .keepWithPrevious = keep};
}
const ReceiptRule solid {.solid = true};
// Relies on the member defaults of ReceiptRule, so changing those defaults also changes what the
// expected dashed rules stand for.
const ReceiptRule dashed {};

// Compares position by position with non-fatal checks, so one run reports all differing positions.
// After an inserted or missing line the positions behind it are shifted and usually differ too;
// the first reported line number is the one to look at.
void expectLines(const ReceiptLines& actual, const ReceiptLines& expected)
{
    // Runs to the longer of the two lists, so extra or missing lines at the end are reported
    // against "(none)" instead of being passed over.
    const std::size_t n = std::max(actual.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i) {
        const QString a = i < actual.size() ? describe(actual[i]) : QStringLiteral("(none)");
        const QString e = i < expected.size() ? describe(expected[i]) : QStringLiteral("(none)");
        EXPECT_EQ(a.toStdString(), e.toStdString()) << "line " << i + 1;
        // Equality is checked as well as the description, which catches a field that differs even
        // when both lines read the same. It needs a real line on both sides, hence the two bounds
        // checks.
        if (i < actual.size() && i < expected.size()) {
            EXPECT_TRUE(actual[i] == expected[i]) << "line " << i + 1;
        }
    }
}

// Returns copies of the lines of one kind in receipt order. T has to be one of the alternatives of
// ReceiptLine, otherwise std::get_if does not compile. The result may be empty, so callers that
// use front() or an index depend on the receipt having such a line.
template <typename T>
std::vector<T> linesOf(const ReceiptLines& lines)
{
    std::vector<T> found;
    for (const ReceiptLine& line : lines) {
        if (const T* typed = std::get_if<T>(&line))
            found.push_back(*typed);
    }
    return found;
}

// Matches the whole text of a line, not a part of it, and ignores alignment, size and flags. A
// negative check therefore has to give the exact text the line would have had.
bool hasText(const ReceiptLines& lines, const QString& wanted)
{
    for (const ReceiptText& t : linesOf<ReceiptText>(lines)) {
        if (t.text == wanted)
            return true;
    }
    return false;
}

// The last two arguments are both bool and are passed on in the same order, distance first and
// timing second; swapping them would still compile. An empty phone is the default, so no phone
// line is expected unless a test passes one.
ReceiptLines receiptOf(const char* orderJson, const QString& phone = {}, bool distance = false, bool timing = false)
{
    return orderReceipt(QStringLiteral("Müşteri"), phone, QStringLiteral("Restoran"), Json::parse(orderJson), distance, timing);
}

} // namespace

// Pins the complete sequence for one order, so a line that is added, dropped or moved anywhere in
// the receipt shows up here.
TEST(OrderReceipt, SampleOrderReadsLineByLine)
{
    // Has to stand before the sample order is built, because the createdAt checked below equals
    // the time of this clock.
    testing_support::TestClock clock; // 2025-03-05 09:00 UTC, 12:00 in Istanbul
    domain::OrderSiteContracts::use(Json::object());
    const Json order = sampleReceiptOrder();
    EXPECT_EQ(order["createdAt"], "2025-03-05T09:00:00.000Z");

    ReceiptSettings settings;
    settings.header = ReceiptSettings::kPlatformName;
    // The platform name is asked for, but the list of connections is empty, so the header comes
    // down to the restaurant's own name.
    const QString header = receiptHeader(Json::array(), order, Json {{"name", "Lezzet Durağı"}}, settings);
    EXPECT_EQ(header, QStringLiteral("Lezzet Durağı"));

    const ReceiptLines lines = orderReceipt(kSampleCustomerName, kSampleCustomerPhone, header, order, true, true);
    // The item rows add up to the total: 640 + 95 + 45 = 780. Options and removed ingredients are
    // indented by 3 mm under their item. The 5 mm gaps between items are free to part from the
    // line above, while the phone, address, directions and distance lines and their 2.5 mm gaps
    // are held to it, which ties the customer block together.
    expectLines(lines, {
                           center(QStringLiteral("Lezzet Durağı"), ReceiptSize::title, true),
                           center(QStringLiteral("Trendyol Go siparişi"), ReceiptSize::small),
                           solid,
                           center(QStringLiteral("#DENEME1"), ReceiptSize::large, true),
                           center(QStringLiteral("Trendyol Go No: 1084229155"), ReceiptSize::body),
                           center(QStringLiteral("05.03.2025 · 12:00"), ReceiptSize::body),
                           center(QStringLiteral("Hazırlık 15 dk · Teslim 25 - 35 dk"), ReceiptSize::body),
                           ReceiptBand {QStringLiteral("ONLINE ÖDENDİ"), std::nullopt},
                           dashed,
                           row(QStringLiteral("2 x Izgara Köfte"), QStringLiteral("₺640,00"), true),
                           left(QStringLiteral("Büyük porsiyon, Acı sos"), false, false, 3),
                           left(QStringLiteral("Çıkar: Soğan"), true, false, 3),
                           ReceiptGap {.heightMm = 5},
                           row(QStringLiteral("1 x Mercimek Çorbası"), QStringLiteral("₺95,00"), true),
                           ReceiptGap {.heightMm = 5},
                           row(QStringLiteral("1 x Ayran"), QStringLiteral("₺45,00"), true),
                           dashed,
                           row(QStringLiteral("TOPLAM"), QStringLiteral("₺780,00"), true, false, ReceiptSize::large),
                           dashed,
                           left(kSampleCustomerName, true),
                           left(QStringLiteral("Tel: 0532 123 45 67"), false, true),
                           ReceiptGap {.heightMm = 2.5, .keepWithPrevious = true},
                           left(QStringLiteral("Adres: Atatürk Mah. Çınar Sok. No 12 D 5, Altıeylül / Balıkesir"), false, true),
                           ReceiptGap {.heightMm = 2.5, .keepWithPrevious = true},
                           left(QStringLiteral("Tarif: Eczanenin üstü, 2. kat"), true, true),
                           left(QStringLiteral("Mesafe: 2,4 km"), false, true),
                           dashed,
                           left(QStringLiteral("Sipariş notu:"), true),
                           left(QStringLiteral("Zile basmayın, kapıyı çalın.")),
                       });

    // Without the two settings the timing and distance lines are left out, nothing else changes.
    const ReceiptLines plain = orderReceipt(kSampleCustomerName, kSampleCustomerPhone, header, order, false, false);
    // The timing line and the distance line are one line each, hence exactly two fewer; the next
    // two checks make sure that it is these two that went.
    EXPECT_EQ(plain.size(), lines.size() - 2);
    EXPECT_FALSE(hasText(plain, QStringLiteral("Hazırlık 15 dk · Teslim 25 - 35 dk")));
    EXPECT_FALSE(hasText(plain, QStringLiteral("Mesafe: 2,4 km")));
}

// The order carries a marketplace number and preparation minutes on purpose: neither may be
// printed when the source is MANUAL, even with the timing setting on.
TEST(OrderReceipt, ManualOrder)
{
    const char* order = R"({"source": "MANUAL", "id": "m1", "marketplaceOrderNumber": "55", "marketplacePreparationMinutes": 10,
                            "collectionMethod": "NONE", "orderAmountKurus": 1000})";
    const ReceiptLines lines = receiptOf(order, {}, true, true);
    // Positions count from 0: the header is 0, the source 1, the solid rule 2 and the order number
    // 3. std::get throws if another kind of line stands there, which fails the test.
    EXPECT_EQ(std::get<ReceiptText>(lines[1]).text, QStringLiteral("Telefon siparişi"));
    EXPECT_EQ(std::get<ReceiptText>(lines[3]).text, QStringLiteral("#m1"));
    // The collection method NONE reads as "nothing to collect" for a manual order, whereas the
    // same method on an order without that source gives the "paid online" band in the payment
    // table.
    EXPECT_EQ(linesOf<ReceiptBand>(lines).front(), (ReceiptBand {QStringLiteral("TAHSİLAT YOK"), std::nullopt}));
    for (const ReceiptText& t : linesOf<ReceiptText>(lines)) {
        EXPECT_FALSE(t.text.contains(QStringLiteral(" No: ")));
        EXPECT_FALSE(t.text.startsWith(QStringLiteral("Hazırlık")));
    }

    // A manual order keeps the restaurant's name whatever the header setting.
    ReceiptSettings settings;
    settings.header = ReceiptSettings::kPlatformName;
    // The connection "c" exists, matches the order and has a store name, so a marketplace order
    // would print that name here. Getting "R" shows that the manual source is decided before any
    // connection is looked at.
    EXPECT_EQ(receiptHeader(Json::parse(R"([{"id": "c", "externalStoreName": "Mağaza"}])"),
                            Json::parse(R"({"source": "MANUAL", "marketplaceConnectionId": "c"})"), Json {{"name", "R"}}, settings),
              QStringLiteral("R"));
    // Cash at the door is still collected.
    const ReceiptLines cash = receiptOf(R"({"source": "MANUAL", "collectionMethod": "CASH", "collectionAmountKurus": 12345})");
    // Amounts are in kuruş, a hundredth of a lira: 12345 becomes 123,45.
    EXPECT_EQ(linesOf<ReceiptBand>(cash).front(), (ReceiptBand {QStringLiteral("KAPIDA NAKİT"), QStringLiteral("₺123,45")}));
}

TEST(OrderReceipt, SourceAndNumberLines)
{
    domain::OrderSiteContracts::use(Json::object());
    // Each row expects a source line and a number line. The number and the code are joined when
    // they differ (77 · X9), printed once when equal, and a blank number leaves just the code.
    // With neither of them the external order id is used, and it may be a JSON number. An unknown
    // source gets the general name for "other".
    const struct {
        const char* order;
        const char* source;
        const char* number; // "" for no number line
    } cases[] = {
        {R"({"source": "UBER_EATS", "marketplaceStoreName": " Kadıköy ", "marketplaceOrderNumber": "1", "marketplaceOrderCode": "1"})",
         "Trendyol Go siparişi · Kadıköy", "Trendyol Go No: 1"},
        {R"({"source": "YEMEKSEPETI", "marketplaceOrderNumber": " ", "marketplaceOrderCode": "AB12"})", "Yemeksepeti siparişi",
         "Yemeksepeti No: AB12"},
        {R"({"source": "MIGROS_YEMEK", "marketplaceOrderNumber": "77", "marketplaceOrderCode": "X9"})", "Migros Yemek siparişi",
         "Migros Yemek No: 77 · X9"},
        {R"({"source": "GETIR_YEMEK", "externalOrderId": 991})", "Getir Yemek siparişi", "Getir Yemek No: 991"},
        {R"({"source": "ORDER_SITE"})", "Sipariş Sitesi", ""},
        {R"({"source": "NEW_PLACE"})", "Diğer siparişi", ""},
    };
    for (const auto& c : cases) {
        const ReceiptLines lines = receiptOf(c.order);
        EXPECT_EQ(std::get<ReceiptText>(lines[1]).text, QString::fromUtf8(c.source)) << c.order;
        // An order without a number has some other line at position 4. The kind is tested first
        // because std::get would throw on a rule or a band, and the " No: " part tells a number
        // line from any other text.
        const bool numbered = std::holds_alternative<ReceiptText>(lines[4]) && std::get<ReceiptText>(lines[4]).text.contains(QStringLiteral(" No: "));
        // A null QString compares equal to an empty one, so the "" in the table matches the
        // QString() used when there is no number line.
        EXPECT_EQ(numbered ? std::get<ReceiptText>(lines[4]).text : QString(), QString::fromUtf8(c.number)) << c.order;
    }
}

TEST(OrderReceipt, ItemsDescriptionAndRules)
{
    // Counts the rules that separate the sections between the payment band and the total. The
    // solid rule near the top comes before the band and is not counted, and the loop stops at the
    // total, so rules further down do not count either.
    const auto rulesBetweenBandAndTotal = [](const ReceiptLines& lines) {
        int rules = 0;
        bool afterBand = false;
        for (const ReceiptLine& line : lines) {
            if (std::holds_alternative<ReceiptBand>(line))
                afterBand = true;
            else if (const auto* r = std::get_if<ReceiptRow>(&line); r && r->label == QLatin1String("TOPLAM"))
                break;
            else if (afterBand && std::holds_alternative<ReceiptRule>(line))
                ++rules;
        }
        return rules;
    };

    // Neither 1 nor "x" is an object, so the list holds no usable item and the trimmed description
    // takes its place. That section has a rule on both sides, hence 2.
    const ReceiptLines described = receiptOf(R"({"description": "  Paket: 3 adet lahmacun  ", "items": [1, "x"]})");
    EXPECT_TRUE(hasText(described, QStringLiteral("Paket: 3 adet lahmacun")));
    EXPECT_EQ(rulesBetweenBandAndTotal(described), 2);

    // A description of spaces counts as none. Without an items section there is a single rule
    // between band and total, not two in a row.
    const ReceiptLines bare = receiptOf(R"({"description": "  "})");
    EXPECT_EQ(rulesBetweenBandAndTotal(bare), 1);

    // One usable item is enough to suppress the description.
    const ReceiptLines withItems = receiptOf(R"({"description": "Paket", "items": [{"name": "Su", "quantity": 1, "lineTotalKurus": 500}]})");
    EXPECT_FALSE(hasText(withItems, QStringLiteral("Paket")));
    EXPECT_EQ(rulesBetweenBandAndTotal(withItems), 2);

    // Amounts: the line total, else unit price × quantity; a quantity that is no number is 0.
    const ReceiptLines amounts = receiptOf(R"({"items": [
        {"productName": "  ", "name": "Lahmacun", "quantity": "3", "unitPriceKurus": 4500},
        {"name": "Ayran", "quantity": "iki", "unitPriceKurus": 1500},
        {"name": "Künefe", "quantity": 2.9, "unitPriceKurus": "1000", "lineTotalKurus": 1700},
        {"name": "Dev", "quantity": 9223372036854775807, "unitPriceKurus": 9223372036854775807}]})");
    const auto rows = linesOf<ReceiptRow>(amounts);
    // Stops the test here if rows are missing, since the indexing below would otherwise read past
    // the end. The total is a row too, so the count may be higher than the four items.
    ASSERT_GE(rows.size(), 4u);
    // The blank productName gives way to name, and the quantity "3" is read from its text: 3 ×
    // 4500 = 13500 kuruş.
    EXPECT_EQ(rows[0], row(QStringLiteral("3 x Lahmacun"), QStringLiteral("₺135,00"), true));
    EXPECT_EQ(rows[1], row(QStringLiteral("0 x Ayran"), QStringLiteral("₺0,00"), true));
    // The quantity 2.9 is cut to 2, not rounded to 3. The line total of 1700 wins over 2 × 1000 =
    // 2000.
    EXPECT_EQ(rows[2], row(QStringLiteral("2 x Künefe"), QStringLiteral("₺17,00"), true));
    // A product beyond the money range is held at its limit instead of wrapping around.
    EXPECT_EQ(rows[3].amount, QStringLiteral("₺92.233.720.368.547.758,07"));
    // Items are separated by 5 mm gaps that do not hold to the line above.
    EXPECT_EQ(linesOf<ReceiptGap>(amounts).size(), 3u);
    EXPECT_FALSE(linesOf<ReceiptGap>(amounts).front().keepWithPrevious);
}

TEST(OrderReceipt, MoneyRowsAndTotal)
{
    domain::OrderSiteContracts::use(Json::object());
    // Leaves out the item rows by relying on their being bold: collecting starts at the first row
    // that is not bold, or at the total when there is no such row. From then on each row is kept,
    // so the bold total is included at the end.
    const auto moneyRows = [](const ReceiptLines& lines) {
        std::vector<ReceiptRow> result;
        bool afterItems = false;
        for (const ReceiptRow& r : linesOf<ReceiptRow>(lines)) {
            if (!r.bold || r.label == QLatin1String("TOPLAM"))
                afterItems = true;
            if (afterItems)
                result.push_back(r);
        }
        return result;
    };

    const auto none = moneyRows(receiptOf(R"({"orderAmountKurus": 500})"));
    ASSERT_EQ(none.size(), 1u);
    // With no subtotal above it the total is not held to the previous line; in the cases below,
    // where money rows come first, it is.
    EXPECT_EQ(none[0], row(QStringLiteral("TOPLAM"), QStringLiteral("₺5,00"), true, false, ReceiptSize::large));

    // The figures agree: 10000 - 1500 + 500 = 9000. The discount is given as a positive amount and
    // printed with a minus sign.
    const auto site = moneyRows(receiptOf(R"({"source": "ORDER_SITE", "subtotalKurus": 10000, "discountKurus": 1500,
        "customerDeliveryFeeKurus": 500, "orderAmountKurus": 9000, "paymentKind": "CASH", "customerNote": "Kapı"})"));
    ASSERT_EQ(site.size(), 4u);
    EXPECT_EQ(site[0], row(QStringLiteral("Ara toplam"), QStringLiteral("₺100,00")));
    EXPECT_EQ(site[1], row(QStringLiteral("Site indirimi"), QStringLiteral("-₺15,00"), false, true));
    EXPECT_EQ(site[2], row(QStringLiteral("Teslimat ücreti"), QStringLiteral("₺5,00"), false, true));
    EXPECT_EQ(site[3], row(QStringLiteral("TOPLAM"), QStringLiteral("₺90,00"), true, true, ReceiptSize::large));

    // A marketplace order uses its own subtotal and discount keys, and the label that comes with
    // the discount replaces the fixed wording.
    const auto market = moneyRows(receiptOf(R"({"source": "UBER_EATS", "marketplaceSubtotalKurus": 20000,
        "marketplaceDiscountKurus": 2500, "marketplaceDiscountLabel": "Kupon", "orderAmountKurus": 17500})"));
    ASSERT_EQ(market.size(), 3u);
    EXPECT_EQ(market[1], row(QStringLiteral("Kupon"), QStringLiteral("-₺25,00"), false, true));
    EXPECT_TRUE(market[2].keepWithPrevious);
}

TEST(OrderReceipt, PaymentBandAndMealCard)
{
    // The brand is expected just for a meal card that is collected at the door. A blank brand
    // counts as none, and with the method NONE the brand is dropped even though it is given. An
    // amount may arrive as text ("1500"), and a missing one prints as zero.
    const struct {
        const char* order;
        ReceiptBand band;
        std::optional<QString> brand;
    } cases[] = {
        {R"({"collectionMethod": "CASH", "collectionAmountKurus": 64000})", {"KAPIDA NAKİT", QStringLiteral("₺640,00")}, {}},
        {R"({"collectionMethod": "POS", "collectionAmountKurus": "1500", "customerPayment": {"method": "CARD"}})",
         {"KAPIDA KART", QStringLiteral("₺15,00")},
         {}},
        {R"({"collectionMethod": "POS", "collectionAmountKurus": 1500,
             "customerPayment": {"method": "MEAL_CARD", "mealCardBrand": " Multinet "}})",
         {"KAPIDA YEMEK KARTI", QStringLiteral("₺15,00")},
         QStringLiteral("Multinet")},
        {R"({"collectionMethod": "POS", "customerPayment": {"method": "MEAL_CARD", "mealCardBrand": "  "}})",
         {"KAPIDA YEMEK KARTI", QStringLiteral("₺0,00")},
         {}},
        {R"({"collectionMethod": "NONE", "customerPayment": {"method": "MEAL_CARD", "mealCardBrand": "Ticket"}})",
         {"ONLINE ÖDENDİ", std::nullopt},
         {}},
        {R"({"source": "MANUAL"})", {"TAHSİLAT YOK", std::nullopt}, {}},
    };
    for (const auto& c : cases) {
        const Json order = Json::parse(c.order);
        EXPECT_EQ(paymentBand(order), c.band) << c.order;
        EXPECT_EQ(mealCardBrand(order), c.brand) << c.order;
        // Names, phone and header are all empty, which shows that the payment lines do not depend
        // on them.
        const ReceiptLines lines = orderReceipt({}, {}, {}, order, false, false);
        if (c.brand) {
            // The whole line is compared, not just its text, so the brand must also be centred,
            // bold and held to the band above it.
            EXPECT_TRUE(
                std::find(lines.begin(), lines.end(), ReceiptLine {center(QStringLiteral("Yemek kartı: ") + *c.brand, ReceiptSize::body, true, true)})
                != lines.end());
        }
    }
    EXPECT_EQ((ReceiptBand {QStringLiteral("KAPIDA NAKİT"), QStringLiteral("₺1,00")}).oneLine(), QStringLiteral("KAPIDA NAKİT · ₺1,00"));
}

TEST(OrderReceipt, Phones)
{
    // Turkish numbers are brought to one form: punctuation is dropped, a leading 90 or +90 is
    // replaced by 0, and a missing 0 is added. Another country's number is just trimmed. The
    // placeholder prefixes count in either case, and "anonim:5321234567" shows that a valid run of
    // digits behind one must still print nothing.
    const struct {
        const char* input;
        std::optional<QString> printed; // what follows "Tel: ", none for no line
    } cases[] = {
        {"05321234567", QStringLiteral("0532 123 45 67")},
        {"0 (532) 123-45-67", QStringLiteral("0532 123 45 67")},
        {"905321234567", QStringLiteral("0532 123 45 67")},
        {"90 532 123 45 67", QStringLiteral("0532 123 45 67")},
        {"5321234567", QStringLiteral("0532 123 45 67")},
        {"532.123.45.67", QStringLiteral("0532 123 45 67")},
        {"+90 532 123 45 67", QStringLiteral("0532 123 45 67")},
        {"  +49 30 1234567 ", QStringLiteral("+49 30 1234567")},
        {"ys-yok-12345678", std::nullopt},
        {"TGO-YOK-99999999", std::nullopt},
        {"anonim:5321234567", std::nullopt},
        {"ANONIM:5321234567", std::nullopt},
        {"123456", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const ReceiptLines lines = receiptOf("{}", QString::fromUtf8(c.input));
        std::optional<QString> printed;
        for (const ReceiptText& t : linesOf<ReceiptText>(lines)) {
            if (t.text.startsWith(QStringLiteral("Tel: "))) {
                // "Tel: " is five characters long, so mid(5) leaves the number alone.
                printed = t.text.mid(5);
                EXPECT_TRUE(t.keepWithPrevious);
            }
        }
        // Comparing optionals tells a missing phone line from one with an empty number, which a
        // plain string could not do.
        EXPECT_EQ(printed, c.printed) << c.input;
    }
    // Eleven digits follow +90 instead of ten, so the number does not fit the national form and is
    // returned unchanged.
    EXPECT_EQ(receiptPhone(QStringLiteral("+9053212345678")), QStringLiteral("+9053212345678"));

    // The marketplace's support line uses the same rules.
    const ReceiptLines support = receiptOf(R"({"source": "YEMEKSEPETI", "marketplaceCallCenterPhone": "0850 123 45 67"})");
    EXPECT_TRUE(hasText(support, QStringLiteral("Yemeksepeti destek: 0850 123 45 67")));
    EXPECT_FALSE(hasText(receiptOf(R"({"marketplaceCallCenterPhone": "yok"})"), QStringLiteral(" destek: yok")));
}

TEST(OrderReceipt, DatesAddressesAndTiming)
{
    // Both texts name the same moment: 16:05 UTC is 19:05 at +03:00, and the receipt shows
    // Istanbul time. Text that is no date, or a value that is no text, gives an empty string.
    EXPECT_EQ(receiptDate(Json("2026-03-14T16:05:00Z")), QStringLiteral("14.03.2026 · 19:05"));
    EXPECT_EQ(receiptDate(Json("2026-03-14T19:05:00+03:00")), QStringLiteral("14.03.2026 · 19:05"));
    EXPECT_EQ(receiptDate(Json("dün akşam")), QString());
    EXPECT_EQ(receiptDate(Json(12345)), QString());
    // An unreadable date must leave no line behind, not even an empty one, so the receipt is as
    // long as that of an order without a date.
    EXPECT_EQ(receiptOf(R"({"createdAt": "bozuk"})").size(), receiptOf(R"({})").size());

    // The address is split at commas; parts are trimmed and empty ones dropped. A part made of one
    // label, a colon and the delivery name is removed in either case, with or without a space
    // after the colon. The bare name stays, and so does a part with two colons.
    const struct {
        const char* in;
        const char* out;
    } addresses[] = {
        {"Atatürk Mah. 5, , Teslimat: TGO Yemek", "Atatürk Mah. 5"},
        {" Cadde 1 ,Kat 2,, tgo yemek , Not:tgo yemek", "Cadde 1, Kat 2, tgo yemek"},
        {"A: B: TGO Yemek, C", "A: B: TGO Yemek, C"},
        {" , ", ""},
    };
    for (const auto& a : addresses)
        EXPECT_EQ(receiptAddress(QString::fromUtf8(a.in)), QString::fromUtf8(a.out)) << a.in;
    EXPECT_TRUE(hasText(receiptOf(R"({"dropoff": {"fullText": "Atatürk Mah. 5, , Teslimat: TGO Yemek"}})"), QStringLiteral("Adres: Atatürk Mah. 5")));
    // An address that cleans down to nothing takes its spacing with it, otherwise an empty stretch
    // would remain in the customer block.
    EXPECT_TRUE(linesOf<ReceiptGap>(receiptOf(R"({"dropoff": {"fullText": ", Teslimat: TGO Yemek"}})")).empty());

    // Preparation minutes must be a JSON number: 12.5 is rounded to 13, while the text "15" and
    // the number 0 are left out. An estimate without digits gets no "dk" behind it, and with
    // neither part there is no line.
    const struct {
        const char* order;
        std::optional<QString> timing;
    } timings[] = {
        {R"({"marketplacePreparationMinutes": 15, "marketplaceEta": "25 - 35"})", QStringLiteral("Hazırlık 15 dk · Teslim 25 - 35 dk")},
        {R"({"marketplacePreparationMinutes": 12.5})", QStringLiteral("Hazırlık 13 dk")},
        {R"({"marketplacePreparationMinutes": "15", "marketplaceEta": " 20:45 "})", QStringLiteral("Teslim 20:45 dk")},
        {R"({"marketplaceEta": "yakında"})", QStringLiteral("Teslim yakında")},
        {R"({"marketplacePreparationMinutes": 0, "marketplaceEta": " "})", std::nullopt},
    };
    for (const auto& t : timings)
        EXPECT_EQ(marketplaceTiming(Json::parse(t.order)), t.timing) << t.order;
}

TEST(ReceiptHeader, Table)
{
    // The data covers the awkward matches: a name with spaces around it, a connection with an
    // empty name ahead of a named one from the same provider, and an id stored as a number.
    const Json connections = Json::parse(R"([
        {"id": "c1", "provider": "UBER_EATS", "externalStoreName": " TGO Kadıköy "},
        {"id": "c2", "provider": "YEMEKSEPETI", "externalStoreName": ""},
        {"id": "c3", "provider": "YEMEKSEPETI", "externalStoreName": "YS Moda"},
        {"id": 4, "provider": "MIGROS_YEMEK", "externalStoreName": "Migros Şube"}])");
    const Json restaurant = {{"name", "Lezzet"}};
    ReceiptSettings platform;
    platform.header = ReceiptSettings::kPlatformName;
    const struct {
        const char* order;
        // Bound to a temporary in the first row. Brace initialization of an aggregate extends that
        // temporary's life to the life of the array, so the reference is still valid in the loop.
        const ReceiptSettings& settings;
        const Json& restaurant;
        const char* title;
    } cases[] = {
        {R"({"source": "UBER_EATS", "marketplaceConnectionId": "c1"})", ReceiptSettings {}, restaurant, "Lezzet"},
        {R"({"source": "UBER_EATS", "marketplaceConnectionId": "c1", "marketplaceStoreName": "Sipariş adı"})", platform, restaurant, "TGO Kadıköy"},
        {R"({"source": "YEMEKSEPETI", "marketplaceConnectionId": " c2 ", "marketplaceStoreName": " Sipariş adı "})", platform, restaurant,
         "Sipariş adı"},
        {R"({"source": "YEMEKSEPETI", "marketplaceConnectionId": "c2"})", platform, restaurant, "Lezzet"},
        {R"({"source": "YEMEKSEPETI", "marketplaceConnectionId": "gone"})", platform, restaurant, "YS Moda"},
        {R"({"source": "MIGROS_YEMEK", "marketplaceConnectionId": "4"})", platform, restaurant, "Migros Şube"},
        {R"({"source": "UBER_EATS", "marketplaceStoreName": " Mağaza "})", platform, restaurant, "Mağaza"},
        {R"({"source": "ORDER_SITE", "marketplaceProvider": "YEMEKSEPETI"})", platform, restaurant, "YS Moda"},
        {R"({"source": "GETIR_YEMEK"})", platform, restaurant, "Lezzet"},
        {R"({"source": "GETIR_YEMEK"})", platform, Json::object(), "Divavuda"},
    };
    // The order of choice is the name of the connection with the order's id, the store name on the
    // order, a named connection of the same provider, the restaurant, then a built-in name. A
    // connection that is found but unnamed rules out the provider step: "c2" gives the restaurant,
    // while the unknown id "gone" reaches "YS Moda".
    for (const auto& c : cases)
        EXPECT_EQ(receiptHeader(connections, Json::parse(c.order), c.restaurant, c.settings), QString::fromUtf8(c.title)) << c.order;
    // A provider on the order wins over its source; a null provider counts as absent.
    EXPECT_EQ(marketplaceOf(Json::parse(R"({"source": "MANUAL", "marketplaceProvider": "UBER_EATS"})")), QStringLiteral("UBER_EATS"));
    EXPECT_EQ(marketplaceOf(Json::parse(R"({"source": "MANUAL", "marketplaceProvider": null})")), QStringLiteral("MANUAL"));
}

TEST(LongTestReceipt, HoldsFortyNumberedRows)
{
    const ReceiptLines lines = longTestReceiptLines(QStringLiteral("Lezzet"));
    EXPECT_EQ(lines.front(), ReceiptLine {center(QStringLiteral("Lezzet"), ReceiptSize::title, true)});
    const ReceiptBand band {QStringLiteral("KAPIDA NAKİT"), QStringLiteral("₺12.345,67")};
    EXPECT_EQ(lines[4], ReceiptLine {band});
    int numbered = 0;
    for (const ReceiptRow& r : linesOf<ReceiptRow>(lines)) {
        // Picks the test rows by their wording, since other rows such as a total may be among
        // them.
        if (r.label.contains(QStringLiteral(". satır · 1 x Ürün "))) {
            ++numbered;
            // arg() replaces both occurrences of %1, so the row number and the product number must
            // agree. As numbered grows by one per row, a skipped, repeated or swapped row fails
            // here.
            EXPECT_EQ(r.label, QStringLiteral("%1. satır · 1 x Ürün %1").arg(numbered));
            // Each row has its own amount: row 1 is 1050 kuruş, or 10,50, and row 40 is 40050, or
            // 400,50.
            EXPECT_EQ(r.amount, core::moneyOf(numbered * 1000 + 50));
        }
    }
    EXPECT_EQ(numbered, 40);
    EXPECT_TRUE(hasText(lines, QStringLiteral("Seçim 40")));
    EXPECT_FALSE(hasText(lines, QStringLiteral("Seçim 41")));
    // The closing sentence must be the very last line, so that a print cut short is noticed by its
    // absence.
    EXPECT_EQ(lines.back(), ReceiptLine {center(QStringLiteral("Fişin sonu: 40 satırın hepsi yukarıda olmalı."), ReceiptSize::body, true)});
}
