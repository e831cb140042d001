/*
 * Builds day-end receipts from JSON summaries and compares them with the expected lines, in order
 * and with their styling. The small builders make the expected lines, and expectLines sets them
 * against what dayEndReceipt returns. Summaries come in two shapes, plain and detailed, and the
 * tests cover both along with the label, range and table-service helpers. The result also depends
 * on state outside the arguments: the clock behind the printed time and the process-wide
 * order-site contracts, which the fixture resets around each test.
 */
#include "printing/day_end_receipt.h"

#include "domain/order_site.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

using namespace printing;

namespace {

class DayEndReceiptTest : public testing::Test {
protected:
    void SetUp() override { domain::OrderSiteContracts::use(Json::object()); }
    // The contracts outlive the fixture object. Without this reset, the labels one test installs
    // would still be in force for whatever runs next in the same process.
    void TearDown() override { domain::OrderSiteContracts::use(Json::object()); }

    // dayEndReceipt is given no time, so the footer can only match kPrinted while this clock is
    // fixed.
    testing_support::TestClock clock; // 2025-03-05 09:00 UTC: 12:00 in Istanbul
};

// The size has no default, unlike in row, because centred lines differ in it: title, large and
// small all occur.
ReceiptText center(const QString& t, ReceiptSize size, bool bold = false)
{
    return {.text = t, .align = ReceiptAlign::center, .size = size, .bold = bold};
}
// Alignment and size are not named, so they keep the defaults of ReceiptText.
ReceiptText left(const QString& t, bool bold = false)
{
    return {.text = t, .bold = bold};
}
// The indent is in millimetres; the expected receipts use 3 for a payment listed under its channel
// or under the table-service block. The initialisers follow the order of the struct's fields, as
// C++ requires, so they differ from the parameter order.
ReceiptRow row(const QString& label, const QString& amount, bool bold = false, double indent = 0, ReceiptSize size = ReceiptSize::body)
{
    return {.label = label, .amount = amount, .size = size, .bold = bold, .indentMm = indent};
}

void expectLines(const ReceiptLines& actual, const ReceiptLines& expected)
{
    const std::size_t n = std::max(actual.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i) {
        const QString a = i < actual.size() ? describe(actual[i]) : QStringLiteral("(none)");
        const QString e = i < expected.size() ? describe(expected[i]) : QStringLiteral("(none)");
        EXPECT_EQ(a.toStdString(), e.toStdString()) << "line " << i + 1;
        // The texts give a readable failure; the equality check then catches a difference in a
        // field that describe might not print. The bounds test keeps the index valid when the
        // lengths differ.
        if (i < actual.size() && i < expected.size()) {
            EXPECT_TRUE(actual[i] == expected[i]) << "line " << i + 1;
        }
    }
}

// 09:00 UTC on the test clock plus three hours.
const QString kPrinted = QStringLiteral("Yazdırıldı: 05.03.2025 12:00");

} // namespace

TEST_F(DayEndReceiptTest, EmptyPlainSummary)
{
    // There is no range, yet its centred line is still expected, as an empty one. The empty filter
    // text, by contrast, adds no line. Cancellations are printed even at zero.
    const Json summary = Json::parse(R"({"totals": {"grossKurus": 0, "orderCount": 0}, "byPayment": [], "bySource": []})");
    expectLines(dayEndReceipt(summary, {}, QStringLiteral("Lezzet")),
                {
                    center(QStringLiteral("Lezzet"), ReceiptSize::title, true),
                    center(QStringLiteral("GÜN SONU RAPORU"), ReceiptSize::large, true),
                    center(QString(), ReceiptSize::small),
                    ReceiptRule {.solid = true},
                    row(QStringLiteral("CİRO"), QStringLiteral("0,00 ₺"), true, 0, ReceiptSize::large),
                    row(QStringLiteral("Sipariş"), QStringLiteral("0")),
                    ReceiptRule {},
                    left(QStringLiteral("PLATFORMLAR"), true),
                    left(QStringLiteral("Sipariş yok.")),
                    ReceiptRule {},
                    row(QStringLiteral("İptal (0)"), QStringLiteral("0,00 ₺")),
                    ReceiptRule {},
                    center(kPrinted, ReceiptSize::small),
                });

    // The same summary in the detailed shape speaks of orders and checks, and of channels.
    Json detailed = summary;
    // The key's presence selects the detailed shape; an empty object is enough.
    detailed["paymentDetail"] = Json::object();
    const ReceiptLines lines = dayEndReceipt(detailed, {}, QStringLiteral("Lezzet"));
    // Positions count from zero through the list above: 5 is the order count, 6 a rule, 7 the
    // section heading and 8 the notice that there are no orders.
    EXPECT_EQ(std::get<ReceiptRow>(lines[5]).label, QStringLiteral("Sipariş + adisyon"));
    EXPECT_EQ(std::get<ReceiptText>(lines[7]).text, QStringLiteral("KANALLAR"));
    EXPECT_EQ(std::get<ReceiptText>(lines[8]).text, QStringLiteral("Sipariş yok."));
}

TEST_F(DayEndReceiptTest, PlainShapeWithPaymentsSourcesAndCounts)
{
    // The input is uneven on purpose of the checks below: counts given as the strings "12" and "3"
    // are read as numbers, the count "x" becomes 0, and the bare string "skip" among the payments
    // yields no row. A returned count of 0 leaves its row out.
    const Json summary = Json::parse(R"({
        "range": {"from": "2026-03-01T01:00:00Z", "to": "2026-03-02T01:00:00Z"},
        "totals": {"grossKurus": 1234567, "orderCount": "12", "cancelledCount": 2, "cancelledKurus": 4500, "rejectedCount": 1,
                   "returnedCount": 0, "pendingCount": "3", "discountKurus": 2500},
        "byPayment": [{"kind": "CASH", "count": 5, "amountKurus": 50000}, {"kind": "MEAL_VOUCHER", "count": 1, "amountKurus": 900},
                      "skip", {"kind": "BITCOIN", "count": "x", "amountKurus": 100}],
        "bySource": [{"source": "UBER_EATS", "count": 7, "amountKurus": 70000,
                      "byPayment": [{"kind": "ONLINE", "count": 7, "amountKurus": 70000}]},
                     {"source": "TABLE", "count": 2, "amountKurus": 3000}]})");
    // Amounts are kuruş, so 1234567 prints as 12.345,67. The range moves from 01:00 UTC to 04:00
    // in Istanbul, with the weekday on the start only. An unknown payment kind falls under
    // "Diğer", and the discount of 2500 is printed as a negative 25,00 with the Unicode minus
    // sign, not a hyphen.
    expectLines(dayEndReceipt(summary, QStringLiteral("Kanallar: Trendyol Go"), QStringLiteral("Lezzet")),
                {
                    center(QStringLiteral("Lezzet"), ReceiptSize::title, true),
                    center(QStringLiteral("GÜN SONU RAPORU"), ReceiptSize::large, true),
                    center(QStringLiteral("01.03.2026 Pazar 04:00 – 02.03.2026 04:00"), ReceiptSize::small),
                    center(QStringLiteral("Kanallar: Trendyol Go"), ReceiptSize::small),
                    ReceiptRule {.solid = true},
                    row(QStringLiteral("CİRO"), QStringLiteral("12.345,67 ₺"), true, 0, ReceiptSize::large),
                    row(QStringLiteral("Sipariş"), QStringLiteral("12")),
                    row(QStringLiteral("Kapıda Nakit (5)"), QStringLiteral("500,00 ₺")),
                    row(QStringLiteral("Yemek kartı (1)"), QStringLiteral("9,00 ₺")),
                    row(QStringLiteral("Diğer (0)"), QStringLiteral("1,00 ₺")),
                    ReceiptRule {},
                    left(QStringLiteral("PLATFORMLAR"), true),
                    row(QStringLiteral("Trendyol Go (7)"), QStringLiteral("700,00 ₺"), true),
                    row(QStringLiteral("Online (7)"), QStringLiteral("700,00 ₺"), false, 3),
                    row(QStringLiteral("Salon / Masa (2)"), QStringLiteral("30,00 ₺"), true),
                    ReceiptRule {},
                    row(QStringLiteral("İptal (2)"), QStringLiteral("45,00 ₺")),
                    row(QStringLiteral("Reddedilen"), QStringLiteral("1")),
                    row(QStringLiteral("Onay bekliyor"), QStringLiteral("3")),
                    row(QStringLiteral("Site indirimi"), QStringLiteral("\u221225,00 ₺")),
                    ReceiptRule {},
                    center(kPrinted, ReceiptSize::small),
                });

    // The contracts may name the table-service source; their label then wins.
    domain::OrderSiteContracts::use(Json::parse(R"({"sales": {"SALES_SOURCE_LABELS": {"TABLE": "Masa servisi"}},
                                                  "orderSite": {"ORDER_SITE_DEFAULT_DISCOUNT_LABEL": "Kampanya"}})"));
    // The summary is unchanged, so any new label comes from the contracts, which are consulted
    // when the receipt is built.
    const ReceiptLines relabelled = dayEndReceipt(summary, {}, QStringLiteral("Lezzet"));
    // Searches by label because only the wording matters here, not the position. get_if gives null
    // for rules and plain texts, which are therefore skipped.
    const auto has = [&](const QString& label) {
        return std::any_of(relabelled.begin(), relabelled.end(), [&](const ReceiptLine& line) {
            const auto* r = std::get_if<ReceiptRow>(&line);
            return r && r->label == label;
        });
    };
    EXPECT_TRUE(has(QStringLiteral("Masa servisi (2)")));
    // The count of 7 identifies this row as the UBER_EATS channel; the unknown payment kind also
    // reads "Diğer", but with 0.
    EXPECT_TRUE(has(QStringLiteral("Diğer (7)"))); // the asset's map replaces the built-in one whole
    EXPECT_TRUE(has(QStringLiteral("Kampanya")));
}

TEST_F(DayEndReceiptTest, DetailedShapeWithTableService)
{
    // The channel's CARD group has no count, so its row is expected without brackets, unlike a
    // count of 0 elsewhere. The negative site discount of -10 produces no row at all.
    const Json summary = Json::parse(R"({
        "totals": {"grossKurus": 100000, "orderCount": 9, "discountKurus": -10},
        "paymentDetail": {
            "groups": [{"group": "CASH", "count": 4, "amountKurus": 40000}, {"group": "MEAL_CARD_DOOR", "count": 1, "amountKurus": 5000},
                       {"group": "SOMETHING_NEW", "count": 1, "amountKurus": 1}],
            "byChannel": [{"source": "TABLE", "count": 3, "amountKurus": 60000,
                           "byGroup": [{"group": "CARD", "amountKurus": 60000}]},
                          {"source": "MARS", "count": 1, "amountKurus": 5}]},
        "table": {"checkCount": 3, "totalKurus": 60000, "guestCount": 7,
                  "byPayment": [{"method": "MEAL_VOUCHER", "mealVoucherBrand": "Sodexo", "count": 1, "amountKurus": 5000},
                                {"method": "ON_ACCOUNT", "count": 1, "amountKurus": 2000},
                                {"method": "CRYPTO", "mealVoucherBrand": "", "count": 1, "amountKurus": 1}],
                  "complimentaryKurus": 1500, "lineDiscountKurus": 1000, "checkDiscountKurus": 500, "voidKurus": 0,
                  "voidedCheckCount": 1, "fiscalIssuedKurus": 0}})");
    // The table block adds its two discounts into one row: 1000 + 500 kuruş gives −15,00. An
    // unknown group, source or method each becomes "Diğer", and an empty brand adds no separator.
    // The fiscal row stays although its amount is zero.
    expectLines(dayEndReceipt(summary, {}, QStringLiteral("Lezzet")),
                {
                    center(QStringLiteral("Lezzet"), ReceiptSize::title, true),
                    center(QStringLiteral("GÜN SONU RAPORU"), ReceiptSize::large, true),
                    center(QString(), ReceiptSize::small),
                    ReceiptRule {.solid = true},
                    row(QStringLiteral("CİRO"), QStringLiteral("1.000,00 ₺"), true, 0, ReceiptSize::large),
                    row(QStringLiteral("Sipariş + adisyon"), QStringLiteral("9")),
                    row(QStringLiteral("Nakit (4)"), QStringLiteral("400,00 ₺")),
                    row(QStringLiteral("Yemek kartı – kapıda/salon (1)"), QStringLiteral("50,00 ₺")),
                    row(QStringLiteral("Diğer (1)"), QStringLiteral("0,01 ₺")),
                    ReceiptRule {},
                    left(QStringLiteral("KANALLAR"), true),
                    row(QStringLiteral("Salon (3)"), QStringLiteral("600,00 ₺"), true),
                    row(QStringLiteral("Kart (POS)"), QStringLiteral("600,00 ₺"), false, 3),
                    row(QStringLiteral("Diğer (1)"), QStringLiteral("0,05 ₺"), true),
                    ReceiptRule {},
                    left(QStringLiteral("SALON"), true),
                    row(QStringLiteral("Adisyon (3)"), QStringLiteral("600,00 ₺"), true),
                    row(QStringLiteral("Kişi"), QStringLiteral("7")),
                    row(QStringLiteral("Yemek kartı · Sodexo (1)"), QStringLiteral("50,00 ₺"), false, 3),
                    row(QStringLiteral("Cari hesap (1)"), QStringLiteral("20,00 ₺"), false, 3),
                    row(QStringLiteral("Diğer (1)"), QStringLiteral("0,01 ₺"), false, 3),
                    row(QStringLiteral("İkram"), QStringLiteral("15,00 ₺")),
                    row(QStringLiteral("İndirim"), QStringLiteral("\u221215,00 ₺")),
                    row(QStringLiteral("Adisyon iptali"), QStringLiteral("1")),
                    row(QStringLiteral("Yazarkasa fişi"), QStringLiteral("0,00 ₺")),
                    ReceiptRule {},
                    row(QStringLiteral("İptal (0)"), QStringLiteral("0,00 ₺")),
                    ReceiptRule {},
                    center(kPrinted, ReceiptSize::small),
                });
}

TEST_F(DayEndReceiptTest, LabelsAndRange)
{
    // The last entry shows that an empty kind gets the same label as OTHER.
    const struct {
        const char* kind;
        const char* label;
    } kinds[] = {{"ONLINE", "Online"},     {"CASH", "Kapıda Nakit"},        {"POS", "Kapıda Kart"}, {"NONE", "Tahsilatsız"},
                 {"CARD", "Kart (salon)"}, {"MEAL_VOUCHER", "Yemek kartı"}, {"OTHER", "Diğer"},     {"", "Diğer"}};
    for (const auto& k : kinds)
        EXPECT_EQ(salesPaymentLabel(QString::fromUtf8(k.kind)), QString::fromUtf8(k.label)) << k.kind;

    // The brand is appended only when it is non-empty text: null and the number 5 are ignored. It
    // does not depend on the method being known, so GIFT still gives "Diğer · Edenred".
    const struct {
        const char* payment;
        const char* label;
    } salon[] = {
        {R"({"method": "CASH"})", "Nakit"},
        {R"({"method": "CARD", "mealVoucherBrand": null})", "Kart (POS)"},
        {R"({"method": "TRANSFER"})", "Havale/EFT"},
        {R"({"method": "MEAL_VOUCHER", "mealVoucherBrand": "Multinet"})", "Yemek kartı · Multinet"},
        {R"({"method": "GIFT", "mealVoucherBrand": "Edenred"})", "Diğer · Edenred"},
        {R"({"method": "MEAL_VOUCHER", "mealVoucherBrand": 5})", "Yemek kartı"},
    };
    for (const auto& s : salon)
        EXPECT_EQ(salesSalonPaymentLabel(Json::parse(s.payment)), QString::fromUtf8(s.label)) << s.payment;

    // The start, 21:30 UTC on 5 March, is already 00:30 on the 6th in Istanbul, so both the date
    // and the weekday must be taken after the conversion. The end, 20:59 UTC, stays on the 6th.
    EXPECT_EQ(salesRangeLine(Json::parse(R"({"from": "2025-03-05T21:30:00Z", "to": "2025-03-06T20:59:00Z"})")),
              QStringLiteral("06.03.2025 Perşembe 00:30 – 06.03.2025 23:59"));
    // A range needs both ends. With one missing or unreadable the whole line is empty, never half
    // a range.
    EXPECT_EQ(salesRangeLine(Json::parse(R"({"from": "2025-03-05T21:30:00Z"})")), QString());
    EXPECT_EQ(salesRangeLine(Json::parse(R"({"from": "2025-03-05T21:30:00Z", "to": "sonra"})")), QString());
    // An array is not a table block, so nothing is printed, not even the heading; the empty object
    // below does get its fixed lines.
    EXPECT_TRUE(salesSalonReceiptLines(Json::parse(R"({"table": []})")).empty());

    // A table block with nothing but zeros still shows its head and the fiscal line.
    EXPECT_EQ(salesSalonReceiptLines(Json::parse(R"({"table": {}})")).size(), 5u);
    // Discounts that would overflow when added are held at the largest amount.
    const ReceiptLines huge = salesSalonReceiptLines(
        Json::parse(R"({"table": {"lineDiscountKurus": 9223372036854775807, "checkDiscountKurus": 9223372036854775807}})"));
    // Each discount is already the largest signed 64-bit value, so a plain sum would overflow. The
    // capped total prints as that value in kuruş, and its negative still fits the type. Index 4 is
    // the discount row because four lines come before it in this block.
    EXPECT_EQ(std::get<ReceiptRow>(huge[4]).amount, QStringLiteral("\u221292.233.720.368.547.758,07 ₺"));
}
