/*
 * Pins down the shared formatting helpers: code labels, Istanbul dates, and map points read from
 * and written to JSON. Most tests walk a table of inputs and expected results and print the
 * failing input. Unusable input gives a defined fallback: an unknown code is shown nearly as it
 * came, a bad date becomes a dash, and a bad point becomes nullopt.
 */
#include "base/format.h"
#include "base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace core;

// One lookup serves both status codes and JSON field names, so a new row must not reuse a key that
// already has another meaning.
TEST(Label, TableRows)
{
    // Rows from each vocabulary that shares the table, including the letters most easily lost.
    const std::pair<const char*, const char*> cases[] = {
        {"OFFER", "Teklif"},
        {"MANUAL", "Manuel"},
        {"NOT_CONNECTED", "Bağlı değil"},
        {"CREATED", "Atama bekliyor"},
        {"EN_ROUTE_TO_PICKUP", "Divavudaa gidiyor"},
        {"AT_PICKUP", "Divavudada"},
        {"PICKED_UP", "Teslimata çıktı"},
        {"DELIVERED", "Teslim edildi"},
        {"CANCELLED", "İptal"},
        {"ASSIGNED", "Atandı"},
        {"NONE", "Tahsilat yok"},
        {"CASH", "Nakit"},
        {"POS", "POS"},
        {"RESTAURANT_STAFF", "Divavuda"},
        {"CENTER_STAFF", "Operasyon"},
        {"LAST_7_DAYS", "Son 7 gün"},
        {"ALLOW_OVERFLOW", "Çıkma payı kadar dışarı çıkabilir"},
        {"CENTER_SENT_PAYMENT", "Divavudaa ödeme"},
        {"CLOSED_WITHOUT_RETURN", "İadesiz kapatıldı"},
        {"RETURN_REQUESTED", "İade talep edildi"},
        {"EN_ROUTE_TO_RESTAURANT", "Divavudaa dönüyor"},
        {"OFF", "Kapalı"},
        {"WAITING", "Bekliyor"},
        {"fullName", "Ad soyad"},
        {"amountKurus", "Tutar"},
        {"maxPickupEtaSeconds", "En fazla alıma ulaşma süresi (sn)"},
        {"red", "Kırmızı (0–255)"},
        {"returnUndeliverableToRestaurant", "Teslim edilemeyen paketi restorana iade et"},
        {"label", "Adres adı"},
        {"blue", "Mavi (0–255)"},
    };
    // The expected texts hold letters such as ğ and ş, which take two bytes in UTF-8. Reading them
    // with fromLatin1 would split them into wrong characters.
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(label(QString::fromUtf8(code)), QString::fromUtf8(expected)) << code;
}

// A code missing from the table is returned as it is, apart from a space at each place where an
// ASCII lower-case letter meets an upper-case one. A digit before a capital does not split, and an
// empty code stays empty.
TEST(Label, UnknownCodesSplitCamelCase)
{
    const std::pair<const char*, const char*> cases[] = {
        {"notListed", "not Listed"},
        {"readyAt", "ready At"},
        {"SOME_CODE", "SOME_CODE"},
        {"offer", "offer"}, // looked up by exact case
        {"Offer", "Offer"},
        {"aBCd", "a BCd"}, // only a lower-case letter before an upper-case one splits
        {"çAb", "çAb"}, // ASCII letters only
        {"x1Y", "x1Y"},
        {"", ""},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(label(QString::fromUtf8(code)), QString::fromUtf8(expected)) << code;
}

TEST(DateLabel, IstanbulTimeWithTurkishMonths)
{
    struct Case {
        Json value;
        bool timeOnly;
        const char* expected;
    };
    // The offset has to come from time zone rules and not from a fixed +3: in July 2015 09:00Z is
    // 12:00, but in January 2015 it takes 10:00Z to reach 12:00. Fractions of a second are cut,
    // not rounded, so 09:07:00.999Z still shows 12:07:00. Impossible dates such as 30 February and
    // values that are not text, including the number 42, give the dash.
    const Case cases[] = {
        {"2025-03-05T09:07:00Z", false, "05 Mar 2025 · 12:07"},
        {"2025-03-05T09:07:00Z", true, "12:07:00"},
        {"2025-03-05T12:07:00+03:00", false, "05 Mar 2025 · 12:07"},
        {"2025-03-05T09:07:00.999Z", true, "12:07:00"},
        {"2025-08-15T21:30:00Z", false, "16 Ağu 2025 · 00:30"}, // past midnight in Istanbul
        {"2025-02-01T08:00:00Z", false, "01 Şub 2025 · 11:00"},
        {"2015-07-15T09:00:00Z", false, "15 Tem 2015 · 12:00"}, // summer time then
        {"2015-01-15T10:00:00Z", false, "15 Oca 2015 · 12:00"}, // winter time then
        {"no instant", false, "—"},
        {"2025-02-30T10:00:00Z", false, "—"},
        {"", true, "—"},
        {Json(), false, "—"},
        {42, false, "—"},
        {Json::object(), false, "—"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateLabel(c.value, c.timeOnly), QString::fromUtf8(c.expected)) << c.value.dump() << ' ' << c.timeOnly;
}

TEST(MapPoints, ReadTable)
{
    // JSON text has no way to write NaN, so the value is put into the object directly.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Json value;
        std::optional<MapPoint> expected;
    };
    // Coordinates may be numbers or numeric texts, with blanks around them and exponents allowed:
    // "-3e1" reads as -30. The limits of 90 and 180 degrees belong to the valid range, while
    // 90.0001 is refused. A decimal comma, a boolean, a missing coordinate or an array in place of
    // the object makes the whole point nullopt.
    const Case cases[] = {
        {{{"latitude", "41.0"}, {"longitude", 29}}, MapPoint {41.0, 29.0}},
        {{{"latitude", -90}, {"longitude", 180}}, MapPoint {-90.0, 180.0}},
        {{{"latitude", " 40.5 "}, {"longitude", "-3e1"}}, MapPoint {40.5, -30.0}},
        {{{"latitude", 90.0001}, {"longitude", 29}}, std::nullopt},
        {{{"latitude", 41}, {"longitude", -180.5}}, std::nullopt},
        {{{"latitude", "NaN"}, {"longitude", 29}}, std::nullopt},
        {{{"latitude", "Infinity"}, {"longitude", 29}}, std::nullopt},
        {{{"latitude", nan}, {"longitude", 29}}, std::nullopt},
        {{{"latitude", "41,0"}, {"longitude", 29}}, std::nullopt},
        {{{"latitude", true}, {"longitude", 29}}, std::nullopt},
        {{{"latitude", 41}}, std::nullopt},
        {Json::array({41, 29}), std::nullopt},
        {Json(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(point(c.value), c.expected) << c.value.dump();
}

// The point is built from whole numbers but must be written as 41.0 and 29.0. Comparing the dumped
// text also fixes the order of the keys, and reading it back shows that nothing is lost.
TEST(MapPoints, WrittenAsRealsAndReadBack)
{
    const Json written = pointJson(MapPoint {41, 29});
    EXPECT_EQ(written.dump(), R"({"latitude":41.0,"longitude":29.0})");
    EXPECT_EQ(point(written), (MapPoint {41, 29}));
}
