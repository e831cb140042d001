/*
 * Checks how a restaurant's JSON record is turned into the texts of its fee tariff: kilometre
 * labels, delivery fee lines, a one-line summary, and the lines and note for returned parcels. The
 * record passes through parseJson and then straight into the function under test, so no state is
 * shared between cases. Amounts are in kuruş and distances in metres, while the expected texts use
 * lira and kilometres with a decimal comma. Wrongly typed input must lead to a fallback text or a
 * skipped entry.
 */
#include "domain/fee_tariff.h"

#include <gtest/gtest.h>

#include <limits>

using namespace core;
using namespace domain;

namespace {
Json restaurant(const char* text)
{
    return parseJson(text);
}
} // namespace

TEST(FeeTariff, KilometreLabels)
{
    // Labels are rounded to one decimal with halves going up, and a zero decimal is dropped: 1250
    // m is 1.25 km and gives "1,3", 999 m gives "1", and 49 m and 50 m fall on either side of the
    // first visible step.
    const std::pair<qint64, const char*> cases[] = {
        {2000, "2"}, {2500, "2,5"}, {1250, "1,3"}, {999, "1"}, {0, "0"}, {49, "0"}, {50, "0,1"}, {99999, "100"},
    };
    for (const auto& [metres, text] : cases)
        EXPECT_EQ(kilometresLabel(metres), QString::fromUtf8(text)) << metres;
}

TEST(FeeTariff, BandsBecomeRangeLinesInDistanceOrder)
{
    // The bands are out of order on purpose. The entry whose fee is a text and the entry that is
    // no object are both skipped, which is why five entries give three lines.
    const Json r = restaurant(R"({"deliveryFeeKurus":1000,"deliveryFeeDistanceBands":[
        {"upToMeters":99999,"feeKurus":9000},{"upToMeters":2500,"feeKurus":4000},
        {"upToMeters":3000,"feeKurus":"5000"},{"upToMeters":5000,"feeKurus":6000},"junk"]})");
    const auto lines = deliveryFeeLines(r);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (TariffLine {QStringLiteral("0 – 2,5 km"), QStringLiteral("₺40,00")}));
    // The lower end comes from the previous accepted band, so it is 2,5 and not the 3 of the
    // skipped one.
    EXPECT_EQ(lines[1], (TariffLine {QStringLiteral("2,5 – 5 km"), QStringLiteral("₺60,00")}));
    // The last band is open-ended: its limit of 99999 is not shown, only where it starts.
    EXPECT_EQ(lines[2], (TariffLine {QStringLiteral("5 km üzeri"), QStringLiteral("₺90,00")}));
    // Bands win over the flat fee of 1000 kuruş that the same record carries.
    EXPECT_EQ(feeTariffSummary(r), QStringLiteral("Mesafeye göre"));
}

TEST(FeeTariff, SingleBandFlatFeeAndNothing)
{
    // With one band there is no distance to tell apart, so its limit of 3000 does not appear in
    // the line.
    const Json single = restaurant(R"({"deliveryFeeDistanceBands":[{"upToMeters":3000,"feeKurus":4550}]})");
    ASSERT_EQ(deliveryFeeLines(single).size(), 1u);
    EXPECT_EQ(deliveryFeeLines(single)[0], (TariffLine {QStringLiteral("Her mesafe"), QStringLiteral("₺45,50")}));

    const Json flat = restaurant(R"({"deliveryFeeKurus":12345})");
    EXPECT_EQ(feeTariffSummary(flat), QStringLiteral("₺123,45"));
    EXPECT_EQ(deliveryFeeLines(flat)[0], (TariffLine {QStringLiteral("Her paket"), QStringLiteral("₺123,45")}));

    // A fee given as text and bands that are no array count as missing, just like the empty
    // record, and read as a dash rather than as free.
    for (const char* text : {R"({})", R"({"deliveryFeeKurus":"1000","deliveryFeeDistanceBands":"x"})"}) {
        const Json none = restaurant(text);
        EXPECT_EQ(feeTariffSummary(none), QStringLiteral("—")) << text;
        EXPECT_EQ(deliveryFeeLines(none)[0], (TariffLine {QStringLiteral("Her paket"), QStringLiteral("—")})) << text;
    }
}

TEST(FeeTariff, HugeBandValuesDoNotOverflow)
{
    // 1e300 does not fit a qint64, and converting such a double directly is undefined in C++, so
    // the reader has to clamp it first. Clamped to the maximum, the band sorts behind the one of
    // 1000 m.
    const Json r = restaurant(R"({"deliveryFeeDistanceBands":[{"upToMeters":1e300,"feeKurus":100},{"upToMeters":1000,"feeKurus":200}]})");
    const auto bands = deliveryFeeBands(r);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].upToMeters, 1000);
    EXPECT_EQ(bands[1].upToMeters, std::numeric_limits<qint64>::max());
    // The unbounded band stays the last one: its own limit is never written out.
    const auto lines = deliveryFeeLines(r);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (TariffLine {QStringLiteral("0 – 1 km"), QStringLiteral("₺2,00")}));
    EXPECT_EQ(lines[1], (TariffLine {QStringLiteral("1 km üzeri"), QStringLiteral("₺1,00")}));
    // A huge fee saturates rather than reading as free; a real limit is truncated.
    const Json fees = restaurant(R"({"deliveryFeeDistanceBands":[{"upToMeters":2500.9,"feeKurus":-1e300}]})");
    ASSERT_EQ(deliveryFeeBands(fees).size(), 1u);
    EXPECT_EQ(deliveryFeeBands(fees)[0], (FeeBand {std::numeric_limits<qint64>::min(), 2500}));
}

TEST(FeeTariff, ReturnRuleLabels)
{
    struct Case {
        const char* rule;
        const char* label;
    };
    // In ORDER_FEE mode the multiplier counts the service fee itself and defaults to 1, so 2 means
    // one more fee on top and 0 means nothing is charged. An unknown mode text is still read by
    // multiplier and extra, hence 0 and 300 give "Ücret: ₺3,00". A null mode or a rule that is no
    // object falls back to no extra fee, and the 900 is ignored.
    const Case cases[] = {
        {R"({"mode":"FIXED","amountKurus":2500})", "Ücret: ₺25,00"},
        {R"({"mode":"FIXED","amountKurus":0})", "Ücretsiz"},
        {R"({"mode":"ORDER_FEE"})", "Ek ücret yok"},
        {R"({"mode":"ORDER_FEE","extraKurus":500})", "Ek ücret: ₺5,00"},
        {R"({"mode":"ORDER_FEE","multiplier":2})", "Ek ücret: hizmet bedeli kadar"},
        {R"({"mode":"ORDER_FEE","multiplier":2,"extraKurus":300})", "Ek ücret: hizmet bedeli + ₺3,00"},
        {R"({"mode":"OTHER","multiplier":0,"extraKurus":300})", "Ücret: ₺3,00"},
        {R"({"mode":"ORDER_FEE","multiplier":0})", "Ücretsiz"},
        {R"({"mode":null,"amountKurus":900})", "Ek ücret yok"},
        {R"("FIXED")", "Ek ücret yok"},
    };
    for (const Case& c : cases) {
        // The rule is spliced in as raw JSON, which lets the last case put a bare string where an
        // object is expected.
        const Json r = parseJson(std::string(R"({"returnPricing":{"withReturn":)") + c.rule + "}}");
        const auto lines = returnPricingLines(r);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].label, QStringLiteral("Geri getirilen paket"));
        EXPECT_EQ(lines[0].value, QString::fromUtf8(c.label)) << c.rule;
        // The record has no rule for parcels that are not brought back, so this line must stay at
        // the default whatever the first rule says.
        EXPECT_EQ(lines[1], (TariffLine {QStringLiteral("Geri getirilmeyen paket"), QStringLiteral("Ek ücret yok")}));
    }
}

TEST(FeeTariff, ReturnNote)
{
    // The note says the service fee is always charged, so it has to disappear as soon as either
    // rule makes an outcome free, as a fixed 0 or a multiplier of 0 does.
    const QString note = QStringLiteral("Hizmet bedeli her durumda alınır; ek ücret üstüne eklenir.");
    EXPECT_EQ(returnPricingNote(restaurant("{}")), note);
    EXPECT_FALSE(returnPricingNote(restaurant(R"({"returnPricing":{"withReturn":{"mode":"FIXED","amountKurus":0}}})")));
    EXPECT_FALSE(returnPricingNote(restaurant(R"({"returnPricing":{"withoutReturn":{"mode":"ORDER_FEE","multiplier":0}}})")));
}
