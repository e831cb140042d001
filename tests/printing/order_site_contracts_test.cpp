/*
 * Checks the labels, limits and generated sentences used for order-site orders and sales
 * statements against literal expected values. Tests either install a small JSON document through
 * OrderSiteContracts::use or rely on the built-in defaults, then call the accessors and the
 * formatting functions that read those tables. OrderSiteContracts and StatementWords answer from
 * the same installed document, which is why both suites share one fixture and why a document must
 * be installed before the call that depends on it. The later tests work mostly through tables of
 * inputs and expected texts, with the edge cases of each rule as rows.
 */
#include "domain/contracts_asset.h"
#include "domain/order_site.h"
#include "domain/statement_words.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <limits>

using namespace core;
using namespace domain;

namespace {

// The holders are process-wide; every test starts and ends with empty sections.
class OrderSiteContractsTest : public testing::Test {
protected:
    // An object with no sections makes the accessors answer with their built-in values, so a test
    // that installs nothing is testing the defaults.
    void SetUp() override { OrderSiteContracts::use(Json::object()); }
    // Without this reset, a table installed by the last test here would still be in force for
    // other suites of the same process.
    void TearDown() override { OrderSiteContracts::use(Json::object()); }

    // The JSON text becomes the whole "orderSite" section and the document holds no other, so
    // "sales" values come from the defaults.
    static void useSite(const char* json) { OrderSiteContracts::use(Json {{"orderSite", Json::parse(json)}}); }
    static void useSales(const char* json) { OrderSiteContracts::use(Json {{"sales", Json::parse(json)}}); }
};

using StatementWordsTest = OrderSiteContractsTest;

} // namespace

TEST_F(OrderSiteContractsTest, BuiltInDefaultsWithoutTheAsset)
{
    // A document that is not an object is accepted and treated as having no sections; every value
    // below is therefore a built-in one.
    OrderSiteContracts::use(Json("not a document"));
    EXPECT_EQ(OrderSiteContracts::sourceLabel(), QStringLiteral("Sipariş Sitesi"));
    EXPECT_EQ(OrderSiteContracts::defaultDiscountLabel(), QStringLiteral("Site indirimi"));
    // Comparing the dumped text checks the key order as well as the labels.
    EXPECT_EQ(OrderSiteContracts::doorPaymentLabels().dump(), R"({"CASH":"Kapıda nakit","POS":"Kapıda kart"})");
    EXPECT_EQ(OrderSiteContracts::accents().size(), 8);
    EXPECT_TRUE(OrderSiteContracts::accentLabels().empty());
    EXPECT_TRUE(OrderSiteContracts::accentColors().empty());
    EXPECT_EQ(OrderSiteContracts::reservedSlugs().size(), 13);
    EXPECT_TRUE(OrderSiteContracts::reservedSlugs().contains(QStringLiteral("uye-ol")));
    EXPECT_EQ(OrderSiteContracts::slugMin(), 3);
    EXPECT_EQ(OrderSiteContracts::slugMax(), 40);
    // The braces fill OrderSiteImageLimits in declaration order, so reordering its fields would
    // silently shift these numbers. The first is maxBytes: 204800 is 200 × 1024.
    EXPECT_EQ(OrderSiteContracts::imageLimits(QStringLiteral("LOGO")), (OrderSiteImageLimits {204800, 128, 1024, 128, 1024, 0.95, 1.05}));
    EXPECT_EQ(OrderSiteContracts::imageLimits(QStringLiteral("COVER")), (OrderSiteImageLimits {512000, 800, 2000, 200, 1400, 1.5, 3.5}));
    EXPECT_EQ(OrderSiteContracts::imageLimits(QStringLiteral("PRODUCT")), (OrderSiteImageLimits {307200, 320, 1200, 240, 1600, 0.75, 1.34}));
    EXPECT_EQ(OrderSiteContracts::minDeliveryMeters(), 500);
    EXPECT_EQ(OrderSiteContracts::maxDeliveryMeters(), 15000);
    EXPECT_EQ(OrderSiteContracts::minPreparationMinutes(), 5);
    EXPECT_EQ(OrderSiteContracts::maxPreparationMinutes(), 120);
    // Money is held in whole kuruş, 100 to the lira: 10000000 is 100.000 lira, and the delivery
    // fee cap of 50000 is 500 lira.
    EXPECT_EQ(OrderSiteContracts::maxOrderKurus(), 10000000);
    EXPECT_EQ(OrderSiteContracts::maxDeliveryFeeKurus(), 50000);
    EXPECT_EQ(OrderSiteContracts::salesDefaultLimit(), 100);
    EXPECT_EQ(OrderSiteContracts::maxRangeDays(), 366);
    EXPECT_EQ(OrderSiteContracts::salesPaymentLabels().dump(),
              R"({"ONLINE":"Online","CASH":"Kapıda Nakit","POS":"Kapıda Kart","NONE":"Tahsilatsız"})");
    // MANUAL has to come first, so the map must keep insertion order rather than sort its keys.
    EXPECT_EQ(OrderSiteContracts::salesSourceLabels().begin().key(), "MANUAL");
}

TEST_F(OrderSiteContractsTest, AssetValuesAndTheirReadingRules)
{
    // One document covers several reading rules: a number may arrive as text ("32" gives 32), and
    // text that is no number ("abc") falls back to the default 3.
    useSite(R"({"ORDER_SITE_SOURCE_LABEL": "", "ORDER_SITE_SLUG_MAX_LENGTH": "32", "ORDER_SITE_SLUG_MIN_LENGTH": "abc",
                "ORDER_SITE_RESERVED_SLUGS": [], "ORDER_SITE_ACCENTS": [],
                "ORDER_SITE_IMAGE_LIMITS": {"COVER": {"maxBytes": 400000, "minAspect": "1.25"}}})");
    EXPECT_EQ(OrderSiteContracts::sourceLabel(), QString()); // an empty text stays empty
    EXPECT_EQ(OrderSiteContracts::slugMax(), 32);
    EXPECT_EQ(OrderSiteContracts::slugMin(), 3);
    // An empty list of reserved slugs is taken at its word and reserves nothing, whereas an empty
    // accent list, checked next, counts as absent and brings back the eight built-in accents.
    EXPECT_TRUE(OrderSiteContracts::reservedSlugs().isEmpty());
    EXPECT_EQ(OrderSiteContracts::accents().size(), 8);
    // Image limits are merged field by field: COVER takes maxBytes and minAspect from the
    // document, while maxWidth keeps the built-in 2000. A kind the document leaves out, such as
    // LOGO, keeps its built-in limits.
    const auto cover = OrderSiteContracts::imageLimits(QStringLiteral("COVER"));
    EXPECT_EQ(cover.maxBytes, 400000);
    EXPECT_EQ(cover.minAspect, 1.25);
    EXPECT_EQ(cover.maxWidth, 2000);
    EXPECT_EQ(OrderSiteContracts::imageLimits(QStringLiteral("LOGO")).maxBytes, 204800);

    useSite(R"({"ORDER_SITE_ACCENTS": [null, "RED"], "ORDER_SITE_RESERVED_SLUGS": ["a", null]})");
    // A null entry is kept as an empty string instead of being dropped, so the list has the same
    // length as the JSON array.
    EXPECT_EQ(OrderSiteContracts::accents(), (QStringList {QString(), QStringLiteral("RED")}));
    EXPECT_EQ(OrderSiteContracts::reservedSlugs(), (QSet<QString> {QStringLiteral("a"), QString()}));

    // An empty label map counts as absent and yields the six built-in labels. A map with even one
    // entry replaces them all, so only MANUAL is left in the second case.
    useSales(R"({"SALES_SOURCE_LABELS": {}})");
    EXPECT_EQ(OrderSiteContracts::salesSourceLabels().size(), 6u);
    useSales(R"({"SALES_SOURCE_LABELS": {"MANUAL": "Telefon"}})");
    EXPECT_EQ(OrderSiteContracts::salesSourceLabels().dump(), R"({"MANUAL":"Telefon"})");
}

TEST_F(OrderSiteContractsTest, PackagedAssetLoads)
{
    // Reading the asset only returns the document; nothing is installed until load() is called
    // further down. A path that does not exist gives a null value, not an exception.
    const Json document = readContractsAsset();
    ASSERT_TRUE(document.is_object());
    for (const char* section : {"marketplace", "orderSite", "sales"})
        EXPECT_TRUE(field(document, section).is_object()) << section;
    EXPECT_TRUE(readContractsAsset(QStringLiteral(":/assets/missing.json")).is_null());

    // SetUp left the sections empty, so this call is what brings the packaged values in.
    OrderSiteContracts::load();
    EXPECT_FALSE(OrderSiteContracts::siteSection().empty());
    // The built-in colour map is empty, so a filled one shows that the values came from the asset
    // and not from the fallback.
    EXPECT_FALSE(OrderSiteContracts::accentColors().empty());
    // Every accent has a label and a colour of the form #RRGGBB.
    for (const QString& accent : OrderSiteContracts::accents()) {
        EXPECT_FALSE(textAt(OrderSiteContracts::accentLabels(), accent.toStdString()).isEmpty()) << accent.toStdString();
        // The anchors make the pattern cover the whole text, and only capital hex digits pass: a
        // lower-case colour in the asset would fail here.
        EXPECT_TRUE(textAt(OrderSiteContracts::accentColors(), accent.toStdString()).contains(QRegularExpression("^#[0-9A-F]{6}$")))
            << accent.toStdString();
    }
    // The asset repeats the built-in values for this ratio and for the channel count, so both
    // sources agree on them.
    EXPECT_EQ(OrderSiteContracts::imageLimits(QStringLiteral("PRODUCT")).maxAspect, 1.34);
    EXPECT_EQ(StatementWords::channels().size(), 7);
}

TEST_F(OrderSiteContractsTest, OrderSiteReceiptLines)
{
    using Line = OrderSiteLine;
    struct Case {
        const char* name;
        const char* order;
        // Expected lines in print order, each as key, label, amount and text. Amount lines leave
        // the text at its default, and text lines leave the amount.
        std::vector<Line> lines;
    };
    // Without an integer subtotal there are no lines at all. The discount is printed negated and
    // only when positive, so 1500 gives -1500 and -5 gives no line. Fee and total are printed even
    // when missing, as 0; the total is not worked out from the other amounts, as the online case
    // shows with 5000, 500 and a total of 0. An online payment gets no payment line, and a blank
    // note is left out.
    const Case cases[] = {
        {"no subtotal", R"({"orderAmountKurus": 100})", {}},
        {"subtotal as text", R"({"subtotalKurus": "1000"})", {}},
        {"subtotal as real", R"({"subtotalKurus": 1000.5})", {}},
        {"cash at the door with a site discount",
         R"({"subtotalKurus": 10000, "discountKurus": 1500, "customerDeliveryFeeKurus": 0, "orderAmountKurus": 8500,
             "paymentKind": "CASH", "customerNote": "  "})",
         {{"SUBTOTAL", "Ara toplam", 10000, {}},
          {"DISCOUNT", "Site indirimi", -1500, {}},
          {"DELIVERY_FEE", "Teslimat ücreti", 0, {}},
          {"TOTAL", "Toplam", 8500, {}},
          {"PAYMENT", "Ödeme", {}, "Kapıda nakit"}}},
        {"online payment, own discount label, note",
         R"({"subtotalKurus": 5000, "discountKurus": 500, "discountLabel": " Kampanya ", "paymentKind": "ONLINE",
             "customerNote": " Zil bozuk "})",
         {{"SUBTOTAL", "Ara toplam", 5000, {}},
          {"DISCOUNT", "Kampanya", -500, {}},
          {"DELIVERY_FEE", "Teslimat ücreti", 0, {}},
          {"TOTAL", "Toplam", 0, {}},
          {"NOTE", "Müşteri notu", {}, "Zil bozuk"}}},
        {"null payment kind falls back to the collection method",
         R"({"subtotalKurus": 0, "paymentKind": null, "collectionMethod": "POS", "discountKurus": -5})",
         {{"SUBTOTAL", "Ara toplam", 0, {}},
          {"DELIVERY_FEE", "Teslimat ücreti", 0, {}},
          {"TOTAL", "Toplam", 0, {}},
          {"PAYMENT", "Ödeme", {}, "Kapıda kart"}}},
    };
    // The payment text matches doorPaymentLabels() ("Kapıda nakit"), not the sales table, which
    // writes "Kapıda Nakit".
    for (const Case& c : cases)
        EXPECT_EQ(orderSiteReceiptLines(Json::parse(c.order)), c.lines) << c.name;

    EXPECT_TRUE(isOrderSiteOrder(Json {{"source", "ORDER_SITE"}}));
    EXPECT_FALSE(isOrderSiteOrder(Json {{"source", "MANUAL"}}));
    // A value that is not an object is simply no order-site order; the check must not throw on it.
    EXPECT_FALSE(isOrderSiteOrder(Json::array()));
}

TEST_F(OrderSiteContractsTest, OrderSiteMoneyAndTariffLine)
{
    // Negative amounts carry the real minus sign U+2212, not a hyphen. The short form drops the
    // decimals only for whole lira: 5000000 becomes 50.000 but 5050 stays 50,50. The smallest
    // qint64 has no positive counterpart in that type, so its magnitude cannot be found by plain
    // negation.
    const struct {
        qint64 kurus;
        bool shortForm;
        const char* text;
    } money[] = {
        {0, false, "0,00 ₺"},
        {123456, false, "1.234,56 ₺"},
        {-5, false, "\u22120,05 ₺"},
        {5000000, true, "50.000 ₺"},
        {5050, true, "50,50 ₺"},
        {-100, true, "\u22121 ₺"},
        {std::numeric_limits<qint64>::min(), false, "\u221292.233.720.368.547.758,08 ₺"},
    };
    for (const auto& m : money)
        EXPECT_EQ(formatOrderSiteMoney(m.kurus, m.shortForm), QString::fromUtf8(m.text)) << m.kurus;

    // Bands are listed by rising distance whatever their order in the JSON, and entries that are
    // not objects are skipped; with no usable band the flat fee is shown, or 0. Distances are
    // rounded to one decimal of a kilometre, so 2550 m reads 2,6 km.
    const struct {
        const char* restaurant;
        const char* line;
    } tariffs[] = {
        {R"({"deliveryFeeDistanceBands": [{"upToMeters": 3000, "feeKurus": 1500}, {"upToMeters": 1500, "feeKurus": 1000}]})",
         "Tarifeniz: 1,5 km'ye kadar 10 TL · 3 km'ye kadar 15 TL"},
        {R"({"deliveryFeeKurus": 1250})", "Tarifeniz: 12,50 TL"},
        {R"({"deliveryFeeKurus": 250000, "deliveryFeeDistanceBands": [1, "x"]})", "Tarifeniz: 2.500 TL"},
        {R"({"deliveryFeeDistanceBands": [{"upToMeters": 2550, "feeKurus": 12345}]})", "Tarifeniz: 2,6 km'ye kadar 123,45 TL"},
        {R"({})", "Tarifeniz: 0 TL"},
    };
    for (const auto& t : tariffs)
        EXPECT_EQ(restaurantHelpTariffLine(Json::parse(t.restaurant)), QString::fromUtf8(t.line)) << t.restaurant;
}

TEST_F(StatementWordsTest, TablesAndListsFromTheAsset)
{
    EXPECT_EQ(paymentGroupLabel(QStringLiteral("MEAL_CARD_DOOR")), QStringLiteral("Yemek kartı – kapıda/salon"));
    EXPECT_EQ(channelLabel(QStringLiteral("TABLE")), QStringLiteral("Salon"));
    // A channel code the table does not know gets the catch-all label instead of an empty text or
    // the raw code.
    EXPECT_EQ(channelLabel(QStringLiteral("NEW_CHANNEL")), QStringLiteral("Diğer"));
    EXPECT_EQ(StatementWords::customerPaymentMethods().first(), QStringLiteral("CASH"));

    // A table of the asset replaces the built-in one whole.
    useSales(R"({"SALES_PAYMENT_GROUP_LABELS": {"CASH": "Peşin"}, "SALES_CHANNEL_LABELS": {},
                 "SALES_PAYMENT_GROUPS": [null, "CASH", 5], "SALES_CHANNEL_SOURCE_ORDER": [],
                 "STATEMENT_COLLECTION_TEXT": ["not", "a", "map"]})");
    EXPECT_EQ(paymentGroupLabel(QStringLiteral("CASH")), QStringLiteral("Peşin"));
    // CARD is missing from the installed table, and the lookup does not go on to the built-in one,
    // so the catch-all label is returned.
    EXPECT_EQ(paymentGroupLabel(QStringLiteral("CARD")), QStringLiteral("Diğer"));
    // The empty channel map counts as absent, so the built-in label is still found.
    EXPECT_EQ(channelLabel(QStringLiteral("MIGROS_YEMEK")), QStringLiteral("Migros"));
    // Entries are turned into text and none is dropped: null becomes an empty string and the
    // number 5 becomes "5".
    EXPECT_EQ(StatementWords::paymentGroups(), (QStringList {QString(), QStringLiteral("CASH"), QStringLiteral("5")}));
    EXPECT_EQ(StatementWords::channels().size(), 7);
    // An array where a map is expected is ignored, leaving the three built-in collection labels.
    EXPECT_EQ(StatementWords::collectionLabels().size(), 3u);
}

TEST_F(StatementWordsTest, PaymentDetailLabels)
{
    // The place is appended for cash and card only when it is known, so MOON adds nothing. A meal
    // card has its place within the label and may add the brand, while a transfer ignores the
    // place.
    const struct {
        const char* detail;
        const char* label;
    } cases[] = {
        {R"({"method": "CASH", "where": "DOOR"})", "Nakit · Kapıda"},
        {R"({"method": "CARD", "where": "SALON"})", "Kart (POS) · Salon"},
        {R"({"method": "CARD", "where": "MOON"})", "Kart (POS)"},
        {R"({"method": "MEAL_CARD", "where": "ONLINE"})", "Yemek kartı – online"},
        {R"({"method": "MEAL_CARD", "where": "DOOR", "mealCardBrand": "Sodexo"})", "Yemek kartı – kapıda/salon · Sodexo"},
        {R"({"method": "TRANSFER", "where": "DOOR"})", "Havale/EFT"},
        {R"({})", "Diğer"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paymentDetailLabel(Json::parse(c.detail)), QString::fromUtf8(c.label)) << c.detail;
}

TEST_F(StatementWordsTest, SalesComparison)
{
    // A percentage needs a positive previous amount; for zero or less the previous amount itself
    // is shown. Halves round away from zero: 10050 against 10000 is 0.5% and gives +1%, 9950 gives
    // −1%. The sign follows the rounded figure, so a rise of 0.04% reads ±0%.
    const struct {
        qint64 current, previous;
        const char* text;
    } cases[] = {
        {0, 0, "Önceki dönem: 0,00 ₺"},
        {500, -250, "Önceki dönem: \u22122,50 ₺"},
        {15000, 10000, "Önceki döneme göre +50%"},
        {10000, 10000, "Önceki döneme göre ±0%"},
        {5000, 10000, "Önceki döneme göre \u221250%"},
        {10050, 10000, "Önceki döneme göre +1%"},
        {9950, 10000, "Önceki döneme göre \u22121%"},
        {10004, 10000, "Önceki döneme göre ±0%"},
        {9996, 10000, "Önceki döneme göre ±0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(salesComparison(c.current, c.previous), QString::fromUtf8(c.text)) << c.current << "/" << c.previous;
}

TEST_F(StatementWordsTest, PreviousRange)
{
    using Range = std::optional<std::pair<QString, QString>>;
    // THIS_MONTH takes the same days one month earlier, cut to that month's length: 31 March maps
    // to 29 February 2024. LAST_MONTH takes the whole month before. The other periods step back by
    // their own length, so the seven days 10 to 16 March give 3 to 9 March. Unpadded dates are
    // read, but results are padded; an incomplete or impossible date gives no range.
    const struct {
        const char* period;
        const char* from;
        const char* to;
        Range expected;
    } cases[] = {
        {"THIS_MONTH", "2024-03-01", "2024-03-10", std::pair {QStringLiteral("2024-02-01"), QStringLiteral("2024-02-10")}},
        {"THIS_MONTH", "2024-03-01", "2024-03-31", std::pair {QStringLiteral("2024-02-01"), QStringLiteral("2024-02-29")}},
        {"LAST_MONTH", "2024-01-01", "2024-01-31", std::pair {QStringLiteral("2023-12-01"), QStringLiteral("2023-12-31")}},
        {"CUSTOM", "2024-03-10", "2024-03-16", std::pair {QStringLiteral("2024-03-03"), QStringLiteral("2024-03-09")}},
        {"TODAY", "2024-03-01", "2024-03-01", std::pair {QStringLiteral("2024-02-29"), QStringLiteral("2024-02-29")}},
        {"WEEK", "2024-3-4", "2024-3-10", std::pair {QStringLiteral("2024-02-26"), QStringLiteral("2024-03-03")}},
        {"CUSTOM", "2024-03", "2024-03-16", std::nullopt},
        {"CUSTOM", "2024-03-10", "yarın", std::nullopt},
        {"CUSTOM", "2024-02-30", "2024-03-16", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(salesPreviousRange(QString::fromUtf8(c.period), QString::fromUtf8(c.from), QString::fromUtf8(c.to)), c.expected)
            << c.period << " " << c.from << ".." << c.to;
}

TEST_F(StatementWordsTest, SettlementLinesAddUp)
{
    const auto lines = settlementLines(
        Json::parse(R"({"openingBalanceKurus": -5000, "cashCollectedKurus": 20000, "serviceFeeKurus": 1500, "closingBalanceKurus": 10000})"));
    // This has to stop the test on failure, because the loop and the checks after it index the
    // lines by position.
    ASSERT_EQ(lines.size(), 7u);
    const QStringList keys {"OPENING", "COLLECTED", "CASH_FROM_COURIER", "SERVICE_FEE", "CORRECTION", "PAYMENTS", "CLOSING"};
    qint64 movements = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].key, keys[int(i)]);
        // Only the first and last lines are balances; the five between are signed movements that
        // lead from one to the other.
        EXPECT_EQ(lines[i].balance, i == 0 || i == 6);
        if (!lines[i].balance)
            movements += lines[i].amountKurus;
    }
    // The correction is whatever the other movements leave unexplained: 10000 − (−5000) − (20000 −
    // 1500) = −3500. That remainder is what makes the next check hold.
    EXPECT_EQ(lines[4].amountKurus, -3500);
    EXPECT_EQ(lines[0].amountKurus + movements, lines[6].amountKurus);
    EXPECT_EQ(lines[2].label, QStringLiteral("\u2212 Kuryeden elden aldığınız nakit"));

    for (const SettlementLine& line : settlementLines(Json::object()))
        EXPECT_EQ(line.amountKurus, 0);
    // Text amounts are not numbers here.
    EXPECT_EQ(settlementLines(Json {{"openingBalanceKurus", "500"}}).front().amountKurus, 0);
    // Server figures at the edge of the range never overflow.
    const auto extreme = settlementLines(
        Json {{"closingBalanceKurus", std::numeric_limits<qint64>::max()}, {"openingBalanceKurus", std::numeric_limits<qint64>::min()}});
    // The true difference is about twice the largest qint64, so the correction stops at the
    // maximum instead of wrapping to a negative number.
    EXPECT_EQ(extreme[4].amountKurus, std::numeric_limits<qint64>::max());
}

TEST_F(StatementWordsTest, SettlementSentences)
{
    EXPECT_EQ(settlementSentence(0), QStringLiteral("Hesap kapalı."));
    // The sign decides who pays: negative means the reader owes the centre, positive means the
    // centre owes the reader. The amount itself is printed without a sign.
    EXPECT_EQ(settlementSentence(-123456), QStringLiteral("Merkeze 1.234,56 ₺ ödeyeceksiniz."));
    EXPECT_EQ(settlementSentence(2500), QStringLiteral("Merkez size 25,00 ₺ ödeyecek."));
    EXPECT_EQ(settlementSentence(std::numeric_limits<qint64>::min()), QStringLiteral("Merkeze 92.233.720.368.547.758,08 ₺ ödeyeceksiniz."));

    // The range ended before generatedAt, so the current account balance of -2500 is used instead
    // of the closing 700, and the sentence is marked as today's.
    const Json over = Json::parse(R"({"range": {"to": "2025-02-28T21:00:00Z"}, "generatedAt": "2025-03-05T09:00:00Z",
                                      "account": {"balanceKurus": -2500}, "totals": {"closingBalanceKurus": 700}})");
    EXPECT_EQ(settlementSentenceOf(over), std::pair(qint64(-2500), QStringLiteral("Bugün: Merkeze 25,00 ₺ ödeyeceksiniz.")));

    Json noAccount = over;
    // With no account to read, the closing balance is used and the "Bugün" prefix goes away.
    noAccount.erase("account");
    EXPECT_EQ(settlementSentenceOf(noAccount), std::pair(qint64(700), QStringLiteral("Merkez size 7,00 ₺ ödeyecek.")));

    Json running = over;
    // The range now ends after generatedAt, so the closing balance wins although the account is
    // present. The end may also be a plain date.
    running["range"]["to"] = "2025-03-31";
    EXPECT_EQ(settlementSentenceOf(running).first, 700);

    EXPECT_EQ(settlementSentenceOf(Json::object()), std::pair(qint64(0), QStringLiteral("Hesap kapalı.")));
}
