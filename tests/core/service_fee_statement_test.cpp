/*
 * Pins the texts, the request path and the export body built for a service fee statement. Amounts
 * arrive in kurus and distances in metres, and are shown in lira and kilometres with a decimal
 * comma. Missing fields lead to default wording instead of an error.
 */
#include "domain/service_fees/service_fee_statement.h"

#include "base/json.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace core;
using namespace domain;

TEST(ServiceFeeStatement, TariffTexts)
{
    EXPECT_EQ(serviceFeeTariffText({{"deliveryFeeKurus", 4000}}), q("Paket başı 40,00 ₺"));
    // Bands keep the order they are given in, so 3000 m stays ahead of 2500 m. Whole kilometres
    // have no decimals here, while 2500 m reads 2,5 km.
    EXPECT_EQ(serviceFeeTariffText(parseJson(R"({"distanceBands":[{"upToMeters":3000,"feeKurus":4000},{"upToMeters":2500,"feeKurus":3500}]})")),
              q("3 km'ye kadar 40,00 ₺ · 2,5 km'ye kadar 35,00 ₺"));
    // No settlement term is given, and the line then says 7 days. The due date shows because the
    // balance is above zero.
    const Json statement = parseJson(R"({"tariff":{"deliveryFeeKurus":4000},
        "account":{"paymentDueAt":"2025-04-07","balanceKurus":12500,"overdue":true}})");
    EXPECT_EQ(serviceFeeTariffLine(statement), q("Tarifeniz: Paket başı 40,00 ₺ · Ödeme süresi 7 gün · Son ödeme 07.04.2025 (gecikmiş)"));
    // A zero balance leaves the due date out even when it is set.
    EXPECT_EQ(serviceFeeTariffLine(parseJson(R"({"tariff":{"settlementTermDays":"14"},"account":{"paymentDueAt":"2025-04-07","balanceKurus":0}})")),
              q("Tarifeniz: Paket başı 0,00 ₺ · Ödeme süresi 14 gün"));
}

TEST(ServiceFeeStatement, LinesAndRows)
{
    EXPECT_EQ(serviceFeeNotBilledLine(Json::object()), q("Pazaryeri kuryesi, gel-al ve kendi götürdüğünüz siparişler ücretlendirilmez."));
    EXPECT_EQ(serviceFeeNotBilledLine({{"notBilled", {{"count", 3}}}}),
              q("Pazaryeri kuryesi, gel-al ve kendi götürdüğünüz siparişler ücretlendirilmez (3 sipariş)."));
    // One decimal is always kept here: 1234 m reads 1,2 km and 2000 m reads 2,0 km. A route of 0
    // gives way to the band label.
    EXPECT_EQ(serviceFeeDistanceText({{"routeMeters", 1234}}), q("1,2 km"));
    EXPECT_EQ(serviceFeeDistanceText({{"routeMeters", 2000}}), q("2,0 km"));
    EXPECT_EQ(serviceFeeDistanceText({{"routeMeters", 0}, {"bandLabel", "0–3 km"}}), q("0–3 km"));
    EXPECT_EQ(serviceFeeDayText(q("2025-03-09")), q("09.03.2025"));
    // Text that is no date comes back unchanged.
    EXPECT_EQ(serviceFeeDayText(q("dün")), q("dün"));
    // The UTC time 09:07 is shown three hours later, as 12:07.
    EXPECT_EQ(serviceFeeFinishTime({{"finishedAt", "2025-03-05T09:07:00Z"}}), q("05 Mar 2025 · 12:07"));
    EXPECT_EQ(serviceFeeFinishTime(Json::object()), q("—"));
}

TEST(ServiceFeeStatement, PathAndExportBody)
{
    // The id is percent-encoded as a path segment, but the query is appended as it stands, so the
    // caller must pass it ready for use.
    EXPECT_EQ(serviceFeesPath(q("r 1"), q("period=TODAY&payment=ALL")), q("/statements/restaurants/r%201/service-fees?period=TODAY&payment=ALL"));
    const auto range = std::make_pair(QDate(2025, 3, 5), QDate(2025, 3, 9));
    // Compares the dumped text, so the order of keys counts too. The dates go in only for CUSTOM
    // with a range; THIS_MONTH leaves them out even when a range is passed.
    EXPECT_EQ(serviceFeesExportBody(q("r1"), q("CUSTOM"), range).dump(),
              R"({"kind":"RESTAURANT_FEES","id":"r1","period":"CUSTOM","from":"2025-03-05","to":"2025-03-09"})");
    EXPECT_EQ(serviceFeesExportBody(q("r1"), q("CUSTOM"), std::nullopt).dump(), R"({"kind":"RESTAURANT_FEES","id":"r1","period":"CUSTOM"})");
    EXPECT_EQ(serviceFeesExportBody(q("r1"), q("THIS_MONTH"), range).dump(), R"({"kind":"RESTAURANT_FEES","id":"r1","period":"THIS_MONTH"})");
}
